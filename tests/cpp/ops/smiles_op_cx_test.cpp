// CX-SMILES reading on whole molecules: what each section leaves on the
// molecule, the round trip through the CX writer, and how malformed or
// unrepresentable sections fail (strict) or are dropped (lenient).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../smiles/read_test_names.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/cx_write.hpp"

namespace tarvex::ops {
namespace {

// The flag is the one field changed from the defaults, so a strict and a lenient read of the same
// text differ in CX handling alone.
smiles::SmilesParseParams strictness(bool strict) {
  smiles::SmilesParseParams p;
  p.strict_cxsmiles = strict;
  return p;
}

// Turns the writer's error into its message text, so a test can stream a failure straight into an
// assertion and compare a success as a plain string.
std::expected<std::string, std::string> cx_text(const Molecule& molecule) {
  auto written = smiles::write_cx_smiles(molecule.topology(), molecule.coordinates(),
                                         molecule.properties(), nullptr, {});
  if (!written) return std::unexpected(written.error().message());
  return *written;
}

std::string atom_string(const Molecule& molecule, std::size_t atom, std::string_view key) {
  const model::PropertyValue* value = molecule.topology().atoms[atom].body.props.get(key);
  if (value == nullptr || value->if_string() == nullptr) return "<none>";
  return value->if_string()->str();
}

// The two texts may differ because the writer can put atoms in another order, and the indices
// inside the block then follow the written order rather than the input order.
struct RoundTripCase {
  std::string input;
  std::string written;  // the first CX text written from the input
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the case type.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << smiles::testing::case_label(c.input);
}

class CxRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Read, write, read, write: the second reading is the same molecule, so both
// written texts agree; the first text pins what the writer keeps.
TEST_P(CxRoundTripTest, ReadWriteReadKeepsTheText) {
  const RoundTripCase& c = GetParam();
  auto first = molecule_from_smiles(c.input, {});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // The first text is checked against the pinned one before it is read back, so a failure here
  // points at the first read or write, not at the second pass.
  auto written = cx_text(*first);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(*written, c.written);
  // Reads the written text, not the input. Any renumbering has already happened by then, so
  // writing once more has to reproduce the text exactly.
  auto second = molecule_from_smiles(*written, {});
  ASSERT_TRUE(second.has_value()) << second.error().message();
  auto rewritten = cx_text(*second);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_EQ(*rewritten, *written);
  // Sizes are compared instead of contents because the first molecule has the input's atom order
  // and the second has the written order, so equal indices need not mean the same atom.
  EXPECT_EQ(second->topology().atoms.size(), first->topology().atoms.size());
  EXPECT_EQ(second->topology().stereo_groups.size(), first->topology().stereo_groups.size());
  EXPECT_EQ(second->topology().substance_groups.size(),
            first->topology().substance_groups.size());
  // The 2D and 3D lists are added together, so this checks that no conformer is lost or gained and
  // does not notice one that changes list.
  EXPECT_EQ(second->coordinates().conformers_2d.size() + second->coordinates().conformers_3d.size(),
            first->coordinates().conformers_2d.size() + first->coordinates().conformers_3d.size());
}

// In "C[C@H](O)CC |o1:1|" the centre is atom 1, but the output starts from the other end, so it
// becomes "o1:2". A coordinate block shorter than the molecule is filled up: "(1,2,3)" on three
// atoms gains two "0,0," entries. Two "o1" records merge into "o1:1,4", while "o1" and "o2" stay
// apart. The ring marks "c:0" and "t:0" move into slashes in the SMILES and leave no block, but
// "ctu:0" has no such form and stays in the block.
INSTANTIATE_TEST_SUITE_P(
    Sections, CxRoundTripTest,
    ::testing::Values(
        RoundTripCase{"CCO |(0,0,;1.5,0,;2.25,1.3,)|", "CCO |(0,0,;1.5,0,;2.25,1.3,)|"},
        RoundTripCase{"CCO |(0,0,0.1;1.5,0,0.2;2.25,1.3,-0.4)|",
                      "CCO |(0,0,0.1;1.5,0,0.2;2.25,1.3,-0.4)|"},
        RoundTripCase{"CCC |(1,2,3)|", "CCC |(1,2,3;0,0,;0,0,)|"},
        RoundTripCase{"CCO |$A;;B$|", "CCO |$A;;B$|"},
        RoundTripCase{"CCO |$_AV:x;;y$|", "CCO |$_AV:x;;y$|"},
        RoundTripCase{"CCO |atomProp:0.p.v:2.q.w|", "CCO |atomProp:0.p.v:2.q.w|"},
        RoundTripCase{"CC |atomProp:1.key.v&#44;w|", "CC |atomProp:1.key.v&#44;w|"},
        RoundTripCase{"C[CH]O |^1:1|", "C[CH]O |^1:1|"},
        RoundTripCase{"[CH2]C |^1:0|", "[CH2]C |^1:0|"},
        RoundTripCase{"C[C@H](O)CC |o1:1|", "CC[C@H](C)O |o1:2|"},
        RoundTripCase{"C[C@H](O)C[C@H](O)C |a:1,&1:4|", "C[C@H](O)C[C@H](C)O |a:1,&1:4|"},
        RoundTripCase{"C[C@H](O)C[C@H](O)C |o1:1,o2:4|", "C[C@H](O)C[C@H](C)O |o1:1,o2:4|"},
        RoundTripCase{"C[C@H](O)C[C@H](O)C |o1:1,o1:4|", "C[C@H](O)C[C@@H](C)O |o1:1,4|"},
        RoundTripCase{"C1CC1Cl |LN:1:1.3|", "ClC1CC1 |LN:3:1.3|"},
        RoundTripCase{"C[Fe]N |C:2.1|", "[CH3][Fe][NH3] |C:2.1|"},
        RoundTripCase{"C[Fe]N |Z:1|", "[CH3][Fe]~[NH3] |Z:1|"},
        RoundTripCase{"[Cu]N |H:1.0|", "[NH3][Cu] |H:0.0|"},
        RoundTripCase{"C[C@H](F)Cl |(0,0,;1,0,;1,1,;2,0,),wU:1.2|",
                      "C[C@@H](F)Cl |(0,0,;1,0,;1,1,;2,0,),wU:1.0|"},
        RoundTripCase{"C[C@@H](F)Cl |(0,0,;1,0,;1,1,;2,0,),wD:1.0|",
                      "C[C@H](F)Cl |(0,0,;1,0,;1,1,;2,0,),wD:1.0|"},
        RoundTripCase{"CC(O)N |(0,0,;1,0,;1,1,;2,0,),w:1.0|",
                      "CC(N)O |(0,0,;1,0,;2,0,;1,1,),w:1.0|"},
        RoundTripCase{"C1=CCCCCCCCC1 |c:0|", "C1=C\\CCCCCCCC/1"},
        RoundTripCase{"C1=CCCCCCCCC1 |t:0|", "C1=C/CCCCCCCC/1"},
        RoundTripCase{"C1=CCCCCCCCC1 |ctu:0|", "C1=CCCCCCCCC1 |ctu:0|"},
        RoundTripCase{"CCCO |SgD:2:PieceName:value:=:info:tag:|",
                      "CCCO |SgD:2:PieceName:value:=:info:tag:|"},
        RoundTripCase{"*CC* |Sg:n:1,2:n:ht:::|", "*CC* |Sg:n:1,2:n:ht:::|"},
        RoundTripCase{"*C(*)C(*)* |Sg:n:1,3:n:ht:0,1:3,4|", "*C(*)C(*)* |Sg:n:1,3:n:ht:0,1:3,4:|"},
        RoundTripCase{"CCCC |SgD:0:a:1::::,Sg:n:1,2::ht:::,SgH:1:0|",
                      "CCCC |SgD:0:a:1::::,Sg:n:1,2::ht:::,SgH:1:0|"}));

TEST(SmilesOpCxTest, SectionsReachTheMolecule) {
  // Packs three kinds of record into one block: labels, values marked with _AV, and a property set
  // twice on atom 0.
  auto labelled = molecule_from_smiles("CCO |$;;X$,$_AV:;v;$,atomProp:0.x.1:0.x.2|", {});
  ASSERT_TRUE(labelled.has_value()) << labelled.error().message();
  // An empty slot between semicolons sets no label. Had it stored an empty string, the helper
  // would return "" here.
  EXPECT_EQ(atom_string(*labelled, 0, "atomLabel"), "<none>");
  EXPECT_EQ(atom_string(*labelled, 2, "atomLabel"), "X");
  EXPECT_EQ(atom_string(*labelled, 1, "molFileValue"), "v");
  // Both "0.x.1" and "0.x.2" address the same key on atom 0, and the later one wins.
  EXPECT_EQ(atom_string(*labelled, 0, "x"), "2");

  // On a dummy atom the label "Mod_p" loses its "_p" suffix and is stored under dummyLabel,
  // leaving atomLabel unset.
  auto modified = molecule_from_smiles("*C |$Mod_p$|", {});
  ASSERT_TRUE(modified.has_value()) << modified.error().message();
  EXPECT_EQ(atom_string(*modified, 0, "dummyLabel"), "Mod");
  EXPECT_EQ(atom_string(*modified, 0, "atomLabel"), "<none>");

  // Two coordinate entries for three atoms are accepted and still make one conformer. The sum over
  // both lists leaves open which of them receives it.
  auto flat = molecule_from_smiles("CCO |(1,2,;3,4,)|", {});
  ASSERT_TRUE(flat.has_value()) << flat.error().message();
  const model::CoordinateBlock& coords = flat->coordinates();
  ASSERT_EQ(coords.conformers_3d.size() + coords.conformers_2d.size(), 1u);

  // Two parenthesised blocks, one flat and one with z values, give two separate conformers on one
  // molecule.
  auto two = molecule_from_smiles("CC |(0,0,;1,0,),(0,0,1;1,0,1)|", {});
  ASSERT_TRUE(two.has_value()) << two.error().message();
  EXPECT_EQ(two->coordinates().conformers_2d.size() + two->coordinates().conformers_3d.size(), 2u);

  auto linked = molecule_from_smiles("CCC |LN:1:1.3|", {});
  ASSERT_TRUE(linked.has_value()) << linked.error().message();
  const model::PropertyValue* nodes = linked->properties().props.get("_molLinkNodes");
  ASSERT_NE(nodes, nullptr);
  // The stored text starts with the repeat range 1 to 3 taken from "1.3", then the number of
  // bonds, 2, then an atom pair for each bond. Atom numbers are one-based here, so centre 1 with
  // neighbours 0 and 2 becomes the pairs "2 1" and "2 3".
  EXPECT_EQ(nodes->if_string()->str(), "1 3 2 2 1 2 3");

  // Records with the same kind and number are joined, so "&1:1" and "&1:3" yield one group holding
  // atoms 1 and 3.
  auto grouped = molecule_from_smiles("C[C@H](O)[C@H](C)O |&1:1,&1:3|", {});
  ASSERT_TRUE(grouped.has_value()) << grouped.error().message();
  ASSERT_EQ(grouped->topology().stereo_groups.size(), 1u);
  EXPECT_EQ(grouped->topology().stereo_groups[0].atoms.size(), 2u);

  // "C:1.0" reads as atom 1, bond 0. The named atom is the donor and must become the begin atom,
  // so the bond runs from N to Cu although the SMILES writes Cu first.
  auto dative = molecule_from_smiles("[Cu]N |C:1.0|", {});
  ASSERT_TRUE(dative.has_value()) << dative.error().message();
  EXPECT_EQ(dative->topology().bonds[0].order, model::BondOrder::Dative);
  EXPECT_EQ(dative->topology().bonds[0].begin.value, 1u);

  // The index in "Z:3" counts bonds as the text gives them: C0-C1, C1-C2, the ring closure, then
  // C2-C3. A reader that stores the ring closure at another position has to map the number back.
  auto zero = molecule_from_smiles("C1CC1C |Z:3|", {});
  ASSERT_TRUE(zero.has_value()) << zero.error().message();
  std::size_t zero_bonds = 0;
  for (const model::Bond& bond : zero->topology().bonds) {
    if (bond.order == model::BondOrder::Zero) {
      ++zero_bonds;
      // The index sums of the four bonds are 1, 3, 2 and 5, so a sum of 5 identifies this bond
      // whichever atom is its begin.
      EXPECT_EQ(bond.begin.value + bond.end.value, 5u);  // C2-C3, not the ring closure
    }
  }
  EXPECT_EQ(zero_bonds, 1u);

  auto attached = molecule_from_smiles("*C1CCC1 |m:0:1.2.3|", {});
  ASSERT_TRUE(attached.has_value()) << attached.error().message();
  const model::PropertyValue* ends = attached->topology().bonds[0].properties.get("_MolFileBondEndPts");
  ASSERT_NE(ends, nullptr);
  // The list opens with its length, 3, followed by one-based atom numbers, so ends 1, 2 and 3
  // become 2, 3 and 4. It is kept on the bond of the dummy atom, not on the atom.
  EXPECT_EQ(ends->if_string()->str(), "(3 2 3 4)");
}

// One input drives both modes: the strict read must fail with the given message and the lenient
// read must succeed.
struct BadCase {
  std::string input;
  std::string strict_message;   // the strict reader's error
  std::string lenient_written;  // what the lenient reader's molecule writes as CX-SMILES
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << smiles::testing::case_label(c.input); }

class CxBadSectionTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CxBadSectionTest, StrictFailsLenientDrops) {
  const BadCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  // Some inputs also print warnings. Both reads run under one capture whose text is thrown away,
  // since the warning text has a test of its own below.
  auto strict = molecule_from_smiles(c.input, strictness(true));
  auto lenient = molecule_from_smiles(c.input, strictness(false));
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(strict.has_value()) << c.input;
  // The common prefix is added here, so the table entries hold just the part after it.
  EXPECT_EQ(strict.error().message(), "SMILES parsing failed: " + c.strict_message);
  ASSERT_TRUE(lenient.has_value()) << lenient.error().message();
  auto written = cx_text(*lenient);
  ASSERT_TRUE(written.has_value()) << written.error();
  // A bare SMILES in the table means nothing of the block survived; a remaining block shows
  // exactly what was kept.
  EXPECT_EQ(*written, c.lenient_written);
}

constexpr const char* kQueryLabels =
    "unsupported CX record: CX special query-atom labels require a QueryGraph and are not "
    "representable in a concrete Molecule";
// Shared by the well-formed records that cannot be applied to their molecule. It carries no byte
// position, whereas the malformed-text cases below end in "at byte N".
constexpr const char* kCxFailure = "invalid CX extension: failure parsing CXSMILES extensions";

// Byte positions count from the opening bar as 0, not from the start of the input: in "|^9:1|" the
// bad digit is byte 2. The first case has valid coordinates before the query label, yet the
// lenient result is plain "CCO". Among the records that do not apply, "LN:1" names an atom with
// three neighbours, "wU:1.1,1.1" wedges bond 1 twice, "m:1" names a dummy with two bonds, and
// "C:2.0" names atom 2, which is not an end of bond 0.
INSTANTIATE_TEST_SUITE_P(
    Sections, CxBadSectionTest,
    ::testing::Values(
        // Query-only records fail before anything is applied.
        BadCase{"CCO |(0,0,;1,0,;2,0,),$M_p$|", kQueryLabels, "CCO"},
        BadCase{"CC |rb:0:2|",
                "unsupported CX record: CX ring-bond query records require a QueryGraph and are "
                "not representable in a concrete Molecule",
                "CC"},
        BadCase{"CCC |u:0|",
                "unsupported CX record: CX atom-query records require a QueryGraph and are not "
                "representable in a concrete Molecule",
                "CCC"},
        BadCase{"CCC |s:1:*|",
                "unsupported CX record: CX substitution query records require a QueryGraph and "
                "are not representable in a concrete Molecule",
                "CCC"},
        // Records that name atoms or bonds they cannot apply to.
        BadCase{"CC(C)CO |LN:1:1.3|", kCxFailure, "CC(C)CO"},
        BadCase{"CC(O)N |wU:1.1,1.1|", kCxFailure, "CC(N)O"},
        BadCase{"C*C |m:1:0|", kCxFailure, "C*C"},
        BadCase{"[Cu]NC |C:2.0|", kCxFailure, "C[NH][Cu]"},
        // Malformed text: one case per message of the block reader.
        BadCase{"CCO |(0,0,;1,0",
                "invalid CX extension: unterminated CX coordinate record at byte 1",
                "CCO"},
        BadCase{"CC |$A;B", "invalid CX extension: unterminated CX atom record at byte 5", "CC"},
        BadCase{"CCO |^9:1|", "invalid CX extension: invalid CX radical marker at byte 2", "CCO"},
        BadCase{"CCO |^1:1",
                "invalid CX extension: unterminated CX radical record at byte 5",
                "CCO"},
        BadCase{"CCO |atomProp:0.a.b",
                "invalid CX extension: unterminated CX atomProp record at byte 15", "CCO"},
        BadCase{"CCO |",
                "invalid CX extension: failure parsing CXSMILES extensions at byte 1",
                "CCO"},
        BadCase{"CCO |(1,2,3)",
                "invalid CX extension: failure parsing CXSMILES extensions at byte 8",
                "CCO"},
        BadCase{"CCO |$&#12",
                "invalid CX extension: failure parsing CXSMILES extensions: quoted block not "
                "terminated with ';' at byte 2",
                "CCO"},
        BadCase{"CCO |$&#4294967296;$|",
                "invalid CX extension: invalid CX character code at byte 2",
                "CCO"},
        BadCase{"CCO |Z:99999999999|", "invalid CX extension: invalid CX integer at byte 3", "CCO"},
        BadCase{"CCO |C:1|",
                "invalid CX extension: expected '.', found CX syntax mismatch at byte 4",
                "CCO"},
        BadCase{"CCO |a1:2|",
                "invalid CX extension: expected ':', found CX syntax mismatch at byte 2",
                "CCO"},
        BadCase{"CCO |u", "invalid CX extension: unterminated CX index list at byte 1", "CCO"},
        BadCase{"CCO |rb0:1|",
                "invalid CX extension: invalid CX ring-bond record at byte 1",
                "CCO"},
        BadCase{"CCO |rb:0|",
                "invalid CX extension: expected ':' before CX ring-bond count at byte 5", "CCO"},
        BadCase{"CCO |rb:0:1|", "invalid CX extension: unrecognized CX ring-bond count at byte 7",
                "CCO"},
        BadCase{"CCO |LN1:1.3|",
                "invalid CX extension: invalid CX link-node record at byte 1",
                "CCO"},
        BadCase{"CCC |LN:1,1.3|", "invalid CX extension: expected ':' in CX link node at byte 5",
                "CCC"},
        BadCase{"CCC |LN:1:1,3|", "invalid CX extension: expected '.' in CX link node at byte 7",
                "CCC"},
        BadCase{"CCO |SgD0:a|", "invalid CX extension: invalid CX data SGroup record at byte 1",
                "CCO"},
        BadCase{"CCO |SgD:1:name|",
                "invalid CX extension: parse_data_sgroup_attr: first >= last at byte 12", "CCO"},
        BadCase{"CCO |SgH0:1|",
                "invalid CX extension: invalid CX SGroup hierarchy record at byte 1",
                "CCO"},
        BadCase{"CCO |Sg0:n|", "invalid CX extension: invalid CX polymer SGroup record at byte 1",
                "CCO"},
        BadCase{"CCO |Sg:foo:1|", "invalid CX extension: unknown CX polymer SGroup type at byte 8",
                "CCO"},
        BadCase{"CCO |s0:1|", "invalid CX extension: invalid CX substitution record at byte 1",
                "CCO"},
        BadCase{"CCO |s:0|",
                "invalid CX extension: expected ':' before CX substitution count at byte 4", "CCO"},
        BadCase{"CCO |m0:1|",
                "invalid CX extension: invalid CX variable-attachment record at byte 1", "CCO"},
        BadCase{"CCO |m:0|",
                "invalid CX extension: improperly formatted m: block at byte 4",
                "CCO"},
        BadCase{"CCO |wX:1.0|", "invalid CX extension: invalid CX wedge marker at byte 1", "CCO"},
        BadCase{"CCO |w|", "invalid CX extension: invalid CX wedge record at byte 1", "CCO"},
        BadCase{"CCO |wU:|", "invalid CX extension: invalid CX wedge record at byte 4", "CCO"},
        BadCase{"CCO |c1|", "invalid CX extension: invalid CX double-bond stereo record at byte 3",
                "CCO"},
        BadCase{"CCO |&1:1,2,1|",
                "invalid CX extension: failure parsing CXSMILES extensions at byte 9", "CCO"},
        // A repeated atom in one enhanced-stereo group: the lenient reader
        // keeps the records before the repeat.
        BadCase{"C[C@H](F)Cl |&1:1,&1:1|", "Duplicate atom in StereoGroup", "C[C@H](F)Cl |&1:1|"},
        BadCase{"C[C@H](O)CC |o1:1,o1:1,o2:3|", "Duplicate atom in StereoGroup",
                "CC[C@H](C)O |o1:2|"}));

// Unwraps the ids so that a mismatch prints as numbers. The order is kept, which matters for the
// correspondence lists, where position carries meaning.
std::vector<std::uint64_t> ids(const std::vector<model::BondId>& bonds) {
  std::vector<std::uint64_t> out;
  for (const model::BondId bond : bonds) out.push_back(bond.value);
  return out;
}

std::string group_string(const model::SubstanceGroup& group, std::string_view key) {
  const model::PropertyValue* value = group.props.get(key);
  if (value == nullptr || value->if_string() == nullptr) return "<none>";
  return value->if_string()->str();
}

TEST(SmilesOpCxTest, SubstanceGroupsFromTheBlock) {
  auto data = molecule_from_smiles("CC |SgD:0,1:PieceName:42::::|", {});
  ASSERT_TRUE(data.has_value()) << data.error().message();
  ASSERT_EQ(data->topology().substance_groups.size(), 1u);
  const model::SubstanceGroup& piece = data->topology().substance_groups[0];
  EXPECT_EQ(piece.atoms.size(), 2u);
  EXPECT_EQ(group_string(piece, "FIELDNAME"), "PieceName");
  // The record leaves its trailing fields empty, so this display string is a default supplied by
  // the reader.
  EXPECT_EQ(group_string(piece, "FIELDDISP"), "    0.0000    0.0000    DR    ALL  0       0");

  auto repeat = molecule_from_smiles("*CC* |Sg:n:1,2:n:ht|", {});
  ASSERT_TRUE(repeat.has_value()) << repeat.error().message();
  ASSERT_EQ(repeat->topology().substance_groups.size(), 1u);
  const model::SubstanceGroup& unit = repeat->topology().substance_groups[0];
  EXPECT_EQ(group_string(unit, "TYPE"), "SRU");
  EXPECT_EQ(group_string(unit, "CONNECT"), "HT");
  // The record lists no crossing bonds, so they are worked out from the atoms. Atoms 1 and 2 are
  // inside; bonds 0 and 2 lead out to the dummies, and bond 1 lies within the group and is left
  // out.
  EXPECT_EQ(ids(unit.bonds), (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(ids(unit.head_crossing_bonds), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(ids(unit.crossing_bond_correspondence), (std::vector<std::uint64_t>{0, 2}));

  // The heads are bonds 0 and 1 and the tails 3 and 4. Plain "ht" pairs them in order, 0 with 3
  // and 1 with 4; the "f" suffix reverses the tails, giving 0 with 4 and 1 with 3. The comma
  // before "f" is written as a character code because a bare comma separates items in the block.
  for (const auto& [connect, correspondence] :
       {std::pair<std::string, std::vector<std::uint64_t>>{"ht", {0, 3, 1, 4}},
        std::pair<std::string, std::vector<std::uint64_t>>{"ht&#44;f", {0, 4, 1, 3}}}) {
    auto flipped = molecule_from_smiles("*C(*)C(*)* |Sg:n:1,3:n:" + connect + ":0,1:3,4|", {});
    ASSERT_TRUE(flipped.has_value()) << flipped.error().message();
    const model::SubstanceGroup& group = flipped->topology().substance_groups.at(0);
    // The flip suffix changes the pairing alone; the stored connection type is the same for both
    // inputs.
    EXPECT_EQ(group_string(group, "CONNECT"), "HT");
    EXPECT_EQ(ids(group.head_crossing_bonds), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(ids(group.bonds), (std::vector<std::uint64_t>{0, 1, 3, 4}));
    EXPECT_EQ(ids(group.crossing_bond_correspondence), correspondence) << connect;
  }

  ::testing::internal::CaptureStderr();
  auto unknown = molecule_from_smiles("*CC* |Sg:n:1,2:n:xx|", {});
  // The capture is closed before the first assertion, because a failing ASSERT returns at once and
  // would leave it open for later tests.
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(unknown.has_value());
  // An unknown connection value does not fail the read: the group is kept with "EU" and a warning
  // names the value.
  EXPECT_EQ(group_string(unknown->topology().substance_groups.at(0), "CONNECT"), "EU");
  EXPECT_EQ(warned, "unrecognized CXSMILES CONNECT value: 'xx'. Assuming 'eu'\n");

  auto mixture = molecule_from_smiles("CC |Sg:mix:0,1|", {});
  ASSERT_TRUE(mixture.has_value());
  EXPECT_EQ(group_string(mixture->topology().substance_groups.at(0), "TYPE"), "MIX");

  // "SgH:0:1" names the parent first and the child second, so the link is stored on group 1 and
  // points to group 0.
  auto nested = molecule_from_smiles("CC |SgD:0:a:1::::,SgD:1:b:2::::,SgH:0:1|", {});
  ASSERT_TRUE(nested.has_value()) << nested.error().message();
  ASSERT_EQ(nested->topology().substance_groups.size(), 2u);
  ASSERT_TRUE(nested->topology().substance_groups[1].parent.has_value());
  EXPECT_EQ(nested->topology().substance_groups[1].parent->value, 0u);
  // Child 5 does not exist among the two groups, and with default parameters this fails the whole
  // read instead of dropping the hierarchy record.
  auto orphan = molecule_from_smiles("CC |SgD:0:a:1::::,SgD:1:b:2::::,SgH:0:5|", {});
  ASSERT_FALSE(orphan.has_value());
  EXPECT_EQ(orphan.error().message(),
            "SMILES parsing failed: invalid CX extension: child id references non-existent SGroup");

  // A data record that adds no group still takes a CX number: the groups
  // are found by it, while a child number is checked against the groups
  // actually added.
  auto skipped = molecule_from_smiles("CC |SgD:5:x:1::::,SgD:0:a:1::::,SgD:1:b:2::::,SgH:2:1|", {});
  // The first record names atom 5 of a two-atom molecule and adds no group but uses up CX number
  // 0. The other two have CX numbers 1 and 2 at positions 0 and 1. "SgH:2:1" therefore makes the
  // group at position 1 the parent of the group at position 0.
  ASSERT_TRUE(skipped.has_value()) << skipped.error().message();
  ASSERT_EQ(skipped->topology().substance_groups.size(), 2u);
  ASSERT_TRUE(skipped->topology().substance_groups[0].parent.has_value());
  EXPECT_EQ(skipped->topology().substance_groups[0].parent->value, 1u);
  // Child 2 is a CX number in use here, but just two groups were added, so the check against that
  // count rejects it.
  EXPECT_FALSE(
      molecule_from_smiles("CC |SgD:5:x:1::::,SgD:0:a:1::::,SgD:1:b:2::::,SgH:1:2|", {}));
}

TEST(SmilesOpCxTest, WarningsGoToStandardError) {
  // Pairs an input with the full text expected on standard error, final newline included, so an
  // extra or repeated warning fails the comparison too.
  const std::pair<std::string, std::string> cases[] = {
      {"CC(O)N |wU:1.1,1.1|", "w block attempts to set wedging on bond 1 more than once.\n"},
      {"CCO |&1:1,2,1|", "Atom 1 appears more than once in stereo group specification!\n"},
      {"CCO |rb:0:1|", "unrecognized rb value: 1\n"}};
  for (const auto& [input, line] : cases) {
    // The warning must be the same in both modes; strictness decides whether the read then fails,
    // not whether the line is printed.
    for (const bool strict : {true, false}) {
      ::testing::internal::CaptureStderr();
      auto read = molecule_from_smiles(input, strictness(strict));
      const std::string warned = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(read.has_value(), !strict) << input;
      EXPECT_EQ(warned, line) << input;
    }
  }
}

TEST(SmilesOpCxTest, NameFollowsTheBlock) {
  // Text after the closing bar becomes the molecule's name without the separating blank, and the
  // block before it is still applied.
  auto named = molecule_from_smiles("CCO |$A;;$| ethanol", {});
  ASSERT_TRUE(named.has_value()) << named.error().message();
  ASSERT_TRUE(named->properties().name.has_value());
  EXPECT_EQ(named->properties().name->str(), "ethanol");
  EXPECT_EQ(atom_string(*named, 0, "atomLabel"), "A");
}

TEST(SmilesOpCxTest, BlankAfterChiralityMarkIsSkipped) {
  // The blank sits inside the bracket, between "@" and "TH1". Normally a blank ends the SMILES
  // part, so here it must not cut the atom short.
  auto spaced = molecule_from_smiles("[C@ TH1](F)(Cl)(Br)I", {});
  auto plain = molecule_from_smiles("[C@TH1](F)(Cl)(Br)I", {});
  ASSERT_TRUE(spaced.has_value()) << spaced.error().message();
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  // The spaced form is compared with the unspaced one instead of a fixed tag, so the test does not
  // depend on which tag "TH1" maps to.
  EXPECT_EQ(spaced->topology().atoms[0].body.chiral_tag, plain->topology().atoms[0].body.chiral_tag);
  // Carbon and its four halogens make five atoms, which shows that the text after the blank was
  // read as SMILES and not taken for a name.
  EXPECT_EQ(spaced->topology().atoms.size(), 5u);
}

}  // namespace
}  // namespace tarvex::ops
