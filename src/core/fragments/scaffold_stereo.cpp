/*
 * Moves the stereo meaning of a departing bond onto what stays at the atom it leaves. The
 * tetrahedral path counts places in the centre's adjacency order and may invert the tag; the
 * double-bond path turns a slash mark into an above/below side, then back into a mark on a
 * remaining single bond. Both edit the topology in place and need the departing bond still listed
 * in the adjacency, so callers run them before atoms are deleted. Neither reads what the other
 * writes.
 */
#include "core/fragments/scaffold_stereo.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::core {

namespace {

using model::BondDirection;

bool is_slash(BondDirection direction) {
  return direction == BondDirection::EndUpRight || direction == BondDirection::EndDownRight;
}

// Tests only the neighbour's flag, so the atom whose row is being read may itself be flagged.
bool present(const model::AdjacencyEntry& entry, const std::vector<std::uint8_t>& gone) {
  return gone[entry.neighbor.index()] == 0;
}

// `except` leaves out the bond the caller is already handling, whether or not its far atom is
// flagged gone.
bool has_double_bond(const model::TopologyBlock& topology, std::uint64_t atom,
                     model::BondId except, const std::vector<std::uint8_t>& gone) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (entry.bond != except && present(entry, gone) &&
        topology.bonds[entry.bond.index()].order == model::BondOrder::Double) {
      return true;
    }
  }
  return false;
}

bool has_slash_bond(const model::TopologyBlock& topology, std::uint64_t atom, model::BondId except,
                    const std::vector<std::uint8_t>& gone) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    if (entry.bond != except && present(entry, gone) &&
        is_slash(topology.bonds[entry.bond.index()].direction)) {
      return true;
    }
  }
  return false;
}

// Whether the bond closes a ring of fewer than 8 atoms, where a double bond
// has no geometry to describe: a path of at most 6 other bonds joins its ends.
bool in_small_ring(const model::TopologyBlock& topology, const model::Bond& bond,
                   const std::vector<std::uint8_t>& gone) {
  constexpr std::uint64_t kLongestPath = 6;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> frontier{{bond.begin.value, 0}};
  std::vector<std::uint64_t> seen{bond.begin.value};
  for (std::size_t head = 0; head < frontier.size(); ++head) {
    // Copied, not referenced: `emplace_back` below may reallocate `frontier`.
    const auto [atom, depth] = frontier[head];
    // In a 7-ring the other path has 6 bonds, so the atom at depth 5 still finds `bond.end`. In an
    // 8-ring it has 7, and the atom at depth 6 that would find it is not expanded.
    if (depth == kLongestPath) continue;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (entry.bond == bond.id || !present(entry, gone)) continue;
      if (entry.neighbor == bond.end) return true;
      if (std::ranges::find(seen, entry.neighbor.value) != seen.end()) continue;
      seen.push_back(entry.neighbor.value);
      frontier.emplace_back(entry.neighbor.value, depth + 1);
    }
  }
  return false;
}

// Whether, by its slash mark, the far atom of `bond` sits above `end`.
bool far_atom_above(const model::Bond& bond, std::uint64_t end) {
  // A mark reads from `begin` to `end`: EndUpRight puts the far atom above when the bond begins at
  // `end`, but below when it finishes there.
  return (bond.direction == BondDirection::EndUpRight) == (bond.begin.value == end);
}

// The mark that puts the far atom of `bond` above or below `end`.
BondDirection mark_for(const model::Bond& bond, std::uint64_t end, bool far_above) {
  return far_above == (bond.begin.value == end) ? BondDirection::EndUpRight
                                                : BondDirection::EndDownRight;
}

// Whether `mark` on `bond` can also stand for the double bond at `atom`, the
// bond's other end: it must agree with the marks already at `atom`, and
// where there are none it must not start describing that double bond alone.
bool mark_fits_far_double_bond(const model::TopologyBlock& topology, const model::Bond& bond,
                               std::uint64_t atom, BondDirection mark,
                               const std::vector<std::uint8_t>& gone) {
  bool constrained = false;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& other = topology.bonds[entry.bond.index()];
    if (other.id == bond.id || !present(entry, gone) || other.order != model::BondOrder::Single ||
        !is_slash(other.direction)) {
      continue;
    }
    // The two substituents of one end sit on opposite sides.
    if (mark_for(bond, atom, !far_atom_above(other, atom)) != mark) return false;
    constrained = true;
  }
  // The marks already here agree with the new one, so it adds no geometry of its own.
  if (constrained) return true;
  // Nothing is marked at `atom` yet. If the double bond's other end is marked, a new mark here
  // would complete the pair and fix a geometry that was left open.
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& other = topology.bonds[entry.bond.index()];
    if (other.order == model::BondOrder::Double && present(entry, gone) &&
        has_slash_bond(topology, entry.neighbor.value, other.id, gone) &&
        !in_small_ring(topology, other, gone)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void hand_over_chirality(model::TopologyBlock& topology, std::uint64_t centre,
                         model::BondId leaving, const std::vector<std::uint8_t>& gone) {
  model::AtomProperties& body = topology.atoms[centre].body;
  if (body.chiral_tag != model::ChiralTag::TetrahedralCw &&
      body.chiral_tag != model::ChiralTag::TetrahedralCcw) {
    return;
  }
  std::size_t position = 0;
  std::size_t count = 0;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, centre)) {
    // Tested before `present`, because the departing atom may already be flagged gone yet still
    // holds its old place.
    if (entry.bond == leaving) {
      position = count++;
    } else if (present(entry, gone)) {
      ++count;
    }
  }
  // The difference is the number of present neighbours listed after the departing one. Leaving
  // first of four passes three and inverts the tag; leaving second passes two and keeps it.
  if ((count - 1 - position) % 2 == 0) return;
  body.chiral_tag = body.chiral_tag == model::ChiralTag::TetrahedralCw
                        ? model::ChiralTag::TetrahedralCcw
                        : model::ChiralTag::TetrahedralCw;
}

void hand_over_double_bond_mark(model::TopologyBlock& topology, std::uint64_t end,
                                model::BondId leaving, const std::vector<std::uint8_t>& gone) {
  const model::Bond& departing = topology.bonds[leaving.index()];
  // Without another double bond at `end`, the mark has no geometry there to preserve.
  if (!is_slash(departing.direction) || !has_double_bond(topology, end, leaving, gone)) return;
  const bool leaving_above = far_atom_above(departing, end);
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, end)) {
    model::Bond& other = topology.bonds[entry.bond.index()];
    if (entry.bond == leaving || !present(entry, gone) ||
        other.order != model::BondOrder::Single) {
      continue;
    }
    // This end still has a mark to be read by, so it is left alone.
    if (is_slash(other.direction)) return;
    // If the departing bond begins at `end` with EndUpRight, its atom is above; a bond that
    // finishes at `end` then also gets EndUpRight, which puts its atom below.
    const BondDirection mark = mark_for(other, end, !leaving_above);
    const std::uint64_t neighbor = entry.neighbor.value;
    if (has_double_bond(topology, neighbor, other.id, gone) &&
        !mark_fits_far_double_bond(topology, other, neighbor, mark, gone)) {
      return;
    }
    other.direction = mark;
    return;
  }
}

}  // namespace tarvex::core
