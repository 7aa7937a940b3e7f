/*
 * Evaluates MMFF energies and gradients for lists of interactions stored column by column, where
 * entry t of every column describes one interaction. Each energy method returns a sum, and each
 * gradient method adds to the caller's array without clearing it, so several term lists can share
 * one array. Bond, angle and stretch-bend terms take lengths from force_field_distance, while
 * out-of-plane and torsion terms check their indices and work from coordinates. Non-bonded pairs
 * run in vectorised blocks when one up-front test allows it, and otherwise through a loop that
 * checks pair by pair. On an error the gradient array may already hold the contributions of
 * earlier terms.
 */
#include "forcefield/mmff/mmff_terms.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "forcefield/pair_block.hpp"

namespace tarvex::forcefield {

namespace {

using TermVec = std::array<double, 3>;

// 180 / pi. Angles are handled in degrees in the energy formulas, while derivatives are taken per
// radian.
constexpr double kTermRadToDeg = 57.29577951308232;
constexpr double kBondUnit = 143.9325;
// Half of kBondUnit: the energy carries the factor 1/2 of a quadratic term, which its derivative
// loses.
constexpr double kHalfBondUnit = 71.96625;
constexpr double kAngleEnergyUnit = 0.021922173386725217;  // 143.9325 / 2 * (pi / 180)^2
constexpr double kAngleGradUnit = 2.5120960256267386;      // 143.9325 * pi / 180
// Cubic bend coefficient per degree. The angle gradient uses 1.5 times its size, 0.0104719755,
// which comes from differentiating the cubic term.
constexpr double kCubicBend = -0.006981317;
constexpr double kElectrostaticUnit = 332.0716;

// Reads three packed coordinates per atom: atom 2 starts at element 6. The span is indexed without
// a bounds check, so callers must have validated the atom index.
TermVec term_point(std::span<const double> xyz, std::size_t a) {
  return {xyz[3 * a], xyz[3 * a + 1], xyz[3 * a + 2]};
}
TermVec term_sub(const TermVec& a, const TermVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
TermVec term_add(const TermVec& a, const TermVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
TermVec term_scale(const TermVec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double term_dot(const TermVec& a, const TermVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double term_length(const TermVec& a) { return std::sqrt(term_dot(a, a)); }
TermVec term_cross(const TermVec& a, const TermVec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Needs a vector of non-zero length, since the scale is 1 / length.
TermVec term_unit(const TermVec& a) { return term_scale(a, 1.0 / term_length(a)); }
// Rounding can push a cosine just past 1, to 1.0000000000000002 for instance, where acos and asin
// would return NaN.
double term_clamp(double x) { return std::clamp(x, -1.0, 1.0); }
void term_accumulate(std::span<double> grad, std::size_t a, const TermVec& v) {
  grad[3 * a] += v[0];
  grad[3 * a + 1] += v[1];
  grad[3 * a + 2] += v[2];
}

// cos of the angle i-j-k from the cached distances.
struct AngleCos {
  // The two lengths are kept beside the cosine because the derivatives and the stretch-bend energy
  // need them again.
  double r_ij = 0.0;
  double r_jk = 0.0;
  double cos = 0.0;
};

// Both distance lookups must succeed before the coordinates are read; their error is passed on
// unchanged.
std::expected<AngleCos, KernelError> angle_cos(const ForceFieldView& view, std::uint32_t i,
                                               std::uint32_t j, std::uint32_t k) {
  auto r_ij = force_field_distance(view, i, j);
  if (!r_ij) return std::unexpected(r_ij.error());
  auto r_jk = force_field_distance(view, j, k);
  if (!r_jk) return std::unexpected(r_jk.error());
  const TermVec pj = term_point(view.coordinates, j);
  const TermVec a = term_sub(term_point(view.coordinates, i), pj);
  const TermVec c = term_sub(term_point(view.coordinates, k), pj);
  return AngleCos{*r_ij, *r_jk, term_clamp(term_dot(a, c) / (*r_ij * *r_jk))};
}

// dcos/dp_i and dcos/dp_k of an angle.
struct AngleCosDerivatives {
  // Only the end atoms are stored. Moving all three atoms together leaves the angle unchanged, so
  // the derivative for the middle atom is -(di + dk).
  TermVec di;
  TermVec dk;
  // Unit vectors from the middle atom to each end. They are also the derivatives of the two bond
  // lengths, which the stretch-bend gradient uses.
  TermVec ui;
  TermVec uk;
};

// Each derivative is the other arm's unit vector less its part along the own arm, divided by the
// own length. With j at the origin, i at (2, 0, 0) and k at (0, 1, 0) the cosine is 0, so di is
// (0, 0.5, 0) and dk is (1, 0, 0).
AngleCosDerivatives angle_cos_derivatives(const ForceFieldView& view, std::uint32_t i,
                                          std::uint32_t j, std::uint32_t k, const AngleCos& g) {
  const TermVec pj = term_point(view.coordinates, j);
  const TermVec ui = term_scale(term_sub(term_point(view.coordinates, i), pj), 1.0 / g.r_ij);
  const TermVec uk = term_scale(term_sub(term_point(view.coordinates, k), pj), 1.0 / g.r_jk);
  return {term_scale(term_sub(uk, term_scale(ui, g.cos)), 1.0 / g.r_ij),
          term_scale(term_sub(ui, term_scale(uk, g.cos)), 1.0 / g.r_jk), ui, uk};
}

// Tests the last coordinate an atom needs, 3 * index + 2. Atom 3 needs element 11 and fits a
// length of 12; atom 4 needs 14 and does not. The product is formed in 64 bits so it cannot
// overflow, and the result must also fit a signed 32-bit integer.
bool oop_index_ok(std::int32_t index, std::size_t length) {
  if (index < 0) return false;
  const std::int64_t last = 3 * static_cast<std::int64_t>(index) + 2;
  return last <= std::numeric_limits<std::int32_t>::max() && static_cast<std::uint64_t>(last) < length;
}

std::expected<void, KernelError> oop_indices_ok(const std::array<std::int32_t, 4>& atoms,
                                                std::size_t length) {
  for (std::int32_t a : atoms) {
    if (!oop_index_ok(a, length)) {
      // Widening through a signed 64-bit value keeps the sign first, so an index of -1 is reported
      // as 18446744073709551615.
      return std::unexpected(KernelError::OopAddressOutsideDefinedSource{
          static_cast<std::uint64_t>(static_cast<std::int64_t>(a)), length});
    }
  }
  return {};
}

// The unsigned counterpart of the out-of-plane check, also computed in 64 bits so a large index
// cannot wrap round to a small one. The first bad atom is the one reported.
std::expected<void, KernelError> torsion_indices_ok(const std::array<std::uint32_t, 4>& atoms,
                                                    std::size_t length) {
  for (std::uint32_t a : atoms) {
    if (3 * static_cast<std::uint64_t>(a) + 2 >= length) {
      return std::unexpected(KernelError::TorsionAddressOutsideDefinedSource{a, length});
    }
  }
  return {};
}

// The buffered 14-7 energy of a pair and its slope dE_vdw/dd over d, for
// one pair (T double) or four (T PairLanes) with the same operations in the
// same order, so the lanes give the pair-by-pair values bit for bit.
template <class T>
[[gnu::always_inline]] inline T vdw_energy_of(T d, T r, T eps) {
  // The long constants are 1.07 - 1 and 1.12 - 1 as doubles give them. At d = r the ratio rho is 1
  // and the bracket is 1 - 2, so the energy is -eps. With a positive r the buffers keep both
  // denominators above zero even at d = 0.
  const T rho = 1.07 * r / (d + 0.07000000000000006 * r);
  const T rho2 = rho * rho;
  const T rho7 = rho2 * rho2 * rho2 * rho;
  const T r2 = r * r;
  const T r7 = r2 * r2 * r2 * r;
  const T d2 = d * d;
  const T d7 = d2 * d2 * d2 * d;
  return rho7 * eps * (1.12 * r7 / (d7 + 0.1200000000000001 * r7) - 2.0);
}

// Works in the reduced distance q = d / r, where w equals rho of the energy. The factors 14 and
// 7.84 are 7 * 2 and 7 * 1.12 from differentiating the seventh powers. The result is already
// divided by d, so callers multiply it by the coordinate difference, not by a unit vector; d must
// not be 0.
template <class T>
[[gnu::always_inline]] inline T vdw_slope_of(T d, T r, T eps) {
  const T q = d / r;
  const T q2 = q * q;
  const T q6 = q2 * q2 * q2;
  const T v = q6 * q + 0.1200000000000001;
  const T w = 1.07 / ((q + 1.07) - 1.0);
  const T w2 = w * w;
  const T w7 = w2 * w2 * w2 * w;
  return (eps / r) * w7 *
         ((14.0 - 7.840000000000001 / v) / (q + 0.07000000000000006) - 7.840000000000001 * q6 / (v * v)) / d;
}

double vdw_energy(double d, double r, double eps) { return vdw_energy_of(d, r, eps); }

double vdw_slope(double d, double r, double eps) { return vdw_slope_of(d, r, eps); }

// The electrostatic energy with the distance shifted by 0.05 and raised to
// `square` + 1 (a distance-dependent dielectric squares it), scaled by
// `scale` (0.75 for 1-4 pairs).
double ele_energy_scaled(double d, double charge_term, bool square, double scale) {
  // The shift keeps the energy finite at d = 0. For a charge term of 0.1 at d = 1.95 the shifted
  // distance is 2, giving 16.60 with a constant dielectric and 8.30 with the squared one, before
  // the 1-4 scale.
  const double shifted = d + 0.05;
  const double denominator = square ? shifted * shifted : shifted;
  return charge_term * kElectrostaticUnit / denominator * scale;
}

double ele_energy(double d, double charge_term, std::uint8_t power, std::uint8_t is_1_4) {
  return ele_energy_scaled(d, charge_term, power == 2, is_1_4 != 0 ? 0.75 : 1.0);
}

// dE_ele/dd.
double ele_slope(double d, double charge_term, std::uint8_t power, std::uint8_t is_1_4) {
  // Differentiating shifted^-power raises the exponent by one, so the loop leaves power + 1
  // factors in the denominator: a square for power 1, a cube for power 2. Unlike vdw_slope this
  // value is not divided by d; callers do that themselves.
  const double shifted = d + 0.05;
  double denominator = shifted;
  for (std::uint8_t p = 0; p < power; ++p) denominator *= shifted;
  return -static_cast<double>(power) * kElectrostaticUnit * charge_term / denominator *
         (is_1_4 != 0 ? 0.75 : 1.0);
}

// The non-bonded pairs go a block at a time (forcefield/pair_block.hpp):
// distances, then the energies or slopes of the block's pairs four at a
// time, then the sum or the gradient rows in pair order, as the
// pair-by-pair loop forms them.
using MmffBytes = std::uint8_t __attribute__((vector_size(4)));

// Four entries of a byte row.
inline MmffBytes mmff_bytes(const std::uint8_t* p) {
  MmffBytes bytes;
  // Copying the bytes works at any alignment, but it reads exactly four entries, so a shorter
  // remainder has to be padded first.
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// The rows of pairs begin to begin + count, and for a last partial lane a
// copy padded with a harmless pair whose results are never read.
struct MmffPairRows {
  // Borrowed pointers into parallel columns; entry k of each belongs to the same pair. Nothing is
  // owned here, so the columns must stay unchanged while the rows are in use.
  const double* r;
  const double* eps;
  const double* charge;
  const std::uint8_t* kinds;
  const std::uint8_t* power;
  const std::uint8_t* is_1_4;
};

// The default radius is 1 because the slope divides by it, and the zero eps, charge and kinds make
// an unused lane contribute nothing of its own.
struct MmffPaddedLane {
  double r[kPairLanes] = {1.0, 1.0, 1.0, 1.0};
  double eps[kPairLanes] = {};
  double charge[kPairLanes] = {};
  std::uint8_t kinds[kPairLanes] = {};
  std::uint8_t power[kPairLanes] = {1, 1, 1, 1};
  std::uint8_t is_1_4[kPairLanes] = {};

  // Copies the pairs from t to the end of the block. Fewer than four may remain, or the arrays
  // would overrun; the block loops build this only for such a remainder.
  MmffPaddedLane(const MmffPairRows& rows, std::size_t t, std::size_t count) {
    for (std::size_t k = 0; t + k < count; ++k) {
      r[k] = rows.r[t + k];
      eps[k] = rows.eps[t + k];
      charge[k] = rows.charge[t + k];
      kinds[k] = rows.kinds[t + k];
      power[k] = rows.power[t + k];
      is_1_4[k] = rows.is_1_4[t + k];
    }
  }
  // Points into this object. Used on a temporary, the pointers stay good only until the end of the
  // full expression, which covers the lane call they are passed to.
  [[nodiscard]] MmffPairRows rows() const { return {r, eps, charge, kinds, power, is_1_4}; }
};

// vdw_energy and ele_energy of four pairs (rows at offset 0).
[[gnu::always_inline]] inline void mmff_lane_energies(const double* d_at, const MmffPairRows& rows, double* vdw_out,
                                                      double* ele_out) {
  // Both energies are computed for all four pairs whatever their kinds; the summing loop picks the
  // wanted ones by the kind bits.
  const PairLanes d = pair_lanes(d_at);
  pair_lanes_store(vdw_out) = vdw_energy_of(d, pair_lanes(rows.r), pair_lanes(rows.eps));
  const PairLanes shifted = d + 0.05;
  // The bytes are widened to doubles first, so the comparison yields a mask as wide as the
  // distance lanes. Power 2 selects the squared distance, and any other value the plain one, as in
  // ele_energy.
  const PairLanes denominator = __builtin_convertvector(mmff_bytes(rows.power), PairLanes) == 2.0 ? shifted * shifted : shifted;
  const PairLanes three_quarters = {0.75, 0.75, 0.75, 0.75};
  const PairLanes one = {1.0, 1.0, 1.0, 1.0};
  const PairLanes scale = __builtin_convertvector(mmff_bytes(rows.is_1_4), PairLanes) != 0.0 ? three_quarters : one;
  pair_lanes_store(ele_out) = pair_lanes(rows.charge) * kElectrostaticUnit / denominator * scale;
}

// dE/dd over d of four pairs, summed as the pair-by-pair loop sums it: 0,
// plus vdw_slope, plus ele_slope over d.
[[gnu::always_inline]] inline void mmff_lane_slopes(const double* d_at, const MmffPairRows& rows, double* out) {
  const PairLanes d = pair_lanes(d_at);
  const PairLanes vdw_part = vdw_slope_of(d, pair_lanes(rows.r), pair_lanes(rows.eps));
  const PairLanes zero = {0.0, 0.0, 0.0, 0.0};
  const MmffBytes kinds = mmff_bytes(rows.kinds);
  // Adding 0.0 repeats the first step of the scalar sum, which starts from 0 and turns a -0.0 into
  // +0.0. Lanes without the van der Waals bit start from zero instead.
  const PairLanes with_vdw = __builtin_convertvector(kinds & kMmffVdwPart, PairLanes) != 0.0 ? 0.0 + vdw_part : zero;
  const PairLanes power = __builtin_convertvector(mmff_bytes(rows.power), PairLanes);
  const PairLanes shifted = d + 0.05;
  // Power 2 gives the cube and every other value the square. That fits powers 1 and 2 only, so the
  // gradient loop recomputes pairs with any other power.
  const PairLanes denominator = power == 2.0 ? shifted * shifted * shifted : shifted * shifted;
  const PairLanes three_quarters = {0.75, 0.75, 0.75, 0.75};
  const PairLanes one = {1.0, 1.0, 1.0, 1.0};
  const PairLanes scale = __builtin_convertvector(mmff_bytes(rows.is_1_4), PairLanes) != 0.0 ? three_quarters : one;
  const PairLanes slope = -power * kElectrostaticUnit * pair_lanes(rows.charge) / denominator * scale;
  // The electrostatic slope is divided by d here, so both parts can scale the same coordinate
  // difference. A pair at distance 0 gives no usable value, and the gradient loop handles it
  // apart.
  pair_lanes_store(out) = __builtin_convertvector(kinds & kMmffElePart, PairLanes) != 0.0 ? with_vdw + slope / d : with_vdw;
}

MmffPairRows mmff_rows_at(const MmffPairRows& rows, std::size_t t) {
  return {rows.r + t, rows.eps + t, rows.charge + t, rows.kinds + t, rows.power + t, rows.is_1_4 + t};
}

// Compiled once for AVX2 and once for the baseline, with the choice made at run time. The lane
// helpers are forced inline so that their bodies are built with the instruction set of each clone.
[[gnu::target_clones("avx2", "default")]] void mmff_block_energies(std::size_t count, const double* d,
                                                                   const MmffPairRows& rows, double* vdw,
                                                                   double* ele) {
  std::size_t t = 0;
  for (; t + kPairLanes <= count; t += kPairLanes) mmff_lane_energies(d + t, mmff_rows_at(rows, t), vdw + t, ele + t);
  // The remainder still reads and writes a full lane, so `d`, `vdw` and `ele` need room up to the
  // next multiple of the lane width. With 10 pairs, two full lanes cover 8 and this call covers
  // the last 2.
  if (t < count) mmff_lane_energies(d + t, MmffPaddedLane(rows, t, count).rows(), vdw + t, ele + t);
}

// Same lane split as for the energies; `out` receives slopes over d and likewise needs room for a
// whole last lane.
[[gnu::target_clones("avx2", "default")]] void mmff_block_slopes(std::size_t count, const double* d,
                                                                 const MmffPairRows& rows, double* out) {
  std::size_t t = 0;
  for (; t + kPairLanes <= count; t += kPairLanes) mmff_lane_slopes(d + t, mmff_rows_at(rows, t), out + t);
  if (t < count) mmff_lane_slopes(d + t, MmffPaddedLane(rows, t, count).rows(), out + t);
}


}  // namespace

// ---- bond stretching ------------------------------------------------------------

void MmffBondStretchTerms::add(std::uint32_t i, std::uint32_t j, double r0_value, double kb_value) {
  // The four columns grow together, which keeps entry t of each on the same bond. Indices are not
  // checked until evaluation.
  atom1.push_back(i);
  atom2.push_back(j);
  r0.push_back(r0_value);
  kb.push_back(kb_value);
}

std::expected<double, KernelError> MmffBondStretchTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto d = force_field_distance(view, atom1[t], atom2[t]);
    if (!d) return std::unexpected(d.error());
    const double dr = *d - r0[t];
    // A quartic stretch whose last factor is 7/3. With kb = 4 and a bond 0.1 too long the
    // quadratic part is 2.88 and the bracket 0.823, giving about 2.37.
    total += kHalfBondUnit * kb[t] * dr * dr * (1.0 - 2.0 * dr + 2.3333333333333335 * dr * dr);
  }
  return total;
}

std::expected<void, KernelError> MmffBondStretchTerms::gradient(const ForceFieldView& view,
                                                                std::span<double> grad) const {
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto d = force_field_distance(view, atom1[t], atom2[t]);
    if (!d) return std::unexpected(d.error());
    const std::size_t i = atom1[t];
    const std::size_t j = atom2[t];
    // Coincident atoms have no bond direction, and the formula below would divide by zero. A small
    // fixed gradient along (1, 1, 1), opposite on the two atoms, lets a minimiser pull them apart.
    if (*d <= 0.0) {
      const double push = 0.01 * kb[t];
      term_accumulate(grad, i, {push, push, push});
      term_accumulate(grad, j, {-push, -push, -push});
      continue;
    }
    const double dr = *d - r0[t];
    // Derivative of the energy by distance, divided by the distance so that it can scale the raw
    // coordinate difference. The factors 3 and 14/3 come from differentiating the cubic and
    // quartic parts.
    const double g = kBondUnit * kb[t] * dr * (1.0 - 3.0 * dr + 4.666666666666667 * dr * dr) / *d;
    const TermVec delta = term_sub(term_point(view.coordinates, i), term_point(view.coordinates, j));
    term_accumulate(grad, i, term_scale(delta, g));
    term_accumulate(grad, j, term_scale(delta, -g));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffBondStretchTerms::clone() const {
  return std::make_unique<MmffBondStretchTerms>(*this);
}

// ---- angle bending --------------------------------------------------------------

void MmffAngleBendTerms::add(std::uint32_t i, std::uint32_t j, std::uint32_t k, double theta0_value,
                             double ka_value, bool is_linear_term) {
  const std::size_t index = atom1.size();
  // The linear flags are packed 64 to a word, and a new word is needed at terms 0, 64, 128 and so
  // on. Term 70 is bit 6 of word 1. The index must be taken before atom1 grows.
  if (index % 64 == 0) linear.push_back(0);
  if (is_linear_term) linear[index / 64] |= std::uint64_t{1} << (index % 64);
  atom1.push_back(i);
  atom2.push_back(j);
  atom3.push_back(k);
  theta0.push_back(theta0_value);
  ka.push_back(ka_value);
}

// A term beyond the stored words reads as not linear, so a list without flags is evaluated with
// the ordinary bend.
bool MmffAngleBendTerms::is_linear(std::size_t term) const {
  return term / 64 < linear.size() && ((linear[term / 64] >> (term % 64)) & 1U) != 0;
}

std::expected<double, KernelError> MmffAngleBendTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto g = angle_cos(view, atom1[t], atom2[t], atom3[t]);
    if (!g) return std::unexpected(g.error());
    if (is_linear(t)) {
      // A linear centre uses 1 + cos, which is 0 at 180 degrees and stays smooth there, instead of
      // a difference from theta0.
      total += kBondUnit * ka[t] * (1.0 + g->cos);
    } else {
      const double dtheta = std::acos(g->cos) * kTermRadToDeg - theta0[t];
      // The difference is in degrees. With ka = 1 and an angle 10 degrees too wide the quadratic
      // part is 2.19 and the cubic factor 0.930, giving about 2.04.
      total += kAngleEnergyUnit * ka[t] * dtheta * dtheta * (1.0 + kCubicBend * dtheta);
    }
  }
  return total;
}

std::expected<void, KernelError> MmffAngleBendTerms::gradient(const ForceFieldView& view,
                                                              std::span<double> grad) const {
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto g = angle_cos(view, atom1[t], atom2[t], atom3[t]);
    if (!g) return std::unexpected(g.error());
    const double square = 1.0 - g->cos * g->cos;
    // The sine is divided by below and vanishes for a straight or folded angle, so it is held at
    // 1e-8 or more. The first test also turns a slightly negative rounding result into 0.
    const double sin = std::max(square > 0.0 ? std::sqrt(square) : 0.0, 1e-8);
    double de_dtheta = 0.0;
    if (is_linear(t)) {
      // The same floored sine appears here and in the division below, so it cancels and a linear
      // term keeps a steady factor of -kBondUnit * ka.
      de_dtheta = -kBondUnit * ka[t] * sin;
    } else {
      const double dtheta = std::acos(g->cos) * kTermRadToDeg - theta0[t];
      // The derivative is per radian, although dtheta stays in degrees; kAngleGradUnit contains
      // the conversion.
      de_dtheta = kAngleGradUnit * ka[t] * dtheta * (1.0 - 0.0104719755 * dtheta);
    }
    const AngleCosDerivatives dc = angle_cos_derivatives(view, atom1[t], atom2[t], atom3[t], *g);
    // Goes from the angle to its cosine: dtheta/dcos is -1 / sin, which is why the end atoms take
    // the negative factor. The middle atom takes the opposite of their sum, so the term exerts no
    // net force.
    const double factor = de_dtheta / sin;
    term_accumulate(grad, atom1[t], term_scale(dc.di, -factor));
    term_accumulate(grad, atom3[t], term_scale(dc.dk, -factor));
    term_accumulate(grad, atom2[t], term_scale(term_add(dc.di, dc.dk), factor));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffAngleBendTerms::clone() const {
  return std::make_unique<MmffAngleBendTerms>(*this);
}

// ---- stretch-bend -----------------------------------------------------------------

std::expected<double, KernelError> MmffStretchBendTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto g = angle_cos(view, atom1[t], atom2[t], atom3[t]);
    if (!g) return std::unexpected(g.error());
    const double dtheta = std::acos(g->cos) * kTermRadToDeg - theta0[t];
    // Each bond has its own coupling constant to the shared angle. An angle 5 degrees too wide
    // with a first bond 0.1 too long, kba_ijk = 0.2 and the second bond at rest gives 2.512 * 5 *
    // 0.02 = 0.251. The energy can be negative when the deviations have opposite signs.
    total += kAngleGradUnit * dtheta *
             (kba_ijk[t] * (g->r_ij - r0_ij[t]) + kba_kji[t] * (g->r_jk - r0_kj[t]));
  }
  return total;
}

std::expected<void, KernelError> MmffStretchBendTerms::gradient(const ForceFieldView& view,
                                                                std::span<double> grad) const {
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto g = angle_cos(view, atom1[t], atom2[t], atom3[t]);
    if (!g) return std::unexpected(g.error());
    const double dtheta = std::acos(g->cos) * kTermRadToDeg - theta0[t];
    const double sin = std::max(std::sqrt(std::max(0.0, 1.0 - g->cos * g->cos)), 1e-8);
    // The stretch part times 180 / pi, since the angle difference it multiplies is in degrees
    // while the cosine derivatives lead to radians.
    const double s = kTermRadToDeg * (kba_ijk[t] * (g->r_ij - r0_ij[t]) + kba_kji[t] * (g->r_jk - r0_kj[t]));
    const AngleCosDerivatives dc = angle_cos_derivatives(view, atom1[t], atom2[t], atom3[t], *g);
    const double c = kAngleGradUnit;
    // Product rule: the first part changes the angle at fixed lengths, the second changes the bond
    // length along its unit vector at a fixed angle.
    const TermVec on_i =
        term_scale(term_add(term_scale(dc.di, -s / sin), term_scale(dc.ui, kba_ijk[t] * dtheta)), c);
    const TermVec on_k =
        term_scale(term_add(term_scale(dc.dk, -s / sin), term_scale(dc.uk, kba_kji[t] * dtheta)), c);
    // Equals -(on_i + on_k) written out, so the three contributions cancel. A change to either end
    // must be mirrored here.
    const TermVec on_j = term_scale(
        term_sub(term_scale(term_add(dc.di, dc.dk), s / sin),
                 term_scale(term_add(term_scale(dc.ui, kba_ijk[t]), term_scale(dc.uk, kba_kji[t])), dtheta)),
        c);
    term_accumulate(grad, atom1[t], on_i);
    term_accumulate(grad, atom3[t], on_k);
    term_accumulate(grad, atom2[t], on_j);
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffStretchBendTerms::clone() const {
  return std::make_unique<MmffStretchBendTerms>(*this);
}

// ---- out-of-plane bending -----------------------------------------------------------

std::expected<double, KernelError> MmffOopBendTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  const std::span<const double> xyz = view.coordinates;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    const std::array<std::int32_t, 4> atoms{atom1[t], atom2[t], atom3[t], atom4[t]};
    // Runs before the casts to size_t below, which would turn a negative index into a huge one.
    if (auto ok = oop_indices_ok(atoms, xyz.size()); !ok) return std::unexpected(ok.error());
    const TermVec pj = term_point(xyz, static_cast<std::size_t>(atom2[t]));
    const TermVec a = term_unit(term_sub(term_point(xyz, static_cast<std::size_t>(atom1[t])), pj));
    const TermVec c = term_unit(term_sub(term_point(xyz, static_cast<std::size_t>(atom3[t])), pj));
    // Normal of the plane through atoms 1, 2 and 3, with atom 2 as the centre. Its dot product
    // with the unit vector to atom 4 is the sine of the angle between that bond and the plane.
    const TermVec n = term_unit(term_cross(a, c));
    const TermVec d = term_unit(term_sub(term_point(xyz, static_cast<std::size_t>(atom4[t])), pj));
    const double chi = std::asin(term_clamp(term_dot(n, d))) * kTermRadToDeg;
    // Only the square of chi counts, so it does not matter on which side of the plane atom 4 lies.
    // At chi = 10 degrees and koop = 0.1 the term is about 0.219.
    total += kAngleEnergyUnit * koop[t] * chi * chi;
  }
  return total;
}

std::expected<void, KernelError> MmffOopBendTerms::gradient(const ForceFieldView& view,
                                                            std::span<double> grad) const {
  const std::span<const double> xyz = view.coordinates;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    const std::array<std::int32_t, 4> atoms{atom1[t], atom2[t], atom3[t], atom4[t]};
    if (auto ok = oop_indices_ok(atoms, xyz.size()); !ok) return ok;
    // The gradient array is checked apart from the coordinates, as it may be shorter, and before
    // this term writes to it.
    if (auto ok = oop_indices_ok(atoms, grad.size()); !ok) return ok;
    const auto i = static_cast<std::size_t>(atom1[t]);
    const auto j = static_cast<std::size_t>(atom2[t]);
    const auto k = static_cast<std::size_t>(atom3[t]);
    const auto l = static_cast<std::size_t>(atom4[t]);
    const TermVec pj = term_point(xyz, j);
    const TermVec rji = term_sub(term_point(xyz, i), pj);
    const TermVec rjk = term_sub(term_point(xyz, k), pj);
    const TermVec rjl = term_sub(term_point(xyz, l), pj);
    const double len_ji = term_length(rji);
    const double len_jk = term_length(rjk);
    const double len_jl = term_length(rjl);
    // An arm of almost no length has no direction, so the whole term is left out of the gradient.
    if (len_ji < 1e-10 || len_jk < 1e-10 || len_jl < 1e-10) continue;
    const TermVec a = term_scale(rji, 1.0 / len_ji);
    const TermVec c = term_scale(rjk, 1.0 / len_jk);
    const TermVec d = term_scale(rjl, 1.0 / len_jl);
    // The cross product is taken in the reverse order from the energy, which flips the sign of
    // chi. The energy is even in chi and the derivatives below use this same normal, so the two
    // agree.
    const TermVec n = term_unit(term_cross(c, a));
    const double sin_chi = term_clamp(term_dot(n, d));
    const double chi = std::asin(sin_chi) * kTermRadToDeg;
    const double cos_theta = term_clamp(term_dot(a, c));
    // Both sines that end up in denominators are kept off zero: sin2_theta for nearly collinear
    // arms 1 and 3, cos_chi for a fourth atom almost straight above the plane.
    const double sin2_theta = std::max(1e-8, 1.0 - cos_theta * cos_theta);
    const double sin_theta = std::sqrt(sin2_theta);
    const double cos_chi_square = 1.0 - sin_chi * sin_chi;
    const double cos_chi = std::max(cos_chi_square > 0.0 ? std::sqrt(cos_chi_square) : 0.0, 1e-8);
    // Derivative of the quadratic energy per radian of chi; di, dk, dl and dj below are the
    // derivatives of chi by position.
    const double de_dchi = kAngleGradUnit * koop[t] * chi;
    const double q = sin_theta * cos_chi;
    const double s = sin_chi / (sin2_theta * cos_chi);
    // The first part tilts the plane, and the second corrects for the change of its normal's
    // length with the angle between the arms. dk has the same form with the two arms exchanged.
    const TermVec di = term_scale(
        term_sub(term_scale(term_cross(d, c), 1.0 / q), term_scale(term_sub(a, term_scale(c, cos_theta)), s)),
        1.0 / len_ji);
    const TermVec dk = term_scale(
        term_sub(term_scale(term_cross(a, d), 1.0 / q), term_scale(term_sub(c, term_scale(a, cos_theta)), s)),
        1.0 / len_jk);
    const TermVec dl = term_scale(
        term_sub(term_scale(term_cross(c, a), 1.0 / q), term_scale(d, sin_chi / cos_chi)), 1.0 / len_jl);
    // Shifting all four atoms together leaves chi unchanged, so the centre takes the negative sum
    // of the other three.
    const TermVec dj = term_scale(term_add(term_add(di, dk), dl), -1.0);
    term_accumulate(grad, i, term_scale(di, de_dchi));
    term_accumulate(grad, j, term_scale(dj, de_dchi));
    term_accumulate(grad, k, term_scale(dk, de_dchi));
    term_accumulate(grad, l, term_scale(dl, de_dchi));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffOopBendTerms::clone() const {
  return std::make_unique<MmffOopBendTerms>(*this);
}

// ---- torsions -----------------------------------------------------------------------

TorsionGeometry torsion_geometry(std::span<const double> xyz, std::uint32_t i, std::uint32_t j,
                                 std::uint32_t k, std::uint32_t l) {
  // Builds the bond vectors and the unit normals of the planes i-j-k and j-k-l. Indices are not
  // checked here, so callers must do that first. With this choice of directions the cosine is 1
  // when i and l lie on the same side of the bond j-k and -1 when they are opposite.
  TorsionGeometry g;
  const TermVec pi = term_point(xyz, i);
  const TermVec pj = term_point(xyz, j);
  const TermVec pk = term_point(xyz, k);
  const TermVec pl = term_point(xyz, l);
  g.r0 = term_sub(pi, pj);
  g.r1 = term_sub(pk, pj);
  g.r2 = term_sub(pj, pk);
  g.r3 = term_sub(pl, pk);
  const TermVec c0 = term_cross(g.r0, g.r1);
  const TermVec c1 = term_cross(g.r2, g.r3);
  // Floors the lengths because they are divided by here and again in the gradient. For three
  // collinear atoms the normal becomes a zero vector and cos_phi 0.
  g.d0 = std::max(term_length(c0), 1e-5);
  g.d1 = std::max(term_length(c1), 1e-5);
  g.t0 = term_scale(c0, 1.0 / g.d0);
  g.t1 = term_scale(c1, 1.0 / g.d1);
  g.cos_phi = term_clamp(term_dot(g.t0, g.t1));
  return g;
}

std::expected<double, KernelError> MmffTorsionTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  const std::span<const double> xyz = view.coordinates;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    const std::array<std::uint32_t, 4> atoms{atom1[t], atom2[t], atom3[t], atom4[t]};
    if (auto ok = torsion_indices_ok(atoms, xyz.size()); !ok) return std::unexpected(ok.error());
    const TermVec pj = term_point(xyz, atom2[t]);
    const TermVec pk = term_point(xyz, atom3[t]);
    const TermVec t0 = term_cross(term_sub(term_point(xyz, atom1[t]), pj), term_sub(pk, pj));
    const TermVec t1 = term_cross(term_sub(pj, pk), term_sub(term_point(xyz, atom4[t]), pk));
    const double l0 = term_length(t0);
    const double l1 = term_length(t1);
    // When three of the atoms are collinear the dihedral is undefined, and a cosine of 0 stands in
    // for the division by zero.
    const double cos_phi = (l0 < 1e-10 || l1 < 1e-10) ? 0.0 : term_clamp(term_dot(t0, t1) / (l0 * l1));
    // Multiple-angle identities give cos 2phi and cos 3phi without computing phi. At 60 degrees
    // the cosine is 0.5, cos2 is -0.5 and cos3 is -1, so the energy is 0.75 * (v1 + v2). At 180
    // degrees all three brackets are 0.
    const double cos2 = 2.0 * cos_phi * cos_phi - 1.0;
    const double cos3 = (2.0 * cos2 - 1.0) * cos_phi;
    total += 0.5 * (v1[t] * (1.0 + cos_phi) + v2[t] * (1.0 - cos2) + v3[t] * (1.0 + cos3));
  }
  return total;
}

std::expected<void, KernelError> MmffTorsionTerms::gradient(const ForceFieldView& view,
                                                            std::span<double> grad) const {
  const std::span<const double> xyz = view.coordinates;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    const std::array<std::uint32_t, 4> atoms{atom1[t], atom2[t], atom3[t], atom4[t]};
    // Both arrays are checked before torsion_geometry reads the coordinates and before anything is
    // added for this term.
    if (auto ok = torsion_indices_ok(atoms, grad.size()); !ok) return ok;
    if (auto ok = torsion_indices_ok(atoms, xyz.size()); !ok) return ok;
    const TorsionGeometry g = torsion_geometry(xyz, atom1[t], atom2[t], atom3[t], atom4[t]);
    const double square = 1.0 - g.cos_phi * g.cos_phi;
    const double sin_phi = square > 0.0 ? std::sqrt(square) : 0.0;
    // sin 3phi from sin phi. Together with 4 * sin * cos for twice sin 2phi, it makes every part
    // of the derivative contain sin phi.
    const double sin3 = sin_phi * (3.0 - 4.0 * sin_phi * sin_phi);
    const double de_dphi =
        0.5 * (-v1[t] * sin_phi + 4.0 * v2[t] * sin_phi * g.cos_phi - 3.0 * v3[t] * sin3);
    // Converts dE/dphi to a derivative by cos phi, which means dividing by -sin phi. Near 0 and
    // 180 degrees the sine vanishes, but so does de_dphi; dividing by the cosine, then close to 1
    // or -1, keeps the result finite and near zero.
    const double sin_term = sin_phi < 1e-10 ? -de_dphi / g.cos_phi : -de_dphi / sin_phi;
    // Derivatives of the cosine by the two unnormalised plane normals. The cross products below
    // carry them over to the four positions, and the contributions sum to zero over the atoms.
    const TermVec dcos0 = term_scale(term_sub(g.t1, term_scale(g.t0, g.cos_phi)), 1.0 / g.d0);
    const TermVec dcos1 = term_scale(term_sub(g.t0, term_scale(g.t1, g.cos_phi)), 1.0 / g.d1);
    term_accumulate(grad, atom1[t], term_scale(term_cross(g.r1, dcos0), sin_term));
    term_accumulate(grad, atom2[t],
                    term_scale(term_add(term_cross(term_sub(g.r0, g.r1), dcos0), term_cross(g.r3, dcos1)),
                               sin_term));
    term_accumulate(grad, atom3[t],
                    term_scale(term_add(term_cross(dcos0, g.r0), term_cross(term_sub(g.r2, g.r3), dcos1)),
                               sin_term));
    term_accumulate(grad, atom4[t], term_scale(term_cross(dcos1, g.r2), sin_term));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffTorsionTerms::clone() const {
  return std::make_unique<MmffTorsionTerms>(*this);
}

// ---- non-bonded pairs -----------------------------------------------------------------

bool MmffNonbondedTerms::unchecked(const ForceFieldView& view, std::size_t grad_size) const {
  // Decides once whether the block loops may run without per-pair checks. All other columns must
  // be as long as atom1, since the blocks read them through raw pointers.
  const std::size_t count = atom1.size();
  if (atom2.size() != count || kinds.size() != count || r_star.size() != count ||
      epsilon.size() != count || charge_term.size() != count || is_1_4.size() != count ||
      dielectric_power.size() != count) {
    return false;
  }
  // The largest point in either index column stands for all pairs, so one comparison replaces a
  // bounds check on each.
  return force_field_pairs_unchecked(view, pair_block_largest_point(atom1.data(), atom2.data(), count), grad_size);
}

namespace {

// The distances of the `count` pairs from `begin` into `distances`, and
// their parameter rows.
MmffPairRows block_rows(const MmffNonbondedTerms& terms, const ForceFieldView& view,
                        std::size_t begin, std::size_t count, PairDistances& distances) {
  // The lambdas shift the block-local pair number by `begin`, and the returned pointers are
  // shifted alike, so entry k means the same pair in the distances and in the rows. The pointers
  // refer to the columns of `terms`.
  pair_block_distances(
      view, count, [&](std::size_t k) { return terms.atom1[begin + k]; },
      [&](std::size_t k) { return terms.atom2[begin + k]; }, distances);
  return {terms.r_star.data() + begin,      terms.epsilon.data() + begin,
          terms.charge_term.data() + begin, terms.kinds.data() + begin,
          terms.dielectric_power.data() + begin, terms.is_1_4.data() + begin};
}

}  // namespace

std::expected<double, KernelError> MmffNonbondedTerms::energy(const ForceFieldView& view) const {
  // An energy writes no gradient, so the coordinate length is passed in place of a gradient
  // length.
  if (!unchecked(view, view.coordinates.size())) return energy_checked(view);
  PairDistances distances;
  double vdw[kPairBlock];
  double ele[kPairBlock];
  double total = 0.0;
  for (std::size_t begin = 0; begin < atom1.size(); begin += kPairBlock) {
    const std::size_t count = std::min(kPairBlock, atom1.size() - begin);
    const MmffPairRows rows = block_rows(*this, view, begin, count, distances);
    mmff_block_energies(count, distances.d, rows, vdw, ele);
    for (std::size_t k = 0; k < count; ++k) {
      // The cutoff is applied after the lanes have run, because a block is computed whole. A pair
      // exactly at the cutoff still counts.
      if (distances.d[k] > cutoff) continue;
      // A pair may carry either part or both, so the two bits are tested independently. Adding the
      // parts one by one in pair order keeps the rounding the same as in the checked loop.
      if ((kinds[begin + k] & kMmffVdwPart) != 0) total += vdw[k];
      if ((kinds[begin + k] & kMmffElePart) != 0) total += ele[k];
    }
  }
  return total;
}

std::expected<void, KernelError> MmffNonbondedTerms::gradient(const ForceFieldView& view,
                                                              std::span<double> grad) const {
  // Here the real gradient length is passed, because the loop below writes without checking.
  if (!unchecked(view, grad.size())) return gradient_checked(view, grad);
  PairDistances distances;
  double slopes[kPairBlock];
  for (std::size_t begin = 0; begin < atom1.size(); begin += kPairBlock) {
    const std::size_t count = std::min(kPairBlock, atom1.size() - begin);
    const MmffPairRows rows = block_rows(*this, view, begin, count, distances);
    mmff_block_slopes(count, distances.d, rows, slopes);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t t = begin + k;
      const std::size_t i = atom1[t];
      const std::size_t j = atom2[t];
      if (distances.d[k] > cutoff) continue;
      // The slope of this pair was formed with a division by zero and must not be used. Instead
      // each active part adds a fixed push along (1, 1, 1): with r_star = 3.5 and both parts it is
      // 0.035 + 0.02 = 0.055.
      if (distances.d[k] <= 0.0) {
        double push = 0.0;
        if ((kinds[t] & kMmffVdwPart) != 0) push += 0.01 * r_star[t];
        if ((kinds[t] & kMmffElePart) != 0) push += 0.02;
        term_accumulate(grad, i, {push, push, push});
        term_accumulate(grad, j, {-push, -push, -push});
        continue;
      }
      // Already divided by the distance, so it multiplies the raw coordinate difference.
      double g = slopes[k];
      if ((kinds[t] & kMmffElePart) != 0 && dielectric_power[t] != 1 && dielectric_power[t] != 2) {
        // The lanes know the two dielectric models only.
        g = 0.0;
        if ((kinds[t] & kMmffVdwPart) != 0) g += vdw_slope(distances.d[k], r_star[t], epsilon[t]);
        g += ele_slope(distances.d[k], charge_term[t], dielectric_power[t], is_1_4[t]) / distances.d[k];
      }
      const TermVec delta = term_sub(term_point(view.coordinates, i), term_point(view.coordinates, j));
      term_accumulate(grad, i, term_scale(delta, g));
      term_accumulate(grad, j, term_scale(delta, -g));
    }
  }
  return {};
}

std::expected<double, KernelError> MmffNonbondedTerms::energy_checked(const ForceFieldView& view) const {
  // The pair-by-pair path for input that failed the up-front test. It validates each distance as
  // it goes and stops at the first error.
  double total = 0.0;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto d = force_field_distance(view, atom1[t], atom2[t]);
    if (!d) return std::unexpected(d.error());
    if (*d > cutoff) continue;
    if ((kinds[t] & kMmffVdwPart) != 0) total += vdw_energy(*d, r_star[t], epsilon[t]);
    if ((kinds[t] & kMmffElePart) != 0) {
      total += ele_energy(*d, charge_term[t], dielectric_power[t], is_1_4[t]);
    }
  }
  return total;
}

