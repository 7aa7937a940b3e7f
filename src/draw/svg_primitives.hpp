// The SVG element writers: every drawn record of the drawing model becomes
// one or more single-line elements appended to a byte buffer. Coordinates
// and widths carry exactly one digit after the point (the exact double
// rounded to the nearest tenth, ties to even, "-0.0" kept), opacities their
// shortest round-trip decimal form, integers plain decimal, and colours
// upper-case "#RRGGBB" with two alpha digits when alpha is not 1. Every
// element carries classes that name the bond and atoms it draws
// ("bond-3 atom-2 atom-5"). The writers never fail: a hashed wedge too
// degenerate to normalise is skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "draw/drawing_model.hpp"

namespace tarvex::draw {

std::string colour_to_hex(const DrawColour& colour);

// Appends a coordinate or width with one digit after the point.
void append_tenths(std::string& out, double value);
// Appends the shortest decimal that reads back as the same double.
void append_opacity(std::string& out, double value);

void write_background(std::string& out, const DrawColour& colour, std::uint32_t width,
                      std::uint32_t height);
// The stroke style last written for a bond line, its colour and width text
// included: the lines of a drawing share a few styles, so a writer that
// keeps one writes most of them by copying it.
struct BondLineStyle {
  DrawColour colour;
  std::uint64_t width_bits = 0;
  std::size_t size = 0;  // 0 until a style is kept
  char text[640];
};
void write_bond_line(std::string& out, const BondLine& line, double drawing_scale,
                     BondLineStyle* kept = nullptr);
// A solid wedge as filled polygons, a hashed one as lines across it.
void write_wedge(std::string& out, const WedgeShape& wedge);
void write_arrow(std::string& out, const DativeArrow& arrow, double drawing_scale);
void write_shape_path(std::string& out, const DrawShape& shape, double width_factor);
void write_polygon_path(std::string& out, const WedgeShape& wedge, std::span<const Point> points,
                        const DrawColour& fill, const DrawColour& stroke);
void write_text_chars(std::string& out, std::span<const StringRect> rects, Point position,
                      const DrawColour& colour, double font_size, std::string_view class_name);
// The dots of a radical mark; `font_scale` and `multiple_bond_offset` size
// them.
void write_radical(std::string& out, const RadicalMark& mark, double multiple_bond_offset,
                   double font_scale);
void write_radical_dot(std::string& out, Point centre, double radius, std::uint32_t atom);

}  // namespace tarvex::draw
