#include "forcefield/constraints.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvex::forcefield {

namespace {

constexpr double kConstraintRadToDeg = 57.29577951308232;
constexpr double kConstraintTwoRadToDeg = 114.59155902616465;

using Vec3 = std::array<double, 3>;

Vec3 constraint_point(const ForceFieldView& view, std::uint32_t a) {
  const std::size_t base = 3 * static_cast<std::size_t>(a);
  return {view.coordinates[base], view.coordinates[base + 1], view.coordinates[base + 2]};
}

Vec3 constraint_cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double constraint_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::expected<void, KernelError> distance_indices_ok(const ForceFieldView& view,
                                                     const DistanceConstraint& c) {
  if (c.atom1 >= view.num_points) {
    return std::unexpected(KernelError::IndexOutOfRange{PairArgument::I, c.atom1, view.num_points});
  }
  if (c.atom2 >= view.num_points) {
    return std::unexpected(KernelError::IndexOutOfRange{PairArgument::J, c.atom2, view.num_points});
  }
  return {};
}

// (d, bound) of a record, or no excess when the distance lies in range.
struct DistanceExcess {
  double distance = 0.0;
  double bound = 0.0;
  bool outside = false;
};

// Inline with a three-dimensional road: a field refining a conformer holds
// a record for every pair of atoms, so this runs n^2/2 times per
// evaluation. The sum starts from the first square (adding it to 0.0 gives
// the same value, squares being never -0.0).
[[gnu::always_inline]] inline DistanceExcess distance_excess(const ForceFieldView& view,
                                                             const DistanceConstraint& c) {
  const std::size_t dim = view.dimension;
  const std::size_t lo = std::min(c.atom1, c.atom2);
  const std::size_t hi = std::max(c.atom1, c.atom2);
  double d2 = 0.0;
  if (dim == 3) {
    const double* a = view.coordinates.data() + lo * 3;
    const double* b = view.coordinates.data() + hi * 3;
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    d2 = dx * dx + dy * dy + dz * dz;
  } else {
    for (std::size_t k = 0; k < dim; ++k) {
      const double delta = view.coordinates[lo * dim + k] - view.coordinates[hi * dim + k];
      d2 += delta * delta;
    }
  }
  // Most records lie inside their range at every evaluation: the squares
  // decide that, and only a record outside pays for the root.
  DistanceExcess out;
  if (d2 < c.min_distance * c.min_distance) {
    out.bound = c.min_distance;
    out.outside = true;
  } else if (d2 > c.max_distance * c.max_distance) {
    out.bound = c.max_distance;
    out.outside = true;
  }
  if (out.outside) out.distance = std::sqrt(d2);
  return out;
}

std::expected<void, KernelError> angle_indices_ok(const ForceFieldView& view,
                                                  const AngleConstraint& c) {
  const std::uint32_t points = view.num_points;
  const std::size_t available = view.coordinates.size() / 3;
  const std::uint32_t bound = static_cast<std::uint32_t>(std::min<std::size_t>(points, available));
  if (c.atom1 >= bound) {
    return std::unexpected(KernelError::AngleIndexOutOfRange{AngleArgument::First, c.atom1, bound});
  }
  if (c.atom2 >= bound) {
    return std::unexpected(KernelError::AngleIndexOutOfRange{AngleArgument::Second, c.atom2, bound});
  }
  if (c.atom3 >= bound) {
    return std::unexpected(KernelError::AngleIndexOutOfRange{AngleArgument::Third, c.atom3, bound});
  }
  return {};
}

struct AngleGeometry {
  Vec3 a;
  Vec3 b;
  double la2 = 0.0;
  double lb2 = 0.0;
  double dtheta = 0.0;
};

AngleGeometry angle_geometry(const ForceFieldView& view, const AngleConstraint& c) {
  const Vec3 pi = constraint_point(view, c.atom1);
  const Vec3 pj = constraint_point(view, c.atom2);
  const Vec3 pk = constraint_point(view, c.atom3);
  AngleGeometry g;
  g.a = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
  g.b = {pk[0] - pj[0], pk[1] - pj[1], pk[2] - pj[2]};
  g.la2 = std::max(constraint_dot(g.a, g.a), 1e-5);
  g.lb2 = std::max(constraint_dot(g.b, g.b), 1e-5);
  const double cosine = std::clamp(constraint_dot(g.a, g.b) / std::sqrt(g.la2 * g.lb2), -1.0, 1.0);
  const double theta = std::acos(cosine) * kConstraintRadToDeg;
  if (theta < c.min_angle) {
    g.dtheta = theta - c.min_angle;
  } else if (theta > c.max_angle) {
    g.dtheta = theta - c.max_angle;
  }
  return g;
}

}  // namespace

