// Kekulization of large fused all-carbon systems: graphene-like patches,
// coronene and its larger relatives, fullerene cages. The bounded search alone
// gives up on some of these although a Kekule structure exists; every one
// must now kekulize, with canonical ranks and in index order, and systems
// without any Kekule structure must still be reported with their atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/aromaticity/kekule_search.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/aromaticity/kekulize_matching.hpp"
#include "core/elements/valence.hpp"
#include "ring_molecules.hpp"
#include "test_molecules.hpp"

namespace {

using namespace tarvex::core;
using tarvex::model::BondDirection;
using tarvex::model::BondOrder;
using tarvex::model::TopologyBlock;
using core_test::Edges;

TopologyBlock all_carbon_aromatic(std::uint64_t atom_count, const Edges& edges) {
  std::string atoms;
  for (std::uint64_t i = 0; i < atom_count; ++i) atoms += "c ";
  std::string bonds;
  for (const auto& [a, b] : edges) bonds += std::to_string(a) + ":" + std::to_string(b) + " ";
  return core_test::molecule(atoms, bonds);
}

// A brick-wall honeycomb of rows x columns atoms: every atom bonded to its
// row neighbours and, on alternating positions, to the atom below. With an
// odd column count every atom lies in a ring.
TopologyBlock brick_wall(std::uint64_t rows, std::uint64_t columns) {
  Edges edges;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      const std::uint64_t at = r * columns + c;
      if (c + 1 < columns) edges.emplace_back(at, at + 1);
      if (r + 1 < rows && (r + c) % 2 == 0) edges.emplace_back(at, at + columns);
    }
  }
  return all_carbon_aromatic(rows * columns, edges);
}

// A flake of hexagons given by axial cell coordinates (q, r). Corners of the
// pointy-top hexagon around a cell sit on an integer grid, so shared corners
// of neighbouring cells coincide exactly.
TopologyBlock hexagon_flake(const std::vector<std::pair<int, int>>& cells) {
  constexpr int kCornerX[6] = {0, 1, 1, 0, -1, -1};
  constexpr int kCornerY[6] = {2, 1, -1, -2, -1, 1};
  std::map<std::pair<int, int>, std::uint64_t> atoms;
  std::set<std::pair<std::uint64_t, std::uint64_t>> bonds;
  for (const auto& [q, r] : cells) {
    std::uint64_t corner[6];
    for (int k = 0; k < 6; ++k) {
      const std::pair<int, int> at{2 * q + r + kCornerX[k], 3 * r + kCornerY[k]};
      const auto found = atoms.try_emplace(at, atoms.size()).first;
      corner[k] = found->second;
    }
    for (int k = 0; k < 6; ++k) {
      const std::uint64_t a = corner[k];
      const std::uint64_t b = corner[(k + 1) % 6];
      bonds.emplace(std::min(a, b), std::max(a, b));
    }
  }
  return all_carbon_aromatic(atoms.size(), Edges(bonds.begin(), bonds.end()));
}

// Cells within `radius` steps of the origin.
std::vector<std::pair<int, int>> hexagon_cells(int radius) {
  std::vector<std::pair<int, int>> cells;
  for (int q = -radius; q <= radius; ++q) {
    for (int r = -radius; r <= radius; ++r) {
      if (std::abs(q + r) <= radius) cells.emplace_back(q, r);
    }
  }
  return cells;
}

// A rectangle of hexagons: `rows` rows of `columns` cells, alternate rows
// shifted by half a cell (zigzag edges top and bottom, armchair-like sides).
std::vector<std::pair<int, int>> rectangle_cells(int rows, int columns) {
  std::vector<std::pair<int, int>> cells;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) cells.emplace_back(c - r / 2, r);
  }
  return cells;
}

// Hexa-peri-hexabenzocoronene: coronene with six rings fused into its bays.
TopologyBlock hexabenzocoronene() {
  auto cells = hexagon_cells(1);
  for (const auto& cell : std::vector<std::pair<int, int>>{{1, 1}, {-1, 2}, {-2, 1}, {-1, -1}, {1, -2}, {2, -1}}) {
    cells.push_back(cell);
  }
  return hexagon_flake(cells);
}

