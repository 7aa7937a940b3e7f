// Subgraph enumeration: the documented corner cases, and every connected
// bond set of small graphs reported exactly once against a brute-force
// enumerator, unrooted and rooted.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "core/graph/subgraphs.hpp"
#include "graph_brute_force.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::molecule;
using graph_test::BondSet;
using Lists = std::vector<std::vector<std::uint64_t>>;

// Unwraps a successful search. A failed one records a test failure and yields an empty map, so a
// later at(size) throws instead of passing unnoticed.
SubgraphsByLength subgraphs_of(const model::TopologyBlock& topology, std::uint64_t min,
                               std::uint64_t max, SubgraphSearchParams params = {}) {
  auto found = find_subgraphs_in_range(GraphView(topology), min, max, params);
  EXPECT_TRUE(found.has_value()) << found.error().message();
  return found.value_or(SubgraphsByLength{});
}

TEST(SubgraphsTest, PropaneAndIsobutane) {
  const model::TopologyBlock propane = molecule("C C C", "0-1 1-2");
  const SubgraphsByLength all = subgraphs_of(propane, 1, 2);
  // The lists hold bond indices, not atom indices: {0} is bond 0-1 and {1} is bond 1-2.
  EXPECT_EQ(all.at(1), (Lists{{0}, {1}}));
  EXPECT_EQ(all.at(2), (Lists{{0, 1}}));
  // Three bonds meeting at atom 0 count as one set of size 3, so a set may branch and need not be
  // a linear path.
  const SubgraphsByLength branched = subgraphs_of(molecule("C C C C", "0-1 0-2 0-3"), 3, 3);
  EXPECT_EQ(branched.at(3).size(), 1u);
}

TEST(SubgraphsTest, EveryLengthOfTheRangeIsListed) {
  const SubgraphsByLength propane = subgraphs_of(molecule("C C C", "0-1 1-2"), 1, 3);
  // Propane has two bonds, yet length 3 still has its key with an empty list, so callers can use
  // at() over the whole requested range.
  ASSERT_EQ(propane.size(), 3u);
  EXPECT_TRUE(propane.at(3).empty());
  // A range too long to list is refused rather than filled.
  const model::TopologyBlock chain = molecule("C C C", "0-1 1-2");
  // Lengths 5 to 65540 are 65540 - 5 + 1 = 65536 entries, which is accepted even though the chain
  // has only two bonds; the million lengths below are not.
  EXPECT_EQ(subgraphs_of(chain, 5, 65540).size(), 65536u);
  EXPECT_EQ(find_subgraphs_in_range(GraphView(chain), 1, 1000000, {})
                .error()
                .variant_name(),
            "LengthOverflow");
}

TEST(SubgraphsTest, RootsIgnoredAtomsAndErrors) {
  const model::TopologyBlock propane = molecule("C C C", "0-1 1-2");
  SubgraphSearchParams rooted;
  // Bond 0 is the only bond at atom 0, so it is the sole set of size 1, and the size 2 set has to
  // grow from it.
  rooted.rooted_at_atom = 0;
  const SubgraphsByLength from_c0 = subgraphs_of(propane, 1, 2, rooted);
  EXPECT_EQ(from_c0.at(1), (Lists{{0}}));
  EXPECT_EQ(from_c0.at(2), (Lists{{0, 1}}));
  // The graph has atoms 0 to 2. A root outside them is not an error: the length is still listed,
  // with no sets.
  rooted.rooted_at_atom = 9;
  EXPECT_TRUE(subgraphs_of(propane, 1, 2, rooted).at(1).empty());

  SubgraphSearchParams ignoring;
  // Atom 1 is an end of both bonds, so ignoring it leaves nothing to enumerate at either length.
  ignoring.ignore_atoms = std::vector<bool>{false, true, false};
  for (const auto& [size, sets] : subgraphs_of(propane, 1, 2, ignoring)) EXPECT_TRUE(sets.empty());
  // The mask needs one entry for each atom; one entry for three atoms is an error.
  ignoring.ignore_atoms = std::vector<bool>{false};
  EXPECT_EQ(find_subgraphs_in_range(GraphView(propane), 1, 2, ignoring).error().message(),
            "bad ignoreAtoms size: 1 rows, expected 3");
  EXPECT_EQ(find_subgraphs_in_range(GraphView(propane), 2, 1, {}).error().message(),
            "path length range 2..=1 is invalid");
}

