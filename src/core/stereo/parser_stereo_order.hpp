// Chiral permutation numbers of square-planar, trigonal-bipyramidal and
// octahedral centres under a change of ligand order.
//
// The permutation number (SP1-SP3, TB1-TB20, OH1-OH30 of SMILES) describes an
// arrangement relative to an ordered list of ligands. A line notation lists
// the ligands in text order, with implicit ligands (hydrogens, lone pairs) at
// fixed places; the molecule stores them as the centre's incident bonds in
// adjacency order. The conversion decomposes the reordering into exchanges of
// two positions and looks each exchange up in the geometry's transposition
// table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "errors/property_errors.hpp"
#include "model/enums.hpp"

namespace tarvex::core {

// One ligand slot in notation order: a bond index, or an implicit ligand.
using StereoOrderSlot = std::optional<std::uint64_t>;

// Pads a square-planar, trigonal-bipyramidal or octahedral slot list to its
// ligand count (4, 5, 6) with implicit slots: after the first slot, or at the
// front when the list is empty or `implicit_first` is set. Other tags, and
// lists already long enough, are left alone.
void grow_stereo_order_slots(std::vector<StereoOrderSlot>& probe, model::ChiralTag tag,
                             bool implicit_first);

// The number describing the same arrangement after the ligands at positions
// `a` and `b` are exchanged; 0 for a position beyond the geometry or a number
// beyond the table, `permutation` itself when a == b.
std::uint32_t square_planar_permutation_after_swap(std::uint32_t permutation, std::uint64_t a,
                                                   std::uint64_t b);
std::uint32_t tbp_permutation_after_swap(std::uint32_t permutation, std::uint64_t a,
                                         std::uint64_t b);
std::uint32_t octahedral_permutation_after_swap(std::uint32_t permutation, std::uint64_t a,
                                                std::uint64_t b);

// Converts `permutation` between the notation order `probe` and the incident
// bond order `incident` of a centre tagged `tag` in a molecule of
// `bond_count` bonds. Readers pass `swap_roles` = true (notation to stored
// order), writers false (stored to notation order). 0 stays 0, and a tag
// other than the three geometries, or more slots than the geometry has
// ligands, gives 0.
std::expected<std::uint32_t, errors::ProbeOrderError> parser_chiral_permutation(
    std::uint32_t permutation, model::ChiralTag tag, std::uint64_t bond_count,
    std::span<const std::uint64_t> incident, std::span<const StereoOrderSlot> probe,
    bool swap_roles);

}  // namespace tarvex::core
