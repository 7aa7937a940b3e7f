#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "forcefield/uff/uff_pairs.hpp"
#include "forcefield_support.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

struct UffBuildInput {
  model::TopologyBlock topology;
  core::RingInfo rings;
  core::ValenceRows valences;
  std::vector<const UffAtomParams*> params;
  std::vector<double> xyz;
};

// A molecule from SMILES with its hydrogens as atoms, typed for UFF, with
// atom a placed at (1.1 a, sin 1.7 a, cos 1.3 a) unless `xyz` is given.
UffBuildInput uff_input(const std::string& smiles, std::vector<double> xyz = {}) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  UffBuildInput in{molecule->topology(), {}, {}, {}, std::move(xyz)};
  in.rings = *core::new_sssr_ring_info(core::ring_graph_view(in.topology));
  in.valences = *core::assign_valences_strict(in.topology);
  auto table = uff_parameter_table();
  auto typing = assign_uff_atom_types(
      in.topology, UffDerivedFacts{in.valences.explicit_valence, in.valences.implicit_hydrogens}, **table,
      nullptr);
  EXPECT_TRUE(typing.has_value());
  in.params = typing->params;
  if (in.xyz.empty()) {
    for (std::size_t a = 0; a < in.topology.atoms.size(); ++a) {
      const double t = static_cast<double>(a);
      in.xyz.insert(in.xyz.end(), {1.1 * t, std::sin(1.7 * t), std::cos(1.3 * t)});
    }
  }
  return in;
}

std::expected<ForceField, UffBuildError> uff_build(UffBuildInput& in, bool ignore_interfragment = true,
                                                   double vdw_threshold = 10.0) {
  std::vector<double*> points;
  for (std::size_t v = 0; v + 2 < in.xyz.size(); v += 3) points.push_back(&in.xyz[v]);
  return build_uff_force_field(in.topology, in.rings, in.valences, 0, std::move(points), in.params,
                               vdw_threshold, ignore_interfragment);
}

template <class Term>
std::vector<const Term*> uff_terms_of(const ForceField& field) {
  std::vector<const Term*> out;
  for (const auto& c : field.contributions) {
    if (const auto* list = dynamic_cast<const UffTermList<Term>*>(c.get())) {
      for (const Term& t : list->terms) out.push_back(&t);
    }
  }
  return out;
}

TEST(UffBuilder, TermCountsOfSmallMolecules) {
  const struct {
    const char* smiles;
    std::size_t bonds, angles, vdw, torsions, inversions;
  } cases[] = {
      {"[Na+]", 0, 0, 0, 0, 0},
      {"[H]C([H])([H])C([H])([H])[H]", 7, 12, 9, 9, 0},
      {"[H]C([H])=O", 3, 3, 0, 0, 3},
      // The lead atom has no parameters: its two bonds and every angle it
      // is part of go, the methyl angles stay.
      {"[H]C([H])([H])[Pb]([H])([H])C([H])([H])[H]", 6, 6, 27, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    UffBuildInput in = uff_input(c.smiles);
    auto field = uff_build(in);
    ASSERT_TRUE(field.has_value()) << field.error().message();
    EXPECT_EQ(field->points.size(), in.topology.atoms.size());
    EXPECT_EQ(uff_terms_of<UffBondStretch>(*field).size(), c.bonds);
    EXPECT_EQ(uff_terms_of<UffAngleBend>(*field).size(), c.angles);
    EXPECT_EQ(uff_terms_of<UffVdw>(*field).size(), c.vdw);
    EXPECT_EQ(uff_terms_of<UffTorsion>(*field).size(), c.torsions);
    EXPECT_EQ(uff_terms_of<UffInversion>(*field).size(), c.inversions);
  }
  UffBuildInput empty = uff_input("");
  auto none = uff_build(empty);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->points.empty() && none->contributions.empty());
}

