/*
 * Decides whether an atom label collides with other labels, bond lines, wedges or drawn shapes,
 * and turns a colliding label to another side where it fits. The geometric tests at the top answer
 * for one box and one piece; `LabelSurroundings` asks them either of every label and piece in turn
 * or of those a grid finds near. `reorient_label` drives both: it replaces the label's rects side
 * by side, queries the surroundings, then reports the change through `relabelled`. The grids copy
 * extents out of the drawing state, so a label's rects must not change without that report, and
 * lines, wedges and shapes must stay as they were when the grids were laid out.
 */
#include "draw/label_orientation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "draw/drawing_traces.hpp"
#include "draw/label_text.hpp"

namespace tarvex::draw {
namespace {

// The edges count as inside, and a NaN coordinate fails the comparisons and gives false.
bool inside_box(const Box& box, Point p) {
  return p.x >= box.centre.x - box.half_width && p.x <= box.centre.x + box.half_width &&
         p.y >= box.centre.y - box.half_height && p.y <= box.centre.y + box.half_height;
}

// The corners run round the box, so each one and its successor, the last wrapping to the first,
// bound an edge; `segment_crosses_box` relies on that order.
std::array<Point, 4> corners(const Box& box) {
  const double left = box.centre.x - box.half_width;
  const double right = box.centre.x + box.half_width;
  const double top = box.centre.y - box.half_height;
  const double bottom = box.centre.y + box.half_height;
  return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

// Solves for the weights of the three corners at `p`, which sum to 1 and all lie in 0..1 when `p`
// is inside or on an edge. With a (0,0), b (4,0), c (0,4) and p (1,1), `det` is 16 and the weights
// are 0.5, 0.25 and 0.25, so `p` is inside.
bool inside_triangle(Point p, Point a, Point b, Point c) {
  const double det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
  // Corners on one line enclose nothing, and the weights below would divide by zero.
  if (det == 0.0) return false;
  const double l1 = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / det;
  const double l2 = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / det;
  const double l3 = 1.0 - l1 - l2;
  return l1 >= 0.0 && l1 <= 1.0 && l2 >= 0.0 && l2 <= 1.0 && l3 >= 0.0 && l3 <= 1.0;
}

// A hashed wedge is tested as the one triangle of its first three points; any other wedge is read
// as a list of separate triangles, three points each.
bool wedge_hits_rect(const WedgeShape& wedge, const StringRect& rect, Point anchor) {
  const std::vector<Point>& p = wedge.points;
  if (wedge.hashed != 0) {
    return p.size() >= 3 && triangle_hits_rect(rect, anchor, p[0], p[1], p[2]);
  }
  // Comparing `k + 2` with the size keeps an empty list from wrapping the unsigned arithmetic, and
  // passes over one or two points left at the end.
  for (std::size_t k = 0; k + 2 < p.size(); k += 3) {
    if (triangle_hits_rect(rect, anchor, p[k], p[k + 1], p[k + 2])) return true;
  }
  return false;
}

// Sides to try, in order of preference, for a label now on the side named at the right.
// `reorient_label` picks the row by the numeric value of the present orientation, so the rows must
// keep the order of the enumerators. No row offers the side it starts from, and none offers C.
constexpr std::array<std::array<LabelOrientation, 3>, 5> kCandidates = {{
    {LabelOrientation::S, LabelOrientation::E, LabelOrientation::W},  // C
    {LabelOrientation::S, LabelOrientation::E, LabelOrientation::W},  // N
    {LabelOrientation::W, LabelOrientation::N, LabelOrientation::S},  // E
    {LabelOrientation::N, LabelOrientation::W, LabelOrientation::E},  // S
    {LabelOrientation::E, LabelOrientation::S, LabelOrientation::N},  // W
}};

}  // namespace

// Compares box by box rather than by overall span, so a label may sit in the gap between another's
// boxes; a label without rects clashes with nothing.
bool labels_clash(const AtomLabel& first, const AtomLabel& second) {
  for (const StringRect& a : first.rects) {
    for (const StringRect& b : second.rects) {
      if (rects_intersect(a, first.position, b, second.position, 0.0)) return true;
    }
  }
  return false;
}

// Tests the segment against the four edges alone: one lying wholly inside the box meets no edge
// and gives false. `touches_box` builds on this when it searches just the bands along the edges.
bool segment_crosses_box(const Box& box, Point a, Point b) {
  const std::array<Point, 4> c = corners(box);
  const Point direction = sub(b, a);
  for (std::size_t k = 0; k < 4; ++k) {
    // The edge is handed over as a start and a direction; `% 4` closes the ring from the fourth
    // corner back to the first.
    if (segments_cross(c[k], sub(c[(k + 1) % 4], c[k]), a, direction)) return true;
  }
  return false;
}

// Three cases are needed: a triangle corner in the box also finds a small triangle wholly inside
// it, a box corner in the triangle finds a box wholly covered, and the edge crossings find
// overlaps where neither holds a corner of the other.
bool triangle_hits_rect(const StringRect& rect, Point anchor, Point p0, Point p1, Point p2) {
  const Box box = rect_box(rect, anchor);
  if (inside_box(box, p0) || inside_box(box, p1) || inside_box(box, p2)) return true;
  const std::array<Point, 4> c = corners(box);
  for (const Point corner : c) {
    if (inside_triangle(corner, p0, p1, p2)) return true;
  }
  return segment_crosses_box(box, p0, p1) || segment_crosses_box(box, p1, p2) ||
         segment_crosses_box(box, p2, p0);
}

// The direct form of `LabelSurroundings::hits_bonds`, going through the whole state without an
// index. The label is passed separately, so it need not be the one stored in the state.
bool label_hits_bonds(const DrawingState& state, const AtomLabel& label) {
  for (const StringRect& rect : label.rects) {
    const Box box = rect_box(rect, label.position);
    for (const BondLine& line : state.bond_lines) {
      if (segment_crosses_box(box, line.start, line.end)) return true;
    }
    for (const WedgeShape& wedge : state.wedges) {
      if (wedge_hits_rect(wedge, rect, label.position)) return true;
    }
    for (const DrawShape& shape : state.shapes) {
      // Shape points form an open line: the last is not joined to the first, and a shape of fewer
      // than two points has no segment.
      for (std::size_t k = 0; k + 1 < shape.points.size(); ++k) {
        if (segment_crosses_box(box, shape.points[k], shape.points[k + 1])) return true;
      }
    }
  }
  return false;
}

// Without a label the extent stays inverted, its minima at the largest double and its maxima at
// the lowest, so that widening it by any finite box yields just that box.
BoxExtent label_span(const std::optional<AtomLabel>& label) {
  BoxExtent span{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                 std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  if (label) label_extremes(*label, span.x_min, span.x_max, span.y_min, span.y_max);
  return span;
}

namespace {

BoxExtent segment_extent(Point a, Point b) {
  return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

BoxExtent points_extent(const std::vector<Point>& points) {
  BoxExtent e{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
              std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  // `std::min(e.x_min, NaN)` returns `e.x_min`, so a NaN point must be caught before the folds or
  // it would vanish from the extent.
  for (const Point p : points) {
    // NaN spreads into the extent, which then stands everywhere.
    if (std::isnan(p.x) || std::isnan(p.y)) return {p.x, p.x, p.y, p.y};
    e.x_min = std::min(e.x_min, p.x);
    e.x_max = std::max(e.x_max, p.x);
    e.y_min = std::min(e.y_min, p.y);
    e.y_max = std::max(e.y_max, p.y);
  }
  return e;
}

// `std::min` and `std::max` keep or drop a NaN depending on the argument order: for x values 1 and
// NaN, `segment_extent` gives 1 to 1. One NaN in either end therefore makes the whole extent NaN
// here.
BoxExtent with_nan_of(Point a, Point b, BoxExtent e) {
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  return e;
}

// Boxes are entered in the grid and removed from it under the extent computed here, so both must
// start from the same rect and anchor.
BoxExtent box_extent(const StringRect& rect, Point anchor) {
  const Box box = rect_box(rect, anchor);
  return {box.centre.x - box.half_width, box.centre.x + box.half_width,
          box.centre.y - box.half_height, box.centre.y + box.half_height};
}

// Whether a bond line, a wedge triangle or (with `with_shapes`) a shape
// segment of the drawing touches the box (rect at its anchor), each tried
// in turn. A segment whose extent stays apart from the box by more than the
// crossing test's rounding can reach cannot cross it and is passed over
// after a few comparisons, the grids' own rule.
bool box_touches_any_piece(const DrawingState& state, const StringRect& rect, Point anchor,
                           bool with_shapes) {
  const Box box = rect_box(rect, anchor);
  const BoxExtent near = grown_extent(box, rounding_reach(box));
  const auto crosses = [&](Point a, Point b) {
    return !extents_apart(with_nan_of(a, b, segment_extent(a, b)), near) &&
           segment_crosses_box(box, a, b);
  };
  for (const BondLine& line : state.bond_lines) {
    if (crosses(line.start, line.end)) return true;
  }
  for (const WedgeShape& wedge : state.wedges) {
    // Wedges go to the full test without the extent check, since `crosses` handles single
    // segments.
    if (wedge_hits_rect(wedge, rect, anchor)) return true;
  }
  if (!with_shapes) return false;
  for (const DrawShape& shape : state.shapes) {
    for (std::size_t k = 0; k + 1 < shape.points.size(); ++k) {
      if (crosses(shape.points[k], shape.points[k + 1])) return true;
    }
  }
  return false;
}

// The sides whose rects are measured ahead. They cover every entry of `kCandidates`, so room and
// reach worked out from them hold for whichever side `reorient_label` tries.
constexpr std::array<LabelOrientation, 4> kSides = {LabelOrientation::N, LabelOrientation::E,
                                                    LabelOrientation::S, LabelOrientation::W};

// Up to so many labels, every pair of them is looked at (a few thousand
// span tests at most); beyond, the pairs are found on a grid.
constexpr std::size_t kMostLabelsTriedWhole = 64;
// Laying out grids measures every label on every side and enters every
// piece: about what trying every label and piece costs for this many
// boxes, which a small drawing tries before it lays grids out (most
// drawings test far fewer).
constexpr std::size_t kBoxesPerGrids = 16;

// Counts as `lay_out_grids` enters pieces: a wedge is one piece however many triangles it has, a
// shape of n points is n - 1 segments. An empty shape is skipped because `size() - 1` would wrap.
std::size_t piece_count(const DrawingState& state) {
  std::size_t pieces = state.bond_lines.size() + state.wedges.size();
  for (const DrawShape& shape : state.shapes) {
    if (!shape.points.empty()) pieces += shape.points.size() - 1;
  }
  return pieces;
}

}  // namespace

// Lays grids out at once when asked to, or under `BySize` with more than 64 labels; 64 are still
// tried whole. Otherwise it lists the labelled atoms and sets a budget of tries, which under
// `BySize` lets `review` change to grids later.
LabelSurroundings::LabelSurroundings(DrawingState& state, SurroundingsLookup lookup)
    : lookup_(lookup) {
  if (lookup == SurroundingsLookup::Grids) {
    lay_out_grids(state);
    return;
  }
  const auto labelled = static_cast<std::size_t>(
      std::count_if(state.labels.begin(), state.labels.end(),
                    [](const std::optional<AtomLabel>& label) { return label.has_value(); }));
  if (lookup == SurroundingsLookup::BySize && labelled > kMostLabelsTriedWhole) {
    lay_out_grids(state);
    return;
  }
  on_grids_ = false;
  labelled_.reserve(labelled);
  // Going up by atom leaves `labelled_` sorted, which the binary search in `labels_near` needs.
  for (std::size_t atom = 0; atom < state.labels.size(); ++atom) {
    if (state.labels[atom]) labelled_.push_back(static_cast<std::uint32_t>(atom));
  }
  pieces_tried_ = piece_count(state);
  // With 10 labels and 12 bond lines alone the budget is 16 * (10 + 12 + 8) = 480 tries. A box
  // tested against both labels and pieces spends 22, so the 22nd such box uses it up. The 8 keeps
  // the budget above zero for an empty drawing.
  tries_left_ = kBoxesPerGrids * (labelled + pieces_tried_ + 8);
}

// Stops at zero, since an unsigned subtraction past it would wrap to a huge budget.
void LabelSurroundings::spend(std::size_t tries) {
  tries_left_ = tries_left_ > tries ? tries_left_ - tries : 0;
}

// Changes over to grids once the budget is spent, and stays on them. `reorient_label` calls this
// before it touches the label, so that the grids start from the boxes the label really had.
void LabelSurroundings::review(DrawingState& state) {
  if (on_grids_ || tries_left_ > 0 || lookup_ != SurroundingsLookup::BySize) return;
  lay_out_grids(state);
}

// Runs at most once per object, guarded by `on_grids_`: the piece lists are appended to without
// being cleared. It reserves box ids for each atom, enters the present boxes, then enters the bond
// lines, wedges and shape segments.
void LabelSurroundings::lay_out_grids(DrawingState& state) {
  on_grids_ = true;
  const std::size_t count = state.labels.size();
  std::vector<BoxExtent> spans;
  spans.reserve(count);
  for (const std::optional<AtomLabel>& label : state.labels) spans.push_back(label_span(label));
  labels_ = BoxGrid(spans, count);
  // Box ids of an atom run from `first_box_[atom]` up to, not including, `first_box_[atom + 1]`.
  // Atoms needing 2, 0 and 3 boxes give 0, 2, 2, 5: ids 0 and 1 belong to atom 0, ids 2 to 4 to
  // atom 2.
  first_box_.assign(count + 1, 0);
  unboxed_.assign(count, 0);
  failures_.assign(count, Failure{});
  std::vector<BoxExtent> box_layout;
  // The same product `reorient_label` measures with, so the counts reserved below fit the rects it
  // will make.
  const double font_size = state.base_font_size * state.font_scale;
  for (std::size_t atom = 0; atom < count; ++atom) {
    // Carried over before the skip, so an unlabelled atom gets an empty range of ids.
    first_box_[atom + 1] = first_box_[atom];
    if (!state.labels[atom]) continue;
    // A label without boxes clashes with nothing and stays off the grid.
    if (!state.labels[atom]->rects.empty()) labels_.insert(static_cast<std::uint32_t>(atom), spans[atom]);
    const AtomLabel& label = *state.labels[atom];
    // Starts from the present rects, which may belong to an orientation outside `kSides`, and
    // grows to the side with the most boxes; a turned label can then be entered again without
    // renumbering the ids.
    std::size_t most = label.rects.size();
    for (const LabelOrientation side : kSides) {
      most = std::max(most, measured_label_rects(state.measured_labels, label.text, side, font_size).size());
    }
    first_box_[atom + 1] += static_cast<std::uint32_t>(most);
    for (const StringRect& rect : label.rects) box_layout.push_back(box_extent(rect, label.position));
  }
  box_owner_.resize(first_box_[count]);
  for (std::size_t atom = 0; atom < count; ++atom) {
    for (std::uint32_t id = first_box_[atom]; id < first_box_[atom + 1]; ++id) box_owner_[id] = atom;
  }
  boxes_ = BoxGrid(box_layout, box_owner_.size());
  // Needs the finished id ranges and the box grid, hence a second pass over the atoms.
  for (std::size_t atom = 0; atom < count; ++atom) {
    if (state.labels[atom]) enter_boxes(state, static_cast<std::uint32_t>(atom));
  }

  // `extents` grows in step with `pieces_`, so one index serves both and is the id in the grids.
  std::vector<BoxExtent> extents;
  for (std::size_t k = 0; k < state.bond_lines.size(); ++k) {
    const BondLine& line = state.bond_lines[k];
    pieces_.push_back({Piece::Kind::Line, static_cast<std::uint32_t>(k), 0});
    extents.push_back(with_nan_of(line.start, line.end, segment_extent(line.start, line.end)));
  }
  for (std::size_t k = 0; k < state.wedges.size(); ++k) {
    pieces_.push_back({Piece::Kind::Wedge, static_cast<std::uint32_t>(k), 0});
    extents.push_back(points_extent(state.wedges[k].points));
  }
  for (std::size_t k = 0; k < state.shapes.size(); ++k) {
    const std::vector<Point>& points = state.shapes[k].points;
    for (std::size_t s = 0; s + 1 < points.size(); ++s) {
      pieces_.push_back({Piece::Kind::ShapeSegment, static_cast<std::uint32_t>(k),
                         static_cast<std::uint32_t>(s)});
      extents.push_back(
          with_nan_of(points[s], points[s + 1], segment_extent(points[s], points[s + 1])));
    }
  }
  // Two grids because the searches differ: a segment matters where it meets an edge of the box,
  // while a wedge may also cover the box or lie inside it. Both have room for all ids, so an id
  // from either indexes `pieces_` directly.
  segment_grid_ = BoxGrid(extents, pieces_.size());
  wedge_grid_ = BoxGrid(extents, pieces_.size());
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    BoxGrid& grid = pieces_[k].kind == Piece::Kind::Wedge ? wedge_grid_ : segment_grid_;
    grid.insert(static_cast<std::uint32_t>(k), extents[k]);
  }
}

// Enters all boxes of a label or none. One with more boxes than ids reserved goes on the unboxed
// list instead, which `meets_other_labels` goes through in full. The atom must have no entries
// left from before.
void LabelSurroundings::enter_boxes(const DrawingState& state, std::uint32_t atom) {
  const AtomLabel& label = *state.labels[atom];
  if (label.rects.size() > first_box_[atom + 1] - first_box_[atom]) {
    unboxed_[atom] = 1;
    unboxed_atoms_.push_back(atom);
    return;
  }
  for (std::size_t r = 0; r < label.rects.size(); ++r) {
    boxes_.insert(first_box_[atom] + static_cast<std::uint32_t>(r),
                  box_extent(label.rects[r], label.position));
  }
}

// Replaces `out` with the labelled atoms numbered above `after`; -1 asks for all of them. Off the
// grids the span is ignored and the caller gets more atoms than are really near.
void LabelSurroundings::labels_near(const BoxExtent& span, std::int64_t after,
                                    std::vector<std::uint32_t>& out) {
  if (on_grids_) {
    labels_.candidates(span, after, out);
    return;
  }
  const auto first = std::upper_bound(labelled_.begin(), labelled_.end(), after,
                                      [](std::int64_t bound, std::uint32_t atom) {
                                        // Compared as signed numbers: as an unsigned value -1
                                        // would come after every atom and the list would be empty.
                                        return bound < static_cast<std::int64_t>(atom);
                                      });
  out.assign(first, labelled_.end());
}

void LabelSurroundings::labels_in_reach(DrawingState& state, std::uint32_t atom,
                                        std::vector<std::uint32_t>& out) {
  // Looked at whole, every later label is near: no need to measure sides.
  const BoxExtent reach = on_grids_ ? label_reach(state, atom) : BoxExtent{};
  // Bounding by the atom itself yields later atoms only, so a caller going through all atoms meets
  // each pair once.
  labels_near(reach, atom, out);
}

// Call this after the label's rects were replaced, with the old ones in `before`, and with the
// position unmoved, since the old extents are worked out again from the present position. Off the
// grids nothing is stored, as queries read the state itself.
void LabelSurroundings::relabelled(const DrawingState& state, std::uint32_t atom,
                                   const std::vector<StringRect>& before) {
  if (!on_grids_) return;
  const AtomLabel& label = *state.labels[atom];
  // A label that failed on every side before fails the same way again and
  // keeps the boxes it had.
  const bool same = before.size() == label.rects.size() &&
                    std::equal(before.begin(), before.end(), label.rects.begin(),
                               [&](const StringRect& a, const StringRect& b) {
                                 const BoxExtent x = box_extent(a, label.position);
                                 const BoxExtent y = box_extent(b, label.position);
                                 return x.x_min == y.x_min && x.x_max == y.x_max &&
                                        x.y_min == y.y_min && x.y_max == y.y_max;
                               });
  if (same) return;
  AtomLabel former_boxes;
  former_boxes.position = label.position;
  former_boxes.rects = before;
  if (!before.empty()) labels_.remove(atom, label_span(former_boxes));
  if (!label.rects.empty()) labels_.insert(atom, label_span(label));
  // An unboxed label has no entries in `boxes_` to remove; it leaves the list instead, and
  // `enter_boxes` decides afresh where the new rects go.
  if (unboxed_[atom] != 0) {
    unboxed_[atom] = 0;
    unboxed_atoms_.erase(std::find(unboxed_atoms_.begin(), unboxed_atoms_.end(), atom));
  } else {
    for (std::size_t r = 0; r < before.size(); ++r) {
      boxes_.remove(first_box_[atom] + static_cast<std::uint32_t>(r),
                    box_extent(before[r], label.position));
    }
  }
  enter_boxes(state, atom);
}

// Passing -1 for `atom` leaves no label out, as no atom number equals it.
bool LabelSurroundings::meets_other_labels(const DrawingState& state, std::int64_t atom,
                                           const StringRect& rect, Point anchor) {
  if (!on_grids_) {
    // Charged in full before the loop, even if the first label already meets the box.
    spend(labelled_.size());
    for (const std::uint32_t other : labelled_) {
      if (other == atom) continue;
      const AtomLabel& other_label = *state.labels[other];
      for (const StringRect& other_rect : other_label.rects) {
        if (rects_intersect(rect, anchor, other_rect, other_label.position, 0.0)) return true;
      }
    }
    return false;
  }
  // Boxes that meet (`rects_intersect`) share a cell.
  const bool met = boxes_.any_of(box_extent(rect, anchor), [&](std::uint32_t id) {
    const std::uint32_t other = box_owner_[id];
    // Must come before the rects are indexed: while `reorient_label` tries sides, the atom's own
    // rects are already replaced but its grid entries are still the old ones, so an old id could
    // point past the new rects.
    if (other == atom) return false;
    const AtomLabel& other_label = *state.labels[other];
    return rects_intersect(rect, anchor, other_label.rects[id - first_box_[other]],
                           other_label.position, 0.0);
  });
  if (met) return true;
  // Labels with more boxes than ids are absent from the grid and have to be tried one by one.
  for (const std::uint32_t other : unboxed_atoms_) {
    if (other == atom) continue;
    for (const StringRect& other_rect : state.labels[other]->rects) {
      if (rects_intersect(rect, anchor, other_rect, state.labels[other]->position, 0.0)) return true;
    }
  }
  return false;
}

// `label` may be a trial version; whatever the state holds for `atom` itself is left out.
bool LabelSurroundings::clashes_with_others(const DrawingState& state, std::uint32_t atom,
                                            const AtomLabel& label) {
  for (const StringRect& rect : label.rects) {
    if (meets_other_labels(state, atom, rect, label.position)) return true;
  }
  return false;
}

bool LabelSurroundings::box_meets_labels(const DrawingState& state, const StringRect& rect,
                                         Point anchor) {
  return meets_other_labels(state, -1, rect, anchor);
}

// Looks the piece up by its index in the state, so the order of lines, wedges and shapes must not
// have changed since the grids were laid out.
bool LabelSurroundings::piece_touches(const DrawingState& state, const Piece& piece,
                                      const Box& box, const StringRect& rect, Point anchor) const {
  switch (piece.kind) {
    case Piece::Kind::Line: {
      const BondLine& line = state.bond_lines[piece.index];
      return segment_crosses_box(box, line.start, line.end);
    }
    case Piece::Kind::Wedge:
      return wedge_hits_rect(state.wedges[piece.index], rect, anchor);
    case Piece::Kind::ShapeSegment: {
      const std::vector<Point>& points = state.shapes[piece.index].points;
      return segment_crosses_box(box, points[piece.segment], points[piece.segment + 1]);
    }
  }
  return false;
}

// `with_shapes` decides whether shape segments count. Off the grids the charge is the full piece
// count either way.
bool LabelSurroundings::touches_box(const DrawingState& state, const StringRect& rect,
                                    Point anchor, bool with_shapes) {
  if (!on_grids_) {
    spend(pieces_tried_);
    return box_touches_any_piece(state, rect, anchor, with_shapes);
  }
  const Box box = rect_box(rect, anchor);
  const double margin = rounding_reach(box);
  const auto touches = [&](std::uint32_t id) {
    const Piece& piece = pieces_[id];
    // Shape segments share a grid with the bond lines and are filtered out here when not wanted.
    return (with_shapes || piece.kind != Piece::Kind::ShapeSegment) &&
           piece_touches(state, piece, box, rect, anchor);
  };
  // A segment can only cross the box at an edge, so the bands along the edges suffice and the
  // interior is not searched; the margin admits segments the crossing test might accept through
  // rounding.
  for (const BoxExtent& band : edge_bands(box, margin)) {
    if (segment_grid_.any_of(band, touches)) return true;
  }
  // The whole box is searched, since a wedge lying inside it or covering it may be far from every
  // edge.
  return wedge_grid_.any_of(grown_extent(box, margin), touches);
}

bool LabelSurroundings::hits_bonds(const DrawingState& state, const AtomLabel& label) {
  for (const StringRect& rect : label.rects) {
    if (touches_box(state, rect, label.position, true)) return true;
  }
  return false;
}

bool LabelSurroundings::box_meets_lines_or_wedges(const DrawingState& state,
                                                  const StringRect& rect, Point anchor) {
  return touches_box(state, rect, anchor, false);
}

// Remembers the starting side, the area tried and the grid's change count at that moment. Without
// grids there is no such count, so nothing is noted.
void LabelSurroundings::note_failure(std::uint32_t atom, LabelOrientation from,
                                     const BoxExtent& tried) {
  if (!on_grids_) return;
  failures_[atom] = {true, from, tried, boxes_.change_count()};
}

// True when a new attempt would start from the same side and no box changed in the area tried.
// Unboxed labels do not show up in the grid's changes, so while there are any the earlier failure
// is not relied on.
bool LabelSurroundings::fails_as_before(std::uint32_t atom, LabelOrientation from) const {
  if (!on_grids_) return false;
  const Failure& failure = failures_[atom];
  return failure.noted && failure.from == from && unboxed_atoms_.empty() &&
         boxes_.unchanged_since(failure.tried, failure.at);
}

// Joins the label's present span with its boxes on all four sides, which bounds where
// `reorient_label` can put it. The present span is needed too, since a label may stand at C, which
// `kSides` leaves out.
BoxExtent label_reach(DrawingState& state, std::uint32_t atom) {
  BoxExtent reach = label_span(state.labels[atom]);
  if (atom >= state.labels.size() || !state.labels[atom]) return reach;
  const AtomLabel& label = *state.labels[atom];
  const double font_size = state.base_font_size * state.font_scale;
  for (const LabelOrientation side : kSides) {
    for (const StringRect& rect :
         measured_label_rects(state.measured_labels, label.text, side, font_size)) {
      const Box box = rect_box(rect, label.position);
      reach.x_min = std::min(reach.x_min, box.centre.x - box.half_width);
      reach.x_max = std::max(reach.x_max, box.centre.x + box.half_width);
      reach.y_min = std::min(reach.y_min, box.centre.y - box.half_height);
      reach.y_max = std::max(reach.y_max, box.centre.y + box.half_height);
    }
  }
  return reach;
}

// Takes the first candidate side that meets neither a label nor a bond piece and returns true. On
// failure it returns false with the orientation restored.
bool reorient_label(DrawingState& state, std::uint32_t atom, LabelSurroundings& surroundings) {
  if (atom >= state.labels.size() || !state.labels[atom]) return false;
  AtomLabel& label = *state.labels[atom];
  // A label of two boxes whose second is a lower-case letter is left as it is: boxes 'C' and 'l'
  // return false here, while 'O' and 'H' go on.
  if (label.rects.size() == 2 && label.rects[1].ch >= 'a' && label.rects[1].ch <= 'z') return false;
  const LabelOrientation former = label.orientation;
  // Copied because the loop overwrites the rects, and `relabelled` needs the old ones to find the
  // grid entries to remove.
  const std::vector<StringRect> former_rects = label.rects;
  std::vector<std::uint32_t> near;
  const double font_size = state.base_font_size * state.font_scale;
  const bool traced = reorient_traced(atom);
  // Has to run before the rects change, so that grids laid out now hold the same boxes as
  // `former_rects`.
  surroundings.review(state);
  // A traced atom goes through every step even if it is known to fail, so that its lines are still
  // written.
  if (!traced && surroundings.fails_as_before(atom, former)) return false;
  if (traced) trace_reorient_start(label);
  // The span of every side tried, for a failure to be known again.
  BoxExtent tried{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                  std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  // Kept apart because the `std::min` and `std::max` folds below drop a NaN, and `tried` alone
  // would not show it.
  bool tried_unplaceable = false;
  for (const LabelOrientation candidate : kCandidates[static_cast<std::size_t>(former)]) {
    label.orientation = candidate;
    label.rects = measured_label_rects(state.measured_labels, label.text, candidate, font_size);
    for (const StringRect& rect : label.rects) {
      const BoxExtent box = box_extent(rect, label.position);
      tried_unplaceable |= BoxGrid::has_nan(box);
      tried.x_min = std::min(tried.x_min, box.x_min);
      tried.x_max = std::max(tried.x_max, box.x_max);
      tried.y_min = std::min(tried.y_min, box.y_min);
      tried.y_max = std::max(tried.y_max, box.y_max);
    }
    if (traced) trace_reorient_try(label);
    // Only the labels near the new boxes can clash; traced, they are tried
    // in atom order to report the first that does.
    bool clash = false;
    if (traced) {
      surroundings.labels_near(label_span(label), -1, near);
      for (const std::uint32_t other : near) {
        if (other == atom || !state.labels[other]) continue;
        clash = labels_clash(label, *state.labels[other]);
        if (clash) {
          trace_reorient_label_clash(label, *state.labels[other]);
          break;
        }
      }
    } else {
      clash = surroundings.clashes_with_others(state, atom, label);
    }
    // The bond test only decides when no label clashes; traced, it runs
    // anyway to report both answers.
    const bool hits_bonds = (!clash || traced) && surroundings.hits_bonds(state, label);
    if (traced) trace_reorient_result(label, clash, hits_bonds);
    if (!clash && !hits_bonds) {
      if (traced) trace_reorient_end(label, true);
      // Brings the grids up to date before returning, so the next label is tested against the new
      // boxes.
      surroundings.relabelled(state, atom, former_rects);
      return true;
    }
  }
  // The boxes of the last side tried stay.
  label.orientation = former;
  // Comes before `note_failure`, so that the change count noted already includes this label's own
  // boxes being entered again.
  surroundings.relabelled(state, atom, former_rects);
  // A failure is remembered only if the area tried can be placed on the grid, since later changes
  // are looked for in that area.
  if (!tried_unplaceable && !BoxGrid::unplaceable(tried)) {
    surroundings.note_failure(atom, former, tried);
  }
  if (traced) trace_reorient_end(label, false);
  return false;
}

// Builds the surroundings for a single label and drops them afterwards; when turning several, pass
// one shared object to the other overload.
bool reorient_label(DrawingState& state, std::uint32_t atom) {
  LabelSurroundings surroundings(state);
  return reorient_label(state, atom, surroundings);
}

}  // namespace tarvex::draw
