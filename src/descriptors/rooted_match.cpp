/*
 * Compiles tree-shaped query graphs and tests by backtracking whether one embeds from a fixed
 * target atom. RootedPattern::compile turns the atom predicates into RootedPredicate trees and
 * stores the breadth-first order that query_tree builds; embeds then checks the root and lets
 * place extend the image atom by atom along that order. A recursive leaf holds its own compiled
 * pattern, so rooted_predicate_holds and embeds call each other as deep as the nesting goes. An
 * empty result from compile means an unsupported form, while one from matching means that a test
 * could not be evaluated.
 */
#include "descriptors/rooted_match.hpp"

#include <array>
#include <span>

#include "search/predicates.hpp"
#include "search/query_screen.hpp"

namespace tarvex::descriptors {
namespace {

bool has_recursion(const model::AtomPredicate& predicate) {
  if (predicate.node == model::PredicateNode::Leaf) {
    return std::holds_alternative<model::RecursiveSmartsLeaf>(predicate.leaf);
  }
  for (const auto& child : predicate.children) {
    if (has_recursion(child)) return true;
  }
  return false;
}

std::optional<RootedPredicate> compile_predicate(const model::AtomPredicate& predicate) {
  RootedPredicate out;
  out.node = predicate.node;
  // A subtree without recursion becomes one Leaf with plain set, whatever its node was; a
  // recursive leaf has recursive set instead. In an And of an element test and a $(...) leaf, the
  // node stays And with one child of each kind.
  if (!has_recursion(predicate)) {
    out.node = model::PredicateNode::Leaf;
    out.plain = predicate;
    return out;
  }
  if (predicate.node == model::PredicateNode::Leaf) {
    const auto& leaf = std::get<model::RecursiveSmartsLeaf>(predicate.leaf);
    const auto& graph = leaf.query().query_graph;
    if (!graph) return std::nullopt;
    auto inner = RootedPattern::compile(*graph);
    if (!inner) return std::nullopt;
    out.recursive = std::make_shared<const RootedPattern>(std::move(*inner));
    return out;
  }
  for (const auto& child : predicate.children) {
    auto compiled = compile_predicate(child);
    if (!compiled) return std::nullopt;
    out.children.push_back(std::move(*compiled));
  }
  return out;
}

// Places the atoms from `step` on; `image` holds the targets of the atoms
// placed so far (by pattern atom index).
std::optional<bool> place(const RootedPattern& pattern, const std::vector<std::uint32_t>& order,
                          const std::vector<std::uint32_t>& parent,
                          const std::vector<std::uint32_t>& parent_bond,
                          const model::TopologyBlock& topology, const MatchSubject& subject,
                          std::size_t step, std::span<std::uint64_t> image) {
  if (step == order.size()) return true;
  const std::uint32_t q = order[step];
  // Breadth-first order has placed the parent already, so the candidates are the neighbours of its
  // image and a single bond has to be tested.
  for (const model::AdjacencyEntry& entry :
       model::adjacency_neighbors(topology.adjacency, image[parent[q]])) {
    const std::uint64_t t = entry.neighbor.value;
    if (t >= topology.atoms.size() || entry.bond.value >= topology.bonds.size()) continue;
    bool used = false;
    // Keeps the images distinct; image holds valid targets just for order[0] to order[step - 1].
    // C-O-C rooted on the carbon of methanol fails here, as the oxygen leads back to the same
    // carbon.
    for (std::size_t k = 0; k < step && !used; ++k) used = image[order[k]] == t;
    if (used) continue;
    if (!pattern.admits(q, topology.atoms[t])) continue;
    auto bond_ok = search::evaluate_bond_predicate(pattern.bond(parent_bond[q]),
                                                   topology.bonds[entry.bond.value],
                                                   subject.prepared);
    if (!bond_ok) return std::nullopt;
    if (!*bond_ok) continue;
    auto atom_ok = rooted_predicate_holds(pattern.atom(q), topology, subject, t);
    if (!atom_ok) return std::nullopt;
    if (!*atom_ok) continue;
    // Needs no undo after a failed branch: a later candidate overwrites it before a deeper step
    // reads it.
    image[q] = t;
    const std::optional<bool> rest =
        place(pattern, order, parent, parent_bond, topology, subject, step + 1, image);
    // A definite false alone moves on to the next neighbour; success and an undecided test both
    // end the search.
    if (!rest || *rest) return rest;
  }
  return false;
}

}  // namespace

std::optional<QueryTree> query_tree(const model::QueryGraph& graph) {
  const std::size_t n = graph.atoms.size();
  // A three-membered ring has 3 bonds for 3 atoms and is refused here.
  if (n == 0 || graph.bonds.size() + 1 != n) return std::nullopt;
  for (const auto& bond : graph.bonds) {
    if (bond.bond.begin.value >= n || bond.bond.end.value >= n) return std::nullopt;
  }
  QueryTree tree;
  tree.parent.assign(n, 0);
  tree.parent_bond.assign(n, 0);
  std::vector<bool> placed(n, false);
  tree.order.push_back(0);
  placed[0] = true;
  // order doubles as the queue and grows inside the loop, hence the index instead of an iterator.
  // Bonds 0-1, 1-2 and 0-3 give the order 0, 1, 3, 2, with atom 1 as parent of atom 2.
  for (std::size_t next = 0; next < tree.order.size(); ++next) {
    const std::uint32_t atom = tree.order[next];
    for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
      const auto& bond = graph.bonds[b].bond;
      std::uint64_t other = 0;
      if (bond.begin.value == atom) {
        other = bond.end.value;
      } else if (bond.end.value == atom) {
        other = bond.begin.value;
      } else {
        continue;
      }
      if (placed[other]) continue;
      placed[other] = true;
      tree.parent[other] = atom;
      tree.parent_bond[other] = static_cast<std::uint32_t>(b);
      tree.order.push_back(static_cast<std::uint32_t>(other));
    }
  }
  // Catches what the bond count lets through: a triangle plus a lone atom has 4 atoms and 3 bonds,
  // yet just 3 atoms are reached.
  if (tree.order.size() != n) return std::nullopt;
  return tree;
}

