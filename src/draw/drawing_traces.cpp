/*
 * Formats the intermediate state of a drawing as single text lines and writes them to stderr,
 * changing nothing in the drawing. Most of the trace functions first ask `debug_svg_row_enabled`
 * for a fixed row and return before building any text when that row is not selected. The
 * `trace_reorient_*` group instead relies on its caller asking `reorient_traced` first. Lines are
 * assembled in a local string by small append helpers and end in `write_line`. Many numbers appear
 * both as decimals and as raw bit patterns, so two runs can be compared exactly.
 */
#include "draw/drawing_traces.hpp"

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace tarvex::draw {
namespace {

// Row that selects atom coordinates, overall bounds, ranges, the transform and line joins.
constexpr std::uint64_t kCoordinateRow = 58;
// Row that selects per-label and per-radical extents, the scale before and after its calculation,
// radical marks and atom orientation.
constexpr std::uint64_t kScaleRow = 123;
constexpr std::uint64_t kFirstAtomsRow = 12;
// Row that selects the label traces; except for `trace_label_extracts`, which also covers a second
// atom, they follow `kLabelAtom` alone.
constexpr std::uint64_t kLabelRow = 142;
// The reorientation messages spell this atom as a literal `atom=59`, and so does the shift
// message, so a change here has to be made in those strings too.
constexpr std::uint32_t kLabelAtom = 59;

// Fixed notation needs room for the largest double: 309 integer digits, a sign, the point, 17
// decimals and the terminator make 329 characters, which fit in 400. The digits stop 17 places
// after the point, so very small values that differ can print alike; the bit forms tell them
// apart.
void append_double(std::string& out, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.17f", value);
  out += buffer;
}

// The IEEE pattern zero-padded to 16 hex digits, so 1.0 gives 0x3ff0000000000000. The text is
// always 18 characters, 19 with the terminator.
void append_bits(std::string& out, double value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%016" PRIx64, std::bit_cast<std::uint64_t>(value));
  out += buffer;
}

// name=value for each pair, separated by blanks.
void append_named(std::string& out,
                  std::initializer_list<std::pair<std::string_view, double>> values) {
  // Every pair brings its own leading blank, so callers append straight after a tag or a closing
  // bracket without adding one.
  for (const auto& [name, value] : values) {
    out += ' ';
    out += name;
    out += '=';
    append_double(out, value);
  }
}

// " bits=(a,b,...)" of the values.
void append_bit_list(std::string& out, std::initializer_list<double> values) {
  out += " bits=(";
  bool first = true;
  for (const double value : values) {
    if (!first) out += ',';
    first = false;
    append_bits(out, value);
  }
  out += ')';
}

// `gap` goes between the two numbers; `trace_first_atoms` passes a comma and a blank where the
// other traces use the bare comma.
void append_pair(std::string& out, Point p, std::string_view gap = ",") {
  out += '(';
  append_double(out, p.x);
  out += gap;
  append_double(out, p.y);
  out += ')';
}

void append_bit_pair(std::string& out, Point p) {
  out += '(';
  append_bits(out, p.x);
  out += ',';
  append_bits(out, p.y);
  out += ')';
}

// Appends the newline to the caller's own string, so this is the last step for a line and further
// text needs a fresh string. Output stops at the first NUL byte, which label text cannot contain
// here because `append_quoted` turns it into \x00.
void write_line(std::string& line) {
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

char orientation_letter(LabelOrientation orientation) {
  switch (orientation) {
    case LabelOrientation::N:
      return 'N';
    case LabelOrientation::E:
      return 'E';
    case LabelOrientation::S:
      return 'S';
    case LabelOrientation::W:
      return 'W';
    // Takes `C` as well as any value outside the enumeration, so a letter is always returned.
    default:
      return 'C';
  }
}

std::string_view draw_mode_name(TextDrawMode mode) {
  switch (mode) {
    case TextDrawMode::Subscript:
      return "Subscript";
    case TextDrawMode::Superscript:
      return "Superscript";
    default:
      return "Normal";
  }
}

// The text in double quotes, a quote or backslash escaped, a byte outside
// printable ASCII as \xNN.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Made unsigned before the range test and the shift: where char is signed, a byte such as 0xc3
    // would be negative and could not index `kHex`. As 195 it splits into 12 and 3 and prints as
    // \xc3.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  out += '"';
}

// Ends with a comma and a blank, so another field must follow; `append_rects` depends on this when
// it goes straight on to `y_shift`.
void append_point_field(std::string& out, std::string_view name, Point p) {
  out += name;
  out += ": Point { x: ";
  append_double(out, p.x);
  out += ", y: ";
  append_double(out, p.y);
  out += " }, ";
}

void append_rects(std::string& out, const std::vector<StringRect>& rects) {
  out += '[';
  bool first = true;
  for (const StringRect& rect : rects) {
    if (!first) out += ", ";
    first = false;
    // `ch` is an 8-bit integer that `to_string` widens to int, so the letter C is shown as 67.
    out += "StringRect { ch: " + std::to_string(rect.ch) + ", draw_mode: ";
    out += draw_mode_name(rect.draw_mode);
    out += ", ";
    append_point_field(out, "trans", rect.trans);
    append_point_field(out, "offset", rect.offset);
    append_point_field(out, "g_centre", rect.g_centre);
    out += "y_shift: ";
    append_double(out, rect.y_shift);
    out += ", width: ";
    append_double(out, rect.width);
    out += ", height: ";
    append_double(out, rect.height);
    out += ", rect_corr: ";
    append_double(out, rect.rect_corr);
    out += " }";
  }
  out += ']';
}

}  // namespace

void trace_atom_coords(const DrawingState& state) {
  if (!debug_svg_row_enabled(kCoordinateRow)) return;
  for (std::size_t index = 0; index < state.atom_coords.size(); ++index) {
    const Point p = state.atom_coords[index];
    std::string line = "NIVLAR_AT_CDS idx=" + std::to_string(index) + " pt=";
    append_pair(line, p);
    line += " bits=";
    append_bit_pair(line, p);
    write_line(line);
  }
}

// Two independent parts under different rows: label and radical extents under the scale row, the
// drawing's overall bounds under the coordinate row. The first test therefore must not return
// early, or the second part would be skipped.
void trace_extremes(const DrawingState& state) {
  if (debug_svg_row_enabled(kScaleRow)) {
    for (const std::optional<AtomLabel>& label : state.labels) {
      if (!label) continue;
      // `label_extremes` only widens the bounds it is given, so each label starts from an inverted
      // range at the limits of double; any real box then replaces both ends. Starting from zero
      // would pull the origin into every extent.
      double x_min = 1.7976931348623157e308;
      double y_min = 1.7976931348623157e308;
      double x_max = -1.7976931348623157e308;
      double y_max = -1.7976931348623157e308;
      // The bounds go in as x_min, x_max, y_min, y_max, unlike their order of declaration above;
      // all four are plain doubles, so a swap would compile unnoticed.
      label_extremes(*label, x_min, x_max, y_min, y_max);
      std::string line = "NIVLAR_LABEL_EXTREME atom=" + std::to_string(label->atom) + " symbol=";
      append_quoted(line, label->text);
      append_named(line, {{"xmin", x_min}, {"xmax", x_max}, {"ymin", y_min}, {"ymax", y_max}});
      write_line(line);
    }
    for (const RadicalMark& mark : state.radicals) {
      // A mark's box is centred on `trans` alone, with no anchor or offsets added as for label
      // characters. A centre x of 10 and a width of 4 give xmin 8 and xmax 12.
      const Point c = mark.box.trans;
      std::string line = "NIVLAR_RADICAL_EXTREME atom=" + std::to_string(mark.atom) +
                         " count=" + std::to_string(mark.count);
      append_named(line, {{"xmin", c.x - mark.box.width / 2.0},
                          {"xmax", c.x + mark.box.width / 2.0},
                          {"ymin", c.y - mark.box.height / 2.0},
                          {"ymax", c.y + mark.box.height / 2.0}});
      write_line(line);
    }
  }
  if (!debug_svg_row_enabled(kCoordinateRow)) return;
  std::string line = "NIVLAR_EXTREME";
  append_named(line, {{"x_min", state.x_min}, {"x_max", state.x_max}, {"y_min", state.y_min},
                      {"y_max", state.y_max}, {"x_range", state.x_range},
                      {"y_range", state.y_range}, {"scale", state.scale}});
  // The bit list carries no names, so its values must keep the order of the named list just before
  // it.
  append_bit_list(line, {state.x_min, state.x_max, state.y_min, state.y_max, state.x_range,
                         state.y_range, state.scale});
  write_line(line);
}

void trace_ranges(const DrawingState& state) {
  if (!debug_svg_row_enabled(kCoordinateRow)) return;
  std::string line = "NIVLAR_RANGE";
  append_named(line, {{"x_min", state.x_min}, {"x_max", state.x_max}, {"y_min", state.y_min},
                      {"y_max", state.y_max}, {"x_range", state.x_range},
                      {"y_range", state.y_range}});
  append_bit_list(line, {state.x_min, state.x_max, state.y_min, state.y_max, state.x_range,
                         state.y_range});
  write_line(line);
}

// Has to run before the scale is replaced, since `old_scale` is simply the scale the state holds
// at the moment of the call; `trace_scale_after` reads the same field afterwards.
void trace_scale_before(const DrawingState& state) {
  if (!debug_svg_row_enabled(kScaleRow)) return;
  std::string line = "NIVLAR_CALC_SCALE_PRE";
  append_named(line, {{"x_min", state.x_min}, {"x_max", state.x_max}, {"y_min", state.y_min},
                      {"y_max", state.y_max}, {"x_range", state.x_range},
                      {"y_range", state.y_range}, {"draw_width", state.draw_width},
                      {"mol_height", state.mol_height}, {"old_scale", state.scale},
                      {"font_scale", state.font_scale}});
  write_line(line);
}

void trace_scale_after(const DrawingState& state) {
  if (!debug_svg_row_enabled(kScaleRow)) return;
  std::string line = "NIVLAR_CALC_SCALE_POST";
  append_named(line, {{"new_scale", state.scale}, {"scale", state.scale},
                      {"font_scale", state.font_scale}});
  write_line(line);
}

void trace_transform(const DrawingState& state, Point offset) {
  if (!debug_svg_row_enabled(kCoordinateRow)) return;
  // The shift that brings the lower bounds to zero: an `x_min` of -1.5 gives a translation of 1.5.
  const Point trans{-state.x_min, -state.y_min};
  // One factor serves both axes; it is widened to a point only so that the pair helpers can print
  // it.
  const Point scale{state.scale, state.scale};
  std::string line = "NIVLAR_TRANSFORM trans=";
  append_pair(line, trans);
  line += " scale=";
  append_pair(line, scale);
  line += " to_centre=";
  append_pair(line, offset);
  append_named(line, {{"x_range", state.x_range}, {"y_range", state.y_range}});
  line += " bits=";
  append_bit_pair(line, trans);
  line += ' ';
  append_bit_pair(line, scale);
  line += ' ';
  append_bit_pair(line, offset);
  write_line(line);
  // Every filled or outlined shape in the state is listed with the points it holds at the time of
  // the call, decimals first and then the same points as bits.
  for (std::size_t index = 0; index < state.shapes.size(); ++index) {
    const std::vector<Point>& points = state.shapes[index].points;
    std::string shape = "NIVLAR_JOIN_DRAW idx=" + std::to_string(index) + " pts=";
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (k > 0) shape += ' ';
      append_pair(shape, points[k]);
    }
    shape += " bits=";
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (k > 0) shape += ' ';
      append_bit_pair(shape, points[k]);
    }
    write_line(shape);
  }
}

