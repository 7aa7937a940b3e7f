/*
 * Turns predicate leaves into the text used in messages, and answers structural questions about
 * predicate trees and recursive queries. A leaf's text starts with a kind name looked up by the
 * variant index, and a visitor then appends the payload that belongs to the leaf's type. The name
 * tables and the variants in the header are therefore coupled by position and must change
 * together. Comparing recursive queries can descend into whole query graphs, whose atoms may hold
 * further recursive leaves. Nothing here keeps mutable state or evaluates a predicate against a
 * molecule.
 */
#include "model/query_predicate.hpp"

#include <array>
#include <string>
#include <type_traits>

#include "model/query.hpp"

namespace tarvex::model {
namespace {

// Entry i names alternative i of AtomPredicateLeaf, so a new leaf needs its name at the same
// position. For example, AtomTypeLeaf is alternative 2 and reads "AtomType".
constexpr std::array<std::string_view, 60> kAtomLeafNames = {
    "Any",
    "AtomicNumber",
    "AtomType",
    "AtomicNumberIn",
    "AtomicNumberNotIn",
    "FormalCharge",
    "NegativeFormalCharge",
    "NumRadicalElectrons",
    "HasChiralTag",
    "MissingChiralTag",
    "Isotope",
    "HydrogenCount",
    "HasImplicitHydrogen",
    "ImplicitHydrogenCount",
    "ImplicitHydrogenCountLessEqual",
    "ImplicitValence",
    "ExplicitValence",
    "ExplicitDegree",
    "ExplicitDegreeLessEqual",
    "NonHydrogenDegree",
    "NonHydrogenDegreeLessEqual",
    "NonHydrogenDegreeGreaterEqual",
    "HeavyAtomDegree",
    "NumHeteroatomNeighbors",
    "HasHeteroatomNeighbors",
    "NumAliphaticHeteroatomNeighbors",
    "HasAliphaticHeteroatomNeighbors",
    "RingBondCount",
    "RingBondCountLessEqual",
    "HasRingBond",
    "IsBridgehead",
    "IsAromatic",
    "IsUnsaturated",
    "RecursiveSmarts",
    "HasProperty",
    "PropertyValue",
    "RGroupLabel",
    "MolFileAlias",
    "HybridizationMatch",
    "TotalDegree",
    "TotalDegreeLessEqual",
    "TotalDegreeGreaterEqual",
    "TotalValence",
    "TotalValenceLessEqual",
    "TotalValenceGreaterEqual",
    "InRing",
    "NumAtomRings",
    "InRingOfSize",
    "InRingOfSizeLessEqual",
    "InRingOfSizeGreaterEqual",
    "SmallestRingSize",
    "SmallestRingSizeLessEqual",
    "SmallestRingSizeGreaterEqual",
    "Mass",
    "ChiralTagMatch",
    "ChiralPermutationMatch",
    "DegreeLessEqual",
    "DegreeGreaterEqual",
    "Range",
    "UnsupportedFeature",
};
// This compares lengths only. Two swapped names still compile, and so does a list one name short
// of the declared size, which leaves an empty last entry.
static_assert(kAtomLeafNames.size() == std::variant_size_v<AtomPredicateLeaf>);

constexpr std::array<std::string_view, 18> kBondLeafNames = {
    "Any",
    "Order",
    "OrderIn",
    "IsAromatic",
    "IsInRing",
    "Direction",
    "Stereo",
    "HasStereo",
    "IsConjugated",
    "NumRingBonds",
    "InRingOfSize",
    "MinRingSize",
    "NumRingBondsGreaterEqual",
    "NumRingBondsLessEqual",
    "MolFileQueryCode",
    "HasProperty",
    "PropertyValue",
    "UnsupportedFeature",
};
static_assert(kBondLeafNames.size() == std::variant_size_v<BondPredicateLeaf>);

// Escapes quotes and backslashes so that the closing quote stays recognisable: the three
// characters C\C come out as "C\\C" inside the quotes.
std::string quoted_predicate_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// These overloads must stay above the vector template. Its element call finds overloads for
// built-in types only among those declared before it.
std::string payload_text(bool value) { return value ? "true" : "false"; }
std::string payload_text(std::int32_t value) { return std::to_string(value); }
std::string payload_text(std::uint32_t value) { return std::to_string(value); }
std::string payload_text(std::uint16_t value) { return std::to_string(value); }
// The byte is promoted to int, so 6 prints as the digit 6 and not as a control character.
std::string payload_text(std::uint8_t value) { return std::to_string(value); }
std::string payload_text(const std::string& value) { return quoted_predicate_text(value); }
std::string payload_text(ChiralTag value) { return std::string(name(value)); }
std::string payload_text(Hybridization value) { return std::string(name(value)); }
std::string payload_text(BondOrder value) { return std::string(name(value)); }
std::string payload_text(BondDirection value) { return std::string(name(value)); }
std::string payload_text(BondStereo value) { return std::string(name(value)); }
template <class T>
std::string payload_text(const std::vector<T>& values) {
  // The separator goes before each element but the first, so {6, 7} gives [6, 7] and an empty list
  // gives [].
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += payload_text(values[i]);
  }
  out += ']';
  return out;
}

template <class T>
concept HasValue = requires(const T& leaf) { leaf.value; };

// The payload in parentheses, or nothing for a unit leaf.
template <class Leaf>
std::string payload_of(const Leaf& leaf) {
  // The choice is made at compile time, so a branch may name members that other leaf types lack.
  if constexpr (HasValue<Leaf>) {
    return "(" + payload_text(leaf.value) + ")";
  } else if constexpr (std::is_same_v<Leaf, AtomicNumberLeaf>) {
    return "(" + payload_text(leaf.atomic_number) + ")";
  } else if constexpr (std::is_same_v<Leaf, AtomTypeLeaf>) {
    return "(" + payload_text(leaf.atomic_number) + ", " + payload_text(leaf.aromatic) + ")";
  } else if constexpr (std::is_same_v<Leaf, BondOrderLeaf>) {
    return "(" + payload_text(leaf.order) + ")";
  } else if constexpr (std::is_same_v<Leaf, BondOrderInLeaf>) {
    return "(" + payload_text(leaf.orders) + ")";
  } else if constexpr (std::is_same_v<Leaf, AtomPropertyValueLeaf> ||
                       std::is_same_v<Leaf, BondPropertyValueLeaf>) {
    return "(" + quoted_predicate_text(leaf.name) + ", " + quoted_predicate_text(leaf.value) + ")";
  } else if constexpr (std::is_same_v<Leaf, RecursiveSmartsLeaf>) {
    const RecursiveStructureQuery& query = leaf.query();
    std::string out = "(";
    // An absent source prints as a bare None, which differs from a source whose text is None,
    // since that one is quoted. The inner graph is not printed, so unequal leaves can share one
    // text.
    out += query.source_smarts ? quoted_predicate_text(*query.source_smarts) : std::string("None");
    out += ", " + payload_text(query.serial_number) + ")";
    return out;
  } else if constexpr (std::is_same_v<Leaf, AtomRangeLeaf>) {
    // Both bounds are printed even when one is open. A lower bound of 2 on the explicit degree
    // gives (ExplicitDegree, LowerOnly, 2, -1).
    return "(" + std::string(name(leaf.quantity)) + ", " + std::string(name(leaf.bounds)) + ", " +
           payload_text(leaf.lower) + ", " + payload_text(leaf.upper) + ")";
  } else {
    return {};
  }
}

}  // namespace

