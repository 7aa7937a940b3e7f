// Searches whose full answer is astronomically large: they stop at their
// match limit, or at an interrupt with the matches found so far.
#include <csignal>
#include <set>
#include <string>

#include "base/interrupt.hpp"
#include "search_support.hpp"

namespace tarvex::search {
namespace {

using testing::mol;
using testing::query;

const char* const kFullerene =
    "c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4c4c9c%10c5c5c1c1c6"
    "c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41";

std::string chain(int atoms) {
  std::string out = "*";
  for (int i = 1; i < atoms; ++i) out += "~*";
  return out;
}

TEST(Interrupt, PathologicalSearchesStopAtTheirLimit) {
  const ops::Molecule fullerene = mol(kFullerene);
  const ops::Molecule macrocycle = mol("C1" + std::string(58, 'C') + "C1");
  for (const ops::Molecule* target : {&fullerene, &macrocycle}) {
    for (bool uniquify : {false, true}) {
      SubstructMatchParams params;
      params.uniquify = uniquify;
      params.max_matches = 250;
      auto found = ops::substruct_matches_op(*target, query(chain(30)), params);
      ASSERT_TRUE(found);
      // The 60-ring has 120 directed 30-atom paths over 60 atom sets; the
      // fullerene has far more than the limit.
      const std::size_t expected = target == &fullerene ? 250u : uniquify ? 60u : 120u;
      EXPECT_EQ(found->size(), expected);
      for (const MatchResult& match : *found) {
        EXPECT_EQ(std::set<std::uint64_t>(match.atom_mapping.begin(), match.atom_mapping.end())
                      .size(),
                  30u);
      }
    }
  }
}

TEST(Interrupt, AnInterruptStopsTheSearchWithWhatItFound) {
  const ops::Molecule fullerene = mol(kFullerene);
  SubstructMatchParams params;
  params.uniquify = false;
  params.max_matches = 0;
  std::uint64_t seen = 0;
  // The hook stands in for Ctrl-C arriving during the search.
  params.extra_final_check = std::make_shared<const ExtraFinalCheck>(
      [&seen](const MatchTarget&, std::span<const std::uint64_t>) {
        if (++seen == 5000) request_interrupt();
        return true;
      });
  ::testing::internal::CaptureStderr();
  auto found = ops::substruct_matches_op(fullerene, query(chain(30)), params);
  const std::string written = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(found);
  EXPECT_GE(found->size(), 5000u);
  EXPECT_LT(found->size(), 5100u);
  EXPECT_EQ(written,
            "Substructure search was interrupted, result may not include all matches\n");
  // The flag is cleared and the previous handler back once the search ends.
  EXPECT_FALSE(interrupt_requested());
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_NE(current.sa_handler, &interrupt_signal_handler);
  // The next search runs whole.
  params.extra_final_check.reset();
  params.max_matches = 0;
  params.uniquify = true;
  auto again = ops::substruct_matches_op(fullerene, query("*~*~*"), params);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 180u);
}

}  // namespace
}  // namespace tarvex::search
