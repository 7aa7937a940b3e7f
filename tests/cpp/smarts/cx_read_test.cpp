// The CX block reader: records, progress events, errors and stop positions.
#include <gtest/gtest.h>

#include <string>

#include "smiles/cx_read.hpp"

namespace tarvex::smiles {
namespace {

// Reads CX blocks from bare text, with no molecule or graph behind them, and checks the records in
// the order they were written, the progress events, the error texts and the byte positions. A
// record is a variant: std::get picks the expected type and throws when the reader made another,
// which fails the test. The second argument limits the atoms that are read, and std::nullopt sets
// no limit.
std::string error_text(const CxExtensions& cx) { return cx.error ? cx.error->display() : ""; }

TEST(CxReader, BlockFrame) {
  const CxExtensions empty = parse_cx_extensions("||tail", std::nullopt);
  EXPECT_TRUE(empty.complete);
  // The stop position is the byte after the closing bar, so a caller can go on from there with the
  // text that follows.
  EXPECT_EQ(empty.stop_position, 2u);
  EXPECT_TRUE(empty.records.empty());
  EXPECT_EQ(error_text(parse_cx_extensions("x|", std::nullopt)),
            "CXSMILES extension does not start with | at byte 0");
  EXPECT_EQ(error_text(parse_cx_extensions("|", std::nullopt)),
            "failure parsing CXSMILES extensions at byte 1");
  // The coordinates are whole but the closing bar is missing, so the error stands at the end of
  // the text, byte 8.
  EXPECT_EQ(error_text(parse_cx_extensions("|(1,2,3)", std::nullopt)),
            "failure parsing CXSMILES extensions at byte 8");
}

TEST(CxReader, CoordinatesAndUnknownSeparators) {
  const CxExtensions cx = parse_cx_extensions("|(1,2,3),$a$|", std::nullopt);
  ASSERT_TRUE(cx.complete);
  // The comma between two items is kept as an unknown record of its own, so the labels are record
  // 2, not 1.
  ASSERT_EQ(cx.records.size(), 3u);
  const auto& coords = std::get<CxCoordinatesRecord>(cx.records[0]);
  EXPECT_TRUE(coords.is_3d);
  ASSERT_EQ(coords.points.size(), 1u);
  EXPECT_EQ(coords.points[0].z, 3.0);
  EXPECT_EQ(std::get<CxUnknownRecord>(cx.records[1]).text, ",");
  EXPECT_EQ(std::get<CxAtomLabelsRecord>(cx.records[2]).labels[0], std::optional<std::string>("a"));

  // What counts is the value of z, not whether a third field is written: an empty z and 0.0005 are
  // flat, 0.002 is not.
  EXPECT_FALSE(std::get<CxCoordinatesRecord>(parse_cx_extensions("|(1,2,)|", std::nullopt).records[0]).is_3d);
  EXPECT_FALSE(std::get<CxCoordinatesRecord>(parse_cx_extensions("|(0,0,0.0005)|", std::nullopt).records[0]).is_3d);
  EXPECT_TRUE(std::get<CxCoordinatesRecord>(parse_cx_extensions("|(0,0,0.002)|", std::nullopt).records[0]).is_3d);
  const auto none = std::get<CxCoordinatesRecord>(parse_cx_extensions("|()|", std::nullopt).records[0]);
  EXPECT_TRUE(none.points.empty());
  EXPECT_FALSE(none.is_3d);
  const auto windowed =
      std::get<CxCoordinatesRecord>(parse_cx_extensions("|(1,1,5;2,2,0;3,3,9)|", CxAtomWindow{0, 2}).records[0]);
  // A point outside the window keeps its place in the list but is marked as not present, so index
  // and atom still match. The z of 5 on the first point, inside the window, is enough for is_3d.
  ASSERT_EQ(windowed.points.size(), 3u);
  EXPECT_FALSE(windowed.points[2].present);
  EXPECT_TRUE(windowed.is_3d);
}

TEST(CxReader, LabelsAndCharacterCodes) {
  const CxExtensions cx = parse_cx_extensions("|$;;X$|", std::nullopt);
  const auto& labels = std::get<CxAtomLabelsRecord>(cx.records[0]).labels;
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_FALSE(labels[0].has_value());
  EXPECT_EQ(labels[2], std::optional<std::string>("X"));
  // Empty slots raise no item event: of three slots only the filled one does, and it carries its
  // slot index, 2.
  std::size_t items = 0;
  for (const CxProgressEvent& event : cx.progress) {
    if (event.status == CxProgressStatus::Item) {
      ++items;
      EXPECT_EQ(event.item, std::optional<std::uint64_t>(2));
    }
  }
  EXPECT_EQ(items, 1u);
  // Code 36 is the dollar sign, which would end the label list if written plainly. A code without
  // digits adds nothing to the label.
  EXPECT_EQ(std::get<CxAtomLabelsRecord>(parse_cx_extensions("|$a&#36;b$|", std::nullopt).records[0]).labels[0],
            std::optional<std::string>("a$b"));
  EXPECT_EQ(std::get<CxAtomLabelsRecord>(parse_cx_extensions("|$a&#;b$|", std::nullopt).records[0]).labels[0],
            std::optional<std::string>("ab"));
  // The position is that of the "&" that opens the unfinished code, not the end of the text.
  EXPECT_EQ(error_text(parse_cx_extensions("|$a&#12", std::nullopt)),
            "failure parsing CXSMILES extensions: quoted block not terminated with ';' at byte 3");
  EXPECT_EQ(std::get<CxAtomValuesRecord>(parse_cx_extensions("|$_AV:;1$|", std::nullopt).records[0]).values[1],
            std::optional<std::string>("1"));
}

TEST(CxReader, StereoGroupsAndDiagnostics) {
  // An atom may not come twice within one group entry. The diagnostic is a separate line, with its
  // own line feed, beside the error. The same atom in two different groups is accepted by the
  // reader, as the "&1" and "o1" case shows.
  const CxExtensions repeated = parse_cx_extensions("|&1:1,2,1|", std::nullopt);
  EXPECT_FALSE(repeated.complete);
  EXPECT_EQ(repeated.duplicate_stereo_atom, std::optional<std::uint32_t>(1));
  const std::string repeat_line = "Atom 1 appears more than once in stereo group specification!\n";
  EXPECT_EQ(repeated.diagnostic, std::optional<std::string>(repeat_line));
  EXPECT_TRUE(parse_cx_extensions("|&1:1,2,o1:1|", std::nullopt).complete);
  // Unlike "&" and "o", the "a" group takes no number, so a colon is expected right after the
  // letter, at byte 2.
  EXPECT_EQ(error_text(parse_cx_extensions("|a1:2|", std::nullopt)),
            "expected ':', found CX syntax mismatch at byte 2");
  const CxExtensions rb = parse_cx_extensions("|rb:0:1|", std::nullopt);
  EXPECT_EQ(rb.diagnostic, std::optional<std::string>("unrecognized rb value: 1\n"));
  EXPECT_EQ(rb.error->message, "unrecognized CX ring-bond count");
  const auto counts = std::get<CxRingBondCountsRecord>(parse_cx_extensions("|rb:0:4,1:*|", std::nullopt).records[0]);
  // The entry holds a code, not the count itself: 4 is stored as 1 and "*" as 2, while a count of
  // 1 is refused.
  EXPECT_EQ(counts.entries[0].code, 1);
  EXPECT_EQ(counts.entries[1].code, 2);
}

TEST(CxReader, LinkNodesAndSubstanceGroups) {
  const auto link = std::get<CxLinkNodesRecord>(parse_cx_extensions("|LN:1:1.3.0x2|", std::nullopt).records[0]);
  ASSERT_EQ(link.entries.size(), 1u);
  // The "x" is read as a separator, not as part of a hexadecimal number: "0x2" gives the outer
  // atoms 0 and 2.
  EXPECT_TRUE(link.entries[0].has_outer);
  EXPECT_EQ(link.entries[0].outer1, 0u);
  EXPECT_EQ(link.entries[0].outer2, 2u);

  const auto data = std::get<CxDataSGroupRecord>(parse_cx_extensions("|SgD:1,2:name:val:::|", std::nullopt).records[0]);
  EXPECT_EQ(data.atoms, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(data.field_name, "name");
  EXPECT_EQ(data.data_fields, "val");
  // The name field runs on past the bar at byte 11 in search of its colon, so the error stands at
  // the end of the text, byte 12.
  EXPECT_EQ(error_text(parse_cx_extensions("|SgD:1:name|", std::nullopt)),
            "parse_data_sgroup_attr: first >= last at byte 12");
  // The coordinates are kept as raw text, with the opening parenthesis but without the closing
  // one.
  EXPECT_EQ(std::get<CxDataSGroupRecord>(parse_cx_extensions("|SgD:0:n:v::::(1,2,3)|", std::nullopt).records[0])
                .coordinates,
            std::optional<std::string>("(1,2,3"));
  EXPECT_EQ(parse_cx_extensions("|Sg:foo:1|", std::nullopt).error->message, "unknown CX polymer SGroup type");
  const auto polymer =
      std::get<CxPolymerSGroupRecord>(parse_cx_extensions("|Sg:n:1,2,3:n:ht:0:1|", std::nullopt).records[0]);
  EXPECT_EQ(polymer.label, "n");
  EXPECT_EQ(polymer.connect, "ht");
  EXPECT_EQ(polymer.head_crossings, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(polymer.tail_crossings, (std::vector<std::uint64_t>{1}));
  const auto hierarchy =
      std::get<CxSGroupHierarchyRecord>(parse_cx_extensions("|SgH:0:1.2,3:4|", std::nullopt).records[0]);
  ASSERT_EQ(hierarchy.entries.size(), 2u);
  // Dots separate the children of one parent and commas separate the parents, so "0:1.2,3:4" makes
  // two entries.
  EXPECT_EQ(hierarchy.entries[0].children, (std::vector<std::uint64_t>{1, 2}));
}

TEST(CxReader, BondRecords) {
  EXPECT_EQ(parse_cx_extensions("|wX:1.2|", std::nullopt).error->message, "invalid CX wedge marker");
  const auto wavy = std::get<CxWedgesRecord>(parse_cx_extensions("|w:1.2,3.4|", std::nullopt).records[0]);
  ASSERT_EQ(wavy.entries.size(), 2u);
  // A plain "w", with neither U nor D, is configuration 2 and has no direction, hence 0.
  EXPECT_EQ(wavy.entries[0].configuration, 2);
  EXPECT_EQ(wavy.entries[0].direction, 0);
  const CxExtensions db = parse_cx_extensions("|c:1,2,t:3|", std::nullopt);
  // The comma before "t" is taken up by the bond list of "c", so no unknown record stands between
  // the two.
  ASSERT_EQ(db.records.size(), 2u);
  EXPECT_EQ(std::get<CxDoubleBondStereoRecord>(db.records[0]).bonds, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(std::get<CxDoubleBondStereoRecord>(db.records[1]).kind, 2);
  const auto radicals = std::get<CxRadicalsRecord>(parse_cx_extensions("|^1:0,2,^3:4|", std::nullopt).records[0]);
  // Neighbouring radical items share one record with an entry for each atom: 0 and 2 from "^1", 4
  // from "^3". The digit is a code and not the electron count, as "^3" gives 2 electrons.
  ASSERT_EQ(radicals.entries.size(), 3u);
  EXPECT_EQ(radicals.entries[2].electrons, 2);
  const auto typed = std::get<CxCoordinateBondsRecord>(parse_cx_extensions("|H:0.1,2.3|", std::nullopt).records[0]);
  EXPECT_EQ(typed.kind, 1);
  EXPECT_EQ(typed.pairs.size(), 2u);
}

TEST(CxReader, CutShortBlocksKeepWhatWasRead) {
  const CxExtensions cx = parse_cx_extensions("|$a$,c:1,2", std::nullopt);
  EXPECT_FALSE(cx.complete);
  // Only a lower bound is set on the number of records, because the text ends inside the bond
  // list; the labels read before the cut must be there in full.
  ASSERT_GE(cx.records.size(), 2u);
  EXPECT_EQ(std::get<CxAtomLabelsRecord>(cx.records[0]).labels.size(), 1u);
}

}  // namespace
}  // namespace tarvex::smiles
