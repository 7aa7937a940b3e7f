// Private to the alignment component: the candidate atom maps of the
// best-over-maps searches, handed out block by block as the substructure
// search finds them, so that no call holds more than one block however many
// maps it examines.
//
// A map pairs the probe atoms that count with their images in the
// reference. With the hydrogens ignored, the probe's hydrogens held by one
// single bond to an atom that is no hydrogen take no part in the search: a
// map of the other atoms is kept when those hydrogens fit onto distinct
// reference hydrogens around the images of their neighbours (charge,
// isotope and radicals compared as the search compares atoms), as a search
// over every atom would place them. Each map then comes once instead of
// once per permutation of equivalent hydrogens (six times per methyl
// group), and the limit on the maps (`max_matches`) counts maps of the
// atoms that count. Other hydrogens (bonded to each other, or bridging) are
// searched like any atom and left out of the maps, which may then repeat.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "align/align.hpp"

namespace tarvex::align {

// One block of maps, in the order found; false stops the enumeration.
using MapBlockVisitor = std::function<bool(std::span<const AlignmentAtomMap> block)>;

// The caller's maps, as one block, when there are any (unchecked here);
// otherwise the maps of the substructure search of the probe in the
// reference, at most `max_matches` of them (0: no limit). Fails with the
// query-graph, terminal-group or matcher error, or with
// `NoSubstructureMatch` when the search found no map.
std::expected<void, AlignmentError> stream_alignment_atom_maps(
    const AlignMolecule& probe, const AlignMolecule& reference,
    const std::optional<std::vector<AlignmentAtomMap>>& atom_maps, std::uint32_t max_matches, bool symmetrize,
    bool ignore_hydrogens, const MapBlockVisitor& visit);

}  // namespace tarvex::align
