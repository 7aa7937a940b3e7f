/*
 * Builds, joins and takes apart predicate trees for atom rows, and sets the fields and texts that
 * go with them. A row without a query gets one from its plain fields, and and_atom_predicates
 * joins further tests to it. To swap an element test, the tree is flattened into And terms, the
 * old element tests are left out and the rest is joined again. A row view refers to the row, so
 * changes through it reach the atom's own data.
 */
#include "molfile/atom_queries.hpp"

namespace tarvex::molfile {

namespace {

using model::AtomPredicate;
using model::PredicateNode;

bool is_any(const AtomPredicate& p) {
  return p.node == PredicateNode::Leaf && std::holds_alternative<model::AtomAnyLeaf>(p.leaf);
}

bool is_not_any(const AtomPredicate& p) {
  return p.node == PredicateNode::Not && p.children.size() == 1 && is_any(p.children[0]);
}

bool is_element_leaf(const AtomPredicate& p) {
  return p.node == PredicateNode::Leaf &&
         (std::holds_alternative<model::AtomicNumberLeaf>(p.leaf) ||
          std::holds_alternative<model::AtomicNumberInLeaf>(p.leaf) ||
          std::holds_alternative<model::AtomicNumberNotInLeaf>(p.leaf));
}

// Lists of two or more elements count: a list holding just 6 is treated like a plain test and can
// become a term.
bool is_multi_element_list(const AtomPredicate& p) {
  if (p.node != PredicateNode::Leaf) return false;
  if (const auto* in = std::get_if<model::AtomicNumberInLeaf>(&p.leaf)) {
    return in->value.size() >= 2;
  }
  if (const auto* out = std::get_if<model::AtomicNumberNotInLeaf>(&p.leaf)) {
    return out->value.size() >= 2;
  }
  return false;
}

// Nested conjunctions are flattened in order, so A and (B and C) gives A, B, C. On failure terms
// may hold part of the result, which collect_and_terms clears.
bool collect(const AtomPredicate& p, std::vector<AtomPredicate>& terms) {
  switch (p.node) {
    case PredicateNode::And:
      for (const AtomPredicate& child : p.children) {
        if (!collect(child, terms)) return false;
      }
      return true;
    case PredicateNode::Or:
    case PredicateNode::Xor:
      return false;
    case PredicateNode::Not: {
      if (p.children.empty()) return false;
      const PredicateNode inner = p.children[0].node;
      if (inner == PredicateNode::Or || inner == PredicateNode::Xor) return false;
      // A negated group (a single test, another negation or a conjunction)
      // is one term: splitting a negated conjunction would change its meaning.
      terms.push_back(p);
      return true;
    }
    case PredicateNode::Leaf:
      if (is_multi_element_list(p)) return false;
      terms.push_back(p);
      return true;
  }
  return false;
}

}  // namespace

// An any test adds nothing and is dropped; a negated any matches nothing, so it stands for the
// whole. Other pairs become one And node with a first.
AtomPredicate and_atom_predicates(std::optional<AtomPredicate> a, AtomPredicate b) {
  if (!a || is_any(*a)) return b;
  if (is_any(b)) return std::move(*a);
  if (is_not_any(*a)) return std::move(*a);
  if (is_not_any(b)) return b;
  std::vector<AtomPredicate> members;
  members.reserve(2);
  members.push_back(std::move(*a));
  members.push_back(std::move(b));
  return AtomPredicate::combine(PredicateNode::And, std::move(members));
}

AtomPredicate plain_atom_predicate(std::uint8_t atomic_number, std::optional<std::uint16_t> isotope,
                                   std::int8_t formal_charge, std::uint8_t radicals) {
  AtomPredicate p = AtomPredicate::of(model::AtomicNumberLeaf{atomic_number});
  // Each join wraps what is there so far: element 6, isotope 13 and charge -1 give ((6 and 13) and
  // -1).
  const auto join = [&p](model::AtomPredicateLeaf leaf) {
    std::vector<AtomPredicate> members;
    members.reserve(2);
    members.push_back(std::move(p));
    members.push_back(AtomPredicate::of(std::move(leaf)));
    p = AtomPredicate::combine(PredicateNode::And, std::move(members));
  };
  // Zero counts as not set and adds no test, so the query of a neutral atom does not demand a
  // charge of 0.
  if (isotope && *isotope != 0) join(model::IsotopeLeaf{static_cast<decltype(model::IsotopeLeaf::value)>(*isotope)});
  if (formal_charge != 0) join(model::FormalChargeLeaf{static_cast<decltype(model::FormalChargeLeaf::value)>(formal_charge)});
  if (radicals != 0) join(model::NumRadicalElectronsLeaf{static_cast<decltype(model::NumRadicalElectronsLeaf::value)>(radicals)});
  return p;
}

AtomPredicate default_atom_query(AtomRowView row) {
  const auto& body = row.atom.body;
  return plain_atom_predicate(row.atom.atomic_number, body.isotope, body.formal_charge,
                              body.radical_electrons);
}

AtomPredicate and_atom_query(AtomRowView row, AtomPredicate test) {
  std::optional<AtomPredicate> base = std::move(row.query);
  // Moving from an optional leaves it holding a value, so the reset is what empties the row's
  // query. The caller must store the result, as read_mrv_line does.
  row.query.reset();
  if (!base) base = default_atom_query(row);
  return and_atom_predicates(std::move(base), std::move(test));
}

bool collect_and_terms(const AtomPredicate& predicate, std::vector<AtomPredicate>& terms) {
  if (!collect(predicate, terms)) {
    // Clears everything, including terms the caller had put in before the call.
    terms.clear();
    return false;
  }
  return true;
}

bool is_element_test(const AtomPredicate& predicate) {
  if (is_element_leaf(predicate)) return true;
  return predicate.node == PredicateNode::Not && predicate.children.size() == 1 &&
         is_element_leaf(predicate.children[0]);
}

AtomPredicate replace_element_tests(std::optional<AtomPredicate> old, AtomPredicate list) {
  if (!old) return list;
  std::vector<AtomPredicate> terms;
  // A query that cannot be split, such as one with an Or, loses all its old tests. One that can
  // keeps the others: 6 with charge 1, given the list 7, 8, becomes that list with charge 1.
  if (!collect_and_terms(*old, terms)) return list;
  AtomPredicate result = std::move(list);
  for (AtomPredicate& term : terms) {
    if (is_element_test(term)) continue;
    result = and_atom_predicates(std::move(result), std::move(term));
  }
  return result;
}

void set_atom_isotope(AtomRowView row, std::uint16_t value) {
  if (value == 0) {
    row.atom.body.isotope.reset();
  } else {
    row.atom.body.isotope = value;
  }
}

ReadResult<void> mark_atom_recursive_smarts(AtomRowView row, std::string_view smarts) {
  if (auto set = set_atom_text(row, "MRV SMA", smarts); !set) return set;
  return set_atom_text(row, "_MolFileAtomQuery", "1");
}

ReadResult<void> mark_atom_list_query(AtomRowView row, std::uint8_t atomic_number) {
  row.atom.atomic_number = atomic_number;
  return set_atom_text(row, "_MolFileAtomQuery", "1");
}

// Pairs keep line order and repeats. Atom numbers are not checked against any rows here, and if a
// later entry fails, no pairs are returned.
ReadResult<std::vector<std::pair<std::uint32_t, std::int32_t>>> read_atom_value_pairs(
    std::string_view line, std::uint64_t line_number) {
  std::vector<std::pair<std::uint32_t, std::int32_t>> entries;
  auto read = for_each_counted_entry(
      line, line_number, std::int32_t{0},
      [&](std::uint32_t atom, std::int32_t value) -> ReadResult<void> {
        entries.emplace_back(atom, value);
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return entries;
}

}  // namespace tarvex::molfile
