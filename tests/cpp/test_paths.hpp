// Where the C++ tests find their fixture files (tests/data) and the shared
// molecule sets. ctest passes both folders in the environment
// (TARVEX_SOURCE_DIR, TARVEX_SHARED_DATA); a test binary started by hand falls
// back to the folders beside the current directory's checkout.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace tarvex::testing
