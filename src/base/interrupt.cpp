#include "base/interrupt.hpp"

#include <atomic>
#include <csignal>
#include <mutex>

namespace tarvex {

// Lock-free atomics only: the handler touches nothing else.
std::atomic<std::uint8_t> interrupt_detail::flag{0};

namespace {

std::atomic<std::uint64_t> interrupts_caught{0};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The calling thread's use as 1 + its value; 0 while it has set none.
thread_local std::uint8_t thread_use = 0;
std::atomic<InterruptUse> default_use{InterruptUse::Take};

// The handler in place before the first open scope. Written only while no
// scope is open, before our handler goes in, so the handler reads a settled
// value.
struct sigaction saved_interrupt_handler {};

// Open taking scopes. Opening the first and closing the last (under
// `scope_lock`) install and restore the handler; the others only count.
std::mutex scope_lock;
std::atomic<std::uint64_t> open_scopes{0};
// Whether our handler went in for the open scopes, and whether the
// platform refused it (neither when SIGINT was ignored).
std::atomic<bool> handler_installed{false};
std::atomic<bool> install_refused{false};

bool ignores(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

extern "C" void interrupt_signal_handler(int signal_number) {
  if (signal_number != SIGINT) return;
  interrupt_detail::flag.exchange(1);
  interrupts_caught.fetch_add(1);
  // sigaction is async-signal-safe; a second Ctrl-C reaches the old handler.
  sigaction(SIGINT, &saved_interrupt_handler, nullptr);
}

InterruptUse interrupt_use() noexcept {
  if (thread_use != 0) return static_cast<InterruptUse>(thread_use - 1);
  return default_use.load(std::memory_order_relaxed);
}

void set_default_interrupt_use(InterruptUse use) noexcept {
  default_use.store(use, std::memory_order_relaxed);
}

ThreadInterruptUse::ThreadInterruptUse(InterruptUse use) noexcept : previous_(thread_use) {
  thread_use = static_cast<std::uint8_t>(static_cast<std::uint8_t>(use) + 1);
}

ThreadInterruptUse::~ThreadInterruptUse() { thread_use = previous_; }

bool interrupt_detail::taken_on_this_thread() noexcept {
  return interrupt_use() == InterruptUse::Take;
}

std::uint64_t interrupt_count() noexcept { return interrupts_caught.load(); }

void request_interrupt() noexcept { interrupt_detail::flag.exchange(1); }

InterruptScope::InterruptScope() : taking_(interrupt_use() == InterruptUse::Take) {
  if (!taking_) return;
  std::uint64_t open = open_scopes.load();
  while (open > 0) {
    if (open_scopes.compare_exchange_weak(open, open + 1)) {
      installed_ = !install_refused.load();
      return;
    }
  }
  std::lock_guard guard(scope_lock);
  if (open_scopes.load() == 0) {
    struct sigaction ours {};
    ours.sa_handler = &interrupt_signal_handler;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = 0;
    // The previous handler is saved before ours goes in, so that an
    // interrupt arriving at once finds it. An ignored SIGINT is left so:
    // the program (or whoever started it, as a shell does for a job in the
    // background) asked for Ctrl-C to change nothing.
    bool refused = sigaction(SIGINT, nullptr, &saved_interrupt_handler) != 0;
    bool installed = false;
    if (!refused && !ignores(saved_interrupt_handler)) {
      installed = sigaction(SIGINT, &ours, nullptr) == 0;
      refused = !installed;
    }
    handler_installed.store(installed);
    install_refused.store(refused);
  }
  installed_ = !install_refused.load();
  open_scopes.fetch_add(1);
}

InterruptScope::~InterruptScope() {
  if (!taking_) return;
  std::uint64_t open = open_scopes.load();
  while (open > 1) {
    if (open_scopes.compare_exchange_weak(open, open - 1)) return;
  }
  std::lock_guard guard(scope_lock);
  if (open_scopes.fetch_sub(1) != 1) return;
  if (install_refused.load()) return;
  if (handler_installed.load()) {
    sigaction(SIGINT, &saved_interrupt_handler, nullptr);
    handler_installed.store(false);
  }
  interrupt_detail::flag.exchange(0);
}

}  // namespace tarvex
