// Standard InChI of small molecules whose identifiers follow from the InChI
// rules by hand: formula, connections in canonical numbering, hydrogens
// (fixed and mobile), charge and proton layers, double-bond and tetrahedral
// stereo, isotopes.
#include <gtest/gtest.h>

#include <string>

#include "inchi/inchi_key.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

using testing::from_smiles;

struct Case {
  const char* name;
  const char* smiles;
  const char* inchi;
};

// Derivation notes (canonical numbering: heavy atoms by element in formula
// order, then by connectivity; hydrogens listed per atom):
// - ethanol C2H6O: C1 methyl, C2 methylene, O3; chain 1-2-3; O-H on 3,
//   two H on 2, three on 1.
// - alanine C3H7NO2: C1 methyl, C2 alpha, C3 carboxyl, N4, O5, O6; the
//   carboxyl proton is mobile between O5 and O6: (H,5,6). The L form has
//   the inverted parity of its centre: /t2-/m0, the D form /m1.
// - but-2-ene C4H8: C1, C2 methyls, C3=C4; E is "+", Z is "-".
// - acetate: the neutral acid's layers and one proton removed: /p-1.
// - ammonium chloride: both ions are neutralised by moving a proton
//   (NH4+ -> NH3, Cl- -> HCl); components in formula order ClH.H3N.
// - methanol-d4: isotopic layer /i with D counts on C1 and O2.
// - benzene: one ring, every atom CH.
// - 2-pyridone and 2-hydroxypyridine: one tautomer, the mobile H shared by
//   N6 and O7.
const Case kCases[] = {
    {"ethanol", "CCO", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3"},
    {"L-alanine", "C[C@@H](C(=O)O)N", "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1"},
    {"D-alanine", "C[C@H](C(=O)O)N", "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1"},
    {"E-but-2-ene", "C/C=C/C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+"},
    {"Z-but-2-ene", "C/C=C\\C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-"},
    {"acetate", "CC(=O)[O-]", "InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1"},
    {"ammonium chloride", "[NH4+].[Cl-]", "InChI=1S/ClH.H3N/h1H;1H3"},
    {"methanol-d4", "[2H]C([2H])([2H])O[2H]", "InChI=1S/CH4O/c1-2/h2H,1H3/i1D3,2D"},
    {"benzene, Kekule", "C1=CC=CC=C1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H"},
    {"benzene, aromatic", "c1ccccc1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H"},
    {"2-pyridone", "O=c1cccc[nH]1", "InChI=1S/C5H5NO/c7-5-3-1-2-4-6-5/h1-4H,(H,6,7)"},
    {"2-hydroxypyridine", "Oc1ccccn1", "InChI=1S/C5H5NO/c7-5-3-1-2-4-6-5/h1-4H,(H,6,7)"},
};

TEST(MoleculeToInchi, HandDerivedStandardInchi) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto inchi = molecule_to_inchi(from_smiles(c.smiles), "");
    ASSERT_TRUE(inchi.has_value()) << inchi.error().message();
    EXPECT_EQ(*inchi, c.inchi);
  }
}

TEST(MoleculeToInchi, KeyMatchesKeyOfText) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto key = molecule_to_inchi_key(from_smiles(c.smiles), "");
    ASSERT_TRUE(key.has_value()) << key.error().message();
    auto direct = inchi_to_key(c.inchi);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(*key, *direct);
    EXPECT_EQ(key->size(), 27u);
  }
}

TEST(MoleculeToInchi, OptionTextsKeepTheirEffect) {
  // L-alanine: -SNon drops the stereo layers /t /m /s; FixedH makes the
  // non-standard identifier (prefix InChI=1/) with the fixed-H layer /f, the
  // carboxyl proton on O5; bytes after a NUL are not options; the last
  // option of a text keeps its effect.
  using namespace std::string_literals;
  const std::string kStereo = "/t2-/m0/s1";
  const std::string kBase = "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)";
  const std::string kFixed = "InChI=1/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)";
  const struct {
    std::string options;
    std::string inchi;
  } cases[] = {
      {"", kBase + kStereo},
      {"-SNon", kBase},
      {"/FixedH", kFixed + kStereo + "/f/h5H"},
      {"-FixedH -SNon", kFixed + "/f/h5H"},
      {"-SNon -FixedH", kFixed + "/f/h5H"},
      {"-SNon\0-FixedH"s, kBase},
      {"\0-SNon"s, kBase + kStereo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    auto inchi = molecule_to_inchi(from_smiles("C[C@@H](C(=O)O)N"), c.options);
    ASSERT_TRUE(inchi.has_value()) << inchi.error().message();
    EXPECT_EQ(*inchi, c.inchi);
    auto key = molecule_to_inchi_key(from_smiles("C[C@@H](C(=O)O)N"), c.options);
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(*key, *inchi_to_key(c.inchi));
  }
}

}  // namespace
}  // namespace tarvex::inchi
