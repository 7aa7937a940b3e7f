/*
 * Turns drawing records, already in pixels, into SVG elements appended to a string. The put
 * helpers write at a raw pointer and return the new end, without checking for room. The write
 * functions therefore add up an upper bound for a whole element and let append_written reserve it
 * once. Any text added to an element must also be counted in its bound. Pieces go out strictly
 * left to right, since some helpers leave a spare byte behind the returned end for the next piece
 * to cover.
 */
#include "draw/svg_primitives.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace tarvex::draw {
namespace {

using namespace std::string_view_literals;

// The longest text of one number: a double of the largest magnitude with
// one digit after the point.
constexpr std::size_t kNumberChars = 400;

// The longest text of an opacity: the shortest fixed-point form of a double
// (a denormal has some 330 digits).
constexpr std::size_t kOpacityChars = 400;

// Checks no capacity: the bound given to append_written, or the size of a local buffer, must
// already cover the text.
char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Appends what `write` puts from the pointer it is given, at most `bound`
// characters, straight into the buffer's free room: one capacity check per
// element instead of one per piece.
template <class Write>
void append_written(std::string& out, std::size_t bound, Write&& write) {
  // The string may move to a new buffer while it grows, so pointers into it are good just inside
  // the callback, and no piece may view the text of `out` itself. The value returned is the final
  // length, which cuts off the unused part of the bound.
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + bound, [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write(data + old) - data);
  });
}

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t k = 0; k < 100; ++k) {
    // The pair for k starts at index 2 * k: 47 is found at 94 and 95.
    pairs[2 * k] = static_cast<char>('0' + k / 10);
    pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

// Writes a whole number below 10^9 in decimal; returns the end.
char* put_small_whole(char* at, std::uint32_t whole) {
  if (whole < 10) {
    *at++ = static_cast<char>('0' + whole);
    return at;
  }
  if (whole < 100) {
    std::memcpy(at, &kDigitPairs[2 * whole], 2);
    return at + 2;
  }
  if (whole < 1000) {
    *at++ = static_cast<char>('0' + whole / 100);
    // The pair keeps an inner zero: 507 gives '5' and then "07".
    std::memcpy(at, &kDigitPairs[2 * (whole % 100)], 2);
    return at + 2;
  }
  // Ten characters hold any 32-bit value, so the conversion cannot fail for lack of room.
  return std::to_chars(at, at + 10, whole).ptr;
}

// The whole numbers below 1000 with the point after them, for the common
// case of a drawing coordinate: four bytes are copied, `size` of them kept.
struct WholeText {
  // No terminator is stored. 7 is kept as "7." with size 2, and 507 as "507." with size 4, which
  // fills the array.
  char text[4];
  std::uint8_t size;
};
constexpr std::array<WholeText, 1000> kWholeTexts = [] {
  // The braces clear the unused bytes, which matters because readers copy four bytes whatever the
  // size is.
  std::array<WholeText, 1000> texts{};
  for (std::uint32_t whole = 0; whole < 1000; ++whole) {
    WholeText& entry = texts[whole];
    std::uint8_t size = 0;
    if (whole >= 100) entry.text[size++] = static_cast<char>('0' + whole / 100);
    if (whole >= 10) entry.text[size++] = static_cast<char>('0' + whole / 10 % 10);
    // Written without a condition, so zero becomes "0." and not a bare point.
    entry.text[size++] = static_cast<char>('0' + whole % 10);
    entry.text[size++] = '.';
    entry.size = size;
  }
  return texts;
}();

// Writes the value with one digit after the point at `at`; returns the end.
char* put_tenths(char* at, double value) {
  // Drawing coordinates are small: ten times the value, rounded, is the
  // answer unless the product lies too near a half for its own rounding
  // error to be ruled out.
  const double magnitude = std::abs(value);
  // NaN and infinity fail this test and take the to_chars path at the end, so the integer cast
  // below sees small finite values.
  if (magnitude < 1e9) {
    const double tenfold = magnitude * 10.0;
    // Truncation is the floor of a value this small and not negative.
    const auto below = static_cast<std::int64_t>(tenfold);
    const double fraction = tenfold - static_cast<double>(below);
    // Near a half the product's rounding error could tip the result, so those values go to
    // to_chars. 0.25 gives 2.5, takes that path and comes out as "0.2".
    if (std::abs(fraction - 0.5) > 1e-6) {
      // Rounding happens before the split into whole and digit, so a carry works by itself: 9.96
      // gives 99.6, then 100 tenths, then "10.0". 12.34 gives 123 tenths and "12.3".
      const auto tenths = static_cast<std::uint64_t>(below + (fraction > 0.5 ? 1 : 0));
      // Tests the sign bit and not value < 0, so -0.04 and negative zero give "-0.0", the same as
      // the to_chars path.
      if (std::signbit(value)) *at++ = '-';
      const std::uint64_t whole = tenths / 10;
      const auto digit = static_cast<char>('0' + (tenths - 10 * whole));
      if (whole < kWholeTexts.size()) {
        const WholeText& text = kWholeTexts[whole];
        // A copy of fixed size is quick, but it can leave up to two stray bytes after the kept
        // part; the digit and the following pieces overwrite them.
        std::memcpy(at, text.text, sizeof text.text);
        at += text.size;
      } else {
        at = put_small_whole(at, static_cast<std::uint32_t>(whole));
        *at++ = '.';
      }
      *at++ = digit;
      return at;
    }
  }
  // to_chars rounds the exact binary value, ties to even, and keeps "-0.0".
  return std::to_chars(at, at + kNumberChars, value, std::chars_format::fixed, 1).ptr;
}

char* put_point(char* at, Point p) {
  at = put_tenths(at, p.x);
  *at++ = ',';
  return put_tenths(at, p.y);
}
constexpr std::size_t kPointChars = 2 * kNumberChars + 1;

// Writes one byte more than it reports: 42 puts "42." and returns the place after the 2. The
// caller's bound needs that spare byte even when nothing follows.
char* put_integer(char* at, std::uint64_t value) {
  if (value < kWholeTexts.size()) {
    // The digits, the point after them left for the next piece to cover.
    const WholeText& text = kWholeTexts[value];
    std::memcpy(at, text.text, sizeof text.text);
    return at + text.size - 1;
  }
  return std::to_chars(at, at + 24, value).ptr;
}

char* put_opacity(char* at, double value) {
  // Nearly every colour is opaque.
  if (value == 1.0) {
    *at++ = '1';
    return at;
  }
  // Fixed form without a precision gives the shortest digits that read back as the same double,
  // with no exponent: 0.5 stays "0.5". Small values can run to hundreds of digits, hence the large
  // bound.
  return std::to_chars(at, at + kOpacityChars, value, std::chars_format::fixed).ptr;
}

// Upper-case "#RRGGBB", then two alpha digits when alpha is not 1.
char* put_colour(char* at, const DrawColour& colour) {
  // Most lines and labels are black.
  if (colour == DrawColour{0.0, 0.0, 0.0, 1.0}) return put(at, "#000000"sv);
  // Truncates and does not round: 0.5 gives 127.5, then 127, written "7F". NaN is caught first
  // because clamp would let it through and its conversion to an integer is undefined.
  const auto channel = [](double value) -> unsigned {
    if (std::isnan(value)) return 0;
    return static_cast<unsigned>(std::clamp(value * 255.0, 0.0, 255.0));
  };
  constexpr char kDigits[] = "0123456789ABCDEF";
  const auto put_channel = [&](double value) {
    const unsigned byte = channel(value);
    *at++ = kDigits[byte >> 4];
    *at++ = kDigits[byte & 15];
  };
  *at++ = '#';
  put_channel(colour.r);
  put_channel(colour.g);
  put_channel(colour.b);
  // The tolerance keeps an alpha that is off by a rounding error from adding two digits.
  if (std::abs(1.0 - colour.a) > 0.001) put_channel(colour.a);
  return at;
}
// The '#' and at most four channels of two digits.
constexpr std::size_t kColourChars = 9;

// The class list of a bond's element: its bond and atoms. Wedges always
// name both of their atoms; lines leave out an atom they have not and a
// second that repeats the first.
char* put_bond_class(char* at, std::uint64_t bond, std::uint32_t atom1, std::uint32_t atom2,
                     bool name_both) {
  at = put(at, "class='bond-"sv);
  at = put_integer(at, bond);
  // With name_both set the atom numbers are written as they are, without the kNoAtom test. Bond 3
  // with atoms 5 and 7 gives class='bond-3 atom-5 atom-7' and a space, ready for the next
  // attribute.
  if (name_both || atom1 != kNoAtom) {
    at = put(at, " atom-"sv);
    at = put_integer(at, atom1);
  }
  if (name_both || (atom2 != kNoAtom && atom2 != atom1)) {
    at = put(at, " atom-"sv);
    at = put_integer(at, atom2);
  }
  return put(at, "' "sv);
}
// The fixed pieces take 26 characters, and three numbers of at most 20 digits bring that to 86.
constexpr std::size_t kBondClassChars = 96;

// The pieces stand around five values, in the order fill colour, fill opacity, stroke colour,
// width, stroke opacity. The last one closes the element.
constexpr std::string_view kFilledStyle[] = {
    "style='fill:"sv, ";fill-rule:evenodd;fill-opacity:"sv, ";stroke:"sv, ";stroke-width:"sv,
    "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:"sv,
    ";' />\n"sv};
// The 200 covers the fixed pieces above; lengthening them means checking this number again.
constexpr std::size_t kFilledStyleChars = 200 + 2 * kColourChars + 2 * kOpacityChars + kNumberChars;

// Ends the element as well as the style, so it must be the last piece put.
char* put_filled_style(char* at, const DrawColour& fill, const DrawColour& stroke, double width) {
  at = put(at, kFilledStyle[0]);
  at = put_colour(at, fill);
  at = put(at, kFilledStyle[1]);
  at = put_opacity(at, fill.a);
  at = put(at, kFilledStyle[2]);
  at = put_colour(at, stroke);
  at = put(at, kFilledStyle[3]);
  at = put_tenths(at, width);
  at = put(at, kFilledStyle[4]);
  at = put_opacity(at, stroke.a);
  return put(at, kFilledStyle[5]);
}

// Ends without the closing quote, so that a dash list can follow.
char* put_stroke_style(char* at, const DrawColour& colour, double width,
                       std::string_view opacity) {
  // The opacity comes as finished text, so a caller that draws many strokes converts it once.
  at = put(at, "style='fill:none;fill-rule:evenodd;stroke:"sv);
  at = put_colour(at, colour);
  at = put(at, ";stroke-width:"sv);
  at = put_tenths(at, width);
  at = put(at, "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:"sv);
  return put(at, opacity);
}
// Leaves out the opacity text, whose length the caller knows; write_hashed_wedge and write_arrow
// add it to their own bounds.
constexpr std::size_t kStrokeStyleChars = 160 + kColourChars + kNumberChars;

char* put_segment(char* at, Point from, Point to) {
  at = put(at, "d='M "sv);
  at = put_point(at, from);
  at = put(at, " L "sv);
  at = put_point(at, to);
  return put(at, "' "sv);
}
constexpr std::size_t kSegmentChars = 2 * kPointChars + 16;

// "d='M p0 L p1 ... L pn" of the points.
char* put_polyline(char* at, std::span<const Point> points) {
  // Reads the first point unconditionally, so the span must not be empty; callers return early or
  // pass a fixed array. The quote stays open so that " Z" can follow.
  at = put(at, "d='M "sv);
  at = put_point(at, points[0]);
  for (const Point& p : points.subspan(1)) {
    at = put(at, " L "sv);
    at = put_point(at, p);
  }
  return at;
}
// Three characters beside each point are for the " L " before it, and the 8 cover the opening.
std::size_t polyline_chars(std::size_t points) { return 8 + points * (kPointChars + 3); }

std::string opacity_text(double value) {
  std::string text;
  append_opacity(text, value);
  return text;
}

double length(Point a) { return std::hypot(a.x, a.y); }

// Gives nothing for a vector too short to have a direction. The test is negated so that a NaN
// length fails it too.
std::optional<Point> unit(Point a) {
  const double l = length(a);
  if (!(l >= 1e-16)) return std::nullopt;
  return Point{a.x / l, a.y / l};
}

// Drops the fraction, so 2.9 becomes 2. Values outside the 32-bit range are pinned to its ends
// first, because casting them would be undefined.
std::int32_t dash_length(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Draws rungs across the triangle whose tip is the first point and whose wide end runs between the
// other two. The rung ends lie on two rays from the tip, at equal steps.
void write_hashed_wedge(std::string& out, const WedgeShape& wedge) {
  if (wedge.points.size() < 3) return;
  const Point p0 = wedge.points[0];
  const Point p1 = wedge.points[1];
  const Point p2 = wedge.points[2];
  const Point middle = times(add(p1, p2), 0.5);
  const double span = length(sub(middle, p0));
  if (!(span >= 1e-16)) return;
  // One rung for every line width plus 2.5 pixels. A span of 20 with width 2 gives 20 / 4.5 =
  // 4.44, so 4 rungs in steps of 5.
  const double rounded = std::round(span / (wedge.width + 2.5));
  // A result that is not finite or not positive counts as zero, and a huge one is cut to a
  // million, which keeps the cast defined and the loop bounded.
  std::uint64_t lines = rounded > 0.0 && std::isfinite(rounded)
                            ? static_cast<std::uint64_t>(std::min(rounded, 1e6))
                            : 0;
  // At least three rungs, and one more when end_branched is 1, as that case leaves out its last
  // rung below.
  lines = std::max<std::uint64_t>(lines, 3 + wedge.end_branched);
  const double step = span / static_cast<double>(lines);
  std::optional<Point> a;
  std::optional<Point> b;
  std::uint64_t last = lines;
  if (wedge.end_branched == 0) {
    a = unit(sub(p1, p0));
    b = unit(sub(p2, p0));
  } else {
    const std::optional<Point> u = unit(sub(middle, p0));
    if (!u) return;
    const double half = length(sub(p2, p1)) / 2.0;
    // For a branched end the rays aim at points half the end's width to either side of the middle
    // line, one step before the end. The wedge thus opens a little faster, and the rung at the end
    // itself is dropped.
    const Point short_middle = add(p0, times(*u, span - step));
    const Point normal{-u->y, u->x};
    a = unit(sub(add(short_middle, times(normal, half)), p0));
    b = unit(sub(sub(short_middle, times(normal, half)), p0));
    last = lines - 1;
  }
  if (!a || !b) return;
  // Converts the step along the middle line into a step along the edge, which is longer. In the
  // unbranched case rung number `lines` therefore ends exactly at p1.
  const double along = length(sub(p1, p0)) / span * step;
  const std::string alpha = opacity_text(wedge.begin_colour.a);
  // Starts at 1 because rung 0 would be a segment of no length at the tip.
  for (std::uint64_t i = 1; i <= last; ++i) {
    const double distance = static_cast<double>(i) * along;
    append_written(out, kBondClassChars + kSegmentChars + kStrokeStyleChars + alpha.size() + 16,
                   [&](char* at) {
                     at = put(at, "<path "sv);
                     at = put_bond_class(at, wedge.bond, wedge.begin_atom, wedge.end_atom, true);
                     at = put_segment(at, add(p0, times(*a, distance)),
                                      add(p0, times(*b, distance)));
                     // The colour changes at half the count, rounded down: of 5 lines, rungs 1 and
                     // 2 take the begin colour and the rest the end colour.
                     at = put_stroke_style(
                         at, i <= lines / 2 ? wedge.begin_colour : wedge.end_colour, wedge.width,
                         alpha);
                     return put(at, "' />\n"sv);
                   });
  }
}

}  // namespace

std::string colour_to_hex(const DrawColour& colour) {
  std::string text;
  append_written(text, kColourChars, [&](char* at) { return put_colour(at, colour); });
  return text;
}

// For a single number. The element writers call put_tenths directly, so that a whole element needs
// one check for room.
void append_tenths(std::string& out, double value) {
  append_written(out, kNumberChars, [&](char* at) { return put_tenths(at, value); });
}

void append_opacity(std::string& out, double value) {
  append_written(out, kOpacityChars, [&](char* at) { return put_opacity(at, value); });
}

void write_background(std::string& out, const DrawColour& colour, std::uint32_t width,
                      std::uint32_t height) {
  // The sizes are whole numbers, so ".0" is added as plain text: 250 becomes "250.0". Its point
  // also covers the spare one put_integer leaves.
  append_written(out, 160, [&](char* at) {
    at = put(at, "<rect style='opacity:1.0;fill:"sv);
    at = put_colour(at, colour);
    at = put(at, ";stroke:none' width='"sv);
    at = put_integer(at, width);
    at = put(at, ".0' height='"sv);
    at = put_integer(at, height);
    return put(at, ".0' x='0.0' y='0.0'> </rect>\n"sv);
  });
}

void write_bond_line(std::string& out, const BondLine& line, double drawing_scale,
                     BondLineStyle* kept) {
  // The style is also written into the fixed buffer of BondLineStyle, where nothing checks for
  // room while writing.
  static_assert(kStrokeStyleChars <= sizeof BondLineStyle::text);
  // Sixteen characters for a dash hold a comma and the 11 characters of the longest 32-bit number.
  const std::size_t bound =
      kBondClassChars + kSegmentChars + kStrokeStyleChars + 48 + 16 * line.dash.size();
  // With scale_width at 1 the width is in drawing units and grows with the picture; otherwise it
  // is taken as pixels.
  const double width = line.scale_width == 1 ? line.width * drawing_scale : line.width;
  if (kept != nullptr) {
    // Equal colours write the same digits; a width is compared by its bits,
    // as the sign of a zero shows.
    const auto bits = std::bit_cast<std::uint64_t>(width);
    // A size of 0 means nothing is kept yet. Text, colour and bits are replaced together, so the
    // kept text matches the two values it is compared by.
    if (kept->size == 0 || !(kept->colour == line.colour) || kept->width_bits != bits) {
      kept->size = static_cast<std::size_t>(
          put_stroke_style(kept->text, line.colour, width, "1"sv) - kept->text);
      kept->colour = line.colour;
      kept->width_bits = bits;
    }
  }
  append_written(out, bound, [&](char* at) {
    at = put(at, "<path "sv);
    at = put_bond_class(at, line.bond, line.atom1, line.atom2, false);
    at = put_segment(at, line.start, line.end);
    at = kept != nullptr ? put(at, std::string_view(kept->text, kept->size))
                         : put_stroke_style(at, line.colour, width, "1"sv);
    // The style's quote is still open here, so the list joins the same attribute; the closing
    // quote comes after it in both cases.
    if (!line.dash.empty()) {
      at = put(at, ";stroke-dasharray:"sv);
      for (std::size_t k = 0; k < line.dash.size(); ++k) {
        if (k > 0) *at++ = ',';
        at = std::to_chars(at, at + 16, dash_length(line.dash[k])).ptr;
      }
    }
    return put(at, "' />\n"sv);
  });
}

// The outline is half the wedge's width. The empty case returns first because put_polyline needs a
// point.
void write_polygon_path(std::string& out, const WedgeShape& wedge, std::span<const Point> points,
                        const DrawColour& fill, const DrawColour& stroke) {
  if (points.empty()) return;
  const std::size_t bound =
      kBondClassChars + polyline_chars(points.size()) + kFilledStyleChars + 16;
  append_written(out, bound, [&](char* at) {
    at = put(at, "<path "sv);
    at = put_bond_class(at, wedge.bond, wedge.begin_atom, wedge.end_atom, true);
    at = put_polyline(at, points);
    at = put(at, " Z' "sv);
    return put_filled_style(at, fill, stroke, wedge.width / 2.0);
  });
}

// Unhashed wedges are told apart by their number of points; a count other than 3, 6 or 9 draws
// nothing.
void write_wedge(std::string& out, const WedgeShape& wedge) {
  if (wedge.hashed == 1) {
    write_hashed_wedge(out, wedge);
    return;
  }
  const std::vector<Point>& p = wedge.points;
  if (p.size() == 3) {
    write_polygon_path(out, wedge, p, wedge.begin_colour, wedge.begin_colour);
  } else if (p.size() == 6) {
    // Six points are drawn as one four-cornered outline in the begin colour, so no seam shows
    // inside it.
    const Point notched[] = {p[0], p[1], p[2], p[5]};
    write_polygon_path(out, wedge, notched, wedge.begin_colour, wedge.begin_colour);
  } else if (p.size() == 9) {
    // Nine points give two polygons: the first three in the begin colour, then points 4 to 7 in
    // the end colour. Points 3 and 8 are not used.
    write_polygon_path(out, wedge, std::span(p).first(3), wedge.begin_colour,
                       wedge.begin_colour);
    const Point rest[] = {p[4], p[5], p[6], p[7]};
    write_polygon_path(out, wedge, rest, wedge.end_colour, wedge.end_colour);
  }
}

// Writes two paths, the shaft and a filled head, both with the bond's class list. The shaft runs
// to the pulled-back tip and not to the arrow's end.
void write_arrow(std::string& out, const DativeArrow& arrow, double drawing_scale) {
  const double width = arrow.scale_width == 1 ? arrow.width * drawing_scale : arrow.width;
  const double angle = arrow.head_angle;
  Point tip = arrow.end;
  Point barb1 = arrow.end;
  Point barb2 = arrow.end;
  // With almost no angle the sine below would be near zero, so the tip and both barbs stay at the
  // end and the head shrinks to a point.
  if (!(angle < 1e-6)) {
    const double distance = length(sub(arrow.start, arrow.end));
    if (distance > 1e-6) {
      // A mitred corner reaches width / (2 sin(angle)) beyond its point, so the tip is drawn back
      // by that much and the visible point lands on the end. Width 2 at 30 degrees draws it back
      // by 2.
      tip = add(arrow.start, times(sub(arrow.end, arrow.start),
                                   (distance - width / (2.0 * std::sin(angle))) / distance));
    }
    const Point v = sub(arrow.start, tip);
    // Dividing by the cosine makes head_fraction count along the shaft. A shaft of 20 with
    // fraction 0.2 has a head reaching back 4, with barbs about 4.62 long at 30 degrees.
    const double k = arrow.head_fraction / std::cos(angle);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The two barbs are the shaft direction turned by the angle to one side and to the other.
    barb1 = add(tip, times(Point{v.x * c + v.y * s, v.y * c - v.x * s}, k));
    barb2 = add(tip, times(Point{v.x * c - v.y * s, v.y * c + v.x * s}, k));
  }
  const std::string alpha = opacity_text(arrow.colour.a);
  const Point head[] = {barb1, tip, barb2};
  // One bound for both paths, which is why the class list counts twice.
  const std::size_t bound = 2 * kBondClassChars + kSegmentChars + kStrokeStyleChars +
                            alpha.size() + polyline_chars(3) + kFilledStyleChars + 48;
  append_written(out, bound, [&](char* at) {
    at = put(at, "<path "sv);
    at = put_bond_class(at, arrow.bond, arrow.atom1, arrow.atom2, false);
    at = put_segment(at, arrow.start, tip);
    at = put_stroke_style(at, arrow.colour, width, alpha);
    at = put(at, "' />\n<path "sv);
    at = put_bond_class(at, arrow.bond, arrow.atom1, arrow.atom2, false);
    at = put_polyline(at, head);
    at = put(at, " Z' "sv);
    return put_filled_style(at, arrow.colour, arrow.colour, width);
  });
}

// A bond names the element ahead of an atom, and a shape with neither gets no class. The width
// factor applies when scale_width is 1.
void write_shape_path(std::string& out, const DrawShape& shape, double width_factor) {
  if (shape.points.empty()) return;
  const std::size_t bound = 64 + polyline_chars(shape.points.size()) + 120 + kColourChars +
                            kOpacityChars + kFilledStyleChars;
  append_written(out, bound, [&](char* at) {
    at = put(at, "<path "sv);
    if (shape.bond) {
      at = put(at, "class='bond-"sv);
      at = put_integer(at, *shape.bond);
      at = put(at, "' "sv);
    } else if (shape.atom1) {
      at = put(at, "class='atom-"sv);
      at = put_integer(at, *shape.atom1);
      at = put(at, "' "sv);
    }
    at = put_polyline(at, shape.points);
    // Filled shapes are closed with "Z". An unfilled one stays open unless its points return to
    // the start, as those of the close-contact squares do.
    if (shape.filled == 1) {
      at = put(at, " Z' style='fill:"sv);
      at = put_colour(at, shape.colour);
      at = put(at, ";fill-rule:evenodd;fill-opacity:"sv);
      at = put_opacity(at, shape.colour.a);
      at = put(at, ";"sv);
    } else {
      at = put(at, "' style='fill:none;"sv);
    }
    at = put(at, "stroke:"sv);
    at = put_colour(at, shape.colour);
    at = put(at, ";stroke-width:"sv);
    at = put_tenths(at, shape.scale_width == 1 ? shape.width * width_factor : shape.width);
    at = put(at, "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:"sv);
    at = put_opacity(at, shape.colour.a);
    return put(at, ";' />\n"sv);
  });
}

// Writes one text element for each character, so the placement comes from the measured boxes and
// not from the viewer's own spacing.
void write_text_chars(std::string& out, std::span<const StringRect> rects, Point position,
                      const DrawColour& colour, double font_size, std::string_view class_name) {
  char fill[kColourChars];
  // The colour is the same for the whole text and is converted once, outside the loop.
  const std::string_view fill_text(fill, static_cast<std::size_t>(put_colour(fill, colour) - fill));
  for (const StringRect& rect : rects) {
    const double x = rect.trans.x + position.x - rect.offset.x;
    // The box's y is subtracted while the page's y runs downward, so a larger trans.y moves the
    // character up.
    const double y = position.y - rect.trans.y + rect.offset.y - rect.rect_corr - rect.y_shift;
    // Other modes than Normal shrink to 0.66 of the size. The result is cut to whole pixels: 20
    // gives 13.2 and is written as 13.
    const double scaled = font_size * (rect.draw_mode == TextDrawMode::Normal ? 1.0 : 0.66);
    // NaN and out-of-range sizes are dealt with before the cast, which would be undefined for
    // them.
    const std::uint64_t size =
        std::isnan(scaled) ? 0 : static_cast<std::uint64_t>(std::clamp(scaled, 0.0, 4294967295.0));
    const std::size_t bound = 2 * kNumberChars + class_name.size() + 260;
    append_written(out, bound, [&](char* at) {
      at = put(at, "<text x='"sv);
      at = put_tenths(at, x);
      at = put(at, "' y='"sv);
      at = put_tenths(at, y);
      *at++ = '\'';
      if (!class_name.empty()) {
        at = put(at, " class='"sv);
        at = put(at, class_name);
        *at++ = '\'';
      }
      at = put(at, " style='font-size:"sv);
      at = put_integer(at, size);
      at = put(at, "px;font-style:normal;font-weight:normal;fill-opacity:1;stroke:none;font-family:"
                   "sans-serif;text-anchor:start;fill:"sv);
      at = put(at, fill_text);
      at = put(at, "' >"sv);
      // These five characters have a meaning in XML and are written as entities; anything else
      // goes out as a single byte.
      switch (rect.ch) {
        case '"': at = put(at, "&quot;"sv); break;
        case '&': at = put(at, "&amp;"sv); break;
        case '\'': at = put(at, "&apos;"sv); break;
        case '<': at = put(at, "&lt;"sv); break;
        case '>': at = put(at, "&gt;"sv); break;
        default: *at++ = static_cast<char>(rect.ch);
      }
      return put(at, "</text>\n"sv);
    });
  }
}

// The dot is a filled polygon passed to write_shape_path with the factor 1, so its outline width
// is not scaled.
void write_radical_dot(std::string& out, Point centre, double radius, std::uint32_t atom) {
  DrawShape dot;
  dot.atom1 = atom;
  dot.colour = {0.0, 0.0, 0.0, 1.0};
  dot.filled = 1;
  dot.points.reserve(75);
  // 74 points in steps of a 73rd of a turn: the last one falls on the first again, which closes
  // the circle before the centre is added.
  for (int k = 0; k <= 73; ++k) {
    const double angle = k * 2.0 * std::numbers::pi / 73.0;
    dot.points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  dot.points.push_back(centre);
  write_shape_path(out, dot, 1.0);
}

// Sets the dots in a row centred on the mark's box, running along x for the sides C, N and S and
// along y for the others. A count outside 1 to 4 draws nothing.
void write_radical(std::string& out, const RadicalMark& mark, double multiple_bond_offset,
                   double font_scale) {
  // The radius follows the font, so the dots keep their proportion to the label. An offset of 0.15
  // at font scale 40 gives 1.2.
  const double r = 0.2 * multiple_bond_offset * font_scale;
  const bool along_x = mark.side == LabelOrientation::C || mark.side == LabelOrientation::N ||
                       mark.side == LabelOrientation::S;
  const Point centre = mark.box.trans;
  const double t = along_x ? centre.x : centre.y;
  const double spread = 0.6 * (along_x ? mark.box.width : mark.box.height);
  std::vector<double> positions;
  switch (mark.count) {
    case 1: positions = {t}; break;
    // Centres 4r apart leave a gap of one dot's width between neighbours; four dots keep the same
    // spacing.
    case 2: positions = {t + 2 * r, t - 2 * r}; break;
    // Three dots spread with the box instead. With t 100, r 1 and a box side of 20 the spread is
    // 12 and the dots stand at 89, 111 and 100.
    case 3: positions = {t - spread + r, t + spread - r, t}; break;
    case 4: positions = {t + 6 * r, t - 6 * r, t + 2 * r, t - 2 * r}; break;
    default: return;
  }
  for (const double position : positions) {
    const Point dot = along_x ? Point{position, centre.y} : Point{centre.x, position};
    write_radical_dot(out, dot, r, mark.atom);
  }
}

}  // namespace tarvex::draw
