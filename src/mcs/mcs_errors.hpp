// Errors of the maximum-common-substructure search.
//
// `McsError` is the one error every MCS step returns. Its `State` kind holds
// a `McsStateError`: the input checks of the driver and the invariant
// checks of seeds, tables and embeddings. The leading slot of most state
// texts is a context word naming the side or structure the index belongs to
// ("left" for the query molecule, "right" for a target, "query", "seed",
// "frontier", ...).
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/stereo_errors.hpp"
#include "search/query_build_errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::mcs {

// A kind is a nested type declared by the variant macro and listed again in the Variant alias
// below; a new kind needs both entries, or the class cannot hold it. The context fields are string
// views, so pass a literal such as "query" or other text that outlives the error.
class McsStateError final : public Error {
 public:
  // The driver raises this before it looks at any molecule, with the count it was given: an empty
  // input list reports 0, a lone molecule 1.
  TARVEX_ERROR_VARIANT(TooFewInputs, "MCS requires at least two inputs, received {count}",
                       (std::uint64_t, count));
  // The driver tests threshold > 1.0, so exactly 1.0 is accepted.
  TARVEX_ERROR_VARIANT(ThresholdAboveOne, "MCS threshold must be at most 1.0");
  TARVEX_ERROR_VARIANT(AtomIndex, "{context} MCS atom index {index} is out of range",
                       (std::string_view, context), (std::uint64_t, index));
  TARVEX_ERROR_VARIANT(NoConformer, "{context} MCS target has no 3D conformer",
                       (std::string_view, context));
  TARVEX_ERROR_VARIANT(NoCoordinate, "{context} MCS conformer has no coordinate for atom {atom}",
                       (std::string_view, context), (std::uint64_t, atom));
  // ring_closure_passes returns this with "query" when the query view has no ring pointer. The
  // driver gives each view one before the passes start, so that setup must stay ahead of them.
  TARVEX_ERROR_VARIANT(NoRingInfo, "{context} MCS target has no ring information",
                       (std::string_view, context));
  TARVEX_ERROR_VARIANT(NoValence, "{context} MCS target has no valence assignment",
                       (std::string_view, context));
  TARVEX_ERROR_VARIANT(NoValenceRow, "{context} MCS valence assignment has no row for atom {atom}",
                       (std::string_view, context), (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(BondIndex, "{context} MCS bond index {index} is out of range",
                       (std::string_view, context), (std::uint64_t, index));
  // The row count shows the valid range: with 4 rows the mask covers bonds 0 to 3, and bond 4 is
  // out of range.
  TARVEX_ERROR_VARIANT(ExcludedMaskRows,
                       "MCS seed excluded-bond mask has {rows} rows, so source bond {bond} is out "
                       "of range",
                       (std::uint64_t, rows), (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(BondAlreadyExcluded, "MCS seed source bond {bond} is already excluded",
                       (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(NoMappedRow, "MCS seed has no mapped row for source atom {atom}",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(NoTargetAtom,
                       "MCS target match has no target atom mapped for query atom {atom}",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(NotEndpoint, "source atom {atom} is not an endpoint of MCS source bond {bond}",
                       (std::uint64_t, atom), (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(NoNewAtomPayload, "MCS frontier source atom {atom} has no new-atom payload",
                       (std::uint64_t, atom));
  // Both numbers are unsigned, so taking a frontier of 5 from a bound of 3 would wrap to a huge
  // count instead of going negative.
  TARVEX_ERROR_VARIANT(RemainingBondBound,
                       "MCS remaining bond bound {bound} is smaller than frontier size {size}",
                       (std::uint64_t, bound), (std::uint64_t, size));
  TARVEX_ERROR_VARIANT(RemainingAtomBound,
                       "MCS remaining atom bound {bound} is smaller than new-atom count {count}",
                       (std::uint64_t, bound), (std::uint64_t, count));
  using Variant = std::variant<TooFewInputs, ThresholdAboveOne, AtomIndex, NoConformer,
                               NoCoordinate, NoRingInfo, NoValence, NoValenceRow, BondIndex,
                               ExcludedMaskRows, BondAlreadyExcluded, NoMappedRow, NoTargetAtom,
                               NotEndpoint, NoNewAtomPayload, RemainingBondBound,
                               RemainingAtomBound>;
  TARVEX_ERROR_TYPE(McsStateError);
};

// Kinds with their own text sit beside errors carried up from SMARTS parsing and writing,
// substructure search and query building, so a caller handles one type and still reaches the
// cause.
class McsError final : public Error {
 public:
  // Targets and table pairs are parallel lists that share an index, so unequal lengths leave a
  // target without tables or tables without a target.
  TARVEX_ERROR_VARIANT(TargetTableCount, "MCS has {targets} targets but {tables} target match-table pairs",
                       (std::uint64_t, targets), (std::uint64_t, tables));
  // The driver clamps its count to the range 1 to n - 1, and n inputs give n - 1 targets: 5 inputs
  // allow at most 4.
  TARVEX_ERROR_VARIANT(ThresholdCountOutOfRange,
                       "MCS threshold target count {threshold} exceeds target count {targets}",
                       (std::uint64_t, threshold), (std::uint64_t, targets));
  TARVEX_ERROR_VARIANT(MatchTableOutOfRange, "MCS {kind} match table has no row {row}, column {column}",
                       (std::string_view, kind), (std::uint64_t, row), (std::uint64_t, column));
  TARVEX_ERROR_VARIANT(RingMembershipMissing, "MCS source bond {bond} has no ring membership",
                       (std::uint64_t, bond));
  // Here the ring info exists, but the membership list of a bond names a ring at or past the ring
  // count.
  TARVEX_ERROR_VARIANT(RingOutOfRange, "MCS ring membership references missing ring {ring}",
                       (std::uint64_t, ring));
  TARVEX_ERROR_VARIANT(MappedBondMissing,
                       "MCS mapped {side} seed edge has no bond between atoms {begin} and {end}",
                       (std::string_view, side), (std::uint64_t, begin), (std::uint64_t, end));
  TARVEX_ERROR_TRANSPARENT(StereoOrder, Box<errors::StereoOrderError>);
  // The limit is exclusive, so 63 new bonds are still accepted. The count is kept as a field
  // although the text leaves it out.
  TARVEX_ERROR_VARIANT(TooManyNewBonds, "Number of new external bonds of a seed must be below 64",
                       (std::uint64_t, count));
  // Parsing and matching fail under separate kinds, so a malformed pattern can be told from one
  // that parsed but whose matching failed.
  TARVEX_ERROR_WRAP(InitialSeedParse, "invalid MCS initial SMARTS: {0}",
                    Box<smarts::SmartsParseError>);
  TARVEX_ERROR_WRAP(InitialSeedMatch, "MCS initial SMARTS matching failed: {0}",
                    Box<search::SubstructError>);
  TARVEX_ERROR_VARIANT(InitialSeedBondMissing,
                       "MCS initial SMARTS bond {bond} has no mapped query bond",
                       (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(ResultValueOutOfRange,
                       "MCS result {kind} value {value} exceeds the modeled integer range",
                       (std::string_view, kind), (std::uint64_t, value));
  TARVEX_ERROR_WRAP(ResultQueryGraph, "MCS result query graph is invalid: {0}",
                    Box<errors::QueryGraphBuildError>);
  TARVEX_ERROR_WRAP(ResultSmarts, "MCS result SMARTS serialization failed: {0}",
                    Box<smarts::SmartsWriteError>);
  TARVEX_ERROR_VARIANT(SeedReconstructionBondMissing,
                       "MCS seed reconstruction found no target bond between atoms {begin} and {end}",
                       (std::uint64_t, begin), (std::uint64_t, end));
  // build_result returns this when there is a best fragment but no record of the inputs its
  // indices refer to; run_passes has to set the two together.
  TARVEX_ERROR_VARIANT(ResultContextMissing,
                       "MCS retained result has no source query and target context");
  // The message is an owning string, unlike the view fields of other kinds, so text made on the
  // fly may be passed.
  TARVEX_ERROR_VARIANT(Progress, "MCS progress callback failed: {message}",
                       (std::string, message));
  TARVEX_ERROR_TRANSPARENT(State, Box<McsStateError>);
  using Variant =
      std::variant<TargetTableCount, ThresholdCountOutOfRange, MatchTableOutOfRange,
                   RingMembershipMissing, RingOutOfRange, MappedBondMissing, StereoOrder,
                   TooManyNewBonds, InitialSeedParse, InitialSeedMatch, InitialSeedBondMissing,
                   ResultValueOutOfRange, ResultQueryGraph, ResultSmarts,
                   SeedReconstructionBondMissing, ResultContextMissing, Progress, State>;
  TARVEX_ERROR_TYPE(McsError);
};

// The state error of one kind as a `McsError`.
template <class Kind>
McsError mcs_state(Kind kind) {
  // Wraps twice, first as McsStateError and then as the State kind, so that call sites can name
  // just the inner kind, as in mcs_state(McsStateError::TooFewInputs{n}).
  return McsError{McsError::State{McsStateError{std::move(kind)}}};
}

}  // namespace tarvex::mcs
