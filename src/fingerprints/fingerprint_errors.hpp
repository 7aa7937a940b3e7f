// The errors of the fingerprint engine: one type per kind of fingerprint
// operation, each wrapping the lower-layer errors it meets.
//
//   FingerprintValueError          fingerprint values and the shared routine
//   FingerprintPreparationFailure  valence and ring preparation of a molecule
//   GeneratorJsonError             generator settings documents
//   MorganError                    the Morgan generator and the shared machinery
//   AtomCodeError, AtomPairError   atom codes and atom-pair fingerprints
//   TopologicalTorsionError        torsion fingerprints, generators and workers
//   FingerprintCallError           one entry point: preparation or generation
//   PathFingerprintError           path enumeration and the layered fingerprint
//   TopologicalFingerprintError    the topological path fingerprint
//   PatternError, MaccsError       the pattern fingerprint and the MACCS keys
//   MolecularHashError             the molecular hash
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::fingerprints {

using errors::Box;

// The leaf that the Morgan, atom-pair, torsion, path, topological, pattern and MACCS errors box.
// It holds plain values and no inner error, so it can stand first, ahead of the classes that name
// it.
class FingerprintValueError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(EmptyFingerprint, "fingerprint requires n_bits > 0");
  TARVEX_ERROR_VARIANT(Unsupported, "unsupported fingerprint operation");
  // Placeholders name the fields, so a renamed field needs its placeholder renamed too. The last
  // index in range is `size` - 1: with a size of 2048, index 2047 fits and index 2048 reads
  // "fingerprint index 2048 is outside vector length 2048".
  TARVEX_ERROR_VARIANT(SparseIndexOutOfRange, "fingerprint index {index} is outside vector length {size}",
                       (std::uint64_t, index), (std::uint64_t, size));
  TARVEX_ERROR_VARIANT(BitLengthMismatch, "fingerprint bit length mismatch: {left} != {right}",
                       (std::uint64_t, left), (std::uint64_t, right));
  TARVEX_ERROR_VARIANT(InvalidFoldFactor, "invalid fold factor {factor} for fingerprint of {n_bits} bits",
                       (std::uint32_t, factor), (std::uint32_t, n_bits));
  TARVEX_ERROR_VARIANT(RangeError, "similarity parameter outside [0,1]: {value}", (double, value));
  // 2,147,483,647 plus 1 is such a result. Signed overflow is undefined in C++, so the test has to
  // come before the operation, not after it. `site` is a view and owns no characters: it needs a
  // literal or other storage that outlives the error, as do the other `std::string_view` payloads
  // in these classes.
  TARVEX_ERROR_VARIANT(UndefinedArithmetic,
                       "undefined signed arithmetic at {site} (the operation was refused because "
                       "its result would not fit a signed 32-bit count)",
                       (std::string_view, site));
  TARVEX_ERROR_VARIANT(PreconditionViolation, "pre-condition violation: {what}",
                       (std::string_view, what));
  TARVEX_ERROR_VARIANT(InvalidArguments, "invalid fingerprint arguments: {reason}",
                       (std::string_view, reason));
  using Variant = std::variant<EmptyFingerprint, Unsupported, SparseIndexOutOfRange,
                               BitLengthMismatch, InvalidFoldFactor, RangeError,
                               UndefinedArithmetic, PreconditionViolation, InvalidArguments>;
  // A `std::variant` holds just the types it lists, so a new alternative needs a place in
  // `Variant` as well as its own declaration, and that declaration must come above the alias that
  // names it.
  TARVEX_ERROR_TYPE(FingerprintValueError);
};

// Shared by the Morgan, atom-pair and torsion entry points, so its text names none of them.
// `FingerprintCallError` adds the prefix that does: a torsion call reads "Topological Torsion
// preparation failed: " and then this message.
class FingerprintPreparationFailure final : public Error {
 public:
  TARVEX_ERROR_VARIANT(MissingPreparedValence,
                       "Fingerprint preparation requires a valid prepared valence assignment");
  TARVEX_ERROR_WRAP(RingPreparation, "Fingerprint ring preparation failed: {0}",
                    Box<errors::RingInfoError>);
  using Variant = std::variant<MissingPreparedValence, RingPreparation>;
  TARVEX_ERROR_TYPE(FingerprintPreparationFailure);
};

