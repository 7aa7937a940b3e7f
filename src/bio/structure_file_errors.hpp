// Errors of structure files: reading PDB, mmCIF and the other coordinate
// file formats, the chemistry post-processing of a PDB structure, and
// writing PDB and mmCIF text.
//
// Part of the vocabulary that "bio/bio_errors.hpp" gathers; include this
// header for these types alone. Inner errors held behind Box are only
// declared here; the readers' own errors, still carried as text, are named
// here until the readers are built.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "errors/error_type.hpp"
#include "base/text_error.hpp"
#include "errors/platform_errors.hpp"
#include "bio/structure_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

class HydrogenError;
class PropertyU32ReadError;
class SanitizeError;
class StereoGeometryError;

// The PDB reader's record errors, carried as text.
using PdbReaderError = TextError;
// The mmJSON, chemical-component and mmCIF structure readers' errors
// ("bio/mmcif_read/reader_errors.hpp", "bio/mmcif_read/mmcif_errors.hpp").
class MmjsonReadError;
class ChemCompReadError;
class BioMmcifReadError;
// What a CIF failure is: the parser raises the first three, value lookups
// and conversions the last two, the document builder `InvalidLoop`.
enum class CifErrorKind : std::uint8_t {
  Syntax = 0,
  MissingValue = 1,
  DuplicateName = 2,
  InvalidLoop = 3,
  InvalidValue = 4,
  OutOfRange = 5,
};
std::string_view name(CifErrorKind kind);

// A CIF failure located in its source: "{source_name}:{line}:{column}: {text}".
// The line is 1-based; a syntax error's column is that of the offending
// character less one, the document checks report column 1. (The failure's
// own words are `text` and its source `source_name`, as `message()` and
// `source()` belong to every error.)
class CifReadError final : public Error {
 public:
  TARVEX_ERROR_PLAIN_RECORD(CifReadError, "{source_name}:{line}:{column}: {text}",
                            (CifErrorKind, kind), (std::string, source_name), (std::uint64_t, line),
                            (std::uint64_t, column), (std::string, text));

  CifReadError(CifErrorKind error_kind, std::string source, std::uint64_t error_line,
               std::uint64_t error_column, std::string words)
      : kind(error_kind),
        source_name(std::move(source)),
        line(error_line),
        column(error_column),
        text(std::move(words)) {}
};
// A syntax error of the given source.
CifReadError cif_read_error(std::string message, std::uint64_t line, std::uint64_t column,
                            std::uint64_t byte_offset, std::string_view source_name);
using CifDocumentError = TextError;

// A residue sequence identifier that cannot be read: its trailing insertion
// letter disagrees with the insertion-code cell, or either part is not a
// number or a single character.
class SequenceIdError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InconsistentInsertionCode, "Inconsistent insertion code in {sequence_id}",
                       (std::string, sequence_id));
  TARVEX_ERROR_TRANSPARENT(InvalidInsertionCode, Box<CifReadError>);
  TARVEX_ERROR_TRANSPARENT(InvalidSequenceNumber, Box<CifReadError>);
  using Variant = std::variant<InconsistentInsertionCode, InvalidInsertionCode, InvalidSequenceNumber>;
  TARVEX_ERROR_TYPE(SequenceIdError);
};

// The phase of PDB reading.
enum class BioPdbReadStage : std::uint8_t { Stream = 0, Record = 1, Finalization = 2 };
std::string_view name(BioPdbReadStage stage);

// A failed PDB read: the reader's error, the phase and, when known, the line.
class BioPdbReadError final : public Error {
 public:
  struct Record {
    static constexpr std::string_view variant_name = "Record";
    static constexpr std::string_view message_template = "";
    static constexpr SourceRule source_rule = SourceRule::Own;
    static constexpr std::string_view source_field = "inner";
    static constexpr std::array<std::string_view, 4> field_names{"inner", "stage", "line",
                                                                 "record_tag"};
    Box<PdbReaderError> inner;
    BioPdbReadStage stage;
    std::optional<std::int32_t> line;
    // The first four bytes of the failing line, for a failure of one record.
    std::optional<std::string> record_tag = std::nullopt;
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(inner, stage, line, record_tag);
    }
    // "PDB input failed at line {line} during {stage}: {inner}", without the
    // line clause when no line is known.
    void write_message(std::string& out) const;
  };
  TARVEX_ERROR_RECORD_TYPE(BioPdbReadError);
};

