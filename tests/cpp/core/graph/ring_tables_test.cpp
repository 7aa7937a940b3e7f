// Ring tables from given rings, the symmetrized-SSSR state, and the sort by
// ring size with its fixed tie order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/graph/ring_tables.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using Rings = std::vector<std::vector<std::uint64_t>>;

TEST(RingTablesTest, NoRingsGivesAnEmptyInitialisedRecord) {
  auto info = ring_info_from_rings(4, 3, {}, {});
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->initialized);
  EXPECT_EQ(info->find_type, RingFindType::NotSearched);
  EXPECT_EQ(info->atom_members.size(), 4u);
  EXPECT_EQ(info->bond_members.size(), 3u);
  EXPECT_EQ(info->ring_count(), 0u);
}

TEST(RingTablesTest, ChecksComeFirst) {
  const auto message = [](const Rings& atoms, const Rings& bonds) {
    return ring_info_from_rings(6, 6, atoms, bonds).error().message();
  };
  EXPECT_EQ(message({{0, 1, 2}, {3, 4, 5}}, {{0, 1, 2}}), "ring atom/bond table length mismatch");
  EXPECT_EQ(message({{0, 1, 2}}, {{0, 1}}), "length mismatch");
  EXPECT_EQ(message({{0, 1, 6}}, {{0, 1, 2}}), "ring atom index 6 is out of range for 6 atoms");
  EXPECT_EQ(message({{0, 1, 2}}, {{0, 1, 7}}), "ring bond index 7 is out of range for 6 bonds");
}

TEST(RingTablesTest, RingsAreNumberedInInputOrder) {
  // A 6-ring given before a 5-ring (spiro-fused at atom 0).
  auto info = ring_info_from_rings(10, 11, {{0, 1, 2, 3, 4, 5}, {0, 6, 7, 8, 9}},
                                   {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
  ASSERT_TRUE(info);
  EXPECT_EQ(info->atom_rings[0].size(), 6u);
  EXPECT_TRUE(std::ranges::equal(info->atom_members[0], std::vector<std::uint64_t>{0, 1}));
  EXPECT_TRUE(std::ranges::equal(info->bond_members[10], std::vector<std::uint64_t>{1}));
}

TEST(RingTablesTest, SymmetrizedSssrStateCarriesTheValue) {
  const model::TopologyBlock naphthalene = core_test::molecule(
      "C C C C C C C C C C", "0-1 1-2 2-3 3-4 4-9 9-0 4-5 5-6 6-7 7-8 8-9");
  auto state = new_symm_sssr_ring_state(ring_graph_view(naphthalene), std::string("carried"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->carried, "carried");
  EXPECT_EQ(state->ring_info.find_type, RingFindType::SymmSssr);
  EXPECT_EQ(state->ring_info.ring_count(), 2u);
}

TEST(RingTablesTest, SortBySizeKeepsInputOrderUpToSixteenRings) {
  Rings rings{{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11}, {7, 8, 9, 10, 11, 12}};
  sort_rings_by_size_desc(rings);
  EXPECT_EQ(rings, (Rings{{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5},
                          {7, 8, 9, 10, 11}}));
}

// The sort's exchange sequence is the introsort of the C++ library this
// project builds with, so on long lists with many ties both must give the
// same order.
TEST(RingTablesTest, SourceOrderSortMatchesTheReferenceIntrosort) {
  std::mt19937 random(7);
  for (std::size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 33u, 100u, 1000u, 5000u}) {
    for (int keys : {2, 5, 1000}) {
      std::vector<std::pair<int, std::size_t>> items(n);
      for (std::size_t i = 0; i < n; ++i) items[i] = {static_cast<int>(random() % keys), i};
      auto expected = items;
      auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
      std::sort(expected.begin(), expected.end(), by_key);
      source_order_sort(std::span(items), by_key);
      ASSERT_EQ(items, expected) << n << " " << keys;
    }
  }
  // Already sorted and reversed inputs drive the depth limit and heap sort.
  std::vector<std::pair<int, std::size_t>> descending(3000);
  for (std::size_t i = 0; i < descending.size(); ++i) descending[i] = {static_cast<int>(i % 7), i};
  std::ranges::reverse(descending);
  auto expected = descending;
  auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::sort(expected.begin(), expected.end(), by_key);
  source_order_sort(std::span(descending), by_key);
  EXPECT_EQ(descending, expected);
}

}  // namespace
}  // namespace tarvex::core
