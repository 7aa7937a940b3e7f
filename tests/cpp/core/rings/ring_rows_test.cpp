#include "core/rings/ring_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using tarvex::core::memberships_below;
using tarvex::core::memberships_of;
using tarvex::core::RingPool;
using tarvex::core::RingRows;
using Nested = std::vector<std::vector<std::uint64_t>>;

// Every row of the flat table equals the nested one, read every way a
// caller reads it.
void expect_same(const RingRows& flat, const Nested& nested) {
  ASSERT_EQ(flat.size(), nested.size());
  EXPECT_EQ(flat.empty(), nested.empty());
  std::size_t values = 0;
  std::size_t r = 0;
  for (const RingRows::Row row : flat) {
    ASSERT_TRUE(std::ranges::equal(row, nested[r])) << "row " << r;
    ASSERT_TRUE(std::ranges::equal(flat[r], nested[r])) << "row " << r;
    values += nested[r].size();
    ++r;
  }
  EXPECT_EQ(flat.value_count(), values);
  EXPECT_EQ(flat.to_nested(), nested);
  EXPECT_EQ(RingRows(nested), flat);
}

// Random edits applied to both forms keep them equal, copies stay apart
// from their sources, and the room given back changes nothing.
TEST(RingRows, RandomEditsAgreeWithNestedRows) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    RingRows flat;
    Nested nested;
    for (int step = 0; step < 60; ++step) {
      const int kind = static_cast<int>(random() % 10);
      if (kind < 4) {
        std::vector<std::uint64_t> row(random() % 9);
        for (auto& value : row) value = random() % 50;
        flat.push_back(row);
        nested.push_back(row);
      } else if (kind < 6 && !nested.empty()) {
        const std::size_t at = random() % nested.size();
        const std::uint64_t value = random() % 50;
        flat.append_to_row(at, value);
        nested[at].push_back(value);
      } else if (kind == 6) {
        const std::size_t count = random() % (nested.size() + 4);
        flat.resize(count);
        nested.resize(count);
      } else if (kind == 7 && !nested.empty()) {
        // A row of the table itself, appended while the table grows.
        const std::size_t at = random() % nested.size();
        flat.push_back(flat[at]);
        nested.push_back(nested[at]);
      } else if (kind == 8) {
        const RingRows copy = flat;
        flat.shrink_to_fit();
        EXPECT_EQ(copy, flat);
      } else {
        flat.reserve(random() % 40, random() % 200);
      }
      expect_same(flat, nested);
    }
    RingRows copy = flat;
    if (!nested.empty()) {
      copy.append_to_row(0, 1);
      EXPECT_EQ(flat.size(), copy.size());
      EXPECT_FALSE(flat == copy);
      expect_same(flat, nested);
    }
    RingRows moved = std::move(copy);
    flat = moved;
    if (!nested.empty()) nested[0].push_back(1);
    expect_same(flat, nested);
    flat.clear();
    expect_same(flat, {});
  }
}

// A membership table lists, per index, the rows holding it in row order,
// once per occurrence, and reaches at least the given extent.
TEST(RingRows, MembershipsMatchAddingRowsOneByOne) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    Nested rows(random() % 12);
    for (auto& row : rows) {
      row.resize(random() % 7);
      for (auto& value : row) value = random() % 30;
    }
    const std::size_t extent = random() % 35;
    Nested expected(extent);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (const std::uint64_t value : rows[r]) {
        if (value >= expected.size()) expected.resize(value + 1);
        expected[value].push_back(r);
      }
    }
    expect_same(memberships_of(RingRows(rows), extent), expected);
    // Rows known to lie below the extent give the same table.
    if (expected.size() == extent) expect_same(memberships_below(RingRows(rows), extent), expected);
  }
}

