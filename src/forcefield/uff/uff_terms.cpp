/*
 * Computes energies and gradients of the UFF bond, angle, van der Waals, torsion and inversion
 * terms, and builds the torsion and inversion terms of a molecule. Each term holds point indices
 * and its own constants; it reads the flat coordinates of the view, three per point, and adds its
 * derivative to a gradient of the same layout, so several terms can share one buffer. Energy and
 * gradient of a term are separate code for one formula and have to be changed together. The
 * builders check their input, collect terms in a local vector and pass them to append_uff_terms
 * last, so a builder that fails leaves the field as it was. Lists of terms are evaluated one by
 * one, except that van der Waals pairs go in blocks of lanes and fall back to the plain loop when
 * a block has an index out of range.
 */
#include "forcefield/uff/uff_terms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "errors/error_type_impl.hpp"
#include "forcefield/pair_block.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffBuildError);

namespace {

// The wall against collapsing angles. The n-fold form ka (1 - cos n t) /
// n^2 has a false minimum at t = 0 besides its true one, with a well that
// reaches up to pi / n, where the form peaks (60 degrees for the trigonal
// form, 45 for the four-fold, 90 for the two-fold). The wall covers that
// well and a quarter more (to 75 degrees for the trigonal form, 56.25 for
// the four-fold), so that at the peak it still pushes the angle open:
// ending at the peak, where the form's slope is nil too, it left a flat
// stretch in which the other angles at the centre held a folded one; ending
// further out, it would reach the ring angles of sp2 sulfur in thiazoles
// (86 to 90 degrees), which take the trigonal form. The general form of
// order 0 and the linear form have no false minimum, but their slope
// vanishes at t = 0 (order 0) or is feeble near it, so two atoms folded
// onto one line stay there: those are walled up to 30 (order 0) and 60
// degrees (linear), angles that no bonded geometry has. Below the wall's
// end the wall adds s (exp(b u) - 1 - b u), with s the form's scale (ka /
// n^2, ka for order 0) and u = (end - t) / end running from 0 at the end
// to 1 at t = 0:
//   - it is zero with a zero slope at the end, so the energy and its
//     gradient are continuous there and every angle above it is left as
//     the form gives it;
//   - its slope beats the n-fold form's pull towards t = 0 everywhere in
//     the well, so the energy falls steadily from t = 0 to the end and a
//     folded angle unfolds;
//   - at t = 0 it stands about 400 times the form's scale with a slope
//     that does not vanish, so t = 0 is no resting point;
//   - it is scaled like the form, steep against what it walls off without
//     being larger by orders of magnitude than anything else in the energy:
//     an exponential in the angle alone (exp(-20 (t - theta0 + 0.25)) below
//     30 degrees) reached 10^11 kcal/mol and more there, so a minimisation
//     that ended against it scored 10^8 more once its coordinates were
//     rounded to four decimals.
constexpr double kUffAngleWallRise = 6.0;  // b

// Both members stay zero above the wall's end, so the angle code adds them without a test of its
// own.
struct UffAngleWall {
  double energy = 0.0;
  double slope = 0.0;  // dE/dt
};

// Where the wall ends for orders 0 to 4, as an angle and its cosine.
struct UffAngleWallEnd {
  double angle = 0.0;
  double cos = 0.0;
};

// Built once on the first call and then only read. `order` indexes the table unchecked: energy and
// gradient reject orders above 4 before they get here.
const UffAngleWallEnd& uff_angle_wall_end(std::uint32_t order) {
  static const std::array<UffAngleWallEnd, 5> ends = [] {
    std::array<UffAngleWallEnd, 5> out;
    for (std::uint32_t n = 0; n <= 4; ++n) {
      // For the two-fold form this gives 1.25 * 180 / 2 = 112.5 degrees, a quarter past its peak
      // at 90.
      const double angle = n == 0 ? std::numbers::pi / 6.0
                           : n == 1 ? std::numbers::pi / 3.0
                                    : 1.25 * std::numbers::pi / static_cast<double>(n);
      out[n] = {angle, std::cos(angle)};
    }
    return out;
  }();
  return ends[order];
}

// Takes the cosine, since that is what the callers have. Halfway into the wall of the trigonal
// form (37.5 degrees, u = 0.5) the energy is ka / 9 * (exp(3) - 1 - 3), about 1.79 ka, where the
// form itself gives about 0.15 ka.
UffAngleWall uff_angle_wall(double cos_t, double ka, std::uint32_t order) {
  const UffAngleWallEnd& wall_end = uff_angle_wall_end(order);
  // The cosine falls as the angle grows, so a larger cosine means an angle inside the wall.
  // Comparing cosines spares the acos for the angles above the end.
  if (!(cos_t > wall_end.cos)) return {};
  const double n = order == 0 ? 1.0 : static_cast<double>(order);
  const double scale = ka / (n * n);
  const double u = (wall_end.angle - std::acos(cos_t)) / wall_end.angle;
  const double rise = std::exp(kUffAngleWallRise * u);
  // The slope is the derivative by the angle, not by u: du/dt is -1 / end, hence the minus sign
  // and the division. It is negative inside the wall, so going downhill opens the angle.
  return {scale * (rise - 1.0 - kUffAngleWallRise * u),
          -scale * kUffAngleWallRise * (rise - 1.0) / wall_end.angle};
}

// Widening to size_t before the multiplication keeps 3 * point from wrapping at 32 bits.
double uff_axis(const ForceFieldView& view, std::uint32_t point, std::size_t axis) {
  return view.coordinates[std::size_t{3} * point + axis];
}

// Adds and does not assign: other terms have already written to the same entries.
void uff_add(std::span<double> grad, std::uint32_t point, std::size_t axis, double value) {
  grad[std::size_t{3} * point + axis] += value;
}

// cos t of the angle i-j-k (clamped), with the two arm lengths.
struct UffAngleGeometry {
  double d1 = 0.0;
  double d2 = 0.0;
  double cos_t = 0.0;
};

// Measures both arms from the apex j with force_field_distance, whose error is passed on before
// any coordinate is read here.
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
  // Rounding can push the quotient of nearly collinear arms just past 1 or -1, where acos and the
  // square root of 1 - c * c would give NaN.
  const double cos_t = std::clamp(dot / (*d1 * *d2), -1.0, 1.0);
  // An arm of length zero makes the quotient 0 / 0, and that NaN passes through the clamp. Such an
  // angle counts as folded to 0 degrees, so its energy stays finite and includes the full wall.
  return UffAngleGeometry{*d1, *d2, std::isnan(cos_t) ? 1.0 : cos_t};
}

}  // namespace

