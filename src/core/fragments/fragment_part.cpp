/*
 * Splits a molecule into one independent part per fragment, each with its own topology,
 * coordinates, properties and index maps to and from the source. build_fragment_parts asks
 * fragment_strategy how to build each fragment: the fast path selects and renumbers rows and then
 * sanitizes them, while the full copy deletes the other atoms from an editable clone. A single
 * fragment is copied whole. In each path the maps come first, because coordinates and property
 * lists are re-indexed through them. The first failure ends the build and is reported with the
 * fragment's index.
 */
#include "core/fragments/fragment_part.hpp"

#include <utility>

#include "core/fragments/stereo_projection.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "model/commit.hpp"
#include "model/edit.hpp"

namespace tarvex::core {

namespace {

using errors::FragmentBuildError;
using errors::FragmentEditError;
using errors::SubsetBondCopyError;
using errors::SubsetCopyError;
using errors::SubsetGroupCopyError;
using IndexMap = std::vector<std::optional<std::uint64_t>>;

// An index past the end counts as not selected, so callers can pass ids straight from the source
// rows and rely on a true result to bound the index.
bool selected(const std::vector<bool>& selection, std::uint64_t index) {
  return index < selection.size() && selection[static_cast<std::size_t>(index)];
}

// Keeps the order of the surviving ids and skips the rest without an error, unlike
// remap_group_bonds and remap_sgroup_atom_list, which fail on a missing id. With 3 mapped to 0 and
// 5 unmapped, the list 3, 5 becomes 0.
template <class Id>
std::vector<Id> remap_dropping_missing(const std::vector<Id>& ids, const IndexMap& map) {
  std::vector<Id> out;
  for (const Id id : ids) {
    if (id.value < map.size() && map[id.index()]) out.emplace_back(*map[id.index()]);
  }
  return out;
}

// The group's references beyond its member lists, in the part's numbering;
// those that point outside the part are dropped.
void remap_group_extras(model::SubstanceGroup& group, const IndexMap& atom_map,
                        const IndexMap& bond_map, const IndexMap& group_map) {
  group.head_crossing_bonds = remap_dropping_missing(group.head_crossing_bonds, bond_map);
  group.crossing_bond_correspondence =
      remap_dropping_missing(group.crossing_bond_correspondence, bond_map);
  std::vector<model::SGroupCState> cstates;
  for (model::SGroupCState cstate : group.cstates) {
    // A state is tied to its bond, so it goes when the bond is not in the part.
    if (cstate.bond.value >= bond_map.size() || !bond_map[cstate.bond.index()]) continue;
    cstate.bond = model::BondId(*bond_map[cstate.bond.index()]);
    cstates.push_back(cstate);
  }
  group.cstates = std::move(cstates);
  std::vector<model::SGroupAttachPoint> points;
  for (model::SGroupAttachPoint point : group.attach_points) {
    // Losing the attachment atom drops the whole point, whereas losing only the leaving atom below
    // clears that field and keeps the point.
    if (point.atom.value >= atom_map.size() || !atom_map[point.atom.index()]) continue;
    point.atom = model::AtomId(*atom_map[point.atom.index()]);
    if (point.leaving_atom) {
      const std::uint64_t leaving = point.leaving_atom->value;
      point.leaving_atom = leaving < atom_map.size() && atom_map[leaving]
                               ? std::optional(model::AtomId(*atom_map[leaving]))
                               : std::nullopt;
    }
    points.push_back(std::move(point));
  }
  group.attach_points = std::move(points);
  // group_map is filled by position and read here by id, so group ids must equal their positions
  // in the source list. A parent that was not kept leaves the group without one.
  if (group.parent) {
    const std::uint64_t parent = group.parent->value;
    group.parent = parent < group_map.size() && group_map[parent]
                       ? std::optional(model::SubstanceGroupId(*group_map[parent]))
                       : std::nullopt;
  }
}

// The result runs parallel to group.bonds, and subset_substance_groups relies on that to look up
// bond roles. All the bonds are mapped before any range test, so a missing mapping is reported
// ahead of an out-of-range one.
std::expected<std::vector<model::BondId>, SubsetGroupCopyError> remap_group_bonds(
    const model::SubstanceGroup& group, const IndexMap& bond_map, std::uint64_t bond_count) {
  std::vector<model::BondId> bonds;
  bonds.reserve(group.bonds.size());
  for (const model::BondId bond : group.bonds) {
    if (bond.value >= bond_map.size() || !bond_map[bond.index()]) {
      return std::unexpected(SubsetGroupCopyError::MissingBondMapping{group.id, bond});
    }
    bonds.emplace_back(*bond_map[bond.index()]);
  }
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    // bond_count is the number of bonds in the part, not in the source; the error carries both the
    // source id and the mapped id.
    if (bonds[i].value >= bond_count) {
      return std::unexpected(
          SubsetGroupCopyError::BondOutOfRange{group.id, group.bonds[i], bonds[i], bond_count});
    }
  }
  return bonds;
}

std::expected<std::vector<model::AtomId>, SubsetGroupCopyError> remap_group_atoms(
    const model::SubstanceGroup& group, std::span<const model::AtomId> atoms,
    const IndexMap& atom_map, errors::SubstanceGroupAtomList list, std::uint64_t atom_count) {
  // Yields one entry per input atom in the same order, which lets the range check below name the
  // source atom as atoms[i].
  auto mapped = remap_sgroup_atom_list(atoms, atom_map, group.id, list);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  for (std::size_t i = 0; i < mapped->size(); ++i) {
    if ((*mapped)[i].value >= atom_count) {
      return std::unexpected(SubsetGroupCopyError::AtomOutOfRange{group.id, list, atoms[i],
                                                                  (*mapped)[i], atom_count});
    }
  }
  return mapped;
}

// The substance groups lying wholly inside the selection, in source order.
std::expected<std::vector<model::SubstanceGroup>, SubsetGroupCopyError> subset_substance_groups(
    const std::vector<model::SubstanceGroup>& groups, const std::vector<bool>& atom_selected,
    const std::vector<bool>& bond_selected, const IndexMap& atom_map, const IndexMap& bond_map,
    std::uint64_t atom_count, std::uint64_t bond_count) {
  // Member atoms, member bonds and parent atoms must all be selected. A group with all three lists
  // empty passes, since no test can reject it.
  auto inside = [&](const model::SubstanceGroup& group) {
    for (const model::AtomId atom : group.atoms) {
      if (!selected(atom_selected, atom.value)) return false;
    }
    for (const model::BondId bond : group.bonds) {
      if (!selected(bond_selected, bond.value)) return false;
    }
    for (const model::AtomId atom : group.parent_atoms) {
      if (!selected(atom_selected, atom.value)) return false;
    }
    return true;
  };
  // New numbers are given to all kept groups before any is copied, so a group can refer to a
  // parent that comes later in the list. If group 1 of three is left out, group 0 stays 0 and
  // group 2 becomes 1.
  IndexMap group_map(groups.size());
  std::uint64_t kept = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (inside(groups[g])) group_map[g] = kept++;
  }
  std::vector<model::SubstanceGroup> out;
  out.reserve(static_cast<std::size_t>(kept));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!group_map[g]) continue;
    const model::SubstanceGroup& group = groups[g];
    auto atoms = remap_group_atoms(group, group.atoms, atom_map,
                                   errors::SubstanceGroupAtomList::Atoms, atom_count);
    if (!atoms) return std::unexpected(std::move(atoms.error()));
    auto parents = remap_group_atoms(group, group.parent_atoms, atom_map,
                                     errors::SubstanceGroupAtomList::ParentAtoms, atom_count);
    if (!parents) return std::unexpected(std::move(parents.error()));
    auto bonds = remap_group_bonds(group, bond_map, bond_count);
    if (!bonds) return std::unexpected(std::move(bonds.error()));

    model::SubstanceGroup copy = model::sgroup_with_bonds(group, {});
    copy.atoms = std::move(*atoms);
    copy.parent_atoms = std::move(*parents);
    // Only contained roles carry over: a crossing bond cannot cross out of a
    // part that holds the whole group.
    for (std::size_t i = 0; i < bonds->size(); ++i) {
      copy.bonds.push_back((*bonds)[i]);
      // Roles are keyed by bond id, so the lookup uses the source id and the entry is stored under
      // the new one; the shared index i pairs the two.
      auto role = group.bond_roles.find(group.bonds[i]);
      if (role != group.bond_roles.end() && role->second == model::SGroupBondRole::Contained) {
        copy.bond_roles[(*bonds)[i]] = model::SGroupBondRole::Contained;
      }
    }
    // The copy's remaining references still carry source numbers at this point. Running this a
    // second time would read part numbers as source numbers.
    remap_group_extras(copy, atom_map, bond_map, group_map);
    copy.id = model::SubstanceGroupId(*group_map[g]);
    out.push_back(std::move(copy));
  }
  return out;
}

