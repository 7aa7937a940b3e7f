// Kekulization: every aromatic system of a molecule gets an explicit
// assignment of single and double bonds.
//
// `kekulize_aromatic_bonds` is the driver. It works on a topology the caller
// owns for the call: it completes the valence rows, orders the search by atom
// index or by canonical ranks, makes sure ring information exists, lets the
// candidate step decide which atoms need a double bond and the Kekule search
// place them, then optionally clears the aromatic flags (handing the lone
// hydrogen of a pyrrole-type N or P over to the implicit count) and finally
// proves that no atom's total valence changed. On failure the topology may be
// half changed, so callers run it on a copy.
//
// The entry points below it are what the rest of the library calls: they work
// on a copy (or, for `kekulize_in_place`, on the caller's working copy) and
// package the result, so a failed kekulization never leaves a half-changed
// molecule behind.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/ids.hpp"
#include "model/query.hpp"
#include "model/query_predicate.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct KekulizeParams {
  // Clear the aromatic flags of the selected bonds and atoms afterwards.
  bool mark_atoms_bonds = true;
  // Order the search by canonical atom ranks instead of atom indices, so the
  // result does not depend on the input atom order.
  bool canonical = true;
  // How often one ring system's search may go back to an earlier choice.
  std::uint32_t max_backtracks = 100;
  // The valence rows were assigned (assign_valences, lenient or a strict run
  // that succeeded) from the topology as it is: they are taken as they are
  // instead of being refreshed atom by atom, which would give them again.
  bool valences_current = false;
  friend bool operator==(const KekulizeParams&, const KekulizeParams&) = default;
};

// How a caller passes ring information to the driver; the driver may change
// the variant. Rings it computes for ranking live only for the ranking; SSSR
// rings computed for the candidate or flag-clearing stage stay in the source
// (Owned, or written into a BorrowedMut record).
struct RingSource {
  // The caller's record, never written.
  struct Borrowed {
    const RingInfo* info = nullptr;
  };
  // The caller's record; computed rings are written into it, and it may be
  // reset. With `rings_only` the caller reads the rings, ring families and
  // relevant-cycle count of computed rings but never their decomposition,
  // so none is built.
  struct BorrowedMut {
    RingInfo* info = nullptr;
    bool rings_only = false;
  };
  struct Owned {
    RingInfo info;
  };
  struct Absent {};

  std::variant<Absent, Borrowed, BorrowedMut, Owned> value;

  static RingSource borrowed(const RingInfo& info) { return {Borrowed{&info}}; }
  static RingSource borrowed_mut(RingInfo& info, bool rings_only = false) {
    return {BorrowedMut{&info, rings_only}};
  }
  static RingSource owned(RingInfo info) { return {Owned{std::move(info)}}; }
  static RingSource absent() { return {Absent{}}; }

  // The record held or referenced; null when Absent.
  [[nodiscard]] const RingInfo* get() const;
};

// Initialised and filled by some ring search.
bool ring_info_usable(const RingInfo* info);

struct KekulizeOutcome {
  // Selected atoms whose single explicit hydrogen became implicit, ascending.
  std::vector<model::AtomId> hydrogen_dropped_atoms;
  // The caller is to treat its ring information as cleared.
  bool ring_info_cleared = false;
};

// Kekulizes the atoms and bonds selected by the masks (one byte per atom and
// per bond row; nonzero selects). The topology must carry a valid adjacency.
// Topology, `valences` (one entry per atom in each row; an explicit entry of
// -1 is computed, the implicit entries of selected atoms are always
// recomputed) and the ring source are changed in place. A bond whose query
// (`query_state`, one row per bond, may be null) explicitly fixes its order
// is left alone.
std::expected<KekulizeOutcome, errors::KekulizeError> kekulize_aromatic_bonds(
    model::TopologyBlock& topology, ValenceRows& valences, RingSource& ring_source,
    std::span<const std::uint8_t> atom_mask, std::span<const std::uint8_t> bond_mask,
    const KekulizeParams& params, const model::QueryState* query_state);

// True when the predicate tests the bond order anywhere (through Not, And,
// Or and Xor).
bool query_fixes_bond_order(const model::BondPredicate& predicate);

// The SSSR ring information of a topology.
std::expected<RingInfo, errors::KekulizeError> topology_sssr_ring_info(
    const model::TopologyBlock& topology);

// The explicit valence of one atom, computed without violation checks.
std::expected<std::int32_t, errors::KekulizeError> recompute_explicit_valence(
    const model::TopologyBlock& topology, model::AtomId atom);

