// Errors of molfile and SD-file reading.
//
// `MolfileReadError` is every failure of the molblock and SD readers; the
// finishing of a read molblock (coordinate mode, post-processing, stereo,
// sanitization, hydrogen removal) fails with `MolfileFinalizeError`, which
// the read error wraps as `MolPost`; a lower layer failing inside
// post-processing is held, unchanged, by `MolfilePostprocessCause`. The SD
// readers add the record context with `Record`, which nests another read
// error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

// A lower layer's error met during post-processing, shown as it is.
class MolfilePostprocessCause final : public Error {
 public:
  // Built when storing the explicit valences fails, which happens before any query count or data
  // field is applied.
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  // Used for a "molSubstCount" read failure that is neither an unsigned overflow nor a wrong kind.
  // Those two become `UnsignedPropertyOverflow` and `InvalidPropertyKind` of
  // `MolfileFinalizeError`, which also name the atom.
  TARVEX_ERROR_TRANSPARENT(PropertyInt, Box<PropertyI32ReadError>);
  TARVEX_ERROR_TRANSPARENT(PropertyString, Box<UnsupportedKind>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Stereo, Box<StereoGeometryError>);
  TARVEX_ERROR_TRANSPARENT(DoubleBondStereo, Box<DoubleBondStereoError>);
  TARVEX_ERROR_TRANSPARENT(BondDirectionStereo, Box<StereoStateError>);
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  TARVEX_ERROR_TRANSPARENT(Sanitize, Box<SanitizeError>);
  TARVEX_ERROR_TRANSPARENT(Hydrogen, Box<HydrogenError>);
  TARVEX_ERROR_TRANSPARENT(LegacyStereo, Box<StereoError>);
  TARVEX_ERROR_TRANSPARENT(AttachmentExpansion, Box<AttachmentError>);
  TARVEX_ERROR_TRANSPARENT(QueryAtom, Box<model::NonElementAtomicNumber>);
  // `query_path` builds this when the rebuilt graph cannot be assembled, or when its conformer
  // order or substance groups are refused.
  TARVEX_ERROR_TRANSPARENT(QueryGraph, Box<model::QueryGraphError>);
  // The query rows disagree with the plain topology detached from them, found just before
  // finalization starts.
  TARVEX_ERROR_TRANSPARENT(QueryState, Box<model::QueryStateError>);
  // The plain rows taken from a query graph do not form a topology.
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(TopologyEdit, Box<model::TopologyEditError>);
  TARVEX_ERROR_TRANSPARENT(PropertyValue, Box<model::PropertyValueError>);
  TARVEX_ERROR_TRANSPARENT(AtomProperty, Box<model::AtomPropertyError>);
  TARVEX_ERROR_TRANSPARENT(BondValue, Box<model::BondPropertyError>);
  TARVEX_ERROR_TRANSPARENT(Coordinates, Box<model::CoordinateBlockError>);
  // Covers a failed removal of the "_NeedsQueryScan" mark from the molecule properties.
  TARVEX_ERROR_TRANSPARENT(MoleculeProperty, Box<model::PropertyStoreError>);
  using Variant =
      std::variant<Valence, PropertyInt, PropertyString, Rings, Stereo, DoubleBondStereo,
                   BondDirectionStereo, Atropisomer, Sanitize, Hydrogen, LegacyStereo,
                   AttachmentExpansion, QueryAtom, QueryGraph, QueryState, Topology, TopologyEdit,
                   PropertyValue, AtomProperty, BondValue, Coordinates, MoleculeProperty>;
  // Goes with the `TARVEX_DEFINE_ERROR_TYPE` line for the same class in molfile_errors.cpp; a new
  // error class here needs both. A new alternative must also be added to the `Variant` list above.
  TARVEX_ERROR_TYPE(MolfilePostprocessCause);
};

