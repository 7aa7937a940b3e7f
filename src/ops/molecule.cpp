/*
 * Implements the molecule value: immutable blocks shared between copies, plus a descriptor cache
 * that belongs to one object and is guarded by its mutex. Copying shares the blocks and duplicates
 * the cache under the source's lock, while moving hands the cache over. The cache is refused once
 * it is marked unusable or poisoned by an exception during a fill. The assembly functions at the
 * end wrap loose parts into such blocks, setting a validity bit together with each derived slot
 * they fill.
 */
#include "ops/molecule.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "ops/read_assembly.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

// Bits and slots are cleared together so that neither outlives the other. With the valence and
// ring bits set, a mask of ring_info drops the rings and leaves the valences valid. Mask bits
// outside the three tested here affect the validity value alone.
void clear_derived_entries(DerivedCache& cache, DerivedState mask) {
  cache.validity = static_cast<DerivedState>(cache.validity & ~mask);
  if (mask & derived::valence) cache.valence_cache.reset();
  if (mask & derived::ring_info) cache.ring_info.reset();
  if (mask & derived::ring_families) cache.ring_families.reset();
}

// Ring information is held by shared pointer and compared by address, so two caches with
// separately built rings are unequal even if the rings agree.
bool derived_cache_eq(const DerivedCache& a, const DerivedCache& b) {
  return a.validity == b.validity && a.valence_cache == b.valence_cache &&
         a.ring_info == b.ring_info && a.ring_families == b.ring_families;
}

// Records how many exceptions are in flight at the start, so the destructor can tell a new one
// from one already unwinding. With 0 at entry and 1 at exit the fill was interrupted; with 1 at
// both it ended normally.
DescriptorCacheGuard::DescriptorCacheGuard(std::unique_lock<std::mutex> lock,
                                           DescriptorQueryCache& cache, bool& poisoned)
    : lock_(std::move(lock)),
      cache_(&cache),
      poisoned_(&poisoned),
      exceptions_at_entry_(std::uncaught_exceptions()) {}

DescriptorCacheGuard::~DescriptorCacheGuard() {
  // A fill interrupted half way may leave the slots inconsistent.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) *poisoned_ = true;
}

// Assembles empty blocks instead of leaving the pointer null, so a default molecule can be read
// like any other.
Molecule::Molecule()
    : Molecule(std::make_shared<const MoleculeBlocks>(assemble_molecule({}, {}, {}))) {}

namespace {

// A cache worth holding: one with a filled slot. Every new molecule asks,
// nearly always with an empty cache, so the slots are looked at in place.
std::unique_ptr<DescriptorQueryCache> held_cache(DescriptorQueryCache cache) {
  const auto filled = [](const auto& slot) { return slot.has_value(); };
  // An empty cache is represented by null, which saves an allocation for each molecule that has no
  // descriptors yet.
  if (std::ranges::none_of(cache.scalars, filled) && std::ranges::none_of(cache.lists, filled)) {
    return nullptr;
  }
  return std::make_unique<DescriptorQueryCache>(std::move(cache));
}

}  // namespace

Molecule::Molecule(std::shared_ptr<const MoleculeBlocks> blocks, DescriptorQueryCache cache)
    : blocks_(std::move(blocks)), cache_(held_cache(std::move(cache))) {
  point_at_blocks();
}

// Both values share the same blocks, so the fields that go with them can be copied as they stand.
// The cache comes from a snapshot taken under the other's lock, and a poisoned or unusable source
// contributes an empty one.
Molecule::Molecule(const Molecule& other)
    : blocks_(other.blocks_),
      topology_(other.topology_),
      derived_(other.derived_),
      first_atom_row_(other.first_atom_row_),
      implicit_hydrogen_row_(other.implicit_hydrogen_row_),
      atom_count_at_hand_(other.atom_count_at_hand_),
      cache_(held_cache(other.descriptor_cache_snapshot())) {}

Molecule& Molecule::operator=(const Molecule& other) {
  if (this == &other) return *this;
  // The snapshot is finished before this object's mutex is taken, so the two mutexes are never
  // held together and opposite assignments in two threads cannot deadlock. It also comes before
  // any change, so a failed allocation leaves the target as it was.
  std::unique_ptr<DescriptorQueryCache> copied = held_cache(other.descriptor_cache_snapshot());
  blocks_ = other.blocks_;
  point_at_blocks();
  const std::lock_guard lock(cache_mutex_);
  cache_ = std::move(copied);
  // The old cache and whatever state it was in are gone, so the flags start afresh with the copied
  // one.
  cache_poisoned_ = false;
  cache_unusable_ = false;
  return *this;
}

