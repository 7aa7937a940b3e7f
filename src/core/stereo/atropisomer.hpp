// Atropisomer perception: single bonds between two sp2 atoms whose rotation
// is hindered and whose configuration a drawing fixes with wedges next to the
// axis, or a 3D conformer fixes by its geometry.
//
// Perception never changes the molecule. It returns a plan (stereo codes to
// write, skipped axes, and the valence caches, conjugation and hybridization
// it had to compute) that `apply_atropisomer_perception`
// (atropisomer_legacy_steps.hpp) writes into a topology.
//
// The configuration of an axis a1-a2 is the sign of a dihedral-like product
// of the two ends projected onto the plane perpendicular to the axis: the
// first neighbour of each end (the one with the lower far-atom index when the
// end has two) gives the reference direction, and a positive product is
// AtropCcw.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "errors/stereo_errors.hpp"
#include "model/coordinates.hpp"
#include "model/enums.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The two new bytes of one atom's valence cache, as computed by a stereo
// step; the caller writes them into the atom row (or its own valence rows).
struct ValenceUpdate {
  std::uint64_t atom = 0;
  std::int8_t explicit_valence = -1;
  std::int8_t implicit_hydrogens = -1;
  friend bool operator==(const ValenceUpdate&, const ValenceUpdate&) = default;
};

// Which coordinates perception may consult.
enum class AtropisomerCoordinateKind : std::uint8_t { TwoD = 0, ThreeD = 1, None = 2 };

// The conformer handed to perception; the pointer matching `kind` is set and
// must outlive the call.
struct AtropisomerCoordinates {
  AtropisomerCoordinateKind kind = AtropisomerCoordinateKind::None;
  const model::Conformer2D* conformer_2d = nullptr;
  const model::Conformer3D* conformer_3d = nullptr;

  static AtropisomerCoordinates none() { return {}; }
  static AtropisomerCoordinates two_d(const model::Conformer2D& conformer) {
    return {AtropisomerCoordinateKind::TwoD, &conformer, nullptr};
  }
  static AtropisomerCoordinates three_d(const model::Conformer3D& conformer) {
    return {AtropisomerCoordinateKind::ThreeD, nullptr, &conformer};
  }
};

// Why an axis got no stereo.
enum class AtropisomerSkip : std::uint8_t {
  NoOtherBond = 0,         // an axis end has no other bond
  WavyBond = 1,            // a bond at an end has direction Unknown
  WedgesUndecided = 2,     // same wedge kind twice at one end, or both ends alike
  ShortAxis = 3,           // axis shorter than 1e-7
  ShortProjection = 4,     // projected neighbour shorter than 1e-7
  NeighboursSameSide = 5,  // the two neighbours of one end project onto one side
  FlatProduct = 6,         // the final product lies within +-1e-7
};

struct AtropisomerAssignment {
  model::BondStereo stereo = model::BondStereo::None;
  std::uint64_t bond = 0;
  friend bool operator==(const AtropisomerAssignment&, const AtropisomerAssignment&) = default;
};

struct AtropisomerSkipRecord {
  std::uint64_t bond = 0;
  AtropisomerSkip reason = AtropisomerSkip::NoOtherBond;
  friend bool operator==(const AtropisomerSkipRecord&, const AtropisomerSkipRecord&) = default;
};

// The result of perception, applied in this order: valence caches,
// conjugation, hybridization, then the assignments in list order.
struct AtropisomerPlan {
  std::vector<AtropisomerAssignment> assignments;
  std::vector<AtropisomerSkipRecord> skips;
  std::vector<ValenceUpdate> valence_updates;
  // One flag per bond / one value per atom, present when perception had to
  // compute them.
  std::optional<std::vector<bool>> conjugated;
  std::optional<std::vector<model::Hybridization>> hybridization;
  friend bool operator==(const AtropisomerPlan&, const AtropisomerPlan&) = default;
};

// One end of an axis: the end atom and its other bonds in adjacency order
// (two bonds are ordered by ascending index of their far atom).
struct AtropisomerEnd {
  std::uint64_t atom = 0;
  std::vector<std::uint64_t> bonds;
  friend bool operator==(const AtropisomerEnd&, const AtropisomerEnd&) = default;
};

// The begin end, then the end end.
using AtropisomerBondEnds = std::array<AtropisomerEnd, 2>;

// The two ends of `bond`; nothing when either end has no other bond. A bond
// index out of range, or a listed bond not touching its atom, fails with the
// precondition "bad index".
std::expected<std::optional<AtropisomerBondEnds>, errors::AtropisomerError> atropisomer_bond_ends(
    const model::TopologyBlock& topology, std::uint64_t bond);

// One byte per bond, 1 for a candidate axis: with `include_marked` every bond
// already marked AtropCw/AtropCcw; and every bond sharing the begin atom of a
// wedged or hashed single or aromatic bond (already marked ones only with
// `include_marked_neighbors`).
std::vector<std::uint8_t> atropisomer_candidate_mask(const model::TopologyBlock& topology,
                                                     bool include_marked,
                                                     bool include_marked_neighbors);

// Finds the candidate axes and decides their stereo. With `reperceive`,
// candidates already marked are first cleared (an assignment to None), and
// on a conformer flagged `is_3d` every marked bond is a candidate.
std::expected<AtropisomerPlan, errors::AtropisomerError> perceive_atropisomers(
    const model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates,
    bool reperceive);

// The projection of an end onto the plane perpendicular to an axis, shared
// with the atropisomer wedging code: the end's first neighbour, corrected by
// its second, in the frame (e1, e2).
struct AtropisomerFrame {
  std::array<double, 3> e1{};
  std::array<double, 3> e2{};
  bool wedge_mode = false;
};

// The projected end (u.x, u.y), or the skip (NeighboursSameSide,
// ShortProjection) it ends in. In wedge mode the end must list one or two
// bonds (else CarrierCount) and the result is scaled to unit length.
std::expected<std::variant<std::array<double, 2>, AtropisomerSkip>, errors::AtropisomerError>
project_atropisomer_end(const model::TopologyBlock& topology, const AtropisomerEnd& end,
                        const AtropisomerCoordinates& coordinates, const AtropisomerFrame& frame);

// The frame of the axis from `begin` to `end` at positions `p1`, `p2`; a
// ShortAxis skip when the axis is shorter than 1e-7; the normalisation
// failure (atoms begin, end) when a frame vector degenerates.
std::expected<std::variant<AtropisomerFrame, AtropisomerSkip>, errors::AtropisomerError>
atropisomer_axis_frame(const std::array<double, 3>& p1, const std::array<double, 3>& p2,
                       std::uint64_t begin, std::uint64_t end, bool is_3d_frame);

}  // namespace tarvex::core
