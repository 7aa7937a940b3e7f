// Input the InChI library or the adapter refuses: typed errors that carry
// the library's message and return code in words, never a crash.
#include <gtest/gtest.h>

#include <string>

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

using testing::from_smiles;

TEST(BadInput, InchiTextTheLibraryRejects) {
  const std::string huge = "InChI=1S/" + std::string(1 << 20, 'C');
  const std::string texts[] = {"", "CCO", "InChI=1S/", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/t9-",
                               "InChI=1S/C2H6O/c1-2-3-4-5-6-7", huge, "InChI=1S/Xx/h1H"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    auto molecule = molecule_from_inchi(text, {});
    if (molecule) continue;  // the library may read a damaged text partly
    const InchiError& error = molecule.error();
    EXPECT_FALSE(error.detail().empty());
    if (error.operation() == "from_inchi") {
      EXPECT_EQ(error.kind(), InchiErrorKind::InvalidInput);
      const bool library = error.diagnostic().rfind("inchi_Ret_", 0) == 0;
      const bool checked = error.diagnostic() == "refused before the InChI library read it";
      EXPECT_TRUE(library || checked) << error.diagnostic();
    }
  }
  auto empty = molecule_from_inchi("", {});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().operation(), "from_inchi");
  EXPECT_EQ(empty.error().kind(), InchiErrorKind::InvalidInput);
}

TEST(BadInput, DamagedConnectionLayersAreRefusedBeforeTheLibrary) {
  // Texts the library does not survive.
  const char* texts[] = {
      "InChI=1S/CH4O/c19/h2H,1H3",
      "InChI=1S/CH4O/c2/h2H,1H3",
      "InChI=1S/C4H8/c1642/h3-4H,1-2H3/b4-3+",
      "InChI=1S/C5H5NO/c7/-5-3-1-2-4-6-5/h1-4H,(H,6,7)",
      "InChI=1S/C6H6N4O./c7-6(11)9-8-3-4-1-2-5(h4-4)10(1D)13/h1-3H,(H7,9,11)/b8-3+",
      "InChI=1S/ClHO4/c32-/c2-1(3,4)5/h(H,2,3,4,5)/p-1",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto molecule = molecule_from_inchi(text, {});
    ASSERT_FALSE(molecule.has_value());
    EXPECT_EQ(molecule.error().operation(), "from_inchi");
    EXPECT_EQ(molecule.error().kind(), InchiErrorKind::InvalidInput);
    EXPECT_EQ(molecule.error().diagnostic(), "refused before the InChI library read it");
  }
  auto named = molecule_from_inchi("InChI=1S/CH4O/c19/h2H,1H3", {});
  EXPECT_EQ(named.error().detail(), "connection layer of component 1 names atom 19 of 2");
  // Multipliers, empty components and reconnected layers are followed.
  for (const char* text :
       {"InChI=1S/2C2H4O2.Ca/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2",
        "InChI=1S/C2H6O.ClH/c1-2-3;/h3H,2H2,1H3;1H"}) {
    SCOPED_TRACE(text);
    auto molecule = molecule_from_inchi(text, {});
    EXPECT_TRUE(molecule.has_value()) << molecule.error().message();
  }
}

TEST(BadInput, TextAfterANulIsNotRead) {
  const std::string text("InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3\0junk", 39);
  auto molecule = molecule_from_inchi(text, {});
  ASSERT_TRUE(molecule.has_value());
  EXPECT_EQ(molecule->topology().atoms.size(), 3u);
}

