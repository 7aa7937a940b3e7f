// Locates the shared molecule sets: $TARVEX_SHARED_DATA, the shared folder
// beside the repository, or the workplace's shared folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarvex::smiles::testing {

inline std::filesystem::path shared_data_file(const std::string& name) {
  std::vector<std::filesystem::path> candidates;
  if (const char* env = std::getenv("TARVEX_SHARED_DATA"))
    candidates.emplace_back(std::filesystem::path(env) / name);
  const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path();
  candidates.push_back(here / "../../../../shared/data" / name);
  candidates.push_back(here / "../../../shared/data" / name);
  candidates.emplace_back(std::filesystem::path("/work/shared/data") / name);
  for (const auto& candidate : candidates) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
  }
  return {};
}

// The non-empty lines of a file.
inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace tarvex::smiles::testing
