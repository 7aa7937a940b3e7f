#include "draw/svg_primitives.hpp"

#include <algorithm>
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

// Appends the characters from `first` up to `last`.
void append_chars(std::string& out, const char* first, const char* last) {
  out.append(first, static_cast<std::size_t>(last - first));
}

// Writes the value with one digit after the point at `at`; returns the end.
char* put_tenths(char* at, double value) {
  // Drawing coordinates are small: ten times the value, rounded, is the
  // answer unless the product lies too near a half for its own rounding
  // error to be ruled out.
  const double magnitude = std::abs(value);
  if (magnitude < 1e9) {
    const double tenfold = magnitude * 10.0;
    const double below = std::floor(tenfold);
    if (std::abs(tenfold - below - 0.5) > 1e-6) {
      const auto tenths = static_cast<std::uint64_t>(tenfold - below > 0.5 ? below + 1.0 : below);
      char digits[24];
      char* first = digits + sizeof digits;
      *--first = static_cast<char>('0' + tenths % 10);
      *--first = '.';
      std::uint64_t whole = tenths / 10;
      do {
        *--first = static_cast<char>('0' + whole % 10);
        whole /= 10;
      } while (whole != 0);
      if (std::signbit(value)) *at++ = '-';
      const auto length = static_cast<std::size_t>(digits + sizeof digits - first);
      std::memcpy(at, first, length);
      return at + length;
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

void append_point(std::string& out, Point p) {
  char buffer[2 * kNumberChars + 1];
  append_chars(out, buffer, put_point(buffer, p));
}

char* put_integer(char* at, std::uint64_t value) {
  return std::to_chars(at, at + 24, value).ptr;
}

void append_integer(std::string& out, std::uint64_t value) {
  char buffer[24];
  append_chars(out, buffer, put_integer(buffer, value));
}

// Upper-case "#RRGGBB", then two alpha digits when alpha is not 1.
char* put_colour(char* at, const DrawColour& colour) {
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
  if (std::abs(1.0 - colour.a) > 0.001) put_channel(colour.a);
  return at;
}

void append_colour(std::string& out, const DrawColour& colour) {
  char buffer[9];
  append_chars(out, buffer, put_colour(buffer, colour));
}

// The class list of a bond's element: its bond and atoms. Wedges always
// name both of their atoms; lines leave out an atom they have not and a
// second that repeats the first.
void append_bond_class(std::string& out, std::uint64_t bond, std::uint32_t atom1,
                       std::uint32_t atom2, bool name_both) {
  char buffer[96];
  char* at = buffer;
  const auto put = [&](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put("class='bond-"sv);
  at = put_integer(at, bond);
  if (name_both || atom1 != kNoAtom) {
    put(" atom-"sv);
    at = put_integer(at, atom1);
  }
  if (name_both || (atom2 != kNoAtom && atom2 != atom1)) {
    put(" atom-"sv);
    at = put_integer(at, atom2);
  }
  put("' "sv);
  append_chars(out, buffer, at);
}

void append_filled_style(std::string& out, const DrawColour& fill, const DrawColour& stroke,
                         double width) {
  out += "style='fill:"sv;
  append_colour(out, fill);
  out += ";fill-rule:evenodd;fill-opacity:"sv;
  append_opacity(out, fill.a);
  out += ";stroke:"sv;
  append_colour(out, stroke);
  out += ";stroke-width:"sv;
  append_tenths(out, width);
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:"sv;
  append_opacity(out, stroke.a);
  out += ";' />\n"sv;
}

void append_stroke_style(std::string& out, const DrawColour& colour, double width,
                         std::string_view opacity) {
  out += "style='fill:none;fill-rule:evenodd;stroke:"sv;
  append_colour(out, colour);
  out += ";stroke-width:"sv;
  append_tenths(out, width);
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-opacity:"sv;
  out += opacity;
}

std::string opacity_text(double value) {
  std::string text;
  append_opacity(text, value);
  return text;
}

void append_segment(std::string& out, Point from, Point to) {
  char buffer[4 * kNumberChars + 16];
  char* at = buffer;
  std::memcpy(at, "d='M ", 5);
  at = put_point(at + 5, from);
  std::memcpy(at, " L ", 3);
  at = put_point(at + 3, to);
  std::memcpy(at, "' ", 2);
  append_chars(out, buffer, at + 2);
}

double length(Point a) { return std::hypot(a.x, a.y); }

std::optional<Point> unit(Point a) {
  const double l = length(a);
  if (!(l >= 1e-16)) return std::nullopt;
  return Point{a.x / l, a.y / l};
}

std::int32_t dash_length(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void write_hashed_wedge(std::string& out, const WedgeShape& wedge) {
  if (wedge.points.size() < 3) return;
  const Point p0 = wedge.points[0];
  const Point p1 = wedge.points[1];
  const Point p2 = wedge.points[2];
  const Point middle = times(add(p1, p2), 0.5);
  const double span = length(sub(middle, p0));
  if (!(span >= 1e-16)) return;
  const double rounded = std::round(span / (wedge.width + 2.5));
  std::uint64_t lines = rounded > 0.0 && std::isfinite(rounded)
                            ? static_cast<std::uint64_t>(std::min(rounded, 1e6))
                            : 0;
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
    const Point short_middle = add(p0, times(*u, span - step));
    const Point normal{-u->y, u->x};
    a = unit(sub(add(short_middle, times(normal, half)), p0));
    b = unit(sub(sub(short_middle, times(normal, half)), p0));
    last = lines - 1;
  }
  if (!a || !b) return;
  const double along = length(sub(p1, p0)) / span * step;
  const std::string alpha = opacity_text(wedge.begin_colour.a);
  for (std::uint64_t i = 1; i <= last; ++i) {
    const double distance = static_cast<double>(i) * along;
    out += "<path "sv;
    append_bond_class(out, wedge.bond, wedge.begin_atom, wedge.end_atom, true);
    append_segment(out, add(p0, times(*a, distance)), add(p0, times(*b, distance)));
    append_stroke_style(out, i <= lines / 2 ? wedge.begin_colour : wedge.end_colour, wedge.width,
                        alpha);
    out += "' />\n"sv;
  }
}

}  // namespace

std::string colour_to_hex(const DrawColour& colour) {
  std::string text;
  append_colour(text, colour);
  return text;
}

void append_tenths(std::string& out, double value) {
  char buffer[kNumberChars];
  append_chars(out, buffer, put_tenths(buffer, value));
}

void append_opacity(std::string& out, double value) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  append_chars(out, buffer, result.ptr);
}

void write_background(std::string& out, const DrawColour& colour, std::uint32_t width,
                      std::uint32_t height) {
  out += "<rect style='opacity:1.0;fill:"sv;
  append_colour(out, colour);
  out += ";stroke:none' width='"sv;
  append_integer(out, width);
  out += ".0' height='"sv;
  append_integer(out, height);
  out += ".0' x='0.0' y='0.0'> </rect>\n"sv;
}

void write_bond_line(std::string& out, const BondLine& line, double drawing_scale) {
  out += "<path "sv;
  append_bond_class(out, line.bond, line.atom1, line.atom2, false);
  append_segment(out, line.start, line.end);
  append_stroke_style(out, line.colour,
                      line.scale_width == 1 ? line.width * drawing_scale : line.width, "1");
  if (!line.dash.empty()) {
    out += ";stroke-dasharray:"sv;
    for (std::size_t k = 0; k < line.dash.size(); ++k) {
      if (k > 0) out.push_back(',');
      char buffer[16];
      append_chars(out, buffer,
                   std::to_chars(buffer, buffer + sizeof buffer, dash_length(line.dash[k])).ptr);
    }
  }
  out += "' />\n"sv;
}

void write_polygon_path(std::string& out, const WedgeShape& wedge, std::span<const Point> points,
                        const DrawColour& fill, const DrawColour& stroke) {
  if (points.empty()) return;
  out += "<path "sv;
  append_bond_class(out, wedge.bond, wedge.begin_atom, wedge.end_atom, true);
  out += "d='M "sv;
  append_point(out, points[0]);
  for (const Point& p : points.subspan(1)) {
    out += " L "sv;
    append_point(out, p);
  }
  out += " Z' "sv;
  append_filled_style(out, fill, stroke, wedge.width / 2.0);
}

void write_wedge(std::string& out, const WedgeShape& wedge) {
  if (wedge.hashed == 1) {
    write_hashed_wedge(out, wedge);
    return;
  }
  const std::vector<Point>& p = wedge.points;
  if (p.size() == 3) {
    write_polygon_path(out, wedge, p, wedge.begin_colour, wedge.begin_colour);
  } else if (p.size() == 6) {
    const Point notched[] = {p[0], p[1], p[2], p[5]};
    write_polygon_path(out, wedge, notched, wedge.begin_colour, wedge.begin_colour);
  } else if (p.size() == 9) {
    write_polygon_path(out, wedge, std::span(p).first(3), wedge.begin_colour,
                       wedge.begin_colour);
    const Point rest[] = {p[4], p[5], p[6], p[7]};
    write_polygon_path(out, wedge, rest, wedge.end_colour, wedge.end_colour);
  }
}

void write_arrow(std::string& out, const DativeArrow& arrow, double drawing_scale) {
  const double width = arrow.scale_width == 1 ? arrow.width * drawing_scale : arrow.width;
  const double angle = arrow.head_angle;
  Point tip = arrow.end;
  Point barb1 = arrow.end;
  Point barb2 = arrow.end;
  if (!(angle < 1e-6)) {
    const double distance = length(sub(arrow.start, arrow.end));
    if (distance > 1e-6) {
      tip = add(arrow.start, times(sub(arrow.end, arrow.start),
                                   (distance - width / (2.0 * std::sin(angle))) / distance));
    }
    const Point v = sub(arrow.start, tip);
    const double k = arrow.head_fraction / std::cos(angle);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    barb1 = add(tip, times(Point{v.x * c + v.y * s, v.y * c - v.x * s}, k));
    barb2 = add(tip, times(Point{v.x * c - v.y * s, v.y * c + v.x * s}, k));
  }
  out += "<path "sv;
  append_bond_class(out, arrow.bond, arrow.atom1, arrow.atom2, false);
  append_segment(out, arrow.start, tip);
  append_stroke_style(out, arrow.colour, width, opacity_text(arrow.colour.a));
  out += "' />\n"sv;
  out += "<path "sv;
  append_bond_class(out, arrow.bond, arrow.atom1, arrow.atom2, false);
  out += "d='M "sv;
  append_point(out, barb1);
  out += " L "sv;
  append_point(out, tip);
  out += " L "sv;
  append_point(out, barb2);
  out += " Z' "sv;
  append_filled_style(out, arrow.colour, arrow.colour, width);
}

void write_shape_path(std::string& out, const DrawShape& shape, double width_factor) {
  if (shape.points.empty()) return;
  out += "<path "sv;
  if (shape.bond) {
    out += "class='bond-"sv;
    append_integer(out, *shape.bond);
    out += "' "sv;
  } else if (shape.atom1) {
    out += "class='atom-"sv;
    append_integer(out, *shape.atom1);
    out += "' "sv;
  }
  out += "d='M "sv;
  append_point(out, shape.points[0]);
  for (std::size_t k = 1; k < shape.points.size(); ++k) {
    out += " L "sv;
    append_point(out, shape.points[k]);
  }
  if (shape.filled == 1) {
    out += " Z' style='fill:"sv;
    append_colour(out, shape.colour);
    out += ";fill-rule:evenodd;fill-opacity:"sv;
    append_opacity(out, shape.colour.a);
    out += ";"sv;
  } else {
    out += "' style='fill:none;"sv;
  }
  out += "stroke:"sv;
  append_colour(out, shape.colour);
  out += ";stroke-width:"sv;
  append_tenths(out, shape.scale_width == 1 ? shape.width * width_factor : shape.width);
  out += "px;stroke-linecap:butt;stroke-linejoin:miter;stroke-miterlimit:10;stroke-opacity:"sv;
  append_opacity(out, shape.colour.a);
  out += ";' />\n"sv;
}

void write_text_chars(std::string& out, std::span<const StringRect> rects, Point position,
                      const DrawColour& colour, double font_size, std::string_view class_name) {
  const std::string fill = colour_to_hex(colour);
  for (const StringRect& rect : rects) {
    const double x = rect.trans.x + position.x - rect.offset.x;
    const double y = position.y - rect.trans.y + rect.offset.y - rect.rect_corr - rect.y_shift;
    const double scaled = font_size * (rect.draw_mode == TextDrawMode::Normal ? 1.0 : 0.66);
    const std::uint64_t size =
        std::isnan(scaled) ? 0 : static_cast<std::uint64_t>(std::clamp(scaled, 0.0, 4294967295.0));
    out += "<text x='"sv;
    append_tenths(out, x);
    out += "' y='"sv;
    append_tenths(out, y);
    out += "'"sv;
    if (!class_name.empty()) {
      out += " class='"sv;
      out += class_name;
      out += "'"sv;
    }
    out += " style='font-size:"sv;
    append_integer(out, size);
    out += "px;font-style:normal;font-weight:normal;fill-opacity:1;stroke:none;font-family:sans-"
           "serif;text-anchor:start;fill:"sv;
    out += fill;
    out += "' >"sv;
    switch (rect.ch) {
      case '"': out += "&quot;"sv; break;
      case '&': out += "&amp;"sv; break;
      case '\'': out += "&apos;"sv; break;
      case '<': out += "&lt;"sv; break;
      case '>': out += "&gt;"sv; break;
      default: out.push_back(static_cast<char>(rect.ch));
    }
    out += "</text>\n"sv;
  }
}

void write_radical_dot(std::string& out, Point centre, double radius, std::uint32_t atom) {
  DrawShape dot;
  dot.atom1 = atom;
  dot.colour = {0.0, 0.0, 0.0, 1.0};
  dot.filled = 1;
  dot.points.reserve(75);
  for (int k = 0; k <= 73; ++k) {
    const double angle = k * 2.0 * std::numbers::pi / 73.0;
    dot.points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  dot.points.push_back(centre);
  write_shape_path(out, dot, 1.0);
}

void write_radical(std::string& out, const RadicalMark& mark, double multiple_bond_offset,
                   double font_scale) {
  const double r = 0.2 * multiple_bond_offset * font_scale;
  const bool along_x = mark.side == LabelOrientation::C || mark.side == LabelOrientation::N ||
                       mark.side == LabelOrientation::S;
  const Point centre = mark.box.trans;
  const double t = along_x ? centre.x : centre.y;
  const double spread = 0.6 * (along_x ? mark.box.width : mark.box.height);
  std::vector<double> positions;
  switch (mark.count) {
    case 1: positions = {t}; break;
    case 2: positions = {t + 2 * r, t - 2 * r}; break;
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
