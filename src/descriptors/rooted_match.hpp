// Tree-shaped SMARTS patterns matched from a given target atom.
//
// A descriptor pattern whose bonds form a tree (rings, stereo and rows
// matched by value excepted) embeds with its first atom on a target atom
// when its other atoms can be placed one by one, outward from the first, on
// distinct neighbours of their parents' images. Recursive leaves ($(...))
// are themselves such patterns, asked about the one atom at hand instead of
// being searched over the whole molecule first. The answers are those of
// the substructure search; a pattern outside this form is not compiled and
// its callers search for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "descriptors/smarts_counts.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"
#include "search/query_screen.hpp"

namespace tarvex::descriptors {

class RootedPattern;

// A query graph whose bonds form a tree: its atoms outward from atom 0,
// breadth first, each after its parent, with the bond that joins the two.
struct QueryTree {
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> parent;
  std::vector<std::uint32_t> parent_bond;
};

// Nothing when the bonds do not join the atoms as one tree (or name atoms
// the graph lacks).
std::optional<QueryTree> query_tree(const model::QueryGraph& graph);

// An atom predicate with its recursive leaves compiled: a subtree without
// recursion is kept whole and evaluated in one call.
struct RootedPredicate {
  model::PredicateNode node = model::PredicateNode::Leaf;
  std::optional<model::AtomPredicate> plain;
  std::shared_ptr<const RootedPattern> recursive;
  std::vector<RootedPredicate> children;
};

class RootedPattern {
 public:
  // Nothing when the graph is not of the supported form.
  static std::optional<RootedPattern> compile(const model::QueryGraph& graph);

  [[nodiscard]] std::size_t atom_count() const { return atoms_.size(); }
  [[nodiscard]] const RootedPredicate& atom(std::size_t index) const { return atoms_[index]; }
  // Whether the element code of a target atom can satisfy pattern atom
  // `index` at all (a quick test before the predicate).
  [[nodiscard]] bool admits(std::size_t index, const model::Atom& target) const {
    return codes_[index].has(search::atom_code(target));
  }
  [[nodiscard]] const model::BondPredicate& bond(std::size_t index) const {
    return bonds_[index];
  }

  // Whether the pattern embeds with its first atom on `root`; nothing when
  // a test cannot be evaluated on this target.
  [[nodiscard]] std::optional<bool> embeds(const model::TopologyBlock& topology,
                                           const MatchSubject& subject, std::uint64_t root) const;

 private:
  std::vector<RootedPredicate> atoms_;
  std::vector<search::ElementCodes> codes_;
  std::vector<model::BondPredicate> bonds_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> parent_bond_;
};

// Whether the atom predicate holds for a target atom.
std::optional<bool> rooted_predicate_holds(const RootedPredicate& predicate,
                                           const model::TopologyBlock& topology,
                                           const MatchSubject& subject, std::uint64_t atom);

}  // namespace tarvex::descriptors
