// V2000 substance-group lines and the groups they build.
#include <gtest/gtest.h>

#include "molfile/sgroups.hpp"
#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

// Copies the store's keys as plain strings in the order the store reports them, so a test can
// compare the sequence as well as the set of properties.
std::vector<std::string> key_order(const model::PropertyStore& store) {
  std::vector<std::string> keys;
  for (const auto& key : store.order()) keys.push_back(key.str());
  return keys;
}

ReadResult<MolBlockParse> groups_block(const std::vector<std::string>& lines, bool strict = true) {
  return read_block(v2000_block({atom_line("C"), atom_line("C", 1.5), atom_line("O", 3.0)},
                                {bond_line(1, 2, 1), bond_line(2, 3, 1)}, lines),
                    strict);
}

// Dereferences the result, so check that the parse succeeded first. The returned reference points
// into `parsed`, which must outlive it; don't pass a temporary and keep the reference.
const std::vector<model::SubstanceGroup>& groups_of(const ReadResult<MolBlockParse>& parsed) {
  return molecule_of(*parsed).topology.substance_groups;
}

TEST(SGroupLines, FixtureGroups) {
  auto parsed = read_block(fixture("sgroups.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& groups = groups_of(parsed);
  // Fatal on mismatch, because the checks below index groups 0 to 3.
  ASSERT_EQ(groups.size(), 4u);

  const model::SubstanceGroup& sru = groups[0];
  EXPECT_EQ(sru.kind.code, model::SubstanceGroupKindCode::StructuralRepeatUnit);
  EXPECT_EQ(sru.atoms, (std::vector<model::AtomId>{model::AtomId(1), model::AtomId(2)}));
  EXPECT_EQ(sru.bonds, (std::vector<model::BondId>{model::BondId(0), model::BondId(2)}));
  EXPECT_EQ(sru.connection->code, model::SGroupConnectionCode::HeadToTail);
  EXPECT_EQ(sru.label, "n");
  EXPECT_EQ(sru.external_id, 7u);
  EXPECT_EQ(sru.bracket_style->code, model::SGroupBracketStyleCode::Bracket);
  ASSERT_EQ(sru.display->brackets.size(), 2u);
  EXPECT_EQ(sru.display->brackets[1].points[0], (std::array<double, 3>{3.75, 0.75, 0.0}));
  // The vector comparison is order-sensitive: the same keys stored in another sequence fail here.
  EXPECT_EQ(key_order(sru.props),
            (std::vector<std::string>{"TYPE", "index", "ID", "CONNECT", "LABEL", "BRKTYP"}));

  const model::SubstanceGroup& sup = groups[1];
  EXPECT_EQ(sup.label, "COOH");
  ASSERT_EQ(sup.cstates.size(), 1u);
  EXPECT_EQ(sup.cstates[0].bond, model::BondId(2));
  EXPECT_EQ(sup.cstates[0].vector, (std::array<double, 3>{0.5, 0.0, 0.0}));
  ASSERT_EQ(sup.attach_points.size(), 1u);
  EXPECT_EQ(sup.attach_points[0].atom, model::AtomId(3));
  EXPECT_EQ(sup.attach_points[0].leaving_atom, model::AtomId(2));
  // The label keeps both characters of its field, trailing blank included.
  EXPECT_EQ(sup.attach_points[0].label, "1 ");

  const model::SubstanceGroup& dat = groups[2];
  EXPECT_EQ(dat.data->field_name, "pKa");
  EXPECT_EQ(dat.data->field_type, "N");
  EXPECT_EQ(dat.data->field_info, "measured");
  EXPECT_EQ(dat.data->values, (std::vector<std::string>{"4.87"}));
  EXPECT_EQ(dat.parent, model::SubstanceGroupId(1));
  // The data value is also exposed as a property, as a list of strings even when there is just one
  // value.
  EXPECT_EQ(*dat.props.get("DATAFIELDS"),
            model::PropertyValue::string_vector({model::PropertyText("4.87")}));

  const model::SubstanceGroup& mul = groups[3];
  EXPECT_EQ(mul.kind.code, model::SubstanceGroupKindCode::MultipleGroup);
  EXPECT_EQ(mul.parent_atoms, mul.atoms);
  // The multiplier of a multiple group is kept as the MULT property and does not become the label.
  EXPECT_FALSE(mul.label);
  EXPECT_EQ(text_prop(mul.props, "MULT"), "2");
}

TEST(SGroupLines, TypesAndUnknownGroups) {
  EXPECT_EQ(sgroup_kind_from_type("GEN").code, model::SubstanceGroupKindCode::Generic);
  EXPECT_TRUE(is_sgroup_type("GEN"));
  // Type codes are case-sensitive. The kind lookup still accepts the unknown lowercase code and
  // carries it as generic text.
  EXPECT_FALSE(is_sgroup_type("dat"));
  EXPECT_EQ(sgroup_kind_from_type("dat").generic_text, "dat");

  // The second definition of a number is dropped; lines about an undefined
  // group are ignored, in strict mode too.
  auto parsed = groups_block({"M  STY  2   1 SUP   1 DAT", "M  SAL   5  1   1", "M  SMT   1 Me"});
  ASSERT_TRUE(parsed) << parsed.error().message();
  ASSERT_EQ(groups_of(parsed).size(), 1u);
  EXPECT_EQ(groups_of(parsed)[0].kind.code, model::SubstanceGroupKindCode::Superatom);
  // The SAL line names group 5, which was never declared, so its atom must not end up in group 1.
  EXPECT_TRUE(groups_of(parsed)[0].atoms.empty());

  EXPECT_EQ(message_of(groups_block({"M  STY  1   1 XYZ"})), "S group XYZ on line 10");
  auto lenient = groups_block({"M  STY  2   1 XYZ   2 DAT"}, false);
  ASSERT_TRUE(lenient);
  // Lenient reading drops the XYZ group alone; the DAT group declared on the same line survives.
  EXPECT_EQ(groups_of(lenient).size(), 1u);
}

TEST(SGroupLines, InvalidGroupsDependOnTheMode) {
  // Atom numbers in the file start at 1, so the 0 in the middle of this list is invalid although 1
  // and 2 are good. Lenient mode drops the whole group and does not keep the two good atoms.
  const std::vector<std::string> lines = {"M  STY  1   1 SUP", "M  SAL   1  3   1   0   2"};
  EXPECT_EQ(message_of(groups_block(lines)), "SGroup SAL index 0 out of range on line 11");
  auto lenient = groups_block(lines, false);
  ASSERT_TRUE(lenient) << lenient.error().message();
  EXPECT_TRUE(groups_of(lenient).empty());

  // A parent link to a group dropped as invalid.
  auto orphan = groups_block({"M  STY  2   1 SUP   2 DAT", "M  SAL   1  1   4", "M  SPL  1   2   1"},
                             false);
  // Group 1 is dropped because atom 4 does not exist in a three-atom block. Group 2 still names it
  // as parent, and that fails the read even in lenient mode.
  EXPECT_EQ(message_of(orphan), "SGroup 1 referenced as parent not found.");

  // A bad attachment atom is an error in lenient mode too, unlike the bad SAL index above.
  EXPECT_EQ(message_of(groups_block({"M  STY  1   1 SUP", "M  SAP   1  1   0   2 1 "}, false)),
            "SGroup attach atom index 0 out of range on line 11");
  EXPECT_EQ(message_of(groups_block({"M  STY  1   1 SUP", "M  SNC  1   1 257"})),
            "SGroup SNC value over 256: '257' on line 11");
  // The limit is inclusive: 256 is accepted and 257 is refused.
  EXPECT_EQ(message_of(groups_block({"M  STY  1   1 SUP", "M  SNC  1   1 256"})), "ok");
  EXPECT_EQ(message_of(groups_block({"M  STY  1   1 SUP", "M  SDS XYZ  1   1"})),
            "bad SDS line on line 11");
}

// A V2000 class line takes any text, on every kind of group: stored files
// name superatom classes outside the template list too.
TEST(SGroupLines, ClassesAreFreeText) {
  auto repeat = groups_block({"M  STY  1   1 SRU", "M  SCL   1  2 x"});
  ASSERT_TRUE(repeat) << repeat.error().message();
  // One blank after the group number is a separator; whatever follows belongs to the class, so the
  // second blank is kept.
  EXPECT_EQ(groups_of(repeat)[0].class_name, " 2 x");
  auto amino = groups_block({"M  STY  1   1 SUP", "M  SCL   1 AA"});
  ASSERT_TRUE(amino) << amino.error().message();
  EXPECT_EQ(groups_of(amino)[0].class_name, "AA");
  auto other = groups_block({"M  STY  1   1 SUP", "M  SCL   1 COOH"});
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_EQ(groups_of(other)[0].class_name, "COOH");
}

TEST(SGroupLines, DataFields) {
  const std::string long_value(250, 'x');
  auto parsed = groups_block({"M  STY  1   1 DAT", "M  SDT   1 note", "M  SCD   1 abc",
                              "M  SCD   1 def", "M  SCD   1 ghi", "M  SED   1 jkl",
                              "M  SED   1 " + long_value.substr(0, 69)});
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& values = groups_of(parsed)[0].data->values;
  ASSERT_EQ(values.size(), 2u);
  // Three SCD lines and the closing SED line join into one value. The next SED, with no SCD before
  // it, makes a second value of its own.
  EXPECT_EQ(values[0], "abcdefghijkl");
  EXPECT_EQ(values[1], long_value.substr(0, 69));

  const std::vector<std::string> four = {"M  STY  1   1 DAT", "M  SCD   1 a", "M  SCD   1 b",
                                         "M  SCD   1 c", "M  SCD   1 d", "M  SED   1 e"};
  EXPECT_EQ(message_of(groups_block(four)),
            "Found too many consecutive SCD lines, (#4 at line 14) for SGroup 1");
  EXPECT_EQ(message_of(groups_block(four, false)), "ok");

  // Values are cut to 200 bytes.
  std::vector<std::string> lines = {"M  STY  1   1 DAT"};
  for (int k = 0; k < 3; ++k) lines.push_back("M  SCD   1 " + long_value.substr(0, 69));
  // Four pieces of 69 characters make 276, enough to pass the cut.
  lines.push_back("M  SED   1 " + long_value.substr(0, 69));
  auto cut = groups_block(lines, false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(groups_of(cut)[0].data->values[0].size(), 200u);
}

TEST(SGroupLines, CrossingBondsAndAttachmentPoints) {
  // A data group reads no vector after the bond number.
  auto vectors = groups_block({"M  STY  1   1 DAT", "M  SAL   1  1   3", "M  SBL   1  1   2",
                               "M  SBV   1   2    9.0000    9.0000"});
  ASSERT_TRUE(vectors) << vectors.error().message();
  EXPECT_EQ(groups_of(vectors)[0].cstates[0].vector, (std::array<double, 3>{0, 0, 0}));
  // Bond 2 does cross the group boundary, but no SBL line listed it, so its vector is refused. The
  // message gives the zero-based index 1 for bond 2.
  EXPECT_EQ(message_of(groups_block({"M  STY  1   1 SUP", "M  SAL   1  1   3",
                                     "M  SBV   1   2    9.0000    9.0000"})),
            "Bond with index 1 is not an XBOND for current SubstanceGroup");
  // The vector of a bond that crosses when its line is read, but that atoms
  // listed after it draw inside the group: judged again at "M  END", where
  // the group is invalid (dropped when reading leniently).
  const std::vector<std::string> drawn_inside = {
      "M  STY  2   1 SUP   2 DAT", "M  SAL   1  1   3", "M  SBL   1  1   2",
      "M  SBV   1   2    0.5000    0.0000", "M  SAL   1  1   2", "M  SAL   2  1   1"};
  EXPECT_EQ(message_of(groups_block(drawn_inside)), "SGroup 1 is invalid");
  auto dropped = groups_block(drawn_inside, false);
  ASSERT_TRUE(dropped) << dropped.error().message();
  ASSERT_EQ(groups_of(dropped).size(), 1u);
  EXPECT_EQ(groups_of(dropped)[0].kind.code, model::SubstanceGroupKindCode::Data);
  std::vector<std::string> still_crossing = drawn_inside;
  // Replaces the second SAL line so that it adds atom 1 in place of atom 2. The group then holds
  // atoms 3 and 1, and bond 2 still has one end outside, so the vector stays valid.
  still_crossing[4] = "M  SAL   1  1   1";
  auto kept = groups_block(still_crossing);
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_EQ(groups_of(kept)[0].cstates.size(), 1u);

  auto no_leaving = groups_block({"M  STY  1   1 SUP", "M  SAL   1  1   3", "M  SAP   1  1   3   0 1 "});
  ASSERT_TRUE(no_leaving);
  // An explicit 0 means there is no leaving atom, which differs from the missing field in the next
  // case.
  EXPECT_FALSE(groups_of(no_leaving)[0].attach_points[0].leaving_atom);
  // A truncated entry in lenient mode: resolved at "M  END" through the one
  // crossing bond of the group.
  auto pending = groups_block(
      {"M  STY  1   1 SUP", "M  SAL   1  1   3", "M  SBL   1  1   2", "M  SAP   1  1   3"}, false);
  ASSERT_TRUE(pending) << pending.error().message();
  ASSERT_EQ(groups_of(pending)[0].attach_points.size(), 1u);
  // Bond 2 joins atoms 2 and 3, and atom 3 is in the group, so the leaving atom is atom 2 of the
  // file, id 1 in the model.
  EXPECT_EQ(groups_of(pending)[0].attach_points[0].leaving_atom, model::AtomId(1));
}

}  // namespace
}  // namespace tarvex::molfile::testing
