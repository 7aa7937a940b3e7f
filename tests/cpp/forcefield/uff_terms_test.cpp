#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

constexpr double kUffDegree = std::numbers::pi / 180.0;

UffAngleBend uff_angle(std::uint32_t order, double theta0 = 120.0 * kUffDegree) {
  UffAngleBend term;
  term.ka = 2.5;
  term.c0 = 0.7;
  term.c1 = 0.3;
  term.c2 = 0.4;
  term.theta0 = theta0;
  term.i = 0;
  term.j = 1;
  term.k = 2;
  term.order = order;
  return term;
}

// Points 0 and 2 at unit distance from point 1, at angle t.
std::vector<double> uff_angle_points(double degrees) {
  const double t = degrees * kUffDegree;
  return {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, std::cos(t), std::sin(t), 0.0};
}

double uff_term_energy(std::vector<double>& xyz, std::unique_ptr<ForceFieldContribution> term) {
  ForceField field = testing::field_over(xyz, std::move(term));
  return *force_field_calc_energy(field);
}

std::vector<double> uff_term_gradient(std::vector<double>& xyz, std::unique_ptr<ForceFieldContribution> term) {
  ForceField field = testing::field_over(xyz, std::move(term));
  std::vector<double> grad(xyz.size(), 0.0);
  EXPECT_TRUE(force_field_calc_grad(field, grad, false).has_value());
  return grad;
}

TEST(UffTerms, EnergiesAtCharacteristicGeometries) {
  std::vector<double> pair = {0.0, 0.0, 0.0, 1.4, 0.0, 0.0};
  EXPECT_EQ(uff_term_energy(pair, std::make_unique<UffBondStretch>(1.4, 700.0, 0, 1)), 0.0);
  for (double g : uff_term_gradient(pair, std::make_unique<UffBondStretch>(1.4, 700.0, 0, 1))) {
    EXPECT_EQ(g, 0.0);
  }
  std::vector<double> coincident = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  EXPECT_DOUBLE_EQ(uff_term_energy(coincident, std::make_unique<UffBondStretch>(1.4, 700.0, 0, 1)),
                   0.5 * 700.0 * 1.4 * 1.4);
  EXPECT_EQ(uff_term_gradient(coincident, std::make_unique<UffBondStretch>(1.4, 700.0, 0, 1)),
            (std::vector<double>{7.0, 7.0, 7.0, -7.0, -7.0, -7.0}));

  const struct {
    std::uint32_t order;
    double degrees;
    double energy;
  } angles[] = {
      {0, 180.0, 2.5 * (0.7 - 0.3 + 0.4)},
      {3, 120.0, 0.0},
      {3, 60.0, 2.5 * 2.0 / 9.0},  // cos 180 = -1; cos 60 below 0.866: no correction
      // At 20 degrees the steep wall toward small angles is added.
      {3, 20.0, 2.5 * (1.0 - std::cos(60.0 * kUffDegree)) / 9.0 +
                    std::exp(-20.0 * (20.0 * kUffDegree - 120.0 * kUffDegree + 0.25))},
      {1, 180.0, 0.0},
      {1, 90.0, 2.5},
      {2, 90.0, 2.5 * 2.0 / 4.0},
      {4, 90.0, 0.0},
  };
  for (const auto& a : angles) {
    std::vector<double> xyz = uff_angle_points(a.degrees);
    EXPECT_NEAR(uff_term_energy(xyz, std::make_unique<UffAngleBend>(uff_angle(a.order))), a.energy,
                1e-12 * std::max(1.0, std::abs(a.energy)))
        << "order " << a.order << " at " << a.degrees;
  }
  std::vector<double> straight = uff_angle_points(180.0);
  for (double g : uff_term_gradient(straight, std::make_unique<UffAngleBend>(uff_angle(0)))) {
    EXPECT_TRUE(std::isfinite(g));
  }

  // Van der Waals: -d_ij at x_ij with no gradient; nothing beyond the
  // threshold; coincident points get the fixed push.
  std::vector<double> at_minimum = {0.0, 0.0, 0.0, 3.5, 0.0, 0.0};
  EXPECT_DOUBLE_EQ(uff_term_energy(at_minimum, std::make_unique<UffVdw>(3.5, 0.1, 10.0, 0, 1)), -0.1);
  for (double g : uff_term_gradient(at_minimum, std::make_unique<UffVdw>(3.5, 0.1, 10.0, 0, 1))) {
    EXPECT_NEAR(g, 0.0, 1e-15);
  }
  EXPECT_EQ(uff_term_energy(at_minimum, std::make_unique<UffVdw>(3.0, 0.1, 3.4, 0, 1)), 0.0);
  for (double g : uff_term_gradient(at_minimum, std::make_unique<UffVdw>(3.0, 0.1, 3.4, 0, 1))) {
    EXPECT_EQ(g, 0.0);
  }
  EXPECT_EQ(uff_term_energy(coincident, std::make_unique<UffVdw>(3.5, 0.1, 10.0, 0, 1)), 0.0);
  EXPECT_EQ(uff_term_gradient(coincident, std::make_unique<UffVdw>(3.5, 0.1, 10.0, 0, 1)),
            (std::vector<double>{100.0, 100.0, 100.0, -100.0, -100.0, -100.0}));
}

