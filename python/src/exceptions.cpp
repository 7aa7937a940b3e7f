#include "exceptions.hpp"

namespace tarvex::py {

int add_shared_exception_classes(PyObject* /*module*/) {
  // The shared exception classes join with the exception machinery.
  return 0;
}

}  // namespace tarvex::py
