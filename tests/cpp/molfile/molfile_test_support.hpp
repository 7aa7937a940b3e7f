// Shared helpers of the molfile tests: fixture files, the drug set, reading
// records into molecules and their canonical isomeric SMILES.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "molfile/sdf.hpp"
#include "test_paths.hpp"
#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/write.hpp"

namespace tarvex::molfile::testing {

// A file of tests/data/molfile.
inline std::string fixture(const std::string& name) {
  std::ifstream in(tarvex::testing::test_data_path("molfile/" + name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using tarvex::testing::data_file;

// The drug set as id -> SMILES.
inline std::map<std::string, std::string> drug_smiles() {
  std::map<std::string, std::string> drugs;
  std::ifstream in(data_file("drugbank_7236.smi"));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    drugs[line.substr(tab + 1)] = line.substr(0, tab);
  }
  return drugs;
}

inline std::optional<std::string> canonical_smiles(const ops::Molecule& molecule) {
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr,
                                      smiles::SmilesWriteParams{});
  if (!written) return std::nullopt;
  return written->text;
}

}  // namespace tarvex::molfile::testing
