// The reader's handling of a whole line: name and CX candidate, textual
// replacements, and the clean-up of parse-time properties.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "read_test_names.hpp"
#include "smiles/parse_stereo.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

// Feeds whole input lines to parse_smiles and checks the atoms, name, properties and conformers
// that come back, or the exact error text. The with helper builds parameter sets that switch the
// CX block, the name and strict CX reading on or off, and name_of unwraps the optional name for
// comparison. Each parse here passes false as its last argument, so the tests look at the graph
// before the finishing work that read_stereo_test.cpp covers. Replacement is also tested on its
// own through apply_smiles_replacements, and cleanup_parsed_smiles is run by hand on a parsed
// carrier.
SmilesParseParams with(bool allow_cx, bool parse_name, bool strict = true) {
  SmilesParseParams params;
  params.allow_cxsmiles = allow_cx;
  params.parse_name = parse_name;
  params.strict_cxsmiles = strict;
  return params;
}

// Keeps the optional, so a line without a name differs from one with an empty name, and comparing
// a missing name with a literal fails instead of dereferencing nothing.
std::optional<std::string> name_of(const ParsedGraphCarrier& carrier) {
  if (!carrier.properties.name) return std::nullopt;
  return carrier.properties.name->str();
}

TEST(ReadLineTest, EmptyTextGivesEmptyMolecule) {
  auto result = parse_smiles("", {}, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->topology.atoms.empty());
  EXPECT_TRUE(result->topology.bonds.empty());
  EXPECT_FALSE(result->properties.name.has_value());
}

TEST(ReadLineTest, NameFollowsTheFirstBlank) {
  // Text that does not start with | must be taken as the name both with default parameters and
  // with CX reading switched off.
  for (const auto& params : {SmilesParseParams{}, with(false, true)}) {
    auto result = parse_smiles("CCO ethanol", params, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->topology.atoms.size(), 3u);
    EXPECT_EQ(name_of(*result), "ethanol");
  }
  // A tab ends the SMILES as a space does. Blanks around the name are trimmed, but the one inside
  // "benzene ring" stays.
  auto tabbed = parse_smiles("c1ccccc1\t  benzene ring \t", {}, false);
  ASSERT_TRUE(tabbed.has_value());
  EXPECT_EQ(name_of(*tabbed), "benzene ring");
  // The bytes are UTF-8 for a no-break space and an ideographic space, so trimming only ASCII
  // blanks would leave them in the name. The escape \xa0 ends at the m; a name starting with a hex
  // digit would be swallowed by it.
  auto wide = parse_smiles("C \xc2\xa0methane\xe3\x80\x80", {}, false);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(name_of(*wide), "methane");
}

TEST(ReadLineTest, TextAfterBlankWithoutNameOrCx) {
  // With names off, the rest of the line can only be a CX block. Strict reading refuses "junk"
  // because it has no opening |, while lenient reading drops it and keeps the three atoms.
  auto strict = parse_smiles("CCO junk", with(true, false, true), false);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().message(),
            "invalid CX extension: CXSMILES extension does not start with | and parseName=false");
  auto lenient = parse_smiles("CCO junk", with(true, false, false), false);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_FALSE(lenient->properties.name.has_value());
  EXPECT_EQ(lenient->topology.atoms.size(), 3u);
}

TEST(ReadLineTest, CxBlockIsReadAndKeptAsText) {
  // Strictness must make no difference to a well-formed block.
  for (bool strict : {true, false}) {
    auto result = parse_smiles("CC |$A;B$| name", with(true, true, strict), false);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // The block is kept as text with both bars, and its labels are also applied by atom position:
    // A to atom 0, B to atom 1.
    const auto* data = result->properties.props.get(kCxSmilesData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->if_string()->str(), "|$A;B$|");
    EXPECT_EQ(name_of(*result), "name");
    const auto* label = result->topology.atoms[1].body.props.get("atomLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->if_string()->str(), "B");
  }
  // A block that does not read: strict fails, lenient keeps the molecule.
  auto strict = parse_smiles("CC |$A;B", with(true, true, true), false);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().variant_name(), "Cx");
  auto lenient = parse_smiles("CC |$A;B", with(true, true, false), false);
  ASSERT_TRUE(lenient.has_value());
  // The B was in the unfinished block, but no half-read label may reach the atom.
  EXPECT_EQ(lenient->topology.atoms[1].body.props.get("atomLabel"), nullptr);
}

