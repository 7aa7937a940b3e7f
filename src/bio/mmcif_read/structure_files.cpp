#include "bio/mmcif_read/structure_files.hpp"

#include <span>
#include <string>
#include <utility>

#include "base/input_files.hpp"
#include "base/utf8.hpp"
#include "bio/bio_errors.hpp"
#include "bio/cif/cif_document.hpp"
#include "bio/mmcif_read/chem_comp_reader.hpp"
#include "bio/mmcif_read/mmjson_reader.hpp"
#include "bio/mmcif_read/mmcif_reader.hpp"
#include "bio/pdb/pdb_reader.hpp"
#include "errors/platform_errors.hpp"
#include "errors/utf8_check.hpp"

namespace tarvex::bio {
namespace {

using errors::BioReadError;
using errors::CoordinateFileFormat;

using StructureResult = std::expected<BioStructure, BioReadError>;

StructureResult wrong_format(std::string_view source_name, BioCoordinateFormat format) {
  return std::unexpected(
      BioReadError(BioReadError::WrongFormat{std::string(source_name), static_cast<CoordinateFileFormat>(format)}));
}

StructureResult from_mmcif_result(std::expected<BioStructure, errors::BioMmcifReadError> read) {
  if (!read) return std::unexpected(BioReadError(BioReadError::Mmcif{std::move(read.error())}));
  return std::move(*read);
}

// CIF text as coordinates, or as a chemical component when `allow_chem_comp`
// and the document is one.
StructureResult read_cif_text(std::string_view text, std::string_view source_name, bool allow_chem_comp) {
  auto document = parse_cif_viewing(text, source_name);
  if (!document) return std::unexpected(BioReadError(BioReadError::Cif{std::move(document.error())}));
  if (allow_chem_comp) {
    if (const auto block = find_chem_comp_block(document->blocks)) {
      auto read = structure_from_chem_comp_block(document->blocks[*block]);
      if (!read) return std::unexpected(BioReadError(BioReadError::ChemComp{std::move(read.error())}));
      return std::move(*read);
    }
  }
  return from_mmcif_result(structure_from_cif_block(*document));
}

StructureResult read_mmjson_text(std::string_view text, std::string_view source_name) {
  auto document = read_mmjson_document(text, source_name);
  if (!document) return std::unexpected(BioReadError(BioReadError::Mmjson{std::move(document.error())}));
  return from_mmcif_result(structure_from_cif_block(*document));
}

StructureResult read_pdb_text(std::string_view text, std::string_view source_name) {
  auto read = read_pdb(text, source_name);
  if (!read) return std::unexpected(BioReadError(BioReadError::Pdb{std::move(read.error())}));
  return std::move(*read);
}

bool is_detect_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The format the content shows, or `Unknown` when fewer than nine bytes
// remain past the blanks and comment lines.
BioCoordinateFormat detect_format(std::string_view text) {
  std::size_t pos = 0;
  bool in_comment = false;
  while (text.size() - pos >= 9) {
    const char c = text[pos];
    if (in_comment) {
      if (c == '\n') {
        in_comment = false;
      } else {
        ++pos;
      }
      continue;
    }
    if (is_detect_blank(c)) {
      ++pos;
      continue;
    }
    if (c == '#') {
      in_comment = true;
      ++pos;
      continue;
    }
    if (c == '{') return BioCoordinateFormat::Mmjson;
    if (cif_tags_equal(text.substr(pos, 4), "data") && text[pos + 4] == '_') return BioCoordinateFormat::Mmcif;
    return BioCoordinateFormat::Pdb;
  }
  return BioCoordinateFormat::Unknown;
}

// The reading format a path's suffix names, `Unknown` for none.
BioCoordinateFormat format_of_suffix(std::string_view path) {
  const auto ends_with = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && cif_tags_equal(path.substr(path.size() - suffix.size()), suffix);
  };
  if (ends_with(".cif")) return BioCoordinateFormat::Mmcif;
  if (ends_with(".ent") || ends_with(".pdb")) return BioCoordinateFormat::Pdb;
  if (ends_with(".mmcif")) return BioCoordinateFormat::Mmcif;
  if (ends_with(".json")) return BioCoordinateFormat::Mmjson;
  return BioCoordinateFormat::Unknown;
}

// A regular file is read into one block of its size: growing the text by
// doubling would leave blocks of half, a quarter, ... of it on the heap for
// the parse to allocate above, and the heap that a large read frees at its
// end would then reach past what the allocator keeps, to be returned to the
// system and faulted in again by the next read. What is read past the size
// (a file that grew, or a FIFO, which has none) is appended as before.
std::expected<std::string, errors::IoError> read_whole_file(const std::string& path) {
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(errors::io_error_from_refusal(file.error()));
  std::string bytes;
  if (file->size() > 0) {
    bytes.resize(static_cast<std::size_t>(file->size()));
    auto got = file->read(std::span<char>(bytes));
    if (!got) return std::unexpected(errors::io_error_from_errno(got.error()));
    bytes.resize(*got);
    if (*got < file->size()) return bytes;
  }
  char chunk[1 << 16];
  while (true) {
    // A wait for the writer of a FIFO ends at a keyboard interrupt that the
    // calling thread takes.
    auto got = file->read(std::span<char>(chunk, sizeof chunk), InputWait::until_interrupt);
    if (!got) return std::unexpected(errors::io_error_from_errno(got.error()));
    bytes.append(chunk, *got);
    if (*got < sizeof chunk) break;
  }
  return bytes;
}

}  // namespace