// A fullerene cage along its five-fold axis: a pentagon cap, five atoms,
// two layers of ten, `belt` further layers of ten, and the mirrored cap.
// No belt gives C60, one belt C70.
TopologyBlock fullerene(int belt) {
  Edges edges;
  std::uint64_t count = 0;
  const auto layer = [&](std::uint64_t size) {
    std::vector<std::uint64_t> atoms;
    for (std::uint64_t i = 0; i < size; ++i) atoms.push_back(count++);
    return atoms;
  };
  const auto a = layer(5), b = layer(5), c = layer(10), d = layer(10);
  for (std::uint64_t i = 0; i < 5; ++i) {
    edges.emplace_back(a[i], a[(i + 1) % 5]);
    edges.emplace_back(a[i], b[i]);
    edges.emplace_back(b[i], c[2 * i]);
    edges.emplace_back(b[i], c[2 * i + 1]);
    edges.emplace_back(c[2 * i + 1], c[(2 * i + 2) % 10]);
    edges.emplace_back(d[2 * i], d[2 * i + 1]);
  }
  for (std::uint64_t j = 0; j < 10; ++j) edges.emplace_back(c[j], d[j]);
  std::vector<std::uint64_t> previous = d;
  std::uint64_t parity = 1;
  for (int k = 0; k < belt; ++k) {
    const auto x = layer(10);
    for (std::uint64_t j = 0; j < 10; ++j) edges.emplace_back(previous[j], x[j]);
    for (std::uint64_t i = 0; i < 5; ++i) edges.emplace_back(x[(2 * i + parity) % 10], x[(2 * i + parity + 1) % 10]);
    previous = x;
    parity ^= 1;
  }
  const auto e = layer(10), f = layer(10), g = layer(5), h = layer(5);
  for (std::uint64_t j = 0; j < 10; ++j) {
    edges.emplace_back(previous[j], e[j]);
    edges.emplace_back(e[j], f[j]);
  }
  for (std::uint64_t i = 0; i < 5; ++i) {
    edges.emplace_back(e[(2 * i + parity) % 10], e[(2 * i + parity + 1) % 10]);
    edges.emplace_back(f[(2 * i + parity + 1) % 10], f[(2 * i + parity + 2) % 10]);
    edges.emplace_back(g[i], f[(2 * i + parity) % 10]);
    edges.emplace_back(g[i], f[(2 * i + parity + 1) % 10]);
    edges.emplace_back(g[i], h[i]);
    edges.emplace_back(h[i], h[(i + 1) % 5]);
  }
  return all_carbon_aromatic(count, edges);
}

struct NamedSystem {
  std::string name;
  TopologyBlock topology;
  std::uint64_t atom_count;
};

std::vector<NamedSystem> kekulizable_systems() {
  return {
      {"graphene brick wall 8x25", brick_wall(8, 25), 200},
      {"graphene brick wall 10x21", brick_wall(10, 21), 210},
      {"graphene brick wall 4x51", brick_wall(4, 51), 204},
      {"graphene brick wall 12x17", brick_wall(12, 17), 204},
      {"graphene hexagons 8x10", hexagon_flake(rectangle_cells(8, 10)), 196},
      {"graphene hexagons 10x8", hexagon_flake(rectangle_cells(10, 8)), 196},
      {"graphene hexagons 5x18", hexagon_flake(rectangle_cells(5, 18)), 226},
      {"coronene", hexagon_flake(hexagon_cells(1)), 24},
      {"circumcoronene", hexagon_flake(hexagon_cells(2)), 54},
      {"circumcircumcoronene", hexagon_flake(hexagon_cells(3)), 96},
      {"hexabenzocoronene", hexabenzocoronene(), 42},
      {"C60 (icosahedral construction)", all_carbon_aromatic(60, core_test::fullerene_c60_edges()), 60},
      {"C60 (layered construction)", fullerene(0), 60},
      {"C70", fullerene(1), 70},
      {"C80 tube", fullerene(2), 80},
  };
}

