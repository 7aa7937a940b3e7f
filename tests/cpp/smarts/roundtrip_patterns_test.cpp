// Read, write, read: for every pattern of the table the graph read back from
// the written text is the graph first read (up to the order the writer lists
// atoms in), and writing it again gives the same text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "graph_compare.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::smarts {
namespace {

struct Pattern {
  std::string smarts;
  std::string name;
};

std::vector<Pattern> load_patterns() {
  std::ifstream in(std::string(TARVEX_TEST_DATA_DIR) + "/smarts/roundtrip_patterns.smarts");
  std::vector<Pattern> patterns;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    patterns.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return patterns;
}

struct Written {
  std::string text;
  std::vector<std::uint64_t> order;
};

// The SMARTS text (with its CX block when the pattern had one) and the order
// in which it lists the graph's atoms.
Written write(const model::QueryGraph& graph, bool cx) {
  auto state = write_query_graph_smarts(graph, SmartsWriteParams{});
  EXPECT_TRUE(state.has_value()) << (state ? "" : state.error().message());
  if (!state) return {};
  if (!cx) return {state->text, state->atom_output_order};
  auto text = write_cx_smarts(graph);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  return {text ? *text : "", state->atom_output_order};
}

TEST(SmartsRoundTrip, PatternTableReadsBackToTheSameGraph) {
  const std::vector<Pattern> patterns = load_patterns();
  ASSERT_GE(patterns.size(), 200u);
  for (const Pattern& pattern : patterns) {
    SCOPED_TRACE(pattern.smarts + "  (" + pattern.name + ")");
    const bool cx = pattern.smarts.find('|') != std::string::npos;
    auto first = parse_smarts_query(pattern.smarts);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    const Written written = write(*first, cx);
    auto second = parse_smarts_query(written.text);
    ASSERT_TRUE(second.has_value()) << written.text << ": " << second.error().message();
    EXPECT_EQ(testing::graph_difference(*first, *second, written.order), "") << written.text;
    if (cx) {
      EXPECT_EQ(testing::cx_difference(*first, *second, written.order), "") << written.text;
    }
    const Written again = write(*second, cx);
    EXPECT_EQ(again.text, written.text);
  }
}

}  // namespace
}  // namespace tarvex::smarts

namespace tarvex::smarts {
namespace {

// The comparison itself must notice what it is meant to notice.
TEST(SmartsRoundTrip, ComparisonNoticesDifferences) {
  const std::vector<std::uint64_t> identity4 = {0, 1, 2, 3, 4};
  auto chiral = *parse_smarts_query("F[C@](Cl)(Br)I");
  auto mirror = *parse_smarts_query("F[C@@](Cl)(Br)I");
  EXPECT_EQ(testing::graph_difference(chiral, mirror, identity4), "atom 1: chirality inverted");
  // The same centre written from another atom is the same centre.
  auto rewritten = *parse_smarts_query("Cl[C@@](F)(Br)I");
  EXPECT_EQ(testing::graph_difference(chiral, rewritten, {2, 1, 0, 3, 4}), "");
  auto single = *parse_smarts_query("CC");
  auto double_bond = *parse_smarts_query("C=C");
  EXPECT_NE(testing::graph_difference(single, double_bond, {0, 1}), "");
  auto trans = *parse_smarts_query("F/C=C/F");
  auto cis = *parse_smarts_query("F/C=C\\F");
  EXPECT_NE(testing::graph_difference(trans, cis, {0, 1, 2, 3}), "");
}

}  // namespace
}  // namespace tarvex::smarts
