#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"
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
      {3, 80.0, 2.5 * (1.0 - std::cos(240.0 * kUffDegree)) / 9.0},  // the wall ends at 75 degrees
      // At 30 degrees the wall toward small angles is added: u = 0.6 of the
      // way from its end to 0 degrees, (ka / 9) (exp(6 u) - 1 - 6 u).
      {3, 30.0, 2.5 * (1.0 - std::cos(90.0 * kUffDegree)) / 9.0 + 2.5 / 9.0 * (std::exp(3.6) - 4.6)},
      {0, 20.0, 2.5 * (0.7 + 0.3 * std::cos(20.0 * kUffDegree) + 0.4 * std::cos(40.0 * kUffDegree)) +
                    2.5 * (std::exp(2.0) - 3.0)},
      {1, 180.0, 0.0},
      {1, 90.0, 2.5},
      {2, 90.0, 2.5 * 2.0 / 4.0 + 2.5 / 4.0 * (std::exp(1.2) - 2.2)},  // a fifth of the way into the wall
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

double uff_angle_energy_at(const UffAngleBend& term, double degrees) {
  std::vector<double> xyz = uff_angle_points(degrees);
  return uff_term_energy(xyz, std::make_unique<UffAngleBend>(term));
}

// The wall against collapsing angles is continuous with a continuous
// derivative: across 30 degrees, where it used to start at once (about
// 3e11 kcal/mol at a theta0 of 120 degrees), and where it ends (a quarter
// beyond the peak of an n-fold form below its minimum; 30 degrees for
// order 0); the gradient
// agrees with differences of the energy on both sides of each; the energy
// falls all the way from a collapsed angle to the wall's end, so that the
// false minimum of an n-fold form at 0 degrees has no well left and 0
// degrees is no resting point of order 0; and it stays steep but bounded,
// so that rounding coordinates cannot move the energy by orders of
// magnitude.
TEST(UffTerms, AngleWallIsContinuousAndLeavesNoFalseWell) {
  const struct {
    std::uint32_t order;
    double theta0_degrees;
    double end_degrees;  // where the wall has gone
  } forms[] = {{0, 109.47, 30.0}, {0, 60.0, 30.0}, {1, 180.0, 60.0}, {2, 109.47, 112.5},
               {3, 120.0, 75.0},  {3, 111.2, 75.0}, {4, 90.0, 56.25}};
  for (const auto& form : forms) {
    SCOPED_TRACE("order " + std::to_string(form.order) + ", theta0 " + std::to_string(form.theta0_degrees));
    UffAngleBend term = uff_angle(form.order, form.theta0_degrees * kUffDegree);
    const double n = form.order == 0 ? 1.0 : form.order;
    if (form.order == 0) {
      const double cos0 = std::cos(term.theta0);
      term.c2 = 1.0 / (4.0 * (1.0 - cos0 * cos0));
      term.c1 = -4.0 * term.c2 * cos0;
      term.c0 = term.c2 * (2.0 * cos0 * cos0 + 1.0);
    }
    const auto bare = [&](double degrees) {
      const double t = degrees * kUffDegree;
      if (form.order == 0) return term.ka * (term.c0 + term.c1 * std::cos(t) + term.c2 * std::cos(2.0 * t));
      const double f = form.order == 1 ? -std::cos(t) : std::cos(n * t);
      return term.ka * (1.0 - f) / (n * n);
    };
    for (const double edge : {30.0, form.end_degrees}) {
      const double below = uff_angle_energy_at(term, edge - 1e-6);
      const double above = uff_angle_energy_at(term, edge + 1e-6);
      // Continuous: a step of 2e-6 degrees changes the energy by no more
      // than the steepest slope near the edge allows.
      const double slope = std::abs(uff_angle_energy_at(term, edge - 1e-3) - uff_angle_energy_at(term, edge + 1e-3)) / 2e-3;
      EXPECT_LE(std::abs(above - below), 4e-6 * slope + 1e-9 * std::max(1.0, std::abs(below))) << "at " << edge;
      for (const double side : {-0.05, 0.05}) {
        std::vector<double> xyz = uff_angle_points(edge + side);
        xyz[7] += 0.013;  // off the plane, so that every axis moves the angle
        ForceField field = testing::field_over(xyz, std::make_unique<UffAngleBend>(term));
        testing::expect_gradient_matches_differences(field, 1e-5, 1e-7);
      }
    }
    // From the wall's end on the form is alone.
    EXPECT_NEAR(uff_angle_energy_at(term, form.end_degrees + 5.0), bare(form.end_degrees + 5.0), 1e-12);
    double last = uff_angle_energy_at(term, 0.5);
    double steepest = 0.0;
    for (double degrees = 1.0; degrees < form.end_degrees; degrees += 0.5) {
      const double e = uff_angle_energy_at(term, degrees);
      ASSERT_LT(e, last) << "at " << degrees;
      steepest = std::max(steepest, (last - e) / (0.5 * kUffDegree));
      last = e;
    }
    // Steep against the form (its scale is ka / n^2) but no more than some
    // thousands of times that scale per radian.
    EXPECT_GT(steepest, 100.0 * term.ka / (n * n));
    EXPECT_LT(steepest, 1e4 * term.ka / (n * n));
  }
}