// Defined here because the header only forward-declares QueryGraph, and comparing graphs by
// content needs the full type. The search cache takes part too, so filling the cache of one copy
// can make two copies unequal.
bool operator==(const RecursiveStructureQuery& a, const RecursiveStructureQuery& b) {
  if (a.source_smarts != b.source_smarts || a.atom_indices != b.atom_indices ||
      a.serial_number != b.serial_number || a.initialized != b.initialized) {
    return false;
  }
  // Compares pointers, not graphs. Copies of a leaf share their graph, so this common case avoids
  // a deep comparison; two null pointers also end here as equal.
  if (a.query_graph == b.query_graph) return true;
  // Past the pointer test at most one side is null, and a missing graph never equals a present
  // one. This must precede the dereference below.
  if (!a.query_graph || !b.query_graph) return false;
  return *a.query_graph == *b.query_graph;
}

std::string_view name(RangeQuantity quantity) {
  // Indexed by the enumerator's value, so the order must follow RangeQuantity: FormalCharge is 10
  // and sits in the eleventh place.
  static constexpr std::array<std::string_view, 13> names = {
      "ExplicitDegree",        "NonHydrogenDegree",
      "TotalDegree",           "TotalValence",
      "NumAtomRings",          "NumHeteroatomNeighbors",
      "NumAliphaticHeteroatomNeighbors", "MinRingSize",
      "RingBondCount",         "ImplicitHydrogenCount",
      "FormalCharge",          "NegativeFormalCharge",
      "AtomRingSize"};
  const auto index = static_cast<std::size_t>(quantity);
  // A value cast from outside the enumeration, such as 13, gets the placeholder and does not read
  // past the table.
  return index < names.size() ? names[index] : std::string_view("<invalid>");
}

