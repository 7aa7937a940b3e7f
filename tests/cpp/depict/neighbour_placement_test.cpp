// Placing atoms around embedded anchors, caller-fixed fragments and rings
// laid in from coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "depict/depiction_rank.hpp"
#include "depict/neighbour_placement.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;
using testing::expect_near;
constexpr double kPi = std::numbers::pi;

// The map lists atom 3 before atom 1, yet the fragment must start with atom 1, so iteration
// follows atom index and not the order in which the caller wrote the coordinates.
TEST(CoordinateMapFragment, FixedAtomsInAscendingOrder) {
  auto graph = testing::graph("C C C C", "0-1 1-2 2-3");
  const CoordinateMap map{{3, {1, 1}}, {1, {0, 0}}};
  auto fragment = fragment_from_coordinate_map(graph->topology, graph->rings, map);
  ASSERT_TRUE(fragment.has_value()) << fragment.error().message();
  ASSERT_EQ(fragment->atoms.size(), 2u);
  EXPECT_EQ(fragment->atoms.begin()->first, 1u);
  for (const auto& [index, atom] : fragment->atoms) {
    EXPECT_TRUE(atom.fixed);
    EXPECT_TRUE(atom.clockwise);
    EXPECT_EQ(atom.crowding, -1.0);
  }
  // Both neighbours of atom 1 are still to place: no geometry to derive.
  EXPECT_EQ(fragment->atoms[1].pending, (std::vector<std::uint64_t>{0, 2}));
  // With no neighbour of atom 1 placed there is no direction to measure, so the normal is expected
  // to be the plain (1, 0).
  expect_near(fragment->atoms[1].normal, {1, 0});

  // Four atoms take indices 0 to 3, so 4 is the first index past the end; it must come back as an
  // error instead of adding an atom without a topology row.
  auto bad = fragment_from_coordinate_map(graph->topology, graph->rings, {{4, {0, 0}}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "atom 4 is out of range for 4 atoms");
}

TEST(EmbedNeighbour, SpThreeCentreWithFourNeighbours) {
  // Carbon 0 with four neighbours, sp3: a cross of right angles.
  auto graph = testing::graph("C C C C C", "0-1 0-2 0-3 0-4");
  graph->topology.atoms[0].body.hybridization = model::Hybridization::Sp3;
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(2, 3);
  // The first neighbour of a lone anchor is placed along this normal, one bond length of 1.5 away:
  // (2, 3) + 1.5 * (1, 0) = (3.5, 3).
  fragment.atoms[0].normal = {1, 0};
  ASSERT_TRUE(update_pending_neighbours(fragment, 0).has_value());
  ASSERT_TRUE(embed_neighbour(fragment, 1, 0).has_value());
  expect_near(fragment.atoms[1].position, {3.5, 3});
  // The new atom's normal is perpendicular to the bond just drawn and points the opposite way from
  // the anchor's, which is checked below as (0, 1).
  expect_near(fragment.atoms[1].normal, {0, -1});
  EXPECT_TRUE(fragment.atoms[1].clockwise);
  EXPECT_EQ(fragment.atoms[1].first_neighbour, std::optional<std::uint64_t>(0));
  // Placing atom 1 also changes the anchor: its normal has turned a quarter turn from (1, 0) to
  // (0, 1), and atom 3 then lands at (2, 3) + 1.5 * (0, 1) = (2, 4.5).
  expect_near(fragment.atoms[0].normal, {0, 1});
  EXPECT_EQ(fragment.atoms[0].first_neighbour, std::optional<std::uint64_t>(1));

  ASSERT_TRUE(embed_neighbour(fragment, 3, 0).has_value());
  expect_near(fragment.atoms[3].position, {2, 4.5});
  EXPECT_NEAR(fragment.atoms[0].angle, kPi / 2, 1e-12);
  // The remaining neighbours share the free three quarters of the turn.
  ASSERT_TRUE(embed_neighbour(fragment, 2, 0).has_value());
  ASSERT_TRUE(embed_neighbour(fragment, 4, 0).has_value());
  for (const std::uint64_t atom : {1, 2, 3, 4}) {
    EXPECT_NEAR(testing::distance(fragment.atoms[atom].position, {2, 3}), 1.5, 1e-9);
  }
  // Atoms 1 and 3 sit at 0 and 90 degrees, leaving 270 degrees for two atoms. That makes three
  // gaps of 90, so atom 2 goes to 180 degrees and atom 4 to 270.
  expect_near(fragment.atoms[2].position, {0.5, 3});
  expect_near(fragment.atoms[4].position, {2, 1.5});
  // The angle is the span already taken, not the free part: it grows from 90 to 180 to 270
  // degrees, and the last 90 stay open between atoms 4 and 1.
  EXPECT_NEAR(fragment.atoms[0].angle, 3 * kPi / 2, 1e-9);
  EXPECT_TRUE(fragment.atoms[0].pending.empty());
}

TEST(EmbedNeighbour, SpTwoAnchorThenRotation) {
  auto graph = testing::graph("C C C C", "0-1 1-2 1-3");
  graph->topology.atoms[1].body.hybridization = model::Hybridization::Sp2;
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[0].normal = {1, 0};
  ASSERT_TRUE(update_pending_neighbours(fragment, 0).has_value());
  // Atom 1 is placed from atom 0 and serves as the anchor right afterwards, without a separate
  // call to update its pending neighbours.
  ASSERT_TRUE(embed_neighbour(fragment, 1, 0).has_value());
  ASSERT_TRUE(embed_neighbour(fragment, 2, 1).has_value());
  const EmbeddedAtom& anchor = fragment.atoms[1];
  EXPECT_NEAR(anchor.angle, 2 * kPi / 3, 1e-12);
  EXPECT_EQ(anchor.second_neighbour, std::optional<std::uint64_t>(2));
  EXPECT_NEAR(testing::distance(fragment.atoms[2].position, anchor.position), 1.5, 1e-12);
  ASSERT_TRUE(embed_neighbour(fragment, 3, 1).has_value());
  // The last neighbour takes the whole remaining 240 degrees in one step:
  // 120 degrees from each of the others.
  const Point2D b = fragment.atoms[1].position;
  for (const std::uint64_t other : {0, 2}) {
    const Point2D u = fragment.atoms[3].position - b;
    const Point2D v = fragment.atoms[other].position - b;
    // The arccosine gives an unsigned angle, so the check holds whichever side atom 2 was placed
    // on.
    EXPECT_NEAR(std::acos(dot(u, v) / (u.length() * v.length())), 2 * kPi / 3, 1e-9);
  }
}

TEST(EmbedNeighbour, Errors) {
  auto graph = testing::graph("C C C", "0-1 1-2");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[0].normal = {1, 0};
  // Both arguments are wrong here, since atom 0 is placed and anchor 1 is not. The expected
  // message fixes the order of the checks: the atom to place is tested before its anchor.
  EXPECT_EQ(embed_neighbour(fragment, 0, 1).error().message(), "atom 0 is already embedded");
  EXPECT_EQ(embed_neighbour(fragment, 2, 1).error().message(), "atom 1 is not embedded");
  EXPECT_EQ(embed_neighbour(fragment, 5, 0).error().message(),
            "atom 5 is out of range for 3 atoms");
  // An anchor without a direction to place from.
  fragment.atoms[0].normal = {0, 0};
  EXPECT_EQ(embed_neighbour(fragment, 1, 0).error().message(), "reference points are coincident");
  // A spanned angle needs both bounding neighbours.
  fragment.atoms[0].normal = {1, 0};
  // The normal is valid again, so only the span can fail: an angle other than zero says neighbours
  // are placed, while neither bounding neighbour is set. Getting this message for atom 1 also
  // shows that the failed call before it did not embed the atom.
  fragment.atoms[0].angle = 1.0;
  EXPECT_EQ(embed_neighbour(fragment, 1, 0).error().message(),
            "atom 0 has only 0 embedded neighbors");
}

TEST(EmbedNeighbour, HalfTurnGoesToTheEmptierSide) {
  // Anchor 0 bounded by 1 and 2 on a straight line; the side of the free
  // half turn with fewer atoms nearby wins.
  auto graph = testing::graph("C C C C C", "0-1 0-2 0-3");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(-1.5, 0);
  fragment.atoms[2] = at(1.5, 0);
  // Atom 4 has no bond in this graph and matters only by its position. It lies exactly on the
  // lower of the two candidate places, (0, 1.5) and (0, -1.5).
  fragment.atoms[4] = at(0, -1.5);  // crowds the lower side
  EmbeddedAtom& anchor = fragment.atoms[0];
  anchor.first_neighbour = 1;
  anchor.second_neighbour = 2;
  // The bounds and the span are set by hand. With half a turn taken and one atom pending, the free
  // 180 degrees are halved, which puts atom 3 at right angles to the line through 1 and 2.
  anchor.angle = kPi;
  anchor.pending = {3};
  ASSERT_TRUE(embed_neighbour(fragment, 3, 0).has_value());
  expect_near(fragment.atoms[3].position, {0, 1.5});
}

TEST(InitAttachGeometry, WidestGapAvoidsSharedRingAtoms) {
  // Centre 0 with embedded neighbours at 0, 90 and 180 degrees and one to
  // place: the gap from 180 to 360 degrees is used.
  auto graph = testing::graph("C C C C C", "0-1 0-2 0-3 0-4");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1.5, 0);
  fragment.atoms[2] = at(0, 1.5);
  fragment.atoms[3] = at(-1.5, 0);
  // The atoms were written straight into the fragment, so the attach points are rebuilt before the
  // geometry of the centre is derived from them.
  ASSERT_TRUE(rebuild_attach_points(fragment).has_value());
  ASSERT_TRUE(init_attach_geometry(fragment).has_value());
  const EmbeddedAtom& centre = fragment.atoms[0];
  EXPECT_EQ(centre.first_neighbour, std::optional<std::uint64_t>(1));
  EXPECT_EQ(centre.second_neighbour, std::optional<std::uint64_t>(3));
  // The span runs from atom 1 at 0 degrees through atom 2 to atom 3 at 180. It is the full turn
  // less the widest gap, 360 - 180 = 180 degrees; the other two gaps are only 90 each.
  EXPECT_NEAR(centre.angle, kPi, 1e-12);
  EXPECT_EQ(centre.turn, 1);
}