// A van der Waals list long enough for several blocks and a part-filled
// last lane gives exactly the energy and gradient of its terms evaluated
// one by one in list order, with pairs beyond their threshold and a
// coincident pair among them.
TEST(UffTerms, LongVdwListsAddUpTermByTerm) {
  constexpr std::uint32_t kPoints = 40;
  std::vector<double> xyz(3 * kPoints);
  for (std::size_t k = 0; k < xyz.size(); ++k) xyz[k] = 4.0 * std::cos(0.9 * k + 0.2 * k * k);
  for (std::size_t axis = 0; axis < 3; ++axis) xyz[6 + axis] = xyz[3 + axis];
  std::vector<UffVdw> terms;
  for (std::uint32_t i = 0; i < kPoints && terms.size() < 301; ++i) {
    for (std::uint32_t j = i + 1; j < kPoints && terms.size() < 301; j += 2) {
      const std::size_t t = terms.size();
      terms.emplace_back(3.0 + 0.2 * (t % 5), 0.02 * (1 + t % 4), t % 6 == 0 ? 2.0 : 9.0, t % 2 == 0 ? i : j,
                         t % 2 == 0 ? j : i);
    }
  }
  double expected_energy = 0.0;
  std::vector<double> expected_grad(xyz.size(), 0.0);
  for (const UffVdw& term : terms) {
    ForceField single = testing::field_over(xyz, std::make_unique<UffVdw>(term));
    expected_energy += force_field_calc_energy_at(single, xyz).value();
    ASSERT_TRUE(force_field_calc_grad(single, expected_grad, false).has_value());
  }
  auto list = std::make_unique<UffTermList<UffVdw>>();
  list->terms = terms;
  ForceField field = testing::field_over(xyz, std::move(list));
  EXPECT_EQ(force_field_calc_energy_at(field, xyz).value(), expected_energy);
  std::vector<double> grad(xyz.size(), 0.0);
  ASSERT_TRUE(force_field_calc_grad(field, grad, false).has_value());
  EXPECT_EQ(grad, expected_grad);
}

