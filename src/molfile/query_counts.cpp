/*
 * Two separate stages work on the atoms' query counts. apply_atom_query_counts walks the topology
 * atoms in order and turns their stored counts into degree tests on the query rows and into
 * hydrogen counts on the atoms; it stops at the first failure, with earlier atoms already changed.
 * resolve_as_drawn_counts later works on a finished query graph: it derives neighbour and
 * ring-bond counts from the bonds once, then fills them into the predicate trees. Query rows and
 * topology atoms are matched by index, so both must have the same order. read_attach_point_values
 * changes nothing and only reports values.
 */
#include "molfile/query_counts.hpp"

#include <limits>
#include <string>
#include <utility>

#include "core/elements/valence.hpp"
#include "core/values/property_i32.hpp"
#include "molfile/atom_queries.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileFinalizeError;
using errors::MolfilePostprocessCause;

// The property read as a signed integer, with the failures of this step.
std::expected<std::optional<std::int32_t>, MolfileFinalizeError> read_count_property(
    const model::Atom& atom, std::string_view key) {
  // A missing property is a success without a value, so the caller can tell it from a stored 0 and
  // from a failed read.
  const model::PropertyValue* value = atom.body.props.get(key);
  if (value == nullptr) return std::nullopt;
  auto read = core::property_value_as_i32(*value);
  if (read) return *read;
  const errors::PropertyI32ReadError& error = read.error();
  if (const auto* overflow = error.get_if<errors::PropertyI32ReadError::UnsignedOverflow>()) {
    return std::unexpected(
        MolfileFinalizeError::UnsignedPropertyOverflow{atom.id.value, std::string(key),
                                                       overflow->value});
  }
  if (const auto* kind = error.get_if<errors::PropertyI32ReadError::InvalidKind>()) {
    return std::unexpected(
        MolfileFinalizeError::InvalidPropertyKind{atom.id.value, std::string(key), kind->kind});
  }
  // Failures other than the two above are wrapped as they are. The move comes last because `error`
  // still refers to the same object.
  return std::unexpected(
      MolfileFinalizeError::Processing{MolfilePostprocessCause::PropertyInt{std::move(read.error())}});
}

// Starts from EmptyKey and replaces it only for ComputedListKind, so any other store error is
// reported as EmptyKey.
MolfileFinalizeError count_atom_property_failure(model::PropertyStoreError error) {
  model::AtomPropertyError converted = model::AtomPropertyError::EmptyKey{};
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    converted = model::AtomPropertyError::ComputedListKind{kind->source};
  }
  return MolfileFinalizeError::Processing{MolfilePostprocessCause::AtomProperty{converted}};
}

std::expected<void, MolfileFinalizeError> apply_substitution_count(
    model::TopologyBlock& topology, std::vector<model::QueryAtom>* query_rows, std::size_t index,
    std::int32_t value) {
  // A 0 returns before the row check, so a concrete molecule without query rows may carry it
  // without failing.
  if (value == 0) return {};
  if (query_rows == nullptr || index >= query_rows->size()) {
    return std::unexpected(
        MolfileFinalizeError::Representation{"molSubstCount requires query record promotion"});
  }
  model::AtomPredicate leaf;
  if (value == -2) {
    // The value -2 takes the degree from the adjacency as it is now: an atom with three neighbours
    // gets the same leaf as a stored 3. The adjacency must therefore match the bonds when this
    // runs.
    const std::size_t degree = model::adjacency_neighbors(topology.adjacency, index).size();
    if (degree > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(
          MolfileFinalizeError::Representation{"molSubstCount query target outside i32"});
    }
    leaf = model::AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(static_cast<std::int32_t>(degree))});
  } else if (value == -1) {
    leaf = model::AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(0)});
  } else if (value <= 5) {
    leaf = model::AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(value)});
  } else if (value <= 255) {
    // This bound goes through an 8-bit value, which is why 256 and above are refused below instead
    // of being cut down.
    leaf = model::AtomPredicate::of(
        model::ExplicitDegreeLessEqualLeaf{static_cast<decltype(model::ExplicitDegreeLessEqualLeaf::value)>(static_cast<std::uint8_t>(value))});
  } else {
    return std::unexpected(
        MolfileFinalizeError::Representation{"molSubstCount range target outside u8"});
  }
  model::QueryAtom& row = (*query_rows)[index];
  // The new test is joined to the predicate the row already has, so an element or charge test on
  // the atom stays in force.
  row.predicate = and_atom_predicates(std::move(row.predicate), std::move(leaf));
  // restore_query_atom_rows regenerates predicates whose origin is CarrierDerived. Without this
  // mark the degree test would be lost there.
  row.predicate_origin = model::PredicateOrigin::Explicit;
  // The atom and its query row have separate property stores, and restore_query_atom_rows replaces
  // the row's body with that of the finished atom. The marker is therefore written to both.
  for (model::PropertyStore* store : {&topology.atoms[index].body.props, &row.body.props}) {
    if (auto stored = store->insert("_MolFileAtomQuery", model::property_value_from_str("1"));
        !stored) {
      return std::unexpected(count_atom_property_failure(std::move(stored.error())));
    }
  }
  return {};
}

