// The atom records of canonical atom ranking and their preparation.
//
// Ranking works on one `CanonAtom` per atom row: the atom's invariants
// (degree, hydrogens, element, isotope, charge, chirality, atom map, stereo
// group), its selected neighbours and one bond holder per selected bond. The
// records borrow the molecule's rows through a `CanonRankContext`, which also
// holds the valence rows and the ring information the invariants come from.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/canon/bond_holders.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The error of canonical ranking.
using CanonRankError = errors::CanonicalRankError;

// The nine ranking switches, in their fixed order.
struct CanonRankOptions {
  // After refinement, break every remaining tie.
  bool break_ties = false;
  // Bond holders carry bond stereo and the chirality key is compared.
  bool include_chirality = false;
  bool include_isotopes = false;
  // The atom map is compared for every atom (dummy atoms' maps always are).
  bool include_atom_maps = false;
  // Whether a chiral tag is set at all.
  bool include_chiral_presence = false;
  // Atoms are marked with their stereo group (only with include_chirality).
  bool include_stereo_groups = false;
  // With stereo groups: the drawn sense of every group's members is read,
  // however many groups a canonical writer may turn over (by default, with
  // two or more such groups their senses are not read). For a writer that
  // tries every form of its groups.
  bool read_group_senses = false;
  // The atom property "_CanonicalRankingNumber" is compared right after the
  // partition index.
  bool use_non_stereo_ranks = false;
  // The special chirality pass may run.
  bool chirality_pass = false;
  // Set: the ring-stereo key needs both include_chirality and
  // chirality_pass. Clear: it follows include_chirality.
  bool ring_stereo_gate = false;
  friend bool operator==(const CanonRankOptions&, const CanonRankOptions&) = default;
};

// A caller-supplied replacement of an atom's invariants, compared in the
// order k3, k4, k1, k2.
struct CanonAtomKey {
  std::uint64_t k1 = 0;
  std::uint64_t k2 = 0;
  std::int32_t k3 = 0;
  std::uint32_t k4 = 0;
  friend bool operator==(const CanonAtomKey&, const CanonAtomKey&) = default;
};

// What the atom comparison reads of the options.
struct CanonCompareFlags {
  // One key per atom, replacing the atom invariants; null for none.
  const std::vector<CanonAtomKey>* override_keys = nullptr;
  // One symbol per bond, compared first by the bond holders; null for none.
  const std::vector<std::string>* bond_symbols = nullptr;
  bool use_isotopes = false;
  bool use_chirality = false;
  bool use_ring_stereo = false;
  bool use_atom_maps = false;
  bool use_non_stereo_ranks = false;
  bool use_chiral_presence = false;
  bool use_dummy_atom_maps = true;
};

CanonCompareFlags canon_compare_flags(const CanonRankOptions& options);

// The molecule data one ranking reads: borrowed rows, adjacency and valence
// rows, and the ring information in use (borrowed, or found here by the fast
// ring search and owned). Move-only: `rings()` may point into the record.
struct CanonRankContext {
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  const model::Adjacency* adjacency = nullptr;
  const ValenceRows* valences = nullptr;
  const RingInfo* borrowed_rings = nullptr;
  std::optional<RingInfo> owned_rings;

  CanonRankContext() = default;
  CanonRankContext(CanonRankContext&&) = default;
  CanonRankContext& operator=(CanonRankContext&&) = default;
  CanonRankContext(const CanonRankContext&) = delete;
  CanonRankContext& operator=(const CanonRankContext&) = delete;

  [[nodiscard]] const RingInfo& rings() const {
    return owned_rings ? *owned_rings : *borrowed_rings;
  }
  // The number of rings holding the atom (0 for an atom without a row).
  [[nodiscard]] std::uint64_t ring_count_of(std::uint64_t atom) const;
};

