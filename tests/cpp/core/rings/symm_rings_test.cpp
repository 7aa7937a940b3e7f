// The lean symmetrized SSSR and SSSR (no decomposition kept) against the
// reference searches through the decomposition: the same rings in the same
// order, the same ring families and relevant-cycle count, on ring systems of
// every kind, large fused systems among them.
#include "core/rings/ring_finding.hpp"
#include "core/rings/sssr_rings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "../../smiles/drug_set_graphs.hpp"
#include "ring_molecules.hpp"

namespace {

using namespace tarvex::core;
using core_test::Edges;

void expect_same_rings(const tarvex::model::TopologyBlock& topology, const std::string& name) {
  const RingGraphView view = ring_graph_view(topology);
  for (bool dative : {false, true}) {
    auto reference = new_symm_sssr_ring_info(view, dative);
    auto lean = symmetrized_sssr_rings(view, dative);
    ASSERT_EQ(reference.has_value(), lean.has_value()) << name;
    if (!reference) continue;
    EXPECT_EQ(lean->decomposition, nullptr) << name;
    EXPECT_EQ(lean->initialized, reference->initialized) << name;
    EXPECT_EQ(lean->find_type, reference->find_type) << name;
    EXPECT_EQ(lean->atom_rings, reference->atom_rings) << name;
    EXPECT_EQ(lean->bond_rings, reference->bond_rings) << name;
    EXPECT_EQ(lean->atom_members, reference->atom_members) << name;
    EXPECT_EQ(lean->bond_members, reference->bond_members) << name;
    EXPECT_EQ(lean->atom_ring_families, reference->atom_ring_families) << name;
    EXPECT_EQ(lean->bond_ring_families, reference->bond_ring_families) << name;
    EXPECT_EQ(lean->relevant_cycle_count, reference->relevant_cycle_count) << name;
  }
  // The SSSR: the decomposition's route (below its size limit) and the flat one.
  RingInfo reference;
  std::vector<std::vector<std::uint64_t>> listed;
  auto found = find_sssr(view, reference, listed);
  RingInfo lean;
  auto filled = fill_sssr_rings(view, lean);
  ASSERT_EQ(found.has_value(), filled.has_value()) << name;
  if (!found) {
    EXPECT_EQ(filled.error().message(), found.error().message()) << name;
    return;
  }
  EXPECT_EQ(lean.decomposition, nullptr) << name;
  EXPECT_EQ(lean.find_type, RingFindType::Sssr) << name;
  EXPECT_EQ(lean.atom_rings, reference.atom_rings) << name;
  EXPECT_EQ(lean.bond_rings, reference.bond_rings) << name;
  EXPECT_EQ(lean.atom_members, reference.atom_members) << name;
  EXPECT_EQ(lean.bond_members, reference.bond_members) << name;
  EXPECT_EQ(lean.atom_ring_families, reference.atom_ring_families) << name;
  EXPECT_EQ(lean.bond_ring_families, reference.bond_ring_families) << name;
  EXPECT_EQ(lean.relevant_cycle_count, reference.relevant_cycle_count) << name;
}

TEST(SymmetrizedRings, MatchTheDecompositionOnRingSystems) {
  for (const auto& molecule : core_test::ring_molecules()) {
    expect_same_rings(core_test::skeleton(molecule), molecule.name);
  }
}

// Random sparse graphs: chains with extra edges make fused, bridged and
// spiro systems next to isolated rings, in scrambled atom and bond order.
TEST(SymmetrizedRings, MatchTheDecompositionOnRandomGraphs) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 300; ++trial) {
    const std::uint64_t atoms = 3 + random() % 28;
    Edges edges;
    const auto has = [&](std::uint64_t a, std::uint64_t b) {
      for (const auto& [x, y] : edges) {
        if ((x == a && y == b) || (x == b && y == a)) return true;
      }
      return false;
    };
    for (std::uint64_t a = 1; a < atoms; ++a) {
      if (random() % 8 != 0) edges.emplace_back(random() % a, a);
    }
    const std::uint64_t extra = random() % 6;
    for (std::uint64_t k = 0; k < extra; ++k) {
      const std::uint64_t a = random() % atoms;
      const std::uint64_t b = random() % atoms;
      if (a != b && !has(a, b)) edges.emplace_back(a, b);
    }
    std::shuffle(edges.begin(), edges.end(), random);
    expect_same_rings(core_test::skeleton(atoms, edges), "trial " + std::to_string(trial));
  }
}

