// Errors of reading and writing XYZ blocks.
//
// Part of the vocabulary that "molfile/file_errors.hpp" gathers; include this
// header for these types alone. Inner errors held behind Box are only
// declared here.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

class UnsupportedKind;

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
  // The field width of a coordinate (precision + 5) must fit 16 bits.
  TARVEX_ERROR_VARIANT(Precision, "XYZ coordinate precision {precision} is above 65530",
                       (std::uint64_t, precision));
  // A text that would not read back as written where it goes: `line` names
  // the line (the comment line), `reason` says why.
  TARVEX_ERROR_VARIANT(UnwritableText, "XYZ {line} cannot be written: {reason}",
                       (std::string, line), (std::string, reason));
  using Variant =
      std::variant<Topology, Coordinates, ConformerNotFound, Property, Precision, UnwritableText>;
  TARVEX_ERROR_TYPE(XyzWriteError);
};

}  // namespace tarvex::errors
