/*
 * Provides the box and segment geometry, the bond line records and the note clash tests that work
 * on a DrawingState. Text rectangles become boxes through rect_box, and the overlap tests build on
 * those. count_bond_degrees keeps a per-atom bond index that is tied to the address of one bond
 * array. NoteObstacles gives the answers of note_clashes with the help of grids; it stores indices
 * into the state, so pairs, lines and labels must stay as they were when it was built, and a new
 * note must be reported through annotation_added.
 */
#include "draw/drawing_model.hpp"

#include <cmath>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace tarvex::draw {
namespace {

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
// The signed area spanned by two vectors: (1, 0) and (0, 1) give 1, swapping them gives -1, and
// parallel vectors give 0.
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Points on the border count as inside. A NaN coordinate makes a comparison false and so counts as
// outside.
bool inside(const Box& box, Point p) {
  return p.x >= box.centre.x - box.half_width && p.x <= box.centre.x + box.half_width &&
         p.y >= box.centre.y - box.half_height && p.y <= box.centre.y + box.half_height;
}

// Looks only at the corners of the second box, so the order of the arguments matters: a small box
// within a large one is found only when the large one is `outer`.
bool any_corner_inside(const Box& outer, const Box& corners) {
  for (const double sx : {-1.0, 1.0}) {
    for (const double sy : {-1.0, 1.0}) {
      const Point corner{corners.centre.x + sx * corners.half_width,
                         corners.centre.y + sy * corners.half_height};
      if (inside(outer, corner)) return true;
    }
  }
  return false;
}

// The four edges of a box, as (start, direction) pairs.
struct Edge {
  Point start;
  Point direction;
};
// The edges run round the box, each starting where the one before ends. `direction` is the full
// edge vector, not an end point: a box centred on the origin with half sizes 2 and 1 and no
// padding starts with {-2, -1} and {4, 0}.
std::array<Edge, 4> box_edges(const Box& box, double padding) {
  const double left = box.centre.x - box.half_width - padding;
  const double right = box.centre.x + box.half_width + padding;
  const double top = box.centre.y - box.half_height - padding;
  const double bottom = box.centre.y + box.half_height + padding;
  return {{{{left, top}, {right - left, 0.0}},
           {{right, top}, {0.0, bottom - top}},
           {{right, bottom}, {left - right, 0.0}},
           {{left, bottom}, {0.0, top - bottom}}}};
}

// Tests the segment against the four edges of the padded box. A segment wholly inside gives false,
// and NoteObstacles counts on that when it searches only along the edges.
bool box_crosses_segment(const Box& box, double padding, Point a, Point b) {
  const Point direction = minus(b, a);
  for (const Edge& edge : box_edges(box, padding)) {
    if (segments_cross(edge.start, edge.direction, a, direction)) return true;
  }
  return false;
}

}  // namespace

Box rect_box(const StringRect& rect, Point anchor) {
  return {{anchor.x + rect.trans.x + rect.g_centre.x - rect.offset.x,
           anchor.y + rect.trans.y + rect.g_centre.y - rect.offset.y - rect.y_shift},
          rect.width / 2.0,
          rect.height / 2.0};
}

// Returns one band for each edge, in the order top, bottom, left, right, reaching `reach` to both
// sides of it. For a box centred on the origin with half sizes 10 and 5 and a reach of 1, the top
// band covers x from -11 to 11 and y from -6 to -4.
std::array<BoxExtent, 4> edge_bands(const Box& box, double reach) {
  const double left = box.centre.x - box.half_width;
  const double right = box.centre.x + box.half_width;
  const double top = box.centre.y - box.half_height;
  const double bottom = box.centre.y + box.half_height;
  return {{{left - reach, right + reach, top - reach, top + reach},
           {left - reach, right + reach, bottom - reach, bottom + reach},
           {left - reach, left + reach, top - reach, bottom + reach},
           {right - reach, right + reach, top - reach, bottom + reach}}};
}

BoxExtent grown_extent(const Box& box, double grown) {
  return {box.centre.x - box.half_width - grown, box.centre.x + box.half_width + grown,
          box.centre.y - box.half_height - grown, box.centre.y + box.half_height + grown};
}

