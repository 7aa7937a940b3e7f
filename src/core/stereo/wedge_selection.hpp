// Choosing the bonds that carry wedge and hash marks.
//
//   A. Every tetrahedral CW/CCW centre without a wedge-type bond yet is a
//      candidate; centres next to hydrogens or to other centres are served
//      first.
//   B. The centres are put in that order by the fixed introsort
//      (source_sort.hpp), whose tie order decides which of two neighbouring
//      centres claims a shared bond.
//   C. Each centre takes the single bond with the lowest score: a bond to a
//      hydrogen first, then bonds to light, low-degree, acyclic neighbours
//      that are not themselves centres or double-bond atoms; ring bonds and
//      attachment points come last.
//   D. The atropisomer axes are wedged around the bonds the centres took
//      (atropisomer_wedging.hpp).
// A query graph (the CX-SMARTS writer's) goes through the same steps on its
// own rows, a bond's neighbours being the bonds that share an atom with it.
// Whether a centre's mark is a wedge or a hash follows from the drawing
// (`bond_wedge_direction`); the molfile and CX writers read every bond's
// mark through `bond_stereo_marking` (bond_stereo_marking.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "core/stereo/wedge_records.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::model {
struct QueryGraph;
}  // namespace tarvex::model

namespace tarvex::core {

// The selection for a molecule that stays as it is: ring information is
// taken from `ring_info` (checked against the molecule when SSSR or better)
// or found; returned with the ring information used.
std::expected<std::pair<WedgeSelection, RingInfo>, errors::WedgeError> wedge_molecule_bonds(
    const model::TopologyBlock& topology, const ConformerView& conformer,
    std::optional<RingInfo> ring_info);

// The selection with `ring_info` filled in place when it is not SSSR or
// better. With `use_claimed_bond_set` the atropisomer marks are planned
// (the topology is only read); without it they are written into the
// topology's bond rows (bonds may be turned to start at their axis atom).
std::expected<WedgeSelection, errors::WedgeError> pick_wedge_bonds(bool use_claimed_bond_set,
                                                                   model::TopologyBlock& topology,
                                                                   const ConformerView& conformer,
                                                                   RingInfo& ring_info);

// `pick_wedge_bonds` with `use_claimed_bond_set`, on a topology that is only
// read. Empty, without any search, when no mark could show the plan: no
// coordinates, no bond stored as a wedge, hash or wavy bond and no bond
// tagged as an atropisomer axis, on a well-formed molecule whose rings are
// SSSR or better.
std::expected<WedgeSelection, errors::WedgeError> plan_wedge_bonds(
    const model::TopologyBlock& topology, const ConformerView& conformer, RingInfo& ring_info);

// Steps A to D on a query graph: the centres' choices, then the atropisomer
// marks written into the graph's bond rows (as `pick_wedge_bonds` without
// `use_claimed_bond_set`). `ring_info` is filled in place when it is not
// SSSR or better.
std::expected<WedgeSelection, errors::WedgeError> pick_query_wedge_bonds(
    model::QueryGraph& graph, const ConformerView& conformer, RingInfo& ring_info);

// Whether the chosen bond of a centre is drawn as a wedge or a hash so that
// the 2D picture (x and y of the conformer) shows the centre's tag; the
// bond's stored direction without coordinates or on a degenerate drawing.
// `center` is the atom the mark starts at.
std::expected<model::BondDirection, errors::WedgeError> bond_wedge_direction(
    const model::TopologyBlock& topology, std::uint64_t bond, std::uint64_t center,
    const ConformerView& conformer);

// The same for a query graph's bond, except that a centre drawn on top of
// one of its neighbours is a zero-length-vector failure.
std::expected<model::BondDirection, errors::WedgeError> query_bond_wedge_direction(
    const model::QueryGraph& graph, std::uint64_t bond, std::uint64_t center,
    const ConformerView& conformer);

// The signed angle from `a` to `b` in the xy plane, in [0, 2 pi).
double signed_angle_xy(const std::array<double, 3>& a, const std::array<double, 3>& b);

// The mark each chosen bond is drawn with and the atom it starts at: a
// centre's direction from the drawing, an atropisomer entry's as planned.
struct WedgeMark {
  model::BondDirection direction = model::BondDirection::None;
  std::uint64_t start = 0;
  friend bool operator==(const WedgeMark&, const WedgeMark&) = default;
};
std::expected<std::map<std::uint64_t, WedgeMark>, errors::WedgeError> wedge_marks(
    const model::TopologyBlock& topology, const WedgeSelection& selection,
    const ConformerView& conformer);

}  // namespace tarvex::core
