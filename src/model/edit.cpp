/*
 * Turns a topology block into an edit state and changes that state by appending bonds and by
 * removing atoms and bonds. Most removals only set marks, so ids stay valid while the edit runs;
 * the overload that takes a BondRemovalContext erases the row at once and has to renumber whatever
 * refers to later bonds. Bond lookups combine the built adjacency with the pending lists, which
 * appends extend and rebuilds empty. Throughout, a bond's id equals its position in the rows. The
 * functions at the end build or adjust single bond and atom values without touching a state.
 */
#include "model/edit.hpp"

#include <algorithm>
#include <utility>

#include "model/query_predicate.hpp"

namespace tarvex::model {

namespace {

// An index past the end of the marks reads as unmarked, so the mark list may be shorter than the
// rows it describes.
bool is_marked(const std::vector<bool>& marks, std::uint64_t index) {
  return index < marks.size() && marks[static_cast<std::size_t>(index)];
}

// Grows the list on demand: marking index 5 in a list of three gives six entries, with 3 and 4
// false.
void mark(std::vector<bool>& marks, std::uint64_t index) {
  if (index >= marks.size()) marks.resize(static_cast<std::size_t>(index) + 1, false);
  marks[static_cast<std::size_t>(index)] = true;
}

std::expected<void, TopologyEditError> check_atom(const TopologyEditState& state, AtomId atom) {
  const std::uint64_t count = state.atoms.size();
  if (atom.value >= count) return std::unexpected(TopologyEditError::AtomOutOfRange{atom, count});
  return {};
}

// The checks every new bond passes: endpoints in range, no self-loop, pending
// lists in step with the atoms, no bond already joining the two atoms (marked
// removed or not: the mark only takes effect at commit).
std::expected<void, TopologyEditError> check_new_bond(const TopologyEditState& state, AtomId begin,
                                                      AtomId end) {
  if (auto ok = check_atom(state, begin); !ok) return ok;
  if (auto ok = check_atom(state, end); !ok) return ok;
  if (begin == end) {
    // The id in the error is the position the rejected bond would have taken.
    return std::unexpected(TopologyEditError::InvalidResult{
        TopologyError::SelfLoopBond{BondId(state.bonds.size()), begin}});
  }
  // record_appended_bond indexes the pending lists by atom without a check of its own. A state
  // built without neighbour lists is refused here as soon as it has atoms.
  if (state.pending_neighbors.size() != state.atoms.size()) {
    return std::unexpected(TopologyEditError::InvalidSource{TopologyError::AdjacencyMismatch{}});
  }
  auto existing = bond_between(state, begin, end);
  if (!existing) return std::unexpected(std::move(existing.error()));
  if (existing->has_value()) return std::unexpected(TopologyEditError::DuplicateBond{begin, end});
  return {};
}

// Records a bond appended at position k in the pending lists and the marks.
void record_appended_bond(TopologyEditState& state, AtomId begin, AtomId end, BondId bond) {
  // The bond is entered once under each end, so a lookup finds it from either atom.
  state.pending_neighbors[begin.index()].push_back(AdjacencyEntry{end, bond});
  state.pending_neighbors[end.index()].push_back(AdjacencyEntry{begin, bond});
  if (state.removed_bonds.size() < bond.value + 1) {
    state.removed_bonds.resize(static_cast<std::size_t>(bond.value) + 1, false);
  }
}

// Closes the gap left by one removed id: with 2 removed, the ids 1, 3, 5 become 1, 2, 4. An id
// equal to the removed one is left alone, so callers must have dropped it already.
void decrement_above(std::vector<BondId>& bonds, BondId removed) {
  for (BondId& bond : bonds) {
    if (bond > removed) --bond.value;
  }
}

// Drops references to the removed bond and moves higher ones down.
void drop_and_decrement(std::vector<BondId>& bonds, BondId removed) {
  // Erasing has to come first. With 2 removed, decrementing first would turn 3 into 2 and the
  // erase would then drop a bond that is still there.
  std::erase(bonds, removed);
  decrement_above(bonds, removed);
}

// The substance groups that an immediate removal of `removed` drops: those
// naming the bond, and, when raw molfile hierarchies are present, those whose
// PARENT chain reaches such a group.
std::expected<std::vector<bool>, BondRemovalError> groups_hit_by_removal(
    const TopologyEditState& state, BondId removed, const BondRemovalContext& context) {
  const auto& groups = state.substance_groups;
  std::vector<bool> hit(groups.size(), false);
  bool any_hit = false;
  bool any_parent = false;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const SubstanceGroup& group = groups[g];
    // Only `bonds` and `cstates` decide a hit. A group that names the bond just in its crossing
    // lists or roles is kept, and those references are cleaned when the groups are renumbered.
    hit[g] = std::ranges::find(group.bonds, removed) != group.bonds.end() ||
             std::ranges::any_of(group.cstates,
                                 [&](const SGroupCState& c) { return c.bond == removed; });
    any_hit = any_hit || hit[g];
    any_parent = any_parent || group.props.contains("PARENT");
  }
  // Without a direct hit or without any PARENT value the chains cannot add a group, so they are
  // not walked and the caller's reader is not called.
  if (!any_hit || !any_parent) return hit;

