#include "forcefield/constraints.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarvex::forcefield {

namespace {

constexpr double kConstraintRadToDeg = 57.29577951308232;
constexpr double kConstraintTwoRadToDeg = 114.59155902616465;

using Vec3 = std::array<double, 3>;

Vec3 constraint_point(const ForceFieldView& view, std::uint32_t a) {
  const std::size_t base = 3 * static_cast<std::size_t>(a);
  return {view.coordinates[base], view.coordinates[base + 1], view.coordinates[base + 2]};
}

Vec3 constraint_cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double constraint_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::expected<void, KernelError> distance_indices_ok(const ForceFieldView& view,
                                                     const DistanceConstraint& c) {
  if (c.atom1 >= view.num_points) {
    return std::unexpected(KernelError::IndexOutOfRange{PairArgument::I, c.atom1, view.num_points});
  }
  if (c.atom2 >= view.num_points) {
    return std::unexpected(KernelError::IndexOutOfRange{PairArgument::J, c.atom2, view.num_points});
  }
  return {};
}

// The squared distance of a record's points over every coordinate of the
// view, from the lower index's point to the higher's.
double distance_square(const ForceFieldView& view, const DistanceConstraint& c) {
  const std::size_t dim = view.dimension;
  const std::size_t lo = std::min(c.atom1, c.atom2);
  const std::size_t hi = std::max(c.atom1, c.atom2);
  double d2 = 0.0;
  for (std::size_t k = 0; k < dim; ++k) {
    const double delta = view.coordinates[lo * dim + k] - view.coordinates[hi * dim + k];
    d2 += delta * delta;
  }
  return d2;
}

std::expected<void, KernelError> angle_indices_ok(const ForceFieldView& view,
                                                  const AngleConstraint& c) {
  const std::uint32_t points = view.num_points;
  const std::size_t available = view.coordinates.size() / 3;
  const std::uint32_t bound = static_cast<std::uint32_t>(std::min<std::size_t>(points, available));
  if (c.atom1 >= bound) {
    return std::unexpected(KernelError::AngleIndexOutOfRange{AngleArgument::First, c.atom1, bound});
  }
  if (c.atom2 >= bound) {
    return std::unexpected(KernelError::AngleIndexOutOfRange{AngleArgument::Second, c.atom2, bound});
  }
  if (c.atom3 >= bound) {
    return std::unexpected(KernelError::AngleIndexOutOfRange{AngleArgument::Third, c.atom3, bound});
  }
  return {};
}

struct AngleGeometry {
  Vec3 a;
  Vec3 b;
  double la2 = 0.0;
  double lb2 = 0.0;
  double dtheta = 0.0;
};

AngleGeometry angle_geometry(const ForceFieldView& view, const AngleConstraint& c) {
  const Vec3 pi = constraint_point(view, c.atom1);
  const Vec3 pj = constraint_point(view, c.atom2);
  const Vec3 pk = constraint_point(view, c.atom3);
  AngleGeometry g;
  g.a = {pi[0] - pj[0], pi[1] - pj[1], pi[2] - pj[2]};
  g.b = {pk[0] - pj[0], pk[1] - pj[1], pk[2] - pj[2]};
  g.la2 = std::max(constraint_dot(g.a, g.a), 1e-5);
  g.lb2 = std::max(constraint_dot(g.b, g.b), 1e-5);
  const double cosine = std::clamp(constraint_dot(g.a, g.b) / std::sqrt(g.la2 * g.lb2), -1.0, 1.0);
  const double theta = std::acos(cosine) * kConstraintRadToDeg;
  if (theta < c.min_angle) {
    g.dtheta = theta - c.min_angle;
  } else if (theta > c.max_angle) {
    g.dtheta = theta - c.max_angle;
  }
  return g;
}

}  // namespace