// A point out of range in a long van der Waals list is reported as the
// term by term road reports it, wherever in the list it sits, and the
// gradient holds the terms before it exactly once.
TEST(UffTerms, VdwPointsOutOfRangeAreReportedInTermOrder) {
  constexpr std::uint32_t kPoints = 30;
  std::vector<double> xyz(3 * kPoints);
  for (std::size_t k = 0; k < xyz.size(); ++k) xyz[k] = 3.0 * std::sin(0.7 * k + 0.1 * k * k);
  for (std::size_t bad : {std::size_t{0}, std::size_t{5}, std::size_t{130}, std::size_t{255}}) {
    SCOPED_TRACE(bad);
    std::vector<UffVdw> terms;
    for (std::uint32_t t = 0; t < 256; ++t) {
      const std::uint32_t i = t % kPoints;
      const std::uint32_t j = t == bad ? kPoints + 3 : (i + 1 + t / kPoints) % kPoints;
      terms.emplace_back(3.0 + 0.1 * (t % 4), 0.05, 8.0, i, j);
    }
    std::vector<double> expected_grad(xyz.size(), 0.0);
    for (std::size_t t = 0; t < bad; ++t) {
      ForceField single = testing::field_over(xyz, std::make_unique<UffVdw>(terms[t]));
      ASSERT_TRUE(force_field_calc_energy_at(single, xyz).has_value());
      ASSERT_TRUE(force_field_calc_grad(single, expected_grad, false).has_value());
    }
    auto list = std::make_unique<UffTermList<UffVdw>>();
    list->terms = terms;
    ForceField field = testing::field_over(xyz, std::move(list));
    const std::string reported = "IndexOutOfRange { argument: J, index: 33, upper_bound: 30 }";
    auto energy = force_field_calc_energy_at(field, xyz);
    ASSERT_FALSE(energy.has_value());
    EXPECT_EQ(energy.error().message(), reported);
    std::vector<double> grad(xyz.size(), 0.0);
    auto done = force_field_calc_grad(field, grad, false);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message(), reported);
    EXPECT_EQ(grad, expected_grad);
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


UffTorsion uff_torsion(std::uint32_t n, double cos_term) {
  UffTorsion term;
  term.V = 1.7;
  term.cos_term = cos_term;
  term.i = 0;
  term.j = 1;
  term.k = 2;
  term.l = 3;
  term.n = n;
  return term;
}

UffInversion uff_inversion(double k, double c0, double c1, double c2) {
  UffInversion term;
  term.K = k;
  term.C0 = c0;
  term.C1 = c1;
  term.C2 = c2;
  term.a = 0;
  term.centre = 1;
  term.b = 2;
  term.c = 3;
  return term;
}

TEST(UffTerms, TorsionAndInversionEnergiesAndGradients) {
  std::vector<double> skew = {1.3, 0.2, -0.1, 0.0, 0.0, 0.0, -0.5, 1.1, 0.3, -0.2, 1.9, 1.4};
  for (std::uint32_t n : {2u, 3u, 6u}) {
    for (double cos_term : {1.0, -1.0}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " cos_term " << cos_term);
      ForceField field = testing::field_over(skew, std::make_unique<UffTorsion>(uff_torsion(n, cos_term)));
      testing::expect_gradient_matches_differences(field);
    }
  }
  // Collinear first three points: cos phi = 0 in the energy, finite gradient.
  std::vector<double> collinear = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 2.0, 0.0, 0.0, 2.5, 1.0, 0.0};
  EXPECT_NEAR(uff_term_energy(collinear, std::make_unique<UffTorsion>(uff_torsion(3, -1.0))), 0.5 * 1.7, 1e-12);
  EXPECT_NEAR(uff_term_energy(collinear, std::make_unique<UffTorsion>(uff_torsion(2, 1.0))), 1.7, 1e-12);
  for (double g : uff_term_gradient(collinear, std::make_unique<UffTorsion>(uff_torsion(3, -1.0)))) {
    EXPECT_TRUE(std::isfinite(g));
  }
  std::vector<double> square = uff_angle_points(100.0);
  square.insert(square.end(), {0.3, 0.2, 1.0});
  ForceField bad = testing::field_over(square, std::make_unique<UffTorsion>(uff_torsion(4, 1.0)));
  EXPECT_EQ(force_field_calc_energy(bad).error().message(), "TorsionBadOrder { order: 4 }");

  // Inversion: the first-row coefficients and phosphorus's.
  const double w0 = 1.47364955529964;
  const double pc1 = -4.0 * std::cos(w0);
  const double pc0 = -(pc1 * std::cos(w0) + std::cos(2.0 * w0));
  const UffInversion kinds[] = {uff_inversion(2.0, 1.0, -1.0, 0.0),
                                uff_inversion(22.0 / (pc0 + pc1 + 1.0) / 3.0, pc0, pc1, 1.0)};
  std::vector<double> pyramid = {1.0, 0.1, -0.3, 0.0, 0.0, 0.0, -0.4, 0.9, -0.35, -0.5, -0.8, -0.4};
  std::vector<double> planar = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.5, 0.86, 0.0, -0.5, -0.86, 0.0};
  for (const UffInversion& kind : kinds) {
    ForceField field = testing::field_over(pyramid, std::make_unique<UffInversion>(kind));
    testing::expect_gradient_matches_differences(field);
    EXPECT_NEAR(uff_term_energy(planar, std::make_unique<UffInversion>(kind)),
                kind.K * (kind.C0 + kind.C1 + kind.C2), 1e-12);
  }
}

