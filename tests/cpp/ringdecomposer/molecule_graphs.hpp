// Hydrogen-suppressed skeletons of small molecules as decomposer graphs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ringdecomposer/graph.hpp"

namespace tarvex::ringdecomposer::testing {

using EdgeList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct MoleculeGraph {
  std::string name;
  std::uint64_t node_count;
  EdgeList edges;
};

inline EdgeList ring(std::vector<std::uint64_t> nodes) {
  EdgeList edges;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    edges.emplace_back(nodes[i], nodes[(i + 1) % nodes.size()]);
  }
  return edges;
}

inline EdgeList join(std::vector<EdgeList> parts) {
  EdgeList edges;
  for (const EdgeList& part : parts) edges.insert(edges.end(), part.begin(), part.end());
  return edges;
}

inline Graph make_graph(std::uint64_t node_count, const EdgeList& edges) {
  Graph graph(node_count);
  for (const auto& [u, v] : edges) (void)graph.add_graph_edge(u, v);
  return graph;
}

inline std::vector<std::uint64_t> iota(std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint64_t> nodes;
  for (std::uint64_t v = from; v < to; ++v) nodes.push_back(v);
  return nodes;
}

inline MoleculeGraph benzene() { return {"benzene", 6, ring(iota(0, 6))}; }
// Ring A 0-1-2-3-4-9, ring B 4-5-6-7-8-9, fused at 4-9.
inline MoleculeGraph naphthalene() {
  return {"naphthalene", 10,
          join({ring({0, 1, 2, 3, 4, 9}), {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}})};
}
inline MoleculeGraph azulene() {
  return {"azulene", 10,
          join({ring({0, 1, 2, 3, 4}), {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 3}}})};
}
inline MoleculeGraph cubane() {
  return {"cubane", 8,
          join({ring({0, 1, 2, 3}), ring({4, 5, 6, 7}), {{0, 4}, {1, 5}, {2, 6}, {3, 7}}})};
}
// Bridgeheads 0-3, one CH2 (4-9) on each pair of them.
inline MoleculeGraph adamantane() {
  return {"adamantane",
          10,
          {{0, 4},
           {4, 1},
           {0, 5},
           {5, 2},
           {0, 6},
           {6, 3},
           {1, 7},
           {7, 2},
           {1, 8},
           {8, 3},
           {2, 9},
           {9, 3}}};
}
// Bridgeheads 0 and 1.
inline MoleculeGraph bicyclooctane() {
  return {"bicyclo[2.2.2]octane",
          8,
          {{0, 2}, {2, 3}, {3, 1}, {0, 4}, {4, 5}, {5, 1}, {0, 6}, {6, 7}, {7, 1}}};
}
inline MoleculeGraph norbornane() {
  return {"norbornane", 7, {{0, 2}, {2, 3}, {3, 1}, {0, 4}, {4, 5}, {5, 1}, {0, 6}, {6, 1}}};
}
inline MoleculeGraph cyclotriacontane() { return {"cyclotriacontane", 30, ring(iota(0, 30))}; }
inline MoleculeGraph spirodecane() {
  return {"spiro[4.5]decane", 10, join({ring({0, 1, 2, 3, 4}), ring({0, 5, 6, 7, 8, 9})})};
}
// Two cyclopropyl rings joined by a single bond (bicyclopropyl).
inline MoleculeGraph bicyclopropyl() {
  return {"bicyclopropyl", 6, join({ring({0, 1, 2}), {{2, 3}}, ring({3, 4, 5})})};
}
// Benzene and cyclopentane as two molecules of one graph, plus a lone atom.
inline MoleculeGraph benzene_and_cyclopentane() {
  return {"benzene.cyclopentane.O", 12, join({ring(iota(0, 6)), ring(iota(6, 11))})};
}
inline MoleculeGraph isobutane() { return {"isobutane", 4, {{0, 1}, {0, 2}, {0, 3}}}; }
// [2.2]paracyclophane: two benzene rings (0-5, 6-11) bridged para by two ethano bridges.
inline MoleculeGraph paracyclophane() {
  return {"[2.2]paracyclophane", 16,
          join({ring(iota(0, 6)),
                ring(iota(6, 12)),
                {{0, 12}, {12, 13}, {13, 6}, {3, 14}, {14, 15}, {15, 9}}})};
}
// Bicyclo[1.1.0]butane (0, 2, 3, 4) with atom 1 bridging the wing atoms 2 and
// 4: the two four-rings through atom 1 differ by exactly the two triangles.
inline MoleculeGraph fused_triangles() {
  return {"fused triangles", 5, {{3, 0}, {4, 3}, {1, 2}, {4, 1}, {0, 2}, {4, 0}, {3, 2}}};
}
// Squares joined corner to corner into a ring: hubs 0..n-1, then two middles per square.
inline MoleculeGraph ring_of_squares(std::uint64_t squares) {
  EdgeList edges;
  for (std::uint64_t i = 0; i < squares; ++i) {
    const std::uint64_t next = (i + 1) % squares;
    const std::uint64_t a = squares + 2 * i;
    const std::uint64_t b = a + 1;
    edges.insert(edges.end(), {{i, a}, {i, b}, {a, next}, {b, next}});
  }
  return {"ring of squares", 3 * squares, edges};
}

}  // namespace tarvex::ringdecomposer::testing
