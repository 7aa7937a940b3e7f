// Enumerating the tautomers of a molecule: the limits and their status, the
// progress callback, and the key set, which no atom order changes.
#include "tautomers/enumeration.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "base/interrupt.hpp"
#include "ops/smiles_op.hpp"
#include "ops/tautomer_op.hpp"
#include "smiles/random_smiles.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::tautomers {
namespace {

// Sanitizer builds run many times slower: a tenth of the sample does.
#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kEnumerationDrugStride = 61 * 10;
#else
constexpr std::size_t kEnumerationDrugStride = 61;
#endif

using Status = TautomerEnumerationStatus;

std::expected<TautomerEnumerationResult, TautomerRunError> enumerate_text(
    std::string_view smiles, const TautomerParams& params = {}) {
  auto parsed = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(parsed) << smiles;
  if (!parsed) return std::unexpected(TautomerRunError::Control{"unreadable test input"});
  const TautomerSourceView view{&parsed->topology(), &parsed->properties(), nullptr, nullptr};
  return expand_tautomer_candidates(view, params);
}

std::vector<std::string> keys_of(const TautomerEnumerationResult& result) {
  std::vector<std::string> keys;
  for (const auto& entry : result.entries) keys.push_back(entry.first);
  return keys;
}

TEST(TautomerEnumeration, ClassicTautomerSetsInKeyOrder) {
  struct Case {
    std::string_view smiles;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      // 2-hydroxypyridine, 2-pyridone and the 3H ring ketone.
      {"Oc1ccccn1", {"O=C1CC=CC=N1", "O=c1cccc[nH]1", "Oc1ccccn1"}},
      {"CC(C)=O", {"C=C(C)O", "CC(C)=O"}},
      {"CC(=O)CC(C)=O",
       {"C=C(O)C=C(C)O", "C=C(O)CC(=C)O", "C=C(O)CC(C)=O", "CC(=O)C=C(C)O", "CC(=O)CC(C)=O"}},
      {"CC(C)=N", {"C=C(C)N", "CC(C)=N"}},
      {"CN=O", {"C=NO", "CN=O"}},
      {"c1nn[nH]n1", {"c1nn[nH]n1", "c1nnn[nH]1"}},
      {"CC(=NC)N", {"CN=C(C)N", "CNC(C)=N"}},
      // No transform matches.
      {"C1CCCCC1", {"C1CCCCC1"}},
  };
  for (const Case& c : cases) {
    auto result = enumerate_text(c.smiles);
    ASSERT_TRUE(result) << c.smiles << ": " << result.error().message();
    EXPECT_EQ(result->status, Status::Completed) << c.smiles;
    EXPECT_EQ(keys_of(*result), c.keys) << c.smiles;
  }
}

TEST(TautomerEnumeration, NothingToApplyLeavesTheSourceAlone) {
  auto result = enumerate_text("C1CCCCC1");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries.size(), 1u);
  EXPECT_TRUE(result->modified.atoms.empty());
  EXPECT_TRUE(result->modified.bonds.empty());
  EXPECT_EQ(result->transforms_attempted, 0u);

  // An empty catalogue is a catalogue: the source alone comes back.
  auto empty = read_transform_text("");
  ASSERT_TRUE(empty);
  TautomerParams params;
  params.transforms = *empty;
  auto untouched = enumerate_text("CC(C)=O", params);
  ASSERT_TRUE(untouched);
  EXPECT_EQ(keys_of(*untouched), std::vector<std::string>{"CC(C)=O"});
  EXPECT_EQ(untouched->status, Status::Completed);
}

class CountingCallback final : public TautomerEnumerationCallback {
 public:
  explicit CountingCallback(std::expected<bool, TautomerRunError> answer)
      : answer_(std::move(answer)) {}
  std::expected<bool, TautomerRunError> progress(const TautomerProgress& progress) override {
    ++calls;
    seen_entries = progress.entries.size();
    return answer_;
  }
  int calls = 0;
  std::size_t seen_entries = 0;

 private:
  std::expected<bool, TautomerRunError> answer_;
};

TEST(TautomerEnumeration, LimitsAndCallbackStopWithTheirStatus) {
  struct Case {
    std::uint32_t max_tautomers;
    std::uint32_t max_transforms;
    std::optional<bool> callback_answer;
    Status status;
  };
  const std::vector<Case> cases = {
      {1, 1000, std::nullopt, Status::MaxTautomersReached},
      {1000, 1, std::nullopt, Status::MaxTransformsReached},
      {1000, 1000, false, Status::Canceled},
      {3, 1000, std::nullopt, Status::MaxTautomersReached},
  };
  for (const Case& c : cases) {
    TautomerParams params;
    params.max_tautomers = c.max_tautomers;
    params.max_transforms = c.max_transforms;
    std::shared_ptr<CountingCallback> callback;
    if (c.callback_answer) {
      callback = std::make_shared<CountingCallback>(*c.callback_answer);
      params.callback = callback;
    }
    auto result = enumerate_text("CC(=O)CC(C)=O", params);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->status, c.status);
    const std::size_t expected = c.max_tautomers == 3 ? 3u : 1u;
    EXPECT_EQ(result->entries.size(), expected) << static_cast<int>(c.status);
    if (callback) {
      EXPECT_EQ(callback->calls, 1);
    }
  }
}