// The stages of converting an mmCIF document into a structure.
enum class MmcifStage : std::uint8_t {
  CifDocument,
  CoordinateBlockSelection,
  CrystalCell,
  RefinementMetadata,
  TlsMetadata,
  ExperimentalMetadata,
  ReflectionMetadata,
  SoftwareMetadata,
  NcsOperators,
  FractionalTransform,
  OrigxTransform,
  AnisotropicDisplacement,
  AtomSites,
  EntityAndSequenceMetadata,
  Helices,
  Sheets,
  Connections,
  CisPeptides,
  ModifiedResidues,
  Assemblies,
  SiftsUnpMapping,
  CcdCodeRestoration,
  BioHierarchyMaterialization,
  BioStructureValidation,
};
// The stage as messages print it: "CIF document", "atom sites", ...
std::string_view name(MmcifStage stage);

// The formats of coordinate files.
enum class CoordinateFileFormat : std::uint8_t { Unknown, Detect, Pdb, Mmcif, Mmjson, ChemComp };
std::string_view name(CoordinateFileFormat format);

// Reading a structure file of any supported format. Paths print in their
// lossy text form.
class BioReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Io, "{path}: {source}", (std::string, path), (Box<IoError>, source));
  TARVEX_ERROR_VARIANT(Utf8, "{path}: coordinate text is not UTF-8: {source}", (std::string, path),
                       (Box<Utf8Error>, source));
  TARVEX_ERROR_WRAP(Pdb, "{0}", Box<BioPdbReadError>);
  TARVEX_ERROR_WRAP(Cif, "{0}", Box<CifReadError>);
  TARVEX_ERROR_WRAP(Mmcif, "{0}", Box<BioMmcifReadError>);
  TARVEX_ERROR_TRANSPARENT(Mmjson, Box<MmjsonReadError>);
  TARVEX_ERROR_TRANSPARENT(ChemComp, Box<ChemCompReadError>);
  TARVEX_ERROR_VARIANT(WrongFormat, "wrong format of coordinate file {source_name}: {format}",
                       (std::string, source_name), (CoordinateFileFormat, format));
  TARVEX_ERROR_WRAP(UnknownFileFormat, "Unknown format of {0}.", std::string);
  using Variant =
      std::variant<Io, Utf8, Pdb, Cif, Mmcif, Mmjson, ChemComp, WrongFormat, UnknownFileFormat>;
  TARVEX_ERROR_TYPE(BioReadError);
};

// The chemistry post-processing of a PDB structure.
class PdbChemistryError final : public Error {
 public:
  TARVEX_ERROR_WRAP(AtomProperty, "PDB residue atom property operation failed: {0}",
                    Box<model::AtomPropertyError>);
  TARVEX_ERROR_WRAP(Unsupported, "detached PDB postprocessing does not support {0}",
                    std::string_view);
  TARVEX_ERROR_WRAP(InvalidState, "invalid detached PDB postprocess state: {0}", std::string);
  TARVEX_ERROR_WRAP(Topology, "invalid detached PDB topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid detached PDB coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(Valence, "PDB basic cleanup valence calculation failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(TopologyEdit, "PDB proximity source bond edit failed: {0}",
                    Box<model::TopologyEditError>);
  TARVEX_ERROR_WRAP(PropertyUInt, "PDB proximity source unsigned property read failed: {0}",
                    Box<PropertyU32ReadError>);
  using Variant = std::variant<AtomProperty, Unsupported, InvalidState, Topology, Coordinates,
                               Valence, TopologyEdit, PropertyUInt>;
  TARVEX_ERROR_TYPE(PdbChemistryError);
};

// Turning a PDB structure into a molecule.
class PdbPostprocessError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Structure, "{0}", Box<BioStructureError>);
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Chemistry, Box<PdbChemistryError>);
  TARVEX_ERROR_TRANSPARENT(Sanitize, Box<SanitizeError>);
  TARVEX_ERROR_TRANSPARENT(Hydrogens, Box<HydrogenError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Stereo, Box<StereoGeometryError>);
  // A Ctrl-C ended the conversion of a large structure.
  TARVEX_ERROR_VARIANT(Interrupted, "conversion to a molecule was interrupted");
  using Variant =
      std::variant<Structure, Topology, Chemistry, Sanitize, Hydrogens, Valence, Stereo, Interrupted>;
  TARVEX_ERROR_TYPE(PdbPostprocessError);
};

