/*
 * Accept-or-reject tests on embedded coordinates. Points are copied through a bounds-checked read
 * into three-component vectors, and the verdicts come from cross products, dot products and
 * lengths. The loops stop at the first error or failed test, so the order of the inputs decides
 * which outcome is reported. Both chiral tests rely on center_in_volume, each with its own
 * tolerance, and only final_chiral_checks touches the failure tracker.
 */
#include "conformers/distance_geometry/geometry_checks.hpp"

#include <cmath>
#include <numbers>
#include <set>

#include "conformers/distance_geometry/dg_vector.hpp"

namespace tarvex::conformers {

namespace {

using errors::EmbeddingError;
using dgvec::Vec3;

constexpr double kCheckZeroLength = 1e-16;

std::expected<Vec3, EmbeddingError> check_point3(EmbedPoints points, std::uint64_t point_count,
                                                 std::uint64_t index) {
  // Tested against the caller's count and the real size of the span, so a count that is too large
  // cannot lead to a read past the end.
  if (index >= point_count || index >= points.size()) {
    return std::unexpected(EmbeddingError::Input{"point index out of range"});
  }
  const std::span<double> point = points[index];
  if (point.size() < 3) return std::unexpected(EmbeddingError::Input{"point dimension less than three"});
  return Vec3{point[0], point[1], point[2]};
}

std::expected<Vec3, EmbeddingError> check_unit(const Vec3& v) {
  const double length = dgvec::length(v);
  // A NaN length is not below the limit, so it raises no error here and the NaN travels on to the
  // caller's comparison.
  if (length < kCheckZeroLength) {
    return std::unexpected(EmbeddingError::Input{"Cannot normalize a zero length vector"});
  }
  return dgvec::scale(v, 1.0 / length);
}

// Whether p lies on the same side of the plane (v1, v2, v3) as v4; a point
// too close to the plane (or a flat face) counts as not on the same side.
bool check_same_side(const Vec3& v1, const Vec3& v2, const Vec3& v3, const Vec3& v4,
                     const Vec3& p, double tolerance) {
  // The normal's length is twice the face's area, so d1 and d2 are distances from the plane scaled
  // by that area, and the tolerance applies to the scaled values. For v1 at the origin, v2 =
  // (1,0,0) and v3 = (0,1,0) the normal is (0,0,1); a p at height 0.25 gives d2 = 0.25, which
  // fails a tolerance of 0.3 but not one of 0.1.
  const Vec3 normal = dgvec::cross(dgvec::sub(v2, v1), dgvec::sub(v3, v1));
  const double d1 = dgvec::dot(normal, dgvec::sub(v4, v1));
  const double d2 = dgvec::dot(normal, dgvec::sub(p, v1));
  if (std::abs(d1) < tolerance || std::abs(d2) < tolerance) return false;
  return (d1 < 0.0) == (d2 < 0.0);
}

// A volume on the wrong side of a bound, or short of it by more than 20%.
bool check_volume_fails(double volume, double lower, double upper) {
  // With a lower bound of 5, a volume of 4.5 passes (ratio 0.9), while 3.9 (ratio 0.78) and -1
  // fail. Only the bound nearer zero is tested: a volume far beyond the other one passes, and
  // bounds that enclose zero reject nothing.
  if (lower > 0.0 && volume < lower && (std::signbit(volume) || volume / lower < 0.8)) return true;
  // Mirror image for negative bounds: with an upper bound of -5, -4.5 passes, while -3.9 and 2
  // fail.
  return upper < 0.0 && volume > upper && (!std::signbit(volume) || volume / upper < 0.8);
}

}  // namespace

std::expected<bool, EmbeddingError> center_in_volume(EmbedPoints points, std::uint64_t point_count,
                                                     const ChiralSet& set, double tolerance) {
  std::array<Vec3, 5> p;
  const std::array<std::uint64_t, 5> indices = {set.centre, set.idx1, set.idx2, set.idx3, set.idx4};
  // All five points are read before any face is tested, so a bad index is an error even where the
  // first face would already have said no.
  for (std::size_t k = 0; k < 5; ++k) {
    auto point = check_point3(points, point_count, indices[k]);
    if (!point) return std::unexpected(std::move(point.error()));
    p[k] = *point;
  }
  const Vec3& c = p[0];
  // Each neighbour in turn serves as the reference for the face formed by the other three. The set
  // needs four real neighbours: if idx4 repeats the centre, the centre is a corner and lies on
  // three of the faces, so the answer is false for any positive tolerance.
  return check_same_side(p[1], p[2], p[3], p[4], c, tolerance) &&
         check_same_side(p[2], p[3], p[4], p[1], c, tolerance) &&
         check_same_side(p[3], p[4], p[1], p[2], c, tolerance) &&
         check_same_side(p[4], p[1], p[2], p[3], c, tolerance);
}

std::expected<bool, EmbeddingError> check_tetrahedral_centers(
    EmbedPoints points, std::uint64_t point_count,
    std::span<const std::shared_ptr<const ChiralSet>> centres) {
  for (const auto& set : centres) {
    if (set == nullptr) continue;
    auto centre = check_point3(points, point_count, set->centre);
    if (!centre) return std::unexpected(std::move(centre.error()));
    std::array<Vec3, 4> u;
    const std::array<std::uint64_t, 4> neighbours = {set->idx1, set->idx2, set->idx3, set->idx4};
    for (std::size_t k = 0; k < 4; ++k) {
      auto neighbour = check_point3(points, point_count, neighbours[k]);
      if (!neighbour) return std::unexpected(std::move(neighbour.error()));
      // Unit vectors make the products below independent of bond lengths. A neighbour that
      // coincides with the centre ends in the zero-length error, so a set whose idx4 repeats the
      // centre must not be passed in.
      auto direction = check_unit(dgvec::sub(*centre, *neighbour));
      if (!direction) return std::unexpected(std::move(direction.error()));
      u[k] = *direction;
    }
    // Centres in more than one small ring are strained and get more room.
    const double threshold = (set->flags & 1u) != 0 ? 0.125 : 0.5;
    const Vec3 u12 = dgvec::cross(u[0], u[1]);
    const Vec3 u13 = dgvec::cross(u[0], u[2]);
    const Vec3 u23 = dgvec::cross(u[1], u[2]);
    // One product for each choice of three directions out of four. An ideal tetrahedron gives
    // about 0.77 for each, and three directions in one plane give 0.
    for (double product : {dgvec::dot(u[2], u12), dgvec::dot(u[3], u12), dgvec::dot(u[3], u13),
                           dgvec::dot(u[3], u23)}) {
      // "At least the threshold", so a NaN product (a non-finite point) fails.
      if (!(std::abs(product) >= threshold)) return false;
    }
    // The products ignore on which side the neighbours sit. Directions along x, y, z and (1,1,1)
    // give 1 and three times 0.577, which all pass 0.5, yet the centre lies outside its
    // neighbours; only this test catches that.
    auto inside = center_in_volume(points, point_count, *set, 0.3);
    if (!inside) return std::unexpected(std::move(inside.error()));
    if (!*inside) return false;
  }
  return true;
}

std::expected<bool, EmbeddingError> check_linear_double_bonds(
    EmbedPoints points, std::uint64_t point_count,
    std::optional<std::span<const LinearTriple>> triples) {
  if (!triples) return true;
  for (const LinearTriple& triple : *triples) {
    auto a = check_point3(points, point_count, triple.atoms[0]);
    if (!a) return std::unexpected(std::move(a.error()));
    auto b = check_point3(points, point_count, triple.atoms[1]);
    if (!b) return std::unexpected(std::move(b.error()));
    auto c = check_point3(points, point_count, triple.atoms[2]);
    if (!c) return std::unexpected(std::move(c.error()));
    auto x = check_unit(dgvec::sub(*b, *a));
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = check_unit(dgvec::sub(*b, *c));
    if (!y) return std::unexpected(std::move(y.error()));
    // Both vectors end at the middle atom, so the dot product is the cosine of its angle. 180
    // degrees gives -1 + 1 = 0 and is rejected; 120 degrees gives 0.5 and passes.
    if (dgvec::dot(*x, *y) + 1.0 < 0.001) return false;
  }
  return true;
}

std::expected<double, DistanceGeometryError> chiral_volume(std::uint64_t idx1, std::uint64_t idx2,
                                                           std::uint64_t idx3, std::uint64_t idx4,
                                                           EmbedPoints points,
                                                           std::uint64_t point_count) {
  std::array<Vec3, 4> p;
  const std::array<std::uint64_t, 4> indices = {idx1, idx2, idx3, idx4};
  for (std::size_t k = 0; k < 4; ++k) {
    if (indices[k] >= point_count || indices[k] >= points.size()) {
      return std::unexpected(DistanceGeometryError::Message{"chiral point index out of range"});
    }
    const std::span<double> point = points[indices[k]];
    if (point.size() < 3) {
      return std::unexpected(DistanceGeometryError::Message{"chiral point dimension less than three"});
    }
    p[k] = {point[0], point[1], point[2]};
  }
  // The result is six times the tetrahedron's volume: the three unit axis points with the origin
  // as p[3] give 1. Swapping two indices flips the sign, so their order must match the one the
  // bounds were made for.
  const Vec3 a = dgvec::sub(p[0], p[3]);
  const Vec3 b = dgvec::sub(p[1], p[3]);
  const Vec3 c = dgvec::sub(p[2], p[3]);
  return dgvec::dot(a, dgvec::cross(b, c));
}

std::expected<bool, EmbeddingError> final_chiral_checks(EmbedPoints points,
                                                        std::uint64_t point_count,
                                                        const EmbeddingInputs& inputs,
                                                        bool track_failures,
                                                        EmbedFailureTracker& tracker) {
  // Turns a failed test into false after recording it; if the recording itself fails, that error
  // replaces the verdict. Each use returns at once, so a call records at most one rejection.
  auto reject = [&](std::size_t counter) -> std::expected<bool, EmbeddingError> {
    if (auto recorded = record_embed_failure(track_failures, tracker, counter); !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
    return false;
  };
  for (const auto& set : inputs.chiral_sets) {
    if (set == nullptr) continue;
    auto volume = chiral_volume(set->idx1, set->idx2, set->idx3, set->idx4, points, point_count);
    if (!volume) return std::unexpected(EmbeddingError::ForceField{std::move(volume.error())});
    if (check_volume_fails(*volume, set->lower_volume_bound, set->upper_volume_bound)) return reject(10);
  }

  // The set merges atoms shared between centres, so each pair is measured once, and its ascending
  // order puts the largest index last for the range test.
  std::set<std::uint64_t> atoms;
  for (const auto& set : inputs.chiral_sets) {
    if (set == nullptr || set->idx4 == set->centre) continue;
    atoms.insert({set->centre, set->idx1, set->idx2, set->idx3, set->idx4});
  }
  if (!atoms.empty() && *atoms.rbegin() > 0x7fffffffu) {
    return std::unexpected(EmbeddingError::Input{"chiral atom index exceeds source signed range"});
  }
  for (auto i = atoms.begin(); i != atoms.end(); ++i) {
    for (auto j = std::next(i); j != atoms.end(); ++j) {
      auto pi = check_point3(points, point_count, *i);
      if (!pi) return std::unexpected(std::move(pi.error()));
      auto pj = check_point3(points, point_count, *j);
      if (!pj) return std::unexpected(std::move(pj.error()));
      const double d = dgvec::length(dgvec::sub(*pi, *pj));
      auto lower = lower_bound(inputs.bounds_matrix, *i, *j);
      if (!lower) return std::unexpected(EmbeddingError::Bounds{std::move(lower.error())});
      auto upper = upper_bound(inputs.bounds_matrix, *i, *j);
      if (!upper) return std::unexpected(EmbeddingError::Bounds{std::move(upper.error())});
      // Both tolerances are a tenth of the upper bound.
      const double slack = 0.1 * *upper;
      // With bounds 2.5 and 3.0 the slack is 0.3 on both sides: 2.25 passes, while 2.1 and 3.4 are
      // rejected.
      if ((d < *lower && std::abs(d - *lower) > slack) || (d > *upper && std::abs(d - *upper) > slack)) {
        return reject(6);
      }
    }
  }

  for (const auto& set : inputs.chiral_sets) {
    // Sets whose idx4 is the centre would always count as outside, so they are judged by volume
    // alone.
    if (set == nullptr || set->idx4 == set->centre) continue;
    auto inside = center_in_volume(points, point_count, *set, 0.1);
    if (!inside) return std::unexpected(std::move(inside.error()));
    if (!*inside) return reject(7);
  }
  return true;
}

std::expected<bool, EmbeddingError> check_double_bond_stereo(
    EmbedPoints points, std::uint64_t point_count, std::span<const StereoDoubleBond> bonds) {
  for (const StereoDoubleBond& bond : bonds) {
    std::array<Vec3, 4> p;
    for (std::size_t k = 0; k < 4; ++k) {
      auto point = check_point3(points, point_count, bond.atoms[k]);
      if (!point) return std::unexpected(std::move(point.error()));
      p[k] = *point;
    }
    // m and q are normals of the planes through the first three and the last three atoms; the
    // angle between them is the dihedral about the middle bond, 0 for cis and 180 degrees for
    // trans.
    const Vec3 m = dgvec::cross(dgvec::sub(p[0], p[1]), dgvec::sub(p[2], p[1]));
    const Vec3 q = dgvec::cross(dgvec::sub(p[3], p[2]), dgvec::sub(p[2], p[1]));
    const double cosine = dgvec::dot(m, q) / (dgvec::length(m) * dgvec::length(q));
    // Positive on the trans side (dihedral above 90 degrees). A degenerate
    // bond gives NaN, which compares false and so passes.
    double alpha = 0.0;
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN and the bond
    // would pass untested.
    if (cosine <= -1.0) {
      alpha = std::numbers::pi / 2.0;
    } else if (cosine >= 1.0) {
      alpha = -std::numbers::pi / 2.0;
    } else {
      alpha = std::acos(cosine) - std::numbers::pi / 2.0;
    }
    // A positive sign asks for trans, a negative one for cis. A dihedral of 120 degrees gives
    // alpha of about 0.52, which fails with sign -1; exactly 90 degrees gives 0 and passes either
    // way.
    if (bond.sign * alpha < 0.0) return false;
  }
  return true;
}

}  // namespace tarvex::conformers
