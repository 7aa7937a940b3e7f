// The target of a substructure search.
//
// `MatchTarget` borrows the blocks of the molecule searched: its topology,
// coordinates, stereo groups, and, when the molecule has them, its ring
// information and valence caches; two optional tables serve special callers
// (atomic numbers that replace the rows' own, and the query rows of a target
// that is itself a query). `PreparedTarget` holds what the predicates read
// (ring information, adjacency, valence caches), each part borrowed from the
// molecule or owned. `prepare_match_target` checks that the supplied tables
// fit the topology, in this order:
//   1. supplied valence caches: one row per atom in each list;
//   2. ring membership tables: no more rows than atoms and bonds;
//   3. the ring tables themselves (`check_ring_tables`);
// then borrows the caches or computes them with the lenient valence
// assignment. A prepared target is read only during searches and may be
// shared by concurrent searches while the molecule stays unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"
#include "search/query_screen.hpp"
#include "search/search_errors.hpp"

namespace tarvex::search {

// The explicit valence and implicit hydrogen count of every atom; a negative
// entry was not computed.
struct ValenceCaches {
  std::vector<std::int32_t> explicit_valence;
  std::vector<std::int32_t> implicit_hydrogens;
  friend bool operator==(const ValenceCaches&, const ValenceCaches&) = default;
};

// Borrowed valence caches.
struct ValenceCachesView {
  std::span<const std::int32_t> explicit_valence;
  std::span<const std::int32_t> implicit_hydrogens;
};

inline ValenceCachesView view_of(const ValenceCaches& caches) {
  return {caches.explicit_valence, caches.implicit_hydrogens};
}

// One entry per target atom: when `present`, `atomic_number` stands for the
// row's own in pair checks and predicates.
struct AtomicNumberOverride {
  bool present = false;
  std::uint8_t atomic_number = 0;
};

struct MatchTarget {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  std::span<const model::StereoGroup> stereo_groups;
  const core::RingInfo* ring_info = nullptr;
  std::optional<ValenceCachesView> valence_caches;
  std::optional<std::span<const AtomicNumberOverride>> atomic_number_overrides;
  // One query row per target atom and bond, for a target that is a query.
  const model::QueryState* query_rows = nullptr;

  [[nodiscard]] std::size_t atom_count() const { return topology->atoms.size(); }
  // The atomic number the search sees for an atom.
  [[nodiscard]] std::uint8_t atomic_number(std::size_t atom) const {
    if (atomic_number_overrides) {
      const AtomicNumberOverride& entry = (*atomic_number_overrides)[atom];
      if (entry.present) return entry.atomic_number;
    }
    return topology->atoms[atom].atomic_number;
  }
};

// A target over a topology alone (its stereo groups included).
MatchTarget match_target_of(const model::TopologyBlock& topology,
                            const model::CoordinateBlock* coordinates = nullptr,
                            const core::RingInfo* ring_info = nullptr,
                            std::optional<ValenceCachesView> valence_caches = std::nullopt);

// The atom keys of a target (TargetSummary): held in place up to `kInPlace`
// atoms, so that preparing a drug-sized target allocates nothing, and on the
// heap beyond.
class AtomKeyRow {
 public:
  static constexpr std::size_t kInPlace = 96;

  // Provided, so that a value-initialised row does not zero its storage.
  AtomKeyRow() noexcept {}
  AtomKeyRow(const AtomKeyRow& other) { copy_from(other); }
  AtomKeyRow(AtomKeyRow&& other) noexcept { take_from(other); }
  AtomKeyRow& operator=(const AtomKeyRow& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  AtomKeyRow& operator=(AtomKeyRow&& other) noexcept {
    if (this != &other) take_from(other);
    return *this;
  }
  ~AtomKeyRow() = default;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const std::uint32_t* data() const {
    return on_heap_ ? heap_.data() : in_place_.data();
  }
  void reserve(std::size_t count) {
    if (count > kInPlace) spill(count);
  }
  void push_back(std::uint32_t key) {
    if (!on_heap_ && size_ == kInPlace) spill(size_ + 1);
    if (on_heap_) {
      heap_.push_back(key);
    } else {
      in_place_[size_] = key;
    }
    ++size_;
  }

 private:
  void spill(std::size_t count) {
    if (on_heap_) {
      heap_.reserve(count);
      return;
    }
    heap_.reserve(std::max(count, size_));
    heap_.assign(in_place_.begin(), in_place_.begin() + static_cast<std::ptrdiff_t>(size_));
    on_heap_ = true;
  }
  void copy_from(const AtomKeyRow& other) {
    size_ = other.size_;
    on_heap_ = other.on_heap_;
    if (on_heap_) {
      heap_ = other.heap_;
    } else {
      heap_.clear();
      std::copy_n(other.in_place_.begin(), size_, in_place_.begin());
    }
  }
  void take_from(AtomKeyRow& other) {
    size_ = other.size_;
    on_heap_ = other.on_heap_;
    if (on_heap_) {
      heap_ = std::move(other.heap_);
    } else {
      heap_.clear();
      std::copy_n(other.in_place_.begin(), size_, in_place_.begin());
    }
  }

  // Only the first `size_` entries are written.
  std::array<std::uint32_t, kInPlace> in_place_;
  std::vector<std::uint32_t> heap_;
  std::size_t size_ = 0;
  bool on_heap_ = false;
};

// What a prepared target knows of its atoms beyond the tables: the element
// codes present (query_screen.hpp) with their counts, the code and degree of
// each atom in one compact row (so that a search's candidate scan reads four
// bytes per atom instead of the atom rows and the adjacency), and whether its
// ring information and valence caches are complete (initialised rings, one
// non-negative cache row per atom), so that no predicate can fail on it.
struct TargetSummary {
  // Provided, so that emplacing a summary writes only what is filled.
  TargetSummary() noexcept {}