TEST(UffBuilder, RingAnglesAndTrigonalBipyramids) {
  // Cyclopropene: at each sp2 ring carbon, 60 degrees between its ring
  // neighbours and 150 degrees to the hydrogen.
  UffBuildInput ring = uff_input("[H]C1=C([H])C1([H])[H]");
  auto field = uff_build(ring);
  ASSERT_TRUE(field.has_value()) << field.error().message();
  std::size_t sixty = 0;
  std::size_t one_fifty = 0;
  for (const UffAngleBend* a : uff_terms_of<UffAngleBend>(*field)) {
    if (ring.topology.atoms[a->j].body.hybridization != model::Hybridization::Sp2) continue;
    EXPECT_EQ(a->order, 0u);
    if (std::abs(a->theta0 - std::numbers::pi / 3) < 1e-12) ++sixty;
    if (std::abs(a->theta0 - 5 * std::numbers::pi / 6) < 1e-12) ++one_fifty;
  }
  EXPECT_EQ(sixty, 2u);
  EXPECT_EQ(one_fifty, 4u);

  // Phosphorus pentafluoride as a trigonal bipyramid.
  const double c = std::cos(2 * std::numbers::pi / 3);
  const double s = std::sin(2 * std::numbers::pi / 3);
  UffBuildInput pf5 = uff_input("FP(F)(F)(F)F", {1.6, 0, 0, 0, 0, 0, 1.6 * c, 1.6 * s, 0, 0, 0, 1.6,
                                                 1.6 * c, -1.6 * s, 0, 0, 0, -1.6});
  pf5.topology.atoms[1].body.hybridization = model::Hybridization::Sp3d;
  auto table = uff_parameter_table();
  pf5.params[1] = (*table)->find("P_3+5");
  auto bipyramid = uff_build(pf5);
  ASSERT_TRUE(bipyramid.has_value()) << bipyramid.error().message();
  std::vector<std::size_t> by_order(5, 0);
  for (const UffAngleBend* a : uff_terms_of<UffAngleBend>(*bipyramid)) {
    ASSERT_EQ(a->j, 1u);
    ++by_order[a->order];
  }
  EXPECT_EQ(by_order, (std::vector<std::size_t>{6, 0, 1, 3, 0}));
  // The axial term joins the two fluorines on the z axis.
  for (const UffAngleBend* a : uff_terms_of<UffAngleBend>(*bipyramid)) {
    if (a->order == 2) EXPECT_EQ(std::min(a->i, a->k) * 10 + std::max(a->i, a->k), 35u);
  }
}

TEST(UffBuilder, FragmentsBondOrdersAndCoordinateCounts) {
  // Two methanes 20 angstrom apart.
  UffBuildInput two = uff_input("[H]C([H])([H])[H].[H]C([H])([H])[H]");
  for (std::size_t a = 5; a < 10; ++a) two.xyz[3 * a] += 20.0;
  auto apart = uff_build(two, true);
  ASSERT_TRUE(apart.has_value());
  EXPECT_TRUE(uff_terms_of<UffVdw>(*apart).empty());
  auto joined = uff_build(two, false, 100.0);
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(uff_terms_of<UffVdw>(*joined).size(), 25u);
  auto near_only = uff_build(two, false, 1.0);
  ASSERT_TRUE(near_only.has_value());
  EXPECT_TRUE(uff_terms_of<UffVdw>(*near_only).empty());

  UffBuildInput ethane = uff_input("[H]C([H])([H])C([H])([H])[H]");
  ethane.topology.bonds[0].order = model::BondOrder::Ionic;
  EXPECT_EQ(uff_build(ethane).error().message(), "BadBondOrder");
  ethane.topology.bonds[0].order = model::BondOrder::Other;
  EXPECT_EQ(uff_build(ethane).error().variant_name(), "Valence");

  UffBuildInput water = uff_input("[H]O[H]");
  water.xyz.resize(6);
  EXPECT_EQ(uff_build(water).error().message(),
            "SelectedConformerCoordinateCountMismatch { conformer_id: 0, atoms: 3, coordinates: 2 }");
  water.xyz.resize(9);
  water.params.pop_back();
  EXPECT_EQ(uff_build(water).error().message(), "ParamsLengthMismatch { atoms: 3, params: 2 }");
}

// The whole force field of real molecules: minimisation from a rough start
// lowers the energy without failing, and near the minimum the gradient
// agrees with central differences of the energy.
TEST(UffBuilder, WholeFieldMinimisationAndGradients) {
  for (const char* smiles : {"[H]OC(=O)c1ccc(N([H])[H])cc1", "CC(C)(C)P(C)C", "C1CC=CC1"}) {
    SCOPED_TRACE(smiles);
    UffBuildInput in = uff_input(smiles);
    auto field = uff_build(in, true, 100.0);
    ASSERT_TRUE(field.has_value()) << field.error().message();
    auto ready = force_field_initialize(std::move(*field));
    ASSERT_TRUE(ready.has_value());
    const double before = *force_field_calc_energy(*ready);
    auto minimised = force_field_minimize_bfgs(*ready, 2000, 1e-4);
    ASSERT_TRUE(minimised.has_value()) << minimised.error().message();
    force_field_reset_distances(*ready);
    EXPECT_LT(*force_field_calc_energy(*ready), before);
    for (std::size_t v = 0; v < in.xyz.size(); ++v) in.xyz[v] += 0.02 * std::sin(3.1 * static_cast<double>(v));
    force_field_reset_distances(*ready);
    testing::expect_gradient_matches_differences(*ready, 1e-5, 1e-6);
  }
}