// The hydrogen count is the stated valence minus the explicit valence: a stated 4 on an atom with
// explicit valence 1 gives 3 hydrogens. The values -1 and 15, and a stated valence below the
// explicit one, give 0. A stored 0 or a `_ZBO_H` property leaves the atom as it was.
std::expected<void, MolfileFinalizeError> apply_total_valence(model::TopologyBlock& topology,
                                                              std::size_t index,
                                                              std::int32_t value) {
  model::Atom& atom = topology.atoms[index];
  if (value == 0 || atom.body.props.contains("_ZBO_H")) return {};
  auto valence = core::calc_explicit_valence(topology.atoms, topology.bonds, topology.adjacency,
                                             atom.id, false, false);
  if (!valence) {
    return std::unexpected(MolfileFinalizeError::Processing{
        MolfilePostprocessCause::Valence{std::move(valence.error())}});
  }
  // Kept in 64 bits until the range check. A stated 300 with explicit valence 2 gives 298, which
  // fails here; cast directly to the 8-bit field it would become 42.
  std::int64_t hydrogens = 0;
  if (value != -1 && value != 15 && value >= *valence) {
    hydrogens = static_cast<std::int64_t>(value) - *valence;
    if (hydrogens > 255) {
      return std::unexpected(
          MolfileFinalizeError::Representation{"molTotValence H count outside u8"});
    }
  }
  // Both fields are written even when the count is 0, so an earlier explicit hydrogen count does
  // not survive.
  atom.body.no_implicit = true;
  atom.body.explicit_hydrogens = static_cast<std::uint8_t>(hydrogens);
  return {};
}

