// Letting go of the interpreter lock around library work, and taking it
// back, on any thread, while the interpreter may be shutting down.
//
// When the main thread ends, the interpreter is finalised while daemon
// threads may still be inside the module without the lock (a batch run, a
// bulk computation) and the module's own worker threads may be calling a
// Python callback. CPython 3.12 ends any such thread that asks for the lock
// again with pthread_exit: a forced unwinding of the thread's stack. Through
// this module's frames that unwinding cannot end well. It meets a noexcept
// frame at once (the destructor that takes the lock back, the boundary
// guard of every entry), where the C++ runtime calls std::terminate and the
// process dies of SIGABRT instead of exiting with the script's status; and
// were the frames let through, their destructors would drop Python
// references without the lock while the interpreter tears itself down.
//
// So a thread the interpreter turns away is parked where it asked: it
// sleeps, holding no interpreter lock, until the process ends, and leaves
// its frames as they are (later CPython versions do the same themselves).
// The thread that finalises the interpreter is never turned away, so its
// own calls into the module run as ever. A thread without a thread state
// of its own (a worker about to call a Python callback) is parked before it
// asks, when finalisation has begun: the thread state it would be given
// may not outlive the finalisation. A worker's progress callback is left
// out instead (`ensure_interpreter_unless_finalizing`): the run it works in
// then still ends, which matters when the finalising thread itself started
// that run (from a finaliser) and waits for its workers.
//
// The same holds while the module calls a Python callable on behalf of
// library work underway (a progress callback, a source of random bits, a
// match or tautomer hook): the callable's code lets go of the lock now and
// then and asks for it again, and a thread turned away there is parked at
// the call (`calling_python`). Elsewhere the boundary guard of every entry
// parks a thread whose unwinding reaches it (Python code run by some other
// call of the C API), with the frames below it unwound.
//
// Every place of the binding that takes the interpreter lock goes through
// these functions; none calls the C API's own forms.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cxxabi.h>

#include <optional>

namespace tarvex::py {

// Sleeps until the process ends, holding what it holds; for a thread the
// finalising interpreter ended (a signal handled on it wakes it only to
// sleep again).
[[noreturn]] void park_until_exit() noexcept;

// Lets go of the interpreter lock (PyEval_SaveThread); the thread state to
// take it back with.
PyThreadState* let_go_of_interpreter() noexcept;

// Takes the interpreter lock back (PyEval_RestoreThread); returns only
// with the lock held, and never returns on a thread the finalising
// interpreter turns away.
void take_back_interpreter(PyThreadState* saved) noexcept;

// Takes the interpreter lock on any thread (PyGILState_Ensure), parking a
// thread the finalising interpreter turns away; released with
// PyGILState_Release.
PyGILState_STATE ensure_interpreter() noexcept;

// Runs `call`, a call of a Python callable that library work underway
// makes (holding the lock), and gives its result; a thread the finalising
// interpreter ends meanwhile is parked here, so that none of the caller's
// frames is unwound. Exceptions of C++ pass as they are.
template <class Call>
decltype(auto) calling_python(Call&& call) {
  try {
    return call();
  } catch (abi::__forced_unwind&) {
    park_until_exit();
  }
}

// As `ensure_interpreter`, but none on a thread without a thread state of
// its own once the interpreter is being finalised (it would be refused the
// lock): the caller then leaves its call of Python out.
std::optional<PyGILState_STATE> ensure_interpreter_unless_finalizing() noexcept;

// Gives up the interpreter lock for its lifetime.
class InterpreterReleased {
 public:
  InterpreterReleased() noexcept : saved_(let_go_of_interpreter()) {}
  ~InterpreterReleased() { take_back_interpreter(saved_); }
  InterpreterReleased(const InterpreterReleased&) = delete;
  InterpreterReleased& operator=(const InterpreterReleased&) = delete;

 private:
  PyThreadState* saved_;
};

}  // namespace tarvex::py
