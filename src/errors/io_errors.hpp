// Errors of the file readers and writers: MOL2 and XYZ reading, XYZ and
// MOL/SDF writing, PDB reading and its chemistry post-processing, PDB and
// mmCIF writing, structure files in general, the molecule archive behind
// pickling, and the selection language of biomolecular structures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "errors/depiction_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/foreign_error.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

// Reading a MOL2 block.
class Mol2ReadError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Parse, "MOL2 parse failed: {0}", std::string);
  TARVEX_ERROR_VARIANT(Unsupported, "detached MOL2 reader does not support {feature}",
                       (std::string_view, feature));
  TARVEX_ERROR_WRAP(Topology, "invalid detached MOL2 topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid detached MOL2 coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(PropertyString, "{0}", Box<UnsupportedKind>);
  TARVEX_ERROR_WRAP(AtomProperty, "invalid atom property: {0}", Box<model::AtomPropertyError>);
  TARVEX_ERROR_WRAP(MoleculeProperty, "invalid molecule property: {0}",
                    Box<model::PropertyStoreError>);
  using Variant = std::variant<Parse, Unsupported, Topology, Coordinates, PropertyString,
                               AtomProperty, MoleculeProperty>;
  TARVEX_ERROR_TYPE(Mol2ReadError);
};

// A failed post-processing stage of a MOL2 read; the source is an error of
// any type.
class Mol2PostError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "MOL2 {stage} failed: {source}", (std::string_view, stage),
                       (AnyError, source));
  TARVEX_ERROR_RECORD_TYPE(Mol2PostError);
};

// Reading an XYZ block.
class XyzReadError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(EmptyBlock, "empty XYZ block");
  TARVEX_ERROR_VARIANT(
      AtomCount,
      "unable to recognize the number of atoms: cannot convert '{value}' to unsigned int on line 0",
      (std::string, value));
  TARVEX_ERROR_VARIANT(UnexpectedEof, "EOF hit while reading atoms");
  TARVEX_ERROR_VARIANT(MissingCoordinates, "missing coordinates on line {line}",
                       (std::uint64_t, line));
  TARVEX_ERROR_VARIANT(Coordinate, "cannot convert '{value}' to double on line {line}",
                       (std::string, value), (std::uint64_t, line), (Box<FloatParseError>, source));
  TARVEX_ERROR_VARIANT(AtomSymbol, "{message}", (std::string, message));
  TARVEX_ERROR_WRAP(Topology, "invalid detached XYZ topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "invalid detached XYZ coordinates: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(MoleculeProperty, "invalid molecule property: {0}",
                    Box<model::PropertyStoreError>);
  using Variant = std::variant<EmptyBlock, AtomCount, UnexpectedEof, MissingCoordinates, Coordinate,
                               AtomSymbol, Topology, Coordinates, MoleculeProperty>;
  TARVEX_ERROR_TYPE(XyzReadError);
};

// Writing an XYZ block.
class XyzWriteError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Topology, "detached XYZ topology is invalid: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "detached XYZ coordinates are invalid: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_VARIANT(ConformerNotFound, "XYZ conformer id {id} was not found",
                       (std::uint64_t, id));
  TARVEX_ERROR_WRAP(Property, "XYZ name property conversion failed: {0}", Box<UnsupportedKind>);
  using Variant = std::variant<Topology, Coordinates, ConformerNotFound, Property>;
  TARVEX_ERROR_TYPE(XyzWriteError);
};

