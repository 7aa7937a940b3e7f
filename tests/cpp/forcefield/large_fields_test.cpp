// Force fields above the size whose pair distances the kernel caches:
// distances are measured where the terms ask for them, with the values the
// cache would hold, and MMFF94 and UFF evaluate molecules of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// Springs among the first points of a field of `points` points.
ForceField springs_among_the_first(std::vector<double>& xyz, std::size_t points) {
  xyz.resize(3 * points);
  for (std::size_t v = 0; v < xyz.size(); ++v) xyz[v] = std::sin(0.37 * static_cast<double>(v)) * 4.0;
  auto springs = std::make_unique<testing::SpringTerms>();
  for (std::uint32_t a = 0; a < 9; ++a) springs->springs.push_back({a, a + 1, 1.2 + 0.1 * a, 3.0});
  springs->springs.push_back({2, 8, 2.0, 1.0});
  return testing::field_over(xyz, std::move(springs));
}

TEST(LargeForceFields, DistancesPastTheCacheLimitAreMeasuredAlike) {
  std::vector<double> small_xyz;
  std::vector<double> large_xyz;
  ForceField small = springs_among_the_first(small_xyz, 10);
  ForceField large = springs_among_the_first(large_xyz, kDistanceCacheMaxPoints + 1);
  EXPECT_EQ(small.distance_cache.size(), 55u);
  EXPECT_TRUE(large.distance_cache.empty());
  const std::vector<double> x_small(small_xyz);
  const std::vector<double> x_large(large_xyz);
  const testing::FieldEvaluation a = testing::evaluate_at(small, x_small);
  const testing::FieldEvaluation b = testing::evaluate_at(large, x_large);
  EXPECT_EQ(a.energy, b.energy);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.grad, std::vector<double>(b.grad.begin(), b.grad.begin() + 30));
  EXPECT_TRUE(large.distance_cache.empty());
  std::vector<double> raw(large_xyz.size(), 0.0);
  ASSERT_TRUE(force_field_calc_grad(large, raw, true).has_value());

  // A term that names a point past the end is still refused.
  auto stray = std::make_unique<testing::SpringTerms>();
  stray->springs.push_back({3, kDistanceCacheMaxPoints + 7, 1.0, 1.0});
  large.contributions.push_back(std::move(stray));
  auto refused = force_field_calc_energy_at(large, x_large);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "IndexOutOfRange { argument: J, index: 2055, upper_bound: 2049 }");
}

// `copies` copies of one molecule in a row, each 30 angstrom along y from
// the last, with its atom a at (1.5 a, 0.9 sin a, 0.7 cos a) of its own.
struct Copies {
  model::TopologyBlock one;
  model::TopologyBlock all;
  std::vector<model::Conformer3D> one_conformer;
  std::vector<model::Conformer3D> all_conformer;
};

Copies copies_of(const std::string& smiles, std::size_t copies) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  std::string joined = smiles;
  for (std::size_t c = 1; c < copies; ++c) joined += "." + smiles;
  Copies out;
  out.one = ops::molecule_from_smiles(smiles, params)->topology();
  out.all = ops::molecule_from_smiles(joined, params)->topology();
  out.one_conformer.resize(1);
  out.all_conformer.resize(1);
  const std::size_t atoms = out.one.atoms.size();
  for (std::size_t c = 0; c < copies; ++c) {
    for (std::size_t a = 0; a < atoms; ++a) {
      const double t = static_cast<double>(a);
      const std::array<double, 3> row{1.5 * t, 0.9 * std::sin(t) + 30.0 * static_cast<double>(c), 0.7 * std::cos(t)};
      if (c == 0) out.one_conformer[0].coordinates.push_back(row);
      out.all_conformer[0].coordinates.push_back(row);
    }
  }
  return out;
}

// tert-Butanol: four central bonds a copy.
constexpr const char* kButanol = "[H]OC(C([H])([H])[H])(C([H])([H])[H])C([H])([H])[H]";
constexpr std::size_t kButanols = 150;

// 150 copies (2,250 atoms) give 150 times the energy of one, and each
// copy's atoms the gradient of the one, with interfragment pairs left out
// and with them counted within a threshold shorter than the copies'
// distance.
TEST(LargeForceFields, MmffEnergyOfManyCopiesIsThatOfOneTimesTheirNumber) {
  Copies set = copies_of(kButanol, kButanols);
  ASSERT_EQ(set.all.atoms.size(), 2250u);
  model::MoleculeProperties properties;
  for (const bool ignore_interfragment : {true, false}) {
    SCOPED_TRACE(ignore_interfragment);
    MmffEvaluationParams params;
    params.non_bonded_threshold = ignore_interfragment ? 100.0 : 12.0;
    params.ignore_interfragment_interactions = ignore_interfragment;
    auto one = mmff_energy_and_gradient(set.one, set.one_conformer, properties, params, nullptr);
    auto all = mmff_energy_and_gradient(set.all, set.all_conformer, properties, params, nullptr);
    ASSERT_TRUE(one.has_value() && all.has_value());
    ASSERT_TRUE(one->has_value() && all->has_value());
    const double copies = static_cast<double>(kButanols);
    EXPECT_NEAR((*all)->energy, copies * (*one)->energy, 1e-9 * std::abs(copies * (*one)->energy));
    const std::vector<double>& g1 = (*one)->gradient;
    const std::vector<double>& g = (*all)->gradient;
    for (std::size_t c = 0; c < kButanols; c += 37) {
      for (std::size_t v = 0; v < g1.size(); ++v) {
        ASSERT_NEAR(g[c * g1.size() + v], g1[v], 1e-8 * std::max(1.0, std::abs(g1[v])));
      }
    }
  }
}

