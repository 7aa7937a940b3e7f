/*
 * These tests check how a whole bond pass turns atoms and bonds into drawing primitives. Each one
 * builds a small molecule in a fixture, runs the pass over it and then reads the shared drawing
 * state: lines, arrows, wedges, the draw order and the mean bond length. The molecule has to be
 * complete before the draw, because the results are read straight from what the pass left in the
 * state.
 */
#include "draw/bond_drawing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "draw/draw_test_support.hpp"

namespace tarvex::draw {
namespace {

struct BondPassFixture : fixtures::BondFixture {
  // The atom and bond rows are read at the call, so a test may still change a row, such as its
  // direction, between building it and drawing.
  void draw() { draw_bonds(state, atoms, bonds, nullptr); }
};

// Two atoms one unit apart joined by a bond of the given order.
BondPassFixture pair_of(std::uint8_t first, std::uint8_t second, model::BondOrder order) {
  BondPassFixture f;
  f.atom(first, {0.0, 0.0});
  f.atom(second, {1.0, 0.0});
  f.bond(0, 1, order);
  return f;
}

TEST(BondPass, EmptyAndCoincidentBondsDrawNothing) {
  BondPassFixture none;
  none.atom(6, {0.0, 0.0});
  // A stale value is planted here so that the zero expected below proves the pass resets the mean
  // when there are no bonds.
  none.state.mean_bond_length = 5.0;
  DrawShape kept;
  kept.points = {{1.0, 1.0}};
  none.state.shapes.push_back(kept);
  none.draw();
  EXPECT_EQ(none.state.mean_bond_length, 0.0);
  EXPECT_TRUE(none.state.draw_order.empty());
  EXPECT_EQ(none.state.shapes.size(), 1u);  // shapes survive the pass

  BondPassFixture close;
  close.atom(6, {0.0, 0.0});
  // At 0.005 apart the bond is too short to yield a line, yet its length still goes into the mean.
  close.atom(6, {0.005, 0.0});
  close.bond(0, 1, model::BondOrder::Single);
  close.draw();
  EXPECT_TRUE(close.state.bond_lines.empty());
  EXPECT_TRUE(close.state.draw_order.empty());
  EXPECT_DOUBLE_EQ(close.state.mean_bond_length, 0.005);
}

TEST(BondPass, PrimitivesByOrder) {
  using enum model::BondOrder;
  struct Case {
    std::uint8_t first;
    std::uint8_t second;
    model::BondOrder order;
    std::size_t lines;
    std::size_t arrows;
    std::size_t joinable;
  };
  // Carbon to oxygen shows the colour rule: a single bond is split into two lines because the end
  // colours differ, while an unspecified one stays one line. The aromatic row has two lines but
  // only one that can be joined.
  const Case cases[] = {
      {6, 6, Single, 1, 0, 1},   {6, 8, Single, 2, 0, 2},     {6, 8, Unspecified, 1, 0, 0},
      {6, 6, Hydrogen, 1, 0, 0}, {6, 6, Triple, 3, 0, 3},     {6, 6, Quadruple, 1, 0, 1},
      {6, 6, Zero, 1, 0, 1},     {7, 26, Dative, 1, 1, 1},    {6, 6, Double, 2, 0, 2},
      {6, 6, Aromatic, 2, 0, 1},
  };
  for (const Case& c : cases) {
    BondPassFixture f = pair_of(c.first, c.second, c.order);
    f.draw();
    SCOPED_TRACE(static_cast<int>(c.order));
    EXPECT_EQ(f.state.bond_lines.size(), c.lines);
    EXPECT_EQ(f.state.arrows.size(), c.arrows);
    EXPECT_EQ(f.state.joinable_lines.size(), c.joinable);
    // Every line and arrow needs its own entry in the draw order, so the sizes must add up; a
    // dative bond gives 1 + 1 = 2.
    EXPECT_EQ(f.state.draw_order.size(), c.lines + c.arrows);
    EXPECT_EQ(f.state.double_bond_pairs.size(), c.order == Double ? 1u : 0u);
  }
}

TEST(BondPass, UnspecifiedBondsAreGreyDashedAndWhole) {
  BondPassFixture f = pair_of(6, 8, model::BondOrder::Unspecified);
  f.draw();
  const BondLine& line = f.state.bond_lines[0];
  EXPECT_EQ(line.colour, (DrawColour{0.5, 0.5, 0.5, 1.0}));
  EXPECT_EQ(line.dash, (std::vector<double>{2.0, 2.0}));
  EXPECT_EQ(line.end, (Point{1.0, 0.0}));
}

TEST(BondPass, TripleBondsHaveThreeFullLines) {
  BondPassFixture f = pair_of(6, 6, model::BondOrder::Triple);
  f.draw();
  const std::vector<BondLine>& lines = f.state.bond_lines;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].start.y, 0.0);
  // The test takes the absolute value because it does not fix which side the second line falls on,
  // only that the third mirrors it.
  EXPECT_NEAR(std::abs(lines[1].start.y), 0.15, 1e-12);
  EXPECT_NEAR(lines[1].start.y, -lines[2].start.y, 1e-12);
  for (const BondLine& line : lines) EXPECT_NEAR(line.end.x - line.start.x, 1.0, 1e-12);
}

TEST(BondPass, DativeBondIsAHalfLineAndAnArrow) {
  BondPassFixture f = pair_of(7, 26, model::BondOrder::Dative);
  f.draw();
  const BondLine& half = f.state.bond_lines[0];
  EXPECT_EQ(half.colour, element_colour(7));
  // The line stops at the midpoint, (0 + 1) / 2 = 0.5, in the first atom's colour, and the arrow
  // carries on from that point in the second atom's colour.
  EXPECT_EQ(half.end, (Point{0.5, 0.0}));
  const DativeArrow& arrow = f.state.arrows[0];
  EXPECT_EQ(arrow.start, (Point{0.5, 0.0}));
  EXPECT_EQ(arrow.end, (Point{1.0, 0.0}));
  EXPECT_EQ(arrow.colour, element_colour(26));
  EXPECT_DOUBLE_EQ(arrow.head_fraction, 0.3);
  EXPECT_DOUBLE_EQ(arrow.head_angle, M_PI / 12);
  EXPECT_EQ(f.state.draw_order[1].kind, DrawKind::Arrow);
}

TEST(BondPass, WedgesAreJoinedAfterAllBonds) {
  BondPassFixture f;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.atom(6, {1.5, 0.866});
  f.bond(0, 1, model::BondOrder::Single);
  f.bonds[0].direction = model::BondDirection::BeginWedge;
  f.bond(1, 2, model::BondOrder::Single);
  f.draw();
  ASSERT_EQ(f.state.wedges.size(), 1u);
  ASSERT_EQ(f.state.bond_lines.size(), 1u);
  EXPECT_EQ(f.state.draw_order[0].kind, DrawKind::Wedge);
  const WedgeShape& w = f.state.wedges[0];
  const Point start = f.state.bond_lines[0].start;
  // The line of bond 1-2 no longer starts on the carbon but on a corner of the wedge's wide end.
  // Which corner that is depends on the side the bond leaves from, so either is accepted.
  EXPECT_TRUE(start == w.points[1] || start == w.points[2]);
  // Joining moves the line's start only; the atom's own coordinate must stay where it was.
  EXPECT_EQ(f.state.atom_coords[1], (Point{1.0, 0.0}));
}

}  // namespace
}  // namespace tarvex::draw
