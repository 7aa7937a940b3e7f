/*
 * Compiles atom and bond predicates into bit tests, so a search can check a target's compact
 * records without walking predicate trees. An atom predicate becomes an Or of at most kMaxTerms
 * terms, each an And of a set of element codes and one mask per counted fact; leaves yield terms
 * and tree_terms combines them upwards. An empty optional means the masks cannot state the
 * predicate exactly, and it travels up until compile_atom_test falls back to the admitted codes. A
 * bond predicate is instead evaluated for 128 bond bytes and stored as a table.
 */
#include "search/compiled_tests.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>

#include "search/predicate_tree.hpp"

namespace tarvex::search {
namespace {

using model::AtomPredicateLeaf;
using model::BondOrder;
using model::BondPredicateLeaf;
using model::PredicateNode;

// The ends of the 64-bit range stand for a missing bound, so one-sided ranges need no code of
// their own.
constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();

// A counted fact and its capped values: count facts keep 0 .. kFactCap - 1
// exactly and kFactCap for everything above; the charge keeps
// -kChargeBias + 1 .. kFactCap - kChargeBias - 1 exactly, and the ends for
// everything beyond them.
enum class Fact {
  degree,
  total_degree,
  hydrogens,
  attached_hydrogens,
  total_valence,
  charge,
  rings
};

// Returns a reference, so that fact_term can set the one mask its fact selects and leave the
// others unconstrained.
std::uint64_t& mask_of(FactMasks& masks, Fact fact) {
  switch (fact) {
    case Fact::degree: return masks.degree;
    case Fact::total_degree: return masks.total_degree;
    case Fact::hydrogens: return masks.hydrogens;
    case Fact::attached_hydrogens: return masks.attached_hydrogens;
    case Fact::total_valence: return masks.total_valence;
    case Fact::charge: return masks.charge;
    case Fact::rings: return masks.rings;
  }
  return masks.degree;
}

// The values that capped value v stands for, as a closed range.
std::pair<std::int64_t, std::int64_t> values_of(Fact fact, std::int64_t v) {
  if (fact == Fact::charge) {
    const std::int64_t low = v == 0 ? kLow : v - kChargeBias;
    const std::int64_t high = v == kFactCap ? kHigh : v - kChargeBias;
    return {low, high};
  }
  return {v, v == kFactCap ? kHigh : v};
}

// The capped values whose every value lies in [low, high], or nothing when
// some capped value stands for values on both sides of a bound.
std::optional<std::uint64_t> range_mask(Fact fact, std::int64_t low, std::int64_t high) {
  std::uint64_t mask = 0;
  // A degree of at least 3 sets the bits from 3 to kFactCap. A degree of exactly kFactCap has no
  // mask, since that capped value also stands for larger degrees. The shift needs kFactCap to be
  // at most 63.
  for (std::int64_t v = 0; v <= kFactCap; ++v) {
    const auto [first, last] = values_of(fact, v);
    const bool inside = first >= low && last <= high;
    const bool outside = last < low || first > high;
    if (inside) {
      mask |= std::uint64_t{1} << v;
    } else if (!outside) {
      return std::nullopt;
    }
  }
  // A range that no value meets, such as a count below 0, gives mask 0 and not an empty optional:
  // the answer is known to be false.
  return mask;
}

// Admits an element both aliphatic and aromatic: number 7 gives codes 14 and 15, and the largest
// 8-bit number, 255, gives 510 and 511.
ElementCodes element_codes(std::uint8_t atomic_number) {
  ElementCodes codes;
  codes.add(2u * atomic_number);
  codes.add(2u * atomic_number + 1u);
  return codes;
}

bool codes_empty(const ElementCodes& codes) {
  for (std::uint64_t word : codes.bits) {
    if (word != 0) return false;
  }
  return true;
}

bool codes_full(const ElementCodes& codes) {
  for (std::uint64_t word : codes.bits) {
    if (word != ~std::uint64_t{0}) return false;
  }
  return true;
}

ElementCodes intersect(const ElementCodes& a, const ElementCodes& b) {
  ElementCodes out;
  for (std::size_t i = 0; i < out.bits.size(); ++i) out.bits[i] = a.bits[i] & b.bits[i];
  return out;
}

// A term is an And of its parts, so one part that admits no value makes the whole term false.
bool term_empty(const FactTerm& term) {
  const FactMasks& m = term.masks;
  return codes_empty(term.codes) || m.degree == 0 || m.total_degree == 0 || m.hydrogens == 0 ||
         m.attached_hydrogens == 0 || m.total_valence == 0 || m.charge == 0 || m.rings == 0;
}

// An atom passes both terms exactly when each of its facts lies in both parts, so the And of two
// terms is again a single term. Carbon met with nitrogen has no codes left and counts as empty.
FactTerm meet(const FactTerm& a, const FactTerm& b) {
  FactTerm out;
  out.codes = intersect(a.codes, b.codes);
  out.masks.degree = a.masks.degree & b.masks.degree;
  out.masks.total_degree = a.masks.total_degree & b.masks.total_degree;
  out.masks.hydrogens = a.masks.hydrogens & b.masks.hydrogens;
  out.masks.attached_hydrogens = a.masks.attached_hydrogens & b.masks.attached_hydrogens;
  out.masks.total_valence = a.masks.total_valence & b.masks.total_valence;
  out.masks.charge = a.masks.charge & b.masks.charge;
  out.masks.rings = a.masks.rings & b.masks.rings;
  return out;
}

// An Or of terms; empty: false.
struct Terms {
  std::array<FactTerm, AtomTest::kMaxTerms> items;
  std::size_t size = 0;