TEST(LargeForceFields, UffEnergyOfManyCopiesIsThatOfOneTimesTheirNumber) {
  Copies set = copies_of(kButanol, kButanols);
  const auto energy_of = [](const model::TopologyBlock& topology, model::Conformer3D& conformer) {
    const core::RingInfo rings = *core::new_sssr_ring_info(core::ring_graph_view(topology));
    const core::ValenceRows valences = *core::assign_valences_strict(topology);
    std::vector<double*> points;
    for (auto& row : conformer.coordinates) points.push_back(row.data());
    auto field = setup_uff_force_field(topology, 0, std::move(points),
                                       UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens},
                                       rings, valences, 10.0, true);
    EXPECT_TRUE(field.has_value()) << field.error().message();
    auto ready = force_field_initialize(std::move(*field));
    EXPECT_TRUE(ready.has_value());
    return *force_field_calc_energy(*ready);
  };
  const double one = energy_of(set.one, set.one_conformer[0]);
  const double all = energy_of(set.all, set.all_conformer[0]);
  const double copies = static_cast<double>(kButanols);
  EXPECT_NEAR(all, copies * one, 1e-9 * std::abs(copies * one));
}

// Paracetamol with its hydrogens: ten central bonds a copy, so that 110
// copies take the torsion query past 1,000 matches.
constexpr const char* kParacetamol =
    "[H]C([H])([H])C(=O)N([H])c1c([H])c([H])c(O[H])c([H])c1[H]";
constexpr std::size_t kParacetamols = 110;

// The torsion terms of a force field and their energy at its coordinates.
struct TorsionTotals {
  std::size_t terms = 0;
  double energy = 0.0;
};

std::size_t term_count(const MmffTorsionTerms& terms) { return terms.size(); }
std::size_t term_count(const UffTermList<UffTorsion>& list) { return list.terms.size(); }

template <class Terms>
TorsionTotals torsion_totals(const ForceField& field, std::vector<double>& xyz) {
  const Terms* list = testing::distorted_list<Terms>(field);
  if (list == nullptr) return {};
  return {term_count(*list), testing::distorted_energy(field, *list, xyz)};
}

TorsionTotals mmff_torsions(const model::TopologyBlock& topology, std::vector<double>& xyz) {
  auto typed = mmff_mol_properties(topology, false, "MMFF94", nullptr);
  EXPECT_TRUE(typed.has_value() && typed->is_valid);
  auto field = build_mmff_force_field(*typed, points_over(xyz), 10.0, true);
  EXPECT_TRUE(field.has_value()) << field.error().message();
  return torsion_totals<MmffTorsionTerms>(*field, xyz);
}

TorsionTotals uff_torsions(const model::TopologyBlock& topology, std::vector<double>& xyz) {
  const core::RingInfo rings = *core::new_sssr_ring_info(core::ring_graph_view(topology));
  const core::ValenceRows valences = *core::assign_valences_strict(topology);
  auto field = setup_uff_force_field(topology, 0, points_over(xyz),
                                     UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens},
                                     rings, valences, 10.0, true);
  EXPECT_TRUE(field.has_value()) << field.error().message();
  return torsion_totals<UffTermList<UffTorsion>>(*field, xyz);
}

std::size_t central_bond_count(const model::TopologyBlock& topology) {
  auto central = torsion_bond_matches(topology, *core::new_sssr_ring_info(core::ring_graph_view(topology)),
                                      *core::assign_valences_strict(topology));
  EXPECT_TRUE(central.has_value());
  return central ? central->size() : 0;
}

// The central bonds of many copies are those of one copy times their
// number, past 1,000 matches of the bond query (paracetamol: ten a copy)
// and past 1,000 matches of its triple-bond test (but-2-yne: no central
// bond, two matches of the test a copy).
TEST(LargeForceFields, CentralBondsOfManyCopiesAreThoseOfOneTimesTheirNumber) {
  struct Case {
    const char* smiles;
    std::size_t copies;
    std::size_t per_copy;
  };
  const Case cases[] = {{kParacetamol, kParacetamols, 10},
                        {"[H]C([H])([H])C#CC([H])([H])[H]", 600, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const Copies set = copies_of(c.smiles, c.copies);
    EXPECT_EQ(central_bond_count(set.one), c.per_copy);
    EXPECT_EQ(central_bond_count(set.all), c.copies * c.per_copy);
  }
}

// Every central bond keeps its torsions however many a molecule holds:
// 110 copies (1,100 central bonds) have 110 times the torsion terms and
// the torsion energy of one, in MMFF94 and in UFF.
TEST(LargeForceFields, TorsionsPastAThousandCentralBondsAreAllKept) {
  Copies set = copies_of(kParacetamol, kParacetamols);
  const auto flat = [](const model::Conformer3D& conformer) {
    std::vector<double> xyz;
    for (const auto& row : conformer.coordinates) xyz.insert(xyz.end(), row.begin(), row.end());
    return xyz;
  };
  std::vector<double> one_xyz = flat(set.one_conformer[0]);
  std::vector<double> all_xyz = flat(set.all_conformer[0]);
  const double copies = static_cast<double>(kParacetamols);
  for (const auto& [name, totals] :
       {std::pair{"MMFF94", &mmff_torsions}, std::pair{"UFF", &uff_torsions}}) {
    SCOPED_TRACE(name);
    const TorsionTotals one = totals(set.one, one_xyz);
    const TorsionTotals all = totals(set.all, all_xyz);
    ASSERT_GT(one.terms, 0u);
    EXPECT_EQ(all.terms, kParacetamols * one.terms);
    EXPECT_NEAR(all.energy, copies * one.energy, 1e-9 * std::max(1.0, std::abs(copies * one.energy)));
  }
}

}  // namespace
}  // namespace tarvex::forcefield