// Prints up to two atoms, each with its label line, if it has a label, before its coordinate line.
// `stage` opens each line and tells calls at different points of the drawing apart. After the
// driver's transform the label position is in pixels while `atom_coords` stay in molecule units,
// so the two need not agree.
void trace_first_atoms(const DrawingState& state, std::string_view stage) {
  if (!debug_svg_row_enabled(kFirstAtomsRow)) return;
  for (std::uint32_t atom = 0; atom < 2 && atom < state.atom_coords.size(); ++atom) {
    // `labels` may be shorter than `atom_coords`, so its size is tested before the entry is read.
    if (atom < state.labels.size() && state.labels[atom]) {
      const AtomLabel& label = *state.labels[atom];
      std::string line(stage);
      line += " label " + std::to_string(atom) + " cds=";
      append_pair(line, label.position, ", ");
      line += " orient=";
      line += orientation_letter(label.orientation);
      line += " rects=";
      append_rects(line, label.rects);
      write_line(line);
    }
    std::string line(stage);
    line += " at_cds " + std::to_string(atom) + " =";
    append_pair(line, state.atom_coords[atom], ", ");
    write_line(line);
  }
}

namespace {

std::string atom_list(std::span<const std::uint32_t> atoms) {
  std::string out = "[";
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(atoms[k]);
  }
  out += ']';
  return out;
}