// Moving needs no lock: the caller holds the moved-from value exclusively.
// The moved-from value keeps its blocks and is left with an empty cache.
Molecule::Molecule(Molecule&& other) noexcept
    : blocks_(other.blocks_),
      topology_(other.topology_),
      derived_(other.derived_),
      first_atom_row_(other.first_atom_row_),
      implicit_hydrogen_row_(other.implicit_hydrogen_row_),
      atom_count_at_hand_(other.atom_count_at_hand_),
      cache_poisoned_(other.cache_poisoned_),
      cache_unusable_(other.cache_unusable_),
      cache_(std::move(other.cache_)) {}

// The flags travel with the cache here, unlike in copy assignment: poisoned slots arrive with the
// flag that keeps them from being read. The blocks are copied, not moved, so the other value still
// has its own.
Molecule& Molecule::operator=(Molecule&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = other.blocks_;
  point_at_blocks();
  cache_ = std::move(other.cache_);
  cache_poisoned_ = other.cache_poisoned_;
  cache_unusable_ = other.cache_unusable_;
  return *this;
}

// The caller must hold cache_mutex_. A null cache reads as an empty one.
DescriptorQueryCache Molecule::cache_copy() const {
  return cache_ ? *cache_ : DescriptorQueryCache{};
}

// Refuses with no value when the cache is unusable or poisoned, even if the cache was not asked
// for; a plain copy would go ahead with an empty cache. The lock is released once the copy is
// made, before the new molecule is built.
std::optional<Molecule> Molecule::share(bool with_cache) const {
  if (cache_unusable_) return std::nullopt;
  std::unique_lock lock(cache_mutex_);
  if (cache_poisoned_) return std::nullopt;
  DescriptorQueryCache cache = with_cache ? cache_copy() : DescriptorQueryCache{};
  lock.unlock();
  return Molecule(blocks_, std::move(cache));
}

std::optional<DescriptorCacheGuard> Molecule::lock_descriptor_cache() const {
  if (cache_unusable_) return std::nullopt;
  std::unique_lock lock(cache_mutex_);
  if (cache_poisoned_) return std::nullopt;
  // The slots are allocated on first use, under the lock. The guard then keeps the mutex and
  // points into this object, so the molecule must outlive it and must not be assigned to
  // meanwhile. Copying or sharing the molecule from the same thread while the guard lives would
  // lock the mutex a second time.
  if (!cache_) cache_ = std::make_unique<DescriptorQueryCache>();
  return DescriptorCacheGuard(std::move(lock), *cache_, cache_poisoned_);
}

DescriptorQueryCache Molecule::descriptor_cache_snapshot() const {
  if (cache_unusable_) return {};
  const std::lock_guard lock(cache_mutex_);
  if (cache_poisoned_) return {};
  return cache_copy();
}

// Lasts until an assignment: copying into this object clears the flag, and moving into it takes
// the other's.
void Molecule::mark_descriptor_cache_unusable() { cache_unusable_ = true; }

bool Molecule::descriptor_cache_usable() const {
  if (cache_unusable_) return false;
  const std::lock_guard lock(cache_mutex_);
  return !cache_poisoned_;
}

void fill_source_coordinate_dim(model::CoordinateBlock& coordinates) {
  // A dimension already set is kept. Otherwise 3D wins when both kinds of conformer are present,
  // and a block with none stays unset.
  if (coordinates.source_coordinate_dim) return;
  if (!coordinates.conformers_3d.empty()) {
    coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  } else if (!coordinates.conformers_2d.empty()) {
    coordinates.source_coordinate_dim = model::CoordinateDimension::TwoD;
  }
}

