#include <cmath>

#include "core/geometry/geometry.hpp"

namespace tarvex::core {
namespace {

using Matrix4 = std::array<std::array<double, 4>, 4>;

constexpr double kConverged = 1e-18;

// One plane rotation of a Jacobi sweep: the angle that zeroes a[p][q].
struct PlaneRotation {
  int p = 0;
  int q = 0;
  double apq = 0.0;
  double c = 1.0;
  double s = 0.0;
  bool skip = true;
};

[[gnu::always_inline]] inline PlaneRotation plane_rotation(const Matrix4& a, const std::array<double, 4>& d, int p, int q) {
  PlaneRotation r{p, q, a[p][q]};
  const double apq = r.apq;
  if (!(apq != 0.0) || std::isnan(apq)) return r;
  const double h = d[q] - d[p];
  double t = 0.0;
  if (std::fabs(h) >= std::fabs(apq) + std::fabs(h)) {
    t = apq / h;
  } else {
    const double theta = 0.5 * h / apq;
    t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
    if (theta < 0.0) t = -t;
  }
  r.c = 1.0 / std::sqrt(t * t + 1.0);
  r.s = t * r.c;
  r.skip = false;
  return r;
}

[[gnu::always_inline]] inline void rotate(Matrix4& a, std::array<double, 4>& d, Matrix4& v, const PlaneRotation& r) {
  if (r.skip) return;
  const int p = r.p, q = r.q;
  const double c = r.c, s = r.s, apq = r.apq;
  a[p][q] = 0.0;
  for (int j = 0; j < p; ++j) {
    const double ajp = a[j][p];
    const double ajq = a[j][q];
    a[j][p] = c * ajp - s * ajq;
    a[j][q] = c * ajq + s * ajp;
  }
  for (int j = p + 1; j < q; ++j) {
    const double apj = a[p][j];
    const double ajq = a[j][q];
    a[p][j] = c * apj - s * ajq;
    a[j][q] = c * ajq + s * apj;
  }
  for (int j = q + 1; j < 4; ++j) {
    const double apj = a[p][j];
    const double aqj = a[q][j];
    a[p][j] = c * apj - s * aqj;
    a[q][j] = c * aqj + s * apj;
  }
  for (int j = 0; j < 4; ++j) {
    const double vjp = v[j][p];
    const double vjq = v[j][q];
    v[j][p] = c * vjp - s * vjq;
    v[j][q] = c * vjq + s * vjp;
  }
  const double dp = d[p];
  const double dq = d[q];
  d[q] = c * c * dq + s * s * dp + 2.0 * c * s * apq;
  d[p] = s * s * dq + c * c * dp - 2.0 * c * s * apq;
}

// Jacobi sweeps over the upper triangle of `a`; the diagonal lives in `d`
// and the eigenvectors in the columns of `v`. The convergence test runs
// before every sweep: the off-diagonal mass against the diagonal's. Jacobi
// converges quadratically, so sweeping on until that ratio is far below the
// double rounding unit costs one or two sweeps more than a loose test and
// leaves the eigenvector, hence the rotation, exact to rounding.
// A sweep takes the six planes as three pairs of disjoint ones. A rotation
// leaves the entries of the plane disjoint from it untouched, so both angles
// of a pair are worked out from the matrix as it stands: the same numbers
// as one after the other, but two chains of divisions and square roots the
// processor runs side by side instead of one after the other.
void jacobi_sweeps(Matrix4& a, std::array<double, 4>& d, Matrix4& v, std::uint64_t max_sweeps) {
  static constexpr int kPlanes[3][2][2] = {{{0, 1}, {2, 3}}, {{0, 2}, {1, 3}}, {{0, 3}, {1, 2}}};
  for (int k = 0; k < 4; ++k) d[k] = a[k][k];
  v = Matrix4{};
  for (int k = 0; k < 4; ++k) v[k][k] = 1.0;
  for (std::uint64_t sweep = 0; sweep < max_sweeps; ++sweep) {
    const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[0][3]) +
                       std::fabs(a[1][2]) + std::fabs(a[1][3]) + std::fabs(a[2][3]);
    const double dsum = std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]) + std::fabs(d[3]);
    if (off == 0.0 || (dsum > 1e-16 && off / dsum <= kConverged)) break;
    for (const auto& pair : kPlanes) {
      const PlaneRotation first = plane_rotation(a, d, pair[0][0], pair[0][1]);
      const PlaneRotation second = plane_rotation(a, d, pair[1][0], pair[1][1]);
      rotate(a, d, v, first);
      rotate(a, d, v, second);
    }
  }
}

}  // namespace

AlignmentTransform identity_transform() {
  AlignmentTransform out{};
  for (int k = 0; k < 4; ++k) out[k][k] = 1.0;
  return out;
}

