/*
 * Tests of the force field kernel, from the layout of its distance cache to its scaling of
 * gradients and its error texts. A typical test wraps a coordinate vector as points, adds
 * contributions, initialises the field and then asks it for energies or gradients. Initialisation
 * has to come before evaluation, because it sizes the cache that pair distances are written to and
 * read from. Coordinates, cache and gradient buffers outlive a single call, so several tests clear
 * or fill them by hand to show which call reads, resets or adds to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

using testing::SpringTerms;

// Hands the springs over as one contribution owned by the caller. A spring is written as two point
// indices, rest length and force constant; a row such as {0, 1} leaves the last two to the
// defaults of the struct.
std::unique_ptr<SpringTerms> kernel_springs(std::vector<SpringTerms::Spring> springs) {
  auto terms = std::make_unique<SpringTerms>();
  terms->springs = std::move(springs);
  return terms;
}

// A contribution whose gradient is a fixed vector, to see the scaling.
class FixedGradientTerms final : public ForceFieldContribution {
 public:
  // Raw gradient, three components per point. It must be no longer than the buffer given to
  // gradient(), which is indexed without a check.
  std::vector<double> values;
  // The constant energy does not belong to the gradient below, so this contribution suits tests of
  // scaling but not a comparison with finite differences.
  std::expected<double, KernelError> energy(const ForceFieldView&) const override { return 1.0; }
  std::expected<void, KernelError> gradient(const ForceFieldView&,
                                            std::span<double> grad) const override {
    // Adds instead of assigning, since the contributions of a field share one gradient buffer.
    for (std::size_t i = 0; i < values.size(); ++i) grad[i] += values[i];
    return {};
  }
  std::unique_ptr<ForceFieldContribution> clone() const override {
    return std::make_unique<FixedGradientTerms>(*this);
  }
};

TEST(ForceFieldKernel, ErrorTextsAreTheirStructuredForm) {
  const struct {
    KernelError error;
    const char* text;
  } cases[] = {
      {KernelError::NotInitialized{}, "NotInitialized"},
      {KernelError::BadFixedPoint{7, 5}, "BadFixedPoint { index: 7, upper_bound: 5 }"},
      {KernelError::IndexOutOfRange{PairArgument::J, 9, 4},
       "IndexOutOfRange { argument: J, index: 9, upper_bound: 4 }"},
      {KernelError::TorsionIndexOutOfRange{TorsionArgument::Fourth, 3, 2},
       "TorsionIndexOutOfRange { argument: Fourth, index: 3, upper_bound: 2 }"},
      {KernelError::PositionCountMismatch{3, 4},
       "PositionCountMismatch { num_points: 3, position_count: 4 }"},
      {KernelError::AngleOutOfRange{AngleBound::Maximum}, "AngleOutOfRange { bound: Maximum }"},
      {KernelError::OopAddressOutsideDefinedSource{12, 9},
       "OopAddressOutsideDefinedSource { index: 12, buffer_len: 9 }"},
      {KernelError::NonFiniteEnergy{std::numeric_limits<double>::infinity()},
       "NonFiniteEnergy { energy: inf }"},
      {KernelError::NonFiniteGradient{2, 1, std::nan("")},
       "NonFiniteGradient { point: 2, component: 1, value: NaN }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
    // None of these errors wraps another one as its cause.
    EXPECT_EQ(c.error.source(), nullptr);
  }
  EXPECT_EQ(KernelError(KernelError::OptimizerBadDirection{}).variant_name(), "OptimizerBadDirection");
}

// Results handed out are finite numbers: a stiff spring overflows at
// finite coordinates, in its energy when stretched far, in its gradient
// alone when squeezed short of a negative rest length.
TEST(ForceFieldKernel, ResultsThatOverflowAreErrors) {
  const struct {
    double far;
    double rest;
    // A null text means that the call is expected to succeed.
    const char* energy;
    const char* gradient;
  } cases[] = {
      {2.0, 1.0, nullptr, nullptr},
      {1e10, 1.0, "NonFiniteEnergy { energy: inf }", "NonFiniteGradient { point: 0, component: 0, value: -inf }"},
      {0.01, -0.99, nullptr, "NonFiniteGradient { point: 0, component: 0, value: -inf }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.far);
    std::vector<double> xyz{0.0, 0.0, 0.0, c.far, 0.0, 0.0};
    // At far = 2 the energy is 0.5 * 1e308 * (2 - 1)^2 = 5e307, still finite. At far = 1e10 the
    // squared stretch of about 1e20 takes it past the largest double.
    ForceField field = testing::field_over(xyz, kernel_springs({{1, 0, c.rest, 1e308}}));
    auto energy = force_field_calc_finite_energy(field);
    std::vector<double> grad(6, 0.0);
    auto gradient = force_field_calc_finite_grad(field, grad, true);
    if (c.energy == nullptr) {
      ASSERT_TRUE(energy.has_value());
      // Clears the stored distances, so that the energy compared against is measured afresh from
      // the coordinates.
      force_field_reset_distances(field);
      EXPECT_EQ(*energy, *force_field_calc_energy(field));
    } else {
      ASSERT_FALSE(energy.has_value());
      EXPECT_EQ(energy.error().message(), c.energy);
    }
    if (c.gradient == nullptr) {
      EXPECT_TRUE(gradient.has_value());
    } else {
      ASSERT_FALSE(gradient.has_value());
      EXPECT_EQ(gradient.error().message(), c.gradient);
    }
  }
}

TEST(ForceFieldKernel, InitialisationSizesTheCache) {
  ForceField empty;
  auto refused = force_field_initialize(std::move(empty));
  // This has to be an ASSERT: calling error() on an expected that holds a value is undefined
  // behaviour.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "NoPoints");

  std::vector<double> one{1.0, 2.0, 3.0};
  // A spring from point 0 to itself uses the diagonal entry. The cache is a triangle with its
  // diagonal, n(n + 1)/2 entries, so one point needs 1 and the six points below need 6 * 7 / 2 =
  // 21.
  ForceField single = testing::field_over(one, kernel_springs({{0, 0, 0.0, 1.0}}));
  EXPECT_EQ(single.matrix_size, 1u);
  ASSERT_EQ(single.distance_cache.size(), 1u);
  auto energy = force_field_calc_energy_at(single, one);
  ASSERT_TRUE(energy.has_value());
  EXPECT_EQ(*energy, 0.0);
  EXPECT_EQ(single.distance_cache[0], 0.0);

  std::vector<double> six(18, 0.0);
  ForceField field = testing::field_over(six, nullptr);
  EXPECT_EQ(field.matrix_size, 21u);
  // -1.0 marks a pair not yet measured; no real distance is negative, whereas 0.0 is a valid one.
  for (double entry : field.distance_cache) EXPECT_EQ(entry, -1.0);
}

// The field has points and a contribution but did not pass through force_field_initialize, so each
// entry point must return an error instead of using an unsized cache.
TEST(ForceFieldKernel, UninitialisedFieldsAreRefusedEverywhere) {
  std::vector<double> xyz{0, 0, 0, 1, 0, 0};
  ForceField field;
  field.points = points_over(xyz);
  field.contributions.push_back(kernel_springs({{0, 1}}));
  std::vector<double> grad(6);
  EXPECT_FALSE(force_field_calc_energy(field).has_value());
  EXPECT_FALSE(force_field_calc_energy_at(field, xyz).has_value());
  EXPECT_FALSE(force_field_calc_grad_at(field, xyz, grad).has_value());
  EXPECT_FALSE(force_field_calc_grad(field, grad, true).has_value());
  EXPECT_FALSE(force_field_gather_positions(field).has_value());
  auto minimised = force_field_minimize_bfgs(field, 10, 1e-4);
  ASSERT_FALSE(minimised.has_value());
  EXPECT_EQ(minimised.error().message(), "NotInitialized");
}

TEST(ForceFieldKernel, DistancesAreCachedOncePerPair) {
  std::vector<double> xyz(18, 0.0);
  xyz[15] = 3.0;  // point 5 at (3, 4, 0)
  xyz[16] = 4.0;
  // Both springs name the same pair in opposite order and must share one entry.
  ForceField field = testing::field_over(xyz, kernel_springs({{2, 5}, {5, 2}}));
  ASSERT_TRUE(force_field_calc_energy_at(field, xyz).has_value());
  for (std::size_t index = 0; index < field.distance_cache.size(); ++index) {
    // The larger index picks the row: 5 * 6 / 2 + 2 = 17. The distance there is sqrt(3^2 + 4^2) =
    // 5, and pairs that no spring asked for stay at -1.
    EXPECT_EQ(field.distance_cache[index], index == 17 ? 5.0 : -1.0) << index;
  }
  // A stored value is what later lookups return, whatever the coordinates.
  field.distance_cache[17] = std::numeric_limits<double>::quiet_NaN();
  // The view points to the field's own cache, so the NaN planted above is what the lookup finds.
  ForceFieldView view{.coordinates = xyz,
                      .distance_cache = &field.distance_cache,
                      .num_points = field.num_points,
                      .matrix_size = field.matrix_size};
  EXPECT_TRUE(std::isnan(*force_field_distance(view, 5, 2)));
  // The upper bound is exclusive: with six points, index 6 is already out of range.
  auto bad = force_field_distance(view, 1, 6);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "IndexOutOfRange { argument: J, index: 6, upper_bound: 6 }");
  // Point 4 is a valid point, but its diagonal entry is 4 * 5 / 2 + 4 = 14, past the shrunken
  // matrix size. This second check is separate from the one on point indices.
  view.matrix_size = 10;
  EXPECT_EQ(force_field_distance(view, 4, 4).error().message(), "BadIndex");
}

// The raw gradient is multiplied by 0.1, and if its largest component then still exceeds 10, by
// the returned scale as well. A raw 100 gives exactly 10 and is left there; 250 gives 25, then
// 2.5; 3000 gives 300, and the scale 0.025 (0.1 halved twice) brings it to 7.5.
TEST(ForceFieldKernel, ScaledGradientFactors) {
  const struct {
    double largest_raw;
    double scale;
  } cases[] = {{50.0, 0.1}, {100.0, 0.1}, {250.0, 0.1}, {3000.0, 0.025}};
  for (const auto& c : cases) {
    std::vector<double> xyz{0, 0, 0, 1, 1, 1};
    auto terms = std::make_unique<FixedGradientTerms>();
    // The largest component is negative while the largest positive one is only 2.0, so the limit
    // has to go by magnitude.
    terms->values = {1.0, -c.largest_raw, 0.5, 0, 0, 2.0};
    ForceField field = testing::field_over(xyz, std::move(terms));
    // The 99.0 filling shows that force_field_calc_grad_at clears the buffer before it adds to it.
    std::vector<double> grad(6, 99.0);
    auto scale = force_field_calc_grad_at(field, xyz, grad);
    ASSERT_TRUE(scale.has_value());
    EXPECT_DOUBLE_EQ(*scale, c.scale) << c.largest_raw;
    const double total = c.largest_raw * 0.1 > 10.0 ? 0.1 * *scale : 0.1;
    EXPECT_DOUBLE_EQ(grad[1], -c.largest_raw * total);
    EXPECT_DOUBLE_EQ(grad[3], 0.0);
  }
  std::vector<double> xyz{0, 0, 0};
  ForceField bare = testing::field_over(xyz, nullptr);
  std::vector<double> grad(3, 5.0);
  // With no contributions the scale is still 0.1, and the old 5.0 entries are overwritten with
  // zeros.
  EXPECT_EQ(*force_field_calc_grad_at(bare, xyz, grad), 0.1);
  EXPECT_EQ(grad, std::vector<double>(3, 0.0));
  EXPECT_EQ(*force_field_calc_energy_at(bare, xyz), 0.0);
}

TEST(ForceFieldKernel, FixedPointsAreCheckedOnlyWhenAGradientIsTaken) {
  std::vector<double> xyz{0, 0, 0, 2, 0, 0, 0, 3, 0};
  ForceField field;
  field.points = points_over(xyz);
  field.contributions.push_back(kernel_springs({{0, 1}, {1, 2}}));
  // Index 3 is one past the last of three points. Initialisation accepts it, and so does an energy
  // call.
  const std::vector<std::uint64_t> fixed{1, 3};
  auto initialised = force_field_initialize(std::move(field), fixed);
  ASSERT_TRUE(initialised.has_value());
  ForceField ready = std::move(*initialised);
  EXPECT_TRUE(force_field_calc_energy_at(ready, xyz).has_value());
  std::vector<double> grad(9, 0.0);
  auto refused = force_field_calc_grad(ready, grad, true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "BadFixedPoint { index: 3, upper_bound: 3 }");
  std::fill(grad.begin(), grad.end(), 0.0);
  // With false as the last argument the fixed points are not applied, so the bad index goes
  // unnoticed.
  EXPECT_TRUE(force_field_calc_grad(ready, grad, false).has_value());

  ready.fixed_points = {1};
  std::fill(grad.begin(), grad.end(), 0.0);
  ASSERT_TRUE(force_field_calc_grad(ready, grad, true).has_value());
  // Point 1 is pulled by both springs, yet its components are zeroed because it is fixed; point 0
  // keeps its own.
  EXPECT_EQ(grad[3], 0.0);
  EXPECT_EQ(grad[4], 0.0);
  EXPECT_NE(grad[0], 0.0);

  ForceField bare;
  bare.points = points_over(xyz);
  auto no_terms = force_field_initialize(std::move(bare), fixed);
  ASSERT_TRUE(no_terms.has_value());
  // Without contributions the gradient call succeeds even though the list still holds the bad
  // index.
  EXPECT_TRUE(force_field_calc_grad_at(*no_terms, xyz, grad).has_value());
}

TEST(ForceFieldKernel, PerContributionEnergiesAndTheFirstErrorStop) {
  std::vector<double> xyz{0, 0, 0, 2, 0, 0};
  ForceField field;
  field.points = points_over(xyz);
  field.contributions.push_back(kernel_springs({{0, 1, 1.0, 2.0}}));
  field.contributions.push_back(kernel_springs({{0, 1, 0.0, 1.0}}));
  // Point 7 does not exist in this field of two, so evaluation stops here and the valid fourth
  // contribution adds no entry to the parts.
  field.contributions.push_back(kernel_springs({{0, 7}}));
  field.contributions.push_back(kernel_springs({{0, 1}}));
  auto ready = force_field_initialize(std::move(field));
  ASSERT_TRUE(ready.has_value());
  std::vector<double> parts{42.0};
  auto energy = force_field_calc_energy(*ready, &parts);
  ASSERT_FALSE(energy.has_value());
  EXPECT_EQ(energy.error().message(), "IndexOutOfRange { argument: J, index: 7, upper_bound: 2 }");
  // The old 42.0 is gone and the energies before the failure remain: 0.5 * 2 * (2 - 1)^2 = 1 and
  // 0.5 * 1 * 2^2 = 2.
  EXPECT_EQ(parts, (std::vector<double>{1.0, 2.0}));
  // Drops the failing contribution and the one after it, leaving a total of 1 + 2 = 3.
  ready->contributions.resize(2);
  ASSERT_TRUE(force_field_calc_energy(*ready, &parts).has_value());
  EXPECT_DOUBLE_EQ(*force_field_calc_energy(*ready), 3.0);
}

TEST(ForceFieldKernel, ClonesEvaluateLikeTheOriginal) {
  std::vector<double> xyz{0, 0, 0, 1.5, 0.2, 0, 0.1, 1.3, 0.4};
  ForceField field = testing::field_over(xyz, kernel_springs({{0, 1}, {1, 2, 1.2, 3.0}, {0, 2}}));
  ForceField copy = clone_force_field(field);
  EXPECT_DOUBLE_EQ(*force_field_calc_energy_at(field, xyz), *force_field_calc_energy_at(copy, xyz));
  testing::expect_gradient_matches_differences(copy);
}

}  // namespace
}  // namespace tarvex::forcefield
