#include "conformers/distance_geometry/dg_terms.hpp"

#include <cmath>

#include "conformers/distance_geometry/dg_vector.hpp"

namespace tarvex::conformers {

using forcefield::ForceFieldView;
using forcefield::KernelError;

namespace {

// The checks every evaluation of these contributions starts with; `grad`
// is null for an energy.
std::expected<void, KernelError> dg_term_preconditions(const ContributionOwner& owner,
                                                       const ForceFieldView& view,
                                                       const std::span<double>* grad) {
  if (view.coordinates.empty() || (grad != nullptr && grad->empty())) {
    return std::unexpected(KernelError::NoPoints{});
  }
  if (!owner.attached) return std::unexpected(KernelError::NotInitialized{});
  // Every kind reads three coordinates per point; only 3 and 4 are fields
  // these terms are built for.
  if (owner.dimension != view.dimension || view.dimension < 3 || view.dimension > 4) {
    return std::unexpected(KernelError::PositionCountMismatch{
        static_cast<std::uint32_t>(owner.num_points), view.coordinates.size()});
  }
  return {};
}

// Whether `point` of stride `dim` lies inside `size` values.
bool dg_point_inside(std::uint64_t point, std::size_t dim, std::size_t size) {
  return point < size / dim;
}

dgvec::Vec3 dg_point3(std::span<const double> coordinates, std::uint64_t point, std::size_t dim) {
  const double* p = coordinates.data() + point * dim;
  return {p[0], p[1], p[2]};
}

void dg_add3(std::span<double> grad, std::uint64_t point, std::size_t dim, const dgvec::Vec3& g) {
  double* p = grad.data() + point * dim;
  p[0] += g[0];
  p[1] += g[1];
  p[2] += g[2];
}

bool chiral_term_inside(const ChiralViolationTerm& term, std::size_t dim, std::size_t size) {
  return dg_point_inside(term.idx1, dim, size) && dg_point_inside(term.idx2, dim, size) &&
         dg_point_inside(term.idx3, dim, size) && dg_point_inside(term.idx4, dim, size);
}

double chiral_term_volume(const ChiralViolationTerm& term, std::span<const double> coordinates,
                          std::size_t dim, dgvec::Vec3& a, dgvec::Vec3& b, dgvec::Vec3& c) {
  const dgvec::Vec3 p4 = dg_point3(coordinates, term.idx4, dim);
  a = dgvec::sub(dg_point3(coordinates, term.idx1, dim), p4);
  b = dgvec::sub(dg_point3(coordinates, term.idx2, dim), p4);
  c = dgvec::sub(dg_point3(coordinates, term.idx3, dim), p4);
  return dgvec::dot(a, dgvec::cross(b, c));
}

}  // namespace

DistanceViolationTerm make_distance_violation_term(std::uint64_t i, std::uint64_t j, double lower,
                                                   double upper, double weight) {
  return DistanceViolationTerm{.i = i,
                               .j = j,
                               .upper = upper,
                               .lower = lower,
                               .upper2 = upper * upper,
                               .lower2 = lower * lower,
                               .weight = weight};
}

std::expected<double, KernelError> DistanceViolationContribution::energy(
    const ForceFieldView& view) const {
  if (auto ok = dg_term_preconditions(owner, view, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::size_t dim = view.dimension;
  const std::span<const double> x = view.coordinates;
  double total = 0.0;
  for (const DistanceViolationTerm& term : terms) {
    if (!dg_point_inside(term.i, dim, x.size()) || !dg_point_inside(term.j, dim, x.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    double d2 = 0.0;
    for (std::size_t c = 0; c < dim; ++c) {
      const double delta = x[term.i * dim + c] - x[term.j * dim + c];
      d2 += delta * delta;
    }
    double violation = 0.0;
    if (d2 > term.upper2) {
      violation = d2 / term.upper2 - 1.0;
    } else if (d2 < term.lower2) {
      violation = 2.0 * term.lower2 / (term.lower2 + d2) - 1.0;
    }
    if (violation > 0.0) total += term.weight * violation * violation;
  }
  return total;
}

std::expected<void, KernelError> DistanceViolationContribution::gradient(
    const ForceFieldView& view, std::span<double> grad) const {
  if (auto ok = dg_term_preconditions(owner, view, &grad); !ok) return ok;
  const std::size_t dim = view.dimension;
  const std::span<const double> x = view.coordinates;
  for (const DistanceViolationTerm& term : terms) {
    if (!dg_point_inside(term.i, dim, x.size()) || !dg_point_inside(term.j, dim, x.size()) ||
        !dg_point_inside(term.i, dim, grad.size()) || !dg_point_inside(term.j, dim, grad.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    double d2 = 0.0;
    for (std::size_t c = 0; c < dim; ++c) {
      const double delta = x[term.i * dim + c] - x[term.j * dim + c];
      d2 += delta * delta;
    }
    double prefactor = 0.0;
    double d = 0.0;
    if (d2 > term.upper2) {
      d = std::sqrt(d2);
      prefactor = 4.0 * (d * d / term.upper2 - 1.0) * (d / term.upper2);
    } else if (d2 < term.lower2) {
      d = std::sqrt(d2);
      const double s = d2 + term.lower2;
      prefactor = 8.0 * term.lower2 * d * (1.0 - 2.0 * term.lower2 / s) / (s * s);
    } else {
      continue;
    }
    // Coincident points: the prefactor carries d and is 0 already, so the
    // division by d is skipped rather than made 0/0.
    const double factor = d > 0.0 ? term.weight * prefactor / d : term.weight * prefactor;
    for (std::size_t c = 0; c < dim; ++c) {
      const double g = factor * (x[term.i * dim + c] - x[term.j * dim + c]);
      grad[term.i * dim + c] += g;
      grad[term.j * dim + c] -= g;
    }
  }
  return {};
}

std::unique_ptr<forcefield::ForceFieldContribution> DistanceViolationContribution::clone() const {
  return std::make_unique<DistanceViolationContribution>(*this);
}

std::expected<double, KernelError> ChiralViolationContribution::energy(
    const ForceFieldView& view) const {
  if (auto ok = dg_term_preconditions(owner, view, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::size_t dim = view.dimension;
  double total = 0.0;
  for (const ChiralViolationTerm& term : terms) {
    if (!chiral_term_inside(term, dim, view.coordinates.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    dgvec::Vec3 a, b, c;
    const double volume = chiral_term_volume(term, view.coordinates, dim, a, b, c);
    if (volume < term.lower) {
      total += term.weight * (volume - term.lower) * (volume - term.lower);
    } else if (volume > term.upper) {
      total += term.weight * (volume - term.upper) * (volume - term.upper);
    }
  }
  return total;
}

std::expected<void, KernelError> ChiralViolationContribution::gradient(const ForceFieldView& view,
                                                                       std::span<double> grad) const {
  if (auto ok = dg_term_preconditions(owner, view, &grad); !ok) return ok;
  const std::size_t dim = view.dimension;
  for (const ChiralViolationTerm& term : terms) {
    if (!chiral_term_inside(term, dim, view.coordinates.size()) ||
        !chiral_term_inside(term, dim, grad.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    dgvec::Vec3 a, b, c;
    const double volume = chiral_term_volume(term, view.coordinates, dim, a, b, c);
    double f = 0.0;
    if (volume < term.lower) {
      f = term.weight * (volume - term.lower);
    } else if (volume > term.upper) {
      f = term.weight * (volume - term.upper);
    } else {
      continue;
    }
    const dgvec::Vec3 bc = dgvec::cross(b, c);
    const dgvec::Vec3 ca = dgvec::cross(c, a);
    const dgvec::Vec3 ab = dgvec::cross(a, b);
    dg_add3(grad, term.idx1, dim, dgvec::scale(bc, f));
    dg_add3(grad, term.idx2, dim, dgvec::scale(ca, f));
    dg_add3(grad, term.idx3, dim, dgvec::scale(ab, f));
    dg_add3(grad, term.idx4, dim, dgvec::scale(dgvec::add(dgvec::add(bc, ca), ab), -f));
  }
  return {};
}

std::unique_ptr<forcefield::ForceFieldContribution> ChiralViolationContribution::clone() const {
  return std::make_unique<ChiralViolationContribution>(*this);
}

std::expected<double, KernelError> FourthDimensionContribution::energy(
    const ForceFieldView& view) const {
  if (auto ok = dg_term_preconditions(owner, view, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  constexpr std::size_t kStride = 4;
  if (view.dimension != kStride) {
    return std::unexpected(KernelError::PositionCountMismatch{
        static_cast<std::uint32_t>(owner.num_points), view.coordinates.size()});
  }
  double total = 0.0;
  for (const FourthDimensionTerm& term : terms) {
    if (!dg_point_inside(term.point, kStride, view.coordinates.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    const double z = view.coordinates[term.point * kStride + 3];
    total += term.weight * z * z;
  }
  return total;
}

std::expected<void, KernelError> FourthDimensionContribution::gradient(const ForceFieldView& view,
                                                                       std::span<double> grad) const {
  if (auto ok = dg_term_preconditions(owner, view, &grad); !ok) return ok;
  constexpr std::size_t kStride = 4;
  if (view.dimension != kStride) {
    return std::unexpected(KernelError::PositionCountMismatch{
        static_cast<std::uint32_t>(owner.num_points), view.coordinates.size()});
  }
  for (const FourthDimensionTerm& term : terms) {
    if (!dg_point_inside(term.point, kStride, view.coordinates.size()) ||
        !dg_point_inside(term.point, kStride, grad.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    grad[term.point * kStride + 3] += term.weight * view.coordinates[term.point * kStride + 3];
  }
  return {};
}

std::unique_ptr<forcefield::ForceFieldContribution> FourthDimensionContribution::clone() const {
  return std::make_unique<FourthDimensionContribution>(*this);
}

}  // namespace tarvex::conformers
