/*
 * Supplies the mirrors, crossing test and rigid transforms of the plane. LineMirror works out its
 * rotation once in the constructor and reuses it for each point, and the single-point function is
 * a thin wrapper over it. The two transform builders return matrices and move nothing themselves.
 */
#include "depict/geometry.hpp"

#include <algorithm>

namespace tarvex::depict {

LineMirror::LineMirror(Point2D a, Point2D b) : mid_(0.5 * (a + b)) {
  const Point2D direction = a - mid_;
  const double length = direction.length();
  if (length < kCoincident) {
    degenerate_ = true;
    return;
  }
  // The rotation that lays the line onto the x axis, then its inverse.
  double angle = std::acos(std::clamp(direction.x / length, -1.0, 1.0));
  // A direction of (0, 1) gives acos 0 = pi/2, negated to -pi/2, which turns it onto (1, 0). The
  // clamp above keeps rounding from pushing the quotient past 1, where acos gives NaN.
  if (direction.y > 0.0) angle = -angle;
  onto_cos_ = std::cos(angle);
  onto_sin_ = std::sin(angle);
  back_cos_ = std::cos(-angle);
  back_sin_ = std::sin(-angle);
}

Point2D LineMirror::operator()(Point2D point) const {
  if (degenerate_) return {point.x, -point.y};
  const Point2D v = point - mid_;
  // Turns onto the x axis and negates y in one step. For the y axis as the line, (1, 0) becomes
  // (0, 1) here and (-1, 0) after the turn back.
  const Point2D local{onto_cos_ * v.x - onto_sin_ * v.y, -(onto_sin_ * v.x + onto_cos_ * v.y)};
  return Point2D{back_cos_ * local.x - back_sin_ * local.y,
                 back_sin_ * local.x + back_cos_ * local.y} +
         mid_;
}

Point2D reflect_point_across_line(Point2D point, Point2D a, Point2D b) {
  return LineMirror(a, b)(point);
}

bool segments_properly_cross(Point2D a1, Point2D a2, Point2D b1, Point2D b2) {
  constexpr double e = 1e-6;
  if (std::max(a1.x, a2.x) < std::min(b1.x, b2.x) || std::max(b1.x, b2.x) < std::min(a1.x, a2.x) ||
      std::max(a1.y, a2.y) < std::min(b1.y, b2.y) || std::max(b1.y, b2.y) < std::min(a1.y, a2.y)) {
    return false;
  }
  const double d1 = cross(a2 - a1, b1 - a1);
  const double d2 = cross(a2 - a1, b2 - a1);
  const double d3 = cross(b2 - b1, a1 - b1);
  const double d4 = cross(b2 - b1, a2 - b1);
  // Both products must clear the tolerance, so segments that share an end, merely touch or are
  // collinear don't count as crossing.
  auto opposite = [](double u, double v) { return (u > e && v < -e) || (u < -e && v > e); };
  return opposite(d1, d2) && opposite(d3, d4);
}

Transform2D rotation_about_point(Point2D centre, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return Transform2D{{c, -s, centre.x - centre.x * c + centre.y * s, s, c,
                      centre.y - centre.x * s - centre.y * c}};
}

Transform2D segment_alignment_transform(Point2D p1, Point2D p2, Point2D q1, Point2D q2) {
  const Point2D u = p2 - p1;
  const Point2D v = q2 - q1;
  const double lengths = u.length() * v.length();
  if (lengths <= 0.0) return Transform2D{};
  double theta = std::acos(std::clamp(dot(u, v) / lengths, -1.0, 1.0));
  // A positive cross product means v lies counter-clockwise of u, so it has to turn clockwise.
  if (cross(u, v) > 0.0) theta = -theta;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  return Transform2D{{c, -s, p1.x - (q1.x * c - q1.y * s), s, c, p1.y - (q1.y * c + q1.x * s)}};
}

}  // namespace tarvex::depict