void append_label_place(std::string& out, const AtomLabel& label) {
  out += " cds=";
  append_pair(out, label.position);
  out += " orient=";
  out += orientation_letter(label.orientation);
}

}  // namespace

// Reports a side already chosen by the caller and recomputes the neighbour sum only for display.
// `atom` and all `neighbours` must index into `coords`.
void trace_atom_orientation(std::span<const Point> coords, std::uint32_t atom,
                            std::span<const std::uint32_t> neighbours,
                            LabelOrientation orientation) {
  // The atom numbers are compared first, so for other atoms the switch is not consulted at all.
  if ((atom != 18 && atom != 19) || !debug_svg_row_enabled(kScaleRow)) return;
  const Point at = coords[atom];
  Point sum;
  // Adds the vectors from the atom to its neighbours: an atom at (1,1) with neighbours at (2,1)
  // and (1,3) gives (1,0) + (0,2) = (1,2). With no neighbours it stays (0,0).
  for (const std::uint32_t n : neighbours) sum = add(sum, sub(coords[n], at));
  std::string line = "NIVLAR_ATOM_ORIENT_INPUT atom=" + std::to_string(atom) +
                     " degree=" + std::to_string(neighbours.size()) + " cds=";
  append_pair(line, at);
  line += " nbrs=" + atom_list(neighbours) + " nbr_sum=";
  append_pair(line, sum);
  write_line(line);
  std::string chosen = "NIVLAR_ATOM_ORIENT atom=" + std::to_string(atom) + " orient=";
  chosen += orientation_letter(orientation);
  write_line(chosen);
}