// Whether each bond lies on a cycle of the graph: a bond is a ring bond
// unless it is a bridge. Iterative lowlink search over edge ids, so parallel
// bonds and deep chains are handled without recursion.
std::vector<bool> ring_bond_flags(std::size_t atom_count, const std::vector<model::QueryBond>& bonds) {
  // For each atom, the neighbour and the index of the bond that leads to it. The bond index lets
  // the search tell parallel bonds apart.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> neighbours(atom_count);
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    const std::size_t u = bonds[b].bond.begin.index();
    const std::size_t v = bonds[b].bond.end.index();
    if (u >= atom_count || v >= atom_count || u == v) continue;
    neighbours[u].emplace_back(v, b);
    neighbours[v].emplace_back(u, b);
  }
  std::vector<bool> ring(bonds.size(), false);
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& bond = bonds[b].bond;
    // A bond from an atom to itself is a cycle of its own. The search never sees it, so its flag
    // is set here.
    if (bond.begin == bond.end) ring[b] = true;
  }
  // Marks an atom not yet visited, and also stands for the missing parent bond of a root, since no
  // bond has this index.
  constexpr std::size_t kUnseen = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> order(atom_count, kUnseen);
  std::vector<std::size_t> low(atom_count, 0);
  std::vector<bool> bridge(bonds.size(), false);
  std::size_t counter = 0;
  // One level of the walk. `next` remembers how far the neighbour list has been read, so the walk
  // resumes there after a child is finished.
  struct Frame {
    std::size_t atom;
    std::size_t parent_bond;
    std::size_t next;
  };
  std::vector<Frame> stack;
  for (std::size_t root = 0; root < atom_count; ++root) {
    if (order[root] != kUnseen) continue;
    order[root] = low[root] = counter++;
    stack.push_back({root, kUnseen, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next < neighbours[frame.atom].size()) {
        const auto [to, bond] = neighbours[frame.atom][frame.next++];
        // Skips the bond walked down, not the parent atom. With two bonds between the same atoms
        // the second one still leads back, so neither becomes a bridge.
        if (bond == frame.parent_bond) continue;
        if (order[to] == kUnseen) {
          order[to] = low[to] = counter++;
          // The push may move the stack's storage, so `frame` must not be used after it; the next
          // round fetches it again.
          stack.push_back({to, bond, 0});
        } else {
          low[frame.atom] = std::min(low[frame.atom], order[to]);
        }
        continue;
      }
      // Copied because pop_back destroys the element that `frame` refers to.
      const Frame done = frame;
      stack.pop_back();
      if (!stack.empty()) {
        Frame& parent = stack.back();
        low[parent.atom] = std::min(low[parent.atom], low[done.atom]);
        // The bond is a bridge when nothing below it reaches the parent or an earlier atom. In a
        // triangle 0-1-2 with atom 3 attached to 2, low[3] is 3 and order[2] is 2, so bond 2-3 is
        // a bridge; low[2] is 0 and order[1] is 1, so bond 1-2 is not.
        if (low[done.atom] > order[parent.atom]) bridge[done.parent_bond] = true;
      }
    }
  }
  // Self-bonds and bonds with an end outside the atoms took no part in the search and keep the
  // flags they had before it.
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& bond = bonds[b].bond;
    if (bond.begin != bond.end && bond.begin.index() < atom_count && bond.end.index() < atom_count) {
      ring[b] = !bridge[b];
    }
  }
  return ring;
}

// Walks the tree iteratively (predicates can be nested deeply by a file).
void resolve_predicate(model::AtomPredicate& root, std::uint32_t heavy_degree,
                       std::uint32_t ring_bonds) {
  // The pointers into the children stay valid because only leaf values are rewritten and no node
  // is added or removed. The order of visits does not matter.
  std::vector<model::AtomPredicate*> pending{&root};
  while (!pending.empty()) {
    model::AtomPredicate* node = pending.back();
    pending.pop_back();
    if (node->node != model::PredicateNode::Leaf) {
      for (auto& child : node->children) pending.push_back(&child);
      continue;
    }
    if (auto* degree = std::get_if<model::NonHydrogenDegreeLeaf>(&node->leaf)) {
      // As a signed number the placeholder is negative; the cast restores 0xDEADBEEF for the
      // comparison with this unsigned count. Values other than the placeholder are kept.
      if (degree->value == static_cast<std::uint32_t>(kAsDrawnCount)) degree->value = heavy_degree;
    } else if (auto* count = std::get_if<model::RingBondCountLeaf>(&node->leaf)) {
      if (count->value == kAsDrawnCount) count->value = static_cast<std::int32_t>(ring_bonds);
    }
  }
}

}  // namespace