// One atom of a ranking.
struct CanonAtom {
  const model::Atom* atom = nullptr;
  // The current partition index: the position of the first atom of the
  // atom's class in the order array. While a refinement run keeps its
  // classes as linked lists, the index lives in the class's own cell
  // (`index_cell`), so that a class that moves needs no per-atom update;
  // read it with `partition_index`.
  std::int32_t index = 0;
  const std::int32_t* index_cell = nullptr;
  // Neighbours over selected bonds.
  std::uint64_t degree = 0;
  // Stored, implicit and (in a fragment) unselected neighbours.
  std::uint64_t total_hs = 0;
  std::uint8_t atomic_number = 0;
  std::uint16_t isotope = 0;
  std::int8_t formal_charge = 0;
  model::ChiralTag chiral_tag = model::ChiralTag::Unspecified;
  std::uint32_t atom_map = 0;
  // 1-based number of the last stereo group listing the atom; 0 for none.
  std::uint64_t stereo_group = 0;
  std::uint8_t stereo_group_kind = 0;
  // The atoms whose stereo group is this atom's, ascending, in storage the
  // caller keeps; empty when not listed (the group is then found by
  // scanning all atoms, which costs a pass over the molecule per compare).
  std::span<const std::uint32_t> stereo_group_members;
  // The place of the atom's group among all groups ordered by their rank
  // sets (groups with equal sets share it, a larger set has a larger one),
  // when the refinement keeps that order for the comparison to read; -1
  // when the comparison reads the rank sets themselves. While the
  // refinement orders the groups, the place lives in the group's own cell
  // (`stereo_group_order_cell`), so that a group whose place moves needs no
  // per-atom update; read it with `stereo_group_place`.
  std::int64_t stereo_group_order = -1;
  const std::int64_t* stereo_group_order_cell = nullptr;
  // A member of an AND or OR group whose form a canonical writer chooses
  // (see stereo_group_forms.hpp): its drawn sense is not read.
  bool free_orientation = false;
  bool in_play = true;
  bool in_ring = false;
  // A neighbour is CW or CCW and carries "_ringStereoAtoms".
  bool has_ring_nbr = false;
  // The atom itself is CW or CCW and carries "_ringStereoAtoms".
  bool is_ring_stereo_atom = false;
  // The selected neighbours in bond row order, inside the caller's storage.
  std::span<const std::uint32_t> neighbor_ids;
  std::uint64_t neighbor_offset = 0;
  // In fragment ranking, where the fragment boundary cuts the atom's
  // neighbourhood: -1 no neighbour outside, -2 two or more, otherwise the
  // position of the one outside neighbour in the atom's full neighbour order.
  // Chirality reads it, since a tag speaks of all neighbours.
  std::int32_t cut_neighbor_position = -1;
  // The atom's symbol in fragment ranking with symbols; null otherwise.
  const std::string* symbol = nullptr;
  // One per selected bond, kept in descending holder order.
  std::vector<BondHolder> bonds;
  // Only for the ring-symmetry pass.
  std::vector<std::int32_t> ring_level_counts;
  std::vector<std::int32_t> ring_revisit_counts;
};

// The place of the atom's stereo group, as `stereo_group_order` describes it.
inline std::int64_t stereo_group_place(const CanonAtom& atom) {
  return atom.stereo_group_order_cell != nullptr ? *atom.stereo_group_order_cell : atom.stereo_group_order;
}

// The atom's current partition index.
inline std::int32_t partition_index(const CanonAtom& atom) {
  return atom.index_cell != nullptr ? *atom.index_cell : atom.index;
}

// The context of one ranking. Checks the valence rows (lengths, and no
// negative entry on a ranked atom unless it has no implicit hydrogens) and
// the ring information (no more rows than atoms and bonds); ring information
// that is absent, not initialised or never searched is replaced by a fast
// ring search. `atom_mask`, when given, has one byte per atom.
std::expected<CanonRankContext, CanonRankError> build_canon_atoms(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo* ring_info,
    std::optional<std::span<const std::uint8_t>> atom_mask);

// The same over rows held elsewhere; `adjacency` and `valences` must outlive
// the context.
std::expected<CanonRankContext, CanonRankError> build_canon_atoms_from_rows(
    std::span<const model::Atom> atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, const ValenceRows& valences, const RingInfo* ring_info,
    std::optional<std::span<const std::uint8_t>> atom_mask);

// An atom and a bond selection (one byte per row, nonzero selects).
struct CanonSelection {
  std::span<const std::uint8_t> atom_mask;
  std::span<const std::uint8_t> bond_mask;
};

// The atom records: one per atom row, neighbours and bond holders over the
// selected bonds (a bond counts when it and both its atoms are selected),
// holders sorted in descending order. `neighbor_storage` must hold at least
// 2 x bond count entries and outlive the records. Symbol lists, when given,
// have one entry per atom (per bond) and must outlive the records.
std::expected<std::vector<CanonAtom>, CanonRankError> build_canon_atom_invariants(
    const CanonRankContext& context, std::optional<CanonSelection> selection,
    bool include_chirality, const std::vector<std::string>* atom_symbols,
    const std::vector<std::string>* bond_symbols, std::span<std::uint32_t> neighbor_storage);

// The same into the first records of `kept_atoms` (added when there are too
// few), which are replaced and returned; their holder lists keep their room,
// so that records reused from molecule to molecule allocate nothing once they
// have grown. Records past the molecule's atoms are left as they are.
std::expected<std::span<CanonAtom>, CanonRankError> build_canon_atom_invariants_into(
    std::vector<CanonAtom>& kept_atoms, const CanonRankContext& context,
    std::optional<CanonSelection> selection, bool include_chirality,
    const std::vector<std::string>* atom_symbols, const std::vector<std::string>* bond_symbols,
    std::span<std::uint32_t> neighbor_storage);

}  // namespace tarvex::core