// Writing PDB text.
class BioPdbWriteError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidStructure, "invalid structure: {0}", Box<BioStructureError>);
  TARVEX_ERROR_VARIANT(ChainNameTooLong,
                       "chain name too long for the PDB format ({length} bytes): {chain_name}",
                       (std::uint64_t, length), (std::string, chain_name));
  TARVEX_ERROR_WRAP(NegativeSerial, "negative atom serial: {0}", std::int32_t);
  TARVEX_ERROR_WRAP(SerialIncrementOverflow, "serial increment overflows i32 from {0}",
                    std::int32_t);
  TARVEX_ERROR_WRAP(SerialOffsetOverflow, "hybrid36 offset overflows i32 at serial {0}",
                    std::int32_t);
  TARVEX_ERROR_WRAP(NegativeBase36Value, "base36 requires non-negative value: {0}", std::int32_t);
  TARVEX_ERROR_VARIANT(UnrepresentableField, "unrepresentable {field}: {value}",
                       (std::string_view, field), (std::string, value));
  TARVEX_ERROR_VARIANT(Io, "failed to write {path}: {source}", (std::string, path),
                       (Box<IoError>, source));
  using Variant =
      std::variant<InvalidStructure, ChainNameTooLong, NegativeSerial, SerialIncrementOverflow,
                   SerialOffsetOverflow, NegativeBase36Value, UnrepresentableField, Io>;
  TARVEX_ERROR_TYPE(BioPdbWriteError);
};

// Writing mmCIF text.
class BioMmcifWriteError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Structure, "BIO structure invalid for mmCIF writing: {0}",
                    Box<BioStructureError>);
  TARVEX_ERROR_WRAP(Cif, "mmCIF document error: {0}", Box<CifReadError>);
  TARVEX_ERROR_WRAP(InvalidText, "invalid UTF-8 in {0}", std::string_view);
  TARVEX_ERROR_WRAP(Io, "mmCIF IO error: {0}", Box<IoError>);
  TARVEX_ERROR_VARIANT(FileWrite, "failed to write mmCIF file {path}: {source}",
                       (std::string, path), (Box<IoError>, source));
  using Variant = std::variant<Structure, Cif, InvalidText, Io, FileWrite>;
  TARVEX_ERROR_TYPE(BioMmcifWriteError);
};

// A protein entry point that failed: reading the structure (any format, or
// PDB or mmCIF text in particular), or building its protein view. Each kind
// reads as the error it holds.
class ProteinReadError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Structure, "{0}", Box<BioReadError>);
  TARVEX_ERROR_WRAP(Pdb, "{0}", Box<BioPdbReadError>);
  TARVEX_ERROR_WRAP(Mmcif, "{0}", Box<BioMmcifReadError>);
  TARVEX_ERROR_WRAP(Projection, "{0}", Box<ProteinProjectionError>);
  using Variant = std::variant<Structure, Pdb, Mmcif, Projection>;
  TARVEX_ERROR_TYPE(ProteinReadError);
};

}  // namespace tarvex::errors