std::string_view name(RangeBounds bounds) {
  switch (bounds) {
    case RangeBounds::LowerOnly: return "LowerOnly";
    case RangeBounds::UpperOnly: return "UpperOnly";
    case RangeBounds::Both: return "Both";
  }
  // Reached only by a value that is none of the enumerators.
  return "<invalid>";
}

std::string_view leaf_kind_name(const AtomPredicateLeaf& leaf) {
  // The index is not checked at run time. The leaf must hold an alternative; a variant left
  // valueless by an exception has no valid index.
  return kAtomLeafNames[leaf.index()];
}

std::string_view leaf_kind_name(const BondPredicateLeaf& leaf) {
  return kBondLeafNames[leaf.index()];
}

std::string debug_string(const AtomPredicateLeaf& leaf) {
  std::string out(leaf_kind_name(leaf));
  // Unit leaves add an empty string, so InRingLeaf gives "InRing", while a RingBondCountLeaf of 2
  // gives "RingBondCount(2)".
  out += std::visit([](const auto& l) { return payload_of(l); }, leaf);
  return out;
}

std::string debug_string(const BondPredicateLeaf& leaf) {
  std::string out(leaf_kind_name(leaf));
  out += std::visit([](const auto& l) { return payload_of(l); }, leaf);
  return out;
}

namespace {

template <class Tree, class AnyLeaf>
bool is_any_leaf(const Tree& tree) {
  // The node kind has to be tested as well: combined nodes carry a default-constructed leaf, which
  // is the first alternative, Any. Without this test every And, Or or Not node built by the tree
  // helpers would count as Any.
  return tree.node == PredicateNode::Leaf && std::holds_alternative<AnyLeaf>(tree.leaf);
}

template <class Tree, class AnyLeaf>
bool is_not_any(const Tree& tree) {
  // The size test guards the access to the first child.
  return tree.node == PredicateNode::Not && tree.children.size() == 1 &&
         is_any_leaf<Tree, AnyLeaf>(tree.children[0]);
}

}  // namespace

// Looks at the tree's shape and does not simplify it: And over two Any leaves is not recognised,
// although it holds for every atom.
bool is_true_predicate(const AtomPredicate& tree) {
  return is_any_leaf<AtomPredicate, AtomAnyLeaf>(tree);
}
// Not the complement of the test above. An ordinary leaf such as an atomic number is neither true
// nor false, so callers must ask both questions.
bool is_false_predicate(const AtomPredicate& tree) {
  return is_not_any<AtomPredicate, AtomAnyLeaf>(tree);
}
bool is_true_predicate(const BondPredicate& tree) {
  return is_any_leaf<BondPredicate, BondAnyLeaf>(tree);
}
bool is_false_predicate(const BondPredicate& tree) {
  return is_not_any<BondPredicate, BondAnyLeaf>(tree);
}

}  // namespace tarvex::model
