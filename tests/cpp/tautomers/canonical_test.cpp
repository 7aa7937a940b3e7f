// The canonical tautomer: hand-checked forms of the classic cases, the
// ranking's tie-breaks, and, over the drug set, one result whatever form or
// atom order the molecule comes in.
#include "tautomers/canonical.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "ops/smiles_op.hpp"
#include "ops/tautomer_op.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/write.hpp"

namespace tarvex::tautomers {
namespace {

// Sanitizer builds run many times slower: a tenth of the sample does.
#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kCanonicalDrugStride = 151 * 10;
#else
constexpr std::size_t kCanonicalDrugStride = 151;
#endif

std::string text_of(const ops::Molecule& molecule) {
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr, {});
  EXPECT_TRUE(written);
  return written ? written->text : std::string();
}

ops::Molecule read(std::string_view smiles) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(parsed) << smiles;
  return parsed ? *parsed : ops::Molecule{};
}

std::string canonical_text(std::string_view smiles, const TautomerParams& params = {}) {
  auto canonical = ops::canonical_tautomer(read(smiles), params);
  EXPECT_TRUE(canonical) << smiles << ": " << canonical.error().message();
  return canonical ? text_of(*canonical) : std::string();
}

TEST(CanonicalTautomer, ClassicCasesFromEitherForm) {
  struct Case {
    std::vector<std::string_view> forms;
    std::string canonical;
  };
  const std::vector<Case> cases = {
      // The aromatic amide: ring 100 + C=O 2 beats the ring alone.
      {{"Oc1ccccn1", "O=c1cccc[nH]1", "O=C1CC=CC=N1"}, "O=c1cccc[nH]1"},
      // Phenol keeps its aromatic ring.
      {{"Oc1ccccc1", "O=C1C=CC=CC1"}, "Oc1ccccc1"},
      {{"CC(C)=O", "C=C(C)O"}, "CC(C)=O"},
      {{"CC(=O)CC(C)=O", "CC(=O)C=C(C)O"}, "CC(=O)CC(C)=O"},
      // The imine keeps C=N (1) and two methyl groups.
      {{"CC(C)=N", "C=C(C)N"}, "CC(C)=N"},
      // Oxime 4 + C=hetero 1 beats nitroso N=O 2 + methyl 1.
      {{"CN=O", "C=NO"}, "C=NO"},
      {{"c1nn[nH]n1", "c1nnn[nH]1"}, "c1nn[nH]n1"},
      {{"CC(=NC)N", "CNC(C)=N"}, "CN=C(C)N"},
      {{"CNC(N)=N", "CN=C(N)N"}, "CN=C(N)N"},
      {{"c1ncc2nc[nH]c2n1", "c1ncc2[nH]cnc2n1"}, "c1ncc2[nH]cnc2n1"},
      {{"Nc1nc2[nH]cnc2c(=O)[nH]1", "Nc1nc(O)c2nc[nH]c2n1"}, "Nc1nc(=O)c2[nH]cnc2[nH]1"},
  };
  for (const Case& c : cases) {
    for (std::string_view form : c.forms) EXPECT_EQ(canonical_text(form), c.canonical) << form;
  }
}

TEST(CanonicalTautomer, WithoutTautomersTheMoleculeComesBack) {
  const ops::Molecule source = read("C1CCCCC1");
  auto canonical = ops::canonical_tautomer(source, {});
  ASSERT_TRUE(canonical);
  EXPECT_EQ(text_of(*canonical), "C1CCCCC1");
}

class FixedScorer final : public TautomerScorer {
 public:
  explicit FixedScorer(std::expected<std::int32_t, TautomerRunError> answer)
      : answer_(std::move(answer)) {}
  std::expected<std::int32_t, TautomerRunError> score(const TautomerMoleculeView& view) override {
    ++calls;
    EXPECT_NE(view.topology, nullptr);
    return answer_;
  }
  int calls = 0;

 private:
  std::expected<std::int32_t, TautomerRunError> answer_;
};

TEST(CanonicalTautomer, ScorerTiesGoToTheSmallestKeyAndItsErrorsEndTheChoice) {
  TautomerParams params;
  auto scorer = std::make_shared<FixedScorer>(7);
  params.scorer = scorer;
  // Five tautomers, all scored 7: the first key wins.
  EXPECT_EQ(canonical_text("CC(=O)CC(C)=O", params), "C=C(O)C=C(C)O");
  EXPECT_EQ(scorer->calls, 5);

  params.scorer = std::make_shared<FixedScorer>(INT32_MIN);
  auto none = ops::canonical_tautomer(read("CC(=O)CC(C)=O"), params);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "tautomer operation failed: no tautomer candidate can be selected canonically");

  params.scorer = std::make_shared<FixedScorer>(
      std::unexpected(TautomerRunError::Callback{"RuntimeError: bad"}));
  auto failed = ops::canonical_tautomer(read("CC(=O)CC(C)=O"), params);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "tautomer operation failed: tautomer callback/scorer failed: RuntimeError: bad");
}

