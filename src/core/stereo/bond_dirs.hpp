// Up/down directions on the single bonds around double bonds.
//
// Line notations and legacy stereo perception carry double-bond geometry as
// slash/backslash marks on the neighbouring single bonds. This turns a
// conformer's geometry, or without one the stored cis/trans code, into such
// marks, and marks double bonds whose geometry cannot be told (a substituent
// collinear with the double bond, a wavy neighbour) as `Any`. Conjugated
// chains are walked so that a single bond shared by two double bonds gets one
// direction that serves both.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "core/rings/ring_info.hpp"
#include "errors/stereo_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// A conformer as the orientation reads it: its id, its dimension text ("2D"
// or "3D", used in errors) and one (x, y, z) row per atom (z = 0 for 2D).
struct DoubleBondConformer {
  std::uint64_t id = 0;
  std::string_view dimension = "3D";
  std::span<const std::array<double, 3>> rows;
};

struct DoubleBondDirections {
  model::TopologyBlock topology;
  // The symmetrized SSSR ring information built by the run when the
  // caller's was of another kind.
  std::optional<RingInfo> built_ring_info;
  // At least one double bond was marked `Any`.
  bool marked_any = false;
};

// Sets slash/backslash directions around every double bond outside rings
// smaller than 8 atoms, from `conformer` when given, else from the bond's
// Z/E/Cis/Trans code. The caller's ring information is only read.
std::expected<DoubleBondDirections, errors::DoubleBondStereoError>
set_double_bond_neighbor_directions(model::TopologyBlock topology, const RingInfo& ring_info,
                                    const DoubleBondConformer* conformer);

// The ring information check shared with legacy and potential stereo
// perception: initialised, and its membership tables fit the molecule (or
// cover it except for hydrogens added since, see below).
std::expected<void, errors::DoubleBondStereoError> check_double_bond_ring_info(
    const model::TopologyBlock& topology, const RingInfo& ring_info);

// True when ring information computed for a smaller topology still holds for
// this one, because everything added since is terminal hydrogens on single
// bonds, numbered after the old atoms and bonds.
bool ring_info_fits_added_hydrogens(const model::TopologyBlock& topology,
                                    const RingInfo& ring_info);

// Two vectors point in nearly opposite directions (angle above about 178
// degrees), or one of them is degenerate.
bool nearly_antiparallel(const std::array<double, 3>& a, const std::array<double, 3>& b);

// The dihedral angle p1-p2-p3-p4 in [0, pi].
double dihedral_angle(const std::array<double, 3>& p1, const std::array<double, 3>& p2,
                      const std::array<double, 3>& p3, const std::array<double, 3>& p4);

// Marks a double bond `Any` with the smallest outer neighbour of its lower
// end and the largest outer neighbour of its higher end as stereo atoms.
// False (and nothing changed) when an end has no outer neighbour.
std::expected<bool, errors::DoubleBondStereoError> mark_bond_stereo_any(
    model::TopologyBlock& topology, std::uint64_t bond);

}  // namespace tarvex::core
