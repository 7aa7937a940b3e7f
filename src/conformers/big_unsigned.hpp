// Unsigned integers of any size, for stereoisomer configurations (one bit per
// stereo feature, so a molecule with 70 features has 2^70 of them), their
// counts and the seeds of the sampler. A thin value type over a GMP integer.
#pragma once

#include <gmp.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvex::conformers {

class BigUnsigned {
 public:
  BigUnsigned();
  explicit BigUnsigned(std::uint64_t value);
  // From 64-bit limbs, least significant first (leading zero limbs allowed).
  static BigUnsigned from_limbs(std::span<const std::uint64_t> limbs);
  // 1 shifted left by `exponent` bits.
  static BigUnsigned power_of_two(std::uint64_t exponent);

  BigUnsigned(const BigUnsigned& other);
  BigUnsigned(BigUnsigned&& other) noexcept;
  BigUnsigned& operator=(const BigUnsigned& other);
  BigUnsigned& operator=(BigUnsigned&& other) noexcept;
  ~BigUnsigned();

  // The 64-bit limbs, least significant first, without leading zero limbs
  // (zero has none).
  [[nodiscard]] std::vector<std::uint64_t> limbs() const;
  [[nodiscard]] bool bit(std::uint64_t index) const;
  [[nodiscard]] std::uint64_t bit_length() const;
  // The value modulo 2^64.
  [[nodiscard]] std::uint64_t low_u64() const;
  // The value modulo 2^count: its `count` lowest bits.
  [[nodiscard]] BigUnsigned low_bits(std::uint64_t count) const;
  [[nodiscard]] bool is_zero() const;
  [[nodiscard]] std::string decimal() const;
  [[nodiscard]] std::size_t hash() const;
  void increment();

  friend bool operator==(const BigUnsigned& a, const BigUnsigned& b);
  friend std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b);

 private:
  mpz_t value_;
};

struct BigUnsignedHash {
  std::size_t operator()(const BigUnsigned& value) const { return value.hash(); }
};

}  // namespace tarvex::conformers
