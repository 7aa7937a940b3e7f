/*
 * Refines an embedded conformer in three dimensions by building a force field in passes and
 * minimising it over a working copy of the coordinates. The passes share two byte arrays: pair
 * marks, written by the torsion, bond and 1-3 passes and read by the final pass over the remaining
 * pairs, and improper-centre flags, written with the inversion terms and read by the 1-3 pass.
 * Their order therefore decides which restraint a pair gets. The planarity check builds a second
 * field over the same buffer, so it sees the minimised geometry. Failures travel up as
 * `std::expected` errors, and the caller's points are written only at the very end.
 */
#include "conformers/torsions/torsion_force_field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>

#include "conformers/torsions/fourier_torsion.hpp"
#include "forcefield/constraints.hpp"
#include "forcefield/minimizer.hpp"
#include "forcefield/mmff/mmff_terms.hpp"

namespace tarvex::conformers {

namespace {

using Message = DistanceGeometryError::Message;
using forcefield::KernelError;

// Shared by bonds, 1-3 pairs and pairs of two constrained atoms. With `bounds_mat_force_scaling`
// at 1 it is ten times the force on an ordinary remaining pair, so local geometry yields last.
constexpr double kTorsionFieldBondForce = 100.0;
// First index that no longer fits a signed 32-bit integer; `etkdg_check_fixed` refuses it even
// when the point count is larger.
constexpr std::uint64_t kTorsionFieldSignedLimit = std::uint64_t{1} << 31;

// The sign is tested before the cast, so a negative index is refused instead of being compared as
// a huge unsigned value.
bool etkdg_inside(std::int64_t index, std::uint64_t n) {
  return index >= 0 && static_cast<std::uint64_t>(index) < n;
}

DistanceGeometryError etkdg_kernel(KernelError error) {
  return DistanceGeometryError::Kernel{std::move(error)};
}

// Reads three values from 3i and from 3j without a range check, so callers must have compared both
// indices with the point count first.
double etkdg_distance(std::span<const double> xyz, std::uint64_t i, std::uint64_t j) {
  double sum = 0.0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double delta = xyz[3 * i + c] - xyz[3 * j + c];
    sum += delta * delta;
  }
  return std::sqrt(sum);
}

// Only the upper triangle is used, so both directions of a pair share one byte: with n = 5, (4, 1)
// and (1, 4) both give 5 * 1 + 4 = 9. `add_remaining_pair_constraints` reads the same cell as
// `marks[k * n + j]` with k < j; the two formulas must change together.
void etkdg_mark(std::span<std::uint8_t> marks, std::uint64_t n, std::uint64_t a, std::uint64_t b) {
  const std::uint64_t index = n * std::min(a, b) + std::max(a, b);
  if (index < marks.size()) marks[index] = 1;
}

// Measures the distance when the field is built, before any minimisation, and allows 0.01 either
// way: a pair at 1.54 is kept between 1.53 and 1.55. The indices must already be checked.
forcefield::DistanceConstraint etkdg_held_distance(std::span<const double> xyz, std::uint32_t i,
                                                   std::uint32_t j) {
  const double d = etkdg_distance(xyz, i, j);
  return {.min_distance = d - 0.01,
          .max_distance = d + 0.01,
          .force_constant = kTorsionFieldBondForce,
          .atom1 = i,
          .atom2 = j};
}

// The bounds of a pair as a restraint, refusing an inverted interval.
std::expected<forcefield::DistanceConstraint, DistanceGeometryError> etkdg_bounded_distance(
    const DistanceBoundsMatrix& bounds, std::uint64_t n, std::uint64_t i, std::uint64_t j,
    double force_constant) {
  if (i >= n) {
    return std::unexpected(etkdg_kernel(KernelError::IndexOutOfRange{
        forcefield::PairArgument::I, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n)}));
  }
  if (j >= n) {
    return std::unexpected(etkdg_kernel(KernelError::IndexOutOfRange{
        forcefield::PairArgument::J, static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(n)}));
  }
  const double lower = bounds.lower(i, j);
  const double upper = bounds.upper(i, j);
  // Equal bounds pass and pin the pair to one distance; only a lower bound above the upper one is
  // refused.
  if (lower > upper) return std::unexpected(etkdg_kernel(KernelError::BadBounds{}));
  return forcefield::DistanceConstraint{.min_distance = lower,
                                        .max_distance = upper,
                                        .force_constant = force_constant,
                                        .atom1 = static_cast<std::uint32_t>(i),
                                        .atom2 = static_cast<std::uint32_t>(j)};
}

