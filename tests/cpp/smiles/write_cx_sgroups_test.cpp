// The CX substance-group sections: data groups, polymer groups and their
// hierarchy, on their own and through the CX-SMILES writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/cx_write_sgroups.hpp"

namespace {

using tarvex::model::AtomId;
using tarvex::model::BondId;
using tarvex::model::PropertyText;
using tarvex::model::PropertyValue;
using tarvex::model::SubstanceGroup;
using tarvex::model::SubstanceGroupId;
using tarvex::model::SubstanceGroupKindCode;
namespace sm = tarvex::smiles;

// Callers pass ids equal to the group's index in substance_groups, which keeps PARENT values and
// error messages easy to match. Atoms are stored in the order given, unsorted.
SubstanceGroup sgroup(std::uint64_t id, SubstanceGroupKindCode code,
                      std::vector<std::uint64_t> atoms) {
  SubstanceGroup group;
  group.id = SubstanceGroupId(id);
  group.kind.code = code;
  for (const std::uint64_t a : atoms) group.atoms.push_back(AtomId(a));
  return group;
}

void set_text(SubstanceGroup& group, const char* key, const char* text) {
  ASSERT_TRUE(group.props.insert(key, PropertyValue::string(text)).has_value());
}

TEST(CxDataSgroups, FieldsInOrderWithEscapes) {
  auto topology = core_test::molecule("C C O", "0-1 1-2");
  auto data = sgroup(0, SubstanceGroupKindCode::Data, {2, 0});
  set_text(data, "FIELDNAME", "pKa");
  ASSERT_TRUE(data.props
                  .insert("DATAFIELDS",
                          PropertyValue::string_vector({PropertyText("4:5"), PropertyText("x")}))
                  .has_value());
  set_text(data, "FIELDTAG", "t");
  auto stored = sgroup(1, SubstanceGroupKindCode::Data, {});
  // This group has its fields in the data member instead of in properties, and no atoms. The atom
  // field is then dropped together with its colon, so the name directly follows SgD. The operator
  // "<" is written before "info", unlike the order in the struct.
  stored.data = tarvex::model::SGroupData{"name", "", "info", "", "", "", "<", {"v"}};
  topology.substance_groups = {data, stored, sgroup(2, SubstanceGroupKindCode::Superatom, {1})};
  // Source atoms 2 and 0 become positions 0 and 2. The colon inside "4:5" is escaped because bare
  // colons separate fields, while the comma between the two data values is a real separator. The
  // superatom group adds nothing.
  const std::vector<std::uint64_t> order{2, 1, 0};
  EXPECT_EQ(sm::write_cx_data_sgroups(topology, order).value(),
            "SgD:0,2:pKa:4&#58;5,x:::t:,SgD:name:v:<:info::");

  // A DATAFIELDS value of the wrong type fails the whole section instead of leaving out that one
  // group.
  topology.substance_groups[0].props.remove("DATAFIELDS");
  ASSERT_TRUE(
      topology.substance_groups[0].props.insert("DATAFIELDS", PropertyValue::int32(1)).has_value());
  EXPECT_EQ(sm::write_cx_data_sgroups(topology, order).error().message(),
            "CX property value has the wrong source type: Int");
}

TEST(CxPolymerSgroups, CodeAtomsLabelConnectivityAndCrossings) {
  auto topology = core_test::molecule("C C C C", "0-1 1-2 2-3");
  auto unit = sgroup(0, SubstanceGroupKindCode::StructuralRepeatUnit, {1, 2});
  set_text(unit, "CONNECT", "HT");
  unit.label = "n";
  // With a single head bond both crossing fields stay empty, even though the correspondence list
  // is filled.
  unit.head_crossing_bonds = {BondId(0)};
  unit.crossing_bond_correspondence = {BondId(0), BondId(2)};
  auto copolymer = sgroup(1, SubstanceGroupKindCode::Copolymer, {0, 1, 2, 3});
  copolymer.subtype = "RAN";
  copolymer.head_crossing_bonds = {BondId(0), BondId(2)};
  // The bond order is reversed, so source bonds 0 and 2 print as 2 and 0. The head list 0, 2
  // becomes "2,0", and the partner list 2, 0 becomes "0,2". RAN and HT are written in lower case.
  copolymer.crossing_bond_correspondence = {BondId(0), BondId(2), BondId(2), BondId(0)};
  topology.substance_groups = {unit, copolymer, sgroup(2, SubstanceGroupKindCode::Data, {0})};
  const std::vector<std::uint64_t> atoms{0, 1, 2, 3};
  const std::vector<std::uint64_t> bonds{2, 1, 0};
  EXPECT_EQ(sm::write_cx_polymer_sgroups(topology, atoms, bonds).value(),
            "Sg:n:1,2:n:ht:::,Sg:ran:0,1,2,3::hh:2,0:0,2:");

  // Bond 0 is not among the written bonds, so it has no position to print. The error names group
  // 1, not group 0, because the repeat unit's crossing bonds are not written and so not looked up.
  const std::vector<std::uint64_t> short_bonds{1};
  EXPECT_EQ(sm::write_cx_polymer_sgroups(topology, atoms, short_bonds).error().message(),
            "SGroup 1 crossing bond 0 cannot index the CX bond order");
}

TEST(CxSgroupHierarchy, NumbersWrittenGroupsOnly) {
  auto topology = core_test::molecule("C C");
  auto polymer = sgroup(0, SubstanceGroupKindCode::StructuralRepeatUnit, {0});
  auto child = sgroup(1, SubstanceGroupKindCode::Data, {1});
  set_text(child, "PARENT", "0");
  auto other = sgroup(2, SubstanceGroupKindCode::Data, {0});
  set_text(other, "PARENT", "0");
  // Numbers follow the order in which groups are written, data groups before polymers, not their
  // place in this vector: the two data groups become 0 and 1 and the polymer 2. The entry is the
  // parent, then its children joined by a dot.
  topology.substance_groups = {polymer, child, other};
  EXPECT_EQ(sm::write_cx_sgroup_hierarchy(topology, true, true).value(), "SgH:2:0.1");
  // Leaving out one kind of group breaks both parent links, so no hierarchy is written.
  EXPECT_EQ(sm::write_cx_sgroup_hierarchy(topology, true, false).value(), "");
  topology.substance_groups[1].props.remove("PARENT");
  // One unreadable parent fails the section although the other data group still has a valid link.
  set_text(topology.substance_groups[1], "PARENT", "x");
  EXPECT_TRUE(sm::write_cx_sgroup_hierarchy(topology, true, true)
                  .error()
                  .message()
                  .starts_with("source unsigned property read failed: "));
}

TEST(WriteCxSmiles, SgroupSectionsCloseTheBlock) {
  auto topology = core_test::molecule("C^1 C", "0-1");
  auto data = sgroup(0, SubstanceGroupKindCode::Data, {1});
  set_text(data, "FIELDNAME", "f");
  topology.substance_groups = {data, sgroup(1, SubstanceGroupKindCode::Superatom, {0})};
  sm::CxSmilesWriteParams params;
  params.smiles.canonical = false;
  const auto written = sm::write_cx_smiles(topology, {}, {}, nullptr, params);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  // Comparing the end alone leaves the SMILES text free. The fields after the name "f" are empty
  // but keep their colons.
  EXPECT_TRUE(written->ends_with(" |^1:0,SgD:1:f:::::|")) << *written;
  // Neither group is a polymer, so this mask selects nothing and the block must vanish, bars
  // included.
  params.fields = sm::CxSmilesFields::POLYMER;
  const auto polymer_only = sm::write_cx_smiles(topology, {}, {}, nullptr, params);
  ASSERT_TRUE(polymer_only.has_value());
  EXPECT_EQ(polymer_only->find('|'), std::string::npos) << *polymer_only;
}

}  // namespace