// Relabels the atoms and shuffles the bonds, so that every search order is
// met.
core_test::Edges scrambled(std::uint64_t atoms, core_test::Edges edges, std::mt19937& random) {
  std::vector<std::uint64_t> label(atoms);
  std::iota(label.begin(), label.end(), 0);
  std::shuffle(label.begin(), label.end(), random);
  for (auto& [a, b] : edges) {
    a = label[a];
    b = label[b];
    if (random() % 2 != 0) std::swap(a, b);
  }
  std::shuffle(edges.begin(), edges.end(), random);
  return edges;
}

struct Shape {
  std::string name;
  std::uint64_t atoms;
  Edges edges;
};

// Dense and symmetric ring systems: many cycle families of one length, even
// and odd, related through shorter cycles into families of several members.
std::vector<Shape> cage_shapes() {
  std::vector<Shape> shapes;
  for (std::uint64_t n = 4; n <= 7; ++n) {
    Edges edges;
    for (std::uint64_t a = 0; a < n; ++a) {
      for (std::uint64_t b = a + 1; b < n; ++b) edges.emplace_back(a, b);
    }
    shapes.push_back({"K" + std::to_string(n), n, edges});
  }
  for (std::uint64_t n = 3; n <= 9; ++n) {
    Edges wheel = core_test::cycle_edges(0, n);
    Edges prism = core_test::joined({core_test::cycle_edges(0, n), core_test::cycle_edges(n, n)});
    Edges moebius = core_test::cycle_edges(0, 2 * n);
    for (std::uint64_t k = 0; k < n; ++k) {
      wheel.emplace_back(n, k);
      prism.emplace_back(k, n + k);
      moebius.emplace_back(k, k + n);
    }
    shapes.push_back({"wheel " + std::to_string(n), n + 1, wheel});
    shapes.push_back({"prism " + std::to_string(n), 2 * n, prism});
    shapes.push_back({"moebius ladder " + std::to_string(n), 2 * n, moebius});
  }
  const auto add_grid = [&](std::uint64_t rows, std::uint64_t cols) {
    Edges grid;
    for (std::uint64_t r = 0; r < rows; ++r) {
      for (std::uint64_t c = 0; c < cols; ++c) {
        if (c + 1 < cols) grid.emplace_back(r * cols + c, r * cols + c + 1);
        if (r + 1 < rows) grid.emplace_back(r * cols + c, (r + 1) * cols + c);
      }
    }
    const std::string name = "grid " + std::to_string(rows) + "x" + std::to_string(cols);
    shapes.push_back({name, rows * cols, grid});
  };
  for (std::uint64_t rows = 2; rows <= 5; ++rows) {
    for (std::uint64_t cols = rows; cols <= 6; ++cols) add_grid(rows, cols);
  }
  // Outgrows the rows a thread keeps between calls; the shapes after it run
  // on fresh rows.
  add_grid(3, 90);
  for (std::uint64_t dimension = 3; dimension <= 5; ++dimension) {
    Edges cube;
    for (std::uint64_t v = 0; v < (std::uint64_t{1} << dimension); ++v) {
      for (std::uint64_t bit = 0; bit < dimension; ++bit) {
        if ((v >> bit & 1U) == 0) cube.emplace_back(v, v | std::uint64_t{1} << bit);
      }
    }
    const std::uint64_t corners = std::uint64_t{1} << dimension;
    shapes.push_back({"hypercube " + std::to_string(dimension), corners, cube});
  }
  Edges petersen = core_test::cycle_edges(0, 5);
  for (std::uint64_t k = 0; k < 5; ++k) {
    petersen.emplace_back(k, 5 + k);
    petersen.emplace_back(5 + k, 5 + (k + 2) % 5);
  }
  shapes.push_back({"Petersen", 10, petersen});
  return shapes;
}