// Checks the three atom indices only; the fourth entry is the linear flag, not an atom. A negative
// index gives `IndexOverflow` with its signed value, while one that is too large gives a kernel
// error naming its position in the angle.
std::expected<void, DistanceGeometryError> etkdg_check_angle(const std::array<std::int32_t, 4>& angle,
                                                             std::uint64_t n) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (angle[k] < 0) return std::unexpected(DistanceGeometryError::IndexOverflow{angle[k]});
    if (static_cast<std::uint64_t>(angle[k]) >= n) {
      return std::unexpected(etkdg_kernel(KernelError::AngleIndexOutOfRange{
          static_cast<forcefield::AngleArgument>(k), static_cast<std::uint32_t>(angle[k]),
          static_cast<std::uint32_t>(n)}));
    }
  }
  return {};
}

forcefield::AngleConstraint etkdg_linear_angle(const std::array<std::int32_t, 4>& angle,
                                               double force_constant) {
  return {.min_angle = 179.0,
          .max_angle = 180.0,
          .force_constant = force_constant,
          .atom1 = static_cast<std::uint32_t>(angle[0]),
          .atom2 = static_cast<std::uint32_t>(angle[1]),
          .atom3 = static_cast<std::uint32_t>(angle[2])};
}

// An empty list adds no contribution at all, so the field holds no idle entries. `Terms` must be a
// contribution type with a `constraints` vector of `Item`.
template <class Terms, class Item>
void etkdg_append(forcefield::ForceField& field, std::vector<Item> items) {
  if (items.empty()) return;
  auto terms = std::make_unique<Terms>();
  terms->constraints = std::move(items);
  field.contributions.push_back(std::move(terms));
}

// Restraints are collected locally and appended after the loop, so a bad index leaves the field
// without any bond terms, although marks set for earlier bonds remain. Marks are written here but
// not consulted: a bond is held even if a torsion has already marked the pair.
std::expected<void, DistanceGeometryError> add_bond_distance_constraints(
    forcefield::ForceField& field, std::uint64_t n, const EtkdgDetails& details,
    std::span<std::uint8_t> marks, std::span<const double> xyz) {
  std::vector<forcefield::DistanceConstraint> held;
  held.reserve(details.bonds.size());
  for (const auto& [i, j] : details.bonds) {
    if (i >= n) {
      return std::unexpected(etkdg_kernel(
          KernelError::IndexOutOfRange{forcefield::PairArgument::I, i, static_cast<std::uint32_t>(n)}));
    }
    if (j >= n) {
      return std::unexpected(etkdg_kernel(
          KernelError::IndexOutOfRange{forcefield::PairArgument::J, j, static_cast<std::uint32_t>(n)}));
    }
    etkdg_mark(marks, n, i, j);
    held.push_back(etkdg_held_distance(xyz, i, j));
  }
  etkdg_append<forcefield::DistanceConstraintTerms>(field, std::move(held));
  return {};
}

