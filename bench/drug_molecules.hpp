#pragma once
// The drug set read into molecules the way a user reads SMILES (default
// parameters: sanitized, stereo perceived); lines that do not read are left
// out.
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "drug_set.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::bench {

inline std::vector<ops::Molecule> drug_molecules(
    std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  std::vector<ops::Molecule> out;
  for (const auto& smiles : drug_smiles()) {
    if (out.size() >= limit) break;
    auto molecule = ops::molecule_from_smiles(smiles, {});
    if (molecule) out.push_back(std::move(*molecule));
  }
  return out;
}

}  // namespace tarvex::bench
