// The MMFF builder on small molecules whose term lists can be counted by
// hand: which lists appear, which pairs enter the non-bonded list, and the
// threshold and fragment rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "forcefield_support.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// A molecule typed for MMFF from SMILES with its hydrogens as atoms, and
// coordinates: atom a at (1.5 a, 0.9 sin a, 0.7 cos a), far from each other
// in every pair but bonded ones are not what these tests read.
struct BuilderFixture {
  MmffMolProperties typed;
  std::vector<double> xyz;
};

BuilderFixture builder_molecule(const std::string& smiles) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  auto typed = mmff_mol_properties(molecule->topology(), false, "MMFF94", nullptr);
  EXPECT_TRUE(typed.has_value() && typed->is_valid) << smiles;
  BuilderFixture out{std::move(*typed), {}};
  for (std::size_t a = 0; a < out.typed.topology.atoms.size(); ++a) {
    const double t = static_cast<double>(a);
    out.xyz.insert(out.xyz.end(), {1.5 * t, 0.9 * std::sin(t), 0.7 * std::cos(t)});
  }
  return out;
}

template <class Terms>
const Terms* builder_list(const ForceField& field) {
  for (const auto& contribution : field.contributions) {
    if (const auto* terms = dynamic_cast<const Terms*>(contribution.get())) return terms;
  }
  return nullptr;
}

