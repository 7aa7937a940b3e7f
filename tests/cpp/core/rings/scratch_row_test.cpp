// The grow-only working rows of the ring search against std::vector under a
// random mix of the operations the search uses, and the release of rows
// grown beyond what a thread keeps.
#include "core/rings/scratch_row.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using tarvex::core::ScratchRow;

TEST(ScratchRow, HoldsWhatAVectorHoldsUnderTheSearchesOperations) {
  // The fixed seed repeats the same sequence on every run, so the step number in a failure message
  // leads back to the same operation.
  std::mt19937 random(20261220);
  ScratchRow<std::uint32_t> row;
  std::vector<std::uint32_t> expected;
  for (int step = 0; step < 20000; ++step) {
    const auto value = static_cast<std::uint32_t>(random());
    switch (random() % 7) {
      case 0:
      case 1:
        row.push_back(value);
        expected.push_back(value);
        break;
      case 2: {
        // Growing leaves new entries unset; the search writes them at once.
        const std::size_t size = random() % 200;
        // Entries below kept survive the resize in both containers. The vector zeroes the new ones
        // but the row does not, so all of them must be written before the comparison reads them.
        // Going from 4 to 10 entries writes 4 to 9; shrinking writes none.
        const std::size_t kept = std::min(size, expected.size());
        row.resize(size);
        expected.resize(size);
        for (std::size_t i = kept; i < size; ++i) row[i] = expected[i] = value + i;
        break;
      }
      case 3: {
        const std::size_t count = random() % 50;
        row.assign(count, value);
        expected.assign(count, value);
        break;
      }
      case 4: {
        const std::vector<std::uint32_t> more(random() % 40, value);
        row.append(more.begin(), more.end());
        expected.insert(expected.end(), more.begin(), more.end());
        break;
      }
      case 5:
        // Popping an empty vector is undefined, so the step is skipped for both.
        if (!expected.empty()) {
          row.pop_back();
          expected.pop_back();
        }
        break;
      default:
        row.clear();
        expected.clear();
        break;
    }
    ASSERT_EQ(row.size(), expected.size()) << "step " << step;
    ASSERT_TRUE(std::ranges::equal(row, expected)) << "step " << step;
    if (!expected.empty()) ASSERT_EQ(row.back(), expected.back()) << "step " << step;
  }
}

TEST(ScratchRow, GivesBackOnlyStorageBeyondWhatAThreadKeeps) {
  ScratchRow<std::uint32_t> small;
  small.assign(100, 7);
  // A row of 100 entries is within the limit and must keep its contents.
  small.release_if_large();
  EXPECT_EQ(small.size(), 100U);
  EXPECT_EQ(small[99], 7U);

  ScratchRow<std::uint32_t> large;
  // One entry past the limit is enough: the release drops contents and storage together, and the
  // row must still accept new entries afterwards.
  large.assign(tarvex::kKeptRowEntries + 1, 7);
  large.release_if_large();
  EXPECT_TRUE(large.empty());
  EXPECT_EQ(large.data(), nullptr);
  large.push_back(3);
  EXPECT_EQ(large.size(), 1U);
  EXPECT_EQ(large[0], 3U);
}

}  // namespace
