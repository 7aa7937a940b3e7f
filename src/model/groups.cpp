/*
 * Rewrites the atom, bond and group references held by substance groups and stereo groups after
 * rows are renumbered, and builds changed copies of substance groups. Each remapping resolves old
 * indices through lookup, directly or by way of map_all, so a row outside a map and a removed row
 * are treated alike. A substance group is rebuilt only if all its references resolve. A stereo
 * group is first filtered by removal marks, then renumbered, then passed through new_stereo_group
 * so that the duplicate check runs on the new indices. Nothing is shared between calls; the maps
 * are borrowed views that must stay alive during the call.
 */
#include "model/groups.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "model/row_checks.hpp"

namespace tarvex::model {
namespace {

// The new index of an old row, or nothing for a row outside the map or
// removed by the edit.
std::optional<std::uint64_t> lookup(IndexMapView map, std::uint64_t old_index) {
  // The comparison is made in 64 bits before the narrowing cast, so a large id cannot wrap onto a
  // valid row. With a map of {0, nothing, 1}, old row 2 becomes 1, while rows 1 and 3 both give
  // nothing.
  if (old_index >= map.size()) return std::nullopt;
  return map[static_cast<std::size_t>(old_index)];
}

template <class Id>
bool all_mapped(const std::vector<Id>& ids, IndexMapView map) {
  // An empty list passes, so a group without, say, parent atoms is not rejected for that.
  return std::ranges::all_of(ids, [&](Id id) { return lookup(map, id.value).has_value(); });
}

// Maps every id; nothing when one has no new index.
template <class Id>
std::optional<std::vector<Id>> map_all(const std::vector<Id>& ids, IndexMapView map) {
  std::vector<Id> out;
  out.reserve(ids.size());
  for (Id id : ids) {
    auto mapped = lookup(map, id.value);
    // One missing id discards the whole list. An empty input still returns an engaged, empty
    // vector, which callers must tell apart from failure.
    if (!mapped) return std::nullopt;
    out.push_back(Id(*mapped));
  }
  return out;
}


}  // namespace

std::string_view name(SubstanceGroupKindCode code) {
  // Entries are found by position, so their order must match the enumerator values: Superatom is 1
  // and must stay second. A new kind needs an entry here and a larger array size.
  static constexpr std::array<std::string_view, 15> names = {
      "Data",       "Superatom", "MultipleGroup", "StructuralRepeatUnit", "Monomer",
      "Copolymer",  "Crosslink", "Graft",         "Modification",         "Mer",
      "AnyPolymer", "MixtureComponent", "Mixture", "Formulation",         "Generic"};
  const auto index = static_cast<std::size_t>(code);
  // A code cast from a number outside the enum, such as 15, gets the placeholder instead of
  // reading past the array.
  return index < names.size() ? names[index] : std::string_view("<invalid>");
}

std::string_view name(StereoGroupKind kind) {
  // There is no default case; a value matching no enumerator leaves the switch and reaches the
  // placeholder below.
  switch (kind) {
    case StereoGroupKind::Absolute:
      return "Absolute";
    case StereoGroupKind::Or:
      return "Or";
    case StereoGroupKind::And:
      return "And";
  }
  return "<invalid>";
}

// ---- Substance group builder steps

SubstanceGroup sgroup_with_atoms(SubstanceGroup group, std::vector<AtomId> atoms) {
  group.atoms = std::move(atoms);
  return group;
}

SubstanceGroup sgroup_with_bonds(SubstanceGroup group, std::vector<BondId> bonds) {
  group.bonds = std::move(bonds);
  // Built from group.bonds because the parameter has just been moved from.
  const std::unordered_set<BondId> listed(group.bonds.begin(), group.bonds.end());
  // Keeps every role key a member of bonds. Replacing bonds {3, 5} with {5, 7} drops the role of 3
  // and keeps that of 5; bond 7 gets no role.
  std::erase_if(group.bond_roles, [&](const auto& entry) { return !listed.contains(entry.first); });
  return group;
}

SubstanceGroup sgroup_with_parent_atoms(SubstanceGroup group, std::vector<AtomId> parent_atoms) {
  group.parent_atoms = std::move(parent_atoms);
  return group;
}

SubstanceGroup sgroup_with_head_crossing_bonds(SubstanceGroup group, std::vector<BondId> bonds) {
  group.head_crossing_bonds = std::move(bonds);
  return group;
}

SubstanceGroup sgroup_with_crossing_bond_correspondence(SubstanceGroup group,
                                                        std::vector<BondId> bonds) {
  group.crossing_bond_correspondence = std::move(bonds);
  return group;
}

SubstanceGroup sgroup_with_cstates(SubstanceGroup group, std::vector<SGroupCState> cstates) {
  group.cstates = std::move(cstates);
  return group;
}

SubstanceGroup sgroup_with_attach_points(SubstanceGroup group,
                                         std::vector<SGroupAttachPoint> attach_points) {
  group.attach_points = std::move(attach_points);
  return group;
}

SubstanceGroup sgroup_with_display(SubstanceGroup group, std::optional<SGroupDisplay> display) {
  group.display = std::move(display);
  return group;
}

SubstanceGroup sgroup_with_connection(SubstanceGroup group,
                                      std::optional<SGroupConnection> connection) {
  group.connection = std::move(connection);
  return group;
}

void set_substance_group_connection(SubstanceGroup& group,
                                    std::optional<SGroupConnection> connection) {
  // Changes the caller's group in place, unlike the builder step above, which works on its own
  // copy.
  group.connection = std::move(connection);
}

SubstanceGroup sgroup_with_bracket_style(SubstanceGroup group,
                                         std::optional<SGroupBracketStyle> style) {
  group.bracket_style = std::move(style);
  return group;
}

void sgroup_set_bracket_style(SubstanceGroup& group, std::optional<SGroupBracketStyle> style) {
  group.bracket_style = std::move(style);
}

// ---- Following an edit

bool substance_group_survives(const SubstanceGroup& group, IndexMapView atom_old_to_new,
                              IndexMapView bond_old_to_new) {
  const auto atom_kept = [&](AtomId atom) {
    return lookup(atom_old_to_new, atom.value).has_value();
  };
  // Neither the parent nor the bond role keys are looked at here. The keys are covered as long as
  // they are all members of bonds, but a group that passes can still be dropped by the remap when
  // its parent has no new index.
  return all_mapped(group.atoms, atom_old_to_new) && all_mapped(group.bonds, bond_old_to_new) &&
         all_mapped(group.head_crossing_bonds, bond_old_to_new) &&
         all_mapped(group.crossing_bond_correspondence, bond_old_to_new) &&
         all_mapped(group.parent_atoms, atom_old_to_new) &&
         std::ranges::all_of(group.attach_points,
                             [&](const SGroupAttachPoint& point) {
                               // A missing leaving atom is acceptable; the test also guards the
                               // dereference.
                               return atom_kept(point.atom) &&
                                      (!point.leaving_atom || atom_kept(*point.leaving_atom));
                             }) &&
         std::ranges::all_of(group.cstates, [&](const SGroupCState& cstate) {
           return lookup(bond_old_to_new, cstate.bond.value).has_value();
         });
}

std::optional<SubstanceGroup> remap_substance_group_through_index_maps(
    const SubstanceGroup& group, SubstanceGroupId new_id, IndexMapView atom_old_to_new,
    IndexMapView bond_old_to_new, IndexMapView group_old_to_new) {
  auto atoms = map_all(group.atoms, atom_old_to_new);
  auto parent_atoms = map_all(group.parent_atoms, atom_old_to_new);
  auto bonds = map_all(group.bonds, bond_old_to_new);
  auto head_crossing = map_all(group.head_crossing_bonds, bond_old_to_new);
  auto correspondence = map_all(group.crossing_bond_correspondence, bond_old_to_new);
  if (!atoms || !parent_atoms || !bonds || !head_crossing || !correspondence) return std::nullopt;

  std::optional<SubstanceGroupId> parent;
  if (group.parent) {
    auto mapped = lookup(group_old_to_new, group.parent->value);
    // The group map must already hold the parent's new index when this is called, or the child is
    // dropped. A group without a parent skips the lookup.
    if (!mapped) return std::nullopt;
    parent = SubstanceGroupId(*mapped);
  }

  // Crossing roles depend on which atoms the group holds in the new molecule,
  // so only Contained roles carry over.
  std::map<BondId, SGroupBondRole> bond_roles;
  for (const auto& [bond, role] : group.bond_roles) {
    auto mapped = lookup(bond_old_to_new, bond.value);
    // This runs before the role is examined, so even a Crossing entry, which would not be carried
    // over, rejects the group if its bond is gone.
    if (!mapped) return std::nullopt;
    if (role == SGroupBondRole::Contained) bond_roles.emplace(BondId(*mapped), role);
  }

  // Works on a copy so that label and order carry over while only the atom references are
  // rewritten.
  std::vector<SGroupAttachPoint> attach_points = group.attach_points;
  for (SGroupAttachPoint& point : attach_points) {
    auto atom = lookup(atom_old_to_new, point.atom.value);
    if (!atom) return std::nullopt;
    point.atom = AtomId(*atom);
    if (point.leaving_atom) {
      auto leaving = lookup(atom_old_to_new, point.leaving_atom->value);
      if (!leaving) return std::nullopt;
      point.leaving_atom = AtomId(*leaving);
    }
  }

  std::vector<SGroupCState> cstates = group.cstates;
  for (SGroupCState& cstate : cstates) {
    auto bond = lookup(bond_old_to_new, cstate.bond.value);
    if (!bond) return std::nullopt;
    cstate.bond = BondId(*bond);
  }

  // Starting from a full copy keeps fields without row references, such as kind, label and
  // display. Any new field that stores an atom, bond or group index must also be overwritten
  // below, or it would keep the old numbering.
  SubstanceGroup result = group;
  result.id = new_id;
  result.atoms = std::move(*atoms);
  result.parent_atoms = std::move(*parent_atoms);
  result.bonds = std::move(*bonds);
  result.head_crossing_bonds = std::move(*head_crossing);
  result.crossing_bond_correspondence = std::move(*correspondence);
  result.parent = parent;
  result.bond_roles = std::move(bond_roles);
  result.attach_points = std::move(attach_points);
  result.cstates = std::move(cstates);
  return result;
}

// ---- Stereo groups

std::expected<StereoGroup, StereoGroupMemberError> new_stereo_group(StereoGroupKind kind,
                                                                    std::vector<AtomId> atoms,
                                                                    std::vector<BondId> bonds) {
  if (row_checks::repeats_member(atoms)) {
    return std::unexpected(StereoGroupMemberError::DuplicateAtom{});
  }
  if (row_checks::repeats_member(bonds)) {
    return std::unexpected(StereoGroupMemberError::DuplicateBond{});
  }
  // The initializers are positional: read id, write id, kind, atoms, bonds. Reordering the
  // struct's fields means changing this line too.
  return StereoGroup{std::nullopt, 0, kind, std::move(atoms), std::move(bonds)};
}

void remove_bond_from_stereo_group(StereoGroup& group, BondId bond) {
  auto found = std::ranges::find(group.bonds, bond);
  // Erasing the end iterator is undefined, hence the test. The remaining bonds keep their order.
  if (found != group.bonds.end()) group.bonds.erase(found);
}

std::expected<std::optional<StereoGroup>, StereoGroupMemberError> remap_stereo_group(
    const StereoGroup& group, std::span<const bool> removed_atoms,
    std::span<const bool> removed_bonds, IndexMapView atom_old_to_new,
    IndexMapView bond_old_to_new) {
  const auto marked = [](std::span<const bool> marks, std::uint64_t index) {
    // An index beyond the marks counts as not removed, so an empty span removes nothing.
    return index < marks.size() && marks[static_cast<std::size_t>(index)];
  };
  std::vector<AtomId> atoms;
  for (AtomId atom : group.atoms) {
    if (!marked(removed_atoms, atom.value)) atoms.push_back(atom);
  }
  std::vector<BondId> bonds;
  for (BondId bond : group.bonds) {
    if (!marked(removed_bonds, bond.value)) bonds.push_back(bond);
  }
  // This is a success holding no group, distinct from the error result. A group that was already
  // empty ends here as well.
  if (atoms.empty() && bonds.empty()) return std::optional<StereoGroup>();

  auto mapped_atoms = map_all(atoms, atom_old_to_new);
  auto mapped_bonds = map_all(bonds, bond_old_to_new);
  // A member that is not marked removed but has no new index drops the whole group, not just that
  // member.
  if (!mapped_atoms || !mapped_bonds) return std::optional<StereoGroup>();

  // Renumbering can merge members: if atoms 4 and 6 both map to 4, the check reports a duplicate
  // atom and the error is passed on.
  auto result = new_stereo_group(group.kind, std::move(*mapped_atoms), std::move(*mapped_bonds));
  if (!result) return std::unexpected(result.error());
  // new_stereo_group starts with no read id and write id 0, so both are restored from the old
  // group.
  result->id = group.id;
  result->write_id = group.write_id;
  return std::optional<StereoGroup>(std::move(*result));
}

}  // namespace tarvex::model