  // Without a reader only integer values link groups.
  auto read = [&](const PropertyValue& value)
      -> std::expected<std::optional<std::int32_t>, BondRemovalError> {
    if (context.read_group_index) {
      auto number = context.read_group_index(value);
      if (!number) return std::unexpected(BondRemovalError(std::move(number.error())));
      return *number;
    }
    if (const std::int32_t* number = value.if_int()) return *number;
    return std::nullopt;
  };

  // Raw group number to position; a later group with the same number wins.
  std::map<std::int32_t, std::size_t> position_of_index;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const PropertyValue* index = groups[g].props.get("index");
    if (index == nullptr) continue;
    auto number = read(*index);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number) position_of_index[**number] = g;
  }

  // The parent position of each group, read once when first needed.
  std::vector<std::optional<std::optional<std::size_t>>> parent_memo(groups.size());
  auto parent_of =
      [&](std::size_t g) -> std::expected<std::optional<std::size_t>, BondRemovalError> {
    if (parent_memo[g]) return *parent_memo[g];
    std::optional<std::size_t> parent;
    if (const PropertyValue* value = groups[g].props.get("PARENT")) {
      auto number = read(*value);
      if (!number) return std::unexpected(std::move(number.error()));
      if (*number) {
        auto found = position_of_index.find(**number);
        // A PARENT number that no group carries as its index ends the chain, just as a missing
        // PARENT does.
        if (found != position_of_index.end()) parent = found->second;
      }
    }
    parent_memo[g] = parent;
    return parent;
  };

  // Direct hits stay in `hit` and the groups reached through their parents are added to this copy.
  // If group 0 is hit, 1 has parent 0 and 2 has parent 1, the walk from 2 passes 1, meets 0 and
  // sets result[2].
  std::vector<bool> result = hit;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (hit[g]) continue;
    std::size_t current = g;
    std::size_t steps = 0;
    while (true) {
      auto parent = parent_of(current);
      if (!parent) return std::unexpected(std::move(parent.error()));
      if (!*parent) break;
      if (hit[**parent]) {
        result[g] = true;
        break;
      }
      // A chain without a cycle takes fewer steps than there are groups, so going beyond that
      // count proves a loop. Two groups that are each other's parent fail on the third step; the
      // error names the group where the walk began.
      if (++steps > groups.size()) {
        return std::unexpected(BondRemovalError(
            TopologyEditError(TopologyEditError::SourceGroupParentCycle{groups[g].id})));
      }
      current = **parent;
    }
  }
  return result;
}

// Drops the hit groups and renumbers bond references, ids and parents of the
// kept ones.
void drop_hit_substance_groups(TopologyEditState& state, const std::vector<bool>& hit,
                               BondId removed) {
  auto& groups = state.substance_groups;
  // Positions are fixed for all groups before any is moved, because a parent may stand later in
  // the list than its child. The hits {false, true, false} give the new positions 0, none, 1.
  std::vector<std::optional<std::uint64_t>> new_position(groups.size());
  std::uint64_t kept = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!hit[g]) new_position[g] = kept++;
  }
  std::vector<SubstanceGroup> result;
  result.reserve(static_cast<std::size_t>(kept));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (hit[g]) continue;
    SubstanceGroup group = std::move(groups[g]);
    decrement_above(group.bonds, removed);
    for (SGroupCState& cstate : group.cstates) {
      if (cstate.bond > removed) --cstate.bond.value;
    }
    // Kept groups do not name the bond in `bonds` or `cstates`; the other bond
    // references must not dangle either.
    drop_and_decrement(group.head_crossing_bonds, removed);
    drop_and_decrement(group.crossing_bond_correspondence, removed);
    // Map keys cannot be changed in place, so the roles are built anew. Skipping the removed bond
    // also keeps the keys distinct: with 2 removed, 3 becomes 2 and would otherwise meet the old
    // entry.
    std::map<BondId, SGroupBondRole> roles;
    for (const auto& [bond, role] : group.bond_roles) {
      if (bond == removed) continue;
      roles.emplace(bond > removed ? BondId(bond.value - 1) : bond, role);
    }
    group.bond_roles = std::move(roles);
    group.id = SubstanceGroupId(*new_position[g]);
    if (group.parent) {
      const std::uint64_t parent = group.parent->value;
      // The parent id is taken as an old group position. A parent that was dropped or is out of
      // range leaves the group without one.
      group.parent = parent < new_position.size() && new_position[parent]
                         ? std::optional(SubstanceGroupId(*new_position[parent]))
                         : std::nullopt;
    }
    result.push_back(std::move(group));
  }
  groups = std::move(result);
}

}  // namespace