// The molecule properties of a part, the same whichever strategy builds it:
// the source's name, data fields and stored entries, with its SD property
// lists re-indexed to the part's rows. Each strategy then drops the computed
// entries, which describe the whole source.
model::MoleculeProperties part_properties(const model::MoleculeProperties& source,
                                          const model::TopologyIndexMap& maps) {
  model::MoleculeProperties properties = source;
  model::remap_sdf_property_lists(properties, maps.atom_new_to_old, maps.bond_new_to_old);
  return properties;
}

// Every mapped value must be below new_count. A map of none, 0, 1 with a count of 2 gives 1, 2; a
// new index that nothing maps to stays empty.
IndexMap inverse(const IndexMap& old_to_new, std::uint64_t new_count) {
  IndexMap new_to_old(static_cast<std::size_t>(new_count));
  for (std::size_t old = 0; old < old_to_new.size(); ++old) {
    if (old_to_new[old]) new_to_old[static_cast<std::size_t>(*old_to_new[old])] = old;
  }
  return new_to_old;
}

}  // namespace

std::expected<std::vector<model::AtomId>, SubsetGroupCopyError> remap_sgroup_atom_list(
    std::span<const model::AtomId> atoms, model::IndexMapView atom_old_to_new,
    model::SubstanceGroupId group, errors::SubstanceGroupAtomList list) {
  std::vector<model::AtomId> out;
  out.reserve(atoms.size());
  for (const model::AtomId atom : atoms) {
    // An atom beyond the map is treated like one without an entry, and the first such atom ends
    // the remapping with its source id in the error.
    if (atom.value >= atom_old_to_new.size() || !atom_old_to_new[atom.index()]) {
      return std::unexpected(SubsetGroupCopyError::MissingAtomMapping{group, list, atom});
    }
    out.emplace_back(*atom_old_to_new[atom.index()]);
  }
  return out;
}

