// Canonical atom ranking: every atom of a molecule, or of a selected
// fragment of it, gets a rank such that molecules that differ only in the
// numbering of their atoms receive the same ranks for corresponding atoms.
// The SMILES writer orders its output by them, kekulization orders its
// double-bond search by them and the sanitize clean-up ranks whole molecules.
//
// A rank is the atom's final partition index; without tie breaking, atoms
// that stay equivalent share the index of their class's first position.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/canon/canon_atoms.hpp"
#include "model/groups.hpp"

namespace tarvex::core {

// Ranks of every atom of a topology. No atoms: an empty list without any
// check of the valence or ring data.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_molecule_atoms(
    const model::TopologyBlock& topology, const CanonRankOptions& options,
    const ValenceRows& valences, const RingInfo* ring_info);

// Ranks of the atoms of a prepared context; with include_chirality and
// include_stereo_groups, atoms are marked with their stereo group (numbered
// from 1 in list order); with two or more groups a canonical writer may turn
// over (stereo_group_forms.hpp), the drawn senses of those groups' members
// are not read, so the ranks are the same in every form of the groups.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_atoms_with_options(
    std::span<const model::StereoGroup> stereo_groups, const CanonRankOptions& options,
    const CanonRankContext& context);

// Ranks of a fragment: only atoms selected by `atom_mask` and bonds selected
// by `bond_mask` (one byte per row) take part, and a neighbour outside the
// selection counts as a hydrogen. Symbol lists, when given, replace the
// element keys (atoms) and lead the bond comparison (bonds). With
// include_chirality and include_stereo_groups, the selected members of the
// topology's stereo groups are marked with their group as in
// rank_atoms_with_options, drawn senses read by the same rule.
// "_CanonicalRankingNumber" and the ring-stereo gate are not used. Atoms
// outside the selection still get ranks; only selected atoms' ranks mean
// anything.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_fragment_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
    std::span<const std::uint8_t> bond_mask,
    const std::optional<std::vector<std::string>>& atom_symbols,
    const std::optional<std::vector<std::string>>& bond_symbols, const CanonRankOptions& options,
    const ValenceRows& valences, const RingInfo* ring_info);

// Ranks of prepared atom records under the options.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_canon_atoms(
    const CanonRankContext& context, std::span<CanonAtom> atoms, const CanonRankOptions& options);

}  // namespace tarvex::core