void trace_label_extracts(const DrawingState& state) {
  if (!debug_svg_row_enabled(kLabelRow)) return;
  // The U suffix gives both values the same type, which the braced list needs for its element type
  // to be deduced.
  for (const std::uint32_t atom : {kLabelAtom, 55U}) {
    if (atom >= state.labels.size()) continue;
    std::string line = "NIVLAR_ROW142_LABEL_EXTRACT atom=" + std::to_string(atom);
    // An atom without a label still gets a line ending in "none", whereas an atom past the end of
    // the drawing prints nothing.
    if (!state.labels[atom]) {
      line += " none";
      write_line(line);
      continue;
    }
    const AtomLabel& label = *state.labels[atom];
    line += " symbol=";
    append_quoted(line, label.text);
    append_label_place(line, label);
    line += " rects=" + std::to_string(label.rects.size());
    write_line(line);
    for (std::size_t k = 0; k < label.rects.size(); ++k) {
      const StringRect& rect = label.rects[k];
      std::string entry = "NIVLAR_ROW142_LABEL_RECT atom=" + std::to_string(atom) +
                          " idx=" + std::to_string(k) + " ch=" + std::to_string(rect.ch) +
                          " trans=";
      append_pair(entry, rect.trans);
      entry += " offset=";
      append_pair(entry, rect.offset);
      entry += " g_centre=";
      append_pair(entry, rect.g_centre);
      append_named(entry, {{"y_shift", rect.y_shift}, {"width", rect.width},
                           {"height", rect.height}, {"rect_corr", rect.rect_corr}});
      write_line(entry);
    }
  }
}

// Both indices must refer to atoms that have a label, because the entries are dereferenced without
// a test once the trace is active.
void trace_label_clash(const DrawingState& state, std::size_t first, std::size_t second) {
  if ((first != kLabelAtom && second != kLabelAtom) || !debug_svg_row_enabled(kLabelRow)) return;
  std::string line = "NIVLAR_ROW142_CLASH a=" + std::to_string(first) +
                     " b=" + std::to_string(second) +
                     " a_rects=" + std::to_string(state.labels[first]->rects.size()) +
                     " b_rects=" + std::to_string(state.labels[second]->rects.size());
  write_line(line);
}