std::optional<RootedPattern> RootedPattern::compile(const model::QueryGraph& graph) {
  const std::size_t n = graph.atoms.size();
  // Embedding starts at atom 0 and tests no stereo, so graphs that ask for more are left to the
  // search.
  if (n == 0 || graph.bonds.size() + 1 != n || !graph.stereo_groups.empty() ||
      graph.props.contains("_queryRootAtom")) {
    return std::nullopt;
  }
  RootedPattern pattern;
  for (const auto& atom : graph.atoms) {
    if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived) return std::nullopt;
    if (atom.body.chiral_tag != model::ChiralTag::Unspecified) return std::nullopt;
    auto compiled = compile_predicate(atom.predicate);
    if (!compiled) return std::nullopt;
    pattern.atoms_.push_back(std::move(*compiled));
  }
  for (const auto& bond : graph.bonds) {
    if (bond.predicate_origin == model::PredicateOrigin::CarrierDerived) return std::nullopt;
    if (bond.bond.begin.value >= n || bond.bond.end.value >= n) return std::nullopt;
    if (bond.bond.stereo != model::BondStereo::None) return std::nullopt;
    pattern.bonds_.push_back(bond.predicate);
  }
  auto tree = query_tree(graph);
  if (!tree) return std::nullopt;
  pattern.order_ = std::move(tree->order);
  pattern.parent_ = std::move(tree->parent);
  pattern.parent_bond_ = std::move(tree->parent_bond);
  pattern.codes_ = search::query_atom_codes(graph);
  // admits indexes codes_ by pattern atom, so one entry per atom is required.
  if (pattern.codes_.size() != n) return std::nullopt;
  return pattern;
}

std::optional<bool> RootedPattern::embeds(const model::TopologyBlock& topology,
                                          const MatchSubject& subject, std::uint64_t root) const {
  // root is used as an index unchecked and has to be a valid atom.
  if (!admits(0, topology.atoms[root])) return false;
  auto root_ok = rooted_predicate_holds(atoms_[0], topology, subject, root);
  if (!root_ok || !*root_ok) return root_ok;
  if (order_.size() == 1) return true;
  // Descriptor patterns are small: their images fit on the stack.
  constexpr std::size_t kSmall = 16;
  // Each call has its own image, so a recursive leaf may reuse atoms that the outer pattern
  // already holds.
  std::array<std::uint64_t, kSmall> small{};
  std::vector<std::uint64_t> large;
  std::span<std::uint64_t> image(small.data(), order_.size());
  if (order_.size() > kSmall) {
    large.assign(order_.size(), 0);
    image = large;
  }
  image[0] = root;
  return place(*this, order_, parent_, parent_bond_, topology, subject, 1, image);
}

std::optional<bool> rooted_predicate_holds(const RootedPredicate& predicate,
                                           const model::TopologyBlock& topology,
                                           const MatchSubject& subject, std::uint64_t atom) {
  switch (predicate.node) {
    case model::PredicateNode::Leaf: {
      if (predicate.recursive) return predicate.recursive->embeds(topology, subject, atom);
      auto holds = search::evaluate_atom_predicate(*predicate.plain, topology.atoms[atom],
                                                   subject.target, false, nullptr,
                                                   subject.prepared);
      if (!holds) return std::nullopt;
      return *holds;
    }
    case model::PredicateNode::And:
      for (const auto& child : predicate.children) {
        auto holds = rooted_predicate_holds(child, topology, subject, atom);
        // Children are tried in order: a false one decides before a later one that could not be
        // evaluated is asked.
        if (!holds || !*holds) return holds;
      }
      return true;
    case model::PredicateNode::Or:
      for (const auto& child : predicate.children) {
        auto holds = rooted_predicate_holds(child, topology, subject, atom);
        if (!holds || *holds) return holds;
      }
      return false;
    // True when exactly one child holds, which differs from parity: three true children give
    // false.
    case model::PredicateNode::Xor: {
      int count = 0;
      for (const auto& child : predicate.children) {
        auto holds = rooted_predicate_holds(child, topology, subject, atom);
        if (!holds) return std::nullopt;
        if (*holds && ++count > 1) return false;
      }
      return count == 1;
    }
    case model::PredicateNode::Not: {
      if (predicate.children.size() != 1) return std::nullopt;
      auto holds = rooted_predicate_holds(predicate.children.front(), topology, subject, atom);
      if (!holds) return std::nullopt;
      return !*holds;
    }
  }
  return std::nullopt;
}

}  // namespace tarvex::descriptors
