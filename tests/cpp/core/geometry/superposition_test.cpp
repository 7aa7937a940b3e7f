// Weighted superposition: exact copies under random rigid moves (and
// mirror images) come back with no residual and the move recovered; noisy
// copies get a residual that is the real one of the returned transform and
// that no nearby rotation improves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/geometry/geometry.hpp"

namespace tarvex::core {
namespace {

using Rotation = std::array<std::array<double, 3>, 3>;

// Draws four normal values and scales them to a unit quaternion. The four-dimensional normal
// distribution has no preferred direction, so all rotations are equally likely. The matrix built
// from a unit quaternion has determinant +1, so a mirror image never comes from here.
Rotation random_rotation(std::mt19937& rng) {
  std::normal_distribution<double> normal;
  double q[4];
  double norm = 0.0;
  for (double& v : q) {
    v = normal(rng);
    norm += v * v;
  }
  norm = std::sqrt(norm);
  for (double& v : q) v /= norm;
  const double a = q[0], b = q[1], c = q[2], d = q[3];
  return Rotation{{{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                   {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                   {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}}};
}

Point3D rotate(const Rotation& r, const Point3D& p, const Point3D& t) {
  return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + t.x, r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + t.y,
          r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + t.z};
}

// Measures the residual from the returned matrix alone, so it can be held against the ssr that
// align_points reports. No weights means weight 1 for each point.
double weighted_residual(std::span<const Point3D> reference, std::span<const Point3D> probe,
                         const std::vector<double>& weights, const AlignmentTransform& transform) {
  double sum = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const Point3D moved = apply_transform(transform, probe[i]);
    const double dx = moved.x - reference[i].x, dy = moved.y - reference[i].y, dz = moved.z - reference[i].z;
    sum += (weights.empty() ? 1.0 : weights[i]) * (dx * dx + dy * dy + dz * dz);
  }
  return sum;
}

// Determinant of the upper left 3x3 block: +1 for a proper rotation, -1 when a reflection is
// included.
double determinant(const AlignmentTransform& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// An empty vector means no weights at all. It must become nullopt, because for a non-empty point
// set an empty span counts as a list of the wrong length and is refused. The span points into the
// vector, which has to outlive the call that uses it.
std::optional<std::span<const double>> weights_of(const std::vector<double>& weights) {
  if (weights.empty()) return std::nullopt;
  return std::span<const double>(weights);
}

// reference = M(probe) for a random rigid M (with an inversion when
// mirrored): the superposition finds M to rounding and leaves an RMSD at
// rounding level, weighted or not.
TEST(Superposition, RecoversRandomRigidMovesAndMirrorImages) {
  std::mt19937 rng(25112);
  std::uniform_real_distribution<double> coordinate(-8.0, 8.0);
  std::uniform_real_distribution<double> weight(0.1, 5.0);
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t n = 3 + rng() % 40;
    // Every fourth trial is mirrored, and those trials are all odd, so they are weighted as well:
    // out of 400, 200 are plain, 100 weighted and 100 both weighted and mirrored.
    const bool mirrored = trial % 4 == 3;
    const bool weighted = trial % 2 == 1;
    std::vector<Point3D> probe(n);
    for (Point3D& p : probe) p = {coordinate(rng), coordinate(rng), coordinate(rng)};
    const Rotation r = random_rotation(rng);
    const Point3D t{coordinate(rng) * 3, coordinate(rng) * 3, coordinate(rng) * 3};
    std::vector<Point3D> reference(n);
    for (std::size_t i = 0; i < n; ++i) {
      reference[i] = rotate(r, probe[i], t);
      // Inverting after the move gives -(R p + t) = (-R) p + (-t), which is why the checks below
      // expect both the matrix and the translation with their signs turned.
      if (mirrored) reference[i] = {-reference[i].x, -reference[i].y, -reference[i].z};
    }
    std::vector<double> weights;
    if (weighted) {
      for (std::size_t i = 0; i < n; ++i) weights.push_back(weight(rng));
    }
    auto fit = align_points(reference, probe, weights_of(weights), mirrored, 50);
    ASSERT_TRUE(fit.has_value());
    EXPECT_GE(fit->ssr, 0.0);
    EXPECT_LE(std::sqrt(fit->ssr / static_cast<double>(n)), 1e-9) << "trial " << trial;
    const double expected_sign = mirrored ? -1.0 : 1.0;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) EXPECT_NEAR(fit->transform[a][b], expected_sign * r[a][b], 1e-9) << trial;
    }
    const Point3D expected_t = mirrored ? Point3D{-t.x, -t.y, -t.z} : t;
    EXPECT_NEAR(fit->transform[0][3], expected_t.x, 1e-9);
    EXPECT_NEAR(fit->transform[1][3], expected_t.y, 1e-9);
    EXPECT_NEAR(fit->transform[2][3], expected_t.z, 1e-9);
    EXPECT_NEAR(determinant(fit->transform), expected_sign, 1e-9);
    EXPECT_EQ(fit->transform[3], (std::array<double, 4>{0.0, 0.0, 0.0, 1.0}));
    if (mirrored && n >= 4) {
      // A proper rotation cannot superpose a mirror image of a chiral set
      // (three points are always planar, hence achiral).
      auto proper = align_points(reference, probe, weights_of(weights), false, 50);
      ASSERT_TRUE(proper.has_value());
      EXPECT_GT(proper->ssr, 1e-3);
    }
  }
}

