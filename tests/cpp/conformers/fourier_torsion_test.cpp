/*
 * Evaluates the six-fold torsion term on points with a known dihedral and checks how such terms
 * are added to a force field. The first test compares energies with the cosine sum written out by
 * hand, then calls the gradient where the dihedral is undefined or its sine vanishes. The second
 * passes torsion lists to add_crystal_torsion_terms and inspects the terms kept, the end pairs
 * marked and the errors returned.
 */
#include "conformers/torsions/fourier_torsion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tarvex::conformers {
namespace {

// Points 1-2-3-4 with the dihedral `degrees` about the bond 2-3 (x axis).
std::vector<double> ft_dihedral_points(double degrees) {
  // The points are (0,1,0), (0,0,0), (1.5,0,0) and (1.5, cos phi, sin phi). At 0 degrees the last
  // point lies on the same side as the first (cis), at 180 on the opposite side (trans), and at 90
  // it is (1.5, 0, 1).
  const double phi = degrees * std::numbers::pi / 180.0;
  return {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 1.5, std::cos(phi), std::sin(phi)};
}

// Slot k - 1 of both arrays belongs to fold k. The indices 0 to 3 match the row order of
// ft_dihedral_points.
CrystalTorsionTerm ft_term(std::array<double, 6> constants, std::array<std::int32_t, 6> signs) {
  return CrystalTorsionTerm{.force_constants = constants,
                            .signs = signs,
                            .idx1 = 0,
                            .idx2 = 1,
                            .idx3 = 2,
                            .idx4 = 3};
}

double ft_energy(const CrystalTorsionTerm& term, const std::vector<double>& x) {
  return crystal_torsion_energy(term, &x[0], &x[3], &x[6], &x[9]);
}

TEST(FourierTorsion, EnergyProfileAndDegenerateGeometry) {
  // Only fold 2 is active, with a negative sign, so the energy is 100 * (1 - cos 2 phi): 0 at 0
  // degrees, 200 at 90 and 0 again at 180.
  const CrystalTorsionTerm twofold = ft_term({0, 100, 0, 0, 0, 0}, {1, -1, 1, 1, 1, 1});
  EXPECT_NEAR(ft_energy(twofold, ft_dihedral_points(0.0)), 0.0, 1e-9);
  EXPECT_NEAR(ft_energy(twofold, ft_dihedral_points(90.0)), 200.0, 1e-9);
  EXPECT_NEAR(ft_energy(twofold, ft_dihedral_points(180.0)), 0.0, 1e-9);
  // Every fold against cos k phi evaluated directly.
  const CrystalTorsionTerm all = ft_term({1.5, -0.7, 2.25, 0.3, -1.1, 0.9}, {1, -1, 1, -1, 1, -1});
  for (double degrees : {13.0, 71.0, 128.0, 177.0}) {
    double expected = 0.0;
    for (int k = 1; k <= 6; ++k) {
      expected += all.force_constants[k - 1] *
                  (1.0 + all.signs[k - 1] * std::cos(k * degrees * std::numbers::pi / 180.0));
    }
    EXPECT_NEAR(ft_energy(all, ft_dihedral_points(degrees)), expected, 1e-9) << degrees;
  }
  // Points 1, 2, 3 collinear: the cosine counts as 0 and the gradient is 0.
  std::vector<double> collinear = ft_dihedral_points(60.0);
  // The first point moves to (-1, 0, 0), onto the x axis with points 2 and 3, so the plane through
  // the three is undefined.
  collinear[0] = -1.0;
  collinear[1] = 0.0;
  const auto& V = all.force_constants;
  const auto& s = all.signs;
  // With cos phi = 0, cos k phi for k = 1 to 6 is 0, -1, 0, 1, 0, -1, which gives the pattern of
  // factors. Here that is 1.5 - 1.4 + 2.25 + 0 - 1.1 + 1.8 = 3.05.
  EXPECT_NEAR(ft_energy(all, collinear),
              V[0] + V[1] * (1 - s[1]) + V[2] + V[3] * (1 + s[3]) + V[4] + V[5] * (1 - s[5]), 1e-12);
  CrystalTorsionContribution contribution;
  contribution.has_owner = true;
  contribution.num_points = 4;
  contribution.terms.push_back(all);
  std::vector<double> cache;
  std::vector<double> grad(12, 0.0);
  auto view = [&](const std::vector<double>& x) {
    return forcefield::ForceFieldView{.coordinates = x, .distance_cache = &cache, .num_points = 4};
  };
  ASSERT_TRUE(contribution.gradient(view(collinear), grad).has_value());
  // Exact equality, not a tolerance: the degenerate term must leave each component at zero. The
  // same buffer then serves the trans case without a reset.
  EXPECT_EQ(grad, std::vector<double>(12, 0.0));
  // Trans: sin phi = 0, the derivative divides by cos phi and is 0.
  ASSERT_TRUE(contribution.gradient(view(ft_dihedral_points(180.0)), grad).has_value());
  // The sine of the rounded pi is tiny but not exactly 0, hence a tolerance here.
  for (double g : grad) EXPECT_NEAR(g, 0.0, 1e-9);
}

TEST(FourierTorsion, OneTermPerCentralBondAndEndPairsMarked) {
  std::vector<double> xyz = {0, 1, 0, 0, 0, 0, 1.5, 0, 0, 1.5, 1, 0.5, 3, 1, 0.5};
  forcefield::ForceField field;
  field.points = forcefield::points_over(xyz);
  const std::uint64_t n = 5;
  EtkdgDetails details;
  // The first three torsions share the central bond 1-2, whichever way round it is written; only
  // the fourth, about 2-3, brings a new one.
  details.exp_torsion_atoms = {{0, 1, 2, 3}, {3, 2, 1, 0}, {4, 2, 1, 0}, {1, 2, 3, 4}};
  details.exp_torsion_angles.assign(4, {{1, -1, 1, 1, 1, 1}, {1, 2, 3, 0, 0, 0}});
  std::vector<std::uint8_t> marks(n * n, 0);
  ASSERT_TRUE(add_crystal_torsion_terms(field, details, marks, n).has_value());
  ASSERT_EQ(field.contributions.size(), 1u);
  const auto& terms = dynamic_cast<const CrystalTorsionContribution&>(*field.contributions[0]).terms;
  ASSERT_EQ(terms.size(), 2u);  // the reversed and the second torsion about 1-2 are dropped
  EXPECT_EQ(terms[0].idx1, 0u);
  EXPECT_EQ(terms[1].idx1, 1u);
  std::vector<std::uint8_t> expected(n * n, 0);
  // The marks form a flat n by n table, row first: pair (0, 3) is entry 3 and pair (1, 4) entry 9.
  // Only the entry with the smaller index as row is set; (3, 0) and (4, 1) stay 0.
  expected[0 * n + 3] = 1;
  expected[1 * n + 4] = 1;
  EXPECT_EQ(marks, expected);  // the dropped torsion's pair (0, 4) stays unmarked

  forcefield::ForceField empty;
  empty.points = forcefield::points_over(xyz);
  ASSERT_TRUE(add_crystal_torsion_terms(empty, EtkdgDetails{}, marks, n).has_value());
  EXPECT_TRUE(empty.contributions.empty());

  // Point 1 appears twice, which is an error and not a torsion to skip.
  details.exp_torsion_atoms = {{0, 1, 2, 1}};
  EXPECT_EQ(add_crystal_torsion_terms(empty, details, marks, n).error().message(),
            "degenerate points");
  details.exp_torsion_atoms = {{0, 1, 2, 7}};
  EXPECT_EQ(add_crystal_torsion_terms(empty, details, marks, n).error().message(),
            "assertion failed: idx4 < positions_len");
}

}  // namespace
}  // namespace tarvex::conformers
