#pragma once
// The data the benchmarks read: the repository's test data (tests/data, whose
// place the build gives as TARVEX_BENCH_DATA_DIR) by default, the folder named
// by $TARVEX_BENCH_DATA for other data of the same layout, and for the drug
// set most benchmarks run over, $TARVEX_BENCH_SMILES when it names a file.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace tarvex::bench {

// A file of the benchmarks' data folder, by its path relative to it.
inline std::filesystem::path bench_data_file(const std::string& relative) {
  const char* folder = std::getenv("TARVEX_BENCH_DATA");
  return std::filesystem::path(folder != nullptr && *folder != '\0' ? folder : TARVEX_BENCH_DATA_DIR) / relative;
}

// The path of the drug set.
inline std::string drug_set_path() {
  if (const char* path = std::getenv("TARVEX_BENCH_SMILES"); path != nullptr && *path != '\0') {
    return path;
  }
  return bench_data_file("drugbank_7236.smi").string();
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