// The van der Waals list follows the coordinates it is evaluated at: a
// field built once gives, after any moves, the energy and the minimiser's
// gradient of a field built afresh at the new coordinates, bit for bit.
TEST(UffBuilder, VanDerWaalsPairsFollowTheGeometry) {
  UffBuildInput in = uff_input("[H]OC(=O)C([H])([H])C([H])([H])[H].[H]N([H])C([H])([H])[H]");
  for (const bool ignore_interfragment : {true, false}) {
    for (const double vdw_threshold : {1.0, 2.0}) {
      SCOPED_TRACE(std::to_string(vdw_threshold) + (ignore_interfragment ? " within fragments" : " between them"));
      std::vector<double> start = in.xyz;
      std::vector<double*> points;
      for (std::size_t v = 0; v < start.size(); v += 3) points.push_back(&start[v]);
      auto built = build_uff_force_field(in.topology, in.rings, in.valences, 0, std::move(points), in.params,
                                         vdw_threshold, ignore_interfragment);
      ASSERT_TRUE(built.has_value()) << built.error().message();
      auto kept = force_field_initialize(std::move(*built));
      ASSERT_TRUE(kept.has_value());
      std::vector<double> x = in.xyz;
      std::uint32_t seed = 5;
      for (int call = 0; call < 40; ++call) {
        testing::wander(x, seed, 0.4, 4.0, call);
        UffBuildInput moved = in;
        moved.xyz = x;
        auto fresh_built = uff_build(moved, ignore_interfragment, vdw_threshold);
        ASSERT_TRUE(fresh_built.has_value());
        auto fresh = force_field_initialize(std::move(*fresh_built));
        ASSERT_TRUE(fresh.has_value());
        const testing::FieldEvaluation a = testing::evaluate_at(*kept, x);
        const testing::FieldEvaluation b = testing::evaluate_at(*fresh, x);
        ASSERT_EQ(a.energy, b.energy) << "call " << call;
        ASSERT_EQ(a.scale, b.scale);
        ASSERT_EQ(a.grad, b.grad);
      }
    }
  }
}

// A line search tries a far point and steps back near where it started,
// again and again: the list then serves from the one built before, never
// from one built too far from the coordinates evaluated. One fragment is
// moved along x against the other (away, back, away, back, then closer than
// at the start), and every evaluation is that of a field built afresh
// there, bit for bit.
TEST(UffBuilder, VanDerWaalsPairsFollowFarTrialsAndTheStepsBack) {
  UffBuildInput in = uff_input("[H]OC(=O)C([H])([H])C([H])([H])[H].[H]N([H])C([H])([H])[H]");
  const std::size_t first_moved = 11;  // the methylamine
  std::vector<double> start = in.xyz;
  std::vector<double*> points;
  for (std::size_t v = 0; v < start.size(); v += 3) points.push_back(&start[v]);
  auto built = build_uff_force_field(in.topology, in.rings, in.valences, 0, std::move(points), in.params, 1.0, false);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  auto kept = force_field_initialize(std::move(*built));
  ASSERT_TRUE(kept.has_value());
  for (const double shift : {0.0, 4.0, 0.3, 3.7, 0.1, -2.5, -2.3, 0.2}) {
    SCOPED_TRACE(shift);
    UffBuildInput moved = in;
    for (std::size_t a = first_moved; a < in.topology.atoms.size(); ++a) moved.xyz[3 * a] += shift;
    const std::vector<double> x = moved.xyz;
    auto fresh_built = uff_build(moved, false, 1.0);
    ASSERT_TRUE(fresh_built.has_value());
    auto fresh = force_field_initialize(std::move(*fresh_built));
    ASSERT_TRUE(fresh.has_value());
    const testing::FieldEvaluation a = testing::evaluate_at(*kept, x);
    const testing::FieldEvaluation b = testing::evaluate_at(*fresh, x);
    ASSERT_EQ(a.energy, b.energy);
    ASSERT_EQ(a.scale, b.scale);
    ASSERT_EQ(a.grad, b.grad);
  }
}

// A list that holds every pair the rule takes has nothing to follow, even
// where the atoms spread wider than the shortest reach: four atoms at the
// origin and at d along each axis, every reach 1, all six pairs closer
// than that (complete) or only the three at the origin (not).
TEST(UffBuilder, AVanDerWaalsListOfEveryPairIsComplete) {
  UffPairSource source;
  source.atoms = 4;
  source.ignore_interfragment = false;
  source.near.start.assign(5, 0);
  source.has_params.assign(4, 1);
  source.x1.assign(4, 1.0);
  source.D1.assign(4, 1.0);
  source.vdw_threshold = 1.0;
  source.pair_count = uff_pair_count(source);
  EXPECT_EQ(source.pair_count, 6u);
  const struct {
    double d;
    std::size_t pairs;
    bool complete;
  } cases[] = {{0.5, 6, true}, {0.65, 6, true}, {0.75, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    const std::vector<double> xyz = {0, 0, 0, c.d, 0, 0, 0, c.d, 0, 0, 0, c.d};
    std::vector<UffVdw> pairs;
    EXPECT_EQ(uff_collect_pairs(source, xyz, 0.0, pairs), c.complete);
    EXPECT_EQ(pairs.size(), c.pairs);
  }
}

}  // namespace
}  // namespace tarvex::forcefield
