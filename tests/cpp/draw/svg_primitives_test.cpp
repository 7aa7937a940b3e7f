/*
 * Checks the SVG text that the drawing primitives append to a string, from single numbers and
 * colours up to bond lines, wedges, arrows, radical dots and text characters. The expected strings
 * further down rest on the rounding and hex rules that the first test pins. Short outputs are
 * compared whole, so a changed space or attribute order fails, while longer ones are searched or
 * have their path elements counted. The writers add to what the string already holds, so a test
 * clears its string or takes a new one before it looks at an unrelated output.
 */
#include "draw/svg_primitives.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tarvex::draw {
namespace {

// Matches do not overlap, because the search resumes after the whole needle: "aaaa" holds "aa"
// twice. The needle must not be empty, or the search would find the same position for ever.
std::size_t count_of(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

TEST(SvgPrimitives, ColoursAndNumbers) {
  EXPECT_EQ(colour_to_hex({1.0, 0.0, 0.0, 1.0}), "#FF0000");
  // 0.5 * 255 = 127.5 gives 7F, so the fraction is dropped and not rounded up to 80.
  EXPECT_EQ(colour_to_hex({1.0, 0.0, 0.0, 0.5}), "#FF00007F");
  // An alpha this near to 1 counts as opaque, and the fourth hex pair is left out.
  EXPECT_EQ(colour_to_hex({1.0, 0.0, 0.0, 0.9995}), "#FF0000");
  // Channels are clamped, 2.0 to FF and -1.0 to 00, and NaN also ends as 00.
  EXPECT_EQ(colour_to_hex({2.0, -1.0, std::nan(""), 1.0}), "#FF0000");
  // 0.802 * 255 = 204.51 must give CC (204); rounding up would give CD.
  EXPECT_EQ(colour_to_hex({0.0, 0.802, 0.0, 1.0}), "#00CC00");
  // Rounding works on the exact binary value, with ties going to the even digit. 0.25 and 65535.25
  // are true ties and end in 2; 0.35 is stored just below its decimal value and gives 0.3, while
  // 0.05 is stored just above and gives 0.1. The sign outlives rounding to zero, as -0.04 shows,
  // and a carry may add a digit, as in 99.96.
  const std::pair<double, const char*> tenths[] = {
      {0.25, "0.2"}, {0.35, "0.3"}, {12.0, "12.0"}, {-0.04, "-0.0"}, {0.05, "0.1"}, {-3.96, "-4.0"},
      {-0.0, "-0.0"}, {5e-324, "0.0"}, {0.95, "0.9"}, {9.95, "9.9"}, {99.96, "100.0"},
      {123.45, "123.5"}, {-999.95, "-1000.0"}, {1000.05, "1000.0"}, {65535.25, "65535.2"},
      {999999999.94, "999999999.9"}, {999999999.96, "1000000000.0"}, {1e9, "1000000000.0"}};
  for (const auto& [value, text] : tenths) {
    std::string out;
    append_tenths(out, value);
    EXPECT_EQ(out, text) << value;
  }
  // Unlike tenths, opacities get no padding digit (1.0 is "1") and no exponent (0.0001 stays
  // plain).
  const std::pair<double, const char*> opacities[] = {
      {1.0, "1"}, {0.5, "0.5"}, {0.0001, "0.0001"}, {0.0, "0"}, {0.1, "0.1"}};
  for (const auto& [value, text] : opacities) {
    std::string out;
    append_opacity(out, value);
    EXPECT_EQ(out, text) << value;
  }
}

TEST(SvgPrimitives, BackgroundAndBondLines) {
  std::string out;
  write_background(out, {1.0, 1.0, 1.0, 1.0}, 300, 200);
  EXPECT_EQ(out,
            "<rect style='opacity:1.0;fill:#FFFFFF;stroke:none' width='300.0' height='200.0' "
            "x='0.0' y='0.0'> </rect>\n");
  out.clear();
  // Both ends name atom 3, so the class lists it once. The width stays at 2.0 in spite of the
  // factor 10, since scale_width is not set yet.
  BondLine line{.dash = {2.0, 2.0}, .start = {1.0, 2.0}, .end = {3.25, 4.0},
                .colour = {0.0, 0.0, 1.0, 1.0}, .width = 2.0, .atom1 = 3, .atom2 = 3, .bond = 5};
  write_bond_line(out, line, 10.0);
  EXPECT_EQ(out,
            "<path class='bond-5 atom-3' d='M 1.0,2.0 L 3.2,4.0' style='fill:none;fill-rule:"
            "evenodd;stroke:#0000FF;stroke-width:2.0px;stroke-linecap:butt;stroke-linejoin:miter;"
            "stroke-opacity:1;stroke-dasharray:2,2' />\n");
  out.clear();
  // Dashes are written as whole numbers held to the signed 32-bit range: NaN becomes 0, 1e12
  // becomes 2147483647, and -0.5 loses its fraction and its sign.
  line.dash = {std::nan(""), 1e12, -0.5};
  line.atom2 = kNoAtom;
  // Now the factor applies to the width: 2.0 * 10 = 20.0.
  line.scale_width = 1;
  write_bond_line(out, line, 10.0);
  EXPECT_NE(out.find("class='bond-5 atom-3' "), std::string::npos);
  EXPECT_NE(out.find("stroke-width:20.0px"), std::string::npos);
  EXPECT_NE(out.find("stroke-dasharray:0,2147483647,0' />"), std::string::npos);
  out.clear();
  line.atom2 = 4;
  write_bond_line(out, line, 1.0);
  EXPECT_NE(out.find("class='bond-5 atom-3 atom-4' "), std::string::npos);
}

// A writer keeping the last style writes the same bytes as one working each
// style out: lines in a row that change colour, width, the sign of a zero
// width, width scaling, or nothing.
TEST(SvgPrimitives, KeptBondLineStylesWriteTheSameBytes) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const BondLine first{.dash = {}, .start = {1.0, 2.0}, .end = {3.0, 4.0},
                       .colour = {0.0, 0.0, 0.0, 1.0}, .width = 2.0, .atom1 = 0, .atom2 = 1,
                       .bond = 0};
  std::vector<BondLine> lines(9, first);
  lines[2].colour = {1.0, 0.0, 0.0, 1.0};
  lines[3].colour = {-0.0, 0.0, 0.0, 1.0};
  lines[4].width = 0.0;
  // -0.0 == 0.0 holds, yet the two print differently. A kept style matched by plain comparison
  // would wrongly repeat the "0.0px" of the line before.
  lines[5].width = -0.0;
  lines[6].scale_width = 1;
  // NaN is unequal even to itself, so plain comparison can never report this colour as unchanged.
  lines[7].colour = {std::nan(""), 0.5, 0.0, 0.25};
  lines[8].width = kMax;
  lines[8].dash = {6.0, 4.0};
  std::string kept_out;
  std::string fresh_out;
  // Declared outside both loops so that it carries over from line to line, and from the last line
  // of round one to the first of round two.
  BondLineStyle kept;
  for (int round = 0; round < 2; ++round) {
    for (const BondLine& line : lines) {
      write_bond_line(kept_out, line, 3.0, &kept);
      write_bond_line(fresh_out, line, 3.0);
    }
  }
  EXPECT_EQ(kept_out, fresh_out);
  // One line of the nine has the width -0.0, and two rounds write it twice.
  EXPECT_EQ(count_of(fresh_out, "stroke-width:-0.0px"), 2u);
}

// Numbers of any size fit: the longest coordinates there are, written in
// full, with the bond and atom numbers at their widest.
TEST(SvgPrimitives, LinesOfTheLargestNumbersAreWrittenWhole) {
  constexpr double kMax = std::numeric_limits<double>::max();
  // Builds the expected text without append_tenths. The largest double has 309 digits before the
  // point, so with a sign and ".0" it takes 312 characters, which fit the buffer.
  const auto tenths = [](double value) {
    char buffer[400];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                             std::chars_format::fixed, 1).ptr);
  };
  // -3e9 lies below the signed 32-bit range, so each of the forty dashes prints as -2147483648.
  // The tiny alpha shows up as a fourth hex pair of 00, while stroke-opacity stays 1.
  const BondLine line{.dash = std::vector<double>(40, -3e9), .start = {-kMax, kMax},
                      .end = {1e300, -0.0}, .colour = {0.0, 0.0, 0.0, 1e-300}, .width = kMax,
                      .atom1 = 4294967294u, .atom2 = 1000, .bond = 18446744073709551615ull};
  // Starts with content, so the comparison also proves that the writer leaves earlier text in
  // place.
  std::string out = "<svg>";
  write_bond_line(out, line, 1.0);
  std::string dashes;
  for (int k = 0; k < 40; ++k) dashes += k == 0 ? "-2147483648" : ",-2147483648";
  EXPECT_EQ(out, "<svg><path class='bond-18446744073709551615 atom-4294967294 atom-1000' d='M " +
                     tenths(-kMax) + "," + tenths(kMax) + " L " + tenths(1e300) +
                     ",-0.0' style='fill:none;fill-rule:evenodd;stroke:#00000000;stroke-width:" +
                     tenths(kMax) +
                     "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:1;"
                     "stroke-dasharray:" + dashes + "' />\n");
  out.clear();
  write_shape_path(out, DrawShape{.atom1 = 0, .atom2 = std::nullopt, .bond = std::nullopt,
                                  .points = std::vector<Point>(50, Point{-kMax, -kMax}),
                                  .colour = {0.0, 0.0, 0.0, 5e-324}, .width = 1.0, .filled = 1},
                   1.0);
  // 50 points with two equal coordinates make 100 matches.
  EXPECT_EQ(count_of(out, tenths(-kMax)), 100u);
  EXPECT_TRUE(out.ends_with(";' />\n"));
}

