#include "python/src/machinery/interrupts.hpp"

#include "base/base.hpp"
#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

InterruptWatch::InterruptWatch() : before_(interrupt_count()) {}

bool InterruptWatch::interrupted() const {
  if (interrupt_count() == before_) return false;
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return true;
}

}  // namespace tarvex::py