std::expected<double, KernelError> DistanceConstraintTerms::energy(const ForceFieldView& view) const {
  if (constraints.empty()) return 0.0;
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  double total = 0.0;
  for (const DistanceConstraint& c : constraints) {
    if (auto ok = distance_indices_ok(view, c); !ok) return std::unexpected(ok.error());
    const DistanceExcess excess = distance_excess(view, c);
    if (!excess.outside) continue;
    const double delta = excess.distance - excess.bound;
    total += 0.5 * c.force_constant * delta * delta;
  }
  return total;
}

std::expected<void, KernelError> DistanceConstraintTerms::gradient(const ForceFieldView& view,
                                                                   std::span<double> grad) const {
  if (constraints.empty()) return {};
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  for (const DistanceConstraint& c : constraints) {
    if (auto ok = distance_indices_ok(view, c); !ok) return ok;
    const DistanceExcess excess = distance_excess(view, c);
    if (!excess.outside) continue;
    const double factor =
        c.force_constant * (excess.distance - excess.bound) / std::max(excess.distance, 1e-8);
    const Vec3 pi = constraint_point(view, c.atom1);
    const Vec3 pj = constraint_point(view, c.atom2);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double amount = factor * (pi[axis] - pj[axis]);
      grad[3 * static_cast<std::size_t>(c.atom1) + axis] += amount;
      grad[3 * static_cast<std::size_t>(c.atom2) + axis] -= amount;
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> DistanceConstraintTerms::clone() const {
  return std::make_unique<DistanceConstraintTerms>(*this);
}

std::expected<double, KernelError> AngleConstraintTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  for (const AngleConstraint& c : constraints) {
    if (auto ok = angle_indices_ok(view, c); !ok) return std::unexpected(ok.error());
    const AngleGeometry g = angle_geometry(view, c);
    total += c.force_constant * g.dtheta * g.dtheta;
  }
  return total;
}

std::expected<void, KernelError> AngleConstraintTerms::gradient(const ForceFieldView& view,
                                                                std::span<double> grad) const {
  for (const AngleConstraint& c : constraints) {
    if (auto ok = angle_indices_ok(view, c); !ok) return ok;
    const AngleGeometry g = angle_geometry(view, c);
    if (g.dtheta == 0.0) continue;
    const Vec3 t = constraint_cross(g.b, g.a);
    const double de_dtheta = c.force_constant * g.dtheta * kConstraintTwoRadToDeg;
    const double norm = de_dtheta / std::max(std::sqrt(constraint_dot(t, t)), 1e-5);
    const Vec3 at = constraint_cross(g.a, t);
    const Vec3 bt = constraint_cross(g.b, t);
    const std::size_t i = 3 * static_cast<std::size_t>(c.atom1);
    const std::size_t j = 3 * static_cast<std::size_t>(c.atom2);
    const std::size_t k = 3 * static_cast<std::size_t>(c.atom3);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double on_i = -norm / g.la2 * at[axis];
      const double on_k = norm / g.lb2 * bt[axis];
      grad[i + axis] += on_i;
      grad[k + axis] += on_k;
      grad[j + axis] += -on_i - on_k;
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> AngleConstraintTerms::clone() const {
  return std::make_unique<AngleConstraintTerms>(*this);
}

}  // namespace tarvex::forcefield
