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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex::conformers {

class MinstdGenerator {
 public:
  static constexpr std::uint64_t kModulus = 2147483647U;
  // The factors that take the state k = 1 to 4 steps at once (48271^k
  // modulo 2^31 - 1).
  static constexpr std::uint64_t kStep1 = 48271U;
  static constexpr std::uint64_t kStep2 = kStep1 * kStep1 % kModulus;
  static constexpr std::uint64_t kStep3 = kStep2 * kStep1 % kModulus;
  static constexpr std::uint64_t kStep4 = kStep3 * kStep1 % kModulus;

  // 0 and 2^31 - 1 (and anything that reduces to 0) start at 1.
  explicit MinstdGenerator(std::uint32_t seed = 1) { reseed(seed); }
  void reseed(std::uint32_t seed) {
    state_ = seed % 2147483647U;
    if (state_ == 0) state_ = 1;
  }
  // One step; the value in [0, 1].
  double uniform() {
    state_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * kStep1) % kModulus);
    return static_cast<double>(state_ - 1) / 2147483646.0;
  }
  // `count` steps into `out`, the same values uniform() gives one at a time:
  // four steps at a time straight from the state (48271^k mod 2^31 - 1 for
  // k = 1 to 4), so that their multiplications do not wait on each other.
  // A product p < 2^62 reduces by folding its bits above 31 onto the rest,
  // as 2^31 is 1 modulo the prime 2^31 - 1: (p & m) + (p >> 31) < 2^32 is
  // p again modulo m, and a second fold brings it below m (it never lands
  // on m itself, which would take a product divisible by m). The folds are
  // the same integers as the division would give, worked two lanes at a
  // time where the processor has 128-bit integer lanes.
  void fill_uniform(double* out, std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i steps12 = _mm_set_epi64x(kStep2, kStep1);
    const __m128i steps34 = _mm_set_epi64x(kStep4, kStep3);
    const __m128i modulus = _mm_set1_epi64x(kModulus);
    const __m128i one = _mm_set1_epi32(1);
    const __m128d range = _mm_set1_pd(2147483646.0);
    const auto fold = [&](__m128i p) {
      return _mm_add_epi64(_mm_and_si128(p, modulus), _mm_srli_epi64(p, 31));
    };
    for (; k + 4 <= count; k += 4) {
      const __m128i x = _mm_set1_epi64x(state_);
      const __m128i s12 = fold(fold(_mm_mul_epu32(x, steps12)));
      const __m128i s34 = fold(fold(_mm_mul_epu32(x, steps34)));
      // The four steps' low halves side by side, less one, as signed 32-bit
      // integers (all below 2^31).
      const __m128i steps = _mm_sub_epi32(
          _mm_unpacklo_epi64(_mm_shuffle_epi32(s12, 0x08), _mm_shuffle_epi32(s34, 0x08)), one);
      _mm_storeu_pd(out + k, _mm_div_pd(_mm_cvtepi32_pd(steps), range));
      const __m128i high = _mm_unpackhi_epi64(steps, steps);
      _mm_storeu_pd(out + k + 2, _mm_div_pd(_mm_cvtepi32_pd(high), range));
      state_ = static_cast<std::uint32_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s34, s34)));
    }
#else
    const auto step = [](std::uint64_t x, std::uint64_t factor) {
      const std::uint64_t p = x * factor;
      const std::uint64_t folded = (p & kModulus) + (p >> 31);
      return static_cast<std::uint32_t>((folded & kModulus) + (folded >> 31));
    };
    for (; k + 4 <= count; k += 4) {
      const std::uint64_t x = state_;
      const std::uint32_t s[4] = {step(x, kStep1), step(x, kStep2), step(x, kStep3),
                                  step(x, kStep4)};
      for (std::size_t lane = 0; lane < 4; ++lane) {
        out[k + lane] = static_cast<double>(s[lane] - 1) / 2147483646.0;
      }
      state_ = s[3];
    }
#endif
    for (; k < count; ++k) out[k] = uniform();
  }
  [[nodiscard]] std::uint32_t state() const { return state_; }
  std::uint32_t& state_ref() { return state_; }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace tarvex::conformers