// A small slack for grid searches, so that rounding does not lose a candidate which the exact test
// would accept. It grows with the size and position of the box: half sizes 10 and 5 at (100, 200)
// give about 1.8e-6. The constant keeps it above zero for an empty box at the origin.
double rounding_reach(const Box& box) {
  return 1e-7 * (std::abs(box.half_width) + std::abs(box.half_height)) +
         1e-9 * (std::abs(box.centre.x) + std::abs(box.centre.y)) + 1e-12;
}

// The padding is a fraction of the canvas and comes off both sides, so a padding of 0.05 would
// leave 270 of a width of 300.
DrawingState make_drawing_state(double canvas_width, double canvas_height) {
  DrawingState state;
  state.canvas_width = canvas_width;
  state.canvas_height = canvas_height;
  state.draw_width = (1.0 - 2.0 * state.padding) * canvas_width;
  state.draw_height = (1.0 - 2.0 * state.padding) * canvas_height;
  state.mol_height = state.draw_height;
  return state;
}

// Atomic numbers without a case of their own, carbon among them, are drawn in black.
DrawColour element_colour(std::uint32_t atomic_number) {
  switch (atomic_number) {
    case 0: return {0.1, 0.1, 0.1, 1.0};
    case 7: return {0.0, 0.0, 1.0, 1.0};
    case 8: return {1.0, 0.0, 0.0, 1.0};
    case 9: return {0.2, 0.8, 0.8, 1.0};
    case 15: return {1.0, 0.5, 0.0, 1.0};
    case 16: return {0.8, 0.8, 0.0, 1.0};
    case 17: return {0.0, 0.802, 0.0, 1.0};
    case 35: return {0.5, 0.3, 0.1, 1.0};
    case 53: return {0.63, 0.12, 0.94, 1.0};
    case 201: return {0.68, 0.85, 0.9, 1.0};
    default: return {0.0, 0.0, 0.0, 1.0};
  }
}

// Scans the whole bond table. A bond with the same atom at both ends counts once.
std::size_t atom_degree(std::span<const model::Bond> bonds, std::uint32_t atom) {
  std::size_t degree = 0;
  for (const model::Bond& bond : bonds) {
    if (bond.begin.value == atom || bond.end.value == atom) ++degree;
  }
  return degree;
}

// Uses the counted degrees only when the span starts at the address they were counted from. The
// null test keeps an empty span from matching a cleared index, whose address is also null. Atoms
// past the index are answered by the scan.
std::size_t atom_degree(const DrawingState& state, std::span<const model::Bond> bonds,
                        std::uint32_t atom) {
  if (state.degree_bonds == bonds.data() && bonds.data() != nullptr &&
      atom < state.bond_degrees.size()) {
    return state.bond_degrees[atom];
  }
  return atom_degree(bonds, atom);
}

// Builds, for each atom, the list of its bond rows in one flat array. Bonds 0-1 and 1-2 give
// degrees 1, 2, 1, starts 0, 1, 3, 4 and rows 0, 0, 1, 1, so atom 1 owns the entries from 1 up to
// 3.
void count_bond_degrees(DrawingState& state, std::span<const model::Bond> bonds) {
  std::uint64_t atoms = 0;
  for (const model::Bond& bond : bonds) {
    atoms = std::max({atoms, bond.begin.value + 1, bond.end.value + 1});
  }
  // Rows naming atoms far beyond the drawing are answered by scanning.
  if (atoms > state.atom_coords.size()) {
    forget_bond_degrees(state);
    return;
  }
  state.bond_degrees.assign(atoms, 0);
  for (const model::Bond& bond : bonds) {
    ++state.bond_degrees[bond.begin.value];
    // A bond from an atom to itself is counted once, as in the scan. The filling loop below has
    // the same condition, and both must agree or the rows would overrun their places.
    if (bond.end.value != bond.begin.value) ++state.bond_degrees[bond.end.value];
  }
  state.bond_row_starts.assign(atoms + 1, 0);
  for (std::size_t a = 0; a < atoms; ++a) {
    state.bond_row_starts[a + 1] = state.bond_row_starts[a] + state.bond_degrees[a];
  }
  state.bond_rows.resize(state.bond_row_starts[atoms]);
  // `next` holds the write position of each atom, so the starts stay intact. Bonds are visited in
  // table order, which leaves the rows of each atom ascending, as a scan would meet them.
  std::vector<std::size_t> next(state.bond_row_starts.begin(), state.bond_row_starts.end() - 1);
  for (std::size_t k = 0; k < bonds.size(); ++k) {
    const model::Bond& bond = bonds[k];
    state.bond_rows[next[bond.begin.value]++] = k;
    if (bond.end.value != bond.begin.value) state.bond_rows[next[bond.end.value]++] = k;
  }
  // The address marks which array the index belongs to. It does not show changes made inside that
  // array, so after such a change the degrees must be counted again or forgotten.
  state.degree_bonds = bonds.data();
  state.degree_bond_count = bonds.size();
}

