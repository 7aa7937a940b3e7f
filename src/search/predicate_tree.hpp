// The walk of a predicate tree shared by the predicate evaluation and the
// compiled bond tests: a node is a leaf test, And (false at the first false
// child, true when empty), Or (true at the first true child, false when
// empty), Xor (true when exactly one child holds; stops at the second) or
// Not (true when empty). Children are evaluated in order.
#pragma once

#include "model/query_predicate.hpp"

namespace tarvex::search {

// 1 when the tree holds, 0 when not, or the first negative answer of
// `leaf_fn` (an error), which ends the walk.
template <class Leaf, class LeafFn>
int tree_holds(const model::PredicateTree<Leaf>& node, LeafFn& leaf_fn) {
  switch (node.node) {
    case model::PredicateNode::Leaf:
      return leaf_fn(node.leaf);
    case model::PredicateNode::And:
      for (const auto& child : node.children) {
        const int r = tree_holds(child, leaf_fn);
        if (r <= 0) return r;
      }
      return 1;
    case model::PredicateNode::Or:
      for (const auto& child : node.children) {
        const int r = tree_holds(child, leaf_fn);
        if (r != 0) return r;
      }
      return 0;
    case model::PredicateNode::Xor: {
      bool seen = false;
      for (const auto& child : node.children) {
        const int r = tree_holds(child, leaf_fn);
        if (r < 0) return r;
        if (r == 1) {
          if (seen) return 0;
          seen = true;
        }
      }
      return seen ? 1 : 0;
    }
    case model::PredicateNode::Not: {
      if (node.children.empty()) return 1;
      const int r = tree_holds(node.children.front(), leaf_fn);
      return r < 0 ? r : 1 - r;
    }
  }
  return 0;
}

}  // namespace tarvex::search