// A returned Kekule structure is valid when every atom that needed a double
// bond has exactly one, double bonds join only atoms of the aromatic input,
// nothing aromatic is left and every total valence is kept.
void expect_valid_large_kekule(const TopologyBlock& input, const TopologyBlock& output) {
  ASSERT_EQ(input.bonds.size(), output.bonds.size());
  std::vector<int> doubles(output.atoms.size(), 0);
  for (std::size_t b = 0; b < output.bonds.size(); ++b) {
    const auto& bond = output.bonds[b];
    EXPECT_FALSE(bond.is_aromatic);
    ASSERT_TRUE(bond.order == BondOrder::Single || bond.order == BondOrder::Double) << "bond " << b;
    if (bond.order != BondOrder::Double) continue;
    EXPECT_TRUE(input.bonds[b].is_aromatic) << "bond " << b;
    ++doubles[bond.begin.value];
    ++doubles[bond.end.value];
  }
  const auto before = assign_valences_lenient(input);
  const auto after = assign_valences_lenient(output);
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(after.has_value());
  for (std::size_t a = 0; a < output.atoms.size(); ++a) {
    EXPECT_FALSE(output.atoms[a].body.is_aromatic) << a;
    // Every carbon of these systems is a candidate: exactly one double bond.
    EXPECT_EQ(doubles[a], 1) << "atom " << a;
    EXPECT_EQ(after->explicit_valence[a] + after->implicit_hydrogens[a],
              before->explicit_valence[a] + before->implicit_hydrogens[a])
        << "atom " << a;
  }
}

TEST(KekulizeLarge, FusedCarbonSystemsKekulize) {
  for (const NamedSystem& m : kekulizable_systems()) {
    EXPECT_EQ(m.topology.atoms.size(), m.atom_count) << m.name;
    for (const bool canonical : {true, false}) {
      SCOPED_TRACE(m.name + (canonical ? " canonical" : " by index"));
      KekulizeParams params;
      params.canonical = canonical;
      const auto state = kekulize_all_bonds(m.topology, params, nullptr);
      if (!state.has_value()) {
        ADD_FAILURE() << state.error().variant_name();
        continue;
      }
      expect_valid_large_kekule(m.topology, state->topology);
    }
  }
}

// A thread lets go of the working rows a very large molecule grew (11,000
// benzene rings, 66,000 atoms): the next molecule kekulizes on it exactly as
// on a fresh thread.
TEST(KekulizeLarge, AMoleculeAfterAVeryLargeOneKekulizesAsOnAFreshThread) {
  constexpr std::uint64_t kRings = 11000;
  Edges benzenes;
  for (std::uint64_t r = 0; r < kRings; ++r) {
    for (std::uint64_t k = 0; k < 6; ++k) benzenes.emplace_back(6 * r + k, 6 * r + (k + 1) % 6);
  }
  const TopologyBlock large = all_carbon_aromatic(6 * kRings, benzenes);
  const TopologyBlock small = brick_wall(8, 25);
  KekulizeParams params;
  params.canonical = true;
  std::optional<std::vector<BondOrder>> fresh;
  std::thread([&] {
    if (auto state = kekulize_all_bonds(small, params, nullptr)) {
      fresh.emplace();
      for (const auto& bond : state->topology.bonds) fresh->push_back(bond.order);
    }
  }).join();
  ASSERT_TRUE(fresh.has_value());
  for (int round = 0; round < 2; ++round) {
    const auto big = kekulize_all_bonds(large, params, nullptr);
    ASSERT_TRUE(big.has_value()) << big.error().variant_name();
    expect_valid_large_kekule(large, big->topology);
    const auto after = kekulize_all_bonds(small, params, nullptr);
    ASSERT_TRUE(after.has_value()) << after.error().variant_name();
    for (std::size_t b = 0; b < small.bonds.size(); ++b) {
      EXPECT_EQ(after->topology.bonds[b].order, (*fresh)[b]) << "round " << round << ", bond " << b;
    }
  }
}

