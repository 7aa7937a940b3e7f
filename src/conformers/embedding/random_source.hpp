// The random numbers of embedding: a minimal-standard generator (state x in
// [1, 2^31 - 2], x := 48271 x mod 2^31 - 1, uniform (x - 1) / (2^31 - 2)
// taken after the step). A conformer with a seed of 0 or more owns a private
// generator started at that seed, so its draws depend on the seed alone and
// not on the thread that embeds it; a seed of -1 draws from the process-wide
// generator that random SMILES writing also uses, held under its lock for
// the whole attempt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex::conformers {

class MinstdGenerator {
 public:
  // 0 and 2^31 - 1 (and anything that reduces to 0) start at 1.
  explicit MinstdGenerator(std::uint32_t seed = 1) { reseed(seed); }
  void reseed(std::uint32_t seed) {
    state_ = seed % 2147483647U;
    if (state_ == 0) state_ = 1;
  }
  // One step; the value in [0, 1].
  double uniform() {
    state_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * 48271U) % 2147483647U);
    return static_cast<double>(state_ - 1) / 2147483646.0;
  }
  // `count` steps into `out`, the same values uniform() gives one at a time:
  // four steps at a time straight from the state (48271^k mod 2^31 - 1 for
  // k = 1 to 4), so that their multiplications do not wait on each other.
  void fill_uniform(double* out, std::size_t count) {
    constexpr std::uint64_t kModulus = 2147483647U;
    constexpr std::uint64_t kStep1 = 48271U;
    constexpr std::uint64_t kStep2 = kStep1 * kStep1 % kModulus;
    constexpr std::uint64_t kStep3 = kStep2 * kStep1 % kModulus;
    constexpr std::uint64_t kStep4 = kStep3 * kStep1 % kModulus;
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      const std::uint64_t x = state_;
      const auto s1 = static_cast<std::uint32_t>(x * kStep1 % kModulus);
      const auto s2 = static_cast<std::uint32_t>(x * kStep2 % kModulus);
      const auto s3 = static_cast<std::uint32_t>(x * kStep3 % kModulus);
      const auto s4 = static_cast<std::uint32_t>(x * kStep4 % kModulus);
      out[k] = static_cast<double>(s1 - 1) / 2147483646.0;
      out[k + 1] = static_cast<double>(s2 - 1) / 2147483646.0;
      out[k + 2] = static_cast<double>(s3 - 1) / 2147483646.0;
      out[k + 3] = static_cast<double>(s4 - 1) / 2147483646.0;
      state_ = s4;
    }
    for (; k < count; ++k) out[k] = uniform();
  }
  [[nodiscard]] std::uint32_t state() const { return state_; }
  std::uint32_t& state_ref() { return state_; }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace tarvex::conformers