// Selects rows in source order, renumbers them densely, carries over the groups that fit,
// validates the result as a topology and sanitizes it. The order of the component list does not
// affect row order: a component of 4, 2 maps atom 2 to 0 and atom 4 to 1.
std::expected<FragmentPart, SubsetCopyError> build_fast_subset_part(
    const model::TopologyBlock& source, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, std::span<const std::uint64_t> component) {
  const std::uint64_t n = source.atoms.size();
  const std::uint64_t m = source.bonds.size();
  // Has to come before subset_coordinate_block, which indexes conformer rows without checking
  // them.
  if (auto rows = conformer_row_count_error(coordinates, n)) {
    return std::unexpected(SubsetCopyError::CoordinateValidation{std::move(*rows)});
  }

  std::vector<bool> atom_selected(static_cast<std::size_t>(n), false);
  for (const std::uint64_t atom : component) {
    // Indices beyond the atom list are ignored here, and a repeated index selects its atom once.
    if (atom < n) atom_selected[static_cast<std::size_t>(atom)] = true;
  }
  std::vector<bool> bond_selected(static_cast<std::size_t>(m), false);
  for (std::size_t b = 0; b < m; ++b) {
    const model::Bond& bond = source.bonds[b];
    // A bond belongs to the part only when both of its ends do. The flags are stored by position
    // but read by bond id below, so bond ids must equal positions.
    bond_selected[b] = selected(atom_selected, bond.begin.value) &&
                       selected(atom_selected, bond.end.value);
  }

  IndexMap atom_map(static_cast<std::size_t>(n));
  std::vector<model::Atom> atoms;
  atoms.reserve(component.size());
  for (const model::Atom& row : source.atoms) {
    // A selected id is also below n, which keeps the write to atom_map below in range.
    if (!selected(atom_selected, row.id.value)) continue;
    model::Atom atom = row;
    atom.id = model::AtomId(atoms.size());
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(SubsetCopyError::AtomProperty{atom_property_error(cleared.error())});
    }
    atom_map[row.id.index()] = atoms.size();
    atoms.push_back(std::move(atom));
  }
  // A template attachment to an atom outside the part cannot be kept.
  for (model::Atom& atom : atoms) {
    // Done in a second pass because an attachment may name an atom that comes later; the map is
    // complete only after all atoms are copied.
    if (!model::remap_template_attachment_order(atom, atom_map)) {
      atom.body.template_attachment_order.reset();
    }
  }

  IndexMap bond_map(static_cast<std::size_t>(m));
  std::vector<model::Bond> bonds;
  for (const model::Bond& row : source.bonds) {
    if (!selected(bond_selected, row.id.value)) continue;
    const auto& begin = atom_map[row.begin.index()];
    const auto& end = atom_map[row.end.index()];
    if (!begin || !end) {
      // Names the missing end, and the begin atom when both are missing.
      return std::unexpected(SubsetCopyError::BondCopy{SubsetBondCopyError::MissingEndpointMapping{
          row.id, begin ? row.end : row.begin}});
    }
    // Works from the unchanged source row and source topology, so it needs the old numbering; the
    // copy's stereo fields are then replaced by its result.
    const BondStereoRemap stereo = remap_bond_stereo_to_subset(source, row, atom_map);
    model::Bond bond = row;
    bond.id = model::BondId(bonds.size());
    bond.begin = model::AtomId(*begin);
    bond.end = model::AtomId(*end);
    bond.stereo = stereo.stereo;
    bond.stereo_atoms.clear();
    if (stereo.has_atoms) bond.stereo_atoms = {stereo.atoms[0], stereo.atoms[1]};
    // A stereo value that needs reference atoms but has not kept two of them fails the build; it
    // is not silently downgraded.
    if (model::needs_stereo_atoms(bond.stereo) && bond.stereo_atoms.size() != 2) {
      return std::unexpected(SubsetCopyError::BondCopy{SubsetBondCopyError::Stereo{
          model::BondPropertyError::StereoAtomsRequired{}}});
    }
    bond_map[row.id.index()] = bonds.size();
    bonds.push_back(std::move(bond));
  }

  auto groups = subset_substance_groups(source.substance_groups, atom_selected, bond_selected,
                                        atom_map, bond_map, atoms.size(), bonds.size());
  if (!groups) return std::unexpected(SubsetCopyError::SubstanceGroupCopy{std::move(groups.error())});

  std::vector<model::StereoGroup> stereo_groups;
  for (const model::StereoGroup& group : source.stereo_groups) {
    // Three outcomes: an error ends the build, an empty result leaves the group out, and a value
    // is kept.
    auto projected = project_stereo_group_to_subset(group, atom_map, bond_map);
    if (!projected) return std::unexpected(SubsetCopyError::StereoGroup{std::move(projected.error())});
    if (*projected) stereo_groups.push_back(std::move(**projected));
  }

  // The counts are taken before the vectors are moved into the topology, since their sizes cannot
  // be relied on afterwards; inverse needs them below.
  const std::uint64_t atom_count = atoms.size();
  const std::uint64_t bond_count = bonds.size();
  auto topology = model::topology_from_rows(std::move(atoms), std::move(bonds), std::move(*groups),
                                            std::move(stereo_groups));
  if (!topology) return std::unexpected(SubsetCopyError::TopologyValidation{std::move(topology.error())});

  FragmentPart part;
  // The coordinates and both inverse maps read atom_map and bond_map, so they must be built before
  // the two maps are moved into the part.
  part.coordinates = subset_coordinate_block(coordinates, atom_map);
  part.maps.atom_new_to_old = inverse(atom_map, atom_count);
  part.maps.bond_new_to_old = inverse(bond_map, bond_count);
  part.maps.atom_old_to_new = std::move(atom_map);
  part.maps.bond_old_to_new = std::move(bond_map);

  // Runs every sanitize operation on the renumbered rows. The coordinates and maps already made
  // are not revised afterwards, so they depend on atoms and bonds keeping their positions here.
  auto sanitized = sanitize_topology(std::move(*topology), sanitize_operations::all);
  if (!sanitized) return std::unexpected(SubsetCopyError::Sanitize{std::move(sanitized.error())});
  part.topology = std::move(sanitized->topology);
  part.properties = part_properties(properties, part.maps);
  if (auto cleared = model::clear_computed_props(part.properties.props); !cleared) {
    return std::unexpected(SubsetCopyError::ComputedProperties{
        model::TopologyEditError::MoleculeProperty{std::move(cleared.error())}});
  }
  // Atoms were cleared once while being copied; this second pass drops whatever computed entries
  // they hold after sanitizing. Bond properties, copied unchanged from the source, are cleared
  // only in the loop below.
  for (model::Atom& atom : part.topology.atoms) {
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(SubsetCopyError::ComputedProperties{
          model::TopologyEditError::AtomProperty{atom_property_error(cleared.error())}});
    }
  }
  for (model::Bond& bond : part.topology.bonds) {
    if (auto cleared = model::clear_computed_props(bond.properties); !cleared) {
      return std::unexpected(SubsetCopyError::ComputedProperties{
          model::TopologyEditError::InvalidBond{bond_property_error(cleared.error())}});
    }
  }
  // Copied in the caller's order, while the part's rows follow source order, so entry i describes
  // row i only when the component ascends.
  part.source_atoms.assign(component.begin(), component.end());
  return part;
}

