/*
 * Applies CX records one at a time to a query graph: bond orders and wedges, stereo, link nodes,
 * attachments, query constraints, and data and polymer groups. Atom numbers index graph.atoms
 * directly, while bond records go through require_bond, which turns a CX bond number into a row. A
 * number beyond the graph is generally skipped without an error, whereas a record that contradicts
 * the graph gives a CxLoweringError. Special atom labels are translated once, before the first
 * data or polymer group is stored or at the latest in finish_cx_query_lowering, with the graph
 * property "_cxsmilesLabelsProcessed" as the marker. finish_cx_query_lowering has to run last
 * because it removes that marker.
 */
#include "smarts/cx_records.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>

#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"
#include "smarts/query_adjacency.hpp"
#include "smiles/cx_record_helpers.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_grammar.hpp"
#include "smarts/stderr_lines.hpp"

namespace tarvex::smarts {
namespace {

using model::AtomPredicate;
using model::PropertyText;
using model::PropertyValue;

// Wraps free text as an error, for failures that have no CxLoweringError kind of their own.
CxLoweringError invalid(std::string text) { return CxLoweringError::InvalidGraph{std::move(text)}; }

AtomPredicate atomic_number(std::uint8_t z) { return AtomPredicate::of(model::AtomicNumberLeaf{z}); }

// The result is one flat Or node with a leaf per number, in the order given. The special-label
// code depends on that shape: it appends further atomic numbers straight to the node's children.
AtomPredicate or_of(std::initializer_list<std::uint8_t> numbers) {
  std::vector<AtomPredicate> members;
  members.reserve(numbers.size());
  for (const std::uint8_t z : numbers) members.push_back(atomic_number(z));
  return AtomPredicate::combine(model::PredicateNode::Or, std::move(members));
}

// Atom count of the graph as the CX numbering sees it.
bool atom_in_range(const model::QueryGraph& graph, std::uint64_t atom) {
  // A CX atom number is used unchanged as a position, so a graph of 5 atoms accepts 0 to 4.
  // Callers test this before they index graph.atoms.
  return atom < graph.atoms.size();
}

// The flag is the int32 value 1 stored under the key. A refused insert is reported as an empty
// key, the one error this helper can give.
std::expected<void, CxLoweringError> set_graph_flag(model::QueryGraph& graph, std::string_view key) {
  if (!graph.props.insert(PropertyText(key), PropertyValue::int32(1))) {
    return std::unexpected(CxLoweringError::MoleculeProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  return {};
}

// Writes to a group that is still local to the caller or sits in a caller's list, so nothing
// reaches a graph from here.
std::expected<void, CxLoweringError> set_group_prop(model::SubstanceGroup& group, std::string_view key,
                                                    PropertyValue value) {
  if (!group.props.insert(PropertyText(key), std::move(value))) {
    return std::unexpected(CxLoweringError::MoleculeProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  return {};
}

// Adds the group to a copy of the list and hands the whole copy to set_substance_groups. Until
// that call the graph's own list is untouched, so a failure while numbering the group leaves the
// list as it was.
std::expected<void, CxLoweringError> append_group(model::QueryGraph& graph,
                                                  model::SubstanceGroup group) {
  std::vector<model::SubstanceGroup> groups = graph.substance_groups;
  // The id counts from zero and the "index" property from one: with two groups stored, the new one
  // gets id 2 and "index" 3. link_cx_hierarchy_child later needs "index" on a child group.
  group.id = model::SubstanceGroupId(groups.size());
  if (auto ok = set_group_prop(group, "index",
                               PropertyValue::uint32(static_cast<std::uint32_t>(groups.size() + 1)));
      !ok) {
    return ok;
  }
  groups.push_back(std::move(group));
  if (auto ok = model::set_substance_groups(graph, std::move(groups)); !ok) {
    return std::unexpected(invalid(ok.error().message()));
  }
  return {};
}

// Turns a missing bond into a failure: the caller's warning goes to stderr and the CX number into
// the error. A numeric error from the lookup is passed on without the warning.
std::expected<std::size_t, CxLoweringError> require_bond(const model::QueryGraph& graph,
                                                         std::uint64_t cx_bond,
                                                         const std::string& warning) {
  auto found = find_cx_bond(graph, cx_bond);
  if (!found) return std::unexpected(std::move(found.error()));
  // The lookup has two layers: the outer one tells whether it could be done, the inner one whether
  // a bond was found.
  if (!*found) {
    write_stderr_line(warning);
    return std::unexpected(CxLoweringError::BondIndex{cx_bond});
  }
  return **found;
}

// Exchanges the two ends and nothing else. Dative and wedged bonds are read from their begin atom,
// so callers use this to put the atom named by the record there.
void swap_ends(model::Bond& bond) { std::swap(bond.begin, bond.end); }

}  // namespace

// Searches by way of the bonds' properties, so a CX bond number need not equal the row it stands
// for. An empty optional means that no bond was found; an error means that the numeric lookup
// itself failed.
std::expected<std::optional<std::size_t>, CxLoweringError> find_cx_bond(
    const model::QueryGraph& graph, std::uint64_t cx_bond) {
  auto found = smiles::resolve_cx_bond_row(
      graph.bonds.size(),
      [&](std::size_t k) -> const model::PropertyStore& { return graph.bonds[k].bond.properties; },
      cx_bond);
  if (!found) return std::unexpected(CxLoweringError::Numeric{std::move(found.error())});
  return *found;
}

// Puts a new atom in place of the one at this position. With keep set, the properties, template
// attachment order, residue data and atom map move over from the old atom, while the rest, such as
// isotope and charge, comes from the new row. With keep unset, the caller must have filled in
// whatever is to survive.
std::expected<void, CxLoweringError> replace_query_atom(model::QueryGraph& graph,
                                                        std::size_t position,
                                                        model::QueryAtom row, bool keep) {
  if (position >= graph.atoms.size()) return std::unexpected(CxLoweringError::AtomIndex{position});
  model::QueryAtom& old = graph.atoms[position];
  // These moves empty fields of the old atom, which is harmless because the whole atom is
  // overwritten just below.
  if (keep) {
    row.body.props = std::move(old.body.props);
    row.body.template_attachment_order = std::move(old.body.template_attachment_order);
    row.body.pdb_residue_info = std::move(old.body.pdb_residue_info);
    row.body.atom_map = old.body.atom_map;
  }
  // An atom's id has to equal its position, whatever id the incoming row carried.
  row.id = model::AtomId(position);
  old = std::move(row);
  // The stereo groups are built anew through the factory, which takes kind, atoms and bonds; id
  // and write_id are therefore copied by hand and would otherwise be lost. If the factory refuses
  // a group, the function returns with the atom already replaced and the old group list still in
  // place.
  std::vector<model::StereoGroup> rebuilt;
  rebuilt.reserve(graph.stereo_groups.size());
  for (const model::StereoGroup& group : graph.stereo_groups) {
    auto fresh = model::new_stereo_group(group.kind, group.atoms, group.bonds);
    if (!fresh) return std::unexpected(CxLoweringError::StereoGroup{std::move(fresh.error())});
    fresh->id = group.id;
    fresh->write_id = group.write_id;
    rebuilt.push_back(std::move(*fresh));
  }
  graph.stereo_groups = std::move(rebuilt);
  return {};
}

// Marker 0 makes the bond dative; any other marker makes it a hydrogen bond. The bond is then
// turned so that it begins at the atom the record names.
std::expected<void, CxLoweringError> apply_cx_coordinate_bond(model::QueryGraph& graph,
                                                              std::uint64_t atom,
                                                              std::uint64_t cx_bond,
                                                              std::uint8_t marker) {
  // An atom or bond number beyond the graph drops the record silently. A number within range that
  // resolves to no bond is an error instead.
  if (!atom_in_range(graph, atom) || cx_bond >= graph.bonds.size()) return {};
  const std::string warning =
      "BOND NOT FOUND! " + std::to_string(cx_bond) + " involving atom " + std::to_string(atom);
  auto found = require_bond(graph, cx_bond, warning);
  if (!found) return std::unexpected(std::move(found.error()));
  model::Bond& bond = graph.bonds[*found].bond;
  const model::BondOrder order = marker == 0 ? model::BondOrder::Dative : model::BondOrder::Hydrogen;
  // Dative bonds have a direction, so the named atom must be the begin atom. For atom 5 and a bond
  // 3-5 the ends are swapped to 5-3; for a bond 5-3 just the order changes. If the atom is at
  // neither end, the bond stays as it was and the record fails.
  if (bond.begin.value == atom) {
    bond.order = order;
  } else if (bond.end.value == atom) {
    bond.order = order;
    swap_ends(bond);
  } else {
    write_stderr_line(warning);
    return std::unexpected(CxLoweringError::BondAtomMismatch{atom, cx_bond});
  }
  return {};
}

// Changes the order alone. The record names no atom, so there is no end to check and nothing to
// swap.
std::expected<void, CxLoweringError> apply_cx_zero_bond(model::QueryGraph& graph,
                                                        std::uint64_t cx_bond) {
  if (cx_bond >= graph.bonds.size()) return {};
  auto found = require_bond(graph, cx_bond,
                            "bond " + std::to_string(cx_bond) +
                                ", not found, cannot mark as zero order bond.");
  if (!found) return std::unexpected(std::move(found.error()));
  graph.bonds[*found].bond.order = model::BondOrder::Zero;
  return {};
}

// Stores the wedge twice, as the numeric "_MolFileBondCfg" property and as the bond's direction,
// and then sets a graph flag that asks for stereo detection. The checks come first, so a refused
// record leaves the bond unchanged.
std::expected<void, CxLoweringError> apply_cx_wedge(model::QueryGraph& graph,
                                                    const smiles::CxWedge& wedge) {
  const std::uint64_t a = wedge.atom;
  const std::uint64_t b = wedge.bond;
  if (!atom_in_range(graph, a) || b >= graph.bonds.size()) return {};
  auto found = require_bond(graph, b,
                            "bond " + std::to_string(b) + " not found, wedge from atom " +
                                std::to_string(a) + " cannot be applied.");
  if (!found) return std::unexpected(std::move(found.error()));
  model::Bond& bond = graph.bonds[*found].bond;
  // The property doubles as a mark that the bond already has a wedge. A second wedge is refused
  // even if it repeats the first.
  if (bond.properties.contains("_MolFileBondCfg")) {
    const std::string text = "w block attempts to set wedging on bond " +
                             std::to_string(bond.id.value) + " more than once.";
    write_stderr_line(text);
    return std::unexpected(invalid(text));
  }
  // A wedge is read from its begin atom, so the ends are swapped when the record's atom is the end
  // atom. Without this the wedge would belong to the wrong atom.
  if (bond.end.value == a) {
    swap_ends(bond);
  } else if (bond.begin.value != a) {
    write_stderr_line("atom " + std::to_string(a) + " is not associated with bond " +
                      std::to_string(b) + "(" + std::to_string(bond.begin.value) + "-" +
                      std::to_string(bond.end.value) + ") in w block");
    return std::unexpected(CxLoweringError::WedgeAtomMismatch{a, b});
  }
  // Direction 1 gives cfg 1 and BeginWedge, and direction 2 gives cfg 3 and BeginDash. Any other
  // direction keeps these defaults, cfg 2 and Unknown.
  std::uint32_t cfg = 2;
  model::BondDirection direction = model::BondDirection::Unknown;
  if (wedge.direction == 1) {
    cfg = 1;
    direction = model::BondDirection::BeginWedge;
  } else if (wedge.direction == 2) {
    cfg = 3;
    direction = model::BondDirection::BeginDash;
  }
  if (!bond.properties.insert(PropertyText("_MolFileBondCfg"), PropertyValue::uint32(cfg))) {
    return std::unexpected(CxLoweringError::BondProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  bond.direction = direction;
  // Single and aromatic bonds alone lead to stereo detection. On a bond of another order the
  // property and direction stay set, but no flag is raised.
  if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Aromatic) {
    // An undefined wedge clears the chiral tag of its atom and asks for bond stereo detection.
    // Directions 1 and 2 leave the tag alone and ask for atom stereo detection.
    if (wedge.direction == 0) {
      graph.atoms[a].body.chiral_tag = model::ChiralTag::Unspecified;
      return set_graph_flag(graph, "_needsDetectBondStereo");
    }
    return set_graph_flag(graph, "_needsDetectAtomStereo");
  }
  return {};
}

// Marker 1 means Cis, 2 means Trans and any other value Any. The mark is relative to one reference
// neighbour at each end of the bond, and those atoms are stored with it.
std::expected<void, CxLoweringError> apply_cx_double_bond_stereo(model::QueryGraph& graph,
                                                                 std::uint64_t cx_bond,
                                                                 std::uint8_t marker) {
  if (cx_bond >= graph.bonds.size()) return {};
  auto found = require_bond(graph, cx_bond,
                            "bond " + std::to_string(cx_bond) +
                                " not found, cannot mark as stereo double bond.");
  if (!found) return std::unexpected(std::move(found.error()));
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  model::Bond& bond = graph.bonds[*found].bond;
  const std::uint64_t u = bond.begin.value;
  const std::uint64_t v = bond.end.value;
  // An end with no neighbour besides its partner has nothing to measure cis or trans against, so
  // the record is skipped without an error.
  if (adjacency.degree(u) < 2 || adjacency.degree(v) < 2) return {};
  // Picks the neighbour with the lowest index other than the partner, so the choice does not
  // depend on the order of the adjacency row. For a bond 1-2 whose atom 1 has the neighbours 4, 2
  // and 0, the reference is 0.
  auto reference = [&](std::uint64_t atom, std::uint64_t partner) -> std::optional<std::uint64_t> {
    std::optional<std::uint64_t> best;
    for (const QueryNeighbor& n : adjacency.row(atom)) {
      if (n.atom == partner) continue;
      if (!best || n.atom < *best) best = n.atom;
    }
    return best;
  };
  const auto ref_u = reference(u, v);
  const auto ref_v = reference(v, u);
  // Reached when an end has a degree of two or more but each of its neighbours is the partner
  // itself. The message shows the atom count, one past the last valid index, in place of the
  // missing reference.
  if (!ref_u || !ref_v) {
    const std::string side = !ref_u ? "begin" : "end";
    return std::unexpected(invalid("bond " + std::to_string(bond.id.value) + " " + side +
                                   " reference " + std::to_string(graph.atoms.size()) +
                                   " is not an endpoint neighbor"));
  }
  // The order matters: the first reference belongs to the begin atom and the second to the end
  // atom.
  bond.stereo_atoms = {model::AtomId(*ref_u), model::AtomId(*ref_v)};
  bond.stereo = marker == 1   ? model::BondStereo::Cis
                : marker == 2 ? model::BondStereo::Trans
                              : model::BondStereo::Any;
  return set_graph_flag(graph, "_needsDetectBondStereo");
}

// Adds the record's atoms to the stereo group with the same kind and number, or opens a new group.
// The caller's `keys` table links records to groups: keys[i] belongs to graph.stereo_groups[i].
// The work is done on a copy of the groups, which replaces the graph's list after the checks and
// the merge of absolute groups.
std::expected<void, CxLoweringError> apply_cx_enhanced_stereo(
    model::QueryGraph& graph, std::vector<std::uint32_t>& keys,
    const smiles::CxEnhancedStereoRecord& record) {
  std::vector<model::AtomId> atoms;
  for (const std::uint64_t atom : record.atoms) {
    if (atom_in_range(graph, atom)) atoms.emplace_back(atom);
  }
  // Atoms beyond the graph were dropped above. If none is left, the record has no effect, and
  // neither the groups nor the table changes.
  if (atoms.empty()) return {};
  // The table of known groups is kept in `keys`, so a graph property of this name is refused
  // whatever its value.
  if (const PropertyValue* tracker = graph.props.get("_sgTracker")) {
    return std::unexpected(CxLoweringError::StereoGroupMerge{
        errors::StereoGroupTrackerError::TrackerPropertyType{tracker->kind()}});
  }
  // A position found in `keys` is used below as an index into the groups, so the two lists must
  // have the same length.
  if (keys.size() != graph.stereo_groups.size()) {
    return std::unexpected(CxLoweringError::StereoGroupMerge{
        errors::StereoGroupTrackerError::TrackerCount{graph.stereo_groups.size(), keys.size()}});
  }
  const auto kind = static_cast<model::StereoGroupKind>(std::min<std::uint8_t>(record.kind, 2));
  // Kind and group number share one key: kind 1 with number 3 gives 31, and kind 2 with number 3
  // gives 32. The same number can thus be used by two kinds without their atoms being mixed.
  const std::uint32_t key = static_cast<std::uint32_t>(record.kind) + 10u * record.group;
  std::vector<model::StereoGroup> groups = graph.stereo_groups;
  const auto registered = std::find(keys.begin(), keys.end(), key);
  if (registered != keys.end()) {
    model::StereoGroup& group = groups[static_cast<std::size_t>(registered - keys.begin())];
    // The new atoms go behind those already in the group, and the factory then checks the combined
    // list. Kind and bonds come from the existing group.
    std::vector<model::AtomId> merged = group.atoms;
    merged.insert(merged.end(), atoms.begin(), atoms.end());
    auto rebuilt = model::new_stereo_group(group.kind, std::move(merged), group.bonds);
    if (!rebuilt) {
      return std::unexpected(CxLoweringError::StereoGroupMerge{
          errors::StereoGroupTrackerError::StereoGroup{std::move(rebuilt.error())}});
    }
    rebuilt->id = record.group;
    rebuilt->write_id = group.write_id;
    group = std::move(*rebuilt);
  } else {
    auto fresh = model::new_stereo_group(kind, std::move(atoms), {});
    if (!fresh) {
      return std::unexpected(CxLoweringError::StereoGroupMerge{
          errors::StereoGroupTrackerError::StereoGroup{std::move(fresh.error())}});
    }
    // The factory is not given the number, so it is set afterwards. Group and key are appended
    // together to keep both lists parallel.
    fresh->id = record.group;
    groups.push_back(std::move(*fresh));
    keys.push_back(key);
  }
  // Checks the references of all groups, not just the changed one, before the merged list can
  // reach the graph.
  for (const model::StereoGroup& group : groups) {
    for (const model::AtomId atom : group.atoms) {
      if (atom.value >= graph.atoms.size()) {
        return std::unexpected(invalid("query stereo group references atom " +
                                       std::to_string(atom.value) + " outside " +
                                       std::to_string(graph.atoms.size()) + " atoms"));
      }
    }
    for (const model::BondId bond : group.bonds) {
      if (bond.value >= graph.bonds.size()) {
        return std::unexpected(invalid("query stereo group references bond " +
                                       std::to_string(bond.value) + " outside " +
                                       std::to_string(graph.bonds.size()) + " bonds"));
      }
    }
  }
  auto merged = model::merge_absolute_stereo_groups(std::move(groups));
  if (!merged) return std::unexpected(CxLoweringError::StereoGroup{std::move(merged.error())});
  graph.stereo_groups = std::move(*merged);
  if (keys.size() != graph.stereo_groups.size()) {
    // Absolute groups were merged: keep the table parallel to the groups.
    std::vector<std::uint32_t> rekeyed;
    // The keys are derived again from the merged groups by the formula used for records, with a
    // missing id counted as 0. A group of kind value 2 with id 4 gets key 42.
    for (const model::StereoGroup& group : graph.stereo_groups) {
      rekeyed.push_back(static_cast<std::uint32_t>(group.kind) + 10u * group.id.value_or(0));
    }
    keys = std::move(rekeyed);
  }
  return {};
}

namespace {

// The outer atoms of a link node, or the note that the entry cannot be used.
struct LinkNodeOuter {
  // When set, the entry is to be passed over without an error, and the outer atoms must not be
  // used.
  bool skip = false;
  std::uint64_t outer1 = 0;
  std::uint64_t outer2 = 0;
};

// Outer atoms given by the record are used as they are. If they were left out, the two neighbours
// of the link atom take their place, in the order of its adjacency row.
std::expected<LinkNodeOuter, CxLoweringError> link_node_outer_atoms(const model::QueryGraph& graph,
                                                                   const smiles::CxLinkNode& node) {
  if (!atom_in_range(graph, node.atom)) return LinkNodeOuter{true};
  if (node.has_outer) {
    // Given outer atoms that the graph lacks leave the entry unusable, like a
    // link atom the graph lacks: the writer could only refuse the graph.
    const bool outside = !atom_in_range(graph, node.outer1) || !atom_in_range(graph, node.outer2);
    return LinkNodeOuter{outside, node.outer1, node.outer2};
  }
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  const auto row = adjacency.row(node.atom);
  // Without given outer atoms the choice is clear for exactly two neighbours. A chain end with one
  // neighbour or a branch point with three is an error, not a skipped entry.
  if (row.size() != 2) {
    return std::unexpected(invalid("CX link-node atom " + std::to_string(node.atom) + " has degree " +
                                   std::to_string(row.size()) +
                                   ", expected two when outer atoms are omitted"));
  }
  return LinkNodeOuter{false, row[0].atom, row[1].atom};
}

}  // namespace

// Runs the lookup that store_cx_link_nodes does later and discards the atoms, so a link node with
// the wrong degree can be reported without changing the graph. A skipped entry counts as success,
// and the range of the numbers is not tested here.
std::expected<void, CxLoweringError> check_cx_link_node(const model::QueryGraph& graph,
                                                        const smiles::CxLinkNode& node) {
  auto outer = link_node_outer_atoms(graph, node);
  if (!outer) return std::unexpected(std::move(outer.error()));
  return {};
}

// Joins the usable entries with '|' into a single property. All nodes have to be passed in one
// call because the text is built from this list alone. It is complete before it is stored, so a
// failing entry leaves the graph unchanged.
std::expected<void, CxLoweringError> store_cx_link_nodes(model::QueryGraph& graph,
                                                         std::span<const smiles::CxLinkNode> nodes) {
  std::string text;
  constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  for (const smiles::CxLinkNode& node : nodes) {
    auto outer = link_node_outer_atoms(graph, node);
    if (!outer) return std::unexpected(std::move(outer.error()));
    if (outer->skip) continue;
    // The largest 32-bit value, 4294967295, is still accepted; 4294967296 fails the whole call.
    if (node.atom > limit || outer->outer1 > limit || outer->outer2 > limit || node.min > limit ||
        node.max > limit) {
      return std::unexpected(invalid("CX link-node integer exceeds the source unsigned range"));
    }
    if (!text.empty()) text += '|';
    text += smiles::cx_link_node_text(node.atom, outer->outer1, outer->outer2, node.min, node.max);
  }
  // With no entries, or with all of them skipped, the property is not set at all.
  if (text.empty()) return {};
  if (!graph.props.insert(PropertyText("_molLinkNodes"), PropertyValue::string(text))) {
    return std::unexpected(CxLoweringError::MoleculeProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  return {};
}

// Writes the list of possible endpoints to the bonds of the attachment atom. An atom without bonds
// therefore gets nothing stored.
std::expected<void, CxLoweringError> apply_cx_variable_attachment(
    model::QueryGraph& graph, const smiles::CxVariableAttachment& attachment) {
  if (!atom_in_range(graph, attachment.atom)) return {};
  std::vector<std::uint64_t> kept;
  for (const std::uint64_t endpoint : attachment.attachments) {
    // The width test comes before the graph test, so the two kinds of bad number are treated
    // differently. In a graph of 10 atoms, endpoint 50 is dropped and the others are kept, while
    // 4294967296 fails the record.
    if (endpoint > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(
          invalid("CX variable-attachment endpoint exceeds the source unsigned-int domain"));
    }
    if (atom_in_range(graph, endpoint)) kept.push_back(endpoint);
  }
  const std::string text = smiles::cx_endpoint_text(kept);
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  // The same endpoint text and the attachment mode "ANY" go on each bond in the atom's row, not
  // just on one of them.
  for (const QueryNeighbor& n : adjacency.row(attachment.atom)) {
    if (n.bond >= graph.bonds.size()) return std::unexpected(CxLoweringError::BondIndex{n.bond});
    model::PropertyStore& props = graph.bonds[n.bond].bond.properties;
    if (!props.insert(PropertyText("_MolFileBondEndPts"), PropertyValue::string(text)) ||
        !props.insert(PropertyText("_MolFileBondAttach"), PropertyValue::string("ANY"))) {
      return std::unexpected(CxLoweringError::BondProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
    }
  }
  return {};
}

// Handles one entry of a constraint record, chosen by `item`. It first builds a leaf for the
// condition and then ands it to the atom's predicate, so several constraints on one atom add up.
// For ring bonds and substitution, code 0 is an exact count, code 1 an upper limit, and any other
// code the count as drawn.
std::expected<void, CxLoweringError> apply_cx_query_constraint(model::QueryGraph& graph,
                                                               const smiles::CxRecord& record,
                                                               std::uint64_t item) {
  model::AtomPredicate leaf;
  std::uint64_t atom = 0;
  bool as_drawn = false;
  // Stored in place of a ring-bond count that is meant as drawn. The top bit is set, so as a
  // signed number it is negative and cannot be mistaken for a real count.
  constexpr std::int32_t kAsDrawn = static_cast<std::int32_t>(0xDEADBEEFu);
  if (const auto* unsaturation = std::get_if<smiles::CxUnsaturationRecord>(&record)) {
    if (item >= unsaturation->atoms.size()) {
      return std::unexpected(invalid("CX progress item references a missing unsaturation index"));
    }
    atom = unsaturation->atoms[item];
    leaf = AtomPredicate::of(model::IsUnsaturatedLeaf{});
  } else if (const auto* rings = std::get_if<smiles::CxRingBondCountsRecord>(&record)) {
    if (item >= rings->entries.size()) {
      return std::unexpected(invalid("CX progress item references a missing ring-bond constraint"));
    }
    const smiles::CxCountEntry& entry = rings->entries[item];
    atom = entry.atom;
    if (entry.code == 0) {
      leaf = AtomPredicate::of(model::RingBondCountLeaf{static_cast<std::int32_t>(entry.value)});
    } else if (entry.code == 1) {
      // The leaf holds 8 bits, so larger limits are capped: 300 becomes 255, whereas a bare cast
      // would wrap it to 44.
      leaf = AtomPredicate::of(
          model::RingBondCountLessEqualLeaf{static_cast<std::uint8_t>(std::min<std::uint32_t>(entry.value, 255))});
    } else {
      // The count is not worked out here. The leaf takes the placeholder, and as_drawn makes the
      // graph carry "_NeedsQueryScan" below.
      leaf = AtomPredicate::of(model::RingBondCountLeaf{kAsDrawn});
      as_drawn = true;
    }
  } else if (const auto* substitution = std::get_if<smiles::CxSubstitutionCountsRecord>(&record)) {
    if (item >= substitution->entries.size()) {
      return std::unexpected(invalid("CX progress item references a missing substitution constraint"));
    }
    const smiles::CxCountEntry& entry = substitution->entries[item];
    atom = entry.atom;
    if (entry.code == 0) {
      leaf = AtomPredicate::of(model::NonHydrogenDegreeLeaf{entry.value});
    } else if (entry.code == 1) {
      leaf = AtomPredicate::of(model::NonHydrogenDegreeLessEqualLeaf{entry.value});
    } else {
      // As drawn: the atom's own count of neighbours other than plain
      // hydrogens, taken from the query now. A placeholder left in the
      // leaf would match no atom and write a number no reader takes.
      std::uint32_t drawn = 0;
      if (atom_in_range(graph, atom)) {
        const QueryAdjacency adjacency = build_query_adjacency(graph);
        for (const QueryNeighbor& n : adjacency.row(atom)) {
          if (n.atom >= graph.atoms.size()) continue;
          const model::QueryAtom& neighbor = graph.atoms[n.atom];
          const auto& isotope = neighbor.body.isotope;
          // Hydrogen without an isotope, or with isotope 1, does not count, but heavier hydrogen
          // does. An atom with a carbon, a plain hydrogen and a hydrogen of isotope 2 as
          // neighbours gets the count 2.
          if (neighbor.atomic_number != 1 || (isotope && *isotope > 1)) ++drawn;
        }
      }
      leaf = AtomPredicate::of(model::NonHydrogenDegreeLeaf{drawn});
      as_drawn = true;
    }
  } else {
    return std::unexpected(invalid("CX progress item references a non-query-constraint record"));
  }
  // Tested before the flag is set, so a constraint on an atom beyond the graph changes nothing. A
  // bad item number has already been reported by then.
  if (!atom_in_range(graph, atom)) return {};
  if (as_drawn) {
    if (!graph.props.insert(PropertyText("_NeedsQueryScan"), PropertyValue::int32(1))) {
      return std::unexpected(invalid("property key must not be empty"));
    }
  }
  model::QueryAtom& row = graph.atoms[atom];
  // An atom with an explicit predicate goes straight to the last step. For one derived from its
  // atom record, the implied conditions become leaves first: atomic number 7 with isotope 15 and
  // charge 1 gives three leaves joined by And. Zero isotope, charge and radical counts add no
  // leaf, so they do not restrict the match.
  if (row.predicate_origin == model::PredicateOrigin::CarrierDerived) {
    // Write out what the atom record implied before adding the constraint.
    AtomPredicate implied = atomic_number(row.atomic_number);
    if (row.body.isotope.value_or(0) != 0) {
      combine_atom_predicates(implied, AtomPredicate::of(model::IsotopeLeaf{*row.body.isotope}),
                              model::PredicateNode::And);
    }
    if (row.body.formal_charge != 0) {
      combine_atom_predicates(implied, AtomPredicate::of(model::FormalChargeLeaf{row.body.formal_charge}),
                              model::PredicateNode::And);
    }
    if (row.body.radical_electrons != 0) {
      combine_atom_predicates(
          implied, AtomPredicate::of(model::NumRadicalElectronsLeaf{row.body.radical_electrons}),
          model::PredicateNode::And);
    }
    // The copy already carries the atom's properties, charge and isotope, which is why
    // replace_query_atom is called with keep unset.
    model::QueryAtom copy = row;
    copy.predicate = std::move(implied);
    copy.predicate_origin = model::PredicateOrigin::Explicit;
    if (auto ok = replace_query_atom(graph, atom, std::move(copy), false); !ok) return ok;
  }
  // The atom is read from the graph again, so the leaf joins the predicate just written out when
  // the atom was replaced.
  combine_atom_predicates(graph.atoms[atom].predicate, std::move(leaf), model::PredicateNode::And);
  return {};
}

// Builds the group from those of the record's atoms that the graph has; if none is left, no group
// is made. The ordinal is handed to the builder to identify the record.
std::expected<void, CxLoweringError> apply_cx_data_sgroup(model::QueryGraph& graph,
                                                          const smiles::CxDataSGroupRecord& record,
                                                          std::uint32_t ordinal) {
  std::vector<model::AtomId> atoms;
  for (const std::uint64_t atom : record.atoms) {
    if (atom_in_range(graph, atom)) atoms.emplace_back(atom);
  }
  if (atoms.empty()) return {};
  auto built = smiles::build_cx_data_sgroup(record, std::move(atoms), ordinal);
  if (!built) return std::unexpected(CxLoweringError::MoleculeProperty{std::move(built.error())});
  model::SubstanceGroup group = std::move(*built);
  // Labels are translated before the group is added, so a failure there leaves the group out of
  // the graph.
  if (auto ok = apply_cx_special_atom_labels(graph); !ok) return ok;
  return append_group(graph, std::move(group));
}

namespace {

// One row of the table that turns the CX type code of a polymer group into the stored kind and
// texts.
struct PolymerType {
  std::string_view code;
  model::SubstanceGroupKindCode kind;
  // Stored as the group's "TYPE" property, and for generic groups also as the text of the kind.
  std::string_view type;
  // Empty where the type has no subtype; then neither the field nor the "SUBTYPE" property is set.
  std::string_view subtype;
};

// Some rows share a kind and differ in their texts alone: "co", "alt", "ran" and "blk" are all
// copolymers told apart by subtype, and "c" and "gen" are both generic, told apart by "COM" and
// "GEN".
constexpr PolymerType kPolymerTypes[] = {
    {"n", model::SubstanceGroupKindCode::StructuralRepeatUnit, "SRU", ""},
    {"mon", model::SubstanceGroupKindCode::Monomer, "MON", ""},
    {"mer", model::SubstanceGroupKindCode::Mer, "MER", ""},
    {"co", model::SubstanceGroupKindCode::Copolymer, "COP", ""},
    {"alt", model::SubstanceGroupKindCode::Copolymer, "COP", "ALT"},
    {"ran", model::SubstanceGroupKindCode::Copolymer, "COP", "RAN"},
    {"blk", model::SubstanceGroupKindCode::Copolymer, "COP", "BLO"},
    {"xl", model::SubstanceGroupKindCode::Crosslink, "CRO", ""},
    {"grf", model::SubstanceGroupKindCode::Graft, "GRA", ""},
    {"mod", model::SubstanceGroupKindCode::Modification, "MOD", ""},
    {"any", model::SubstanceGroupKindCode::AnyPolymer, "ANY", ""},
    {"mix", model::SubstanceGroupKindCode::MixtureComponent, "MIX", ""},
    {"f", model::SubstanceGroupKindCode::Formulation, "FOR", ""},
    {"c", model::SubstanceGroupKindCode::Generic, "COM", ""},
    {"gen", model::SubstanceGroupKindCode::Generic, "GEN", ""},
};

std::string polymer_bond_error(std::uint64_t bond, std::size_t count) {
  return "polymer SGroup bond " + std::to_string(bond) + " is outside the topology with " +
         std::to_string(count) + " bonds";
}

// Crossing bonds of a group written without them: the bonds leaving its
// first and last atoms (or, for one atom, its first two external bonds).
std::expected<void, std::string> infer_polymer_crossing_bonds(
    std::size_t atom_count, const std::vector<model::AtomId>& atoms,
    const QueryAdjacency& adjacency, std::vector<std::uint64_t>& head,
    std::vector<std::uint64_t>& tail) {
  if (atoms.empty()) return std::unexpected(std::string("no atoms in polymer sgroup"));
  auto outside = [&](std::uint64_t atom) {
    return "polymer SGroup atom " + std::to_string(atom) + " is outside the topology with " +
           std::to_string(atom_count) + " atoms";
  };
  if (atoms.front().value >= atom_count) return std::unexpected(outside(atoms.front().value));
  if (atoms.size() == 1) {
    const std::uint64_t atom = atoms.front().value;
    // Bonds are taken in row order, the first as head and the second as tail. With external bonds
    // 4, 7 and 9, head is 4, tail is 7, and 9 is left out with a warning. A bond from the atom to
    // itself is not external and is passed over.
    for (const QueryNeighbor& n : adjacency.row(atom)) {
      if (n.atom == atom) continue;
      if (head.empty()) {
        head.push_back(n.bond);
      } else if (tail.empty()) {
        tail.push_back(n.bond);
      } else {
        write_stderr_line(
            " single atom polymer Sgroup has more than two bonds to external atoms. Ignoring all "
            "bonds after the first two.");
      }
    }
    return {};
  }
  if (atoms.back().value >= atom_count) return std::unexpected(outside(atoms.back().value));
  // Tells bonds inside the group from those that leave it. In a chain 0-1-2-3 with group atoms 1
  // and 2, head gets the bond 0-1 and tail the bond 2-3, while 1-2 lies inside and is skipped.
  auto member = [&](std::uint64_t atom) {
    return std::any_of(atoms.begin(), atoms.end(), [&](model::AtomId a) { return a.value == atom; });
  };
  for (const QueryNeighbor& n : adjacency.row(atoms.front().value)) {
    if (!member(n.atom)) head.push_back(n.bond);
  }
  for (const QueryNeighbor& n : adjacency.row(atoms.back().value)) {
    if (!member(n.atom)) tail.push_back(n.bond);
  }
  return {};
}

}  // namespace

// Fills a local group in stages: type, atoms, properties, connection, crossing bonds. The group
// reaches the graph in the final append_group call, so an earlier return stores no group, although
// the label step may already have changed atoms.
std::expected<void, CxLoweringError> apply_cx_polymer_sgroup(
    model::QueryGraph& graph, const smiles::CxPolymerSGroupRecord& record, std::uint32_t ordinal) {
  const PolymerType* type = nullptr;
  for (const PolymerType& candidate : kPolymerTypes) {
    if (candidate.code == record.type) type = &candidate;
  }
  // An unknown type is an error even if none of the record's atoms is in the graph, because the
  // type is looked up first.
  if (type == nullptr) return std::unexpected(invalid("unknown CX polymer SGroup type"));
  model::SubstanceGroup group;
  for (const std::uint64_t atom : record.atoms) {
    if (atom_in_range(graph, atom)) group.atoms.emplace_back(atom);
  }
  if (group.atoms.empty()) return {};
  // Atoms beyond the graph are dropped one by one, but a single crossing bond beyond it drops the
  // whole group without an error.
  for (const std::uint64_t bond : record.head_crossings) {
    if (bond >= graph.bonds.size()) return {};
  }
  for (const std::uint64_t bond : record.tail_crossings) {
    if (bond >= graph.bonds.size()) return {};
  }
  group.kind.code = type->kind;
  // The generic kind covers two types, so the text is needed to tell "COM" from "GEN".
  if (type->kind == model::SubstanceGroupKindCode::Generic) group.kind.generic_text = std::string(type->type);
  if (auto ok = set_group_prop(group, "TYPE", PropertyValue::string(type->type)); !ok) return ok;
  if (auto ok = set_group_prop(group, "_cxsmilesindex", PropertyValue::uint32(ordinal)); !ok) return ok;
  if (!type->subtype.empty()) {
    group.subtype = std::string(type->subtype);
    if (auto ok = set_group_prop(group, "SUBTYPE", PropertyValue::string(type->subtype)); !ok) return ok;
  }
  if (!record.label.empty()) {
    group.label = record.label;
    if (auto ok = set_group_prop(group, "LABEL", PropertyValue::string(record.label)); !ok) return ok;
  }
  if (!record.connect.empty()) {
    if (auto ok = set_group_prop(group, "CONNECT", PropertyValue::string(record.connect)); !ok) return ok;
  }
  std::vector<model::PropertyText> computed;
  if (!record.head_crossings.empty()) computed.emplace_back("_headCrossings");
  if (!record.tail_crossings.empty()) computed.emplace_back("_tailCrossings");
  if (!computed.empty()) {
    if (auto ok = set_group_prop(group, model::computed_props_key,
                                 PropertyValue::string_vector(std::move(computed)));
        !ok) {
      return ok;
    }
  }
  // Comes before the connection and crossing bonds, so an atom label that cannot be applied ends
  // the record before a group is stored.
  if (auto ok = apply_cx_special_atom_labels(graph); !ok) return ok;

  // Connectivity and crossing bonds.
  const smiles::CxConnect connect = smiles::read_cx_connect(record.connect);
  const bool flip = connect.flip;
  const model::SGroupConnectionCode code = connect.code;
  // An unreadable connection text is no failure: a warning is written and the group goes on with
  // the code that the reader returned.
  if (!connect.recognised) write_stderr_line(smiles::cx_connect_warning(connect.cleaned));
  group.connection = model::SGroupConnection{code, {}};
  const std::string_view connect_text = smiles::cx_connect_code_text(code);
  // Writes the text that belongs to the code, so the property and group.connection agree, also
  // when the record gave no connection.
  if (auto ok = set_group_prop(group, "CONNECT", PropertyValue::string(connect_text)); !ok) return ok;
  // Both names are taken out before the group is stored. The crossings are kept in the group's own
  // bond fields, filled in below.
  if (!remove_query_graph_property(group.props, "_headCrossings") ||
      !remove_query_graph_property(group.props, "_tailCrossings")) {
    return std::unexpected(invalid("polymer SGroup property operation failed: computed property "
                                   "list has the wrong value kind"));
  }
  std::vector<std::uint64_t> head = record.head_crossings;
  std::vector<std::uint64_t> tail = record.tail_crossings;
  bool crossings = !head.empty() || !tail.empty();
  // Bonds are inferred when both sides are empty. A record that gives just one side is taken as
  // written, and the other side stays empty.
  if (!crossings) {
    const QueryAdjacency adjacency = build_query_adjacency(graph);
    if (auto ok = infer_polymer_crossing_bonds(graph.atoms.size(), group.atoms, adjacency, head, tail);
        !ok) {
      return std::unexpected(invalid(ok.error()));
    }
    crossings = !head.empty() || !tail.empty();
  }
  // A group without any external bond, such as one that covers a whole molecule, skips this part
  // and is stored without crossing bonds.
  if (crossings) {
    // Head bonds go into two lists and tail bonds into one: head {0} and tail {2} give the bonds
    // {0, 2} and the head crossings {0}. The range test also covers inferred bonds, which the
    // earlier test on the record did not see.
    for (const std::uint64_t bond : head) {
      if (bond >= graph.bonds.size()) {
        return std::unexpected(invalid(polymer_bond_error(bond, graph.bonds.size())));
      }
      group.bonds.emplace_back(bond);
      group.head_crossing_bonds.emplace_back(bond);
    }
    for (const std::uint64_t bond : tail) {
      if (bond >= graph.bonds.size()) {
        return std::unexpected(invalid(polymer_bond_error(bond, graph.bonds.size())));
      }
      group.bonds.emplace_back(bond);
    }
    // The flip read from the connection text takes effect here and nowhere else in the group.
    group.crossing_bond_correspondence = smiles::cx_crossing_correspondence(head, tail, flip);
  }
  return append_group(graph, std::move(group));
}

// Looks for the group by its "_cxsmilesindex" property, not by its position, since the two are set
// independently. The first match is returned with its position and the number its children will
// store. An id that no group carries gives an empty optional, not an error.
std::expected<std::optional<CxHierarchyParent>, CxLoweringError> find_cx_hierarchy_parent(
    const std::vector<model::SubstanceGroup>& groups, std::uint64_t id) {
  if (id > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(invalid("CX SGroup hierarchy parent id exceeds the source unsigned range"));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const PropertyValue* index = groups[g].props.get("_cxsmilesindex");
    // Groups without this property cannot be named by a hierarchy entry and are passed over,
    // whereas a value that cannot be read as a number stops the search with an error.
    if (index == nullptr) continue;
    auto value = core::property_value_as_u32(*index);
    if (!value) return std::unexpected(CxLoweringError::Numeric{std::move(value.error())});
    if (*value != id) continue;
    CxHierarchyParent parent{g, static_cast<std::uint32_t>(id)};
    // The group's own "index" takes precedence over the CX id as the number for its children. The
    // parent with CX id 0, stored first, has "index" 1, so its children refer to 1.
    if (const PropertyValue* own = groups[g].props.get("index")) {
      auto own_value = core::property_value_as_u32(*own);
      if (!own_value) return std::unexpected(CxLoweringError::Numeric{std::move(own_value.error())});
      parent.parent_value = *own_value;
    }
    return parent;
  }
  return std::optional<CxHierarchyParent>{};
}

// Changes the group list passed in, not a graph. It returns true once a child was linked and false
// if no group carries the child's CX index; the first match is the one that is linked.
std::expected<bool, CxLoweringError> link_cx_hierarchy_child(
    std::vector<model::SubstanceGroup>& groups, const CxHierarchyParent& parent,
    std::uint64_t child) {
  if (child >= groups.size()) {
    return std::unexpected(invalid("child id references non-existent SGroup"));
  }
  for (model::SubstanceGroup& group : groups) {
    const PropertyValue* index = group.props.get("_cxsmilesindex");
    if (index == nullptr) continue;
    auto value = core::property_value_as_u32(*index);
    if (!value) return std::unexpected(CxLoweringError::Numeric{std::move(value.error())});
    if (*value != child) continue;
    const PropertyValue* own = group.props.get("index");
    // The value is not used for the link, but a child without a readable "index" is refused before
    // anything is written to it.
    if (own == nullptr || !core::property_value_as_u32(*own)) {
      return std::unexpected(invalid("query SGroup child is missing its source index property"));
    }
    // The parent is recorded twice with different counting: the property takes the parent's number
    // and the field its position. For a parent at position 0 with "index" 1, "PARENT" is 1 and
    // group.parent is 0.
    if (auto ok = set_group_prop(group, "PARENT", PropertyValue::uint32(parent.parent_value)); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    group.parent = model::SubstanceGroupId(parent.position);
    return true;
  }
  return false;
}

// Built as a negation around one Or list, so an atom matches if its number is not listed. Iron
// (26) matches and carbon (6) does not; hydrogen is not listed and so matches too. The label "M_p"
// reuses this query and extends the inner list, so keep the shape.
model::AtomPredicate make_m_h_atom_query() {
  return AtomPredicate::negate(or_of({0, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36,
                                      52, 53, 54, 85, 86}));
}

// The halogen list with hydrogen added as a further member of the same Or node.
model::AtomPredicate make_x_h_atom_query() {
  AtomPredicate query = or_of({9, 17, 35, 53, 85});
  query.children.push_back(atomic_number(1));
  return query;
}

// Replaces atoms that carry a special label by query atoms with the matching predicate, and
// handles unlabelled dummy atoms as well. The marker is set after the loop, so a failure partway
// leaves it unset.
std::expected<void, CxLoweringError> apply_cx_special_atom_labels(model::QueryGraph& graph) {
  // Later calls do nothing while the marker stands. Labels therefore have to be on the atoms
  // before the first data or polymer group is applied.
  if (graph.props.contains("_cxsmilesLabelsProcessed")) return {};
  for (std::size_t a = 0; a < graph.atoms.size(); ++a) {
    model::QueryAtom& atom = graph.atoms[a];
    std::optional<AtomPredicate> predicate;
    if (const PropertyValue* label = atom.body.props.get("atomLabel")) {
      // The text is copied because the removal of properties and the replacement of the atom below
      // can invalidate the label pointer.
      const std::string text = core::format_property_value(*label);
      // The dummy label goes for any atom with an atom label, also when the text is not one of the
      // special names.
      if (!remove_query_graph_property(atom.body.props, "dummyLabel")) {
        return std::unexpected(CxLoweringError::AtomProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
      }
      if (text == "AH_p" || text == "star_e") {
        predicate = AtomPredicate::of(model::AtomAnyLeaf{});
      } else if (text == "QH_p") {
        predicate = AtomPredicate::negate(atomic_number(6));
      } else if (text == "Q_e") {
        predicate = AtomPredicate::negate(or_of({6, 1}));
      } else if (text == "X_p") {
        predicate = or_of({9, 17, 35, 53, 85});
      } else if (text == "XH_p") {
        predicate = make_x_h_atom_query();
      } else if (text == "MH_p") {
        predicate = make_m_h_atom_query();
      } else if (text == "M_p") {
        predicate = make_m_h_atom_query();
        // The query is a negation whose first child is the Or list. Adding hydrogen to that list
        // excludes it, which is the difference from "MH_p".
        predicate->children.front().children.push_back(atomic_number(1));
      } else if (text == "Pol_p" || text == "Mod_p") {
        (void)atom.body.props.insert(PropertyText("dummyLabel"),
                                     PropertyValue::string(text.substr(0, 3)));
        // "Pol_p" and "Mod_p" get no predicate. The atom stays as it is, and its label moves to
        // "dummyLabel", cut to "Pol" or "Mod".
        atom.body.props.remove("atomLabel");
        continue;
      } else {
        continue;
      }
      // The new atom starts from defaults, so isotope and charge of the old one are gone.
      // Properties and atom map come across because keep is set.
      model::QueryAtom fresh;
      fresh.body.no_implicit = true;
      fresh.predicate = std::move(*predicate);
      if (auto ok = replace_query_atom(graph, a, std::move(fresh), true); !ok) return ok;
      (void)graph.atoms[a].body.props.insert(PropertyText("atomLabel"), PropertyValue::string(text));
      continue;
    }
    // Applies to a bare dummy: atomic number 0, no explicit predicate, no isotope, and a dummy
    // label that is absent or "*". It then matches any atom except hydrogen. A dummy with another
    // label or with an isotope is left alone.
    if (atom.atomic_number == 0 && atom.predicate_origin == model::PredicateOrigin::CarrierDerived &&
        atom.body.isotope.value_or(0) == 0) {
      const PropertyValue* dummy = atom.body.props.get("dummyLabel");
      if (dummy == nullptr || core::format_property_value(*dummy) == "*") {
        model::QueryAtom fresh;
        fresh.body.no_implicit = true;
        fresh.predicate = AtomPredicate::negate(atomic_number(1));
        if (auto ok = replace_query_atom(graph, a, std::move(fresh), true); !ok) return ok;
      }
    }
  }
  if (!model::add_computed_prop_entry(graph.props, PropertyText("_cxsmilesLabelsProcessed"),
                                      PropertyValue::int32(1))) {
    return std::unexpected(CxLoweringError::MoleculeProperty{model::PropertyStoreError(model::PropertyStoreError::EmptyKey{})});
  }
  return {};
}

// Closes the lowering. The labels come first because they depend on the marker; then the marker
// and "_sgTracker" are removed, so neither working property stays on the finished graph. A later
// call that applies labels would go through the atoms again.
std::expected<void, CxLoweringError> finish_cx_query_lowering(model::QueryGraph& graph) {
  if (auto ok = apply_cx_special_atom_labels(graph); !ok) return ok;
  if (auto ok = remove_query_graph_property(graph.props, "_cxsmilesLabelsProcessed"); !ok) {
    return std::unexpected(CxLoweringError::MoleculeProperty{ok.error()});
  }
  if (auto ok = remove_query_graph_property(graph.props, "_sgTracker"); !ok) {
    return std::unexpected(CxLoweringError::MoleculeProperty{ok.error()});
  }
  return {};
}

}  // namespace tarvex::smarts
