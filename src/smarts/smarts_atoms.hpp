// SMARTS atoms: the atom forms outside brackets, the bracket-atom expression
// grammar and every atom primitive.
//
// A bracket expression is clauses joined by ";" (loosest, AND), terms joined
// by "," (OR) and primitives written one after another or joined by "&"
// (tightest, AND); "!" negates one primitive. Each primitive yields a leaf
// and fills the fields of a query atom row that it implies (atomic number,
// aromatic flag, isotope, charge, hydrogen count, chiral tag); the merges of
// terms, clauses and the whole expression keep only what the combination
// still implies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_grammar.hpp"

namespace tarvex::smarts {

// Reads the atom at the state's cursor into `row` (a fresh row, see
// `fresh_query_atom`) and consumes its token; the row's atom map field gets
// the map number written after ":".
std::expected<void, SmartsParseError> parse_smarts_atom(SmartsParserState& state,
                                                        model::QueryAtom& row);

// The leaf of an element symbol.
struct SymbolLeaf {
  model::AtomPredicateLeaf leaf;
  bool aromatic = false;
  std::uint8_t atomic_number = 0;
};

// Symbols allowed outside brackets: B C N O P S F I Cl Br, the aromatic
// b c n o p s as se si te, "*", "A" and "a".
std::optional<SymbolLeaf> element_token_predicate(std::string_view symbol);
// Element symbols inside brackets, of one, two or three bytes.
std::optional<SymbolLeaf> bracket_symbol_predicate(std::string_view symbol);

// Decimal numbers of primitives: no digit is UnexpectedEnd("expected
// number"); a leading 0 is the whole number; the largest value is
// 2147483639 ("number too large" beyond).
struct NumberRead {
  std::int32_t value = 0;
  std::size_t next = 0;
};
std::expected<NumberRead, SmartsParseError> parse_smarts_number(std::string_view text,
                                                                std::size_t position);
std::expected<std::optional<NumberRead>, SmartsParseError> parse_optional_number(
    std::string_view text, std::size_t position);
// "+" 1, "++" 2, "+n" n, and the same with "-".
std::expected<std::optional<NumberRead>, SmartsParseError> parse_optional_charge(
    std::string_view text, std::size_t position);

// TH 4, AL 5, SP 6, TB 7, OH 8.
std::optional<model::ChiralTag> chiral_class_code(char a, char b);

// Stores an atomic number below 256 in a parser row, flagging numbers above
// 118 as non-elements; InvalidAtomPrimitive at `position` otherwise.
std::expected<void, SmartsParseError> check_carrier_atomic_number(model::QueryAtom& row,
                                                                 std::uint32_t atomic_number,
                                                                 bool aromatic,
                                                                 std::size_t position);

// InvalidAtomPrimitive at `position` + 1: "atomic number is out of range".
SmartsParseError atomic_number_out_of_range_error(std::size_t position);

// A fresh parser row: no chirality, isotope, charge or hydrogens, atomic
// number 0, predicate Any.
model::QueryAtom fresh_query_atom();

}  // namespace tarvex::smarts
