/*
 * Evaluates three UFF energy terms (bond stretch, angle bend, van der Waals) with their Cartesian
 * gradients, and supplies numeric bond orders and packed atom-pair indexes. The terms read
 * distances through force_field_distance and hand its errors straight back. A gradient adds to the
 * caller's buffer and does not clear it, so terms can be summed one after another, and what it
 * adds to a term's atoms sums to zero. Away from the zero-distance cases each gradient is the
 * analytic derivative of its energy, so the two must be changed together.
 */
#include "forcefield/uff_terms.hpp"

#include <algorithm>
#include <cmath>

#include "errors/error_type_impl.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffBuildError);

namespace {

// Cosine of about 30 degrees: the extra repulsion in UffAngleBend applies to angles narrower than
// that.
constexpr double kUffLinearCorrectionCos = 0.866;

// Coordinates lie flat, three per point: point 2, axis 1 is element 7. The std::size_t factor
// makes the product std::size_t wide and not 32-bit.
double uff_axis(const ForceFieldView& view, std::uint32_t point, std::size_t axis) {
  return view.coordinates[std::size_t{3} * point + axis];
}

void uff_add(std::span<double> grad, std::uint32_t point, std::size_t axis, double value) {
  grad[std::size_t{3} * point + axis] += value;
}

// cos t of the angle i-j-k (clamped), with the two arm lengths.
struct UffAngleGeometry {
  double d1 = 0.0;
  double d2 = 0.0;
  double cos_t = 0.0;
};

std::expected<UffAngleGeometry, KernelError> uff_angle_geometry(const ForceFieldView& view,
                                                                const UffAngleBend& term) {
  auto d1 = force_field_distance(view, term.i, term.j);
  if (!d1) return std::unexpected(d1.error());
  auto d2 = force_field_distance(view, term.k, term.j);
  if (!d2) return std::unexpected(d2.error());
  double dot = 0.0;
  for (std::size_t a = 0; a < 3; ++a) {
    dot += (uff_axis(view, term.i, a) - uff_axis(view, term.j, a)) *
           (uff_axis(view, term.k, a) - uff_axis(view, term.j, a));
  }
  // Rounding can push the quotient just past 1 in size, which would make acos return NaN. A
  // zero-length arm gives 0/0, and clamp lets that NaN through, so the next line turns it into a
  // cosine of 1.
  const double cos_t = std::clamp(dot / (*d1 * *d2), -1.0, 1.0);
  return UffAngleGeometry{*d1, *d2, std::isnan(cos_t) ? 1.0 : cos_t};
}

}  // namespace

std::expected<double, KernelError> UffBondStretch::energy(const ForceFieldView& view) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  const double stretch = *d - r0;
  return 0.5 * kb * stretch * stretch;
}