TopologyEditState new_topology_edit_state_without_neighbors(TopologyBlock&& block) {
  TopologyEditState state;
  // The counts are read before the rows are moved out, as they size the marks and separate source
  // rows from those the edit adds.
  const std::size_t atom_count = block.atoms.size();
  const std::size_t bond_count = block.bonds.size();
  state.atoms = std::move(block.atoms);
  state.bonds = std::move(block.bonds);
  state.substance_groups = std::move(block.substance_groups);
  state.stereo_groups = std::move(block.stereo_groups);
  // Made at their length: assigning to an empty bit row takes the general
  // insertion path.
  state.removed_atoms = std::vector<bool>(atom_count, false);
  state.removed_bonds = std::vector<bool>(bond_count, false);
  state.source_atom_count = atom_count;
  state.source_bond_count = bond_count;
  return state;
}

TopologyEditState new_topology_edit_state(TopologyBlock block) {
  TopologyEditState state = new_topology_edit_state_without_neighbors(std::move(block));
  // The rows were taken over; the adjacency is still the block's.
  state.adjacency = std::move(block.adjacency);
  // One empty list per atom, which is what check_new_bond requires before it accepts a bond.
  state.pending_neighbors.resize(state.atoms.size());
  return state;
}

TopologyEditState clone_topology_for_edit(const TopologyBlock& block) {
  // The parameter is taken by value, so the copy is made at this call and the caller's block stays
  // as it is.
  return new_topology_edit_state(block);
}

std::expected<std::optional<BondId>, TopologyEditError> bond_between(const TopologyEditState& state,
                                                                     AtomId a, AtomId b) {
  if (auto ok = check_atom(state, a); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_atom(state, b); !ok) return std::unexpected(std::move(ok.error()));
  for (const AdjacencyEntry& entry : adjacency_neighbors(state.adjacency, a)) {
    if (entry.neighbor == b) return entry.bond;
  }
  // The size test lets the lookup work on a state that has no pending lists.
  if (a.index() < state.pending_neighbors.size()) {
    for (const AdjacencyEntry& entry : state.pending_neighbors[a.index()]) {
      if (entry.neighbor == b) return entry.bond;
    }
  }
  return std::optional<BondId>();
}