// Canonical ranks make the result independent of the input atom order, also
// where the structure comes from the matching fallback.
TEST(KekulizeLarge, CanonicalResultFollowsTheAtoms) {
  const TopologyBlock patch = brick_wall(8, 25);
  const std::uint64_t n = patch.atoms.size();
  std::vector<std::uint64_t> position(n);  // new index of each old atom
  for (std::uint64_t a = 0; a < n; ++a) position[a] = (a * 37 + 11) % n;
  Edges shuffled;
  for (const auto& bond : patch.bonds) shuffled.emplace_back(position[bond.begin.value], position[bond.end.value]);
  const TopologyBlock renumbered = all_carbon_aromatic(n, shuffled);

  KekulizeParams params;
  params.canonical = true;
  const auto first = kekulize_all_bonds(patch, params, nullptr);
  const auto second = kekulize_all_bonds(renumbered, params, nullptr);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  for (std::size_t b = 0; b < patch.bonds.size(); ++b) {
    EXPECT_EQ(first->topology.bonds[b].order, second->topology.bonds[b].order) << "bond " << b;
  }
}

// Any set of atoms of a Kekule-able system turned into dummy atoms leaves it
// Kekule-able: a dummy atom may keep or lose its double bond. Here the
// dummies are edge atoms (in one ring only, so each may do without a double
// bond). With no returns to earlier choices allowed, the search with the
// dummies as optional partners gives up on most of these, and the retries
// with subsets of them released cannot go through every subset; the result
// must still be a structure in which every carbon has exactly one double bond
// and no dummy more than one.
TEST(KekulizeLarge, FusedSystemsWithDummyAtomsKekulize) {
  std::mt19937 random(20261219);
  const std::vector<NamedSystem> systems = kekulizable_systems();
  for (const std::size_t pick : {0, 4, 6, 7, 8, 9, 10}) {
    const NamedSystem& m = systems[pick];
    for (const unsigned quarters : {1u, 2u, 3u}) {
      core_test::Rows rows{m.topology.atoms, m.topology.bonds};
      std::vector<std::uint8_t> dummy(rows.atoms.size(), 0);
      std::vector<int> degree(rows.atoms.size(), 0);
      for (const auto& bond : rows.bonds) ++degree[bond.begin.value], ++degree[bond.end.value];
      for (std::size_t a = 0; a < rows.atoms.size(); ++a) {
        if (degree[a] != 2 || random() % 4 >= quarters) continue;
        dummy[a] = 1;
        rows.atoms[a].atomic_number = 0;
        rows.atoms[a].body.is_aromatic = false;
      }
      const TopologyBlock input = core_test::topology(std::move(rows));
      for (const auto [canonical, returns] : {std::pair{true, 100u}, {false, 100u}, {true, 0u}}) {
        SCOPED_TRACE(m.name + ", " + std::to_string(quarters) + "/4 dummies" +
                     (canonical ? " canonical" : " by index") + ", returns " + std::to_string(returns));
        KekulizeParams params;
        params.canonical = canonical;
        params.max_backtracks = returns;
        const auto state = kekulize_all_bonds(input, params, nullptr);
        if (!state.has_value()) {
          ADD_FAILURE() << state.error().message();
          continue;
        }
        std::vector<int> doubles(input.atoms.size(), 0);
        for (std::size_t b = 0; b < input.bonds.size(); ++b) {
          const auto& bond = state->topology.bonds[b];
          ASSERT_TRUE(bond.order == BondOrder::Single || bond.order == BondOrder::Double) << b;
          if (bond.order != BondOrder::Double) continue;
          ++doubles[bond.begin.value];
          ++doubles[bond.end.value];
        }
        for (std::size_t a = 0; a < input.atoms.size(); ++a) {
          if (dummy[a] != 0) {
            EXPECT_LE(doubles[a], 1) << "dummy atom " << a;
          } else {
            EXPECT_EQ(doubles[a], 1) << "carbon " << a;
          }
        }
      }
    }
  }
}

