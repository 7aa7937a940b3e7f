// Hostile SMARTS: seeded mutations of valid patterns, deep nesting and very
// large patterns give a graph or a typed error, never a crash, a hang or a
// stack overflow. Every graph that comes back also writes and reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::smarts {
namespace {

std::vector<std::string> seed_patterns() {
  std::ifstream in(std::string(TARVEX_TEST_DATA_DIR) + "/smarts/roundtrip_patterns.smarts");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

// Exercises one text: parse it and, when that succeeds, write it (plain and
// with the CX block) and read the result back.
void exercise(const std::string& text) {
  auto graph = parse_smarts_query(text);
  if (!graph) {
    EXPECT_FALSE(graph.error().message().empty());
    return;
  }
  if (auto written = query_graph_to_smarts(*graph)) {
    auto back = parse_smarts_query(*written);
    EXPECT_TRUE(back.has_value()) << text << " -> " << *written << ": " << back.error().message();
  }
  (void)write_cx_smarts(*graph);
  SmartsParseParams merge;
  merge.merge_hs = true;
  merge.strict_cxsmiles = false;
  (void)parse_smarts_query(text, merge);
}

// Mutates `text`: insert, delete, replace or duplicate bytes, drawn from the
// SMARTS alphabet and from arbitrary bytes.
std::string mutate(std::string text, std::mt19937& random) {
  static const std::string alphabet =
      "CNOSPFIclnosp*aA[]()=#$:~@!&;,.-+/\\%0123456789HDXRrvxhkzZd^{}_|$<>' \t";
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    const char byte = random() % 8 == 0 ? static_cast<char>(random() % 256)
                                        : alphabet[random() % alphabet.size()];
    switch (random() % 4) {
      case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      case 2:
        if (at < text.size()) text[at] = byte;
        break;
      default:
        if (!text.empty()) {
          const std::size_t from = random() % text.size();
          const std::size_t length = 1 + random() % std::min<std::size_t>(8, text.size() - from);
          text.insert(at, text.substr(from, length));
        }
        break;
    }
  }
  return text;
}

TEST(SmartsFuzz, SeededMutationsStayTyped) {
  const std::vector<std::string> seeds = seed_patterns();
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(20240611u);
  // Bounded by count for the ordinary run; TARVEX_FUZZ_SECONDS runs longer.
  const char* seconds_env = std::getenv("TARVEX_FUZZ_SECONDS");
  const double seconds = seconds_env != nullptr ? std::atof(seconds_env) : 0.0;
  const auto start = std::chrono::steady_clock::now();
  std::size_t runs = 0;
  while (true) {
    if (seconds > 0.0) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) break;
    } else if (runs >= 20000) {
      break;
    }
    const std::string& seed = seeds[random() % seeds.size()];
    exercise(mutate(seed, random));
    ++runs;
  }
  EXPECT_GT(runs, 0u);
  if (seconds > 0.0) std::printf("fuzz: %zu mutated patterns in %.0f s\n", runs, seconds);
}

