// The terminal progress bar of a batch run: a length, a message and a
// position that every finished item advances by one, drawn on standard
// error as
//
//   <spinner> <message> [hh:mm:ss] [<bar filling the width>] <pos>/<len>
//
// (spinner green, the done part of the bar cyan and the rest blue). It is
// drawn only when standard error is an interactive terminal and `TERM` is
// not exactly "dumb" (an unset `TERM` draws); otherwise it counts and draws
// nothing. It draws once when made, then only when its position changes and
// at most 20 times a second; `finish` draws it complete at its full length
// and leaves it on the terminal with a line end. Advancing is one atomic
// add; drawing takes the bar's own lock, and a worker that finds it taken
// skips the draw.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvex::batch {

// Where a bar draws.
enum class ProgressTarget : std::uint8_t { Hidden, StandardError };

// Whether a bar made now would draw: standard error is a terminal and
// `TERM` is not "dumb".
ProgressTarget progress_target_from_environment();
// The same rule from its two facts; an absent `term` draws.
ProgressTarget progress_target_for(bool stderr_is_terminal, const char* term);

class ProgressBar {
 public:
  ProgressBar(std::uint64_t length, std::string_view message, ProgressTarget target);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Advances the position by one; safe from any thread.
  void advance();
  // Shows the bar complete and ends its line; later calls do nothing.
  void finish();

  [[nodiscard]] std::uint64_t position() const { return position_.load(std::memory_order_relaxed); }
  [[nodiscard]] std::uint64_t length() const { return length_; }
  [[nodiscard]] bool hidden() const { return target_ == ProgressTarget::Hidden; }

  // The line the bar draws for a position, elapsed time and terminal width
  // (no carriage return, no colours when `coloured` is off); spinner frame
  // `tick`.
  static std::string render_line(std::string_view message, std::uint64_t position,
                                 std::uint64_t length, std::chrono::seconds elapsed,
                                 std::size_t width, std::uint64_t tick, bool coloured);

 private:
  void draw(std::uint64_t position);

  const std::uint64_t length_;
  const std::string message_;
  const ProgressTarget target_;
  const std::chrono::steady_clock::time_point start_;
  std::atomic<std::uint64_t> position_{0};
  // Nanoseconds since `start_` of the last draw.
  std::atomic<std::int64_t> last_draw_{0};
  std::mutex draw_mutex_;
  std::uint64_t ticks_ = 0;
  bool finished_ = false;
};

}  // namespace tarvex::batch