// The tip comes first, then the two corners of the wide end at x = 30, so the axis is 30 long.
// Begin is black and end is red, which lets the tests tell the two parts apart by colour.
WedgeShape sample_wedge(bool hashed, bool branched) {
  return WedgeShape{.points = {{0.0, 0.0}, {30.0, -3.0}, {30.0, 3.0}},
                    .begin_colour = {0.0, 0.0, 0.0, 1.0},
                    .end_colour = {1.0, 0.0, 0.0, 1.0},
                    .width = 2.0,
                    .begin_atom = 1,
                    .end_atom = 2,
                    .bond = 0,
                    .hashed = static_cast<std::uint8_t>(hashed),
                    .end_branched = static_cast<std::uint8_t>(branched)};
}

TEST(SvgPrimitives, HashedWedgesAreLinesAcrossTheTriangle) {
  std::string plain;
  write_wedge(plain, sample_wedge(true, false));
  EXPECT_EQ(count_of(plain, "<path "), 7u);  // round(30 / 4.5)
  // Seven lines do not split evenly; the odd one takes the end colour.
  EXPECT_EQ(count_of(plain, "stroke:#000000"), 3u);
  EXPECT_EQ(count_of(plain, "stroke:#FF0000"), 4u);
  EXPECT_EQ(count_of(plain, "class='bond-0 atom-1 atom-2' "), 7u);
  EXPECT_NE(plain.find("d='M 30.0,-3.0 L 30.0,3.0'"), std::string::npos);  // the last at the wide end
  std::string branched;
  write_wedge(branched, sample_wedge(true, true));
  // A branched end drops the line lying on the wide end, so 7 - 1 = 6 remain.
  EXPECT_EQ(count_of(branched, "<path "), 6u);
  EXPECT_EQ(branched.find("M 30.0,-3.0"), std::string::npos);

  WedgeShape short_wedge = sample_wedge(true, false);
  // The axis is now 1 long, and round(1 / 4.5) = 0 has to be raised to the minimum.
  short_wedge.points = {{0.0, 0.0}, {1.0, -0.5}, {1.0, 0.5}};
  std::string few;
  write_wedge(few, short_wedge);
  EXPECT_EQ(count_of(few, "<path "), 3u);  // never fewer than three
  // A tip on its wide end cannot be drawn and is skipped.
  WedgeShape degenerate = sample_wedge(true, true);
  degenerate.points = {{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}};
  std::string none;
  write_wedge(none, degenerate);
  EXPECT_TRUE(none.empty());
}

