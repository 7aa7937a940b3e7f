// Query predicates of read atoms.
//
// A plain atom's generated predicate is its atomic number, joined (in this
// order) with its isotope, charge and radical count when present. Property
// lines that add a condition (an atom list, a ring-bond or substitution
// count, unsaturation, a SMARTS query) AND it onto the atom's pending query,
// or onto its generated predicate when it has none. "M  ALS" replaces the
// element tests of the query and keeps the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "molfile/fields.hpp"
#include "molfile/rows.hpp"
#include "model/query_predicate.hpp"

namespace tarvex::molfile {

// The conjunction of two predicates: `Any` is true and `Not(Any)` false, so
// they fold; otherwise a new two-member And (members are not flattened).
model::AtomPredicate and_atom_predicates(std::optional<model::AtomPredicate> a,
                                         model::AtomPredicate b);

// The generated predicate of a plain atom: AtomicNumber, then And with
// Isotope (non-zero), FormalCharge (non-zero), NumRadicalElectrons
// (non-zero), a left-nested chain.
model::AtomPredicate plain_atom_predicate(std::uint8_t atomic_number,
                                          std::optional<std::uint16_t> isotope,
                                          std::int8_t formal_charge, std::uint8_t radicals);

// The generated predicate of the row's own fields.
model::AtomPredicate default_atom_query(AtomRowView row);

// Takes the row's pending query out (or its generated predicate when it has
// none) and ANDs `test` onto it; the caller stores the result back.
model::AtomPredicate and_atom_query(AtomRowView row, model::AtomPredicate test);

// The terms of an AND structure in order; false (and the list emptied) when
// the predicate holds an OR, an XOR, a negated OR/XOR or a list of several
// elements that cannot be split into terms.
bool collect_and_terms(const model::AtomPredicate& predicate,
                       std::vector<model::AtomPredicate>& terms);

// `list` ANDed with the non-element tests of `old`; just `list` when there is
// no old query or it cannot be split into terms.
model::AtomPredicate replace_element_tests(std::optional<model::AtomPredicate> old,
                                           model::AtomPredicate list);

// Isotope `value`, or none for 0.
void set_atom_isotope(AtomRowView row, std::uint16_t value);

// `MRV SMA` = the text, then `_MolFileAtomQuery` = "1".
ReadResult<void> mark_atom_recursive_smarts(AtomRowView row, std::string_view smarts);

// The atomic number, then `_MolFileAtomQuery` = "1".
ReadResult<void> mark_atom_list_query(AtomRowView row, std::uint8_t atomic_number);

// The (atom number, value) entries of "M  RBC", "M  SUB" and "M  UNS": the
// count in columns 7-9, then entries of 8 columns; a value field that is
// missing or blank reads 0.
ReadResult<std::vector<std::pair<std::uint32_t, std::int32_t>>> read_atom_value_pairs(
    std::string_view line, std::uint64_t line_number);

// Whether the predicate is an element test: an atomic number or element
// list, negated or not.
bool is_element_test(const model::AtomPredicate& predicate);

}  // namespace tarvex::molfile
