// A perfect matching over the atoms that still need a double bond.
//
// The bounded search places double bonds by walking the system and returning
// to recent choices a limited number of times; on large fused systems (for
// instance graphene-like patches of a few hundred atoms) an early choice can
// isolate an odd region that is only noticed much later, and the search gives
// up although a Kekule structure exists. A Kekule structure of the candidate
// atoms is exactly a perfect matching of the graph formed by them and the
// bonds that may carry a double bond, so Edmonds' blossom algorithm decides
// it for certain. The graph is general (odd rings such as azulene's or a
// fullerene's pentagons), not bipartite.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tarvex::core {

inline constexpr std::uint32_t kUnmatched = std::numeric_limits<std::uint32_t>::max();

// `neighbours[v]` lists the vertices adjacent to vertex v (each edge in both
// lists). Returns the partner of every vertex in a perfect matching, or
// nothing when the graph has none. Vertices are matched greedily in index
// order first, each neighbour list in its given order, and the remaining
// vertices are then matched through augmenting paths, lowest index first, so
// the result depends only on the vertex and neighbour order.
std::optional<std::vector<std::uint32_t>> find_perfect_matching(
    const std::vector<std::vector<std::uint32_t>>& neighbours);

}  // namespace tarvex::core