  // A false term adds nothing to an Or, so it is dropped before the size is checked and succeeds
  // even in a full list. The result is false when there is no room; combining callers must then
  // give up, since a lost term would reject atoms that match.
  bool add(const FactTerm& term) {
    if (term_empty(term)) return true;
    if (size == items.size()) return false;
    items[size++] = term;
    return true;
  }
};

// A term that admits nothing leaves the list empty, which is the form of a false predicate, not of
// an undecided one.
std::optional<Terms> one_term(const FactTerm& term) {
  Terms out;
  out.add(term);
  return out;
}

std::optional<Terms> codes_term(const ElementCodes& codes) {
  FactTerm term;
  term.codes = codes;
  return one_term(term);
}

std::optional<Terms> fact_term(Fact fact, std::int64_t low, std::int64_t high) {
  const auto mask = range_mask(fact, low, high);
  if (!mask) return std::nullopt;
  FactTerm term;
  mask_of(term.masks, fact) = *mask;
  return one_term(term);
}

std::optional<Terms> range_term(const model::AtomRangeLeaf& leaf) {
  using Q = model::RangeQuantity;
  // A one-sided range ignores the value stored for its other bound.
  const std::int64_t low = leaf.bounds == model::RangeBounds::UpperOnly ? kLow : leaf.lower;
  const std::int64_t high = leaf.bounds == model::RangeBounds::LowerOnly ? kHigh : leaf.upper;
  switch (leaf.quantity) {
    case Q::ExplicitDegree: return fact_term(Fact::degree, low, high);
    case Q::TotalDegree: return fact_term(Fact::total_degree, low, high);
    case Q::TotalValence: return fact_term(Fact::total_valence, low, high);
    case Q::ImplicitHydrogenCount: return fact_term(Fact::attached_hydrogens, low, high);
    case Q::FormalCharge: return fact_term(Fact::charge, low, high);
    case Q::NumAtomRings: return fact_term(Fact::rings, low, high);
    // Negation swaps the bounds: 1 to 2 becomes a charge of -2 to -1. An open bound maps to the
    // opposite open bound and is not negated, as -kLow does not fit in 64 bits.
    case Q::NegativeFormalCharge:
      // low <= -charge <= high.
      return fact_term(Fact::charge, high == kHigh ? kLow : -high, low == kLow ? kHigh : -low);
    default: return std::nullopt;
  }
}

std::optional<Terms> leaf_terms(const AtomPredicateLeaf& leaf) {
  return std::visit(
      [](const auto& l) -> std::optional<Terms> {
        using L = std::decay_t<decltype(l)>;
        using namespace model;
        // These leaves limit neither codes nor facts. A chiral leaf's own condition is not looked
        // at here.
        if constexpr (std::is_same_v<L, AtomAnyLeaf> || std::is_same_v<L, ChiralTagMatchLeaf> ||
                      std::is_same_v<L, ChiralPermutationMatchLeaf>) {
          return one_term(FactTerm{});
        } else if constexpr (std::is_same_v<L, AtomicNumberLeaf>) {
          return codes_term(element_codes(l.atomic_number));
        } else if constexpr (std::is_same_v<L, AtomTypeLeaf>) {
          ElementCodes codes;
          codes.add(2u * l.atomic_number + (l.aromatic ? 1u : 0u));
          return codes_term(codes);
        } else if constexpr (std::is_same_v<L, AtomicNumberInLeaf> ||
                             std::is_same_v<L, AtomicNumberNotInLeaf>) {
          // A listed 6 sets codes 12 and 13, and the NotIn form then flips the whole set. An empty
          // list therefore admits nothing in the first form and everything in the second.
          ElementCodes codes;
          for (std::uint8_t number : l.value) {
            codes.add(2u * number);
            codes.add(2u * number + 1u);
          }
          if constexpr (std::is_same_v<L, AtomicNumberNotInLeaf>) {
            for (std::uint64_t& word : codes.bits) word = ~word;
          }
          return codes_term(codes);
        } else if constexpr (std::is_same_v<L, AtomIsAromaticLeaf>) {
          // Each word starts at an even code, so one alternating pattern serves them all.
          ElementCodes codes;
          // Odd codes are aromatic.
          codes.bits.fill(l.value ? 0xAAAAAAAAAAAAAAAAULL : 0x5555555555555555ULL);
          return codes_term(codes);
        } else if constexpr (std::is_same_v<L, FormalChargeLeaf>) {
          return fact_term(Fact::charge, l.value, l.value);
        } else if constexpr (std::is_same_v<L, NegativeFormalChargeLeaf>) {
          // Widened before the sign changes, so the lowest value of a narrower type cannot
          // overflow. A stored 2 asks for charge -2.
          const std::int64_t charge = -static_cast<std::int64_t>(l.value);
          return fact_term(Fact::charge, charge, charge);
        } else if constexpr (std::is_same_v<L, HydrogenCountLeaf>) {
          return fact_term(Fact::hydrogens, l.value, l.value);
        } else if constexpr (std::is_same_v<L, HasImplicitHydrogenLeaf>) {
          return fact_term(Fact::attached_hydrogens, 1, kHigh);
        } else if constexpr (std::is_same_v<L, ImplicitHydrogenCountLeaf>) {
          return fact_term(Fact::attached_hydrogens, l.value, l.value);
        } else if constexpr (std::is_same_v<L, ImplicitHydrogenCountLessEqualLeaf>) {
          return fact_term(Fact::attached_hydrogens, kLow, l.value);
        } else if constexpr (std::is_same_v<L, ExplicitDegreeLeaf>) {
          return fact_term(Fact::degree, l.value, l.value);
        } else if constexpr (std::is_same_v<L, ExplicitDegreeLessEqualLeaf> ||
                             std::is_same_v<L, DegreeLessEqualLeaf>) {
          return fact_term(Fact::degree, kLow, l.value);
        } else if constexpr (std::is_same_v<L, DegreeGreaterEqualLeaf>) {
          return fact_term(Fact::degree, l.value, kHigh);
        } else if constexpr (std::is_same_v<L, TotalDegreeLeaf>) {
          return fact_term(Fact::total_degree, l.value, l.value);
        } else if constexpr (std::is_same_v<L, TotalDegreeLessEqualLeaf>) {
          return fact_term(Fact::total_degree, kLow, l.value);
        } else if constexpr (std::is_same_v<L, TotalDegreeGreaterEqualLeaf>) {
          return fact_term(Fact::total_degree, l.value, kHigh);
        } else if constexpr (std::is_same_v<L, TotalValenceLeaf>) {
          return fact_term(Fact::total_valence, l.value, l.value);
        } else if constexpr (std::is_same_v<L, TotalValenceLessEqualLeaf>) {
          return fact_term(Fact::total_valence, kLow, l.value);
        } else if constexpr (std::is_same_v<L, TotalValenceGreaterEqualLeaf>) {
          return fact_term(Fact::total_valence, l.value, kHigh);
        } else if constexpr (std::is_same_v<L, InRingLeaf>) {
          return fact_term(Fact::rings, 1, kHigh);
        } else if constexpr (std::is_same_v<L, NumAtomRingsLeaf>) {
          // A negative count asks for any ring at all.
          return l.value < 0 ? fact_term(Fact::rings, 1, kHigh)
                             : fact_term(Fact::rings, l.value, l.value);
        } else if constexpr (std::is_same_v<L, AtomRangeLeaf>) {
          return range_term(l);
        } else {
          // Other leaves have no form as codes and masks. An And, Or or Not that reads such a leaf
          // passes the empty optional on.
          return std::nullopt;
        }
      },
      leaf);
}

// How many of the term's parts (codes, each mask) constrain anything.
std::size_t constrained_parts(const FactTerm& term) {
  // A part is unconstrained when all its bits are set. The Not case relies on this count, as it
  // can flip one part but not several.
  const FactMasks& m = term.masks;
  const std::uint64_t all = ~std::uint64_t{0};
  return (codes_full(term.codes) ? 0 : 1) + (m.degree != all) + (m.total_degree != all) +
         (m.hydrogens != all) + (m.attached_hydrogens != all) + (m.total_valence != all) +
         (m.charge != all) + (m.rings != all);
}

// Three results must be kept apart: an empty optional is undecided, a list without terms is false,
// and a full term is true.
std::optional<Terms> tree_terms(const model::AtomPredicate& node) {
  switch (node.node) {
    case PredicateNode::Leaf:
      return leaf_terms(node.leaf);
    case PredicateNode::And: {
      Terms out;
      // Starts from the full term, so an And without children is true.
      out.add(FactTerm{});
      for (const auto& child : node.children) {
        const auto part = tree_terms(child);
        if (!part) return std::nullopt;
        Terms next;
        for (std::size_t i = 0; i < out.size; ++i) {
          // Distributes the And over the Ors: (carbon or nitrogen) and (degree 1 or degree 2)
          // makes 2 x 2 = 4 terms. Contradicting pairs are dropped by add, so the list can also
          // shrink; the tree is undecided when the pairs outgrow the list.
          for (std::size_t j = 0; j < part->size; ++j) {
            if (!next.add(meet(out.items[i], part->items[j]))) return std::nullopt;
          }
        }
        out = next;
      }
      return out;
    }
    case PredicateNode::Or: {
      Terms out;
      for (const auto& child : node.children) {
        const auto part = tree_terms(child);
        if (!part) return std::nullopt;
        // Overlapping or repeated terms are not merged and each takes a slot. An Or without
        // children stays empty, hence false.
        for (std::size_t j = 0; j < part->size; ++j) {
          if (!out.add(part->items[j])) return std::nullopt;
        }
      }
      return out;
    }
    case PredicateNode::Not: {
      if (node.children.empty()) return one_term(FactTerm{});
      const auto inner = tree_terms(node.children.front());
      if (!inner) return std::nullopt;
      if (inner->size == 0) return one_term(FactTerm{});
      // The complement of several terms is an And of their complements, which is not built here.
      if (inner->size != 1) return std::nullopt;
      FactTerm term = inner->items[0];
      // Not (degree 2) flips one mask and stays one term. Not (carbon of degree 2) means not
      // carbon or not degree 2, which one term cannot say, so it is left undecided. With no
      // constrained part the inner term is true and its negation false.
      switch (constrained_parts(term)) {
        case 0: return Terms{};
        case 1: break;
        default: return std::nullopt;
      }
      // The codes are flipped even when the constrained part is a mask. Full codes then turn
      // empty, which is the sign for the reset to all below; constrained codes were not full, so
      // their complement is not empty and is kept.
      for (std::uint64_t& word : term.codes.bits) word = ~word;
      // Complement the one constrained part; the others are full and must stay so.
      FactMasks& m = term.masks;
      for (std::uint64_t* mask : {&m.degree, &m.total_degree, &m.hydrogens, &m.attached_hydrogens,
                                  &m.total_valence, &m.charge, &m.rings}) {
        if (*mask != ~std::uint64_t{0}) *mask = ~*mask;
      }
      if (codes_empty(term.codes)) term.codes = ElementCodes::all();
      return one_term(term);
    }
    case PredicateNode::Xor:
      return std::nullopt;
  }
  return std::nullopt;
}

// Expects terms that state the predicate exactly. An empty list leaves no codes, so the test
// admits no atom.
AtomTest from_terms(const Terms& terms, const ElementCodes& admitted) {
  AtomTest test;
  test.codes = ElementCodes{};
  bool codes_only = true;
  for (std::size_t i = 0; i < terms.size; ++i) {
    const FactTerm& term = terms.items[i];
    for (std::size_t w = 0; w < test.codes.bits.size(); ++w) test.codes.bits[w] |= term.codes.bits[w];
    // Without masks the union of the codes is the entire answer: carbon or nitrogen becomes 12,
    // 13, 14 and 15 with kind codes. A single masked term calls for kind terms, since the union
    // would also pass atoms that fail the mask.
    codes_only = codes_only && term.masks == FactMasks{};
    test.terms[i] = term;
  }
  test.term_count = static_cast<std::uint8_t>(terms.size);
  test.kind = codes_only ? AtomTest::Kind::codes : AtomTest::Kind::terms;
  // The admitted codes bound the answer as well.
  test.codes = intersect(test.codes, admitted);
  return test;
}

// The answer of a bond predicate for one bond byte; -1 for a leaf the byte
// cannot answer.
struct ByteLeaf {
  std::uint8_t fact;
  // Whether the answer is -1 depends on the type of the leaf and not on the byte, which
  // byte_answers relies on.
  int operator()(const BondPredicateLeaf& leaf) const {
    const auto order = static_cast<BondOrder>(fact & kBondOrderBits);
    return std::visit(
        [&](const auto& l) -> int {
          using L = std::decay_t<decltype(l)>;
          using namespace model;
          if constexpr (std::is_same_v<L, BondAnyLeaf>) {
            return 1;
          } else if constexpr (std::is_same_v<L, BondOrderLeaf>) {
            return order == l.order ? 1 : 0;
          } else if constexpr (std::is_same_v<L, BondOrderInLeaf>) {
            for (BondOrder candidate : l.orders) {
              if (candidate == order) return 1;
            }
            return 0;
          } else if constexpr (std::is_same_v<L, BondIsAromaticLeaf>) {
            return ((fact & kBondAromaticBit) != 0) == l.value ? 1 : 0;
          } else if constexpr (std::is_same_v<L, BondIsConjugatedLeaf>) {
            return (fact & kBondConjugatedBit) != 0 ? 1 : 0;
          } else {
            return -1;
          }
        },
        leaf);
  }
};

// Whether an order is one the byte tells apart from every other.
bool distinct_order(BondOrder order) {
  // Larger values do not fit the order bits, so comparing them with a byte would never match. The
  // value with all order bits set is refused as well.
  return static_cast<std::uint8_t>(order) < kBondOrderBits;
}

// Whether every leaf of the tree is one the byte answers.
bool byte_answers(const model::BondPredicate& node) {
  // One leaf the byte cannot answer rules out the tree, even if another branch could settle the
  // result.
  if (node.node != PredicateNode::Leaf) {
    for (const auto& child : node.children) {
      if (!byte_answers(child)) return false;
    }
    return true;
  }
  if (const auto* order = std::get_if<model::BondOrderLeaf>(&node.leaf)) {
    return distinct_order(order->order);
  }
  if (const auto* orders = std::get_if<model::BondOrderInLeaf>(&node.leaf)) {
    for (BondOrder order : orders->orders) {
      if (!distinct_order(order)) return false;
    }
  }
  // Byte 0 is a mere probe: what counts is that the leaf gives some answer, not which.
  return ByteLeaf{0}(node.leaf) >= 0;
}

}  // namespace

// Returns the fallback, tree, when the predicate cannot be stated exactly. It carries the admitted
// codes and is otherwise as constructed.
AtomTest compile_atom_test(const model::QueryAtom& atom) {
  const ElementCodes admitted = admitted_codes(atom);
  AtomTest tree;
  tree.codes = admitted;
  if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived) {
    const model::AtomProperties& body = atom.body;
    // The term below states an element and a charge and nothing more, so an atom with an isotope
    // or radical electrons, or without a plain element, takes the fallback. A stored isotope of 0
    // counts as none.
    if (atom.non_element || atom.atomic_number == 0 || (body.isotope && *body.isotope != 0) ||
        body.radical_electrons != 0) {
      return tree;
    }
    FactTerm term;
    term.codes = element_codes(atom.atomic_number);
    // A charge of 0 sets no limit, so an uncharged atom made from a concrete one admits targets of
    // any charge.
    if (body.formal_charge != 0) {
      const auto mask = range_mask(Fact::charge, body.formal_charge, body.formal_charge);
      // A charge at or beyond the capped ends shares its capped value with others and cannot be
      // tested exactly.
      if (!mask) return tree;
      term.masks.charge = *mask;
    }
    Terms terms;
    terms.add(term);
    return from_terms(terms, admitted);
  }
  const auto terms = tree_terms(atom.predicate);
  if (!terms) return tree;
  return from_terms(*terms, admitted);
}

