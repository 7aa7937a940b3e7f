// Predicate trees of query atoms and query bonds.
//
// A predicate is a leaf test or a boolean combination: And, Or and Xor over a
// list of children, Not over exactly one. Trees are values: copying one copies
// every node. The model defines the vocabulary of leaves (what a query
// language can say about one atom or bond) and reads only the bond leaves
// that fix a bond order; matching and writing the other leaves is the
// business of the query layers.
//
// Leaves in declaration order are part of the vocabulary: a leaf's kind name
// (`leaf_kind_name`) and its record form (`debug_string`, for example
// "Order(Triple)", "HasStereo", "AtomicNumberIn([6, 7])") appear in messages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/enums.hpp"

namespace tarvex::model {

struct QueryGraph;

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
  // A new two-member node over `a` and `b`.
  static PredicateTree pair(PredicateNode node, PredicateTree a, PredicateTree b) {
    std::vector<PredicateTree> members;
    members.reserve(2);
    members.push_back(std::move(a));
    members.push_back(std::move(b));
    return PredicateTree{node, Leaf{}, std::move(members)};
  }

  [[nodiscard]] bool is_leaf() const { return node == PredicateNode::Leaf; }

  friend bool operator==(const PredicateTree&, const PredicateTree&) = default;
};

// ---- atom leaves -----------------------------------------------------------

#define TARVEX_UNIT_LEAF(Name) \
  struct Name {                \
    friend bool operator==(const Name&, const Name&) = default; \
  }
#define TARVEX_VALUE_LEAF(Name, Type) \
  struct Name {                       \
    Type value{};                     \
    friend bool operator==(const Name&, const Name&) = default; \
  }

