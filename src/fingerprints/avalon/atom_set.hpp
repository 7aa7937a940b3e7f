// A set of a record's atoms as two 64-bit words: the searches over a drug's
// atoms (below 128 nearly always) grow and test their bounds a word at a
// time instead of an atom at a time. A record with more atoms than
// `kAtoms` is searched without sets.
#pragma once

#include <bit>
#include <cstdint>

namespace tarvex::fingerprints::avalon {

struct AvalonAtomSet {
  static constexpr std::uint32_t kAtoms = 128;
  std::uint64_t words[2] = {0, 0};

  void add(std::uint32_t atom) { words[atom >> 6] |= std::uint64_t{1} << (atom & 63); }
  [[nodiscard]] bool has(std::uint32_t atom) const {
    return ((words[atom >> 6] >> (atom & 63)) & 1) != 0;
  }
  [[nodiscard]] bool empty() const { return (words[0] | words[1]) == 0; }
  AvalonAtomSet& operator|=(const AvalonAtomSet& other) {
    words[0] |= other.words[0];
    words[1] |= other.words[1];
    return *this;
  }
  [[nodiscard]] AvalonAtomSet minus(const AvalonAtomSet& other) const {
    return {{words[0] & ~other.words[0], words[1] & ~other.words[1]}};
  }
  // Calls f(atom) for each member, in increasing order.
  template <class F>
  void for_each(F&& f) const {
    for (std::uint32_t w = 0; w < 2; ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        f(64 * w + static_cast<std::uint32_t>(std::countr_zero(bits)));
      }
    }
  }
};

}  // namespace tarvex::fingerprints::avalon