// Resetting the address is what switches atom_degree back to scanning; the emptied tables alone
// would still leave a stale key behind.
void forget_bond_degrees(DrawingState& state) {
  state.bond_degrees.clear();
  state.bond_row_starts.clear();
  state.bond_rows.clear();
  state.degree_bonds = nullptr;
  state.degree_bond_count = 0;
}

// Collects at most two bonds at the atom and passes them on. A third one sets `more` and returns
// true to end the visit, since an atom with three bonds is never straight.
bool straight_through_atom(std::span<const model::Bond> bonds, std::span<const Point> coords,
                           std::uint32_t atom, const DrawingState* kept) {
  const model::Bond* found[2] = {nullptr, nullptr};
  std::size_t count = 0;
  bool more = false;
  visit_bonds_at(kept, bonds, atom, [&](const model::Bond& bond) {
    if (count == 2) return more = true;
    found[count++] = &bond;
    return false;
  });
  if (more) return false;
  return straight_through_bonds(std::span(found, count), coords, atom);
}

// Asks for exactly two bonds of equal order that leave the atom in nearly opposite directions. The
// dot product of the unit vectors is -1 for a straight line and -0.5 at 120 degrees; the limit of
// -0.95 is passed above about 162 degrees.
bool straight_through_bonds(std::span<const model::Bond* const> at_atom,
                            std::span<const Point> coords, std::uint32_t atom) {
  if (at_atom.size() != 2 || at_atom[0]->order != at_atom[1]->order) return false;
  Point units[2];
  for (std::size_t k = 0; k < 2; ++k) {
    const std::uint64_t other =
        at_atom[k]->begin.value == atom ? at_atom[k]->end.value : at_atom[k]->begin.value;
    if (other >= coords.size() || atom >= coords.size()) return false;
    const Point d = minus(coords[other], coords[atom]);
    const double length = std::hypot(d.x, d.y);
    // A neighbour lying on the atom has no direction, and dividing by its length would yield no
    // usable unit vector.
    if (length < 1e-16) return false;
    units[k] = {d.x / length, d.y / length};
  }
  return units[0].x * units[1].x + units[0].y * units[1].y < -0.95;
}

// Counts from zero in the order the bonds are visited and passes over `excluded`. For bonds 5-2,
// 5-7 and 5-9 with atom 5, excluded 7 and n 1, the answer is 9; n 2 finds nothing and returns an
// empty value.
std::optional<std::uint32_t> nth_other_neighbour(std::span<const model::Bond> bonds,
                                                 std::uint32_t atom, std::uint32_t excluded,
                                                 std::size_t n, const DrawingState* kept) {
  std::optional<std::uint32_t> found;
  visit_bonds_at(kept, bonds, atom, [&](const model::Bond& bond) {
    const std::uint64_t other = bond.begin.value == atom ? bond.end.value : bond.begin.value;
    if (other == excluded) return false;
    if (n == 0) {
      found = static_cast<std::uint32_t>(other);
      return true;
    }
    --n;
    return false;
  });
  return found;
}

