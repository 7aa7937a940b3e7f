// The CX stereo-group and link-node sections, on their own and through the
// CX-SMILES writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/cx_write_stereo.hpp"

namespace {

using tarvex::model::AtomId;
using tarvex::model::ChiralTag;
using tarvex::model::PropertyStore;
using tarvex::model::PropertyValue;
using tarvex::model::StereoGroup;
using tarvex::model::StereoGroupKind;
using tarvex::model::TopologyBlock;
namespace sm = tarvex::smiles;

// Builds small molecules by hand and compares the text written for their stereo groups and link
// nodes with exact strings. The direct tests pass the section writers an output order, which turns
// atom indices into the numbers written, and read warnings from captured stderr. The last tests go
// through write_cx_smiles, where the section also depends on the centre's chiral tag and on the
// isomeric setting. A result is a value or an error, so the error paths are compared by message.
StereoGroup group(StereoGroupKind kind, std::vector<std::uint64_t> atoms,
                  std::uint32_t write_id = 0) {
  StereoGroup made;
  made.kind = kind;
  made.write_id = write_id;
  for (const std::uint64_t a : atoms) made.atoms.push_back(AtomId(a));
  return made;
}

TEST(CxStereoGroups, SortedLabelledAndNumbered) {
  auto topology = core_test::molecule("C C C C C C C C");
  // Groups and atoms are given out of order on purpose. The text sorts the kinds as absolute, or,
  // and, and sorts 5, 3 into 3,5. Numbering runs separately for each kind, so both "o1" and "&1"
  // appear.
  topology.stereo_groups = {group(StereoGroupKind::And, {7}), group(StereoGroupKind::Or, {5, 3}),
                            group(StereoGroupKind::Absolute, {1})};
  const std::vector<std::uint64_t> order{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(sm::write_cx_stereo_groups(topology, order, nullptr).value(), "a:1,o1:3,5,&1:7");

  // Positions follow the output order; atoms left out of the output vanish.
  const std::vector<std::uint64_t> partial{5, 3, 7};
  // Atom 5 is now at position 0, atom 3 at 1 and atom 7 at 2. Atom 1 is not written, which empties
  // the absolute group, so its "a:" entry goes too.
  EXPECT_EQ(sm::write_cx_stereo_groups(topology, partial, nullptr).value(), "o1:0,1,&1:2");
  EXPECT_EQ(
      sm::write_cx_stereo_groups(core_test::molecule("C"), std::vector<std::uint64_t>{0}, nullptr)
          .value(),
      "");
}

TEST(CxStereoGroups, ReusedIdWarnsAndIsReassigned) {
  auto topology = core_test::molecule("C C C C");
  // Or and And ids are counted apart, so the And group keeps 2 without a clash. The two Or groups
  // are sorted by atom first: the one on atom 0 keeps 2, and the one on atom 2 gets the free id 1.
  topology.stereo_groups = {group(StereoGroupKind::Or, {2}, 2), group(StereoGroupKind::Or, {0}, 2),
                            group(StereoGroupKind::And, {3}, 2)};
  const std::vector<std::uint64_t> order{0, 1, 2, 3};
  // The capture has to start before the write and end right after it, or the warning would miss
  // the string compared below.
  testing::internal::CaptureStderr();
  const auto written = sm::write_cx_stereo_groups(topology, order, nullptr);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written.value(), "o2:0,o1:2,&2:3");
  EXPECT_EQ(warnings, "StereoGroup ID 2 is used by more than one group, and will be reassined\n");
}

TEST(CxStereoGroups, IdsSkipThoseInUse) {
  std::vector<sm::CxStereoGroupRecord> records = {
      {StereoGroupKind::Absolute, 0, {0}},
      {StereoGroupKind::Or, 0, {1}},
      {StereoGroupKind::Or, 0, {2}},
      {StereoGroupKind::Or, 2, {3}},
  };
  // Ids are filled in place. The last record already holds Or id 2, so the two unnumbered Or
  // records get 1 and 3. The absolute record stays at 0, as its label carries no number.
  sm::assign_cx_stereo_group_ids(records);
  EXPECT_EQ(records[0].write_id, 0u);
  EXPECT_EQ(records[1].write_id, 1u);
  EXPECT_EQ(records[2].write_id, 3u);
  EXPECT_EQ(records[3].write_id, 2u);
}

// Stores the text as the molecule property the section is read from. A failure comes back as
// "error: " and its message, so one string comparison covers both outcomes.
std::string link_nodes(const TopologyBlock& topology, const char* text,
                       std::vector<std::uint64_t> order, std::string* warnings = nullptr) {
  PropertyStore props;
  EXPECT_TRUE(props.insert("_molLinkNodes", PropertyValue::string(text)).has_value());
  testing::internal::CaptureStderr();
  const auto written = sm::write_cx_link_nodes(topology, props, order);
  // Read before the error check, so the capture is closed even when the write fails.
  const std::string printed = testing::internal::GetCapturedStderr();
  if (warnings != nullptr) *warnings = printed;
  if (!written) return "error: " + written.error().message();
  return *written;
}

TEST(CxLinkNodes, EntriesWithOuterAtomsOnlyWhenBranched) {
  const auto chain = core_test::molecule("C C C", "0-1 1-2");
  // The entry gives the repeat range 1 to 3, a bond count of 2, then the atom pairs 2-1 and 2-3
  // counted from 1. The shared atom 2 is index 1 in the output, hence "1:1.3".
  EXPECT_EQ(link_nodes(chain, "1 3 2 2 1 2 3", {0, 1, 2}), "LN:1:1.3");
  EXPECT_EQ(link_nodes(chain, "1 3 2 2 1 2 3", {2, 1, 0}), "LN:1:1.3");
  const auto branched = core_test::molecule("C C C C", "0-1 1-2 1-3");
  // Atom 1 has three neighbours here, so the two that bound the link must be named. In the
  // reversed order atom 1 becomes 2, and the outer atoms 0 and 2 become 3 and 1.
  EXPECT_EQ(link_nodes(branched, "1 4 2 2 1 2 3", {3, 2, 1, 0}), "LN:2:1.4.3.1");
  EXPECT_EQ(sm::write_cx_link_nodes(chain, PropertyStore{}, std::vector<std::uint64_t>{0}).value(),
            "");
}

TEST(CxLinkNodes, UnusableEntriesAreSkippedWithAWarning) {
  const auto chain = core_test::molecule("C C C", "0-1 1-2");
  // The entries fail for different reasons. In the last one both pairs start at atom 1, but the
  // chain has no bond between its two end atoms, the pair 1-3.
  const struct {
    const char* entry;
    const char* warning;
  } cases[] = {
      {"1 x 2 2 1 2 3", "Cannot convert values in LINKNODE '1 x 2 2 1 2 3' to unsigned ints"},
      {"1 3 2 2", "not enough values in LINKNODE '1 3 2 2'"},
      {"1 3 2 2 1 2", "not enough values in LINKNODE '1 3 2 2 1 2'"},
      {"4 3 2 2 1 2 3", "bad counts in LINKNODE '4 3 2 2 1 2 3'"},
      {"1 3 1 2 1", "only link nodes with 2 bonds are currently supported"},
      {"1 3 2 2 1 3 2", "bonds don't start at the same atom for LINKNODE '1 3 2 2 1 3 2'"},
      {"1 3 2 2 1 2 9", "atom index 9 cannot be found in molecule for LINKNODE '1 3 2 2 1 2 9'"},
      {"1 3 2 1 3 1 2", "bond not found between atoms in LINKNODE '1 3 2 1 3 1 2'"},
  };
  for (const auto& c : cases) {
    std::string warnings;
    // A valid entry follows each bad one, so "LN:1:2.5" shows that skipping an entry does not end
    // the reading.
    const std::string text = std::string(c.entry) + "|2 5 2 2 1 2 3";
    EXPECT_EQ(link_nodes(chain, text.c_str(), {0, 1, 2}, &warnings), "LN:1:2.5") << c.entry;
    EXPECT_EQ(warnings, std::string(c.warning) + "\n");
  }
}

TEST(CxLinkNodes, LinkAtomOutsideTheOutput) {
  const auto chain = core_test::molecule("C C C", "0-1 1-2");
  // Unlike a bad entry, an order that does not fit is an error and gives no text.
  EXPECT_EQ(link_nodes(chain, "1 3 2 2 1 2 3", {0, 2}),
            "error: CX link-node order index 1 is outside 2 entries");
  // This order is also too short for index 1, yet the error names atom 5: the atoms in the order
  // are checked first.
  EXPECT_EQ(link_nodes(chain, "1 3 2 2 1 2 3", {0, 5}),
            "error: CX link-node atom 5 is outside 3 source atoms");
}

TEST(WriteCxSmiles, StereoGroupSectionFollowsIsomericFlag) {
  auto rows = core_test::rows("C C N O F", "0-1 1-2 1-3 1-4");
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCw;
  auto topology = core_test::topology(rows);
  topology.stereo_groups = {group(StereoGroupKind::Or, {1})};
  sm::CxSmilesWriteParams params;
  // Keeps the input atom order, so the centre is still atom 1 in "o1:1".
  params.smiles.canonical = false;
  const auto with = sm::write_cx_smiles(topology, {}, {}, nullptr, params);
  ASSERT_TRUE(with.has_value()) << with.error().message();
  EXPECT_TRUE(with->ends_with(" |o1:1|")) << *with;
  params.smiles.isomeric_smiles = false;
  const auto without = sm::write_cx_smiles(topology, {}, {}, nullptr, params);
  ASSERT_TRUE(without.has_value()) << without.error().message();
  EXPECT_EQ(without->find('|'), std::string::npos) << *without;
}

TEST(WriteCxSmiles, UnspecifiedCentresLeaveTheirGroups) {
  // The same graph as above but with no chiral tag. Its only group loses its only atom, so not
  // even the bars are written.
  auto topology = core_test::molecule("C C N O F", "0-1 1-2 1-3 1-4");
  topology.stereo_groups = {group(StereoGroupKind::And, {1})};
  sm::CxSmilesWriteParams params;
  params.smiles.canonical = false;
  const auto written = sm::write_cx_smiles(topology, {}, {}, nullptr, params);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(written->find('|'), std::string::npos) << *written;
}

}  // namespace
