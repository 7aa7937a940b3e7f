/*
 * Measures the explicit valence of one atom, searches for a path of alternating bonds from one
 * atom to a wanted one, and flips the bond types along such a path. The search is recursive and
 * only reads the view; it hands back the end atom and the bonds in the order in which the
 * recursion unwinds. Flipping changes bond types and nothing else, so a caller has to set charges
 * and stored valences itself.
 */
#include "inchi/alternating_paths.hpp"

#include <cmath>
#include <limits>

namespace tarvex::inchi {
namespace {

// What a bond adds to the valence of `atom`; nothing for the types without
// a valence value.
std::optional<double> contribution(const AdapterBond& bond, std::uint32_t atom) {
  const std::uint8_t type = bond.bond_type;
  if (type >= 1 && type <= 6) return static_cast<double>(type);
  switch (type) {
    case 7:
    case 12:
      return 1.5;
    case 8:
      return 2.5;
    case 9:
      return 3.5;
    case 10:
      return 4.5;
    case 11:
      return 5.5;
    case 16:
    // Only the end atom of such a bond gains 1; the begin atom gains 0, so the answer depends on
    // which atom is asked.
    case 17:
      return bond.end == atom ? 1.0 : 0.0;
    case 15:
    case 18:
    case 19:
    case 20:
      return std::nullopt;
    default:
      return 0.0;
  }
}

// State of a single search. The visited marks are not cleared on the way back and the path is
// shared by all branches, so each start needs a fresh object.
struct Search {
  const AdapterView& view;
  const PathTarget& target;
  std::vector<std::uint32_t> path;
  std::vector<bool> visited;

  static constexpr std::uint32_t kNoBond = std::numeric_limits<std::uint32_t>::max();

  // One level at atom x, `depth` bonds from the start, expecting bond type
  // `expected`, entered through `entering` (kNoBond at the start).
  std::optional<std::uint32_t> visit(std::uint32_t x, std::uint32_t depth, std::uint8_t expected,
                                     std::uint32_t entering, std::uint32_t max_depth) {
    visited[x] = true;
    if (entering != kNoBond) {
      const AdapterAtom& atom = view.atoms[x];
      if (atom.atomic_number == target.element &&
          view.bonds[entering].bond_type == target.last_bond && atom.formal_charge == target.charge) {
        // A path at least as short is already recorded.
        if (!path.empty() && path.size() - 1 < depth) return std::nullopt;
        // The new target replaces an earlier, longer path. Each level above then appends its own
        // entering bond as it returns, which gives the order from target to start.
        path.clear();
        path.push_back(entering);
        return x;
      }
    }
    if (max_depth <= depth) return std::nullopt;
    // After a triple first bond the next expected type is single, just as after a double.
    const std::uint8_t next = expected == kBondSingle ? kBondDouble : kBondSingle;
    std::optional<std::uint32_t> found;
    for (const AdapterNeighbour& entry : view.neighbours[x]) {
      if (visited[entry.atom]) continue;
      const std::uint8_t type = view.bonds[entry.bond].bond_type;
      std::optional<std::uint32_t> result;
      if (type == expected) {
        result = visit(entry.atom, depth + 1, next, entry.bond, max_depth);
      } else if (target.last_bond == kBondTriple && type == kBondTriple) {
        // A triple bond ends a path: its far atom is only tested.
        result = visit(entry.atom, depth + 1, next, entry.bond, 0);
      } else {
        continue;
      }
      if (result) found = result;
    }
    // The start has no entering bond, so a target at depth 3 yields exactly three bonds.
    if (found && entering != kNoBond) path.push_back(entering);
    return found;
  }
};

}  // namespace

std::expected<std::int32_t, AdapterCleanupError> adapter_explicit_valence(AdapterView& view,
                                                                          std::uint32_t atom) {
  double sum = static_cast<double>(view.atoms[atom].explicit_h_count);
  for (const AdapterNeighbour& entry : view.neighbours[atom]) {
    const AdapterBond& bond = view.bonds[entry.bond];
    const auto value = contribution(bond, atom);
    if (!value) {
      return std::unexpected(AdapterValenceError{"ValueErrorException", "Bad bond type", entry.bond,
                                                 static_cast<model::BondOrder>(bond.bond_type)});
    }
    sum += *value;
  }
  // Three aromatic bonds sum to 4.5, become 4.6 and round to 5; two sum to 3.0 and stay at 3.
  const double rounded = std::round(sum + 0.1);
  std::int32_t valence = 0;
  // Converting a double outside the range of int32 is undefined, and a 32-bit hydrogen count can
  // exceed that range, hence the clamping before the cast.
  if (std::isnan(rounded)) {
    valence = 0;
  } else if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    valence = std::numeric_limits<std::int32_t>::max();
  } else if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    valence = std::numeric_limits<std::int32_t>::min();
  } else {
    valence = static_cast<std::int32_t>(rounded);
  }
  view.atoms[atom].explicit_valence = valence;
  return valence;
}

std::optional<FoundPath> find_alternating_path(const AdapterView& view, std::uint32_t start,
                                               const PathTarget& target) {
  Search search{view, target, {}, std::vector<bool>(view.atoms.size(), false)};
  const auto end = search.visit(start, 0, target.first_bond, Search::kNoBond, target.max_depth);
  if (!end) return std::nullopt;
  return FoundPath{*end, std::move(search.path)};
}

void flip_path(AdapterView& view, const std::vector<std::uint32_t>& path, Flip flip) {
  // Each bond is rewritten on its own, so the direction of the walk does not affect the result.
  // With any of the flips, double-single-double becomes single-double-single: both end atoms lose
  // one valence and the inner atoms keep theirs.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    std::uint8_t& type = view.bonds[*it].bond_type;
    if (type == kBondSingle) {
      type = kBondDouble;
    } else if (type == kBondDouble) {
      type = kBondSingle;
    } else if (type == kBondTriple) {
      type = flip == Flip::C ? kBondSingle : kBondDouble;
    } else if (flip == Flip::B) {
      type = kBondDouble;
    } else if (flip == Flip::C) {
      type = kBondSingle;
    }
  }
}

}  // namespace tarvex::inchi
