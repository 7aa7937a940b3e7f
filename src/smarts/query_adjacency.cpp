/*
 * Builds the neighbour rows in two passes over the bonds: the first counts each atom's entries and
 * sums them into offsets, the second places both entries of a bond.
 */
#include "smarts/query_adjacency.hpp"

namespace tarvex::smarts {

QueryAdjacency build_query_adjacency(std::size_t atom_count,
                                     std::span<const model::QueryBond> bonds) {
  QueryAdjacency adjacency;
  adjacency.offsets.assign(atom_count + 1, 0);
  for (const model::QueryBond& bond : bonds) {
    const std::uint64_t a = bond.bond.begin.value;
    const std::uint64_t b = bond.bond.end.value;
    if (a >= atom_count || b >= atom_count) continue;
    ++adjacency.offsets[a + 1];
    ++adjacency.offsets[b + 1];
  }
  // Row lengths 1, 2, 1 become offsets 0, 1, 3, 4.
  for (std::size_t i = 1; i <= atom_count; ++i) adjacency.offsets[i] += adjacency.offsets[i - 1];
  adjacency.entries.resize(adjacency.offsets[atom_count]);
  // The next free slot of each row; a copy, so the offsets stay intact.
  std::vector<std::uint32_t> fill(adjacency.offsets.begin(), adjacency.offsets.end() - 1);
  for (std::size_t k = 0; k < bonds.size(); ++k) {
    const std::uint64_t a = bonds[k].bond.begin.value;
    const std::uint64_t b = bonds[k].bond.end.value;
    // Must match the counting test, or a row would overflow.
    if (a >= atom_count || b >= atom_count) continue;
    adjacency.entries[fill[a]++] = QueryNeighbor{b, k};
    adjacency.entries[fill[b]++] = QueryNeighbor{a, k};
  }
  return adjacency;
}

QueryAdjacency build_query_adjacency(const model::QueryGraph& graph) {
  return build_query_adjacency(graph.atoms.size(), graph.bonds);
}

}  // namespace tarvex::smarts
