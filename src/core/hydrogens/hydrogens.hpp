// Adding and removing explicit hydrogen atoms.
//
// Atoms carry hydrogens as counts: the stored `explicit_hydrogens` of the row
// and the implicit count of valence assignment. Adding hydrogens turns those
// counts into hydrogen atoms, each joined to its parent by a single bond and
// appended after the existing rows; removing them deletes the hydrogen atoms
// that the removal rules accept and folds each back into its parent's count
// or leaves it to implicit-hydrogen assignment, fixing chirality, double-bond
// references, bond directions and substance groups on the way.
//
// Both work on owned copies of the blocks and hand back a complete new state
// or an error; nothing of the caller's molecule changes.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/elements/valence.hpp"
#include "errors/core_errors.hpp"
#include "errors/hydrogen_errors.hpp"
#include "model/coordinates.hpp"
#include "model/ids.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct RingInfo;

struct AddHsParams {
  // Only the stored counts become atoms; implicit counts stay on the atoms.
  bool explicit_only = false;
  // Place the new hydrogens in every conformer; otherwise they sit at the origin.
  bool add_coords = false;
  // Give the new hydrogens PDB residue records derived from their parents.
  bool add_residue_info = false;
  // Atoms with an explicit query predicate (own or on a bond) get no hydrogens.
  bool skip_queries = false;
  // When present, only these atoms receive hydrogens.
  std::optional<std::vector<std::uint64_t>> only_on_atoms = std::nullopt;
  friend bool operator==(const AddHsParams&, const AddHsParams&) = default;
};

// One created hydrogen, in creation order.
struct HydrogenAddition {
  std::uint64_t hydrogen = 0;
  std::uint64_t bond = 0;
  std::uint64_t parent = 0;
  // Created from the implicit count (the new atom's `implicit_hydrogen`).
  bool implicit_origin = false;
  friend bool operator==(const HydrogenAddition&, const HydrogenAddition&) = default;
};

// Why a hydrogen stayed, or (when adding) isotopes that found no hydrogen.
struct HydrogenNotice {
  struct IsolatedHydrogen {
    model::AtomId hydrogen;
    friend bool operator==(const IsolatedHydrogen&, const IsolatedHydrogen&) = default;
  };
  struct DummyAtomNeighbor {
    model::AtomId hydrogen;
    model::AtomId neighbor;
    friend bool operator==(const DummyAtomNeighbor&, const DummyAtomNeighbor&) = default;
  };
  struct NonTetrahedralStereoNeighbor {
    model::AtomId hydrogen;
    model::AtomId neighbor;
    friend bool operator==(const NonTetrahedralStereoNeighbor&,
                           const NonTetrahedralStereoNeighbor&) = default;
  };
  struct WedgedBond {
    model::AtomId hydrogen;
    model::BondId bond;
    friend bool operator==(const WedgedBond&, const WedgedBond&) = default;
  };
  struct ExtraTrackedIsotopes {
    model::AtomId parent;
    std::uint64_t count = 0;
    friend bool operator==(const ExtraTrackedIsotopes&, const ExtraTrackedIsotopes&) = default;
  };
  using Variant = std::variant<IsolatedHydrogen, DummyAtomNeighbor, NonTetrahedralStereoNeighbor,
                               WedgedBond, ExtraTrackedIsotopes>;
  Variant value;
  friend bool operator==(const HydrogenNotice&, const HydrogenNotice&) = default;
};

struct HydrogenAdditionResult {
  // Atoms and bonds appended, substance and stereo groups carried over.
  model::TopologyBlock topology;
  // Every conformer one position longer per added hydrogen.
  model::CoordinateBlock coordinates;
  // Computed properties cleared, SD property lists extended.
  model::MoleculeProperties properties;
  std::vector<HydrogenNotice> notices;
  // For the new atom count.
  ValenceRows valences;
  std::vector<HydrogenAddition> additions;
  // Identity over the old rows plus the added ones.
  model::TopologyIndexMap mapping;
};

// Turns hydrogen counts into hydrogen atoms. `query` holds the query rows of
// a query-bearing molecule (only `skip_queries` reads them); `valences` the
// rows of an earlier assignment, without which every atom lacking
// `no_implicit` fails.
std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params, const model::QueryState* query,
    std::optional<ValenceRows> valences);

// `add_hydrogens` after a lenient valence assignment of the topology.
std::expected<HydrogenAdditionResult, errors::HydrogenError> add_hydrogens_with_valences(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    model::MoleculeProperties properties, const AddHsParams& params);

// One flag per atom: every atom without a list, else the listed ones.
std::expected<std::vector<bool>, errors::HydrogenError> select_hydrogen_targets(
    std::uint64_t atom_count, const std::optional<std::vector<std::uint64_t>>& only_on_atoms);

// Appends one hydrogen row, its single bond from `parent` and its record.
void append_hydrogen(std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds,
                     std::vector<HydrogenAddition>& additions, std::uint64_t parent,
                     bool implicit_origin);

// Truncates or extends a valence row; new entries are -1.
void resize_valence_row(std::vector<std::int32_t>& row, std::size_t length);

// Folds implicit counts into the stored counts without creating atoms: every
// atom gets `no_implicit` and its implicit count added to
// `explicit_hydrogens`. The counts come from `valences` or, without rows,
// from each atom's cached valence pair.
std::expected<void, errors::ScaffoldError> make_hydrogen_counts_explicit(
    model::TopologyBlock& topology, const ValenceRows* valences);

