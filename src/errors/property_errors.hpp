// Leaf errors of the core: numeric reads of property values and texts,
// property look-ups and text projection, isotope look-ups, conformer
// selection, probe orders, the stereo-group tracker and unsigned streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "model/element.hpp"
#include "model/errors.hpp"
#include "model/property_text.hpp"

namespace tarvex::errors {

// The lexical error of the unsigned decimal readers.
class DecimalMagnitudeError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Empty, "empty unsigned decimal magnitude");
  TARVEX_ERROR_VARIANT(Character, "invalid decimal character {byte} at byte {position}",
                       (std::uint64_t, position), (std::uint8_t, byte));
  TARVEX_ERROR_VARIANT(Overflow, "unsigned decimal magnitude exceeds u32");
  using Variant = std::variant<Empty, Character, Overflow>;
  TARVEX_ERROR_TYPE(DecimalMagnitudeError);
};

// Reading a property value as a signed 32-bit integer.
class PropertyI32ReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(UnsignedOverflow,
                       "unsigned value {value} causes positive_overflow converting to signed int",
                       (std::uint32_t, value));
  TARVEX_ERROR_VARIANT(InvalidKind, "bad_any_cast reading {kind} as signed int",
                       (model::PropertyValueKind, kind));
  TARVEX_ERROR_VARIANT(
      SignedTextOverflow,
      "bad_any_cast reading string {value}: decimal magnitude {magnitude} with negative={negative} "
      "exceeds signed int range",
      (model::PropertyText, value), (std::uint32_t, magnitude), (bool, negative));
  TARVEX_ERROR_VARIANT(Lexical, "bad_any_cast reading string {value} as signed int: {source}",
                       (model::PropertyText, value), (Box<DecimalMagnitudeError>, source));
  using Variant = std::variant<UnsignedOverflow, InvalidKind, SignedTextOverflow, Lexical>;
  TARVEX_ERROR_TYPE(PropertyI32ReadError);
};

// Reading a property value as an unsigned 32-bit integer.
class PropertyU32ReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Negative,
                       "signed value {value} causes negative_overflow converting to unsigned int",
                       (std::int32_t, value));
  TARVEX_ERROR_VARIANT(InvalidKind, "bad_any_cast reading {kind} as unsigned int",
                       (model::PropertyValueKind, kind));
  TARVEX_ERROR_VARIANT(Lexical, "bad_any_cast reading string {value} as unsigned int: {source}",
                       (model::PropertyText, value), (Box<DecimalMagnitudeError>, source));
  using Variant = std::variant<Negative, InvalidKind, Lexical>;
  TARVEX_ERROR_TYPE(PropertyU32ReadError);
};

// Reading a property value as an unsigned 64-bit integer.
class PropertyU64ReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Negative,
                       "signed value {value} causes negative_overflow converting to uint64_t",
                       (std::int32_t, value));
  TARVEX_ERROR_VARIANT(InvalidKind, "bad_any_cast reading {kind} as uint64_t",
                       (model::PropertyValueKind, kind));
  TARVEX_ERROR_VARIANT(
      LexicalOverflow,
      "bad_any_cast reading string {value} as uint64_t: unsigned decimal magnitude exceeds u64",
      (model::PropertyText, value));
  TARVEX_ERROR_VARIANT(Lexical, "bad_any_cast reading string {value} as uint64_t: {source}",
                       (model::PropertyText, value), (Box<DecimalMagnitudeError>, source));
  using Variant = std::variant<Negative, InvalidKind, LexicalOverflow, Lexical>;
  TARVEX_ERROR_TYPE(PropertyU64ReadError);
};

// Why the fixed-width floating-point reader stopped.
enum class DoubleLexicalErrorKind : std::uint8_t {
  Syntax,
  TrailingByte,
  Overflow,
  FloatingEnvironmentNotModeled
};
std::string_view name(DoubleLexicalErrorKind kind);

// The error of the fixed-width floating-point reader. `state` and
// `value_bits` (the partial result's bit pattern) are kept for diagnostics and
// not printed.
class DoubleLexicalReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(
      Record,
      "bad lexical cast: source type value could not be interpreted as target ({kind}, byte "
      "{consumed})",
      (DoubleLexicalErrorKind, kind), (std::uint64_t, consumed), (std::uint32_t, state),
      (std::uint64_t, value_bits));
  TARVEX_ERROR_RECORD_TYPE(DoubleLexicalReadError);
};

// A property value kind that has no text form.
class UnsupportedKind final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record,
                       "property value kind {kind} has no verified source string projection",
                       (model::PropertyValueKind, kind));
  TARVEX_ERROR_RECORD_TYPE(UnsupportedKind);
};