TEST(SvgPrimitives, SolidWedgesByPointCount) {
  WedgeShape wedge = sample_wedge(false, false);
  std::string three;
  write_wedge(three, wedge);
  // Three points make one closed triangle in the begin colour alone. Its outline is 1.0px although
  // the wedge width is 2.0.
  EXPECT_EQ(three,
            "<path class='bond-0 atom-1 atom-2' d='M 0.0,0.0 L 30.0,-3.0 L 30.0,3.0 Z' "
            "style='fill:#000000;fill-rule:evenodd;fill-opacity:1;stroke:#000000;stroke-width:1."
            "0px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:"
            "1;' />\n");
  // Nine points give two paths, one of them filled with the end colour. Only counts are checked,
  // so the six added points may coincide.
  wedge.points.resize(9, Point{5.0, 5.0});
  std::string nine;
  write_wedge(nine, wedge);
  EXPECT_EQ(count_of(nine, "<path "), 2u);
  EXPECT_EQ(count_of(nine, "fill:#FF0000"), 1u);
  // Shrinking keeps the first six points. Three joins fit a single four-point outline; two
  // triangles would have four.
  wedge.points.resize(6);
  std::string six;
  write_wedge(six, wedge);
  EXPECT_EQ(count_of(six, " L "), 3u);
  // The writer draws nothing for twelve points.
  wedge.points.resize(12);
  std::string twelve;
  write_wedge(twelve, wedge);
  EXPECT_TRUE(twelve.empty());
}

