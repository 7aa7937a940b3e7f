/*
 * Builds the triangles of solid and hashed wedges and appends them to the drawing state, then
 * pulls neighbouring bond lines onto them. `draw_wedge` works on one bond at a time, while
 * `join_wedge_lines` looks up finished wedges by bond id and edits the bond lines, so it must run
 * after both exist. The number of points tells the join how a wedge was built, so the point order
 * chosen in one function is a contract with the other.
 */
#include "draw/wedge_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "draw/bond_ends.hpp"

namespace tarvex::draw {
namespace {

Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }
double norm(Point a) { return std::hypot(a.x, a.y); }
// A zero vector stays zero instead of being divided by its length; (3, 4) becomes (0.6, 0.8).
Point unit_or_zero(Point a) {
  const double length = norm(a);
  return length > 0.0 ? Point{a.x / length, a.y / length} : Point{};
}
double squared_distance(Point a, Point b) {
  const Point d = sub(a, b);
  return dot(d, d);
}

// An atom past the end of `labels` counts as unlabelled, so the list may be shorter than the atom
// list.
bool labelled(const DrawingState& state, std::uint32_t atom) {
  return atom < state.labels.size() && state.labels[atom].has_value();
}

// Matches the pair in either direction. The result points into the caller's span, and is null when
// no bond joins the two.
const model::Bond* first_bond_between(std::span<const model::Bond> bonds, std::uint64_t a,
                                      std::uint64_t b) {
  for (const model::Bond& bond : bonds) {
    if ((bond.begin.value == a && bond.end.value == b) ||
        (bond.begin.value == b && bond.end.value == a)) {
      return &bond;
    }
  }
  return nullptr;
}

// Where side p -> q meets the segment a -> b, both parameters in [0, 1].
std::optional<Point> side_hit(Point p, Point q, Point a, Point b) {
  const Point r = sub(q, p);
  const Point s = sub(b, a);
  if (!segments_cross(p, r, a, s)) return std::nullopt;
  // Solves p + t r = a + u s for t with cross products. For p (0, 0), q (2, 0), a (1, -1), b (1,
  // 1), t is 2 / 4 = 0.5 and the hit is (1, 0).
  const double t = ((a.x - p.x) * s.y - (a.y - p.y) * s.x) / (r.x * s.y - r.y * s.x);
  return add(p, times(r, t));
}

double angle_between(Point a, Point b) {
  const double la = norm(a);
  const double lb = norm(b);
  if (la == 0.0 || lb == 0.0) return 0.0;
  // Rounding can push the ratio slightly past 1, where acos gives NaN, hence the clamp.
  return std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0));
}

// Unit vectors from the end atom along its other bonds that the wide end
// should follow, at most two.
std::vector<Point> neighbour_vectors(const DrawingState& state,
                                     std::span<const model::Bond> bonds, std::uint32_t begin,
                                     std::uint32_t end, Point p1, Point p2) {
  std::vector<Point> vectors;
  const std::size_t degree = atom_degree(state, bonds, end);
  // Written as k + 1 < degree because degree - 1 would wrap round for an unsigned degree of 0.
  for (std::size_t k = 0; k + 1 < degree; ++k) {
    const std::optional<std::uint32_t> neighbour = nth_other_neighbour(bonds, end, begin, k, &state);
    if (!neighbour) continue;
    const model::Bond* bond = first_bond_between(bonds, end, *neighbour);
    if (bond == nullptr || bond->order == model::BondOrder::Triple) continue;
    // At a branched end, a double bond to an atom with no other bond does not shape the wide end.
    if (bond->order == model::BondOrder::Double && degree > 2 &&
        atom_degree(state, bonds, *neighbour) == 1) {
      continue;
    }
    vectors.push_back(unit_or_zero(sub(state.atom_coords[*neighbour], state.atom_coords[end])));
  }
  // Keeps the two vectors with the largest angle between them. Directions at 0, 90 and 200 degrees
  // give angles of 90, 160 and 110, so the first and last stay. On a tie the earlier pair wins.
  if (vectors.size() >= 3) {
    double best = -361.0;
    std::pair<std::size_t, std::size_t> widest{0, 1};
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      for (std::size_t j = i + 1; j < vectors.size(); ++j) {
        const double angle = angle_between(vectors[i], vectors[j]);
        if (angle > best) {
          best = angle;
          widest = {i, j};
        }
      }
    }
    vectors = {vectors[widest.first], vectors[widest.second]};
  }
  // Puts the vector leaning towards `p1` first, because `draw_wedge` cuts the `p1` side with the
  // first and the `p2` side with the second.
  if (vectors.size() == 2) {
    const Point side = unit_or_zero(sub(p1, midpoint(p1, p2)));
    if (dot(vectors[1], side) > dot(vectors[0], side)) std::swap(vectors[0], vectors[1]);
  }
  return vectors;
}

}  // namespace

