/*
 * These tests call the bond end and wedge geometry functions one at a time, without the bond pass
 * around them. Each sets the mean bond length by hand, since nothing else here computes it, and
 * places atoms where the expected points can be worked out on paper. Wedges and lines pile up in
 * the shared state in call order, so a second draw is read at index 1. Joining comes last, because
 * it works on wedges and lines that are already recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw/bond_ends.hpp"
#include "draw/label_text.hpp"
#include "draw/wedge_geometry.hpp"
#include "draw/draw_test_support.hpp"

namespace tarvex::draw {
namespace {

using WedgeFixture = fixtures::BondFixture;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The point on segment a-b nearest p lies within tolerance of p.
bool on_segment(Point p, Point a, Point b) {
  const Point d{b.x - a.x, b.y - a.y};
  // This is the position of p's projection along the segment, 0 at a and 1 at b. For a = (0, 0), b
  // = (1, 0) and p = (0.5, 0) it is 0.5. The two ends must differ, or the division is by zero. The
  // small slack on both limits lets a point that sits on an end pass despite rounding.
  const double t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (d.x * d.x + d.y * d.y);
  return t >= -1e-9 && t <= 1 + 1e-9 && distance(p, {a.x + t * d.x, a.y + t * d.y}) < 1e-9;
}

TEST(BondEnds, BondsStopAtLabelCharacters) {
  WedgeFixture f;
  f.state.mean_bond_length = 1.0;
  f.atom(6, {0.0, 0.0});
  f.atom(8, {1.5, 0.0});
  // Neither atom has a label yet, so both ends come back as the plain atom positions.
  auto [b, e] = adjust_bond_ends_for_labels(f.state, 0, 1);
  EXPECT_EQ(b, (Point{0.0, 0.0}));
  EXPECT_EQ(e, (Point{1.5, 0.0}));

  f.label(1, "OH");
  // The tie assigns into the two names bound above, so each later check sees the result of the
  // latest call.
  std::tie(b, e) = adjust_bond_ends_for_labels(f.state, 0, 1);
  EXPECT_EQ(b, (Point{0.0, 0.0}));
  // Cut at the left edge of the O, padded by 0.033.
  const Box o = rect_box(f.state.labels[1]->rects[0], {1.5, 0.0});
  EXPECT_NEAR(e.x, o.centre.x - o.half_width - 0.033, 1e-12);
  EXPECT_NEAR(e.y, 0.0, 1e-12);

  // Both labelled: the end is cut against the shortened begin.
  f.label(0, "N");
  std::tie(b, e) = adjust_bond_ends_for_labels(f.state, 0, 1);
  const Box n = rect_box(f.state.labels[0]->rects[0], {0.0, 0.0});
  EXPECT_NEAR(b.x, n.centre.x + n.half_width + 0.033, 1e-12);
  EXPECT_NEAR(e.x, o.centre.x - o.half_width - 0.033, 1e-12);

  // A bond that never leaves the label's rectangle keeps its end.
  f.state.atom_coords[0] = {1.51, 0.0};
  // With the first label gone, only the one on atom 1 can cut. The bond now runs from 1.51 to 1.5,
  // inside that label's rectangle, so there is no edge crossing to cut at.
  f.state.labels[0].reset();
  std::tie(b, e) = adjust_bond_ends_for_labels(f.state, 0, 1);
  EXPECT_EQ(e, (Point{1.5, 0.0}));
}

TEST(WedgeGeometry, TerminalWedgeIsOneTriangleOfTheOffsetWidth) {
  WedgeFixture f;
  f.state.mean_bond_length = 1.0;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.bond(0, 1, model::BondOrder::Single, model::BondDirection::BeginWedge);
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  ASSERT_EQ(f.state.wedges.size(), 1u);
  const WedgeShape& w = f.state.wedges[0];
  ASSERT_EQ(w.points.size(), 3u);
  EXPECT_EQ(w.points[0], (Point{0.0, 0.0}));
  // The wide end spans 0.15 for a mean bond length of 1.0, and the first point is the narrow tip
  // on the begin atom.
  EXPECT_NEAR(distance(w.points[1], w.points[2]), 0.15, 1e-12);
  // The outline does not simply copy the state's line width: the starting width of 2.0 gives 1.0
  // here, while 0.5 below is used as it is.
  EXPECT_EQ(w.width, 1.0);
  EXPECT_EQ(w.end_branched, 0);
  EXPECT_EQ(w.hashed, 0);
  ASSERT_EQ(f.state.draw_order.size(), 1u);
  EXPECT_EQ(f.state.draw_order[0].kind, DrawKind::Wedge);

  f.state.line_width = 0.5;
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  EXPECT_EQ(f.state.wedges[1].width, 0.5);
}

TEST(WedgeGeometry, TwoColouredWedgeSplitsAtTheMidpoints) {
  WedgeFixture f;
  f.state.mean_bond_length = 1.0;
  f.atom(6, {0.0, 0.0});
  f.atom(8, {1.0, 0.0});
  f.bond(0, 1, model::BondOrder::Single, model::BondDirection::BeginWedge);
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  const WedgeShape& w = f.state.wedges[0];
  // One colour needs three points; two colours need nine, so code that reads wedge points must go
  // by their number. The first three form the tip, which ends at x = (0 + 1) / 2.
  ASSERT_EQ(w.points.size(), 9u);
  EXPECT_EQ(w.begin_colour, element_colour(6));
  EXPECT_EQ(w.end_colour, element_colour(8));
  EXPECT_NEAR(w.points[1].x, 0.5, 1e-12);  // the tip triangle reaches the midpoints
  EXPECT_NEAR(w.points[2].x, 0.5, 1e-12);
}

TEST(WedgeGeometry, WideEndFollowsTheEndAtomsBonds) {
  // A wedge 0 -> 1 with carbon 1 bonded on to 2 and 3 at 120 degrees.
  WedgeFixture f;
  f.state.mean_bond_length = 1.0;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  // The offset (0.5, 0.866) from the carbon is one unit long at 60 degrees to the x axis, which
  // makes 120 degrees with the bond back to atom 0.
  f.atom(6, {1.5, 0.866});
  f.atom(6, {1.5, -0.866});
  f.bond(0, 1, model::BondOrder::Single, model::BondDirection::BeginWedge);
  f.bond(1, 2, model::BondOrder::Single);
  f.bond(1, 3, model::BondOrder::Single);
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  const WedgeShape& w = f.state.wedges[0];
  ASSERT_EQ(w.points.size(), 6u);
  EXPECT_EQ(w.end_branched, 1);
  EXPECT_EQ(w.points[2], (Point{1.0, 0.0}));  // the notch sits on the carbon
  const Point c = f.state.atom_coords[1];
  // The corners follow the two onward bonds, but the test leaves open which corner goes with which
  // bond.
  EXPECT_TRUE(on_segment(w.points[1], c, f.state.atom_coords[2]) ||
              on_segment(w.points[1], c, f.state.atom_coords[3]));
  EXPECT_TRUE(on_segment(w.points[5], c, f.state.atom_coords[2]) ||
              on_segment(w.points[5], c, f.state.atom_coords[3]));

  // Hashed wedges keep the plain triangle, also between two colours.
  f.bonds[0].direction = model::BondDirection::BeginDash;
  // The end colour is changed as well, to show that hashing takes precedence over the split into
  // two colours. The first wedge is still in the state, so this one is at index 1.
  f.atoms[1].atomic_number = 7;
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  EXPECT_EQ(f.state.wedges[1].points.size(), 3u);
  EXPECT_EQ(f.state.wedges[1].hashed, 1);
}

TEST(WedgeGeometry, OneFurtherBondCutsTheWideEndAndMeetsItsCorner) {
  WedgeFixture f;
  f.state.mean_bond_length = 1.0;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.atom(6, {1.5, 0.866});
  f.bond(0, 1, model::BondOrder::Single, model::BondDirection::BeginWedge);
  f.bond(1, 2, model::BondOrder::Single);
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  const WedgeShape& w = f.state.wedges[0];
  ASSERT_EQ(w.points.size(), 3u);
  const Point c = f.state.atom_coords[1];
  const Point far{1.5, 0.866};
  // This mirrors the far atom through the carbon: 2 * (1, 0) - (1.5, 0.866) = (0.5, -0.866). One
  // corner may lie on this side, so the test needs a segment reaching past the carbon.
  const Point back{0.5, -0.866};  // the bond's line extended through the carbon
  EXPECT_TRUE(on_segment(w.points[1], back, far));
  EXPECT_TRUE(on_segment(w.points[2], back, far));

  // Equal colours keep this as a single line and the empty dash makes it joinable, which the join
  // below relies on.
  new_bond_line_with_metadata(f.state, c, far, element_colour(6), element_colour(6), 1, 2, 1, {});
  join_wedge_lines(f.state, f.bonds);
  // The outer corner is the one farther from the bond's far atom. Starting the line there carries
  // it across the whole wide end.
  const Point outer =
      distance(w.points[1], far) > distance(w.points[2], far) ? w.points[1] : w.points[2];
  EXPECT_EQ(f.state.bond_lines[0].start, outer);
  EXPECT_EQ(f.state.bond_lines[0].end, far);
}

TEST(WedgeGeometry, StraightContinuationIsNotJoined) {
  WedgeFixture f;
  f.state.mean_bond_length = 1.0;
  f.atom(6, {0.0, 0.0});
  f.atom(6, {1.0, 0.0});
  f.atom(6, {2.0, 0.0});
  f.bond(0, 1, model::BondOrder::Single, model::BondDirection::BeginWedge);
  f.bond(1, 2, model::BondOrder::Single);  // stored from the wedge's end outward
  draw_wedge(f.state, f.atoms, f.bonds, 0);
  new_bond_line_with_metadata(f.state, {1.0, 0.0}, {2.0, 0.0}, element_colour(6),
                              element_colour(6), 1, 2, 1, {});
  join_wedge_lines(f.state, f.bonds);
  // The third atom lies in line with the wedge, so the line keeps its start on the carbon instead
  // of moving to a corner as in the bent case.
  EXPECT_EQ(f.state.bond_lines[0].start, (Point{1.0, 0.0}));
}

}  // namespace
}  // namespace tarvex::draw