std::expected<std::uint64_t, TopologyEditError> add_bond_with_order(TopologyEditState& state,
                                                                    AtomId begin, AtomId end,
                                                                    BondOrder order) {
  if (auto ok = check_new_bond(state, begin, end); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // The id is the row count before the append, so it equals the new row's position; the returned
  // count is one higher.
  const BondId id(state.bonds.size());
  Bond bond;
  bond.id = id;
  bond.begin = begin;
  bond.end = end;
  bond.order = order;
  bond.is_aromatic = order == BondOrder::Aromatic;
  state.bonds.push_back(std::move(bond));
  if (order == BondOrder::Aromatic) {
    state.atoms[begin.index()].body.is_aromatic = true;
    state.atoms[end.index()].body.is_aromatic = true;
  }
  record_appended_bond(state, begin, end, id);
  // The recorded valences no longer describe the atoms.
  state.atoms[begin.index()].body.source_valence_facts = SourceAtomValenceFacts{-1, -1};
  state.atoms[end.index()].body.source_valence_facts = SourceAtomValenceFacts{-1, -1};
  // A bond added to an atom already marked removed is marked at once, since the earlier removal of
  // that atom could not have covered it.
  if (is_marked(state.removed_atoms, begin.value) || is_marked(state.removed_atoms, end.value)) {
    mark(state.removed_bonds, id.value);
  }
  return state.bonds.size();
}

std::expected<std::uint64_t, TopologyEditError> append_bond_row(TopologyEditState& state,
                                                                Bond row) {
  if (auto ok = check_new_bond(state, row.begin, row.end); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  const BondId id(state.bonds.size());
  // The endpoints are copied out because the row is moved into the vector before they are
  // recorded.
  const AtomId begin = row.begin;
  const AtomId end = row.end;
  row.id = id;
  state.bonds.push_back(std::move(row));
  record_appended_bond(state, begin, end, id);
  return state.bonds.size();
}

std::expected<void, TopologyEditError> remove_bond_between(TopologyEditState& state, AtomId a,
                                                           AtomId b) {
  auto bond = bond_between(state, a, b);
  if (!bond) return std::unexpected(std::move(bond.error()));
  // Only the mark changes: the row and its neighbour entries stay, so bond_between still finds the
  // bond and a second removal is harmless.
  if (*bond) mark(state.removed_bonds, (*bond)->value);
  return {};
}

std::expected<void, BondRemovalError> remove_bond_between(TopologyEditState& state, AtomId a,
                                                          AtomId b, BondRemovalContext& context) {
  auto found = bond_between(state, a, b);
  if (!found) return std::unexpected(BondRemovalError(std::move(found.error())));
  if (!*found) return {};
  const BondId removed = **found;

  // Everything that can fail is decided before anything changes, so a failed
  // removal leaves the state and the caller's lists as they were.
  auto hit = groups_hit_by_removal(state, removed, context);
  if (!hit) return std::unexpected(std::move(hit.error()));

  if (context.bond_lists != nullptr) {
    auto& lists = *context.bond_lists;
    // erase returns the next entry, so the loop advances by itself only when the current entry is
    // kept.
    for (auto it = lists.begin(); it != lists.end();) {
      std::erase(it->second, removed);
      it = it->second.empty() ? lists.erase(it) : std::next(it);
    }
  }
  // This reads the endpoints from the bond's own row, so it must run before the row is erased. The
  // hook that follows still sees that row and the old numbering.
  clear_stereo_refs_of_bond(state.bonds, removed);
  if (context.on_bond_removed) context.on_bond_removed(state, removed);

  drop_hit_substance_groups(state, *hit, removed);

  // The order matters here too: the bond leaves each group under its old id, groups left without
  // atoms and bonds go, and only then do the higher ids move down.
  for (StereoGroup& group : state.stereo_groups) remove_bond_from_stereo_group(group, removed);
  std::erase_if(state.stereo_groups,
                [](const StereoGroup& g) { return g.atoms.empty() && g.bonds.empty(); });
  for (StereoGroup& group : state.stereo_groups) decrement_above(group.bonds, removed);

  // Ids are lowered while the row is still in place, hence the start one past it. With bond 1 of
  // four removed, rows 2 and 3 get ids 1 and 2, their positions after the erase.
  for (std::size_t i = removed.index() + 1; i < state.bonds.size(); ++i) --state.bonds[i].id.value;
  if (context.bond_lists != nullptr) {
    for (auto& [key, bonds] : *context.bond_lists) decrement_above(bonds, removed);
  }
  state.bonds.erase(state.bonds.begin() + static_cast<std::ptrdiff_t>(removed.index()));
  // The marks shift with the rows so that each stays with its bond; a shorter list has no entry to
  // take out.
  if (removed.index() < state.removed_bonds.size()) {
    state.removed_bonds.erase(state.removed_bonds.begin() +
                              static_cast<std::ptrdiff_t>(removed.index()));
  }
  // Only removing a source row moves the border between source and added bonds. With five source
  // bonds among seven, removing bond 3 leaves four, while removing bond 6 leaves five.
  if (removed.value < state.source_bond_count) --state.source_bond_count;

  // The old neighbour entries carry the old bond ids, so they are rebuilt from the renumbered
  // rows. That also takes in the bonds that were pending, whose lists are therefore emptied.
  state.adjacency = adjacency_of_valid_topology(state.atoms.size(), state.bonds);
  state.pending_neighbors.assign(state.atoms.size(), {});
  return {};
}

std::expected<void, TopologyEditError> remove_atom_with_bonds(TopologyEditState& state,
                                                              AtomId atom) {
  // Folding in pending bonds first lets the loop below read the adjacency alone and still reach
  // bonds added during this edit.
  rebuild_adjacency_if_dirty(state);
  if (auto ok = check_atom(state, atom); !ok) return ok;
  std::vector<AtomId> far_ends;
  for (const AdjacencyEntry& entry : adjacency_neighbors(state.adjacency, atom)) {
    far_ends.push_back(entry.neighbor);
  }
  for (const AtomId far : far_ends) {
    if (auto ok = remove_bond_between(state, atom, far); !ok) return ok;
  }
  mark(state.removed_atoms, atom.value);
  return {};
}

void rebuild_adjacency_if_dirty(TopologyEditState& state) {
  // Pending lists hold exactly the bonds appended since the adjacency was
  // built, so comparing sizes answers "is any list non-empty" without a walk
  // over every atom (which would make removing many atoms quadratic).
  const bool dirty = state.adjacency.entries.size() != 2 * state.bonds.size();
  if (!dirty) return;
  state.adjacency = adjacency_of_valid_topology(state.atoms.size(), state.bonds);
  for (auto& pending : state.pending_neighbors) pending.clear();
}

// Suppose a double bond 1-2 lists 0 and 3 as its stereo atoms. Clearing for bond 0-1 finds that it
// touches atom 1 and lists atom 0, so its whole list is emptied, 3 included, as the remaining atom
// no longer fixes the geometry. An id past the rows changes nothing.
void clear_stereo_refs_of_bond(std::span<Bond> bonds, BondId bond) {
  if (bond.index() >= bonds.size()) return;
  const AtomId a = bonds[bond.index()].begin;
  const AtomId b = bonds[bond.index()].end;
  auto lists = [](const Bond& row, AtomId atom) {
    return std::ranges::find(row.stereo_atoms, atom) != row.stereo_atoms.end();
  };
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    if (i == bond.index()) continue;
    Bond& other = bonds[i];
    const bool touches_a = other.begin == a || other.end == a;
    const bool touches_b = other.begin == b || other.end == b;
    if ((touches_a && lists(other, b)) || (touches_b && lists(other, a))) {
      other.stereo_atoms.clear();
      // Stereo values that do not rely on reference atoms are kept.
      if (needs_stereo_atoms(other.stereo)) other.stereo = BondStereo::None;
    }
  }
}

// Leaves bond.stereo untouched, so a caller that empties or swaps the list has to keep the two
// consistent.
void replace_bond_stereo_atoms(Bond& bond, std::vector<AtomId> stereo_atoms) {
  bond.stereo_atoms = std::move(stereo_atoms);
}

Bond bond_row_from_spec(BondSpec spec, BondId id) {
  Bond bond;
  bond.id = id;
  bond.begin = spec.begin;
  bond.end = spec.end;
  bond.order = spec.order;
  // Taken from the spec and not derived from the order, unlike in add_bond_with_order.
  bond.is_aromatic = spec.is_aromatic;
  bond.is_conjugated = spec.is_conjugated;
  bond.direction = spec.direction;
  bond.stereo = spec.stereo;
  bond.stereo_atoms = std::move(spec.stereo_atoms);
  bond.unknown_stereo = spec.unknown_stereo;
  bond.properties = std::move(spec.properties);
  bond.query = std::move(spec.query);
  bond.temporary_flags = 0;
  return bond;
}

// The stereo atoms are passed in because the copied list would still name atoms by the indices of
// the old bond's surroundings. All other fields come from the source row.
Bond bond_with_endpoints(const Bond& bond, BondId id, AtomId begin, AtomId end,
                         std::vector<AtomId> stereo_atoms) {
  Bond copy = bond;
  copy.id = id;
  copy.begin = begin;
  copy.end = end;
  copy.stereo_atoms = std::move(stereo_atoms);
  return copy;
}

BondSpec bond_spec_with_query(BondSpec spec, const BondQuery& query) {
  // The query is copied into an object of its own, so the spec does not depend on how long the
  // caller's query lives. Any query the spec had is replaced.
  spec.query = std::make_shared<const BondQuery>(query);
  return spec;
}

void set_tracked_isotopic_hydrogens(Atom& atom, std::vector<std::uint16_t> mass_numbers) {
  atom.body.tracked_isotopic_hydrogens = std::move(mass_numbers);
}

// Works on its own copy of the properties and returns it, where the function above changes the
// atom in place.
AtomProperties with_tracked_isotopic_hydrogens(AtomProperties body,
                                               std::vector<std::uint16_t> mass_numbers) {
  body.tracked_isotopic_hydrogens = std::move(mass_numbers);
  return body;
}

std::expected<std::vector<PropertyEntry>, PropertyValueError> atom_user_properties(
    const Atom& atom) {
  const PropertyStore& store = atom.body.props;
  auto keys = property_keys_without_computed(store);
  if (!keys) return std::unexpected(std::move(keys.error()));
  std::vector<PropertyEntry> entries;
  entries.reserve(keys->size());
  // The keys serve only as a filter; walking the store's pairs is what keeps the insertion order
  // in the result.
  for (const PropertyStore::Entry& entry : store.pairs()) {
    if (std::ranges::find(*keys, entry.first) != keys->end()) {
      entries.push_back(PropertyEntry{entry.first, entry.second});
    }
  }
  return entries;
}

}  // namespace tarvex::model
