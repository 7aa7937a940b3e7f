// Plane geometry of the 2D layout.
//
// Angles are in radians and positive angles turn counter-clockwise; the 2D
// cross product of (x1, y1) and (x2, y2) is x1*y2 - y1*x2. A standard bond is
// 1.5 long, and points closer than 1e-16 count as coincident.
#pragma once

#include <array>
#include <cmath>

namespace tarvex::depict {

// The length of a standard bond and of a ring polygon's side.
inline constexpr double kBondLength = 1.5;
// Two points closer than this are one point.
inline constexpr double kCoincident = 1e-16;

struct Point2D {
  double x = 0.0;
  double y = 0.0;

  friend Point2D operator+(Point2D a, Point2D b) { return {a.x + b.x, a.y + b.y}; }
  friend Point2D operator-(Point2D a, Point2D b) { return {a.x - b.x, a.y - b.y}; }
  friend Point2D operator*(double s, Point2D a) { return {s * a.x, s * a.y}; }
  friend Point2D operator*(Point2D a, double s) { return {s * a.x, s * a.y}; }
  Point2D& operator+=(Point2D b) {
    x += b.x;
    y += b.y;
    return *this;
  }
  friend bool operator==(const Point2D&, const Point2D&) = default;

  [[nodiscard]] double length() const { return std::hypot(x, y); }
  [[nodiscard]] double length_squared() const { return x * x + y * y; }
};

// Whether `d.length() < radius`, decided exactly as that comparison decides
// it. For a radius between 1e-100 and 1e100: the length is at least the
// larger coordinate, so only coordinates below the radius need more; their
// squares neither overflow nor lose anything that matters by underflowing,
// and the squared length, rounded far below the margin of 1e-12, decides
// unless it lies within that margin of the squared radius. Only then (or
// for a NaN, or another radius) is the length itself measured.
inline bool shorter_than(Point2D d, double radius) {
  if (!(radius >= 1e-100 && radius <= 1e100)) return d.length() < radius;
  if (std::abs(d.x) >= radius || std::abs(d.y) >= radius) return false;
  const double squared = d.x * d.x + d.y * d.y;
  const double bound = radius * radius;
  if (squared < bound * (1.0 - 1e-12)) return true;
  if (squared > bound * (1.0 + 1e-12)) return false;
  return d.length() < radius;
}

inline double dot(Point2D a, Point2D b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point2D a, Point2D b) { return a.x * b.y - a.y * b.x; }

// `v` turned counter-clockwise by `angle`.
inline Point2D rotate(Point2D v, double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// An affine map held as a 2 x 3 matrix in row order:
// x' = m0*x + m1*y + m2, y' = m3*x + m4*y + m5.
struct Transform2D {
  std::array<double, 6> m{1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

  [[nodiscard]] Point2D apply(Point2D p) const {
    return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
  }
  friend bool operator==(const Transform2D&, const Transform2D&) = default;
};

// The mirror image of `point` across the line through `a` and `b`; across
// the x axis, (x, -y), when the two points coincide.
Point2D reflect_point_across_line(Point2D point, Point2D a, Point2D b);

// The mirror across the line through `a` and `b`, with the line's rotation
// worked out once for any number of points: each point is mirrored exactly
// as reflect_point_across_line mirrors it.
class LineMirror {
 public:
  LineMirror(Point2D a, Point2D b);
  [[nodiscard]] Point2D operator()(Point2D point) const;

 private:
  Point2D mid_;
  // Across the x axis alone when a and b coincide.
  bool degenerate_ = false;
  // cos and sin of the turn onto the x axis and of the turn back.
  double onto_cos_ = 1.0;
  double onto_sin_ = 0.0;
  double back_cos_ = 1.0;
  double back_sin_ = 0.0;
};

// Whether the segments a1-a2 and b1-b2 cross at a point inside both: each
// has its ends on opposite sides of the other's line, by more than 1e-6 in
// the cross product.
bool segments_properly_cross(Point2D a1, Point2D a2, Point2D b1, Point2D b2);

// The rotation by `angle` about `centre`.
Transform2D rotation_about_point(Point2D centre, double angle);

// The rotation plus translation (no scaling) that takes q1 to p1 and the
// direction of q2 - q1 to that of p2 - p1; the identity when either segment
// has no length.
Transform2D segment_alignment_transform(Point2D p1, Point2D p2, Point2D q1, Point2D q2);

}  // namespace tarvex::depict
