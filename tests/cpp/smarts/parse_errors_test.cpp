// Every failure of SMARTS reading: its kind, its message and (inside the
// message) its byte offset. One table, grouped by the step that reports it.
#include <gtest/gtest.h>

#include <string>

#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {
namespace {

// One row of the table: the input, the name of the error variant and the complete message. The
// kind is needed beside the message because Parse, SelfRingClosure and DuplicateRingBond all begin
// with "SMARTS parse error:".
struct ErrorCase {
  // Given as the caller writes it, but offsets refer to the text after recursive patterns are
  // labelled. "C$(C)C" becomes "C$(C)_100C", so the underscore at position 6 is the byte reported,
  // and "[$(C)]X" becomes "[$(C)_100]X", which puts the X at position 11.
  const char* smarts;
  const char* kind;
  // Positions are counted in two ways. Unexpected source bytes count from 1, so the bracket in
  // "C]" is at 2. Unclosed brackets and atom primitives count from 0, the latter from just inside
  // the bracket: in "[13#256]" the number 256 starts at 3.
  const char* message;
};

// Several rows sit just past a limit: 256 for an atomic number, 4294967296 for an atom map, TH3,
// SP4, TB21 and OH31 for chirality. A permutation of 0 fails while the atom is read, but one that
// is too high fails only on the graph, hence the different kinds. In "C12CC12" closure 1 already
// bonds atoms 0 and 2, so closure 2 is the duplicate. In the CX rows "0.1" pairs atom 0 with bond
// 1, which joins atoms 1 and 2.
const ErrorCase kErrors[] = {
    // scanning and the token stream
    {"[C", "UnclosedBracket", "unclosed bracket at position 0"},
    {"[C\nCC", "UnclosedBracket", "unclosed bracket at position 0"},
    {"[C[N]", "UnclosedBracket", "unclosed bracket at position 2"},
    {"C]", "UnexpectedCharacter",
     "unexpected source byte 0x5d at position 2: unexpected AtomClose token in molecule SMARTS"},
    {"C+", "UnexpectedCharacter",
     "unexpected source byte 0x2b at position 2: unexpected Plus token in molecule SMARTS"},
    {"C{C", "UnexpectedCharacter",
     "unexpected source byte 0x7b at position 2: unexpected RangeOpen token in molecule SMARTS"},
    {"C$(C)C", "UnexpectedCharacter",
     "unexpected source byte 0x5f at position 6: unexpected Underscore token in molecule SMARTS"},
    {"C%05CC%05", "UnexpectedCharacter",
     "unexpected source byte 0x30 at position 3: invalid ring closure number"},
    {"C%1C", "UnexpectedCharacter",
     "unexpected source byte 0x43 at position 4: invalid ring closure number"},
    {"C%(123456)C", "UnexpectedCharacter",
     "unexpected source byte 0x36 at position 9: invalid ring closure number"},
    {"C%", "UnexpectedEnd", "unexpected end of SMARTS: expected ring closure number"},
    {"C%?", "UnexpectedCharacter",
     "unexpected source byte 0x3f at position 3: unexpected character in SMARTS string"},
    // the grammar
    {"C>>C", "UnexpectedCharacter",
     "unexpected source byte 0x3e at position 2: unexpected character in SMARTS string"},
    {"   ", "UnexpectedCharacter",
     "unexpected source byte 0x00 at position 1: unexpected character in SMARTS string"},
    {"C)", "UnexpectedCharacter",
     "unexpected source byte 0x29 at position 2: unexpected trailing token in molecule SMARTS"},
    {"C(C", "UnexpectedEnd", "unexpected end of SMARTS: expected close parenthesis"},
    {"C()", "UnexpectedCharacter",
     "unexpected source byte 0x29 at position 3: expected atom expression"},
    {"C(1)", "UnexpectedCharacter",
     "unexpected source byte 0x31 at position 3: expected atom expression"},
    {"C(", "UnexpectedEnd", "unexpected end of SMARTS: expected atom expression"},
    {"C&C", "UnexpectedCharacter",
     "unexpected source byte 0x26 at position 2: expected bond query primitive"},
    {"C-", "UnexpectedEnd", "unexpected end of SMARTS: expected atom but reached end"},
    {"C-,", "UnexpectedEnd", "unexpected end of SMARTS: expected bond query primitive"},
    {"C=(C)", "UnexpectedCharacter",
     "unexpected source byte 0x28 at position 3: expected atom expression"},
    {",C", "UnexpectedCharacter", "unexpected source byte 0x2c at position 1: expected atom expression"},
    {"C1CC", "Parse", "SMARTS parse error: unclosed ring"},
    {"C11", "SelfRingClosure", "SMARTS parse error: duplicated ring closure 1 bonds atom 0 to itself"},
    {"C1C1", "DuplicateRingBond",
     "SMARTS parse error: ring closure 1 duplicates bond between atom 0 and atom 1"},
    {"C12CC12", "DuplicateRingBond",
     "SMARTS parse error: ring closure 2 duplicates bond between atom 0 and atom 2"},
    // atom primitives (offsets inside the brackets)
    {"[C:4294967296]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 2: atom map number is out of range"},
    {"[:1]", "InvalidAtomPrimitive", "invalid atom primitive at position 0: empty atom expression"},
    {"[&C]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 0: operator '&' has no left operand"},
    {"[C,;N]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 2: operator ';' has no left operand"},
    {"[C;]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 1: atom expression ends without an operand"},
    {"[C!]", "InvalidAtomPrimitive", "invalid atom primitive at position 1: NOT has no point query"},
    {"[C~]", "InvalidAtomPrimitive", "invalid atom primitive at position 1: unexpected character '~'"},
    {"[#256]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 1: atomic number is outside the parser carrier's u8 range"},
    {"[13#256]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 3: atomic number is out of range"},
    {"[#2147483640]", "InvalidAtomPrimitive", "invalid atom primitive at position 1: number too large"},
    {"[#]", "UnexpectedEnd", "unexpected end of SMARTS: expected number"},
    {"[C@TH0]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 4: chiral permutation cannot be zero"},
    {"[D{-}]", "InvalidAtomPrimitive", "invalid atom primitive at position 0: empty atom range"},
    {"[D{2]", "InvalidAtomPrimitive", "invalid atom primitive at position 0: expected '-' in atom range"},
    {"[D{2-]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 0: expected '}' to close atom range"},
    {"[$C]", "InvalidAtomPrimitive", "invalid atom primitive at position 0: expected '(' after '$'"},
    {"[$()]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 0: recursive SMARTS requires a molecule"},
    {"[$(CC)_0]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 6: recursive SMARTS serial number must be nonzero"},
    {"[$(C[C;])]", "InvalidAtomPrimitive",
     "invalid atom primitive at position 0: invalid atom primitive at position 1: atom expression "
     "ends without an operand"},
    {"[$(C)]X", "UnexpectedCharacter",
     "unexpected source byte 0x58 at position 11: unexpected character in SMARTS string"},
    // the graph
    {"[C@TH3](F)(Cl)(Br)I", "Parse", "SMARTS parse error: Invalid chiral specification on atom 0"},
    {"[C@SP4](F)(Cl)(Br)I", "Parse", "SMARTS parse error: Invalid chiral specification on atom 0"},
    {"[Fe@TB21](F)(Cl)(Br)(I)C", "Parse",
     "SMARTS parse error: Invalid chiral specification on atom 0"},
    {"[Fe@OH31](F)(Cl)(Br)(I)(C)N", "Parse",
     "SMARTS parse error: Invalid chiral specification on atom 0"},
    // the CX block
    {"CC |(0,0,0;1,1,1", "CxSmiles", "CXSMARTS parse error: failure parsing CXSMILES extensions"},
    {"CCC |C:0.1|", "CxLowering",
     "CX query lowering failed: CX coordinate bond atom 0 is not an endpoint of bond 1"},
    {"CCC |wU:0.1|", "CxLowering",
     "CX query lowering failed: CX wedge atom 0 is not an endpoint of bond 1"},
    {"CC |SgH:0:1,2|", "CxSmiles", "CXSMARTS parse error: failure parsing CXSMILES extensions"},
};

// Runs the table with default settings, so a change to a default in SmartsParseParams can alter
// these results as well as a change to the parser.
TEST(SmartsParseErrors, EveryErrorHasItsKindMessageAndOffset) {
  for (const ErrorCase& c : kErrors) {
    auto graph = parse_smarts_query(c.smarts);
    // ASSERT, because a parse that succeeds has no error to read. It also ends the test, so rows
    // after an input that unexpectedly parses are not checked in that run.
    ASSERT_FALSE(graph.has_value()) << c.smarts;
    // EXPECT on both lines, so a row whose kind and message both changed shows both at once.
    EXPECT_EQ(graph.error().variant_name(), c.kind) << c.smarts;
    EXPECT_EQ(graph.error().message(), c.message) << c.smarts;
  }
}

TEST(SmartsParseErrors, PipelineSettings) {
  SmartsParseParams debug;
  // "C" is a valid pattern, so the refusal comes from the setting alone.
  debug.debug_parse = true;
  auto refused = parse_smarts_query("C", debug);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "unsupported SMARTS feature: Bison debug_parse diagnostic output");