// Each angle i-j-k becomes either one angle restraint or one 1-3 distance restraint on i and k.
// Without basic knowledge the builder leaves `improper_centres` all zero, so every angle, linear
// ones included, ends up as a held distance.
std::expected<void, DistanceGeometryError> add_angle_constraints(
    forcefield::ForceField& field, std::uint64_t n, const EtkdgDetails& details,
    std::span<std::uint8_t> marks, std::span<const double> xyz,
    std::span<const std::uint8_t> improper_centres, bool basic_knowledge,
    const DistanceBoundsMatrix& bounds) {
  std::vector<forcefield::AngleConstraint> linear;
  std::vector<forcefield::DistanceConstraint> one_three;
  for (const auto& angle : details.angles) {
    if (auto ok = etkdg_check_angle(angle, n); !ok) return ok;
    const auto i = static_cast<std::uint64_t>(angle[0]);
    const auto j = static_cast<std::uint64_t>(angle[1]);
    const auto k = static_cast<std::uint64_t>(angle[2]);
    // Marked whichever branch follows, linear angles included, because otherwise the last pass
    // would add a bounds restraint on the same end atoms.
    etkdg_mark(marks, n, i, k);
    // The linear test comes before the improper-centre test, so a linear record gets the angle
    // restraint even when its middle atom is a flagged centre.
    if (basic_knowledge && angle[3] != 0) {
      linear.push_back(etkdg_linear_angle(angle, 1.0));
    } else if (j < improper_centres.size() && improper_centres[j] != 0) {
      // Around a planar centre the 1-3 distance may move within its bounds
      // while the impropers flatten the centre.
      auto bounded = etkdg_bounded_distance(bounds, n, i, k, kTorsionFieldBondForce);
      if (!bounded) return std::unexpected(std::move(bounded.error()));
      one_three.push_back(*bounded);
    } else {
      one_three.push_back(etkdg_held_distance(xyz, static_cast<std::uint32_t>(i),
                                              static_cast<std::uint32_t>(k)));
    }
  }
  etkdg_append<forcefield::AngleConstraintTerms>(field, std::move(linear));
  etkdg_append<forcefield::DistanceConstraintTerms>(field, std::move(one_three));
  return {};
}

// Must run after every pass that writes marks, since an unmarked pair is taken to have no
// restraint yet. It visits n(n - 1)/2 pairs, 1225 for n = 50. A non-empty `constrained_atoms` must
// have at least n entries; that is checked in `validate_etkdg_details`, not here.
std::expected<void, DistanceGeometryError> add_remaining_pair_constraints(
    forcefield::ForceField& field, std::uint64_t n, const EtkdgDetails& details,
    std::span<const std::uint8_t> marks, std::span<const double> xyz,
    const DistanceBoundsMatrix& bounds) {
  if (n < 2) return {};
  const double bounds_force = 10.0 * details.bounds_mat_force_scaling;
  const std::vector<std::uint8_t>& constrained = details.constrained_atoms;
  std::vector<forcefield::DistanceConstraint> pairs;
  for (std::uint64_t j = 1; j < n; ++j) {
    // Restraints store 32-bit atom indices. As k < j, testing j covers both casts below.
    if (j > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(DistanceGeometryError::IndexOverflow{static_cast<std::int64_t>(j)});
    }
    for (std::uint64_t k = 0; k < j; ++k) {
      if (marks[k * n + j] != 0) continue;
      // Both atoms must be flagged for the pair to keep its current distance at the stronger bond
      // force; with one flagged atom the pair falls through to its bounds.
      if (!constrained.empty() && constrained[j] == 1 && constrained[k] == 1) {
        pairs.push_back(etkdg_held_distance(xyz, static_cast<std::uint32_t>(j),
                                            static_cast<std::uint32_t>(k)));
        continue;
      }
      auto bounded = etkdg_bounded_distance(bounds, n, j, k, bounds_force);
      if (!bounded) return std::unexpected(std::move(bounded.error()));
      pairs.push_back(*bounded);
    }
  }
  etkdg_append<forcefield::DistanceConstraintTerms>(field, std::move(pairs));
  return {};
}

// The field refers to `xyz` instead of copying it, so the buffer must outlive the field and must
// not be reallocated while the field is in use.
forcefield::ForceField etkdg_field_over(std::span<double> xyz) {
  forcefield::ForceField field;
  field.dimension = 3;
  field.points = forcefield::points_over(xyz);
  return field;
}

