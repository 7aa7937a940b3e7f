// Refinement with local keys (changed atoms placed among the unchanged ones,
// only the neighbours of the smaller parts of a split marked) gives the
// partition of the full merge sort, on chains, trees, ring systems and
// random graphs.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/canon/canon_atoms.hpp"
#include "core/canon/canon_refine.hpp"
#include "core/elements/valence.hpp"
#include "ring_molecules.hpp"

namespace {

using tarvex::core::CanonAtom;
using tarvex::core::CanonCompareFlags;
using tarvex::core::CanonCompareMode;
using tarvex::model::TopologyBlock;

// What one refinement run leaves behind: the atom sequence and, per atom, its class index. Both
// are copied out, so two runs can be compared after their working state is gone.
struct Refined {
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> indices;
};

// Builds atoms and working state afresh on each call, so the two modes start from identical input
// and differ only in local_keys.
Refined refine(const TopologyBlock& topology, bool local_keys) {
  auto valences = tarvex::core::assign_valences_lenient(topology);
  EXPECT_TRUE(valences.has_value());
  auto context = tarvex::core::build_canon_atoms(topology, *valences, nullptr, std::nullopt);
  EXPECT_TRUE(context.has_value());
  // Two slots per bond, so a chain of 4 atoms with 3 bonds gets 6. Declared here so that it
  // outlives the atoms built with it.
  std::vector<std::uint32_t> storage(2 * topology.bonds.size());
  auto atoms = tarvex::core::build_canon_atom_invariants(*context, std::nullopt, true, nullptr,
                                                         nullptr, storage);
  EXPECT_TRUE(atoms.has_value());
  const std::size_t n = atoms->size();
  // The starting state is one class holding all n atoms: identity order, count[0] = n, and every
  // atom marked changed. The active list holds just class 0, ended by -1, while the other entries
  // of next keep -2. Writing count[0] and next[0] needs at least one atom.
  tarvex::core::CanonWork work;
  work.order.resize(n);
  std::iota(work.order.begin(), work.order.end(), 0);
  work.count.assign(n, 0);
  work.count[0] = static_cast<std::int32_t>(n);
  work.next.assign(n, -2);
  work.changed.assign(n, 1);
  work.touched.assign(n, 0);
  work.next[0] = -1;
  work.active_head = 0;
  work.local_keys = local_keys;
  // Index 0 for every atom has to agree with the single class set up in work.
  for (CanonAtom& atom : *atoms) atom.index = 0;
  EXPECT_TRUE(tarvex::core::refine_partitions(*atoms, CanonCompareMode::Basic, CanonCompareFlags{},
                                              work, nullptr));
  Refined out{work.order, {}};
  for (const CanonAtom& atom : *atoms) out.indices.push_back(atom.index);
  return out;
}

void expect_same(const TopologyBlock& topology, const std::string& name) {
  const Refined full = refine(topology, false);
  const Refined local = refine(topology, true);
  // Stricter than equal partitions: atoms that stay tied must also come out in the same sequence.
  EXPECT_EQ(local.order, full.order) << name;
  EXPECT_EQ(local.indices, full.indices) << name;
}

TEST(CanonRefineLocal, MatchesTheFullSort) {
  for (std::uint64_t length : {3, 4, 9, 10, 31, 64, 257}) {
    core_test::Edges chain;
    for (std::uint64_t i = 1; i < length; ++i) chain.emplace_back(i - 1, i);
    expect_same(core_test::skeleton(length, chain), "chain " + std::to_string(length));
  }
  for (const auto& molecule : core_test::ring_molecules()) {
    expect_same(core_test::skeleton(molecule), molecule.name);
  }
  // The fixed seed makes a failing trial repeatable, but its graph depends on the draws of all
  // earlier trials.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const std::uint64_t atoms = 4 + random() % 60;
    core_test::Edges edges;
    // Each atom bonds to a lower-numbered one, so the graph is a connected tree of atoms - 1
    // edges.
    for (std::uint64_t a = 1; a < atoms; ++a) {
      // Mostly chains, with branches and a few ring closures.
      const std::uint64_t parent = random() % 4 == 0 ? random() % a : a - 1;
      edges.emplace_back(parent, a);
    }
    // The tree is already connected, so each edge added here closes a ring; at most two are added.
    for (int k = 0; k < 2; ++k) {
      const std::uint64_t a = random() % atoms;
      const std::uint64_t b = random() % atoms;
      // Starting from a == b rules out self-bonds, and checking both directions rules out
      // duplicates, including the edge added in the first pass.
      bool present = a == b;
      for (const auto& [x, y] : edges) present = present || (x == a && y == b) || (x == b && y == a);
      if (!present && random() % 2 == 0) edges.emplace_back(a, b);
    }
    expect_same(core_test::skeleton(atoms, edges), "trial " + std::to_string(trial));
  }
}

}  // namespace
