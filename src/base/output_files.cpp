/*
 * Opens files by path and writes text to them in full, passing each failed system call back as its
 * `errno` value. Both ways of creating a file end in `open`, which hands back an object that owns
 * one descriptor; -1 marks an object that owns none, and moving from an object or closing it
 * leaves it so. A caller that must know whether closing succeeded calls `close` itself, since the
 * destructor has no way to report it.
 */
#include "base/output_files.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

namespace tarvex {

std::expected<OutputFile, int> OutputFile::create(const std::filesystem::path& path) {
  return open(path, O_TRUNC);
}

std::expected<OutputFile, int> OutputFile::create_with_folders(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  const bool names_a_folder = name.empty() || name == "." || name == "..";
  // A bare name such as "x.sdf" has no parent path, so there is no folder to make.
  if (!names_a_folder && path.has_parent_path()) {
    std::error_code code;
    std::filesystem::create_directories(path.parent_path(), code);
    if (code) return std::unexpected(code.value());
  }
  return create(path);
}

std::expected<OutputFile, int> OutputFile::open(const std::filesystem::path& path, int creation) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | creation, 0666);
  if (descriptor < 0) return std::unexpected(errno);
  // Writes then wait for the disk, or for the reader of a FIFO, as writes do.
  const int flags = ::fcntl(descriptor, F_GETFL);
  // Only O_NONBLOCK is cleared; the other status flags go back as they were read.
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Kept before `::close`, which may overwrite `errno`.
    const int code = errno;
    ::close(descriptor);
    return std::unexpected(code);
  }
  return OutputFile(descriptor);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The file held until now is closed first, or its descriptor would leak; an error from that
    // close is dropped.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, int> OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(descriptor_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::unexpected(errno);
    // Nothing was removed from `bytes`, so going round again could loop forever.
    if (wrote == 0) return std::unexpected(kWroteNothing);
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

std::expected<void, int> OutputFile::write_all(std::span<const std::string> texts) {
  // POSIX lets a call take at least 16 pieces; Linux takes 1,024.
#if defined(IOV_MAX) && IOV_MAX >= 256
  constexpr std::size_t kTextsPerWrite = 256;
#else
  constexpr std::size_t kTextsPerWrite = 16;
#endif
  std::array<iovec, kTextsPerWrite> pieces;
  std::size_t next = 0;
  while (next < texts.size()) {
    std::size_t count = 0;
    for (; next < texts.size() && count < kTextsPerWrite; ++next) {
      // Empty texts take no piece, so a `writev` result of 0 means no progress rather than nothing
      // to write.
      if (texts[next].empty()) continue;
      pieces[count++] = iovec{const_cast<char*>(texts[next].data()), texts[next].size()};
    }
    iovec* first = pieces.data();
    iovec* const end = first + count;
    while (first != end) {
      const ssize_t wrote = ::writev(descriptor_, first, static_cast<int>(end - first));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return std::unexpected(errno);
      if (wrote == 0) return std::unexpected(kWroteNothing);
      // Past the pieces written whole; the rest of a piece written in part.
      auto left = static_cast<std::size_t>(wrote);
      while (first != end && left >= first->iov_len) left -= (first++)->iov_len;
      // With pieces of 5 and 7 bytes and 8 written, the first is passed whole and `left` is 3: the
      // second then starts 3 bytes in with 4 to go.
      if (first != end) {
        first->iov_base = static_cast<char*>(first->iov_base) + left;
        first->iov_len -= left;
      }
    }
  }
  return {};
}

std::expected<void, int> OutputFile::close() {
  // Given up before the call, so that the destructor does not close the same number again, even
  // when closing fails.
  const int descriptor = std::exchange(descriptor_, -1);
  if (::close(descriptor) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> write_whole_file(const std::filesystem::path& path,
                                          std::string_view bytes) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  // On failure the destructor closes the file, which stays on disk with whatever was written.
  if (auto wrote = file->write(bytes); !wrote) return wrote;
  return file->close();
}

}  // namespace tarvex
