/*
 * Creates fixed-width bit vectors, sets and lists their bits, and scores the overlap of two. Bits
 * set through set_bit_unchecked keep on_count in step with the words, and tanimoto_similarity
 * relies on that: it counts only the shared bits and takes both totals from on_count.
 */
#include "fingerprints/values.hpp"

#include <algorithm>
#include <bit>

namespace tarvex::fingerprints {
namespace {

// The bits two word rows share. Built for the baseline instruction set, a
// population count is a library routine per word; where the processor has
// the instruction, the resolver picks a clone that uses it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("popcnt", "default")]]
#endif
std::uint64_t common_bits(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  std::uint64_t common = 0;
  for (std::size_t i = 0; i < words; ++i) {
    common += static_cast<std::uint64_t>(std::popcount(a[i] & b[i]));
  }
  return common;
}

}  // namespace

Fingerprint zero_fingerprint(std::uint32_t n_bits) {
  Fingerprint fp;
  fp.n_bits = n_bits;
  // Rounds up to whole words, so 65 bits take (65 + 63) / 64 = 2; widening first keeps the
  // addition from wrapping at widths near 2^32.
  fp.words.assign((static_cast<std::size_t>(n_bits) + 63) / 64, 0);
  return fp;
}

std::expected<Fingerprint, FingerprintValueError> make_fingerprint(std::uint32_t n_bits) {
  if (n_bits == 0) return std::unexpected(FingerprintValueError::EmptyFingerprint{});
  return zero_fingerprint(n_bits);
}

std::expected<void, FingerprintValueError> set_fingerprint_bit(Fingerprint& fp, std::uint64_t bit) {
  if (bit >= fp.n_bits) {
    return std::unexpected(FingerprintValueError::SparseIndexOutOfRange{bit, fp.n_bits});
  }
  // The check above bounds bit by a 32-bit width, so the narrowing loses nothing.
  set_bit_unchecked(fp, static_cast<std::uint32_t>(bit));
  return {};
}

std::vector<std::uint32_t> fingerprint_on_bits(const Fingerprint& fp) {
  std::vector<std::uint32_t> out;
  out.reserve(fp.on_count);
  for (std::size_t w = 0; w < fp.words.size(); ++w) {
    std::uint64_t word = fp.words[w];
    while (word != 0) {
      const int low = std::countr_zero(word);
      out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(low)));
      // Clears the lowest set bit, so the loop runs once per set bit: 0b1010 in word 1 yields 65,
      // then 67.
      word &= word - 1;
    }
  }
  return out;
}

std::expected<double, FingerprintValueError> tanimoto_similarity(const Fingerprint& a,
                                                                 const Fingerprint& b) {
  if (a.n_bits != b.n_bits) {
    return std::unexpected(FingerprintValueError::BitLengthMismatch{a.n_bits, b.n_bits});
  }
  const std::uint64_t common =
      common_bits(a.words.data(), b.words.data(), std::min(a.words.size(), b.words.size()));
  // The size of the union, summed in 64 bits: counts 3 and 4 sharing 2 give 5, hence 0.4.
  const std::uint64_t total = std::uint64_t{a.on_count} + b.on_count - common;
  if (total == 0) return 0.0;
  return static_cast<double>(common) / static_cast<double>(total);
}

}  // namespace tarvex::fingerprints
