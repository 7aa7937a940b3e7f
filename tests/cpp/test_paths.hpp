// Where the C++ tests find their data: the files under tests/data, fixtures
// and the real molecule sets alike. ctest passes the checkout in the
// environment (TARVEX_SOURCE_DIR); a test binary started by hand from the top
// of the checkout finds tests/data beside it. Also private temporary paths,
// and a FIFO to give the readers under test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tarvex::testing {

// A file or folder under tests/data.
inline std::filesystem::path test_data_path(const std::string& relative) {
  if (const char* root = std::getenv("TARVEX_SOURCE_DIR")) {
    return std::filesystem::path(root) / "tests/data" / relative;
  }
  return std::filesystem::path("tests/data") / relative;
}

// A data file under tests/data that a test cannot do without: its path, or
// an exception (which fails the test that asked) when it is not there, so
// that a checkout missing its data fails loudly instead of skipping.
inline std::filesystem::path data_file(const std::string& relative) {
  std::filesystem::path path = test_data_path(relative);
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) {
    throw std::runtime_error("test data file missing: " + path.string());
  }
  return path;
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
