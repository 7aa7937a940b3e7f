/*
 * Builds the target of a substructure search and refuses tables that do not fit the molecule.
 * `prepare_match_target` first runs `check_match_target`, which hands the ring tables on to
 * `check_ring_tables`, and then picks one of the `PreparedTarget` factories. Each factory sets the
 * raw pointers and the view that readers use, whether the data behind them is borrowed or held in
 * the owning members. A summary is attached last, either filled into `summary_` and `facts_` from
 * the tables already set, or borrowed through `kept_summary_`, which readers prefer when it is
 * set.
 */
#include "search/match_target.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/elements/valence.hpp"

namespace tarvex::search {

// Copies no atoms or bonds: the topology pointer and the stereo group span both refer to
// `topology`, which must outlive the target. Atomic number overrides and query rows stay unset, so
// the target reads its own atomic numbers until a caller fills them in.
MatchTarget match_target_of(const model::TopologyBlock& topology,
                            const model::CoordinateBlock* coordinates,
                            const core::RingInfo* ring_info,
                            std::optional<ValenceCachesView> valence_caches) {
  MatchTarget target;
  target.topology = &topology;
  target.coordinates = coordinates;
  target.stereo_groups = topology.stereo_groups;
  target.ring_info = ring_info;
  target.valence_caches = valence_caches;
  return target;
}

// The result has no summary yet: `summary()` returns null and `atom_facts()` is empty until
// `summarize` or `use_summary` is called.
PreparedTarget PreparedTarget::borrowing(const core::RingInfo* ring_info,
                                         const model::Adjacency& adjacency,
                                         std::optional<ValenceCachesView> caches) {
  PreparedTarget prepared;
  prepared.ring_info_ = ring_info;
  prepared.adjacency_ = &adjacency;
  prepared.valence_caches_ = caches;
  return prepared;
}

// Keeps the address of `kept`, so `kept` must outlive the result just like the tables, and the
// summary is readable at once without a `summarize` call.
PreparedTarget PreparedTarget::borrowing(const core::RingInfo* ring_info,
                                         const model::Adjacency& adjacency,
                                         std::optional<ValenceCachesView> caches,
                                         const SearchSummary& kept) {
  PreparedTarget prepared;
  prepared.ring_info_ = ring_info;
  prepared.adjacency_ = &adjacency;
  prepared.valence_caches_ = caches;
  prepared.kept_summary_ = &kept;
  return prepared;
}

PreparedTarget PreparedTarget::owning_caches(const core::RingInfo* ring_info,
                                             const model::Adjacency& adjacency,
                                             ValenceCaches caches) {
  PreparedTarget prepared;
  prepared.ring_info_ = ring_info;
  prepared.adjacency_ = &adjacency;
  // The caches move to the heap before the view is taken, so the view spans the stored vectors and
  // not the emptied parameter. Moving the `PreparedTarget` later hands over the pointer alone, and
  // the spans keep pointing at the same data.
  prepared.owned_caches_ = std::make_unique<ValenceCaches>(std::move(caches));
  prepared.valence_caches_ = view_of(*prepared.owned_caches_);
  return prepared;
}

// `adjacency` must not be null, because `adjacency()` and `summarize` dereference it; `ring_info`
// may be. Caches passed here stay borrowed.
PreparedTarget PreparedTarget::owning(std::unique_ptr<core::RingInfo> ring_info,
                                      std::unique_ptr<model::Adjacency> adjacency,
                                      std::optional<ValenceCachesView> caches) {
  PreparedTarget prepared;
  prepared.owned_rings_ = std::move(ring_info);
  prepared.owned_adjacency_ = std::move(adjacency);
  // Read from the members, since the parameters are null once they have been moved from.
  prepared.ring_info_ = prepared.owned_rings_.get();
  prepared.adjacency_ = prepared.owned_adjacency_.get();
  prepared.valence_caches_ = caches;
  return prepared;
}

// Whether `heap_` is empty is the flag by which `atoms()` picks the storage. 96 atoms stay in the
// array, while 97 go to the heap.
void FactRows::resize(std::size_t atoms) {
  count_ = atoms;
  if (atoms > kInPlace) {
    heap_.resize(atoms);
  } else {
    // Needed when shrinking: going from 200 atoms to 50 without this would leave `atoms()` reading
    // the old heap rows.
    heap_.clear();
  }
}

void FactRows::copy_from(const FactRows& other) {
  count_ = other.count_;
  heap_ = other.heap_;
  // Copies just the `count_` entries in use, as the rest of the array may never have been written.
  // With heap rows the array holds nothing of interest and is skipped.
  if (heap_.empty()) std::copy_n(other.in_place_.begin(), count_, in_place_.begin());
}

void FactRows::take_from(FactRows& other) noexcept {
  count_ = other.count_;
  heap_ = std::move(other.heap_);
  // The test looks at this object's `heap_`, because the other one has just been moved from.
  // Records held in place cannot be handed over by pointer, so they are copied.
  if (heap_.empty()) std::copy_n(other.in_place_.begin(), count_, in_place_.begin());
}

// `topology` must be the one that the adjacency, ring information and caches were made for.
// Calling this again replaces the earlier summary.
void PreparedTarget::summarize(const model::TopologyBlock& topology) {
  // A borrowed summary left in place would hide the new one, since `summary()` and `atom_facts()`
  // look at `kept_summary_` first.
  kept_summary_ = nullptr;
  // Filled in place: the records of a drug-sized target are held inline.
  TargetSummary& summary = summary_.emplace();
  // Must come before the `atoms()` call below, whose span takes its length and storage from this
  // resize.
  facts_.resize(topology.atoms.size());
  const ValenceCachesView* caches = valence_caches_ ? &*valence_caches_ : nullptr;
  fill_target_summary(topology, *adjacency_, ring_info_, caches, summary, facts_.atoms());
}

// Drops the target's own summary and records, so that the header and the atom records both come
// from `kept`, which must outlive this target.
void PreparedTarget::use_summary(const SearchSummary& kept) {
  summary_.reset();
  facts_.resize(0);
  kept_summary_ = &kept;
}

namespace {

MatchTargetError ring_message(std::string_view text) {
  return MatchTargetError::Rings{errors::RingInfoError::Value{text}};
}

// Reports the first index at or above `limit`, in row order; `atoms` picks which of the two error
// kinds carries it. An empty table passes, even with a limit of 0.
std::expected<void, MatchTargetError> check_indices(const core::RingRows& rows,
                                                    std::uint64_t limit, bool atoms) {
  for (const auto& row : rows) {
    for (std::uint64_t index : row) {
      if (index < limit) continue;
      if (atoms) {
        return std::unexpected(
            MatchTargetError::Rings{errors::RingInfoError::RingAtomOutOfRange{index, limit}});
      }
      return std::unexpected(
          MatchTargetError::Rings{errors::RingInfoError::RingBondOutOfRange{index, limit}});
    }
  }
  return {};
}

// Whether every value of the table lies below `limit`: one pass over the
// values that gathers one flag, a loop the compiler vectorises.
bool values_below(const core::RingRows& rows, std::uint64_t limit) {
  // Table values are read as 32 bits, so a larger limit admits all of them. Without this return
  // the cast below would wrap: 4294967296 would become 0 and reject every value.
  if (limit > std::numeric_limits<std::uint32_t>::max()) return true;
  const auto bound = static_cast<std::uint32_t>(limit);
  std::uint32_t beyond = 0;
  // Has no early exit. With a bound of 6, the values 0, 5, 6 set the flag at the last one, and the
  // table fails.
  for (std::uint32_t value : rows.values()) beyond |= value >= bound ? 1u : 0u;
  return beyond == 0;
}

// Whether the tables pass every check below, answered with one pass over
// each table's values: the usual case, in which no error needs to be
// placed.
bool ring_tables_sound(const core::RingInfo& ring_info, std::uint64_t atom_count,
                       std::uint64_t bond_count) {
  // Must be at least as strict as the walk in `check_ring_tables`: a fault missed here is accepted
  // without the walk ever running, while a needless false costs just the slower pass.
  const std::size_t rings = ring_info.atom_rings.size();
  // The ring counts are compared before the loop below, which uses one index for both ring tables.
  if (ring_info.atom_members.size() != atom_count ||
      ring_info.bond_members.size() != bond_count || ring_info.bond_rings.size() != rings ||
      ring_info.atom_ring_families.size() != ring_info.bond_ring_families.size()) {
    return false;
  }
  for (std::size_t ring = 0; ring < rings; ++ring) {
    if (ring_info.atom_rings[ring].size() != ring_info.bond_rings[ring].size()) return false;
  }
  return values_below(ring_info.atom_rings, atom_count) &&
         values_below(ring_info.bond_rings, bond_count) &&
         values_below(ring_info.atom_ring_families, atom_count) &&
         values_below(ring_info.bond_ring_families, bond_count);
}

}  // namespace

std::expected<void, MatchTargetError> check_ring_tables(const core::RingInfo& ring_info,
                                                        std::uint64_t atom_count,
                                                        std::uint64_t bond_count) {
  // Tested before any table is read, so an uninitialised record gives this error whatever its
  // tables hold.
  if (!ring_info.initialized) return std::unexpected(MatchTargetError::UninitializedRings{});
  // Sound tables pass at once; the walk below names the first fault of the
  // others.
  if (ring_tables_sound(ring_info, atom_count, bond_count)) return {};
  if (ring_info.atom_members.size() != atom_count) {
    return std::unexpected(
        MatchTargetError::RingMembershipRows{"atoms", ring_info.atom_members.size(), atom_count});
  }
  if (ring_info.bond_members.size() != bond_count) {
    return std::unexpected(
        MatchTargetError::RingMembershipRows{"bonds", ring_info.bond_members.size(), bond_count});
  }
  if (ring_info.atom_rings.size() != ring_info.bond_rings.size()) {
    return std::unexpected(ring_message("ring atom/bond table length mismatch"));
  }
  // Goes ring by ring, checking length, then atoms, then bonds, so a bad bond in ring 0 is
  // reported before a bad atom in ring 1.
  for (std::size_t ring = 0; ring < ring_info.atom_rings.size(); ++ring) {
    const auto& atoms = ring_info.atom_rings[ring];
    const auto& bonds = ring_info.bond_rings[ring];
    if (atoms.size() != bonds.size()) return std::unexpected(ring_message("length mismatch"));
    for (std::uint64_t atom : atoms) {
      if (atom >= atom_count) {
        return std::unexpected(
            MatchTargetError::Rings{errors::RingInfoError::RingAtomOutOfRange{atom, atom_count}});
      }
    }
    for (std::uint64_t bond : bonds) {
      if (bond >= bond_count) {
        return std::unexpected(
            MatchTargetError::Rings{errors::RingInfoError::RingBondOutOfRange{bond, bond_count}});
      }
    }
  }
  // Families are compared by their number of rows alone; unlike a ring, a family may list
  // different numbers of atoms and bonds.
  if (ring_info.atom_ring_families.size() != ring_info.bond_ring_families.size()) {
    return std::unexpected(ring_message("ring-family atom/bond table length mismatch"));
  }
  if (auto checked = check_indices(ring_info.atom_ring_families, atom_count, true); !checked) {
    return checked;
  }
  return check_indices(ring_info.bond_ring_families, bond_count, false);
}

// Valence lists must have exactly one row per atom, whereas ring membership may have fewer rows
// than the topology has atoms or bonds.
std::expected<void, MatchTargetError> check_match_target(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::optional<ValenceCachesView> caches) {
  const std::uint64_t atoms = topology.atoms.size();
  const std::uint64_t bonds = topology.bonds.size();
  if (caches) {
    if (caches->explicit_valence.size() != atoms) {
      return std::unexpected(MatchTargetError::ValenceRows{
          "explicit_valence", caches->explicit_valence.size(), atoms});
    }
    if (caches->implicit_hydrogens.size() != atoms) {
      return std::unexpected(MatchTargetError::ValenceRows{
          "implicit_hydrogens", caches->implicit_hydrogens.size(), atoms});
    }
  }
  const std::uint64_t ring_atoms = ring_info.atom_members.size();
  const std::uint64_t ring_bonds = ring_info.bond_members.size();
  if (ring_atoms > atoms) {
    return std::unexpected(MatchTargetError::RingMembershipRows{"atoms", ring_atoms, atoms});
  }
  if (ring_bonds > bonds) {
    return std::unexpected(MatchTargetError::RingMembershipRows{"bonds", ring_bonds, bonds});
  }
  // The limits are the membership row counts, not the topology's. With 10 atoms and 8 membership
  // rows, a ring naming atom 8 is refused although the topology has that atom.
  return check_ring_tables(ring_info, ring_atoms, ring_bonds);
}

// The result points into `ring_info` and `topology.adjacency` on both paths, so both must outlive
// it. Nothing is computed or borrowed until the checks have passed.
std::expected<PreparedTarget, MatchTargetError> prepare_match_target(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::optional<ValenceCachesView> caches, const SearchSummary* kept) {
  if (auto checked = check_match_target(topology, ring_info, caches); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // `kept` is consulted on this path alone, as it has to match the caches the caller gave.
  // Computed caches below lead to a fresh summary.
  if (caches) {
    PreparedTarget prepared = PreparedTarget::borrowing(&ring_info, topology.adjacency, caches);
    if (kept != nullptr) {
      prepared.use_summary(*kept);
    } else {
      prepared.summarize(topology);
    }
    return prepared;
  }
  // Runs without caches from the caller; a failure of the valence assignment becomes the `Valence`
  // error.
  auto computed = core::assign_valences_lenient(topology);
  if (!computed) return std::unexpected(MatchTargetError::Valence{std::move(computed.error())});
  PreparedTarget prepared = PreparedTarget::owning_caches(
      &ring_info, topology.adjacency,
      ValenceCaches{std::move(computed->explicit_valence), std::move(computed->implicit_hydrogens)});
  prepared.summarize(topology);
  return prepared;
}

}  // namespace tarvex::search
