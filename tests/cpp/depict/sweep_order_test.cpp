// Re-sorting the order a sweep kept from its last search.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "depict/sweep_order.hpp"

namespace tarvex::depict {
namespace {

TEST(SweepOrder, SortsWhateverOrderItStartsFrom) {
  // (key, id) entries compared by key alone: nearly sorted, one entry far
  // out of place, reversed (too far for insertion steps) and shuffled with
  // ties all come out sorted by key, holding the same entries.
  using Entry = std::pair<int, int>;
  auto by_key = [](const Entry& a, const Entry& b) { return a.first < b.first; };
  std::mt19937 random(3);
  std::vector<std::vector<Entry>> cases;
  std::vector<Entry> sorted;
  for (int i = 0; i < 200; ++i) sorted.emplace_back(i, i);
  cases.push_back(sorted);
  std::vector<Entry> nearly = sorted;
  for (int i = 0; i + 1 < 200; i += 17) std::swap(nearly[i], nearly[i + 1]);
  cases.push_back(nearly);
  std::vector<Entry> far = sorted;
  std::rotate(far.begin(), far.begin() + 1, far.end());
  cases.push_back(far);
  cases.emplace_back(sorted.rbegin(), sorted.rend());
  std::vector<Entry> ties;
  for (int i = 0; i < 200; ++i) ties.emplace_back(static_cast<int>(random() % 20), i);
  cases.push_back(ties);
  cases.push_back({});
  for (const std::vector<Entry>& start : cases) {
    std::vector<Entry> entries = start;
    resort_kept_order(entries, by_key);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), by_key));
    std::vector<Entry> held = entries;
    std::vector<Entry> given = start;
    std::sort(held.begin(), held.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(held, given);
  }
}

}  // namespace
}  // namespace tarvex::depict
