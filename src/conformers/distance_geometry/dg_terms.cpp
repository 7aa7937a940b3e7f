#include "conformers/distance_geometry/dg_terms.hpp"

#include <algorithm>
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

namespace {

// Most pairs lie inside their bounds at most evaluations, in no pattern a
// branch predictor can follow. The terms are therefore read in blocks:
// a first loop without branches computes each pair's squared distance
// and notes the pairs outside their bounds, a second loop works out only
// those, in term order, with the same arithmetic as one loop over all
// terms would do.
constexpr std::size_t kViolationBlock = 256;

struct ViolationBlock {
  std::uint32_t outside[kViolationBlock];
  double squares[kViolationBlock];
  std::size_t count = 0;
};

// The squared distance of points i and j over `Dim` coordinates (`dim`
// when Dim is 0), summed from the first coordinate on.
template <std::size_t Dim>
[[gnu::always_inline]] inline double violation_square(const double* x, std::uint64_t i, std::uint64_t j,
                                                      std::size_t dim) {
  const std::size_t stride = Dim == 0 ? dim : Dim;
  const double* a = x + i * stride;
  const double* b = x + j * stride;
  double d2 = 0.0;
  for (std::size_t c = 0; c < stride; ++c) {
    const double delta = a[c] - b[c];
    d2 += delta * delta;
  }
  return d2;
}

// Fills `block` with the terms of [first, last) outside their bounds;
// a term naming a point outside `size` values (or `grad_size`) is refused.
template <std::size_t Dim>
std::expected<void, KernelError> violation_scan(const DistanceViolationTerm* terms, std::size_t first,
                                                std::size_t last, const double* x, std::size_t dim,
                                                std::size_t size, std::size_t grad_size, ViolationBlock& block) {
  std::size_t count = 0;
  const std::size_t points = std::min(size / dim, grad_size / dim);
  for (std::size_t t = first; t < last; ++t) {
    const DistanceViolationTerm& term = terms[t];
    if (term.i >= points || term.j >= points) return std::unexpected(KernelError::BadIndex{});
    const double d2 = violation_square<Dim>(x, term.i, term.j, dim);
    block.outside[count] = static_cast<std::uint32_t>(t - first);
    block.squares[count] = d2;
    count += static_cast<std::size_t>((d2 > term.upper2) | (d2 < term.lower2));
  }
  block.count = count;
  return {};
}

template <std::size_t Dim>
std::expected<double, KernelError> violation_energy(std::span<const DistanceViolationTerm> terms,
                                                    std::span<const double> x, std::size_t dim) {
  ViolationBlock block;
  double total = 0.0;
  for (std::size_t first = 0; first < terms.size(); first += kViolationBlock) {
    const std::size_t last = std::min(terms.size(), first + kViolationBlock);
    if (auto ok = violation_scan<Dim>(terms.data(), first, last, x.data(), dim, x.size(), x.size(), block); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    for (std::size_t k = 0; k < block.count; ++k) {
      const DistanceViolationTerm& term = terms[first + block.outside[k]];
      const double d2 = block.squares[k];
      double violation = 0.0;
      if (d2 > term.upper2) {
        violation = d2 / term.upper2 - 1.0;
      } else {
        violation = 2.0 * term.lower2 / (term.lower2 + d2) - 1.0;
      }
      if (violation > 0.0) total += term.weight * violation * violation;
    }
  }
  return total;
}

template <std::size_t Dim>
std::expected<void, KernelError> violation_gradient(std::span<const DistanceViolationTerm> terms,
                                                    std::span<const double> x, std::size_t dim,
                                                    std::span<double> grad) {
  ViolationBlock block;
  const std::size_t stride = Dim == 0 ? dim : Dim;
  for (std::size_t first = 0; first < terms.size(); first += kViolationBlock) {
    const std::size_t last = std::min(terms.size(), first + kViolationBlock);
    if (auto ok = violation_scan<Dim>(terms.data(), first, last, x.data(), dim, x.size(), grad.size(), block);
        !ok) {
      return ok;
    }
    for (std::size_t k = 0; k < block.count; ++k) {
      const DistanceViolationTerm& term = terms[first + block.outside[k]];
      const double d2 = block.squares[k];
      const double d = std::sqrt(d2);
      double prefactor = 0.0;
      if (d2 > term.upper2) {
        prefactor = 4.0 * (d * d / term.upper2 - 1.0) * (d / term.upper2);
      } else {
        const double s = d2 + term.lower2;
        prefactor = 8.0 * term.lower2 * d * (1.0 - 2.0 * term.lower2 / s) / (s * s);
      }
      // Coincident points: the prefactor carries d and is 0 already, so the
      // division by d is skipped rather than made 0/0.
      const double factor = d > 0.0 ? term.weight * prefactor / d : term.weight * prefactor;
      for (std::size_t c = 0; c < stride; ++c) {
        const double g = factor * (x[term.i * stride + c] - x[term.j * stride + c]);
        grad[term.i * stride + c] += g;
        grad[term.j * stride + c] -= g;
      }
    }
  }
  return {};
}

}  // namespace

std::expected<double, KernelError> DistanceViolationContribution::energy(
    const ForceFieldView& view) const {
  if (auto ok = dg_term_preconditions(owner, view, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::size_t dim = view.dimension;
  if (dim == 4) return violation_energy<4>(terms, view.coordinates, dim);
  if (dim == 3) return violation_energy<3>(terms, view.coordinates, dim);
  return violation_energy<0>(terms, view.coordinates, dim);
}

std::expected<void, KernelError> DistanceViolationContribution::gradient(
    const ForceFieldView& view, std::span<double> grad) const {
  if (auto ok = dg_term_preconditions(owner, view, &grad); !ok) return ok;
  const std::size_t dim = view.dimension;
  if (dim == 4) return violation_gradient<4>(terms, view.coordinates, dim, grad);
  if (dim == 3) return violation_gradient<3>(terms, view.coordinates, dim, grad);
  return violation_gradient<0>(terms, view.coordinates, dim, grad);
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