void trace_join(std::uint32_t atom, const BondLine& first, const BondLine& second,
                const DrawShape& shape) {
  if (!debug_svg_row_enabled(kCoordinateRow)) return;
  std::string line = "NIVLAR_JOIN atom=" + std::to_string(atom);
  // Captures `line` by reference, so both calls below extend the same message in order. An end
  // equal to `kNoAtom` would print as 4294967295.
  const auto append_line = [&](std::string_view name, const BondLine& bond_line) {
    line += ' ';
    line += name;
    line += "=(bond=" + std::to_string(bond_line.bond) + " atoms=" +
            std::to_string(bond_line.atom1) + "," + std::to_string(bond_line.atom2) + " ";
    append_pair(line, bond_line.start);
    line += "->";
    append_pair(line, bond_line.end);
    line += ')';
  };
  append_line("first", first);
  append_line("second", second);
  line += " pts=";
  for (std::size_t k = 0; k < shape.points.size(); ++k) {
    if (k > 0) line += ' ';
    append_pair(line, shape.points[k]);
  }
  write_line(line);
}

void trace_radical_mark(const RadicalMark& mark) {
  if (!debug_svg_row_enabled(kScaleRow)) return;
  std::string line = "NIVLAR_RADICAL_MARK atom=" + std::to_string(mark.atom) +
                     " count=" + std::to_string(mark.count) + " side=";
  line += orientation_letter(mark.side);
  line += " centre=";
  append_pair(line, mark.box.trans);
  append_named(line, {{"width", mark.box.width}, {"height", mark.box.height}});
  write_line(line);
}

// The gate for the `trace_reorient_*` functions below, which test neither the row nor the atom
// themselves. Calling one without asking here first would print for any label and still name it
// atom 59.
bool reorient_traced(std::uint32_t atom) {
  return atom == kLabelAtom && debug_svg_row_enabled(kLabelRow);
}

void trace_reorient_start(const AtomLabel& label) {
  std::string line = "NIVLAR_ROW142_ORIENT_START atom=59 symbol=";
  append_quoted(line, label.text);
  append_label_place(line, label);
  line += " rects=" + std::to_string(label.rects.size());
  write_line(line);
}

// Shows the label as it stands, so the caller must have set the orientation and position being
// tried before the call.
void trace_reorient_try(const AtomLabel& label) {
  std::string line = "NIVLAR_ROW142_ORIENT_TRY atom=59 orient=";
  line += orientation_letter(label.orientation);
  line += " cds=";
  append_pair(line, label.position);
  write_line(line);
}

void trace_reorient_label_clash(const AtomLabel& label, const AtomLabel& other) {
  std::string line = "NIVLAR_ROW142_ORIENT_LABEL_CLASH atom=59 orient=";
  line += orientation_letter(label.orientation);
  line += " other=" + std::to_string(other.atom) + " other_orient=";
  line += orientation_letter(other.orientation);
  line += " rects=" + std::to_string(label.rects.size()) +
          " other_rects=" + std::to_string(other.rects.size());
  write_line(line);
}

void trace_reorient_result(const AtomLabel& label, bool clashes_labels, bool clashes_bonds) {
  std::string line = "NIVLAR_ROW142_ORIENT_RESULT atom=59 orient=";
  line += orientation_letter(label.orientation);
  line += clashes_labels ? " clashes_labels=true" : " clashes_labels=false";
  line += clashes_bonds ? " clashes_bonds=true" : " clashes_bonds=false";
  write_line(line);
}

void trace_reorient_end(const AtomLabel& label, bool ok) {
  std::string line = ok ? "NIVLAR_ROW142_ORIENT_END atom=59 ok=true" : "NIVLAR_ROW142_ORIENT_END atom=59 ok=false";
  line += " cds=";
  append_pair(line, label.position);
  line += " orient=";
  line += orientation_letter(label.orientation);
  write_line(line);
}

// Both positions are printed in one call, so the caller has to keep a copy of the old position
// before moving the label.
void trace_label_shift(std::uint32_t atom, Point before, Point after) {
  if (atom != kLabelAtom || !debug_svg_row_enabled(kLabelRow)) return;
  std::string line = "NIVLAR_ROW142_DBT_SHIFT_BEFORE orig=";
  append_pair(line, before);
  write_line(line);
  std::string moved = "NIVLAR_ROW142_DBT_SHIFT_AFTER atom=59 cds=";
  append_pair(moved, after);
  write_line(moved);
}

}  // namespace tarvex::draw