// A table made at once from its gathered row ends and values is the table
// the rows give appended one by one, empty rows and empty tables included,
// and grows on as any other.
TEST(RingRows, TablesFromRowEndsMatchAppendedRows) {
  std::mt19937 random(13);
  for (int round = 0; round < 300; ++round) {
    Nested nested(random() % 10);
    std::vector<std::uint32_t> ends;
    std::vector<std::uint32_t> values;
    for (auto& row : nested) {
      row.resize(random() % 6);
      for (auto& value : row) {
        value = random() % 40;
        values.push_back(static_cast<std::uint32_t>(value));
      }
      ends.push_back(static_cast<std::uint32_t>(values.size()));
    }
    RingRows flat = RingRows::from_row_ends(ends, values);
    expect_same(flat, nested);
    flat.push_back({1, 2});
    nested.push_back({1, 2});
    expect_same(flat, nested);
  }
}

// Tables taken from one pool, some of them beyond its room, read as the
// same tables made alone; each stays apart from the others when edited,
// copied, moved or dropped, and they outlive the pool in any order.
TEST(RingRows, TablesSharingAPoolActAsTablesOfTheirOwn) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::vector<Nested> expected;
    std::vector<RingRows> tables;
    {
      RingPool pool(random() % 7, random() % 30, random() % 60);
      const std::size_t count = random() % 7;
      for (std::size_t t = 0; t < count; ++t) {
        Nested nested(random() % 6);
        std::vector<std::uint32_t> ends;
        std::vector<std::uint32_t> values;
        for (auto& row : nested) {
          row.resize(random() % 5);
          for (auto& value : row) {
            value = random() % 20;
            values.push_back(static_cast<std::uint32_t>(value));
          }
          ends.push_back(static_cast<std::uint32_t>(values.size()));
        }
        if (random() % 3 == 0) {
          const RingRows rows(nested);
          tables.push_back(memberships_of(rows, 4, &pool));
          expected.push_back(memberships_of(rows, 4).to_nested());
        } else {
          tables.push_back(RingRows::from_row_ends(ends, values, &pool));
          expected.push_back(nested);
        }
      }
    }
    for (std::size_t step = 0; step < 3 * tables.size(); ++step) {
      const std::size_t t = random() % tables.size();
      RingRows& flat = tables[t];
      Nested& nested = expected[t];
      const int kind = static_cast<int>(random() % 6);
      if (kind == 0 && !nested.empty() && !nested[0].empty()) {
        flat.set(0, 0, 19);
        nested[0][0] = 19;
      } else if (kind == 1 && !nested.empty()) {
        flat.append_to_row(nested.size() - 1, 7);
        nested.back().push_back(7);
      } else if (kind == 2) {
        const std::size_t size = random() % (nested.size() + 2);
        flat.resize(size);
        nested.resize(size);
      } else if (kind == 3) {
        flat.push_back({3, 4});
        nested.push_back({3, 4});
      } else if (kind == 4) {
        RingRows moved = std::move(flat);
        flat = RingRows(moved);
      } else {
        flat.shrink_to_fit();
      }
      for (std::size_t u = 0; u < tables.size(); ++u) expect_same(tables[u], expected[u]);
    }
    while (!tables.empty()) {
      const std::size_t t = random() % tables.size();
      tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(t));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(t));
      for (std::size_t u = 0; u < tables.size(); ++u) expect_same(tables[u], expected[u]);
    }
  }
}

TEST(RingRows, ValuesBeyondThirtyTwoBitsAreRefused) {
  RingRows rows{{0, 1, 2}};
  EXPECT_THROW(rows.push_back(std::vector<std::uint64_t>{std::uint64_t{1} << 32}),
               std::length_error);
  EXPECT_THROW(rows.append_to_row(0, std::uint64_t{1} << 40), std::length_error);
  EXPECT_THROW(rows.push_back(std::vector<int>{-1}), std::length_error);
  expect_same(rows, Nested{{0, 1, 2}});
  rows.push_back(std::vector<std::uint64_t>{UINT32_MAX});
  expect_same(rows, Nested{{0, 1, 2}, {UINT32_MAX}});
}

}  // namespace
