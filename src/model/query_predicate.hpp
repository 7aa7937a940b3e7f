// Predicate trees of query atoms and query bonds.
//
// A predicate is a leaf test or a boolean combination: And, Or and Xor over a
// list of children, Not over exactly one. Trees are values: copying one copies
// every node. The model reads only the bond leaves that fix a bond order;
// every other leaf is the business of the query language that built it.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "model/enums.hpp"

namespace tarvex::model {

// Where the predicate of a query row came from.
enum class PredicateOrigin : std::uint8_t {
  Explicit = 0,        // written as a query
  CarrierDerived = 1,  // derived from the plain atom or bond the row carries
};

enum class PredicateNode : std::uint8_t { Leaf, And, Or, Xor, Not };

template <class Leaf>
struct PredicateTree {
  PredicateNode node = PredicateNode::Leaf;
  Leaf leaf{};                          // the test of a Leaf node
  std::vector<PredicateTree> children;  // And/Or/Xor: the members; Not: exactly one

  static PredicateTree of(Leaf test) {
    return PredicateTree{PredicateNode::Leaf, std::move(test), {}};
  }
  static PredicateTree combine(PredicateNode node, std::vector<PredicateTree> members) {
    return PredicateTree{node, Leaf{}, std::move(members)};
  }
  static PredicateTree negate(PredicateTree child) {
    std::vector<PredicateTree> members;
    members.push_back(std::move(child));
    return PredicateTree{PredicateNode::Not, Leaf{}, std::move(members)};
  }

  friend bool operator==(const PredicateTree&, const PredicateTree&) = default;
};

// Atom leaves.
struct AtomAnyLeaf {
  friend bool operator==(const AtomAnyLeaf&, const AtomAnyLeaf&) = default;
};
struct AtomicNumberLeaf {
  std::uint8_t atomic_number = 0;
  friend bool operator==(const AtomicNumberLeaf&, const AtomicNumberLeaf&) = default;
};
using AtomPredicateLeaf = std::variant<AtomAnyLeaf, AtomicNumberLeaf>;
using AtomPredicate = PredicateTree<AtomPredicateLeaf>;

// Bond leaves.
struct BondAnyLeaf {
  friend bool operator==(const BondAnyLeaf&, const BondAnyLeaf&) = default;
};
// The bond has this order.
struct BondOrderLeaf {
  BondOrder order = BondOrder::Unspecified;
  friend bool operator==(const BondOrderLeaf&, const BondOrderLeaf&) = default;
};
// The bond's order is one of these.
struct BondOrderInLeaf {
  std::vector<BondOrder> orders;
  friend bool operator==(const BondOrderInLeaf&, const BondOrderInLeaf&) = default;
};
using BondPredicateLeaf = std::variant<BondAnyLeaf, BondOrderLeaf, BondOrderInLeaf>;
using BondPredicate = PredicateTree<BondPredicateLeaf>;

// The query a bond row carries when it came from a query.
struct BondQuery {
  BondPredicate predicate;
  friend bool operator==(const BondQuery&, const BondQuery&) = default;
};

}  // namespace tarvex::model