TEST(SymmetrizedRings, MatchTheDecompositionOnCagesInEveryOrder) {
  std::mt19937 random(7);
  for (const Shape& shape : cage_shapes()) {
    for (int order = 0; order < 4; ++order) {
      const Edges edges = order == 0 ? shape.edges : scrambled(shape.atoms, shape.edges, random);
      expect_same_rings(core_test::skeleton(shape.atoms, edges),
                        shape.name + " order " + std::to_string(order));
    }
  }
}

// The drug set's molecules as read, and their skeletons relabelled and
// reshuffled: the ring systems real molecules have, met in every order.
TEST(SymmetrizedRings, MatchTheDecompositionOnTheDrugSet) {
#ifdef __SANITIZE_ADDRESS__
  constexpr std::size_t kStride = 10;
#else
  constexpr std::size_t kStride = 1;
#endif
  const auto graphs = tarvex::smiles::testing::drug_set_graphs(kStride);
  ASSERT_FALSE(graphs.empty()) << "the drug set is absent";
  std::mt19937 random(2026);
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const auto& topology = graphs[i];
    expect_same_rings(topology, "drug " + std::to_string(i));
    Edges edges;
    for (const auto& bond : topology.bonds) edges.emplace_back(bond.begin.value, bond.end.value);
    const std::uint64_t atoms = topology.atoms.size();
    expect_same_rings(core_test::skeleton(atoms, scrambled(atoms, edges, random)),
                      "drug " + std::to_string(i) + " scrambled");
  }
}

// A lone ring and two rings fused on one bond, their atoms numbered round
// the ring from every position in both directions, the ring entered by the
// search from a chain at each atom: every place the smallest atom and its
// smaller neighbour can sit in the order the rings are walked.
TEST(SymmetrizedRings, MatchTheDecompositionOnRingsNumberedEveryWay) {
  for (std::uint64_t size = 3; size <= 8; ++size) {
    for (const std::uint64_t fused : {std::uint64_t{0}, std::uint64_t{4}, std::uint64_t{5}}) {
      // Ring atoms 0..size-1; a fused ring adds atoms on bond 0-1; the
      // chain atom hangs on ring atom `entry`.
      const std::uint64_t atoms = size + (fused == 0 ? 0 : fused - 2) + 1;
      for (std::uint64_t shift = 0; shift < size; ++shift) {
        for (const bool reversed : {false, true}) {
          for (std::uint64_t entry = 0; entry < size; ++entry) {
            // The chain atom is atom 0, so that the search starts outside the rings.
            std::vector<std::uint64_t> label(atoms);
            for (std::uint64_t k = 0; k < size; ++k) {
              label[k] = 1 + (reversed ? (shift + size - k) % size : (shift + k) % size);
            }
            for (std::uint64_t k = size; k + 1 < atoms; ++k) label[k] = k + 1;
            label[atoms - 1] = 0;
            Edges edges;
            for (const auto& [a, b] : core_test::cycle_edges(0, size)) {
              edges.emplace_back(label[a], label[b]);
            }
            std::uint64_t previous = 0;
            for (std::uint64_t k = 0; k + 2 < fused; ++k) {
              edges.emplace_back(label[previous], label[size + k]);
              previous = size + k;
            }
            if (fused != 0) edges.emplace_back(label[previous], label[1]);
            edges.emplace_back(label[atoms - 1], label[entry]);
            expect_same_rings(core_test::skeleton(atoms, edges),
                              "ring " + std::to_string(size) + " fused " + std::to_string(fused) +
                                  " shift " + std::to_string(shift) + (reversed ? " reversed" : "") +
                                  " entry " + std::to_string(entry));
          }
        }
      }
    }
  }
}

