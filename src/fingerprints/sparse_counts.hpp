// Reading, editing and combining sparse count fingerprints with checked
// signed 32-bit arithmetic. Each operation works for both index widths; the
// combining ones return a new value and leave their inputs unchanged.
#pragma once

#include <cstdint>
#include <expected>

#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/values.hpp"

namespace tarvex::fingerprints {

// An index is valid below the length, and every index is valid when the
// length is the largest value of the index width.
template <class Counts>
std::expected<std::int32_t, FingerprintValueError> sparse_count_at(const Counts& counts,
                                                                   std::uint64_t index);

// A zero count removes the entry.
template <class Counts>
std::expected<void, FingerprintValueError> set_sparse_count(Counts& counts, std::uint64_t index,
                                                            std::int32_t value);

// Sum of the stored counts (of their absolute values with use_abs); a running
// sum leaving the signed 32-bit range is refused.
template <class Counts>
std::expected<std::int32_t, FingerprintValueError> sparse_count_total(const Counts& counts,
                                                                      bool use_abs);

enum class CountCombination { minimum, maximum, sum, difference };

// minimum and maximum compare only indices both hold (minimum drops the
// others of `left`, maximum adds those of `right`); sum and difference drop
// entries that become zero. Different lengths are refused.
template <class Counts>
std::expected<Counts, FingerprintValueError> combine_sparse_counts(const Counts& left,
                                                                   const Counts& right,
                                                                   CountCombination how);

enum class ScalarOperation { add, subtract, multiply, divide };

// Applies the scalar to every stored count (division truncates toward
// zero); entries that become zero stay stored.
template <class Counts>
std::expected<Counts, FingerprintValueError> apply_sparse_scalar(const Counts& counts,
                                                                 ScalarOperation operation,
                                                                 std::int32_t value);

}  // namespace tarvex::fingerprints