Point3D apply_transform(const AlignmentTransform& m, const Point3D& p) {
  return Point3D{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                 m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                 m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

std::string_view message(SuperpositionError error) {
  switch (error) {
    case SuperpositionError::PointCountMismatch:
      return "Mismatch in number of points";
    case SuperpositionError::NonPositiveWeight:
      return "Negative weight specified for a point";
    case SuperpositionError::NonFiniteCoordinate:
      return "Non-finite coordinate for a point";
  }
  return "Mismatch in number of points";
}

std::expected<Superposition, SuperpositionError> align_points(
    std::span<const Point3D> reference, std::span<const Point3D> probe,
    std::optional<std::span<const double>> weights, bool reflect, std::uint64_t max_iterations) {
  const std::size_t n = reference.size();
  if (probe.size() != n) return std::unexpected(SuperpositionError::PointCountMismatch);
  if (weights && weights->size() != n) return std::unexpected(SuperpositionError::PointCountMismatch);
  if (weights) {
    for (const double w : *weights) {
      if (!(w > 0.0)) return std::unexpected(SuperpositionError::NonPositiveWeight);
    }
  }
  double total = 0.0;
  std::array<double, 3> s{};  // weighted reference sums
  std::array<double, 3> ps{};  // weighted probe sums
  double lr = 0.0;
  double lp = 0.0;
  std::array<std::array<double, 3>, 3> cross{};
  for (std::size_t i = 0; i < n; ++i) {
    const double w = weights ? (*weights)[i] : 1.0;
    const std::array<double, 3> r{reference[i].x, reference[i].y, reference[i].z};
    const std::array<double, 3> p{probe[i].x, probe[i].y, probe[i].z};
    total += w;
    for (int a = 0; a < 3; ++a) {
      s[a] += w * r[a];
      ps[a] += w * p[a];
    }
    lr += w * (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    lp += w * (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) cross[a][b] += w * r[a] * p[b];
    }
  }
  if (!weights) total = static_cast<double>(n);
  // A NaN or infinite coordinate (or one whose square overflows) makes its
  // set's squared length non-finite, and would make every result NaN.
  if (!std::isfinite(lr) || !std::isfinite(lp)) return std::unexpected(SuperpositionError::NonFiniteCoordinate);
  const double sigma = reflect ? -1.0 : 1.0;
  std::array<std::array<double, 3>, 3> dm{};
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) dm[a][b] = sigma * cross[a][b] - (sigma * s[a]) * (ps[b] / total);
  }
  const double dxx = dm[0][0], dxy = dm[0][1], dxz = dm[0][2];
  const double dyx = dm[1][0], dyy = dm[1][1], dyz = dm[1][2];
  const double dzx = dm[2][0], dzy = dm[2][1], dzz = dm[2][2];
  Matrix4 a{};
  a[0][0] = -2.0 * (dxx + dyy + dzz);
  a[1][1] = -2.0 * (dxx - dyy - dzz);
  a[2][2] = -2.0 * (dyy - dzz - dxx);
  a[3][3] = -2.0 * (dzz - dxx - dyy);
  a[0][1] = a[1][0] = 2.0 * (dzy - dyz);
  a[0][2] = a[2][0] = 2.0 * (dxz - dzx);
  a[0][3] = a[3][0] = 2.0 * (dyx - dxy);
  a[1][2] = a[2][1] = -2.0 * (dyx + dxy);
  a[1][3] = a[3][1] = -2.0 * (dzx + dxz);
  a[2][3] = a[3][2] = -2.0 * (dzy + dyz);

  std::array<double, 4> d{};
  Matrix4 v{};
  jacobi_sweeps(a, d, v, max_iterations);
  int k = 0;
  for (int j = 1; j < 4; ++j) {
    if (d[j] < d[k]) k = j;
  }
  const double q0 = v[0][k], q1 = v[1][k], q2 = v[2][k], q3 = v[3][k];
  const double nq = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
  Superposition out;
  AlignmentTransform& m = out.transform;
  m[0][0] = (q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3) / nq;
  m[0][1] = 2.0 * (q1 * q2 + q0 * q3) / nq;
  m[0][2] = 2.0 * (q1 * q3 - q0 * q2) / nq;
  m[1][0] = 2.0 * (q1 * q2 - q0 * q3) / nq;
  m[1][1] = (q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3) / nq;
  m[1][2] = 2.0 * (q2 * q3 + q0 * q1) / nq;
  m[2][0] = 2.0 * (q1 * q3 + q0 * q2) / nq;
  m[2][1] = 2.0 * (q2 * q3 - q0 * q1) / nq;
  m[2][2] = (q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3) / nq;
  if (reflect) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] = -m[r][c];
    }
  }
  for (int r = 0; r < 3; ++r) {
    m[r][3] = (s[r] - (m[r][0] * ps[0] + m[r][1] * ps[1] + m[r][2] * ps[2])) / total;
  }
  m[3] = {0.0, 0.0, 0.0, 1.0};
  // The residual is summed over the moved points rather than taken from the
  // smallest eigenvalue: lambda + Lr + Lp - centroid terms cancels almost completely
  // for a close fit and would leave rounding noise of the size of the
  // squared coordinates, an RMSD near 1e-7 for exact copies.
  double ssr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point3D& p = probe[i];
    const double dx = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3] - reference[i].x;
    const double dy = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3] - reference[i].y;
    const double dz = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3] - reference[i].z;
    ssr += (weights ? (*weights)[i] : 1.0) * (dx * dx + dy * dy + dz * dz);
  }
  out.ssr = ssr;
  return out;
}

}  // namespace tarvex::core
