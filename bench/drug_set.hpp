#pragma once
// The drug set most benchmarks run over: $TARVEX_BENCH_SMILES when it is set,
// else drugbank_7236.smi in $TARVEX_SHARED_DATA or in the shared data folder
// found when the build was configured.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace tarvex::bench {

// The path of the drug set, or an empty string when there is none.
inline std::string drug_set_path() {
  if (const char* path = std::getenv("TARVEX_BENCH_SMILES"); path != nullptr && *path != '\0') {
    return path;
  }
  std::vector<std::filesystem::path> folders;
  if (const char* env = std::getenv("TARVEX_SHARED_DATA"); env != nullptr && *env != '\0') {
    folders.emplace_back(env);
  }
  folders.emplace_back(TARVEX_SHARED_DATA_DIR);
  for (const auto& folder : folders) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(folder / "drugbank_7236.smi", ignored)) {
      return (folder / "drugbank_7236.smi").string();
    }
  }
  return {};
}

// The SMILES of the drug set's lines (the text before the first tab or
// blank), empty lines skipped, at most `limit` of them.
inline std::vector<std::string> drug_smiles(
    std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::vector<std::string> out;
  std::ifstream in(drug_set_path());
  for (std::string line; out.size() < limit && std::getline(in, line);) {
    const auto end = line.find_first_of(" \t\r");
    if (end == 0 || line.empty()) continue;
    out.push_back(end == std::string::npos ? line : line.substr(0, end));
  }
  return out;
}

}  // namespace tarvex::bench