TEST(SvgPrimitives, ArrowsHaveAShaftAndAHead) {
  const DativeArrow arrow{.start = {0.0, 0.0}, .end = {10.0, 0.0}, .colour = {0.0, 0.0, 1.0, 1.0},
                          .width = 2.0, .head_fraction = 0.2, .head_angle = std::numbers::pi / 6,
                          .atom1 = 0, .atom2 = 1, .bond = 4};
  std::string out;
  write_arrow(out, arrow, 1.0);
  EXPECT_EQ(count_of(out, "<path class='bond-4 atom-0 atom-1' "), 2u);
  // The tip moves back by width / (2 sin 30°) = 2.
  EXPECT_NE(out.find("d='M 0.0,0.0 L 8.0,0.0' "), std::string::npos);
  // The head's outline runs through the same moved tip, so shaft and head meet at 8.0.
  EXPECT_NE(out.find(" L 8.0,0.0 L "), std::string::npos);
  DativeArrow flat = arrow;
  // sin 0 is 0, so the pull-back formula has no usable result. The tip must stay at 10 and the
  // head shrink onto it.
  flat.head_angle = 0.0;
  std::string headless;
  write_arrow(headless, flat, 1.0);
  EXPECT_NE(headless.find("d='M 10.0,0.0 L 10.0,0.0 L 10.0,0.0 Z'"), std::string::npos);
}