// Appends a bond as one line, or as two halves that meet in the middle when the end colours differ
// or split_halves is set.
void new_bond_line_with_metadata(DrawingState& state, Point start, Point end,
                                 const DrawColour& begin_colour, const DrawColour& end_colour,
                                 std::uint32_t atom1, std::uint32_t atom2, std::uint64_t bond,
                                 std::span<const double> dash) {
  auto append = [&](Point from, Point to, const DrawColour& colour, std::uint32_t first,
                    std::uint32_t second) {
    state.bond_lines.push_back(BondLine{.dash = {dash.begin(), dash.end()},
                                        .start = from,
                                        .end = to,
                                        .colour = colour,
                                        .width = state.line_width,
                                        .atom1 = first,
                                        .atom2 = second,
                                        .bond = bond,
                                        .scale_width = state.scale_bond_width});
    const std::size_t index = state.bond_lines.size() - 1;
    // Dashed lines are left out of the joinable ones. Both lists refer to the line by its index,
    // so removing or reordering entries of bond_lines would make them point at the wrong line.
    if (dash.empty()) state.joinable_lines.push_back(index);
    state.draw_order.push_back({DrawKind::BondLine, index});
  };
  if (begin_colour == end_colour && state.split_halves == 0) {
    append(start, end, begin_colour, atom1, atom2);
    return;
  }
  const Point middle{(start.x + end.x) / 2.0, (start.y + end.y) / 2.0};
  // Without split_halves both halves name both atoms. With it, each half names just the atom at
  // its own end and kNoAtom as the second, even when the colours are the same.
  if (state.split_halves == 0) {
    append(start, middle, begin_colour, atom1, atom2);
    append(middle, end, end_colour, atom1, atom2);
  } else {
    append(start, middle, begin_colour, atom1, kNoAtom);
    append(middle, end, end_colour, atom2, kNoAtom);
  }
}

// Widens the running extremes passed in, so the caller must set them beforehand. A label without
// rectangles leaves them unchanged.
void label_extremes(const AtomLabel& label, double& x_min, double& x_max, double& y_min,
                    double& y_max) {
  for (const StringRect& rect : label.rects) {
    const Box box = rect_box(rect, label.position);
    x_min = std::min(x_min, box.centre.x - box.half_width);
    x_max = std::max(x_max, box.centre.x + box.half_width);
    y_min = std::min(y_min, box.centre.y - box.half_height);
    y_max = std::max(y_max, box.centre.y + box.half_height);
  }
}

// The padding is added to both boxes, so a gap of up to twice the padding still counts as a clash.
// The corner test runs both ways because one box may lie wholly within the other.
bool rects_intersect(const StringRect& first, Point first_anchor, const StringRect& second,
                     Point second_anchor, double padding) {
  Box a = rect_box(first, first_anchor);
  Box b = rect_box(second, second_anchor);
  a.half_width += padding;
  a.half_height += padding;
  b.half_width += padding;
  b.half_height += padding;
  return any_corner_inside(a, b) || any_corner_inside(b, a);
}

// Solves p + t*r = q + u*s and accepts t and u from 0 to 1, ends included. For p (0, 0), r (4, 0),
// q (1, -1), s (0, 2) the determinant is 8, t is 0.25 and u is 0.5, so they cross. Parallel
// segments give false, even when they overlap.
bool segments_cross(Point p, Point r, Point q, Point s) {
  const double determinant = cross(r, s);
  if (determinant == 0.0) return false;
  const Point qp = minus(q, p);
  const double t = cross(qp, s) / determinant;
  const double u = cross(qp, r) / determinant;
  return t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
}

// Returns 1 for a clash with a double bond pair or a bond line, 2 for an atom label, 3 for another
// note and 0 for none. The rectangles are taken in turn, so a label hit by the first one is
// reported before a bond hit by the second.
int note_clashes(const DrawingState& state, const DrawAnnotation& annotation) {
  const double padding = state.scale * 0.04;
  for (const StringRect& rect : annotation.rects) {
    const Box box = rect_box(rect, annotation.position);
    for (const DoubleBondPair& pair : state.double_bond_pairs) {
      if (pair.begin >= state.atom_coords.size() || pair.end >= state.atom_coords.size()) continue;
      if (box_crosses_segment(box, 0.0, state.atom_coords[pair.begin],
                              state.atom_coords[pair.end])) {
        return 1;
      }
    }
    for (const BondLine& line : state.bond_lines) {
      // The padding grows with the line width only for lines whose width scales; other lines use
      // the plain padding.
      const double line_padding = line.scale_width == 1 ? padding * line.width : padding;
      if (box_crosses_segment(box, line_padding, line.start, line.end)) return 1;
    }
    for (const std::optional<AtomLabel>& label : state.labels) {
      if (!label) continue;
      for (const StringRect& label_rect : label->rects) {
        if (rects_intersect(label_rect, label->position, rect, annotation.position, padding)) {
          return 2;
        }
      }
    }
    for (const DrawAnnotation& other : state.annotations) {
      for (const StringRect& other_rect : other.rects) {
        if (rects_intersect(rect, annotation.position, other_rect, other.position, padding)) {
          return 3;
        }
      }
    }
  }
  return 0;
}

