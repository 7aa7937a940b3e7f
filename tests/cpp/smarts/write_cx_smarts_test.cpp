// The CX block of CX-SMARTS: each item kind from a graph and output orders.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {
namespace {

// A text that fails to parse is recorded as a failure and yields an empty graph, so the calling
// test runs on. ASSERT would not compile here, since it returns without a value.
model::QueryGraph parse_ok(std::string_view text) {
  auto graph = parse_smarts_query(text);
  EXPECT_TRUE(graph.has_value()) << text << ": " << (graph ? "" : graph.error().message());
  return graph ? std::move(*graph) : model::QueryGraph{};
}

// Entry p of an order is the stored index of the atom or bond written at position p, so counting
// up from 0 makes positions equal stored indices.
std::vector<std::uint64_t> identity(std::size_t count) {
  std::vector<std::uint64_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

// The block of a graph written in stored order.
std::string block(model::QueryGraph graph, std::uint32_t fields = kCxAllFields) {
  const auto atoms = identity(graph.atoms.size());
  const auto bonds = identity(graph.bonds.size());
  auto text = write_query_graph_cxsmarts(graph, atoms, bonds, fields);
  // A failed write comes back as text starting with "error: ", so one string comparison covers
  // both outcomes and a failure cannot pass for an empty block.
  return text ? *text : "error: " + text.error().message();
}

std::string block_in_order(model::QueryGraph graph, std::vector<std::uint64_t> atoms,
                           std::vector<std::uint64_t> bonds, std::uint32_t fields = kCxAllFields) {
  auto text = write_query_graph_cxsmarts(graph, atoms, bonds, fields);
  return text ? *text : "error: " + text.error().message();
}

// Removing the key first turns the insert into a replacement, whatever the parse left there. On
// failure the assertion ends just this helper; the calling test goes on.
void set_prop(model::PropertyStore& store, std::string_view key, model::PropertyValue value) {
  store.remove(key);
  ASSERT_TRUE(store.insert(model::PropertyText(std::string(key)), std::move(value)));
}

// The comma depends on what the text already holds: none after a lone opening bar, one after an
// earlier item. An empty item adds nothing, not even a comma.
TEST(CxSmartsWriter, AppendingItems) {
  std::string text = "|";
  append_cx_item("c:1", text);
  EXPECT_EQ(text, "|c:1");
  text = "|wU:0.1";
  append_cx_item("c:1", text);
  EXPECT_EQ(text, "|wU:0.1,c:1");
  append_cx_item("", text);
  EXPECT_EQ(text, "|wU:0.1,c:1");
  text = "|";
  append_cx_item("", text);
  EXPECT_EQ(text, "|");
}

TEST(CxSmartsWriter, NoItemGivesNoBlock) {
  EXPECT_EQ(block(parse_ok("CCO")), "");
  EXPECT_EQ(block(model::QueryGraph{}), "");
  auto written = write_cx_smarts(parse_ok("[#6]-[#8]"));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, "[#6]-[#8]");
}

// In the reordered case stored bond 1 is written first, from stored atom 2, now at position 0,
// giving 0.0. Stored bond 0 comes second, from atom 0 at position 2, giving 2.1. The entries
// follow the output order, so the text equals that of the stored order.
TEST(CxSmartsWriter, BondListsUseOutputPositions) {
  // Dative bonds: the position of the bond's begin atom, then of the bond.
  EXPECT_EQ(block(parse_ok("C->N.C->N")), "|C:0.0,2.1|");
  model::QueryGraph two = parse_ok("CC->N.CC->N");
  EXPECT_EQ(block(two), "|C:1.1,4.3|");
  // Written in another order, the positions follow the output.
  EXPECT_EQ(block_in_order(parse_ok("C->N.C->N"), {2, 3, 0, 1}, {1, 0}), "|C:0.0,2.1|");
  // Zero-order bonds.
  model::QueryGraph zero = parse_ok("C-C-C-C");
  zero.bonds[0].bond.order = model::BondOrder::Zero;
  zero.bonds[2].bond.order = model::BondOrder::Zero;
  EXPECT_EQ(block(zero), "|Z:0,2|");
  EXPECT_EQ(block(zero, kCxAllFields & ~kCxZeroBonds), "");
  // Hydrogen bonds alone.
  model::QueryGraph hydrogen = parse_ok("O-O");
  hydrogen.bonds[0].bond.order = model::BondOrder::Hydrogen;
  EXPECT_EQ(block(hydrogen), "|H:0.0|");
}

// Bonds are grouped by kind before position, which is why the last case lists t:13 ahead of ctu:8.
TEST(CxSmartsWriter, RingDoubleBondConfigurations) {
  // Only rings of eight or more members carry the item.
  EXPECT_EQ(block(parse_ok("C1=CCCCCCCCC1 |c:0|")), "|c:0|");
  EXPECT_EQ(block(parse_ok("C1=CCCCCCCCC1 |t:0|")), "|t:0|");
  EXPECT_EQ(block(parse_ok("C1=CCCCCCCCC1 |ctu:0|")), "|ctu:0|");
  EXPECT_EQ(block(parse_ok("C1=CCCCCC1 |c:0|")), "");
  EXPECT_EQ(block(parse_ok("C1=CCCCCCCCC1 |c:0|"), kCxAllFields & ~kCxBondConfiguration), "");
  // Three lists in the order cis, trans, unknown.
  EXPECT_EQ(block(parse_ok("C1=CCCCCCCC=CCCCC=CCCCCCCC=CCCCC1 |c:0,t:13,ctu:8|")),
            "|c:0,t:13,ctu:8|");
}

TEST(CxSmartsWriter, RadicalsGroupByCount) {
  model::QueryGraph graph = parse_ok("CCCCCC");
  graph.atoms[0].body.radical_electrons = 1;
  graph.atoms[2].body.radical_electrons = 2;
  graph.atoms[5].body.radical_electrons = 3;
  // The number after ^ is not simply the electron count: one, two and three electrons come out as
  // ^1, ^2 and ^5.
  EXPECT_EQ(block(graph), "|^1:0,^2:2,^5:5|");
  // A count above three is written as one, with a warning.
  model::QueryGraph four = parse_ok("CC");
  four.atoms[0].body.radical_electrons = 1;
  // Four electrons fall back to the ^1 list, so this atom joins atom 0 there. The capture has to
  // start before the write, and counting newlines checks that exactly one warning line was
  // printed.
  four.atoms[1].body.radical_electrons = 4;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(block(four), "|^1:0,1|");
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
  EXPECT_EQ(block(four, kCxAllFields & ~kCxRadicals), "");
}

TEST(CxSmartsWriter, LabelsAndAtomProperties) {
  model::QueryGraph labelled = parse_ok("CC");
  set_prop(labelled.atoms[1].body.props, "atomLabel", model::property_value_from_str("R1"));
  // The label item holds one slot per atom, split by semicolons. Atom 0 has no label, so the slot
  // before the semicolon is empty.
  EXPECT_EQ(block(labelled), "|$;R1$|");
  // An empty label text writes no label item.
  model::QueryGraph empty = parse_ok("CC");
  set_prop(empty.atoms[1].body.props, "atomLabel", model::property_value_from_str(""));
  EXPECT_EQ(block(empty), "");

  model::QueryGraph dummy = parse_ok("*C");
  set_prop(dummy.atoms[0].body.props, "dummyLabel", model::property_value_from_str("Pol"));
  // This property and the two below share the label slots instead of going out as atomProp
  // entries: Pol and AH gain the suffix _p, and attachment 2 becomes _AP2.
  EXPECT_EQ(block(dummy), "|$Pol_p;$|");
  model::QueryGraph attachment = parse_ok("*C");
  set_prop(attachment.atoms[0].body.props, "_fromAttchpt", model::PropertyValue::int32(2));
  EXPECT_EQ(block(attachment), "|$_AP2;$|");
  model::QueryGraph generic = parse_ok("CC");
  set_prop(generic.atoms[0].body.props, "_QueryAtomGenericLabel",
           model::property_value_from_str("AH"));
  EXPECT_EQ(block(generic), "|$AH_p;$|");
  // A plain R label stays an atom property.
  model::QueryGraph r_label = parse_ok("*C");
  set_prop(r_label.atoms[0].body.props, "dummyLabel", model::property_value_from_str("R"));
  EXPECT_EQ(block(r_label), "|atomProp:0.dummyLabel.R|");

  // Property values escape the block's separators.
  model::QueryGraph escaped = parse_ok("CC");
  set_prop(escaped.atoms[0].body.props, "name", model::property_value_from_str("a,b"));
  EXPECT_EQ(block(escaped), "|atomProp:0.name.a&#44;b|");
  // Private keys, computed keys and atom maps are not written.
  model::QueryGraph hidden = parse_ok("[C:3]C");
  set_prop(hidden.atoms[1].body.props, "_private", model::property_value_from_str("x"));
  EXPECT_EQ(block(hidden), "");
  EXPECT_EQ(block(escaped, kCxAllFields & ~kCxAtomProps), "");
}

TEST(CxSmartsWriter, StereoGroupsAreRenumbered) {
  EXPECT_EQ(block(parse_ok("C[C@H](O)CC")), "");
  model::QueryGraph ors = parse_ok("C[C@H](F)C[C@H](F)C");
  auto first = model::new_stereo_group(model::StereoGroupKind::Or, {model::AtomId(1)}, {});
  auto second = model::new_stereo_group(model::StereoGroupKind::Or, {model::AtomId(4)}, {});
  ASSERT_TRUE(first && second);
  // Both groups ask for number 2 and just one gets it: the group over atom 1 becomes o2 and the
  // one over atom 4 becomes o1, although the latter is stored first.
  first->write_id = 2;
  second->write_id = 2;
  ors.stereo_groups = {*second, *first};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(block(ors), "|o2:1,o1:4|");
  ::testing::internal::GetCapturedStderr();

  model::QueryGraph ands = parse_ok("C[C@H](F)[C@H](F)C");
  auto low = model::new_stereo_group(model::StereoGroupKind::And, {model::AtomId(1)}, {});
  auto high = model::new_stereo_group(model::StereoGroupKind::And, {model::AtomId(3)}, {});
  ASSERT_TRUE(low && high);
  // The group with number 1 keeps it, and the group with 0 receives 2. The latter is still written
  // first, although its atom lands at the later position 3, so the items are sorted neither by
  // position nor by number.
  low->write_id = 0;
  high->write_id = 1;
  ands.stereo_groups = {*low, *high};
  // Atom 1 is written at position 3, atom 3 at position 2.
  EXPECT_EQ(block_in_order(ands, {0, 4, 3, 1, 2, 5}, identity(ands.bonds.size())), "|&2:3,&1:2|");

  // Positions ascend whatever the group's own atom order; empty groups go.
  model::QueryGraph both = parse_ok("C[C@H](F)[C@H](F)C");
  auto absolute =
      model::new_stereo_group(model::StereoGroupKind::Absolute, {model::AtomId(3), model::AtomId(1)}, {});
  auto nothing = model::new_stereo_group(model::StereoGroupKind::Or, {}, {});
  ASSERT_TRUE(absolute && nothing);
  both.stereo_groups = {*nothing, *absolute};
  EXPECT_EQ(block(both), "|a:1,3|");
  both.stereo_groups = {*nothing};
  EXPECT_EQ(block(both), "");
}

TEST(CxSmartsWriter, LinkNodesAreCheckedAndWritten) {
  // The property lists nodes separated by bars, each with a least and a greatest repeat, a bond
  // count, and atom pairs counted from 1. "1 3 2 2 3 2 7" thus means 1 to 3 repeats of atom 1
  // between atoms 2 and 6, written as 1:1.3.2.6.
  auto with_nodes = [](std::string_view text) {
    // Atom 1 has three neighbours (0, 2 and 6), atom 3 two.
    model::QueryGraph graph = parse_ok("CC1CCCCC1");
    set_prop(graph.props, "_molLinkNodes", model::property_value_from_str(text));
    return graph;
  };
  EXPECT_EQ(block(parse_ok("CCC")), "");
  EXPECT_EQ(block(with_nodes("|")), "");
  ::testing::internal::CaptureStderr();
  // The second node's range runs from 2 down to 1, so it is dropped with a warning that quotes it,
  // while the first is still written.
  EXPECT_EQ(block(with_nodes("1 3 2 2 3 2 7|2 1 2 2 3 2 7")), "|LN:1:1.3.2.6|");
  std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("2 1 2 2 3 2 7"), std::string::npos) << warnings;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(block(with_nodes("1 3 3 2 3 2 7 2 9")), "");
  warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("only link nodes with 2 bonds are currently supported"), std::string::npos)
      << warnings;
  // These fail, in turn, because the two pairs start at different atoms (2 and 4), because a field
  // is not a number, and because the last pair lacks its second atom.
  for (const std::string_view bad : {"1 3 2 2 3 4 7", "1 x 2 2 3 2 7", "1 3 2 2 3 2"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(block(with_nodes(bad)), "") << bad;
    warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find(std::string(bad)), std::string::npos) << bad << ": " << warnings;
  }
  // Outer atoms are written where they settle a choice: atom 1 has three neighbours and needs 2.6,
  // while atom 3 has just two, so 3:1.2 is enough.
  EXPECT_EQ(block(with_nodes("1 3 2 2 3 2 7|1 2 2 4 3 4 5")), "|LN:1:1.3.2.6,3:1.2|");
  // An outer atom not bonded to the link atom.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(block(with_nodes("1 3 2 4 3 4 7")), "");
  warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("bond not found between atoms in LINKNODE '1 3 2 4 3 4 7'"),
            std::string::npos)
      << warnings;
  // An outer atom beyond the graph fails.
  const std::string out = block(with_nodes("1 3 2 2 10 2 7"));
  // Number 10 becomes index 9, past the seven atoms. Here the whole write fails instead of
  // dropping the node with a warning, and rfind from position 0 checks that the text starts with
  // the prefix.
  EXPECT_NE(out.find("link-node atom index 9 is out of range for 7 atoms"), std::string::npos) << out;
  EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
}

