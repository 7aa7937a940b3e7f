/*
 * Checks how wedge, hash and wavy bonds in a 2D drawing become chiral tags. Each test describes a
 * molecule as rows, and a helper writes the bond marks into its own copy, builds the topology and
 * runs the conversion against a layout. Since the outcome depends on both marks and coordinates,
 * tests usually change one and keep the other. Drawings that decide nothing must succeed with an
 * unspecified tag, while a layout with too few points must fail. The last test calls the ordering
 * functions directly.
 */
#include "core/stereo/chirality_wedges.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::ChiralTag;

// The bond is an index into the rows, so it counts bonds in the order they are written: 1 means
// "0-2" in "0-1 0-2 0-3".
struct Mark {
  std::size_t bond;
  BondDirection direction;
};

// The id is fixed at 3, and the error text for a short layout quotes it.
model::Conformer2D drawing(std::vector<std::array<double, 2>> xy) {
  model::Conformer2D c;
  c.id = 3;
  c.coordinates = std::move(xy);
  return c;
}

// Takes the rows by value, so marks set here don't leak into the caller's rows and one set of rows
// can serve several runs. The marks must be written before the topology is built from them.
model::TopologyBlock run(core_test::Rows rows, const std::vector<Mark>& marks,
                         const model::Conformer2D& layout, bool replace = true) {
  for (const Mark& m : marks) rows.bonds[m.bond].direction = m.direction;
  auto result = chiral_tags_from_bond_dirs(core_test::topology(std::move(rows)),
                                           AtropisomerCoordinates::two_d(layout), replace);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return result ? std::move(*result) : model::TopologyBlock{};
}

// A centre 0 with three neighbours at 90, 210 and 330 degrees.
const model::Conformer2D kThree = drawing({{0, 0}, {0, 1}, {-0.87, -0.5}, {0.87, -0.5}});

TEST(ChiralityFromWedges, WedgeAndHashGiveOppositeTags) {
  const auto rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  const auto wedge = run(rows, {{0, BondDirection::BeginWedge}}, kThree);
  const auto hash = run(rows, {{0, BondDirection::BeginDash}}, kThree);
  EXPECT_NE(wedge.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
  EXPECT_NE(hash.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
  // Only opposition is checked, not which mark gives which tag, so both results must first be
  // shown to be specified.
  EXPECT_NE(wedge.atoms[0].body.chiral_tag, hash.atoms[0].body.chiral_tag);
  // The hydrogen of a three-neighbour centre is now stored on it.
  EXPECT_EQ(wedge.atoms[0].body.explicit_hydrogens, 1);
  EXPECT_EQ(wedge.atoms[0].body.source_valence_facts, (model::SourceAtomValenceFacts{4, 0}));
}

TEST(ChiralityFromWedges, UndecidedDrawingsGetNoTag) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::vector<Mark> marks;
    model::Conformer2D layout;
  };
  // Each row spoils the decision in one way. In the last, the second neighbour is about 0.014 from
  // the centre while the others are about 1 away, so its direction means nothing. The double bond
  // row marks bond 1 because bond 0 is the double bond itself.
  const Case cases[] = {
      {"opposed wedge and hash on collinear bonds",
       "C F Cl Br",
       "0-1 0-2 0-3",
       {{0, BondDirection::BeginWedge}, {1, BondDirection::BeginDash}},
       drawing({{0, 0}, {1, 0}, {-1, 0}, {0, 1}})},
      {"five neighbours",
       "C F Cl Br I C",
       "0-1 0-2 0-3 0-4 0-5",
       {{0, BondDirection::BeginWedge}},
       drawing({{0, 0}, {1, 0}, {0.3, 1}, {-0.8, 0.6}, {-0.8, -0.6}, {0.3, -1}})},
      {"carbon next to a double bond",
       "C C O F",
       "0=1 0-2 0-3",
       {{1, BondDirection::BeginWedge}},
       kThree},
      {"a neighbour on top of the centre",
       "C F Cl Br",
       "0-1 0-2 0-3",
       {{0, BondDirection::BeginWedge}},
       drawing({{0, 0}, {0, 1}, {0.01, 0.01}, {0.87, -0.5}})},
  };
  // The helper also expects the call to succeed, so an undecided drawing is a normal result and
  // not an error.
  for (const Case& c : cases) {
    const auto result = run(core_test::rows(c.atoms, c.bonds), c.marks, c.layout);
    EXPECT_EQ(result.atoms[0].body.chiral_tag, ChiralTag::Unspecified) << c.name;
  }
}

