// Sparse count arithmetic checked against a plain 64-bit reference over
// random vectors, including counts at the edges of the 32-bit range.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <random>

#include "fingerprints/sparse_counts.hpp"

namespace tarvex::fingerprints {
namespace {

// Both limits are kept as 64-bit values, so the comparisons with wide sums and products below are
// made without narrowing.
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Up to six draws fall on 16 indices, so two vectors often share some, and an index drawn again
// overwrites its count. A vector may be empty. The pool sits at the edges: 0x40000000 twice is
// 2^31, one past the maximum, while its negative twice is exactly the minimum.
SparseCountFingerprint32 random_counts(std::mt19937& rng) {
  const std::int32_t pool[] = {1, -1, 2, -7, 3, 0x40000000, -0x40000000,
                               static_cast<std::int32_t>(kMax), static_cast<std::int32_t>(kMin)};
  SparseCountFingerprint32 counts;
  counts.length = 16;
  // The upper end of `pick` is the last index of the nine-value pool and has to change with it.
  std::uniform_int_distribution<int> size(0, 6), index(0, 15), pick(0, 8);
  for (int n = size(rng); n > 0; --n) counts.elements[index(rng)] = pool[pick(rng)];
  return counts;
}

// nullopt when some step leaves the 32-bit range.
std::optional<std::map<std::uint32_t, std::int32_t>> reference(
    const SparseCountFingerprint32& a, const SparseCountFingerprint32& b, CountCombination how) {
  std::map<std::uint32_t, std::int32_t> out = a.elements;
  for (const auto& [i, v] : b.elements) {
    const auto found = out.find(i);
    switch (how) {
      case CountCombination::minimum:
      case CountCombination::maximum:
        // For the maximum, an index found in one vector keeps its count as it is and is not
        // compared with 0: -7 against a missing entry stays -7.
        if (found != out.end()) {
          found->second = how == CountCombination::minimum ? std::min(found->second, v)
                                                           : std::max(found->second, v);
        } else if (how == CountCombination::maximum) {
          out[i] = v;
        }
        break;
      case CountCombination::sum:
      case CountCombination::difference: {
        // For sums and differences a missing count is 0, so subtracting the minimum from nothing
        // gives 2^31 and is refused.
        const std::int64_t base = found == out.end() ? 0 : found->second;
        const std::int64_t r = how == CountCombination::sum ? base + v : base - v;
        if (r < kMin || r > kMax) return std::nullopt;
        // A count that cancels out, as 1 and -1 do, is removed and not stored as 0.
        if (r == 0) {
          out.erase(i);
        } else {
          out[i] = static_cast<std::int32_t>(r);
        }
        break;
      }
    }
  }
  // The loop above visits only the indices of `b`, so those found in `a` alone are still present
  // and must go: the minimum keeps shared indices only.
  if (how == CountCombination::minimum) {
    std::erase_if(out, [&](const auto& e) { return !b.elements.contains(e.first); });
  }
  return out;
}

TEST(SparseCountsTest, CombinationsAgreeWithWideArithmetic) {
  std::mt19937 rng(26);
  for (int round = 0; round < 3000; ++round) {
    const auto a = random_counts(rng);
    const auto b = random_counts(rng);
    for (auto how : {CountCombination::minimum, CountCombination::maximum, CountCombination::sum,
                     CountCombination::difference}) {
      const auto got = combine_sparse_counts(a, b, how);
      const auto want = reference(a, b, how);
      ASSERT_EQ(got.has_value(), want.has_value()) << round << " " << static_cast<int>(how);
      if (got) {
        EXPECT_EQ(got->elements, *want);
        EXPECT_EQ(got->length, a.length);
      } else {
        EXPECT_EQ(got.error().variant_name(), "UndefinedArithmetic");
      }
    }
  }
}

TEST(SparseCountsTest, ScalarsAndTotalsAgreeWithWideArithmetic) {
  std::mt19937 rng(7);
  const std::int32_t scalars[] = {0, 1, -1, 2, -3, static_cast<std::int32_t>(kMin)};
  for (int round = 0; round < 2000; ++round) {
    const auto a = random_counts(rng);
    std::int64_t sum = 0, abs_sum = 0;
    bool sum_ok = true, abs_ok = true;
    for (const auto& [i, v] : a.elements) {
      sum += v;
      // The range is checked after each addition in index order. The maximum followed by 1 and -1
      // is refused, though the final sum would fit.
      sum_ok = sum_ok && sum >= kMin && sum <= kMax;
      // The minimum has no positive counterpart in 32 bits, so its absolute value fails even as
      // the only count.
      abs_ok = abs_ok && v != kMin;
      abs_sum += v < 0 ? -std::int64_t{v} : v;
      abs_ok = abs_ok && abs_sum <= kMax;
    }
    const auto total = sparse_count_total(a, false);
    ASSERT_EQ(total.has_value(), sum_ok);
    if (total) {
      EXPECT_EQ(*total, sum);
    }
    const auto total_abs = sparse_count_total(a, true);
    ASSERT_EQ(total_abs.has_value(), abs_ok);
    if (total_abs) {
      EXPECT_EQ(*total_abs, abs_sum);
    }

    for (std::int32_t s : scalars) {
      for (auto op : {ScalarOperation::add, ScalarOperation::subtract, ScalarOperation::multiply,
                      ScalarOperation::divide}) {
        bool ok = true;
        std::map<std::uint32_t, std::int32_t> want;
        for (const auto& [i, v] : a.elements) {
          std::int64_t r = 0;
          switch (op) {
            case ScalarOperation::add: r = std::int64_t{v} + s; break;
            case ScalarOperation::subtract: r = std::int64_t{v} - s; break;
            case ScalarOperation::multiply: r = std::int64_t{v} * s; break;
            case ScalarOperation::divide:
              // This `break` leaves the switch, not the loop; `r` stays 0 and `ok` already records
              // the failure.
              if (s == 0) { ok = false; break; }
              r = std::int64_t{v} / s;
              break;
          }
          ok = ok && r >= kMin && r <= kMax;
          // An out-of-range result is cut to 32 bits here, which does no harm because `want` is
          // compared only on success. Zeros are stored, so multiplying by 0 keeps the indices,
          // unlike a sum that cancels.
          want[i] = static_cast<std::int32_t>(r);
        }
        const auto got = apply_sparse_scalar(a, op, s);
        // With no elements there is nothing to divide, so even division by 0 succeeds.
        ASSERT_EQ(got.has_value(), ok || a.elements.empty());
        if (got) {
          EXPECT_EQ(got->elements, want);
        }
      }
    }
  }
}

TEST(SparseCountsTest, IndexRuleAcceptsEveryIndexAtTheLargestLength) {
  SparseCountFingerprint wide;
  // An index must normally be below the length, as 10 is refused for length 10 further down. At
  // the largest length the index equal to it is accepted too, since no greater length could make
  // room for it.
  wide.length = std::numeric_limits<std::uint64_t>::max();
  EXPECT_TRUE(set_sparse_count(wide, wide.length, 4));
  EXPECT_EQ(*sparse_count_at(wide, wide.length), 4);

  SparseCountFingerprint32 narrow;
  narrow.length = 10;
  EXPECT_FALSE(sparse_count_at(narrow, 10));
  // Cut to 32 bits, 2^32 would become index 0 and be accepted, so the range has to be checked on
  // the 64-bit value.
  EXPECT_FALSE(sparse_count_at(narrow, std::uint64_t{1} << 32));
  narrow.length = std::numeric_limits<std::uint32_t>::max();
  EXPECT_TRUE(sparse_count_at(narrow, narrow.length));
  EXPECT_FALSE(sparse_count_at(narrow, std::uint64_t{1} << 32));
}

}  // namespace
}  // namespace tarvex::fingerprints
