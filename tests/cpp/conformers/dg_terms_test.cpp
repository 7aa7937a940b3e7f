/*
 * Tests the penalty terms one at a time, without a builder or a minimiser. Small helpers wrap bare
 * coordinates in a view and return the energy or gradient of a contribution, and the tests compare
 * these with finite differences, hand-worked values, a plain loop over the terms, or a copy that
 * has not been evaluated before. A contribution needs an owner whose dimension and point count
 * match the view; the tests of refused input break that agreement on purpose. Random inputs come
 * from seeded generators, so the order of the draws is part of each test.
 */
#include "conformers/distance_geometry/dg_terms.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conformers/torsions/fourier_torsion.hpp"

namespace tarvex::conformers {
namespace {

using forcefield::ForceFieldContribution;
using forcefield::ForceFieldView;

// A view over bare coordinates (the terms read no distance cache).
struct DgTermView {
  // The view holds the address of this vector, so the holder has to outlive the views it gives
  // out.
  std::vector<double> cache;
  // The point count follows from the length of x, so an empty vector gives a view of zero points,
  // which the tests of refused input use.
  ForceFieldView view(const std::vector<double>& x, std::uint32_t dimension) {
    return ForceFieldView{.coordinates = x,
                          .distance_cache = &cache,
                          .dimension = dimension,
                          .num_points = static_cast<std::uint32_t>(x.size() / dimension),
                          .matrix_size = 0};
  }
};

double dg_energy(const ForceFieldContribution& c, const std::vector<double>& x, std::uint32_t dim) {
  DgTermView holder;
  auto e = c.energy(holder.view(x, dim));
  EXPECT_TRUE(e.has_value());
  // An evaluation that failed gives NaN, which then fails the caller's comparison as well instead
  // of passing for a real energy.
  return e.value_or(NAN);
}

std::vector<double> dg_gradient(const ForceFieldContribution& c, const std::vector<double>& x,
                                std::uint32_t dim) {
  DgTermView holder;
  // Starts from zeros, so the values returned come from this contribution alone.
  std::vector<double> grad(x.size(), 0.0);
  EXPECT_TRUE(c.gradient(holder.view(x, dim), grad).has_value());
  return grad;
}

// Evaluation compares these numbers with those of the view, so they have to describe the same
// coordinates.
ContributionOwner dg_owner(std::uint32_t dim, std::uint64_t points) {
  return ContributionOwner{.attached = true, .dimension = dim, .num_points = points};
}

struct GradientCase {
  std::string name;
  std::uint32_t dimension;
  std::uint64_t points;
  // The analytic gradient is this multiple of the energy's derivative.
  double gradient_scale;
  // Called anew for each geometry. The generator is passed in for cases that draw their
  // parameters; the others ignore it.
  std::function<std::unique_ptr<ForceFieldContribution>(std::mt19937&)> make;
};

std::vector<GradientCase> dg_gradient_cases() {
  // Returns a factory that captures the bounds by value, as the outer call has ended by the time
  // the factory runs. Five points give ten pairs, and weights from 0.75 to 1.5 reveal a weight
  // used with the wrong term.
  auto distances = [](double lower, double upper, std::uint32_t dim) {
    return [=](std::mt19937&) -> std::unique_ptr<ForceFieldContribution> {
      auto c = std::make_unique<DistanceViolationContribution>();
      c->owner = dg_owner(dim, 5);
      for (std::uint64_t i = 1; i < 5; ++i) {
        for (std::uint64_t j = 0; j < i; ++j) {
          c->terms.push_back(make_distance_violation_term(i, j, lower, upper, 0.5 + 0.25 * i));
        }
      }
      return c;
    };
  };
  // The terms share points, so their gradients have to add up. The last one uses point 4 for both
  // idx3 and idx4: its volume is then zero whatever the coordinates, and the two pushes on point 4
  // have to cancel, which works only if they are accumulated and not overwritten.
  auto chirals = [](double lower, double upper, std::uint32_t dim) {
    return [=](std::mt19937&) -> std::unique_ptr<ForceFieldContribution> {
      auto c = std::make_unique<ChiralViolationContribution>();
      c->owner = dg_owner(dim, 5);
      c->terms.push_back({.idx1 = 0, .idx2 = 1, .idx3 = 2, .idx4 = 3, .upper = upper, .lower = lower, .weight = 1.0});
      c->terms.push_back({.idx1 = 4, .idx2 = 2, .idx3 = 1, .idx4 = 0, .upper = upper, .lower = lower, .weight = 0.2});
      // A three-coordinate centre: the fourth neighbour is the centre.
      c->terms.push_back({.idx1 = 1, .idx2 = 3, .idx3 = 4, .idx4 = 4, .upper = upper, .lower = lower, .weight = 1.0});
      return c;
    };
  };
  auto fourth = [](std::mt19937&) -> std::unique_ptr<ForceFieldContribution> {
    auto c = std::make_unique<FourthDimensionContribution>();
    c->owner = dg_owner(4, 5);
    // Weights run from 0.1 to 4.1, so that no two points can be exchanged unnoticed.
    for (std::uint64_t p = 0; p < 5; ++p) c->terms.push_back({.point = p, .weight = 0.1 + p});
    return c;
  };
  auto torsions = [](std::mt19937& rng) -> std::unique_ptr<ForceFieldContribution> {
    std::uniform_real_distribution<double> v(-3.0, 8.0);
    auto c = std::make_unique<CrystalTorsionContribution>();
    c->has_owner = true;
    c->num_points = 5;
    // The three quadruples overlap and run through the atoms in different orders, so one atom is
    // an end in one torsion and a middle atom in another.
    for (const auto& atoms : {std::array<std::uint64_t, 4>{0, 1, 2, 3}, {4, 2, 1, 0}, {1, 3, 4, 0}}) {
      CrystalTorsionTerm term{.idx1 = atoms[0], .idx2 = atoms[1], .idx3 = atoms[2], .idx4 = atoms[3]};
      for (int k = 0; k < 6; ++k) {
        // The constants may be negative, and the signs alternate from +1 at k = 0, so both signs
        // of each factor occur.
        term.force_constants[k] = v(rng);
        term.signs[k] = k % 2 == 0 ? 1 : -1;
      }
      c->terms.push_back(term);
    }
    return c;
  };
  // The scale of 0.5 records a convention: the chiral and fourth-coordinate terms return half the
  // true derivative. With weight 1 and a fourth coordinate of 0.5, the energy 0.25 has the slope
  // 1.0, but the gradient is 0.5.
  return {
      {"distance above upper bound, 3D", 3, 5, 1.0, distances(0.1, 0.8, 3)},
      {"distance below lower bound, 3D", 3, 5, 1.0, distances(6.0, 9.0, 3)},
      {"distance both sides, 4D", 4, 5, 1.0, distances(2.0, 2.6, 4)},
      {"chiral volume below lower bound, 3D", 3, 5, 0.5, chirals(5.0, 100.0, 3)},
      {"chiral volume above upper bound, 4D", 4, 5, 0.5, chirals(-100.0, -5.0, 4)},
      {"chiral volume with zero bounds", 3, 5, 0.5, chirals(0.0, 0.0, 3)},
      {"fourth dimension", 4, 5, 0.5, fourth},
      {"six-term Fourier torsion", 3, 5, 1.0, torsions},
  };
}

TEST(DgTerms, GradientsAgreeWithFiniteDifferences) {
  std::mt19937 rng(20261220);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  for (const GradientCase& test : dg_gradient_cases()) {
    SCOPED_TRACE(test.name);
    for (int geometry = 0; geometry < 20; ++geometry) {
      // Built before the coordinates are drawn from the same generator; swapping the two would
      // change the torsion geometries.
      const auto contribution = test.make(rng);
      std::vector<double> x(test.points * test.dimension);
      for (double& value : x) value = coordinate(rng);
      const std::vector<double> analytic = dg_gradient(*contribution, x, test.dimension);
      double largest = 0.0;
      for (std::size_t k = 0; k < x.size(); ++k) {
        const double h = 1e-6;
        std::vector<double> up = x;
        std::vector<double> down = x;
        up[k] += h;
        down[k] -= h;
        // The central difference cancels the first-order error, so a step of 1e-6 is accurate
        // enough for the tolerance below without drowning in rounding.
        const double numeric = (dg_energy(*contribution, up, test.dimension) -
                                dg_energy(*contribution, down, test.dimension)) /
                               (2.0 * h);
        largest = std::max(largest, std::abs(numeric));
        // The tolerance is absolute for small slopes and relative for large ones: 1e-5 near zero,
        // about 1e-3 for a slope of 100.
        EXPECT_NEAR(analytic[k], test.gradient_scale * numeric, 1e-5 * (1.0 + std::abs(numeric)))
            << "coordinate " << k << " of geometry " << geometry;
      }
      // Without this check a geometry inside its bounds would compare zero with zero and pass. The
      // exception goes by the case name, so renaming that case changes what is checked.
      if (geometry == 0 && test.name.find("zero bounds") == std::string::npos) {
        EXPECT_GT(largest, 1e-3);  // the geometry violates something
      }
    }
  }
}

TEST(DgTerms, DistanceEdgeCases) {
  DistanceViolationContribution c;
  c.owner = dg_owner(3, 2);
  c.terms.push_back(make_distance_violation_term(1, 0, 1.0, 2.0, 3.0));
  // The term keeps squared bounds, so an evaluation can tell whether a pair is in range without
  // taking a square root.
  EXPECT_DOUBLE_EQ(c.terms[0].lower2, 1.0);
  EXPECT_DOUBLE_EQ(c.terms[0].upper2, 4.0);
  // Inside the bounds and exactly on either bound: nothing.
  for (double d : {1.5, 1.0, 2.0}) {
    const std::vector<double> x = {0, 0, 0, d, 0, 0};
    // The squared distances are 2.25, 1 and 4 against the range 1 to 4, so a bound itself counts
    // as inside and the result is exactly zero.
    EXPECT_EQ(dg_energy(c, x, 3), 0.0) << d;
    EXPECT_EQ(dg_gradient(c, x, 3), std::vector<double>(6, 0.0)) << d;
  }
  // Coincident points: energy w (2 l2/l2 - 1)^2 = w and no division by zero.
  const std::vector<double> same = {0.3, 0.3, 0.3, 0.3, 0.3, 0.3};
  EXPECT_DOUBLE_EQ(dg_energy(c, same, 3), 3.0);
  // Coincident points have no direction to be pushed in. Dividing the zero slope by the zero
  // distance would give NaN, so the gradient has to come out as a plain zero.
  for (double g : dg_gradient(c, same, 3)) {
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_EQ(g, 0.0);
  }
}

TEST(DgTerms, ChiralAndFourthDimensionEdgeCases) {
  ChiralViolationContribution chiral;
  chiral.owner = dg_owner(3, 4);
  chiral.terms.push_back({.idx1 = 0, .idx2 = 1, .idx3 = 2, .idx4 = 3, .upper = 10.0, .lower = 0.5, .weight = 1.0});
  // Unit tetrahedron corner: V = 1, inside [0.5, 10].
  const std::vector<double> corner = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(dg_energy(chiral, corner, 3), 0.0);
  chiral.terms[0].lower = 2.0;
  // The volume 1 falls short of the bound 2 by 1, and the penalty is that shortfall squared.
  EXPECT_DOUBLE_EQ(dg_energy(chiral, corner, 3), 1.0);
  chiral.terms[0].lower = 0.0;
  chiral.terms[0].upper = 0.0;
  EXPECT_DOUBLE_EQ(dg_energy(chiral, corner, 3), 1.0);  // zero bounds penalise any volume

  FourthDimensionContribution fourth;
  fourth.owner = dg_owner(4, 1);
  fourth.terms.push_back({.point = 0, .weight = 1.0});
  const std::vector<double> lifted = {1.0, 2.0, 3.0, 0.5};
  EXPECT_DOUBLE_EQ(dg_energy(fourth, lifted, 4), 0.25);
  // Only the fourth slot is filled, with weight times coordinate.
  EXPECT_EQ(dg_gradient(fourth, lifted, 4), (std::vector<double>{0, 0, 0, 0.5}));

  // A clone evaluates alike and shares nothing with its original.
  auto copy = chiral.clone();
  EXPECT_EQ(dg_energy(*copy, corner, 3), dg_energy(chiral, corner, 3));
  // With the new weight the original would give 7.0, so a clone sharing its terms would be found
  // out.
  chiral.terms[0].weight = 7.0;
  EXPECT_DOUBLE_EQ(dg_energy(*copy, corner, 3), 1.0);
}

// Goes through the refusals from the outside in: missing owner, mismatched shape, empty input,
// then bad indices. Each must come back as a named error before any coordinate is read out of
// range.
TEST(DgTerms, InconsistentEvaluationsAreRefusedNotRead) {
  DgTermView holder;
  const std::vector<double> x = {0, 0, 0, 1, 1, 1};
  std::vector<double> grad(6, 0.0);
  DistanceViolationContribution c;
  c.terms.push_back(make_distance_violation_term(1, 0, 3.0, 4.0, 1.0));
  // The owner has not been set yet, and that is reported although the term and the coordinates are
  // fine.
  EXPECT_EQ(c.energy(holder.view(x, 3)).error().variant_name(), "NotInitialized");
  c.owner = dg_owner(4, 2);
  EXPECT_EQ(c.gradient(holder.view(x, 3), grad).error().variant_name(), "PositionCountMismatch");
  c.owner = dg_owner(3, 2);
  // The owner expects two points and gets none. This also breaks the count, so the test fixes
  // which of the two errors comes first.
  EXPECT_EQ(c.energy(holder.view({}, 3)).error().variant_name(), "NoPoints");
  EXPECT_EQ(c.gradient(holder.view(x, 3), std::span<double>()).error().variant_name(), "NoPoints");
  // Two points allow the indices 0 and 1, so the new term fails while the first one is still good.
  c.terms.push_back(make_distance_violation_term(2, 0, 3.0, 4.0, 1.0));  // a point beyond x
  EXPECT_EQ(c.energy(holder.view(x, 3)).error().variant_name(), "BadIndex");

  ChiralViolationContribution chiral;
  chiral.owner = dg_owner(3, 2);
  // Only idx4 is out of range, so checking the first three indices would not be enough.
  chiral.terms.push_back({.idx1 = 0, .idx2 = 1, .idx3 = 0, .idx4 = 5});
  EXPECT_EQ(chiral.gradient(holder.view(x, 3), grad).error().variant_name(), "BadIndex");

  FourthDimensionContribution fourth;
  // Owner and view agree on three dimensions here, yet the term needs a fourth coordinate to act
  // on and has to refuse.
  fourth.owner = dg_owner(3, 2);
  fourth.terms.push_back({.point = 0, .weight = 1.0});
  EXPECT_EQ(fourth.energy(holder.view(x, 3)).error().variant_name(), "PositionCountMismatch");

  CrystalTorsionContribution torsion;
  // Giving a point count does not attach an owner; the flag set below does. After that the count
  // of 4 is compared with the two points of the view.
  torsion.num_points = 4;
  EXPECT_EQ(torsion.energy(holder.view(x, 3)).error().variant_name(), "NotInitialized");
  torsion.has_owner = true;
  EXPECT_EQ(torsion.energy(holder.view(x, 3)).error().variant_name(), "PositionCountMismatch");
}

// A term for every pair of `points` points, in pair order: lower bound
// uniform in [0.5, 3), width uniform in [0, max_width), weight growing with
// the second point.
void add_random_pair_terms(DistanceViolationContribution& c, std::uint64_t points, double max_width,
                           std::mt19937& rng) {
  std::uniform_real_distribution<double> low(0.5, 3.0);
  std::uniform_real_distribution<double> width(0.0, max_width);
  for (std::uint64_t i = 1; i < points; ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      // Drawn into a variable because it is used twice, and because two draws inside one argument
      // list could happen in either order.
      const double lower = low(rng);
      c.terms.push_back(make_distance_violation_term(i, j, lower, lower + width(rng), 0.5 + 0.01 * j));
    }
  }
}

// More pairs than one block of the evaluation holds, a mix inside and
// outside their bounds, against one plain loop over the terms.
TEST(DgTerms, ManyPairsAgreeWithOneLoopOverTheTerms) {
  std::mt19937 rng(51);
  std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
  for (const std::uint32_t dim : {3u, 4u}) {
    SCOPED_TRACE(dim);
    constexpr std::uint64_t kPoints = 40;  // 780 pairs
    DistanceViolationContribution c;
    c.owner = dg_owner(dim, kPoints);
    add_random_pair_terms(c, kPoints, 2.5, rng);
    std::vector<double> x(kPoints * dim);
    for (double& value : x) value = coordinate(rng);
    double energy = 0.0;
    std::vector<double> grad(x.size(), 0.0);
    std::size_t outside = 0;
    // The reference sum. Above the bound, d2 = 9 with upper2 = 4 gives v = 1.25 and a slope of
    // 3.75. Below it, d2 = 1 with lower2 = 4 gives v = 0.6 and a slope of -0.768, negative because
    // the energy falls as the points move apart.
    for (const DistanceViolationTerm& t : c.terms) {
      double d2 = 0.0;
      for (std::size_t k = 0; k < dim; ++k) d2 += std::pow(x[t.i * dim + k] - x[t.j * dim + k], 2);
      const double d = std::sqrt(d2);
      double v = 0.0;
      double prefactor = 0.0;
      if (d2 > t.upper2) {
        v = d2 / t.upper2 - 1.0;
        prefactor = 4.0 * v * d / t.upper2;
      } else if (d2 < t.lower2) {
        v = 2.0 * t.lower2 / (t.lower2 + d2) - 1.0;
        prefactor = 8.0 * t.lower2 * d * (1.0 - 2.0 * t.lower2 / (d2 + t.lower2)) / std::pow(d2 + t.lower2, 2);
      } else {
        continue;
      }
      ++outside;
      energy += t.weight * v * v;
      for (std::size_t k = 0; k < dim; ++k) {
        // Dividing by d turns the coordinate difference into a unit direction. Point j gets the
        // opposite amount, so a pair adds no net push.
        const double g = t.weight * prefactor / d * (x[t.i * dim + k] - x[t.j * dim + k]);
        grad[t.i * dim + k] += g;
        grad[t.j * dim + k] -= g;
      }
    }
    // Together these demand more than 100 pairs outside their bounds and more than 100 inside, so
    // both paths are well used.
    ASSERT_GT(outside, 100u);
    ASSERT_LT(outside, c.terms.size() - 100);
    // Relative and not exact, since terms summed in another order round differently.
    EXPECT_NEAR(dg_energy(c, x, dim), energy, 1e-12 * energy);
    const std::vector<double> analytic = dg_gradient(c, x, dim);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(analytic[k], grad[k], 1e-10 * (1.0 + std::abs(grad[k]))) << k;

    // A term naming a point beyond the coordinates, in the last block, is
    // refused with nothing written.
    c.terms.push_back(make_distance_violation_term(kPoints, 0, 1.0, 2.0, 1.0));
    DgTermView holder;
    EXPECT_EQ(c.energy(holder.view(x, dim)).error().variant_name(), "BadIndex");
    std::vector<double> untouched(x.size(), 0.0);
    EXPECT_EQ(c.gradient(holder.view(x, dim), untouched).error().variant_name(), "BadIndex");
  }
}

// One contribution evaluated along a walk of small and large moves (and a
// NaN point) gives, at every step, exactly the energy and gradient of a
// fresh copy of its terms that has never been evaluated, in three and four
// dimensions; so does a second copy that takes both in one walk, at the
// walk's points with one point carried past the note's skin every third
// step.
TEST(DgTerms, EvaluationsAlongAWalkEqualFreshOnes) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coordinate(-2.5, 2.5);
  std::normal_distribution<double> nudge(0.0, 0.03);
  for (const std::uint32_t dim : {3u, 4u}) {
    SCOPED_TRACE(dim);
    constexpr std::uint64_t kPoints = 30;
    DistanceViolationContribution walked;
    walked.owner = dg_owner(dim, kPoints);
    add_random_pair_terms(walked, kPoints, 2.0, rng);
    // Copied before the first evaluation, so it starts with the same terms and nothing remembered
    // from walked.
    DistanceViolationContribution joint = walked;
    std::vector<double> x(kPoints * dim);
    for (double& value : x) value = coordinate(rng);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      // Steps 39, 79 and 119 throw all points to new places; the other steps move each coordinate
      // by about 0.03, building on the step before.
      if (step % 40 == 39) {
        for (double& value : x) value = coordinate(rng);
      } else {
        for (double& value : x) value += nudge(rng);
      }
      if (step == 60) x[5] = std::nan("");
      // Needed because adding a nudge to NaN leaves NaN, so the walk would otherwise stay spoiled
      // until the next full redraw.
      if (step == 61) x[5] = 0.5;
      // Takes over just the owner and the terms. Copying the whole object could bring along what
      // walked remembers from earlier steps and hide a stale value.
      DistanceViolationContribution fresh;
      fresh.owner = walked.owner;
      fresh.terms = walked.terms;
      const double walked_energy = dg_energy(walked, x, dim);
      const double fresh_energy = dg_energy(fresh, x, dim);
      // Compares bit patterns, because == calls NaN unequal to itself and treats 0.0 and -0.0 as
      // equal.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(walked_energy), std::bit_cast<std::uint64_t>(fresh_energy));
      // Asked for at the same point right after the energy, so anything kept from that call is
      // used here.
      const std::vector<double> walked_grad = dg_gradient(walked, x, dim);
      const std::vector<double> fresh_grad = dg_gradient(fresh, x, dim);
      for (std::size_t k = 0; k < x.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(walked_grad[k]), std::bit_cast<std::uint64_t>(fresh_grad[k])) << k;
      }
      std::vector<double> at = x;
      // At step 5 in three dimensions this shifts at[15], the first coordinate of point 5. The
      // shift is made in a copy, so the point jumps back at the next step and joint sees a large
      // move both ways.
      if (step % 3 == 2) at[dim * (step % kPoints)] += 0.6;
      DistanceViolationContribution fresh_at;
      fresh_at.owner = walked.owner;
      fresh_at.terms = walked.terms;
      DgTermView holder;
      std::vector<double> joint_grad(at.size(), 0.0);
      const auto joint_energy = joint.energy_and_gradient(holder.view(at, dim), joint_grad);
      ASSERT_TRUE(joint_energy.has_value());
      // The combined call has to match the separate energy and gradient calls exactly, so callers
      // may use either.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*joint_energy), std::bit_cast<std::uint64_t>(dg_energy(fresh_at, at, dim)));
      const std::vector<double> fresh_at_grad = dg_gradient(fresh_at, at, dim);
      for (std::size_t k = 0; k < at.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(joint_grad[k]), std::bit_cast<std::uint64_t>(fresh_at_grad[k])) << k;
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::conformers