// Sets whose rotation is not unique (collinear, coincident, two points) or
// nearly so (flat, nearly collinear) still come back to rounding level.
TEST(Superposition, DegenerateShapesStillSuperposeExactly) {
  std::mt19937 rng(60);
  std::uniform_real_distribution<double> coordinate(-6.0, 6.0);
  // u is drawn for every kind, used or not, and the lambda advances the shared rng, so adding or
  // reordering a shape changes the data of the later ones.
  const auto shape = [&](int kind, std::size_t i) -> Point3D {
    const double u = coordinate(rng);
    switch (kind) {
      case 0: return {u, 2.0 * u, -u};                    // collinear
      case 1: return {u, coordinate(rng), 0.0};           // planar
      case 2: return {1.5, -2.0, 0.25};                   // one point repeated
      case 3: return {u, 1e-3 * coordinate(rng), 0.0};    // nearly collinear
      default: return {static_cast<double>(i), 0.0, 0.0}; // two points
    }
  };
  for (int kind = 0; kind < 5; ++kind) {
    for (int trial = 0; trial < 40; ++trial) {
      const std::size_t n = kind == 4 ? 2 : 3 + rng() % 20;
      std::vector<Point3D> probe(n);
      for (std::size_t i = 0; i < n; ++i) probe[i] = shape(kind, i);
      const Rotation r = random_rotation(rng);
      const Point3D t{coordinate(rng), coordinate(rng), coordinate(rng)};
      std::vector<Point3D> reference(n);
      for (std::size_t i = 0; i < n; ++i) reference[i] = rotate(r, probe[i], t);
      const bool weighted = trial % 2 == 0;
      std::vector<double> weights;
      if (weighted) {
        // The weights cycle through 0.5, 1.5 and 2.5, so none is zero, which align_points would
        // refuse.
        for (std::size_t i = 0; i < n; ++i) weights.push_back(0.5 + static_cast<double>(i % 3));
      }
      auto fit = align_points(reference, probe, weights_of(weights), false, 50);
      ASSERT_TRUE(fit.has_value());
      // The matrix isn't compared with r, because more than one rotation can fit: points on a line
      // stay put under any turn about that line.
      EXPECT_LE(std::sqrt(fit->ssr / static_cast<double>(n)), 1e-9) << kind << " " << trial;
      EXPECT_NEAR(fit->ssr, weighted_residual(reference, probe, weights, fit->transform), 1e-18);
      // A reflection could also leave no residual on flat or collinear points, so the sign of the
      // determinant is checked separately.
      EXPECT_NEAR(determinant(fit->transform), 1.0, 1e-9);
    }
  }
}

