/*
 * These tests cover the drawing model's building blocks: colours, the initial state, neighbour and
 * degree queries, line recording, overlap checks and the debug switches. Most call a single
 * function on hand-made rows or boxes whose answer can be worked out by eye. The tests of line
 * recording and note clashes instead change one state step by step, so each expected count or
 * score builds on the steps before it. The switch tests go through the process environment, and
 * clear their variables afterwards so that later tests do not inherit them.
 */
#include "draw/drawing_model.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "draw/draw_test_support.hpp"

namespace tarvex::draw {
namespace {

model::Bond model_bond(std::uint64_t id, std::uint64_t begin, std::uint64_t end,
                       model::BondOrder order) {
  model::Bond bond;
  bond.id = model::BondId(id);
  bond.begin = model::AtomId(begin);
  bond.end = model::AtomId(end);
  bond.order = order;
  return bond;
}

// A rect whose box is centred on its anchor.
StringRect centred_rect(double width, double height) {
  StringRect rect;
  rect.width = width;
  rect.height = height;
  return rect;
}

TEST(DrawingModel, PaletteColours) {
  const DrawColour black{0.0, 0.0, 0.0, 1.0};
  EXPECT_EQ(element_colour(6), black);
  // Hydrogen and element 92 share carbon's black, whereas 0 and 201 have colours of their own.
  EXPECT_EQ(element_colour(1), black);
  EXPECT_EQ(element_colour(92), black);
  EXPECT_EQ(element_colour(0), (DrawColour{0.1, 0.1, 0.1, 1.0}));
  EXPECT_EQ(element_colour(8), (DrawColour{1.0, 0.0, 0.0, 1.0}));
  EXPECT_EQ(element_colour(17), (DrawColour{0.0, 0.802, 0.0, 1.0}));
  EXPECT_EQ(element_colour(201), (DrawColour{0.68, 0.85, 0.9, 1.0}));
}

TEST(DrawingModel, InitialStateFitsTheCanvasInsideItsPadding) {
  const DrawingState state = make_drawing_state(300.0, 200.0);
  // The drawing area is nine tenths of the canvas each way: 300 * 0.9 = 270 and 200 * 0.9 = 180.
  // The molecule height starts out equal to the drawing height.
  EXPECT_DOUBLE_EQ(state.draw_width, 270.0);
  EXPECT_DOUBLE_EQ(state.draw_height, 180.0);
  EXPECT_DOUBLE_EQ(state.mol_height, 180.0);
  EXPECT_EQ(state.line_width, 2.0);
  EXPECT_EQ(state.close_contact_dist, 3);
  EXPECT_EQ(state.draw_annotations, 1);
  EXPECT_EQ(state.split_halves, 0);
}

TEST(DrawingModel, StraightThroughAtom) {
  using enum model::BondOrder;
  // O=C=O on a line; C=C-C on a line; C-C-C bent.
  const std::vector<Point> line{{-1.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
  const std::vector<Point> bent{{-1.0, 0.0}, {0.0, 0.0}, {0.5, 0.8}};
  const std::vector<model::Bond> cumulated{model_bond(0, 0, 1, Double), model_bond(1, 1, 2, Double)};
  const std::vector<model::Bond> mixed{model_bond(0, 0, 1, Double), model_bond(1, 1, 2, Single)};
  // The second bond is stored as 2 to 1, so the neighbour has to be taken from whichever end is
  // not the atom asked about.
  const std::vector<model::Bond> single{model_bond(0, 0, 1, Single), model_bond(1, 2, 1, Single)};
  EXPECT_TRUE(straight_through_atom(cumulated, line, 1));
  // Being in line is not enough: with one double and one single bond the atom does not count as
  // straight.
  EXPECT_FALSE(straight_through_atom(mixed, line, 1));
  EXPECT_TRUE(straight_through_atom(single, line, 1));
  EXPECT_FALSE(straight_through_atom(single, bent, 1));
  EXPECT_FALSE(straight_through_atom(single, line, 0));  // one bond only
  const std::vector<Point> stacked{{0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
  // A neighbour at the same point gives a direction of zero length, and the answer must then be
  // no.
  EXPECT_FALSE(straight_through_atom(single, stacked, 1));  // a neighbour on the atom
}

TEST(DrawingModel, NthOtherNeighbourSkipsEveryExcludedEnd) {
  using enum model::BondOrder;
  // Atom 1 bonded to 0 twice (a parallel bond row), to 2 and to 3.
  const std::vector<model::Bond> bonds{model_bond(0, 0, 1, Single), model_bond(1, 1, 2, Single),
                                       model_bond(2, 1, 0, Single), model_bond(3, 3, 1, Single)};
  // Neighbours of atom 1 come in row order as 0, 2, 0, 3. Leaving out 0 gives 2, 3 and then
  // nothing. Leaving out 9, which is no neighbour, keeps all four, so index 2 is the second 0.
  EXPECT_EQ(nth_other_neighbour(bonds, 1, 0, 0), 2u);
  EXPECT_EQ(nth_other_neighbour(bonds, 1, 0, 1), 3u);
  EXPECT_EQ(nth_other_neighbour(bonds, 1, 0, 2), std::nullopt);
  EXPECT_EQ(nth_other_neighbour(bonds, 1, 9, 2), 0u);
  // Both parallel rows count towards the degree.
  EXPECT_EQ(atom_degree(bonds, 1), 4u);
  EXPECT_EQ(atom_degree(bonds, 5), 0u);
}

TEST(DrawingModel, BondLinesSplitAtTheMidpointWhenColoursDiffer) {
  DrawingState state = make_drawing_state(100.0, 100.0);
  const DrawColour black = element_colour(6);
  const DrawColour red = element_colour(8);
  // The colours differ, so the line from 0 to 2 is cut at x = 1. Both halves can be joined, and
  // that list holds positions in the line vector, not bond numbers.
  new_bond_line_with_metadata(state, {0.0, 0.0}, {2.0, 0.0}, black, red, 0, 1, 7, {});
  ASSERT_EQ(state.bond_lines.size(), 2u);
  EXPECT_EQ(state.bond_lines[0].end, (Point{1.0, 0.0}));
  EXPECT_EQ(state.bond_lines[1].start, (Point{1.0, 0.0}));
  EXPECT_EQ(state.bond_lines[0].colour, black);
  EXPECT_EQ(state.bond_lines[1].colour, red);
  EXPECT_EQ(state.bond_lines[1].atom2, 1u);
  EXPECT_EQ(state.joinable_lines, (std::vector<std::size_t>{0, 1}));
  ASSERT_EQ(state.draw_order.size(), 2u);
  EXPECT_EQ(state.draw_order[1].index, 1u);

  const std::vector<double> dash{2.0, 2.0};
  new_bond_line_with_metadata(state, {0.0, 0.0}, {0.0, 1.0}, black, black, 2, 3, 8, dash);
  EXPECT_EQ(state.bond_lines.size(), 3u);
  EXPECT_EQ(state.joinable_lines.size(), 2u);  // dashed lines are not joined
  EXPECT_EQ(state.bond_lines[2].dash, dash);
  EXPECT_EQ(state.bond_lines[2].width, 2.0);

  // With this switch on, a line is halved even when its colours agree. Each half then names just
  // its own atom first and leaves the second unset, whereas the colour split above keeps the
  // second atom.
  state.split_halves = 1;
  new_bond_line_with_metadata(state, {0.0, 0.0}, {0.0, 1.0}, black, black, 4, 5, 9, {});
  ASSERT_EQ(state.bond_lines.size(), 5u);
  EXPECT_EQ(state.bond_lines[3].atom1, 4u);
  EXPECT_EQ(state.bond_lines[3].atom2, kNoAtom);
  EXPECT_EQ(state.bond_lines[4].atom1, 5u);
  EXPECT_EQ(state.bond_lines[4].atom2, kNoAtom);
  // One entry per recorded line: 2 from the colour split, 1 dashed and 2 halves.
  EXPECT_EQ(state.draw_order.size(), 5u);
}

TEST(DrawingModel, RectsIntersectOnlyWhenACornerIsInside) {
  const StringRect wide = centred_rect(4.0, 1.0);
  const StringRect tall = centred_rect(1.0, 4.0);
  // The boxes plainly overlap, but the wide one's corners at (±2, ±0.5) and the tall one's at
  // (±0.5, ±2) all lie outside the other box, so the check says no.
  EXPECT_FALSE(rects_intersect(wide, {0.0, 0.0}, tall, {0.0, 0.0}, 0.0));  // a plus sign
  const StringRect square = centred_rect(2.0, 2.0);
  EXPECT_TRUE(rects_intersect(square, {0.0, 0.0}, square, {2.0, 2.0}, 0.0));  // one corner shared
  EXPECT_FALSE(rects_intersect(square, {0.0, 0.0}, square, {2.1, 2.0}, 0.0));
  // The corner at 1.1 misses the edge at 1 by 0.1. Growing one box by 0.05 would reach only 1.05,
  // so the padding has to count twice to close the gap.
  EXPECT_TRUE(rects_intersect(square, {0.0, 0.0}, square, {2.1, 2.0}, 0.05));
  EXPECT_TRUE(rects_intersect(centred_rect(0.5, 0.5), {0.0, 0.0}, square, {0.0, 0.0}, 0.0));
}

TEST(DrawingModel, SegmentsCrossWithBoundsIncluded) {
  // Each segment is a start point and a vector, not two points. The second one here runs from (1,
  // -1) to (1, 1) and crosses the first at (1, 0). Read as two points, the parallel case below
  // would touch (2, 0) and wrongly seem to cross.
  EXPECT_TRUE(segments_cross({0, 0}, {2, 0}, {1, -1}, {0, 2}));
  EXPECT_TRUE(segments_cross({0, 0}, {2, 0}, {2, 0}, {0, 2}));   // touching an end
  EXPECT_FALSE(segments_cross({0, 0}, {2, 0}, {0, 1}, {2, 0}));  // parallel
  EXPECT_FALSE(segments_cross({0, 0}, {2, 0}, {3, -1}, {0, 2}));
}

TEST(DrawingModel, LabelExtremesCoverEveryBox) {
  AtomLabel label;
  label.position = {10.0, 5.0};
  label.rects = {centred_rect(2.0, 1.0)};
  label.rects.push_back(centred_rect(1.0, 1.0));
  label.rects.back().trans = {3.0, 0.0};
  // The bounds start at opposite extremes so that the first box sets them, and the function only
  // ever widens them. That lets several labels share one set.
  double x_min = kFarMinimum, x_max = -kFarMinimum, y_min = kFarMinimum, y_max = -kFarMinimum;
  label_extremes(label, x_min, x_max, y_min, y_max);
  EXPECT_DOUBLE_EQ(x_min, 9.0);
  // The second box is centred at 10 + 3 = 13 and reaches half a unit further, to 13.5.
  EXPECT_DOUBLE_EQ(x_max, 13.5);
  EXPECT_DOUBLE_EQ(y_min, 4.5);
  EXPECT_DOUBLE_EQ(y_max, 5.5);
  label.rects.clear();
  label_extremes(label, x_min, x_max, y_min, y_max);
  // A label without boxes must leave the bounds alone, so the 9 from before survives.
  EXPECT_DOUBLE_EQ(x_min, 9.0);
}

TEST(DrawingModel, NoteClashScoresTheFirstObstacleKind) {
  DrawingState state = make_drawing_state(100.0, 100.0);
  // Atoms 0 and 1 lie on either side of the note, but with no line or double bond recorded between
  // them there is nothing to hit.
  state.atom_coords = {{-1.0, 0.0}, {1.0, 0.0}, {5.0, 5.0}, {7.0, 5.0}};
  DrawAnnotation note;
  note.rects = {centred_rect(0.5, 0.5)};
  note.position = {0.0, 0.0};
  EXPECT_EQ(note_clashes(state, note), 0);
  state.labels.resize(4);
  state.labels[2] = AtomLabel{};
  state.labels[2]->rects = {centred_rect(1.0, 1.0)};
  state.labels[2]->position = {0.2, 0.2};
  EXPECT_EQ(note_clashes(state, note), 2);
  state.annotations.push_back(note);
  // The note now collides with its own copy as well, which alone scores 3 below, but the label's 2
  // is found first.
  EXPECT_EQ(note_clashes(state, note), 2);
  state.labels[2].reset();
  EXPECT_EQ(note_clashes(state, note), 3);
  BondLine crossing;
  crossing.start = {0.0, -1.0};
  crossing.end = {0.0, 1.0};
  crossing.width = 2.0;
  state.bond_lines.push_back(crossing);
  // The bond line's 1 in turn takes precedence over the annotation, which is still in the state.
  EXPECT_EQ(note_clashes(state, note), 1);
  state.bond_lines.clear();
  state.annotations.clear();
  // A recorded double bond pair counts as an obstacle along the line between its atoms, even with
  // no bond line left in the state.
  state.double_bond_pairs.push_back({0, 1});
  EXPECT_EQ(note_clashes(state, note), 1);
  note.position = {6.0, 6.0};
  EXPECT_EQ(note_clashes(state, note), 0);
}

TEST(DrawingModel, DebugSwitchesParseUnsignedDecimals) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // A leading plus is accepted, but a minus, a bare plus, empty text or trailing letters are not.
  // The last two rows sit on either side of the largest 64-bit value, so overflow gives no value
  // instead of wrapping round.
  const Case cases[] = {{"3", 3},       {"+3", 3},     {"-3", std::nullopt}, {"3a", std::nullopt},
                        {"", std::nullopt}, {"+", std::nullopt},
                        {"18446744073709551615", 18446744073709551615ULL},
                        {"18446744073709551616", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parse_debug_unsigned(c.text), c.value) << c.text;
  ::setenv("NIVLAR_DEBUG_BOND", "+3", 1);
  // No scope is alive here, so each query reads the environment again and sees the change at once.
  EXPECT_EQ(debug_bond_index(), 3u);
  ::setenv("NIVLAR_DEBUG_BOND", "3a", 1);
  EXPECT_EQ(debug_bond_index(), std::nullopt);
  ::unsetenv("NIVLAR_DEBUG_BOND");
  EXPECT_EQ(debug_bond_index(), std::nullopt);
  ::setenv("TARVEX_DEBUG_SVG_ROW", "58", 1);
  EXPECT_TRUE(debug_svg_row_enabled(58));
  EXPECT_FALSE(debug_svg_row_enabled(123));
  ::unsetenv("TARVEX_DEBUG_SVG_ROW");
  EXPECT_FALSE(debug_svg_row_enabled(58));
}

// Counted degrees answer only for the bond rows they were counted from, a
// bond from an atom to itself counting once, as the scan counts it.
TEST(DrawingModel, CountedDegreesAgreeWithTheScan) {
  fixtures::BondFixture f;
  for (int k = 0; k < 5; ++k) f.atom(6, {static_cast<double>(k), 0.0});
  f.bond(0, 1, model::BondOrder::Single);
  f.bond(1, 2, model::BondOrder::Double);
  f.bond(1, 3, model::BondOrder::Single);
  f.bond(3, 3, model::BondOrder::Single);
  // This is a separate vector holding the first row alone. Atom 1 has degree 1 in it but 3 in the
  // full rows, so using the stored counts for it would show up.
  const std::vector<model::Bond> other(f.bonds.begin(), f.bonds.begin() + 1);
  count_bond_degrees(f.state, f.bonds);
  for (std::uint32_t atom = 0; atom < 5; ++atom) {
    EXPECT_EQ(atom_degree(f.state, f.bonds, atom), atom_degree(f.bonds, atom)) << atom;
    EXPECT_EQ(atom_degree(f.state, other, atom), atom_degree(other, atom)) << atom;
  }
  EXPECT_EQ(atom_degree(f.state, f.bonds, 1), 3u);
  // Atom 3 has the bond to atom 1 and the bond to itself, which counts once: 1 + 1 = 2.
  EXPECT_EQ(atom_degree(f.state, f.bonds, 3), 2u);
  f.bonds.push_back(f.bonds[0]);  // the rows move: the counts must not answer
  forget_bond_degrees(f.state);
  // The copied first row gives atom 0 a second bond. Counts kept from before would still say 1.
  EXPECT_EQ(atom_degree(f.state, f.bonds, 0), 2u);
}

// A drawing reads the switches when it begins: changes made while it runs
// wait for the next drawing, and the environment is read again once it ends.
TEST(DrawingModel, DebugSwitchScopeKeepsTheValuesItBeganWith) {
  ::setenv("TARVEX_DEBUG_SVG_ROW", "58", 1);
  ::setenv("NIVLAR_DEBUG_BOND", "7", 1);
  {
    const DebugSwitchScope outer;
    ::unsetenv("TARVEX_DEBUG_SVG_ROW");
    ::setenv("NIVLAR_DEBUG_BOND", "9", 1);
    EXPECT_TRUE(debug_svg_row_enabled(58));
    EXPECT_EQ(debug_bond_index(), 7u);
    {
      // An inner scope takes a fresh reading of the environment and hides the outer one while it
      // lives. When it ends, the outer scope's values of 58 and 7 apply again.
      const DebugSwitchScope inner;
      EXPECT_FALSE(debug_svg_row_enabled(58));
      EXPECT_EQ(debug_bond_index(), 9u);
    }
    EXPECT_TRUE(debug_svg_row_enabled(58));
    EXPECT_EQ(debug_bond_index(), 7u);
  }
  // With both scopes gone, the changes made inside them finally show: the row switch is unset and
  // the bond index is 9.
  EXPECT_FALSE(debug_svg_row_enabled(58));
  EXPECT_EQ(debug_bond_index(), 9u);
  ::unsetenv("NIVLAR_DEBUG_BOND");
  EXPECT_EQ(debug_bond_index(), std::nullopt);
}

}  // namespace
}  // namespace tarvex::draw
