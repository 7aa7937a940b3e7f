#include "fingerprints/values.hpp"

#include <bit>

namespace tarvex::fingerprints {

Fingerprint zero_fingerprint(std::uint32_t n_bits) {
  Fingerprint fp;
  fp.n_bits = n_bits;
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
  std::uint64_t common = 0;
  for (std::size_t i = 0; i < a.words.size() && i < b.words.size(); ++i) {
    common += static_cast<std::uint64_t>(std::popcount(a.words[i] & b.words[i]));
  }
  const std::uint64_t total = std::uint64_t{a.on_count} + b.on_count - common;
  if (total == 0) return 0.0;
  return static_cast<double>(common) / static_cast<double>(total);
}

}  // namespace tarvex::fingerprints
