// Input checks in front of atropisomer wedging for callers that bring their
// own ring information, and the hybridization lookup atropisomer perception
// uses.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <variant>

#include "core/rings/ring_info.hpp"
#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/wedge_records.hpp"
#include "errors/stereo_errors.hpp"
#include "model/coordinates.hpp"
#include "model/enums.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The conformer wedging reads: none, or one 2D or 3D conformer.
using SelectedConformer =
    std::variant<std::monostate, const model::Conformer2D*, const model::Conformer3D*>;

// With a list (one entry per atom, recomputed from valences) its entry, else
// the hybridization stored in the atom row. The index must be in range of
// both.
model::Hybridization atropisomer_atom_hybridization(
    std::optional<std::span<const model::Hybridization>> hybridizations,
    std::span<const model::Atom> atoms, std::uint64_t atom);

// Checks, in order: SSSR-or-better ring information, its membership row
// counts, the ring entries in range, the conformer's row count and the bond
// set in range. The first failure is returned.
std::expected<void, errors::AtropisomerError> check_atropisomer_wedge_inputs(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const SelectedConformer& conformer, const std::set<std::uint64_t>& bonds);

// The coordinates of a selected conformer as the wedging code reads them.
ConformerView conformer_view(const SelectedConformer& conformer);

// The checks above, then atropisomer wedging planned with exactly this ring
// information, the given bonds excluded from marking.
std::expected<AtropWedgePlan, errors::AtropisomerError>
wedge_atropisomer_bonds_with_ring_info(const model::TopologyBlock& topology,
                                       const RingInfo& ring_info,
                                       const SelectedConformer& conformer,
                                       const std::set<std::uint64_t>& bonds);

}  // namespace tarvex::core
