// 3D geometry that several domains share: points, rigid transforms and the
// weighted least-squares superposition of one point set onto another.
//
// `align_points` finds the rotation and translation (optionally combined
// with an inversion through the origin) that moves the probe points closest,
// in the weighted least-squares sense, onto the reference points, and the
// weighted sum of squared residuals left after the move:
//   1. check the counts and that every weight is strictly positive;
//   2. accumulate the weighted sums, squared lengths and cross products of
//      the two sets, refuse non-finite coordinates, and centre the cross
//      terms;
//   3. build the symmetric 4 x 4 key matrix of the quaternion method (Horn,
//      1987) whose eigenvector of the smallest eigenvalue is the rotation
//      quaternion;
//   4. diagonalise it by cyclic Jacobi sweeps until the off-diagonal is
//      negligible against the diagonal at double precision (at most
//      `max_iterations`; running out of sweeps is not an error, the current
//      estimate is used);
//   5. turn the quaternion into a rotation, derive the translation from the
//      weighted centroids, and sum the weighted squared residuals of the
//      moved probe points (exact copies come back at rounding level, not at
//      the cancellation noise the eigenvalue would leave).
// The kernel keeps no state and allocates nothing, so any number of threads
// may call it at once. An RMSD is sqrt(ssr / number of points), by the
// callers' convention, not divided by the weight total.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace tarvex::core {

struct Point3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const Point3D&, const Point3D&) = default;
};

// A 4 x 4 row-major rigid transform: rows 0 to 2 hold the rotation (possibly
// with an inversion) and the translation in the last column; row 3 is
// 0 0 0 1. A point p moves to R p + t.
using AlignmentTransform = std::array<std::array<double, 4>, 4>;

AlignmentTransform identity_transform();
Point3D apply_transform(const AlignmentTransform& transform, const Point3D& point);

struct Superposition {
  double ssr = 0.0;  // weighted sum of squared residuals after the move
  AlignmentTransform transform = identity_transform();
};

enum class SuperpositionError : unsigned char { PointCountMismatch, NonPositiveWeight, NonFiniteCoordinate };
// "Mismatch in number of points", "Negative weight specified for a point"
// (a zero or NaN weight counts as negative too) or "Non-finite coordinate for
// a point" (NaN or infinite).
std::string_view message(SuperpositionError error);

// `weights`, when given, hold one strictly positive weight per point; absent
// weights are all 1. Zero points are no error: the transform is not finite.
std::expected<Superposition, SuperpositionError> align_points(
    std::span<const Point3D> reference, std::span<const Point3D> probe,
    std::optional<std::span<const double>> weights, bool reflect, std::uint64_t max_iterations);

}  // namespace tarvex::core
