// The chiral centres of a molecule with their CIP labels: every potential
// tetrahedral centre that is specified (or, on request, every one), with the
// label the CIP labeller gives it, else the stored sense ("Tet_CW", ...),
// else "?" for an unspecified centre. The molecule is never changed: the
// valences and rings come from its cache when it holds them and are
// computed on scratch copies otherwise.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/cip/cip.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

std::expected<std::vector<std::pair<std::uint64_t, std::string>>, errors::StereoReadError>
find_chiral_centers(const Molecule& molecule, bool include_unassigned);

}  // namespace tarvex::ops
