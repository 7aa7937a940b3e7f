// The embedded fragment: a portion of a 2D layout whose atoms already have
// positions relative to each other.
//
// A layout starts several fragments (ring systems, stereo double bonds,
// non-tetrahedral centres, caller-fixed atoms), grows one by adding chain
// atoms around its attach points, and merges the others into it through
// shared atoms until one fragment holds each connected component. Besides the
// positions a fragment keeps what growing needs: per atom the neighbours
// still to place, the angle already used around it, the side new atoms go
// to; and the attach points to grow from next. Fragments are moved as rigid
// bodies (transform, mirror). Every pass over a fragment's atoms runs in
// ascending atom index, so ties in the layout are broken by that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "depict/geometry.hpp"
#include "depict/depict_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

// The error of every fragment operation.
using DepictError = errors::Coordinate2DLayoutError;

class RankCache;

// One atom of a fragment.
struct EmbeddedAtom {
  // The embedded neighbour this atom was attached to (for a ring atom the
  // previous ring atom; for a seeded stereo double bond the other end).
  std::optional<std::uint64_t> first_neighbour;
  // The other embedded neighbour bounding the angle already used: the next
  // ring atom, or the neighbour placed last.
  std::optional<std::uint64_t> second_neighbour;
  // The stereo reference atom on this side of a seeded stereo double bond.
  std::optional<std::uint64_t> stereo_neighbour;
  // Neighbours not embedded yet, in the order they will be placed.
  std::vector<std::uint64_t> pending;
  // Angle already spanned by the embedded neighbours; -1 when not set.
  double angle = -1.0;
  Point2D position;
  // A direction moved with the atom: the less crowded side of a chain atom,
  // or the side that encodes a seeded double bond's configuration.
  Point2D normal;
  // Sum of 1/d^2 over the fragment's other atoms at the last collision pass;
  // -1 before any.
  double crowding = -1.0;
  // Direction neighbours are placed around the atom: 0 not fixed, +1 or -1.
  std::int32_t turn = 0;
  // Whether `normal` was taken as the clockwise perpendicular; every mirror
  // operation toggles it.
  bool clockwise = true;
  // Placed by the caller (or a template): partial mirrors leave it alone.
  bool fixed = false;
};

// Atoms of a fragment by atom index, iterated in ascending order.
//
// The layout looks atoms up far more often than it adds them, and passes
// over every atom of a fragment again and again: a row indexed by atom leads
// to each record, and a list kept in ascending atom order leads through them.
// Records live in a few blocks that double in size and never move, so a
// record stays at one address for the fragment's life, however many atoms
// are added after it (adding an atom invalidates iterators, not
// references).
class FragmentAtoms {
 public:
  using value_type = std::pair<const std::uint64_t, EmbeddedAtom>;

  template <bool Const>
  class Iterator {
   public:
    using Entry = std::conditional_t<Const, const value_type, value_type>;
    using Store = std::conditional_t<Const, const FragmentAtoms, FragmentAtoms>;
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using reference = Entry&;
    using pointer = Entry*;

    Iterator() = default;
    // The mutable iterator converts to the constant one.
    template <bool Other, class = std::enable_if_t<Const && !Other>>
    Iterator(const Iterator<Other>& other)  // NOLINT(google-explicit-constructor)
        : store_(other.store_), entry_(other.entry_), at_(other.at_), end_(other.end_) {}

