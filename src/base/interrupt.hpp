// The keyboard interrupt of long computations.
//
// Substructure search, CIP labelling, conformer embedding, MCS seeding and
// tautomer enumeration can run for a long time. While one runs it holds an
// `InterruptScope`: the scope installs `interrupt_signal_handler` for SIGINT
// and keeps the handler it replaced. A Ctrl-C then sets the process-wide
// interrupt flag, which the computation polls between steps
// (`interrupt_requested`) to stop with what it has so far; the handler also
// puts the previous handler back, so that a second Ctrl-C during the same
// computation reaches it (the interpreter's own, under Python). When the
// scope ends it reinstalls the previous handler and clears the flag.
//
// Scopes may overlap, on one thread (a computation started from a callback
// of another) or on several: the first scope to open installs the handler,
// the last to close restores the previous one and clears the flag, and an
// interrupt stops every computation running meanwhile.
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

namespace interrupt_detail {
// The process-wide interrupt flag: 0 when no interrupt is pending. Set by
// the handler, cleared when the last scope closes.
extern std::atomic<std::uint8_t> flag;
}  // namespace interrupt_detail

// Whether an interrupt arrived since the first open scope was opened; a
// plain load, cheap enough to poll between any two steps.
inline bool interrupt_requested() noexcept {
  return interrupt_detail::flag.load(std::memory_order_relaxed) != 0;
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

  // Whether this scope took part in the handler installation; false when
  // the platform refused to install it (then the flag is not cleared either).
  [[nodiscard]] bool installed() const { return installed_; }

 private:
  bool installed_ = false;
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
