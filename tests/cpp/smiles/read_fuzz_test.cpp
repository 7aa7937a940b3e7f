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
  const auto path = testing::shared_data_file("drugbank_7236.smi");
  if (!path.empty()) {
    const auto lines = testing::read_lines(path);
    for (std::size_t i = 0; i < lines.size(); i += 7) seeds.push_back(lines[i]);
  }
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

}  // namespace
}  // namespace tarvex::smiles