// Finishing a read molblock: post-processing, stereo, sanitization and
// hydrogen removal.
class MolfileFinalizeError final : public Error {
 public:
  // The name is a `std::string_view`, so it must refer to text that outlives the error, such as a
  // string literal.
  TARVEX_ERROR_WRAP(MissingCapability,
                    "MOL/SDF finalization requires the disabled {0} capability", std::string_view);
  // The value is kept unsigned so that the message shows the stored number. A "molSubstCount" of
  // 3000000000 fits in 32 unsigned bits but exceeds 2147483647, the largest signed value, and ends
  // here.
  TARVEX_ERROR_VARIANT(UnsignedPropertyOverflow,
                       "atom {atom} property {property} unsigned value {value} causes "
                       "positive_overflow converting UInt to signed int",
                       (std::uint64_t, atom), (std::string, property), (std::uint32_t, value));
  // Reports the kind of the stored value and not the value itself, for a property that has to be
  // read as an integer.
  TARVEX_ERROR_VARIANT(InvalidPropertyKind, "atom {atom} property {property} has invalid kind {kind}",
                       (std::uint64_t, atom), (std::string, property),
                       (model::PropertyValueKind, kind));
  // The value is held as text, so the message can show input that is not a number.
  TARVEX_ERROR_VARIANT(AttachmentValue, "invalid attachment value on atom {atom}: {value}",
                       (std::uint64_t, atom), (std::string, value));
  // Raised by `sgroup_data_texts` when "DATAFIELDS" is present but is not a string vector. `group`
  // is the group's id, not its position in the list.
  TARVEX_ERROR_VARIANT(SGroupPropertyKind,
                       "bad_any_cast reading SGroup {group} property {property} kind {kind} as "
                       "StringVector",
                       (std::uint64_t, group), (std::string, property),
                       (model::PropertyValueKind, kind));
  // Boxes the same cause type as `Processing`; the separate alternative lets a caller tell a
  // failed expansion from a failure in the later steps.
  TARVEX_ERROR_WRAP(AttachmentExpansion, "attachment-point expansion failed: {0}",
                    Box<MolfilePostprocessCause>);
  // `query_path` uses this when finalization returns no query state. The text is a view, so pass a
  // literal and not a message built at run time.
  TARVEX_ERROR_WRAP(Representation,
                    "Molfile postprocessing property is outside the detached model: {0}",
                    std::string_view);
  // The message prints the value first, but the field name is declared first, so a braced
  // initializer takes field, then value.
  TARVEX_ERROR_VARIANT(DataFieldNumber, "invalid numeric data {value} in DAT SGroup {field}",
                       (std::string, field), (std::string, value));
  TARVEX_ERROR_VARIANT(QueryAtomConversion,
                       "query atom {atom} has non-Element atomic number {atomic_number}",
                       (std::uint64_t, atom), (std::uint8_t, atomic_number));
  // The message of the boxed cause follows the prefix, so the failing layer stays readable in the
  // final text.
  TARVEX_ERROR_WRAP(Processing, "Molfile postprocessing failed: {0}", Box<MolfilePostprocessCause>);
  using Variant =
      std::variant<MissingCapability, UnsignedPropertyOverflow, InvalidPropertyKind,
                   AttachmentValue, SGroupPropertyKind, AttachmentExpansion, Representation,
                   DataFieldNumber, QueryAtomConversion, Processing>;
  // Finalization errors reach a reader's caller inside `MolfileReadError::MolPost`, so code
  // looking for a root cause may have to unwrap read error, finalize error and postprocess cause
  // in turn.
  TARVEX_ERROR_TYPE(MolfileFinalizeError);
};

