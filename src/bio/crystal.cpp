/*
 * Turns cell parameters or a given matrix into a pair of transforms between Cartesian and
 * fractional space, and uses them to build symmetry images and measure distances to the nearest
 * copy. The state is all in `BioCrystalInfo`: `set_unit_cell` derives both matrices,
 * `set_fractionalization_matrix` may replace them and then blocks later derivation, and
 * `setup_symmetry_images` and `find_nearest_image` read the result. The images depend on the
 * matrices in force when they were built, so they must be set up after the cell and any given
 * matrix, and again if either changes.
 */
#include "bio/crystal.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace tarvex::bio {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// A right angle is answered exactly because pi/2 has no exact double: `std::cos` would give about
// 6e-17, and that residue would enter the matrices as small nonzero terms where a rectangular cell
// has zeros.
void angle_cos_sin(double degrees, double& cosine, double& sine) {
  if (degrees == 90.0) {
    cosine = 0.0;
    sine = 1.0;
    return;
  }
  cosine = std::cos(degrees * kDegreesToRadians);
  sine = std::sin(degrees * kDegreesToRadians);
}

// Divides the adjugate by the determinant, so each entry is a cofactor taken from the transposed
// position.
Matrix3 inverse_matrix(const Matrix3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  const double inv = 1.0 / det;
  Matrix3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
  return r;
}

Vector3 matrix_times(const Matrix3& m, const Vector3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Rounds half away from zero into an i32, saturating; NaN gives 0.
std::int32_t round_to_lattice(double value) {
  // NaN has to be caught first, since both range tests below are false for it and the cast of a
  // NaN is undefined.
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

Vector3 BioTransform::apply(const Vector3& p) const {
  Vector3 r = matrix_times(matrix, p);
  for (int i = 0; i < 3; ++i) r[i] += translation[i];
  return r;
}

// The tests are written as a negated `<=` so that a NaN on either side counts as a difference; a
// plain `>` would let it pass as equal.
bool BioTransform::approx(const BioTransform& other, double epsilon) const {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!(std::fabs(matrix[i][j] - other.matrix[i][j]) <= epsilon)) return false;
    }
    if (!(std::fabs(translation[i] - other.translation[i]) <= epsilon)) return false;
  }
  return true;
}

// The comparison is exact, so an operation that is off by rounding alone still counts as a
// separate image in `setup_symmetry_images`.
bool BioTransform::is_identity() const { return *this == BioTransform{}; }

// The result applies `b` first and `a` second: a(b(p)) = A·B·p + A·tb + ta, which is why the
// translation of `b` goes through the matrix of `a`.
BioTransform combine_transforms(const BioTransform& a, const BioTransform& b) {
  BioTransform r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.matrix[i][j] =
          a.matrix[i][0] * b.matrix[0][j] + a.matrix[i][1] * b.matrix[1][j] + a.matrix[i][2] * b.matrix[2][j];
    }
  }
  r.translation = matrix_times(a.matrix, b.translation);
  for (int i = 0; i < 3; ++i) r.translation[i] += a.translation[i];
  return r;
}

bool BioCrystalInfo::is_crystal() const {
  return cell.a != 1.0 && fractional.matrix[0][0] != 1.0;
}