std::expected<void, DistanceGeometryError> etkdg_check_fixed(std::span<const std::uint64_t> fixed,
                                                             std::uint64_t n) {
  for (std::uint64_t point : fixed) {
    if (point >= n || point >= kTorsionFieldSignedLimit) {
      return std::unexpected(Message{"bad fixed point index"});
    }
  }
  return {};
}

// A kernel failure reaches the caller wrapped twice: first by `etkdg_kernel` as a
// distance-geometry error, then here as an embedding error.
errors::EmbeddingError etkdg_stage_error(DistanceGeometryError error) {
  return errors::EmbeddingError::ForceField{std::move(error)};
}

}  // namespace

// Establishes what the builders index without checking, so `minimize_with_exp_torsions` calls it
// before building. Empty `constrained_atoms` means that no atom is constrained; a longer list than
// n is accepted, a shorter one is not. Improper records are checked only with basic knowledge,
// since the plain variant never reads them.
std::expected<void, DistanceGeometryError> validate_etkdg_details(const EtkdgDetails& details,
                                                                  std::uint64_t n,
                                                                  bool basic_knowledge) {
  if (details.exp_torsion_atoms.size() != details.exp_torsion_angles.size()) {
    return std::unexpected(Message{"torsion atom/angle size mismatch"});
  }
  for (const auto& atoms : details.exp_torsion_atoms) {
    for (std::int32_t atom : atoms) {
      if (!etkdg_inside(atom, n)) return std::unexpected(Message{"point index out of range"});
    }
  }
  for (const auto& [i, j] : details.bonds) {
    if (i >= n || j >= n) return std::unexpected(Message{"point index out of range"});
  }
  if (!details.constrained_atoms.empty() && details.constrained_atoms.size() < n) {
    return std::unexpected(Message{"bad constrained atom bitset"});
  }
  if (basic_knowledge) {
    for (const auto& record : details.improper_atoms) {
      for (std::size_t k = 0; k < 4; ++k) {
        if (!etkdg_inside(record[k], n)) return std::unexpected(Message{"point index out of range"});
      }
    }
  }
  for (const auto& angle : details.angles) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!etkdg_inside(angle[k], n)) return std::unexpected(Message{"point index out of range"});
    }
  }
  return {};
}

std::expected<std::vector<forcefield::UffInversion>, DistanceGeometryError> improper_terms(
    const EtkdgDetails& details, std::uint64_t n, std::span<std::uint8_t> improper_centres) {
  std::vector<forcefield::UffInversion> terms;
  terms.reserve(3 * details.improper_atoms.size());
  for (const auto& record : details.improper_atoms) {
    // In a record, entry 1 is the centre, entries 0, 2 and 3 are its neighbours, entry 4 is the
    // element and entry 5 is a flag that raises K0 from 6 to 50 for elements 6, 7 and 8. The
    // starting coefficients give 1 - cos w, which is zero when w = 0, the flat centre.
    const std::int32_t element = record[4];
    double c0 = 1.0;
    double c1 = -1.0;
    double c2 = 0.0;
    double k0 = record[5] != 0 ? 50.0 : 6.0;
    if (element != 6 && element != 7 && element != 8) {
      // Pnictogen pyramids: the ideal out-of-plane angle of the element.
      double degrees = 1.0;
      switch (element) {
        case 15: degrees = 84.4339; break;
        case 33: degrees = 86.9735; break;
        case 51: degrees = 87.7047; break;
        case 83: degrees = 90.0; break;
        default: break;
      }
      // With these coefficients both C0 + C1 cos w + C2 cos 2w and its slope vanish at w0, so the
      // ideal angle is the minimum. For element 83, w0 is 90 degrees and cos w0 is practically 0,
      // giving C1 = 0 and C0 = 1.
      const double w0 = degrees * std::numbers::pi / 180.0;
      c2 = 1.0;
      c1 = -4.0 * std::cos(w0);
      c0 = -(c1 * std::cos(w0) + c2 * std::cos(2.0 * w0));
      // The divisor is the expression's value at w = 0, so flattening the centre costs 22 before
      // the scaling below. Element 83 has 1 + 0 + 1 = 2 and K0 = 11; element 15 has about 1.63 and
      // K0 near 13.5.
      k0 = 22.0 / (c0 + c1 + c2);
    }
    // K0 is split over the three terms of the centre and then raised tenfold: K0 = 6 gives 20 per
    // term, K0 = 50 about 166.7.
    const double k = k0 / 3.0 * 10.0;
    // The centre stays in second place while each of its three neighbours takes the last place
    // once, so no neighbour is favoured.
    const std::array<std::array<std::int32_t, 4>, 3> orders = {{
        {record[0], record[1], record[2], record[3]},
        {record[0], record[1], record[3], record[2]},
        {record[2], record[1], record[3], record[0]},
    }};
    for (const auto& order : orders) {
      for (std::size_t p = 0; p < 4; ++p) {
        if (!etkdg_inside(order[p], n)) {
          return std::unexpected(DistanceGeometryError::IndexOutOfRange{
              static_cast<forcefield::TorsionArgument>(p),
              static_cast<std::uint64_t>(static_cast<std::uint32_t>(order[p])), n});
        }
      }
      forcefield::UffInversion term;
      term.K = k;
      term.C0 = c0;
      term.C1 = c1;
      term.C2 = c2;
      term.a = static_cast<std::uint32_t>(order[0]);
      term.centre = static_cast<std::uint32_t>(order[1]);
      term.b = static_cast<std::uint32_t>(order[2]);
      term.c = static_cast<std::uint32_t>(order[3]);
      terms.push_back(term);
      // The size test lets a caller pass a short or empty span when it does not need the flags.
      if (term.centre < improper_centres.size()) improper_centres[term.centre] = 1;
    }
  }
  return terms;
}