  ElementCodes codes;
  CodeCounts counts;
  // Per atom, in atom order: its code in the low 16 bits, its degree in the
  // prepared adjacency (capped at 0xFFFF) in the high 16.
  AtomKeyRow atom_keys;
  bool complete = false;

  static constexpr std::uint32_t kDegreeCap = 0xFFFF;
  [[nodiscard]] static std::uint32_t code_of(std::uint32_t key) { return key & 0xFFFF; }
  [[nodiscard]] static std::uint32_t degree_of(std::uint32_t key) { return key >> 16; }
};

class PreparedTarget {
 public:
  // Everything borrowed: the ring information (or none), the adjacency and
  // the caches (or none). The borrowed data must outlive the value.
  static PreparedTarget borrowing(const core::RingInfo* ring_info,
                                  const model::Adjacency& adjacency,
                                  std::optional<ValenceCachesView> caches);
  // The same with caches owned by the value.
  static PreparedTarget owning_caches(const core::RingInfo* ring_info,
                                      const model::Adjacency& adjacency, ValenceCaches caches);
  // Owned ring information and adjacency (callers that assemble a target of
  // their own), with borrowed or no caches.
  static PreparedTarget owning(std::unique_ptr<core::RingInfo> ring_info,
                               std::unique_ptr<model::Adjacency> adjacency,
                               std::optional<ValenceCachesView> caches);

  PreparedTarget(PreparedTarget&&) noexcept = default;
  PreparedTarget& operator=(PreparedTarget&&) noexcept = default;
  PreparedTarget(const PreparedTarget&) = delete;
  PreparedTarget& operator=(const PreparedTarget&) = delete;
  ~PreparedTarget() = default;

  // Absent, or a record that may be uninitialised.
  [[nodiscard]] const core::RingInfo* ring_info() const { return ring_info_; }
  [[nodiscard]] const model::Adjacency& adjacency() const { return *adjacency_; }
  [[nodiscard]] const std::optional<ValenceCachesView>& valence_caches() const {
    return valence_caches_;
  }
  [[nodiscard]] bool owns_caches() const { return owned_caches_ != nullptr; }

  // Records the summary of the target's atoms (the atoms these tables
  // belong to) in one pass over them; null until then.
  void summarize(std::span<const model::Atom> atoms);
  [[nodiscard]] const TargetSummary* summary() const {
    return summary_ ? &*summary_ : nullptr;
  }

 private:
  PreparedTarget() = default;

  const core::RingInfo* ring_info_ = nullptr;
  const model::Adjacency* adjacency_ = nullptr;
  std::optional<ValenceCachesView> valence_caches_;
  std::unique_ptr<core::RingInfo> owned_rings_;
  std::unique_ptr<model::Adjacency> owned_adjacency_;
  std::unique_ptr<ValenceCaches> owned_caches_;
  std::optional<TargetSummary> summary_;
};

// Checks the tables against the topology and prepares the target; the ring
// information is borrowed, the caches borrowed when given, else computed.
std::expected<PreparedTarget, MatchTargetError> prepare_match_target(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::optional<ValenceCachesView> caches = std::nullopt);

// The ring tables against `atom_count` atoms and `bond_count` bonds:
// initialised, one membership row per atom and bond, parallel ring and
// family lists, every index in range.
std::expected<void, MatchTargetError> check_ring_tables(const core::RingInfo& ring_info,
                                                        std::uint64_t atom_count,
                                                        std::uint64_t bond_count);

}  // namespace tarvex::search
