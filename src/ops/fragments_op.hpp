// The fragment operations: a molecule's connected components as separate,
// sanitised molecules (in the order of their lowest atom), and the largest
// of them (most atoms, the later one on a tie). The source is never changed.
#pragma once

#include <expected>
#include <vector>

#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// Empty for a molecule without atoms. A failure of the split is the
// Fragments kind carrying the fragment error.
std::expected<std::vector<Molecule>, OperationError> fragments_op(const Molecule& source);

// A molecule without atoms fails with EmptyFragments.
std::expected<Molecule, OperationError> largest_fragment_op(const Molecule& source);

}  // namespace tarvex::ops
