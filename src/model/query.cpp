/*
 * Copies query graphs, carries query rows over to an edited topology, and changes the stereo
 * groups, substance groups and a few fields of a graph. After an edit, the new-to-old mappings
 * decide for each new row whether its predicate comes from an old row or from the next appended
 * one, while identity and structure come from the topology. Atoms are rebuilt before bonds, and
 * the first mismatch ends the work with an error value. Substance groups are checked against the
 * graph's atom and bond counts before they replace the stored ones. The two setters at the end
 * store what they are given without a check.
 */
#include "model/query.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "model/invariant.hpp"

namespace tarvex::model {

namespace {

// The copy walks the stored order, so every tag must name a conformer.
void check_stored_order(const CoordinateBlock& conformers) {
  // Without a recorded order there are no tags to check.
  if (!conformers.source_conformer_order) return;
  std::size_t next_2d = 0;
  std::size_t next_3d = 0;
  for (const std::uint8_t tag : *conformers.source_conformer_order) {
    // Every tag other than `kConformerOrder2D` counts as 3D. The tags 2D, 3D, 2D with a single 2D
    // conformer fail at the third, where `next_2d` is already 1. Only surplus tags are caught;
    // conformers that no tag reaches pass.
    if (tag == kConformerOrder2D) {
      if (next_2d++ >= conformers.conformers_2d.size()) {
        broken_invariant("stored conformer order indexes its 2D collection");
      }
    } else if (next_3d++ >= conformers.conformers_3d.size()) {
      broken_invariant("stored conformer order indexes its 3D collection");
    }
  }
}

QueryStateError mapping_length(std::string_view entity, std::uint64_t actual,
                               std::uint64_t expected) {
  return QueryStateError::Mapping{
      IndexMappingError::Length{entity, "new-to-old", actual, expected}};
}

QueryStateError mapping_out_of_range(std::string_view entity, std::uint64_t row,
                                     std::uint64_t mapped, std::uint64_t target_count) {
  return QueryStateError::Mapping{
      IndexMappingError::OutOfRange{entity, "new-to-old", row, mapped, target_count}};
}

// Builds one row per edited atom, in topology order. A mapped row takes its predicate from the old
// row; an unmapped one consumes the next appended row. With the mapping {2, none, 0} the
// predicates come from old row 2, appended row 0 and old row 0.
std::expected<std::vector<QueryAtom>, QueryStateError> rebuild_atom_rows(
    const QueryStateEdit& edit, const TopologyBlock& edited) {
  const std::size_t count = edited.atoms.size();
  if (edit.atom_new_to_old.size() != count) {
    return std::unexpected(mapping_length("atom", edit.atom_new_to_old.size(), count));
  }
  std::vector<QueryAtom> rows;
  rows.reserve(count);
  std::size_t next_appended = 0;
  for (std::size_t j = 0; j < count; ++j) {
    const Atom& atom = edited.atoms[j];
    const QueryAtom* source = nullptr;
    // The test is for presence, so a mapping to old row 0 still counts as mapped.
    if (const auto& old = edit.atom_new_to_old[j]) {
      if (*old >= edit.old_rows.atoms.size()) {
        return std::unexpected(mapping_out_of_range("atom", j, *old, edit.old_rows.atoms.size()));
      }
      source = &edit.old_rows.atoms[static_cast<std::size_t>(*old)];
    } else {
      if (next_appended >= edit.appended_atoms.size()) {
        return std::unexpected(QueryStateError::AppendedRow{"atom", j});
      }
      source = &edit.appended_atoms[next_appended++];
      // Appended rows are matched by position alone, so they must be listed in the order of the
      // unmapped atoms. Comparing ids catches a list in another order before a predicate lands on
      // the wrong atom.
      if (source->id != atom.id) {
        return std::unexpected(QueryStateError::AtomId{j, source->id, atom.id});
      }
      if (source->non_element) {
        return std::unexpected(
            QueryStateError::NonElementAtomIdentity{j, source->id, source->atomic_number});
      }
    }
    rows.push_back(QueryAtom{atom.id, atom.atomic_number, false, atom.body, source->predicate,
                             source->predicate_origin});
  }
  // Running short is caught inside the loop, so this catches a surplus: three appended rows for
  // two unmapped atoms report 3 and 2.
  if (next_appended != edit.appended_atoms.size()) {
    return std::unexpected(
        QueryStateError::AppendedRowCount{"atom", edit.appended_atoms.size(), next_appended});
  }
  return rows;
}

// Works as `rebuild_atom_rows` does, with a separate cursor over the appended bonds and a check of
// endpoints in addition to ids.
std::expected<std::vector<QueryBond>, QueryStateError> rebuild_bond_rows(
    const QueryStateEdit& edit, const TopologyBlock& edited) {
  const std::size_t count = edited.bonds.size();
  if (edit.bond_new_to_old.size() != count) {
    return std::unexpected(mapping_length("bond", edit.bond_new_to_old.size(), count));
  }
  std::vector<QueryBond> rows;
  rows.reserve(count);
  std::size_t next_appended = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Bond& bond = edited.bonds[k];
    const QueryBond* source = nullptr;
    if (const auto& old = edit.bond_new_to_old[k]) {
      if (*old >= edit.old_rows.bonds.size()) {
        return std::unexpected(mapping_out_of_range("bond", k, *old, edit.old_rows.bonds.size()));
      }
      source = &edit.old_rows.bonds[static_cast<std::size_t>(*old)];
    } else {
      if (next_appended >= edit.appended_bonds.size()) {
        return std::unexpected(QueryStateError::AppendedRow{"bond", k});
      }
      source = &edit.appended_bonds[next_appended++];
      if (source->bond.id != bond.id) {
        return std::unexpected(QueryStateError::BondId{k, source->bond.id, bond.id});
      }
      // The comparison is directed: an appended bond from 3 to 5 does not match an edited bond
      // from 5 to 3.
      if (source->bond.begin != bond.begin || source->bond.end != bond.end) {
        return std::unexpected(QueryStateError::BondEndpoints{
            k, {source->bond.begin, source->bond.end}, {bond.begin, bond.end}});
      }
    }
    // The whole bond is copied from the topology; the source row supplies only the predicate and
    // its origin.
    rows.push_back(QueryBond{bond, source->predicate, source->predicate_origin});
  }
  if (next_appended != edit.appended_bonds.size()) {
    return std::unexpected(
        QueryStateError::AppendedRowCount{"bond", edit.appended_bonds.size(), next_appended});
  }
  return rows;
}

// The first out-of-range reference of a group, in the order the topology
// checks use.
std::optional<QueryGraphError> check_substance_group(const SubstanceGroup& group,
                                                     std::uint64_t position,
                                                     std::uint64_t atom_count,
                                                     std::uint64_t bond_count,
                                                     std::uint64_t group_count) {
  // A group's id must equal its place in the list, which is what lets a parent id be checked
  // against the group count alone.
  if (group.id.value != position)
    return QueryGraphError::SubstanceGroupIdMismatch{position, group.id};
  // Gathering the references into one list fixes which error is reported first: members, then
  // parent atoms, then each attachment point followed by its leaving atom.
  std::vector<AtomId> atoms = group.atoms;
  atoms.insert(atoms.end(), group.parent_atoms.begin(), group.parent_atoms.end());
  for (const SGroupAttachPoint& point : group.attach_points) {
    atoms.push_back(point.atom);
    if (point.leaving_atom) atoms.push_back(*point.leaving_atom);
  }
  for (const AtomId atom : atoms) {
    if (atom.value >= atom_count) {
      return QueryGraphError::SubstanceGroupAtomOutOfRange{group.id, atom, atom_count};
    }
  }
  std::vector<BondId> bonds = group.bonds;
  for (const SGroupCState& cstate : group.cstates) bonds.push_back(cstate.bond);
  bonds.insert(bonds.end(), group.head_crossing_bonds.begin(), group.head_crossing_bonds.end());
  bonds.insert(bonds.end(), group.crossing_bond_correspondence.begin(),
               group.crossing_bond_correspondence.end());
  for (const BondId bond : bonds) {
    if (bond.value >= bond_count) {
      return QueryGraphError::SubstanceGroupBondOutOfRange{group.id, bond, bond_count};
    }
  }
  // Only the range is tested, so a parent may stand later in the list than its child.
  if (group.parent && group.parent->value >= group_count) {
    return QueryGraphError::SubstanceGroupParentOutOfRange{group.id, *group.parent};
  }
  return std::nullopt;
}

}  // namespace

