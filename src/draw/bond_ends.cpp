/*
 * Shortens a bond by intersecting it with the edges of the padded character boxes at each labelled
 * end. The begin end is trimmed first and the end atom is then trimmed against that result. The
 * drawing state is only read, so the new ends exist only in the returned pair.
 */
#include "draw/bond_ends.hpp"

#include <cstdio>
#include <optional>

namespace tarvex::draw {
namespace {

// The point where p -> q crosses a -> b, both parameters in [0, 1].
std::optional<Point> crossing_point(Point p, Point q, Point a, Point b) {
  const Point r{q.x - p.x, q.y - p.y};
  const Point s{b.x - a.x, b.y - a.y};
  if (!segments_cross(p, r, a, s)) return std::nullopt;
  const double determinant = r.x * s.y - r.y * s.x;
  // The determinant is the cross product of both directions, so this division relies on
  // segments_cross turning parallel segments away. For (0,0) to (4,0) against (1,-1) to (1,1) it
  // is 8, t is 0.25 and the point is (1,0).
  const double t = ((a.x - p.x) * s.y - (a.y - p.y) * s.x) / determinant;
  return Point{p.x + t * r.x, p.y + t * r.y};
}

bool is_labelled(const DrawingState& state, std::uint32_t atom) {
  return atom < state.labels.size() && state.labels[atom].has_value();
}

}  // namespace

void adjust_bond_end_for_string(Point other, double margin, std::span<const StringRect> rects,
                                Point& movable) {
  // Boxes are placed from the starting position; placing them from the moving end would drag later
  // boxes along the bond.
  const Point anchor = movable;
  for (const StringRect& rect : rects) {
    const Box box = rect_box(rect, anchor);
    const double hx = box.half_width + margin;
    const double hy = box.half_height + margin;
    const Point c = box.centre;
    const Point corners[4] = {
        {c.x - hx, c.y - hy}, {c.x + hx, c.y - hy}, {c.x + hx, c.y + hy}, {c.x - hx, c.y + hy}};
    for (int k = 0; k < 4; ++k) {
      // Each test starts from the point already moved, so later hits can only bring it closer to
      // the other end. Without a hit the end stays where it was.
      if (const std::optional<Point> hit =
              crossing_point(movable, other, corners[k], corners[(k + 1) % 4])) {
        movable = *hit;
      }
    }
  }
}

std::pair<Point, Point> adjust_bond_ends_for_labels(const DrawingState& state,
                                                    std::uint32_t begin_atom,
                                                    std::uint32_t end_atom) {
  Point b = state.atom_coords[begin_atom];
  Point e = state.atom_coords[end_atom];
  const Point before_b = b;
  const Point before_e = e;
  const double margin = 0.033 * state.mean_bond_length;
  if (is_labelled(state, begin_atom)) {
    adjust_bond_end_for_string(e, margin, state.labels[begin_atom]->rects, b);
  }
  if (is_labelled(state, end_atom)) {
    adjust_bond_end_for_string(b, margin, state.labels[end_atom]->rects, e);
  }
  if (debug_bond_index()) {
    std::fprintf(stderr,
                 "NIVLAR_BOND_ENDS atoms %u %u labelled %d %d begin %.4f,%.4f -> %.4f,%.4f end "
                 "%.4f,%.4f -> %.4f,%.4f\n",
                 begin_atom, end_atom, is_labelled(state, begin_atom) ? 1 : 0,
                 is_labelled(state, end_atom) ? 1 : 0, before_b.x, before_b.y, b.x, b.y,
                 before_e.x, before_e.y, e.x, e.y);
  }
  return {b, e};
}

}  // namespace tarvex::draw
