// The molecule value every operation reads and produces.
//
// A Molecule is one shared, immutable `MoleculeBlocks` (topology, coordinates,
// properties and derived cache, each itself shared) plus a descriptor query
// cache of its own behind a lock, allocated when a descriptor first fills it.
// Copying a molecule costs one reference count and a copy of that cache; blocks are never changed in place: an
// operation publishes new blocks and a new `MoleculeBlocks` (see context.hpp).
//
// The descriptor query cache is the only part that changes under a shared
// value. Descriptor code fills it while holding the lock; a holder that fails
// (throws) while holding it poisons the lock, and a poisoned or unusable
// cache refuses every later operation on the value, which stays readable.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/contract.hpp"

namespace tarvex::core {
// Ring membership and the rings found, with the way they were found. Held
// immutable and shared by the derived cache; a copy of a cache shares it.
struct RingInfo;
}  // namespace tarvex::core

namespace tarvex::search {
// The compact records of a target that substructure searches read.
class SearchSummary;
}  // namespace tarvex::search

namespace tarvex::ops {

// Validity bits without stored data, beside the three of contract.hpp.
namespace derived {
inline constexpr DerivedState all_defined = 0xff;
}  // namespace derived

// The valences of the last valence assignment, one row per atom in each list.
struct ValenceCache {
  std::vector<std::uint32_t> explicit_valence;
  std::vector<std::uint32_t> implicit_hydrogens;
  friend bool operator==(const ValenceCache&, const ValenceCache&) = default;
};

// Facts computed from the topology and kept beside it. A payload is used only
// while its validity bit is set; clearing bit 0, 1 or 2 drops its payload.
// The ring info of bit 0x01 is kept without its relevant-cycle decomposition
// (a working structure of the symmetrized search, rebuilt by whoever needs
// it); the ring families of bit 0x02 keep theirs.
struct DerivedCache {
  std::shared_ptr<const core::RingInfo> ring_info;      // bit 0x01
  std::shared_ptr<const core::RingInfo> ring_families;  // bit 0x02
  std::optional<ValenceCache> valence_cache;            // bit 0x04
  DerivedState validity = 0;
};

// Equal validity and valence caches, and the very same ring records.
bool derived_cache_eq(const DerivedCache& a, const DerivedCache& b);

// Clears the masked validity bits and drops the payloads of bits 0 to 2
// among them.
void clear_derived_entries(DerivedCache& cache, DerivedState mask);

// Memoised descriptor intermediates of one molecule value. The meaning of
// each slot belongs to the descriptor code.
struct DescriptorQueryCache {
  std::array<std::optional<double>, 6> scalars;
  std::array<std::optional<std::vector<double>>, 7> lists;
  friend bool operator==(const DescriptorQueryCache&, const DescriptorQueryCache&) = default;
};

// The search summary of a set of blocks (search/target_summary.hpp), kept
// from the first search of the blocks on. Filled at most once, by whichever
// thread gets there first, and read without a lock; it goes with the blocks
// it was built from, so a copy of the blocks starts empty.
class SearchSummarySlot {
 public:
  SearchSummarySlot() noexcept = default;
  SearchSummarySlot(const SearchSummarySlot&) noexcept {}
  SearchSummarySlot(SearchSummarySlot&& other) noexcept
      : value_(other.value_.exchange(0, std::memory_order_acq_rel)),
        checked_(other.checked_.exchange(false, std::memory_order_acq_rel)) {}
  SearchSummarySlot& operator=(const SearchSummarySlot&) = delete;
  SearchSummarySlot& operator=(SearchSummarySlot&&) = delete;
  ~SearchSummarySlot();

  // The kept summary, or null.
  [[nodiscard]] const search::SearchSummary* get() const noexcept;
  // Keeps `made` (owned from here on) unless another thread kept one
  // first, and returns the summary kept.
  const search::SearchSummary* keep(const search::SearchSummary* made) const noexcept;
  // Whether the blocks' ring tables and valence rows have been found sound
  // for searching (search::prepare_match_target): the blocks never change,
  // so the check need not run again.
  [[nodiscard]] bool target_checked() const noexcept {
    return checked_.load(std::memory_order_acquire);
  }
  void mark_target_checked() const noexcept { checked_.store(true, std::memory_order_release); }

