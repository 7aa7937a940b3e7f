// Molecules for the InChI tests, read from SMILES.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "inchi/adapter_view.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::inchi::testing {

inline ops::Molecule from_smiles(std::string_view smiles, bool sanitize = true,
                                 bool remove_hs = true) {
  smiles::SmilesParseParams params;
  params.sanitize = sanitize;
  params.remove_hs = remove_hs;
  auto made = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(made.has_value()) << smiles << ": " << (made ? "" : made.error().message());
  return made ? std::move(*made) : ops::Molecule();
}

// The adapter view of a molecule read from SMILES as written: neither
// sanitized nor stripped of hydrogens.
inline AdapterView raw_view(std::string_view smiles) {
  auto view = build_adapter_view(from_smiles(smiles, false, false).topology(), {}, nullptr);
  EXPECT_TRUE(view.has_value()) << smiles;
  return view ? std::move(*view) : AdapterView{};
}

}  // namespace tarvex::inchi::testing
