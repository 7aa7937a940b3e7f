// Compact texts of predicate trees for assertions: leaves in their record
// form, composites as And([...]), Or([...]), Xor([...]) and Not(...).
#pragma once

#include <string>

#include "model/query_predicate.hpp"

namespace tarvex::smarts::testing {

template <class Tree>
std::string tree_text(const Tree& tree) {
  using model::PredicateNode;
  if (tree.node == PredicateNode::Leaf) return model::debug_string(tree.leaf);
  if (tree.node == PredicateNode::Not) return "Not(" + tree_text(tree.children.front()) + ")";
  std::string out = tree.node == PredicateNode::And ? "And([" : tree.node == PredicateNode::Or ? "Or([" : "Xor([";
  for (std::size_t i = 0; i < tree.children.size(); ++i) {
    if (i > 0) out += ", ";
    out += tree_text(tree.children[i]);
  }
  return out + "])";
}

}  // namespace tarvex::smarts::testing