 private:
  // Null or the kept summary.
  mutable std::atomic<std::uintptr_t> value_{0};
  mutable std::atomic<bool> checked_{false};
};

// The four shared blocks, immutable once built.
struct MoleculeBlocks {
  std::shared_ptr<const model::TopologyBlock> topology;
  std::shared_ptr<const model::CoordinateBlock> coordinates;
  std::shared_ptr<const model::MoleculeProperties> properties;
  std::shared_ptr<const DerivedCache> derived;
  // The topology and the derived cache's valences and rings are what a
  // sanitisation running every stage produced, so sanitising again may be
  // skipped where that is known to change nothing. Set only by a SMILES read
  // with sanitisation and by the sanitize operation with every stage; every
  // other way of making blocks (edits, other readers, copies rebuilt from
  // rows) leaves it false, which only costs a sanitisation.
  bool fully_sanitized = false;
  SearchSummarySlot search_summary{};
};

class Molecule;

// Exclusive access to a molecule's descriptor query cache. Leaving the scope
// by an exception poisons the molecule's lock.
class DescriptorCacheGuard {
 public:
  DescriptorCacheGuard(DescriptorCacheGuard&&) noexcept = default;
  DescriptorCacheGuard(const DescriptorCacheGuard&) = delete;
  DescriptorCacheGuard& operator=(const DescriptorCacheGuard&) = delete;
  DescriptorCacheGuard& operator=(DescriptorCacheGuard&&) = delete;
  ~DescriptorCacheGuard();

  [[nodiscard]] DescriptorQueryCache& cache() { return *cache_; }

 private:
  friend class Molecule;
  DescriptorCacheGuard(std::unique_lock<std::mutex> lock, DescriptorQueryCache& cache,
                       bool& poisoned);

  std::unique_lock<std::mutex> lock_;
  DescriptorQueryCache* cache_;
  bool* poisoned_;
  int exceptions_at_entry_;
};

class Molecule {
 public:
  // No atoms, no conformers, no properties, an empty derived cache.
  Molecule();
  // A value over the given blocks with an empty descriptor query cache (the
  // usual case: no 320-byte cache is built only to be found empty).
  explicit Molecule(std::shared_ptr<const MoleculeBlocks> blocks) noexcept
      : blocks_(std::move(blocks)) {
    point_at_blocks();
  }
  // A value over the given blocks with the given descriptor query cache.
  explicit Molecule(std::shared_ptr<const MoleculeBlocks> blocks, DescriptorQueryCache cache);

  // Copies share the blocks and get a copy of the descriptor query cache,
  // taken under the lock; a poisoned or unusable cache is not copied (the
  // copy's cache starts empty and usable).
  Molecule(const Molecule& other);
  Molecule& operator=(const Molecule& other);
  Molecule(Molecule&& other) noexcept;
  Molecule& operator=(Molecule&& other) noexcept;
  ~Molecule() = default;

  [[nodiscard]] const std::shared_ptr<const MoleculeBlocks>& blocks() const { return blocks_; }
  [[nodiscard]] const model::TopologyBlock& topology() const { return *topology_; }
  [[nodiscard]] const model::CoordinateBlock& coordinates() const { return *blocks_->coordinates; }
  [[nodiscard]] const model::MoleculeProperties& properties() const { return *blocks_->properties; }
  [[nodiscard]] const DerivedCache& derived() const { return *derived_; }
  // The first atom row of the topology (null for none), known without
  // loading the topology block: a query may ask for the rows before it
  // reads the block.
  [[nodiscard]] const model::Atom* first_atom_row() const { return first_atom_row_; }
  // The number of atom rows, known without loading the topology block;
  // capped at 2^32 - 1 (past that the block gives the count).
  [[nodiscard]] std::uint32_t atom_count_at_hand() const { return atom_count_at_hand_; }
  // The implicit hydrogen row of the derived cache's valence assignment, one
  // count per atom row, known without loading the derived cache: a query
  // that needs only the atom rows and these counts reads neither block.
  // Null unless the assignment is valid, both its rows have one entry per
  // atom row and the count at hand is exact.
  [[nodiscard]] const std::uint32_t* implicit_hydrogen_row() const {
    return implicit_hydrogen_row_;
  }

  // A copy sharing the blocks, with a copy of the descriptor query cache
  // (`with_cache`) or an empty one; nothing when the cache is poisoned or
  // unusable.
  [[nodiscard]] std::optional<Molecule> share(bool with_cache) const;

  // The descriptor query cache under the lock; nothing when it is poisoned
  // or unusable.
  [[nodiscard]] std::optional<DescriptorCacheGuard> lock_descriptor_cache() const;
  // A copy of the descriptor query cache (empty when poisoned or unusable).
  [[nodiscard]] DescriptorQueryCache descriptor_cache_snapshot() const;
  // Marks the cache unusable: no operation can be opened on the value
  // afterwards.
  void mark_descriptor_cache_unusable();
  [[nodiscard]] bool descriptor_cache_usable() const;