// The UFF typing of a molecule with its hydrogens as atoms, and its torsions
// and inversions as the selection steps make them.
struct UffSelection {
  std::vector<const UffTorsion*> torsions;
  std::vector<const UffInversion*> inversions;
  ForceField field;
};

UffSelection uff_select(const std::string& smiles, std::vector<double>& xyz) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  const model::TopologyBlock& topology = molecule->topology();
  auto valences = core::assign_valences_strict(topology);
  auto rings = core::new_sssr_ring_info(core::ring_graph_view(topology));
  EXPECT_TRUE(valences.has_value() && rings.has_value());
  auto table = uff_parameter_table();
  auto typing = assign_uff_atom_types(
      topology, UffDerivedFacts{valences->explicit_valence, valences->implicit_hydrogens}, **table, nullptr);
  EXPECT_TRUE(typing.has_value() && typing->all_found) << smiles;
  auto bonds = torsion_bond_matches(topology, *rings, *valences);
  EXPECT_TRUE(bonds.has_value());
  xyz.assign(topology.atoms.size() * 3, 0.0);
  for (std::size_t a = 0; a < xyz.size(); ++a) xyz[a] = std::sin(1.7 * static_cast<double>(a));
  UffSelection out;
  out.field.points = points_over(xyz);
  const std::vector<model::Hybridization> hybridization = uff_term_hybridizations(
      topology, UffDerivedFacts{valences->explicit_valence, valences->implicit_hydrogens});
  EXPECT_TRUE(add_uff_torsion_terms(out.field, topology, typing->params, hybridization, *bonds).has_value());
  EXPECT_TRUE(add_uff_inversion_terms(out.field, topology, hybridization, topology.atoms.size()).has_value());
  for (const auto& c : out.field.contributions) {
    if (const auto* list = dynamic_cast<const UffTermList<UffTorsion>*>(c.get())) {
      for (const UffTorsion& t : list->terms) out.torsions.push_back(&t);
    }
    if (const auto* list = dynamic_cast<const UffTermList<UffInversion>*>(c.get())) {
      for (const UffInversion& v : list->terms) out.inversions.push_back(&v);
    }
  }
  return out;
}

// Hybridizations given for another number of atoms are refused by both
// selection steps, before any term is read off them.
TEST(UffTerms, HybridizationsOfAnotherLengthAreRefused) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles("[H]OC([H])([H])[H]", params);
  ASSERT_TRUE(molecule.has_value());
  const model::TopologyBlock& topology = molecule->topology();
  const std::vector<const UffAtomParams*> no_params(topology.atoms.size(), nullptr);
  const std::vector<model::Hybridization> short_row(topology.atoms.size() - 1, model::Hybridization::Sp3);
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> central = {{1, 2}};
  ForceField field;
  auto torsions = add_uff_torsion_terms(field, topology, no_params, short_row, central);
  ASSERT_FALSE(torsions.has_value());
  EXPECT_EQ(torsions.error().message(), "HybridizationLengthMismatch { atoms: 6, hybridization: 5 }");
  auto inversions = add_uff_inversion_terms(field, topology, short_row, topology.atoms.size());
  ASSERT_FALSE(inversions.has_value());
  EXPECT_EQ(inversions.error().message(), "HybridizationLengthMismatch { atoms: 6, hybridization: 5 }");
  EXPECT_TRUE(field.contributions.empty());
}