TEST(SmartsFuzz, DeepNestingIsATypedErrorOrAGraph) {
  // Recursive patterns nested far deeper than any real pattern.
  std::string nested = "C";
  for (int level = 0; level < 2000; ++level) nested = "[$(" + nested + ")]";
  auto deep = parse_smarts_query(nested);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().variant_name(), "InvalidAtomPrimitive");
  // Within the limit the pattern reads and writes back.
  std::string shallow = "C";
  for (int level = 0; level < 20; ++level) shallow = "[$(" + shallow + ")]";
  auto ok = parse_smarts_query(shallow);
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_TRUE(query_graph_to_smarts(*ok).has_value());

  // Very long expressions inside one bracket and one bond.
  std::string wide = "[C";
  for (int i = 0; i < 100000; ++i) wide += "&C";
  wide += "]";
  auto long_atom = parse_smarts_query(wide);
  ASSERT_FALSE(long_atom.has_value());
  EXPECT_EQ(long_atom.error().message(),
            "invalid atom primitive at position 0: atom expression exceeds the nesting limit");
  // The limit counts the levels of the tree, not bytes: a long implicit AND,
  // which the writer spells out with "&", and around a recursive pattern,
  // writes text that reads again.
  for (const std::string& prefix : {std::string("["), std::string("[$(CO)")}) {
    const std::string implicit = prefix + std::string(2000, 'W') + "]";
    auto read = parse_smarts_query(implicit);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    auto written = query_graph_to_smarts(*read);
    ASSERT_TRUE(written.has_value());
    EXPECT_GT(written->size(), 4000u);
    EXPECT_TRUE(parse_smarts_query(*written).has_value());
  }
  std::string bond = "C";
  for (int i = 0; i < 100000; ++i) bond += "-";
  bond += "C";
  auto long_bond = parse_smarts_query(bond);
  ASSERT_FALSE(long_bond.has_value());
  EXPECT_EQ(long_bond.error().message(), "SMARTS parse error: bond expression exceeds the nesting limit");
  std::string nots = "[";
  for (int i = 0; i < 100000; ++i) nots += "!";
  nots += "C]";
  EXPECT_FALSE(parse_smarts_query(nots).has_value());
  std::string bond_nots = "C";
  for (int i = 0; i < 1001; ++i) bond_nots += "!";
  bond_nots += "-C";
  EXPECT_TRUE(parse_smarts_query(bond_nots).has_value());

  // Deeply nested branches and groups of parentheses.
  std::string branches;
  for (int i = 0; i < 100000; ++i) branches += "C(";
  branches += "C";
  for (int i = 0; i < 100000; ++i) branches += ")";
  auto tree = parse_smarts_query(branches);
  ASSERT_TRUE(tree.has_value()) << tree.error().message();
  EXPECT_TRUE(query_graph_to_smarts(*tree).has_value());
  std::string open(100000, '(');
  EXPECT_FALSE(parse_smarts_query("C" + open + "C").has_value());
}

// A ladder of `rungs` rungs (2 * rungs atoms, rungs - 1 fused four-rings),
// written as a zigzag path whose missing edges are ring closures.
std::string ladder_smarts(int rungs) {
  std::string text;
  for (int i = 0; i < rungs; ++i) {
    // Path: t0 b0 b1 t1 t2 b2 b3 t3 ...; top edges close with 1, bottom with 2.
    const bool top_first = i % 2 == 0;
    const std::string top = (i + 1 < rungs && i % 2 == 0) || (i > 0 && i % 2 == 1) ? "C1" : "C";
    const std::string bottom = (i + 1 < rungs && i % 2 == 1) || (i > 0 && i % 2 == 0) ? "C2" : "C";
    text += top_first ? top + bottom : bottom + top;
  }
  return text;
}

TEST(SmartsFuzz, TenThousandAtomPatterns) {
  std::string chain;
  for (int i = 0; i < 10000; ++i) chain += "[C;!R]";
  auto linear = parse_smarts_query(chain);
  ASSERT_TRUE(linear.has_value());
  EXPECT_EQ(linear->atoms.size(), 10000u);
  auto written = query_graph_to_smarts(*linear);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(parse_smarts_query(*written)->atoms.size(), 10000u);

  // A macrocycle and a ladder of 5,000 fused rings.
  std::string ring = "C1";
  for (int i = 0; i < 9998; ++i) ring += "C";
  ring += "C1";
  auto macrocycle = parse_smarts_query(ring);
  ASSERT_TRUE(macrocycle.has_value());
  EXPECT_EQ(macrocycle->bonds.size(), 10000u);
  EXPECT_TRUE(write_cx_smarts(*macrocycle).has_value());
  const std::string ladder = ladder_smarts(5000);
  auto fused = parse_smarts_query(ladder);
  ASSERT_TRUE(fused.has_value()) << fused.error().message();
  EXPECT_EQ(fused->atoms.size(), 10000u);
  EXPECT_EQ(fused->bonds.size(), 3u * 5000u - 2u);
  auto ladder_text = query_graph_to_smarts(*fused);
  ASSERT_TRUE(ladder_text.has_value());
  EXPECT_EQ(parse_smarts_query(*ladder_text)->bonds.size(), fused->bonds.size());

  // 10,000 components, and 10,000 atoms in one recursive pattern.
  std::string dots = "C";
  for (int i = 0; i < 9999; ++i) dots += ".C";
  EXPECT_EQ(parse_smarts_query(dots)->atoms.size(), 10000u);
  std::string inner;
  for (int i = 0; i < 10000; ++i) inner += "C";
  auto recursive = parse_smarts_query("[$(" + inner + ")]");
  ASSERT_TRUE(recursive.has_value());
  EXPECT_TRUE(query_graph_to_smarts(*recursive).has_value());
}

}  // namespace
}  // namespace tarvex::smarts