namespace {

// std::min and std::max may drop a NaN depending on argument order, so one NaN coordinate turns
// the whole extent into NaN instead of a plausible but wrong box.
BoxExtent segment_extent_of(Point a, Point b) {
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

// Must stay equal to the padding in note_clashes, or the grid search and the plain scan would give
// different answers.
double note_padding(const DrawingState& state) { return state.scale * 0.04; }

}  // namespace

// Numbers the obstacles and sorts them into three grids, for segments, label boxes and note boxes.
// Segment ids run through the double bond pairs first and the bond lines after them, which is how
// clashes tells them apart.
NoteObstacles::NoteObstacles(const DrawingState& state) {
  const double padding = std::abs(note_padding(state));
  std::vector<BoxExtent> segments;
  for (const DoubleBondPair& pair : state.double_bond_pairs) {
    // A pair past the atoms is never tested; it stands nowhere.
    if (pair.begin >= state.atom_coords.size() || pair.end >= state.atom_coords.size()) {
      // The placeholder keeps segment k in step with pair k, and so keeps the bond lines starting
      // at id pairs_.
      segments.push_back({1.0, 0.0, 1.0, 0.0});
      continue;
    }
    segments.push_back(segment_extent_of(state.atom_coords[pair.begin], state.atom_coords[pair.end]));
  }
  pairs_ = segments.size();
  // Remembers the largest padding among the lines, because one search band per edge has to reach
  // far enough for all of them.
  widest_line_padding_ = padding;
  for (const BondLine& line : state.bond_lines) {
    segments.push_back(segment_extent_of(line.start, line.end));
    if (line.scale_width == 1) {
      widest_line_padding_ = std::max(widest_line_padding_, std::abs(padding * line.width));
    }
  }
  segments_ = BoxGrid(segments, segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    // Pairs past the atoms stay out of the grid, so clashes can index atom_coords with the pairs
    // it is given.
    if (k < pairs_ && (state.double_bond_pairs[k].begin >= state.atom_coords.size() ||
                       state.double_bond_pairs[k].end >= state.atom_coords.size())) {
      continue;
    }
    segments_.insert(static_cast<std::uint32_t>(k), segments[k]);
  }
  std::vector<BoxExtent> boxes;
  for (std::size_t atom = 0; atom < state.labels.size(); ++atom) {
    if (!state.labels[atom]) continue;
    const AtomLabel& label = *state.labels[atom];
    for (std::size_t r = 0; r < label.rects.size(); ++r) {
      // The position in label_boxes_ is the id used in the grid; it leads back to the atom and the
      // rectangle.
      label_boxes_.emplace_back(static_cast<std::uint32_t>(atom), static_cast<std::uint32_t>(r));
      boxes.push_back(grown_extent(rect_box(label.rects[r], label.position), 0.0));
    }
  }
  label_grid_ = BoxGrid(boxes, boxes.size());
  for (std::size_t k = 0; k < boxes.size(); ++k) label_grid_.insert(static_cast<std::uint32_t>(k), boxes[k]);
  // Notes stand among the labels and bonds: their cells are laid out over
  // both, and the notes so far.
  std::vector<BoxExtent> layout = boxes;
  layout.insert(layout.end(), segments.begin() + static_cast<std::ptrdiff_t>(pairs_), segments.end());
  for (std::size_t k = 0; k < state.annotations.size(); ++k) {
    for (const StringRect& rect : state.annotations[k].rects) {
      layout.push_back(grown_extent(rect_box(rect, state.annotations[k].position), 0.0));
    }
  }
  note_grid_ = BoxGrid(layout, 0);
  for (std::size_t k = 0; k < state.annotations.size(); ++k) {
    const DrawAnnotation& note = state.annotations[k];
    for (std::size_t r = 0; r < note.rects.size(); ++r) {
      // The id is the size of note_boxes_ before the entry is added, so the insertion has to come
      // before emplace_back.
      note_grid_.insert(static_cast<std::uint32_t>(note_boxes_.size()),
                        grown_extent(rect_box(note.rects[r], note.position), 0.0));
      note_boxes_.emplace_back(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(r));
    }
  }
}

// Registers the last annotation of the state. Call it once after each note is appended: it needs a
// non-empty list, and notes added in between would be missed.
void NoteObstacles::annotation_added(const DrawingState& state) {
  const std::size_t k = state.annotations.size() - 1;
  const DrawAnnotation& note = state.annotations[k];
  for (std::size_t r = 0; r < note.rects.size(); ++r) {
    note_grid_.insert(static_cast<std::uint32_t>(note_boxes_.size()),
                      grown_extent(rect_box(note.rects[r], note.position), 0.0));
    note_boxes_.emplace_back(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(r));
  }
}

// Keeps the order and the codes of note_clashes. The grids only propose candidates, and the same
// exact tests as there decide.
int NoteObstacles::clashes(const DrawingState& state, const DrawAnnotation& annotation) {
  const double padding = note_padding(state);
  for (const StringRect& rect : annotation.rects) {
    const Box box = rect_box(rect, annotation.position);
    // A bond crosses an edge of the box grown by its padding: it meets a
    // band along the edges as wide as the widest padding (a bond wholly
    // inside the box, which crosses no edge, need not be looked at).
    const double margin = rounding_reach(box);
    const auto crosses = [&](std::uint32_t id) {
      // With 3 pairs, id 2 is the last pair and id 5 is bond_lines[2].
      if (id < pairs_) {
        const DoubleBondPair& pair = state.double_bond_pairs[id];
        return box_crosses_segment(box, 0.0, state.atom_coords[pair.begin],
                                   state.atom_coords[pair.end]);
      }
      const BondLine& line = state.bond_lines[id - pairs_];
      const double line_padding = line.scale_width == 1 ? padding * line.width : padding;
      return box_crosses_segment(box, line_padding, line.start, line.end);
    };
    for (const BoxExtent& band : edge_bands(box, widest_line_padding_ + margin)) {
      if (segments_.any_of(band, crosses)) return 1;
    }
    // rects_intersect pads both boxes, so a clashing box may lie up to twice the padding away, and
    // the search area must reach that far.
    const BoxExtent near = grown_extent(box, 2.0 * std::abs(padding) + margin);
    const bool on_label = label_grid_.any_of(near, [&](std::uint32_t id) {
      const AtomLabel& label = *state.labels[label_boxes_[id].first];
      return rects_intersect(label.rects[label_boxes_[id].second], label.position, rect,
                             annotation.position, padding);
    });
    if (on_label) return 2;
    const bool on_note = note_grid_.any_of(near, [&](std::uint32_t id) {
      const DrawAnnotation& other = state.annotations[note_boxes_[id].first];
      return rects_intersect(rect, annotation.position, other.rects[note_boxes_[id].second],
                             other.position, padding);
    });
    if (on_note) return 3;
  }
  return 0;
}

// Accepts one leading plus sign and then decimal digits only: "+12" gives 12, while "", "+", "-1"
// and "1 " give no value.
std::optional<std::uint64_t> parse_debug_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. At 1844674407370955161 a further 5 still fits and
    // gives the largest 64-bit value, while a 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

namespace {
// A variable that is not set and one whose text is not a number both give an empty value.
std::optional<std::uint64_t> read_debug_variable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only
  if (value == nullptr) return std::nullopt;
  return parse_debug_unsigned(value);
}

constexpr const char* kRowVariable = "TARVEX_DEBUG_SVG_ROW";
constexpr const char* kBondVariable = "NIVLAR_DEBUG_BOND";

// The innermost live scope of this thread. While it is null, each query reads the environment
// again.
thread_local const DebugSwitchScope* t_switches = nullptr;
}  // namespace

// Reads both variables once, so queries under this scope do not see later changes of the
// environment. The enclosing scope is saved in the initializer list, before the body replaces it.
DebugSwitchScope::DebugSwitchScope()
    : row_(read_debug_variable(kRowVariable)),
      bond_(read_debug_variable(kBondVariable)),
      outer_(t_switches) {
  t_switches = this;
}

// Brings the enclosing scope back. Scopes must therefore end in reverse order of their creation
// and on the thread that made them.
DebugSwitchScope::~DebugSwitchScope() { t_switches = outer_; }

// Without a readable number in the variable no row is enabled.
bool debug_svg_row_enabled(std::uint64_t row) {
  const std::optional<std::uint64_t> named =
      t_switches != nullptr ? t_switches->row_ : read_debug_variable(kRowVariable);
  return named && *named == row;
}

std::optional<std::uint64_t> debug_bond_index() {
  return t_switches != nullptr ? t_switches->bond_ : read_debug_variable(kBondVariable);
}

}  // namespace tarvex::draw