std::expected<double, KernelError> UffBondStretch::energy(const ForceFieldView& view) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  const double stretch = *d - r0;
  return 0.5 * kb * stretch * stretch;
}

// Adds kb * (d - r0) along the line between the points, with opposite signs at i and j, so the
// term exerts no net force.
std::expected<void, KernelError> UffBondStretch::gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  // Coincident points have no direction to part in, and the division by the distance below would
  // fail. A small fixed push along the diagonal, opposite for the two points, separates them.
  if (*d <= 0.0) {
    for (std::size_t a = 0; a < 3; ++a) {
      uff_add(grad, i, a, 0.01 * kb);
      uff_add(grad, j, a, -0.01 * kb);
    }
    return {};
  }
  // The division by d is the normalisation of the coordinate difference in the loop, folded into
  // the factor.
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

// Works from the cosine alone through multiple-angle identities. Orders 1 to 4 give ka * (1 - f) /
// n^2, order 0 a cosine series with the term's own c0, c1 and c2; the wall is added to both.
std::expected<double, KernelError> UffAngleBend::energy(const ForceFieldView& view) const {
  // Has to come before the wall, whose table ends at order 4.
  if (order > 4) return std::unexpected(KernelError::AngleBadOrder{order});
  auto geometry = uff_angle_geometry(view, *this);
  if (!geometry) return std::unexpected(geometry.error());
  const double c = geometry->cos_t;
  const double sin2 = 1.0 - c * c;
  const double cos2t = c * c - sin2;
  if (order == 0) return ka * (c0 + c1 * c + c2 * cos2t) + uff_angle_wall(c, ka, order).energy;
  double f = 0.0;
  // f is cos(n t) for orders 2 to 4 and -cos t for order 1, whose minimum is therefore at 180
  // degrees. Order 3 at 120 degrees: c = -0.5, sin2 = 0.75, f = -0.5 * (0.25 - 2.25) = 1, so the
  // form's energy is 0.
  switch (order) {
    case 1: f = -c; break;
    case 2: f = cos2t; break;
    case 3: f = c * (c * c - 3.0 * sin2); break;
    default: f = sin2 * sin2 - 6.0 * c * c * sin2 + c * c * c * c; break;
  }
  const double n = static_cast<double>(order);
  double e = ka * (1.0 - f) / (n * n);
  e += uff_angle_wall(c, ka, order).energy;
  return e;
}

