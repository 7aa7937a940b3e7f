// The drug set as plain graphs, for tests that walk real molecules.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "model/topology.hpp"
#include "read_data_file.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles::testing {

// Sanitizer builds run many times slower: walks over the whole set take every
// tenth molecule there.
#ifdef __SANITIZE_ADDRESS__
inline constexpr std::size_t kDrugSetStride = 10;
#else
inline constexpr std::size_t kDrugSetStride = 1;
#endif

// Every `stride`-th line of the drug set read without sanitization, hydrogens
// kept.
inline std::vector<model::TopologyBlock> drug_set_graphs(std::size_t stride) {
  std::vector<model::TopologyBlock> graphs;
  const auto path = data_file("drugbank_7236.smi");
  SmilesParseParams params;
  params.sanitize = false;
  params.remove_hs = false;
  const auto lines = read_lines(path);
  for (std::size_t i = 0; i < lines.size(); i += stride) {
    auto parsed = parse_smiles(lines[i], params, true);
    if (parsed) graphs.push_back(std::move(parsed->topology));
  }
  return graphs;
}

}  // namespace tarvex::smiles::testing
