// Locates the shared molecule sets: $TARVEX_SHARED_DATA, the shared folder
// beside the repository, or the workplace's shared folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::smarts::testing {

inline std::string shared_data_file(const std::string& name) {
  std::vector<std::filesystem::path> candidates;
  if (const char* env = std::getenv("TARVEX_SHARED_DATA")) candidates.emplace_back(std::filesystem::path(env) / name);
  candidates.emplace_back(std::filesystem::path(TARVEX_SHARED_DATA_DIR) / name);
  candidates.emplace_back(std::filesystem::path("/work/shared/data") / name);
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate.string();
  }
  return {};
}

}  // namespace tarvex::smarts::testing
