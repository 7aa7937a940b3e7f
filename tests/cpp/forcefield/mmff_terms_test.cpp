/*
 * Tests the MMFF energy terms on small geometries whose energies can be worked out on paper. Most
 * tests fill a terms object, hand it to a force field laid over a flat coordinate vector, and read
 * back energy or gradient. One test checks that a long nonbonded list adds up exactly as its pairs
 * do one at a time. The rest cover refusals: bad atom indices are reported when the energy is
 * computed or a pair is added, and the builder rejects input without types or points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"

namespace tarvex::forcefield {
namespace {

// Takes ownership of terms, so a caller that needs them again passes a clone first. A failed
// energy becomes NAN, which also fails the caller's comparison, as NaN is near nothing.
double terms_energy(std::vector<double>& xyz, std::unique_ptr<ForceFieldContribution> terms) {
  ForceField field = testing::field_over(xyz, std::move(terms));
  auto energy = force_field_calc_energy_at(field, xyz);
  EXPECT_TRUE(energy.has_value());
  return energy.value_or(NAN);
}

TEST(MmffTerms, EdgeEnergies) {
  {
    // Coincident bond atoms: the full quartic at dr = -r0, and a fixed push.
    std::vector<double> xyz{1, 1, 1, 1, 1, 1};
    auto bonds = std::make_unique<MmffBondStretchTerms>();
    bonds->add(0, 1, 1.5, 4.0);
    // The distance is 0 and r0 is 1.5. The bracket is 1 + 3 + 5.25 = 9.25, and the energy 71.96625
    // * 4 * 2.25 * 9.25 is about 5991.19.
    const double dr = -1.5;
    EXPECT_NEAR(terms_energy(xyz, bonds->clone()),
                71.96625 * 4.0 * dr * dr * (1 - 2 * dr + 2.3333333333333335 * dr * dr), 1e-9);
    ForceField field = testing::field_over(xyz, std::move(bonds));
    std::vector<double> grad(6, 0.0);
    ASSERT_TRUE(force_field_calc_energy_at(field, xyz).has_value());
    ASSERT_TRUE(force_field_calc_grad(field, grad, false).has_value());
    EXPECT_EQ(grad, (std::vector<double>{0.04, 0.04, 0.04, -0.04, -0.04, -0.04}));
  }
  {
    // A linear centre at exactly 180 degrees.
    std::vector<double> xyz{-1, 0, 0, 0, 0, 0, 1, 0, 0};
    auto angles = std::make_unique<MmffAngleBendTerms>();
    angles->add(0, 1, 2, 180.0, 0.5, true);
    EXPECT_NEAR(terms_energy(xyz, std::move(angles)), 0.0, 1e-12);
  }
  {
    // Collinear first three atoms: cos phi = 0.
    std::vector<double> xyz{0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0};
    auto torsions = std::make_unique<MmffTorsionTerms>();
    torsions->atom1 = {0};
    torsions->atom2 = {1};
    torsions->atom3 = {2};
    torsions->atom4 = {3};
    torsions->v1 = {1.0};
    torsions->v2 = {2.0};
    torsions->v3 = {3.0};
    // With cos phi = 0, cos 2phi is -1 and cos 3phi is 0, so the V1 and V3 parts count once and
    // the V2 part twice: 0.5 * (1 + 4 + 3) = 4.
    EXPECT_NEAR(terms_energy(xyz, std::move(torsions)), 0.5 * (1.0 + 2 * 2.0 + 3.0), 1e-12);
  }
  {
    // A planar out-of-plane centre.
    std::vector<double> xyz{0, 0, 0, 1, 0, 0, 0, 1, 0, -1, -1, 0};
    auto oop = std::make_unique<MmffOopBendTerms>();
    oop->atom1 = {1};
    oop->atom2 = {0};
    oop->atom3 = {2};
    oop->atom4 = {3};
    oop->koop = {0.1};
    EXPECT_NEAR(terms_energy(xyz, oop->clone()), 0.0, 1e-12);
    ForceField field = testing::field_over(xyz, std::move(oop));
    std::vector<double> grad(12, 0.0);
    ASSERT_TRUE(force_field_calc_grad(field, grad, false).has_value());
    for (double g : grad) EXPECT_NEAR(g, 0.0, 1e-12);
  }
  {
    // Electrostatics at d = 1.95: 332.0716 / 2, scaled by 0.75 for 1-4.
    std::vector<double> xyz{0, 0, 0, 1.95, 0, 0};
    // The distance is buffered by 0.05, so 1.95 gives a divisor of 2: 166.0358 for a plain pair
    // and 124.52685 for a 1-4 pair.
    for (std::uint8_t one_four : {0, 1}) {
      auto pairs = std::make_unique<MmffNonbondedTerms>();
      pairs->atom1 = {0};
      pairs->atom2 = {1};
      pairs->kinds = {kMmffElePart};
      pairs->r_star = {0.0};
      pairs->epsilon = {0.0};
      pairs->charge_term = {1.0};
      pairs->is_1_4 = {one_four};
      pairs->dielectric_power = {1};
      EXPECT_NEAR(terms_energy(xyz, std::move(pairs)), 166.0358 * (one_four ? 0.75 : 1.0), 1e-9);
    }
    // Van der Waals at d = R*: -epsilon.
    auto vdw = std::make_unique<MmffNonbondedTerms>();
    vdw->atom1 = {0};
    vdw->atom2 = {1};
    vdw->kinds = {kMmffVdwPart};
    vdw->r_star = {1.95};
    vdw->epsilon = {0.3};
    vdw->charge_term = {0.0};
    vdw->is_1_4 = {0};
    vdw->dielectric_power = {0};
    // At d = R* the first factor of the buffered 14-7 form is 1 and the second is 1 - 2 = -1,
    // which leaves minus the well depth.
    EXPECT_NEAR(terms_energy(xyz, std::move(vdw)), -0.3, 1e-12);
  }
}

// A pair list long enough for several blocks and a part-filled last lane
// gives the energy and gradient of its pairs added one by one in list
// order, bit for bit, a coincident pair included, and reads the distances
// the cache already holds.
TEST(MmffTerms, LongPairListsAddUpPairByPair) {
  constexpr std::uint32_t kPoints = 40;
  // A jittered 4 x 4 grid of points 2.5 apart, points 0 and 1 coincident:
  // energies of one size, whose order of addition shows in the sum.
  std::vector<double> xyz(3 * kPoints);
  for (std::uint32_t p = 0; p < kPoints; ++p) {
    const std::uint32_t cell[3] = {p % 4, p / 4 % 4, p / 16};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      xyz[3 * p + axis] = 2.5 * cell[axis] + 0.4 * std::sin(0.7 * (3 * p + axis) + 0.3 * p * p);
    }
  }
  for (std::size_t axis = 0; axis < 3; ++axis) xyz[3 + axis] = xyz[axis];
  MmffNonbondedTerms list;
  // Copies pair t column by column but takes kinds from the caller, so a pair can be split into
  // its two parts. A column left out here would leave the vectors of the copy with unequal
  // lengths.
  const auto add_pair = [](MmffNonbondedTerms& to, const MmffNonbondedTerms& from, std::size_t t,
                           std::uint8_t kinds) {
    to.atom1.push_back(from.atom1[t]);
    to.atom2.push_back(from.atom2[t]);
    to.kinds.push_back(kinds);
    to.r_star.push_back(from.r_star[t]);
    to.epsilon.push_back(from.epsilon[t]);
    to.charge_term.push_back(from.charge_term[t]);
    to.is_1_4.push_back(from.is_1_4[t]);
    to.dielectric_power.push_back(from.dielectric_power[t]);
  };
  for (std::uint32_t i = 0, t = 0; i < kPoints && t < 301; ++i) {
    for (std::uint32_t j = i + 1; j < kPoints && t < 301; j += 2, ++t) {
      // The coincident pair only pushes: an electrostatic pair of no charge.
      const auto kinds = static_cast<std::uint8_t>(t == 0 ? kMmffElePart : 1 + t % 3);
      // Odd pairs are stored with the larger index first: t = 1 joins points 0 and 3 and is stored
      // as 3, 0. Both index orders therefore run through the sum.
      list.atom1.push_back(t % 2 == 0 ? i : j);
      list.atom2.push_back(t % 2 == 0 ? j : i);
      list.kinds.push_back(kinds);
      list.r_star.push_back(2.0 + 0.1 * (t % 7));
      list.epsilon.push_back(0.05 * (1 + t % 5));
      list.charge_term.push_back(t == 0 ? 0.0 : 0.1 * (static_cast<double>(t % 9) - 4.0));
      list.is_1_4.push_back(t % 4 == 0 ? 1 : 0);
      list.dielectric_power.push_back((kinds & kMmffElePart) != 0 ? 1 + t % 2 : 0);
    }
  }
  // 301 is odd, so lanes of any even width end part-filled: groups of eight give 37 full ones and
  // 5 pairs over.
  ASSERT_EQ(list.size(), 301u);
  double expected_energy = 0.0;
  std::vector<double> expected_grad(xyz.size(), 0.0);
  for (std::size_t t = 0; t < list.size(); ++t) {
    // Floating-point addition depends on order, so the parts are added one at a time, van der
    // Waals first: (sum + vdw) + ele can differ in the last bit from sum + (vdw + ele).
    for (std::uint8_t part : {kMmffVdwPart, kMmffElePart}) {
      if ((list.kinds[t] & part) == 0) continue;
      auto one = std::make_unique<MmffNonbondedTerms>();
      add_pair(*one, list, t, part);
      expected_energy += terms_energy(xyz, std::move(one));
    }
    auto one = std::make_unique<MmffNonbondedTerms>();
    add_pair(*one, list, t, list.kinds[t]);
    ForceField single = testing::field_over(xyz, std::move(one));
    ASSERT_TRUE(force_field_calc_energy_at(single, xyz).has_value());
    // The gradient call adds to the buffer instead of clearing it, so the pairs accumulate in
    // expected_grad.
    ASSERT_TRUE(force_field_calc_grad(single, expected_grad, false).has_value());
  }
  ForceField field = testing::field_over(xyz, list.clone());
  EXPECT_EQ(force_field_calc_energy_at(field, xyz).value(), expected_energy);
  std::vector<double> grad(xyz.size(), 0.0);
  ASSERT_TRUE(force_field_calc_grad(field, grad, false).has_value());
  EXPECT_EQ(grad, expected_grad);
  // Points moved behind a filled cache: the pairs read the cached distances.
  for (double& v : xyz) v *= 1.5;
  EXPECT_EQ(force_field_calc_energy(field).value(), expected_energy);
}

TEST(MmffTerms, AddressesOutsideTheCoordinatesAreTypedErrors) {
  std::vector<double> xyz(12, 0.5);
  auto oop = std::make_unique<MmffOopBendTerms>();
  oop->atom1 = {-1};
  oop->atom2 = {0};
  oop->atom3 = {1};
  oop->atom4 = {2};
  oop->koop = {0.1};
  ForceField oop_field = testing::field_over(xyz, std::move(oop));
  auto refused = force_field_calc_energy_at(oop_field, xyz);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "OopAddressOutsideDefinedSource");
  auto torsions = std::make_unique<MmffTorsionTerms>();
  torsions->atom1 = {0};
  torsions->atom2 = {1};
  torsions->atom3 = {2};
  // The 12 coordinates are 4 points, so indices 0 to 3 are good. 32768 is one past the signed
  // 16-bit range and must come back unchanged in the message, whose buffer_len counts coordinates,
  // not points.
  torsions->atom4 = {32768};
  torsions->v1 = {1.0};
  torsions->v2 = {0.0};
  torsions->v3 = {0.0};
  ForceField torsion_field = testing::field_over(xyz, std::move(torsions));
  EXPECT_EQ(force_field_calc_energy_at(torsion_field, xyz).error().message(),
            "TorsionAddressOutsideDefinedSource { index: 32768, buffer_len: 12 }");
  MmffElectrostaticTerms pairs;
  EXPECT_EQ(electrostatic_terms_add_pair(pairs, 4, 1, 4, 0.5).error().message(),
            "BondIndexOutOfRange { argument: Second, index: 4, upper_bound: 4 }");
  // The bound is exclusive: with 4 atoms, 3 is accepted and 4 is not. The single element checked
  // next shows that the refused pair left nothing behind.
  ASSERT_TRUE(electrostatic_terms_add_pair(pairs, 4, 1, 3, 0.5).has_value());
  EXPECT_EQ(pairs.dielectric_power, std::vector<std::uint8_t>{1});
}

TEST(MmffTerms, BuilderRefusesWhatItCannotBuild) {
  // is_valid starts out false. This call has no points either, yet the error names the types, so
  // they are checked first.
  MmffMolProperties untyped;
  EXPECT_EQ(build_mmff_force_field(untyped, {}, 100.0, false).error().message(),
            "missing atom types - invalid force-field");
  MmffMolProperties empty;
  empty.is_valid = true;
  auto none = build_mmff_force_field(empty, {}, 100.0, false);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "NoPoints");
  EXPECT_EQ(none.error().source(), nullptr);
  // A force field of any size is built; only minimisation has a limit.
  MmffMolProperties huge;
  huge.is_valid = true;
  std::vector<double> xyz(3 * (kMinimizerMaxAtoms + 1), 0.0);
  auto built = build_mmff_force_field(huge, points_over(xyz), 100.0, false);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(built->num_points, kMinimizerMaxAtoms + 1);
}

}  // namespace
}  // namespace tarvex::forcefield