class GeneratorJsonError final : public Error {
 public:
  // The reader's message already carries " at line L column C" when known.
  TARVEX_ERROR_WRAP_NO_SOURCE(Parse, "{0}", std::string);
  // Rendered bare, exactly like `Parse`, so the text does not tell the two apart; a caller that
  // cares has to look at the alternative held.
  TARVEX_ERROR_WRAP_NO_SOURCE(Invalid, "{0}", std::string);
  // `source_type` is an owned string and may be taken from a buffer that is freed later, while
  // `component` is a view and must refer to text that lives on.
  TARVEX_ERROR_VARIANT(UnsupportedComponent,
                       "unsupported source generator component {component}: {source_type}",
                       (std::string_view, component), (std::string, source_type));
  using Variant = std::variant<Parse, Invalid, UnsupportedComponent>;
  TARVEX_ERROR_TYPE(GeneratorJsonError);
};

// Reaches callers of the bulk Morgan methods inside `MorganError::Worker`. The torsion methods do
// not use it: `TopologicalTorsionError` has worker alternatives of its own, so code that handles
// worker failures has to know both shapes.
class FingerprintWorkerError final : public Error {
 public:
  // Carries the finished text of the thread-count check. A bulk call with 0 threads gives this
  // error only if every molecule present can be prepared; otherwise the first preparation failure
  // is returned in its place.
  TARVEX_ERROR_WRAP_NO_SOURCE(ThreadCount, "{0}", std::string);
  TARVEX_ERROR_WRAP_NO_SOURCE(ThreadSpawn, "fingerprint worker creation failed: {0}", std::string);
  // Built when the pool reports a panicked worker. Running out of memory does not end here: the
  // bulk code catches `std::bad_alloc` and `std::length_error` in the worker and throws them again
  // on the calling thread.
  TARVEX_ERROR_VARIANT(Panic, "fingerprint worker panicked");
  TARVEX_ERROR_VARIANT(Protocol, "fingerprint worker returned an incomplete result sequence");
  // A Ctrl-C stopped a bulk call before every molecule was fingerprinted.
  TARVEX_ERROR_VARIANT(Interrupted, "fingerprint workers were interrupted");
  using Variant = std::variant<ThreadCount, ThreadSpawn, Panic, Protocol, Interrupted>;
  TARVEX_ERROR_TYPE(FingerprintWorkerError);
};

// Also the preparation error that `AtomPairError` and `TopologicalTorsionError` box, which is why
// it precedes them and cannot name the atom-pair type in a box of its own.
class MorganError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Fingerprint, "Morgan fingerprint error: {0}", Box<FingerprintValueError>);
  // A transparent alternative takes no message of its own, so the text shown is the inner error's,
  // without a prefix.
  TARVEX_ERROR_TRANSPARENT(Json, Box<GeneratorJsonError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(SmartsWrite, "{0}", std::string);
  // The atom-pair error (which itself can hold a Morgan error).
  TARVEX_ERROR_WRAP(AtomPair, "{0}", AnyError);
  // Being transparent, it adds no layer to the text: a failed spawn in a bulk call reads "Morgan
  // generation failed: fingerprint worker creation failed: " and then the reason.
  TARVEX_ERROR_TRANSPARENT(Worker, Box<FingerprintWorkerError>);
  // Returned by the bulk methods when the generator's lock yields no settings. They first try to
  // prepare each molecule present, so a molecule that cannot be prepared is reported ahead of
  // this.
  TARVEX_ERROR_VARIANT(StatePoisoned, "Morgan generator state lock was poisoned");
  TARVEX_ERROR_WRAP(Matrix, "Morgan matrix error: {0}", Box<errors::MatrixError>);
  TARVEX_ERROR_WRAP(Valence, "Morgan valence preparation error: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(LegacyStereo, "Morgan legacy stereo preparation error: {0}",
                    Box<errors::StereoError>);
  TARVEX_ERROR_WRAP(MoleculeProperty, "Morgan molecule-property error: {0}", AnyError);
  // Feature patterns have three separate failures, told apart by prefix: reading the SMARTS,
  // validating the query context, and the matching itself.
  TARVEX_ERROR_WRAP(SmartsParse, "Morgan feature SMARTS parse error: {0}",
                    Box<smarts::SmartsParseError>);
  TARVEX_ERROR_WRAP(QueryMatchContext, "Morgan query-context validation error: {0}",
                    Box<search::MatchTargetError>);
  TARVEX_ERROR_WRAP(SubstructMatch, "Morgan feature matching error: {0}",
                    Box<search::SubstructError>);
  using Variant = std::variant<Fingerprint, Json, SmartsWrite, AtomPair, Worker, StatePoisoned,
                               Matrix, Valence, LegacyStereo, MoleculeProperty, SmartsParse,
                               QueryMatchContext, SubstructMatch>;
  TARVEX_ERROR_TYPE(MorganError);
};