TEST(EmbedRing, FromCoordinatesClosesTheCycle) {
  auto graph = testing::graph("C C C C C C", core_test::ring_bonds(6, '-'));
  EmbeddedFragment fragment = graph->fragment();
  CoordinateMap points;
  const std::vector<std::uint64_t> ring{0, 1, 2, 3, 4, 5};
  for (std::uint64_t i = 0; i < 6; ++i) {
    // Steps of 60 degrees on a circle of radius 1.5 give a regular hexagon, whose sides equal the
    // radius and whose interior angles are 120 degrees.
    points[i] = {1.5 * std::cos(i * kPi / 3), 1.5 * std::sin(i * kPi / 3)};
  }
  embed_ring_from_coordinates(fragment, ring, points);
  for (const auto& [index, atom] : fragment.atoms) {
    EXPECT_NEAR(atom.angle, 2 * kPi / 3, 1e-12);
    // The first neighbour is the previous ring atom and the second the next one. The modulo checks
    // the closure: atom 0 is bounded by 5 and 1, atom 5 by 4 and 0.
    EXPECT_EQ(*atom.first_neighbour, (index + 5) % 6);
    EXPECT_EQ(*atom.second_neighbour, (index + 1) % 6);
  }
}

TEST(EmbedRing, PointRowsLayTheRingInAsCoordinateMapsDo) {
  // The ring listed from another start, so that ring order and atom order
  // differ: the records agree field by field.
  auto graph = testing::graph("C C C C C", core_test::ring_bonds(5, '-'));
  const std::vector<std::uint64_t> ring{3, 4, 0, 1, 2};
  CoordinateMap map;
  std::vector<Point2D> row;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    // The row is indexed by place in the ring and the map by atom: row[0] belongs to atom 3 and
    // row[2] to atom 0. The points are uneven on purpose of the comparison, as a regular pentagon
    // would give equal angles even if atoms were mixed up.
    row.push_back({std::cos(0.7 * i), std::sin(1.3 * i)});
    map[ring[i]] = row.back();
  }
  EmbeddedFragment from_map = graph->fragment();
  EmbeddedFragment from_row = graph->fragment();
  embed_ring_from_coordinates(from_map, ring, map);
  embed_ring_from_coordinates(from_row, ring, row);
  ASSERT_EQ(from_row.atoms.size(), 5u);
  for (const auto& [index, atom] : from_map.atoms) {
    const EmbeddedAtom& other = from_row.atoms.at(index);
    EXPECT_EQ(other.position, atom.position);
    // Compared exactly, without a tolerance: both forms of input must lead to the same
    // floating-point result.
    EXPECT_EQ(other.angle, atom.angle);
    EXPECT_EQ(other.first_neighbour, atom.first_neighbour);
    EXPECT_EQ(other.second_neighbour, atom.second_neighbour);
  }
}

TEST(CountAtomsWithin, StrictRadius) {
  auto graph = testing::graph("C C C", "");
  EmbeddedFragment fragment = graph->fragment();
  EXPECT_EQ(count_atoms_within(fragment, {0, 0}, 1.0), 0u);
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1, 0);
  fragment.atoms[2] = at(0.5, 0);
  // The distances from the origin are 0, 1 and 0.5. The atom at the centre counts, while the one
  // exactly on the radius does not, which leaves two.
  EXPECT_EQ(count_atoms_within(fragment, {0, 0}, 1.0), 2u);
}

}  // namespace
}  // namespace tarvex::depict