std::expected<void, KernelError> MmffNonbondedTerms::gradient_checked(const ForceFieldView& view,
                                                                      std::span<double> grad) const {
  // The shorter of the two arrays sets the limit, because each pair reads coordinates and writes
  // gradient at the same offsets.
  const std::size_t room = std::min(view.coordinates.size(), grad.size());
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto d = force_field_distance(view, atom1[t], atom2[t]);
    if (!d) return std::unexpected(d.error());
    const std::size_t i = atom1[t];
    const std::size_t j = atom2[t];
    // Comes before the cutoff test, so a bad index is reported even for a pair that would have
    // been skipped.
    if (3 * i + 2 >= room || 3 * j + 2 >= room) return std::unexpected(KernelError::BadIndex{});
    if (*d > cutoff) continue;
    if (*d <= 0.0) {
      double push = 0.0;
      if ((kinds[t] & kMmffVdwPart) != 0) push += 0.01 * r_star[t];
      if ((kinds[t] & kMmffElePart) != 0) push += 0.02;
      term_accumulate(grad, i, {push, push, push});
      term_accumulate(grad, j, {-push, -push, -push});
      continue;
    }
    double g = 0.0;
    if ((kinds[t] & kMmffVdwPart) != 0) g += vdw_slope(*d, r_star[t], epsilon[t]);
    if ((kinds[t] & kMmffElePart) != 0) {
      // ele_slope is a plain derivative and still needs the division by d, while vdw_slope already
      // contains it.
      g += ele_slope(*d, charge_term[t], dielectric_power[t], is_1_4[t]) / *d;
    }
    const TermVec delta = term_sub(term_point(view.coordinates, i), term_point(view.coordinates, j));
    term_accumulate(grad, i, term_scale(delta, g));
    term_accumulate(grad, j, term_scale(delta, -g));
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffNonbondedTerms::clone() const {
  return std::make_unique<MmffNonbondedTerms>(*this);
}

std::expected<double, KernelError> MmffElectrostaticTerms::energy(const ForceFieldView& view) const {
  // These stand-alone charge pairs have no cutoff and no kind bits: every listed pair contributes.
  double total = 0.0;
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto d = force_field_distance(view, atom1[t], atom2[t]);
    if (!d) return std::unexpected(d.error());
    total += ele_energy(*d, charge_term[t], dielectric_power[t], is_1_4[t]);
  }
  return total;
}

