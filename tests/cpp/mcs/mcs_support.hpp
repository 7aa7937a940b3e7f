// Molecules, views and searches for the MCS tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mcs/mcs.hpp"
#include "ops/mcs_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"
#include "smarts/smarts_parse.hpp"
#include "test_paths.hpp"

namespace tarvex::mcs::testing {

// A SMILES that does not parse is recorded as a non-fatal failure and an empty molecule is
// returned, so the calling test runs on but is still reported as failed.
inline ops::Molecule mol(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << "SMILES " << smiles << ": " << parsed.error().message();
    return ops::Molecule();
  }
  return std::move(*parsed);
}

inline std::expected<McsResult, McsError> mcs_of(const std::vector<ops::Molecule>& molecules,
                                                 const McsParameters& params = {}) {
  std::vector<const ops::Molecule*> pointers;
  // The pointers refer to the caller's elements, so that vector must not grow or be destroyed
  // before the search returns.
  for (const ops::Molecule& molecule : molecules) pointers.push_back(&molecule);
  return ops::find_mcs_for_molecules(pointers, params);
}

inline std::expected<McsResult, McsError> mcs_of_smiles(const std::vector<std::string>& smiles,
                                                        const McsParameters& params = {}) {
  std::vector<ops::Molecule> molecules;
  for (const std::string& text : smiles) molecules.push_back(mol(text));
  // The molecules die when this function returns, so callers read the result after its inputs are
  // gone.
  return mcs_of(molecules, params);
}

// Whether the result's SMARTS matches the molecule.
inline bool smarts_matches(const std::string& smarts, const ops::Molecule& molecule) {
  auto pattern = smarts::parse_smarts_query(smarts);
  if (!pattern) {
    ADD_FAILURE() << "result SMARTS " << smarts << ": " << pattern.error().message();
    return false;
  }
  auto found = ops::substruct_match_op(molecule, *pattern);
  // The match yields either an error or an optional match. An error and an empty optional both
  // count as no match, without a failure message.
  return found && found->has_value();
}

}  // namespace tarvex::mcs::testing