    reference operator*() const { return *entry_; }
    pointer operator->() const { return entry_; }
    Iterator& operator++() {
      // A lookup leaves its place in the order to be found on the first step.
      if (at_ == nullptr) {
        at_ = store_->order_.data() + store_->place_of(entry_->first);
        end_ = store_->order_.data() + store_->order_.size();
      }
      ++at_;
      entry_ = at_ != end_ ? *at_ : nullptr;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    template <bool Other>
    bool operator==(const Iterator<Other>& other) const {
      return entry_ == other.entry_;
    }

   private:
    friend class FragmentAtoms;
    template <bool>
    friend class Iterator;
    using Place = value_type* const*;
    // At the first record of the order (or its end when empty).
    explicit Iterator(Store* store)
        : store_(store),
          at_(store->order_.data()),
          end_(store->order_.data() + store->order_.size()) {
      entry_ = at_ != end_ ? *at_ : nullptr;
    }
    // At a looked-up record (null for the end), its place still unknown.
    Iterator(Store* store, Entry* entry) : store_(store), entry_(entry) {}
    Store* store_ = nullptr;
    Entry* entry_ = nullptr;
    Place at_ = nullptr;
    Place end_ = nullptr;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  FragmentAtoms() = default;
  FragmentAtoms(const FragmentAtoms& other);
  FragmentAtoms& operator=(const FragmentAtoms& other);
  FragmentAtoms(FragmentAtoms&&) noexcept = default;
  FragmentAtoms& operator=(FragmentAtoms&&) noexcept = default;
  ~FragmentAtoms() = default;

  // The number of atoms of the molecule, so that the first block of records
  // and the row of lookups are taken at their size once.
  void expect_atoms(std::uint64_t atom_count) { expected_ = atom_count; }

  [[nodiscard]] std::size_t size() const { return order_.size(); }
  [[nodiscard]] bool empty() const { return order_.empty(); }
  [[nodiscard]] bool contains(std::uint64_t atom) const { return record_of(atom) != nullptr; }

  iterator begin() { return iterator(this); }
  iterator end() { return {this, nullptr}; }
  const_iterator begin() const { return const_iterator(this); }
  const_iterator end() const { return {this, nullptr}; }

  iterator find(std::uint64_t atom) { return {this, record_of(atom)}; }
  const_iterator find(std::uint64_t atom) const { return {this, record_of(atom)}; }

  // The record of an atom the fragment holds; std::out_of_range otherwise.
  EmbeddedAtom& at(std::uint64_t atom);
  const EmbeddedAtom& at(std::uint64_t atom) const;
  // The record of an atom, added with default fields when missing.
  EmbeddedAtom& operator[](std::uint64_t atom);
  // Adds the atom with `record` unless it is held already; the held record
  // and whether it was added.
  std::pair<iterator, bool> emplace(std::uint64_t atom, EmbeddedAtom record);
  // Removes the atom; the number removed.
  std::size_t erase(std::uint64_t atom);
  // Removes every atom, keeping the room taken so far for the next ones.
  void clear();

 private:
  value_type* record_of(std::uint64_t atom) const {
    if (sparse_) return sparse_record_of(atom);
    // An atom below the row's first wraps past its end.
    const std::uint64_t k = atom - slot_base_;
    return k < slot_of_.size() ? slot_of_[k] : nullptr;
  }
  value_type* sparse_record_of(std::uint64_t atom) const;
  std::size_t place_of(std::uint64_t atom) const;
  value_type& add(std::uint64_t atom, EmbeddedAtom&& record);
  void index_record(std::uint64_t atom, value_type* entry);

  // Per atom index from slot_base_ on, its record or null. The row spans at
  // most a few times as many atoms as the fragment holds (or a small fixed
  // number): a fragment of a few atoms far apart in a large molecule would
  // otherwise take a row as long as the molecule, and a layout holds many
  // fragments at once. Beyond that the fragment is sparse and atoms are
  // found in the ordered list.
  std::vector<value_type*> slot_of_;
  std::uint64_t slot_base_ = 0;
  bool sparse_ = false;
  // The records in ascending atom order.
  std::vector<value_type*> order_;
  // Blocks of records, each twice the size of the one before and filled
  // before the next is taken; a block never grows past the capacity it was
  // taken with, so records never move. Most fragments need the first only.
  std::vector<value_type> first_block_;
  std::vector<std::vector<value_type>> more_blocks_;
  std::uint64_t expected_ = 0;
};

struct EmbeddedFragment {
  // Atoms with neighbours still to place, in depiction-rank order.
  std::vector<std::uint64_t> attach_points;
  // Borrowed for the fragment's life; fragments share a topology only when
  // they point at the same block.
  const model::TopologyBlock* topology = nullptr;
  const core::RingInfo* ring_info = nullptr;
  FragmentAtoms atoms;
  // Taken as the starting fragment of a component and grown.
  bool done = false;
  // Depiction-rank keys shared by the fragments of one layout run; null
  // computes every key afresh.
  RankCache* ranks = nullptr;

  [[nodiscard]] bool holds(std::uint64_t atom) const { return atoms.contains(atom); }
  [[nodiscard]] std::uint64_t atom_count() const { return topology->atoms.size(); }
};

// A fragment with no atoms over the given molecule.
EmbeddedFragment empty_fragment(const model::TopologyBlock& topology,
                                const core::RingInfo& ring_info, RankCache* ranks = nullptr);

// Mirrors one atom across the line through a and b: its position, the tip of
// its normal (position + normal) and its `clockwise` bit.
void mirror_atom(EmbeddedAtom& atom, Point2D a, Point2D b);
void mirror_atom(EmbeddedAtom& atom, const LineMirror& mirror);

// Applies `transform` to every atom's position and to the tip of its normal.
void transform_fragment(EmbeddedFragment& fragment, const Transform2D& transform);

// Mirrors every atom (fixed ones included) across the line through p and q.
void mirror_fragment(EmbeddedFragment& fragment, Point2D p, Point2D q);

// The error constructors used throughout the layout.
DepictError atom_not_embedded(std::uint64_t atom);
DepictError atom_out_of_range(std::uint64_t atom, std::uint64_t atom_count);

// The record of an atom that must be in the fragment, or AtomNotEmbedded.
// Inline: the layout looks records up this way at every step.
inline std::expected<EmbeddedAtom*, DepictError> embedded(EmbeddedFragment& fragment,
                                                          std::uint64_t atom) {
  const auto found = fragment.atoms.find(atom);
  if (found == fragment.atoms.end()) return std::unexpected(atom_not_embedded(atom));
  return &found->second;
}
inline std::expected<const EmbeddedAtom*, DepictError> embedded(const EmbeddedFragment& fragment,
                                                                std::uint64_t atom) {
  const auto found = fragment.atoms.find(atom);
  if (found == fragment.atoms.end()) return std::unexpected(atom_not_embedded(atom));
  return &found->second;
}

}  // namespace tarvex::depict
