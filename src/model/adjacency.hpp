// The per-atom neighbour index of a topology.
//
// One row per atom lists (neighbour atom, joining bond) pairs, all rows in
// one allocation: the row of atom i is entries[offsets[i] .. offsets[i + 1]).
// Within a row the pairs follow the bond list; each bond contributes one pair
// to the row of each of its ends. Building it is also the first check of a
// bond list: endpoints in range, no repeated bond id, no repeated edge.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::model {

struct TopologyBlock;

struct AdjacencyEntry {
  AtomId neighbor;
  BondId bond;
  friend bool operator==(const AdjacencyEntry&, const AdjacencyEntry&) = default;
};

struct Adjacency {
  // atom count + 1 positions, starting at 0; consecutive differences are the
  // atom degrees.
  std::vector<std::uint64_t> offsets{0};
  // Twice the bond count.
  std::vector<AdjacencyEntry> entries;
  friend bool operator==(const Adjacency&, const Adjacency&) = default;
};

// The adjacency of `atom_count` atoms joined by `bonds`, reading only their
// id, begin and end; or the first faulty bond in bond order. Linear in atoms
// plus bonds: a repeated edge is found by scanning the row of the begin atom
// written so far, and ids are checked through a hash set only when some id is
// out of position.
std::expected<Adjacency, BondListError> build_adjacency(std::uint64_t atom_count,
                                                        std::span<const Bond> bonds);

// The row of one atom; empty for an index without a row. Inline: nearly
// every graph walk asks for rows, one atom at a time.
inline std::span<const AdjacencyEntry> adjacency_neighbors(const Adjacency& adjacency,
                                                           std::uint64_t atom_index) {
  const std::vector<std::uint64_t>& offsets = adjacency.offsets;
  if (offsets.empty() || atom_index >= offsets.size() - 1) return {};
  const std::uint64_t begin = offsets[static_cast<std::size_t>(atom_index)];
  const std::uint64_t end = offsets[static_cast<std::size_t>(atom_index) + 1];
  return std::span<const AdjacencyEntry>(adjacency.entries).subspan(begin, end - begin);
}
inline std::span<const AdjacencyEntry> adjacency_neighbors(const Adjacency& adjacency,
                                                           AtomId atom) {
  return adjacency_neighbors(adjacency, atom.value);
}

// The adjacency of rows the caller has already validated. A failure here is
// a broken invariant and stops the process.
Adjacency adjacency_of_valid_topology(std::uint64_t atom_count, std::span<const Bond> bonds);

// The same for a block built by the checked constructor.
Adjacency build_adjacency_checked(const TopologyBlock& topology);

}  // namespace tarvex::model
