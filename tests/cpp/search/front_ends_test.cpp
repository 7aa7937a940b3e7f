/*
 * Runs small SMARTS patterns over single molecules and checks the number of matches found, with
 * and without uniquifying.
 */
#include "search_support.hpp"

namespace tarvex::search {
namespace {

using testing::count;
using testing::matches;

TEST(FrontEnds, BenzeneRingMatchesOnceUniquifiedAndTwelveTimesOtherwise) {
  EXPECT_EQ(matches("c1ccccc1", "c1ccccc1").size(), 1u);
  SubstructMatchParams params;
  // Six rotations times two directions map the ring onto itself, giving twelve mappings.
  params.uniquify = false;
  EXPECT_EQ(matches("c1ccccc1", "c1ccccc1", params).size(), 12u);
}

TEST(FrontEnds, SimpleCounts) {
  EXPECT_EQ(count("CCO", "C"), 2u);
  EXPECT_EQ(count("CCO", "[OH]"), 1u);
  EXPECT_EQ(count("CC(=O)O", "C=O"), 1u);
  EXPECT_EQ(count("CC(=O)Oc1ccccc1C(=O)O", "[CX3](=O)[OX2H1]"), 1u);
}

}  // namespace
}  // namespace tarvex::search