TEST(CxSmartsWriter, SubstanceGroupsUsePositions) {
  EXPECT_EQ(block(parse_ok("CCCC |SgD:0,1:name:5::::|")), "|SgD:0,1:name:5::::|");
  // With atom 2 written first, a group over atom 2 is at position 0.
  EXPECT_EQ(block_in_order(parse_ok("CCC |SgD:2:name:5::::|"), {2, 0, 1}, {1, 0}),
            "|SgD:0:name:5::::|");
  EXPECT_EQ(block(parse_ok("CCCC |Sg:n:1,2:n:ht:::|")), "|Sg:n:1,2:n:ht:::|");
  // A data group and a repeat unit under it: numbers, then the hierarchy.
  EXPECT_EQ(block(parse_ok("CCCC |SgD:0:name:5::::,Sg:n:1,2:n:ht:::,SgH:0:1|")),
            "|SgD:0:name:5::::,Sg:n:1,2:n:ht:::,SgH:0:1|");
  EXPECT_EQ(block(parse_ok("CCCC |SgD:0:name:5::::|"), kCxAllFields & ~kCxSGroups), "");
}

TEST(CxSmartsWriter, CoordinatesComeFirst) {
  const model::QueryGraph graph = parse_ok("CC |(0,0,;1.5,0,),$A;$|");
  EXPECT_EQ(block(graph), "|(0,0,;1.5,0,),$A;$|");
  EXPECT_EQ(block(graph, kCxAllButCoords), "|$A;$|");
  // The graph no longer holds the writer's counter afterwards.
  model::QueryGraph groups = parse_ok("CCCC |SgD:0,1:name:5::::|");
  EXPECT_EQ(block(groups), "|SgD:0,1:name:5::::|");
  const auto atoms = identity(4);
  const auto bonds = identity(3);
  // The block helper takes its graph by value, so a leftover property would sit on its copy and go
  // unseen. The direct call lets the checks below look at the very graph the writer was given.
  ASSERT_TRUE(write_query_graph_cxsmarts(groups, atoms, bonds, kCxAllFields).has_value());
  EXPECT_FALSE(groups.props.contains("_cxsmilesOutputIndex"));
  for (const auto& group : groups.substance_groups) {
    EXPECT_FALSE(group.props.contains("_cxsmilesOutputIndex"));
  }
}

}  // namespace
}  // namespace tarvex::smarts