std::expected<void, KernelError> MmffElectrostaticTerms::gradient(const ForceFieldView& view,
                                                                  std::span<double> grad) const {
  for (std::size_t t = 0; t < atom1.size(); ++t) {
    auto d = force_field_distance(view, atom1[t], atom2[t]);
    if (!d) return std::unexpected(d.error());
    // Atoms are spaced by the view's dimension here, not by a fixed 3, while only the first three
    // components are used. With dimension 4, atom 2 starts at element 8 and its fourth component
    // gets no gradient.
    const std::size_t m = view.dimension;
    const std::size_t i = atom1[t];
    const std::size_t j = atom2[t];
    // Same fixed push as the electrostatic part of the non-bonded terms, needed because the
    // direction below is divided by the distance.
    if (*d <= 0.0) {
      for (std::size_t c = 0; c < 3; ++c) {
        grad[m * i + c] += 0.02;
        grad[m * j + c] -= 0.02;
      }
      continue;
    }
    const double g = ele_slope(*d, charge_term[t], dielectric_power[t], is_1_4[t]);
    for (std::size_t c = 0; c < 3; ++c) {
      const double amount = g * (view.coordinates[m * i + c] - view.coordinates[m * j + c]) / *d;
      grad[m * i + c] += amount;
      grad[m * j + c] -= amount;
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> MmffElectrostaticTerms::clone() const {
  return std::make_unique<MmffElectrostaticTerms>(*this);
}

// Checks both indices before appending anything, so a refused pair leaves the columns untouched
// and equally long.
std::expected<void, KernelError> electrostatic_terms_add_pair(MmffElectrostaticTerms& terms,
                                                              std::uint32_t num_points,
                                                              std::uint32_t i, std::uint32_t j,
                                                              double charge_term) {
  if (i >= num_points) return std::unexpected(KernelError::BondIndexOutOfRange{BondArgument::First, i, num_points});
  if (j >= num_points) return std::unexpected(KernelError::BondIndexOutOfRange{BondArgument::Second, j, num_points});
  terms.atom1.push_back(i);
  terms.atom2.push_back(j);
  terms.charge_term.push_back(charge_term);
  // Added pairs count as ordinary ones: full strength without the 0.75 of 1-4 pairs, and a
  // dielectric power of 1.
  terms.is_1_4.push_back(0);
  terms.dielectric_power.push_back(1);
  return {};
}

}  // namespace tarvex::forcefield
