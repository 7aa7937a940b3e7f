// The progress bar of batch runs and the end of a run.
//
// The bar is drawn on standard error only when it is a terminal and TERM is
// not "dumb": a green spinner, the message, the elapsed time, a bar filling
// the rest of the line (done part cyan, the rest blue) and position/length.
// It is drawn at once, redrawn at most 20 times a second as the position
// moves, and left complete on its own line when the run ends.
#include "python/src/batch/batch_runs.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tarvex::py::batch_run_detail {

namespace {

using Clock = std::chrono::steady_clock;

bool draws_on_stderr() {
  if (isatty(STDERR_FILENO) == 0) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string_view(term) != "dumb";
}

std::size_t terminal_width() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string elapsed_text(Clock::duration elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

struct ProgressBar::State {
  std::string label;
  std::size_t total = 0;
  std::atomic<std::size_t> position{0};
  Clock::time_point started = Clock::now();
  Clock::time_point last_draw{};
  std::size_t frame = 0;
  bool finished = false;
  std::mutex drawing;

  void draw(std::size_t at) {
    static constexpr const char* kSpinner[] = {"⠁", "⠂", "⠄", "⡀", "⢀", "⠠", "⠐", "⠈"};
    const std::string counts = std::to_string(at) + "/" + std::to_string(total);
    const std::string head = label + " [" + elapsed_text(Clock::now() - started) + "] [";
    const std::size_t width = terminal_width();
    const std::size_t fixed = 2 + head.size() + 2 + counts.size();
    const std::size_t bar = width > fixed + 1 ? width - fixed - 1 : 1;
    const std::size_t done = total == 0 ? bar : bar * at / total;
    std::string line = "\r\x1b[32m";
    line += finished ? " " : kSpinner[frame++ % 8];
    line += "\x1b[0m " + head + "\x1b[36m" + std::string(done, '#') + "\x1b[34m" +
            std::string(bar - done, '-') + "\x1b[0m] " + counts + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
};

ProgressBar::ProgressBar(bool shown, std::string_view label, std::size_t total) {
  if (!shown || !draws_on_stderr()) return;
  state_ = new State();
  state_->label = std::string(label);
  state_->total = total;
  std::lock_guard lock(state_->drawing);
  state_->draw(0);
  state_->last_draw = Clock::now();
}

ProgressBar::~ProgressBar() {
  finish();
  delete state_;
}

void ProgressBar::advance() noexcept {
  if (state_ == nullptr) return;
  const std::size_t at = state_->position.fetch_add(1, std::memory_order_relaxed) + 1;
  // Another worker drawing right now will show a position at least as new.
  std::unique_lock lock(state_->drawing, std::try_to_lock);
  if (!lock.owns_lock() || state_->finished) return;
  const auto now = Clock::now();
  if (now - state_->last_draw < std::chrono::milliseconds(50)) return;
  state_->last_draw = now;
  try {
    state_->draw(at);
  } catch (...) {
    // A bar that cannot be drawn leaves the run as it is.
  }
}

void ProgressBar::finish() noexcept {
  if (state_ == nullptr) return;
  std::lock_guard lock(state_->drawing);
  if (state_->finished) return;
  state_->finished = true;
  try {
    state_->draw(state_->total);
  } catch (...) {
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::uint64_t interrupts_so_far() { return interrupt_count(); }

RunInterruptScope::RunInterruptScope() : scope_(new InterruptScope()) {}
RunInterruptScope::~RunInterruptScope() { delete static_cast<InterruptScope*>(scope_); }

bool finish_run(const PoolOutcome& outcome, std::uint64_t interrupts_before) {
  switch (outcome.stop) {
    case PoolStop::Completed:
      if (interrupt_count() == interrupts_before) return true;
      break;
    case PoolStop::Interrupted:
      break;
    case PoolStop::Panicked:
      PyErr_SetString(PyExc_RuntimeError, "a batch worker failed while processing a record");
      return false;
    case PoolStop::SpawnFailed:
      PyErr_Format(PyExc_RuntimeError, "batch worker threads could not be started: %s",
                   outcome.spawn_failure.c_str());
      return false;
  }
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return false;
}

}  // namespace tarvex::py::batch_run_detail
