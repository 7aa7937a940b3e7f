// Input the InChI library or the adapter refuses: typed errors that carry
// the library's message and return code in words, never a crash.
#include <gtest/gtest.h>

#include <string>

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/inchi_text_check.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

using testing::from_smiles;

TEST(BadInput, InchiTextTheLibraryRejects) {
  // About a million letters, to show that sheer length also ends in a normal return.
  const std::string huge = "InChI=1S/" + std::string(1 << 20, 'C');
  const std::string texts[] = {"", "CCO", "InChI=1S/", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/t9-",
                               "InChI=1S/C2H6O/c1-2-3-4-5-6-7", huge, "InChI=1S/Xx/h1H"};
  for (const std::string& text : texts) {
    // The trace is cut to 60 characters so that a failure on the huge text stays readable.
    SCOPED_TRACE(text.substr(0, 60));
    auto molecule = molecule_from_inchi(text, {});
    if (molecule) continue;  // the library may read a damaged text partly
    const InchiError& error = molecule.error();
    EXPECT_FALSE(error.detail().empty());
    // An error may also come from a later step under another operation name. Kind and diagnostic
    // are checked only for from_inchi.
    if (error.operation() == "from_inchi") {
      EXPECT_EQ(error.kind(), InchiErrorKind::InvalidInput);
      // rfind with position 0 matches only at the start, so this is a prefix test. The diagnostic
      // holds either the library's return code in words or the note of the check that runs before
      // it.
      const bool library = error.diagnostic().rfind("inchi_Ret_", 0) == 0;
      const bool checked = error.diagnostic() == "refused before the InChI library read it";
      EXPECT_TRUE(library || checked) << error.diagnostic();
    }
  }
  // The loop lets a text succeed, so the empty text is repeated here, where it has to fail.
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
      // A component of hydrogens only has one numbered atom.
      "InChI=1/H2/c2",
      "InChI=1S/6H6/c112",
      // A layer that does not start with its letter.
      "InChI=1/C/f/C21/S",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto molecule = molecule_from_inchi(text, {});
    ASSERT_FALSE(molecule.has_value());
    EXPECT_EQ(molecule.error().operation(), "from_inchi");
    EXPECT_EQ(molecule.error().kind(), InchiErrorKind::InvalidInput);
    // This exact diagnostic shows that the text was stopped by the check in front of the library
    // and did not reach it.
    EXPECT_EQ(molecule.error().diagnostic(), "refused before the InChI library read it");
  }
  auto named = molecule_from_inchi("InChI=1S/CH4O/c19/h2H,1H3", {});
  // Without a dash, "c19" reads as the single atom number 19. CH4O has only 2 numbered atoms,
  // carbon and oxygen, because its hydrogens are not numbered.
  EXPECT_EQ(named.error().detail(), "connection layer of component 1 names atom 19 of 2");
  // Multipliers, empty components and reconnected layers are followed.
  for (const char* text :
       {"InChI=1S/2C2H4O2.Ca/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2",
        "InChI=1S/C2H6O.ClH/c1-2-3;/h3H,2H2,1H3;1H", "InChI=1S/H2/h1H"}) {
    // These layers hold repeats, empty parts or no connections at all. The check must accept them,
    // or valid salts and mixtures would be lost.
    SCOPED_TRACE(text);
    auto molecule = molecule_from_inchi(text, {});
    EXPECT_TRUE(molecule.has_value()) << molecule.error().message();
  }
}