std::expected<void, KernelError> UffBondStretch::gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  // Coincident atoms have no direction to move along and would divide by zero below, so they get a
  // small fixed gradient of opposite sign along all three axes.
  if (*d <= 0.0) {
    for (std::size_t a = 0; a < 3; ++a) {
      uff_add(grad, i, a, 0.01 * kb);
      uff_add(grad, j, a, -0.01 * kb);
    }
    return {};
  }
  // Dividing by the distance here turns the coordinate differences below into a unit vector. With
  // kb 700, r0 1.5 and distance 1.6, g is 700 * 0.1 / 1.6 = 43.75.
  const double g = kb * (*d - r0) / *d;
  for (std::size_t a = 0; a < 3; ++a) {
    const double step = g * (uff_axis(view, i, a) - uff_axis(view, j, a));
    uff_add(grad, i, a, step);
    uff_add(grad, j, a, -step);
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> UffBondStretch::clone() const {
  return std::make_unique<UffBondStretch>(*this);
}

// Order 0 uses the cosine expansion with c0, c1 and c2; orders 1 to 4 use ka * (1 - f) / n², where
// f is cos(nt), or -cos t for order 1. At 120 degrees with order 3, c is -0.5 and sin2 0.75, so f
// = -0.5 * (0.25 - 2.25) = 1 and the energy is zero.
std::expected<double, KernelError> UffAngleBend::energy(const ForceFieldView& view) const {
  if (order > 4) return std::unexpected(KernelError::AngleBadOrder{order});
  auto geometry = uff_angle_geometry(view, *this);
  if (!geometry) return std::unexpected(geometry.error());
  const double c = geometry->cos_t;
  const double sin2 = 1.0 - c * c;
  const double cos2t = c * c - sin2;
  if (order == 0) return ka * (c0 + c1 * c + c2 * cos2t);
  double f = 0.0;
  switch (order) {
    case 1: f = -c; break;
    case 2: f = cos2t; break;
    case 3: f = c * (c * c - 3.0 * sin2); break;
    default: f = sin2 * sin2 - 6.0 * c * c * sin2 + c * c * c * c; break;
  }
  const double n = static_cast<double>(order);
  double e = ka * (1.0 - f) / (n * n);
  // For orders 2 to 4, f is also 1 at angle zero, so without this term a collapsed angle would
  // cost nothing. With theta0 2.0 and an angle of 0.5 radians the exponent is -20 * (0.5 - 2.0 +
  // 0.25) = 25.
  if (c > kUffLinearCorrectionCos) e += std::exp(-20.0 * (std::acos(c) - theta0 + 0.25));
  return e;
}

std::expected<void, KernelError> UffAngleBend::gradient(const ForceFieldView& view,
                                                        std::span<double> grad) const {
  if (order > 4) return std::unexpected(KernelError::AngleBadOrder{order});
  auto geometry = uff_angle_geometry(view, *this);
  if (!geometry) return std::unexpected(geometry.error());
  const double c = geometry->cos_t;
  // The floor keeps the divisions by s below finite when the three atoms are in line.
  const double s = std::max(std::sqrt(std::max(0.0, 1.0 - c * c)), 1e-8);
  const double sin2t = 2.0 * s * c;
  double de_dt = 0.0;
  if (order == 0) {
    de_dt = -ka * (c1 * s + 2.0 * c2 * sin2t);
  } else {
    // g is sin(nt) written in s and c, or -s for order 1; one factor n from the derivative cancels
    // against n², which leaves ka / n.
    double g = 0.0;
    switch (order) {
      case 1: g = -s; break;
      case 2: g = sin2t; break;
      case 3: g = s * (3.0 - 4.0 * s * s); break;
      default: g = (4.0 - 8.0 * s * s) * s * c; break;
    }
    de_dt = ka / static_cast<double>(order) * g;
    if (c > kUffLinearCorrectionCos) de_dt += -20.0 * std::exp(-20.0 * (std::acos(c) - theta0 + 0.25));
  }
  const double d1 = geometry->d1;
  const double d2 = geometry->d2;
  for (std::size_t a = 0; a < 3; ++a) {
    const double u = (uff_axis(view, i, a) - uff_axis(view, j, a)) / d1;
    const double v = (uff_axis(view, k, a) - uff_axis(view, j, a)) / d2;
    const double gi = -de_dt * (v - u * c) / (d1 * s);
    const double gk = -de_dt * (u - v * c) / (d2 * s);
    // A zero-length arm makes u or v NaN. Skipping the axis for all three atoms keeps NaN out of
    // the shared buffer and the sum of the pushes at zero.
    if (!std::isfinite(gi) || !std::isfinite(gk)) continue;
    uff_add(grad, i, a, gi);
    uff_add(grad, k, a, gk);
    uff_add(grad, j, a, -(gi + gk));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> UffAngleBend::clone() const {
  return std::make_unique<UffAngleBend>(*this);
}

// The 12-6 form has its minimum of -d_ij at distance x_ij, where r is 1. Beyond the threshold, and
// at zero distance where r would be infinite, the term counts as zero.
std::expected<double, KernelError> UffVdw::energy(const ForceFieldView& view) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  if (*d <= 0.0 || *d > threshold) return 0.0;
  const double r = x_ij / *d;
  const double r3 = r * r * r;
  const double r6 = r3 * r3;
  return d_ij * (r6 * r6 - 2.0 * r6);
}

std::expected<void, KernelError> UffVdw::gradient(const ForceFieldView& view,
                                                  std::span<double> grad) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  if (*d > threshold) return {};
  if (*d <= 0.0) {
    for (std::size_t a = 0; a < 3; ++a) {
      uff_add(grad, i, a, 100.0);
      uff_add(grad, j, a, -100.0);
    }
    return {};
  }
  const double r = x_ij / *d;
  const double r3 = r * r * r;
  const double r6 = r3 * r3;
  const double r7 = r6 * r;
  const double r13 = r6 * r7;
  // Negative below x_ij (repulsion), zero at it and positive beyond, since r7 - r13 changes sign
  // at r = 1.
  const double de_dd = 12.0 * d_ij / x_ij * (r7 - r13);
  for (std::size_t a = 0; a < 3; ++a) {
    const double step = de_dd * (uff_axis(view, i, a) - uff_axis(view, j, a)) / *d;
    uff_add(grad, i, a, step);
    uff_add(grad, j, a, -step);
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> UffVdw::clone() const { return std::make_unique<UffVdw>(*this); }

// Zero is a valid answer, for bonds that exist in the topology but carry no order;
// uff_bond_rest_lengths turns it into an empty entry. Types that break out of the switch end in
// the BadBondType error.
std::expected<double, model::AtomValenceError> uff_bond_order_value(model::BondOrder order) {
  using model::BondOrder;
  switch (order) {
    case BondOrder::Single:
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      return 1.0;
    case BondOrder::Double: return 2.0;
    case BondOrder::Triple: return 3.0;
    case BondOrder::Quadruple: return 4.0;
    case BondOrder::Quintuple: return 5.0;
    case BondOrder::Hextuple: return 6.0;
    case BondOrder::OneAndHalf:
    case BondOrder::Aromatic:
      return 1.5;
    case BondOrder::TwoAndHalf: return 2.5;
    case BondOrder::ThreeAndHalf: return 3.5;
    case BondOrder::FourAndHalf: return 4.5;
    case BondOrder::FiveAndHalf: return 5.5;
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero:
      return 0.0;
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other:
      break;
  }
  return std::unexpected(model::AtomValenceError::BadBondType{std::nullopt, order});
}

// Position of an unordered pair in an upper triangle stored row by row, diagonal included; (i, j)
// and (j, i) share one slot.
std::expected<std::uint32_t, UffBuildError> packed_pair_index(std::uint64_t n, std::uint64_t i,
                                                              std::uint64_t j) {
  if (i >= n || j >= n) return std::unexpected(UffBuildError::NeighborMatrixIndexOutOfRange{n, i, j});
  if (n > 65535) return std::unexpected(UffBuildError::NeighborMatrixIndexOverflow{n});
  const std::uint64_t a = std::min(i, j);
  const std::uint64_t b = std::max(i, j);
  // For n = 4, row 0 takes 0 to 3, and the pair (1, 2) gives 2 + 1 * 6 / 2 = 5. The product is
  // even for any a, so the halving is exact.
  const std::uint64_t index = b + a * (2 * n - a - 1) / 2;
  if (index >= (std::uint64_t{1} << 32)) return std::unexpected(UffBuildError::NeighborMatrixIndexOverflow{n});
  return static_cast<std::uint32_t>(index);
}

}  // namespace tarvex::forcefield
