// Two lookups for stereo code outside perception: a bond row that must be a
// double bond, and complete (symmetrized SSSR) ring information built from
// scratch for a graph about to be embedded.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/bond.hpp"

namespace tarvex::core {

// The row of bond `index`, which must exist and be a double bond.
std::expected<const model::Bond*, errors::DoubleBondStereoError> double_bond_row(
    std::span<const model::Bond> bonds, std::uint64_t index);

// A fresh ring information of find type SymmSssr for the view, any cached
// decomposition dropped.
std::expected<RingInfo, errors::RingInfoError> new_symm_sssr_ring_info_for_view(
    const RingGraphView& view);

}  // namespace tarvex::core
