/*
 * Folds hydrogen atoms of a query graph into their non-hydrogen neighbours, turning each merge
 * into a hydrogen-count condition on the neighbour's predicate. The merge first flags hydrogens
 * and counts merges on the untouched graph, then derives old-to-new index maps for atoms and
 * bonds. Atoms, bonds, coordinates, stereo groups and substance groups are all rebuilt through
 * these same two maps, so they must be complete before any row is copied. Recursive patterns
 * inside a kept non-hydrogen atom go through the same merge, so the depth of the calls follows the
 * nesting of the patterns.
 */
#include "smarts/smarts_hydrogens.hpp"

#include <algorithm>
#include <deque>
#include <string>

#include "model/commit.hpp"
#include "model/query_validation.hpp"
#include "smarts/query_adjacency.hpp"
#include "smarts/smarts_grammar.hpp"

namespace tarvex::smarts {
namespace {

using model::AtomPredicate;
using model::PredicateNode;
using OptionalIndex = std::optional<std::uint64_t>;

// A negated hydrogen does not count: its root is Not, not Leaf, so the first test rejects it.
bool is_hydrogen_leaf(const AtomPredicate& node) {
  if (node.node != PredicateNode::Leaf) return false;
  if (const auto* number = std::get_if<model::AtomicNumberLeaf>(&node.leaf)) {
    return number->atomic_number == 1;
  }
  if (const auto* type = std::get_if<model::AtomTypeLeaf>(&node.leaf)) return type->atomic_number == 1;
  return false;
}

// Two ways to qualify. A predicate that is just an atomic-number leaf, on an atom whose own number
// is 1, counts at any degree, even when it bridges two atoms. An And predicate counts only with at
// most one neighbour and with a hydrogen leaf found outside an Or, because an alternative such as
// "hydrogen or carbon" may match something else.
bool is_hydrogen_atom(const model::QueryAtom& atom, std::size_t degree) {
  const AtomPredicate& p = atom.predicate;
  if (p.node == PredicateNode::Leaf && std::holds_alternative<model::AtomicNumberLeaf>(p.leaf) &&
      atom.atomic_number == 1) {
    return true;
  }
  if (degree > 1 || p.node != PredicateNode::And) return false;
  const HydrogenSearch search = query_predicate_holds_hydrogen(p);
  return search.found && !search.inside_or;
}

SmartsParseError parse_error(std::string text) { return SmartsParseError::Parse{std::move(text)}; }

// Merges the graphs of recursive patterns in the tree, breadth first.
std::expected<void, SmartsParseError> merge_recursive_graphs(AtomPredicate& root) {
  std::deque<AtomPredicate*> pending{&root};
  while (!pending.empty()) {
    AtomPredicate* node = pending.front();
    pending.pop_front();
    if (node->node != PredicateNode::Leaf) {
      for (AtomPredicate& child : node->children) pending.push_back(&child);
      continue;
    }
    auto* recursive = std::get_if<model::RecursiveSmartsLeaf>(&node->leaf);
    if (recursive == nullptr) continue;
    // The stored graph is shared and const, so the merge works on a copy and the leaf is then
    // pointed at the result. Other holders of the old graph do not see the change.
    model::RecursiveStructureQuery& query = recursive->query();
    if (!query.query_graph) return std::unexpected(SmartsParseError::MissingRecursiveQueryGraph{});
    model::QueryGraph copy = model::copy_query_graph(*query.query_graph, false);
    if (auto ok = merge_query_hydrogens(copy); !ok) return ok;
    query.query_graph = std::make_shared<const model::QueryGraph>(std::move(copy));
  }
  return {};
}

}  // namespace

// Walks down one path instead of the whole tree. Children are read in order: a hydrogen leaf ends
// the search, and an Or child moves it down, leaving that child's later siblings unread. And, Xor
// and Not children are passed over. For And(x, Or(H, y)) the first pass finds no leaf and enters
// the Or, and the second returns found with inside_or true.
HydrogenSearch query_predicate_holds_hydrogen(const AtomPredicate& node) {
  const AtomPredicate* at = &node;
  bool inside_or = false;
  while (true) {
    if (at->node != PredicateNode::And && at->node != PredicateNode::Or &&
        at->node != PredicateNode::Xor) {
      return HydrogenSearch{false, inside_or};
    }
    const AtomPredicate* next = nullptr;
    for (const AtomPredicate& child : at->children) {
      if (is_hydrogen_leaf(child)) return HydrogenSearch{true, inside_or};
      if (child.node == PredicateNode::Or) {
        // The first Or child decides, by its own test.
        next = &child;
        break;
      }
    }
    if (next == nullptr) return HydrogenSearch{false, inside_or};
    at = next;
    // Set on the first descent and kept from then on. A root that is itself an Or does not set it.
    inside_or = true;
  }
}

// Works in two stages: strip removed members while the old numbering still holds, then translate
// the rest. With atom 1 of three removed the map is {0, none, 1}, so a group of atoms {1, 2}
// shrinks to {2} and comes out as {1}. A group that loses its last member disappears.
std::expected<std::vector<model::StereoGroup>, SmartsParseError> remap_stereo_groups_after_removal(
    std::span<const model::StereoGroup> groups, std::span<const OptionalIndex> atom_old_to_new,
    std::span<const OptionalIndex> bond_old_to_new) {
  std::vector<model::StereoGroup> work(groups.begin(), groups.end());
  auto drop_empty = [&] {
    std::erase_if(work, [](const model::StereoGroup& g) { return g.atoms.empty() && g.bonds.empty(); });
  };
  // The index is tested before it is decremented, so the unsigned countdown ends after 0 without
  // wrapping.
  for (std::size_t b = bond_old_to_new.size(); b-- > 0 && !work.empty();) {
    if (bond_old_to_new[b]) continue;
    for (model::StereoGroup& group : work) {
      auto it = std::find(group.bonds.begin(), group.bonds.end(), model::BondId(b));
      // Erases one occurrence per group. A member listed twice would leave a copy behind, which
      // the translation below reports as an error.
      if (it != group.bonds.end()) group.bonds.erase(it);
    }
    drop_empty();
  }
  for (std::size_t a = atom_old_to_new.size(); a-- > 0 && !work.empty();) {
    if (atom_old_to_new[a]) continue;
    for (model::StereoGroup& group : work) {
      auto it = std::find(group.atoms.begin(), group.atoms.end(), model::AtomId(a));
      if (it != group.atoms.end()) group.atoms.erase(it);
    }
    drop_empty();
  }
  std::vector<model::StereoGroup> result;
  result.reserve(work.size());
  for (const model::StereoGroup& group : work) {
    std::vector<model::AtomId> atoms;
    for (const model::AtomId atom : group.atoms) {
      // Also catches members beyond the end of the map, which the erase loops never visit.
      if (atom.value >= atom_old_to_new.size() || !atom_old_to_new[atom.value]) {
        return std::unexpected(parse_error("stereo group retains removed atom " +
                                           std::to_string(atom.value) + " after source removal"));
      }
      atoms.emplace_back(*atom_old_to_new[atom.value]);
    }
    std::vector<model::BondId> bonds;
    for (const model::BondId bond : group.bonds) {
      if (bond.value >= bond_old_to_new.size() || !bond_old_to_new[bond.value]) {
        return std::unexpected(parse_error("stereo group retains removed bond " +
                                           std::to_string(bond.value) + " after source removal"));
      }
      bonds.emplace_back(*bond_old_to_new[bond.value]);
    }
    auto rebuilt = model::new_stereo_group(group.kind, std::move(atoms), std::move(bonds));
    if (!rebuilt) return std::unexpected(SmartsParseError::StereoGroup{std::move(rebuilt.error())});
    // The constructor call receives just the kind and members, so both ids are carried over by
    // hand.
    rebuilt->id = group.id;
    rebuilt->write_id = group.write_id;
    result.push_back(std::move(*rebuilt));
  }
  return result;
}

// Dropping a group also drops its descendants, so no kept group points at a missing parent. If
// group 0 falls and group 1 has parent 0, both go and group 2 becomes group 0. Parent ids are
// compared with positions in the span, so ids must equal positions on input.
std::expected<std::vector<model::SubstanceGroup>, SmartsParseError> remap_query_substance_groups(
    std::span<const model::SubstanceGroup> groups, std::span<const OptionalIndex> atom_old_to_new,
    std::span<const OptionalIndex> bond_old_to_new) {
  std::vector<bool> dropped(groups.size(), false);
  std::deque<std::size_t> queue;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!model::substance_group_survives(groups[g], atom_old_to_new, bond_old_to_new)) {
      dropped[g] = true;
      queue.push_back(g);
    }
  }
  while (!queue.empty()) {
    const std::size_t parent = queue.front();
    queue.pop_front();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      // The dropped test lets each group enter the queue at most once, so the loop ends even if
      // parent links form a cycle.
      if (!dropped[g] && groups[g].parent && groups[g].parent->value == parent) {
        dropped[g] = true;
        queue.push_back(g);
      }
    }
  }
  // Numbered in full before any group is remapped, since a group may refer to a parent that comes
  // later in the list.
  std::vector<OptionalIndex> group_old_to_new(groups.size());
  std::uint64_t next = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!dropped[g]) group_old_to_new[g] = next++;
  }
  std::vector<model::SubstanceGroup> result;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (dropped[g]) continue;
    auto remapped = model::remap_substance_group_through_index_maps(
        groups[g], model::SubstanceGroupId(*group_old_to_new[g]), atom_old_to_new,
        bond_old_to_new, group_old_to_new);
    if (!remapped) {
      return std::unexpected(parse_error("query SGroup " + std::to_string(groups[g].id.value) +
                                         " retains a reference to a removed graph row"));
    }
    result.push_back(std::move(*remapped));
  }
  return result;
}

