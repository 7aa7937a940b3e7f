/*
 * Turns the enumerators and records of the biomolecular errors into the text a user reads, and
 * expands the defining macros for the error types. The `name` overloads map a stage, field, kind
 * or format to a fixed string, and the two `write_message` bodies append to the caller's string,
 * so a message can be built up inside a larger one. The PDB message nests the message of the error
 * it wraps. Nothing here keeps mutable state.
 */
#include "bio/bio_errors.hpp"

#include <algorithm>
#include <utility>

#include "base/utf8.hpp"
#include "errors/error_type_impl.hpp"

namespace tarvex::errors {
namespace {

// Appends bytes as UTF-8, each invalid or cut sequence replaced by U+FFFD.
void append_lossy_utf8(std::string& out, std::string_view bytes) { out += utf8_lossy(bytes); }

}  // namespace

// The view points at a string literal, so it stays valid for the whole program. The return after
// the switch catches a value cast from outside the enumerators.
std::string_view name(BioPdbReadStage stage) {
  switch (stage) {
    case BioPdbReadStage::Stream:
      return "Stream";
    case BioPdbReadStage::Record:
      return "Record";
    case BioPdbReadStage::Finalization:
      return "Finalization";
  }
  return "<invalid>";
}

void BioPdbReadError::Record::write_message(std::string& out) const {
  out += "PDB input failed ";
  if (line) {
    out += "at line ";
    out += std::to_string(*line);
    out += ' ';
  }
  out += "during ";
  out += name(stage);
  out += ": ";
  out += inner->message();
}

std::string_view name(MmcifStage stage) {
  // Indexed by the numeric value of the stage, so the order here must follow the enumerators. A
  // stage inserted in the middle without its string here would shift the names after it.
  static constexpr std::array<std::string_view, 24> names{
      "CIF document",
      "coordinate block selection",
      "crystal cell",
      "refinement metadata",
      "TLS metadata",
      "experimental metadata",
      "reflection metadata",
      "software metadata",
      "NCS operators",
      "fractional transform",
      "ORIGX transform",
      "anisotropic displacement",
      "atom sites",
      "entity and sequence metadata",
      "helices",
      "sheets",
      "connections",
      "cis peptides",
      "modified residues",
      "assemblies",
      "SIFTS UNP mapping",
      "CCD code restoration",
      "BIO hierarchy materialization",
      "BIO structure validation",
  };
  const auto index = static_cast<std::size_t>(stage);
  return index < names.size() ? names[index] : "<invalid>";
}

std::string_view name(AtomSiteIdentityField field) {
  switch (field) {
    case AtomSiteIdentityField::AsymId:
      return "asym_id";
    case AtomSiteIdentityField::CompId:
      return "comp_id";
    case AtomSiteIdentityField::AtomId:
      return "atom_id";
    case AtomSiteIdentityField::SeqId:
      return "seq_id";
  }
  return "<invalid>";
}

// The generic lambda is compiled for every alternative of the variant, so each one needs a `stage`
// member of the same type; an alternative without it does not compile.
MmcifStage stage_of(const BioMmcifReadError& error) {
  return std::visit([](const auto& kind) { return kind.stage; }, error.variant());
}

// The byte offset is accepted but dropped, and the source name is copied into the error, so the
// caller's view may end afterwards.
CifReadError cif_read_error(std::string message, std::uint64_t line, std::uint64_t column,
                            std::uint64_t /*byte_offset*/, std::string_view source_name) {
  return CifReadError(CifErrorKind::Syntax, std::string(source_name), line, column, std::move(message));
}

std::string_view name(CifErrorKind kind) {
  static constexpr std::string_view names[] = {"Syntax",       "MissingValue", "DuplicateName",
                                               "InvalidLoop",  "InvalidValue", "OutOfRange"};
  const auto index = static_cast<std::size_t>(kind);
  // Unlike the other `name` functions, a value outside the table reads as "Syntax".
  return index < std::size(names) ? names[index] : "Syntax";
}

std::string_view name(CoordinateFileFormat format) {
  switch (format) {
    case CoordinateFileFormat::Unknown:
      return "Unknown";
    case CoordinateFileFormat::Detect:
      return "Detect";
    case CoordinateFileFormat::Pdb:
      return "Pdb";
    case CoordinateFileFormat::Mmcif:
      return "Mmcif";
    case CoordinateFileFormat::Mmjson:
      return "Mmjson";
    case CoordinateFileFormat::ChemComp:
      return "ChemComp";
  }
  return "<invalid>";
}

void SelectionParseError::Syntax::write_message(std::string& out) const {
  out += "Invalid selection syntax";
  // Appended with no separator, so the info text must bring its own.
  if (info) out += *info;
  // Position 0 means no excerpt. For "/1/A/10-20" and position 3, seven bytes remain, fewer than
  // the limit of eight, and the excerpt is "A/10-20"; a position at or past the end gives empty
  // quotes.
  if (position != 0) {
    out += " near \"";
    if (position < text.size()) {
      const std::size_t length = std::min<std::size_t>(8, text.size() - position);
      // The eight-byte cut can split a multi-byte character, hence the lossy conversion.
      append_lossy_utf8(out, std::string_view(text).substr(position, length));
    }
    out += '"';
  }
  out += ": ";
  out += text;
}

TARVEX_DEFINE_ERROR_TYPE(BioStructureError);
TARVEX_DEFINE_ERROR_TYPE(ProteinProjectionError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(BioPdbReadError);
TARVEX_DEFINE_ERROR_PLAIN_RECORD(CifReadError);
TARVEX_DEFINE_ERROR_PLAIN_RECORD(MissingAtomSiteIdentityField);
TARVEX_DEFINE_ERROR_PLAIN_RECORD(MmcifAtomSiteRowOutOfBounds);
TARVEX_DEFINE_ERROR_TYPE(BioReadError);
TARVEX_DEFINE_ERROR_TYPE(ProteinReadError);
TARVEX_DEFINE_ERROR_TYPE(SequenceIdError);
TARVEX_DEFINE_ERROR_TYPE(MmcifCoordinateBlockError);
TARVEX_DEFINE_ERROR_TYPE(MmcifCrystalStagingError);
TARVEX_DEFINE_ERROR_TYPE(MmcifTlsError);
TARVEX_DEFINE_ERROR_TYPE(AtomSiteScalarError);
TARVEX_DEFINE_ERROR_TYPE(MmcifAtomSiteError);
TARVEX_DEFINE_ERROR_TYPE(MmcifEntityError);
TARVEX_DEFINE_ERROR_TYPE(MmcifCisPeptideError);
TARVEX_DEFINE_ERROR_TYPE(MmcifModResError);
TARVEX_DEFINE_ERROR_TYPE(ResidueSourceIdError);
TARVEX_DEFINE_ERROR_TYPE(MmcifCcdRestorationError);
TARVEX_DEFINE_ERROR_TYPE(BioMmcifReadError);
TARVEX_DEFINE_ERROR_TYPE(PdbChemistryError);
TARVEX_DEFINE_ERROR_TYPE(PdbPostprocessError);
TARVEX_DEFINE_ERROR_TYPE(BioPdbWriteError);
TARVEX_DEFINE_ERROR_TYPE(BioMmcifWriteError);
TARVEX_DEFINE_ERROR_TYPE(SelectionParseError);
TARVEX_DEFINE_ERROR_TYPE(SelectionMatchError);
TARVEX_DEFINE_ERROR_TYPE(BioSelectionCopyError);
TARVEX_DEFINE_ERROR_TYPE(StructureOperationError);

}  // namespace tarvex::errors
