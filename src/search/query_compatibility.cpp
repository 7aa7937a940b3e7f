/*
 * Decides whether two query predicates can pair by walking both trees together, and offers helpers
 * that work on a single tree or graph. The atom and bond entry points share one recursive template
 * and differ in the leaf comparer they hand it. That comparer answers equal, unequal or not
 * comparable, and the Not parities are applied to its answer only where two leaves meet. The
 * remaining functions stand apart: one rewrites placeholder counts in place, and one classifies a
 * predicate without changing it.
 */
#include "search/query_compatibility.hpp"

#include <optional>
#include <type_traits>
#include <vector>

#include "search/compiled_query.hpp"

namespace tarvex::search {
namespace {

using model::PredicateNode;

// Whether two leaves of one predicate variant are equal, when they are
// comparable: of the same alternative, and that alternative one of
// `Compared`; nothing otherwise.
template <class... Compared, class LeafVariant>
std::optional<bool> compared_leaves(const LeafVariant& q, const LeafVariant& t) {
  // With equal indices, the std::get below cannot throw.
  if (q.index() != t.index()) return std::nullopt;
  return std::visit(
      [&t](const auto& ql) -> std::optional<bool> {
        using L = std::decay_t<decltype(ql)>;
        if constexpr ((std::is_same_v<L, Compared> || ...)) {
          return ql == std::get<L>(t);
        } else {
          // An unlisted kind gives nothing even when both leaves are identical, so such a pair
          // ends up incompatible.
          return std::nullopt;
        }
      },
      q);
}

// The comparison kind of a leaf and whether two leaves of that kind are
// equal; nothing when the pair is not comparable. Aromaticity leaves compare
// only when they agree.
std::optional<bool> comparable_atom_leaves(const model::AtomPredicateLeaf& q,
                                           const model::AtomPredicateLeaf& t) {
  using namespace model;
  if (const auto* qa = std::get_if<AtomIsAromaticLeaf>(&q)) {
    const auto* ta = std::get_if<AtomIsAromaticLeaf>(&t);
    // A mismatch gives nothing instead of false. With false, one Not on either side would turn the
    // mismatch into a match at the parity step; nothing is rejected whatever the parities are.
    if (ta == nullptr || qa->value != ta->value) return std::nullopt;
    return true;
  }
  // This type list alone decides which other kinds can be compared; adding a type here makes its
  // leaves comparable.
  return compared_leaves<AtomicNumberLeaf, AtomTypeLeaf, FormalChargeLeaf,
                         NegativeFormalChargeLeaf, HydrogenCountLeaf, IsUnsaturatedLeaf,
                         HybridizationMatchLeaf, TotalDegreeLeaf, TotalValenceLeaf, InRingLeaf,
                         NumAtomRingsLeaf, AtomInRingOfSizeLeaf, SmallestRingSizeLeaf,
                         MassLeaf>(q, t);
}

std::optional<bool> comparable_bond_leaves(const model::BondPredicateLeaf& q,
                                           const model::BondPredicateLeaf& t) {
  using namespace model;
  return compared_leaves<BondOrderLeaf, BondDirectionLeaf, BondNumRingBondsLeaf,
                         BondInRingOfSizeLeaf, BondMinRingSizeLeaf, BondIsInRingLeaf>(q, t);
}

// Relies on Any being the first alternative of both leaf variants, so reordering either variant
// would change what counts as Any.
template <class Leaf>
bool is_any(const model::PredicateTree<Leaf>& node) {
  return node.node == PredicateNode::Leaf && node.leaf.index() == 0;
}

// Flips `parity` once per Not, so a double Not cancels out; the caller must start it at false. A
// Not without children is returned as it stands and is later rejected as a non-leaf. The result
// refers into the tree passed in.
template <class Leaf>
const model::PredicateTree<Leaf>& strip_nots(const model::PredicateTree<Leaf>& node,
                                             bool& parity) {
  const model::PredicateTree<Leaf>* current = &node;
  while (current->node == PredicateNode::Not && !current->children.empty()) {
    parity = !parity;
    current = &current->children.front();
  }
  return *current;
}

template <class Leaf, class Compare>
bool compatible(const model::PredicateTree<Leaf>& query_in,
                const model::PredicateTree<Leaf>& target_in, const Compare& compare) {
  bool query_parity = false;
  bool target_parity = false;
  const auto& q = strip_nots(query_in, query_parity);
  const auto& t = strip_nots(target_in, target_parity);
  // Tested after the Nots are stripped, so a negated Any is compatible with everything too.
  if (is_any(q) || is_any(t)) return true;
  if (q.node == PredicateNode::And) {
    for (const auto& child : q.children) {
      bool ok = false;
      if (t.node == PredicateNode::And) {
        // Several query children may settle on the same target child; nothing marks a target child
        // as used.
        for (const auto& target_child : t.children) {
          if (compatible(child, target_child, compare)) {
            ok = true;
            break;
          }
        }
      } else {
        // Passes `target_in`, not the stripped `t`, so that the recursive call sees the target's
        // Nots again and counts their parity.
        ok = compatible(child, target_in, compare);
      }
      if (!ok) return false;
    }
    // An And without children arrives here and is compatible, while an Or without children falls
    // through to false.
    return true;
  }
  if (q.node == PredicateNode::Or) {
    for (const auto& child : q.children) {
      if (t.node == PredicateNode::Or) {
        for (const auto& target_child : t.children) {
          if (compatible(child, target_child, compare)) return true;
        }
      } else if (compatible(child, target_in, compare)) {
        return true;
      }
    }
    return false;
  }
  // From here the query side is neither And nor Or, so the target is the side being split. A
  // target And needs all of its children to fit, unlike a query And's child, which needs one child
  // of a target And.
  if (t.node == PredicateNode::And) {
    for (const auto& target_child : t.children) {
      if (!compatible(query_in, target_child, compare)) return false;
    }
    return true;
  }
  if (t.node == PredicateNode::Or) {
    for (const auto& target_child : t.children) {
      if (compatible(query_in, target_child, compare)) return true;
    }
    return false;
  }
  if (q.node == PredicateNode::Xor || t.node == PredicateNode::Xor) return false;
  if (q.node != PredicateNode::Leaf || t.node != PredicateNode::Leaf) return false;
  const std::optional<bool> equal = compare(q.leaf, t.leaf);
  if (!equal) return false;
  // Query Not(AtomicNumber 6) against AtomicNumber 7: equal is false and the parities differ, so
  // false != true gives a match. Against AtomicNumber 6, true != true gives none. With a Not on
  // both sides the parities agree, and equal leaves match again.
  return *equal != (query_parity != target_parity);
}

// Walks the tree with its own stack instead of recursion. The stored child pointers stay valid
// because leaf values change but no child list does.
void resolve_placeholders(model::AtomPredicate& node, std::uint32_t drawn_degree) {
  std::vector<model::AtomPredicate*> pending{&node};
  while (!pending.empty()) {
    model::AtomPredicate* current = pending.back();
    pending.pop_back();
    if (current->node != PredicateNode::Leaf) {
      for (auto& child : current->children) pending.push_back(&child);
      continue;
    }
    if (auto* degree = std::get_if<model::NonHydrogenDegreeLeaf>(&current->leaf)) {
      if (degree->value == kAsDrawnCount) degree->value = drawn_degree;
    } else if (auto* rings = std::get_if<model::RingBondCountLeaf>(&current->leaf)) {
      // The leaf is signed, so the placeholder is compared in its int32 form, -559038737.
      if (rings->value == static_cast<std::int32_t>(kAsDrawnCount)) rings->value = 0;
    }
  }
}

}  // namespace

bool atom_predicates_compatible(const model::AtomPredicate& query,
                                const model::AtomPredicate& target) {
  return compatible(query, target, comparable_atom_leaves);
}

bool bond_predicates_compatible(const model::BondPredicate& query,
                                const model::BondPredicate& target) {
  return compatible(query, target, comparable_bond_leaves);
}

bool atom_leaves_equal(const model::AtomPredicateLeaf& a, const model::AtomPredicateLeaf& b) {
  return a == b;
}

void resolve_drawn_count_placeholders(model::QueryGraph& graph) {
  if (graph.atoms.empty()) return;
  // Built once for the whole graph; the loop below changes predicates and their origin, not bonds,
  // so the rows stay right.
  const model::Adjacency rows = query_neighbor_rows(graph);
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    std::uint32_t drawn = 0;
    for (const auto& entry : model::adjacency_neighbors(rows, i)) {
      const model::QueryAtom& neighbor = graph.atoms[entry.neighbor.index()];
      const auto& isotope = neighbor.body.isotope;
      // Hydrogen counts only with an isotope above 1. An atom drawn with an oxygen, a plain
      // hydrogen and a hydrogen of isotope 2 gets 2.
      if (neighbor.atomic_number != 1 || (isotope && *isotope > 1)) ++drawn;
    }
    model::QueryAtom& atom = graph.atoms[i];
    atom.predicate_origin = model::PredicateOrigin::Explicit;
    resolve_placeholders(atom.predicate, drawn);
  }
}

// `has_element` is only ever set to true, so the caller must clear it first. The walk stops at the
// first complex part: for an And of an element list followed by an AtomicNumber leaf it returns
// true with `has_element` untouched.
bool atom_predicate_is_complex(const model::AtomPredicate& predicate, bool& has_element) {
  switch (predicate.node) {
    case PredicateNode::Or:
    case PredicateNode::Xor:
    case PredicateNode::Not:
      return true;
    case PredicateNode::And:
      for (const auto& child : predicate.children) {
        if (atom_predicate_is_complex(child, has_element)) return true;
      }
      return false;
    case PredicateNode::Leaf:
      break;
  }
  const auto& leaf = predicate.leaf;
  if (std::holds_alternative<model::AtomicNumberInLeaf>(leaf) ||
      std::holds_alternative<model::AtomicNumberNotInLeaf>(leaf)) {
    return true;
  }
  if (std::holds_alternative<model::AtomicNumberLeaf>(leaf) ||
      std::holds_alternative<model::AtomTypeLeaf>(leaf)) {
    has_element = true;
  }
  return false;
}

}  // namespace tarvex::search
