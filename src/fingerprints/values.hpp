// Fingerprint values: the fixed-width bit vector, the sparse bit vector and
// the two sparse count vectors every fingerprint operation returns.
//
// A `Fingerprint` keeps ceil(n_bits / 64) words, bit i in word i / 64 at
// position i % 64, and counts its set bits as they are set. The sparse types
// keep their members ordered by id; `SparseBitFingerprint` orders its bit
// indices as signed 32-bit values, so indices of 2^31 and above come first.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"

namespace tarvex::fingerprints {

struct Fingerprint {
  std::vector<std::uint64_t> words;
  std::uint32_t n_bits = 0;
  std::uint32_t on_count = 0;

  [[nodiscard]] bool test(std::uint32_t bit) const {
    return bit < n_bits && ((words[bit >> 6] >> (bit & 63)) & 1u) != 0;
  }
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// All-clear bits; a width of 0 is refused with EmptyFingerprint.
std::expected<Fingerprint, FingerprintValueError> make_fingerprint(std::uint32_t n_bits);
// All-clear words without the width check (producers that report a zero
// width with their own error).
Fingerprint zero_fingerprint(std::uint32_t n_bits);

// Sets the bit, counting it when it was clear; an index not below n_bits is
// refused with SparseIndexOutOfRange.
std::expected<void, FingerprintValueError> set_fingerprint_bit(Fingerprint& fp, std::uint64_t bit);
// The same for an index known to be in range.
inline void set_bit_unchecked(Fingerprint& fp, std::uint32_t bit) {
  std::uint64_t& word = fp.words[bit >> 6];
  const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
  if ((word & mask) == 0) {
    word |= mask;
    ++fp.on_count;
  }
}

// The set bits in ascending order.
std::vector<std::uint32_t> fingerprint_on_bits(const Fingerprint& fp);

// common / (on_a + on_b - common); 0 when both are empty. Different widths are
// refused with BitLengthMismatch.
std::expected<double, FingerprintValueError> tanimoto_similarity(const Fingerprint& a,
                                                                 const Fingerprint& b);

// Orders 32-bit indices as signed values.
struct SignedIndexLess {
  bool operator()(std::uint32_t a, std::uint32_t b) const {
    return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
  }
};

struct SparseBitFingerprint {
  std::set<std::uint32_t, SignedIndexLess> on_bits;
  std::uint32_t n_bits = 0;
  friend bool operator==(const SparseBitFingerprint&, const SparseBitFingerprint&) = default;
};

struct SparseCountFingerprint {
  std::uint64_t length = 0;
  std::map<std::uint64_t, std::int32_t> elements;
  friend bool operator==(const SparseCountFingerprint&, const SparseCountFingerprint&) = default;
};

struct SparseCountFingerprint32 {
  std::map<std::uint32_t, std::int32_t> elements;
  std::uint32_t length = 0;
  friend bool operator==(const SparseCountFingerprint32&, const SparseCountFingerprint32&) = default;
};

}  // namespace tarvex::fingerprints