  SmartsParseParams no_name;
  // With names switched off, the text after the blank can only be an extension, and "name" does
  // not start with "|".
  no_name.parse_name = false;
  auto strict = parse_smarts_query("CCO name", no_name);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message(),
            "CXSMARTS parse error: CXSMILES extension does not start with | and parseName=false");
  // The same settings object is used again, so parse_name is still false. Only strictness changes,
  // which turns the error into a successful parse.
  no_name.strict_cxsmiles = false;
  auto lenient = parse_smarts_query("CCO name", no_name);
  ASSERT_TRUE(lenient);
  // The trailing text is dropped, not kept as a name: lenient reading ignores it without undoing
  // parse_name.
  EXPECT_FALSE(lenient->props.contains("_Name"));

  SmartsParseParams cycle;
  // The replacement contains its own key: "X" becomes "YX", then "YYX", and so on without end. The
  // parser has to report this as an error instead of looping or growing the text until memory runs
  // out.
  cycle.replacements = {{"X", "YX"}};
  auto grows = parse_smarts_query("X", cycle);
  ASSERT_FALSE(grows);
  EXPECT_EQ(grows.error().message(), "SMARTS parse error: SMARTS replacements do not converge");
  // Assigning replaces the whole list, so the rule for "X" is gone. Only the failure is checked
  // here, not its wording.
  cycle.replacements = {{"", "C"}};
  EXPECT_FALSE(parse_smarts_query("C", cycle));
}

