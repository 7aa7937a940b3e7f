// The keyboard interrupt of long computations.
//
// Substructure search, CIP labelling, conformer embedding, MCS seeding and
// tautomer enumeration can run for a long time. While one runs it holds an
// `InterruptScope`. What the scope does is up to the calling thread's
// `InterruptUse`:
//
// - `Take`: the scope installs `interrupt_signal_handler` for SIGINT and
//   keeps the handler it replaced. A Ctrl-C then sets the process-wide
//   interrupt flag, which the computation polls between steps
//   (`interrupt_requested`) to stop with what it has so far; the handler
//   also puts the previous handler back, so that a second Ctrl-C during the
//   same computation reaches it (the interpreter's own, under Python). When
//   the scope ends it reinstalls the previous handler and clears the flag.
//   A SIGINT that is ignored stays ignored: the scope then installs nothing.
// - `Leave`: the scope touches nothing. SIGINT stays with whoever handles it
//   (the interpreter, the program's own handler, or no one when it is
//   ignored), and polls on the thread never see the flag, so that its
//   computations run to their end, even while a computation on another
//   thread takes an interrupt.
//
// The use belongs to a thread: `ThreadInterruptUse` sets it for a stretch
// of code (the Python binding does at the entry of each call, where it
// knows whether the interpreter itself would raise KeyboardInterrupt), and
// a thread that has set none follows the process default
// (`set_default_interrupt_use`; `Take` unless the host program changes it,
// the Python binding makes it `Leave`). The worker pool gives every thread
// that works in a run the use of the thread that started the run, so that
// scopes opened and polls made on worker threads, which hold no
// interpreter lock, follow the decision of the call they serve.
//
// Scopes may overlap, on one thread (a computation started from a callback
// of another) or on several: the first taking scope to open installs the
// handler, the last to close restores the previous one and clears the
// flag, and an interrupt stops every computation that takes interrupts
// meanwhile.
//
// A computation that may be short takes a `LazyInterruptScope`: it polls it
// instead of the flag, and the scope opens only after a number of polls (or
// at once when the flag is found set), so that a computation over in
// microseconds makes no system call; an interrupt arriving before then goes
// to the previous handler.
//
// `interrupt_count` counts the interrupts caught since the process started;
// a caller that must tell an interrupted run from a complete one (the Python
// binding raises KeyboardInterrupt) compares it before and after.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace tarvex {

// The SIGINT handler of interruptible computations: sets the flag, counts
// the interrupt and reinstalls the handler that was in place before the
// first open scope. Other signals are ignored.
extern "C" void interrupt_signal_handler(int signal_number);

// Whether the computations of a thread take SIGINT (see above).
enum class InterruptUse : std::uint8_t {
  Take,   // catch it into the flag and stop with what was found
  Leave,  // leave it to its handler and run to the end
};

// The use of the calling thread: the one a `ThreadInterruptUse` set, else
// the process default.
InterruptUse interrupt_use() noexcept;

// The use of threads that set none.
void set_default_interrupt_use(InterruptUse use) noexcept;

// Sets the calling thread's use for its lifetime and puts back what was
// there before (a thread that had set none follows the default again).
class ThreadInterruptUse {
 public:
  explicit ThreadInterruptUse(InterruptUse use) noexcept;
  ~ThreadInterruptUse();
  ThreadInterruptUse(const ThreadInterruptUse&) = delete;
  ThreadInterruptUse& operator=(const ThreadInterruptUse&) = delete;

 private:
  std::uint8_t previous_;
};

namespace interrupt_detail {
// The process-wide interrupt flag: 0 when no interrupt is pending. Set by
// the handler, cleared when the last scope closes.
extern std::atomic<std::uint8_t> flag;
// Whether the calling thread's computations take interrupts; asked only
// once the flag is found set, so that a poll costs one load while no
// interrupt is pending.
bool taken_on_this_thread() noexcept;
}  // namespace interrupt_detail

// Whether an interrupt arrived for the calling thread's computations since
// the first open scope was opened; a plain load while none is pending,
// cheap enough to poll between any two steps.
inline bool interrupt_requested() noexcept {
  return interrupt_detail::flag.load(std::memory_order_relaxed) != 0 &&
         interrupt_detail::taken_on_this_thread();
}

// Interrupts caught by the handler since the process started.
std::uint64_t interrupt_count() noexcept;

// Sets the flag as the handler does, without a signal (tests, and callers
// that learn of an interrupt another way).
void request_interrupt() noexcept;

class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // Whether the scope is in force: false only when the platform refused to
  // install the handler (then the flag is not cleared either). A scope that
  // leaves SIGINT alone (its thread's use is `Leave`, or SIGINT is ignored)
  // is in force.
  [[nodiscard]] bool installed() const { return installed_; }
  // Whether this scope takes part in catching SIGINT (its thread's use was
  // `Take` when it opened).
  [[nodiscard]] bool takes_interrupts() const { return taking_; }

 private:
  bool taking_ = false;
  bool installed_ = true;
};

class LazyInterruptScope {
 public:
  explicit LazyInterruptScope(std::uint32_t polls_before_opening = 1024)
      : remaining_(polls_before_opening) {}

  // Whether an interrupt is pending; opens the scope when due.
  bool poll() {
    if (!scope_ && (remaining_ == 0 || --remaining_ == 0)) scope_.emplace();
    const bool pending = interrupt_requested();
    if (pending && !scope_) scope_.emplace();
    return pending;
  }
  [[nodiscard]] bool opened() const { return scope_.has_value(); }

 private:
  std::uint32_t remaining_;
  std::optional<InterruptScope> scope_;
};

}  // namespace tarvex
