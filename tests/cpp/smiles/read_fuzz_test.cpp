// Seeded random mutations of real SMILES: the reader must return a molecule
// or a typed error, never crash or hang, and every molecule it returns must
// pass the checked topology constructor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "read_data_file.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

constexpr std::string_view kAlphabet = "CcNnOoSsPpFIBbrl*[]()=#$:~/\\.%0123456789@+-H<>{}| \t!";

std::vector<std::string> seed_lines() {
  std::vector<std::string> seeds = {
      "C[C@H](N)C(=O)O", "c1ccc2[nH]ccc2c1", "[Co@OH12](F)(Cl)(Br)(I)(N)O",
      "F/C=C\\1.C1",     "C%(123)CC%(123)",  "[13CH3:7]C->[Fe+2]<-N"};
  const auto path = testing::data_file("drugbank_7236.smi");
  const auto lines = testing::read_lines(path);
  for (std::size_t i = 0; i < lines.size(); i += 7) seeds.push_back(lines[i]);
  return seeds;
}

std::string mutate(std::string text, std::mt19937_64& rng) {
  const auto pick = [&](std::size_t bound) {
    return bound == 0 ? std::size_t{0} : static_cast<std::size_t>(rng() % bound);
  };
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 6) {
      case 0:  // delete a byte
        if (!text.empty()) text.erase(pick(text.size()), 1);
        break;
      case 1:  // insert a grammar byte
        text.insert(pick(text.size() + 1), 1, kAlphabet[pick(kAlphabet.size())]);
        break;
      case 2:  // insert any byte
        text.insert(pick(text.size() + 1), 1, static_cast<char>(rng() & 0xff));
        break;
      case 3: {  // duplicate a slice
        if (text.empty()) break;
        const std::size_t from = pick(text.size());
        const std::size_t length = 1 + pick(std::min<std::size_t>(12, text.size() - from));
        text.insert(pick(text.size() + 1), text.substr(from, length));
        break;
      }
      case 4:  // exchange two bytes
        if (text.size() > 1) std::swap(text[pick(text.size())], text[pick(text.size())]);
        break;
      default:  // cut the end
        text.resize(pick(text.size() + 1));
        break;
    }
  }
  return text;
}

TEST(ReadFuzzTest, MutatedSmilesNeverBreakTheReader) {
  const auto seeds = seed_lines();
  std::mt19937_64 rng(0x5eed5eedULL);
  SmilesParseParams lenient;
  lenient.strict_cxsmiles = false;
  std::size_t accepted = 0;
  // A fixed sequence of mutations, cut short after a few seconds on slow
  // (sanitizer) builds.
  constexpr int kRounds = 100000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int rounds = 0;
  for (int round = 0; round < kRounds; ++round, ++rounds) {
    if (round % 1000 == 0 && std::chrono::steady_clock::now() > deadline) break;
    const std::string text = mutate(seeds[rng() % seeds.size()], rng);
    auto result = parse_smiles(text, (round % 2) ? lenient : SmilesParseParams{}, false);
    if (!result) {
      EXPECT_FALSE(result.error().message().empty()) << text;
      continue;
    }
    ++accepted;
    auto checked =
        model::topology_from_rows(result->topology.atoms, result->topology.bonds, {}, {});
    ASSERT_TRUE(checked.has_value()) << text << ": " << checked.error().message();
    EXPECT_EQ(checked->adjacency, result->topology.adjacency) << text;
  }
  // The mutations must leave some texts readable, or the test checks little.
  EXPECT_GT(accepted, static_cast<std::size_t>(rounds) / 20u);
}

// CX blocks mutated byte by byte after an intact SMILES part: every section
// kind, malformed or not, gives a molecule or a typed error. Warnings the
// lowering prints are captured and dropped.
TEST(ReadFuzzTest, MutatedCxBlocksNeverBreakTheReader) {
  const std::vector<std::string> seeds = {
      "CCO |(0,0,;1.5,0,;2.25,1.3,),$A;;B$,$_AV:x;;y$|",
      "CCO |(0,0,0.1;1.5,0,0.2;2.25,1.3,-0.4),atomProp:0.p.v:2.q.w&#44;x|",
      "C[CH]O.[CH2]C |^1:1,^1:3|",
      "C[C@H](O)C[C@H](O)C |a:1,&1:4,o2:4|",
      "ClC1CC1 |LN:3:1.3,LN:2:1.2.1.3|",
      "[NH3][Fe]~[NH3] |C:0.0,Z:1,H:2.1|",
      "C[C@@H](F)Cl |(0,0,;1,0,;1,1,;2,0,),wU:1.0,wD:1.1,w:1.2|",
      "C1=CCCCCCCCC1 |c:0,t:0,ctu:0|",
      "*C1CCC1 |m:0:1.2.3|",
      "CCCC |SgD:0:a:1::::(1,2,3),Sg:n:1,2::ht,f:::,SgH:1:0,SgD:1,2:name:val:=:u:t:|",
      "*CC* |Sg:n:1,2:n:hh:0:1,rb:0:2,u:1,s:1:*|",
      "CC(O)N |wU:1.1,1.1,$M_p;;;$|"};
  std::mt19937_64 rng(0xc5c5c5c5ULL);
  SmilesParseParams lenient;
  lenient.strict_cxsmiles = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::size_t accepted = 0;
  int rounds = 0;
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 60000; ++round, ++rounds) {
    if (round % 500 == 0 && std::chrono::steady_clock::now() > deadline) break;
    const std::string& seed = seeds[rng() % seeds.size()];
    const std::size_t blank = seed.find(' ');
    const std::string text = seed.substr(0, blank + 1) + mutate(seed.substr(blank + 1), rng);
    auto result = parse_smiles(text, (round % 2) ? lenient : SmilesParseParams{}, false);
    if (!result) {
      EXPECT_FALSE(result.error().message().empty()) << text;
      continue;
    }
    ++accepted;
    auto checked =
        model::topology_from_rows(result->topology.atoms, result->topology.bonds, {}, {});
    ASSERT_TRUE(checked.has_value()) << text << ": " << checked.error().message();
    EXPECT_EQ(checked->adjacency, result->topology.adjacency) << text;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_GT(accepted, static_cast<std::size_t>(rounds) / 20u);
}

}  // namespace
}  // namespace tarvex::smiles
