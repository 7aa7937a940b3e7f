// Errors of conformer embedding: the distance bounds and their storage, the
// torsion preferences, pruning, the random seed, and embedding itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "align/align_errors.hpp"
#include "conformers/distance_geometry/dg_errors.hpp"
#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "forcefield/uff/uff_setup.hpp"
#include "model/errors.hpp"
#include "search/search_errors.hpp"

namespace tarvex::errors {

// Which bound of a distance-bounds cell.
enum class BoundSide : std::uint8_t { Lower, Upper };
// Returns the enumerator's own spelling. The view points at a string literal, so it stays valid
// for the whole run.
std::string_view name(BoundSide side);

// Which storage coordinate of the bounds matrix was out of range.
enum class BoundsAxis : std::uint8_t { Row, Column };
// Same contract as the overload above: a literal, with "Row" for any value that is not `Column`.
std::string_view name(BoundsAxis axis);

// The bounds storage of embedding. Its message is its debug form.
class BoundsArrayError final : public Error {
 public:
  // Doubled braces are format escapes for single ones, so a dimension of 70000 reads
  // `DimensionOverflow { dimension: 70000 }`.
  TARVEX_ERROR_VARIANT(DimensionOverflow, "DimensionOverflow {{ dimension: {dimension} }}",
                       (std::uint64_t, dimension));
  // Counts elements, not bytes.
  TARVEX_ERROR_VARIANT(AllocationFailed, "AllocationFailed {{ elements: {elements} }}",
                       (std::uint64_t, elements));
  // Both lengths are kept, so nine values wanted and six given reads `DataLengthTooShort {
  // expected: 9, actual: 6 }`.
  TARVEX_ERROR_VARIANT(DataLengthTooShort,
                       "DataLengthTooShort {{ expected: {expected}, actual: {actual} }}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  // `axis` tells which of the two coordinates `index` belongs to; without it a bad row and a bad
  // column of the same value would read alike.
  TARVEX_ERROR_VARIANT(IndexOutOfBounds,
                       "IndexOutOfBounds {{ index: {index}, dimension: {dimension}, axis: {axis} }}",
                       (std::uint64_t, index), (std::uint64_t, dimension), (BoundsAxis, axis));
  // The cell alone does not identify the value, since a pair of atoms has a lower and an upper
  // bound; `kind` says which one is meant.
  TARVEX_ERROR_VARIANT(InvalidBound,
                       "InvalidBound {{ row: {row}, column: {column}, kind: {kind} }}",
                       (std::uint64_t, row), (std::uint64_t, column), (BoundSide, kind));
  using Variant = std::variant<DimensionOverflow, AllocationFailed, DataLengthTooShort,
                               IndexOutOfBounds, InvalidBound>;
  // A `std::variant` holds only the alternatives it lists, so a form added to this class must also
  // be added to `Variant`.
  TARVEX_ERROR_TYPE(BoundsArrayError);
};

// Building the distance bounds of a molecule.
class DistanceBoundsError final : public Error {
 public:
  // `{0:?}` asks for the debug form, which is the only form a `BoundsArrayError` has. A refused
  // lower bound then reads `distance bounds storage: InvalidBound { row: 2, column: 1, kind: Lower
  // }`.
  TARVEX_ERROR_WRAP(Storage, "distance bounds storage: {0:?}", Box<BoundsArrayError>);
  TARVEX_ERROR_WRAP(UffRestLength, "UFF rest length: {0}", Box<forcefield::UffRestLengthError>);
  TARVEX_ERROR_WRAP(TopologicalDistances, "topological distances: {0}", Box<MatrixError>);
  TARVEX_ERROR_WRAP(Valence, "source valence: {0}", Box<model::AtomValenceError>);
  // Adds a prefix to text built at run time; `Detail` below carries the same kind of text and
  // prints it unchanged.
  TARVEX_ERROR_WRAP(InvalidBounds, "invalid distance bounds: {0}", std::string);
  TARVEX_ERROR_WRAP(Detail, "{0}", std::string);
  // Holds a view, not a copy: the text must outlive the error, as a string literal does. Text put
  // together at run time belongs in `Detail`, which owns its string.
  TARVEX_ERROR_WRAP(Precondition, "{0}", std::string_view);
  // The 8-bit payload limits what can be reported to 0 to 255.
  TARVEX_ERROR_WRAP(AtomicNumberOutOfRange, "atomic number {0} is outside the periodic table",
                    std::uint8_t);
  using Variant = std::variant<Storage, UffRestLength, TopologicalDistances, Valence, InvalidBounds,
                               Detail, Precondition, AtomicNumberOutOfRange>;
  TARVEX_ERROR_TYPE(DistanceBoundsError);
};

// The bounds matrix of one molecule from its graph alone: each form prints
// the error it wraps.
class DgBoundsError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(TopologyFailed, Box<model::TopologyError>);
  // `DistanceBoundsError` can carry an `AtomValenceError` too, so code that looks for valence
  // failures has to check both this form and `BoundsFailed`.
  TARVEX_ERROR_TRANSPARENT(ValenceFailed, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(RingsFailed, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(ConjugationFailed, Box<ConjugationError>);
  TARVEX_ERROR_TRANSPARENT(HybridizationFailed, Box<HybridizationError>);
  // Adds no text of its own, so the prefixes set by `DistanceBoundsError`, such as "UFF rest
  // length: ", are the first words of the message.
  TARVEX_ERROR_TRANSPARENT(BoundsFailed, Box<DistanceBoundsError>);
  // A Ctrl-C stopped the triangle smoothing.
  TARVEX_ERROR_VARIANT(Interrupted, "bounds matrix smoothing was interrupted");
  using Variant = std::variant<TopologyFailed, ValenceFailed, RingsFailed, ConjugationFailed,
                               HybridizationFailed, BoundsFailed, Interrupted>;
  TARVEX_ERROR_TYPE(DgBoundsError);
};

// Reading the torsion-preference parameters and matching them against a
// molecule.
class TorsionPreferenceError final : public Error {
 public:
  // Signed, so that a negative request is reported as it was given: -1 ends in "got -1".
  TARVEX_ERROR_VARIANT(InvalidExperimentalTorsionVersion,
                       "Orvane CrystalFF ETversion must be 1 or 2, got {version}",
                       (std::int32_t, version));
  // The line is stored as an owned string, so the error stays readable after the parameter text it
  // came from is gone.
  TARVEX_ERROR_VARIANT(MissingSmartsPattern,
                       "Orvane CrystalFF torsion-preference line is missing SMARTS pattern: {line}",
                       (std::string, line));
  TARVEX_ERROR_VARIANT(
      IncompleteParameterLine,
      "Orvane CrystalFF torsion-preference line ended before all sign/force-constant pairs were "
      "parsed: {line}",
      (std::string, line));
  // Carries the token as well as its line, because a line holds many numbers and the line alone
  // would not show which one failed.
  TARVEX_ERROR_VARIANT(
      InvalidIntegerToken,
      "Orvane CrystalFF torsion-preference token '{token}' is not a valid integer in line: {line}",
      (std::string, token), (std::string, line));
  TARVEX_ERROR_VARIANT(
      InvalidFloatToken,
      "Orvane CrystalFF torsion-preference token '{token}' is not a valid floating-point value in "
      "line: {line}",
      (std::string, token), (std::string, line));
  // `constant_name` is a view here and in the three forms that follow, so the name must outlive
  // the error.
  TARVEX_ERROR_VARIANT(InvalidParameterSourceFormat,
                       "Orvane CrystalFF parameter source {constant_name} is not in the expected "
                       "text-constant format",
                       (std::string_view, constant_name));
  // The `\\` in the literal is one backslash, printed just before the escape character; `escape`
  // is a single code point, not the rest of the text.
  TARVEX_ERROR_VARIANT(
      UnsupportedEscapeSequence,
      "Orvane CrystalFF parameter source {constant_name} contains unsupported escape sequence "
      "\\{escape}",
      (std::string_view, constant_name), (char32_t, escape));
  // The text ran out before the closing quote, whereas `TrailingEscape` is for text that ran out
  // right after a backslash.
  TARVEX_ERROR_VARIANT(
      UnterminatedQuotedLiteral,
      "Orvane CrystalFF parameter source {constant_name} ended inside a quoted string literal",
      (std::string_view, constant_name));
  TARVEX_ERROR_VARIANT(
      TrailingEscape,
      "Orvane CrystalFF parameter source {constant_name} ended with a trailing backslash escape",
      (std::string_view, constant_name));
  TARVEX_ERROR_VARIANT(EmptyMolecule, "Orvane CrystalFF molecule has no atoms");
  // Preparing the molecule for matching fails in this form; the search for a pattern in it fails
  // in `Match`.
  TARVEX_ERROR_TRANSPARENT(PreparedTarget, Box<search::MatchTargetError>);
  TARVEX_ERROR_TRANSPARENT(Match, Box<search::SubstructError>);
  // The cause is flattened to text, so a caller can show `reason` but cannot recover a typed error
  // from it. The pattern is kept because one run compiles many.
  TARVEX_ERROR_VARIANT(
      QueryBuildFailed,
      "Orvane CrystalFF torsion SMARTS query build failed for '{smarts}': {reason}",
      (std::string, smarts), (std::string, reason));
  TARVEX_ERROR_VARIANT(RingInfoUnavailable,
                       "Orvane CrystalFF requires initialized ring information: {reason}",
                       (std::string, reason));
  // `aid2` and `aid3` are the middle two atoms of the four-atom torsion. For atoms 4 and 7 the
  // message ends in "between atoms 4 and 7".
  TARVEX_ERROR_VARIANT(
      MissingCentralBond,
      "Orvane CrystalFF match for SMARTS '{smarts}' did not contain the central bond between atoms "
      "{aid2} and {aid3}",
      (std::string, smarts), (std::uint64_t, aid2), (std::uint64_t, aid3));
  using Variant =
      std::variant<InvalidExperimentalTorsionVersion, MissingSmartsPattern, IncompleteParameterLine,
                   InvalidIntegerToken, InvalidFloatToken, InvalidParameterSourceFormat,
                   UnsupportedEscapeSequence, UnterminatedQuotedLiteral, TrailingEscape,
                   EmptyMolecule, PreparedTarget, Match, QueryBuildFailed, RingInfoUnavailable,
                   MissingCentralBond>;
  TARVEX_ERROR_TYPE(TorsionPreferenceError);
};

// Pruning conformers that repeat one another.
class PruningError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Hydrogens, Box<HydrogenError>);
  TARVEX_ERROR_TRANSPARENT(Context, Box<model::QueryGraphError>);
  TARVEX_ERROR_TRANSPARENT(Terminal, Box<AlignmentError>);
  // Has the same payload as `TorsionPreferenceError::Match`; only the enclosing class tells a
  // failed pruning match from a failed torsion match.
  TARVEX_ERROR_TRANSPARENT(Match, Box<search::SubstructError>);
  TARVEX_ERROR_TRANSPARENT(Projection, Box<search::MatchTargetError>);
  // Owns its text, unlike `EmbeddingError::Input`, which holds a view.
  TARVEX_ERROR_WRAP(Input, "{0}", std::string);
  using Variant = std::variant<Hydrogens, Context, Terminal, Match, Projection, Input>;
  TARVEX_ERROR_TYPE(PruningError);
};

// Choosing the random seed of an embedding run.
class SeedError final : public Error {
 public:
  // The message leaves out the rejected value, so -5 and -7 read alike; take it from the `seed`
  // field. By the message, -1 is the only negative seed accepted.
  TARVEX_ERROR_VARIANT(InvalidRandomSeed,
                       "random seed must either be positive, zero, or negative one",
                       (std::int32_t, seed));
  // `index` and `value` do not appear in the message and can be read only from the fields.
  TARVEX_ERROR_VARIANT(ResultInvariant, "Something went wrong calculating a new seed",
                       (std::uint64_t, index), (std::int32_t, value));
  using Variant = std::variant<InvalidRandomSeed, ResultInvariant>;
  TARVEX_ERROR_TYPE(SeedError);
};

// Generating the inputs of embedding.
class GenerationError final : public Error {
 public:
  // Passes the bounds error through unchanged. Inside an `EmbeddingError` it sits two levels down,
  // under `GenerationFailed` and then this form, and still prints only its own text.
  TARVEX_ERROR_TRANSPARENT(TopologyBounds, Box<DistanceBoundsError>);
  TARVEX_ERROR_TRANSPARENT(TorsionPreferences, Box<TorsionPreferenceError>);
  using Variant = std::variant<TopologyBounds, TorsionPreferences>;
  TARVEX_ERROR_TYPE(GenerationError);
};

// Numeric failures of embedding.
class EmbeddingNumericError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Unsupported, "independent conformer capability is unsupported");
  TARVEX_ERROR_VARIANT(CannotNormalizeZeroLengthVector, "Cannot normalize a zero length vector");
  // Holds plain text behind a prefix. `EmbeddingError` has a form of the same name that holds a
  // typed `GenerationError` and adds no prefix.
  TARVEX_ERROR_WRAP(GenerationFailed, "distance bounds matrix generation failed: {0}", std::string);
  TARVEX_ERROR_WRAP(InvalidEmbedParametersJson, "invalid embed parameters JSON: {0}", std::string);
  using Variant = std::variant<Unsupported, CannotNormalizeZeroLengthVector, GenerationFailed,
                               InvalidEmbedParametersJson>;
  // Inside an `EmbeddingError` this type travels in the `Numeric` form.
  TARVEX_ERROR_TYPE(EmbeddingNumericError);
};