TEST(UffTerms, TorsionAndInversionSelection) {
  std::vector<double> xyz;
  // Butane: three C-C bonds of nine torsions each, V = sqrt(2.119^2) / 9.
  UffSelection butane = uff_select("[H]C([H])([H])C([H])([H])C([H])([H])C([H])([H])[H]", xyz);
  ASSERT_EQ(butane.torsions.size(), 27u);
  for (const UffTorsion* t : butane.torsions) {
    EXPECT_NEAR(t->V, 2.119 / 9.0, 1e-12);
    EXPECT_EQ(t->n, 3u);
    EXPECT_EQ(t->cos_term, -1.0);
  }
  EXPECT_TRUE(butane.inversions.empty());

  UffSelection ethylene = uff_select("[H]C([H])=C([H])[H]", xyz);
  ASSERT_EQ(ethylene.torsions.size(), 4u);
  for (const UffTorsion* t : ethylene.torsions) {
    EXPECT_NEAR(t->V, 5.0 * std::sqrt(2.0 * 2.0) * (1.0 + 4.18 * std::log(2.0)) / 4.0, 1e-12);
    EXPECT_EQ(t->n, 2u);
    EXPECT_EQ(t->cos_term, 1.0);
  }
  EXPECT_EQ(ethylene.inversions.size(), 6u);

  // Propene's CH3-CH= bond: three torsions through the sp2 CH2 carbon, three
  // through the hydrogen.
  UffSelection propene = uff_select("[H]C([H])([H])C([H])=C([H])[H]", xyz);
  std::size_t threefold = 0;
  std::size_t sixfold = 0;
  for (const UffTorsion* t : propene.torsions) {
    if (t->j != 1 && t->k != 1) continue;
    if (t->n == 3) {
      ++threefold;
      EXPECT_NEAR(t->V, 2.0 / 6.0, 1e-12);
      EXPECT_EQ(t->cos_term, -1.0);
    } else {
      ++sixfold;
      EXPECT_EQ(t->n, 6u);
      EXPECT_NEAR(t->V, 1.0 / 6.0, 1e-12);
    }
  }
  EXPECT_EQ(threefold, 3u);
  EXPECT_EQ(sixfold, 3u);

  // Hydrogen peroxide: V = sqrt(2 * 2) shared by its one torsion, twofold.
  UffSelection peroxide = uff_select("[H]OO[H]", xyz);
  ASSERT_EQ(peroxide.torsions.size(), 1u);
  EXPECT_NEAR(peroxide.torsions[0]->V, 2.0, 1e-12);
  EXPECT_EQ(peroxide.torsions[0]->n, 2u);

  UffSelection formaldehyde = uff_select("[H]C([H])=O", xyz);
  ASSERT_EQ(formaldehyde.inversions.size(), 3u);
  for (const UffInversion* v : formaldehyde.inversions) {
    EXPECT_NEAR(v->K, 50.0 / 3.0, 1e-12);
    EXPECT_EQ(v->C0, 1.0);
    EXPECT_EQ(v->C1, -1.0);
    EXPECT_EQ(v->C2, 0.0);
  }
  UffSelection phosphine = uff_select("CP(C)C", xyz);
  EXPECT_EQ(phosphine.inversions.size(), 3u);
  const double w0 = 1.47364955529964;
  const double c1 = -4.0 * std::cos(w0);
  const double c0 = -(c1 * std::cos(w0) + std::cos(2.0 * w0));
  for (const UffInversion* v : phosphine.inversions) EXPECT_NEAR(v->K, 22.0 / (c0 + c1 + 1.0) / 3.0, 1e-12);
}

}  // namespace
}  // namespace tarvex::forcefield
