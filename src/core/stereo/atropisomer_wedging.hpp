// Wedging of atropisomer axes: which single bond next to a hindered axis
// carries the wedge or hash that shows its configuration, which mark it is,
// and at which atom it must start.
//
// For each axis (a single bond with AtropCw/AtropCcw stereo whose ends have
// two or three ligands):
//   1. Its two ends and their other bonds; an end without one, or a wavy bond
//      at an end, leaves the axis unmarked with a warning.
//   2. A mark already starting at an end atom stays on its bond and only gets
//      its direction recomputed.
//   3. Otherwise one bond is chosen: the fewest rings (without coordinates a
//      chain bond wins; with coordinates a ring bond wins, a larger smallest
//      ring below nine first), then a single over an aromatic bond, then a
//      wedge over a hash, then the earlier candidate.
//   4. The mark follows from the axis label and the sides on which the ends'
//      substituents lie (no coordinates or 2D), or from the height of the
//      bond's far atom (a 3D conformer).
// Warnings 3, 4, 7 and 8 also write one line to standard error.
//
// `plan_atropisomer_wedges` leaves the molecule alone and returns every
// decision as wedge choices; `wedge_atropisomer_bonds_in_place` (a
// molecule) and `wedge_atropisomer_bonds` (a query graph) write the
// decisions into the bond rows and a wedge selection.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/stereo/wedge_records.hpp"
#include "errors/stereo_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::model {
struct QueryGraph;
}  // namespace tarvex::model

namespace tarvex::core {

// Warning codes of an axis left unmarked.
namespace atrop_warning {
inline constexpr std::uint8_t no_other_bond = 0;
inline constexpr std::uint8_t wavy_bond = 1;
inline constexpr std::uint8_t short_axis = 3;
inline constexpr std::uint8_t short_projection = 4;
inline constexpr std::uint8_t same_side = 5;
inline constexpr std::uint8_t no_candidate = 7;
inline constexpr std::uint8_t unexpected_wedge = 8;
}  // namespace atrop_warning

struct AtropWedgePlan {
  // Bonds claimed as marks, ascending.
  std::vector<std::uint64_t> claimed;
  // Every decision as (bond, choice), ascending by bond.
  std::vector<std::pair<std::uint64_t, WedgeChoice>> choices;
  std::vector<WedgeWarning> warnings;
  friend bool operator==(const AtropWedgePlan&, const AtropWedgePlan&) = default;
};

// Whether a single bond carries an atropisomer's CW or CCW tag: only such a
// bond can be an axis to mark.
bool has_atropisomer_axis_candidate(const model::TopologyBlock& topology);

// Plans the marks of every axis. Ring information: `slot` when present,
// else `given`; when that is not SSSR or better, SSSR rings are found into
// `slot` (no slot: RingInfoNotSssr). `excluded` bonds (the chiral centres'
// choices) are never marked. The conformer must have one row per atom.
std::expected<AtropWedgePlan, errors::AtropisomerError> plan_atropisomer_wedges(
    const model::TopologyBlock& topology, std::optional<RingInfo>* slot, const RingInfo* given,
    const ConformerView& conformer, const std::set<std::uint64_t>& excluded);

// The same steps on the molecule's own rows: a chosen bond is turned to start
// at its axis atom, gets its direction, and is recorded in `selection`
// (whose entries are unavailable as marks); the warnings are appended there,
// also when a later axis fails.
std::expected<void, errors::AtropisomerError> wedge_atropisomer_bonds_in_place(
    model::TopologyBlock& topology, RingInfo& ring_info, const ConformerView& conformer,
    WedgeSelection& selection);

// The same on a query graph's rows, whose degrees count the bonds at each
// atom. A bond whose ends fall outside the atoms fails the call before
// anything changes.
std::expected<void, errors::AtropisomerError> wedge_atropisomer_bonds(
    model::QueryGraph& graph, RingInfo& ring_info, const ConformerView& conformer,
    WedgeSelection& selection);

// The degree tests of the axes read the atoms' cached implicit-hydrogen
// counts. For a molecule with an AtropCw/AtropCcw bond whose cache was never
// computed, this fills it from lenient valences (a working copy's job, before
// wedging); otherwise nothing changes.
std::expected<void, model::AtomValenceError> fill_axis_valence_caches(model::TopologyBlock& topology);

// Geometry of an axis, shared with the tests.
struct BondFrame {
  std::array<double, 3> y{};
  std::array<double, 3> z{};
};

// The frame of the axis a -> b: nothing when shorter than 1e-7; the
// normalisation failure (a, b) when a frame vector degenerates.
std::expected<std::optional<BondFrame>, errors::AtropisomerError> bond_frame_of_reference(
    std::uint64_t a, std::uint64_t b, const ConformerView& conformer);

// BeginWedge when the bond's end atom lies above its begin atom (3D), else
// BeginDash. `begin` and `end` are the ends as the caller sees them.
model::BondDirection z_wedge_direction(std::uint64_t begin, std::uint64_t end,
                                       const ConformerView& conformer);

}  // namespace tarvex::core
