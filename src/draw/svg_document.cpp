/*
 * Renders one prepared molecule as SVG text in a fixed sequence that shares a single DrawingState.
 * Records are drawn in molecule units, their extremes and ranges are measured, a scale is fitted
 * to the canvas, and the records are then moved in place into pixels. The molecule note and the
 * close-contact squares are built directly in pixels, so they have to come after that move.
 * Writing is last and leaves the state unchanged. A step that reads x_min, x_range, scale or
 * font_scale depends on the earlier step that set it, so reordering the calls changes the picture.
 */
#include "draw/svg_document.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/values/property_string.hpp"
#include "draw/atom_pass.hpp"
#include "draw/drawing_traces.hpp"
#include "draw/label_text.hpp"
#include "draw/svg_primitives.hpp"

namespace tarvex::draw {
namespace {

using errors::DrawingError;

// Doubles as the mark for "nothing covered yet": find_extremes compares x_min with it to detect an
// empty drawing.
constexpr double kHuge = std::numeric_limits<double>::max();

// Starts inverted, with the minimum above the maximum, so the first point covered sets both sides.
struct Extent {
  double x_min = kHuge;
  double x_max = -kHuge;
  double y_min = kHuge;
  double y_max = -kHuge;
  // The current bound goes first in min and max on purpose: a NaN coordinate compares false and
  // leaves the bound as it was.
  void cover(Point p) {
    x_min = std::min(x_min, p.x);
    x_max = std::max(x_max, p.x);
    y_min = std::min(y_min, p.y);
    y_max = std::max(y_max, p.y);
  }
  // Two opposite corners of a box are enough, because the extent has sides parallel to the axes.
  void cover(std::span<const StringRect> rects, Point anchor) {
    for (const StringRect& rect : rects) {
      const Box box = rect_box(rect, anchor);
      cover(Point{box.centre.x - box.half_width, box.centre.y - box.half_height});
      cover(Point{box.centre.x + box.half_width, box.centre.y + box.half_height});
    }
  }
};

// A 64-bit value has at most 20 digits, so the buffer cannot run short and the to_chars error code
// needs no test.
void append_count(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The viewBox repeats the pixel size, so one user unit is one pixel and the records can be written
// unconverted. A canvas of 250 by 200 gives width='250px' height='200px' viewBox='0 0 250 200'.
void write_header(std::string& out, std::uint32_t width, std::uint32_t height,
                  bool public_namespace) {
  out += "<?xml version='1.0' encoding='iso-8859-1'?>\n";
  out += "<svg version='1.1' baseProfile='full'\n";
  out += "              xmlns='http://www.w3.org/2000/svg'\n";
  out += public_namespace ? "                      xmlns:tx='http://www.tarvex.org/xml'\n"
                          : "                      xmlns:orvane='http://www.orvane.org/xml'\n";
  out += "                      xmlns:xlink='http://www.w3.org/1999/xlink'\n";
  out += "                  xml:space='preserve'\n";
  out += "width='";
  append_count(out, width);
  out += "px' height='";
  append_count(out, height);
  out += "px' viewBox='0 0 ";
  append_count(out, width);
  out += ' ';
  append_count(out, height);
  out += "'>\n<!-- END OF HEADER -->\n";
}

// Takes the smaller of the two ratios so that the drawing fits both ways. With draw_width 225,
// x_range 4.5, mol_height 180 and y_range 2 the ratios are 50 and 90, and the scale becomes 50. A
// NaN ratio leaves the decision to the other one. Needs the ranges from compute_ranges, which
// replaces tiny ones before they can act as divisors.
void fit_scale(DrawingState& state) {
  const double by_width = state.draw_width / state.x_range;
  const double by_height = state.mol_height / state.y_range;
  double new_scale;
  if (std::isnan(by_width)) {
    new_scale = by_height;
  } else if (std::isnan(by_height)) {
    new_scale = by_width;
  } else {
    new_scale = std::min(by_width, by_height);
  }
  // The font follows the drawing by the same factor. This must happen before the next line
  // overwrites the old scale.
  state.font_scale *= new_scale / state.scale;
  state.scale = new_scale;
}

// Maps each point p to (p - origin) * scale + offset, in place, so it may run just once per
// drawing. The atom_coords stay in molecule units, which is why mark_close_contacts repeats the
// same mapping for itself.
void transform_records(DrawingState& state) {
  const double scale = state.scale;
  // The offset is the margin plus half of the room the scaled drawing leaves free, which centres
  // it. With draw_width 225, scale 50 and x_range 4, the free width is 25 and 12.5 goes to the
  // left.
  const Point offset{
      state.padding * state.canvas_width + (state.draw_width - scale * state.x_range) / 2.0,
      state.padding * state.canvas_height + (state.draw_height - scale * state.y_range) / 2.0};
  const Point origin{state.x_min, state.y_min};
  const auto move = [&](Point& p) { p = add(times(sub(p, origin), scale), offset); };
  const double font_size = state.base_font_size * state.font_scale;
  for (std::optional<AtomLabel>& label : state.labels) {
    if (!label) continue;
    move(label->position);
    // Label boxes are laid out afresh at the final font size instead of being multiplied, so they
    // agree with the size write_document passes for the characters.
    label->rects =
        measured_label_rects(state.measured_labels, label->text, label->orientation, font_size);
  }
  for (BondLine& line : state.bond_lines) {
    move(line.start);
    move(line.end);
  }
  for (WedgeShape& wedge : state.wedges) {
    for (Point& p : wedge.points) move(p);
  }
  for (DrawShape& shape : state.shapes) {
    for (Point& p : shape.points) move(p);
  }
  for (DativeArrow& arrow : state.arrows) {
    move(arrow.start);
    move(arrow.end);
  }
  // The centre moves like any point, but the box grows with the font scale, because the dots must
  // keep pace with the label text and the font may have been clamped.
  for (RadicalMark& mark : state.radicals) {
    move(mark.box.trans);
    mark.box.width *= state.font_scale;
    mark.box.height *= state.font_scale;
  }
  for (DrawAnnotation& note : state.annotations) {
    move(note.position);
    // The note's own font scale is updated first, since the boxes on the next line are measured
    // with it.
    note.font_scale *= scale;
    note.rects = text_rects(note.text, note.alignment, note.font_scale * note.base_font_size);
  }
  for (DrawShape& shape : state.highlight_shapes) {
    for (Point& p : shape.points) move(p);
  }
  trace_transform(state, offset);
}

// Tries the upper right corner, then the upper left, then the lower left, and takes the first
// place without a clash. Records must already be in pixels, as the candidates are. A missing
// property or an empty text adds no note.
void place_molecule_note(DrawingState& state, const model::MoleculeProperties& properties) {
  const model::PropertyValue* value = properties.props.get("molNote");
  if (value == nullptr) return;
  std::string text = core::format_property_value(*value);
  if (text.empty()) return;
  DrawAnnotation note;
  // Measured before the text is moved into the note on the next line, which leaves the local
  // string unspecified.
  note.rects = text_rects(text, 1, state.base_font_size * state.font_scale);
  note.text = std::move(text);
  note.class_name = "note";
  note.font_scale = state.font_scale;
  note.base_font_size = state.base_font_size;
  note.colour = state.mol_note_colour;
  note.alignment = 1;
  Extent box;
  box.cover(note.rects, {0.0, 0.0});
  const double w = box.x_max - box.x_min;
  const double h = box.y_max - box.y_min;
  // Half of the first character's width serves as the left margin. With a canvas 250 wide, w 40, h
  // 12, c 8 and draw_height 180 the candidates are (210, 12), (4, 12) and (4, 168).
  const double c = note.rects.empty() ? 0.0 : note.rects.front().width;
  const Point candidates[] = {
      {state.canvas_width - w, h}, {c / 2.0, h}, {c / 2.0, state.draw_height - h}};
  // Kept as the fallback when every candidate clashes.
  note.position = candidates[0];
  for (const Point candidate : candidates) {
    DrawAnnotation trial = note;
    trial.position = candidate;
    if (note_clashes(state, trial) == 0) {
      note.position = candidate;
      break;
    }
  }
  state.mol_notes.push_back(std::move(note));
}

// Works in pixels, so the limit means the same at any scale. A negative distance turns the marking
// off; zero still marks atoms that coincide. The squares are added in pixel coordinates, so this
// has to run after transform_records, which would otherwise move them again.
void mark_close_contacts(DrawingState& state) {
  if (state.close_contact_dist < 0) return;
  const double scale = state.scale;
  // Must stay equal to the offset in transform_records, or the squares drift away from their
  // atoms.
  const Point offset{
      state.padding * state.canvas_width + (state.draw_width - scale * state.x_range) / 2.0,
      state.padding * state.canvas_height + (state.draw_height - scale * state.y_range) / 2.0};
  const Point origin{state.x_min, state.y_min};
  std::vector<Point> pixels;
  pixels.reserve(state.atom_coords.size());
  for (const Point p : state.atom_coords) pixels.push_back(add(times(sub(p, origin), scale), offset));
  const double limit =
      static_cast<double>(state.close_contact_dist) * static_cast<double>(state.close_contact_dist);
  // Each atom, in order, marks the first later atom not yet marked that lies
  // within the limit. Atoms sorted by x bound the search: the squared x gap
  // alone exceeding the limit rules a pair out, and it only grows away from
  // the atom along the sorted order.
  // A point with no x is close to nothing and stays out of the order.
  std::vector<std::uint32_t> by_x;
  by_x.reserve(pixels.size());
  for (std::uint32_t k = 0; k < pixels.size(); ++k) {
    if (!std::isnan(pixels[k].x)) by_x.push_back(k);
  }
  // Sorting needs a consistent order, which a NaN would break; those atoms were left out above.
  // Equal x values fall back to the index, so the order is fully determined.
  std::ranges::sort(by_x, [&](std::uint32_t a, std::uint32_t b) {
    return pixels[a].x < pixels[b].x || (pixels[a].x == pixels[b].x && a < b);
  });
  // The inverse of by_x: where each atom stands in the sorted order. Atoms with no x keep 0, which
  // is never read because the main loop skips them.
  std::vector<std::uint32_t> rank(pixels.size(), 0);
  for (std::uint32_t r = 0; r < by_x.size(); ++r) rank[by_x[r]] = r;
  std::vector<bool> marked(pixels.size(), false);
  const double d = 0.1 * scale;
  // A NaN in y makes the comparison false, so such an atom is close to nothing either.
  const auto close = [&](std::size_t k, std::uint32_t l) {
    const Point gap = sub(pixels[l], pixels[k]);
    return dot(gap, gap) <= limit;
  };
  const auto out_of_reach = [&](std::size_t k, std::uint32_t l) {
    const double gap = pixels[l].x - pixels[k].x;
    return gap * gap > limit;
  };
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    if (marked[k] || std::isnan(pixels[k].x)) continue;
    // The atom count stands for "no partner". Both scans lower it to the smallest index that
    // qualifies, not the nearest atom. With atoms 0, 1 and 2 at x 10, 12 and 11, equal y and limit
    // 9, atom 0 meets atom 2 first but ends with atom 1, and atom 2 stays unmarked.
    std::size_t partner = pixels.size();
    for (std::size_t r = rank[k] + 1; r < by_x.size() && !out_of_reach(k, by_x[r]); ++r) {
      const std::uint32_t l = by_x[r];
      if (l > k && l < partner && !marked[l] && close(k, l)) partner = l;
    }
    // The test comes before the decrement, so the body sees rank[k] - 1 down to 0, and an atom at
    // rank 0 has no step to take on this side.
    for (std::size_t r = rank[k]; r-- > 0 && !out_of_reach(k, by_x[r]);) {
      const std::uint32_t l = by_x[r];
      if (l > k && l < partner && !marked[l] && close(k, l)) partner = l;
    }
    if (partner == pixels.size()) continue;
    // Both atoms are used up and join no further pair, yet the square is drawn around the first
    // one alone.
    marked[k] = marked[partner] = true;
    const Point p = pixels[k];
    state.highlight_shapes.push_back(DrawShape{
        .atom1 = static_cast<std::uint32_t>(k),
        .atom2 = std::nullopt, .bond = std::nullopt, .points = {{p.x - d, p.y - d}, {p.x - d, p.y + d}, {p.x + d, p.y + d},
                   {p.x + d, p.y - d}, {p.x - d, p.y - d}},
        .colour = {1.0, 0.0, 0.0, 1.0},
        .width = state.line_width});
  }
}

// Lays the text out again from the note's own scale instead of using its stored boxes, so
// font_scale must be final by now.
void write_annotation(std::string& out, const DrawAnnotation& note) {
  const double size = note.font_scale * note.base_font_size;
  const std::vector<StringRect> rects = text_rects(note.text, note.alignment, size);
  write_text_chars(out, rects, note.position, note.colour, size, note.class_name);
}

// The order of writing is the order of painting: later elements cover earlier ones. Changing it
// changes which parts hide others.
std::string write_document(const DrawingState& state, std::uint32_t width, std::uint32_t height,
                           bool public_namespace) {
  std::string out;
  // An estimate that saves regrowth; longer output still grows the string as needed.
  out.reserve(4096 + 160 * (state.bond_lines.size() + state.wedges.size()) +
              400 * state.labels.size());
  write_header(out, width, height, public_namespace);
  if (state.draw_background != 0) write_background(out, state.background_colour, width, height);
  // Carried from one bond line to the next, so a run of lines with equal colour and width reuses
  // the style text.
  BondLineStyle style;
  for (const DrawOrderEntry& entry : state.draw_order) {
    switch (entry.kind) {
      case DrawKind::BondLine:
        // An entry that points past its records is skipped, here and in the other two cases.
        if (entry.index < state.bond_lines.size()) {
          write_bond_line(out, state.bond_lines[entry.index], state.scale, &style);
        }
        break;
      case DrawKind::Wedge:
        if (entry.index < state.wedges.size()) write_wedge(out, state.wedges[entry.index]);
        break;
      default:
        if (entry.index < state.arrows.size()) {
          write_arrow(out, state.arrows[entry.index], state.scale);
        }
    }
  }
  for (const DrawShape& shape : state.shapes) write_shape_path(out, shape, state.scale);
  const double font_size = state.base_font_size * state.font_scale;
  std::string atom_class;
  for (const std::optional<AtomLabel>& label : state.labels) {
    if (!label) continue;
    atom_class = "atom-";
    append_count(atom_class, label->atom);
    write_text_chars(out, label->rects, label->position, label->colour, font_size, atom_class);
  }
  // The switch covers the annotations; the molecule note below is written regardless of it.
  if (state.draw_annotations != 0) {
    for (const DrawAnnotation& note : state.annotations) write_annotation(out, note);
  }
  for (const RadicalMark& mark : state.radicals) {
    write_radical(out, mark, state.multiple_bond_offset, state.font_scale);
  }
  for (const DrawShape& shape : state.highlight_shapes) write_shape_path(out, shape, state.scale);
  for (const DrawAnnotation& note : state.mol_notes) write_annotation(out, note);
  out += "</svg>\n";
  return out;
}

}  // namespace

// Must run before transform_records, since that function takes its origin and offset from these
// extremes.
void find_extremes(DrawingState& state) {
  Extent e;
  for (const BondLine& line : state.bond_lines) {
    e.cover(line.start);
    e.cover(line.end);
  }
  for (const WedgeShape& wedge : state.wedges) {
    for (const Point p : wedge.points) e.cover(p);
  }
  for (const DrawShape& shape : state.shapes) {
    for (const Point p : shape.points) e.cover(p);
  }
  for (const DativeArrow& arrow : state.arrows) {
    e.cover(arrow.start);
    e.cover(arrow.end);
  }
  for (const DrawShape& shape : state.highlight_shapes) {
    for (const Point p : shape.points) e.cover(p);
  }
  for (const DrawAnnotation& note : state.annotations) e.cover(note.rects, note.position);
  for (const std::optional<AtomLabel>& label : state.labels) {
    if (label) label_extremes(*label, e.x_min, e.x_max, e.y_min, e.y_max);
  }
  for (const RadicalMark& mark : state.radicals) {
    const Point c = mark.box.trans;
    e.cover(Point{c.x - mark.box.width / 2.0, c.y - mark.box.height / 2.0});
    e.cover(Point{c.x + mark.box.width / 2.0, c.y + mark.box.height / 2.0});
  }
  // Still at its start value, so no drawn record supplied an x. The atoms then set the extent, and
  // without atoms a square around the origin does.
  if (e.x_min == kHuge) {
    for (const Point p : state.atom_coords) e.cover(p);
    if (state.atom_coords.empty()) e = {-1.0, 1.0, -1.0, 1.0};
  }
  state.x_min = e.x_min;
  state.x_max = e.x_max;
  state.y_min = e.y_min;
  state.y_max = e.y_max;
}

// Keeps fit_scale from dividing by zero or by a sliver. A vertical bond at x 3 has no width: its
// range becomes 2, from 2 to 4, and the bond lands in the middle.
void compute_ranges(DrawingState& state) {
  state.x_range = state.x_max - state.x_min;
  state.y_range = state.y_max - state.y_min;
  if (state.x_range < 1e-4) {
    state.x_range = 2.0;
    state.x_min -= 1.0;
    state.x_max += 1.0;
  }
  if (state.y_range < 1e-4) {
    state.y_range = 2.0;
    state.y_min -= 1.0;
    state.y_max += 1.0;
  }
  trace_ranges(state);
}

// An error from either atom pass is returned at once, with no partial document.
std::expected<std::string, DrawingError> render_svg_document(
    const model::TopologyBlock& topology, std::span<const std::array<double, 2>> coords,
    const model::MoleculeProperties& properties, const core::ValenceRows& valences,
    const core::RingInfo* rings, std::uint32_t width, std::uint32_t height,
    bool public_namespace) {
  // Declared first, so it is destroyed last, on the error returns too.
  const DebugSwitchScope switches;
  DrawingState state = make_drawing_state(width, height);
  std::vector<Point> points;
  points.reserve(coords.size());
  // Molecule coordinates have y up and SVG has y down, so the sign is turned once here and later
  // steps need no flip.
  for (const std::array<double, 2>& row : coords) points.push_back({row[0], -row[1]});
  state.implicit_hs = valences.implicit_hydrogens;
  if (auto pass = draw_molecule_pass(topology, properties, rings, points, state, 1.0); !pass) {
    return std::unexpected(pass.error());
  }
  trace_atom_coords(state);
  find_extremes(state);
  compute_ranges(state);
  trace_extremes(state);
  trace_scale_before(state);
  fit_scale(state);
  trace_scale_after(state);
  const double font_size = state.base_font_size * state.font_scale;
  // Zero means the font is already within bounds and one pass is enough.
  const double target = font_size > 40.0 ? 40.0 : (font_size < 6.0 ? 6.0 : 0.0);
  if (target != 0.0) {
    const double scale = state.scale;
    // The font scale is given relative to the drawing scale, because the pass works in molecule
    // units. With base size 0.6, scale 100 and target 40 it is about 0.667: text of 0.4 units,
    // which the scale turns into 40 pixels.
    auto pass = draw_molecule_pass(topology, properties, rings, points, state,
                                   target / state.base_font_size / scale);
    if (!pass) return std::unexpected(pass.error());
    // Labels of another size change the extent, and the centring in transform_records needs the
    // new ranges.
    find_extremes(state);
    compute_ranges(state);
    trace_extremes(state);
    // The scale is put back and not fitted again, because a new fit would move the font away from
    // its target.
    state.scale = scale;
    state.font_scale = target / state.base_font_size;
  }
  trace_first_atoms(state, "row12-pre-draw");
  transform_records(state);
  place_molecule_note(state, properties);
  mark_close_contacts(state);
  trace_first_atoms(state, "row12-post-draw");
  return write_document(state, width, height, public_namespace);
}

}  // namespace tarvex::draw