TEST(SvgPrimitives, ShapesAndRadicalDots) {
  std::string out;
  write_shape_path(out, DrawShape{}, 1.0);
  EXPECT_TRUE(out.empty());
  DrawShape point;
  point.atom1 = 2;
  point.points = {{1.0, 1.0}};
  point.width = 2.0;
  point.scale_width = 1;
  // One point still gives a path, with a lone move command, and the width scales to 2.0 * 3 = 6.0.
  write_shape_path(out, point, 3.0);
  EXPECT_EQ(out,
            "<path class='atom-2' d='M 1.0,1.0' style='fill:none;stroke:#000000;stroke-width:6."
            "0px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:"
            "1;' />\n");
  out.clear();
  DrawShape line;
  line.atom1 = 2;
  line.bond = 7;
  line.points = {{0, 0}, {1, 1}};
  // When both are set, the bond wins and the atom is not named in the class.
  write_shape_path(out, line, 1.0);
  EXPECT_TRUE(out.starts_with("<path class='bond-7' d='M 0.0,0.0 L 1.0,1.0' "));
  out.clear();
  // With neither set, the class attribute disappears altogether.
  line.atom1.reset();
  line.bond.reset();
  write_shape_path(out, line, 1.0);
  EXPECT_TRUE(out.starts_with("<path d='M 0.0,0.0"));

  RadicalMark mark;
  mark.atom = 3;
  mark.count = 3;
  mark.side = LabelOrientation::E;
  mark.box.trans = {10.0, 20.0};
  mark.box.width = 1.0;
  mark.box.height = 10.0;
  std::string dots;
  write_radical(dots, mark, 0.15 * 10, 10.0);  // r = 3
  EXPECT_EQ(count_of(dots, "<path class='atom-3' "), 3u);
  EXPECT_EQ(count_of(dots, " Z' style='fill:#000000"), 3u);
  // Stacked along y: 20 - 6 + 3, 20 + 6 - 3, 20; the last point is the centre.
  EXPECT_NE(dots.find(" L 10.0,17.0 Z'"), std::string::npos);
  EXPECT_NE(dots.find(" L 10.0,23.0 Z'"), std::string::npos);
  EXPECT_NE(dots.find(" L 10.0,20.0 Z'"), std::string::npos);
  // A dot is one move and 74 line steps, the step to its centre included, so three dots hold 222.
  EXPECT_EQ(count_of(dots, " L "), 3u * 74);
  // A count of five draws no dots at all.
  mark.count = 5;
  std::string no_dots;
  write_radical(no_dots, mark, 0.15, 1.0);
  EXPECT_TRUE(no_dots.empty());
}

TEST(SvgPrimitives, TextCharactersAreEscapedAndSized) {
  std::vector<StringRect> rects(2);
  rects[0].ch = '<';
  rects[1].ch = '2';
  rects[1].draw_mode = TextDrawMode::Subscript;
  rects[1].trans = {5.0, 1.0};
  rects[1].rect_corr = -2.0;
  std::string out;
  write_text_chars(out, rects, {10.0, 10.0}, {1.0, 0.0, 0.0, 1.0}, 20.0, "atom-1");
  // The second x is the draw point plus the character's own offset, 10 + 5 = 15. The subscript
  // shrinks from 20px to a whole 13px.
  EXPECT_EQ(out,
            "<text x='10.0' y='10.0' class='atom-1' style='font-size:20px;font-style:normal;"
            "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;text-anchor:"
            "start;fill:#FF0000' >&lt;</text>\n"
            "<text x='15.0' y='11.0' class='atom-1' style='font-size:13px;font-style:normal;"
            "font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-serif;text-anchor:"
            "start;fill:#FF0000' >2</text>\n");
  const char specials[] = {'"', '&', '\'', '>'};
  for (const char c : specials) {
    std::vector<StringRect> one(1);
    one[0].ch = static_cast<std::uint8_t>(c);
    std::string text;
    // An infinite size is capped at the largest unsigned 32-bit number, and an empty class name
    // leaves the attribute out.
    write_text_chars(text, one, {0, 0}, {}, std::numeric_limits<double>::infinity(), "");
    EXPECT_EQ(text.find(" class="), std::string::npos);
    EXPECT_NE(text.find("font-size:4294967295px"), std::string::npos);
    EXPECT_NE(text.find(">&"), std::string::npos) << c;
  }
}

}  // namespace
}  // namespace tarvex::draw