// Normalises the explicit entry to signed 8 bits and computes it when it is
// -1; then recomputes the implicit hydrogen entry from it.
std::expected<void, errors::KekulizeError> refresh_atom_valences(
    const model::TopologyBlock& topology, model::AtomId atom, std::int32_t& explicit_valence,
    std::int32_t& implicit_hydrogens);

// ---- entry points -----------------------------------------------------------------

// A kekulized working copy.
struct KekulizedState {
  // What the caller should install as the molecule's ring information: rings
  // computed during the call, an uninitialised record when the old one is to
  // be dropped, or nothing (keep the existing one).
  std::optional<RingInfo> ring_info;
  model::TopologyBlock topology;
  std::vector<model::AtomId> hydrogen_dropped_atoms;
  // The rows after the call; when no atom was selected, a copy of the rows
  // given (nothing when none were given).
  std::optional<ValenceRows> valences;
};

// Kekulizes a deep copy of `topology`; the caller's topology, rows and ring
// information are never changed. `ring_info` is used when initialised;
// `valences` null means every entry is computed.
std::expected<KekulizedState, errors::KekulizeError> kekulize_masked(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
    std::span<const std::uint8_t> bond_mask, const KekulizeParams& params,
    const model::QueryState* query_state, const RingInfo* ring_info, const ValenceRows* valences);

// Whether kekulize_masked (without a query state) finds aromaticity to
// kekulize in the selection: a selected bond flagged aromatic, or a
// selected atom flagged aromatic or with an aromatic bond. Without any, the
// call gives the topology back as it was, once it has checked the valences
// of the selected atoms.
bool selection_has_aromaticity(const model::TopologyBlock& topology,
                               std::span<const std::uint8_t> atom_mask,
                               std::span<const std::uint8_t> bond_mask);

// Every atom and bond selected, no ring information, no valence rows.
std::expected<KekulizedState, errors::KekulizeError> kekulize_all_bonds(
    const model::TopologyBlock& topology, const KekulizeParams& params,
    const model::QueryState* query_state);

// Every atom and bond selected.
std::expected<KekulizedState, errors::KekulizeError> kekulize_all_with_options(
    const model::TopologyBlock& topology, const KekulizeParams& params,
    const model::QueryState* query_state, const RingInfo* ring_info, const ValenceRows* valences);

// Kekulizes `working`, a copy of a molecule that the caller made in rows it
// keeps between calls, every atom and bond selected: what
// `kekulize_all_with_options` does to its own copy, with the same errors, but
// without a copy of its own or a packaged result. `valences` are the working
// rows (one entry per atom in each row, changed in place). `ring_info` is
// used when initialised; rings computed during the call are dropped.
std::expected<void, errors::KekulizeError> kekulize_all_on_copy(model::TopologyBlock& working,
                                                                ValenceRows& valences,
                                                                const RingInfo* ring_info,
                                                                const KekulizeParams& params);

// The outcome of a kekulization whose failure still leaves something to show
// (a drawing, a label): the atoms that could not be kekulized.
struct TryKekulizeResult {
  struct Kekulized {
    KekulizedState state;
  };
  struct Unkekulizable {
    // A copy of the caller's topology as it was passed in.
    model::TopologyBlock topology;
    std::vector<model::AtomId> problem_atoms;
  };
  struct Failed {
    errors::KekulizeError error;
  };
  std::variant<Kekulized, Unkekulizable, Failed> value;
};

// `kekulize_all_with_options`, sorted into the three cases: NotKekulizable
// (its problem atoms), AromaticAtomOutsideRing and
// PostconditionValenceMismatch (that one atom) are Unkekulizable; any other
// error is Failed. `valences`, when given, are the molecule's rows as
// `kekulize_all_with_options` takes them.
TryKekulizeResult try_kekulize_all(const model::TopologyBlock& topology,
                                   const KekulizeParams& params,
                                   const model::QueryState* query_state,
                                   const RingInfo* ring_info,
                                   const ValenceRows* valences = nullptr);

// Kekulizes the caller's topology and rows directly, every atom and bond
// selected; `ring_info` receives rings computed during the call or is reset.
// On failure the topology may be partly changed: use it on working copies.
std::expected<void, errors::KekulizeError> kekulize_in_place(model::TopologyBlock& topology,
                                                             ValenceRows& valences,
                                                             RingInfo& ring_info,
                                                             const KekulizeParams& params);

}  // namespace tarvex::core