// Conformer embedding.
class EmbeddingError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Coordinates, Box<model::CoordinateBlockError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Conjugation, Box<ConjugationError>);
  TARVEX_ERROR_TRANSPARENT(Hybridization, Box<HybridizationError>);
  TARVEX_ERROR_TRANSPARENT(Stereo, Box<StereoError>);
  TARVEX_ERROR_WRAP(Fragments, "{0}", Box<MoleculeFragmentsError>);
  // Holds a `UffError`, although `PruningError` has a form of the same name that holds a
  // `HydrogenError`; the two are not interchangeable.
  TARVEX_ERROR_TRANSPARENT(Hydrogens, Box<UffError>);
  TARVEX_ERROR_TRANSPARENT(Pruning, Box<PruningError>);
  TARVEX_ERROR_TRANSPARENT(Seed, Box<SeedError>);
  // Prints the wrapped text as it is, so "invalid distance bounds: ..." from the bounds builder
  // reaches the user without a second prefix.
  TARVEX_ERROR_WRAP(GenerationFailed, "{0}", Box<GenerationError>);
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  // Prints the bare debug form, while the same error inside `DistanceBoundsError::Storage` is
  // introduced by "distance bounds storage: ".
  TARVEX_ERROR_WRAP(Bounds, "{0:?}", Box<BoundsArrayError>);
  // The fourth-dimension stage reports both its input errors and the kernel's errors in this form,
  // the latter nested as `DistanceGeometryError::Kernel`.
  TARVEX_ERROR_WRAP(ForceField, "{0}", Box<conformers::DistanceGeometryError>);
  TARVEX_ERROR_TRANSPARENT(Numeric, Box<EmbeddingNumericError>);
  TARVEX_ERROR_TRANSPARENT(ThreadCount, Box<ThreadCountError>);
  TARVEX_ERROR_WRAP(WorkerLaunch, "embedding worker launch failed: {0}", Box<IoError>);
  // Holds a view, so it suits fixed texts; `fixed_points_from_coord_map` passes string literals.
  TARVEX_ERROR_WRAP(Input, "{0}", std::string_view);
  // The message names neither number, so a handler that wants to show them reads the fields. The
  // index is signed, which lets a negative key be reported unchanged.
  TARVEX_ERROR_VARIANT(CoordinateMapIndex, "coordMap atom index is out of range",
                       (std::int32_t, atom_index), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(CoordinateMapNonFinite, "coordMap contains non-finite coordinates",
                       (std::int32_t, atom_index));
  // `implementation` is a view, so the name has to outlive the error.
  TARVEX_ERROR_VARIANT(UnsupportedImplementation,
                       "unsupported conformer implementation: {implementation}",
                       (std::string_view, implementation));
  using Variant =
      std::variant<Topology, Coordinates, Valence, Rings, Conjugation, Hybridization, Stereo,
                   Fragments, Hydrogens, Pruning, Seed, GenerationFailed, Atropisomer, Bounds,
                   ForceField, Numeric, ThreadCount, WorkerLaunch, Input, CoordinateMapIndex,
                   CoordinateMapNonFinite, UnsupportedImplementation>;
  TARVEX_ERROR_TYPE(EmbeddingError);
};

}  // namespace tarvex::errors
