// The depiction rank, pending neighbours and attach points.
#include <gtest/gtest.h>

#include <limits>

#include "depict/depiction_rank.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;

// The key is (element part + degree) * atom count + index. An index is below the atom count, so it
// can break ties but never outweigh a difference in degree.
TEST(DepictionRank, KeysOrderElementsDegreesAndIndices) {
  // Ten atoms: carbon 4 has three neighbours, hydrogen 7 one.
  auto graph = testing::graph("C C C C C C C H C C", "4-0 4-1 4-2 7-8");
  // With ten atoms, carbon 4 gets 6034 and hydrogen 7 gets 1000017, which puts the hydrogen far
  // behind the carbons.
  EXPECT_EQ(depiction_rank_key(graph->topology, 4), (600 + 3) * 10 + 4);
  EXPECT_EQ(depiction_rank_key(graph->topology, 7), (100000 + 1) * 10 + 7);

  // A CIP rank replaces the whole key, a chiral-atom rank the index.
  auto& props = graph->topology.atoms[9].body.props;
  // Without the property, atom 9 would have the key 6009; the rank 2 stands alone, unscaled, and
  // so sorts ahead of the ordinary keys here.
  ASSERT_TRUE(props.insert("_CIPRank", model::PropertyValue::uint32(2)).has_value());
  EXPECT_EQ(depiction_rank_key(graph->topology, 9), 2);
  auto& chiral = graph->topology.atoms[5].body.props;
  ASSERT_TRUE(chiral.insert("_ChiralAtomRank", model::PropertyValue::uint32(3)).has_value());
  // The chiral rank is subtracted from the atom count, giving 6007 here, so a higher rank means a
  // smaller key.
  EXPECT_EQ(depiction_rank_key(graph->topology, 5), 600 * 10 + (10 - 3));

  // The keys are 2 for atom 9, 6003 for 3, 6012 for 2, 6034 for 4 and 1000017 for 7. Atom 3
  // precedes atom 2 despite its higher index because it has no neighbours and atom 2 has one.
  const std::vector<std::uint64_t> atoms{7, 4, 9, 3, 2};
  auto sorted = rank_atoms_for_depiction(graph->topology, atoms);
  ASSERT_TRUE(sorted.has_value());
  EXPECT_EQ(*sorted, (std::vector<std::uint64_t>{9, 3, 2, 4, 7}));
}

TEST(DepictionRank, RankPropertiesAreReadAsUnsignedNumbers) {
  auto graph = testing::graph("C C C", "0-1 1-2");
  auto& props = graph->topology.atoms[1].body.props;
  // A numeric string counts as a rank, and the trailing space does not spoil it.
  ASSERT_TRUE(props.insert("_CIPRank", model::PropertyValue::string(std::string("7 "))).has_value());
  EXPECT_EQ(depiction_rank_key(graph->topology, 1), 7);
  // Inserting under an existing key succeeds and replaces the value, so the ranking below meets
  // "x" and no longer "7 ".
  ASSERT_TRUE(props.insert("_CIPRank", model::PropertyValue::string(std::string("x"))).has_value());
  // One unreadable rank fails the whole call, although atom 0 could be ranked.
  auto bad = rank_atoms_for_depiction(graph->topology, std::vector<std::uint64_t>{0, 1});
  ASSERT_FALSE(bad.has_value());
  const DepictError error = to_depict_error(bad.error());
  EXPECT_EQ(error.variant_name(), "InvalidRankProperty");
  EXPECT_TRUE(error.message().starts_with("atom 1 has invalid rank property _CIPRank: "))
      << error.message();

  // Index 3 is the first one past a three-atom topology. Atom 1 still carries its bad property but
  // is not in the list, so the range error is the one reported.
  auto out_of_range = rank_atoms_for_depiction(graph->topology, std::vector<std::uint64_t>{0, 3});
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(to_depict_error(out_of_range.error()).message(), "atom 3 is out of range for 3 atoms");
}

