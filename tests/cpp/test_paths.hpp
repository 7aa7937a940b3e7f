// Where the C++ tests find their fixture files (tests/data) and the shared
// molecule sets. ctest passes both folders in the environment
// (TARVEX_SOURCE_DIR, TARVEX_SHARED_DATA); a test binary started by hand falls
// back to the folders beside the current directory's checkout. Also private
// temporary paths, and a FIFO to give the readers under test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvex::testing {

// A file or folder under tests/data.
inline std::filesystem::path test_data_path(const std::string& relative) {
  if (const char* root = std::getenv("TARVEX_SOURCE_DIR")) {
    return std::filesystem::path(root) / "tests/data" / relative;
  }
  return std::filesystem::path("tests/data") / relative;
}

// A file of the shared molecule sets; empty when it is not there.
inline std::filesystem::path shared_data_file(const std::string& name) {
  std::vector<std::filesystem::path> candidates;
  if (const char* folder = std::getenv("TARVEX_SHARED_DATA")) {
    candidates.emplace_back(std::filesystem::path(folder) / name);
  }
  if (const char* root = std::getenv("TARVEX_SOURCE_DIR")) {
    candidates.emplace_back(std::filesystem::path(root) / "../shared/data" / name);
  }
  candidates.emplace_back(std::filesystem::path("../shared/data") / name);
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
  }
  return {};
}

// A path under the temporary directory that no other test process uses:
// several checkouts may run their tests at once on one machine.
inline std::filesystem::path private_temp_path(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("tarvex_" + std::to_string(::getpid()) + "_" + name);
}

// A FIFO at `path` whose writer has it open before the reader under test
// comes, as a reader that comes first finds no writer and reads nothing: the
// read end held here, opened without waiting, lets the write end open at once.
// Both ends are closed and the FIFO removed on destruction.
class HeldFifo {
 public:
  explicit HeldFifo(std::filesystem::path path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (!made_) return;
    held_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (held_ >= 0) sending_ = ::open(path_.c_str(), O_WRONLY);
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;
  ~HeldFifo() {
    close_write_end();
    if (held_ >= 0) ::close(held_);
    std::error_code ignored;
    if (made_) std::filesystem::remove(path_, ignored);
  }

  // Whether the FIFO was made and both its ends are open.
  bool ready() const { return held_ >= 0 && sending_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  int read_end() const { return held_; }
  int write_end() const { return sending_; }
  // After this the reader meets the end of what was written.
  void close_write_end() {
    if (sending_ >= 0) ::close(sending_);
    sending_ = -1;
  }

 private:
  std::filesystem::path path_;
  bool made_ = false;
  int held_ = -1;
  int sending_ = -1;
};

}  // namespace tarvex::testing
