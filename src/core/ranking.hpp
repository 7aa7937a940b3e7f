// Canonical atom ranks for the perception steps: kekulization orders its
// search by them, the clean-up step of sanitization ranks whole molecules.
//
// Ranks come from iterative partition refinement: atoms start in classes of
// equal invariants (element, charge, hydrogens, degree, ring membership and,
// when asked, isotope, atom map and chiral tag), classes split by the classes
// of their neighbours until nothing splits, and with `break_ties` the lowest
// tied class gives up its lowest-index atom, followed by further refinement,
// until every ranked atom is distinct. Ranks are positions in that order
// (tied atoms share the position of their class), so only their relative
// order means anything. Stereo groups and the special chirality passes of the
// SMILES writer's ranking are not modelled here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ring_info.hpp"
#include "core/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/groups.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The nine ranking switches, in their fixed order.
struct CanonRankOptions {
  bool break_ties = false;
  bool include_chirality = false;
  bool include_isotopes = false;
  bool include_atom_maps = false;
  bool include_chiral_presence = false;
  bool include_stereo_groups = false;
  bool use_non_stereo_ranks = false;
  bool chirality_pass = false;
  bool ring_stereo_gate = false;
  friend bool operator==(const CanonRankOptions&, const CanonRankOptions&) = default;
};

// The state a whole-molecule ranking reads; borrowed, it must outlive the
// call. `ring_info` may be null (no atom counts as in a ring).
struct PreparedRankState {
  const RingInfo* ring_info = nullptr;
  const ValenceRows* valences = nullptr;
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  const model::Adjacency* adjacency = nullptr;
};

// Ranks of the atoms of a fragment: only atoms selected by `atom_mask` and
// bonds selected by `bond_mask` (one byte per row, nonzero selects) take part;
// unselected atoms rank after every selected one. Symbol lists, when given,
// take part as invariants. Fails on mask or symbol lists whose length is not
// the atom or bond count, or valence rows of another length.
std::expected<std::vector<std::uint64_t>, errors::CanonicalRankError> rank_fragment_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
    std::span<const std::uint8_t> bond_mask,
    const std::optional<std::vector<std::string>>& atom_symbols,
    const std::optional<std::vector<std::string>>& bond_symbols, const CanonRankOptions& options,
    const ValenceRows& valences, const RingInfo* ring_info);

// Ranks of every atom of a prepared molecule.
std::expected<std::vector<std::uint64_t>, errors::CanonicalRankError> rank_atoms_with_options(
    std::span<const model::StereoGroup> stereo_groups, const CanonRankOptions& options,
    const PreparedRankState& state);

// Ranks of every atom of a topology for the clean-up step: fast ring search
// and lenient valences first, then `rank_atoms_with_options`. No atoms give
// an empty list without any ring search.
std::expected<std::vector<std::uint64_t>, errors::CanonicalRankError> rank_topology_atoms(
    const model::TopologyBlock& topology, const CanonRankOptions& options);

}  // namespace tarvex::core
