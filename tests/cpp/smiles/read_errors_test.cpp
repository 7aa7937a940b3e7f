// Every grammar and ring-closure failure of the SMILES reader: the error kind,
// the exact message and the byte offset it names.
#include <gtest/gtest.h>

#include <string>

#include "read_test_names.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

// Feeds malformed SMILES to parse_smiles and pins what comes back: the error's type name, its
// variant name and its full text, byte offset included where the text gives one. One parameterised
// body runs over a table of texts; the messages are compared exactly, so rewording one in the
// reader means editing the table too. Two further tests open the typed error and check its fields,
// and the last builds error values by hand, without parsing, to check how their texts are put
// together. The parsing tests share plain_params(), which keeps the CX block and the name out of
// the way.
struct ErrorCase {
  std::string smiles;
  std::string kind;
  std::string message;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ErrorCase. Without it a case would be printed as a dump of the struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << testing::case_label(c.smiles); }

// With both options off, a blank is just one more byte the grammar has to judge: "CCO ethanol"
// fails at byte 3 instead of yielding a molecule with a name.
SmilesParseParams plain_params() {
  SmilesParseParams params;
  params.allow_cxsmiles = false;
  params.parse_name = false;
  return params;
}

class ReadErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReadErrorTest, ReportsKindAndMessage) {
  const ErrorCase& c = GetParam();
  auto result = parse_smiles(c.smiles, plain_params(), false);
  // An ASSERT, not an EXPECT: it leaves the test body when the text was read after all, so error()
  // below is not asked of a result that holds a molecule.
  ASSERT_FALSE(result.has_value()) << c.smiles;
  EXPECT_EQ(result.error().type_name(), "SmilesCodecError");
  EXPECT_EQ(result.error().variant_name(), c.kind) << c.smiles;
  EXPECT_EQ(result.error().message(), c.message) << c.smiles;
}

// Puts a failing text behind many closed rings. One "C1CC1" is 5 bytes and 3 atoms, so 65 copies
// take 325 bytes and 195 atoms; in the "C1C1" that follows, the repeated label at its byte 3 is
// reported at byte 328, between atoms 195 and 196. A count of zero or less gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A std::string, not a char pointer, so that the table can join it to a literal with +. It is the
// reason given when some byte stands where an atom should.
const std::string kExpected = "expected atom or ring operand";
// The reason given when the text ends while an atom is still owed, after a bond symbol or a dot.
// The offset is then the length of the text: 2 for "C=", 3 for "C->".
const std::string kMissing = "missing final atom or ring operand";