// Writing MOL blocks and SD files. `dimension` is "2D" or "3D".
class MolWriteError final : public Error {
 public:
  TARVEX_ERROR_WRAP(MissingCapability, "MOL/SDF writing requires the disabled {0} capability",
                    std::string_view);
  TARVEX_ERROR_WRAP(UnsupportedSubset, "MolBlock writing subset is not supported: {0}",
                    std::string_view);
  TARVEX_ERROR_WRAP(Value, "MolBlock writing failed: {0}", std::string);
  TARVEX_ERROR_VARIANT(
      AmbiguousCoordinates,
      "MOL/SDF coordinate selection is ambiguous: {two_d} 2D layouts and {three_d} 3D conformers",
      (std::uint64_t, two_d), (std::uint64_t, three_d));
  TARVEX_ERROR_VARIANT(MissingCoordinate,
                       "MOL/SDF selected {dimension} coordinate ID {id} is missing",
                       (std::string_view, dimension), (std::uint64_t, id));
  TARVEX_ERROR_VARIANT(
      CoordinateDimensionMismatch,
      "MOL/SDF coordinate selection conflicts with the requested output dimension");
  TARVEX_ERROR_TRANSPARENT(QueryGraph, Box<model::QueryGraphError>);
  TARVEX_ERROR_WRAP(QueryAtom, "{0}", Box<model::NonElementAtomicNumber>);
  TARVEX_ERROR_TRANSPARENT(QueryState, Box<model::QueryStateError>);
  TARVEX_ERROR_TRANSPARENT(QuerySmarts, Box<SmartsWriteError>);
  TARVEX_ERROR_WRAP(Valence, "MolBlock valence assignment failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<KekulizeError>);
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  TARVEX_ERROR_TRANSPARENT(Wedge, Box<WedgeError>);
  TARVEX_ERROR_TRANSPARENT(Depict, Box<Coordinate2DError>);
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Coordinates, Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(Property, "{0}", Box<model::PropertyValueError>);
  TARVEX_ERROR_TRANSPARENT(UnsignedProperty, Box<PropertyU32ReadError>);
  TARVEX_ERROR_WRAP(Detached, "invalid source string property: {0}", Box<UnsupportedKind>);
  using Variant =
      std::variant<MissingCapability, UnsupportedSubset, Value, AmbiguousCoordinates,
                   MissingCoordinate, CoordinateDimensionMismatch, QueryGraph, QueryAtom,
                   QueryState, QuerySmarts, Valence, Kekulize, Atropisomer, Wedge, Depict, Topology,
                   Coordinates, Property, UnsignedProperty, Detached>;
  TARVEX_ERROR_TYPE(MolWriteError);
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
    static constexpr std::array<std::string_view, 3> field_names{"inner", "stage", "line"};
    Box<PdbReaderError> inner;
    BioPdbReadStage stage;
    std::optional<std::int32_t> line;
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(inner, stage, line);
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

// The mmCIF conversion error of the mmCIF reader: "mmCIF {stage} failed: {cause}".
using MmcifConversionError = ForeignError;
ForeignError mmcif_conversion_error(MmcifStage stage, std::string_view cause);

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
  TARVEX_ERROR_WRAP(Mmcif, "{0}", Box<MmcifConversionError>);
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
  using Variant =
      std::variant<Structure, Topology, Chemistry, Sanitize, Hydrogens, Valence, Stereo>;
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
  TARVEX_ERROR_WRAP(Cif, "mmCIF document error: {0}", Box<CifDocumentError>);
  TARVEX_ERROR_WRAP(InvalidText, "invalid UTF-8 in {0}", std::string_view);
  TARVEX_ERROR_WRAP(Io, "mmCIF IO error: {0}", Box<IoError>);
  TARVEX_ERROR_VARIANT(FileWrite, "failed to write mmCIF file {path}: {source}",
                       (std::string, path), (Box<IoError>, source));
  using Variant = std::variant<Structure, Cif, InvalidText, Io, FileWrite>;
  TARVEX_ERROR_TYPE(BioMmcifWriteError);
};

// Reading back the molecule archive behind pickling.
class PickleError final : public Error {
 public:
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  TARVEX_ERROR_VARIANT(UnexpectedEof, "unexpected end of data while reading pickle");
  TARVEX_ERROR_WRAP(UnsupportedVersion, "unsupported pickle version: {0}", std::uint8_t);
  TARVEX_ERROR_VARIANT(UnsupportedArchiveVersion, "unsupported archive version: {major}.{minor}",
                       (std::uint16_t, major), (std::uint16_t, minor));
  TARVEX_ERROR_VARIANT(UnsupportedSectionVersion,
                       "unsupported archive section {section} version: {version}",
                       (std::uint16_t, section), (std::uint16_t, version));
  TARVEX_ERROR_WRAP(InvalidArchive, "invalid archive: {0}", std::string);
  TARVEX_ERROR_WRAP(MissingRequiredSection, "missing required archive section: {0}", std::uint16_t);
  TARVEX_ERROR_WRAP(DuplicateSection, "duplicate archive section: {0}", std::uint16_t);
  TARVEX_ERROR_WRAP(UnknownRequiredSection, "unknown required archive section: {0}", std::uint16_t);
  TARVEX_ERROR_VARIANT(DataLengthMismatch,
                       "data length mismatch: expected {expected}, got {actual}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(InvalidEnumValue, "invalid enum value: {value} for {type_name}",
                       (std::uint8_t, value), (std::string_view, type_name));
  TARVEX_ERROR_WRAP(InvalidMolecule, "invalid molecule state after unpickling: {0}", std::string);
  TARVEX_ERROR_WRAP(TooManyAtoms, "too many atoms: {0}", std::uint64_t);
  TARVEX_ERROR_WRAP(TooManyBonds, "too many bonds: {0}", std::uint64_t);
  TARVEX_ERROR_WRAP(StringTooLong, "string too long: {0}", std::uint64_t);
  using Variant =
      std::variant<StereoGroup, UnexpectedEof, UnsupportedVersion, UnsupportedArchiveVersion,
                   UnsupportedSectionVersion, InvalidArchive, MissingRequiredSection,
                   DuplicateSection, UnknownRequiredSection, DataLengthMismatch, InvalidEnumValue,
                   InvalidMolecule, TooManyAtoms, TooManyBonds, StringTooLong>;
  TARVEX_ERROR_TYPE(PickleError);
};

// A selection-language text that does not parse.
class SelectionParseError final : public Error {
 public:
  // "Invalid selection syntax", the optional info text, then (when the
  // position is not 0) ` near "<at most 8 bytes from the position>"`, then
  // ": " and the whole text.
  struct Syntax {
    static constexpr std::string_view variant_name = "Syntax";
    static constexpr std::string_view message_template = "";
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "source";
    static constexpr std::array<std::string_view, 3> field_names{"text", "info", "position"};
    std::string text;
    std::optional<std::string> info;
    std::uint64_t position = 0;
    template <class = void>
    [[nodiscard]] auto refs() const {
      return std::tie(text, info, position);
    }
    void write_message(std::string& out) const;
  };
  // A model or residue number outside the signed 32-bit range, as written.
  TARVEX_ERROR_VARIANT(SequenceNumberRange,
                       "CID sequence number out of representable range: {number}",
                       (std::string, number));
  using Variant = std::variant<Syntax, SequenceNumberRange>;
  TARVEX_ERROR_TYPE(SelectionParseError);
};

}  // namespace tarvex::errors