// Replaces the graph with its merged form, or returns an error. For a carbon (0), two hydrogens
// (1, 2) and an oxygen (3), with bonds 0-1, 0-2 and 0-3, atom 0 gets two merges, the atom map is
// {0, none, none, 1} and only the last bond stays, as bond 0.
std::expected<void, SmartsParseError> merge_query_hydrogens(model::QueryGraph& graph) {
  const std::size_t atom_count = graph.atoms.size();
  const QueryAdjacency adjacency = build_query_adjacency(graph);
  std::vector<std::uint8_t> hydrogen(atom_count, 0);
  for (std::size_t a = 0; a < atom_count; ++a) {
    hydrogen[a] = is_hydrogen_atom(graph.atoms[a], adjacency.degree(a)) ? 1 : 0;
  }
  std::vector<std::uint32_t> merges(atom_count, 0);
  std::vector<std::uint8_t> removed(atom_count, 0);
  for (std::size_t a = 0; a < atom_count; ++a) {
    // Removal starts from non-hydrogen atoms, so a hydrogen whose neighbours are all hydrogens
    // stays in the graph.
    if (hydrogen[a] != 0) continue;
    for (const QueryNeighbor& n : adjacency.row(a)) {
      // A hydrogen with a non-zero isotope stays as an atom, since a plain count would lose the
      // isotope. An isotope of 0 is treated like none.
      if (hydrogen[n.atom] == 0 || graph.atoms[n.atom].body.isotope.value_or(0) != 0) continue;
      removed[n.atom] = 1;
      // Counted per neighbour: a hydrogen between two non-hydrogen atoms is removed once but
      // raises the count of both.
      ++merges[a];
    }
  }
  std::vector<OptionalIndex> atom_map(atom_count);
  std::uint64_t next_atom = 0;
  for (std::size_t a = 0; a < atom_count; ++a) {
    if (removed[a] == 0) atom_map[a] = next_atom++;
  }
  std::vector<OptionalIndex> bond_map(graph.bonds.size());
  std::uint64_t next_bond = 0;
  for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
    const model::Bond& bond = graph.bonds[b].bond;
    if (atom_map[bond.begin.index()] && atom_map[bond.end.index()]) bond_map[b] = next_bond++;
  }

  model::QueryGraph merged;
  merged.atoms.reserve(next_atom);
  for (std::size_t a = 0; a < atom_count; ++a) {
    if (!atom_map[a]) continue;
    model::QueryAtom row = graph.atoms[a];
    row.id = model::AtomId(*atom_map[a]);
    row.predicate_origin = model::PredicateOrigin::Explicit;
    // Expresses "at least n hydrogens" by excluding each smaller count. Two merges add Not(count
    // 0) and Not(count 1), which leaves 2 or more; zero merges add nothing.
    for (std::uint32_t k = 0; k < merges[a]; ++k) {
      combine_atom_predicates(
          row.predicate,
          AtomPredicate::negate(AtomPredicate::of(model::HydrogenCountLeaf{static_cast<std::int32_t>(k)})),
          PredicateNode::And);
    }
    if (hydrogen[a] == 0) {
      if (auto ok = merge_recursive_graphs(row.predicate); !ok) return ok;
    }
    if (row.body.template_attachment_order) {
      // The remap works on a model::Atom, so the body is moved into a temporary one and moved back
      // before the result is checked. An error names the atom by its old index.
      model::Atom carrier{row.id, row.atomic_number, std::move(row.body)};
      auto ok = model::remap_template_attachment_order(carrier, atom_map);
      row.body = std::move(carrier.body);
      if (!ok) return std::unexpected(SmartsParseError::TemplateAttachmentRemap{a, ok.error()});
    }
    merged.atoms.push_back(std::move(row));
  }
  merged.bonds.reserve(next_bond);
  for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
    if (!bond_map[b]) continue;
    model::QueryBond row = graph.bonds[b];
    const auto begin = atom_map[row.bond.begin.index()];
    const auto end = atom_map[row.bond.end.index()];
    if (!begin) return std::unexpected(parse_error("retained query bond " + std::to_string(b) + " has removed begin atom"));
    if (!end) return std::unexpected(parse_error("retained query bond " + std::to_string(b) + " has removed end atom"));
    row.bond.id = model::BondId(*bond_map[b]);
    row.bond.begin = model::AtomId(*begin);
    row.bond.end = model::AtomId(*end);
    std::vector<model::AtomId> stereo;
    // Stereo atoms are kept as a pair or not at all: if either was removed or is out of range, the
    // list becomes empty.
    if (row.bond.stereo_atoms.size() == 2) {
      const auto s0 = row.bond.stereo_atoms[0].index() < atom_count ? atom_map[row.bond.stereo_atoms[0].index()] : OptionalIndex{};
      const auto s1 = row.bond.stereo_atoms[1].index() < atom_count ? atom_map[row.bond.stereo_atoms[1].index()] : OptionalIndex{};
      if (s0 && s1) stereo = {model::AtomId(*s0), model::AtomId(*s1)};
    }
    row.bond.stereo_atoms = std::move(stereo);
    row.bond.query.reset();
    row.predicate_origin = model::PredicateOrigin::Explicit;
    merged.bonds.push_back(std::move(row));
  }
  auto groups = remap_query_substance_groups(graph.substance_groups, atom_map, bond_map);
  if (!groups) return std::unexpected(std::move(groups.error()));
  auto stereo_groups = remap_stereo_groups_after_removal(graph.stereo_groups, atom_map, bond_map);
  if (!stereo_groups) return std::unexpected(std::move(stereo_groups.error()));
  merged.stereo_groups = std::move(*stereo_groups);
  // Coordinates are parallel to the atom rows, so those of removed atoms are skipped in the same
  // order. The conformers themselves are all kept, even if their coordinate list is short.
  for (const model::Conformer2D& conformer : graph.conformers.conformers_2d) {
    model::Conformer2D kept{conformer.id, {}, conformer.props};
    for (std::size_t a = 0; a < atom_count && a < conformer.coordinates.size(); ++a) {
      if (atom_map[a]) kept.coordinates.push_back(conformer.coordinates[a]);
    }
    merged.conformers.conformers_2d.push_back(std::move(kept));
  }
  for (const model::Conformer3D& conformer : graph.conformers.conformers_3d) {
    model::Conformer3D kept{conformer.id, {}, conformer.props, conformer.is_3d};
    for (std::size_t a = 0; a < atom_count && a < conformer.coordinates.size(); ++a) {
      if (atom_map[a]) kept.coordinates.push_back(conformer.coordinates[a]);
    }
    merged.conformers.conformers_3d.push_back(std::move(kept));
  }
  merged.conformers.source_coordinate_dim = graph.conformers.source_coordinate_dim;
  merged.props = graph.props;
  if (auto ok = model::validate_query_graph(merged); !ok) {
    return std::unexpected(parse_error(ok.error().message()));
  }
  // Entries not marked 3D count as 2D, so an order of three entries with one 3D mark needs two 2D
  // conformers and one 3D conformer. The order is copied unchanged because merging atoms drops no
  // conformer.
  if (const auto& order = graph.conformers.source_conformer_order) {
    const auto threes = static_cast<std::size_t>(std::count(order->begin(), order->end(), model::kConformerOrder3D));
    const std::size_t twos = order->size() - threes;
    if (twos != merged.conformers.conformers_2d.size() || threes != merged.conformers.conformers_3d.size()) {
      return std::unexpected(parse_error(
          model::QueryGraphError(model::QueryGraphError::CoordinateValidation{
                                     model::CoordinateBlockError::SourceConformerOrder{
                                         twos, threes, merged.conformers.conformers_2d.size(),
                                         merged.conformers.conformers_3d.size()}})
              .message()));
    }
    merged.conformers.source_conformer_order = order;
  }
  // Attached after the atom and bond rows are in place, because the remapped groups refer to the
  // new indices.
  if (auto ok = model::set_substance_groups(merged, std::move(*groups)); !ok) {
    return std::unexpected(parse_error(ok.error().message()));
  }
  // Assigned last, so an error return above never leaves a half-built graph in the caller's
  // variable.
  graph = std::move(merged);
  return {};
}

}  // namespace tarvex::smarts