// Noisy copies: the reported residual is the one the transform leaves, and
// small rotations of the result about the reference centroid never lower it.
TEST(Superposition, ResidualIsRealAndLocallyMinimal) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  std::normal_distribution<double> noise(0.0, 0.4);
  std::uniform_real_distribution<double> weight(0.2, 3.0);
  for (int trial = 0; trial < 100; ++trial) {
    const std::size_t n = 4 + rng() % 30;
    const bool reflect = trial % 3 == 0;
    std::vector<Point3D> probe(n);
    std::vector<Point3D> reference(n);
    const Rotation r = random_rotation(rng);
    for (std::size_t i = 0; i < n; ++i) {
      probe[i] = {coordinate(rng), coordinate(rng), coordinate(rng)};
      reference[i] = rotate(r, probe[i], {1.0, -2.0, 3.0});
      reference[i] = {reference[i].x + noise(rng), reference[i].y + noise(rng), reference[i].z + noise(rng)};
    }
    std::vector<double> weights;
    if (trial % 2 == 0) {
      for (std::size_t i = 0; i < n; ++i) weights.push_back(weight(rng));
    }
    auto fit = align_points(reference, probe, weights_of(weights), reflect, 50);
    ASSERT_TRUE(fit.has_value());
    const double real = weighted_residual(reference, probe, weights, fit->transform);
    // The tolerance is absolute up to a residual of 1 and relative beyond it, since rounding grows
    // with the size of the sum.
    EXPECT_NEAR(fit->ssr, real, 1e-7 * std::max(1.0, real));
    for (int k = 0; k < 20; ++k) {
      std::normal_distribution<double> small(0.0, 0.02);
      const double qx = small(rng), qy = small(rng), qz = small(rng);
      // The fourth component completes a unit quaternion; max keeps the argument of the root from
      // going negative. The angle is about twice the length of (qx, qy, qz), so with components
      // around 0.02 the nudge is usually below a tenth of a radian.
      const double qw = std::sqrt(std::max(0.0, 1.0 - qx * qx - qy * qy - qz * qz));
      const Rotation d{{{qw * qw + qx * qx - qy * qy - qz * qz, 2 * (qx * qy - qw * qz), 2 * (qx * qz + qw * qy)},
                        {2 * (qx * qy + qw * qz), qw * qw - qx * qx + qy * qy - qz * qz, 2 * (qy * qz - qw * qx)},
                        {2 * (qx * qz - qw * qy), 2 * (qy * qz + qw * qx), qw * qw - qx * qx - qy * qy + qz * qz}}};
      AlignmentTransform nudged = fit->transform;
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 4; ++b) {
          // Multiplies d into the fit from the left, translation column included. The factors are
          // read from fit->transform, not from nudged, whose earlier rows have already been
          // overwritten. As d is a proper rotation, the handedness of the fit is preserved, with
          // or without reflect.
          nudged[a][b] = d[a][0] * fit->transform[0][b] + d[a][1] * fit->transform[1][b] + d[a][2] * fit->transform[2][b];
        }
      }
      // Re-centre: the best translation for the nudged rotation.
      double total = 0.0;
      Point3D shift{};
      for (std::size_t i = 0; i < n; ++i) {
        const double w = weights.empty() ? 1.0 : weights[i];
        const Point3D moved = apply_transform(nudged, probe[i]);
        // For a fixed rotation the best translation brings the weighted mean of the moved points
        // onto that of the reference. shift sums the weighted differences, and dividing by total
        // gives the correction. Without it, a higher residual could come from a poor translation
        // and prove nothing about the rotation.
        shift = {shift.x + w * (reference[i].x - moved.x), shift.y + w * (reference[i].y - moved.y),
                 shift.z + w * (reference[i].z - moved.z)};
        total += w;
      }
      nudged[0][3] += shift.x / total;
      nudged[1][3] += shift.y / total;
      nudged[2][3] += shift.z / total;
      // The slack of 1e-9 allows for rounding when a nudge is so small that both residuals nearly
      // agree.
      EXPECT_GE(weighted_residual(reference, probe, weights, nudged), real - 1e-9) << trial;
    }
  }
}

