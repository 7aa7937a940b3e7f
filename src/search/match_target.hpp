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
#include "search/target_summary.hpp"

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

// The records of a target's atoms (target_summary.hpp): held in place up to
// `kInPlace` atoms, so that summarizing a drug-sized target allocates
// nothing, and on the heap beyond.
class FactRows {
 public:
  static constexpr std::size_t kInPlace = 96;

  // Provided, so that a value-initialised row does not zero its storage.
  FactRows() noexcept {}
  FactRows(const FactRows& other) { copy_from(other); }
  FactRows(FactRows&& other) noexcept { take_from(other); }
  FactRows& operator=(const FactRows& other) {
    if (this != &other) copy_from(other);
    return *this;
  }
  FactRows& operator=(FactRows&& other) noexcept {
    if (this != &other) take_from(other);
    return *this;
  }
  ~FactRows() = default;

  // Room for `atoms` records, their contents unset.
  void resize(std::size_t atoms);
  [[nodiscard]] std::span<AtomFacts> atoms() {
    return {heap_.empty() ? in_place_.data() : heap_.data(), count_};
  }
  [[nodiscard]] std::span<const AtomFacts> atoms() const {
    return {heap_.empty() ? in_place_.data() : heap_.data(), count_};
  }

 private:
  void copy_from(const FactRows& other);
  void take_from(FactRows& other) noexcept;

  // Only the first `count_` entries are written.
  std::array<AtomFacts, kInPlace> in_place_;
  std::vector<AtomFacts> heap_;
  std::size_t count_ = 0;
};

class PreparedTarget {
 public:
  // Everything borrowed: the ring information (or none), the adjacency and
  // the caches (or none). The borrowed data must outlive the value.
  static PreparedTarget borrowing(const core::RingInfo* ring_info,
                                  const model::Adjacency& adjacency,
                                  std::optional<ValenceCachesView> caches);
  // The same reading `kept` as its summary (see `use_summary`).
  static PreparedTarget borrowing(const core::RingInfo* ring_info,
                                  const model::Adjacency& adjacency,
                                  std::optional<ValenceCachesView> caches,
                                  const SearchSummary& kept);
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

  // Records the summary of the target (the topology these tables belong
  // to); null until then.
  void summarize(const model::TopologyBlock& topology);
  // Reads the summary `kept` instead, borrowed: one built for the same
  // topology, its own adjacency, and these ring information and caches.
  void use_summary(const SearchSummary& kept);
  [[nodiscard]] const TargetSummary* summary() const {
    if (kept_summary_ != nullptr) return &kept_summary_->header();
    return summary_ ? &*summary_ : nullptr;
  }
  // The summary's records (empty without a summary).
  [[nodiscard]] std::span<const AtomFacts> atom_facts() const {
    return kept_summary_ != nullptr ? kept_summary_->atoms() : facts_.atoms();
  }
  // The bytes of the target's bonds, read off the rows `bonds` (the
  // topology's).
  [[nodiscard]] BondFacts bond_facts(std::span<const model::Bond> bonds) const {
    return {bonds.data()};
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
  FactRows facts_;
  const SearchSummary* kept_summary_ = nullptr;
};

// Checks the supplied tables against the topology: steps 1 to 3 above.
std::expected<void, MatchTargetError> check_match_target(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::optional<ValenceCachesView> caches);

// Checks the tables against the topology and prepares the target; the ring
// information is borrowed, the caches borrowed when given, else computed.
// The target reads `kept` as its summary when given (one built for this
// topology, ring information and the given caches), else summarizes itself.
std::expected<PreparedTarget, MatchTargetError> prepare_match_target(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::optional<ValenceCachesView> caches = std::nullopt, const SearchSummary* kept = nullptr);

// The ring tables against `atom_count` atoms and `bond_count` bonds:
// initialised, one membership row per atom and bond, parallel ring and
// family lists, every index in range.
std::expected<void, MatchTargetError> check_ring_tables(const core::RingInfo& ring_info,
                                                        std::uint64_t atom_count,
                                                        std::uint64_t bond_count);

}  // namespace tarvex::search
