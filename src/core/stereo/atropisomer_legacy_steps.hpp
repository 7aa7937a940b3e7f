// The steps that close a legacy stereo perception run: writing atropisomer
// perception into the topology (also used by the chiral-tag assignments from
// 3D coordinates and from wedges), dropping wedge and slash marks that point
// at no stereo feature any more, and two small services.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "core/stereo/atropisomer.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Writes a perception plan: valence caches, conjugated flags and
// hybridizations (as far as both the list and the topology reach), then the
// stereo assignments in order. A Cis/Trans assignment to a bond without two
// stereo atoms fails with BondUpdate; the topology is then partly written,
// so callers work on a copy.
std::expected<void, errors::AtropisomerError> apply_atropisomer_perception(
    model::TopologyBlock& topology, const AtropisomerPlan& plan);

// Perceives and applies atropisomer stereo with `clean` as the re-perceive
// flag, appending the valence updates to `updates`. In clean mode, with SSSR
// or symmetrized SSSR rings, axes inside rings of fewer than nine atoms lose
// their stereo (they cannot rotate anyway) and the stereo groups are rebuilt.
std::expected<void, errors::StereoError> legacy_atropisomer_step(
    model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates,
    const RingInfo& ring_info, bool clean, std::vector<ValenceUpdate>& updates);

// The two halves of `legacy_atropisomer_step` in clean mode, for a caller
// that finds the rings only when an axis is left to look at: the perception
// with its valence updates, then (with SSSR or symmetrized SSSR rings) the
// axes in small rings dropped. Rings are read only for atropisomer bonds.
std::expected<void, errors::StereoError> perceive_legacy_atropisomers(
    model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates, bool clean,
    std::vector<ValenceUpdate>& updates);
std::expected<void, errors::StereoError> drop_small_ring_atropisomers(
    model::TopologyBlock& topology, const RingInfo& ring_info);
bool has_atropisomer_bond(const model::TopologyBlock& topology);

// Drops wedges and hashes whose ends carry no chiral tag and whose begin atom
// has no atropisomer bond, and slash/backslash marks next to unspecified
// double bonds that lead to no other double bond with stereo. Gives whether
// a bond holds an atropisomer code (the clearing leaves codes as they are).
bool clean_legacy_bond_directions(model::TopologyBlock& topology);

// The adjacency entry count of each atom in [first, last); 0 past the rows.
std::vector<std::uint64_t> atom_degrees(const model::Adjacency& adjacency, std::uint64_t first,
                                        std::uint64_t last);

// Recomputes one atom's valence cache (non-strict).
std::expected<void, model::AtomValenceError> recompute_atom_valence(model::TopologyBlock& topology,
                                                                    std::uint64_t atom);

}  // namespace tarvex::core