// Offsets count bytes from zero. A malformed "%" label is reported at its "%", a bad bracket atom
// at its "[", and a ring closure that repeats a bond at the closing label. In "C12CCC12" the
// closing labels stand at bytes 6 and 7; label 1 makes the bond between atoms 0 and 3, so label 2
// at byte 7 is the duplicate. An unclosed ring is named by its number, without an offset. In the
// last case the single byte C3 is taken as the character U+00C3, which the message writes in UTF-8
// as C3 83.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ReadErrorTest,
    ::testing::Values(
        // Tokens that may not stand where they are.
        ErrorCase{" CCO", "Syntax", "invalid SMILES syntax at byte 0: " + kExpected},
        ErrorCase{"!C", "Syntax", "invalid SMILES syntax at byte 0: " + kExpected},
        ErrorCase{"C(=)O", "Syntax", "invalid SMILES syntax at byte 3: " + kExpected},
        ErrorCase{"C()", "Syntax", "invalid SMILES syntax at byte 2: " + kExpected},
        ErrorCase{"C=(O)", "Syntax", "invalid SMILES syntax at byte 2: " + kExpected},
        ErrorCase{"C(1)C", "Syntax", "invalid SMILES syntax at byte 2: " + kExpected},
        ErrorCase{".C", "Syntax", "invalid SMILES syntax at byte 0: " + kExpected},
        ErrorCase{"C->)", "Syntax", "invalid SMILES syntax at byte 3: " + kExpected},
        ErrorCase{"1CC1", "Syntax", "invalid SMILES syntax at byte 0: " + kExpected},
        // End of text.
        ErrorCase{"C=", "Syntax", "invalid SMILES syntax at byte 2: " + kMissing},
        ErrorCase{"C.", "Syntax", "invalid SMILES syntax at byte 2: " + kMissing},
        ErrorCase{"C->", "Syntax", "invalid SMILES syntax at byte 3: " + kMissing},
        ErrorCase{"C/", "Syntax", "invalid SMILES syntax at byte 2: " + kMissing},
        ErrorCase{"C(C", "Syntax", "invalid SMILES syntax at byte 3: unclosed branch"},
        ErrorCase{"C)C", "Syntax", "invalid SMILES syntax at byte 1: unmatched branch close"},
        ErrorCase{"C1CC", "UnclosedRing", "unclosed ring index 1"},
        ErrorCase{"C%(123)CC", "UnclosedRing", "unclosed ring index 123"},
        // Several rings left open, digits, "%nn" and "%(n)" labels mixed, some
        // closed on the way: the same one is named however the reader keeps
        // its open rings.
        ErrorCase{"C1CC2CC", "UnclosedRing", "unclosed ring index 2"},
        ErrorCase{"C2CC1CC", "UnclosedRing", "unclosed ring index 1"},
        ErrorCase{"C%(150)C1CC2C", "UnclosedRing", "unclosed ring index 2"},
        ErrorCase{"C1CC2CC1C3C2C%10C%(200)C", "UnclosedRing", "unclosed ring index 200"},
        ErrorCase{"C9C%99C1C%(5000)C", "UnclosedRing", "unclosed ring index 1"},
        // Ring labels.
        ErrorCase{
            "C%(100000)C", "Syntax",
            "invalid SMILES syntax at byte 1: ring index in `%(...)` requires one to five digits"},
        ErrorCase{
            "C%()C", "Syntax",
            "invalid SMILES syntax at byte 1: ring index in `%(...)` requires one to five digits"},
        ErrorCase{
            "C%(12", "Syntax",
            "invalid SMILES syntax at byte 1: ring index in `%(...)` requires one to five digits"},
        ErrorCase{
            "C%01C", "Syntax",
            "invalid SMILES syntax at byte 1: two-digit ring index after `%` must start with 1-9"},
        ErrorCase{
            "C%", "Syntax",
            "invalid SMILES syntax at byte 1: two-digit ring index after `%` must start with 1-9"},
        ErrorCase{"C%1", "Syntax",
                  "invalid SMILES syntax at byte 1: ring index requires two digits after `%`"},
        ErrorCase{
            "C11", "Syntax",
            "invalid SMILES syntax at byte 2: duplicated ring closure 1 bonds atom 0 to itself"},
        ErrorCase{"C1C1", "Syntax",
                  "invalid SMILES syntax at byte 3: ring closure 1 duplicates bond between atom 0 "
                  "and atom 1"},
        ErrorCase{"C12CCC12", "Syntax",
                  "invalid SMILES syntax at byte 7: ring closure 2 duplicates bond between atom 0 "
                  "and atom 3"},
        // A chain bond reached through a branch, a dative chain bond written
        // backward, and two labels closed in the other order (the bonds are
        // made in label order, so the second label repeats the first's).
        ErrorCase{"C1(C)C1", "Syntax",
                  "invalid SMILES syntax at byte 6: ring closure 1 duplicates bond between atom 0 "
                  "and atom 2"},
        ErrorCase{"C1<-C1", "Syntax",
                  "invalid SMILES syntax at byte 5: ring closure 1 duplicates bond between atom 0 "
                  "and atom 1"},
        ErrorCase{"C12CCC21", "Syntax",
                  "invalid SMILES syntax at byte 6: ring closure 2 duplicates bond between atom 0 "
                  "and atom 3"},
        // The same repeats after more rings than a text usually closes.
        ErrorCase{repeated("C1CC1", 65) + "C1C1", "Syntax",
                  "invalid SMILES syntax at byte 328: ring closure 1 duplicates bond between atom "
                  "195 and atom 196"},
        ErrorCase{repeated("C1CC1", 65) + "C12CCC12", "Syntax",
                  "invalid SMILES syntax at byte 332: ring closure 2 duplicates bond between atom "
                  "195 and atom 198"},
        // Bracket atoms.
        ErrorCase{"C[CH4", "Syntax", "invalid SMILES syntax at byte 1: unclosed bracket atom"},
        ErrorCase{"[C@OH31]", "Atom", "invalid atom at byte 0: C@OH31"},
        ErrorCase{"[C@SP0]", "Atom", "invalid atom at byte 0: C@SP0"},
        ErrorCase{"[C@SP4]", "Atom", "invalid atom at byte 0: C@SP4"},
        ErrorCase{"[C@TB21]", "Atom", "invalid atom at byte 0: C@TB21"},
        ErrorCase{"[C+128]", "Atom", "invalid atom at byte 0: C+128"},
        ErrorCase{"[C-129]", "Atom", "invalid atom at byte 0: C-129"},
        ErrorCase{"[CH256]", "Atom", "invalid atom at byte 0: CH256"},
        ErrorCase{"[#119]", "Atom", "invalid atom at byte 0: #119"},
        ErrorCase{"[70000C]", "Atom", "invalid atom at byte 0: 70000C"},
        ErrorCase{"[Xx]", "Atom", "invalid atom at byte 0: Xx"},
        ErrorCase{"[C@@@]", "Atom", "invalid atom at byte 0: C@@@"},
        ErrorCase{"C[]", "Atom", "invalid atom at byte 1: "},
        ErrorCase{"[C:]", "Atom", "invalid atom at byte 0: C:"},
        ErrorCase{"[C:2147483640]", "Atom", "invalid atom at byte 0: C:2147483640"},
        ErrorCase{"[C+++]", "Atom", "invalid atom at byte 0: C+++"},
        // Bare letters and other bytes.
        ErrorCase{"CX", "Atom", "invalid atom at byte 1: X"},
        ErrorCase{"Ca", "Atom", "invalid atom at byte 1: a"},
        ErrorCase{"C!C", "Unsupported", "unsupported SMILES token '!' at byte 1"},
        ErrorCase{"C<C", "Unsupported", "unsupported SMILES token '<' at byte 1"},
        ErrorCase{"C\xc3\xa9", "Unsupported", "unsupported SMILES token '\xc3\x83' at byte 1"}));