TEST(KekulizeLarge, SystemsWithoutKekuleStructureStillFail) {
  struct Case {
    std::string name;
    TopologyBlock topology;
    std::string message;
  };
  // Triangulene: six rings, 22 carbons, no Kekule structure (a non-Kekule
  // diradical).
  const std::vector<Case> cases = {
      {"five carbons, no donor", core_test::molecule("c c c c c", core_test::ring_bonds(5, ':')),
       "could not kekulize molecule; remaining atoms: [AtomId(0), AtomId(1), AtomId(2), AtomId(3), AtomId(4)]"},
      {"triangulene", hexagon_flake({{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}), ""},
  };
  for (const Case& c : cases) {
    for (const bool canonical : {true, false}) {
      SCOPED_TRACE(c.name + (canonical ? " canonical" : " by index"));
      KekulizeParams params;
      params.canonical = canonical;
      const auto state = kekulize_all_bonds(c.topology, params, nullptr);
      ASSERT_FALSE(state.has_value());
      EXPECT_EQ(state.error().variant_name(), "NotKekulizable");
      if (!c.message.empty()) {
        EXPECT_EQ(state.error().message(), c.message);
      } else {
        // Every atom needed a double bond, so every atom is named.
        const auto* failed = state.error().get_if<tarvex::errors::KekulizeError::NotKekulizable>();
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->problem_atoms.size(), c.topology.atoms.size());
      }
    }
  }
}


// Naphthalene with ranks that lead the walk into a dead end at once: with no
// returns allowed the walk gives up and the matching places the bonds.
struct DeadEndWalk {
  TopologyBlock topology;
  std::vector<std::uint64_t> system{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<std::uint64_t> ranks{5, 0, 1, 7, 8, 4, 3, 9, 2, 6};

  // `wedged`: index of a bond drawn as a wedge from its begin atom, if any.
  explicit DeadEndWalk(std::optional<std::size_t> wedged = std::nullopt) {
    core_test::Rows rows{brick_wall(2, 5).atoms, brick_wall(2, 5).bonds};
    for (auto& bond : rows.bonds) bond.order = BondOrder::Single;
    if (wedged) rows.bonds[*wedged].direction = BondDirection::BeginWedge;
    topology = core_test::topology(std::move(rows));
  }

  auto run() {
    return kekulize_search(topology, system, std::vector<std::uint8_t>(10, 1),
                           std::vector<std::uint8_t>(topology.bonds.size(), 0), {}, ranks, 0);
  }
};

TEST(KekulizeLarge, SearchFallsBackToAPerfectMatching) {
  DeadEndWalk walk;
  const auto outcome = walk.run();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->backtracks, 0u);
  EXPECT_TRUE(outcome->open_candidates.empty());
  EXPECT_EQ(outcome->candidate_flags, std::vector<std::uint8_t>(10, 0));
  EXPECT_EQ(outcome->done.size(), 10u);
  std::vector<int> doubles(10, 0);
  for (std::size_t b = 0; b < walk.topology.bonds.size(); ++b) {
    const auto& bond = walk.topology.bonds[b];
    const bool is_double = bond.order == BondOrder::Double;
    EXPECT_EQ(outcome->double_bonds_added[b], is_double ? 1 : 0) << "bond " << b;
    if (!is_double) continue;
    ++doubles[bond.begin.value];
    ++doubles[bond.end.value];
  }
  EXPECT_EQ(doubles, std::vector<int>(10, 1));
  // Unconstrained, the matching pairs atoms 0 and 1 (see the wedge test).
  EXPECT_EQ(walk.topology.bonds[0].order, BondOrder::Double);  // 0-1
}