// Two atoms joined by three paths: two rings fused on one bond (lengths
// 1, a, b) or bridged (no path of length one), with a side chain on a path
// atom, in scrambled atom and bond orders.
TEST(SymmetrizedRings, MatchTheDecompositionOnFusedAndBridgedPairs) {
  std::mt19937 random(424242);
  for (std::uint64_t a = 1; a <= 4; ++a) {
    for (std::uint64_t b = std::max<std::uint64_t>(a, 2); b <= 8; ++b) {
      for (std::uint64_t c = b; c <= 8; ++c) {
        Edges edges;
        std::uint64_t atoms = 2;  // 0 and 1 are the atoms the paths join
        for (const std::uint64_t length : {a, b, c}) {
          std::uint64_t previous = 0;
          for (std::uint64_t k = 1; k < length; ++k) {
            edges.emplace_back(previous, atoms);
            previous = atoms++;
          }
          edges.emplace_back(previous, 1);
        }
        edges.emplace_back(atoms - 1, atoms);  // the side chain
        ++atoms;
        const std::string name =
            "paths " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
        for (int order = 0; order < 6; ++order) {
          const Edges placed = order == 0 ? edges : scrambled(atoms, edges, random);
          expect_same_rings(core_test::skeleton(atoms, placed),
                            name + " order " + std::to_string(order));
        }
      }
    }
  }
}

// Bonds of every order, the out-of-range ones included, on the shared bond
// and on an outer bond of two fused rings: which orders make ring edges
// (with and without dative bonds) is the reference search's choice.
TEST(SymmetrizedRings, MatchTheDecompositionOnEveryBondOrder) {
  // Atoms 0-5 and 0,5,6,7,8,9 make two six-rings sharing bond 0-5; 10 hangs on 9.
  Edges edges = core_test::cycle_edges(0, 6);
  for (const auto& [a, b] : Edges{{5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}, {9, 10}}) {
    edges.emplace_back(a, b);
  }
  const auto fused = core_test::skeleton(11, edges);
  for (int order = 0; order < 256; order += order < 24 ? 1 : 77) {
    for (const std::size_t changed : {std::size_t{5}, std::size_t{2}}) {
      auto topology = fused;
      topology.bonds[changed].order = static_cast<tarvex::model::BondOrder>(order);
      expect_same_rings(topology, "order " + std::to_string(order) + " on bond " +
                                      std::to_string(changed));
    }
  }
}

// Bonds edited after the neighbour rows were built, the rows kept: an end
// moved onto another atom (closing a new ring, or onto an atom outside the
// graph), ends swapped, an id out of place, two bonds trading places. The
// lean search reads the rows only where they still describe the bonds.
TEST(SymmetrizedRings, MatchTheDecompositionOnBondsEditedAfterTheRows) {
  // Atoms 0-5 and 0,5,6,7,8,9 make two six-rings sharing bond 0-5; 10 hangs on 9.
  Edges edges = core_test::cycle_edges(0, 6);
  for (const auto& [a, b] : Edges{{5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}, {9, 10}}) {
    edges.emplace_back(a, b);
  }
  const auto fused = core_test::skeleton(11, edges);
  using Edit = std::function<void(tarvex::model::TopologyBlock&)>;
  const std::vector<std::pair<std::string, Edit>> edits = {
      {"end moved into a ring", [](auto& t) { t.bonds[11].end.value = 3; }},
      {"end moved beside", [](auto& t) { t.bonds[11].begin.value = 8; }},
      {"end out of range", [](auto& t) { t.bonds[11].end.value = (1ULL << 32) + 10; }},
      {"ends swapped", [](auto& t) { std::swap(t.bonds[4].begin, t.bonds[4].end); }},
      {"id out of place", [](auto& t) { t.bonds[4].id.value = 11; }},
      {"bonds trading places", [](auto& t) { std::swap(t.bonds[1], t.bonds[7]); }},
      {"bonds trading ends", [](auto& t) {
         std::swap(t.bonds[1].begin, t.bonds[7].begin);
         std::swap(t.bonds[1].end, t.bonds[7].end);
       }},
  };
  for (const auto& [name, edit] : edits) {
    auto topology = fused;
    edit(topology);
    expect_same_rings(topology, name);
  }
}

