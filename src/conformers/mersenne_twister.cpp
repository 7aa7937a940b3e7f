#include "conformers/mersenne_twister.hpp"

#include <algorithm>
#include <vector>

namespace tarvex::conformers {
namespace {

constexpr std::uint32_t kMatrixA = 0x9908b0dfU;
constexpr std::uint32_t kUpperMask = 0x80000000U;
constexpr std::uint32_t kLowerMask = 0x7fffffffU;

}  // namespace

MersenneTwister::MersenneTwister(const BigUnsigned& seed) {
  std::vector<std::uint32_t> key;
  for (std::uint64_t limb : seed.limbs()) {
    key.push_back(static_cast<std::uint32_t>(limb));
    key.push_back(static_cast<std::uint32_t>(limb >> 32));
  }
  while (key.size() > 1 && key.back() == 0) key.pop_back();
  if (key.empty()) key.push_back(0);

  // Linear seeding from 19650218, then the key mixed in.
  state_[0] = 19650218U;
  for (int i = 1; i < kStateSize; ++i) {
    state_[i] = 1812433253U * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  index_ = kStateSize;
  int i = 1;
  std::size_t j = 0;
  for (std::size_t k = std::max<std::size_t>(kStateSize, key.size()); k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525U)) + key[j] +
                static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= kStateSize) {
      state_[0] = state_[kStateSize - 1];
      i = 1;
    }
    if (j >= key.size()) j = 0;
  }
  for (int k = kStateSize - 1; k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941U)) -
                static_cast<std::uint32_t>(i);
    ++i;
    if (i >= kStateSize) {
      state_[0] = state_[kStateSize - 1];
      i = 1;
    }
  }
  state_[0] = 0x80000000U;  // the state is never all zero
}

std::uint32_t MersenneTwister::next_u32() {
  if (index_ >= kStateSize) {
    constexpr int kShift = 397;
    for (int k = 0; k < kStateSize; ++k) {
      const std::uint32_t y = (state_[k] & kUpperMask) | (state_[(k + 1) % kStateSize] & kLowerMask);
      state_[k] = state_[(k + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMatrixA : 0U);
    }
    index_ = 0;
  }
  std::uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
  return y;
}

BigUnsigned MersenneTwister::random_bits(std::uint64_t bit_count) {
  if (bit_count == 0) return BigUnsigned();
  if (bit_count <= 32) return BigUnsigned(next_u32() >> (32 - bit_count));
  std::vector<std::uint64_t> limbs((bit_count + 63) / 64, 0);
  std::uint64_t remaining = bit_count;
  for (std::uint64_t word = 0; remaining > 0; ++word) {
    std::uint32_t value = next_u32();
    if (remaining < 32) value >>= (32 - remaining);
    limbs[word / 2] |= static_cast<std::uint64_t>(value) << (32 * (word % 2));
    remaining -= std::min<std::uint64_t>(remaining, 32);
  }
  return BigUnsigned::from_limbs(limbs);
}

}  // namespace tarvex::conformers