std::expected<void, errors::BioStructureError> set_unit_cell(BioCrystalInfo& crystal, double a,
                                                             double b, double c, double alpha,
                                                             double beta, double gamma) {
  // Returns before anything is written, so an earlier cell and its matrices survive.
  if (gamma == 0.0) return {};
  crystal.cell = BioCrystalCell{a, b, c, alpha, beta, gamma};
  double ca = 0, sa = 0, cb = 0, sb = 0, cg = 0, sg = 0;
  angle_cos_sin(alpha, ca, sa);
  angle_cos_sin(beta, cb, sb);
  angle_cos_sin(gamma, cg, sg);
  // The sines are divisors in the reciprocal cosines and the matrices below; an angle of 0 stops
  // here.
  if (sa == 0.0 || sb == 0.0 || sg == 0.0) {
    return std::unexpected(errors::BioStructureError::ImpossibleCrystalAngle{});
  }
  // With three right angles the root is 1 and a 10 x 20 x 30 cell gives 6000; with gamma 120
  // instead, the root is sqrt(1 - 0.25), or about 0.866, and the volume about 5196.
  const double volume = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  crystal.volume = volume;
  crystal.reciprocal_lengths = {b * c * sa / volume, a * c * sb / volume, a * b * sg / volume};
  const double cas = (cb * cg - ca) / (sb * sg);
  const double cbs = (ca * cg - cb) / (sa * sg);
  const double cgs = (ca * cb - cg) / (sa * sb);
  crystal.reciprocal_cosines = {cas, cbs, cgs};
  // Volume and reciprocal values follow the new cell even when the file's own matrices are kept.
  if (crystal.explicit_matrices) return {};
  const double sas = std::sqrt(1 - cas * cas);
  BioTransform orth;
  // Puts a along x and b in the xy plane, which makes the matrix upper triangular. For a = b = 10
  // and gamma 120 the second column is about (-5, 8.66, 0).
  orth.matrix = {{{a, b * cg, c * cb}, {0, b * sg, -c * cas * sb}, {0, 0, c * sas * sb}}};
  BioTransform frac;
  // The closed-form inverse of `orth`; a change to the axis convention must be made in both.
  frac.matrix = {{{1 / a, -cg / (a * sg), -(cg * cas * sb + cb * sg) / (a * sas * sb * sg)},
                  {0, 1 / (b * sg), cas / (b * sas * sg)},
                  {0, 0, 1 / (c * sas * sb)}}};
  crystal.orthogonal = orth;
  crystal.fractional = frac;
  return {};
}

void set_space_group_hm(BioCrystalInfo& crystal, std::string name) {
  crystal.space_group_hm = std::move(name);
}

void set_z_pdb(BioCrystalInfo& crystal, std::string z) {
  if (!z.empty()) crystal.z_pdb = std::move(z);
}

void set_fractionalization_matrix(BioCrystalInfo& crystal, const BioTransform& t) {
  // Matrix entries may differ by 1e-4 and translations by 1e-6 and still count as a restatement,
  // in which case the derived, more precise values stay.
  bool close = true;
  for (int i = 0; i < 3 && close; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!(std::fabs(t.matrix[i][j] - crystal.fractional.matrix[i][j]) <= 1e-4)) close = false;
    }
    if (!(std::fabs(t.translation[i] - crystal.fractional.translation[i]) <= 1e-6)) close = false;
  }
  if (close) return;
  // While the current corner entry is still 1, a new one of 0 or above 1 is refused; 0.02, as for
  // an axis of 50, is accepted.
  if (crystal.fractional.matrix[0][0] == 1.0 && (t.matrix[0][0] == 0.0 || t.matrix[0][0] > 1.0)) {
    return;
  }
  crystal.fractional = t;
  crystal.orthogonal.matrix = inverse_matrix(t.matrix);
  // Inverting f = M·p + t gives p = M⁻¹·f - M⁻¹·t. With 0.1 on the diagonal and a shift of 0.5,
  // the inverse has 10 on the diagonal and a shift of -5.
  const Vector3 shifted = matrix_times(crystal.orthogonal.matrix, t.translation);
  crystal.orthogonal.translation = {-shifted[0], -shifted[1], -shifted[2]};
  crystal.explicit_matrices = true;
}

void setup_symmetry_images(BioCrystalInfo& crystal,
                           std::span<const BioTransform> space_group_operations,
                           std::span<const BioNcsOperator> ncs_operators) {
  crystal.symmetry_images.clear();
  crystal.cs_count = 0;
  if (!space_group_operations.empty()) {
    // Counts on exactly one identity in the list, so that `cs_count` equals the number of images
    // the loop pushes; the NCS loop below indexes that many.
    crystal.cs_count = static_cast<std::int16_t>(space_group_operations.size() - 1);
    for (const BioTransform& op : space_group_operations) {
      if (!op.is_identity()) crystal.symmetry_images.push_back(op);
    }
  }
  for (const BioNcsOperator& ncs : ncs_operators) {
    if (ncs.given) continue;
    // Read right to left: fractional to Cartesian, the NCS operation there, then back to
    // fractional, the space in which the images are kept.
    const BioTransform f =
        combine_transforms(crystal.fractional, combine_transforms(ncs.transform, crystal.orthogonal));
    crystal.symmetry_images.push_back(f);
    // Pairs the NCS image with each crystallographic operation, read from the front of the same
    // vector. Four group operations and one operator not given make 3 + 1 + 3 = 7 images.
    for (std::int16_t i = 0; i < crystal.cs_count; ++i) {
      crystal.symmetry_images.push_back(combine_transforms(crystal.symmetry_images[i], f));
    }
  }
}

