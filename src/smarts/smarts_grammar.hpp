// The SMARTS grammar: one molecule of grammar tokens into a query-graph
// carrier.
//
// The molecule rule reads dot-separated components; the chain rule atoms,
// bonds, branches and ring-closure numbers; bond expressions combine bond
// primitives with "&" (tightest), juxtaposition, "," and ";" (loosest), each
// level folding left to right into new two-member nodes. Ring closures are
// collected while the chain is read and resolved into bonds at the end, after
// all chain bonds, ordered by ring number. Atoms are read by the atom parser
// (smarts_atoms.hpp), which comes back here for recursive patterns.
//
// The parse records the first atom of each component and, per atom, the
// bonds its ring-closure numbers produced, in the order they were written;
// the graph built from the carrier keeps them as the atom properties
// "_SmilesStart" and "_RingClosures".
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_lexer.hpp"

namespace tarvex::smarts {

// The result of a bond expression.
struct ParsedBond {
  model::BondOrder order = model::BondOrder::Unspecified;
  model::BondPredicate predicate;
  // True only for the bond that no bond symbol spelled.
  bool implicit = false;
};

// One occurrence of a ring-closure number.
struct RingClosureRecord {
  model::BondDirection direction = model::BondDirection::None;
  ParsedBond bond;
  bool has_source_number = false;
  std::uint32_t source_number = 0;
  std::size_t atom = 0;
};

// The grammar's output: query atom rows and parallel per-bond lists.
struct QueryGraphCarrier {
  std::vector<model::QueryAtom> atoms;
  std::vector<model::BondPredicate> bond_predicates;
  std::vector<model::BondOrder> bond_orders;
  std::vector<model::BondDirection> bond_directions;
  std::vector<std::int32_t> bond_source_numbers;
  std::vector<std::uint8_t> bond_implicit;
  std::vector<std::pair<std::size_t, std::size_t>> bond_ends;
  // Per atom, the bonds its ring-closure numbers produced, in the order the
  // numbers were written (the "_RingClosures" of the graph); empty for most.
  std::vector<std::vector<std::int32_t>> ring_closures;
  // Per atom: 0 inside a component, 1 for the first atom of the pattern, 2
  // for the first atom of a later component (the graph's "_SmilesStart").
  std::vector<std::uint8_t> component_starts;
};

// Limits that keep the parse (and every later walk over its trees and
// nested patterns) within a bounded stack: the levels the trees of bracket
// atoms and bond expressions may reach along one chain of nested recursive
// patterns, and the number of nested recursive patterns.
inline constexpr std::size_t kMaxNestedExpressionLevels = 2048;
inline constexpr std::size_t kMaxRecursionNesting = 32;

struct SmartsParserState {
  const SmartsTokenStream* stream = nullptr;
  // The text the tokens were read from (bytes quoted in errors).
  std::string_view source;
  // Hands out bond source numbers in order of appearance; each recursive
  // pattern has its own.
  std::uint32_t* bond_counter = nullptr;
  std::size_t cursor = 0;
  std::map<std::uint32_t, std::vector<RingClosureRecord>> ring_closures;
  // Expression levels used by the enclosing patterns, and the nesting level.
  std::size_t nesting_levels = 0;
  std::size_t nesting_level = 0;

  [[nodiscard]] const SmartsToken& current() const { return stream->tokens[cursor]; }
};

// A state at the first token with no ring closures; `counter` must outlive it.
SmartsParserState init_smarts_parser_state(const SmartsTokenStream& stream,
                                           std::string_view source, std::uint32_t& counter);

// The molecule rule: consumes tokens through the end token.
std::expected<QueryGraphCarrier, SmartsParseError> parse_smarts_molecule(SmartsParserState& state);

// `acc` op `other` as a new two-member node, with the leaf Any folded as
// true and Not(Any) as false.
void combine_bond_predicates(model::BondPredicate& acc, model::BondPredicate other,
                             model::PredicateNode op);
void combine_atom_predicates(model::AtomPredicate& acc, model::AtomPredicate other,
                             model::PredicateNode op);

// negate: wraps a node that is not Not in Not; otherwise unwraps Not(x).
void set_bond_negation(model::BondPredicate& predicate, bool negate);
void set_atom_negation(model::AtomPredicate& predicate, bool negate);

// UnexpectedEnd with `context` at the end token, else UnexpectedCharacter
// quoting the byte at `offset`.
SmartsParseError unexpected_token_error(const SmartsParserState& state, std::size_t offset,
                                        std::size_t position, std::string_view context);

}  // namespace tarvex::smarts