TARVEX_UNIT_LEAF(AtomAnyLeaf);
struct AtomicNumberLeaf {
  std::uint8_t atomic_number = 0;
  friend bool operator==(const AtomicNumberLeaf&, const AtomicNumberLeaf&) = default;
};
// An element with its aromaticity.
struct AtomTypeLeaf {
  std::uint8_t atomic_number = 0;
  bool aromatic = false;
  friend bool operator==(const AtomTypeLeaf&, const AtomTypeLeaf&) = default;
};
TARVEX_VALUE_LEAF(AtomicNumberInLeaf, std::vector<std::uint8_t>);
TARVEX_VALUE_LEAF(AtomicNumberNotInLeaf, std::vector<std::uint8_t>);
TARVEX_VALUE_LEAF(FormalChargeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(NegativeFormalChargeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(NumRadicalElectronsLeaf, std::uint8_t);
TARVEX_UNIT_LEAF(HasChiralTagLeaf);
TARVEX_UNIT_LEAF(MissingChiralTagLeaf);
TARVEX_VALUE_LEAF(IsotopeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(HydrogenCountLeaf, std::int32_t);
TARVEX_UNIT_LEAF(HasImplicitHydrogenLeaf);
TARVEX_VALUE_LEAF(ImplicitHydrogenCountLeaf, std::int32_t);
TARVEX_VALUE_LEAF(ImplicitHydrogenCountLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(ImplicitValenceLeaf, std::int32_t);
TARVEX_VALUE_LEAF(ExplicitValenceLeaf, std::int32_t);
TARVEX_VALUE_LEAF(ExplicitDegreeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(ExplicitDegreeLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(NonHydrogenDegreeLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(NonHydrogenDegreeLessEqualLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(NonHydrogenDegreeGreaterEqualLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(HeavyAtomDegreeLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(NumHeteroatomNeighborsLeaf, std::int32_t);
TARVEX_UNIT_LEAF(HasHeteroatomNeighborsLeaf);
TARVEX_VALUE_LEAF(NumAliphaticHeteroatomNeighborsLeaf, std::int32_t);
TARVEX_UNIT_LEAF(HasAliphaticHeteroatomNeighborsLeaf);
TARVEX_VALUE_LEAF(RingBondCountLeaf, std::int32_t);
TARVEX_VALUE_LEAF(RingBondCountLessEqualLeaf, std::uint8_t);
TARVEX_UNIT_LEAF(HasRingBondLeaf);
TARVEX_UNIT_LEAF(IsBridgeheadLeaf);
TARVEX_VALUE_LEAF(AtomIsAromaticLeaf, bool);
TARVEX_UNIT_LEAF(IsUnsaturatedLeaf);

// The inner pattern of a recursive query ("$(...)" in SMARTS). The graph is
// immutable once built and shared between copies of the leaf; `atom_indices`
// and `initialized` are the match cache of a search.
struct RecursiveStructureQuery {
  std::shared_ptr<const QueryGraph> query_graph;
  std::optional<std::string> source_smarts;
  std::set<std::int32_t> atom_indices;
  std::uint32_t serial_number = 0;
  bool initialized = false;

  // Graphs compare by content.
  friend bool operator==(const RecursiveStructureQuery& a, const RecursiveStructureQuery& b);
};
// The payload of a recursive leaf, behind a pointer so that leaves stay
// small: copies are deep, moves cheap and non-throwing (so that trees and
// rows move, not copy, when their vectors grow). A moved-from leaf holds no
// payload and may only be assigned to or destroyed.
struct RecursiveSmartsLeaf {
  RecursiveSmartsLeaf() : query_(std::make_unique<RecursiveStructureQuery>()) {}
  explicit RecursiveSmartsLeaf(RecursiveStructureQuery query)
      : query_(std::make_unique<RecursiveStructureQuery>(std::move(query))) {}
  RecursiveSmartsLeaf(const RecursiveSmartsLeaf& other)
      : query_(std::make_unique<RecursiveStructureQuery>(*other.query_)) {}
  RecursiveSmartsLeaf(RecursiveSmartsLeaf&&) noexcept = default;
  RecursiveSmartsLeaf& operator=(const RecursiveSmartsLeaf& other) {
    if (this != &other) query_ = std::make_unique<RecursiveStructureQuery>(*other.query_);
    return *this;
  }
  RecursiveSmartsLeaf& operator=(RecursiveSmartsLeaf&&) noexcept = default;
  ~RecursiveSmartsLeaf() = default;

  [[nodiscard]] const RecursiveStructureQuery& query() const { return *query_; }
  [[nodiscard]] RecursiveStructureQuery& query() { return *query_; }

  friend bool operator==(const RecursiveSmartsLeaf& a, const RecursiveSmartsLeaf& b) {
    return *a.query_ == *b.query_;
  }

 private:
  std::unique_ptr<RecursiveStructureQuery> query_;
};

TARVEX_VALUE_LEAF(AtomHasPropertyLeaf, std::string);
struct AtomPropertyValueLeaf {
  std::string name;
  std::string value;
  friend bool operator==(const AtomPropertyValueLeaf&, const AtomPropertyValueLeaf&) = default;
};
TARVEX_VALUE_LEAF(RGroupLabelLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(MolFileAliasLeaf, std::string);
TARVEX_VALUE_LEAF(HybridizationMatchLeaf, Hybridization);
TARVEX_VALUE_LEAF(TotalDegreeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(TotalDegreeLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(TotalDegreeGreaterEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(TotalValenceLeaf, std::int32_t);
TARVEX_VALUE_LEAF(TotalValenceLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(TotalValenceGreaterEqualLeaf, std::uint8_t);
TARVEX_UNIT_LEAF(InRingLeaf);
TARVEX_VALUE_LEAF(NumAtomRingsLeaf, std::int32_t);
TARVEX_VALUE_LEAF(AtomInRingOfSizeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(InRingOfSizeLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(InRingOfSizeGreaterEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(SmallestRingSizeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(SmallestRingSizeLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(SmallestRingSizeGreaterEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(MassLeaf, std::uint16_t);
TARVEX_VALUE_LEAF(ChiralTagMatchLeaf, ChiralTag);
TARVEX_VALUE_LEAF(ChiralPermutationMatchLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(DegreeLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(DegreeGreaterEqualLeaf, std::uint8_t);

// The quantity a range leaf measures.
enum class RangeQuantity : std::uint8_t {
  ExplicitDegree = 0,
  NonHydrogenDegree = 1,
  TotalDegree = 2,
  TotalValence = 3,
  NumAtomRings = 4,
  NumHeteroatomNeighbors = 5,
  NumAliphaticHeteroatomNeighbors = 6,
  MinRingSize = 7,
  RingBondCount = 8,
  ImplicitHydrogenCount = 9,
  FormalCharge = 10,
  NegativeFormalCharge = 11,
  AtomRingSize = 12,
};
std::string_view name(RangeQuantity quantity);

// Which bounds a range has; a missing bound places no limit on its side and
// its field holds -1.
enum class RangeBounds : std::uint8_t { LowerOnly = 0, UpperOnly = 1, Both = 2 };
std::string_view name(RangeBounds bounds);

// lower <= quantity <= upper, either side possibly open.
struct AtomRangeLeaf {
  RangeQuantity quantity = RangeQuantity::ExplicitDegree;
  RangeBounds bounds = RangeBounds::Both;
  std::int32_t lower = -1;
  std::int32_t upper = -1;
  friend bool operator==(const AtomRangeLeaf&, const AtomRangeLeaf&) = default;
};
// A feature the reader recognised but cannot express; never matches.
TARVEX_VALUE_LEAF(AtomUnsupportedFeatureLeaf, std::string);

using AtomPredicateLeaf = std::variant<
    AtomAnyLeaf, AtomicNumberLeaf, AtomTypeLeaf, AtomicNumberInLeaf, AtomicNumberNotInLeaf,
    FormalChargeLeaf, NegativeFormalChargeLeaf, NumRadicalElectronsLeaf, HasChiralTagLeaf,
    MissingChiralTagLeaf, IsotopeLeaf, HydrogenCountLeaf, HasImplicitHydrogenLeaf,
    ImplicitHydrogenCountLeaf, ImplicitHydrogenCountLessEqualLeaf, ImplicitValenceLeaf,
    ExplicitValenceLeaf, ExplicitDegreeLeaf, ExplicitDegreeLessEqualLeaf, NonHydrogenDegreeLeaf,
    NonHydrogenDegreeLessEqualLeaf, NonHydrogenDegreeGreaterEqualLeaf, HeavyAtomDegreeLeaf,
    NumHeteroatomNeighborsLeaf, HasHeteroatomNeighborsLeaf, NumAliphaticHeteroatomNeighborsLeaf,
    HasAliphaticHeteroatomNeighborsLeaf, RingBondCountLeaf, RingBondCountLessEqualLeaf,
    HasRingBondLeaf, IsBridgeheadLeaf, AtomIsAromaticLeaf, IsUnsaturatedLeaf, RecursiveSmartsLeaf,
    AtomHasPropertyLeaf, AtomPropertyValueLeaf, RGroupLabelLeaf, MolFileAliasLeaf,
    HybridizationMatchLeaf, TotalDegreeLeaf, TotalDegreeLessEqualLeaf,
    TotalDegreeGreaterEqualLeaf, TotalValenceLeaf, TotalValenceLessEqualLeaf,
    TotalValenceGreaterEqualLeaf, InRingLeaf, NumAtomRingsLeaf, AtomInRingOfSizeLeaf,
    InRingOfSizeLessEqualLeaf, InRingOfSizeGreaterEqualLeaf, SmallestRingSizeLeaf,
    SmallestRingSizeLessEqualLeaf, SmallestRingSizeGreaterEqualLeaf, MassLeaf, ChiralTagMatchLeaf,
    ChiralPermutationMatchLeaf, DegreeLessEqualLeaf, DegreeGreaterEqualLeaf, AtomRangeLeaf,
    AtomUnsupportedFeatureLeaf>;
using AtomPredicate = PredicateTree<AtomPredicateLeaf>;

// ---- bond leaves -----------------------------------------------------------

TARVEX_UNIT_LEAF(BondAnyLeaf);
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
TARVEX_VALUE_LEAF(BondIsAromaticLeaf, bool);
TARVEX_VALUE_LEAF(BondIsInRingLeaf, bool);
TARVEX_VALUE_LEAF(BondDirectionLeaf, BondDirection);
TARVEX_VALUE_LEAF(BondStereoLeaf, BondStereo);
TARVEX_UNIT_LEAF(BondHasStereoLeaf);
TARVEX_UNIT_LEAF(BondIsConjugatedLeaf);
TARVEX_VALUE_LEAF(BondNumRingBondsLeaf, std::int32_t);
TARVEX_VALUE_LEAF(BondInRingOfSizeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(BondMinRingSizeLeaf, std::int32_t);
TARVEX_VALUE_LEAF(BondNumRingBondsGreaterEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(BondNumRingBondsLessEqualLeaf, std::uint8_t);
TARVEX_VALUE_LEAF(BondMolFileQueryCodeLeaf, std::uint32_t);
TARVEX_VALUE_LEAF(BondHasPropertyLeaf, std::string);
struct BondPropertyValueLeaf {
  std::string name;
  std::string value;
  friend bool operator==(const BondPropertyValueLeaf&, const BondPropertyValueLeaf&) = default;
};
TARVEX_VALUE_LEAF(BondUnsupportedFeatureLeaf, std::string);

#undef TARVEX_UNIT_LEAF
#undef TARVEX_VALUE_LEAF

using BondPredicateLeaf =
    std::variant<BondAnyLeaf, BondOrderLeaf, BondOrderInLeaf, BondIsAromaticLeaf, BondIsInRingLeaf,
                 BondDirectionLeaf, BondStereoLeaf, BondHasStereoLeaf, BondIsConjugatedLeaf,
                 BondNumRingBondsLeaf, BondInRingOfSizeLeaf, BondMinRingSizeLeaf,
                 BondNumRingBondsGreaterEqualLeaf, BondNumRingBondsLessEqualLeaf,
                 BondMolFileQueryCodeLeaf, BondHasPropertyLeaf, BondPropertyValueLeaf,
                 BondUnsupportedFeatureLeaf>;
using BondPredicate = PredicateTree<BondPredicateLeaf>;

// The query a bond row carries when it came from a query.
struct BondQuery {
  BondPredicate predicate;
  friend bool operator==(const BondQuery&, const BondQuery&) = default;
};

// The kind name of a leaf ("AtomicNumber", "Order", ...).
std::string_view leaf_kind_name(const AtomPredicateLeaf& leaf);
std::string_view leaf_kind_name(const BondPredicateLeaf& leaf);

// The record form of a leaf: its kind name, then for kinds with a payload the
// payload in parentheses ("Order(Triple)", "AtomType(6, false)").
std::string debug_string(const AtomPredicateLeaf& leaf);
std::string debug_string(const BondPredicateLeaf& leaf);

// Whether the tree is the leaf Any (true) or Not over the leaf Any (false).
bool is_true_predicate(const AtomPredicate& tree);
bool is_false_predicate(const AtomPredicate& tree);
bool is_true_predicate(const BondPredicate& tree);
bool is_false_predicate(const BondPredicate& tree);

// The depth of a tree (a leaf has depth 1), counted without recursion.
template <class Leaf>
std::size_t predicate_depth(const PredicateTree<Leaf>& tree) {
  std::size_t deepest = 0;
  std::vector<std::pair<const PredicateTree<Leaf>*, std::size_t>> pending{{&tree, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    for (const auto& child : node->children) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace tarvex::model