// Forests and forests with one ring, their atoms numbered from the roots
// down or not (an atom below two smaller ones), and bonds edited after the
// rows were built: into a loop, a repeated bond, a ring or another ring.
TEST(SymmetrizedRings, MatchTheDecompositionOnForestsAndSingleRings) {
  const Edges tailed_ring = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}, {5, 6}};
  const std::vector<std::tuple<std::string, std::uint64_t, Edges>> graphs = {
      {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}},
      {"branched", 5, {{0, 1}, {1, 2}, {1, 3}, {3, 4}}},
      {"below two smaller", 4, {{0, 2}, {1, 2}, {2, 3}}},
      {"pieces and a lone atom", 5, {{3, 2}, {0, 1}}},
      {"pieces joined once", 4, {{0, 1}, {2, 3}, {1, 3}}},
      {"ring with a tail", 7, tailed_ring},
      {"ring closed below its top", 5, {{0, 1}, {1, 2}, {0, 3}, {3, 4}, {2, 4}}},
      {"ring beside a piece", 5, {{0, 1}, {1, 2}, {0, 2}, {3, 4}}},
  };
  for (const auto& [name, atoms, edges] : graphs) {
    expect_same_rings(core_test::skeleton(atoms, edges), name);
  }
  using Edit = std::tuple<std::string, std::size_t, std::uint64_t, std::uint64_t>;
  const std::vector<std::tuple<std::uint64_t, Edges, Edit>> edits = {
      {4, {{0, 1}, {1, 2}, {2, 3}}, {"loop", 2, 3, 3}},
      {4, {{0, 1}, {1, 2}, {2, 3}}, {"repeated", 2, 1, 2}},
      {4, {{0, 1}, {1, 2}, {2, 3}}, {"ring", 2, 2, 0}},
      {7, tailed_ring, {"ends swapped", 2, 3, 2}},
      {7, tailed_ring, {"tail moved", 6, 1, 6}},
      {7, tailed_ring, {"ring bond moved", 1, 0, 2}},
  };
  for (const auto& [atoms, edges, edit] : edits) {
    const auto& [name, bond, begin, end] = edit;
    auto topology = core_test::skeleton(atoms, edges);
    topology.bonds[bond].begin.value = begin;
    topology.bonds[bond].end.value = end;
    expect_same_rings(topology, name);
  }
}

// Rings fused one after another on a bond of a ring already there: rows and
// trees of rings as in polycyclic drugs, now and then on a bond whose atom is
// already shared, or a three-membered ring, in scrambled orders.
TEST(SymmetrizedRings, MatchTheDecompositionOnFusedRingTrees) {
  std::mt19937 random(8675309);
  for (int trial = 0; trial < 500; ++trial) {
    std::uint64_t atoms = 3 + random() % 6;
    Edges edges = core_test::cycle_edges(0, atoms);
    const std::uint64_t rings = 1 + random() % 6;
    for (std::uint64_t ring = 0; ring < rings; ++ring) {
      std::vector<std::uint64_t> degree(atoms, 0);
      for (const auto& [a, b] : edges) {
        ++degree[a];
        ++degree[b];
      }
      // Mostly a bond whose atoms are in one ring only.
      std::vector<std::size_t> bonds;
      const bool anywhere = random() % 8 == 0;
      for (std::size_t e = 0; e < edges.size(); ++e) {
        if (anywhere || (degree[edges[e].first] == 2 && degree[edges[e].second] == 2)) {
          bonds.push_back(e);
        }
      }
      if (bonds.empty()) break;
      const auto [a, b] = edges[bonds[random() % bonds.size()]];
      const std::uint64_t size = random() % 10 == 0 ? 3 : 4 + random() % 5;
      std::uint64_t previous = a;
      for (std::uint64_t k = 2; k < size; ++k) {
        edges.emplace_back(previous, atoms);
        previous = atoms++;
      }
      edges.emplace_back(previous, b);
    }
    for (std::uint64_t k = random() % 3; k > 0; --k) {
      const std::uint64_t on = random() % atoms;
      edges.emplace_back(on, atoms++);
    }
    expect_same_rings(core_test::skeleton(atoms, scrambled(atoms, edges, random)),
                      "trial " + std::to_string(trial));
  }
}

