#include "python/src/machinery/interrupts.hpp"

#include <csignal>

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {
namespace {

// What the decision reads of the interpreter's signal module, found once
// the module is loaded (the interpreter loads it at start-up, unless it was
// started without signal handlers) and held for the life of the process:
// `getsignal`, the default handler and the number of SIGINT.
struct SignalModule {
  PyObject* getsignal = nullptr;
  PyObject* default_handler = nullptr;
  PyObject* sigint = nullptr;
};

SignalModule signal_module;

// Finds the signal module without importing it: an import would install
// the interpreter's handlers in a host that started it without them.
bool signal_module_found() {
  if (signal_module.getsignal != nullptr) return true;
  Ref name = Ref::steal(PyUnicode_FromString("_signal"));
  if (!name) return false;
  Ref module = Ref::steal(PyImport_GetModule(name.get()));
  if (!module) return false;
  Ref getsignal = Ref::steal(PyObject_GetAttrString(module.get(), "getsignal"));
  Ref handler = Ref::steal(PyObject_GetAttrString(module.get(), "default_int_handler"));
  Ref number = Ref::steal(PyLong_FromLong(SIGINT));
  if (!getsignal || !handler || !number) return false;
  signal_module = {getsignal.release(), handler.release(), number.release()};
  return true;
}

}  // namespace

void leave_interrupts_by_default() { set_default_interrupt_use(InterruptUse::Leave); }

bool ctrl_c_may_stop_call() {
  if (_PyOS_IsMainThread() == 0) return false;
  // A failed look-up leaves SIGINT to the interpreter: the call is not to
  // fail for it.
  if (!signal_module_found()) {
    PyErr_Clear();
    return false;
  }
  Ref handler = Ref::steal(PyObject_CallOneArg(signal_module.getsignal, signal_module.sigint));
  if (!handler) {
    PyErr_Clear();
    return false;
  }
  return handler.get() == signal_module.default_handler;
}

InterruptibleCall::InterruptibleCall()
    : may_stop_(ctrl_c_may_stop_call()),
      use_(may_stop_ ? InterruptUse::Take : InterruptUse::Leave) {}

InterruptWatch::InterruptWatch() : before_(interrupt_count()) {}

bool InterruptWatch::interrupted() const {
  if (!call_.may_stop() || interrupt_count() == before_) return false;
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return true;
}

void InterruptWatch::hand_back() const {
  if (call_.may_stop() && interrupt_count() != before_) PyErr_SetInterruptEx(SIGINT);
}

}  // namespace tarvex::py
