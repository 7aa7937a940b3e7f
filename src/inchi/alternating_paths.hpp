// The primitives of the clean-up of InChI-derived structures: the explicit
// valence of one atom row, the search for an atom of a given element and
// charge along bonds of alternating type, and the three ways of flipping the
// bond types of a found path.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "inchi/adapter_view.hpp"
#include "inchi/inchi_error.hpp"

namespace tarvex::inchi {

// Bond contributions plus stored hydrogens, plus 0.1, rounded; stored as
// the atom's explicit valence. A three-centre, left or right dative or
// "other" bond at the atom fails with the Valence variant and leaves the
// row as it was.
std::expected<std::int32_t, AdapterCleanupError> adapter_explicit_valence(AdapterView& view,
                                                                          std::uint32_t atom);

struct PathTarget {
  std::uint32_t element = 0;
  std::int32_t charge = 0;
  std::uint8_t first_bond = kBondDouble;
  std::uint8_t last_bond = kBondDouble;
  std::uint32_t max_depth = 1;
};

// A found atom and the bonds from it back to the start (the bond entering
// the found atom first, the bond leaving the start last).
struct FoundPath {
  std::uint32_t end = 0;
  std::vector<std::uint32_t> bonds;
};

// Depth-first search from `start` through bonds whose types alternate from
// `first_bond` (single and double, a triple met on the way taken only as a
// final bond when `last_bond` is triple) for an atom of the target element
// and charge reached through a bond of type `last_bond`. Every atom is
// entered at most once; the start is never a target; the last target
// accepted in depth-first order wins.
std::optional<FoundPath> find_alternating_path(const AdapterView& view, std::uint32_t start,
                                               const PathTarget& target);

// A: single <-> double, triple -> double, other types unchanged.
// B: as A, other types -> double. C: single -> double, everything else
// -> single.
enum class Flip : std::uint8_t { A, B, C };

void flip_path(AdapterView& view, const std::vector<std::uint32_t>& path, Flip flip);

}  // namespace tarvex::inchi
