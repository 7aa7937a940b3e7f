/*
 * Counts finished items and redraws one status line on standard error in place. The target chosen
 * from the terminal check decides at construction whether a bar draws at all; a hidden one still
 * counts. Workers on many threads call advance, which bumps an atomic position and rarely goes
 * further; the constructor, advance and finish reach draw only with the draw mutex held. Draw adds
 * the cursor control and writes the text that render_line composes from its arguments alone,
 * without touching the bar's state.
 */
#include "batch/progress_bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tarvex::batch {

namespace {

constexpr std::int64_t kRedrawNanoseconds = 50'000'000;  // at most 20 draws a second
constexpr std::size_t kFallbackWidth = 80;

// Braille frames, one terminal column each.
constexpr std::string_view kSpinnerFrames[] = {"⠁", "⠂", "⠄", "⡀", "⢀", "⠠", "⠐", "⠈"};
constexpr std::string_view kDoneCell = "█";
constexpr std::string_view kTodoCell = "░";

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kReset = "\x1b[0m";

// Asked again at each draw, so a resized terminal is followed. A failed query or a reported width
// of 0 gives the fallback.
std::size_t terminal_width() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kFallbackWidth;
}

// A write may accept only part of the text, so the rest is sent again until none is left.
void write_all_to_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(STDERR_FILENO, text.data(), text.size());
    if (wrote <= 0) return;  // a closed or failing terminal loses the bar, nothing else
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// Pads but never cuts: 7 gives "07", 123 gives "123", so hours past 99 widen the clock.
std::string two_digits(std::int64_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

ProgressTarget progress_target_for(bool stderr_is_terminal, const char* term) {
  if (!stderr_is_terminal) return ProgressTarget::Hidden;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return ProgressTarget::Hidden;
  return ProgressTarget::StandardError;
}

ProgressTarget progress_target_from_environment() {
  return progress_target_for(::isatty(STDERR_FILENO) == 1, std::getenv("TERM"));
}

ProgressBar::ProgressBar(std::uint64_t length, std::string_view message, ProgressTarget target)
    : length_(length), message_(message), target_(target), start_(std::chrono::steady_clock::now()) {
  if (target_ == ProgressTarget::Hidden) return;
  std::lock_guard lock(draw_mutex_);
  draw(0);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::advance() {
  const std::uint64_t now_at = position_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (target_ == ProgressTarget::Hidden) return;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - start_)
                               .count();
  // Cheap test without the lock, which turns most calls away when items finish quickly. The last
  // draw time starts at 0, so the first redraw comes no sooner than 50 ms after construction.
  if (now - last_draw_.load(std::memory_order_relaxed) < kRedrawNanoseconds) return;
  std::unique_lock lock(draw_mutex_, std::try_to_lock);
  if (!lock.owns_lock() || finished_) return;
  // Another thread may have drawn between the first test and taking the lock, so the time is
  // tested again.
  if (now - last_draw_.load(std::memory_order_relaxed) < kRedrawNanoseconds) return;
  last_draw_.store(now, std::memory_order_relaxed);
  draw(now_at);
}

void ProgressBar::finish() {
  if (target_ == ProgressTarget::Hidden) return;
  // Waits for the lock, unlike advance, because the final draw must not be skipped. Setting the
  // flag under it keeps a late advance from drawing over the finished line.
  std::lock_guard lock(draw_mutex_);
  if (finished_) return;
  finished_ = true;
  draw(length_);
  write_all_to_stderr("\n");
}

// The caller holds the draw mutex, which guards the plain tick counter. The carriage return
// overwrites the previous line, and the closing escape erases what a longer one left behind.
void ProgressBar::draw(std::uint64_t position) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
  std::string frame = "\r";
  frame += render_line(message_, position, length_, elapsed, terminal_width(), ticks_++, true);
  frame += "\x1b[K";
  write_all_to_stderr(frame);
}

std::string ProgressBar::render_line(std::string_view message, std::uint64_t position,
                                     std::uint64_t length, std::chrono::seconds elapsed,
                                     std::size_t width, std::uint64_t tick, bool coloured) {
  const std::int64_t seconds = elapsed.count();
  const std::string clock = two_digits(seconds / 3600) + ":" + two_digits(seconds / 60 % 60) +
                            ":" + two_digits(seconds % 60);
  const std::string counts = std::to_string(position) + "/" + std::to_string(length);
  // Columns: spinner, space, message, " [", clock, "] [", bar, "] ", counts;
  // one column is left free so that a full line never wraps.
  const std::size_t fixed = 1 + 1 + message.size() + 2 + clock.size() + 3 + 2 + counts.size() + 1;
  // With a 19-byte message, an 8-character clock and counts "5/10", the fixed part is 41, so width
  // 80 leaves 39 cells. A terminal too narrow gets none, since the unsigned subtraction would
  // wrap.
  const std::size_t cells = width > fixed ? width - fixed : 0;
  const std::uint64_t shown = position < length ? position : length;
  // Rounds down: 5 of 10 over 39 cells fills 19. A zero length shows a full bar instead of
  // dividing by zero, and floating point keeps the product from overflowing.
  const std::size_t done =
      length == 0 ? cells : static_cast<std::size_t>(static_cast<long double>(cells) * shown / length);

  const std::string_view spinner = kSpinnerFrames[tick % std::size(kSpinnerFrames)];
  std::string line;
  // Each bar cell is one column but three bytes in UTF-8; the extra 32 covers the colour escapes
  // and the spinner's additional bytes.
  line.reserve(fixed + cells * 3 + 32);
  if (coloured) line += kGreen;
  line += spinner;
  if (coloured) line += kReset;
  line += ' ';
  line += message;
  line += " [";
  line += clock;
  line += "] [";
  if (coloured) line += kCyan;
  for (std::size_t i = 0; i < done; ++i) line += kDoneCell;
  if (coloured) line += kBlue;
  for (std::size_t i = done; i < cells; ++i) line += kTodoCell;
  if (coloured) line += kReset;
  line += "] ";
  line += counts;
  return line;
}

}  // namespace tarvex::batch
