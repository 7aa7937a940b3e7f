// MMFF94 at centres whose rough geometry the reader tags as
// trigonal-bipyramidal: a four-coordinate phosphorus keeps its torsions, so
// the energy follows the coordinates without a jump where the tag appears.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"
#include "test_paths.hpp"

namespace tarvex::forcefield {
namespace {

// Across the angle where the reader starts to tag the phosphorus, the
// energy moves by a fraction of a kcal/mol per tenth of a degree and the
// term lists keep their sizes.
TEST(MmffDistortedCentres, PhosphateEnergyIsContinuousAcrossTheGeometryTag) {
  bool tagged_below = false;
  bool tagged_above = false;
  double previous = 0.0;
  std::size_t torsions = 0;
  for (int step = 0; step <= 30; ++step) {
    const double angle = 153.0 + 0.1 * step;
    testing::TaggedMolecule molecule = testing::read_tagged_molblock(testing::oxoacid_molblock(false, angle));
    const bool tagged = molecule.topology.atoms[0].body.chiral_tag == model::ChiralTag::TrigonalBipyramidal;
    if (step == 0) tagged_below = tagged;
    if (step == 30) tagged_above = tagged;
    auto typed = mmff_mol_properties(molecule.topology, false, "MMFF94", nullptr);
    ASSERT_TRUE(typed.has_value() && typed->is_valid);
    auto field = build_mmff_force_field(*typed, points_over(molecule.xyz), 100.0, true);
    ASSERT_TRUE(field.has_value()) << field.error().message();
    const auto* torsion_list = testing::distorted_list<MmffTorsionTerms>(*field);
    ASSERT_NE(torsion_list, nullptr) << angle;
    if (step == 0) torsions = torsion_list->size();
    EXPECT_EQ(torsion_list->size(), torsions) << angle;
    const double energy = *force_field_calc_energy(*field);
    if (step > 0) EXPECT_LT(std::abs(energy - previous), 0.5) << angle;
    previous = energy;
  }
  // The scan crosses the tag: the reader keeps it, the force field ignores it.
  EXPECT_FALSE(tagged_below);
  EXPECT_TRUE(tagged_above);
  EXPECT_EQ(torsions, 9u);  // each hydrogen against the three other oxygens
}

// A drug whose phosphorus sits in a seesaw: every term as two independent
// implementations give it. Their angle bending uses the cubic constant
// -0.007 per degree and 0.043844 for 143.9325 (pi/180)^2; with those the
// angle terms built here give their value, while the field keeps Merck's
// -0.4 per radian, on which the validation suite's energies depend.
TEST(MmffDistortedCentres, SeesawPhosphorusTermsAgreeWithTwoImplementations) {
  const auto path = ::tarvex::testing::data_file("mmff94_seesaw/dbrow_00008.sdf");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  testing::TaggedMolecule molecule = testing::read_tagged_molblock(text.str());
  EXPECT_EQ(molecule.topology.atoms[7].body.chiral_tag, model::ChiralTag::TrigonalBipyramidal);
  auto typed = mmff_mol_properties(molecule.topology, false, "MMFF94", nullptr);
  ASSERT_TRUE(typed.has_value() && typed->is_valid);

  MmffMolProperties bonded = *typed;
  bonded.vdw_term = bonded.ele_term = false;
  auto field = build_mmff_force_field(bonded, points_over(molecule.xyz), 100.0, false);
  ASSERT_TRUE(field.has_value());
  EXPECT_NEAR(testing::distorted_energy(*field, *testing::distorted_list<MmffBondStretchTerms>(*field), molecule.xyz), 16.7644, 1e-4);
  EXPECT_NEAR(testing::distorted_energy(*field, *testing::distorted_list<MmffStretchBendTerms>(*field), molecule.xyz), 2.1071, 1e-4);
  EXPECT_NEAR(testing::distorted_energy(*field, *testing::distorted_list<MmffOopBendTerms>(*field), molecule.xyz), 0.0113, 1e-4);
  EXPECT_NEAR(testing::distorted_energy(*field, *testing::distorted_list<MmffTorsionTerms>(*field), molecule.xyz), -22.5548, 1e-4);

  const MmffAngleBendTerms& angles = *testing::distorted_list<MmffAngleBendTerms>(*field);
  double with_their_constants = 0.0;
  double with_merck_constants = 0.0;
  for (std::size_t t = 0; t < angles.size(); ++t) {
    ASSERT_FALSE(angles.is_linear(t));
    const auto at = [&](std::uint32_t a, int c) { return molecule.xyz[3 * a + c]; };
    std::array<double, 3> u{}, v{};
    for (int c = 0; c < 3; ++c) {
      u[c] = at(angles.atom1[t], c) - at(angles.atom2[t], c);
      v[c] = at(angles.atom3[t], c) - at(angles.atom2[t], c);
    }
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
                          std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    const double d = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI - angles.theta0[t];
    with_their_constants += 0.043844 / 2 * angles.ka[t] * d * d * (1.0 - 0.007 * d);
    with_merck_constants += 143.9325 / 2 * std::pow(M_PI / 180.0, 2) * angles.ka[t] * d * d * (1.0 - 0.4 * M_PI / 180.0 * d);
  }
  EXPECT_NEAR(with_their_constants, 142.7995, 1e-4);
  EXPECT_NEAR(testing::distorted_energy(*field, angles, molecule.xyz), with_merck_constants, 1e-6);

  MmffMolProperties vdw = *typed;
  vdw.bond_term = vdw.angle_term = vdw.stretch_bend_term = vdw.oop_term = vdw.torsion_term = vdw.ele_term = false;
  MmffMolProperties ele = vdw;
  ele.vdw_term = false;
  ele.ele_term = true;
  for (const auto& [properties, expected] : {std::pair{vdw, 110.6481}, std::pair{ele, -165.9422}}) {
    auto nonbonded = build_mmff_force_field(properties, points_over(molecule.xyz), 1e9, false);
    ASSERT_TRUE(nonbonded.has_value());
    EXPECT_NEAR(*force_field_calc_energy(*nonbonded), expected, 1e-4);
  }
}

}  // namespace
}  // namespace tarvex::forcefield
