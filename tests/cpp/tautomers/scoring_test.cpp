// Tautomer scores: the ring, term and hetero-hydrogen parts, and the fast
// form of the built-in terms, which must score every tautomer as the term
// searches do.
#include "tautomers/scoring.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "ops/smiles_op.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::tautomers {
namespace {

// Sanitizer builds run many times slower: a tenth of the sample does.
#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kScoringDrugStride = 37 * 10;
#else
constexpr std::size_t kScoringDrugStride = 37;
#endif

TautomerCandidate scored_candidate(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(parsed) << smiles;
  if (!parsed) return {};
  auto candidate = tautomer_candidate_from_source(
      {&parsed->topology(), &parsed->properties(), nullptr, nullptr});
  EXPECT_TRUE(candidate) << smiles;
  return candidate ? std::move(*candidate) : TautomerCandidate{};
}

TautomerScore score_of(std::string_view smiles,
                       std::span<const TautomerScoreTerm> terms = default_tautomer_score_terms()) {
  TautomerCandidate c = scored_candidate(smiles);
  auto score = molecule_tautomer_score({&c.topology, &c.valences, &c.ring_info}, terms);
  EXPECT_TRUE(score) << smiles << ": " << score.error().message();
  return score ? *score : TautomerScore{};
}

TEST(TautomerScoring, PartsOfClassicMolecules) {
  struct Case {
    std::string_view smiles;
    TautomerScore score;
  };
  const std::vector<Case> cases = {
      {"c1ccccc1", {250, 0, 0, 250}},
      {"c1ccncc1", {100, 0, 0, 100}},
      {"C1CCCCC1", {0, 0, 0, 0}},
      {"CC#N", {0, 1, 0, 1}},  // only the methyl group
      {"NCCO", {0, 0, 0, 0}},
      // C=O 2, C=hetero 1, two methyl groups.
      {"CC(C)=O", {0, 5, 0, 5}},
      {"CCS", {0, 1, -1, 0}},
      {"SCCS", {0, 0, -2, -2}},
      {"c1ccc2ccccc2c1", {500, 0, 0, 500}},
      // Oxime 4, C=hetero 1, methyl 1.
      {"CC=NO", {0, 6, 0, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(score_of(c.smiles), c.score) << c.smiles;
  EXPECT_EQ(default_tautomer_score_terms().size(), 12u);
}

TEST(TautomerScoring, TermsThatScoreNothing) {
  const std::vector<TautomerScoreTerm> terms = {
      TautomerScoreTerm::make("zero", "[#6]=[#8]", 0),
      TautomerScoreTerm::make("unreadable", "[#6", 7),
      TautomerScoreTerm::make("empty", "", 7),
      TautomerScoreTerm::make("carbonyl", "[#6]=[#8]", 3),
  };
  EXPECT_FALSE(terms[1].query);
  EXPECT_EQ(score_of("CC(C)=O", terms), (TautomerScore{0, 3, 0, 3}));
}

TEST(TautomerScoring, RingPartNeedsSymmetrizedRings) {
  TautomerCandidate c = scored_candidate("c1ccccc1");
  core::RingInfo unsearched;
  auto ring = tautomer_ring_score(c.topology, unsearched);
  ASSERT_FALSE(ring);
  EXPECT_EQ(ring.error().message(), "tautomer score requires retained SymmSSSR cache");
  // The whole score finds them and keeps them.
  auto score = molecule_tautomer_score({&c.topology, &c.valences, &unsearched},
                                       default_tautomer_score_terms());
  ASSERT_TRUE(score);
  EXPECT_EQ(score->ring, 250);
  EXPECT_EQ(unsearched.find_type, core::RingFindType::SymmSssr);
}

// Over the tautomers of a sample of the drug set, the fast built-in form and
// the searches of all twelve terms give the same score.
TEST(TautomerScoring, BuiltinFastFormAgreesWithTermSearches) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  TautomerParams params;
  params.max_tautomers = 32;
  std::size_t scored = 0;
  for (std::size_t i = 0; i < lines.size(); i += kScoringDrugStride) {
    const std::string text = lines[i].substr(0, lines[i].find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(text, {});
    if (!molecule) continue;
    const TautomerSourceView view{&molecule->topology(), &molecule->properties(), nullptr, nullptr};
    auto source = tautomer_candidate_from_source(view);
    ASSERT_TRUE(source) << text;
    auto fast = BuiltinTermScorer::for_source(source->topology, source->valences,
                                              source->ring_info);
    ASSERT_TRUE(fast) << text;
    auto run = expand_tautomer_candidates(view, params);
    ASSERT_TRUE(run) << text << ": " << run.error().message();
    for (auto& [key, candidate] : run->entries) {
      core::RingInfo rings = candidate.ring_info;
      auto quick = fast->score(candidate.topology, candidate.valences, rings);
      auto full = molecule_tautomer_score({&candidate.topology, &candidate.valences,
                                           &candidate.ring_info},
                                          default_tautomer_score_terms());
      ASSERT_TRUE(quick && full) << key;
      EXPECT_EQ(*quick, *full) << key;
      ++scored;
    }
  }
  EXPECT_GT(scored * kScoringDrugStride, 150u * 37);
}

// The terms count every match, past the 1000 a search stops at by default:
// 600 acetones (1,200 methyl groups) score 600 times one acetone, by the
// term searches and by the fast form alike.
TEST(TautomerScoring, ManyCopiesScoreTheirNumberTimesOne) {
  constexpr std::int32_t kCopies = 600;
  std::string smiles = "CC(C)=O";
  for (std::int32_t c = 1; c < kCopies; ++c) smiles += ".CC(C)=O";
  const TautomerScore one = score_of("CC(C)=O");
  ASSERT_EQ(one.substructure, 5);
  TautomerCandidate all = scored_candidate(smiles);
  auto full = molecule_tautomer_score({&all.topology, &all.valences, &all.ring_info},
                                      default_tautomer_score_terms());
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(full->substructure, kCopies * one.substructure);
  auto fast = BuiltinTermScorer::for_source(all.topology, all.valences, all.ring_info);
  ASSERT_TRUE(fast);
  core::RingInfo rings = all.ring_info;
  auto quick = fast->score(all.topology, all.valences, rings);
  ASSERT_TRUE(quick);
  EXPECT_EQ(*quick, *full);
}

}  // namespace
}  // namespace tarvex::tautomers