std::expected<forcefield::ForceField, DistanceGeometryError> build_exp_torsion_force_field(
    const DistanceBoundsMatrix& bounds, std::span<double> xyz, const EtkdgDetails& details,
    bool basic_knowledge) {
  const std::uint64_t n = xyz.size() / 3;
  if (bounds.n != n) return std::unexpected(Message{"Wrong size metric matrix"});
  if (details.exp_torsion_atoms.size() != details.exp_torsion_angles.size()) {
    return std::unexpected(Message{"torsion atom/angle size mismatch"});
  }
  forcefield::ForceField field = etkdg_field_over(xyz);
  // One byte per ordered pair, n x n in all, needed only while the field is being built.
  std::vector<std::uint8_t> marks(n * n, 0);
  std::vector<std::uint8_t> improper_centres(n, 0);
  if (auto ok = add_crystal_torsion_terms(field, details, marks, n); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Must precede `add_angle_constraints`, which reads the centre flags set here; run later, 1-3
  // pairs around improper centres would be held rigid and resist the flattening.
  if (basic_knowledge) {
    auto impropers = improper_terms(details, n, improper_centres);
    if (!impropers) return std::unexpected(std::move(impropers.error()));
    forcefield::append_uff_terms(field, std::move(*impropers));
  }
  if (auto ok = add_bond_distance_constraints(field, n, details, marks, xyz); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = add_angle_constraints(field, n, details, marks, xyz, improper_centres,
                                      basic_knowledge, bounds);
      !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = add_remaining_pair_constraints(field, n, details, marks, xyz, bounds); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return field;
}

std::expected<forcefield::ForceField, DistanceGeometryError> build_improper_force_field(
    std::uint64_t n, std::span<double> xyz, const EtkdgDetails& details,
    std::span<const std::uint64_t> fixed_points) {
  // The division rounds down, so the remainder needs its own test: for n = 4, 11 values fail here,
  // while 13 pass here and are refused by the next line.
  if (xyz.size() / 3 != n) return std::unexpected(Message{"Wrong size metric matrix"});
  if (xyz.size() % 3 != 0) return std::unexpected(Message{"inconsistent point dimension"});
  if (auto ok = etkdg_check_fixed(fixed_points, n); !ok) return std::unexpected(std::move(ok.error()));
  for (const auto& record : details.improper_atoms) {
    for (std::size_t k = 0; k < 4; ++k) {
      if (!etkdg_inside(record[k], n)) return std::unexpected(Message{"point index out of range"});
    }
  }
  for (const auto& angle : details.angles) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!etkdg_inside(angle[k], n)) return std::unexpected(Message{"point index out of range"});
    }
  }
  forcefield::ForceField field = etkdg_field_over(xyz);
  std::vector<std::uint8_t> improper_centres(n, 0);
  auto impropers = improper_terms(details, n, improper_centres);
  if (!impropers) return std::unexpected(std::move(impropers.error()));
  forcefield::append_uff_terms(field, std::move(*impropers));
  std::vector<forcefield::AngleConstraint> linear;
  for (const auto& angle : details.angles) {
    if (angle[3] == 0) continue;
    if (auto ok = etkdg_check_angle(angle, n); !ok) return std::unexpected(std::move(ok.error()));
    // The force constant is ten times the one linear angles get in the main field, so a bent
    // linear angle weighs more in the planarity check than in the minimisation.
    linear.push_back(etkdg_linear_angle(angle, 10.0));
  }
  etkdg_append<forcefield::AngleConstraintTerms>(field, std::move(linear));
  auto ready = forcefield::force_field_initialize(std::move(field), fixed_points);
  if (!ready) return std::unexpected(etkdg_kernel(std::move(ready.error())));
  return std::move(*ready);
}