// Presses Ctrl-C, as it were, on its `at`-th call: between two matches.
class InterruptingCallback final : public TautomerEnumerationCallback {
 public:
  explicit InterruptingCallback(int at) : at_(at) {}
  std::expected<bool, TautomerRunError> progress(const TautomerProgress&) override {
    if (++calls == at_) request_interrupt();
    return true;
  }
  int calls = 0;

 private:
  int at_;
};

TEST(TautomerEnumeration, AnInterruptStopsTheRunWithWhatItFound) {
  const auto whole = enumerate_text("CC(=O)CC(C)=O");
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->interrupted);
  TautomerParams params;
  auto interrupting = std::make_shared<InterruptingCallback>(2);
  params.callback = interrupting;
  auto cut = enumerate_text("CC(=O)CC(C)=O", params);
  ASSERT_TRUE(cut) << cut.error().message();
  // The match of the interrupting call is applied; the run stops before the next.
  EXPECT_TRUE(cut->interrupted);
  EXPECT_EQ(interrupting->calls, 2);
  EXPECT_EQ(cut->status, Status::Completed);
  EXPECT_LT(cut->entries.size(), whole->entries.size());
  // The flag goes with the run; a canonical choice cut short has no answer.
  EXPECT_FALSE(interrupt_requested());
  params.callback = std::make_shared<InterruptingCallback>(2);
  auto source = ops::molecule_from_smiles("CC(=O)CC(C)=O", smiles::SmilesParseParams{});
  ASSERT_TRUE(source);
  auto chosen = ops::canonical_tautomer(*source, params);
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error().message(),
            "tautomer operation failed: the canonical tautomer choice was interrupted");
  EXPECT_TRUE(ops::canonical_tautomer(*source, {}).has_value());
}

TEST(TautomerEnumeration, CallbackSeesTheRunAndItsErrorEndsIt) {
  auto watching = std::make_shared<CountingCallback>(true);
  TautomerParams params;
  params.callback = watching;
  auto completed = enumerate_text("CC(=O)CC(C)=O", params);
  ASSERT_TRUE(completed);
  EXPECT_GT(watching->calls, 1);
  // By its last call the run had found more than the source.
  EXPECT_GT(watching->seen_entries, 1u);

  params.callback = std::make_shared<CountingCallback>(
      std::unexpected(TautomerRunError::Callback{"ValueError: no"}));
  auto failed = enumerate_text("CC(=O)CC(C)=O", params);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "tautomer callback/scorer failed: ValueError: no");
}

// Keeps what each call was shown: the candidates by their shared
// reference, and copies of their topologies to compare after the run.
class KeepingCallback final : public TautomerEnumerationCallback {
 public:
  std::expected<bool, TautomerRunError> progress(const TautomerProgress& progress) override {
    EXPECT_TRUE(progress.source && progress.source->ring_info.initialized);
    EXPECT_NE(progress.source_coordinates, nullptr);
    for (const auto& entry : progress.entries) {
      const TautomerCandidate& candidate = *entry.candidate;
      EXPECT_TRUE(candidate.ring_info.initialized &&
                  candidate.ring_info.find_type == core::RingFindType::SymmSssr)
          << entry.key;
      kept.push_back({entry.candidate, candidate.topology});
    }
    return true;
  }
  std::vector<std::pair<std::shared_ptr<TautomerCandidate>, model::TopologyBlock>> kept;
};

TEST(TautomerEnumeration, CallbackSharesCandidatesThatTheRunNeverChanges) {
  // The amide tautomers bring stereo into line in later passes: kept
  // candidates must be copied before that, not changed under the holder.
  auto parsed = ops::molecule_from_smiles("C/C=C/C(=O)CC(C)=O", smiles::SmilesParseParams{});
  ASSERT_TRUE(parsed);
  const TautomerSourceView view{&parsed->topology(), &parsed->properties(), nullptr, nullptr,
                                &parsed->coordinates()};
  auto keeping = std::make_shared<KeepingCallback>();
  TautomerParams params;
  params.callback = keeping;
  auto result = expand_tautomer_candidates(view, params);
  ASSERT_TRUE(result) << result.error().message();
  ASSERT_FALSE(keeping->kept.empty());
  for (const auto& [candidate, topology] : keeping->kept) EXPECT_EQ(candidate->topology, topology);
  // Sharing changes nothing of the result.
  params.callback = nullptr;
  auto plain = expand_tautomer_candidates(view, params);
  ASSERT_TRUE(plain);
  EXPECT_EQ(keys_of(*result), keys_of(*plain));
}