TEST(Superposition, WeightsScaleTheResidualAndLeaveTheTransform) {
  const std::vector<Point3D> reference = {{0, 0, 0}, {1.5, 0, 0}, {0, 1.2, 0.3}, {0.4, 0.2, 1.9}, {2, 2, 2}};
  const std::vector<Point3D> probe = {{0.1, 0, 0}, {1.4, 0.2, 0}, {0, 1.0, 0.5}, {0.5, 0.1, 2.1}, {2.2, 1.8, 2}};
  auto plain = align_points(reference, probe, std::nullopt, false, 50);
  // Parentheses matter: this is five weights of 2.0, while braces would give the two weights 5.0
  // and 2.0. A common factor cancels out of the weighted means and doesn't change which rotation
  // is best, so only the residual doubles.
  const std::vector<double> twos(5, 2.0);
  auto doubled = align_points(reference, probe, std::span<const double>(twos), false, 50);
  ASSERT_TRUE(plain && doubled);
  EXPECT_NEAR(doubled->ssr, 2.0 * plain->ssr, 1e-12);
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(doubled->transform[a][b], plain->transform[a][b], 1e-12);
  }
  auto same = align_points(reference, reference, std::nullopt, false, 50);
  ASSERT_TRUE(same);
  // The residual is summed over the moved points: rounding of the identity
  // leaves it at the square of the double rounding unit, never above.
  EXPECT_LE(same->ssr, 1e-28);
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(same->transform[a][b], a == b ? 1.0 : 0.0, 1e-15);
  }
  // No sweep: a unit quaternion axis, so a diagonal of +-1.
  auto unswept = align_points(reference, probe, std::nullopt, false, 0);
  ASSERT_TRUE(unswept);
  for (int a = 0; a < 3; ++a) {
    // Only the identity quaternion gives three plus signs; the other three axes give one plus and
    // two minus, hence the fabs.
    for (int b = 0; b < 3; ++b) EXPECT_EQ(std::fabs(unswept->transform[a][b]), a == b ? 1.0 : 0.0);
  }
}

TEST(Superposition, RefusesMismatchedCountsAndNonPositiveWeights) {
  const std::vector<Point3D> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Point3D> two = {{0, 0, 0}, {1, 0, 0}};
  struct Case {
    std::vector<Point3D> probe;
    std::vector<double> weights;
    // Tells absent weights from present but empty ones. The empty list in the third case must be
    // refused for its length, whereas the same empty list with weighted false means an unweighted
    // fit.
    bool weighted;
    std::string_view message;
  };
  // Zero and NaN weights get the same message as negative ones. The coordinate 1e200 is finite,
  // but its square overflows a double, and it is refused as non-finite too.
  const Case cases[] = {
      {two, {}, false, "Mismatch in number of points"},
      {three, {1.0, 1.0}, true, "Mismatch in number of points"},
      {three, {}, true, "Mismatch in number of points"},
      {three, {1.0, 0.0, 1.0}, true, "Negative weight specified for a point"},
      {three, {1.0, 1.0, -2.0}, true, "Negative weight specified for a point"},
      {three, {std::nan(""), 1.0, 1.0}, true, "Negative weight specified for a point"},
      {{{0, 0, 0}, {1, std::nan(""), 0}, {0, 1, 0}}, {}, false, "Non-finite coordinate for a point"},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, -HUGE_VAL}}, {1.0, 2.0, 3.0}, true, "Non-finite coordinate for a point"},
      {{{1e200, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, false, "Non-finite coordinate for a point"},
  };
  for (const Case& c : cases) {
    std::optional<std::span<const double>> weights;
    if (c.weighted) weights = std::span<const double>(c.weights);
    auto fit = align_points(three, c.probe, weights, false, 50);
    ASSERT_FALSE(fit.has_value());
    EXPECT_EQ(message(fit.error()), c.message);
    // Either side: the reference may hold the bad point as well.
    auto swapped = align_points(c.probe, three, weights, false, 50);
    ASSERT_FALSE(swapped.has_value());
    EXPECT_EQ(message(swapped.error()), c.message);
  }
  // No points: no error, and nothing finite to report.
  auto empty = align_points({}, {}, std::nullopt, false, 50);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(std::isfinite(empty->transform[0][3]));
}

}  // namespace
}  // namespace tarvex::core