// Starts from an editable clone of the whole topology and deletes every atom outside the
// membership mask, together with its bonds. Unlike the fast subset it runs no sanitizing, and the
// maps come from the committed edit.
std::expected<FragmentPart, FragmentEditError> build_full_copy_part(
    const model::TopologyBlock& source, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, std::span<const std::uint64_t> component,
    const std::vector<bool>& membership) {
  const std::uint64_t n = source.atoms.size();
  if (membership.size() != n) {
    return std::unexpected(FragmentEditError::AtomMaskSize{n, membership.size()});
  }
  model::TopologyEditState state = model::clone_topology_for_edit(source);
  bool removed = false;
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    if (membership[static_cast<std::size_t>(atom)]) continue;
    // The loop names atoms by source index throughout, which requires removals to leave the other
    // indices alone until apply_bond_edit commits them.
    if (auto done = model::remove_atom_with_bonds(state, model::AtomId(atom)); !done) {
      return std::unexpected(FragmentEditError::TopologyEdit{std::move(done.error())});
    }
    removed = true;
  }
  auto committed = model::apply_bond_edit(std::move(state));
  if (!committed) return std::unexpected(FragmentEditError::TopologyEdit{std::move(committed.error())});
  // Catches conformers with too many rows as well. With 5 atoms and 7 rows,
  // remapped_coordinate_block alone would succeed and ignore the last two. Coming after the edit,
  // it lets edit errors be reported first.
  if (auto rows = conformer_row_count_error(coordinates, n)) {
    return std::unexpected(FragmentEditError::CoordinateValidation{std::move(*rows)});
  }

  FragmentPart part;
  part.topology = std::move(committed->first);
  part.maps = std::move(committed->second);
  auto remapped = remapped_coordinate_block(coordinates, part.maps.atom_new_to_old);
  if (!remapped) return std::unexpected(std::move(remapped.error()));
  part.coordinates = std::move(*remapped);
  part.properties = part_properties(properties, part.maps);
  // When the mask keeps every atom, the part still equals the whole source, so its computed
  // entries are left in place.
  if (removed) {
    using model::TopologyEditError;
    if (auto cleared = model::clear_computed_props(part.properties.props); !cleared) {
      return std::unexpected(FragmentEditError::TopologyEdit{
          TopologyEditError::MoleculeProperty{std::move(cleared.error())}});
    }
    for (model::Atom& atom : part.topology.atoms) {
      if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
        return std::unexpected(FragmentEditError::TopologyEdit{
            TopologyEditError::AtomProperty{atom_property_error(cleared.error())}});
      }
    }
    for (model::Bond& bond : part.topology.bonds) {
      if (auto cleared = model::clear_computed_props(bond.properties); !cleared) {
        return std::unexpected(FragmentEditError::TopologyEdit{
            TopologyEditError::InvalidBond{bond_property_error(cleared.error())}});
      }
    }
  }
  part.source_atoms.assign(component.begin(), component.end());
  return part;
}