class AtomCodeError final : public Error {
 public:
  TARVEX_ERROR_WRAP_NO_SOURCE(Precondition, "{0}", std::string_view);
  // `code` is absent from the message, so the offending value can be had only from the field; log
  // it separately when it matters.
  TARVEX_ERROR_VARIANT(Postcondition, "{what}", (std::string_view, what), (std::uint32_t, code));
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(Cip, "{0}", AnyError);
  TARVEX_ERROR_WRAP(PropertyString, "{0}", AnyError);
  using Variant = std::variant<Precondition, Postcondition, Valence, Cip, PropertyString>;
  TARVEX_ERROR_TYPE(AtomCodeError);
};

// Sits between `AtomCodeError`, which it boxes, and `TopologicalTorsionError`, which boxes it for
// its atom invariants; the three have to stay in that order.
class AtomPairError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Fingerprint, Box<FingerprintValueError>);
  TARVEX_ERROR_TRANSPARENT(AtomCode, Box<AtomCodeError>);
  TARVEX_ERROR_TRANSPARENT(Matrix, Box<errors::MatrixError>);
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Preparation, Box<MorganError>);
  // Neither `length` nor `atom_index` shows in the fixed text. A handler that wants to say which
  // atom was involved has to read the fields.
  TARVEX_ERROR_VARIANT(AtomInvariantLength, "bad atom invariants size", (std::uint64_t, length),
                       (std::uint64_t, atom_index));
  using Variant =
      std::variant<Fingerprint, AtomCode, Matrix, Topology, Preparation, AtomInvariantLength>;
  TARVEX_ERROR_TYPE(AtomPairError);
};

// A value error can arrive here directly as `Fingerprint`, or two levels down through
// `AtomInvariants` and `AtomPairError::Fingerprint`. Code that looks for one by type has to follow
// both routes.
class TopologicalTorsionError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Fingerprint, Box<FingerprintValueError>);
  TARVEX_ERROR_TRANSPARENT(AtomInvariants, Box<AtomPairError>);
  TARVEX_ERROR_TRANSPARENT(Path, Box<errors::CoreOperationError>);
  TARVEX_ERROR_TRANSPARENT(Preparation, Box<MorganError>);
  TARVEX_ERROR_TRANSPARENT(Json, Box<GeneratorJsonError>);
  // As in the Morgan bulk methods, this is given only after each molecule present has been
  // prepared without failure.
  TARVEX_ERROR_VARIANT(StatePoisoned, "Topological Torsion generator state lock was poisoned");
  // Settings a generator cannot be built from, in the generator's own words.
  TARVEX_ERROR_VARIANT(UnusableSettings, "{what}", (std::string_view, what));
  // The worker failures are direct alternatives here, one level shallower than in `MorganError`,
  // and `ThreadCount` keeps an owned copy of the text because the string it is built from is local
  // to the bulk call.
  TARVEX_ERROR_WRAP_NO_SOURCE(ThreadCount, "{0}", std::string);
  TARVEX_ERROR_WRAP_NO_SOURCE(ThreadSpawn, "Topological Torsion bulk worker creation failed: {0}",
                              std::string);
  TARVEX_ERROR_VARIANT(WorkerPanic, "Topological Torsion bulk worker panicked");
  TARVEX_ERROR_VARIANT(WorkerProtocol,
                       "Topological Torsion bulk worker returned an incomplete result sequence");
  // The id list of `compute_topological_torsion_ids` could not be made.
  TARVEX_ERROR_WRAP_NO_SOURCE(OutputAllocation, "Topological Torsion IDs output allocation failed: {0}",
                              std::string_view);
  // A Ctrl-C stopped a bulk call before every molecule was fingerprinted.
  TARVEX_ERROR_VARIANT(WorkerInterrupted, "Topological Torsion bulk workers were interrupted");
  using Variant = std::variant<Fingerprint, AtomInvariants, Path, Preparation, Json,
                               StatePoisoned, UnusableSettings, ThreadCount, ThreadSpawn,
                               WorkerPanic, WorkerProtocol, OutputAllocation, WorkerInterrupted>;
  TARVEX_ERROR_TYPE(TopologicalTorsionError);
};

