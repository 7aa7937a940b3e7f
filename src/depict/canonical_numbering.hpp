// The working copy of a molecule laid out in canonical atom order.
//
// Every stage of the layout breaks its ties by atom index, so the same
// molecule written in another atom order would otherwise come out as
// another picture. Laying out a copy whose atoms are numbered in an order
// that depends on the molecule alone (classes refined from the atoms and
// their neighbours, then a breadth-first walk in class order that keeps
// bonded atoms close, as a written molecule does) and whose bonds are listed
// in the order of their new ends gives the same drawing for the same
// molecule in any atom order, up to the molecule's symmetry.
//
// The copy keeps every atom and bond row; chiral tags are re-expressed for
// the new neighbour order, bonds keep their begin and end atoms (so wedges
// and double-bond directions keep their meaning), stereo atoms are mapped,
// and the substance and stereo groups, which the layout never reads, are
// left out. Molecules the copy cannot represent faithfully (non-tetrahedral
// centres, whose permutation numbers would need re-deriving) and very large
// molecules (whose canonical ranking costs more than the layout) are laid
// out in their own order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

struct CanonicalCopy {
  model::TopologyBlock topology;
  core::ValenceRows valences;
  // new_index[old atom] and old_index[new atom].
  std::vector<std::uint64_t> new_index;
  std::vector<std::uint64_t> old_index;
};

// Molecules above this size are laid out in their own atom order.
inline constexpr std::uint64_t kCanonicalNumberingLimit = 1000;

// The canonically numbered copy, or none when the molecule is laid out as
// it stands (see above; also when ranking fails, which only a molecule the
// layout would reject anyway can make happen).
std::optional<CanonicalCopy> canonical_copy(const model::TopologyBlock& topology,
                                            const core::ValenceRows& valences);

}  // namespace tarvex::depict