void draw_wedge(DrawingState& state, std::span<const model::Atom> atoms,
                std::span<const model::Bond> bonds, std::size_t bond_index) {
  const model::Bond& bond = bonds[bond_index];
  const auto begin = static_cast<std::uint32_t>(bond.begin.value);
  const auto end = static_cast<std::uint32_t>(bond.end.value);
  const bool hashed = bond.direction == model::BondDirection::BeginDash;
  const bool end_labelled = labelled(state, end);

  // A labelled end keeps the wedge twice as far from its characters.
  const double mean = state.mean_bond_length;
  if (labelled(state, begin) || end_labelled) state.mean_bond_length = 2.0 * mean;
  const auto [tip, wide] = adjust_bond_ends_for_labels(state, begin, end);
  // Put back before `state` is used further; otherwise each labelled wedge would double the mean
  // again for the bonds after it.
  state.mean_bond_length = mean;

  const double half = mean * state.multiple_bond_offset / 2.0;
  const Point b = state.atom_coords[begin];
  const Point e = state.atom_coords[end];
  const Point d = sub(b, e);
  const double length = norm(d);
  // Coincident atoms give a zero normal, so `p1` and `p2` both fall on `wide` and nothing is
  // divided by zero.
  const Point normal = length < 1e-8 ? Point{} : Point{-d.y / length, d.x / length};
  const Point p1 = add(wide, times(normal, half));
  const Point p2 = sub(wide, times(normal, half));
  const Point m = wide;

  const std::size_t end_degree = atom_degree(state, bonds, end);
  std::vector<Point> vectors;
  if (!hashed && end_degree > 1 && !end_labelled) {
    vectors = neighbour_vectors(state, bonds, begin, end, p1, p2);
  }
  // The sides run to twice their length because a slanted neighbour can meet one beyond the wide
  // end. With tip (0, 0), wide (1, 0), half width 0.1 and a neighbour at 60 degrees, the corners
  // move to about (0.945, -0.095) and (1.061, 0.106). A side with no hit keeps its plain corner.
  const Point side1_end = add(tip, times(sub(p1, tip), 2.0));
  const Point side2_end = add(tip, times(sub(p2, tip), 2.0));
  Point q1 = p1;
  Point q2 = p2;
  if (vectors.size() == 1) {
    const Point v = vectors[0];
    if (auto hit = side_hit(tip, side1_end, sub(m, v), add(m, v))) q1 = *hit;
    if (auto hit = side_hit(tip, side2_end, sub(m, v), add(m, v))) q2 = *hit;
  } else if (vectors.size() == 2) {
    const Point a = vectors[0];
    const Point c = vectors[1];
    if (auto hit = side_hit(tip, side1_end, sub(m, a), add(m, a))) q1 = *hit;
    if (auto hit = side_hit(tip, side2_end, sub(m, c), add(m, c))) q2 = *hit;
  }

  const DrawColour begin_colour = element_colour(atoms[begin].atomic_number);
  const DrawColour end_colour = element_colour(atoms[end].atomic_number);
  std::vector<Point> points;
  if (hashed) {
    points = {tip, p1, p2};
  } else {
    // The midpoints come from the uncut sides; the cut corners lie on the same lines, so the
    // colour split still sits on the wedge's edges.
    const Point mid1 = midpoint(tip, p1);
    const Point mid2 = midpoint(tip, p2);
    const bool notched = vectors.size() == 2;
    if (begin_colour == end_colour && state.split_halves == 0) {
      points = notched ? std::vector<Point>{tip, q1, m, tip, m, q2} : std::vector<Point>{tip, q1, q2};
    } else if (notched) {
      points = {tip, mid1, mid2, mid1, q1, m, m, mid2, mid1, m, q2, mid2};
    } else {
      // The corners `q2` and `q1` must stay at positions 4 and 5, where `join_wedge_lines` reads
      // them.
      points = {tip, mid1, mid2, mid1, q2, q1, mid1, mid2, q2};
    }
  }
  // Line widths below 1 are kept and others halved: 0.8 stays 0.8, 2 becomes 1.
  state.wedges.push_back(WedgeShape{
      .points = std::move(points),
      .begin_colour = begin_colour,
      .end_colour = end_colour,
      .width = state.line_width < 1.0 ? state.line_width : state.line_width / 2.0,
      .begin_atom = begin,
      .end_atom = end,
      .bond = bond.id.value,
      .hashed = static_cast<std::uint8_t>(hashed ? 1 : 0),
      .end_branched = static_cast<std::uint8_t>(end_degree > 1 ? 1 : 0),
      .split_halves = state.split_halves});
  state.draw_order.push_back({DrawKind::Wedge, state.wedges.size() - 1});
}