// Finds dE/dt first and then spreads it over the three points by the chain rule through cos t.
std::expected<void, KernelError> UffAngleBend::gradient(const ForceFieldView& view,
                                                        std::span<double> grad) const {
  if (order > 4) return std::unexpected(KernelError::AngleBadOrder{order});
  auto geometry = uff_angle_geometry(view, *this);
  if (!geometry) return std::unexpected(geometry.error());
  const double c = geometry->cos_t;
  // The sine is a divisor below and vanishes at 0 and 180 degrees; the floor keeps the quotients
  // finite there. The inner max guards the root against a slightly negative argument.
  const double s = std::max(std::sqrt(std::max(0.0, 1.0 - c * c)), 1e-8);
  const double sin2t = 2.0 * s * c;
  double de_dt = 0.0;
  if (order == 0) {
    de_dt = -ka * (c1 * s + 2.0 * c2 * sin2t) + uff_angle_wall(c, ka, order).slope;
  } else {
    // g is sin(n t), or -sin t for order 1, written in s and c. Differentiating (1 - f) / n^2
    // leaves one factor n in the divisor, hence ka / n here against ka / n^2 in the energy.
    double g = 0.0;
    switch (order) {
      case 1: g = -s; break;
      case 2: g = sin2t; break;
      case 3: g = s * (3.0 - 4.0 * s * s); break;
      default: g = (4.0 - 8.0 * s * s) * s * c; break;
    }
    de_dt = ka / static_cast<double>(order) * g;
    de_dt += uff_angle_wall(c, ka, order).slope;
  }
  const double d1 = geometry->d1;
  const double d2 = geometry->d2;
  for (std::size_t a = 0; a < 3; ++a) {
    // u and v are the components of the unit vectors from the apex to i and to k.
    const double u = (uff_axis(view, i, a) - uff_axis(view, j, a)) / d1;
    const double v = (uff_axis(view, k, a) - uff_axis(view, j, a)) / d2;
    // (v - u c) / d1 is the derivative of cos t by the position of i, and dt = -d(cos t) / s. The
    // same holds for k with the arms swapped.
    const double gi = -de_dt * (v - u * c) / (d1 * s);
    const double gk = -de_dt * (u - v * c) / (d2 * s);
    // With an arm of length zero the unit vector is 0 / 0; the term then adds nothing, so one
    // collapsed angle does not spread NaN through the whole gradient.
    if (!std::isfinite(gi) || !std::isfinite(gk)) continue;
    uff_add(grad, i, a, gi);
    uff_add(grad, k, a, gk);
    // The apex takes the opposite of both ends, which keeps the sum of the three forces at zero.
    uff_add(grad, j, a, -(gi + gk));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> UffAngleBend::clone() const {
  return std::make_unique<UffAngleBend>(*this);
}

// The 12-6 form with its minimum at d = x_ij: there r = 1 and the energy is -d_ij. At half that
// distance r^6 = 64 and the energy is (4096 - 128) d_ij = 3968 d_ij.
std::expected<double, KernelError> UffVdw::energy(const ForceFieldView& view) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  // A pair exactly at the threshold still counts, one exactly at the reach does not. Coincident
  // points give 0 because r would be infinite. uff_vdw_energies repeats these tests and has to
  // agree with them.
  if (*d <= 0.0 || *d > threshold || *d >= reach) return 0.0;
  const double r = x_ij / *d;
  const double r3 = r * r * r;
  const double r6 = r3 * r3;
  return d_ij * (r6 * r6 - 2.0 * r6);
}

std::expected<void, KernelError> UffVdw::gradient(const ForceFieldView& view,
                                                  std::span<double> grad) const {
  auto d = force_field_distance(view, i, j);
  if (!d) return std::unexpected(d.error());
  if (*d > threshold || *d >= reach) return {};
  // No direction is defined for coincident points, so they get a fixed push along the diagonal; a
  // minimiser can part them although the energy reports 0 here.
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
  // The derivative of the 12-6 form by d. At d = x_ij both powers are 1 and the slope is 0; closer
  // in, r13 outweighs r7, the slope is negative and descent drives the points apart.
  const double de_dd = 12.0 * d_ij / x_ij * (r7 - r13);
  for (std::size_t a = 0; a < 3; ++a) {
    const double step = de_dd * (uff_axis(view, i, a) - uff_axis(view, j, a)) / *d;
    uff_add(grad, i, a, step);
    uff_add(grad, j, a, -step);
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> UffVdw::clone() const { return std::make_unique<UffVdw>(*this); }

// An order that maps to 0.0 is a success, unlike the orders that leave the switch and end in the
// error. A caller that needs a real bond has to test for 0 itself.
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

// Index of a pair in an upper triangle stored row by row with its diagonal; (i, j) and (j, i) give
// the same entry. For n = 4, row 0 takes 0 to 3 and row 1 starts at 4, so the pair (3, 1) gives 3
// + 1 * (8 - 1 - 1) / 2 = 6.
std::expected<std::uint32_t, UffBuildError> packed_pair_index(std::uint64_t n, std::uint64_t i,
                                                              std::uint64_t j) {
  if (i >= n || j >= n) return std::unexpected(UffBuildError::NeighborMatrixIndexOutOfRange{n, i, j});
  // With n at most 65535 the last index is n (n + 1) / 2 - 1 = 2147450879, which fits the 32-bit
  // result.
  if (n > 65535) return std::unexpected(UffBuildError::NeighborMatrixIndexOverflow{n});
  const std::uint64_t a = std::min(i, j);
  const std::uint64_t b = std::max(i, j);
  // The division is exact: a and a + 1 differ in parity, so a * (2n - a - 1) is always even.
  const std::uint64_t index = b + a * (2 * n - a - 1) / 2;
  if (index >= (std::uint64_t{1} << 32)) return std::unexpected(UffBuildError::NeighborMatrixIndexOverflow{n});
  return static_cast<std::uint32_t>(index);
}

}  // namespace tarvex::forcefield

namespace tarvex::forcefield {

namespace {

using UffVec = std::array<double, 3>;

UffVec uff_point(const ForceFieldView& view, std::uint32_t p) {
  return {uff_axis(view, p, 0), uff_axis(view, p, 1), uff_axis(view, p, 2)};
}
UffVec uff_sub(const UffVec& x, const UffVec& y) { return {x[0] - y[0], x[1] - y[1], x[2] - y[2]}; }
UffVec uff_scale(const UffVec& x, double s) { return {x[0] * s, x[1] * s, x[2] * s}; }
UffVec uff_sum(const UffVec& x, const UffVec& y) { return {x[0] + y[0], x[1] + y[1], x[2] + y[2]}; }
double uff_dot(const UffVec& x, const UffVec& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }
UffVec uff_cross(const UffVec& x, const UffVec& y) {
  return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
}
void uff_add_vec(std::span<double> grad, std::uint32_t p, const UffVec& v) {
  for (std::size_t a = 0; a < 3; ++a) uff_add(grad, p, a, v[a]);
}

// Checks every index before a coordinate is read or a gradient entry written, as uff_axis and
// uff_add index without a check. An energy call has no gradient and passes the coordinate size
// again.
std::expected<void, KernelError> uff_check_points(const ForceFieldView& view,
                                                  std::initializer_list<std::uint32_t> points,
                                                  std::size_t grad_size) {
  std::uint32_t which = 0;
  for (std::uint32_t p : points) {
    if (p >= view.num_points || std::size_t{3} * p + 2 >= view.coordinates.size() ||
        std::size_t{3} * p + 2 >= grad_size) {
      // `which` is the position in the list, so the order in which the callers list their points
      // decides the argument the error names. Inversions report through this torsion error too.
      return std::unexpected(
          KernelError::TorsionIndexOutOfRange{static_cast<TorsionArgument>(which), p, view.num_points});
    }
    ++which;
  }
  return {};
}

bool uff_group_16(std::uint8_t z) { return z == 8 || z == 16 || z == 34 || z == 52 || z == 84; }

}  // namespace

// t1 and t2 are the normals of the planes i-j-k and j-k-l, and phi is the angle between them: 0
// when i and l are on the same side (cis), 180 degrees when they are opposite. No angle function
// is needed, as cos(n phi) is a polynomial in cos phi.
std::expected<double, KernelError> UffTorsion::energy(const ForceFieldView& view) const {
  if (n != 2 && n != 3 && n != 6) return std::unexpected(KernelError::TorsionBadOrder{n});
  if (auto ok = uff_check_points(view, {i, j, k, l}, view.coordinates.size()); !ok) {
    return std::unexpected(ok.error());
  }
  const UffVec pj = uff_point(view, j);
  const UffVec pk = uff_point(view, k);
  const UffVec t1 = uff_cross(uff_sub(uff_point(view, i), pj), uff_sub(pk, pj));
  const UffVec t2 = uff_cross(uff_sub(pj, pk), uff_sub(uff_point(view, l), pk));
  const double l1 = std::sqrt(uff_dot(t1, t1));
  const double l2 = std::sqrt(uff_dot(t2, t2));
  double cos_phi = 0.0;
  // When three consecutive points lie on a line a normal vanishes and phi is undefined. cos phi
  // then stays 0, so the term is evaluated as at 90 degrees instead of dividing by zero.
  if (l1 >= 1e-10 && l2 >= 1e-10) cos_phi = std::clamp(uff_dot(t1, t2) / (l1 * l2), -1.0, 1.0);
  const double s = 1.0 - cos_phi * cos_phi;
  double cos_n = 0.0;
  // s is sin^2 phi. For n = 3 at 60 degrees: 0.5 * (0.25 - 3 * 0.75) = -1, which is cos 180
  // degrees.
  switch (n) {
    case 2: cos_n = 1.0 - 2.0 * s; break;
    case 3: cos_n = cos_phi * (cos_phi * cos_phi - 3.0 * s); break;
    default: cos_n = 1.0 - 18.0 * s + 48.0 * s * s - 32.0 * s * s * s; break;
  }
  // cos_term selects the minima: with 1 they are where cos(n phi) = 1, with -1 where it is -1. For
  // n = 3 and cos_term -1 the energy is V at 0 degrees and 0 at 60.
  return 0.5 * V * (1.0 - cos_term * cos_n);
}

// Gets dE/dphi, turns it into dE/d(cos phi), and carries that through the two plane normals to the
// four points. Nothing is written until order and indices have passed.
std::expected<void, KernelError> UffTorsion::gradient(const ForceFieldView& view,
                                                      std::span<double> grad) const {
  if (n != 2 && n != 3 && n != 6) return std::unexpected(KernelError::TorsionBadOrder{n});
  if (auto ok = uff_check_points(view, {i, j, k, l}, grad.size()); !ok) return ok;
  const UffVec pj = uff_point(view, j);
  const UffVec pk = uff_point(view, k);
  const UffVec r1 = uff_sub(uff_point(view, i), pj);
  const UffVec r2 = uff_sub(pk, pj);
  const UffVec r3 = uff_sub(pj, pk);
  const UffVec r4 = uff_sub(uff_point(view, l), pk);
  const UffVec t1 = uff_cross(r1, r2);
  const UffVec t2 = uff_cross(r3, r4);
  // The floor keeps the divisions below finite when an arm is collinear with the central bond.
  const double d1 = std::max(std::sqrt(uff_dot(t1, t1)), 1e-5);
  const double d2 = std::max(std::sqrt(uff_dot(t2, t2)), 1e-5);
  const UffVec u1 = uff_scale(t1, 1.0 / d1);
  const UffVec u2 = uff_scale(t2, 1.0 / d2);
  const double cos_phi = std::clamp(uff_dot(u1, u2), -1.0, 1.0);
  const double sin_sq = 1.0 - cos_phi * cos_phi;
  const double sin_phi = sin_sq > 0.0 ? std::sqrt(sin_sq) : 0.0;
  double sin_n = 0.0;
  // sin(n phi) as a polynomial, so that dE/dphi is V / 2 * cos_term * n * sin(n phi). For n = 6 at
  // 45 degrees: 0.5 * (6 + 32 * 0.5 * -0.5) = -1, which is sin 270 degrees.
  switch (n) {
    case 2: sin_n = 2.0 * sin_phi * cos_phi; break;
    case 3: sin_n = sin_phi * (3.0 - 4.0 * sin_phi * sin_phi); break;
    default:
      sin_n = sin_phi * cos_phi * (6.0 + 32.0 * sin_phi * sin_phi * (sin_phi * sin_phi - 1.0));
      break;
  }
  const double de_dphi = 0.5 * V * cos_term * static_cast<double>(n) * sin_n;
  // f is dE/d(cos phi), which needs a division by -sin phi. At a planar torsion sin(n phi) is zero
  // as well; dividing by cos phi, then 1 or -1, gives 0 instead of 0 / 0.
  const double f = std::abs(sin_phi) < 1e-10 ? -de_dphi / cos_phi : -de_dphi / sin_phi;
  // a and b are the derivatives of cos phi by the unnormalised normals t1 and t2.
  const UffVec a = uff_scale(uff_sub(u2, uff_scale(u1, cos_phi)), 1.0 / d1);
  const UffVec b = uff_scale(uff_sub(u1, uff_scale(u2, cos_phi)), 1.0 / d2);
  // Points i and l each enter one normal, j and k both, hence the two cross products for the
  // middle points. The four contributions cancel, so the term exerts no net force; a changed sign
  // in one of them would break that.
  uff_add_vec(grad, i, uff_scale(uff_cross(r2, a), f));
  uff_add_vec(grad, j, uff_scale(uff_sum(uff_cross(a, uff_sub(r2, r1)), uff_cross(r4, b)), f));
  uff_add_vec(grad, k, uff_scale(uff_sum(uff_cross(a, r1), uff_cross(b, uff_sub(r4, r3))), f));
  uff_add_vec(grad, l, uff_scale(uff_cross(b, r3), f));
  return {};
}

std::unique_ptr<ForceFieldContribution> UffTorsion::clone() const {
  return std::make_unique<UffTorsion>(*this);
}

// y is the angle between the arm to c and the plane through a, the centre and b. Only cos y and
// cos 2y enter, so the two sides of the plane have equal energy.
std::expected<double, KernelError> UffInversion::energy(const ForceFieldView& view) const {
  if (auto ok = uff_check_points(view, {a, centre, b, c}, view.coordinates.size()); !ok) {
    return std::unexpected(ok.error());
  }
  const UffVec pj = uff_point(view, centre);
  const UffVec ra = uff_sub(uff_point(view, a), pj);
  const UffVec rb = uff_sub(uff_point(view, b), pj);
  const UffVec rc = uff_sub(uff_point(view, c), pj);
  const double la = uff_dot(ra, ra);
  const double lb = uff_dot(rb, rb);
  const double lc = uff_dot(rc, rc);
  double sin_y = 0.0;
  // With a missing arm, or a and b on one line with the centre, there is no plane to measure from.
  // sin y then stays 0 and the energy is that of a flat centre, K * (C0 + C1 + C2).
  if (la >= 1e-16 && lb >= 1e-16 && lc >= 1e-16) {
    // Dividing by both arm lengths leaves a normal as long as the sine of the angle at the centre,
    // so the test on `ln` depends on that angle and not on the size of the arms.
    const UffVec normal = uff_scale(uff_cross(ra, rb), 1.0 / std::sqrt(la * lb));
    const double ln = uff_dot(normal, normal);
    if (ln >= 1e-16) sin_y = uff_dot(normal, rc) / std::sqrt(ln * lc);
  }
  // sin y can exceed 1 by rounding; the guarded root then gives 0 instead of NaN.
  const double cos_sq = 1.0 - sin_y * sin_y;
  const double cos_y = cos_sq > 0.0 ? std::sqrt(cos_sq) : 0.0;
  const double cos_2y = 2.0 * cos_y * cos_y - 1.0;
  return K * (C0 + C1 * cos_y + C2 * cos_2y);
}

// Writes dy/dr for the three outer points as ga, gb and gc, and scales them by dE/dy only once all
// are known to be finite.
std::expected<void, KernelError> UffInversion::gradient(const ForceFieldView& view,
                                                        std::span<double> grad) const {
  if (auto ok = uff_check_points(view, {a, centre, b, c}, grad.size()); !ok) return ok;
  const UffVec pj = uff_point(view, centre);
  const UffVec ra = uff_sub(uff_point(view, a), pj);
  const UffVec rb = uff_sub(uff_point(view, b), pj);
  const UffVec rc = uff_sub(uff_point(view, c), pj);
  const double da = std::sqrt(uff_dot(ra, ra));
  const double db = std::sqrt(uff_dot(rb, rb));
  const double dc = std::sqrt(uff_dot(rc, rc));
  if (da < 1e-10 || db < 1e-10 || dc < 1e-10) return {};
  const UffVec ua = uff_scale(ra, 1.0 / da);
  const UffVec ub = uff_scale(rb, 1.0 / db);
  const UffVec uc = uff_scale(rc, 1.0 / dc);
  const double cos_theta = std::clamp(uff_dot(ua, ub), -1.0, 1.0);
  // This normal is ub x ua, opposite to the one in the energy. The energy is even in y, and every
  // derivative below uses this same orientation, so reversing it in one place alone would turn the
  // force round.
  const UffVec m = uff_cross(ub, ua);
  const double lm = std::sqrt(uff_dot(m, m));
  if (!(lm > 0.0)) return {};
  const double sin_y = std::clamp(uff_dot(uff_scale(m, 1.0 / lm), uc), -1.0, 1.0);
  // Both values are divisors below; the floors keep those quotients finite for an arm
  // perpendicular to the plane and for nearly collinear a and b.
  const double cos_y = std::max(std::sqrt(1.0 - sin_y * sin_y), 1e-8);
  const double sin_theta = std::max(std::sqrt(1.0 - cos_theta * cos_theta), 1e-8);
  const double term1 = cos_y * sin_theta;
  // This divisor uses 1 - cos^2 theta without a floor. If it is zero, the test on the sum below
  // stops the term.
  const double term2 = sin_y / ((1.0 - cos_theta * cos_theta) * cos_y);
  // Derivative of C0 + C1 cos y + C2 cos 2y, with 2 sin 2y written as 4 sin y cos y.
  const double de_dy = -K * (C1 * sin_y + 4.0 * C2 * sin_y * cos_y);
  const UffVec ga = uff_scale(
      uff_sub(uff_scale(uff_cross(uc, ub), 1.0 / term1), uff_scale(uff_sub(ua, uff_scale(ub, cos_theta)), term2)),
      1.0 / da);
  const UffVec gb = uff_scale(
      uff_sub(uff_scale(uff_cross(ua, uc), 1.0 / term1), uff_scale(uff_sub(ub, uff_scale(ua, cos_theta)), term2)),
      1.0 / db);
  const UffVec gc = uff_scale(
      uff_sub(uff_scale(uff_cross(ub, ua), 1.0 / term1), uff_scale(uc, sin_y / cos_y)), 1.0 / dc);
  const UffVec sum = uff_sum(uff_sum(ga, gb), gc);
  // A component that is infinite or NaN in one of the three vectors makes the sum non-finite too,
  // so testing the sum covers them all. The whole term is dropped before anything is written,
  // which keeps its forces balanced.
  for (double v : sum) {
    if (!std::isfinite(v)) return {};
  }
  uff_add_vec(grad, a, uff_scale(ga, de_dy));
  uff_add_vec(grad, b, uff_scale(gb, de_dy));
  uff_add_vec(grad, c, uff_scale(gc, de_dy));
  uff_add_vec(grad, centre, uff_scale(sum, -de_dy));
  return {};
}

std::unique_ptr<ForceFieldContribution> UffInversion::clone() const {
  return std::make_unique<UffInversion>(*this);
}

namespace {

// The terms from `from` on, one at a time; the energies added to `total`.
template <class Term>
std::expected<double, KernelError> uff_terms_energy(const std::vector<Term>& terms, const ForceFieldView& view,
                                                    std::size_t from = 0, double total = 0.0) {
  for (std::size_t t = from; t < terms.size(); ++t) {
    // The qualified name calls the term's own function directly, without virtual dispatch. The
    // first failing term ends the loop and its error is returned.
    auto e = terms[t].Term::energy(view);
    if (!e) return std::unexpected(std::move(e.error()));
    total += *e;
  }
  return total;
}

// If a term fails, the contributions of the terms before it are already in `grad`; after an error
// its contents are incomplete.
template <class Term>
std::expected<void, KernelError> uff_terms_gradient(const std::vector<Term>& terms, const ForceFieldView& view,
                                                    std::span<double> grad, std::size_t from = 0) {
  for (std::size_t t = from; t < terms.size(); ++t) {
    if (auto done = terms[t].Term::gradient(view, grad); !done) return done;
  }
  return {};
}

// The rows of one block's pairs, padded to whole lanes with a harmless pair.
struct UffVdwBlock {
  double x[kPairBlock];
  double depth[kPairBlock];
  double threshold[kPairBlock];
  double reach[kPairBlock];
  double out[kPairBlock];
  double step_x[kPairBlock];
  double step_y[kPairBlock];
  double step_z[kPairBlock];
};

// Copies the rows of the block's pairs; false when a pair has a point at or
// past `points` (the block then goes term by term, which reports it).
bool uff_vdw_fill(const std::vector<UffVdw>& terms, std::size_t begin, std::size_t count, std::uint32_t points,
                  UffVdwBlock& b) {
  // The flag is gathered without leaving the loop, so the rows are filled either way; the caller
  // decides from the result whether to use them.
  bool in_range = true;
  for (std::size_t k = 0; k < count; ++k) {
    const UffVdw& term = terms[begin + k];
    in_range &= term.i < points && term.j < points;
    b.x[k] = term.x_ij;
    b.depth[k] = term.d_ij;
    b.threshold[k] = term.threshold;
    b.reach[k] = term.reach;
  }
  // The lane loops step by whole lanes and so read past `count`; with four lanes and 5 pairs, rows
  // 5 to 7 get the value 1. This stays inside the arrays only as long as kPairBlock is a multiple
  // of kPairLanes.
  for (std::size_t k = count; k % kPairLanes != 0; ++k) b.x[k] = b.depth[k] = b.threshold[k] = b.reach[k] = 1.0;
  return in_range;
}

// UffVdw::energy lane by lane: 0 for coincident pairs and beyond the
// threshold.
[[gnu::target_clones("avx2", "default")]] void uff_vdw_energies(std::size_t count, const PairDistances& p,
                                                                UffVdwBlock& b) {
  // Every lane is computed and the excluded ones are replaced afterwards, as lanes can't branch
  // one by one. A coincident pair gives infinity or NaN in `e`, which the selection keeps out of
  // `out`.
  const PairLanes zero = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t t = 0; t < count; t += kPairLanes) {
    const PairLanes d = pair_lanes(p.d + t);
    const PairLanes r = pair_lanes(b.x + t) / d;
    const PairLanes r3 = r * r * r;
    const PairLanes r6 = r3 * r3;
    const PairLanes e = pair_lanes(b.depth + t) * (r6 * r6 - 2.0 * r6);
    pair_lanes_store(b.out + t) =
        (d <= 0.0 || d > pair_lanes(b.threshold + t) || d >= pair_lanes(b.reach + t)) ? zero : e;
  }
}

// The per-axis steps of UffVdw::gradient lane by lane (read only for pairs
// within the threshold and apart).
[[gnu::target_clones("avx2", "default")]] void uff_vdw_steps(std::size_t count, const PairDistances& p,
                                                             UffVdwBlock& b) {
  // There is no selection here: lanes of coincident or distant pairs hold meaningless steps, and
  // the caller has to test the distance before it reads them. The expressions follow the
  // single-term gradient and have to stay in step with it.
  for (std::size_t t = 0; t < count; t += kPairLanes) {
    const PairLanes d = pair_lanes(p.d + t);
    const PairLanes x = pair_lanes(b.x + t);
    const PairLanes r = x / d;
    const PairLanes r3 = r * r * r;
    const PairLanes r6 = r3 * r3;
    const PairLanes r7 = r6 * r;
    const PairLanes r13 = r6 * r7;
    const PairLanes de_dd = 12.0 * pair_lanes(b.depth + t) / x * (r7 - r13);
    pair_lanes_store(b.step_x + t) = de_dd * pair_lanes(p.dx + t) / d;
    pair_lanes_store(b.step_y + t) = de_dd * pair_lanes(p.dy + t) / d;
    pair_lanes_store(b.step_z + t) = de_dd * pair_lanes(p.dz + t) / d;
  }
}

}  // namespace

template <class Term>
std::expected<double, KernelError> UffTermList<Term>::energy(const ForceFieldView& view) const {
  return uff_terms_energy(terms, view);
}

template <class Term>
std::expected<void, KernelError> UffTermList<Term>::gradient(const ForceFieldView& view,
                                                             std::span<double> grad) const {
  return uff_terms_gradient(terms, view, grad);
}

template <>
std::expected<double, KernelError> UffTermList<UffVdw>::energy(const ForceFieldView& view) const {
  // The points are checked a block at a time as the rows are copied.
  if (!force_field_pairs_unchecked(view, 0, view.coordinates.size())) return uff_terms_energy(terms, view);
  PairDistances distances;
  UffVdwBlock b;
  double total = 0.0;
  for (std::size_t begin = 0; begin < terms.size(); begin += kPairBlock) {
    const std::size_t count = std::min(kPairBlock, terms.size() - begin);
    // The blocks before `begin` are already in `total`, so the plain loop carries on from there
    // and meets the bad index itself; starting at 0 would count them twice.
    if (!uff_vdw_fill(terms, begin, count, view.num_points, b)) return uff_terms_energy(terms, view, begin, total);
    pair_block_distances(
        view, count, [&](std::size_t k) { return terms[begin + k].i; },
        [&](std::size_t k) { return terms[begin + k].j; }, distances);
    uff_vdw_energies(count, distances, b);
    // Adding in term order, and not lane by lane, keeps the order of summation of the plain loop.
    for (std::size_t k = 0; k < count; ++k) total += b.out[k];
  }
  return total;
}

template <>
std::expected<void, KernelError> UffTermList<UffVdw>::gradient(const ForceFieldView& view,
                                                               std::span<double> grad) const {
  if (!force_field_pairs_unchecked(view, 0, grad.size())) return uff_terms_gradient(terms, view, grad);
  PairDistances distances;
  UffVdwBlock b;
  for (std::size_t begin = 0; begin < terms.size(); begin += kPairBlock) {
    const std::size_t count = std::min(kPairBlock, terms.size() - begin);
    // Earlier blocks are already in `grad`; restarting at 0 would add them a second time.
    if (!uff_vdw_fill(terms, begin, count, view.num_points, b)) return uff_terms_gradient(terms, view, grad, begin);
    pair_block_distances<true>(
        view, count, [&](std::size_t k) { return terms[begin + k].i; },
        [&](std::size_t k) { return terms[begin + k].j; }, distances);
    uff_vdw_steps(count, distances, b);
    // The steps are added pair by pair because pairs in one lane group can share a point, and a
    // write by lanes would lose all but one of their contributions.
    for (std::size_t k = 0; k < count; ++k) {
      const UffVdw& term = terms[begin + k];
      const double d = distances.d[k];
      // Same order of tests as in UffVdw::gradient, made before the steps are read.
      if (d > term.threshold || d >= term.reach) continue;
      if (d <= 0.0) {
        for (std::size_t a = 0; a < 3; ++a) {
          uff_add(grad, term.i, a, 100.0);
          uff_add(grad, term.j, a, -100.0);
        }
        continue;
      }
      const double steps[3] = {b.step_x[k], b.step_y[k], b.step_z[k]};
      for (std::size_t a = 0; a < 3; ++a) {
        uff_add(grad, term.i, a, steps[a]);
        uff_add(grad, term.j, a, -steps[a]);
      }
    }
  }
  return {};
}

template <class Term>
std::unique_ptr<ForceFieldContribution> UffTermList<Term>::clone() const {
  return std::make_unique<UffTermList<Term>>(*this);
}

// The list members are defined in a source file, so these instantiations provide the code that
// other translation units link to. They come after the two van der Waals specialisations, which
// replace the general energy and gradient for that list.
template class UffTermList<UffBondStretch>;
template class UffTermList<UffAngleBend>;
template class UffTermList<UffVdw>;
template class UffTermList<UffTorsion>;
template class UffTermList<UffInversion>;

// For every central bond j-k, combines each other neighbour i of j with each other neighbour l of
// k. The type of torsion follows from the hybridization of j and k, the bond order and the
// elements; the barrier is shared among the torsions of the bond.
std::expected<void, UffBuildError> add_uff_torsion_terms(
    ForceField& field, const model::TopologyBlock& topology,
    std::span<const UffAtomParams* const> params, std::span<const model::Hybridization> hybridizations,
    std::span<const std::pair<std::uint64_t, std::uint64_t>> central_bonds) {
  using model::Hybridization;
  const std::size_t atoms = topology.atoms.size();
  if (params.size() != atoms) {
    return std::unexpected(UffBuildError::ParamsLengthMismatch{atoms, params.size()});
  }
  if (hybridizations.size() != atoms) {
    return std::unexpected(UffBuildError::HybridizationLengthMismatch{atoms, hybridizations.size()});
  }
  const auto hybridization = [&](std::uint64_t a) { return hybridizations[a]; };
  const auto sp2_or_sp3 = [&](std::uint64_t a) {
    return hybridization(a) == Hybridization::Sp2 || hybridization(a) == Hybridization::Sp3;
  };
  // A field that has no point count set yet is measured by its list of points.
  const std::uint32_t points = field.num_points != 0 ? field.num_points
                                                     : static_cast<std::uint32_t>(field.points.size());
  std::vector<UffTorsion> torsions;
  // Holds the torsions of one central bond, as the barrier can be divided only once their number
  // is known.
  std::vector<UffTorsion> made;
  for (const auto& [j, k] : central_bonds) {
    // Bonds with an untyped end, or an end that is neither sp2 nor sp3, get no torsion and cause
    // no error. The parameters of the outer atoms i and l are not looked at.
    if (j >= atoms || k >= atoms || params[j] == nullptr || params[k] == nullptr) continue;
    if (!sp2_or_sp3(j) || !sp2_or_sp3(k)) continue;
    std::optional<std::uint64_t> central;
    for (const model::AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, j)) {
      if (e.neighbor.value == k) central = e.bond.value;
    }
    // A pair that is not bonded in the topology is an error and not a skip: the bond order decides
    // the barrier.
    if (!central || *central >= topology.bonds.size()) {
      return std::unexpected(UffBuildError::TorsionBondQuery{TorsionBondQueryError::MissingMatchedBond{j, k}});
    }
    auto bond_order = uff_bond_order_value(topology.bonds[*central].order);
    if (!bond_order) return std::unexpected(UffBuildError::Valence{std::move(bond_order.error())});
    const double bo = *bond_order;
    const UffAtomParams& pj = *params[j];
    const UffAtomParams& pk = *params[k];
    const std::uint8_t zj = topology.atoms[j].atomic_number;
    const std::uint8_t zk = topology.atoms[k].atomic_number;
    made.clear();
    for (const model::AdjacencyEntry& ie : model::adjacency_neighbors(topology.adjacency, j)) {
      if (ie.bond.value == *central) continue;
      const std::uint64_t i = ie.neighbor.value;
      for (const model::AdjacencyEntry& le : model::adjacency_neighbors(topology.adjacency, k)) {
        if (le.bond.value == *central || le.bond.value == ie.bond.value) continue;
        const std::uint64_t l = le.neighbor.value;
        // In a three-membered ring the same atom is a neighbour of both j and k, and a torsion
        // needs four different points.
        if (l == i) continue;
        std::uint32_t which = 0;
        // The range is checked before the indices are narrowed to 32 bits, so a large index is
        // reported and does not wrap to a valid one.
        for (std::uint64_t p : {i, j, k, l}) {
          if (p > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(UffBuildError::SourceTorsionIndexOverflow{p});
          }
          if (p >= points) {
            return std::unexpected(UffBuildError::ForceFieldKernel{KernelError::TorsionIndexOutOfRange{
                static_cast<TorsionArgument>(which), static_cast<std::uint32_t>(p), points}});
          }
          ++which;
        }
        UffTorsion term;
        term.i = static_cast<std::uint32_t>(i);
        term.j = static_cast<std::uint32_t>(j);
        term.k = static_cast<std::uint32_t>(k);
        term.l = static_cast<std::uint32_t>(l);
        const bool j_sp3 = hybridization(j) == Hybridization::Sp3;
        const bool k_sp3 = hybridization(k) == Hybridization::Sp3;
        if (j_sp3 && k_sp3) {
          // A single bond between two group 16 atoms has a two-fold barrier, lowest at 90 degrees,
          // with 2.0 for oxygen and 6.8 for the heavier ones: O-O gives 2, S-S 6.8, O-S
          // sqrt(13.6), about 3.69.
          if (bo == 1.0 && uff_group_16(zj) && uff_group_16(zk)) {
            const double wj = zj == 8 ? 2.0 : 6.8;
            const double wk = zk == 8 ? 2.0 : 6.8;
            term.V = std::sqrt(wj * wk);
            term.n = 2;
          } else {
            term.V = std::sqrt(pj.V1 * pk.V1);
            term.n = 3;
          }
          // Holds for both branches: n = 3 gets its minima at the staggered 60, 180 and 300
          // degrees, n = 2 at 90 and 270.
          term.cos_term = -1.0;
        } else if (!j_sp3 && !k_sp3) {
          // The logarithm raises the barrier with the bond order: factor 1 for a single bond,
          // about 2.69 for order 1.5 and about 3.90 for a double bond. With cos_term 1 the flat
          // arrangements at 0 and 180 degrees are the minima.
          term.V = 5.0 * std::sqrt(pj.U1 * pk.U1) * (1.0 + 4.18 * std::log(bo));
          term.n = 2;
          term.cos_term = 1.0;
        } else if (bo != 1.0) {
          // From here on one end is sp2 and the other sp3. Unless the bond is single, they get the
          // weak six-fold barrier.
          term.V = 1.0;
          term.n = 6;
          term.cos_term = 1.0;
        } else {
          const std::uint8_t z_sp3 = j_sp3 ? zj : zk;
          const std::uint8_t z_sp2 = j_sp3 ? zk : zj;
          // An sp3 group 16 atom next to an sp2 atom of another group: the sp2 barrier without the
          // logarithm, since the order is 1 here, and turned so that the minimum is at 90 degrees.
          if (uff_group_16(z_sp3) && !uff_group_16(z_sp2)) {
            term.V = 5.0 * std::sqrt(pj.U1 * pk.U1);
            term.n = 2;
            term.cos_term = -1.0;
          } else if (hybridization(i) == Hybridization::Sp2 || hybridization(l) == Hybridization::Sp2) {
            term.V = 2.0;
            term.n = 3;
            term.cos_term = -1.0;
          } else {
            term.V = 1.0;
            term.n = 6;
            term.cos_term = 1.0;
          }
        }
        made.push_back(term);
      }
    }
    for (UffTorsion& term : made) {
      // The bond keeps its total barrier however many neighbours it has. Two sp3 carbons with
      // three other neighbours each make 9 torsions of V / 9; if they share a ring neighbour, 8 of
      // V / 8. With no torsions the loop does not run, so there is no division by zero.
      term.V /= static_cast<double>(made.size());
      torsions.push_back(term);
    }
  }
  append_uff_terms(field, std::move(torsions));
  return {};
}

// Gives each centre with exactly three neighbours three terms, one for each neighbour measured
// against the plane of the other two. Carbon, nitrogen and oxygen qualify only when sp2, the group
// 15 atoms from phosphorus on with any hybridization.
std::expected<void, UffBuildError> add_uff_inversion_terms(ForceField& field,
                                                           const model::TopologyBlock& topology,
                                                           std::span<const model::Hybridization> hybridization,
                                                           std::uint64_t point_count) {
  if (hybridization.size() != topology.atoms.size()) {
    return std::unexpected(UffBuildError::HybridizationLengthMismatch{topology.atoms.size(), hybridization.size()});
  }
  std::vector<UffInversion> inversions;
  for (std::size_t centre = 0; centre < topology.atoms.size(); ++centre) {
    const model::Atom& atom = topology.atoms[centre];
    const std::uint8_t z = atom.atomic_number;
    const bool sp2 = hybridization[centre] == model::Hybridization::Sp2;
    const bool first_row = z == 6 || z == 7 || z == 8;
    const bool pnictogen = z == 15 || z == 33 || z == 51 || z == 83;
    if (!(first_row && sp2) && !pnictogen) continue;
    const auto row = model::adjacency_neighbors(topology.adjacency, centre);
    if (row.size() != 3) continue;
    const std::uint64_t A = row[0].neighbor.value;
    const std::uint64_t B = row[1].neighbor.value;
    const std::uint64_t C = row[2].neighbor.value;
    double k = 0.0;
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    // With c0 = 1 and c1 = -1 the energy is K * (1 - cos y), zero for a flat centre and growing as
    // it is bent out of plane.
    if (first_row) {
      c0 = 1.0;
      c1 = -1.0;
      k = 6.0;
      if (z == 6) {
        // One sp2 oxygen neighbour is enough to make an sp2 carbon stiffer, 50 instead of 6. The
        // bound is tested first, as both arrays are read with the neighbour's index.
        for (std::uint64_t x : {A, B, C}) {
          if (x < topology.atoms.size() && topology.atoms[x].atomic_number == 8 &&
              hybridization[x] == model::Hybridization::Sp2) {
            k = 50.0;
          }
        }
      }
    } else {
      // w0 is the angle y at which the energy of these centres is lowest; it differs by element.
      const double w0 = z == 15 ? 1.47364955529964
                        : z == 33 ? 1.5179739369832883
                        : z == 51 ? 1.5307357844738707
                                  : 1.5707963267948966;
      // These coefficients make the sum equal to 2 (cos y - cos w0)^2, which is zero with a zero
      // slope at w0. Changing one of them alone would move the minimum or lift it off zero.
      c2 = 1.0;
      c1 = -4.0 * std::cos(w0);
      c0 = -(c1 * std::cos(w0) + c2 * std::cos(2.0 * w0));
      // Scales the three terms so that a flat centre, y = 0, costs 22 in all. For w0 = pi / 2 the
      // coefficients are 1, 0 and 1 up to rounding, and k is 11.
      k = 22.0 / (c0 + c1 + c2);
    }
    // Each row is a, centre, b, c, so the last entry is the neighbour whose elevation is measured;
    // each neighbour takes that place once.
    const std::array<std::array<std::uint64_t, 4>, 3> terms = {
        {{A, centre, B, C}, {A, centre, C, B}, {B, centre, C, A}}};
    for (const auto& t : terms) {
      for (std::uint64_t p : t) {
        if (p > std::numeric_limits<std::uint32_t>::max()) {
          return std::unexpected(UffBuildError::SourceInversionIndexOverflow{p});
        }
        if (p >= point_count) return std::unexpected(UffBuildError::InversionContribution{p, point_count});
      }
      UffInversion term;
      // The constant is split evenly over the three terms: an sp2 carbon gets 2 per term, or 50 /
      // 3 next to an sp2 oxygen.
      term.K = k / 3.0;
      term.C0 = c0;
      term.C1 = c1;
      term.C2 = c2;
      term.a = static_cast<std::uint32_t>(t[0]);
      term.centre = static_cast<std::uint32_t>(t[1]);
      term.b = static_cast<std::uint32_t>(t[2]);
      term.c = static_cast<std::uint32_t>(t[3]);
      inversions.push_back(term);
    }
  }
  append_uff_terms(field, std::move(inversions));
  return {};
}

}  // namespace tarvex::forcefield