QueryGraph copy_query_graph(const QueryGraph& graph, bool fresh_properties) {
  QueryGraph copy;
  copy.atoms = graph.atoms;
  copy.bonds = graph.bonds;
  copy.stereo_groups = graph.stereo_groups;
  copy.substance_groups = graph.substance_groups;
  // With fresh properties the copy starts with just an empty computed-property list, and the
  // source's properties and conformers are not carried over.
  if (fresh_properties) {
    // Inserting under a fixed non-empty key cannot fail.
    (void)copy.props.insert(PropertyText(computed_props_key), PropertyValue::string_vector({}));
    return copy;
  }
  copy.props = graph.props;
  check_stored_order(graph.conformers);
  copy.conformers = graph.conformers;
  return copy;
}

// Both inputs are only read, so a failure leaves them as they were. If atoms and bonds are both
// inconsistent, the atom error is the one returned.
std::expected<QueryState, QueryStateError> query_state_to_rows(const QueryStateEdit& edit,
                                                               const TopologyBlock& edited) {
  auto atoms = rebuild_atom_rows(edit, edited);
  if (!atoms) return std::unexpected(std::move(atoms.error()));
  auto bonds = rebuild_bond_rows(edit, edited);
  if (!bonds) return std::unexpected(std::move(bonds.error()));
  // Every row takes its body, id and endpoints from the edited topology, so
  // the result lines up with it by construction.
  return QueryState{std::move(*atoms), std::move(*bonds)};
}