 private:
  // The cache held, or an empty one when nothing is held.
  [[nodiscard]] DescriptorQueryCache cache_copy() const;

  // The topology and the derived cache of blocks_ (null without blocks),
  // and the rows reached through them.
  void point_at_blocks() noexcept {
    topology_ = blocks_ ? blocks_->topology.get() : nullptr;
    derived_ = blocks_ ? blocks_->derived.get() : nullptr;
    first_atom_row_ = topology_ != nullptr ? topology_->atoms.data() : nullptr;
    const std::size_t atoms = topology_ != nullptr ? topology_->atoms.size() : 0;
    constexpr std::size_t cap = std::numeric_limits<std::uint32_t>::max();
    atom_count_at_hand_ = static_cast<std::uint32_t>(atoms < cap ? atoms : cap);
    implicit_hydrogen_row_ = nullptr;
    if (derived_ == nullptr || (derived_->validity & derived::valence) == 0 ||
        !derived_->valence_cache || atoms >= cap) {
      return;
    }
    const ValenceCache& valences = *derived_->valence_cache;
    if (valences.explicit_valence.size() == atoms && valences.implicit_hydrogens.size() == atoms) {
      implicit_hydrogen_row_ = valences.implicit_hydrogens.data();
    }
  }

  std::shared_ptr<const MoleculeBlocks> blocks_;
  // Held beside blocks_ (whose blocks never change): a query on a molecule
  // reaches its atom and valence rows without first waiting for the block
  // table to load.
  const model::TopologyBlock* topology_ = nullptr;
  const DerivedCache* derived_ = nullptr;
  const model::Atom* first_atom_row_ = nullptr;
  const std::uint32_t* implicit_hydrogen_row_ = nullptr;
  // With the fields above in the value's first 64 bytes, a query reads one
  // line of the value; the two flags share the count's eight bytes.
  std::uint32_t atom_count_at_hand_ = 0;
  mutable bool cache_poisoned_ = false;
  bool cache_unusable_ = false;
  mutable std::mutex cache_mutex_;
  // Made by the first descriptor that fills it: most values never see one,
  // and a held molecule should not pay three hundred bytes for it.
  mutable std::unique_ptr<DescriptorQueryCache> cache_;
};

// Fills an unset source coordinate dimension: 3D when any 3D conformer is
// stored, else 2D when any 2D conformer is stored, else it stays unset.
void fill_source_coordinate_dim(model::CoordinateBlock& coordinates);

// Wraps the three blocks and a new, empty derived cache into four new shared
// blocks, filling an unset source coordinate dimension first.
MoleculeBlocks assemble_molecule(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                                 model::MoleculeProperties properties);

// `assemble_molecule` as a molecule value with an empty descriptor cache.
Molecule molecule_from_parts(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                             model::MoleculeProperties properties);

// As `molecule_from_parts`, with a derived cache built from the given facts:
// a valence cache sets bit 0x04, a ring info (already known to be
// initialised) bit 0x01. Ring families stay empty. `fully_sanitized` says
// that the topology and both facts come from a sanitisation running every
// stage; it is kept only when both facts are given.
Molecule assemble_molecule_with_derived(model::TopologyBlock topology,
                                        model::CoordinateBlock coordinates,
                                        model::MoleculeProperties properties,
                                        std::optional<ValenceCache> valence_cache,
                                        std::shared_ptr<const core::RingInfo> ring_info,
                                        bool fully_sanitized = false);

// As `assemble_molecule_with_derived`; a ring info that is not initialised
// is dropped and bit 0x01 stays clear, and a kept one leaves its
// relevant-cycle decomposition behind (see `DerivedCache`). Used by the
// readers.
template <class Ring>
requires std::same_as<Ring, core::RingInfo> Molecule assemble_molecule_with_rings(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, std::optional<ValenceCache> valence_cache,
    std::optional<Ring> ring_info, bool fully_sanitized = false) {
  std::shared_ptr<const core::RingInfo> kept;
  if (ring_info && ring_info->initialized) {
    ring_info->decomposition.reset();
    kept = std::make_shared<const Ring>(std::move(*ring_info));
  }
  return assemble_molecule_with_derived(std::move(topology), std::move(coordinates),
                                        std::move(properties), std::move(valence_cache),
                                        std::move(kept), fully_sanitized);
}

}  // namespace tarvex::ops