NearestImage find_nearest_image(const BioCrystalInfo& crystal, const Vector3& reference,
                                const Vector3& position, BioAsu asu) {
  NearestImage best;
  const double dx = position[0] - reference[0], dy = position[1] - reference[1],
               dz = position[2] - reference[2];
  // Other images win only when strictly closer than this start value, so a tie keeps the position
  // as it stands.
  best.distance_squared = asu == BioAsu::Different ? std::numeric_limits<double>::infinity()
                                                   : dx * dx + dy * dy + dz * dz;
  if (asu == BioAsu::Same) return best;
  const bool crystal_cell = crystal.is_crystal();
  const Vector3 fp = crystal.fractional.apply(position);
  const Vector3 fr = crystal.fractional.apply(reference);
  // Rounding each fractional component finds the nearest lattice point only
  // in a rectangular cell; in an oblique one (monoclinic, triclinic,
  // hexagonal) the nearest copy can sit one cell further along an axis, so
  // the cells around the rounded one are tried as well (the rounded first,
  // so a tie keeps it).
  const auto consider = [&](const Vector3& image, std::uint32_t index) {
    const Vector3 u{image[0] - fr[0], image[1] - fr[1], image[2] - fr[2]};
    if (!crystal_cell) {
      // `u` is a difference of two points, so the translation cancels and the matrix alone is
      // applied.
      const Vector3 d = matrix_times(crystal.orthogonal.matrix, u);
      const double distance = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (distance < best.distance_squared) {
        best.distance_squared = distance;
        best.box = {0, 0, 0};
        best.image_index = index;
      }
      return;
    }
    std::array<std::int32_t, 3> rounded{};
    for (int i = 0; i < 3; ++i) rounded[i] = round_to_lattice(u[i]);
    static constexpr std::int32_t kSteps[3] = {0, -1, 1};
    for (const std::int32_t sx : kSteps) {
      for (const std::int32_t sy : kSteps) {
        for (const std::int32_t sz : kSteps) {
          const std::int64_t step[3] = {sx, sy, sz};
          std::array<std::int32_t, 3> shift{};
          bool representable = true;
          for (int i = 0; i < 3; ++i) {
            // Added in 64 bits because `rounded` may already sit at an i32 limit after saturation.
            // INT32_MIN is excluded as well, since the shift is negated for `box`.
            const std::int64_t value = std::int64_t{rounded[i]} + step[i];
            representable = representable && value > INT32_MIN && value <= INT32_MAX;
            shift[i] = static_cast<std::int32_t>(value);
          }
          if (!representable) continue;
          const Vector3 v{u[0] - shift[0], u[1] - shift[1], u[2] - shift[2]};
          const Vector3 d = matrix_times(crystal.orthogonal.matrix, v);
          const double distance = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          if (distance < best.distance_squared) {
            best.distance_squared = distance;
            // `box` is what to add to the image, hence the opposite sign: u = 0.9 rounds to a
            // shift of 1, leaves -0.1, and gives a box of -1.
            best.box = {-shift[0], -shift[1], -shift[2]};
            best.image_index = index;
          }
        }
      }
    }
  };
  consider(fp, 0);
  // A zero box here is the position itself, which `Different` rules out. The distance goes back to
  // infinity so that a symmetry image can win, and stays infinite when there are none.
  if (asu == BioAsu::Different && best.box == std::array<std::int32_t, 3>{0, 0, 0}) {
    best.distance_squared = std::numeric_limits<double>::infinity();
  }
  for (std::size_t n = 0; n < crystal.symmetry_images.size(); ++n) {
    consider(crystal.symmetry_images[n].apply(fp), static_cast<std::uint32_t>(n + 1));
  }
  return best;
}

}  // namespace tarvex::bio
