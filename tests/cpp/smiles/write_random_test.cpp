// Random SMILES: the shared generator, seeds and failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/random_smiles.hpp"

namespace {

using tarvex::model::ChiralTag;
using tarvex::smiles::write_random_smiles;

// Writes a substituted six-ring many times and compares the lists by seed. A nonzero seed restarts
// the generator, while seed 0 carries on from the state the previous call left, so the order of
// calls matters. An unsupported centre is refused with an error.
tarvex::model::TopologyBlock branched() {
  return core_test::molecule("C C C C C C O N Cl", core_test::ring_bonds(6, '-') + " 0-6 3-7 7-8");
}

std::vector<std::string> random_texts(std::uint32_t count, std::int32_t seed) {
  auto texts = write_random_smiles(branched(), {}, nullptr, count, seed, {});
  EXPECT_TRUE(texts);
  return texts ? *texts : std::vector<std::string>{};
}

TEST(RandomSmiles, SeedsMakeCallsReproducible) {
  const auto first = random_texts(10, 17);
  EXPECT_EQ(first.size(), 10u);
  EXPECT_EQ(random_texts(10, 17), first);
  // The texts differ among themselves: roots and neighbour order vary.
  EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 3u);
  // The largest 32-bit signed seed gives the same sequence as seed 1.
  EXPECT_EQ(random_texts(5, 2147483647), random_texts(5, 1));
}

TEST(RandomSmiles, SeedZeroContinuesFromThePreviousCall) {
  const auto both = random_texts(2, 99);
  const auto first = random_texts(1, 99);
  // No other random write may come between this call and the one above: it must draw the second
  // text of the seed 99 sequence.
  const auto second = random_texts(1, 0);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(first.front(), both[0]);
  EXPECT_EQ(second.front(), both[1]);
}

TEST(RandomSmiles, CountZeroAndRejectedMolecules) {
  EXPECT_TRUE(random_texts(0, 3).empty());
  auto rows = core_test::rows("C C C", "0=1 1=2");
  // The tag alone makes the molecule unwritable, so the call returns an error and no partial list.
  rows.atoms[1].body.chiral_tag = ChiralTag::Allene;
  const auto refused = write_random_smiles(core_test::topology(rows), {}, nullptr, 3, 1, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant_name(), "UnsupportedWriter");
}

}  // namespace
