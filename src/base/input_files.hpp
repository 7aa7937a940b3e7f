// Files that readers open by path. Opening waits on nothing and reading
// comes to an end: the path is opened without blocking (a FIFO that nobody
// writes to would otherwise hold the call until a writer comes) and only a
// regular file is kept. A folder is refused with the system's own reason,
// "Is a directory"; a FIFO, socket or device, whose reading may wait without
// end or never end (/dev/zero), is refused as "not a regular file".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tarvex {

// Why a path cannot be read: the system's error code, or 0 when the path
// names something other than a regular file.
struct InputFileRefusal {
  int os_code = 0;
  // The system's message for the code, or "not a regular file".
  [[nodiscard]] std::string message() const;
};

// A regular file open for reading; closed with the value.
class InputFile {
 public:
  static std::expected<InputFile, InputFileRefusal> open(const std::filesystem::path& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to `out.size()` bytes from the current position, fewer only at
  // the end of the file: their count, or the system's error code.
  std::expected<std::size_t, int> read(std::span<char> out);
  // The same from byte `offset` on, without moving the current position.
  std::expected<std::size_t, int> read_at(std::span<char> out, std::uint64_t offset);
  // The file's size when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }

 private:
  InputFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace tarvex
