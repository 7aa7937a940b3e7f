#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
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
  std::ifstream in(::tarvex::testing::data_file("drugbank_7236.smi"));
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

// The numeric fields of the data rows of a parameter text under data/mmff94,
// read straight from the file (symbols and trailing source notes dropped), so
// that the lookups are checked against the text rather than the parsed tables.
std::vector<std::vector<double>> lookup_raw_rows(const std::string& file, std::size_t skip = 0) {
  const char* root = std::getenv("TARVEX_SOURCE_DIR");
  std::ifstream in(std::string(root != nullptr ? root : ".") + "/data/mmff94/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*' || line[0] == '$') continue;
    std::stringstream fields(line);
    std::string field;
    std::vector<double> row;
    for (std::size_t n = 0; std::getline(fields, field, '\t'); ++n) {
      if (n < skip) continue;
      char* end = nullptr;
      const double value = std::strtod(field.c_str(), &end);
      if (end == field.c_str()) break;
      row.push_back(value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The values after the key of the row whose leading fields equal `key`.
std::optional<std::vector<double>> lookup_raw_row(const std::vector<std::vector<double>>& rows,
                                                  const std::vector<int>& key) {
  for (const auto& row : rows) {
    if (row.size() < key.size()) continue;
    if (std::equal(key.begin(), key.end(), row.begin(),
                   [](int k, double v) { return static_cast<double>(k) == v; })) {
      return std::vector<double>(row.begin() + static_cast<std::ptrdiff_t>(key.size()), row.end());
    }
  }
  return std::nullopt;
}

// The equivalence types of an MMFF type, own type first, from the text.
std::array<int, 4> lookup_raw_levels(int type) {
  static const auto rows = lookup_raw_rows("mmffdef.par", 1);
  auto found = lookup_raw_row(rows, {type});
  EXPECT_TRUE(found && found->size() >= 4) << type;
  if (!found || found->size() < 4) return {};
  return {int((*found)[0]), int((*found)[1]), int((*found)[2]), int((*found)[3])};
}

int lookup_atom_type(const MmffMolProperties& mol, std::uint64_t atom) {
  return mol.atoms[atom].atom_type;
}

std::uint32_t lookup_bond_type_of(const MmffMolProperties& mol, std::uint64_t a, std::uint64_t b) {
  auto found = mmff_bond_stretch_params(lookup_tables(), mol, a, b);
  EXPECT_TRUE(found.has_value() && found->has_value());
  return found && *found ? (*found)->bond_type : 99;
}

// Angles in three- and four-membered rings with one or two type-1 bonds
// (single bonds between atoms that may carry multiple bonds) take types 5 to
// 8, and those give stretch-bend types 6 to 11; the stretch-bend constants
// are the table row of that type or, without one, the default row of the
// three atoms' periodic-table rows.
TEST(MmffLookup, SmallRingAngleAndStretchBendTypes) {
  struct Case {
    const char* smiles;
    std::uint64_t i, j, k;
    std::uint32_t angle_type, stretch_bend_type;
  };
  const MmffTables& tables = lookup_tables();
  const auto stbn = lookup_raw_rows("mmffstbn.par");
  const auto dfsb = lookup_raw_rows("mmffdfsb.par");
  for (const Case& c : {
           // methylenecyclopropene: the ring C=C and the ring single bonds
           Case{"C=C1C=C1", 1, 2, 3, 5, 6}, Case{"C=C1C=C1", 3, 2, 1, 5, 6},
           Case{"C=C1C=C1", 2, 1, 3, 6, 8}, Case{"C=C1C=C1", 0, 1, 2, 1, 1},
           // cyclopropenone: the outer atom of lower type sits on the type-0 bond
           Case{"O=C1C=C1", 1, 2, 3, 5, 7},
           // methylenecyclobutene: the sp3 ring atom's bonds are type 0
           Case{"C=C1C=CC1", 1, 2, 3, 7, 9}, Case{"C=C1C=CC1", 2, 1, 4, 7, 10},
           Case{"C=C1C=CC1", 2, 3, 4, 4, 4},
           // dimethylenecyclobutene: two type-1 ring bonds at the exocyclic carbons
           Case{"C=C1C(=C)C=C1", 5, 1, 2, 8, 11}, Case{"C=C1C(=C)C=C1", 1, 2, 4, 8, 11},
           Case{"C=C1C(=C)C=C1", 2, 4, 5, 7, 9}}) {
    SCOPED_TRACE(::testing::Message() << c.smiles << " " << c.i << "-" << c.j << "-" << c.k);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    auto angle = mmff_angle_bend_params(tables, *mol, c.i, c.j, c.k);
    ASSERT_TRUE(angle.has_value() && angle->has_value());
    EXPECT_EQ((*angle)->angle_type, c.angle_type);
    const int ti = lookup_atom_type(*mol, c.i);
    const int tj = lookup_atom_type(*mol, c.j);
    const int tk = lookup_atom_type(*mol, c.k);
    const std::uint32_t ij = lookup_bond_type_of(*mol, c.i, c.j);
    const std::uint32_t jk = lookup_bond_type_of(*mol, c.j, c.k);
    const std::uint32_t first = ti <= tk ? ij : jk;
    const std::uint32_t second = ti < tk ? jk : ij;
    EXPECT_EQ(mmff_stretch_bend_type(c.angle_type, first, second), c.stretch_bend_type);
    auto pair = mmff_stretch_bend_params(tables, *mol, c.i, c.j, c.k, c.angle_type, ij, jk);
    ASSERT_TRUE(pair.has_value() && pair->has_value());
    auto row = lookup_raw_row(stbn, {int(c.stretch_bend_type), std::min(ti, tk), tj,
                                     std::max(ti, tk)});
    bool swapped = ti > tk || (ti == tk && ij < jk);
    if (!row) {
      // All heavy atoms here are carbon or oxygen: periodic-table row 1.
      row = lookup_raw_row(dfsb, {1, 1, 1});
      swapped = false;
    }
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*pair)->kba_ijk, swapped ? (*row)[1] : (*row)[0]);
    EXPECT_EQ((*pair)->kba_kji, swapped ? (*row)[0] : (*row)[1]);
  }
}

// Torsion types: 4 for a four-membered ring without a bonded diagonal, 5 for
// a five-membered ring holding an sp3 carbon (type 1), each with the type from
// the bond types as the secondary; otherwise the type from the bond types
// (1 for a type-1 central bond, 2 for a type-1 outer bond on a single central
// bond, else 0). Hydrogens follow the heavy atoms.
TEST(MmffLookup, TorsionTypesOfRingsAndBonds) {
  struct Case {
    const char* smiles;
    std::uint64_t a, b, c, d;
    std::uint32_t primary, secondary;
  };
  for (const Case& c : {Case{"CCCC", 0, 1, 2, 3, 0, 0}, Case{"C=CC=C", 0, 1, 2, 3, 1, 0},
                        Case{"C=CC(=C)CC", 1, 2, 4, 5, 2, 0}, Case{"C1CCC1", 0, 1, 2, 3, 4, 0},
                        Case{"C=C1C=CC1", 4, 1, 2, 3, 4, 1}, Case{"C=C1C=CC1", 3, 4, 1, 2, 4, 2},
                        Case{"C1CCCC1", 0, 1, 2, 3, 5, 0}, Case{"C=C1C=CCC1", 5, 1, 2, 3, 5, 1},
                        Case{"C=C1C=CCC1", 2, 1, 5, 4, 5, 2},
                        // five-membered ring whose sp3 atom is outside the torsion
                        Case{"C1=CCC=C1", 3, 4, 0, 1, 1, 0},
                        // four-membered ring closed across its diagonal
                        Case{"C1C2CC12", 0, 1, 2, 3, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.smiles << " " << c.a << "-" << c.b << "-" << c.c << "-"
                                      << c.d);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    for (const auto& order : {std::array{c.a, c.b, c.c, c.d}, std::array{c.d, c.c, c.b, c.a}}) {
      auto types = mmff_torsion_type(lookup_tables(), *mol, order[0], order[1], order[2], order[3]);
      ASSERT_TRUE(types.has_value());
      EXPECT_EQ(types->primary, c.primary);
      EXPECT_EQ(types->secondary, c.secondary);
    }
  }
}

// The torsion key in table orientation: central types ascending, and with
// equal central types the outer types ascending.
std::vector<int> lookup_torsion_key(int type, int a, int b, int c, int d) {
  if (b > c || (b == c && a > d)) return {type, d, c, b, a};
  return {type, a, b, c, d};
}

// Torsions whose own type quartet has no row step down through the outer
// atoms' equivalence types ((own, own), (level 2, wildcard), (wildcard,
// level 2), (wildcard, wildcard)) for the torsion type, then once more for the
// secondary type; the constants are the text's row of the stepped-down key.
TEST(MmffLookup, TorsionStepDownFindsTheEquivalentRow) {
  struct Case {
    const char* smiles;
    std::uint64_t a, b, c, d;
    std::vector<int> key;  // torsion type, i, j, k, l of the row used
  };
  const auto tor = lookup_raw_rows("mmfftor.par");
  const MmffTables& tables = lookup_tables();
  const std::string steroid = "CCCC[C@]12CC3=CC(O)=CC=C3C1=C(Br)C(=O)CC2";
  const std::string lactone = "O=C1OCC\\C1=C/NC1=CC=CC=C1";
  for (const Case& c : {
           Case{"CN", 2, 0, 1, 5, {0, 5, 1, 8, 23}},  // own types
           Case{steroid.c_str(), 12, 13, 4, 5, {5, 0, 1, 2, 2}},  // a at level 2, d wildcard
           Case{steroid.c_str(), 5, 4, 13, 12, {5, 0, 1, 2, 2}},  // the same read backwards
           Case{"OO", 2, 0, 1, 3, {0, 0, 6, 6, 0}},  // both wildcards
           // no row of the torsion type at any step: the secondary type, which is 0
           // outside small rings
           Case{"N1C=CC(=N1)C1=NC2=CC=CC=C2N1", 2, 3, 5, 13, {0, 39, 63, 64, 64}},
           Case{"NC(=[NH2+])N1C=NC=N1", 8, 0, 1, 3, {0, 0, 56, 57, 0}},
           Case{"[H][C@@]1(N=C(C2=CC=CC=C2)C2=CC=CC=C2N=C1N1CC(O)C1)C1=CC=CS1", 21, 17, 18, 19,
                {0, 0, 20, 40, 0}},
           Case{lactone.c_str(), 4, 5, 1, 2, {1, 1, 2, 3, 6}},
           Case{"N[C@@H]1CONC1=O", 2, 3, 4, 5, {0, 0, 6, 10, 0}},
           // a type-5 row only under both wildcards yields to the secondary type
           Case{"O=C(O)\\C=C(/C)\\C=C\\C[C@]1(C)CC2=C(CCCC2(C)C)C1=C", 12, 13, 20, 9,
                {1, 1, 2, 2, 2}},
           Case{lactone.c_str(), 5, 1, 2, 3, {2, 0, 3, 6, 0}}}) {
    SCOPED_TRACE(::testing::Message() << c.smiles << " " << c.a << "-" << c.b << "-" << c.c << "-"
                                      << c.d);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    auto types = mmff_torsion_type(tables, *mol, c.a, c.b, c.c, c.d);
    ASSERT_TRUE(types.has_value());
    const auto own =
        lookup_torsion_key(int(types->primary), lookup_atom_type(*mol, c.a), lookup_atom_type(*mol, c.b),
                           lookup_atom_type(*mol, c.c), lookup_atom_type(*mol, c.d));
    EXPECT_EQ(lookup_raw_row(tor, own).has_value(), own == c.key);
    auto row = lookup_raw_row(tor, c.key);
    ASSERT_TRUE(row && row->size() >= 3);
    auto found = mmff_torsion_params(tables, *mol, c.a, c.b, c.c, c.d);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    EXPECT_EQ(found->v1, (*row)[0]);
    EXPECT_EQ(found->v2, (*row)[1]);
    EXPECT_EQ(found->v3, (*row)[2]);
  }
}

// Torsions with no row at any step of either pass take the empirical rule of
// their two central atoms: one case per branch that drug molecules reach,
// each also read from the other end where the branch is one-sided.
TEST(MmffLookup, EmpiricalTorsionRuleBranches) {
  struct Case {
    const char* smiles;
    std::uint64_t a, b, c, d;
    double v2, v3;
  };
  const auto tor = lookup_raw_rows("mmfftor.par");
  const MmffTables& tables = lookup_tables();
  const double u_cc = 2.0;  // sqrt(U U) of any two of C, N and O
  for (const Case& c : {
           // aromatic central bond: beta 3 for valences (4, 3), else 6; halved without pilp
           Case{"O=C1NNC(=O)C2=CC(=CC=C12)[N+]1=NC(\\C=C\\C2=CC=CC=C2)=NN1C1=NC2=C(S1)C=CC=C2", 12, 13, 14, 15,
                3.0 * 0.5 * u_cc, 0.0},
           Case{"CCOC(=O)C1=C(C)N([NH+]=C1C)C1=CC=CC=C1", 6, 8, 9, 10, 6.0 * 0.5 * u_cc, 0.0},
           // conjugated, both centres with pilp: no barrier
           Case{"CN(NC(=O)OC(C)(C)C)C#N", 0, 1, 2, 3, 0.0, 0.0},
           // conjugated, one pilp centre: beta 3 when that centre's mltb is 1, else 6 x 0.15
           Case{"ClCCNC(=O)N(CCCl)N=O", 4, 6, 10, 11, 3.0 * u_cc, 0.0},
           Case{"ClCCNC(=O)N(CCCl)N=O", 11, 10, 6, 4, 3.0 * u_cc, 0.0},
           Case{"CCCCCON=O", 4, 5, 6, 7, 0.8999999999999999 * u_cc, 0.0},
           Case{"CCCCCON=O", 7, 6, 5, 4, 0.8999999999999999 * u_cc, 0.0},
           // conjugated without pilp: 6 x 0.15 for two carbons, with or without an mltb of 1
           Case{"CC1=C(CCO[P@]([O-])(=O)O[P@@]([O-])(=O)OC[C@@H]2O[C@H]([C@H](O)[C@H]2O)N2C=NC3=C2N=CN=C3N)SC(=N1)"
                "C([O-])=O",
                32, 33, 35, 36, 0.8999999999999999 * u_cc, 0.0},
           Case{"C[N+]1=C(N)C=CNC1=O", 1, 2, 4, 5, 0.8999999999999999 * u_cc, 0.0},
           // a four-connected centre: none against a multiple-bonded or val-3 sp centre,
           // none against a val-4 trigonal centre, else sqrt(V V) / N
           Case{"N[C@@H](C[S]=O)C(O)=O", 1, 2, 3, 4, 0.0, 0.0},
           Case{"N[C@@H](C[S]=O)C(O)=O", 4, 3, 2, 1, 0.0, 0.0},
           Case{"N[C@@H](CCCCNC([NH3+])=N)C(O)=O", 25, 8, 7, 6, 0.0, 0.0},
           Case{"N[C@@H](CCCCNC([NH3+])=N)C(O)=O", 6, 7, 8, 25, 0.0, 0.0},
           Case{"N[C@@H](CSCCS(N)(O)O)C(O)=O", 5, 6, 7, 22, 0.0, std::sqrt(0.49 * 1.5) / 6.0},
           Case{"N[C@@H](CSCCS(N)(O)O)C(O)=O", 22, 7, 6, 5, 0.0, std::sqrt(0.49 * 1.5) / 6.0},
           Case{"NC1(CC1)[P@](O)([O-])=O", 0, 1, 4, 5, 0.0, std::sqrt(2.12 * 2.4) / 9.0},
           // neither centre four-connected nor conjugated, not both O or S
           Case{"C[C@@H](C[C@H](N)C([OH2+])=O)C(O)=O", 3, 5, 6, 20, 0.0,
                std::sqrt(2.12 * 0.2) / 4.0}}) {
    SCOPED_TRACE(::testing::Message() << c.smiles << " " << c.a << "-" << c.b << "-" << c.c << "-"
                                      << c.d);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    auto types = mmff_torsion_type(tables, *mol, c.a, c.b, c.c, c.d);
    ASSERT_TRUE(types.has_value());
    // No row of either type at any pairing of the outer atoms' equivalence types.
    const int tb = lookup_atom_type(*mol, c.b);
    const int tc = lookup_atom_type(*mol, c.c);
    for (int ta : lookup_raw_levels(lookup_atom_type(*mol, c.a))) {
      for (int td : lookup_raw_levels(lookup_atom_type(*mol, c.d))) {
        for (std::uint32_t type : {types->primary, types->secondary}) {
          EXPECT_FALSE(lookup_raw_row(tor, lookup_torsion_key(int(type), ta, tb, tc, td)).has_value())
              << type << " " << ta << " " << td;
        }
      }
    }
    auto found = mmff_torsion_params(tables, *mol, c.a, c.b, c.c, c.d);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    EXPECT_EQ(found->v1, 0.0);
    EXPECT_NEAR(found->v2, c.v2, 1e-12);
    EXPECT_NEAR(found->v3, c.v3, 1e-12);
  }
}

// Out-of-plane centres step down through the equivalence types of their three
// neighbours, sorted at every level, to the text's row.
TEST(MmffLookup, OutOfPlaneStepDownFindsTheEquivalentRow) {
  struct Case {
    const char* smiles;
    std::uint64_t centre;
    std::vector<int> key;  // i, j (centre), k, l
  };
  const auto oop = lookup_raw_rows("mmffoop.par");
  const MmffTables& tables = lookup_tables();
  for (const Case& c : {Case{"C=O", 0, {5, 3, 5, 7}},       // own types
                        Case{"O=C1CCO1", 1, {1, 3, 6, 7}},  // level 2: the ring sp3 carbon as 1
                        Case{"CN", 1, {0, 8, 0, 0}}}) {     // wildcards
    SCOPED_TRACE(::testing::Message() << c.smiles << " " << c.centre);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    const auto around = lookup_neighbours(*mol, c.centre);
    ASSERT_EQ(around.size(), 3u);
    std::array<int, 3> own{lookup_atom_type(*mol, around[0]), lookup_atom_type(*mol, around[1]),
                           lookup_atom_type(*mol, around[2])};
    std::sort(own.begin(), own.end());
    const std::vector<int> own_key{own[0], lookup_atom_type(*mol, c.centre), own[1], own[2]};
    EXPECT_EQ(lookup_raw_row(oop, own_key).has_value(), own_key == c.key);
    auto row = lookup_raw_row(oop, c.key);
    ASSERT_TRUE(row && !row->empty());
    auto found = mmff_oop_params(tables, mol->atoms[around[0]].atom_type,
                                 mol->atoms[around[1]].atom_type, mol->atoms[around[2]].atom_type,
                                 mol->atoms[c.centre].atom_type);
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ(**found, (*row)[0]);
  }
}

// Angles step down through the outer atoms' equivalence types to the text's
// row; a row with a zero force constant keeps its reference angle and takes
// the empirical constant, and an angle with no row at any level takes the
// empirical rule whole (in a three-membered ring a 60 degree reference).
TEST(MmffLookup, AngleStepDownAndEmpiricalRule) {
  struct Case {
    const char* smiles;
    std::uint64_t i, j, k;
    std::vector<int> key;  // angle type, i, j, k of the row used; empty: none
    double outer_i, apex, outer_k, beta, theta0;  // empirical rule inputs when the row's ka is 0
  };
  const auto ang = lookup_raw_rows("mmffang.par");
  const MmffTables& tables = lookup_tables();
  for (const Case& c : {Case{"O", 1, 0, 2, {0, 31, 70, 31}, 0, 0, 0, 0, 0},
                        Case{"CCN=O", 0, 1, 2, {0, 1, 1, 9}, 0, 0, 0, 0, 0},        // N=O nitrogen as 9
                        Case{"NC(=N)NO", 1, 3, 4, {0, 1, 40, 6}, 0, 0, 0, 0, 0},    // C=N carbon as 1
                        Case{"CN=N", 1, 2, 6, {0, 0, 9, 0}, 2.711, 1.113, 1.395, 1.75, 111.5},
                        Case{"C=C1C=C1", 1, 2, 3, {}, 2.494, 1.016, 2.494, 0.08750000000000001,
                             60.0}}) {
    SCOPED_TRACE(::testing::Message() << c.smiles << " " << c.i << "-" << c.j << "-" << c.k);
    auto mol = lookup_typed(c.smiles);
    ASSERT_TRUE(mol.has_value());
    auto found = mmff_angle_bend_params(tables, *mol, c.i, c.j, c.k);
    ASSERT_TRUE(found.has_value() && found->has_value());
    const int at = int((*found)->angle_type);
    const auto li = lookup_raw_levels(lookup_atom_type(*mol, c.i));
    const auto lk = lookup_raw_levels(lookup_atom_type(*mol, c.k));
    const int tj = lookup_atom_type(*mol, c.j);
    // Levels before the expected one have no row.
    for (std::size_t level = 0; level < 4; ++level) {
      const std::vector<int> key{at, std::min(li[level], lk[level]), tj,
                                 std::max(li[level], lk[level])};
      if (key == c.key) break;
      EXPECT_FALSE(lookup_raw_row(ang, key).has_value()) << level;
    }
    std::optional<std::vector<double>> row;
    if (!c.key.empty()) {
      row = lookup_raw_row(ang, c.key);
      ASSERT_TRUE(row && row->size() >= 2);
    }
    if (row && (*row)[0] != 0.0) {
      EXPECT_EQ((*found)->ka, (*row)[0]);
      EXPECT_EQ((*found)->theta0, (*row)[1]);
      continue;
    }
    const double r1 = (*mmff_bond_stretch_params(tables, *mol, c.i, c.j))->r0;
    const double r2 = (*mmff_bond_stretch_params(tables, *mol, c.j, c.k))->r0;
    const double theta = c.theta0 * std::numbers::pi / 180.0;
    const double d = (r1 - r2) * (r1 - r2) / ((r1 + r2) * (r1 + r2));
    EXPECT_EQ((*found)->theta0, c.theta0);
    const double expected = c.beta * c.outer_i * c.apex * c.outer_k /
                            ((r1 + r2) * theta * theta * std::exp(2.0 * d));
    EXPECT_NEAR((*found)->ka, expected, 1e-12);
  }
}

}  // namespace
}  // namespace tarvex::forcefield

