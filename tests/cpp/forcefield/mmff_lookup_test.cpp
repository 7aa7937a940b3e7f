#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "test_paths.hpp"

namespace tarvex::forcefield {
namespace {

// MMFF typing of a SMILES with its hydrogens added.
std::optional<MmffMolProperties> lookup_typed(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  if (!molecule) return std::nullopt;
  auto with_h = ops::with_hydrogens_op(*molecule, core::AddHsParams{});
  if (!with_h) return std::nullopt;
  auto typed = mmff_mol_properties(with_h->topology(), false, "MMFF94", nullptr);
  if (!typed || !typed->is_valid) return std::nullopt;
  return std::move(*typed);
}

const MmffTables& lookup_tables() {
  static const MmffTables tables = *mmff_tables(MmffVariant::Mmff94);
  return tables;
}

std::vector<std::uint64_t> lookup_neighbours(const MmffMolProperties& mol, std::uint64_t atom) {
  std::vector<std::uint64_t> out;
  for (const auto& entry : model::adjacency_neighbors(mol.topology.adjacency, atom)) {
    out.push_back(entry.neighbor.value);
  }
  return out;
}

// Every lookup is the same read forwards and backwards, and out-of-plane
// constants do not depend on the order of the three outer types: checked on
// every bond, angle, torsion and centre of the first drugs.
TEST(MmffLookup, LookupsAreSymmetricOnDrugs) {
  std::ifstream in(::tarvex::testing::shared_data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "drugbank_7236.smi";
  const MmffTables& tables = lookup_tables();
  std::string line;
  int molecules = 0;
  std::size_t torsions = 0;
  while (molecules < 60 && std::getline(in, line)) {
    auto typed = lookup_typed(line.substr(0, line.find('\t')));
    if (!typed) continue;
    ++molecules;
    const MmffMolProperties& mol = *typed;
    SCOPED_TRACE(line);
    for (const model::Bond& bond : mol.topology.bonds) {
      const std::uint64_t i = bond.begin.value;
      const std::uint64_t j = bond.end.value;
      auto forward = mmff_bond_stretch_params(tables, mol, i, j);
      auto backward = mmff_bond_stretch_params(tables, mol, j, i);
      ASSERT_TRUE(forward.has_value() && backward.has_value());
      ASSERT_EQ(forward->has_value(), backward->has_value());
      if (*forward) {
        EXPECT_EQ((*forward)->bond_type, (*backward)->bond_type);
        EXPECT_EQ((*forward)->kb, (*backward)->kb);
        EXPECT_EQ((*forward)->r0, (*backward)->r0);
      }
    }
    for (std::uint64_t j = 0; j < mol.atoms.size(); ++j) {
      const auto around = lookup_neighbours(mol, j);
      for (std::size_t x = 0; x < around.size(); ++x) {
        for (std::size_t y = x + 1; y < around.size(); ++y) {
          auto forward = mmff_angle_bend_params(tables, mol, around[x], j, around[y]);
          auto backward = mmff_angle_bend_params(tables, mol, around[y], j, around[x]);
          ASSERT_TRUE(forward.has_value() && backward.has_value());
          ASSERT_EQ(forward->has_value(), backward->has_value());
          if (*forward) {
            EXPECT_EQ((*forward)->angle_type, (*backward)->angle_type);
            EXPECT_EQ((*forward)->ka, (*backward)->ka);
            EXPECT_EQ((*forward)->theta0, (*backward)->theta0);
          }
        }
      }
      if (around.size() == 3) {
        std::array<std::uint8_t, 3> outer{mol.atoms[around[0]].atom_type, mol.atoms[around[1]].atom_type,
                                          mol.atoms[around[2]].atom_type};
        std::sort(outer.begin(), outer.end());
        auto first = mmff_oop_params(tables, outer[0], outer[1], outer[2], mol.atoms[j].atom_type);
        do {
          auto other = mmff_oop_params(tables, outer[0], outer[1], outer[2], mol.atoms[j].atom_type);
          ASSERT_TRUE(first.has_value() && other.has_value());
          EXPECT_EQ(*first, *other);
        } while (std::next_permutation(outer.begin(), outer.end()));
      }
    }
    for (const model::Bond& bond : mol.topology.bonds) {
      const std::uint64_t b = bond.begin.value;
      const std::uint64_t c = bond.end.value;
      for (std::uint64_t a : lookup_neighbours(mol, b)) {
        if (a == c) continue;
        for (std::uint64_t d : lookup_neighbours(mol, c)) {
          if (d == b || d == a) continue;
          auto forward = mmff_torsion_params(tables, mol, a, b, c, d);
          auto backward = mmff_torsion_params(tables, mol, d, c, b, a);
          ASSERT_EQ(forward.has_value(), backward.has_value());
          if (!forward) continue;
          ++torsions;
          EXPECT_EQ(forward->v1, backward->v1);
          EXPECT_EQ(forward->v2, backward->v2);
          EXPECT_EQ(forward->v3, backward->v3);
        }
      }
    }
  }
  EXPECT_EQ(molecules, 60);
  EXPECT_GT(torsions, 1000u);
}

struct AngleCase {
  const char* smiles;
  std::uint64_t i, j, k;  // heavy atoms in SMILES order
  std::uint32_t angle_type;
};

// Bond types: 1 only for a single bond between two atoms that may carry
// multiple bonds (an aromatic or double bond between them is 0); angle types
// count the type-1 bonds, and the angles inside three- and four-membered
// rings take their ring's types.
TEST(MmffLookup, BondAndAngleTypesOfSmallRings) {
  const MmffTables& tables = lookup_tables();
  struct BondCase {
    const char* smiles;
    std::uint64_t i, j;
    std::uint32_t bond_type;
  };
  for (const BondCase& c : {BondCase{"c1ccccc1-c1ccccc1", 5, 6, 1}, BondCase{"c1ccccc1-c1ccccc1", 0, 1, 0},
                            BondCase{"C=CC=C", 1, 2, 1}, BondCase{"C=CC=C", 0, 1, 0}, BondCase{"CCCC", 1, 2, 0}}) {
    SCOPED_TRACE(c.smiles);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    auto found = mmff_bond_stretch_params(tables, *mol, c.i, c.j);
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->bond_type, c.bond_type);
  }
  for (const AngleCase& c : {AngleCase{"C1CC1", 0, 1, 2, 3}, AngleCase{"C1CCC1", 0, 1, 2, 4},
                             AngleCase{"C=C1CC1", 0, 1, 2, 0}, AngleCase{"C=CC=C", 0, 1, 2, 1},
                             AngleCase{"CCC", 0, 1, 2, 0}}) {
    SCOPED_TRACE(c.smiles);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    auto found = mmff_angle_bend_params(tables, *mol, c.i, c.j, c.k);
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->angle_type, c.angle_type) << (*found)->angle_type;
  }
}

// The empirical torsion rule: a linear central atom has no torsion terms.
TEST(MmffLookup, LinearCentresHaveNoTorsionBarrier) {
  auto mol = lookup_typed("CC#CC");
  ASSERT_TRUE(mol.has_value());
  // H on C0, C0, C1 (sp), C2 (sp): the central C0-C1 bond ends at a linear atom.
  const std::uint64_t h = lookup_neighbours(*mol, 0).back();
  auto found = mmff_torsion_params(lookup_tables(), *mol, h, 0, 1, 2);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(found->v1, 0.0);
  EXPECT_EQ(found->v2, 0.0);
  EXPECT_EQ(found->v3, 0.0);
}

}  // namespace
}  // namespace tarvex::forcefield
