// Query atoms and bonds as tests of a target's compact records
// (target_summary.hpp), worked out once per query.
//
// An atom test is its predicate rewritten as an Or of at most `kMaxTerms`
// terms, each an And of an element-code set and one value set per counted
// fact (D, X, H, attached hydrogens, total valence, charge, rings), kept as
// bit masks over the capped fact values. Element leaves, counts compared
// with a constant (ring membership is a ring count of at least one),
// any-atom leaves and, And and Or nodes rewrite exactly; Not rewrites over
// a term that constrains one fact; the chirality leaves hold
// (the tests serve searches without chirality). A predicate holding any
// other leaf, a comparison the capped facts cannot decide, or too many
// terms keeps its tree (`AtomTest::Kind::tree`): the search evaluates it as
// before, after the element-code filter. A query atom made from a concrete
// atom compares element and, where it sets one, charge.
//
// A bond test is a table over the bond byte (order, aromatic and conjugated
// flags): the predicate evaluated on every value of the byte, or for a bond
// that only restates its order, the order comparison. A bond whose
// predicate reads anything else or names an order the byte cannot tell
// apart, or a dative query bond (whose end atoms take part), keeps its tree.
//
// The tests give the answers of the pair checks only where nothing else
// takes part: a target whose records are usable, no chirality, no hooks,
// no property keys, no query-versus-query comparison and neither aromatic
// option (see `fact_tests_usable` in the search entries).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/query.hpp"
#include "search/query_screen.hpp"
#include "search/target_summary.hpp"

namespace tarvex::search {

// One value set per counted fact: bit v stands for the capped value v.
struct FactMasks {
  std::uint64_t degree = ~std::uint64_t{0};
  std::uint64_t total_degree = ~std::uint64_t{0};
  std::uint64_t hydrogens = ~std::uint64_t{0};
  std::uint64_t attached_hydrogens = ~std::uint64_t{0};
  std::uint64_t total_valence = ~std::uint64_t{0};
  std::uint64_t charge = ~std::uint64_t{0};
  std::uint64_t rings = ~std::uint64_t{0};

  [[nodiscard]] bool admit(const AtomFacts& facts) const {
    const std::uint64_t all = (degree >> facts.degree) & (total_degree >> facts.total_degree) &
                              (hydrogens >> facts.hydrogens) &
                              (attached_hydrogens >> facts.attached_hydrogens) &
                              (total_valence >> facts.total_valence) & (charge >> facts.charge) &
                              (rings >> facts.rings);
    return (all & 1u) != 0;
  }
  friend bool operator==(const FactMasks&, const FactMasks&) = default;
};

struct FactTerm {
  ElementCodes codes = ElementCodes::all();
  FactMasks masks;
  friend bool operator==(const FactTerm&, const FactTerm&) = default;
};

struct AtomTest {
  static constexpr std::size_t kMaxTerms = 4;
  enum class Kind : std::uint8_t {
    // The predicate holds exactly for the codes in `codes`.
    codes,
    // The predicate holds exactly when some term admits the facts.
    terms,
    // The tree decides; every code it can admit is in `codes`.
    tree,
  };

  Kind kind = Kind::tree;
  std::uint8_t term_count = 0;
  ElementCodes codes = ElementCodes::all();
  std::array<FactTerm, kMaxTerms> terms;

  // The answer of the test (kinds codes and terms).
  [[nodiscard]] bool holds(const AtomFacts& facts) const {
    if (!codes.has(facts.code)) return false;
    if (kind == Kind::codes) return true;
    for (std::size_t i = 0; i < term_count; ++i) {
      const FactTerm& term = terms[i];
      if (term.codes.has(facts.code) && term.masks.admit(facts)) return true;
    }
    return false;
  }
  [[nodiscard]] bool decides() const { return kind != Kind::tree; }
  friend bool operator==(const AtomTest&, const AtomTest&) = default;
};

struct BondTest {
  bool decides = false;
  // The answer is the same for every bond, or depends on the order alone.
  bool always = false;
  bool order_only = false;
  // Bit b: the answer for the bond byte b.
  std::array<std::uint64_t, 2> table{};

  [[nodiscard]] bool holds(std::uint8_t fact) const {
    return ((table[(fact >> 6) & 1u] >> (fact & 63u)) & 1u) != 0;
  }
  // The answer for bond `bond` of a target, reading only what it needs.
  [[nodiscard]] bool holds(const BondFacts& facts, std::size_t bond) const {
    if (always) return holds(0);
    return holds(order_only ? facts.order_of(bond) : facts[bond]);
  }
};

AtomTest compile_atom_test(const model::QueryAtom& atom);
BondTest compile_bond_test(const model::QueryBond& bond);

// The tests of every atom and every bond of a graph, in their order.
std::vector<AtomTest> compile_atom_tests(const model::QueryGraph& graph);
std::vector<BondTest> compile_bond_tests(const model::QueryGraph& graph);

}  // namespace tarvex::search