// The message field holds the bare reason; the "invalid SMILES syntax at byte 1: " in front of it
// is added by message(), as the table's entry for the same text shows.
TEST(ReadErrorFieldsTest, SyntaxCarriesOffsetAndMessage) {
  auto result = parse_smiles("C)C", plain_params(), false);
  ASSERT_FALSE(result.has_value());
  const auto* syntax = result.error().get_if<SmilesCodecError::Syntax>();
  // Stops the test when the error is of another variant, since the pointer is dereferenced next.
  ASSERT_NE(syntax, nullptr);
  EXPECT_EQ(syntax->offset, 1u);
  EXPECT_EQ(syntax->message, "unmatched branch close");
}

TEST(ReadErrorFieldsTest, UnsupportedCarriesTokenAndOffset) {
  auto result = parse_smiles("CCO ethanol", plain_params(), false);
  ASSERT_FALSE(result.has_value());
  const auto* unsupported = result.error().get_if<SmilesCodecError::Unsupported>();
  ASSERT_NE(unsupported, nullptr);
  // The token is compared as a char32_t, a whole character and not a char, which is why a byte
  // above 7F can take two bytes in the message.
  EXPECT_EQ(unsupported->token, U' ');
  EXPECT_EQ(unsupported->offset, 3u);
}

TEST(SmilesErrorMessagesTest, FixedAndWrappedTexts) {
  EXPECT_EQ(SmilesError(SmilesCodecError::TraversalTooManyOpenRings{}).message(),
            "Too many rings open at once. SMILES cannot be generated.");
  EXPECT_EQ(SmilesError(SmilesCodecError::ReplacementCycle{"X"}).message(),
            "SMILES replacements do not converge; cyclic key 'X' remains active");
  // The 2D count comes first, then the 3D count. The two numbers differ so that a swap of the
  // fields would show in the text.
  EXPECT_EQ(SmilesError(SmilesCodecError::AmbiguousCoordinateSelection{2, 3}).message(),
            "CX coordinate selection is ambiguous (2 2D and 3 3D sets)");
  // Two layers: the ring error goes into a SmilesError, and that into the Writer variant. The
  // outer text is a prefix followed by the inner message, and source() hands back the inner error,
  // whose text has no prefix.
  const FragmentSmilesError wrapped(
      FragmentSmilesError::Writer{SmilesError(SmilesCodecError::UnclosedRing{3})});
  EXPECT_EQ(wrapped.message(), "fragment SMILES emission failed: unclosed ring index 3");
  ASSERT_NE(wrapped.source(), nullptr);
  EXPECT_EQ(wrapped.source()->message(), "unclosed ring index 3");
  EXPECT_EQ(FragmentSmilesError(FragmentSmilesError::NoAtomsProvided{}).message(),
            "no atoms provided");
  EXPECT_EQ(
      DetachedPreparationError(DetachedPreparationError::SelectedConformerMissing{7}).message(),
      "source-selected conformer ID 7 was lost during detached transformation");
  // After the field's name come the rows found, 2, and the rows expected, 3; again unequal, so
  // that their order is tested.
  EXPECT_EQ(
      DetachedPreparationError(DetachedPreparationError::ValenceRows{"implicit_hydrogens", 2, 3})
          .message(),
      "prepared valence field implicit_hydrogens has 2 rows; expected 3");
}

}  // namespace
}  // namespace tarvex::smiles