TEST(KekulizeLarge, FallbackKeepsWedgesOnSingleBondsWherePossible) {
  // Bond 0 joins atoms 0 and 1 and is Double in the unconstrained matching.
  DeadEndWalk walk(0);
  const auto outcome = walk.run();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(walk.topology.bonds[0].order, BondOrder::Single);
  EXPECT_EQ(walk.topology.bonds[0].direction, BondDirection::BeginWedge);
  EXPECT_EQ(std::count(outcome->double_bonds_added.begin(), outcome->double_bonds_added.end(), 1), 5);
}

// The matching on its own, on graphs where a greedy pairing goes wrong or an
// odd cycle (blossom) must be contracted to find the augmenting path.
TEST(KekulizeLarge, PerfectMatchingOnGeneralGraphs) {
  struct Case {
    std::string name;
    std::uint32_t vertices;
    Edges edges;
    bool perfect;
  };
  const std::vector<Case> cases = {
      {"empty", 0, {}, true},
      {"single edge", 2, {{0, 1}}, true},
      {"path of four, greedy takes the middle", 4, {{1, 2}, {0, 1}, {2, 3}}, true},
      {"five-ring", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}, false},
      {"star", 4, {{0, 1}, {0, 2}, {0, 3}}, false},
      {"triangle with a tail on each side", 8,
       {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 4}, {4, 5}, {2, 6}, {6, 7}}, true},
      {"blossom reached through a stem", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 2}, {4, 5}}, true},
      {"two triangles joined by a bridge", 6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}}, true},
      {"three triangles on one vertex's pendants", 10,
       {{0, 1}, {0, 4}, {0, 7}, {1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {6, 4}, {7, 8}, {8, 9}, {9, 7}}, false},
      {"Petersen graph", 10,
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9},
        {5, 7}, {7, 9}, {9, 6}, {6, 8}, {8, 5}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint32_t>> neighbours(c.vertices);
    for (const auto& [a, b] : c.edges) {
      neighbours[a].push_back(static_cast<std::uint32_t>(b));
      neighbours[b].push_back(static_cast<std::uint32_t>(a));
    }
    const auto mates = find_perfect_matching(neighbours);
    ASSERT_EQ(mates.has_value(), c.perfect);
    if (!mates) continue;
    for (std::uint32_t v = 0; v < c.vertices; ++v) {
      const std::uint32_t mate = (*mates)[v];
      ASSERT_LT(mate, c.vertices) << v;
      EXPECT_EQ((*mates)[mate], v);
      EXPECT_NE(std::find(neighbours[v].begin(), neighbours[v].end(), mate), neighbours[v].end()) << v;
    }
  }
}


