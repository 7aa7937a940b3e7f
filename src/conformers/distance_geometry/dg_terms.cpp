#include "conformers/distance_geometry/dg_terms.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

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

// Points may move this far from where the near terms were noted before the
// note is renewed; a term is noted when it lies within twice this distance
// of either of its bounds.
constexpr double kNearSkin = 0.25;
// Room for the rounding of the squared distances the passes compare, far
// above their relative error of a few units in the last place.
constexpr double kNearRoom = 1e-7;

[[gnu::always_inline]] inline bool violation_outside(const DistanceViolationTerm& term, double d2) {
  return (d2 > term.upper2) | (d2 < term.lower2);
}

// Whether a term at squared distance d2 lies at least twice the skin
// inside both of its bounds (false for a non-finite distance).
[[gnu::always_inline]] inline bool violation_quiet(const DistanceViolationTerm& term, double d2) {
  const double low = std::abs(term.lower) + 2.0 * kNearSkin + kNearRoom;
  const double high = std::abs(term.upper) - 2.0 * kNearSkin - kNearRoom;
  return (d2 > low * low) & (high > 0.0) & (d2 < high * high);
}

using NearTerms = DistanceViolationContribution::NearTerms;

// Fills `block` with the terms of [first, last) outside their bounds;
// a term naming a point outside `points` is refused. With `near` it also
// appends the terms that are not quiet.
template <std::size_t Dim>
std::expected<void, KernelError> violation_scan(const DistanceViolationTerm* terms, std::size_t first,
                                                std::size_t last, const double* x, std::size_t dim,
                                                std::size_t points, ViolationBlock& block, std::uint32_t* near,
                                                std::size_t& near_count) {
  std::size_t count = 0;
  std::size_t noted = near_count;
  for (std::size_t t = first; t < last; ++t) {
    const DistanceViolationTerm& term = terms[t];
    if (term.i >= points || term.j >= points) return std::unexpected(KernelError::BadIndex{});
    const double d2 = violation_square<Dim>(x, term.i, term.j, dim);
    block.outside[count] = static_cast<std::uint32_t>(t - first);
    block.squares[count] = d2;
    count += static_cast<std::size_t>(violation_outside(term, d2));
    if (near != nullptr) {
      near[noted] = static_cast<std::uint32_t>(t);
      noted += static_cast<std::size_t>(!violation_quiet(term, d2));
    }
  }
  block.count = count;
  near_count = noted;
  return {};
}

// The listed terms list[first, last), whose indices a full pass has checked.
template <std::size_t Dim>
void violation_scan_listed(const DistanceViolationTerm* terms, const std::uint32_t* list, std::size_t first,
                           std::size_t last, const double* x, std::size_t dim, ViolationBlock& block) {
  std::size_t count = 0;
  for (std::size_t k = first; k < last; ++k) {
    const std::uint32_t t = list[k];
    const DistanceViolationTerm& term = terms[t];
    const double d2 = violation_square<Dim>(x, term.i, term.j, dim);
    block.outside[count] = t;
    block.squares[count] = d2;
    count += static_cast<std::size_t>(violation_outside(term, d2));
  }
  block.count = count;
}

// Whether the note was made for these terms and points and no point has
// moved more than the skin since ("at most", so a NaN renews it).
template <std::size_t Dim>
bool near_terms_hold(const NearTerms& note, std::span<const DistanceViolationTerm> terms, std::span<const double> x,
                     std::size_t dim, std::size_t points) {
  if (note.terms == nullptr || note.terms != terms.data() || note.term_count != terms.size() ||
      note.points != points || note.dimension != dim || note.reference.size() != x.size()) {
    return false;
  }
  const std::size_t stride = Dim == 0 ? dim : Dim;
  const double* r = note.reference.data();
  bool held = true;
  for (std::size_t p = 0; p + stride <= x.size(); p += stride) {
    double moved = 0.0;
    for (std::size_t c = 0; c < stride; ++c) {
      const double delta = x[p + c] - r[p + c];
      moved += delta * delta;
    }
    held &= moved <= kNearSkin * kNearSkin;
  }
  return held;
}

// Every term outside its bounds, block after block in term order, handed to
// `use` with its squared distance: from the near terms when their note
// holds, else from a full pass that renews the note when `renew` is set
// (gradients, taken at the points a minimiser accepts, renew it; energies,
// mostly at line-search trials it leaves again, do not).
template <std::size_t Dim, class Use>
std::expected<void, KernelError> for_each_violation(std::span<const DistanceViolationTerm> terms,
                                                    std::span<const double> x, std::size_t dim, std::size_t points,
                                                    NearTerms& note, bool renew, const Use& use) {
  ViolationBlock block;
  const auto use_block = [&](std::size_t base) {
    for (std::size_t k = 0; k < block.count; ++k) use(terms[base + block.outside[k]], block.squares[k]);
  };
  if (near_terms_hold<Dim>(note, terms, x, dim, points)) {
    const std::vector<std::uint32_t>& near = note.near;
    for (std::size_t first = 0; first < near.size(); first += kViolationBlock) {
      const std::size_t last = std::min(near.size(), first + kViolationBlock);
      violation_scan_listed<Dim>(terms.data(), near.data(), first, last, x.data(), dim, block);
      use_block(0);
    }
    return {};
  }
  const bool noting = renew && terms.size() <= std::numeric_limits<std::uint32_t>::max();
  if (noting) note.terms = nullptr;
  if (noting) note.near.resize(terms.size());
  std::size_t near_count = 0;
  for (std::size_t first = 0; first < terms.size(); first += kViolationBlock) {
    const std::size_t last = std::min(terms.size(), first + kViolationBlock);
    if (auto ok = violation_scan<Dim>(terms.data(), first, last, x.data(), dim, points, block,
                                      noting ? note.near.data() : nullptr, near_count);
        !ok) {
      return ok;
    }
    use_block(first);
  }
  if (!noting) return {};
  note.near.resize(near_count);
  note.reference.assign(x.begin(), x.end());
  note.terms = terms.data();
  note.term_count = terms.size();
  note.points = points;
  note.dimension = dim;
  return {};
}

