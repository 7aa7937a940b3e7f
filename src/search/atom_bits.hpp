// A small bitset over atom indices, on the stack for ordinary molecules: the
// atom sets of the final check and of the walk along the identity mapping.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace tarvex::search {

class AtomBits {
 public:
  // Room for `words` * 64 atoms, all clear.
  explicit AtomBits(std::size_t words) : words_(words) {
    if (words_ > kLocal) heap_.assign(words_, 0);
    data_ = words_ > kLocal ? heap_.data() : local_;
  }
  AtomBits(const AtomBits&) = delete;
  AtomBits& operator=(const AtomBits&) = delete;

  void set(std::uint64_t atom) { data_[atom / 64] |= std::uint64_t{1} << (atom % 64); }
  void reset(std::uint64_t atom) { data_[atom / 64] &= ~(std::uint64_t{1} << (atom % 64)); }
  [[nodiscard]] bool test(std::uint64_t atom) const {
    return ((data_[atom / 64] >> (atom % 64)) & 1U) != 0;
  }
  [[nodiscard]] std::span<const std::uint64_t> bits() const { return {data_, words_}; }
  // The lowest atom set, or the largest index when none is.
  [[nodiscard]] std::uint64_t lowest_set() const {
    for (std::size_t w = 0; w < words_; ++w) {
      if (data_[w] != 0) return 64 * w + static_cast<std::uint64_t>(std::countr_zero(data_[w]));
    }
    return std::numeric_limits<std::uint64_t>::max();
  }
  // The lowest atom clear, or the largest index when none is.
  [[nodiscard]] std::uint64_t lowest_clear() const {
    for (std::size_t w = 0; w < words_; ++w) {
      if (~data_[w] != 0) return 64 * w + static_cast<std::uint64_t>(std::countr_one(data_[w]));
    }
    return std::numeric_limits<std::uint64_t>::max();
  }

 private:
  static constexpr std::size_t kLocal = 8;
  std::size_t words_;
  std::uint64_t local_[kLocal] = {};
  std::vector<std::uint64_t> heap_;
  std::uint64_t* data_ = nullptr;
};

}  // namespace tarvex::search
