// Editing a topology.
//
// A TopologyBlock is never changed in place. An edit copies the block's rows
// into a TopologyEditState, marks removals and appends new bonds, and is then
// committed once (commit.hpp) into a new valid block with the index map that
// coordinates, properties and groups follow. Removal only marks rows; rows
// move and are renumbered once, at commit. New bonds go to per-atom pending
// neighbour lists instead of forcing an adjacency rebuild per bond, so reads
// of neighbours during an edit look at both `adjacency` and
// `pending_neighbors`, or call `rebuild_adjacency_if_dirty` first.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"
#include "model/topology.hpp"

namespace tarvex::model {

struct TopologyEditState {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  // The bonds that existed when it was last built.
  Adjacency adjacency;
  std::vector<SubstanceGroup> substance_groups;
  std::vector<StereoGroup> stereo_groups;
  // Per atom, the (neighbour, bond) pairs of bonds added since `adjacency`
  // was built.
  std::vector<std::vector<AdjacencyEntry>> pending_neighbors;
  // One mark per atom and per bond; grown with false entries as needed.
  std::vector<bool> removed_atoms;
  std::vector<bool> removed_bonds;
  // Rows at or beyond these positions were created by the edit.
  std::uint64_t source_atom_count = 0;
  std::uint64_t source_bond_count = 0;
};

// The edit state of a block taken by value.
TopologyEditState new_topology_edit_state(TopologyBlock block);

// The edit state of the block's rows and groups, taken over (left
// moved-from), with every row unmarked, but without the adjacency and the
// per-atom pending lists: enough for a commit that reads no neighbours and
// adds no bond (new bonds and neighbour reads need the full state).
TopologyEditState new_topology_edit_state_without_neighbors(TopologyBlock&& block);

// The edit state of a copy of every row and group of the block.
TopologyEditState clone_topology_for_edit(const TopologyBlock& block);

// The bond joining a and b, if any, including bonds still pending and bonds
// marked removed. AtomOutOfRange for an index not below the atom count.
std::expected<std::optional<BondId>, TopologyEditError> bond_between(const TopologyEditState& state,
                                                                     AtomId a, AtomId b);

// Appends a new bond of the given order between two distinct atoms not yet
// joined; gives the new bond count. An aromatic bond marks both atoms
// aromatic; both atoms lose their source valence facts.
std::expected<std::uint64_t, TopologyEditError> add_bond_with_order(TopologyEditState& state,
                                                                    AtomId begin, AtomId end,
                                                                    BondOrder order);

// Appends a bond row (its id replaced by its new position) after the same
// checks as add_bond_with_order; changes no atom. Gives the new bond count.
// Pass a borrowed row as a copy.
std::expected<std::uint64_t, TopologyEditError> append_bond_row(TopologyEditState& state, Bond row);

// Marks the bond joining a and b removed; nothing happens when there is none.
std::expected<void, TopologyEditError> remove_bond_between(TopologyEditState& state, AtomId a,
                                                           AtomId b);

// What reaction product building supplies to remove a bond at once rather
// than marking it: its own bond lists to keep consistent, a hook, and the
// reading of a substance group's "PARENT" and "index" values as integers.
struct BondRemovalContext {
  // The caller's bond lists: the removed bond is taken out, emptied entries
  // are dropped and higher bond ids move down by one.
  std::map<std::uint32_t, std::vector<BondId>>* bond_lists = nullptr;
  // Called once, after the stereo references of the bond were cleared.
  std::function<void(const TopologyEditState&, BondId)> on_bond_removed;
  // Reads "PARENT" and "index" values; a rejection fails the removal with
  // the reader's own error.
  std::function<std::expected<std::int32_t, std::shared_ptr<const Error>>(const PropertyValue&)>
      read_group_index;
};

// The failure of an immediate removal: the model's own error, or the error
// of the caller's reader, passed on unchanged.
using BondRemovalError = std::variant<TopologyEditError, std::shared_ptr<const Error>>;

// Removes the bond joining a and b at once: its row goes, higher bond ids
// move down, groups hit by it are dropped (with the groups whose raw PARENT
// chain reaches them), stereo groups lose it, and the adjacency is rebuilt.
// Nothing happens when there is no such bond.
std::expected<void, BondRemovalError> remove_bond_between(TopologyEditState& state, AtomId a,
                                                          AtomId b, BondRemovalContext& context);

// Marks an atom and every bond touching it removed.
std::expected<void, TopologyEditError> remove_atom_with_bonds(TopologyEditState& state,
                                                              AtomId atom);

// Folds the pending lists into a rebuilt adjacency when any is non-empty.
void rebuild_adjacency_if_dirty(TopologyEditState& state);

// Drops the stereo references that depend on the bond between a and b: every
// other bond touching a that lists b among its stereo atoms (and the other
// way round) loses its stereo atoms, and Cis/Trans becomes None.
void clear_stereo_refs_of_bond(std::span<Bond> bonds, BondId bond);

// A bond as the molecule builder specifies it: every field of a row but the
// id and the flag word.
struct BondSpec {
  AtomId begin;
  AtomId end;
  BondOrder order = BondOrder::Unspecified;
  BondDirection direction = BondDirection::None;
  BondStereo stereo = BondStereo::None;
  std::vector<AtomId> stereo_atoms;
  bool is_aromatic = false;
  bool is_conjugated = false;
  bool unknown_stereo = false;
  PropertyStore properties;
  std::shared_ptr<const BondQuery> query;
};

// Small row edits.
void replace_bond_stereo_atoms(Bond& bond, std::vector<AtomId> stereo_atoms);
Bond bond_row_from_spec(BondSpec spec, BondId id);
Bond bond_with_endpoints(const Bond& bond, BondId id, AtomId begin, AtomId end,
                         std::vector<AtomId> stereo_atoms);
BondSpec bond_spec_with_query(BondSpec spec, const BondQuery& query);
void set_tracked_isotopic_hydrogens(Atom& atom, std::vector<std::uint16_t> mass_numbers);
AtomProperties with_tracked_isotopic_hydrogens(AtomProperties body,
                                               std::vector<std::uint16_t> mass_numbers);

// The atom's properties in insertion order, without the computed ones and
// without "__computedProps".
std::expected<std::vector<PropertyEntry>, PropertyValueError> atom_user_properties(
    const Atom& atom);

}  // namespace tarvex::model