namespace {

// The four shared blocks around the given derived cache.
MoleculeBlocks blocks_around(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                             model::MoleculeProperties properties, DerivedCache derived) {
  // Done while the block is still mutable, since it becomes const once it is shared.
  fill_source_coordinate_dim(coordinates);
  return MoleculeBlocks{
      std::make_shared<const model::TopologyBlock>(std::move(topology)),
      std::make_shared<const model::CoordinateBlock>(std::move(coordinates)),
      std::make_shared<const model::MoleculeProperties>(std::move(properties)),
      std::make_shared<const DerivedCache>(std::move(derived)),
  };
}

}  // namespace

MoleculeBlocks assemble_molecule(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                                 model::MoleculeProperties properties) {
  return blocks_around(std::move(topology), std::move(coordinates), std::move(properties), {});
}

Molecule molecule_from_parts(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                             model::MoleculeProperties properties) {
  return Molecule(std::make_shared<const MoleculeBlocks>(
      assemble_molecule(std::move(topology), std::move(coordinates), std::move(properties))));
}

Molecule assemble_molecule_with_derived(model::TopologyBlock topology,
                                        model::CoordinateBlock coordinates,
                                        model::MoleculeProperties properties,
                                        std::optional<ValenceCache> valence_cache,
                                        std::shared_ptr<const core::RingInfo> ring_info,
                                        bool fully_sanitized) {
  // Decided before the moves below, which leave ring_info null. The flag holds only with both
  // facts present: a request with valences but no rings gives false.
  const bool sanitized = fully_sanitized && valence_cache && ring_info;
  DerivedCache cache;
  if (valence_cache) {
    cache.valence_cache = std::move(valence_cache);
    cache.validity |= derived::valence;
  }
  if (ring_info) {
    cache.ring_info = std::move(ring_info);
    cache.validity |= derived::ring_info;
  }
  MoleculeBlocks blocks = blocks_around(std::move(topology), std::move(coordinates),
                                        std::move(properties), std::move(cache));
  blocks.fully_sanitized = sanitized;
  return Molecule(std::make_shared<const MoleculeBlocks>(std::move(blocks)));
}

namespace {

// The blocks of one read molecule that hold no pointer to one another.
struct ReadBlocks {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  std::optional<core::RingInfo> ring_info;
};

}  // namespace

// Builds the blocks with one allocation for all the parts read, and lets the block pointers share
// its count. Holding any one of them therefore keeps topology, coordinates, properties and rings
// alive together. The derived cache is separate and points into that allocation, which has no
// pointer back, so no ownership cycle forms.
std::shared_ptr<const MoleculeBlocks> assemble_read_blocks(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::MoleculeProperties&& properties, const core::ValenceRows* valences,
    core::RingInfo* ring_info, bool fully_sanitized) {
  fill_source_coordinate_dim(coordinates);
  auto read = std::make_shared<ReadBlocks>(std::move(topology), std::move(coordinates),
                                           std::move(properties), std::nullopt);
  // A ring info never initialised is dropped; a kept one leaves its
  // relevant-cycle decomposition behind.
  if (ring_info != nullptr && ring_info->initialized) {
    ring_info->decomposition.reset();
    // Moves the contents out, so the caller's ring info is spent after this call.
    read->ring_info.emplace(std::move(*ring_info));
  }
  // The derived cache and the blocks are built where they are kept.
  auto cache = std::make_shared<DerivedCache>();
  if (valences != nullptr) {
    fill_valence_cache(cache->valence_cache.emplace(), *valences);
    cache->validity |= derived::valence;
  }
  if (read->ring_info) {
    // Points at the rings inside the shared allocation while owning the allocation as a whole.
    cache->ring_info = std::shared_ptr<const core::RingInfo>(read, &*read->ring_info);
    cache->validity |= derived::ring_info;
  }
  const bool sanitized = fully_sanitized && cache->valence_cache && cache->ring_info;
  auto blocks = std::make_shared<MoleculeBlocks>();
  blocks->topology = std::shared_ptr<const model::TopologyBlock>(read, &read->topology);
  blocks->coordinates = std::shared_ptr<const model::CoordinateBlock>(read, &read->coordinates);
  // The address is taken while read is still set, because the next statement gives up this last
  // local handle.
  model::MoleculeProperties* kept_properties = &read->properties;
  blocks->properties =
      std::shared_ptr<const model::MoleculeProperties>(std::move(read), kept_properties);
  blocks->derived = std::move(cache);
  blocks->fully_sanitized = sanitized;
  return blocks;
}

}  // namespace tarvex::ops