BondTest compile_bond_test(const model::QueryBond& bond) {
  // The early returns leave the test as constructed; decides is set once the table is complete.
  BondTest test;
  // Two dative bonds pair their end atoms too.
  if (bond.bond.order == BondOrder::Dative) return test;
  const bool derived = bond.predicate_origin == model::PredicateOrigin::CarrierDerived;
  // A derived bond is compared by its order and its predicate is not read, so the order alone has
  // to fit the byte.
  if (derived && !distinct_order(bond.bond.order)) return test;
  if (!derived && !byte_answers(bond.predicate)) return test;
  for (std::uint32_t fact = 0; fact < 128; ++fact) {
    bool holds = false;
    if (derived) {
      const auto order = static_cast<BondOrder>(fact & kBondOrderBits);
      // Unspecified on either side matches any order. No flag is read, so the answer rests on the
      // order bits alone.
      holds = bond.bond.order == BondOrder::Unspecified || order == BondOrder::Unspecified ||
              bond.bond.order == order;
    } else {
      ByteLeaf leaf{static_cast<std::uint8_t>(fact)};
      holds = tree_holds(bond.predicate, leaf) == 1;
    }
    // Byte 70 goes to word 70 >> 6 = 1, bit 70 & 63 = 6.
    if (holds) test.table[fact >> 6] |= std::uint64_t{1} << (fact & 63);
  }
  test.decides = true;
  // The flags are the bits above the order: the answer ignores them when
  // every byte answers as its order does.
  test.order_only = true;
  // Compares each byte with the same byte stripped of its flags. A lone aromatic leaf answers the
  // two differently, which clears order_only.
  for (std::uint32_t fact = 0; fact < 128; ++fact) {
    test.order_only = test.order_only && test.holds(static_cast<std::uint8_t>(fact)) ==
                                             test.holds(static_cast<std::uint8_t>(fact & kBondOrderBits));
  }
  test.always = test.table[0] == ~std::uint64_t{0} && test.table[1] == ~std::uint64_t{0};
  test.always = test.always || (test.table[0] == 0 && test.table[1] == 0);
  return test;
}