StructureResult read_structure_text(std::string_view text, std::string_view source_name, BioCoordinateFormat format) {
  if (format == BioCoordinateFormat::Unknown || format == BioCoordinateFormat::Detect) {
    format = detect_format(text);
    if (format == BioCoordinateFormat::Unknown) return wrong_format(source_name, BioCoordinateFormat::Unknown);
  }
  switch (format) {
    case BioCoordinateFormat::Pdb:
      return read_pdb_text(text, source_name);
    case BioCoordinateFormat::Mmcif:
      return read_cif_text(text, source_name, true);
    case BioCoordinateFormat::Mmjson:
      return read_mmjson_text(text, source_name);
    default:
      return wrong_format(source_name, format);
  }
}

StructureResult read_structure_file(std::string_view path, BioCoordinateFormat format) {
  const std::string source_name = utf8_lossy(path);
  if (format == BioCoordinateFormat::Unknown) {
    format = format_of_suffix(path);
    if (format == BioCoordinateFormat::Unknown) {
      return std::unexpected(BioReadError(BioReadError::UnknownFileFormat{source_name}));
    }
  }
  auto bytes = read_whole_file(std::string(path));
  if (!bytes) return std::unexpected(BioReadError(BioReadError::Io{source_name, std::move(bytes.error())}));
  if (auto problem = errors::first_utf8_problem(*bytes)) {
    return std::unexpected(BioReadError(BioReadError::Utf8{source_name, std::move(*problem)}));
  }
  switch (format) {
    case BioCoordinateFormat::Pdb:
      return read_pdb_text(*bytes, source_name);
    case BioCoordinateFormat::Mmcif:
      return read_cif_text(*bytes, source_name, false);
    case BioCoordinateFormat::Mmjson:
      return read_mmjson_text(*bytes, source_name);
    case BioCoordinateFormat::ChemComp: {
      auto document = parse_cif_viewing(*bytes, source_name);
      if (!document) return std::unexpected(BioReadError(BioReadError::Cif{std::move(document.error())}));
      auto read = read_chem_comp_document(document->blocks);
      if (!read) return std::unexpected(BioReadError(BioReadError::ChemComp{std::move(read.error())}));
      return std::move(*read);
    }
    case BioCoordinateFormat::Detect:
      return read_structure_text(*bytes, source_name, BioCoordinateFormat::Detect);
    default:
      return wrong_format(source_name, format);
  }
}

}  // namespace tarvex::bio
