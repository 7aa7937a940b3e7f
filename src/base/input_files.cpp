#include "base/input_files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/interrupt.hpp"

namespace tarvex {

std::string InputFileRefusal::message() const {
  if (os_code == 0) return "not a regular file";
  return std::strerror(os_code);
}

std::expected<InputFile, InputFileRefusal> InputFile::open(const std::filesystem::path& path,
                                                          InputReading reading) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return std::unexpected(InputFileRefusal{errno});
  struct stat info {};
  int refusal = 0;
  bool readable = false;
  if (::fstat(descriptor, &info) != 0) {
    refusal = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refusal = EISDIR;
  } else {
    readable = S_ISREG(info.st_mode) ||
               (S_ISFIFO(info.st_mode) && reading == InputReading::sequential);
  }
  // A regular file's reads then wait for the disk, as reads do. A FIFO stays
  // without blocking: a read that finds no bytes waits for them in `poll`,
  // which an interrupt may end, and a FIFO that no writer has open reads as
  // its end at once, as a blocking read would find it (poll alone would wait
  // for a first writer).
  if (readable && S_ISREG(info.st_mode)) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) refusal = errno;
  }
  if (!readable || refusal != 0) {
    ::close(descriptor);
    return std::unexpected(InputFileRefusal{refusal});
  }
  const bool sized = S_ISREG(info.st_mode);
  return InputFile(descriptor, sized ? static_cast<std::uint64_t>(info.st_size) : 0, !sized);
}

InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      fifo_(other.fifo_),
      carried_(std::move(other.carried_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
    fifo_ = other.fifo_;
    carried_ = std::move(other.carried_);
  }
  return *this;
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

namespace {

// Fills `out` with what `read_some(at, size, done)` gives (the bytes read at
// `at`, `done` of them read before), until it is full or the file ends.
template <class ReadSome>
std::expected<std::size_t, int> fill(std::span<char> out, ReadSome read_some) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t read = read_some(out.data() + got, out.size() - got, got);
    if (read < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return got;
}

// Waits until the FIFO `descriptor` has bytes to read or its writer closed
// it; with `stops`, in slices short enough that an interrupt is seen at
// once: false when one was requested first. A failure of the wait itself is
// left to the read.
bool wait_readable(int descriptor, bool stops) {
  constexpr int kSliceMilliseconds = 100;
  pollfd waited{descriptor, POLLIN, 0};
  while (!(stops && interrupt_requested())) {
    const int ready = ::poll(&waited, 1, stops ? kSliceMilliseconds : -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
  return false;
}

}  // namespace

std::expected<std::size_t, int> InputFile::read(std::span<char> out, InputWait wait) {
  // The bytes of a read that an interrupt ended come first.
  const std::size_t carried = std::min(out.size(), carried_.size());
  if (carried > 0) {
    std::memcpy(out.data(), carried_.data(), carried);
    carried_.erase(0, carried);
  }
  if (carried == out.size()) return carried;
  const bool stops = wait == InputWait::until_interrupt;
  bool interrupted = false;
  auto got = fill(out.subspan(carried), [&](char* at, std::size_t size, std::size_t) -> ssize_t {
    while (true) {
      const ssize_t read = ::read(descriptor_, at, size);
      // Only a FIFO, which is read without blocking, finds no bytes yet.
      if (read >= 0 || errno != EAGAIN) return read;
      if (!wait_readable(descriptor_, stops)) {
        interrupted = true;
        return 0;
      }
    }
  });
  if (!got) return got;
  if (interrupted) {
    // Kept for the next read, so that the reader stops without losing them.
    carried_.assign(out.data(), carried + *got);
    return std::unexpected(EINTR);
  }
  return carried + *got;
}

std::expected<std::size_t, int> InputFile::read_at(std::span<char> out,
                                                  std::uint64_t offset) const {
  return fill(out, [&](char* at, std::size_t size, std::size_t done) {
    return ::pread(descriptor_, at, size, static_cast<off_t>(offset + done));
  });
}

std::expected<FileStamp, int> InputFile::stamp() const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return std::unexpected(errno);
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec),
                   static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace tarvex