std::vector<AtomTest> compile_atom_tests(const model::QueryGraph& graph) {
  std::vector<AtomTest> out;
  out.reserve(graph.atoms.size());
  for (const model::QueryAtom& atom : graph.atoms) out.push_back(compile_atom_test(atom));
  return out;
}

std::vector<BondTest> compile_bond_tests(const model::QueryGraph& graph) {
  std::vector<BondTest> out;
  out.reserve(graph.bonds.size());
  // A test reads only the bond's order, the origin of its predicate and the
  // predicate: most bonds of a long query repeat one of a few, whose tests
  // (a predicate evaluated for every bond byte) are made once.
  constexpr std::size_t kRemembered = 8;
  // Positions of the bonds compiled most recently. The short list bounds the comparisons per bond,
  // however many distinct bonds the query has.
  std::vector<std::size_t> remembered;
  for (const model::QueryBond& bond : graph.bonds) {
    const auto same = [&](std::size_t k) {
      const model::QueryBond& seen = graph.bonds[k];
      return seen.bond.order == bond.bond.order && seen.predicate_origin == bond.predicate_origin &&
             seen.predicate == bond.predicate;
    };
    const auto found = std::find_if(remembered.begin(), remembered.end(), same);
    if (found != remembered.end()) {
      out.push_back(out[*found]);
      continue;
    }
    // Drops the oldest entry even if it was reused since; such a bond is compiled anew when it
    // comes up again.
    if (remembered.size() == kRemembered) remembered.erase(remembered.begin());
    // out.size() is this bond's position in both lists, so it must be read before its test is
    // appended.
    remembered.push_back(out.size());
    out.push_back(compile_bond_test(bond));
  }
  return out;
}

}  // namespace tarvex::search