// A property key that is not stored; the message names the key by its bytes,
// so that a key no text could show is still told apart.
class MissingPropertyError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "missing property key bytes {key}",
                       (std::vector<std::uint8_t>, key));
  TARVEX_ERROR_RECORD_TYPE(MissingPropertyError);
};

// Looking up a property and projecting it to text.
class PropertyLookupError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Missing, Box<MissingPropertyError>);
  TARVEX_ERROR_TRANSPARENT(Conversion, Box<UnsupportedKind>);
  using Variant = std::variant<Missing, Conversion>;
  TARVEX_ERROR_TYPE(PropertyLookupError);
};

// Storing parsed properties on a detached model.
class ParsedPropertyError final : public Error {
 public:
  TARVEX_ERROR_WRAP(PropertyString, "parser property string conversion failed: {0}",
                    Box<UnsupportedKind>);
  using AtomProperty = kinds::AtomProperty;
  TARVEX_ERROR_WRAP(Model, "invalid detached model: {0}", std::string);
  using Variant = std::variant<PropertyString, AtomProperty, Model>;
  TARVEX_ERROR_TYPE(ParsedPropertyError);
};

// An isotope mass number the periodic table does not list for the element.
class UnknownIsotope final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "unknown isotope {isotope} for element {element}",
                       (model::Element, element), (std::uint16_t, isotope));
  TARVEX_ERROR_RECORD_TYPE(UnknownIsotope);
};

// A 3D conformer id that is not stored.
class ConformerNotFound final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "no 3D conformer present with ID {conformer_id} ({count} stored)",
                       (std::uint64_t, conformer_id), (std::uint64_t, count));
  TARVEX_ERROR_RECORD_TYPE(ConformerNotFound);
};

// Checking an explicit selection of 3D conformers.
class ConformerSelectionError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(SelectedConformerMissing, "selected 3D conformer {id} is absent",
                       (std::uint64_t, id));
  TARVEX_ERROR_VARIANT(SelectedConformerDuplicated,
                       "selected 3D conformer {id} occurs more than once", (std::uint64_t, id));
  TARVEX_ERROR_VARIANT(
      KernelCoordinateRowCount,
      "selected 3D conformer {id} has {actual} kernel coordinate rows, expected {expected}",
      (std::uint64_t, id), (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(KernelCoordinateRowWidth,
                       "selected 3D conformer {id} row {row} has {actual} values, expected 3",
                       (std::uint64_t, id), (std::uint64_t, row), (std::uint64_t, actual));
  using Variant = std::variant<SelectedConformerMissing, SelectedConformerDuplicated,
                               KernelCoordinateRowCount, KernelCoordinateRowWidth>;
  TARVEX_ERROR_TYPE(ConformerSelectionError);
};

// Aligning a probe vector with the order of the bonds incident to an atom.
class ProbeOrderError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(BondIndexOutOfRange,
                       "bond index {bond_index} is out of bounds for bond count {bond_count}",
                       (std::uint64_t, bond_index), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(
      ProbeLengthMismatch,
      "probe vector length {probe_count} does not match incident-bond length {incident_count}",
      (std::uint64_t, incident_count), (std::uint64_t, probe_count));
  TARVEX_ERROR_VARIANT(
      ProbeMemberMissing,
      "probe entry at position {probe_index} is missing from the incident-bond order",
      (std::uint64_t, probe_index));
  using Variant = std::variant<BondIndexOutOfRange, ProbeLengthMismatch, ProbeMemberMissing>;
  TARVEX_ERROR_TYPE(ProbeOrderError);
};

// Reading the stereo-group tracker property "_sgTracker".
class StereoGroupTrackerError final : public Error {
 public:
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  TARVEX_ERROR_VARIANT(TrackerPropertyType,
                       "_sgTracker requires the source unsigned-vector type, found {actual}",
                       (model::PropertyValueKind, actual));
  TARVEX_ERROR_VARIANT(TrackerCount,
                       "source stereo group/tracker count invariant failed: {groups} != {hashes}",
                       (std::uint64_t, groups), (std::uint64_t, hashes));
  using Variant = std::variant<StereoGroup, TrackerPropertyType, TrackerCount>;
  TARVEX_ERROR_TYPE(StereoGroupTrackerError);
};

// Building an array of unsigned values from a stream.
class UnsignedStreamArrayError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Allocation, "unsigned stream array allocation failed: {0}",
                    Box<AllocationError>);
  TARVEX_ERROR_VARIANT(MissingFirstValue, "unsigned stream array first value is unavailable");
  using Variant = std::variant<Allocation, MissingFirstValue>;
  TARVEX_ERROR_TYPE(UnsignedStreamArrayError);
};

}  // namespace tarvex::errors