// Has the same kind of neighbour pattern as the rejected carbon, two single bonds and one double,
// but with sulfur at the centre the wedge still counts.
TEST(ChiralityFromWedges, SulfoxideIsTaggedDespiteItsDoubleBond) {
  const auto result =
      run(core_test::rows("S C C O", "0-1 0-2 0=3"), {{0, BondDirection::BeginWedge}}, kThree);
  EXPECT_NE(result.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
}

TEST(ChiralityFromWedges, WavyBondAfterTheWedgeClearsTheCentre) {
  auto rows = core_test::rows("C F Cl Br I", "0-1 0-2 0-3 0-4");
  const auto layout = drawing({{0, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}});
  // The control run shows that the wedge alone decides this layout, so the wavy bond must be what
  // removes the tag in the second run.
  const auto decided = run(rows, {{0, BondDirection::BeginWedge}}, layout);
  EXPECT_NE(decided.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
  const auto cleared =
      run(rows, {{0, BondDirection::BeginWedge}, {3, BondDirection::Unknown}}, layout);
  EXPECT_EQ(cleared.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
}

TEST(ChiralityFromWedges, ExistingTagsStayWithoutReplacing) {
  auto rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  const auto decided = run(rows, {{0, BondDirection::BeginWedge}}, kThree);
  // The stored tag is chosen to contradict the drawing, whichever tag that gives. If the two
  // agreed, the runs with and without replacing would look the same.
  const ChiralTag opposite = decided.atoms[0].body.chiral_tag == ChiralTag::TetrahedralCw
                                 ? ChiralTag::TetrahedralCcw
                                 : ChiralTag::TetrahedralCw;
  rows.atoms[0].body.chiral_tag = opposite;
  EXPECT_EQ(run(rows, {{0, BondDirection::BeginWedge}}, kThree, false).atoms[0].body.chiral_tag,
            opposite);
  EXPECT_EQ(run(rows, {{0, BondDirection::BeginWedge}}, kThree, true).atoms[0].body.chiral_tag,
            decided.atoms[0].body.chiral_tag);
}

TEST(ChiralityFromWedges, ConformerMustCoverEveryAtom) {
  auto rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  // Called directly because the helper expects success. One point for four atoms must be rejected.
  auto result = chiral_tags_from_bond_dirs(core_test::topology(rows),
                                           AtropisomerCoordinates::two_d(drawing({{0, 0}})), true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "invalid stereochemistry state: 2D conformer 3 has 1 coordinate rows, expected 4");
}

TEST(ChiralityFromWedges, WithoutCoordinatesOnlyAtropisomersAreLookedAt) {
  auto rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  rows.bonds[0].direction = BondDirection::BeginWedge;
  auto result =
      chiral_tags_from_bond_dirs(core_test::topology(rows), AtropisomerCoordinates::none(), true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->atoms[0].body.chiral_tag, ChiralTag::Unspecified);
  // The wedge is ignored without a layout, and so is the hydrogen step: the count stays 0, where
  // the same wedge with kThree stores 1.
  EXPECT_EQ(result->atoms[0].body.explicit_hydrogens, 0);
}

TEST(ChiralityFromWedges, OrderingHelpers) {
  // Counter-clockwise of the reference sorts after clockwise.
  const auto left = clockwise_order_key({1, 0, 0}, {0, 1, 0}, 1);
  const auto right = clockwise_order_key({1, 0, 0}, {0, -1, 0}, 2);
  EXPECT_EQ(std::get<0>(left), 1);
  EXPECT_EQ(std::get<0>(right), -1);
  EXPECT_LT(right, left);
  // A second neighbour straight behind the first decides by the third alone.
  EXPECT_TRUE(three_neighbor_swap({1, 0, 0}, {-1, 0, 0}, {0, -1, 0}));
  EXPECT_FALSE(three_neighbor_swap({1, 0, 0}, {-1, 0, 0}, {0, 1, 0}));
}

}  // namespace
}  // namespace tarvex::core
