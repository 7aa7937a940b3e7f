// Molecules and queries for the search tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ops/smiles_op.hpp"
#include "test_paths.hpp"
#include "ops/substruct_op.hpp"
#include "smarts/smarts_parse.hpp"
#include "search/substruct_search.hpp"

namespace tarvex::search::testing {

// Turns SMILES and SMARTS text into molecules and queries and runs searches on them for the search
// tests. A text that does not parse, or a search that fails, is recorded with ADD_FAILURE, which
// does not stop the test: the caller gets an empty molecule, query or list and goes on, so later
// checks may fail as well.
inline ops::Molecule mol(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!parsed) {
    ADD_FAILURE() << "SMILES " << smiles << ": " << parsed.error().message();
    return ops::Molecule();
  }
  return std::move(*parsed);
}

inline model::QueryGraph query(std::string_view smarts) {
  auto parsed = smarts::parse_smarts_query(smarts);
  if (!parsed) {
    ADD_FAILURE() << "SMARTS " << smarts << ": " << parsed.error().message();
    return {};
  }
  return std::move(*parsed);
}

// Every match of a SMARTS in a SMILES with the given parameters.
inline std::vector<MatchResult> matches(std::string_view smiles, std::string_view smarts,
                                        const SubstructMatchParams& params = {}) {
  const ops::Molecule molecule = mol(smiles);
  auto found = ops::substruct_matches_op(molecule, query(smarts), params);
  if (!found) {
    ADD_FAILURE() << smarts << " in " << smiles << ": " << found.error().message();
    return {};
  }
  return std::move(*found);
}

// Sets the limit on its own copy of the parameters to 0, which means no limit, so a max_matches
// given by the caller has no effect here. A failed search also counts as 0.
inline std::size_t count(std::string_view smiles, std::string_view smarts,
                         SubstructMatchParams params = {}) {
  params.max_matches = 0;
  return matches(smiles, smarts, params).size();
}

inline std::string data_file(const std::string& name) {
  return tarvex::testing::data_file(name).string();
}

}  // namespace tarvex::search::testing