// Numbers the library would keep in narrow fields, wrapped into other
// structures, or counts that would drive work the text does not hold: each
// refused before the library reads the text, quickly and with what is wrong.
TEST(BadInput, LayerNumbersBeyondTheLibraryFieldsAreRefused) {
  struct Case {
    std::string text;
    std::string detail;
  };
  // The bounds differ by layer. The proton bound is the formula's atom count with hydrogens, so
  // FH.Na gives 3, and a text without a formula counts as 1. The charge bound is 127 times the
  // atoms of the component, so a lone sodium may hold 127 and 128 is refused. 32768CH4 is one
  // heavy atom over the 32767 limit. Forty nines are reported as 1000000000000 because the number
  // is capped while it is read.
  const Case cases[] = {
      // 16-bit proton count: read as 19,961 added protons.
      {"InChI=1S/FH.Na/h1H;/q;+1/p-111111",
       "layer /p holds proton count 111111, beyond the atom count 3 of the formula"},
      {"InChI=1S/FH.Na/h1H;/q;+1/p-1111111",
       "layer /p holds proton count 1111111, beyond the atom count 3 of the formula"},
      {"InChI=1S/FH.Na/h1H;/q;+1/p+30",
       "layer /p holds proton count 30, beyond the atom count 3 of the formula"},
      {"InChI=1S/p+2", "layer /p holds proton count 2, beyond the atom count 1 of the formula"},
      // An atom's charge is one byte: 200 on sodium reads as -56.
      {"InChI=1S/Na/q+200",
       "layer /q holds charge 200 for component 1, more than 127 times its atom count 1"},
      {"InChI=1S/CH4.Na/h1H4;/q;-65537",
       "layer /q holds charge 65537 for component 2, more than 127 times its atom count 1"},
      {"InChI=1S/3Na/q3*+128",
       "layer /q holds charge 128 for component 1, more than 127 times its atom count 1"},
      {"InChI=1S/CH4/h1H65540", "layer /h holds hydrogen count 65540, more than 127"},
      {"InChI=1S/CH4/h1H4/i1D65538", "layer /i holds hydrogen count 65538, more than 127"},
      {"InChI=1S/CH4/h1H4/i1+65537", "layer /i holds isotopic mass shift 65537, more than 100"},
      {"InChI=1S/CH4/h1H4/i1-101", "layer /i holds isotopic mass shift 101, more than 100"},
      {"InChI=1S/CH4/h65537H4", "layer /h holds number 65537, more than 32767"},
      {"InChI=1S/C2H4/c1-2/h1-2H2/b1-65538+", "layer /b holds number 65538, more than 32767"},
      // A multiplier naming components the formula lacks crashes the library.
      {"InChI=1S/2CH4/h65538*1H4", "layer /h names more components than the formula"},
      {"InChI=1S/2CH4/h3*1H4", "layer /h names more components than the formula"},
      {"InChI=1S/CH4.Na/h1H4;/q;;+1", "layer /q names more components than the formula"},
      // Fixed hydrogens keep each component's heavy atoms; the library reads
      // past its rows when a fixed-hydrogen component has more.
      {"InChI=1S/C2/fO6/h1H", "formula of the fixed-hydrogen layers has components of other "
                              "sizes than the main formula"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/fC2.C/h1H", "formula of the fixed-hydrogen layers has "
                                                      "components of other sizes than the main "
                                                      "formula"},
      {"InChI=1S/C65537H4", "formula holds more than 32767 atoms"},
      {"InChI=1S/32768CH4", "formula holds more than 32767 atoms"},
      {"InChI=1S/20000H2.20000H2", "formula holds more than 32767 atoms"},
      {"InChI=1S/C2H6/c1-2/h1-2H3/f/h/rC99999", "formula of the reconnected layers holds more "
                                                "than 32767 atoms"},
      {"InChI=1S/" + std::string(40000, 'C'), "formula holds more than 32767 atoms"},
      // Digits past 64 bits are read whole and still refused.
      {"InChI=1S/Na/q+" + std::string(40, '9'), "layer /q holds charge 1000000000000 for "
                                                 "component 1, more than 127 times its atom count 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    auto molecule = molecule_from_inchi(c.text, {});
    ASSERT_FALSE(molecule.has_value());
    EXPECT_EQ(molecule.error().operation(), "from_inchi");
    EXPECT_EQ(molecule.error().kind(), InchiErrorKind::InvalidInput);
    EXPECT_EQ(molecule.error().diagnostic(), "refused before the InChI library read it");
    // Compared in full, so the layer, number, component and limit in the message are all fixed by
    // the table.
    EXPECT_EQ(molecule.error().detail(), c.detail);
  }
  // At and within the limits the library reads them.
  // A charge beyond one byte spread over many atoms is read whole: 130
  // quaternary ammonium groups.
  std::string polycation = "C";
  // Each unit adds seven heavy atoms and one positive nitrogen: 130 units give 911 atoms and a
  // charge of 130. That is past 127 in total but far below 127 times 911, so a bound on the total
  // alone would wrongly refuse it.
  for (int unit = 0; unit < 130; ++unit) polycation += "C(C[N+](C)(C)C)C";
  auto inchi = molecule_to_inchi(from_smiles(polycation), "");
  ASSERT_TRUE(inchi.has_value()) << inchi.error().message();
  // Makes sure the text really carries the large charge. Otherwise the reading step below would
  // prove nothing.
  ASSERT_NE(inchi->find("/q+130"), std::string::npos) << *inchi;
  auto read = molecule_from_inchi(*inchi, {});
  ASSERT_TRUE(read.has_value()) << read.error().message();
  // Every nitrogen keeps its own small charge, and only the sum, held in an int, passes the range
  // of one byte.
  int charge = 0;
  for (const auto& atom : read->topology().atoms) charge += atom.body.formal_charge;
  EXPECT_EQ(charge, 130);
  // Accepted neighbours of the refused cases: one proton against a bound of 3, or a multiplier of
  // 2 for exactly two components. They guard against limits that are too strict.
  for (const char* text : {"InChI=1S/FH.Na/h1H;/q;+1/p-1", "InChI=1S/p+1", "InChI=1S/Na/q+1",
                           "InChI=1S/CH4/h1H4/i1+1", "InChI=1S/CH4/h1H4/i1D4",
                           "InChI=1S/2CH4/h2*1H4"}) {
    SCOPED_TRACE(text);
    auto molecule = molecule_from_inchi(text, {});
    EXPECT_TRUE(molecule.has_value()) << molecule.error().message();
  }
}

// Multiplied components of a connection layer up to the largest formula:
// a long component repeated to the atom limit is checked as a whole, and the
// multiplier is held to the formula's components.
TEST(BadInput, MultipliedConnectionLayersOfLongComponents) {
  // Builds "1-2-3" and so on up to 1000, a single unbranched component that names each of its
  // atoms once.
  std::string chain = "1";
  for (int atom = 2; atom <= 1000; ++atom) chain += "-" + std::to_string(atom);
  // An empty result means no problem was found. 32 components of 1000 atoms make 32000, just under
  // the limit of 32767.
  EXPECT_EQ(inchi_text_problem("InChI=1S/32C1000/c32*" + chain), "");
  // One repeat more than the formula has components. The multiplier must be compared with the
  // formula, not just expanded.
  EXPECT_EQ(inchi_text_problem("InChI=1S/32C1000/c33*" + chain),
            "connection layer has more components than the formula");
  // Here the layer agrees with the formula, but 33000 atoms are too many, so the formula's size is
  // what gets reported.
  EXPECT_EQ(inchi_text_problem("InChI=1S/33C1000/c33*" + chain),
            "formula holds more than 32767 atoms");
  // The first 31 components fit. The last has 999 atoms while its chain still names atom 1000, and
  // 31 + 1 gives the component number 32 in the message. The total of 31999 atoms is within the
  // limit, so the size check does not answer first.
  EXPECT_EQ(inchi_text_problem("InChI=1S/31C1000.C999/c31*" + chain + ";" + chain),
            "connection layer of component 32 names atom 1000 of 999");
}

TEST(BadInput, TextAfterANulIsNotRead) {
  // The length is given because a plain literal would end at the NUL. 33 characters of InChI, the
  // NUL and "junk" make 38, and the literal's own closing NUL makes 39.
  const std::string text("InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3\0junk", 39);
  auto molecule = molecule_from_inchi(text, {});
  ASSERT_TRUE(molecule.has_value());
  // Two carbons and one oxygen: the part before the NUL was read as a complete InChI.
  EXPECT_EQ(molecule->topology().atoms.size(), 3u);
}

TEST(BadInput, KeysOfTextThatIsNoInchi) {
  for (const char* text : {"", "CCO", "InChI=", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/z"}) {
    SCOPED_TRACE(text);
    auto key = inchi_to_key(text);
    // The engine may still make a key from a damaged text, so the loop checks the error only where
    // there is one.
    if (key) continue;
    EXPECT_EQ(key.error().message(),
              "inchi_to_key failed (InvalidInput): the InChI engine returned no identifier");
    EXPECT_NE(key.error().diagnostic().find("in generating InChI Key"), std::string::npos);
  }
  // These two are repeated outside the loop because they must fail, which the loop does not
  // demand.
  EXPECT_FALSE(inchi_to_key("").has_value());
  EXPECT_FALSE(inchi_to_key("CCO").has_value());
}

TEST(BadInput, MoleculesTheLibraryRejects) {
  struct Case {
    std::string smiles;
    const char* said;
  };
  // Each row pairs a molecule that parses as SMILES with words expected in the library's own
  // message.
  const Case cases[] = {
      {std::string(1100, 'C'), "Too many atoms"},
      {"*CC", "Unknown element"},
      {"[Og]", "Unknown element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles.substr(0, 20));
    const ops::Molecule molecule = from_smiles(c.smiles);
    // Both routes must fail alike, since a key is made from the identifier. Only the operation
    // name in the error differs.
    for (const bool key : {false, true}) {
      auto result = key ? molecule_to_inchi_key(molecule, "") : molecule_to_inchi(molecule, "");
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().operation(), key ? "to_inchi_key" : "to_inchi");
      EXPECT_EQ(result.error().detail(), "the InChI engine returned no identifier");
      // The library's return code and message are kept in the diagnostic, while the detail stays
      // the same for all of these failures.
      EXPECT_NE(result.error().diagnostic().find("inchi_Ret_ERROR"), std::string::npos);
      EXPECT_NE(result.error().diagnostic().find(c.said), std::string::npos)
          << result.error().diagnostic();
    }
  }
}

TEST(BadInput, AtomWithMoreBondsThanTheLibraryHolds) {
  std::string smiles = "[Xe]";
  // 21 fluorines, one more than the 20 that the library's message names.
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
  // Two rows for the three atoms of ethanol. The conformer is added by hand after the view is
  // built, so the conversion itself has to notice the mismatch.
  view.conformers.push_back(AdapterConformer(2));
  InchiLibraryOutput output;
  // A single NUL byte is an empty but properly ended option text. The refusal therefore comes from
  // the conformer and not from the options.
  auto converted = convert_view_to_inchi(std::move(view), output, std::string_view("\0", 1));
  ASSERT_FALSE(converted.has_value());
  // The caller's operation name is placed in the message, so one conversion error can serve
  // several entry points.
  EXPECT_EQ(to_inchi_error(converted.error(), "mol_to_inchi_key").message(),
            "mol_to_inchi_key failed (InvalidInput): the first conformer row count does not "
            "match the atom count");
}

TEST(BadInput, OptionBytes) {
  std::array<char, 8> buffer{};
  // The length 5 takes in the closing NUL, which the copy requires. Each slash becomes a dash,
  // also inside the text, so "/a/b" turns into "-a-b".
  EXPECT_EQ(copy_inchi_options(std::string_view("/a/b\0", 5), buffer), CopyOptionsResult::Copied);
  EXPECT_STREQ(buffer.data(), "-a-b");
  // The view ends after "c" without a NUL. The copy must look only at the bytes of the view, not
  // at the literal's terminator behind it.
  EXPECT_EQ(copy_inchi_options("abc", buffer), CopyOptionsResult::NoNul);
  // Ten digits and the NUL need 11 bytes and the buffer has 8. The text is refused rather than cut
  // short.
  EXPECT_EQ(copy_inchi_options(std::string_view("0123456789\0", 11), buffer),
            CopyOptionsResult::BufferTooSmall);
  AdapterView view = *build_adapter_view(from_smiles("CCO").topology(), {}, nullptr);
  InchiLibraryOutput output;
  // The converter applies the same rule: option bytes without a NUL give a typed error instead of
  // running with options left out.
  auto converted = convert_view_to_inchi(std::move(view), output, std::string_view("-SNon"));
  ASSERT_FALSE(converted.has_value());
  EXPECT_TRUE(std::holds_alternative<InvalidOptionBytes>(converted.error()));
}

TEST(ToInchi, OptionsReachTheLibrary) {
  const ops::Molecule alanine = from_smiles("C[C@@H](C(=O)O)N");
  auto with_slash = molecule_to_inchi(alanine, "/FixedH");
  auto with_dash = molecule_to_inchi(alanine, "-FixedH");
  ASSERT_TRUE(with_slash.has_value());
  // Both spellings of the option prefix must lead to the same text.
  EXPECT_EQ(*with_slash, *with_dash);
  // FixedH is not a standard InChI option, so the prefix loses its S and a fixed-hydrogen layer
  // appears. This proves that the option took effect.
  EXPECT_EQ(with_slash->rfind("InChI=1/", 0), 0u);
  EXPECT_NE(with_slash->find("/f"), std::string::npos);
}

TEST(ToInchi, Perchlorate) {
  // The anion and the acid in charge-separated form: the charges sum to 3 - 4 = -1 and 3 - 3 = 0.
  for (const char* smiles : {"[O-][Cl+3]([O-])([O-])[O-]", "O[Cl+3]([O-])([O-])[O-]"}) {
    SCOPED_TRACE(smiles);
    auto inchi = molecule_to_inchi(from_smiles(smiles, false), "");
    ASSERT_TRUE(inchi.has_value()) << inchi.error().message();
    // Only the start is compared, so the anion may add a proton layer after the part that both
    // forms share.
    EXPECT_EQ(inchi->rfind("InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)", 0), 0u) << *inchi;
  }
}

TEST(ToInchi, CoreDiagnostics) {
  // A tetrahedral tag on an atom with two neighbours and no hydrogen.
  AdapterView view = *build_adapter_view(from_smiles("O=C=O").topology(), {}, nullptr);
  // The tag is set in the view by hand because the carbon of O=C=O has only two neighbours and
  // gets none from its SMILES.
  view.atoms[1].chiral_tag = kChiralCw;
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::nullopt);
  ASSERT_TRUE(converted.has_value());
  // The conversion succeeds with a single warning. The tag is dropped, and the identifier carries
  // no stereo layer.
  ASSERT_EQ(converted->diagnostics.size(), 1u);
  EXPECT_EQ(converted->diagnostics[0].text,
            "tetrahedral chirality on atom with <3 or >4 neighbors will be ignored.\n");
  EXPECT_EQ(converted->bytes, "InChI=1S/CO2/c2-1-3");
}

TEST(ToInchi, UnknownDoubleBondStereo) {
  AdapterView view = *build_adapter_view(from_smiles("C/C=C/C").topology(), {}, nullptr);
  for (AdapterBond& bond : view.bonds) {
    // Replaces the trans geometry given by the SMILES with "any", on the double bond only.
    if (bond.bond_type == kBondDouble) bond.stereo = kStereoAny;
  }
  InchiLibraryOutput output;
  auto converted = convert_view_to_inchi(std::move(view), output, std::nullopt);
  ASSERT_TRUE(converted.has_value());
  // Without options, unknown geometry is left out of the identifier: no /b layer may appear.
  EXPECT_EQ(converted->bytes.find("/b"), std::string::npos) << converted->bytes;
}

}  // namespace
}  // namespace tarvex::inchi
