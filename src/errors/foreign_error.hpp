// Errors of layers that are not part of this library's core yet: the SMILES
// and SMARTS readers and writers, substructure matching, the force fields,
// the biomolecular structure layer and the SVG and PNG back ends.
//
// Until each layer has its own error type, an error of it is carried as a
// ForeignError: the layer's type name, the variant name and the finished
// message, with an optional source. The names below say which layer's error a
// field holds; each becomes that layer's own type when the layer exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "errors/error_type.hpp"

namespace tarvex::errors {

class ForeignError final : public Error {
 public:
  ForeignError(std::string type_name, std::string variant_name, std::string message,
               std::optional<AnyError> source = std::nullopt);

  [[nodiscard]] std::string_view type_name() const override { return type_name_; }
  [[nodiscard]] std::string_view variant_name() const override { return variant_name_; }
  [[nodiscard]] std::string message() const override { return message_; }
  // "Variant(\"message\")".
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override;

  friend bool operator==(const ForeignError& a, const ForeignError& b);

 private:
  std::string type_name_;
  std::string variant_name_;
  std::string message_;
  std::optional<AnyError> source_;
};

// SMILES reader and writer.
using SmilesError = ForeignError;
using CxLoweringError = ForeignError;
// A CX-extension syntax error: "{message} at byte {position}".
using CxParseError = ForeignError;
ForeignError cx_parse_error(std::string message, std::uint64_t position);

// SMARTS reader and writer, substructure matching.
using SmartsParseError = ForeignError;
using SmartsWriteError = ForeignError;
using SubstructMatchError = ForeignError;
using MatchTargetError = ForeignError;

// Force fields: the conformer optimizer, UFF parameters, typing and
// construction, the missing-explicit-hydrogens check.
using ConformerOptimizerError = ForeignError;
using UffError = ForeignError;

// Biomolecular structures and their readers.
using BioStructureError = ForeignError;
using PdbReaderError = ForeignError;
using MmjsonReadError = ForeignError;
using ChemCompReadError = ForeignError;
// A CIF syntax error: "{source_name}:{line}:{column}: {message}".
using CifReadError = ForeignError;
ForeignError cif_read_error(std::string message, std::uint64_t line, std::uint64_t column,
                            std::uint64_t byte_offset, std::string_view source_name);
using CifDocumentError = ForeignError;

// The SVG parser and the PNG encoder of drawing.
using SvgParseError = ForeignError;
using PngEncodeError = ForeignError;

}  // namespace tarvex::errors
