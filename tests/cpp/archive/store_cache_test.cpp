// The per-thread cache of property stores read from list bytes: a list is
// found only by bytes equal to those kept, whatever follows them, and the
// cache holds the thousand-odd distinct lists a large set of molecules gives
// its atoms.
#include <gtest/gtest.h>

#include "archive/store_cache.hpp"
#include "wire_fixtures.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// Lists shaped as the writer writes an atom's computed rank: a long common
// head, the rank near the end.
Bytes rank_list(std::int32_t rank) {
  return seq({property_row("__computedProps", string_value("_CIPRank")),
              property_row("_CIPRank", int_value(rank))});
}

model::PropertyStore store_of(std::int32_t rank) {
  model::PropertyStore store;
  EXPECT_TRUE(store.insert("_CIPRank", model::PropertyValue::int32(rank)));
  return store;
}

TEST(StoreCache, FindsExactlyTheBytesKept) {
  StoreCache cache;
  const Bytes seven = rank_list(7);
  EXPECT_EQ(cache.find(seven.data(), seven.size()).store, nullptr);
  cache.keep(seven, 4, store_of(7));
  // The kept bytes followed by anything are found, with their length.
  const Bytes followed = cat({seven, Bytes{0xD1, 0xC0, 0xD2, 0x80}});
  const StoreCache::Hit hit = cache.find(followed.data(), followed.size());
  ASSERT_NE(hit.store, nullptr);
  EXPECT_EQ(hit.length, seven.size());
  EXPECT_EQ(hit.depth, 4);
  EXPECT_TRUE(*hit.store == store_of(7));
  // Fewer bytes than the list, or any byte different, find nothing.
  EXPECT_EQ(cache.find(seven.data(), seven.size() - 1).store, nullptr);
  for (std::size_t i = 0; i < seven.size(); ++i) {
    Bytes changed = seven;
    changed[i] ^= 0x01;
    EXPECT_EQ(cache.find(changed.data(), changed.size()).store, nullptr) << i;
  }
  // Lists of another length are found beside it.
  const Bytes long_rank = rank_list(100000);
  ASSERT_NE(long_rank.size(), seven.size());
  cache.keep(long_rank, 4, store_of(100000));
  EXPECT_TRUE(*cache.find(long_rank.data(), long_rank.size()).store == store_of(100000));
  EXPECT_TRUE(*cache.find(seven.data(), seven.size()).store == store_of(7));
}

TEST(StoreCache, HoldsAThousandListsThatDifferNearTheirEnd) {
  StoreCache cache;
  constexpr int kLists = 1200;
  for (int rank = 0; rank < kLists; ++rank) cache.keep(rank_list(rank), 4, store_of(rank));
  int found = 0;
  for (int rank = 0; rank < kLists; ++rank) {
    const Bytes list = rank_list(rank);
    const StoreCache::Hit hit = cache.find(list.data(), list.size());
    if (hit.store != nullptr) {
      EXPECT_TRUE(*hit.store == store_of(rank)) << rank;
      ++found;
    }
  }
  // Two ways per set: only lists whose set overflows are lost.
  EXPECT_GE(found, kLists * 9 / 10);
}

}  // namespace
}  // namespace tarvex::archive
