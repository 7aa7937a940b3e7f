// Carbon skeletons of ring systems for the ring tests and benchmarks, with the
// sizes of their smallest set of smallest rings and of their relevant cycles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_molecules.hpp"

namespace core_test {

using Edges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct RingMolecule {
  std::string name;
  std::uint64_t atom_count = 0;
  Edges edges;
  std::vector<std::uint64_t> sssr_sizes;  // ascending
  std::vector<std::uint64_t> symm_sizes;  // ascending
};

inline Edges cycle_edges(std::uint64_t first, std::uint64_t size) {
  Edges edges;
  for (std::uint64_t i = 0; i < size; ++i) edges.emplace_back(first + i, first + (i + 1) % size);
  return edges;
}

inline Edges joined(std::vector<Edges> parts) {
  Edges all;
  for (const Edges& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::vector<std::uint64_t> repeat(std::vector<std::pair<std::uint64_t, std::uint64_t>> counts) {
  std::vector<std::uint64_t> sizes;
  for (const auto& [size, count] : counts) sizes.insert(sizes.end(), count, size);
  return sizes;
}

// C60: the truncated icosahedron. Each atom sits on one directed edge i->j of
// an icosahedron near i; the five atoms around i form a pentagon and the two
// atoms of one icosahedron edge are bonded.
inline Edges fullerene_c60_edges() {
  // Icosahedron: 0 top, upper ring 1..5, lower ring 6..10, 11 bottom.
  std::array<std::vector<std::uint64_t>, 12> adjacent;
  const auto link = [&](std::uint64_t a, std::uint64_t b) {
    adjacent[a].push_back(b);
    adjacent[b].push_back(a);
  };
  for (std::uint64_t k = 0; k < 5; ++k) {
    const std::uint64_t up = 1 + k;
    const std::uint64_t low = 6 + k;
    link(0, up);
    link(up, 1 + (k + 1) % 5);
    link(low, 6 + (k + 1) % 5);
    link(up, low);
    link(up, 6 + (k + 1) % 5);
    link(11, low);
  }
  const auto atom = [&](std::uint64_t i, std::uint64_t j) {
    std::uint64_t slot = 0;
    while (adjacent[i][slot] != j) ++slot;
    return 5 * i + slot;
  };
  const auto is_adjacent = [&](std::uint64_t a, std::uint64_t b) {
    for (const std::uint64_t n : adjacent[a]) {
      if (n == b) return true;
    }
    return false;
  };
  Edges edges;
  for (std::uint64_t i = 0; i < 12; ++i) {
    for (const std::uint64_t j : adjacent[i]) {
      if (i < j) edges.emplace_back(atom(i, j), atom(j, i));
      for (const std::uint64_t k : adjacent[i]) {
        if (j < k && is_adjacent(j, k)) edges.emplace_back(atom(i, j), atom(i, k));
      }
    }
  }
  return edges;
}

inline std::vector<RingMolecule> ring_molecules() {
  // Porphine: pyrrole k is N 5k, C-alpha 5k+1, C-beta 5k+2, 5k+3, C-alpha
  // 5k+4; meso carbon 20+k joins pyrroles k and k+1.
  Edges porphine;
  for (std::uint64_t k = 0; k < 4; ++k) {
    const std::uint64_t n = 5 * k;
    porphine.insert(porphine.end(), {{n, n + 1}, {n + 1, n + 2}, {n + 2, n + 3}, {n + 3, n + 4}, {n + 4, n}});
    porphine.insert(porphine.end(), {{n + 4, 20 + k}, {20 + k, (5 * (k + 1) + 1) % 20}});
  }
  return {
      {"benzene", 6, cycle_edges(0, 6), {6}, {6}},
      {"naphthalene", 10, joined({{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 9}, {9, 0}}, {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}}),
       {6, 6}, {6, 6}},
      {"azulene", 10, joined({cycle_edges(0, 5), {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 3}}}), {5, 7}, {5, 7}},
      {"indole", 9, joined({cycle_edges(0, 6), {{5, 6}, {6, 7}, {7, 8}, {8, 4}}}), {5, 6}, {5, 6}},
      {"purine", 9, joined({cycle_edges(0, 5), {{4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 3}}}), {5, 6}, {5, 6}},
      {"porphine", 24, porphine, {5, 5, 5, 5, 16}, {5, 5, 5, 5, 16}},
      {"cubane", 8, joined({cycle_edges(0, 4), cycle_edges(4, 4), {{0, 4}, {1, 5}, {2, 6}, {3, 7}}}), repeat({{4, 5}}),
       repeat({{4, 6}})},
      {"adamantane", 10,
       {{0, 4}, {4, 1}, {0, 5}, {5, 2}, {0, 6}, {6, 3}, {1, 7}, {7, 2}, {1, 8}, {8, 3}, {2, 9}, {9, 3}},
       repeat({{6, 3}}), repeat({{6, 4}})},
      {"C60", 60, fullerene_c60_edges(), repeat({{5, 12}, {6, 19}}), repeat({{5, 12}, {6, 20}})},
      {"cyclotriacontane", 30, cycle_edges(0, 30), {30}, {30}},
      {"norbornane", 7, joined({cycle_edges(0, 6), {{0, 6}, {6, 3}}}), {5, 5}, {5, 5}},
      {"bicyclo[2.2.2]octane", 8, {{0, 2}, {2, 3}, {3, 1}, {0, 4}, {4, 5}, {5, 1}, {0, 6}, {6, 7}, {7, 1}}, {6, 6},
       {6, 6, 6}},
      {"spiro[4.5]decane", 10, joined({cycle_edges(0, 5), {{0, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}}}), {5, 6},
       {5, 6}},
      // Benzene, cyclopropane, ethane and a lone atom.
      {"four components", 12, joined({cycle_edges(0, 6), cycle_edges(6, 3), {{9, 10}}}), {3, 6}, {3, 6}},
      // Methylcyclohexane: a ring with a tail; the tail bond is in no ring.
      {"methylcyclohexane", 7, joined({cycle_edges(0, 6), {{2, 6}}}), {6}, {6}},
      {"hexane and a lone atom", 7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, {}, {}},
  };
}

// The checked topology of a skeleton: carbon atoms, single bonds in edge order.
inline tarvex::model::TopologyBlock skeleton(std::uint64_t atom_count, const Edges& edges) {
  std::string atoms;
  for (std::uint64_t i = 0; i < atom_count; ++i) atoms += i == 0 ? "C" : " C";
  std::string bonds;
  for (const auto& [a, b] : edges) {
    if (!bonds.empty()) bonds += ' ';
    bonds += std::to_string(a) + '-' + std::to_string(b);
  }
  return molecule(atoms, bonds);
}

inline tarvex::model::TopologyBlock skeleton(const RingMolecule& molecule) {
  return skeleton(molecule.atom_count, molecule.edges);
}

// A single bond row as given, for bond lists no topology would accept.
inline tarvex::model::Bond bond_row(std::uint64_t id, std::uint64_t begin, std::uint64_t end) {
  tarvex::model::Bond bond;
  bond.id = tarvex::model::BondId(id);
  bond.begin = tarvex::model::AtomId(begin);
  bond.end = tarvex::model::AtomId(end);
  bond.order = tarvex::model::BondOrder::Single;
  return bond;
}

}  // namespace core_test
