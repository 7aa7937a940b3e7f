// The 32-bit Mersenne Twister (MT19937) with the array seeding of its
// authors, seeded from an integer of any size and drawing bit strings of any
// width the way Python's random module does: a seed handed to the sampler
// draws the same configurations as random.Random(seed).getrandbits(n).
#pragma once

#include <array>
#include <cstdint>

#include "conformers/big_unsigned.hpp"

namespace tarvex::conformers {

class MersenneTwister {
 public:
  // Seeded from |seed| split into 32-bit words, least significant first (zero
  // gives the one word 0).
  explicit MersenneTwister(const BigUnsigned& seed);

  std::uint32_t next_u32();
  // `bit_count` random bits: the top bits of one output for 32 or fewer,
  // else whole outputs from the least significant word up, the last cut to
  // the bits that remain.
  BigUnsigned random_bits(std::uint64_t bit_count);

 private:
  static constexpr int kStateSize = 624;
  std::array<std::uint32_t, kStateSize> state_{};
  int index_ = kStateSize + 1;
};

}  // namespace tarvex::conformers