// Gives every hydrogen without a PDB residue record one derived from the atom
// it is bonded to, numbered within the residue.
std::expected<void, errors::HydrogenError> assign_hydrogen_residue_info(
    model::TopologyBlock& topology);

// ---- removal ----------------------------------------------------------------

// The removal rules. A set flag makes a hydrogen eligible even when the
// named condition holds; `show_warnings`, `update_explicit_count` and
// `sanitize` are switches, not tests.
struct RemoveHsParams {
  bool remove_degree_zero = false;
  bool remove_higher_degrees = false;
  bool remove_only_h_neighbors = false;
  bool remove_isotopes = false;
  bool remove_and_track_isotopes = false;
  bool remove_dummy_neighbors = false;
  bool remove_defining_bond_stereo = false;
  bool remove_with_wedged_bond = true;
  bool remove_with_query = false;
  bool remove_mapped = true;
  bool remove_in_sgroups = true;
  bool show_warnings = true;
  bool remove_nonimplicit = true;
  bool update_explicit_count = false;
  bool remove_hydrides = false;
  bool remove_nontetrahedral_neighbors = false;
  bool sanitize = true;
  friend bool operator==(const RemoveHsParams&, const RemoveHsParams&) = default;
};

struct HydrogenRemovalSelection {
  // The flagged atoms in increasing order.
  std::vector<model::AtomId> candidates;
  std::vector<HydrogenNotice> notices;
};

// Which hydrogen atoms may go, with the notices of those that stay.
HydrogenRemovalSelection choose_hydrogens_to_remove(const model::TopologyBlock& topology,
                                                    const RemoveHsParams& params,
                                                    const model::QueryState* query);

// Checks a candidate list: ids in range, strictly increasing, hydrogens.
std::expected<void, errors::HydrogenError> validate_removal_candidates(
    const model::TopologyBlock& topology, std::span<const model::AtomId> candidates);

// What a removal gives beside the three blocks it works on.
struct HydrogenRemovalOutcome {
  // The query rows of the remaining atoms, when rows were supplied.
  std::optional<model::QueryState> query;
  std::vector<HydrogenNotice> notices;
  // For the remaining atoms.
  ValenceRows valences;
  // From the source rows to the remaining ones.
  model::TopologyIndexMap mapping;
  // The ring information that sanitizing the result produced, if any. It is
  // made for this result as a mutable object: a sole holder may move it out.
  std::shared_ptr<const RingInfo> ring_info;
};

struct HydrogenRemovalResult : HydrogenRemovalOutcome {
  model::TopologyBlock topology;
  // The removed atoms' positions dropped.
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

// Deletes the hydrogens the rules accept and keeps the chemistry of the
// remaining atoms intact.
std::expected<HydrogenRemovalResult, errors::HydrogenError> remove_hydrogens(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const RemoveHsParams& params,
    const model::QueryState* query);
// What a caller of the in-place removal already knows about the topology it
// hands over and about its own use of the result, so that the removal does
// not find out or make what is known or not needed.
struct RemovalFacts {
  // `lenient_valences_cannot_fail(topology)` was found true.
  bool valences_cannot_fail = false;
  // No atom or bond store holds a computed property: they were cleared and
  // none was added since.
  bool computed_props_cleared = false;
  // The caller does not read the result's `mapping` when no atom goes; it
  // may then be left empty instead of listing every row as kept.
  bool identity_mapping_unread = false;
  // The standard clean-up ran on the topology and nothing changed it since.
  bool standard_cleanup_done = false;
  // When given: what `assign_valences_strict` gives for the topology; taken
  // over (left moved-from) when no atom goes.
  ValenceRows* strict_valences = nullptr;
  // When given: what `symmetrized_sssr_rings` (without dative edges) gives
  // for the topology; taken over (left moved-from) when no atom goes.
  RingInfo* symmetrized_rings = nullptr;
};

// The same, working on the caller's topology, coordinates and properties
// instead of copies of them (they are left moved-from, or half-edited after
// a failure). When no atom goes, the coordinates are handed on as they are.
std::expected<HydrogenRemovalResult, errors::HydrogenError> remove_hydrogens(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::MoleculeProperties&& properties, const RemoveHsParams& params,
    const model::QueryState* query, RemovalFacts facts = {});

// The same removal on the caller's blocks, which then hold the result's
// topology, coordinates and properties (or, after a failure, half-edited
// rows to be dropped), so that they move nowhere.
std::expected<HydrogenRemovalOutcome, errors::HydrogenError> remove_hydrogens_in_place(
    model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    model::MoleculeProperties& properties, const RemoveHsParams& params,
    const model::QueryState* query, RemovalFacts facts = {});

// Maps that apply `first` and then `second`.
model::TopologyIndexMap compose_index_maps(const model::TopologyIndexMap& first,
                                           const model::TopologyIndexMap& second);

// A chiral atom cannot keep two or more stored hydrogens as stereo neighbours:
// such an atom (without `no_implicit`) gets its stored count reset and its
// valence entries recomputed.
std::expected<void, errors::HydrogenError> refresh_chiral_hydrogen_counts(
    model::TopologyBlock& topology, ValenceRows& valences);

}  // namespace tarvex::core