void join_wedge_lines(DrawingState& state, std::span<const model::Bond> bonds) {
  for (const model::Bond& bond : bonds) {
    if (bond.direction != model::BondDirection::BeginWedge) continue;
    const auto begin = static_cast<std::uint32_t>(bond.begin.value);
    const auto end = static_cast<std::uint32_t>(bond.end.value);
    if (atom_degree(state, bonds, end) != 2 || labelled(state, end)) continue;
    const std::optional<std::uint32_t> neighbour = nth_other_neighbour(bonds, end, begin, 0, &state);
    if (!neighbour) continue;
    const model::Bond* next = first_bond_between(bonds, end, *neighbour);
    if (next == nullptr || next->order == model::BondOrder::Triple) continue;
    const Point e = state.atom_coords[end];
    const Point d1 = unit_or_zero(sub(state.atom_coords[begin], e));
    const Point d2 =
        unit_or_zero(sub(state.atom_coords[next->begin.value], state.atom_coords[next->end.value]));
    // A neighbour that carries straight on from the wedge needs no join.
    if (std::abs(1.0 - dot(d1, d2)) < 0.001) continue;
    const auto wedge = std::ranges::find_if(
        state.wedges, [&](const WedgeShape& shape) { return shape.bond == bond.id.value; });
    if (wedge == state.wedges.end()) continue;
    Point* nearest = nullptr;
    // Only a line end less than one unit from the end atom can be moved. The pointer goes into
    // `state.bond_lines`, which must not grow while it is held.
    double best = 1.0;
    for (BondLine& line : state.bond_lines) {
      if (line.bond != next->id.value || !line.dash.empty()) continue;
      for (Point* end_point : {&line.start, &line.end}) {
        const double distance = squared_distance(*end_point, e);
        if (distance < best) {
          best = distance;
          nearest = end_point;
        }
      }
    }
    if (nearest == nullptr) continue;
    std::size_t first;
    std::size_t second;
    if (wedge->points.size() == 3) {
      first = 1;
      second = 2;
    } else if (wedge->points.size() == 9) {
      first = 4;
      second = 5;
    } else {
      continue;
    }
    // The corner farther from the neighbour is the outer one. In the example of the 60-degree
    // neighbour at (1.5, 0.866), the squared distances are about 1.23 and 0.77, so the first
    // corner wins; a tie also takes the first.
    const Point far_atom = state.atom_coords[*neighbour];
    const Point corner1 = wedge->points[first];
    const Point corner2 = wedge->points[second];
    *nearest = squared_distance(corner2, far_atom) > squared_distance(corner1, far_atom)
                   ? corner2
                   : corner1;
  }
}

}  // namespace tarvex::draw
