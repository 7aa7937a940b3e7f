// The random numbers of embedding: a minimal-standard generator (state x in
// [1, 2^31 - 2], x := 48271 x mod 2^31 - 1, uniform (x - 1) / (2^31 - 2)
// taken after the step). A conformer with a seed of 0 or more owns a private
// generator started at that seed, so its draws depend on the seed alone and
// not on the thread that embeds it; a seed of -1 draws from the process-wide
// generator that random SMILES writing also uses, held under its lock for
// the whole attempt.
#pragma once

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
  [[nodiscard]] std::uint32_t state() const { return state_; }
  std::uint32_t& state_ref() { return state_; }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace tarvex::conformers
