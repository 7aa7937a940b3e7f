/*
 * Collects the chemistry problems of a molecule as a list instead of stopping at the first one,
 * and checks which failures count as such problems. Valence and Kekulize failures are recorded
 * with their stage; a failure of another sort ends the call with an error. The operation bits
 * choose the checks and whether clean-up comes first, and the input is left unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/sanitize/chem_problems.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

const SanitizeOperations kEveryStep = sanitize_operations::all;
constexpr SanitizeOperations kPropertiesOnly{0x2};
constexpr SanitizeOperations kKekulizeOnly{0x8};

// Works through a generic lambda, so every error type the variant can hold must offer message().
std::string message_of(const ChemistryProblem& problem) {
  return std::visit([](const auto& error) { return error.message(); }, problem.error);
}

TEST(ChemistryProblems, RecordsEveryValenceProblemInAtomOrder) {
  // Two five-valent carbons.
  const auto topology =
      core_test::molecule("C C C C C C C C C C", "0-2 0-3 0-4 0-5 0-1 1-6 1-7 1-8 1-9");
  // Atom 0 is bonded to 2, 3, 4, 5 and 1, atom 1 to 0, 6, 7, 8 and 9, so both have valence 5. The
  // second is found only because collection goes on after the first.
  const auto problems = collect_chemistry_problems(topology, kEveryStep);
  ASSERT_TRUE(problems.has_value()) << problems.error().message();
  // Fatal, because the entries are indexed below.
  ASSERT_EQ(problems->size(), 2u);
  EXPECT_EQ((*problems)[0].stage, SanitizeStage::Properties);
  EXPECT_EQ(message_of((*problems)[0]),
            "Explicit valence for atom # 0 C, 5, is greater than permitted");
  EXPECT_EQ(message_of((*problems)[1]),
            "Explicit valence for atom # 1 C, 5, is greater than permitted");

  // Lenient valences record nothing.
  const auto lenient = collect_chemistry_problems(topology, kKekulizeOnly);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_TRUE(lenient->empty());
}

TEST(ChemistryProblems, RecordsOneKekulizationProblem) {
  const auto ring = core_test::molecule("c c c c c", core_test::ring_bonds(5, ':'));
  const auto problems = collect_chemistry_problems(ring, kEveryStep);
  ASSERT_TRUE(problems.has_value()) << problems.error().message();
  ASSERT_EQ(problems->size(), 1u);
  EXPECT_EQ((*problems)[0].stage, SanitizeStage::Kekulize);
  EXPECT_TRUE(std::holds_alternative<errors::KekulizeError>((*problems)[0].error));

  // Without the Kekulize bit there is nothing to find.
  const auto skipped = collect_chemistry_problems(ring, kPropertiesOnly);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_TRUE(skipped->empty());
}

TEST(ChemistryProblems, CleanupDecidesAboutNitroGroups) {
  const auto nitro = core_test::molecule("C N O O", "0-1 1=2 1=3");
  const auto before = nitro;
  // 0x3 is the strict valence check (0x2) plus clean-up (0x1), which splits one N=O into charges
  // first. Without clean-up the nitrogen keeps 1 + 2 + 2 = 5 and is recorded.
  const auto cleaned = collect_chemistry_problems(nitro, SanitizeOperations{0x3});
  ASSERT_TRUE(cleaned.has_value());
  EXPECT_TRUE(cleaned->empty());
  const auto raw = collect_chemistry_problems(nitro, kPropertiesOnly);
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), 1u);
  EXPECT_EQ((*raw)[0].stage, SanitizeStage::Properties);
  EXPECT_EQ(nitro, before);
}

TEST(ChemistryProblems, OtherFailuresEndTheInspection) {
  auto rows = core_test::rows("C C", "0-1");
  rows.bonds[0].order = model::BondOrder::ThreeCenter;
  const auto topology = core_test::topology(std::move(rows));
  const auto result = collect_chemistry_problems(topology, kPropertiesOnly);
  // The bond order has no valence value, so no rows can be computed; that is returned as an error,
  // not listed as a problem.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().variant_name(), "Properties");
}

}  // namespace
}  // namespace tarvex::core
