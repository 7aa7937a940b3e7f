// The ring information of a molecule.
//
// A RingInfo records which rings each atom and each bond lies in, the rings
// themselves as atom and bond lists in walk order, the unique ring families of
// the relevant-cycle decomposition with the number of relevant cycles, a
// shared copy of that decomposition, fused-ring data, and how the rings were
// found. The ring finders (ring_finding.hpp) fill it; everything else reads it
// through the queries below or through its tables.
//
// Invariants kept by the finders and enforced by `restore_ring_info`:
// - not initialised: find type NotSearched, every table empty, no count, no
//   decomposition;
// - `atom_rings` and `bond_rings` are parallel and ring i has as many atoms
//   as bonds; family tables are parallel too;
// - every membership entry names an existing ring; ring and family indices
//   are below the atom and bond row counts;
// - `fused_rings` is empty or ring count square with a false diagonal and
//   symmetric; `num_fused_bonds` is empty or one entry per ring, each at most
//   that ring's size.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/rings/ring_rows.hpp"
#include "errors/ring_errors.hpp"
#include "model/topology.hpp"
#include "ringdecomposer/decomposition.hpp"

namespace tarvex::core {

enum class RingFindType : std::uint8_t {
  NotSearched = 0,
  Fast = 1,
  Sssr = 2,
  SymmSssr = 3,
};

// Index rows as separate lists: the form of stored and persisted tables.
using IndexRows = std::vector<std::vector<std::uint64_t>>;

struct RingInfo {
  bool initialized = false;
  RingFindType find_type = RingFindType::NotSearched;
  // Row a: the ascending indices of the rings holding atom a.
  RingRows atom_members;
  RingRows bond_members;
  // One row per ring, atoms in walk order (the last bonded to the first).
  RingRows atom_rings;
  // Entry k of ring i joins atoms k and k+1 of the ring; the last entry
  // closes the ring.
  RingRows bond_rings;
  // One row per unique ring family, in decomposition order.
  RingRows atom_ring_families;
  RingRows bond_ring_families;
  std::optional<std::uint64_t> relevant_cycle_count;
  // Shared between copies; replaced whole, never edited.
  std::shared_ptr<const ringdecomposer::RingDecomposition> decomposition;
  std::vector<std::vector<bool>> fused_rings;
  std::vector<std::uint64_t> num_fused_bonds;

