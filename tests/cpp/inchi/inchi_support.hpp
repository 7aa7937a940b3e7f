// Molecules for the InChI tests, read from SMILES.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

}  // namespace tarvex::inchi::testing
