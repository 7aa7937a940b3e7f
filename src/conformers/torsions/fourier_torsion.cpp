/*
 * Evaluates six-term cosine torsion potentials over sets of four points and adds them to a force
 * field. The builder turns torsion parameters into one contribution holding at most one term per
 * central bond. That contribution later checks its inputs, then sums energies or accumulates
 * gradients over its terms. Both paths work from the cosine of the dihedral, found from the two
 * plane normals, so no angle is ever computed and the sign of the dihedral has no effect.
 */
#include "conformers/torsions/fourier_torsion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "conformers/distance_geometry/dg_vector.hpp"

namespace tarvex::conformers {

using forcefield::ForceFieldView;
using forcefield::KernelError;

namespace {

// Smallest usable length of a plane normal, which shrinks to zero when three consecutive points
// are collinear or coincide. The gradient also uses it as the limit below which sin phi counts as
// zero.
constexpr double kFourierDegenerate = 1e-10;

dgvec::Vec3 fourier_point(const double* p) { return {p[0], p[1], p[2]}; }

// cos k phi for k = 1..6 from c = cos phi.
std::array<double, 6> fourier_cosines(double c) {
  // Multiple-angle polynomials avoid acos and six cosine calls. For c = 0.5 (60 degrees) they give
  // 0.5, -0.5, -1, -0.5, 0.5, 1.
  const double c2 = c * c;
  const double c3 = c2 * c;
  const double c4 = c2 * c2;
  return {c,
          2.0 * c2 - 1.0,
          4.0 * c3 - 3.0 * c,
          8.0 * c4 - 8.0 * c2 + 1.0,
          16.0 * c4 * c - 20.0 * c3 + 5.0 * c,
          32.0 * c4 * c2 - 48.0 * c4 + 18.0 * c2 - 1.0};
}

// Energy calls pass a null `grad`, which turns off the gradient checks. Sizes count doubles, three
// per point, and larger buffers than needed are accepted.
std::expected<void, KernelError> fourier_preconditions(bool has_owner, std::uint64_t num_points,
                                                       const ForceFieldView& view,
                                                       const std::span<double>* grad) {
  if (!has_owner) return std::unexpected(KernelError::NotInitialized{});
  if (view.coordinates.empty() || (grad != nullptr && grad->empty())) {
    return std::unexpected(KernelError::NoPoints{});
  }
  const std::uint64_t needed = 3 * num_points;
  if (view.coordinates.size() < needed || (grad != nullptr && grad->size() < needed)) {
    // With 5 points and 12 coordinates this reports 5 and 12. If both buffers are short, the
    // gradient's size is the one reported.
    return std::unexpected(KernelError::PositionCountMismatch{
        static_cast<std::uint32_t>(num_points),
        grad != nullptr && grad->size() < needed ? grad->size() : view.coordinates.size()});
  }
  return {};
}

// Division rounds down, so a trailing partial point is not addressable: 14 doubles make 4 points
// and index 4 is refused.
bool fourier_term_usable(const CrystalTorsionTerm& term, std::size_t size) {
  const std::size_t points = size / 3;
  return term.idx1 < points &&
         term.idx2 < points && term.idx3 < points && term.idx4 < points;
}

}  // namespace

double crystal_torsion_energy(const CrystalTorsionTerm& term, const double* p1, const double* p2,
                              const double* p3, const double* p4) {
  const dgvec::Vec3 q2 = fourier_point(p2);
  const dgvec::Vec3 q3 = fourier_point(p3);
  const dgvec::Vec3 t1 = dgvec::cross(dgvec::sub(fourier_point(p1), q2), dgvec::sub(q3, q2));
  const dgvec::Vec3 t2 = dgvec::cross(dgvec::sub(q2, q3), dgvec::sub(fourier_point(p4), q3));
  const double d1 = dgvec::length(t1);
  const double d2 = dgvec::length(t2);
  double c = 0.0;
  // Without a defined plane c stays 0, giving a finite constant energy that agrees with the
  // gradient skipping such a term.
  if (d1 >= kFourierDegenerate && d2 >= kFourierDegenerate) {
    // Rounding can push the quotient slightly past 1 in magnitude, outside the range of a cosine.
    c = std::clamp(dgvec::dot(t1, t2) / (d1 * d2), -1.0, 1.0);
  }
  const std::array<double, 6> cosines = fourier_cosines(c);
  double energy = 0.0;
  for (std::size_t k = 0; k < 6; ++k) {
    // A term lies between 0 and twice its constant when the sign is 1 or -1. With k = 2
    // (threefold), sign 1 and constant V, phi = 0 gives 2V and phi = 60 degrees gives 0.
    energy += term.force_constants[k] * (1.0 + term.signs[k] * cosines[k]);
  }
  return energy;
}

std::expected<double, KernelError> CrystalTorsionContribution::energy(
    const ForceFieldView& view) const {
  if (auto ok = fourier_preconditions(has_owner, num_points, view, nullptr); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const double* x = view.coordinates.data();
  double total = 0.0;
  for (const CrystalTorsionTerm& term : terms) {
    if (!fourier_term_usable(term, view.coordinates.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    total += crystal_torsion_energy(term, x + 3 * term.idx1, x + 3 * term.idx2, x + 3 * term.idx3,
                                    x + 3 * term.idx4);
  }
  return total;
}

// Adds to `grad` without clearing it, so contributions can share one buffer. A bad index stops the
// loop with the shares of earlier terms already added.
std::expected<void, KernelError> CrystalTorsionContribution::gradient(const ForceFieldView& view,
                                                                      std::span<double> grad) const {
  if (auto ok = fourier_preconditions(has_owner, num_points, view, &grad); !ok) return ok;
  const double* x = view.coordinates.data();
  for (const CrystalTorsionTerm& term : terms) {
    if (!fourier_term_usable(term, view.coordinates.size()) ||
        !fourier_term_usable(term, grad.size())) {
      return std::unexpected(KernelError::BadIndex{});
    }
    const dgvec::Vec3 p2 = fourier_point(x + 3 * term.idx2);
    const dgvec::Vec3 p3 = fourier_point(x + 3 * term.idx3);
    const dgvec::Vec3 r1 = dgvec::sub(fourier_point(x + 3 * term.idx1), p2);
    const dgvec::Vec3 r2 = dgvec::sub(p3, p2);
    const dgvec::Vec3 r3 = dgvec::sub(p2, p3);
    const dgvec::Vec3 r4 = dgvec::sub(fourier_point(x + 3 * term.idx4), p3);
    const dgvec::Vec3 t1 = dgvec::cross(r1, r2);
    const dgvec::Vec3 t2 = dgvec::cross(r3, r4);
    const double d1 = dgvec::length(t1);
    const double d2 = dgvec::length(t2);
    // Skipped before the divisions below, which would otherwise be by zero or nearly so.
    if (d1 < kFourierDegenerate || d2 < kFourierDegenerate) continue;
    const dgvec::Vec3 u1 = dgvec::scale(t1, 1.0 / d1);
    const dgvec::Vec3 u2 = dgvec::scale(t2, 1.0 / d2);
    const double c = std::clamp(dgvec::dot(u1, u2), -1.0, 1.0);
    const double sin_sq = 1.0 - c * c;
    const double sin_phi = sin_sq > 0.0 ? std::sqrt(sin_sq) : 0.0;
    // sin phi U_k = sin k phi, with U_k the Chebyshev polynomials of the
    // second kind.
    const double c2 = c * c;
    const std::array<double, 6> u = {1.0,
                                     2.0 * c,
                                     4.0 * c2 - 1.0,
                                     8.0 * c2 * c - 4.0 * c,
                                     16.0 * c2 * c2 - 12.0 * c2 + 1.0,
                                     32.0 * c2 * c2 * c - 32.0 * c2 * c + 6.0 * c};
    // dE/dphi is the sum of -(k+1) V s sin((k+1) phi). At c = 0 the table `u` is 1, 0, -1, 0, 1,
    // 0, matching the sines of 90, 180, 270 degrees and so on.
    double de_dphi = 0.0;
    for (std::size_t k = 0; k < 6; ++k) {
      de_dphi -= static_cast<double>(k + 1) * term.force_constants[k] * term.signs[k] * sin_phi * u[k];
    }
    // `f` is dE/dcos phi. For a planar torsion sin phi vanishes, so the divisor becomes c, close
    // to 1 or -1. The numerator carries a factor sin phi, which leaves a force near zero instead
    // of 0/0.
    const double f = sin_phi < kFourierDegenerate ? -de_dphi / c : -de_dphi / sin_phi;
    // Through the cross products: dc/dt1 = (u2 - c u1)/d1, dc/dt2 likewise.
    const dgvec::Vec3 a = dgvec::scale(dgvec::sub(u2, dgvec::scale(u1, c)), 1.0 / d1);
    const dgvec::Vec3 b = dgvec::scale(dgvec::sub(u1, dgvec::scale(u2, c)), 1.0 / d2);
    // Each entry is the derivative of cos phi by one point. The two inner points enter both
    // normals and so have two parts. The four vectors sum to zero, so a term exerts no net force.
    const std::array<std::pair<std::uint64_t, dgvec::Vec3>, 4> moves = {{
        {term.idx1, dgvec::cross(r2, a)},
        {term.idx2, dgvec::add(dgvec::cross(a, dgvec::sub(r2, r1)), dgvec::cross(r4, b))},
        {term.idx3, dgvec::add(dgvec::cross(a, r1), dgvec::cross(b, dgvec::sub(r4, r3)))},
        {term.idx4, dgvec::cross(b, r3)},
    }};
    for (const auto& [point, direction] : moves) {
      for (std::size_t d = 0; d < 3; ++d) grad[3 * point + d] += f * direction[d];
    }
  }
  return {};
}

std::unique_ptr<forcefield::ForceFieldContribution> CrystalTorsionContribution::clone() const {
  return std::make_unique<CrystalTorsionContribution>(*this);
}

// The first torsion listed for a central bond wins. An error leaves `field` unchanged, though
// `pair_marks` may already be partly set.
std::expected<void, DistanceGeometryError> add_crystal_torsion_terms(
    forcefield::ForceField& field, const EtkdgDetails& details, std::span<std::uint8_t> pair_marks,
    std::uint64_t n) {
  const auto& torsion_atoms = details.exp_torsion_atoms;
  const auto& torsion_angles = details.exp_torsion_angles;
  const std::uint64_t positions = field.points.size();
  // Keyed by lower * n + higher, so both directions of a bond share a slot: with n = 10, bonds 3-7
  // and 7-3 both give 37.
  std::vector<bool> used_bonds(n * n, false);
  auto contribution = std::make_unique<CrystalTorsionContribution>();
  contribution->has_owner = true;
  contribution->num_points = positions;
  // Entries beyond the shorter list are ignored.
  const std::size_t count = std::min(torsion_atoms.size(), torsion_angles.size());
  for (std::size_t t = 0; t < count; ++t) {
    const std::array<std::int32_t, 4>& atoms = torsion_atoms[t];
    // A negative index reads as a huge unsigned one and fails the range test.
    const std::array<std::uint64_t, 4> idx = {
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(atoms[0])),
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(atoms[1])),
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(atoms[2])),
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(atoms[3]))};
    constexpr std::array<std::string_view, 4> kRangeTexts = {
        "assertion failed: idx1 < positions_len", "assertion failed: idx2 < positions_len",
        "assertion failed: idx3 < positions_len", "assertion failed: idx4 < positions_len"};
    for (std::size_t k = 0; k < 4; ++k) {
      // The test against `n` keeps the bond and pair keys within an n by n table.
      if (idx[k] >= positions || idx[k] >= n) {
        return std::unexpected(DistanceGeometryError::Message{kRangeTexts[k]});
      }
    }
    const std::uint64_t bond_lo = std::min(idx[1], idx[2]);
    const std::uint64_t bond_hi = std::max(idx[1], idx[2]);
    // Comes before the repeated-atom test, so a later torsion on a used bond is skipped even if
    // its atoms repeat.
    if (used_bonds[bond_lo * n + bond_hi]) continue;
    for (std::size_t p = 0; p < 4; ++p) {
      for (std::size_t q = p + 1; q < 4; ++q) {
        if (idx[p] == idx[q]) return std::unexpected(DistanceGeometryError::Message{"degenerate points"});
      }
    }
    const auto& [signs, constants] = torsion_angles[t];
    const std::uint64_t end_lo = std::min(idx[0], idx[3]);
    const std::uint64_t end_hi = std::max(idx[0], idx[3]);
    // Marks the torsion's two end atoms, lower index first. A span too short for the key, even an
    // empty one, is left alone.
    if (end_lo * n + end_hi < pair_marks.size()) pair_marks[end_lo * n + end_hi] = 1;
    contribution->terms.push_back(CrystalTorsionTerm{.force_constants = constants,
                                                     .signs = signs,
                                                     .idx1 = idx[0],
                                                     .idx2 = idx[1],
                                                     .idx3 = idx[2],
                                                     .idx4 = idx[3]});
    used_bonds[bond_lo * n + bond_hi] = true;
  }
  // With no terms the force field gains no contribution.
  if (!contribution->terms.empty()) field.contributions.push_back(std::move(contribution));
  return {};
}

}  // namespace tarvex::conformers
