// The potential stereo operation: every atom and bond of a molecule that
// could carry stereochemistry, with the ranks and ring relations perception
// used, and on request a copy of the molecule cleaned of stereo annotations
// that cannot be stereogenic. The source molecule never changes.
//
// The body works on a copy of the topology with valences assigned
// (non-strict) and a fresh symmetrized SSSR, whatever the source has cached;
// the cleaned molecule keeps the source's coordinates, loses every computed
// property and the derived facts that depend on stereo.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "core/stereo/potential_stereo.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

using core::PotentialStereoParams;

struct PotentialStereoOpResult {
  std::vector<core::PotentialStereoInfo> records;
  std::vector<std::uint32_t> atom_ranks;
  std::vector<core::RingStereoRelation> ring_relations;
  // Present exactly when `clean` was set.
  std::optional<Molecule> cleaned_molecule;
};

std::expected<PotentialStereoOpResult, OperationError> potential_stereo_impl(
    const Molecule& source, const PotentialStereoParams& params);

}  // namespace tarvex::ops