TEST(SubgraphsTest, HydrogenBondsNeedUseHs) {
  const model::TopologyBlock bare = molecule("C C", "0-1");
  // Bond 1 joins the hydrogen. Without use_hs it drops out and the result equals that of the bare
  // pair; with use_hs, bonds 0 and 1 form the one set of size 2.
  const model::TopologyBlock with_h = molecule("C C H", "0-1 0-2");
  EXPECT_EQ(subgraphs_of(bare, 1, 2), subgraphs_of(with_h, 1, 2));
  SubgraphSearchParams hs;
  hs.use_hs = true;
  EXPECT_EQ(subgraphs_of(with_h, 1, 2, hs).at(2), (Lists{{0, 1}}));
}

TEST(SubgraphsTest, EveryConnectedSetExactlyOnce) {
  constexpr std::uint64_t kMax = 7;
  for (const graph_test::NamedGraph& graph : graph_test::small_graphs()) {
    SCOPED_TRACE(graph.name);
    const model::TopologyBlock& topology = graph.topology;
    for (const bool use_hs : {false, true}) {
      // The brute-force sets are built once for each hydrogen setting, then serve both the
      // unrooted comparison and, filtered, the rooted one.
      const auto all = graph_test::connected_sets(
          topology, graph_test::bonds_without_hydrogens(topology, use_hs), kMax);
      SubgraphSearchParams params;
      params.use_hs = use_hs;
      const SubgraphsByLength found = subgraphs_of(topology, 1, kMax, params);
      // Sizes above the bond count cannot hold a set, so the loop stops at the smaller of the two
      // limits.
      for (std::uint64_t size = 1; size <= std::min<std::uint64_t>(kMax, topology.bonds.size());
           ++size) {
        // A multiset keeps repeats, so a bond set reported twice makes the comparison fail; a
        // plain set would hide it.
        std::multiset<BondSet> reported;
        for (const auto& set : found.at(size)) {
          // A set grows from its smallest bond.
          ASSERT_EQ(set.front(), *std::ranges::min_element(set));
          // The search lists bonds in growth order, so each set is sorted before it is compared.
          // The check of the front bond must use the unsorted set.
          BondSet sorted = set;
          std::ranges::sort(sorted);
          reported.insert(sorted);
        }
        // The brute-force map may have no key for a size without sets, which counts as an empty
        // list here.
        const auto expected = all.contains(size) ? all.at(size) : std::set<BondSet>{};
        ASSERT_EQ(reported, std::multiset<BondSet>(expected.begin(), expected.end()))
            << "size " << size << " hs " << use_hs;
      }

      // Rooted at an atom: the sets that hold one of its bonds, each grown
      // from one of them.
      for (std::uint64_t root = 0; root < topology.atoms.size(); ++root) {
        params.rooted_at_atom = root;
        const SubgraphsByLength rooted = subgraphs_of(topology, 1, 4, params);
        auto touches = [&](std::uint64_t bond) {
          return topology.bonds[bond].begin.value == root || topology.bonds[bond].end.value == root;
        };
        for (std::uint64_t size = 1; size <= std::min<std::uint64_t>(4, topology.bonds.size());
             ++size) {
          std::multiset<BondSet> reported;
          for (const auto& set : rooted.at(size)) {
            // In a rooted search the first bond has to touch the root, but it need not be the
            // smallest bond of the set.
            ASSERT_TRUE(touches(set.front()));
            BondSet sorted = set;
            std::ranges::sort(sorted);
            reported.insert(sorted);
          }
          std::multiset<BondSet> expected;
          if (all.contains(size)) {
            for (const BondSet& set : all.at(size)) {
              // The rooted answer is derived from the unrooted one: a connected set belongs to it
              // when at least one of its bonds ends at the root.
              if (std::ranges::any_of(set, touches)) expected.insert(set);
            }
          }
          ASSERT_EQ(reported, expected) << "root " << root << " size " << size;
        }
      }
      params.rooted_at_atom.reset();
    }
  }
}

}  // namespace
}  // namespace tarvex::core