// Random denser graphs: blocks of several fused, bridged and caged rings,
// joined through spiro atoms and bridges, beside separate pieces.
TEST(SymmetrizedRings, MatchTheDecompositionOnRandomDenseGraphs) {
  std::mt19937 random(31337);
  for (int trial = 0; trial < 400; ++trial) {
    Edges edges;
    std::uint64_t atoms = 0;
    const std::uint64_t blocks = 1 + random() % 3;
    for (std::uint64_t block = 0; block < blocks; ++block) {
      const std::uint64_t size = 4 + random() % 11;
      const std::uint64_t first = atoms;
      // Joined to the block before: a shared (spiro) atom, a bridge, or nothing.
      const std::uint64_t join = block == 0 ? 2 : random() % 3;
      const std::uint64_t base = join == 0 ? first - 1 : first;
      atoms = base + size;
      if (join == 1) edges.emplace_back(random() % first, first);
      const auto at = [&](std::uint64_t k) { return base + k; };
      for (std::uint64_t k = 1; k < size; ++k) edges.emplace_back(at(random() % k), at(k));
      const std::uint64_t extra = 1 + random() % (size + 2);
      for (std::uint64_t e = 0; e < extra; ++e) {
        const std::uint64_t a = at(random() % size);
        const std::uint64_t b = at(random() % size);
        const bool known = std::ranges::any_of(edges, [&](const auto& edge) {
          return (edge.first == a && edge.second == b) || (edge.first == b && edge.second == a);
        });
        if (a != b && !known) edges.emplace_back(a, b);
      }
    }
    expect_same_rings(core_test::skeleton(atoms, scrambled(atoms, edges, random)),
                      "trial " + std::to_string(trial));
  }
}

// A parallelogram of rows x columns hexagons on the brick-wall honeycomb:
// atom (r, c) for rows 0..rows and columns 0..2 columns + rows, bonds along
// each row and from (r, c) down to (r + 1, c) where r + c is even; atoms and
// bonds outside the hexagons of the patch are left out.
Shape hexagon_patch(std::uint64_t rows, std::uint64_t columns) {
  const std::uint64_t width = 2 * columns + rows + 1;
  const auto id = [&](std::uint64_t r, std::uint64_t c) { return r * width + c; };
  std::vector<std::uint8_t> used(width * (rows + 1), 0);
  std::set<std::pair<std::uint64_t, std::uint64_t>> bonds;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t j = 0; j < columns; ++j) {
      const std::uint64_t c = 2 * j + r;
      for (std::uint64_t k = 0; k < 3; ++k) {
        used[id(r, c + k)] = used[id(r + 1, c + k)] = 1;
      }
      bonds.insert({id(r, c), id(r, c + 1)});
      bonds.insert({id(r, c + 1), id(r, c + 2)});
      bonds.insert({id(r + 1, c), id(r + 1, c + 1)});
      bonds.insert({id(r + 1, c + 1), id(r + 1, c + 2)});
      bonds.insert({id(r, c), id(r + 1, c)});
      bonds.insert({id(r, c + 2), id(r + 1, c + 2)});
    }
  }
  std::vector<std::uint64_t> label(used.size(), 0);
  std::uint64_t atoms = 0;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (used[k] != 0) label[k] = atoms++;
  }
  Edges edges;
  for (const auto& [a, b] : bonds) edges.emplace_back(label[a], label[b]);
  return {"hexagons " + std::to_string(rows) + "x" + std::to_string(columns), atoms, edges};
}