TEST(MmffBuilder, TermListsOfSmallMolecules) {
  const struct {
    const char* smiles;
    std::size_t bonds, angles, stretch_bends, oops, torsions;
  } cases[] = {
      {"[Na+]", 0, 0, 0, 0, 0},
      {"[H]C([H])([H])[H]", 4, 6, 6, 0, 0},
      {"[H]C([H])([H])C([H])([H])[H]", 7, 12, 12, 0, 9},
      {"[H]C([H])=O", 3, 3, 3, 3, 0},
      // An sp carbon of a linear type: its angle uses the linear form and
      // takes no stretch-bend.
      {"[H]C#N", 2, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    BuilderFixture m = builder_molecule(c.smiles);
    auto field = build_mmff_force_field(m.typed, points_over(m.xyz), 1e9, true);
    ASSERT_TRUE(field.has_value()) << field.error().message();
    const auto count = [&](auto* list) -> std::size_t { return list == nullptr ? 0 : list->atom1.size(); };
    EXPECT_EQ(count(builder_list<MmffBondStretchTerms>(*field)), c.bonds);
    EXPECT_EQ(count(builder_list<MmffAngleBendTerms>(*field)), c.angles);
    EXPECT_EQ(count(builder_list<MmffStretchBendTerms>(*field)), c.stretch_bends);
    EXPECT_EQ(count(builder_list<MmffOopBendTerms>(*field)), c.oops);
    EXPECT_EQ(count(builder_list<MmffTorsionTerms>(*field)), c.torsions);
    // Non-bonded pairs: every pair but the 1-2 and 1-3 ones.
    const std::size_t n = m.typed.topology.atoms.size();
    const std::size_t pairs = count(builder_list<MmffNonbondedTerms>(*field));
    EXPECT_EQ(pairs, n * (n - 1) / 2 - c.bonds - c.angles) << "pairs";
    if (c.smiles == std::string("[H]C#N")) {
      EXPECT_EQ(builder_list<MmffAngleBendTerms>(*field)->linear.front() & 1u, 1u);
    }
  }
}

TEST(MmffBuilder, NonbondedThresholdFragmentsAndTermSwitches) {
  // Two methanes: 10 atoms, 12 pairs within each molecule are 1-2 or 1-3,
  // the other 25 pairs join the two fragments.
  BuilderFixture m = builder_molecule("[H]C([H])([H])[H].[H]C([H])([H])[H]");
  const auto pairs = [&](double threshold, bool ignore_interfragment) {
    auto field = build_mmff_force_field(m.typed, points_over(m.xyz), threshold, ignore_interfragment);
    EXPECT_TRUE(field.has_value());
    const auto* list = builder_list<MmffNonbondedTerms>(*field);
    return list == nullptr ? std::size_t{0} : list->atom1.size();
  };
  EXPECT_EQ(pairs(1e9, true), 0u);
  EXPECT_EQ(pairs(1e9, false), 25u);
  // A pair exactly at the threshold is in; just beyond it is out. Atoms 0
  // and 9 are the farthest apart of all.
  const double far = std::sqrt(std::pow(m.xyz[27] - m.xyz[0], 2) + std::pow(m.xyz[28] - m.xyz[1], 2) +
                               std::pow(m.xyz[29] - m.xyz[2], 2));
  EXPECT_EQ(pairs(far, false), 25u);
  EXPECT_EQ(pairs(std::nextafter(far, 0.0), false), 24u);

  // Every term off but van der Waals: one list, every pair of kind 1.
  MmffMolProperties vdw_only = m.typed;
  vdw_only.bond_term = vdw_only.angle_term = vdw_only.stretch_bend_term = false;
  vdw_only.oop_term = vdw_only.torsion_term = vdw_only.ele_term = false;
  auto field = build_mmff_force_field(vdw_only, points_over(m.xyz), 1e9, false);
  ASSERT_TRUE(field.has_value());
  ASSERT_EQ(field->contributions.size(), 1u);
  const auto* list = builder_list<MmffNonbondedTerms>(*field);
  ASSERT_NE(list, nullptr);
  for (std::uint8_t kinds : list->kinds) EXPECT_EQ(kinds, kMmffVdwPart);
}

// The non-bonded list follows the coordinates it is evaluated at: a field
// built once gives, after any moves, the energy and the minimiser's
// gradient of a field built afresh at the new coordinates, bit for bit,
// though pairs keep coming within the threshold and leaving it.
TEST(MmffBuilder, NonbondedPairsFollowTheGeometry) {
  BuilderFixture m = builder_molecule("[H]OC(=O)C([H])([H])C([H])([H])[H].[H]N([H])C([H])([H])[H]");
  for (const bool ignore_interfragment : {true, false}) {
    for (const double threshold : {3.0, 7.5}) {
      SCOPED_TRACE(std::to_string(threshold) + (ignore_interfragment ? " within fragments" : " between them"));
      std::vector<double> start = m.xyz;
      auto kept = build_mmff_force_field(m.typed, points_over(start), threshold, ignore_interfragment);
      ASSERT_TRUE(kept.has_value());
      std::vector<double> x = m.xyz;
      std::uint32_t seed = 11;
      for (int call = 0; call < 40; ++call) {
        testing::wander(x, seed, 0.4, 4.0, call);
        std::vector<double> copy = x;
        auto fresh = build_mmff_force_field(m.typed, points_over(copy), threshold, ignore_interfragment);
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

}  // namespace
}  // namespace tarvex::forcefield

namespace tarvex::forcefield {
namespace {

// Bonds that neither the bond table nor the reference bonds of the default
// rule hold take their length and force constant from the empirical rule:
// every bond of these molecules gets a stretching term. F-F has no
// reference bond either, so Badger's rule gives its constant: r0 = 2 x 0.74
// and kb = ((1.91 - 0.68) / (1.48 - 0.68))^3.
TEST(MmffBuilder, BondsWithoutTableRowsTakeTheEmpiricalRule) {
  for (const char* smiles : {"CS(=O)c1ncc[nH]1", "CNC(=O)N(C)N=O", "Cc1cc(NS(C)(=O)=O)on1", "FF", "ClF",
                             "BrI"}) {
    auto molecule = ops::molecule_from_smiles(smiles, {});
    ASSERT_TRUE(molecule.has_value()) << smiles;
    auto with_h = ops::with_hydrogens_op(*molecule, core::AddHsParams{});
    ASSERT_TRUE(with_h.has_value()) << smiles;
    auto typed = mmff_mol_properties(with_h->topology(), false, "MMFF94", nullptr);
    ASSERT_TRUE(typed.has_value() && typed->is_valid) << smiles;
    std::vector<double> xyz;
    for (std::size_t a = 0; a < typed->atoms.size(); ++a) {
      const double t = static_cast<double>(a);
      xyz.insert(xyz.end(), {1.1 * t, 0.9 * std::sin(t), 0.7 * std::cos(t)});
    }
    auto field = build_mmff_force_field(*typed, points_over(xyz), 100.0, true);
    ASSERT_TRUE(field.has_value()) << smiles << ": " << field.error().message();
    const auto* bonds = builder_list<MmffBondStretchTerms>(*field);
    ASSERT_NE(bonds, nullptr) << smiles;
    EXPECT_EQ(bonds->size(), typed->topology.bonds.size()) << smiles;
    if (std::string(smiles) == "FF") {
      EXPECT_DOUBLE_EQ(bonds->r0[0], 1.48);
      EXPECT_NEAR(bonds->kb[0], std::pow(1.23 / 0.8, 3), 1e-12);
    }
  }
}

}  // namespace
}  // namespace tarvex::forcefield