TEST(BadInput, KeysOfTextThatIsNoInchi) {
  for (const char* text : {"", "CCO", "InChI=", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/z"}) {
    SCOPED_TRACE(text);
    auto key = inchi_to_key(text);
    if (key) continue;
    EXPECT_EQ(key.error().message(),
              "inchi_to_key failed (InvalidInput): the InChI engine returned no identifier");
    EXPECT_NE(key.error().diagnostic().find("in generating InChI Key"), std::string::npos);
  }
  EXPECT_FALSE(inchi_to_key("").has_value());
  EXPECT_FALSE(inchi_to_key("CCO").has_value());
}

TEST(BadInput, MoleculesTheLibraryRejects) {
  struct Case {
    std::string smiles;
    const char* said;
  };
  const Case cases[] = {
      {std::string(1100, 'C'), "Too many atoms"},
      {"*CC", "Unknown element"},
      {"[Og]", "Unknown element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles.substr(0, 20));
    const ops::Molecule molecule = from_smiles(c.smiles);
    for (const bool key : {false, true}) {
      auto result = key ? molecule_to_inchi_key(molecule, "") : molecule_to_inchi(molecule, "");
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().operation(), key ? "to_inchi_key" : "to_inchi");
      EXPECT_EQ(result.error().detail(), "the InChI engine returned no identifier");
      EXPECT_NE(result.error().diagnostic().find("inchi_Ret_ERROR"), std::string::npos);
      EXPECT_NE(result.error().diagnostic().find(c.said), std::string::npos)
          << result.error().diagnostic();
    }
  }
}

TEST(BadInput, AtomWithMoreBondsThanTheLibraryHolds) {
  std::string smiles = "[Xe]";
  for (int i = 0; i < 21; ++i) smiles += "(F)";
  const ops::Molecule molecule = from_smiles(smiles, false);
  auto inchi = molecule_to_inchi(molecule, "");
  ASSERT_FALSE(inchi.has_value());
  EXPECT_EQ(inchi.error().message(),
            "to_inchi failed (InvalidInput): the InChI engine returned no identifier");
  EXPECT_NE(inchi.error().diagnostic().find("has too many bonds: 20"), std::string::npos)
      << inchi.error().diagnostic();
}

TEST(BadInput, ConformerOfTheWrongLength) {
  AdapterView view = *build_adapter_view(from_smiles("CCO").topology(), {}, nullptr);
  view.conformers.push_back(AdapterConformer(2));
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::string_view("\0", 1));
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(to_inchi_error(converted.error(), "mol_to_inchi_key").message(),
            "mol_to_inchi_key failed (InvalidInput): the first conformer row count does not "
            "match the atom count");
}

TEST(BadInput, OptionBytes) {
  std::array<char, 8> buffer{};
  EXPECT_EQ(copy_inchi_options(std::string_view("/a/b\0", 5), buffer), CopyOptionsResult::Copied);
  EXPECT_STREQ(buffer.data(), "-a-b");
  EXPECT_EQ(copy_inchi_options("abc", buffer), CopyOptionsResult::NoNul);
  EXPECT_EQ(copy_inchi_options(std::string_view("0123456789\0", 11), buffer),
            CopyOptionsResult::BufferTooSmall);
  AdapterView view = *build_adapter_view(from_smiles("CCO").topology(), {}, nullptr);
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::string_view("-SNon"));
  ASSERT_FALSE(converted.has_value());
  EXPECT_TRUE(std::holds_alternative<InvalidOptionBytes>(converted.error()));
}

TEST(ToInchi, OptionsReachTheLibrary) {
  const ops::Molecule alanine = from_smiles("C[C@@H](C(=O)O)N");
  auto with_slash = molecule_to_inchi(alanine, "/FixedH");
  auto with_dash = molecule_to_inchi(alanine, "-FixedH");
  ASSERT_TRUE(with_slash.has_value());
  EXPECT_EQ(*with_slash, *with_dash);
  EXPECT_EQ(with_slash->rfind("InChI=1/", 0), 0u);
  EXPECT_NE(with_slash->find("/f"), std::string::npos);
}

TEST(ToInchi, Perchlorate) {
  for (const char* smiles : {"[O-][Cl+3]([O-])([O-])[O-]", "O[Cl+3]([O-])([O-])[O-]"}) {
    SCOPED_TRACE(smiles);
    auto inchi = molecule_to_inchi(from_smiles(smiles, false), "");
    ASSERT_TRUE(inchi.has_value()) << inchi.error().message();
    EXPECT_EQ(inchi->rfind("InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)", 0), 0u) << *inchi;
  }
}

TEST(ToInchi, CoreDiagnostics) {
  // A tetrahedral tag on an atom with two neighbours and no hydrogen.
  AdapterView view = *build_adapter_view(from_smiles("O=C=O").topology(), {}, nullptr);
  view.atoms[1].chiral_tag = kChiralCw;
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::nullopt);
  ASSERT_TRUE(converted.has_value());
  ASSERT_EQ(converted->diagnostics.size(), 1u);
  EXPECT_EQ(converted->diagnostics[0].text,
            "tetrahedral chirality on atom with <3 or >4 neighbors will be ignored.\n");
  EXPECT_EQ(converted->bytes, "InChI=1S/CO2/c2-1-3");
}

TEST(ToInchi, UnknownDoubleBondStereo) {
  AdapterView view = *build_adapter_view(from_smiles("C/C=C/C").topology(), {}, nullptr);
  for (AdapterBond& bond : view.bonds) {
    if (bond.bond_type == kBondDouble) bond.stereo = kStereoAny;
  }
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::nullopt);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(converted->bytes.find("/b"), std::string::npos) << converted->bytes;
}

}  // namespace
}  // namespace tarvex::inchi