// The energy of a term outside its bounds, added to `total`.
[[gnu::always_inline]] inline void add_violation_energy(const DistanceViolationTerm& term, double d2, double& total) {
  double violation = 0.0;
  if (d2 > term.upper2) {
    violation = d2 / term.upper2 - 1.0;
  } else {
    violation = 2.0 * term.lower2 / (term.lower2 + d2) - 1.0;
  }
  if (violation > 0.0) total += term.weight * violation * violation;
}

// The gradient of a term outside its bounds, added to `grad`.
template <std::size_t Dim>
[[gnu::always_inline]] inline void add_violation_gradient(const DistanceViolationTerm& term, double d2,
                                                          std::span<const double> x, std::size_t dim,
                                                          std::span<double> grad) {
  const std::size_t stride = Dim == 0 ? dim : Dim;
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

template <std::size_t Dim>
std::expected<double, KernelError> violation_energy(std::span<const DistanceViolationTerm> terms,
                                                    std::span<const double> x, std::size_t dim, NearTerms& note) {
  double total = 0.0;
  auto done = for_each_violation<Dim>(
      terms, x, dim, x.size() / dim, note, false,
      [&](const DistanceViolationTerm& term, double d2) { add_violation_energy(term, d2, total); });
  if (!done) return std::unexpected(std::move(done.error()));
  return total;
}

template <std::size_t Dim>
std::expected<void, KernelError> violation_gradient(std::span<const DistanceViolationTerm> terms,
                                                    std::span<const double> x, std::size_t dim,
                                                    std::span<double> grad, NearTerms& note) {
  return for_each_violation<Dim>(terms, x, dim, std::min(x.size() / dim, grad.size() / dim), note, true,
                                 [&](const DistanceViolationTerm& term, double d2) {
                                   add_violation_gradient<Dim>(term, d2, x, dim, grad);
                                 });
}

// Both from one walk: the terms outside their bounds are the same for the
// two, and each adds to its own sum in term order as the walks apart do.
template <std::size_t Dim>
std::expected<double, KernelError> violation_energy_and_gradient(std::span<const DistanceViolationTerm> terms,
                                                                 std::span<const double> x, std::size_t dim,
                                                                 std::span<double> grad, NearTerms& note) {
  double total = 0.0;
  auto done = for_each_violation<Dim>(terms, x, dim, std::min(x.size() / dim, grad.size() / dim), note, true,
                                      [&](const DistanceViolationTerm& term, double d2) {
                                        add_violation_energy(term, d2, total);
                                        add_violation_gradient<Dim>(term, d2, x, dim, grad);
                                      });
  if (!done) return std::unexpected(std::move(done.error()));
  return total;
}

}  // namespace

std::expected<double, KernelError> DistanceViolationContribution::energy(
    const ForceFieldView& view) const {
  if (auto ok = dg_term_preconditions(owner, view, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const std::size_t dim = view.dimension;
  if (dim == 4) return violation_energy<4>(terms, view.coordinates, dim, near_);
  if (dim == 3) return violation_energy<3>(terms, view.coordinates, dim, near_);
  return violation_energy<0>(terms, view.coordinates, dim, near_);
}

std::expected<void, KernelError> DistanceViolationContribution::gradient(
    const ForceFieldView& view, std::span<double> grad) const {
  if (auto ok = dg_term_preconditions(owner, view, &grad); !ok) return ok;
  const std::size_t dim = view.dimension;
  if (dim == 4) return violation_gradient<4>(terms, view.coordinates, dim, grad, near_);
  if (dim == 3) return violation_gradient<3>(terms, view.coordinates, dim, grad, near_);
  return violation_gradient<0>(terms, view.coordinates, dim, grad, near_);
}

std::expected<double, KernelError> DistanceViolationContribution::energy_and_gradient(
    const ForceFieldView& view, std::span<double> grad) const {
  if (auto ok = dg_term_preconditions(owner, view, &grad); !ok) return std::unexpected(std::move(ok.error()));
  const std::size_t dim = view.dimension;
  if (dim == 4) return violation_energy_and_gradient<4>(terms, view.coordinates, dim, grad, near_);
  if (dim == 3) return violation_energy_and_gradient<3>(terms, view.coordinates, dim, grad, near_);
  return violation_energy_and_gradient<0>(terms, view.coordinates, dim, grad, near_);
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