namespace {

// A field refining a conformer holds a record for every pair of atoms, most
// of them inside their range at most evaluations in no pattern a branch
// predictor follows: the records are read in blocks, a first loop without
// branches noting those outside their range, a second loop working out only
// those, in record order, with the arithmetic of one loop over all records.
constexpr std::size_t kConstraintBlock = 256;

struct OutsideBlock {
  std::uint32_t outside[kConstraintBlock];
  double squares[kConstraintBlock];
  std::size_t count = 0;
};

// Points may move this far (angstrom) from where the near records were
// noted before the note is renewed; a record is noted when it lies within
// twice this distance of either end of its range.
constexpr double kNearSkin = 0.25;
// The wider skin of the second list the same pass notes, for the energies
// of line-search trials, which often move a few points past the skin from
// the point where the last gradient renewed the note (most of them less
// than three times as far) and would otherwise read every record.
constexpr double kWideSkin = 0.75;
// Room for the rounding of the squared distances the passes compare, far
// above their relative error of a few units in the last place.
constexpr double kNearRoom = 1e-7;

// The squared distance of a record's points in a three-dimensional view.
[[gnu::always_inline]] inline double flat_square(const double* x, const DistanceConstraint& c) {
  const double* a = x + std::size_t{3} * c.atom1;
  const double* b = x + std::size_t{3} * c.atom2;
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

[[gnu::always_inline]] inline bool outside_range(const DistanceConstraint& c, double d2) {
  return (d2 < c.min_distance * c.min_distance) | (d2 > c.max_distance * c.max_distance);
}

// Whether a record at squared distance d2 lies more than twice `skin`
// inside both ends of its range (false for a non-finite distance).
[[gnu::always_inline]] inline bool quiet_within(const DistanceConstraint& c, double d2, double skin) {
  const double low = std::abs(c.min_distance) + 2.0 * skin + kNearRoom;
  const double high = std::abs(c.max_distance) - 2.0 * skin - kNearRoom;
  return (d2 > low * low) & (high > 0.0) & (d2 < high * high);
}

// scan_distance_block over a three-dimensional view that also appends to
// `near` every record of the block that is not quiet within the skin, and
// to `wide` every one not quiet within the wide skin. Built for AVX2 as
// well as the baseline: the three-operand forms spare the copies that the
// two skin tests otherwise make of each bound.
[[gnu::target_clones("avx2", "default")]] std::expected<void, KernelError> scan_and_note_block(
    const ForceFieldView& view, const DistanceConstraint* records, std::size_t first, std::size_t last,
    OutsideBlock& block, std::uint32_t* near, std::size_t& near_count, std::uint32_t* wide, std::size_t& wide_count) {
  const double* x = view.coordinates.data();
  const std::uint32_t points = view.num_points;
  std::size_t count = 0;
  std::size_t noted = near_count;
  std::size_t widened = wide_count;
  for (std::size_t t = first; t < last; ++t) {
    const DistanceConstraint& c = records[t];
    if (c.atom1 >= points || c.atom2 >= points) [[unlikely]] {
      return distance_indices_ok(view, c);
    }
    const double d2 = flat_square(x, c);
    block.outside[count] = static_cast<std::uint32_t>(t - first);
    block.squares[count] = d2;
    count += static_cast<std::size_t>(outside_range(c, d2));
    near[noted] = static_cast<std::uint32_t>(t);
    noted += static_cast<std::size_t>(!quiet_within(c, d2, kNearSkin));
    wide[widened] = static_cast<std::uint32_t>(t);
    widened += static_cast<std::size_t>(!quiet_within(c, d2, kWideSkin));
  }
  block.count = count;
  near_count = noted;
  wide_count = widened;
  return {};
}

// The listed records list[first, last) of a three-dimensional view whose
// indices a full pass has checked; `outside` gets record indices.
void scan_listed_block(const ForceFieldView& view, const DistanceConstraint* records, const std::uint32_t* list,
                       std::size_t first, std::size_t last, OutsideBlock& block) {
  const double* x = view.coordinates.data();
  std::size_t count = 0;
  for (std::size_t k = first; k < last; ++k) {
    const std::uint32_t t = list[k];
    const DistanceConstraint& c = records[t];
    const double d2 = flat_square(x, c);
    block.outside[count] = t;
    block.squares[count] = d2;
    count += static_cast<std::size_t>(outside_range(c, d2));
  }
  block.count = count;
}

template <bool Flat>
std::expected<void, KernelError> scan_distance_block(const ForceFieldView& view, const DistanceConstraint* records,
                                                     std::size_t first, std::size_t last, OutsideBlock& block) {
  const double* x = view.coordinates.data();
  const std::uint32_t points = view.num_points;
  std::size_t count = 0;
  for (std::size_t t = first; t < last; ++t) {
    const DistanceConstraint& c = records[t];
    if (c.atom1 >= points || c.atom2 >= points) [[unlikely]] {
      return distance_indices_ok(view, c);
    }
    double d2 = 0.0;
    if constexpr (Flat) {
      d2 = flat_square(x, c);
    } else {
      d2 = distance_square(view, c);
    }
    block.outside[count] = static_cast<std::uint32_t>(t - first);
    block.squares[count] = d2;
    count += static_cast<std::size_t>(outside_range(c, d2));
  }
  block.count = count;
  return {};
}

std::expected<void, KernelError> scan_distance_block(const ForceFieldView& view, const DistanceConstraint* records,
                                                     std::size_t first, std::size_t last, OutsideBlock& block) {
  if (view.dimension == 3) return scan_distance_block<true>(view, records, first, last, block);
  return scan_distance_block<false>(view, records, first, last, block);
}

// The bound a record outside its range is pulled back to.
double violated_bound(const DistanceConstraint& c, double d2) {
  return d2 < c.min_distance * c.min_distance ? c.min_distance : c.max_distance;
}

}  // namespace

DistanceConstraintTerms::NoteReach DistanceConstraintTerms::note_reach(const ForceFieldView& view) const {
  if (view.dimension != 3 || near_.records == nullptr || near_.records != constraints.data() ||
      near_.record_count != constraints.size() || near_.num_points != view.num_points ||
      near_.reference.size() != view.coordinates.size()) {
    return NoteReach::None;
  }
  if (near_.near.size() == near_.record_count) return NoteReach::Near;
  const double* x = view.coordinates.data();
  const double* r = near_.reference.data();
  // "At most the skin", so that a NaN displacement renews the note.
  bool near = true;
  bool wide = true;
  for (std::size_t i = 0; i + 3 <= near_.reference.size(); i += 3) {
    const double dx = x[i] - r[i];
    const double dy = x[i + 1] - r[i + 1];
    const double dz = x[i + 2] - r[i + 2];
    const double moved = dx * dx + dy * dy + dz * dz;
    near &= moved <= kNearSkin * kNearSkin;
    wide &= moved <= kWideSkin * kWideSkin;
  }
  return near ? NoteReach::Near : wide ? NoteReach::Wide : NoteReach::None;
}

namespace {

// Every record outside its range, block after block in record order, handed
// to `use` with its squared distance: from the near records when their note
// still holds, else from a full pass, which renews the note in three
// dimensions when `renew` is set. Gradients renew it and energies do not:
// a minimiser takes gradients only at the points it accepts, while its
// line search tries points that it mostly leaves again, and the trials
// near an accepted point are what the note serves; an energy whose points
// have moved past the skin but not past the wide skin reads the wide list.
template <class Use>
std::expected<void, KernelError> for_each_outside(const ForceFieldView& view,
                                                  const std::vector<DistanceConstraint>& constraints,
                                                  DistanceConstraintTerms::NearRecords& note,
                                                  DistanceConstraintTerms::NoteReach reach, bool renew,
                                                  const Use& use) {
  using Reach = DistanceConstraintTerms::NoteReach;
  OutsideBlock block;
  const auto use_block = [&](std::size_t base) {
    for (std::size_t k = 0; k < block.count; ++k) use(constraints[base + block.outside[k]], block.squares[k]);
  };
  const DistanceConstraintTerms::NoteIndices* listed = reach == Reach::Near              ? &note.near
                                                       : reach == Reach::Wide && !renew ? &note.wide
                                                                                        : nullptr;
  if (listed != nullptr && listed->size() < constraints.size()) {
    for (std::size_t first = 0; first < listed->size(); first += kConstraintBlock) {
      const std::size_t last = std::min(listed->size(), first + kConstraintBlock);
      scan_listed_block(view, constraints.data(), listed->data(), first, last, block);
      use_block(0);
    }
    return {};
  }
  const bool note_holds = reach == Reach::Near;
  // A list whose every record was near its bounds (bonds and angles held
  // to a hundredth of an angstrom) keeps its note and is read in full.
  const bool noting = renew && !note_holds && view.dimension == 3 &&
                      constraints.size() <= std::numeric_limits<std::uint32_t>::max();
  if (noting) {
    note.records = nullptr;
    note.near.resize(constraints.size());
    note.wide.resize(constraints.size());
  }
  std::size_t near_count = 0;
  std::size_t wide_count = 0;
  for (std::size_t first = 0; first < constraints.size(); first += kConstraintBlock) {
    const std::size_t last = std::min(constraints.size(), first + kConstraintBlock);
    auto ok = noting ? scan_and_note_block(view, constraints.data(), first, last, block, note.near.data(), near_count,
                                           note.wide.data(), wide_count)
                     : scan_distance_block(view, constraints.data(), first, last, block);
    if (!ok) return ok;
    use_block(first);
  }
  if (noting) {
    note.near.resize(near_count);
    note.wide.resize(wide_count);
    note.reference.assign(view.coordinates.begin(), view.coordinates.end());
    note.records = constraints.data();
    note.record_count = constraints.size();
    note.num_points = view.num_points;
  }
  return {};
}

}  // namespace

namespace {

// The energy of a record outside its range, added to `total`.
[[gnu::always_inline]] inline void add_constraint_energy(const DistanceConstraint& c, double d2, double& total) {
  const double delta = std::sqrt(d2) - violated_bound(c, d2);
  total += 0.5 * c.force_constant * delta * delta;
}

// The gradient of a record outside its range, added to `grad`.
[[gnu::always_inline]] inline void add_constraint_gradient(const ForceFieldView& view, const DistanceConstraint& c,
                                                           double d2, std::span<double> grad) {
  const double distance = std::sqrt(d2);
  const double factor = c.force_constant * (distance - violated_bound(c, d2)) / std::max(distance, 1e-8);
  const Vec3 pi = constraint_point(view, c.atom1);
  const Vec3 pj = constraint_point(view, c.atom2);
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const double amount = factor * (pi[axis] - pj[axis]);
    grad[3 * static_cast<std::size_t>(c.atom1) + axis] += amount;
    grad[3 * static_cast<std::size_t>(c.atom2) + axis] -= amount;
  }
}

}  // namespace

