#include "draw/multiple_bonds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "draw/label_text.hpp"
#include "draw/draw_test_support.hpp"

namespace tarvex::draw {
namespace {

using enum model::BondOrder;

struct DoubleBondFixture : fixtures::BondFixture {
  DoubleBondFixture() { state.mean_bond_length = 1.0; }  // W = 0.15
  void draw(std::size_t bond, const core::RingInfo* rings = nullptr) {
    make_double_bond_lines(state, atoms, bonds, rings, bond);
  }
};

double distance_to_line(Point p, Point a, Point b) {
  const Point d = sub(b, a);
  return std::abs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / std::hypot(d.x, d.y);
}

bool near(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-9; }

TEST(MultipleBonds, CumulatedAndIsolatedPairsAreCentred) {
  DoubleBondFixture co2;
  co2.atom(8, {-1.0, 0.0});
  co2.atom(6, {0.0, 0.0});
  co2.atom(8, {1.0, 0.0});
  co2.bond(0, 1, Double);
  co2.bond(1, 2, Double);
  co2.draw(0);
  // Two lines, each split red/black: four halves at y = +-0.075.
  ASSERT_EQ(co2.state.bond_lines.size(), 4u);
  EXPECT_NEAR(std::abs(co2.state.bond_lines[0].start.y), 0.075, 1e-12);
  EXPECT_NEAR(co2.state.bond_lines[0].start.y, -co2.state.bond_lines[2].start.y, 1e-12);
  EXPECT_EQ(co2.state.atom_coords[1], (Point{0.0, 0.0}));  // substitution undone

  DoubleBondFixture formaldehyde;
  formaldehyde.atom(6, {0.0, 0.0});
  formaldehyde.atom(8, {1.0, 0.0});
  formaldehyde.bond(0, 1, Double);
  formaldehyde.draw(0);
  ASSERT_EQ(formaldehyde.state.bond_lines.size(), 4u);
  EXPECT_NEAR(std::abs(formaldehyde.state.bond_lines[0].start.y), 0.075, 1e-12);
  EXPECT_NEAR(formaldehyde.state.bond_lines[0].start.y, -formaldehyde.state.bond_lines[2].start.y,
              1e-12);
}

TEST(MultipleBonds, KetoneLinesStopOnTheCarbonsBonds) {
  // Acetone: O0 = C1, C1 - C2, C1 - C3 at 120 degrees.
  DoubleBondFixture f;
  f.atom(8, {0.0, -1.0});
  f.atom(6, {0.0, 0.0});
  f.atom(6, {0.866, 0.5});
  f.atom(6, {-0.866, 0.5});
  f.bond(0, 1, Double);
  f.bond(1, 2, Single);
  f.bond(1, 3, Single);
  f.draw(0);
  ASSERT_EQ(f.state.bond_lines.size(), 4u);
  const std::vector<BondLine>& lines = f.state.bond_lines;
  // Halves: line 1 = lines[0..1], line 2 = lines[2..3]; the carbon ends are
  // the ends of the second half of each.
  for (const std::size_t half : {1u, 3u}) {
    const Point end = lines[half].end;
    const double on_c2 = distance_to_line(end, f.state.atom_coords[1], f.state.atom_coords[2]);
    const double on_c3 = distance_to_line(end, f.state.atom_coords[1], f.state.atom_coords[3]);
    EXPECT_LT(std::min(on_c2, on_c3), 1e-9);
    EXPECT_NEAR(std::abs(end.x), 0.075, 1e-9);
  }
  EXPECT_NEAR(lines[0].start.y, -1.0, 1e-12);  // both start at the oxygen
}

TEST(MultipleBonds, TerminalAlkeneLineLeansToTheSubstituent) {
  // C0 = C1 - C2: the second line lies on C2's side, its inner end on the
  // bisector of the angle at C1.
  DoubleBondFixture f;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.atom(6, {1.5, 0.866});
  f.bond(0, 1, Double);
  f.bond(1, 2, Single);
  f.draw(0);
  ASSERT_EQ(f.state.bond_lines.size(), 2u);
  const BondLine& first = f.state.bond_lines[0];
  const BondLine& second = f.state.bond_lines[1];
  EXPECT_EQ(first.start, (Point{0.0, 0.0}));
  EXPECT_EQ(first.end, (Point{1.0, 0.0}));
  EXPECT_NEAR(second.start.y, 0.15, 1e-12);
  EXPECT_NEAR(second.end.y, 0.15, 1e-12);
  // On the bisector of 0-1-2 (pointing 60 degrees off each bond).
  const Point inner = sub(second.end, f.state.atom_coords[1]);
  EXPECT_NEAR(std::atan2(inner.y, inner.x), 2.0 * std::numbers::pi / 3.0, 1e-4);
}

core::RingInfo hexagon_rings() {
  core::RingInfo rings;
  rings.initialized = true;
  rings.bond_members = {{0}, {0}, {0}, {0}, {0}, {0}};
  rings.bond_rings = {{0, 1, 2, 3, 4, 5}};
  rings.atom_rings = {{0, 1, 2, 3, 4, 5}};
  return rings;
}

DoubleBondFixture hexagon(bool aromatic) {
  DoubleBondFixture f;
  for (int k = 0; k < 6; ++k) {
    const double angle = k * std::numbers::pi / 3.0;
    f.atom(6, {std::cos(angle), std::sin(angle)});
  }
  for (std::uint64_t k = 0; k < 6; ++k) {
    f.bond(k, (k + 1) % 6, aromatic ? Aromatic : (k % 2 == 0 ? Double : Single));
  }
  return f;
}

TEST(MultipleBonds, RingLinesLieInsideAndShortened) {
  const core::RingInfo rings = hexagon_rings();
  DoubleBondFixture kekule = hexagon(false);
  kekule.draw(0, &rings);
  ASSERT_EQ(kekule.state.bond_lines.size(), 2u);
  const BondLine& inner = kekule.state.bond_lines[1];
  for (const Point p : {inner.start, inner.end}) {
    EXPECT_LT(std::hypot(p.x, p.y), 0.95);  // inside the ring
    EXPECT_NEAR(distance_to_line(p, {1.0, 0.0}, {0.5, 0.866025403784}), 0.15, 1e-6);
  }
  EXPECT_LT(std::hypot(inner.end.x - inner.start.x, inner.end.y - inner.start.y), 1.0);
  EXPECT_TRUE(inner.dash.empty());

  DoubleBondFixture aromatic = hexagon(true);
  aromatic.draw(0, &rings);
  ASSERT_EQ(aromatic.state.bond_lines.size(), 2u);
  EXPECT_EQ(aromatic.state.bond_lines[1].dash, (std::vector<double>{6.0, 4.0}));
  EXPECT_EQ(aromatic.state.joinable_lines.size(), 1u);
  // The same bond without ring information goes to the substituent side,
  // which for a ring is also inside.
  DoubleBondFixture bare = hexagon(false);
  bare.draw(0);
  EXPECT_LT(std::hypot(bare.state.bond_lines[1].start.x, bare.state.bond_lines[1].start.y), 0.95);
}

TEST(MultipleBonds, CrossedDoubleBondsCross) {
  DoubleBondFixture f;
  f.atom(6, {-0.5, 0.866});
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.atom(6, {1.5, 0.866});
  f.bond(0, 1, Single);
  f.bond(1, 2, Double);
  f.bond(2, 3, Single);
  f.bonds[1].stereo = model::BondStereo::Any;
  f.draw(1);
  ASSERT_EQ(f.state.bond_lines.size(), 2u);
  const BondLine& a = f.state.bond_lines[0];
  const BondLine& b = f.state.bond_lines[1];
  EXPECT_TRUE(segments_cross(a.start, sub(a.end, a.start), b.start, sub(b.end, b.start)));
  EXPECT_NEAR(std::hypot(a.end.x - a.start.x, a.end.y - a.start.y),
              std::hypot(b.end.x - b.start.x, b.end.y - b.start.y), 1e-9);
}

TEST(MultipleBonds, LabelledEndsGiveCentredFullPairsAndMoveTerminalLabels) {
  // N=N between two labelled atoms outside a ring: centred, full length
  // between the label cuts.
  DoubleBondFixture azo;
  azo.atom(6, {-0.5, 0.866});
  azo.atom(7, {0.0, 0.0});
  azo.atom(7, {1.0, 0.0});
  azo.atom(6, {1.5, -0.866});
  azo.bond(0, 1, Single);
  azo.bond(1, 2, Double);
  azo.bond(2, 3, Single);
  azo.label(1, "N");
  azo.label(2, "N");
  azo.draw(1);
  ASSERT_EQ(azo.state.bond_lines.size(), 2u);
  EXPECT_NEAR(azo.state.bond_lines[0].start.y, -azo.state.bond_lines[1].start.y, 1e-12);
  EXPECT_NEAR(azo.state.bond_lines[0].start.x, azo.state.bond_lines[1].start.x, 1e-12);
  EXPECT_NEAR(azo.state.bond_lines[0].end.x, azo.state.bond_lines[1].end.x, 1e-12);

  // A terminal =O with a label moves by W/2 toward the second line; the
  // shorter red/black second line splits half the first line's length from
  // the oxygen.
  DoubleBondFixture f;
  f.atom(6, {0.0, 0.0});
  f.atom(8, {1.0, 0.0});
  f.atom(6, {-0.5, 0.866});
  f.bond(0, 1, Double);
  f.bond(0, 2, Single);
  f.label(1, "O");
  f.draw(0);
  EXPECT_NEAR(f.state.labels[1]->position.y, 0.075, 1e-12);
  EXPECT_NEAR(f.state.labels[1]->position.x, 1.0, 1e-12);
  const std::vector<BondLine>& lines = f.state.bond_lines;
  ASSERT_EQ(lines.size(), 4u);
  const double first_length = std::hypot(lines[1].end.x - lines[0].start.x,
                                         lines[1].end.y - lines[0].start.y);
  EXPECT_EQ(lines[2].colour, element_colour(6));
  EXPECT_EQ(lines[3].colour, element_colour(8));
  EXPECT_NEAR(lines[3].end.x - lines[3].start.x, first_length / 2.0, 1e-9);
}

TEST(MultipleBonds, DoubleBondEndAndOffAxisNeighbour) {
  const std::vector<Point> coords{{0.0, 0.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}};
  // N straight opposite Q: offset by -W along the normal.
  EXPECT_TRUE(near(double_bond_end(coords, 2, 0, 1, 0.15, true), {0.0, -0.15}));
  // N at 90 degrees: truncated on the bisector, or the plain offset point.
  EXPECT_TRUE(near(double_bond_end(coords, 3, 0, 1, 0.15, true), {0.15, 0.15}));
  EXPECT_TRUE(near(double_bond_end(coords, 3, 0, 1, 0.15, false), {0.0, 0.15}));

  DoubleBondFixture f;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.atom(6, {-1.0, 0.0});
  f.atom(6, {0.0, 1.0});
  f.bond(0, 1, Double);
  f.bond(0, 2, Single);  // colinear with 0-1
  f.bond(0, 3, Single);
  EXPECT_EQ(off_axis_neighbour(f.bonds, f.state.atom_coords, 0, 1), 3u);
  EXPECT_EQ(off_axis_neighbour(f.bonds, f.state.atom_coords, 1, 0), std::nullopt);
}

}  // namespace
}  // namespace tarvex::draw
