// The errors of substructure search.
//
// `MatchTargetError`: a molecule that cannot be prepared as a match target
// (tables that do not fit it), or a predicate that needs a ring table or a
// valence cache the prepared target lacks. `SubstructError`: every failure
// of one search, wrapping the target error as `QueryContext`. `SearchError`:
// the compiled search as the Python method reports it. Variant and field
// names are the `kind` and attributes of the Python exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::search {

using errors::Box;

// Some alternatives here carry fields of their own, while others box the error of another part of
// the library, so that its detail is kept. Python callers see the names, so renaming an
// alternative or a field changes what they can test for.
class MatchTargetError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid prepared target topology: {0}",
                    Box<model::TopologyError>);
  // The field name is a string_view, which does not own its characters: pass a literal or text
  // that outlives the error. With found 9 and expected 10 the message ends in "has 9 rows;
  // expected 10".
  TARVEX_ERROR_VARIANT(ValenceRows, "valence field {field} has {found} rows; expected {expected}",
                       (std::string_view, field), (std::uint64_t, found),
                       (std::uint64_t, expected));
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_VARIANT(ValencePrecondition, "atom {atom} reached {step} without initialized {cache}",
                       (std::uint64_t, atom), (std::string_view, step),
                       (std::string_view, cache));
  // Atom and bond are optional, since a step may concern one of them, or neither, when it finds
  // the rings uninitialized.
  TARVEX_ERROR_VARIANT(RingPrecondition,
                       "{step} reached uninitialized RingInfo (atom={atom}, bond={bond})",
                       (std::string_view, step), (std::optional<std::uint64_t>, atom),
                       (std::optional<std::uint64_t>, bond));
  TARVEX_ERROR_VARIANT(UninitializedRings, "prepared ring information is not initialized");
  TARVEX_ERROR_VARIANT(RingMembershipRows,
                       "ring membership table {table} has {found} rows; expected {expected}",
                       (std::string_view, table), (std::uint64_t, found),
                       (std::uint64_t, expected));
  TARVEX_ERROR_WRAP(Rings, "invalid prepared rings: {0}", Box<errors::RingInfoError>);
  using Variant = std::variant<InvalidTopology, ValenceRows, Valence, ValencePrecondition,
                               RingPrecondition, UninitializedRings, RingMembershipRows, Rings>;
  // Variant must name each alternative declared above, because a std::variant can hold only the
  // types in its list.
  TARVEX_ERROR_TYPE(MatchTargetError);
};

// Returned by the search functions through std::expected. When it is set, the caller gets no
// matches, even if some were found before the failure.
class SubstructError final : public Error {
 public:
  // The branch text is an owned string because it is taken from a leaf of the query, which may be
  // gone by the time the error is read. The function name is only a view, and check_tree fills it
  // from string literals.
  TARVEX_ERROR_VARIANT_NO_SOURCE(
      Unsupported,
      "substructure matching branch '{branch}' of {orvane_function} is not supported",
      (std::string, branch), (std::string_view, orvane_function));
  // Both lengths are given beside the expected one, so that the message shows which side is off:
  // lengths 5 and 4 with 5 expected point at the target side.
  TARVEX_ERROR_VARIANT(
      FinalCheckMappingLength,
      "final-check mapping lengths query={query_mapping}, target={target_mapping}, "
      "expected={query_atoms}",
      (std::uint64_t, query_mapping), (std::uint64_t, target_mapping),
      (std::uint64_t, query_atoms));
  // Indices count from zero, so the valid range ends at atom_count - 1: index 12 among 12 atoms is
  // already outside.
  TARVEX_ERROR_VARIANT(FinalCheckMappingIndex,
                       "final-check {side} mapping position {position} has index {index} outside "
                       "{atom_count} atoms",
                       (std::string_view, side), (std::uint64_t, position), (std::uint64_t, index),
                       (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(FinalCheckInvariant,
                       "final-check source invariant {invariant} at query atom {query_atom}",
                       (std::string_view, invariant), (std::uint64_t, query_atom));
  TARVEX_ERROR_VARIANT(FinalCheckBondEndpoint,
                       "final-check {side} bond {endpoint} index {index} is outside {atom_count} "
                       "atoms",
                       (std::string_view, side), (std::string_view, endpoint),
                       (std::uint64_t, index), (std::uint64_t, atom_count));
  // The three numbers do not share one numbering: query_bond is an index into the query's bonds,
  // while begin and end name the ends of the target bond that was looked for.
  TARVEX_ERROR_VARIANT(FinalCheckMissingBond,
                       "final-check query bond {query_bond} has no matching target bond "
                       "{begin}-{end}",
                       (std::uint64_t, query_bond), (std::uint64_t, begin), (std::uint64_t, end));
  TARVEX_ERROR_TRANSPARENT(PeriodicTable, Box<errors::UnknownIsotope>);
  TARVEX_ERROR_TRANSPARENT(StereoOrder, Box<errors::StereoOrderError>);
  TARVEX_ERROR_TRANSPARENT(PropertyString, Box<errors::UnsupportedKind>);
  // The read error is kept as a field beside the property's name, so the message can say which
  // property failed. prepare_recursive returns this when the root atom property of a pattern does
  // not read as a 32-bit integer.
  TARVEX_ERROR_VARIANT(PropertyInteger, "reading substructure property {property}: {source}",
                       (std::string_view, property), (Box<errors::PropertyI32ReadError>, source));
  // Carries a target error through functions that return SubstructError, with its type intact.
  TARVEX_ERROR_TRANSPARENT(QueryContext, Box<MatchTargetError>);
  TARVEX_ERROR_VARIANT(UninitializedRecursiveQuery,
                       "query atom iteration requires initialized recursive queries");
  using Variant =
      std::variant<Unsupported, FinalCheckMappingLength, FinalCheckMappingIndex,
                   FinalCheckInvariant, FinalCheckBondEndpoint, FinalCheckMissingBond,
                   PeriodicTable, StereoOrder, PropertyString, PropertyInteger, QueryContext,
                   UninitializedRecursiveQuery>;
  TARVEX_ERROR_TYPE(SubstructError);
};

// The compiled search as the Python method reports it.
class SearchError final : public Error {
 public:
  // This and the next three alternatives hold plain text, so only the message of the underlying
  // fault survives. Substruct below keeps the whole structured error instead.
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidQuery, "query graph is invalid: {0}", std::string);
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidTarget, "target topology is invalid: {0}", std::string);
  TARVEX_ERROR_WRAP_NO_SOURCE(UnsupportedAtomPredicate, "unsupported atom query predicate: {0}",
                              std::string);
  TARVEX_ERROR_WRAP_NO_SOURCE(UnsupportedBondPredicate, "unsupported bond query predicate: {0}",
                              std::string);
  TARVEX_ERROR_TRANSPARENT(Substruct, Box<SubstructError>);
  using Variant = std::variant<InvalidQuery, InvalidTarget, UnsupportedAtomPredicate,
                               UnsupportedBondPredicate, Substruct>;
  TARVEX_ERROR_TYPE(SearchError);
};

}  // namespace tarvex::search