std::expected<double, KernelError> DistanceConstraintTerms::energy(const ForceFieldView& view) const {
  if (constraints.empty()) return 0.0;
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  double total = 0.0;
  auto done = for_each_outside(view, constraints, near_, note_reach(view), false,
                               [&](const DistanceConstraint& c, double d2) { add_constraint_energy(c, d2, total); });
  if (!done) return std::unexpected(done.error());
  return total;
}

std::expected<void, KernelError> DistanceConstraintTerms::gradient(const ForceFieldView& view,
                                                                   std::span<double> grad) const {
  if (constraints.empty()) return {};
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  return for_each_outside(view, constraints, near_, note_reach(view), true,
                          [&](const DistanceConstraint& c, double d2) { add_constraint_gradient(view, c, d2, grad); });
}

// Both from one walk, which renews the note as a gradient does: the records
// outside their ranges are the same for the two, and each sum takes them in
// record order as the walks apart do.
std::expected<double, KernelError> DistanceConstraintTerms::energy_and_gradient(const ForceFieldView& view,
                                                                                std::span<double> grad) const {
  if (constraints.empty()) return 0.0;
  if (!view.initialized) return std::unexpected(KernelError::NotInitialized{});
  double total = 0.0;
  auto done = for_each_outside(view, constraints, near_, note_reach(view), true,
                               [&](const DistanceConstraint& c, double d2) {
                                 add_constraint_energy(c, d2, total);
                                 add_constraint_gradient(view, c, d2, grad);
                               });
  if (!done) return std::unexpected(done.error());
  return total;
}

