/*
 * Turns each query atom's predicate into the set of element codes it could accept, then uses those
 * sets to rule out targets without a search. The sets may be too wide but must never be too
 * narrow: a surplus code only costs a search, while a missing one would discard a real match. One
 * test asks whether each atom's set meets the target's codes at all. The other condenses the sets
 * into demands and compares them with the target's atom counts.
 */
#include "search/query_screen.hpp"

namespace tarvex::search {
namespace {

using model::PredicateNode;

// Sets both the aliphatic and the aromatic code: carbon, number 6, gives 12 and 13. The largest
// 8-bit number gives 511, the last bit of the eight words.
ElementCodes element(std::uint8_t atomic_number) {
  ElementCodes codes;
  codes.add(2u * atomic_number);
  codes.add(2u * atomic_number + 1u);
  return codes;
}

ElementCodes aromatic_half(bool aromatic) {
  ElementCodes codes;
  // Odd codes are aromatic.
  codes.bits.fill(aromatic ? 0xAAAAAAAAAAAAAAAAULL : 0x5555555555555555ULL);
  return codes;
}

// Walks the predicate tree bottom-up, widening to the full set wherever a node says nothing usable
// about the element.
ElementCodes admitted(const model::AtomPredicate& node) {
  switch (node.node) {
    case PredicateNode::Leaf: {
      const auto& leaf = node.leaf;
      if (const auto* number = std::get_if<model::AtomicNumberLeaf>(&leaf)) {
        return element(number->atomic_number);
      }
      if (const auto* type = std::get_if<model::AtomTypeLeaf>(&leaf)) {
        ElementCodes codes;
        codes.add(2u * type->atomic_number + (type->aromatic ? 1u : 0u));
        return codes;
      }
      if (const auto* list = std::get_if<model::AtomicNumberInLeaf>(&leaf)) {
        ElementCodes codes;
        for (std::uint8_t number : list->value) {
          codes.add(2u * number);
          codes.add(2u * number + 1u);
        }
        return codes;
      }
      if (const auto* aromatic = std::get_if<model::AtomIsAromaticLeaf>(&leaf)) {
        return aromatic_half(aromatic->value);
      }
      // Other leaves may hold for any element, so they leave an And unchanged and widen an Or to
      // everything.
      return ElementCodes::all();
    }
    case PredicateNode::And: {
      // Starts from the full set, so each child can only narrow it: carbon {12, 13} with an
      // aromatic leaf leaves {13}.
      ElementCodes codes = ElementCodes::all();
      for (const auto& child : node.children) {
        const ElementCodes part = admitted(child);
        for (std::size_t i = 0; i < codes.bits.size(); ++i) codes.bits[i] &= part.bits[i];
      }
      return codes;
    }
    case PredicateNode::Or: {
      ElementCodes codes;
      for (const auto& child : node.children) {
        const ElementCodes part = admitted(child);
        for (std::size_t i = 0; i < codes.bits.size(); ++i) codes.bits[i] |= part.bits[i];
      }
      return codes;
    }
    // A child's set is only an upper bound, so its complement could lose valid codes. Negating
    // "carbon and some other condition" still accepts carbons that fail the condition, yet the
    // complement of {12, 13} would exclude them.
    case PredicateNode::Xor:
    case PredicateNode::Not:
      return ElementCodes::all();
  }
  return ElementCodes::all();
}

}  // namespace

ElementCodes admitted_codes(const model::QueryAtom& atom) {
  // For these atoms the predicate is not read; the atomic number decides, with either aromatic
  // flag. A non-element gets the empty set, which intersects no target.
  if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived) {
    return atom.non_element ? ElementCodes{} : element(atom.atomic_number);
  }
  return admitted(atom.predicate);
}

std::vector<ElementCodes> query_atom_codes(const model::QueryGraph& query) {
  std::vector<ElementCodes> codes;
  codes.reserve(query.atoms.size());
  for (const model::QueryAtom& atom : query.atoms) codes.push_back(admitted_codes(atom));
  return codes;
}

bool query_cannot_match(const model::QueryGraph& query, const ElementCodes& target) {
  for (const model::QueryAtom& atom : query.atoms) {
    if (!admitted_codes(atom).intersects(target)) return true;
  }
  return false;
}

ElementCodes target_codes(std::span<const model::Atom> atoms) {
  ElementCodes codes;
  for (const model::Atom& atom : atoms) {
    codes.add(atom_code(atom));
  }
  return codes;
}

namespace {

bool subset_of(const ElementCodes& part, const ElementCodes& whole) {
  for (std::size_t i = 0; i < part.bits.size(); ++i) {
    if ((part.bits[i] & ~whole.bits[i]) != 0) return false;
  }
  return true;
}

bool every_code(const ElementCodes& codes) {
  for (std::uint64_t word : codes.bits) {
    if (word != ~std::uint64_t{0}) return false;
  }
  return true;
}

}  // namespace

// For two atoms with {13} and one with {12, 13}, the demands are two atoms from {13} and three
// from {12, 13}, since the narrower set lies inside the wider one.
std::vector<CodeDemand> code_demands(std::span<const ElementCodes> query) {
  // The distinct sets with their multiplicities, then each set's demand
  // summed over the sets inside it.
  std::vector<CodeDemand> distinct;
  for (const ElementCodes& codes : query) {
    if (every_code(codes)) continue;
    bool found = false;
    for (CodeDemand& entry : distinct) {
      if (entry.codes.bits == codes.bits) {
        ++entry.atoms;
        found = true;
        break;
      }
    }
    if (!found) distinct.push_back({codes, 1});
  }
  std::vector<CodeDemand> demands;
  demands.reserve(distinct.size());
  for (const CodeDemand& whole : distinct) {
    std::uint32_t atoms = 0;
    for (const CodeDemand& part : distinct) {
      // A set is a subset of itself, so its own atoms are counted here too.
      if (subset_of(part.codes, whole.codes)) atoms += part.atoms;
    }
    demands.push_back({whole.codes, atoms});
  }
  return demands;
}

bool demands_unmet(std::span<const CodeDemand> demands, const CodeCounts& target) {
  // After an overflow some codes went uncounted, so a shortfall would prove nothing.
  if (target.overflow) return false;
  for (const CodeDemand& demand : demands) {
    // Counted only until the demand is met: a drug-sized target meets most
    // demands from its first slots.
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < target.size && found < demand.atoms; ++i) {
      if (demand.codes.has(target.code[i])) found += target.count[i];
    }
    if (found < demand.atoms) return true;
  }
  return false;
}

// Same test as the overload taking a graph, but on sets already built, so they can be reused
// across targets.
bool query_cannot_match(std::span<const ElementCodes> query, const ElementCodes& target) {
  for (const ElementCodes& codes : query) {
    if (!codes.intersects(target)) return true;
  }
  return false;
}

}  // namespace tarvex::search