// Keeps everything, computed properties included, and runs neither sanitizing nor a conformer row
// check, so it cannot return an error. Both maps are identities, and source_atoms lists 0 up to
// the last atom.
FragmentPart whole_molecule_part(const model::TopologyBlock& source,
                                 const CoordinateView& coordinates,
                                 const model::MoleculeProperties& properties) {
  FragmentPart part;
  part.topology = source;
  part.coordinates = whole_coordinate_copy(coordinates);
  part.properties = properties;
  part.maps = model::identity_atom_bond_maps(source.atoms.size(), source.bonds.size());
  part.source_atoms.resize(source.atoms.size());
  for (std::size_t i = 0; i < part.source_atoms.size(); ++i) part.source_atoms[i] = i;
  return part;
}

// The tests run from cheap to costly, and their order decides the result. With fewer than four
// fragments the source is not scanned: in a split into 3 atoms and 1 atom, the first is a full
// copy and the second a fast subset. From four fragments on, a larger fragment takes the fast path
// only if the scans below find no stereo or group data touching it.
FragmentStrategy fragment_strategy(const model::TopologyBlock& source, const FragmentIds& labels,
                                   std::size_t index) {
  if (labels.fragments.size() == 1) return FragmentStrategy::Whole;
  const std::vector<std::uint64_t>& atoms = labels.fragments[index];
  // Comes before the scans, so a lone atom takes the fast path even if it has a chiral tag or
  // belongs to a group.
  if (atoms.size() == 1) return FragmentStrategy::FastSubset;
  if (labels.fragments.size() < 4) return FragmentStrategy::FullCopy;

  const std::uint64_t n = source.atoms.size();
  auto in_component = [&](std::uint64_t atom) {
    // atom_fragment needs one label for each source atom, as only the atom count is checked before
    // it is read.
    return atom < n && labels.atom_fragment[static_cast<std::size_t>(atom)] == index;
  };
  for (const std::uint64_t atom : atoms) {
    if (atom >= n) continue;
    const model::ChiralTag tag = source.atoms[atom].body.chiral_tag;
    if (tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other) {
      return FragmentStrategy::FullCopy;
    }
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(source.adjacency, atom)) {
      // Bonds leading out of the fragment do not count, and an entry with a bond index out of
      // range is skipped rather than reported.
      if (!in_component(entry.neighbor.value) || entry.bond.value >= source.bonds.size()) continue;
      if (model::code(source.bonds[entry.bond.index()].stereo) >= 2) return FragmentStrategy::FullCopy;
    }
  }
  for (const model::SubstanceGroup& group : source.substance_groups) {
    for (const model::AtomId atom : group.atoms) {
      // One member atom is enough, even if the rest of the group lies elsewhere; the fast path
      // would leave such a partly contained group out.
      if (in_component(atom.value)) return FragmentStrategy::FullCopy;
    }
    for (const model::AtomId atom : group.parent_atoms) {
      if (in_component(atom.value)) return FragmentStrategy::FullCopy;
    }
  }
  for (const model::StereoGroup& group : source.stereo_groups) {
    for (const model::AtomId atom : group.atoms) {
      if (in_component(atom.value)) return FragmentStrategy::FullCopy;
    }
    for (const model::BondId bond : group.bonds) {
      if (bond.value >= source.bonds.size()) continue;
      const model::Bond& row = source.bonds[bond.index()];
      // A bond counts only with both ends in the fragment, the same rule the fast path uses to
      // select bonds.
      if (in_component(row.begin.value) && in_component(row.end.value)) {
        return FragmentStrategy::FullCopy;
      }
    }
  }
  return FragmentStrategy::FastSubset;
}

