// The maximum common substructure of molecule values.
//
// Each molecule is seen as it is: its topology and coordinates, and its ring
// information and valences only when its derived cache already holds them
// (a molecule without ring information is searched as having no rings; a
// comparison needing valences or a 3D conformer it lacks is the search's
// error). Nothing is computed on or written into the molecules.
#pragma once

#include <expected>
#include <span>

#include "mcs/mcs.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

std::expected<mcs::McsResult, mcs::McsError> find_mcs_for_molecules(
    std::span<const Molecule* const> molecules, const mcs::McsParameters& parameters);

}  // namespace tarvex::ops
