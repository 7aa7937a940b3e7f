// The Avalon fingerprint's own small ring library, over a plain list of bond
// end pairs (1-based atom numbers; a pair with a 0 end takes no part):
//
// - ring closures: one ring per ring-closure bond of a spanning forest, the
//   last closure found first;
// - refinement: the larger ring of two that share bonds is replaced by their
//   symmetric difference when that is smaller, a seeded pseudo-random coin
//   deciding ties, so the list tends to the small rings;
// - completion: pairwise refinement can stop at a basis that is not a
//   smallest one (a large ring that only the sum of three or more rings
//   shrinks), and where it stops depends on the bond order; completion
//   exchanges such rings for shorter cycles until each group of rings
//   joined by shared bonds with a ring of more than six bonds is a minimum
//   cycle basis, leaving a group that already is one as it stands;
// - envelopes: for two rings sharing one path of bonds, the ring around both.
//
// The order of every list is part of the result: aromaticity consumes rings
// in list order. Everything is deterministic and keeps no state.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tarvex::fingerprints::avalon {

using AvalonBondPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A set of bond indices 0 to `max_member` inclusive. Ring perception makes
// many short-lived sets: those of up to 256 bonds live inside the object.
class AvalonBondSet {
 public:
  AvalonBondSet() = default;
  explicit AvalonBondSet(std::uint64_t max_member)
      : max_member_(max_member), size_(max_member / 64 + 1) {
    if (size_ > kInline) heap_.assign(size_, 0);
  }

  void insert(std::uint64_t bond) { data()[bond >> 6] |= std::uint64_t{1} << (bond & 63); }
  [[nodiscard]] bool contains(std::uint64_t bond) const {
    return bond <= max_member_ && ((data()[bond >> 6] >> (bond & 63)) & 1) != 0;
  }
  [[nodiscard]] bool intersects(const AvalonBondSet& other) const;
  [[nodiscard]] AvalonBondSet intersection(const AvalonBondSet& other) const;
  [[nodiscard]] AvalonBondSet symmetric_difference(const AvalonBondSet& other) const;
  [[nodiscard]] std::uint64_t count() const;
  [[nodiscard]] std::uint64_t max_member() const { return max_member_; }
  [[nodiscard]] std::span<const std::uint64_t> words() const { return {data(), size_}; }

 private:
  static constexpr std::size_t kInline = 4;
  [[nodiscard]] std::uint64_t* data() { return size_ > kInline ? heap_.data() : inline_; }
  [[nodiscard]] const std::uint64_t* data() const {
    return size_ > kInline ? heap_.data() : inline_;
  }
  std::uint64_t max_member_ = 0;
  std::size_t size_ = 0;
  std::uint64_t inline_[kInline] = {};
  std::vector<std::uint64_t> heap_;
};

struct AvalonRing {
  AvalonBondSet bonds;
  std::uint64_t size = 0;
};

using AvalonRingList = std::vector<AvalonRing>;

// The generator of the refinement's coin: additive feedback over 31 words,
// separation 3, seeded with 1 (the C library's random() sequence).
class AvalonRandom {
 public:
  AvalonRandom();
  std::uint32_t next();

 private:
  explicit AvalonRandom(int) : words_{} {}

  std::int32_t words_[31];
  int front_ = 3;
  int rear_ = 0;
};

AvalonRingList find_avalon_ring_closures(const AvalonBondPairs& pairs);
void refine_avalon_rings(AvalonRingList& rings);
// `pairs`: the list the rings were made from. Rings keep their positions;
// an exchanged ring takes the place of the one it replaces.
void complete_avalon_rings(AvalonRingList& rings, const AvalonBondPairs& pairs);
AvalonRingList find_avalon_envelope_rings(const AvalonRingList& rings, std::uint64_t atom_count,
                                          const AvalonBondPairs& pairs);

}  // namespace tarvex::fingerprints::avalon
