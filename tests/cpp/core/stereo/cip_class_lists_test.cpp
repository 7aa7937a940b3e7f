// CIP-rank refinement on class cells against the pass-by-pass refinement in
// list form: the same ranks and the same settled flag, full and from settled
// ranks, on long polymers (chains, peptides, branched and chiral chains,
// polythiophene, rings) in their own and shuffled atom orders, on chains of
// every short length (where the cap on passes may stop refinement), and on
// random graphs with random hydrogens, whose ranks also follow the atoms
// through a shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/stereo/cip_class_lists.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "ops/smiles_op.hpp"
#include "ring_molecules.hpp"
#include "smiles/random_smiles.hpp"

namespace {

using tarvex::core::CipEntryForm;
using tarvex::model::TopologyBlock;
using CellRanks = std::vector<std::uint32_t>;

struct CellRefined {
  CellRanks ranks;
  bool settled = false;
  friend bool operator==(const CellRefined&, const CellRefined&) = default;
};

CellRefined cell_refined(const TopologyBlock& topology, const std::vector<std::int32_t>& implicit,
                const std::vector<std::uint64_t>& invariants, bool seeded, CipEntryForm form,
                const CellRanks& settled_ranks = {}) {
  CellRefined out;
  if (seeded) {
    auto ranks = tarvex::core::refine_settled_cip_ranks(topology, implicit, invariants, nullptr,
                                                        settled_ranks, out.settled, form);
    EXPECT_TRUE(ranks.has_value());
    if (ranks) out.ranks = *ranks;
    return out;
  }
  auto ranks =
      tarvex::core::refine_cip_ranks(topology, implicit, invariants, false, nullptr, form);
  EXPECT_TRUE(ranks.has_value());
  if (ranks) out.ranks = *ranks;
  return out;
}

// Class cells (forced, and by size under the default form) against lists,
// unseeded by element, seeded by pairs of atoms and all equal, then from the
// settled element ranks cut at every third atom.
void expect_cell_ranks(const TopologyBlock& topology, const std::vector<std::int32_t>& implicit,
                       const std::vector<std::uint64_t>& elements, const std::string& label) {
  const std::size_t n = topology.atoms.size();
  std::vector<std::uint64_t> pairs(n);
  for (std::size_t i = 0; i < n; ++i) pairs[i] = i / 2;
  const std::vector<std::uint64_t> equal(n, 0);
  for (const auto& [invariants, seeded] : {std::pair{elements, false}, std::pair{elements, true},
                                           std::pair{pairs, true}, std::pair{equal, false}}) {
    const CellRefined expected =
        cell_refined(topology, implicit, invariants, seeded, CipEntryForm::Lists);
    for (const auto form : {CipEntryForm::ClassLists, CipEntryForm::PackedWhereFits}) {
      EXPECT_EQ(cell_refined(topology, implicit, invariants, seeded, form), expected)
          << label << " seeded=" << seeded << " form=" << static_cast<int>(form);
    }
  }
  const CellRefined base = cell_refined(topology, implicit, elements, true, CipEntryForm::Lists);
  if (!base.settled) return;
  std::vector<std::uint64_t> cut(n);
  for (std::size_t i = 0; i < n; ++i) cut[i] = base.ranks[i] * 3 + (i % 3 == 0 ? 1 : 0);
  const CellRefined expected =
      cell_refined(topology, implicit, cut, true, CipEntryForm::Lists, base.ranks);
  EXPECT_EQ(cell_refined(topology, implicit, cut, true, CipEntryForm::ClassLists, base.ranks),
            expected)
      << label << " from settled";
}

void expect_cell_ranks_of(const tarvex::ops::Molecule& molecule, const std::string& label) {
  const TopologyBlock& topology = molecule.topology();
  ASSERT_TRUE(molecule.derived().valence_cache.has_value()) << label;
  std::vector<std::int32_t> implicit;
  for (const std::uint32_t h : molecule.derived().valence_cache->implicit_hydrogens) {
    implicit.push_back(static_cast<std::int32_t>(h));
  }
  std::vector<std::uint64_t> elements;
  for (const auto& atom : topology.atoms) elements.push_back(atom.atomic_number);
  expect_cell_ranks(topology, implicit, elements, label);
}

std::string cell_repeated(const std::string& unit, int count, const std::string& tail) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text + tail;
}

TEST(CipClassLists, MatchesThePassesOnLongPolymersInShuffledOrders) {
  const std::vector<std::string> polymers = {
      std::string(1500, 'C'),
      "O" + std::string(999, 'C'),
      "F" + std::string(800, 'C') + "Cl",
      cell_repeated("NCC(=O)", 200, "O"),
      cell_repeated("N[C@@H](C)C(=O)", 150, "O"),
      cell_repeated("N[C@@H](CC(=O)O)C(=O)N[C@@H](Cc1ccccc1)C(=O)", 20, "O"),
      cell_repeated("CC(C)", 300, "C"),
      cell_repeated("CC(C(C)C)", 120, "C"),
      cell_repeated("C[C@H](O)", 300, "C"),
      cell_repeated("C/C=C/", 150, "C"),
      cell_repeated("c1ccc(s1)-", 120, "C"),
      "C1" + std::string(700, 'C') + "C1",
      "C1" + std::string(300, 'C') + "C(C)" + std::string(300, 'C') + "C1",
      cell_repeated("C1CCC(CC1)", 100, "C"),
  };
  for (const std::string& text : polymers) {
    auto molecule = tarvex::ops::molecule_from_smiles(text, {});
    ASSERT_TRUE(molecule.has_value()) << text.substr(0, 40);
    expect_cell_ranks_of(*molecule, text.substr(0, 40));
    auto shuffled = tarvex::smiles::write_random_smiles(molecule->topology(),
                                                        molecule->properties(), nullptr, 2, 7, {});
    ASSERT_TRUE(shuffled.has_value());
    for (const std::string& other : *shuffled) {
      auto again = tarvex::ops::molecule_from_smiles(other, {});
      ASSERT_TRUE(again.has_value()) << other.substr(0, 40);
      expect_cell_ranks_of(*again, "shuffled " + text.substr(0, 40));
    }
  }
}