// Joins all absolute groups into one, placed after the other groups, which keep their relative
// order. Absolute groups with atoms {1, 2} and then {5} are passed on as {5, 1, 2}.
std::expected<std::vector<StereoGroup>, StereoGroupMemberError> merge_absolute_stereo_groups(
    std::vector<StereoGroup> groups) {
  const auto absolute_count = std::ranges::count_if(
      groups, [](const StereoGroup& g) { return g.kind == StereoGroupKind::Absolute; });
  // With at most one absolute group the list is returned in its given order, so that group is not
  // moved to the end.
  if (absolute_count <= 1) return groups;

  std::vector<StereoGroup> result;
  std::vector<AtomId> atoms;
  std::vector<BondId> bonds;
  for (StereoGroup& group : groups) {
    if (group.kind != StereoGroupKind::Absolute) {
      result.push_back(std::move(group));
      continue;
    }
    // Each absolute group goes in front of those collected so far.
    atoms.insert(atoms.begin(), group.atoms.begin(), group.atoms.end());
    bonds.insert(bonds.begin(), group.bonds.begin(), group.bonds.end());
  }
  auto merged = new_stereo_group(StereoGroupKind::Absolute, std::move(atoms), std::move(bonds));
  if (!merged) return std::unexpected(std::move(merged.error()));
  result.push_back(std::move(*merged));
  return result;
}

// Every group is checked before the assignment, so an error leaves the graph's groups untouched.
// Parents are checked against the size of the new list, not the stored one.
std::expected<void, QueryGraphError> set_substance_groups(QueryGraph& graph,
                                                          std::vector<SubstanceGroup> groups) {
  for (std::size_t position = 0; position < groups.size(); ++position) {
    if (auto error = check_substance_group(groups[position], position, graph.atoms.size(),
                                           graph.bonds.size(), groups.size())) {
      return std::unexpected(std::move(*error));
    }
  }
  graph.substance_groups = std::move(groups);
  return {};
}

// Replaces the whole order; passing an empty optional clears it.
void set_template_attachment_order(AtomProperties& atom,
                                   std::optional<TemplateAttachmentOrder> order) {
  atom.template_attachment_order = std::move(order);
}

// Replaces the list rather than adding to it, and does not check that the atoms exist.
void set_bond_stereo_atoms(Bond& bond, std::vector<AtomId> stereo_atoms) {
  bond.stereo_atoms = std::move(stereo_atoms);
}

}  // namespace tarvex::model
