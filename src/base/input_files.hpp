// Files that readers open by path. Opening waits on nothing and reading
// comes to an end. The path is opened without blocking (a FIFO that nobody
// writes to would otherwise hold the call until a writer comes); a regular
// file is then read with blocking reads, a FIFO with reads that wait for its
// writer's bytes in `poll`. A folder is refused with the system's
// own reason, "Is a directory"; a socket or device, whose reading may wait
// without end or never end (/dev/zero), as "not a regular file". A FIFO is
// read like a file by a reader that reads from its start to its end once:
// what a writer already there sends, up to the writer's close, or nothing
// at once when no writer has it open. A reader that reads at offsets or
// opens the path again refuses a FIFO too: its bytes cannot be read twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tarvex {

// Why a path cannot be read: the system's error code, or 0 when the path
// names something the reader cannot read as a file.
struct InputFileRefusal {
  int os_code = 0;
  // The system's message for the code, or "not a regular file".
  [[nodiscard]] std::string message() const;
};

// What tells one content of a file from another without reading it: its
// size and the time it was last written (which a write, a truncation or an
// append moves on).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t written_seconds = 0;
  std::int64_t written_nanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// How a read waits for the writer of a FIFO (a regular file's reads wait
// only for the disk).
enum class InputWait : std::uint8_t {
  // Until the bytes asked for came or the writer closed the FIFO.
  whole,
  // The same, but a keyboard interrupt taken by the calling thread's
  // computations (base/interrupt.hpp) ends the wait: the read fails with
  // EINTR, and the bytes it had taken come first in the next read.
  until_interrupt,
};

// How a reader goes through its file.
enum class InputReading : std::uint8_t {
  // Once, from its start to its end: a regular file or a FIFO.
  sequential,
  // At offsets (`read_at`), or by opening the path again: a regular file.
  positioned,
};

// A file open for reading; closed with the value.
class InputFile {
 public:
  static std::expected<InputFile, InputFileRefusal> open(
      const std::filesystem::path& path, InputReading reading = InputReading::sequential);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to `out.size()` bytes from the current position, fewer only at
  // the end of the file: their count, or the system's error code.
  std::expected<std::size_t, int> read(std::span<char> out, InputWait wait = InputWait::whole);
  // The same from byte `offset` on, without moving the current position
  // (a file opened for positioned reading); several threads may read so at
  // once.
  std::expected<std::size_t, int> read_at(std::span<char> out, std::uint64_t offset) const;
  // The file's size when it was opened (0 for a FIFO).
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Whether the file is a FIFO, whose reads wait for its writer.
  [[nodiscard]] bool waits_for_writer() const { return fifo_; }
  // The file's stamp now: the file this value holds open, whatever its
  // path has come to name since. Or the system's error code.
  [[nodiscard]] std::expected<FileStamp, int> stamp() const;

 private:
  InputFile(int descriptor, std::uint64_t size, bool fifo)
      : descriptor_(descriptor), size_(size), fifo_(fifo) {}

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  bool fifo_ = false;
  // Bytes a read of a FIFO had taken when an interrupt ended its wait.
  std::string carried_;
};

}  // namespace tarvex
