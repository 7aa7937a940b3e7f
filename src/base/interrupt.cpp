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

// The handler in place before the first open scope. Written only while no
// scope is open, before our handler goes in, so the handler reads a settled
// value.
struct sigaction saved_interrupt_handler {};

// Open scopes. Opening the first and closing the last (under `scope_lock`)
// install and restore the handler; the others only count.
std::mutex scope_lock;
std::atomic<std::uint64_t> open_scopes{0};
std::atomic<bool> handler_installed{false};

}  // namespace

extern "C" void interrupt_signal_handler(int signal_number) {
  if (signal_number != SIGINT) return;
  interrupt_detail::flag.exchange(1);
  interrupts_caught.fetch_add(1);
  // sigaction is async-signal-safe; a second Ctrl-C reaches the old handler.
  sigaction(SIGINT, &saved_interrupt_handler, nullptr);
}

std::uint64_t interrupt_count() noexcept { return interrupts_caught.load(); }

void request_interrupt() noexcept { interrupt_detail::flag.exchange(1); }

InterruptScope::InterruptScope() {
  std::uint64_t open = open_scopes.load();
  while (open > 0) {
    if (open_scopes.compare_exchange_weak(open, open + 1)) {
      installed_ = handler_installed.load();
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
    // interrupt arriving at once finds it.
    bool installed = sigaction(SIGINT, nullptr, &saved_interrupt_handler) == 0;
    installed = installed && sigaction(SIGINT, &ours, nullptr) == 0;
    handler_installed.store(installed);
  }
  installed_ = handler_installed.load();
  open_scopes.fetch_add(1);
}

InterruptScope::~InterruptScope() {
  std::uint64_t open = open_scopes.load();
  while (open > 1) {
    if (open_scopes.compare_exchange_weak(open, open - 1)) return;
  }
  std::lock_guard guard(scope_lock);
  if (open_scopes.fetch_sub(1) != 1) return;
  if (!handler_installed.load()) return;
  sigaction(SIGINT, &saved_interrupt_handler, nullptr);
  handler_installed.store(false);
  interrupt_detail::flag.exchange(0);
}

}  // namespace tarvex
