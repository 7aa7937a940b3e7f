// Files that writers create by path. Opening waits on nothing: the path is
// opened without blocking, so a FIFO that nobody reads is refused at once
// with the system's reason ("No such device or address") instead of holding
// the call until a reader comes; once open, writes block as writes do, so a
// FIFO with a reader gets the whole text, and /dev/null takes it as ever. A
// folder is refused by the system ("Is a directory").
//
// The path is opened as given and written in place: a symbolic link is
// written through to the file it names (a dangling one creates that file,
// one that loops is refused), an existing file keeps its permission bits and
// its other hard links, and every name the system takes is taken. A path
// that ends in a separator names a folder, and the system refuses it before
// anything is created ("Is a directory"; "Not a directory" for the name of
// a file followed by "/.").
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tarvex {

// A file open for writing, created or truncated; closed with the value
// unless `close` closed it.
class OutputFile {
 public:
  // The failure of a write that took no bytes, which has no system code.
  static constexpr int kWroteNothing = 0;

  // Creates `path`, or truncates the file there (mode 0666 less the umask):
  // the file, or the system's error code.
  static std::expected<OutputFile, int> create(const std::filesystem::path& path);
  // As `create`, after making the missing folders that lead to the file. A
  // path that can only name a folder (one ending in a separator, ".", or
  // "..") gets the system's refusal with no folder made for it.
  static std::expected<OutputFile, int> create_with_folders(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all of `bytes`, repeating writes the system cuts short or
  // interrupts: nothing, or the system's error code (`kWroteNothing` for a
  // write that took no bytes).
  std::expected<void, int> write(std::string_view bytes);
  // Writes the texts one after another, as `write` would, up to 256 of them
  // to a system call (a call for each of a batch's SD records would cost its
  // own system call per record).
  std::expected<void, int> write_all(std::span<const std::string> texts);
  // Closes the file: nothing, or the error code closing reported.
  std::expected<void, int> close();

 private:
  explicit OutputFile(int descriptor) : descriptor_(descriptor) {}
  static std::expected<OutputFile, int> open(const std::filesystem::path& path, int creation);

  int descriptor_ = -1;
};

// Creates or truncates `path`, writes `bytes` whole and closes the file:
// nothing, or the error code of the step that failed.
std::expected<void, int> write_whole_file(const std::filesystem::path& path,
                                          std::string_view bytes);

}  // namespace tarvex