TEST(CipClassLists, MatchesThePassesOnShortChainsUpToTheCapOnPasses) {
  for (std::uint64_t atoms = 1; atoms <= 40; ++atoms) {
    core_test::Edges edges;
    for (std::uint64_t a = 1; a < atoms; ++a) edges.emplace_back(a - 1, a);
    const TopologyBlock chain = core_test::skeleton(atoms, edges);
    const std::vector<std::int32_t> no_hydrogens(atoms, 0);
    expect_cell_ranks(chain, no_hydrogens, std::vector<std::uint64_t>(atoms, 6),
                      "chain " + std::to_string(atoms));
  }
}

TEST(CipClassLists, MatchesThePassesOnRandomGraphsAndFollowsAShuffle) {
  std::mt19937 random(23);
  for (int trial = 0; trial < 150; ++trial) {
    const std::uint64_t atoms = 2 + random() % (trial % 5 == 0 ? 900 : 120);
    core_test::Edges edges;
    for (std::uint64_t a = 1; a < atoms; ++a) {
      const std::uint64_t parent = random() % 3 == 0 ? random() % a : a - 1;
      edges.emplace_back(parent, a);
    }
    // A few ring closures between atoms far enough apart to be unbonded.
    for (std::uint64_t k = 0; k < atoms / 20; ++k) {
      const std::uint64_t a = random() % atoms;
      const std::uint64_t b = random() % atoms;
      if (a + 2 < b) edges.emplace_back(a, b);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::int32_t> hydrogens(atoms);
    std::vector<std::uint64_t> elements(atoms);
    for (std::uint64_t a = 0; a < atoms; ++a) {
      hydrogens[a] = static_cast<std::int32_t>(random() % 4 == 0 ? random() % 3 : 0);
      elements[a] = random() % 6 == 0 ? 8 : 6;
    }
    const TopologyBlock graph = core_test::skeleton(atoms, edges);
    const std::string label = "trial " + std::to_string(trial);
    expect_cell_ranks(graph, hydrogens, elements, label);

    // The same graph with its atoms renumbered ranks each atom the same.
    std::vector<std::uint64_t> to(atoms);
    std::iota(to.begin(), to.end(), 0);
    std::shuffle(to.begin(), to.end(), random);
    core_test::Edges moved;
    for (const auto& [a, b] : edges) moved.emplace_back(to[a], to[b]);
    std::vector<std::int32_t> moved_hydrogens(atoms);
    std::vector<std::uint64_t> moved_elements(atoms);
    for (std::uint64_t a = 0; a < atoms; ++a) {
      moved_hydrogens[to[a]] = hydrogens[a];
      moved_elements[to[a]] = elements[a];
    }
    const CellRefined here =
        cell_refined(graph, hydrogens, elements, false, CipEntryForm::ClassLists);
    const CellRefined there = cell_refined(core_test::skeleton(atoms, moved), moved_hydrogens,
                                  moved_elements, false, CipEntryForm::ClassLists);
    ASSERT_EQ(there.ranks.size(), atoms) << label;
    for (std::uint64_t a = 0; a < atoms; ++a) {
      ASSERT_EQ(there.ranks[to[a]], here.ranks[a]) << label << " atom " << a;
    }
  }
}

}  // namespace

// A chain's classes split one pass at a time from its ends inward. An
// interrupt ends the passes only on a thread whose refinements were told to
// stop at one, which then has classes left tied; elsewhere the ranks are
// those of a refinement that no interrupt came near.
TEST(CipClassLists, AnInterruptEndsThePassesOnlyWhereAskedTo) {
  constexpr std::uint64_t kAtoms = 2000;
  core_test::Edges edges;
  for (std::uint64_t a = 1; a < kAtoms; ++a) edges.emplace_back(a - 1, a);
  const TopologyBlock chain = core_test::skeleton(kAtoms, edges);
  const std::vector<std::int32_t> no_hydrogens(kAtoms, 0);
  const std::vector<std::uint64_t> carbons(kAtoms, 6);
  const auto distinct = [](CellRanks ranks) {
    std::sort(ranks.begin(), ranks.end());
    return static_cast<std::size_t>(std::unique(ranks.begin(), ranks.end()) - ranks.begin());
  };
  // Every atom apart from its mirror image: the refinement went to its end.
  const CellRefined whole = cell_refined(chain, no_hydrogens, carbons, false, CipEntryForm::ClassLists);
  ASSERT_EQ(distinct(whole.ranks), kAtoms / 2);

  const tarvex::InterruptScope scope;
  tarvex::request_interrupt();
  EXPECT_EQ(cell_refined(chain, no_hydrogens, carbons, false, CipEntryForm::ClassLists), whole);
  {
    const tarvex::core::CipRefinementInterrupts stops(true);
    const CellRefined cut = cell_refined(chain, no_hydrogens, carbons, false, CipEntryForm::ClassLists);
    EXPECT_FALSE(cut.settled);
    EXPECT_LT(distinct(cut.ranks), 10);
  }
  EXPECT_EQ(cell_refined(chain, no_hydrogens, carbons, false, CipEntryForm::ClassLists), whole);
}