TEST(TautomerEnumeration, ProtectedAtomsStayAsTheyAre) {
  auto parsed = ops::molecule_from_smiles("CC(=O)CC(C)=O", smiles::SmilesParseParams{});
  ASSERT_TRUE(parsed);
  model::TopologyBlock topology = parsed->topology();
  // Both carbonyl oxygens.
  for (std::size_t atom : {2u, 6u}) {
    ASSERT_TRUE(topology.atoms[atom].body.props.insert(model::PropertyText("_protected"),
                                                       model::PropertyValue::boolean(true)));
  }
  const TautomerSourceView view{&topology, &parsed->properties(), nullptr, nullptr};
  auto result = expand_tautomer_candidates(view, {});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->entries.size(), 1u);
}

TEST(TautomerEnumeration, UnwritableStereoFailsBeforeAnyTransform) {
  auto parsed = ops::molecule_from_smiles("CC(C)=O", smiles::SmilesParseParams{});
  ASSERT_TRUE(parsed);
  model::TopologyBlock topology = parsed->topology();
  topology.atoms[1].body.chiral_tag = model::ChiralTag::Allene;
  const TautomerSourceView view{&topology, &parsed->properties(), nullptr, nullptr};
  auto result = expand_tautomer_candidates(view, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "unsupported SMILES writer branch: allene, generic, or unknown atom stereochemistry "
            "is not modeled by the detached writer");
}

// Large inputs end within the limits with a typed status: a polyene ketone
// of 5,006 atoms has its few tautomers, and an amide chain, whose tautomer
// count doubles with every amide, stops at the limit.
TEST(TautomerEnumeration, LargeAndLongConjugatedInputsEndWithinTheLimits) {
  std::string polyene = "O=C";
  for (int i = 0; i < 2500; ++i) polyene += "C=C";
  polyene += "CC(=O)C";
  auto long_chain = enumerate_text(polyene);
  ASSERT_TRUE(long_chain) << long_chain.error().message();
  EXPECT_EQ(long_chain->status, Status::Completed);
  EXPECT_EQ(long_chain->entries.size(), 7u);

  std::string amides = "C";
  for (int i = 0; i < 12; ++i) amides += "C(=O)NC";
  auto many = enumerate_text(amides);
  ASSERT_TRUE(many) << many.error().message();
  EXPECT_EQ(many->status, Status::MaxTautomersReached);
  EXPECT_EQ(many->entries.size(), 1000u);
}

// Every molecule of a sample of the drug set: the same key set from three
// random atom orders as from the input order.
TEST(TautomerEnumeration, KeySetsDoNotDependOnAtomOrder) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  TautomerParams params;
  params.max_tautomers = 64;
  std::size_t compared = 0;
  for (std::size_t i = 0; i < lines.size(); i += kEnumerationDrugStride) {
    const std::string text = lines[i].substr(0, lines[i].find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(text, {});
    if (!molecule) continue;
    auto reference = enumerate_text(text, params);
    ASSERT_TRUE(reference) << text << ": " << reference.error().message();
    // A run cut short by a limit depends on the order it met tautomers in.
    if (reference->status != Status::Completed) continue;
    auto shuffled = smiles::write_random_smiles(molecule->topology(), molecule->properties(),
                                                nullptr, 3, static_cast<std::int32_t>(i + 1), {});
    ASSERT_TRUE(shuffled) << text;
    for (const std::string& order : *shuffled) {
      auto other = enumerate_text(order, params);
      ASSERT_TRUE(other) << order << ": " << other.error().message();
      EXPECT_EQ(keys_of(*other), keys_of(*reference)) << text << " as " << order;
    }
    ++compared;
  }
  EXPECT_GT(compared * kEnumerationDrugStride, 50u * 61);
}

// Keys of equal tautomers are taken over rather than written again: every
// entry must still sit under the key its own candidate writes, once each.
TEST(TautomerEnumeration, EveryEntryHoldsTheKeyItsCandidateWrites) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  TautomerParams params;
  params.max_tautomers = 200;
  std::size_t checked = 0;
  for (std::size_t i = 7; i < lines.size(); i += kEnumerationDrugStride) {
    const std::string text = lines[i].substr(0, lines[i].find_first_of(" \t"));
    if (!ops::molecule_from_smiles(text, {})) continue;
    auto found = enumerate_text(text, params);
    ASSERT_TRUE(found) << text << ": " << found.error().message();
    for (std::size_t e = 0; e < found->entries.size(); ++e) {
      const auto& [key, candidate] = found->entries[e];
      auto own = tautomer_key(candidate);
      ASSERT_TRUE(own) << text;
      EXPECT_EQ(*own, key) << text;
      if (e > 0) {
        EXPECT_LT(found->entries[e - 1].first, key) << text;
      }
    }
    checked += found->entries.size();
  }
  EXPECT_GT(checked * kEnumerationDrugStride, 200u * 61);
}

}  // namespace
}  // namespace tarvex::tautomers
