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

// The squared distance of a record's points over every coordinate of the
// view, from the lower index's point to the higher's.
double distance_square(const ForceFieldView& view, const DistanceConstraint& c) {
  const std::size_t dim = view.dimension;
  const std::size_t lo = std::min(c.atom1, c.atom2);
  const std::size_t hi = std::max(c.atom1, c.atom2);
  double d2 = 0.0;
  for (std::size_t k = 0; k < dim; ++k) {
    const double delta = view.coordinates[lo * dim + k] - view.coordinates[hi * dim + k];
    d2 += delta * delta;
  }
  return d2;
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

namespace {

// A field refining a conformer holds a record for every pair of atoms, most
// of them inside their range at most evaluations in no pattern a branch
// predictor follows: the records are read in blocks, a first loop without
// branches noting those outside their range, a second loop working out only
// those, in record order, with the arithmetic of one loop over all records.
constexpr std::size_t kConstraintBlock = 256;

struct OutsideBlock {
  std::uint32_t outside[kConstraintBlock];
  double squares[kConstraintBlock];
  std::size_t count = 0;
};

template <bool Flat>
std::expected<void, KernelError> scan_distance_block(const ForceFieldView& view, const DistanceConstraint* records,
                                                     std::size_t first, std::size_t last, OutsideBlock& block) {
  const double* x = view.coordinates.data();
  const std::uint32_t points = view.num_points;
  std::size_t count = 0;
  for (std::size_t t = first; t < last; ++t) {
    const DistanceConstraint& c = records[t];
    if (c.atom1 >= points || c.atom2 >= points) [[unlikely]] {
      return distance_indices_ok(view, c);
    }
    double d2 = 0.0;
    if constexpr (Flat) {
      const double* a = x + std::size_t{3} * c.atom1;
      const double* b = x + std::size_t{3} * c.atom2;
      const double dx = a[0] - b[0];
      const double dy = a[1] - b[1];
      const double dz = a[2] - b[2];
      d2 = dx * dx + dy * dy + dz * dz;
    } else {
      d2 = distance_square(view, c);
    }
    block.outside[count] = static_cast<std::uint32_t>(t - first);
    block.squares[count] = d2;
    count += static_cast<std::size_t>((d2 < c.min_distance * c.min_distance) |
                                      (d2 > c.max_distance * c.max_distance));
  }
  block.count = count;
  return {};
}

std::expected<void, KernelError> scan_distance_block(const ForceFieldView& view, const DistanceConstraint* records,
                                                     std::size_t first, std::size_t last, OutsideBlock& block) {
  if (view.dimension == 3) return scan_distance_block<true>(view, records, first, last, block);
  return scan_distance_block<false>(view, records, first, last, block);
}

// The bound a record outside its range is pulled back to.
double violated_bound(const DistanceConstraint& c, double d2) {
  return d2 < c.min_distance * c.min_distance ? c.min_distance : c.max_distance;
}

}  // namespace

std::expected<double, KernelError> DistanceConstraintTerms::energy(const ForceFieldView& view) const {
  if (constraints.empty()) return 0.0;
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  OutsideBlock block;
  double total = 0.0;
  for (std::size_t first = 0; first < constraints.size(); first += kConstraintBlock) {
    const std::size_t last = std::min(constraints.size(), first + kConstraintBlock);
    if (auto ok = scan_distance_block(view, constraints.data(), first, last, block); !ok) {
      return std::unexpected(ok.error());
    }
    for (std::size_t k = 0; k < block.count; ++k) {
      const DistanceConstraint& c = constraints[first + block.outside[k]];
      const double d2 = block.squares[k];
      const double delta = std::sqrt(d2) - violated_bound(c, d2);
      total += 0.5 * c.force_constant * delta * delta;
    }
  }
  return total;
}

std::expected<void, KernelError> DistanceConstraintTerms::gradient(const ForceFieldView& view,
                                                                   std::span<double> grad) const {
  if (constraints.empty()) return {};
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  OutsideBlock block;
  for (std::size_t first = 0; first < constraints.size(); first += kConstraintBlock) {
    const std::size_t last = std::min(constraints.size(), first + kConstraintBlock);
    if (auto ok = scan_distance_block(view, constraints.data(), first, last, block); !ok) return ok;
    for (std::size_t k = 0; k < block.count; ++k) {
      const DistanceConstraint& c = constraints[first + block.outside[k]];
      const double d2 = block.squares[k];
      const double distance = std::sqrt(d2);
      const double factor = c.force_constant * (distance - violated_bound(c, d2)) / std::max(distance, 1e-8);
      const Vec3 pi = constraint_point(view, c.atom1);
      const Vec3 pj = constraint_point(view, c.atom2);
      for (std::size_t axis = 0; axis < 3; ++axis) {
        const double amount = factor * (pi[axis] - pj[axis]);
        grad[3 * static_cast<std::size_t>(c.atom1) + axis] += amount;
        grad[3 * static_cast<std::size_t>(c.atom2) + axis] -= amount;
      }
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