std::expected<void, MolfileFinalizeError> apply_atom_query_counts(
    model::TopologyBlock& topology, std::vector<model::QueryAtom>* query_rows) {
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    // Most atoms carry no properties: nothing to read or remove.
    if (topology.atoms[i].body.props.empty()) continue;
    // Unlike `molTotValence`, this property stays on the atom, so a second run over the same atoms
    // would process it again.
    auto substitution = read_count_property(topology.atoms[i], "molSubstCount");
    if (!substitution) return std::unexpected(std::move(substitution.error()));
    if (*substitution) {
      if (auto applied = apply_substitution_count(topology, query_rows, i, **substitution);
          !applied) {
        return applied;
      }
    }
    auto total = read_count_property(topology.atoms[i], "molTotValence");
    if (!total) return std::unexpected(std::move(total.error()));
    if (*total) {
      if (auto applied = apply_total_valence(topology, i, **total); !applied) return applied;
    }
    // Reached also when apply_total_valence left the atom alone, so a stored 0 is removed as well.
    if (auto removed = model::remove_computed_property(topology.atoms[i].body.props, "molTotValence");
        !removed) {
      return std::unexpected(count_atom_property_failure(std::move(removed.error())));
    }
  }
  return {};
}

std::expected<std::vector<std::optional<std::int32_t>>, MolfileFinalizeError>
read_attach_point_values(std::span<const model::Atom> atoms) {
  // Atoms without the property get an empty entry, which keeps entry i in step with atom i.
  std::vector<std::optional<std::int32_t>> values;
  values.reserve(atoms.size());
  for (const model::Atom& atom : atoms) {
    const model::PropertyValue* value = atom.body.props.get("molAttachPoint");
    if (value == nullptr) {
      values.emplace_back();
      continue;
    }
    // Unsigned values are handled first so that one above 2147483647 is reported as an overflow
    // with its number, not as an unreadable attachment value.
    if (const auto* number = value->if_uint()) {
      if (*number > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::unexpected(MolfileFinalizeError::UnsignedPropertyOverflow{
            atom.id.value, "molAttachPoint", *number});
      }
      values.emplace_back(static_cast<std::int32_t>(*number));
      continue;
    }
    auto read = core::property_value_as_i32(*value);
    if (!read) {
      // The error shows what was stored: the text itself for a string, otherwise the name of the
      // value's kind in angle brackets.
      std::string text;
      if (const auto* stored = value->if_string()) {
        text = stored->str();
      } else {
        text = "<" + std::string(model::name(value->kind())) + ">";
      }
      return std::unexpected(MolfileFinalizeError::AttachmentValue{atom.id.value, std::move(text)});
    }
    values.emplace_back(*read);
  }
  return values;
}

void resolve_as_drawn_counts(model::QueryGraph& graph) {
  const std::size_t atom_count = graph.atoms.size();
  std::vector<std::uint32_t> heavy_degree(atom_count, 0);
  std::vector<std::uint32_t> ring_bonds(atom_count, 0);
  const std::vector<bool> ring = ring_bond_flags(atom_count, graph.bonds);
  // Hydrogen with no isotope or an isotope of at most 1 is left out, while deuterium, with isotope
  // 2, counts as a neighbour.
  const auto counts_as_neighbour = [&](std::size_t atom) {
    const model::QueryAtom& row = graph.atoms[atom];
    const bool plain_hydrogen =
        row.atomic_number == 1 && (!row.body.isotope || *row.body.isotope <= 1);
    return !plain_hydrogen;
  };
  for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
    const std::size_t u = graph.bonds[b].bond.begin.index();
    const std::size_t v = graph.bonds[b].bond.end.index();
    if (u >= atom_count || v >= atom_count) continue;
    // Each end is judged by the atom at the other end. In a C-H bond the hydrogen's count rises
    // and the carbon's does not.
    if (counts_as_neighbour(v)) ++heavy_degree[u];
    if (counts_as_neighbour(u)) ++heavy_degree[v];
    // A self-bond has its ring flag set but adds nothing to the ring-bond count.
    if (ring[b] && u != v) {
      ++ring_bonds[u];
      ++ring_bonds[v];
    }
  }
  for (std::size_t i = 0; i < atom_count; ++i) {
    resolve_predicate(graph.atoms[i].predicate, heavy_degree[i], ring_bonds[i]);
    // From here on restore_query_atom_rows keeps these predicates unchanged, including those that
    // held no placeholder.
    graph.atoms[i].predicate_origin = model::PredicateOrigin::Explicit;
  }
}

}  // namespace tarvex::molfile