std::expected<std::vector<FragmentPart>, FragmentBuildError> build_fragment_parts(
    const model::TopologyBlock& source, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, const FragmentIds& labels) {
  std::vector<FragmentPart> parts;
  if (labels.fragments.empty()) return parts;
  // Settles the whole-copy case before the loop, so fragment_strategy returns only the other two
  // strategies there.
  if (labels.fragments.size() == 1) {
    parts.push_back(whole_molecule_part(source, coordinates, properties));
    return parts;
  }
  parts.reserve(labels.fragments.size());
  for (std::size_t index = 0; index < labels.fragments.size(); ++index) {
    const std::vector<std::uint64_t>& atoms = labels.fragments[index];
    if (fragment_strategy(source, labels, index) == FragmentStrategy::FastSubset) {
      auto part = build_fast_subset_part(source, coordinates, properties, atoms);
      // Parts already built are discarded with the error; the caller gets either all fragments or
      // none.
      if (!part) return std::unexpected(FragmentBuildError::FastSubset{index, std::move(part.error())});
      parts.push_back(std::move(*part));
      continue;
    }
    // The mask always has one flag per source atom, so the size check in build_full_copy_part
    // passes; fragment indices beyond it are ignored.
    std::vector<bool> membership(source.atoms.size(), false);
    for (const std::uint64_t atom : atoms) {
      if (atom < membership.size()) membership[static_cast<std::size_t>(atom)] = true;
    }
    auto part = build_full_copy_part(source, coordinates, properties, atoms, membership);
    if (!part) return std::unexpected(FragmentBuildError::SlowFullCopy{index, std::move(part.error())});
    parts.push_back(std::move(*part));
  }
  return parts;
}

}  // namespace tarvex::core