// Reading a molblock or an SD record. Messages without a variant prefix are
// the grammar failures (`Parse`), whose text carries its own line number.
class MolfileReadError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(StereoGroup, Box<model::StereoGroupMemberError>);
  TARVEX_ERROR_WRAP(MissingCapability, "MOL/SDF reading requires the disabled {0} capability",
                    std::string_view);
  // Prefixes add up from the outside in: a topology failure held by `Processing` reads "MolBlock
  // finalization before SDF properties failed: Molfile postprocessing failed: " and then the
  // topology message.
  TARVEX_ERROR_WRAP(MolPost, "MolBlock finalization before SDF properties failed: {0}",
                    Box<MolfileFinalizeError>);
  TARVEX_ERROR_VARIANT(QueryRecord,
                       "query-bearing SDF record cannot be represented as a concrete molecule; "
                       "use a query-preserving record reader");
  TARVEX_ERROR_VARIANT(Empty, "empty molfile block");
  TARVEX_ERROR_VARIANT(Counts, "invalid V2000 counts line");
  // `value` is an owned string, so the offending text can be reported after the input buffer is
  // gone. `kind` is a view and needs storage that lasts, such as a literal.
  TARVEX_ERROR_VARIANT(Field, "invalid {kind} field on line {line}: {value}",
                       (std::string_view, kind), (std::uint64_t, line), (std::string, value));
  // Holds a view, unlike `Parse`, so text assembled at run time does not belong here.
  TARVEX_ERROR_WRAP(Unsupported, "unsupported molfile format: {0}", std::string_view);
  TARVEX_ERROR_WRAP(Parse, "{0}", std::string);
  TARVEX_ERROR_WRAP(Topology, "invalid detached topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid detached coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(QueryGraph, "invalid detached query graph: {0}", Box<model::QueryGraphError>);
  TARVEX_ERROR_WRAP(AtomProperty, "invalid atom property: {0}", Box<model::AtomPropertyError>);
  TARVEX_ERROR_WRAP(BondValue, "invalid bond value: {0}", Box<model::BondPropertyError>);
  TARVEX_ERROR_WRAP(MoleculeProperty, "invalid molecule property: {0}",
                    Box<model::PropertyStoreError>);
  // For a list of 5 values where 6 are expected, `actual` is 5 and `expected` is 6; `actual` is
  // declared first, so swapping them in an initializer compiles without complaint.
  TARVEX_ERROR_VARIANT_NO_SOURCE(
      PropertyListCount, "SDF {target} property list '{name}' has {actual} values, expected {expected}",
      (std::string_view, target), (std::string, name), (std::uint64_t, actual),
      (std::uint64_t, expected));
  // Both numbers are unsigned 64-bit, so a negative index has to be dealt with before this error
  // is built.
  TARVEX_ERROR_VARIANT(RecordIndexOutOfRange,
                       "ERROR: Index error (idx = {index}) :  we do not have enough mol blocks "
                       "({record_count} records)",
                       (std::uint64_t, index), (std::uint64_t, record_count));
  // The inner error is of this same class, which cannot contain itself by value, hence the `Box`.
  // The innermost failure is found by following `source` until the alternative is no longer
  // `Record`.
  TARVEX_ERROR_VARIANT(Record,
                       "SDF record {index} at byte {byte_offset}, line {line_offset} failed: "
                       "{source}",
                       (std::uint64_t, index), (std::uint64_t, byte_offset),
                       (std::uint64_t, line_offset), (Box<MolfileReadError>, source));
  // An indexed file written, cut short or grown after it was indexed: the
  // index no longer says where its records lie.
  TARVEX_ERROR_VARIANT(FileChanged,
                       "{path}: the file changed after it was indexed",
                       (std::string, path));
  using Variant =
      std::variant<StereoGroup, MissingCapability, MolPost, QueryRecord, Empty, Counts, Field,
                   Unsupported, Parse, Topology, Coordinates, QueryGraph, AtomProperty, BondValue,
                   MoleculeProperty, PropertyListCount, RecordIndexOutOfRange, Record, FileChanged>;
  TARVEX_ERROR_TYPE(MolfileReadError);
};

// The parse error with its message.
inline MolfileReadError molfile_parse_error(std::string message) {
  // Takes the message by value and moves it in, so a caller passing a temporary pays for no copy.
  // The `Parse` alternative converts to the error class on return.
  return MolfileReadError::Parse{std::move(message)};
}

}  // namespace tarvex::errors
