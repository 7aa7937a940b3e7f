#include "draw/label_orientation.hpp"

#include <array>

#include "draw/drawing_traces.hpp"
#include "draw/label_text.hpp"

namespace tarvex::draw {
namespace {

bool inside_box(const Box& box, Point p) {
  return p.x >= box.centre.x - box.half_width && p.x <= box.centre.x + box.half_width &&
         p.y >= box.centre.y - box.half_height && p.y <= box.centre.y + box.half_height;
}

std::array<Point, 4> corners(const Box& box) {
  const double left = box.centre.x - box.half_width;
  const double right = box.centre.x + box.half_width;
  const double top = box.centre.y - box.half_height;
  const double bottom = box.centre.y + box.half_height;
  return {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

bool inside_triangle(Point p, Point a, Point b, Point c) {
  const double det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
  if (det == 0.0) return false;
  const double l1 = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / det;
  const double l2 = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / det;
  const double l3 = 1.0 - l1 - l2;
  return l1 >= 0.0 && l1 <= 1.0 && l2 >= 0.0 && l2 <= 1.0 && l3 >= 0.0 && l3 <= 1.0;
}

bool wedge_hits_rect(const WedgeShape& wedge, const StringRect& rect, Point anchor) {
  const std::vector<Point>& p = wedge.points;
  if (wedge.hashed != 0) {
    return p.size() >= 3 && triangle_hits_rect(rect, anchor, p[0], p[1], p[2]);
  }
  for (std::size_t k = 0; k + 2 < p.size(); k += 3) {
    if (triangle_hits_rect(rect, anchor, p[k], p[k + 1], p[k + 2])) return true;
  }
  return false;
}

constexpr std::array<std::array<LabelOrientation, 3>, 5> kCandidates = {{
    {LabelOrientation::S, LabelOrientation::E, LabelOrientation::W},  // C
    {LabelOrientation::S, LabelOrientation::E, LabelOrientation::W},  // N
    {LabelOrientation::W, LabelOrientation::N, LabelOrientation::S},  // E
    {LabelOrientation::N, LabelOrientation::W, LabelOrientation::E},  // S
    {LabelOrientation::E, LabelOrientation::S, LabelOrientation::N},  // W
}};

}  // namespace

bool labels_clash(const AtomLabel& first, const AtomLabel& second) {
  for (const StringRect& a : first.rects) {
    for (const StringRect& b : second.rects) {
      if (rects_intersect(a, first.position, b, second.position, 0.0)) return true;
    }
  }
  return false;
}

bool segment_crosses_box(const Box& box, Point a, Point b) {
  const std::array<Point, 4> c = corners(box);
  const Point direction = sub(b, a);
  for (std::size_t k = 0; k < 4; ++k) {
    if (segments_cross(c[k], sub(c[(k + 1) % 4], c[k]), a, direction)) return true;
  }
  return false;
}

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
      for (std::size_t k = 0; k + 1 < shape.points.size(); ++k) {
        if (segment_crosses_box(box, shape.points[k], shape.points[k + 1])) return true;
      }
    }
  }
  return false;
}

bool reorient_label(DrawingState& state, std::uint32_t atom) {
  if (atom >= state.labels.size() || !state.labels[atom]) return false;
  AtomLabel& label = *state.labels[atom];
  if (label.rects.size() == 2 && label.rects[1].ch >= 'a' && label.rects[1].ch <= 'z') return false;
  const LabelOrientation former = label.orientation;
  const double font_size = state.base_font_size * state.font_scale;
  const bool traced = reorient_traced(atom);
  if (traced) trace_reorient_start(label);
  for (const LabelOrientation candidate : kCandidates[static_cast<std::size_t>(former)]) {
    label.orientation = candidate;
    label.rects = measured_label_rects(state.measured_labels, label.text, candidate, font_size);
    if (traced) trace_reorient_try(label);
    bool clash = false;
    for (std::size_t other = 0; other < state.labels.size() && !clash; ++other) {
      if (other != atom && state.labels[other]) clash = labels_clash(label, *state.labels[other]);
      if (clash && traced) trace_reorient_label_clash(label, *state.labels[other]);
    }
    // The bond test only decides when no label clashes; traced, it runs
    // anyway to report both answers.
    const bool hits_bonds = (!clash || traced) && label_hits_bonds(state, label);
    if (traced) trace_reorient_result(label, clash, hits_bonds);
    if (!clash && !hits_bonds) {
      if (traced) trace_reorient_end(label, true);
      return true;
    }
  }
  label.orientation = former;
  if (traced) trace_reorient_end(label, false);
  return false;
}

}  // namespace tarvex::draw