std::expected<bool, errors::EmbeddingError> minimize_with_exp_torsions(
    EmbedPoints points, std::uint64_t point_count, const DistanceBoundsMatrix& bounds,
    const EtkdgDetails* details, const EmbedParams& params, const forcefield::MinimizeStop& stop) {
  if (details == nullptr) return std::unexpected(errors::EmbeddingError::Input{"bogus etkdgDetails pointer"});
  // A count above the number of points is cut down to it. The bounds matrix must then match the
  // reduced count: with 8 points and a count of 10, a matrix for 10 is refused.
  const EmbedPoints used = points.first(std::min<std::uint64_t>(point_count, points.size()));
  std::vector<double> xyz;
  xyz.reserve(3 * used.size());
  for (const std::span<double>& point : used) {
    if (point.size() < 3) {
      return std::unexpected(errors::EmbeddingError::Input{"point dimension less than three"});
    }
    // Reserved above and not resized after this loop, which matters because both force fields
    // point into this buffer.
    xyz.insert(xyz.end(), point.begin(), point.begin() + 3);
  }
  const std::uint64_t n = used.size();
  auto fixed = fixed_points_from_coord_map(params, n);
  if (!fixed) return std::unexpected(std::move(fixed.error()));
  const bool basic = params.use_basic_knowledge;
  // Electrostatic pairs in ascending order of the indices read as unsigned
  // 32-bit values, so that a negative index sorts last and fails as out of
  // range.
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, double>> charges;
  if (basic && params.cpci) {
    for (const auto& [pair, value] : *params.cpci) {
      charges.push_back({{static_cast<std::uint32_t>(pair.first), static_cast<std::uint32_t>(pair.second)}, value});
    }
    std::sort(charges.begin(), charges.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  if (bounds.n != n) return std::unexpected(etkdg_stage_error(Message{"Wrong size metric matrix"}));
  if (n == 0) return std::unexpected(etkdg_stage_error(Message{"bad vector"}));
  if (auto ok = etkdg_check_fixed(*fixed, n); !ok) return std::unexpected(etkdg_stage_error(std::move(ok.error())));
  if (auto ok = validate_etkdg_details(*details, n, basic); !ok) {
    return std::unexpected(etkdg_stage_error(std::move(ok.error())));
  }

  auto field = build_exp_torsion_force_field(bounds, xyz, *details, basic);
  if (!field) return std::unexpected(etkdg_stage_error(std::move(field.error())));
  if (basic && params.cpci) {
    auto electrostatics = std::make_unique<forcefield::MmffElectrostaticTerms>();
    for (const auto& [pair, value] : charges) {
      if (auto ok = forcefield::electrostatic_terms_add_pair(
              *electrostatics, static_cast<std::uint32_t>(n), pair.first, pair.second, value);
          !ok) {
        return std::unexpected(etkdg_stage_error(etkdg_kernel(std::move(ok.error()))));
      }
    }
    field->contributions.push_back(std::move(electrostatics));
  }
  // The builder returns an uninitialised field. Initialisation waits until the electrostatic terms
  // have been added and must come before the first energy evaluation.
  if (auto ok = forcefield::force_field_initialize_in_place(*field, *fixed); !ok) {
    return std::unexpected(etkdg_stage_error(etkdg_kernel(std::move(ok.error()))));
  }
  auto energy = forcefield::force_field_calc_energy(*field);
  if (!energy) return std::unexpected(etkdg_stage_error(etkdg_kernel(std::move(energy.error()))));
  // A NaN coordinate silences every term on its point; the stage rejects
  // such points rather than pass them on.
  bool planar = std::all_of(xyz.begin(), xyz.end(), [](double v) { return std::isfinite(v); }) &&
                std::isfinite(*energy);
  // An energy of 1e-5 or less counts as already relaxed, and the minimiser is skipped. Any final
  // status other than 2 continues below, so a run that used up its 300 iterations is still kept.
  if (planar && *energy > 1e-5) {
    auto minimized = forcefield::force_field_minimize_bfgs(
        *field, 300, params.optimizer_force_tol, forcefield::NonFiniteStart::Minimize, stop);
    if (!minimized) {
      return std::unexpected(etkdg_stage_error(etkdg_kernel(std::move(minimized.error()))));
    }
    // Returns before the copy at the end, so the partly minimised coordinates are dropped with
    // `xyz`.
    if (minimized->status == 2) return false;
  }

  // Without basic knowledge this check is skipped, and the result then says only that the starting
  // coordinates and energy were finite.
  if (planar && basic) {
    auto impropers = build_improper_force_field(n, xyz, *details, *fixed);
    if (!impropers) return std::unexpected(etkdg_stage_error(std::move(impropers.error())));
    auto improper_energy = forcefield::force_field_calc_energy(*impropers);
    if (!improper_energy) {
      return std::unexpected(etkdg_stage_error(etkdg_kernel(std::move(improper_energy.error()))));
    }
    // The limit grows with the improper records: 4 records allow 2.8. Linear angle restraints add
    // to the same energy but not to the limit, so with no records at all the energy must not
    // exceed 0.
    planar = *improper_energy <= 0.7 * static_cast<double>(details->improper_atoms.size());
  }
  // Runs for a failed planarity check too, so false does not mean the points are unchanged.
  // Coordinates beyond the third keep their values. Every error return lies above this line.
  for (std::uint64_t p = 0; p < n; ++p) std::copy_n(xyz.begin() + 3 * p, 3, used[p].begin());
  return planar;
}

// Only these four switches and the version reach the selection; no other field of `params`
// influences it from here. The call is made even with every switch off, leaving that case to
// `find_experimental_torsions`.
std::expected<void, errors::TorsionPreferenceError> exp_torsion_details_entry(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::span<const std::int32_t> explicit_valence, std::span<const std::int32_t> implicit_hydrogens,
    EtkdgDetails& details, const EmbedParams& params) {
  const ExperimentalTorsionSettings settings{
      .use_exp_torsion_angle_prefs = params.use_exp_torsion_angle_prefs,
      .use_small_ring_torsions = params.use_small_ring_torsions,
      .use_macrocycle_torsions = params.use_macrocycle_torsions,
      .use_basic_knowledge = params.use_basic_knowledge,
      .et_version = static_cast<std::int32_t>(params.et_version)};
  return find_experimental_torsions(topology, ring_info, explicit_valence, implicit_hydrogens,
                                    details, settings);
}

}  // namespace tarvex::conformers
