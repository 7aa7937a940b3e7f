#include "python/src/machinery/interpreter_lock.hpp"

#include <unistd.h>

namespace tarvex::py {
namespace {

bool interpreter_finalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

// A thread without a thread state of its own, once the interpreter is being
// finalised: the thread that finalises has one.
bool refused_for_good() noexcept {
  return PyGILState_GetThisThreadState() == nullptr && interpreter_finalizing();
}

}  // namespace

void park_until_exit() noexcept {
  while (true) ::pause();
}

PyThreadState* let_go_of_interpreter() noexcept { return PyEval_SaveThread(); }

void take_back_interpreter(PyThreadState* saved) noexcept {
  try {
    PyEval_RestoreThread(saved);
  } catch (abi::__forced_unwind&) {
    // The interpreter ends this thread: it parks here instead, inside the
    // handler, so that the unwinding neither goes on nor is swallowed.
    park_until_exit();
  }
}

PyGILState_STATE ensure_interpreter() noexcept {
  if (refused_for_good()) park_until_exit();
  try {
    return PyGILState_Ensure();
  } catch (abi::__forced_unwind&) {
    park_until_exit();
  }
}

std::optional<PyGILState_STATE> ensure_interpreter_unless_finalizing() noexcept {
  if (refused_for_good()) return std::nullopt;
  return ensure_interpreter();
}

}  // namespace tarvex::py