TEST(UffTerms, GradientsMatchFiniteDifferences) {
  // Bent and near-linear geometries, so that the orders' corrections near
  // small angles are crossed too.
  const std::vector<std::vector<double>> geometries = {
      {1.3, 0.2, -0.1, 0.0, 0.0, 0.0, -0.5, 1.1, 0.3, 2.9, 1.4, 0.6},
      {0.9, 0.1, 0.0, 0.0, 0.0, 0.0, 1.0, 0.35, 0.1, 2.5, -1.0, 0.4},
  };
  for (std::vector<double> xyz : geometries) {
    for (std::uint32_t order = 0; order <= 4; ++order) {
      ForceField field = testing::field_over(xyz, std::make_unique<UffAngleBend>(uff_angle(order, 1.9)));
      SCOPED_TRACE(order);
      testing::expect_gradient_matches_differences(field);
    }
    ForceField bond = testing::field_over(xyz, std::make_unique<UffBondStretch>(1.1, 650.0, 1, 3));
    testing::expect_gradient_matches_differences(bond);
    ForceField vdw = testing::field_over(xyz, std::make_unique<UffVdw>(3.2, 0.08, 50.0, 0, 3));
    testing::expect_gradient_matches_differences(vdw);
  }
}

TEST(UffTerms, OrdersBondOrdersAndPairIndices) {
  std::vector<double> xyz = uff_angle_points(100.0);
  ForceField field = testing::field_over(xyz, std::make_unique<UffAngleBend>(uff_angle(5)));
  EXPECT_EQ(force_field_calc_energy(field).error().message(), "AngleBadOrder { order: 5 }");
  std::vector<double> grad(9, 0.0);
  EXPECT_EQ(force_field_calc_grad(field, grad, false).error().message(), "AngleBadOrder { order: 5 }");

  using model::BondOrder;
  const struct {
    BondOrder order;
    double value;
  } orders[] = {{BondOrder::Single, 1.0},   {BondOrder::Dative, 1.0},     {BondOrder::Double, 2.0},
                {BondOrder::Aromatic, 1.5}, {BondOrder::TwoAndHalf, 2.5}, {BondOrder::Hextuple, 6.0},
                {BondOrder::Zero, 0.0},     {BondOrder::Ionic, 0.0}};
  for (const auto& o : orders) EXPECT_EQ(*uff_bond_order_value(o.order), o.value);
  for (BondOrder refused : {BondOrder::ThreeCenter, BondOrder::DativeLeft, BondOrder::DativeRight,
                            BondOrder::Other}) {
    EXPECT_FALSE(uff_bond_order_value(refused).has_value());
  }

  const struct {
    std::uint64_t i, j;
    std::uint32_t index;
  } pairs[] = {{0, 0, 0}, {0, 3, 3}, {1, 1, 4}, {3, 1, 6}, {3, 3, 9}};
  for (const auto& p : pairs) EXPECT_EQ(*packed_pair_index(4, p.i, p.j), p.index);
  EXPECT_EQ(packed_pair_index(4, 4, 0).error().message(),
            "NeighborMatrixIndexOutOfRange { n_atoms: 4, i: 4, j: 0 }");
  EXPECT_EQ(packed_pair_index(65536, 1, 2).error().message(),
            "NeighborMatrixIndexOverflow { n_atoms: 65536 }");
  EXPECT_EQ(*packed_pair_index(65535, 65534, 65534), 65535u * 65536u / 2 - 1);
}

}  // namespace
}  // namespace tarvex::forcefield