// Systems large enough that the shortest paths are searched out to a depth
// limit first: graphene-like patches, a ring of hexagons around an
// eighteen-membered hole (the hole's ring is only found once the limit
// grows), a tube, a long ladder with a macrocycle across it, in scrambled
// orders.
TEST(SymmetrizedRings, MatchTheDecompositionOnLargeFusedSystems) {
  std::vector<Shape> shapes;
  for (const auto& [rows, columns] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {1, 20}, {2, 9}, {4, 5}, {6, 6}, {3, 12}}) {
    shapes.push_back(hexagon_patch(rows, columns));
  }
  {
    // Eighteen hexagons around an eighteen-membered hole: hexagon i stands
    // on inner bond (i, i + 1) and shares with the next the bond from i + 1
    // to its outer atom t_i; inner atoms 0..17, then a_i, b_i, t_i.
    Edges edges = core_test::cycle_edges(0, 18);
    const std::uint64_t atoms = 18 + 3 * 18;
    const auto a_of = [](std::uint64_t i) { return 18 + 3 * (i % 18); };
    for (std::uint64_t i = 0; i < 18; ++i) {
      const std::uint64_t a = a_of(i);
      const std::uint64_t shared = a_of(i + 17) + 2;  // t of the hexagon before
      edges.insert(edges.end(), {{shared, a}, {a, a + 1}, {a + 1, a + 2}, {a + 2, (i + 1) % 18}});
    }
    shapes.push_back({"ring of hexagons", atoms, edges});
  }
  {
    // A tube: a ladder of 4-rings rolled up, 12 around and 10 along.
    Edges edges;
    const std::uint64_t around = 12;
    const std::uint64_t along = 10;
    for (std::uint64_t k = 0; k < along; ++k) {
      for (std::uint64_t i = 0; i < around; ++i) {
        const std::uint64_t v = k * around + i;
        edges.emplace_back(v, k * around + (i + 1) % around);
        if (k + 1 < along) edges.emplace_back(v, v + around);
      }
    }
    shapes.push_back({"tube", around * along, edges});
  }
  {
    // A ladder of 40 rungs whose ends are joined by a long chain.
    Edges edges;
    for (std::uint64_t k = 0; k < 40; ++k) {
      edges.emplace_back(2 * k, 2 * k + 1);
      if (k + 1 < 40) {
        edges.emplace_back(2 * k, 2 * k + 2);
        edges.emplace_back(2 * k + 1, 2 * k + 3);
      }
    }
    std::uint64_t atoms = 80;
    std::uint64_t previous = 0;
    for (int k = 0; k < 30; ++k) {
      edges.emplace_back(previous, atoms);
      previous = atoms++;
    }
    edges.emplace_back(previous, 79);
    shapes.push_back({"ladder with a macrocycle", atoms, edges});
  }
  std::mt19937 random(4242);
  for (const Shape& shape : shapes) {
    for (int order = 0; order < 3; ++order) {
      const Edges edges = order == 0 ? shape.edges : scrambled(shape.atoms, shape.edges, random);
      expect_same_rings(core_test::skeleton(shape.atoms, edges),
                        shape.name + " order " + std::to_string(order));
    }
  }
}

// Recursive Tarjan over the neighbour rows in bond order: the component id
// (from 1, in the order components close) of every bond.
std::vector<std::uint64_t> recursive_component_ids(std::uint64_t atoms, const Edges& edges) {
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> rows(atoms);
  for (std::uint64_t e = 0; e < edges.size(); ++e) {
    rows[edges[e].first].emplace_back(edges[e].second, e);
    rows[edges[e].second].emplace_back(edges[e].first, e);
  }
  std::vector<std::uint64_t> discovery(atoms, 0), low(atoms, 0), ids(edges.size(), 0), stack;
  std::uint64_t counter = 0, next_id = 0;
  const std::function<void(std::uint64_t, std::uint64_t)> visit = [&](std::uint64_t v,
                                                                       std::uint64_t parent) {
    discovery[v] = low[v] = ++counter;
    for (const auto& [w, e] : rows[v]) {
      if (discovery[w] == 0) {
        stack.push_back(e);
        visit(w, v);
        low[v] = std::min(low[v], low[w]);
        if (low[w] < discovery[v]) continue;
        ++next_id;
        while (true) {
          const std::uint64_t top = stack.back();
          stack.pop_back();
          ids[top] = next_id;
          if (top == e) break;
        }
      } else if (w != parent && discovery[w] < discovery[v]) {
        stack.push_back(e);
        low[v] = std::min(low[v], discovery[w]);
      }
    }
  };
  for (std::uint64_t v = 0; v < atoms; ++v) {
    if (discovery[v] == 0) visit(v, atoms);
  }
  return ids;
}

