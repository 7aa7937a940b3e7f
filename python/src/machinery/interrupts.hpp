// Ctrl-C during a long library computation, as the interpreter would have
// it. Python runs signal handlers on the main thread only, between
// instructions, and the handler in place decides what a SIGINT does:
// KeyboardInterrupt for its default one, whatever the program's own does,
// nothing when it is ignored. A single-molecule call holds the interpreter
// lock from start to end, so a SIGINT left to the interpreter is handled
// once the call returns.
//
// So each call that may run long decides at its entry (holding the lock, on
// the calling thread) whether Ctrl-C may stop it: only on the main thread,
// with Python's default handler in place. Then the library catches the
// interrupt itself for the length of the computation (its handler replaces
// the interpreter's) and stops with what it has; elsewhere it leaves SIGINT
// alone and the call runs to its end. The decision holds for the library's
// interrupt scopes opened during the call on the calling thread and on every
// worker thread the call runs on (base/interrupt.hpp). A thread no call has
// decided for leaves SIGINT alone: a call that does not decide runs to its
// end whatever happens.
//
// A call that must not pass a cut-short answer off as a complete one
// watches the library's interrupt count around it (`InterruptWatch`) and
// raises KeyboardInterrupt in place of the result, as the interpreter would
// have; the others return what they found and say so (CIP labelling and
// embedding).
#pragma once

#include <cstdint>

#include "base/base.hpp"

namespace tarvex::py {

// At module start-up: threads no call has decided for leave SIGINT alone.
void leave_interrupts_by_default();

// Whether Ctrl-C may stop a call entered now (holding the interpreter lock,
// with no exception set): on the main thread of the main interpreter, with
// `signal.default_int_handler` the SIGINT handler in place.
[[nodiscard]] bool ctrl_c_may_stop_call();

// That decision, taken at construction and held on the calling thread for
// the object's lifetime.
class InterruptibleCall {
 public:
  InterruptibleCall();
  InterruptibleCall(const InterruptibleCall&) = delete;
  InterruptibleCall& operator=(const InterruptibleCall&) = delete;

  [[nodiscard]] bool may_stop() const { return may_stop_; }

 private:
  bool may_stop_;
  ThreadInterruptUse use_;
};

// An interruptible call that counts the interrupts caught from its
// construction on. Constructed at the call's entry, holding the interpreter
// lock.
class InterruptWatch {
 public:
  InterruptWatch();
  // True, with KeyboardInterrupt set, when Ctrl-C may stop the call and an
  // interrupt was caught since the watch began.
  [[nodiscard]] bool interrupted() const;
  // For a step of an iterator that finished its work although an interrupt
  // was caught during it, so that its result is not lost: hands the
  // interrupt back to the interpreter, which raises KeyboardInterrupt at its
  // next check (the next step's at the latest). Nothing when none was caught.
  void hand_back() const;

 private:
  InterruptibleCall call_;
  std::uint64_t before_;
};

}  // namespace tarvex::py
