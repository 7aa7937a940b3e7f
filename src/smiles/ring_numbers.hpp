// Ring-closure numbers handed out while a SMILES is written.
//
// A ring that opens takes the smallest number no open ring holds; a ring that
// closes gives its number back. The reader takes ring numbers up to 99999
// (`%(99999)`), so a writer may hold that many rings open at once: long
// polymers written along their backbone (polythiophene, ladder polymers) keep
// one ring open per repeat unit, and graphene flakes keep a ring open per
// hexagon on the walk's frontier. Taking and giving back cost O(log n) in the
// number of rings given back and not yet taken again, so that such inputs
// stay linear; drug-sized molecules hold a handful at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvex::smiles {

// The most ring numbers open at once: the largest number `%(...)` writes.
inline constexpr std::uint32_t ring_number_capacity = 99999;

class RingNumberPool {
 public:
  void reset() {
    next_ = 1;
    given_back_.clear();
    taken_.clear();
  }

  // The smallest number no open ring holds, now held; nothing when all
  // `ring_number_capacity` numbers are held.
  std::optional<std::uint32_t> take() {
    std::uint32_t number = 0;
    if (!given_back_.empty()) {
      std::pop_heap(given_back_.begin(), given_back_.end(), std::greater<>{});
      number = given_back_.back();
      given_back_.pop_back();
    } else {
      if (next_ > ring_number_capacity) return std::nullopt;
      number = next_++;
      taken_.push_back(0);
    }
    taken_[number - 1] = 1;
    return number;
  }

  // Gives `number` back. A number not held (never taken, or given back
  // already) changes nothing, so that a closure seen twice cannot hand one
  // number to two rings.
  void give_back(std::uint32_t number) {
    if (number == 0 || number > taken_.size() || taken_[number - 1] == 0) return;
    taken_[number - 1] = 0;
    given_back_.push_back(number);
    std::push_heap(given_back_.begin(), given_back_.end(), std::greater<>{});
  }

 private:
  std::uint32_t next_ = 1;                // the smallest number never taken
  std::vector<std::uint32_t> given_back_;  // min-heap of numbers below next_ not held
  std::vector<std::uint8_t> taken_;       // per number below next_: 1 while held
};

}  // namespace tarvex::smiles