  [[nodiscard]] std::uint64_t ring_count() const { return atom_rings.size(); }
};

// The ring record a query graph carries: a RingInfo whose find type is a
// signed code (0 fast, 1 SSSR, 2 symmetrized SSSR, 3 any other way).
struct SourceRingInfo {
  bool initialized = false;
  std::int32_t find_type = 3;
  IndexRows atom_members;
  IndexRows bond_members;
  IndexRows atom_rings;
  IndexRows bond_rings;
  IndexRows atom_ring_families;
  IndexRows bond_ring_families;
  std::optional<std::uint64_t> relevant_cycle_count;
  std::shared_ptr<const ringdecomposer::RingDecomposition> decomposition;
  std::vector<std::vector<bool>> fused_rings;
  std::vector<std::uint64_t> num_fused_bonds;
};

// ---- life cycle ---------------------------------------------------------------

// Makes `info` afresh: initialised with `find_type`, one empty membership row
// per atom and per bond, everything else empty.
void init_ring_info(RingInfo& info, RingFindType find_type, std::uint64_t atom_count,
                    std::uint64_t bond_count);

// Empties an initialised record (no membership rows at all). With
// `clear_families` false the families, the relevant-cycle count and the
// cached decomposition survive so that a later symmetrized search can reuse
// them. Fused data is always dropped. Does nothing on an uninitialised record.
void reset_ring_info(RingInfo& info, bool clear_families);

// Truncates or extends both membership tables; new rows are empty.
void resize_ring_membership_rows(RingInfo& info, std::uint64_t atom_count,
                                 std::uint64_t bond_count);

// Appends one ring and returns the new ring count. Membership tables grow to
// reach indices beyond them. Lists of different lengths fail with "length
// mismatch" and leave the record unchanged. Each call moves the membership
// values behind the ring's atoms and bonds: a finder adding many rings
// appends them with `append_ring_rows` and calls `rebuild_ring_memberships`
// once.
std::expected<std::uint64_t, errors::RingInfoError> add_ring(
    RingInfo& info, const std::vector<std::uint64_t>& atoms, const std::vector<std::uint64_t>& bonds);

// Appends one ring's atom and bond rows (of equal length) and leaves the
// membership tables as they are.
void append_ring_rows(RingInfo& info, std::span<const std::uint64_t> atoms,
                      std::span<const std::uint64_t> bonds);

// Rebuilds both membership tables from the ring rows, as adding the rings
// one by one to empty rows would: at least as many rows as before, row i
// listing ascending the rings through atom or bond i.
void rebuild_ring_memberships(RingInfo& info);

// Gives back the unused room of every table (a record a molecule keeps
// outlives the search that filled it).
void shrink_ring_info(RingInfo& info);

// ---- queries ------------------------------------------------------------------
// Indices past the membership tables answer as atoms or bonds in no ring.
// Sizes are ring lengths.

bool is_atom_in_ring_size(const RingInfo& info, std::uint64_t atom, std::uint64_t size);
bool is_bond_in_ring_size(const RingInfo& info, std::uint64_t bond, std::uint64_t size);
// Smallest ring holding the atom or bond; 0 when none.
std::uint64_t min_atom_ring_size(const RingInfo& info, std::uint64_t atom);
std::uint64_t min_bond_ring_size(const RingInfo& info, std::uint64_t bond);
// Sizes of the bond's rings in membership order.
std::vector<std::uint64_t> bond_ring_sizes(const RingInfo& info, std::uint64_t bond);
// True when some ring holding both atoms has exactly five atoms.
bool atoms_share_five_ring(const RingInfo& info, std::uint64_t a, std::uint64_t b);

// True at a bridgehead such as those of norbornane: at least three of the
// atom's bonds lie in rings, and every ring through those bonds shares two or
// more bonds with another such ring. Spiro and ortho-fused atoms are none.
bool is_bridgehead_atom(const model::TopologyBlock& topology, std::uint64_t atom,
                        const RingInfo& info);

// True when one of the atom's bonds is marked conjugated.
bool atom_has_conjugated_bond(const model::TopologyBlock& topology, std::uint64_t atom);

// ---- conversion and reconstruction ----------------------------------------------

// Copies a query graph's ring record (the decomposition is shared). A find
// type code outside 0..3 fails with SourceRingFindType.
std::expected<RingInfo, errors::RingInfoError> ring_info_from_source(const SourceRingInfo& source);

// The stored tables of a ring record, as an archive holds them.
struct StoredRingInfo {
  bool initialized = false;
  RingFindType find_type = RingFindType::NotSearched;
  std::uint64_t atom_count = 0;
  std::uint64_t bond_count = 0;
  IndexRows atom_rings;
  IndexRows bond_rings;
  IndexRows atom_ring_families;
  IndexRows bond_ring_families;
  std::optional<std::uint64_t> relevant_cycle_count;
  std::vector<std::vector<bool>> fused_rings;
  std::vector<std::uint64_t> num_fused_bonds;
};

// Rebuilds a record from stored tables: membership rows are derived from the
// rings and every invariant is checked. The decomposition is never restored
// here. A failure is one fixed text ("ring atom index out of range", ...).
std::expected<RingInfo, std::string_view> restore_ring_info(StoredRingInfo stored);

// Installs persisted membership rows and a persisted decomposition into a
// restored record after checking that they agree with it; on a failed check
// the record stays as it was and the fixed text tells why.
std::expected<void, std::string_view> apply_persisted_ring_state(
    RingInfo& info, std::optional<ringdecomposer::RingDecomposition> decomposition,
    std::optional<IndexRows> atom_rows, std::optional<IndexRows> bond_rows);

}  // namespace tarvex::core