TEST(PendingNeighbours, OrderAroundCentresAndAttachPoints) {
  // A carbon with one embedded neighbour and two unplaced ones, a hydrogen
  // of lower index and a carbon: the carbon comes first.
  {
    auto graph = testing::graph("H C C C", "1-0 1-2 1-3");
    EmbeddedFragment fragment = graph->fragment();
    fragment.atoms[1] = at(0, 0);
    fragment.atoms[3] = at(1.5, 0);
    // Atom 3 is placed and drops out. Of the other two, carbon 2 has the key 601 * 4 + 2 = 2406
    // and hydrogen 0 has 100001 * 4 = 400004.
    ASSERT_TRUE(update_pending_neighbours(fragment, 1).has_value());
    EXPECT_EQ(fragment.atoms[1].pending, (std::vector<std::uint64_t>{2, 0}));
    // Updating the same centre again must not list it twice as an attach point.
    ASSERT_TRUE(update_pending_neighbours(fragment, 1).has_value());
    EXPECT_EQ(fragment.attach_points, (std::vector<std::uint64_t>{1}));
  }
  // Four unplaced neighbours of a seed atom: ranked, then the second and
  // third exchanged; five: the third and fourth.
  for (const int degree : {4, 5}) {
    std::string atoms = "C";
    std::string bonds;
    for (int i = 1; i <= degree; ++i) {
      atoms += " C";
      bonds += "0-" + std::to_string(i) + " ";
    }
    auto graph = testing::graph(atoms, bonds);
    EmbeddedFragment fragment = graph->fragment();
    fragment.atoms[0] = at(0, 0);
    ASSERT_TRUE(update_pending_neighbours(fragment, 0).has_value());
    // The leaves are alike in element and degree, so before the exchange they stand in index
    // order.
    const std::vector<std::uint64_t> expected =
        degree == 4 ? std::vector<std::uint64_t>{1, 3, 2, 4}
                    : std::vector<std::uint64_t>{1, 2, 4, 3, 5};
    EXPECT_EQ(fragment.atoms[0].pending, expected);
  }
  // With one neighbour embedded the list starts after it: sorted [1, 2, 3,
  // 4], exchanged [1, 3, 2, 4], embedded 1, pending [3, 2, 4].
  {
    auto graph = testing::graph("C C C C C", "0-1 0-2 0-3 0-4");
    EmbeddedFragment fragment = graph->fragment();
    fragment.atoms[0] = at(0, 0);
    fragment.atoms[1] = at(1.5, 0);
    ASSERT_TRUE(update_pending_neighbours(fragment, 0).has_value());
    EXPECT_EQ(fragment.atoms[0].pending, (std::vector<std::uint64_t>{3, 2, 4}));
  }
}

TEST(PendingNeighbours, ErrorsAndEmptyRows) {
  auto graph = testing::graph("C C", "");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  // An embedded atom without bonds is no error: it has nothing pending and does not become an
  // attach point.
  ASSERT_TRUE(rebuild_attach_points(fragment).has_value());
  EXPECT_TRUE(fragment.atoms[0].pending.empty());
  EXPECT_TRUE(fragment.attach_points.empty());
  // Atom 1 exists in the topology but has no record in the fragment, while atom 2 is not in the
  // topology at all; the two cases get different errors.
  EXPECT_EQ(update_pending_neighbours(fragment, 1).error().message(), "atom 1 is not embedded");
  EXPECT_EQ(update_pending_neighbours(fragment, 2).error().message(),
            "atom 2 is out of range for 2 atoms");
}

TEST(PendingNeighbours, RebuildOrdersAttachPointsByRank) {
  auto graph = testing::graph("O C C N C", "0-1 1-2 2-3 3-4");
  EmbeddedFragment fragment = graph->fragment();
  // The chain's middle three atoms are placed and its ends are not. Atom 2 has both neighbours
  // placed, so it is left out of the attach points.
  fragment.atoms[3] = at(0, 0);
  fragment.atoms[1] = at(3, 0);
  fragment.atoms[2] = at(1.5, 0);
  ASSERT_TRUE(rebuild_attach_points(fragment).has_value());
  // Carbon 1 (pending oxygen) before nitrogen 3 (pending carbon).
  EXPECT_EQ(fragment.attach_points, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(fragment.atoms[1].pending, (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(fragment.atoms[2].pending.empty());
}

}  // namespace
}  // namespace tarvex::depict