// Builds the errors directly instead of parsing, so the wording is tested apart from the input
// that would lead to it.
TEST(SmartsParseErrors, ErrorDisplayForms) {
  // The position is printed exactly as stored, 5 here and 0 below. Counting from 1 is therefore up
  // to the code that creates the error, not to message().
  const SmartsParseError unexpected =
      SmartsParseError::UnexpectedCharacter{5, 0x7c, "unexpected character in SMARTS string"};
  EXPECT_EQ(unexpected.message(),
            "unexpected source byte 0x7c at position 5: unexpected character in SMARTS string");
  // A byte above 0x7f must print as two hex digits. If it were widened as a signed char, 0xE9
  // would come out as ffffffe9.
  EXPECT_EQ(SmartsParseError(SmartsParseError::UnexpectedCharacter{0, 0xE9, "x"}).message(),
            "unexpected source byte 0xe9 at position 0: x");
  // A stereo group error shows the member error's own text, without the "SMARTS parse error:"
  // prefix that graph errors carry.
  const SmartsParseError stereo = SmartsParseError::StereoGroup{
      model::StereoGroupMemberError(model::StereoGroupMemberError::DuplicateBond{})};
  EXPECT_EQ(stereo.message(), "Duplicate bond in StereoGroup");
  // The lowering error passes the text through in the same way, without the "CX query lowering
  // failed:" prefix seen in the table.
  const CxLoweringError lowering = CxLoweringError::StereoGroup{
      model::StereoGroupMemberError(model::StereoGroupMemberError::DuplicateAtom{})};
  EXPECT_EQ(lowering.message(), "Duplicate atom in StereoGroup");
  // This variant has no data, so its message is a fixed sentence with neither offset nor prefix.
  EXPECT_EQ(SmartsParseError(SmartsParseError::MissingRecursiveQueryGraph{}).message(),
            "recursive structure query has no owned query graph");
}

}  // namespace
}  // namespace tarvex::smarts