std::unique_ptr<ForceFieldContribution> DistanceConstraintTerms::clone() const {
  return std::make_unique<DistanceConstraintTerms>(*this);
}

std::expected<double, KernelError> AngleConstraintTerms::energy(const ForceFieldView& view) const {
  double total = 0.0;
  for (const AngleConstraint& c : constraints) {
    if (auto ok = angle_indices_ok(view, c); !ok) return std::unexpected(ok.error());
    const AngleGeometry g = angle_geometry(view, c);
    total += c.force_constant * g.dtheta * g.dtheta;
  }
  return total;
}

std::expected<void, KernelError> AngleConstraintTerms::gradient(const ForceFieldView& view,
                                                                std::span<double> grad) const {
  for (const AngleConstraint& c : constraints) {
    if (auto ok = angle_indices_ok(view, c); !ok) return ok;
    const AngleGeometry g = angle_geometry(view, c);
    if (g.dtheta == 0.0) continue;
    const Vec3 t = constraint_cross(g.b, g.a);
    const double de_dtheta = c.force_constant * g.dtheta * kConstraintTwoRadToDeg;
    const double norm = de_dtheta / std::max(std::sqrt(constraint_dot(t, t)), 1e-5);
    const Vec3 at = constraint_cross(g.a, t);
    const Vec3 bt = constraint_cross(g.b, t);
    const std::size_t i = 3 * static_cast<std::size_t>(c.atom1);
    const std::size_t j = 3 * static_cast<std::size_t>(c.atom2);
    const std::size_t k = 3 * static_cast<std::size_t>(c.atom3);
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double on_i = -norm / g.la2 * at[axis];
      const double on_k = norm / g.lb2 * bt[axis];
      grad[i + axis] += on_i;
      grad[k + axis] += on_k;
      grad[j + axis] += -on_i - on_k;
    }
  }
  return {};
}

std::unique_ptr<ForceFieldContribution> AngleConstraintTerms::clone() const {
  return std::make_unique<AngleConstraintTerms>(*this);
}

}  // namespace tarvex::forcefield
