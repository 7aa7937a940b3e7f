/*
 * Implements checked reads, edits and arithmetic on sparse counts, where an index without an entry
 * counts as 0. Indices go through one range check before the entries are touched. Arithmetic is
 * done in 64 bits and narrowed only after a range test, so an overflow comes back as an error
 * instead of wrapping. The combining and scalar functions edit a copy and return it, so a failure
 * halfway drops the copy and leaves the inputs as they were. The templates are defined here and
 * instantiated at the end for the two supported fingerprint types.
 */
#include "fingerprints/sparse_counts.hpp"

#include <limits>
#include <string_view>

namespace tarvex::fingerprints {
namespace {

using SparseCountError = FingerprintValueError;
// Both limits are 64-bit so that comparisons with wide intermediate results need no narrowing
// first.
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

std::unexpected<SparseCountError> undefined(std::string_view site) {
  return std::unexpected(SparseCountError(SparseCountError::UndefinedArithmetic{site}));
}

bool fits(std::int64_t value) { return value >= kMin && value <= kMax; }

template <class Counts>
using Index = typename decltype(Counts::elements)::key_type;

template <class Counts>
std::expected<Index<Counts>, SparseCountError> checked_index(const Counts& counts, std::uint64_t index) {
  constexpr std::uint64_t kLargest = std::numeric_limits<Index<Counts>>::max();
  const std::uint64_t length = counts.length;
  // With length 2048, index 2047 passes and 2048 is refused. If the length equals the largest key,
  // that key itself is also valid, which a plain `index >= length` test would refuse. The first
  // test keeps the cast below from cutting off high bits.
  if (index > kLargest || (index >= length && length != kLargest)) {
    return std::unexpected(SparseCountError::SparseIndexOutOfRange{index, length});
  }
  return static_cast<Index<Counts>>(index);
}

}  // namespace

template <class Counts>
std::expected<std::int32_t, FingerprintValueError> sparse_count_at(const Counts& counts,
                                                                   std::uint64_t index) {
  auto checked = checked_index(counts, index);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const auto found = counts.elements.find(*checked);
  return found == counts.elements.end() ? 0 : found->second;
}

template <class Counts>
std::expected<void, FingerprintValueError> set_sparse_count(Counts& counts, std::uint64_t index,
                                                            std::int32_t value) {
  auto checked = checked_index(counts, index);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (value == 0) {
    // The index was checked first, so clearing an index out of range is still an error, while
    // clearing a valid index that has no entry does nothing.
    counts.elements.erase(*checked);
  } else {
    counts.elements.insert_or_assign(*checked, value);
  }
  return {};
}

template <class Counts>
std::expected<std::int32_t, FingerprintValueError> sparse_count_total(const Counts& counts,
                                                                      bool use_abs) {
  // The range test follows each addition, so the outcome depends on the running sum and not just
  // the total: counts 2147483647, 1, -1 in that order are refused at the second step although they
  // add up to 2147483647.
  std::int64_t sum = 0;
  for (const auto& [index, count] : counts.elements) {
    std::int64_t term = count;
    if (use_abs) {
      // The absolute value of the minimum is 2147483648, one past the maximum. Testing it here
      // reports the abs step as the site rather than the accumulation.
      if (term == kMin) return undefined("SparseIntVect::getTotalVal abs");
      if (term < 0) term = -term;
    }
    sum += term;
    if (!fits(sum)) return undefined("SparseIntVect::getTotalVal accumulation");
  }
  return static_cast<std::int32_t>(sum);
}

template <class Counts>
std::expected<Counts, FingerprintValueError> combine_sparse_counts(const Counts& left,
                                                                   const Counts& right,
                                                                   CountCombination how) {
  if (left.length != right.length) {
    return std::unexpected(SparseCountError::BitLengthMismatch{left.length, right.length});
  }
  Counts out = left;
  auto& entries = out.elements;
  switch (how) {
    case CountCombination::minimum:
    case CountCombination::maximum: {
      // One merge pass over the two ordered entry sets.
      auto mine = entries.begin();
      auto theirs = right.elements.begin();
      // Example: left {2:5, 7:1} and right {2:3, 4:9} give {2:3} as minimum and {2:5, 4:9, 7:1} as
      // maximum. Both sides must be walked in ascending index order, since `theirs` never moves
      // back.
      while (mine != entries.end()) {
        while (theirs != right.elements.end() && theirs->first < mine->first) {
          // The new index lies just before `mine`, so the hint is exact, and `mine` must stay
          // valid across the insertion.
          if (how == CountCombination::maximum) entries.emplace_hint(mine, *theirs);
          ++theirs;
        }
        if (theirs != right.elements.end() && theirs->first == mine->first) {
          mine->second = how == CountCombination::minimum ? std::min(mine->second, theirs->second)
                                                           : std::max(mine->second, theirs->second);
          ++theirs;
          ++mine;
        } else if (how == CountCombination::minimum) {
          // An index held only by the left has no partner to compare with; erase returns the next
          // entry, so the pass goes on from there.
          mine = entries.erase(mine);
        } else {
          ++mine;
        }
      }
      if (how == CountCombination::maximum) {
        // What remains on the right lies beyond the last left index, so each entry is appended at
        // the end.
        for (; theirs != right.elements.end(); ++theirs) entries.emplace_hint(entries.end(), *theirs);
      }
      break;
    }
    case CountCombination::sum:
    case CountCombination::difference: {
      const bool sum = how == CountCombination::sum;
      for (const auto& [index, value] : right.elements) {
        const auto found = entries.find(index);
        if (found == entries.end()) {
          // An index missing on the left is treated as 0, so the difference stores the negated
          // value; the minimum has no 32-bit negation.
          if (!sum && value == kMin) return undefined("SparseIntVect::operator-= negation");
          entries.emplace(index, sum ? value : -value);
          continue;
        }
        // Widening one operand makes the whole operation 64-bit, where two 32-bit values can't
        // overflow.
        const std::int64_t result = sum ? std::int64_t{found->second} + value
                                        : std::int64_t{found->second} - value;
        if (!fits(result)) {
          return undefined(sum ? "SparseIntVect::operator+= accumulation"
                               : "SparseIntVect::operator-= accumulation");
        }
        if (result == 0) {
          entries.erase(found);
        } else {
          found->second = static_cast<std::int32_t>(result);
        }
      }
      break;
    }
  }
  return out;
}

template <class Counts>
std::expected<Counts, FingerprintValueError> apply_sparse_scalar(const Counts& counts,
                                                                 ScalarOperation operation,
                                                                 std::int32_t value) {
  Counts out = counts;
  // Returning here comes before the divisor test, so dividing a fingerprint without entries by 0
  // succeeds and returns it unchanged.
  if (out.elements.empty()) return out;
  std::string_view site;
  switch (operation) {
    case ScalarOperation::add: site = "SparseIntVect::operator+=(int)"; break;
    case ScalarOperation::subtract: site = "SparseIntVect::operator-=(int)"; break;
    case ScalarOperation::multiply: site = "SparseIntVect::operator*=(int)"; break;
    case ScalarOperation::divide: site = "SparseIntVect::operator/=(int)"; break;
  }
  if (operation == ScalarOperation::divide && value == 0) return undefined(site);
  // Only stored entries change: adding 1 leaves the indices without an entry at 0.
  for (auto& entry : out.elements) {
    const std::int64_t count = entry.second;
    std::int64_t result = 0;
    switch (operation) {
      case ScalarOperation::add: result = count + value; break;
      case ScalarOperation::subtract: result = count - value; break;
      // The largest product, the minimum squared, is 2^62 and fits in 64 bits. Likewise
      // -2147483648 / -1 gives 2147483648 here, which the range test then refuses.
      case ScalarOperation::multiply: result = count * value; break;
      case ScalarOperation::divide: result = count / value; break;  // truncates toward zero
    }
    if (!fits(result)) return undefined(site);
    entry.second = static_cast<std::int32_t>(result);
  }
  return out;
}

// The header only declares these templates, so a further counts type needs its own use of this
// macro, or its calls won't link.
#define TARVEX_SPARSE_COUNT_OPERATIONS(Counts)                                                   \
  template std::expected<std::int32_t, FingerprintValueError> sparse_count_at(const Counts&,    \
                                                                              std::uint64_t);   \
  template std::expected<void, FingerprintValueError> set_sparse_count(Counts&, std::uint64_t,  \
                                                                       std::int32_t);           \
  template std::expected<std::int32_t, FingerprintValueError> sparse_count_total(const Counts&, \
                                                                                 bool);         \
  template std::expected<Counts, FingerprintValueError> combine_sparse_counts(                  \
      const Counts&, const Counts&, CountCombination);                                          \
  template std::expected<Counts, FingerprintValueError> apply_sparse_scalar(                    \
      const Counts&, ScalarOperation, std::int32_t);

TARVEX_SPARSE_COUNT_OPERATIONS(SparseCountFingerprint)
TARVEX_SPARSE_COUNT_OPERATIONS(SparseCountFingerprint32)

#undef TARVEX_SPARSE_COUNT_OPERATIONS

}  // namespace tarvex::fingerprints