TEST(ReadLineTest, CxCoordinatesBecomeConformers) {
  // Two positions are given for three atoms, so the third row is filled with zeros, and a blank z
  // reads as 0. Flat coordinates still go into conformers_3d; only is_3d tells them apart.
  auto flat = parse_smiles("CCO |(1,2,;3,4,)|", {}, false);
  ASSERT_TRUE(flat.has_value()) << flat.error().message();
  ASSERT_EQ(flat->coordinates.conformers_3d.size(), 1u);
  const model::Conformer3D& rows = flat->coordinates.conformers_3d[0];
  EXPECT_FALSE(rows.is_3d);
  EXPECT_EQ(rows.coordinates, (std::vector<std::array<double, 3>>{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));

  // One non-zero z is enough to flag the whole conformer as 3D, even with the other atoms left
  // blank.
  auto lifted = parse_smiles("CCO |(0,0,1;;)|", {}, false);
  ASSERT_TRUE(lifted.has_value());
  EXPECT_TRUE(lifted->coordinates.conformers_3d.at(0).is_3d);

  // Each bracketed group becomes its own conformer, numbered from 0 in text order. The source
  // order gets one entry per conformer, and both entries are equal because both conformers are in
  // the 3D list.
  auto two = parse_smiles("CC |(0,0,;1,0,),(0,0,1;1,0,1)|", {}, false);
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->coordinates.conformers_3d.size(), 2u);
  EXPECT_EQ(two->coordinates.conformers_3d[0].id, 0u);
  EXPECT_EQ(two->coordinates.conformers_3d[1].id, 1u);
  EXPECT_EQ(two->coordinates.source_conformer_order, (std::vector<std::uint8_t>{1, 1}));

  // A query-only record after the coordinates fails before anything is applied.
  SmilesParseParams lenient;
  lenient.strict_cxsmiles = false;
  // Lenient mode turns the failure into a plain molecule, so success alone proves nothing; the
  // empty conformer list shows that the coordinates read earlier were not kept.
  auto refused = parse_smiles("CCO |(0,0,;1,0,;2,0,),$M_p$|", lenient, false);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->coordinates.conformers_3d.empty());
}

// The map sorts its keys and holds each once, so a case cannot depend on the order in which its
// replacements are written.
struct ReplacementCase {
  std::map<std::string, std::string> replacements;
  std::string text;
  std::string expected;  // the result, or the error message
  bool fails;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Only the
// first key is shown: "C{Ph}" with key "{Ph}" is listed as C_Ph_/_Ph_.
void PrintTo(const ReplacementCase& c, std::ostream* os) {
  *os << testing::case_label(
      c.text + "/" + (c.replacements.empty() ? std::string() : c.replacements.begin()->first));
}

// The leading :: is needed because read_test_names.hpp declares tarvex::smiles::testing, which
// hides the GoogleTest namespace here.
class ReplacementTest : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(ReplacementTest, AppliesOrRefuses) {
  const ReplacementCase& c = GetParam();
  auto result = apply_smiles_replacements(c.text, c.replacements);
  if (c.fails) {
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().message(), c.expected);
  } else {
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, c.expected);
  }
}

// Replacement repeats until no key is left in the text: A becomes B, then CO. A pair that swaps
// back, or a value that contains its own key such as C to CC, never settles and is an error. An
// empty key is refused even when another key would match.
INSTANTIATE_TEST_SUITE_P(
    Line, ReplacementTest,
    ::testing::Values(
        ReplacementCase{{{"A", "CC"}}, "AA", "CCCC", false},
        ReplacementCase{{{"A", "B"}, {"B", "CO"}}, "A", "CO", false},
        ReplacementCase{{{"{Ph}", "c1ccccc1"}}, "C{Ph}", "Cc1ccccc1", false},
        ReplacementCase{{{"A", "B"}, {"B", "A"}},
                        "A",
                        "SMILES replacements do not converge; cyclic key 'A' remains active",
                        true},
        ReplacementCase{{{"C", "CC"}},
                        "C",
                        "SMILES replacements do not converge; cyclic key 'C' remains active",
                        true},
        ReplacementCase{
            {{"", "C"}, {"A", "C"}}, "A", "SMILES replacement key must not be empty", true}));

TEST(ReadLineTest, ReplacementsApplyToTheSmilesPartOnly) {
  SmilesParseParams params;
  // "CX" becomes "CCl", two atoms with chlorine second. Had the replacement run over the whole
  // line, the name would read "Cl-name".
  params.replacements = std::map<std::string, std::string>{{"X", "Cl"}};
  auto result = parse_smiles("CX X-name", params, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->topology.atoms[1].atomic_number, 17);
  EXPECT_EQ(name_of(*result), "X-name");
}

TEST(ReadLineTest, CleanupMarksAttachmentPoints) {
  auto parsed = parse_smiles("*C.*CC*", {}, false);
  ASSERT_TRUE(parsed.has_value());
  ParsedGraphCarrier carrier = std::move(*parsed);
  // The labelled atoms are the three dummies: in "*C.*CC*" they have indices 0, 2 and 5. Only _AP1
  // may lead to a mark, which holds its number; neither _AP3 nor the non-numeric _APx does.
  const std::pair<std::size_t, const char*> labels[] = {{0, "_AP1"}, {2, "_AP3"}, {5, "_APx"}};
  for (const auto& [atom, label] : labels) {
    ASSERT_TRUE(carrier.topology.atoms[atom].body.props.insert(
        "atomLabel", model::PropertyValue::string(label)));
  }
  ASSERT_TRUE(cleanup_parsed_smiles(carrier).has_value());
  const auto* marked = carrier.topology.atoms[0].body.props.get("_fromAttchpt");
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(*marked->if_int(), 1);
  EXPECT_EQ(carrier.topology.atoms[2].body.props.get("_fromAttchpt"), nullptr);
  EXPECT_EQ(carrier.topology.atoms[5].body.props.get("_fromAttchpt"), nullptr);
}

}  // namespace
}  // namespace tarvex::smiles
