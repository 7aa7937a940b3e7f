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

// A dative bond reaches the library as a single bond, its own convention for
// a bond to a metal, which the standard InChI then disconnects: cisplatin,
// whose ammine bonds the SMILES reader makes dative, is two chlorides, two
// ammonias and Pt(2+), the charges balanced by removing two protons from the
// neutral parts. The adapter still notes the bond type it converted.
TEST(MoleculeToInchi, DativeBondsReachTheLibraryAsSingleBonds) {
  const char* kCisplatin = "InChI=1S/2ClH.2H3N.Pt/h2*1H;2*1H3;/q;;;;+2/p-2";
  for (const char* smiles : {"[NH3][Pt]([NH3])(Cl)Cl", "[NH3]->[Pt](<-[NH3])(Cl)Cl",
                             "Cl[Pt](Cl)(<-N)<-N"}) {
    SCOPED_TRACE(smiles);
    const ops::Molecule molecule = from_smiles(smiles);
    auto inchi = molecule_to_inchi(molecule, "");
    ASSERT_TRUE(inchi.has_value()) << inchi.error().message() << " " << inchi.error().diagnostic();
    EXPECT_EQ(*inchi, kCisplatin);
    auto key = molecule_to_inchi_key(molecule, "");
    ASSERT_TRUE(key.has_value()) << key.error().message();
    EXPECT_EQ(*key, "LXZZYRPGZAFOLE-UHFFFAOYSA-L");
  }
  AdapterView view = *build_adapter_view(from_smiles("[NH3]->[Cu+2]").topology(), {}, nullptr);
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::nullopt);
  ASSERT_TRUE(converted.has_value());
  ASSERT_EQ(converted->diagnostics.size(), 1u);
  EXPECT_EQ(converted->diagnostics[0].text, "bond type above 3 (17) is treated as unspecified!\n");
  EXPECT_EQ(converted->bytes, "InChI=1S/Cu.H3N/h;1H3/q+2;");
  // Other orders above triple have no library bond type and stay refused.
  auto quadruple = molecule_to_inchi(from_smiles("C$C"), "");
  ASSERT_FALSE(quadruple.has_value());
  EXPECT_NE(quadruple.error().diagnostic().find("Unrecognized bond type: 0"), std::string::npos)
      << quadruple.error().diagnostic();
}

}  // namespace
}  // namespace tarvex::inchi