TEST(CanonicalTautomer, FromMoleculesRanksTheGivenOnes) {
  const ops::Molecule keto = read("CC(C)=O");
  const ops::Molecule enol = read("C=C(C)O");
  const std::vector<const ops::Molecule*> both = {&enol, &keto};
  auto chosen = ops::canonical_tautomer_from_molecules(both, {});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(text_of(*chosen), "CC(C)=O");
  const std::vector<const ops::Molecule*> one = {&enol};
  auto alone = ops::canonical_tautomer_from_molecules(one, {});
  ASSERT_TRUE(alone);
  EXPECT_EQ(text_of(*alone), "C=C(C)O");
}

TEST(CanonicalTautomer, EnumerationEntriesGiveTheChosenEntryAsItIs) {
  auto enumerated = ops::enumerate_tautomers(read("CC(=O)C=C(C)O"), {});
  ASSERT_TRUE(enumerated);
  const auto& entries = enumerated->entries;
  ASSERT_GT(entries.size(), 1u);
  auto chosen = ops::enumeration_canonical_tautomer(entries, {});
  ASSERT_TRUE(chosen) << chosen.error().message();
  EXPECT_EQ(text_of(*chosen), "CC(=O)CC(C)=O");
  EXPECT_EQ(text_of(*chosen), canonical_text("CC(=O)C=C(C)O"));

  // Equal scores: the first key wins, as in the full operation.
  TautomerParams scored;
  auto scorer = std::make_shared<FixedScorer>(3);
  scored.scorer = scorer;
  auto first = ops::enumeration_canonical_tautomer(entries, scored);
  ASSERT_TRUE(first);
  EXPECT_EQ(text_of(*first), entries.front().first);
  EXPECT_EQ(scorer->calls, static_cast<int>(entries.size()));

  // One entry is taken without scoring, and never enumerated again.
  scorer->calls = 0;
  auto alone = ops::enumeration_canonical_tautomer(std::span(entries).last(1), scored);
  ASSERT_TRUE(alone);
  EXPECT_EQ(text_of(*alone), entries.back().first);
  EXPECT_EQ(scorer->calls, 0);

  auto none = ops::enumeration_canonical_tautomer({}, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "tautomer operation failed: no tautomer candidate can be selected canonically");
  scored.scorer = std::make_shared<FixedScorer>(INT32_MIN);
  auto lowest = ops::enumeration_canonical_tautomer(entries, scored);
  ASSERT_FALSE(lowest);
  EXPECT_EQ(lowest.error().message(), none.error().message());

  // The preselected flag finalises the given molecule without enumerating.
  TautomerParams preselected;
  preselected.candidate_preselected = true;
  EXPECT_EQ(text_of(*ops::canonical_tautomer(read("C=C(C)O"), preselected)), "C=C(C)O");
}

// Over a sample of the drug set: the canonical tautomer of three random atom
// orders, and of every enumerated tautomer whose own enumeration reaches the
// same set, is that of the molecule as read. (Some transforms have no
// reverse, such as a ring CH giving its hydrogen to an imine nitrogen, so a
// few tautomers reach only part of the set; those are compared by their set.)
TEST(CanonicalTautomer, OneResultForEveryFormAndAtomOrderOfDrugs) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  TautomerParams params;
  params.max_tautomers = 64;
  std::size_t checked = 0;
  std::size_t forms_compared = 0;
  for (std::size_t i = 0; i < lines.size(); i += kCanonicalDrugStride) {
    const std::string text = lines[i].substr(0, lines[i].find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(text, {});
    if (!molecule) continue;
    auto run = ops::enumerate_tautomers(*molecule, params);
    ASSERT_TRUE(run) << text << ": " << run.error().message();
    // A run cut short sees only part of the set, which depends on the start.
    if (run->status != TautomerEnumerationStatus::Completed) continue;
    auto reference = ops::canonical_tautomer(*molecule, params);
    ASSERT_TRUE(reference) << text << ": " << reference.error().message();
    const std::string expected = text_of(*reference);
    std::vector<std::string> keys;
    for (const auto& [key, tautomer] : run->entries) keys.push_back(key);
    auto shuffled = smiles::write_random_smiles(molecule->topology(), molecule->properties(),
                                                nullptr, 3, static_cast<std::int32_t>(i + 1), {});
    ASSERT_TRUE(shuffled);
    for (const std::string& form : *shuffled) {
      EXPECT_EQ(canonical_text(form, params), expected) << text << " from " << form;
    }
    for (const std::string& form : keys) {
      auto again = ops::enumerate_tautomers(read(form), params);
      ASSERT_TRUE(again) << form;
      std::vector<std::string> reached;
      for (const auto& [key, tautomer] : again->entries) reached.push_back(key);
      if (reached != keys) continue;
      EXPECT_EQ(canonical_text(form, params), expected) << text << " from " << form;
      ++forms_compared;
    }
    ++checked;
  }
  EXPECT_GT(checked * kCanonicalDrugStride, 20u * 151);
  EXPECT_GT(forms_compared * kCanonicalDrugStride, 30u * 151) << checked;
}

}  // namespace
}  // namespace tarvex::tautomers