TEST(RingGraphComponents, NumberBondsAsARecursiveSearchDoes) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 300; ++trial) {
    const std::uint64_t atoms = 2 + random() % 30;
    Edges edges;
    for (std::uint64_t a = 1; a < atoms; ++a) {
      if (random() % 6 != 0) edges.emplace_back(random() % a, a);
    }
    for (std::uint64_t k = random() % 8; k > 0; --k) {
      const std::uint64_t a = random() % atoms;
      const std::uint64_t b = random() % atoms;
      const bool known = std::ranges::any_of(edges, [&](const auto& edge) {
        return (edge.first == a && edge.second == b) || (edge.first == b && edge.second == a);
      });
      if (a != b && !known) edges.emplace_back(a, b);
    }
    edges = scrambled(atoms, edges, random);
    const auto topology = core_test::skeleton(atoms, edges);
    const auto ids = ring_graph_component_ids(ring_graph_view(topology), false);
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(*ids, recursive_component_ids(atoms, edges)) << "trial " << trial;
  }
}

// Bond rows the search cannot take fail with the reference search's error.
// A necklace of 32 diamonds, each bead joined to the next by two paths of
// two bonds: besides the diamonds, the 2^32 cycles once round are all of one
// length and none is a sum of shorter ones, one relevant cycle more than a
// record counts.
TEST(SymmetrizedRings, RefuseMoreRelevantCyclesThanARecordCounts) {
  constexpr std::uint64_t kBeads = 32;
  Edges edges;
  for (std::uint64_t bead = 0; bead < kBeads; ++bead) {
    const std::uint64_t next = (bead + 1) % kBeads;
    for (const std::uint64_t middle : {kBeads + 2 * bead, kBeads + 2 * bead + 1}) {
      edges.push_back({bead, middle});
      edges.push_back({middle, next});
    }
  }
  const auto necklace = core_test::skeleton(3 * kBeads, edges);
  const RingGraphView view = ring_graph_view(necklace);
  auto reference = new_symm_sssr_ring_info(view, false);
  auto lean = symmetrized_sssr_rings(view, false);
  ASSERT_FALSE(reference.has_value());
  ASSERT_FALSE(lean.has_value());
  EXPECT_EQ(lean.error().variant_name(), "RelevantCycleCountOutOfRange");
  EXPECT_EQ(lean.error().message(), reference.error().message());
}

TEST(SymmetrizedRings, FailAsTheDecompositionDoes) {
  const auto row = core_test::bond_row;
  const auto triangle = core_test::skeleton(3, core_test::cycle_edges(0, 3));
  struct Case {
    std::vector<tarvex::model::Bond> bonds;
    bool with_neighbours;
    std::string variant;
  };
  const std::vector<Case> cases = {
      {{row(0, 0, 1), row(1, 1, 0)}, true, "RingDecomposer"},
      {{row(0, 0, 1), row(1, 1, 1)}, true, "RingDecomposer"},
      {{row(0, 0, 7)}, true, "RingDecomposer"},
      {{row(0, 0, 1), row(1, 1, 2), row(9, 2, 0)}, true, "RingBondOutOfRange"},
      {{row(0, 0, 1), row(1, 1, 2), row(2, 2, 0)}, false, "ExpectedBondNotFound"},
  };
  for (const Case& c : cases) {
    const RingGraphView view{3, c.bonds, c.with_neighbours ? &triangle.adjacency : nullptr};
    auto reference = new_symm_sssr_ring_info(view, false);
    auto lean = symmetrized_sssr_rings(view, false);
    ASSERT_FALSE(reference.has_value()) << c.variant;
    ASSERT_FALSE(lean.has_value()) << c.variant;
    EXPECT_EQ(lean.error().variant_name(), c.variant);
    EXPECT_EQ(lean.error().variant_name(), reference.error().variant_name());
    EXPECT_EQ(lean.error().message(), reference.error().message());
  }
}

}  // namespace
