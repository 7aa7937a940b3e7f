// Unsigned integers of any size, for stereoisomer configurations (one bit per
// stereo feature, so a molecule with 70 features has 2^70 of them), their
// counts and the seeds of the sampler. The 64-bit limbs live in memory of the
// value's own, inline up to two limbs and in a vector beyond, so that running
// out of memory is a std::bad_alloc like anywhere else in the library (an
// allocator that ends the process has no place here). Only the decimal text
// of a very large value borrows a faster conversion.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvex::conformers {

class BigUnsigned {
 public:
  BigUnsigned() = default;
  explicit BigUnsigned(std::uint64_t value);
  // From 64-bit limbs, least significant first (leading zero limbs allowed).
  static BigUnsigned from_limbs(std::span<const std::uint64_t> limbs);
  // 1 shifted left by `exponent` bits.
  static BigUnsigned power_of_two(std::uint64_t exponent);

  BigUnsigned(const BigUnsigned& other) = default;
  BigUnsigned(BigUnsigned&& other) noexcept;
  // Leaves the value as it was when the copy cannot be made.
  BigUnsigned& operator=(const BigUnsigned& other);
  // Leaves `other` zero.
  BigUnsigned& operator=(BigUnsigned&& other) noexcept;
  ~BigUnsigned() = default;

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
  // Leaves the value as it was when the one more limb it needs cannot be had.
  void increment();

  friend bool operator==(const BigUnsigned& a, const BigUnsigned& b);
  friend std::strong_ordering operator<=>(const BigUnsigned& a, const BigUnsigned& b);

 private:
  static constexpr std::size_t kInlineLimbs = 2;

  [[nodiscard]] std::span<const std::uint64_t> view() const;
  // Makes room for `count` zero limbs in a value that holds none yet.
  std::uint64_t* make_room(std::size_t count);

  // The limbs, least significant first and the most significant one never
  // zero: the first `size_` of `inline_` when there are at most two, else
  // all of `heap_` (which is empty otherwise).
  std::size_t size_ = 0;
  std::array<std::uint64_t, kInlineLimbs> inline_{};
  std::vector<std::uint64_t> heap_;
};

struct BigUnsignedHash {
  std::size_t operator()(const BigUnsigned& value) const { return value.hash(); }
};

}  // namespace tarvex::conformers
