// The per-atom neighbour index of a topology.
//
// One row per atom lists (neighbour atom, joining bond) pairs, all rows in
// one allocation: the row of atom i is entries[offsets[i] .. offsets[i + 1]).
// Within a row the pairs follow the bond list; each bond contributes one pair
// to the row of each of its ends. Building it is also the first check of a
// bond list: endpoints in range, no repeated bond id, no repeated edge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <new>
#include <span>
#include <vector>

#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::model {

struct TopologyBlock;
class Adjacency;

struct AdjacencyEntry {
  AtomId neighbor;
  BondId bond;
  friend bool operator==(const AdjacencyEntry&, const AdjacencyEntry&) = default;
};

// One of the two lists of an adjacency. It reads and writes like a vector;
// its elements live in the adjacency's single block, so a change of length
// goes through the adjacency, which moves both lists when the block grows.
// It is part of its adjacency and is neither copied nor moved on its own.
template <class T>
class AdjacencyRows {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  AdjacencyRows(const AdjacencyRows&) = delete;
  AdjacencyRows& operator=(const AdjacencyRows&) = delete;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // Every access that could write, reading included, withdraws the
  // adjacency's word that its rows are as built (Adjacency::built_as_plain_rows).
  T* data() {
    touch();
    return data_;
  }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) {
    touch();
    return data_[i];
  }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() {
    touch();
    return data_;
  }
  T* end() {
    touch();
    return data_ + size_;
  }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& front() {
    touch();
    return data_[0];
  }
  const T& front() const { return data_[0]; }
  T& back() {
    touch();
    return data_[size_ - 1];
  }
  const T& back() const { return data_[size_ - 1]; }

  // New elements are value-initialised, as a vector's are.
  void resize(std::size_t count) { resize(count, T{}); }
  void resize(std::size_t count, const T& value);
  void assign(std::size_t count, const T& value) {
    size_ = 0;
    resize(count, value);
  }
  void push_back(const T& value) { resize(size_ + 1, value); }
  // New elements are left unset, for a writer that fills every one.
  void resize_for_overwrite(std::size_t count);
  AdjacencyRows& operator=(std::initializer_list<T> values) {
    touch();
    resize(values.size());
    std::copy(values.begin(), values.end(), data_);
    return *this;
  }

  friend bool operator==(const AdjacencyRows& a, const AdjacencyRows& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const AdjacencyRows& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  friend class Adjacency;
  explicit AdjacencyRows(Adjacency* owner) : owner_(owner) {}
  void touch();

  Adjacency* owner_;
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Offsets and neighbour rows share one allocation, made once when the
// adjacency is built; an adjacency without bonds over at most one offset
// (the default, offsets {0}) needs none.
class Adjacency {
 public:
  // atom count + 1 positions, starting at 0; consecutive differences are the
  // atom degrees.
  AdjacencyRows<std::uint64_t> offsets{this};
  // Twice the bond count.
  AdjacencyRows<AdjacencyEntry> entries{this};

  Adjacency() { use_lone_offset(0); }
  Adjacency(const Adjacency& other);
  // Inline: results pass through expected values and blocks, so an
  // adjacency moves several times on its way into a molecule.
  Adjacency(Adjacency&& other) noexcept { take(other); }
  Adjacency& operator=(const Adjacency& other);
  Adjacency& operator=(Adjacency&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~Adjacency() { release(); }

  // Both lists empty, with room for `offset_capacity` offsets and
  // `entry_capacity` entries in one block.
  static Adjacency with_capacity(std::size_t offset_capacity, std::size_t entry_capacity);

  // Equal rows, whatever either knows of how they were made.
  friend bool operator==(const Adjacency& a, const Adjacency& b) {
    return a.offsets == b.offsets && a.entries == b.entries;
  }

  // True only while the rows are exactly as build_adjacency wrote them for
  // bonds whose ids were their positions and which joined two distinct
  // atoms: offsets.size() - 1 rows, offsets rising from 0 to entries.size(),
  // each row listing its bonds by rising position, each of the
  // entries.size() / 2 bonds listed once at each of its two ends with the
  // other end as neighbour. Any access to the rows that could write ends it,
  // so a caller that also checks the bonds' current ends against the rows
  // can skip the rest of a consistency walk. Copies keep it; a moved-from
  // adjacency loses it.
  [[nodiscard]] bool built_as_plain_rows() const { return built_as_plain_rows_; }

 private:
  template <class T>
  friend class AdjacencyRows;

  // Moves both lists into a block of the given capacities (at least their
  // lengths).
  void regrow(std::size_t offset_capacity, std::size_t entry_capacity);
  void grow_for(const AdjacencyRows<std::uint64_t>&, std::size_t count) {
    regrow(std::max(count, 2 * offsets.capacity_), entries.capacity_);
  }
  void grow_for(const AdjacencyRows<AdjacencyEntry>&, std::size_t count) {
    regrow(offsets.capacity_, std::max(count, 2 * entries.capacity_));
  }
  // Lays the lists out in a new block of the given capacities, lengths kept,
  // values not copied.
  void allocate(std::size_t offset_capacity, std::size_t entry_capacity);
  void use_lone_offset(std::uint64_t value) {
    lone_offset_ = value;
    offsets.data_ = &lone_offset_;
    offsets.size_ = 1;
    offsets.capacity_ = 1;
    entries.data_ = nullptr;
    entries.size_ = 0;
    entries.capacity_ = 0;
  }
  // Hands over the lists, leaving `other` a default adjacency. Without a
  // block the entries are empty and the one offset lives in the object.
  void take(Adjacency& other) noexcept {
    block_ = other.block_;
    lone_offset_ = other.lone_offset_;
    offsets.data_ = block_ != nullptr ? other.offsets.data_ : &lone_offset_;
    offsets.size_ = other.offsets.size_;
    offsets.capacity_ = other.offsets.capacity_;
    entries.data_ = other.entries.data_;
    entries.size_ = other.entries.size_;
    entries.capacity_ = other.entries.capacity_;
    built_as_plain_rows_ = other.built_as_plain_rows_;
    other.built_as_plain_rows_ = false;
    other.block_ = nullptr;
    other.use_lone_offset(0);
  }
  void release() {
    if (block_ != nullptr) ::operator delete(block_);
    block_ = nullptr;
  }

  void* block_ = nullptr;
  std::uint64_t lone_offset_ = 0;
  bool built_as_plain_rows_ = false;

  friend std::expected<Adjacency, BondListError> build_adjacency(std::uint64_t atom_count,
                                                                 std::span<const Bond> bonds);
  friend Adjacency adjacency_of_plain_rows(std::uint64_t atom_count, std::span<const Bond> bonds);
};

template <class T>
inline void AdjacencyRows<T>::touch() {
  owner_->built_as_plain_rows_ = false;
}

template <class T>
void AdjacencyRows<T>::resize(std::size_t count, const T& value) {
  // `value` may be an element of this list (push_back(back())): keep it
  // before growing frees the old block.
  const T kept = value;
  touch();
  if (count > capacity_) owner_->grow_for(*this, count);
  for (std::size_t i = size_; i < count; ++i) data_[i] = kept;
  size_ = count;
}

template <class T>
void AdjacencyRows<T>::resize_for_overwrite(std::size_t count) {
  touch();
  if (count > capacity_) owner_->grow_for(*this, count);
  size_ = count;
}

// The adjacency of `atom_count` atoms joined by `bonds`, reading only their
// id, begin and end; or the first faulty bond in bond order. Linear in atoms
// plus bonds: a repeated edge is found by scanning the row of the begin atom
// written so far, and ids are checked through a hash set only when some id is
// out of position.
std::expected<Adjacency, BondListError> build_adjacency(std::uint64_t atom_count,
                                                        std::span<const Bond> bonds);

// The row of one atom; empty for an index without a row. Inline: nearly
// every graph walk asks for rows, one atom at a time.
inline std::span<const AdjacencyEntry> adjacency_neighbors(const Adjacency& adjacency,
                                                           std::uint64_t atom_index) {
  const AdjacencyRows<std::uint64_t>& offsets = adjacency.offsets;
  if (offsets.empty() || atom_index >= offsets.size() - 1) return {};
  const std::uint64_t begin = offsets[static_cast<std::size_t>(atom_index)];
  const std::uint64_t end = offsets[static_cast<std::size_t>(atom_index) + 1];
  return std::span<const AdjacencyEntry>(adjacency.entries.data(), adjacency.entries.size())
      .subspan(begin, end - begin);
}
inline std::span<const AdjacencyEntry> adjacency_neighbors(const Adjacency& adjacency,
                                                           AtomId atom) {
  return adjacency_neighbors(adjacency, atom.value);
}

// The adjacency of rows the caller has already validated. A failure here is
// a broken invariant and stops the process.
Adjacency adjacency_of_valid_topology(std::uint64_t atom_count, std::span<const Bond> bonds);

// The same for a block built by the checked constructor.
Adjacency build_adjacency_checked(const TopologyBlock& topology);

// Whether the block's adjacency is the one build_adjacency makes of its
// current bonds with every check passed: then the bonds join distinct atoms
// of the block, no two the same pair, and each row lists its bonds by rising
// position, as rows made afresh from the bond list would.
bool bonds_match_plain_rows(const TopologyBlock& block);

// The adjacency build_adjacency makes of bonds that its checks would all
// pass, ids at their positions included, made without those checks: for a
// maker whose rows are plain by construction (the SMILES reader), which
// would otherwise pay for a walk that cannot find anything. The rows must
// be so: nothing here tells otherwise.
Adjacency adjacency_of_plain_rows(std::uint64_t atom_count, std::span<const Bond> bonds);

}  // namespace tarvex::model