// The error of one Morgan, atom-pair or torsion entry point.
class FingerprintCallError final : public Error {
 public:
  // The preparation and generation halves are kept apart because bulk calls rank them. If molecule
  // 2 fails to compute and molecule 7 cannot be prepared, the call returns the preparation error
  // of molecule 7.
  TARVEX_ERROR_WRAP(MorganPreparation, "Morgan preparation failed: {0}",
                    Box<FingerprintPreparationFailure>);
  // Everything past preparation lands here, including failures that belong to no single molecule:
  // a bad thread count, a failed spawn, a panic, an interrupt or a poisoned lock.
  TARVEX_ERROR_WRAP(MorganGeneration, "Morgan generation failed: {0}", Box<MorganError>);
  TARVEX_ERROR_WRAP(AtomPairPreparation, "AtomPair preparation failed: {0}",
                    Box<FingerprintPreparationFailure>);
  TARVEX_ERROR_WRAP(AtomPairGeneration, "AtomPair generation failed: {0}", Box<AtomPairError>);
  TARVEX_ERROR_WRAP(TorsionPreparation, "Topological Torsion preparation failed: {0}",
                    Box<FingerprintPreparationFailure>);
  // The torsion bulk code puts its call-wide failures here too, as alternatives of
  // `TopologicalTorsionError` without a worker error between.
  TARVEX_ERROR_WRAP(TorsionGeneration, "Topological Torsion generation failed: {0}",
                    Box<TopologicalTorsionError>);
  using Variant = std::variant<MorganPreparation, MorganGeneration, AtomPairPreparation,
                               AtomPairGeneration, TorsionPreparation, TorsionGeneration>;
  TARVEX_ERROR_TYPE(FingerprintCallError);
};

// All its wrapped errors are transparent, so a message does not show that it passed through the
// path code; only the type does.
class PathFingerprintError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidArguments, "{reason}", (std::string_view, reason));
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Query, Box<model::QueryGraphError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<errors::RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Paths, Box<errors::CoreOperationError>);
  TARVEX_ERROR_TRANSPARENT(Value, Box<FingerprintValueError>);
  using Variant = std::variant<InvalidArguments, Topology, Query, Rings, Paths, Value>;
  TARVEX_ERROR_TYPE(PathFingerprintError);
};

// Topology, query and value errors can be held directly or inside `Paths`, whose error has the
// same three alternatives. The text is identical by either route, so a test by type needs to check
// both.
class TopologicalFingerprintError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidArguments, "{reason}", (std::string_view, reason));
  // `output` goes into the middle of the sentence, so it should be a bare noun naming the output,
  // with no punctuation.
  TARVEX_ERROR_VARIANT(OutputNotRequested,
                       "topological {output} output was not requested for this fingerprint result",
                       (std::string_view, output));
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Query, Box<model::QueryGraphError>);
  TARVEX_ERROR_TRANSPARENT(Paths, Box<PathFingerprintError>);
  TARVEX_ERROR_TRANSPARENT(Value, Box<FingerprintValueError>);
  using Variant = std::variant<InvalidArguments, OutputNotRequested, Topology, Query, Paths, Value>;
  TARVEX_ERROR_TYPE(TopologicalFingerprintError);
};

