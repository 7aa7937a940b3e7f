// Predicate trees of query atoms and query bonds.
//
// A predicate is a leaf test or a boolean combination: And, Or and Xor over a
// list of children, Not over exactly one. Trees are values: copying one copies
// every node. The model reads only the bond leaves that fix a bond order;
// every other leaf is the business of the query language that built it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

struct QueryGraph;

// Atom leaves. Counts compared with "LessEqual" hold when the stored value is
// at most the atom's count ("at least value").
struct AtomAnyLeaf {
  friend bool operator==(const AtomAnyLeaf&, const AtomAnyLeaf&) = default;
};
struct AtomicNumberLeaf {
  std::uint8_t atomic_number = 0;
  friend bool operator==(const AtomicNumberLeaf&, const AtomicNumberLeaf&) = default;
};
// The atom is one of these elements (an atom list).
struct AtomicNumberInLeaf {
  std::vector<std::uint8_t> atomic_numbers;
  friend bool operator==(const AtomicNumberInLeaf&, const AtomicNumberInLeaf&) = default;
};
// The atom is none of these elements (a negated atom list).
struct AtomicNumberNotInLeaf {
  std::vector<std::uint8_t> atomic_numbers;
  friend bool operator==(const AtomicNumberNotInLeaf&, const AtomicNumberNotInLeaf&) = default;
};
struct FormalChargeLeaf {
  std::int32_t charge = 0;
  friend bool operator==(const FormalChargeLeaf&, const FormalChargeLeaf&) = default;
};
struct NumRadicalElectronsLeaf {
  std::uint32_t count = 0;
  friend bool operator==(const NumRadicalElectronsLeaf&, const NumRadicalElectronsLeaf&) = default;
};
struct IsotopeLeaf {
  std::uint32_t mass_number = 0;
  friend bool operator==(const IsotopeLeaf&, const IsotopeLeaf&) = default;
};
struct ImplicitHydrogenCountLeaf {
  std::uint32_t count = 0;
  friend bool operator==(const ImplicitHydrogenCountLeaf&,
                         const ImplicitHydrogenCountLeaf&) = default;
};
struct ImplicitHydrogenCountLessEqualLeaf {
  std::uint32_t count = 0;
  friend bool operator==(const ImplicitHydrogenCountLessEqualLeaf&,
                         const ImplicitHydrogenCountLessEqualLeaf&) = default;
};
struct ExplicitDegreeLeaf {
  std::int32_t degree = 0;
  friend bool operator==(const ExplicitDegreeLeaf&, const ExplicitDegreeLeaf&) = default;
};
struct ExplicitDegreeLessEqualLeaf {
  std::uint8_t degree = 0;
  friend bool operator==(const ExplicitDegreeLessEqualLeaf&,
                         const ExplicitDegreeLessEqualLeaf&) = default;
};
// Neighbours other than plain hydrogen.
struct NonHydrogenDegreeLeaf {
  std::uint32_t degree = 0;
  friend bool operator==(const NonHydrogenDegreeLeaf&, const NonHydrogenDegreeLeaf&) = default;
};
// Ring bonds at the atom.
struct RingBondCountLeaf {
  std::uint32_t count = 0;
  friend bool operator==(const RingBondCountLeaf&, const RingBondCountLeaf&) = default;
};
struct RingBondCountLessEqualLeaf {
  std::uint32_t count = 0;
  friend bool operator==(const RingBondCountLessEqualLeaf&,
                         const RingBondCountLessEqualLeaf&) = default;
};
// The atom has a multiple or aromatic bond.
struct IsUnsaturatedLeaf {
  friend bool operator==(const IsUnsaturatedLeaf&, const IsUnsaturatedLeaf&) = default;
};
// The atom matches the first atom of a SMARTS pattern. Two leaves are equal
// when their texts are: the graph is parsed from the text.
struct RecursiveSmartsLeaf {
  std::string text;
  std::shared_ptr<const QueryGraph> query;
  friend bool operator==(const RecursiveSmartsLeaf& a, const RecursiveSmartsLeaf& b) {
    return a.text == b.text;
  }
};
using AtomPredicateLeaf =
    std::variant<AtomAnyLeaf, AtomicNumberLeaf, AtomicNumberInLeaf, AtomicNumberNotInLeaf,
                 FormalChargeLeaf, NumRadicalElectronsLeaf, IsotopeLeaf, ImplicitHydrogenCountLeaf,
                 ImplicitHydrogenCountLessEqualLeaf, ExplicitDegreeLeaf,
                 ExplicitDegreeLessEqualLeaf, NonHydrogenDegreeLeaf, RingBondCountLeaf,
                 RingBondCountLessEqualLeaf, IsUnsaturatedLeaf, RecursiveSmartsLeaf>;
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
// The bond lies in a ring (`in_ring`) or outside every ring.
struct BondIsInRingLeaf {
  bool in_ring = true;
  friend bool operator==(const BondIsInRingLeaf&, const BondIsInRingLeaf&) = default;
};
using BondPredicateLeaf =
    std::variant<BondAnyLeaf, BondOrderLeaf, BondOrderInLeaf, BondIsInRingLeaf>;
using BondPredicate = PredicateTree<BondPredicateLeaf>;

// The query a bond row carries when it came from a query.
struct BondQuery {
  BondPredicate predicate;
  friend bool operator==(const BondQuery&, const BondQuery&) = default;
};

}  // namespace tarvex::model