// The blossom algorithm as textbooks give it, every row reset for each root
// and each blossom: the matcher must pair exactly as it does, on random
// sparse graphs with odd cycles, and on patches large enough that greedy
// pairing leaves many roots to augment from.
std::optional<std::vector<std::uint32_t>> textbook_matching(
    const std::vector<std::vector<std::uint32_t>>& neighbours) {
  const auto n = static_cast<std::uint32_t>(neighbours.size());
  std::vector<std::uint32_t> mate(n, kUnmatched), parent(n), base(n);
  std::vector<std::uint8_t> in_tree(n), in_blossom(n), on_path(n);
  if (n % 2 != 0) return std::nullopt;
  for (std::uint32_t v = 0; v < n; ++v) {
    if (mate[v] != kUnmatched) continue;
    for (const std::uint32_t w : neighbours[v]) {
      if (w != v && mate[w] == kUnmatched) {
        mate[v] = w;
        mate[w] = v;
        break;
      }
    }
  }
  const auto common_base = [&](std::uint32_t a, std::uint32_t b) {
    std::fill(on_path.begin(), on_path.end(), 0);
    while (true) {
      a = base[a];
      on_path[a] = 1;
      if (mate[a] == kUnmatched) break;
      a = parent[mate[a]];
    }
    while (true) {
      b = base[b];
      if (on_path[b] != 0) return b;
      b = parent[mate[b]];
    }
  };
  const auto mark_path = [&](std::uint32_t v, std::uint32_t b, std::uint32_t child) {
    while (base[v] != b) {
      in_blossom[base[v]] = in_blossom[base[mate[v]]] = 1;
      parent[v] = child;
      child = mate[v];
      v = parent[mate[v]];
    }
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (mate[root] != kUnmatched) continue;
    std::fill(in_tree.begin(), in_tree.end(), 0);
    std::fill(parent.begin(), parent.end(), kUnmatched);
    for (std::uint32_t v = 0; v < n; ++v) base[v] = v;
    std::vector<std::uint32_t> queue{root};
    in_tree[root] = 1;
    std::uint32_t end = kUnmatched;
    for (std::size_t head = 0; head < queue.size() && end == kUnmatched; ++head) {
      const std::uint32_t v = queue[head];
      for (const std::uint32_t to : neighbours[v]) {
        if (base[v] == base[to] || mate[v] == to) continue;
        if (to == root || (mate[to] != kUnmatched && parent[mate[to]] != kUnmatched)) {
          const std::uint32_t b = common_base(v, to);
          std::fill(in_blossom.begin(), in_blossom.end(), 0);
          mark_path(v, b, to);
          mark_path(to, b, v);
          for (std::uint32_t i = 0; i < n; ++i) {
            if (in_blossom[base[i]] == 0) continue;
            base[i] = b;
            if (in_tree[i] == 0) {
              in_tree[i] = 1;
              queue.push_back(i);
            }
          }
        } else if (parent[to] == kUnmatched) {
          parent[to] = v;
          if (mate[to] == kUnmatched) {
            end = to;
            break;
          }
          in_tree[mate[to]] = 1;
          queue.push_back(mate[to]);
        }
      }
    }
    if (end == kUnmatched) return std::nullopt;
    for (std::uint32_t v = end; v != kUnmatched;) {
      const std::uint32_t previous = parent[v];
      const std::uint32_t next = mate[previous];
      mate[v] = previous;
      mate[previous] = v;
      v = next;
    }
  }
  return mate;
}

TEST(KekulizeLarge, MatchingPairsAsTheTextbookAlgorithmDoes) {
  std::mt19937 random(1729);
  std::vector<std::vector<std::vector<std::uint32_t>>> graphs;
  for (int trial = 0; trial < 400; ++trial) {
    const std::uint32_t n = 2 * (1 + random() % 20);
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (std::uint32_t v = 1; v < n; ++v) edges.insert({static_cast<std::uint32_t>(random() % v), v});
    for (std::uint32_t k = random() % (n + 1); k > 0; --k) {
      const std::uint32_t a = random() % n;
      const std::uint32_t b = random() % n;
      if (a != b) edges.insert({std::min(a, b), std::max(a, b)});
    }
    std::vector<std::vector<std::uint32_t>> neighbours(n);
    for (const auto& [a, b] : edges) {
      neighbours[a].push_back(b);
      neighbours[b].push_back(a);
    }
    for (auto& row : neighbours) std::shuffle(row.begin(), row.end(), random);
    graphs.push_back(std::move(neighbours));
  }
  for (const auto& [rows, columns] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {8, 25}, {20, 41}}) {
    const TopologyBlock patch = brick_wall(rows, columns);
    std::vector<std::vector<std::uint32_t>> neighbours(patch.atoms.size());
    for (const auto& bond : patch.bonds) {
      neighbours[bond.begin.value].push_back(static_cast<std::uint32_t>(bond.end.value));
      neighbours[bond.end.value].push_back(static_cast<std::uint32_t>(bond.begin.value));
    }
    // Neighbours from the far end first, so that greedy pairing strands many.
    for (auto& row : neighbours) std::sort(row.rbegin(), row.rend());
    graphs.push_back(std::move(neighbours));
  }
  for (std::size_t g = 0; g < graphs.size(); ++g) {
    EXPECT_EQ(find_perfect_matching(graphs[g]), textbook_matching(graphs[g])) << "graph " << g;
  }
}

}  // namespace