class PatternError final : public Error {
 public:
  // Same text as `FingerprintValueError::EmptyFingerprint`, which `Value` can carry, yet a
  // different type. Matching on one alternative does not catch the other.
  TARVEX_ERROR_VARIANT(EmptyFingerprint, "fingerprint requires n_bits > 0");
  TARVEX_ERROR_VARIANT(InvalidArguments, "invalid fingerprint arguments: {reason}",
                       (std::string_view, reason));
  // Worded differently from the mismatch in `FingerprintValueError`: lengths 1024 and 2048 read
  // "differ: 1024 and 2048" here and "mismatch: 1024 != 2048" there.
  TARVEX_ERROR_VARIANT(BitLengthMismatch, "fingerprint bit lengths differ: {left} and {right}",
                       (std::uint64_t, left), (std::uint64_t, right));
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Query, Box<model::QueryGraphError>);
  // The 8-bit field can hold values up to 255, while the known elements end at 118, so a query
  // atom can carry a number that names no element.
  TARVEX_ERROR_VARIANT(QueryCarrier, "query atom {atom} has non-Element atomic number {atomic_number}",
                       (std::uint64_t, atom), (std::uint8_t, atomic_number));
  TARVEX_ERROR_TRANSPARENT(Rings, Box<errors::RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Smarts, Box<smarts::SmartsParseError>);
  // Holds rendered text, not an error object, so there is no inner error for a handler to inspect,
  // unlike `Smarts` and `QueryContext` beside it.
  TARVEX_ERROR_WRAP_NO_SOURCE(QueryCompile, "query graph is invalid: {0}", std::string);
  TARVEX_ERROR_TRANSPARENT(QueryContext, Box<search::MatchTargetError>);
  TARVEX_ERROR_TRANSPARENT(Match, Box<search::SubstructError>);
  TARVEX_ERROR_TRANSPARENT(Value, Box<FingerprintValueError>);
  using Variant = std::variant<EmptyFingerprint, InvalidArguments, BitLengthMismatch, Topology,
                               Query, QueryCarrier, Rings, Smarts, QueryCompile, QueryContext,
                               Match, Value>;
  TARVEX_ERROR_TYPE(PatternError);
};

// Repeats the query and matching alternatives of `PatternError` as types of its own; the two
// classes share no base for them, so a handler written for one does not accept the other.
class MaccsError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(UnsupportedOption, "unsupported fingerprint option {option}: {reason}",
                       (std::string_view, option), (std::string_view, reason));
  // `key` is the number of the key whose pattern could not be found, not a bit position or an
  // index into the result.
  TARVEX_ERROR_VARIANT(MissingPattern, "missing static MACCS pattern {key}", (std::uint32_t, key));
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<errors::RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Paths, Box<errors::CoreOperationError>);
  TARVEX_ERROR_TRANSPARENT(Smarts, Box<smarts::SmartsParseError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(QueryCompile, "query graph is invalid: {0}", std::string);
  TARVEX_ERROR_TRANSPARENT(QueryContext, Box<search::MatchTargetError>);
  TARVEX_ERROR_TRANSPARENT(Match, Box<search::SubstructError>);
  TARVEX_ERROR_TRANSPARENT(Value, Box<FingerprintValueError>);
  using Variant = std::variant<UnsupportedOption, MissingPattern, Topology, Rings, Valence, Paths,
                               Smarts, QueryCompile, QueryContext, Match, Value>;
  TARVEX_ERROR_TYPE(MaccsError);
};

// Separate from the fingerprint errors: it boxes none of them, and its `MissingPreparedValence` is
// a different type from the one in `FingerprintPreparationFailure`.
class MolecularHashError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(EmptyMolecule, "cannot hash an empty molecule");
  TARVEX_ERROR_VARIANT(MissingPreparedValence, "CIP ranking requires a prepared valence assignment");
  TARVEX_ERROR_WRAP(CipRanks, "molecular hash CIP ranking failed: {0}", Box<errors::CipRankError>);
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid molecular hash topology: {0}",
                    Box<model::TopologyError>);
  // The row needs one rank per atom: 9 ranks for 10 atoms read "has length 9, expected 10".
  TARVEX_ERROR_VARIANT(RankCount, "molecular hash rank row has length {actual}, expected {atom_count}",
                       (std::uint64_t, actual), (std::uint64_t, atom_count));
  using Variant =
      std::variant<EmptyMolecule, MissingPreparedValence, CipRanks, InvalidTopology, RankCount>;
  TARVEX_ERROR_TYPE(MolecularHashError);
};

}  // namespace tarvex::fingerprints
