// Errors of writing MOL blocks and SD files.
//
// Part of the vocabulary that "errors/io_errors.hpp" gathers; include this
// header for these types alone. Inner errors held behind Box are only
// declared here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "errors/foreign_error.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

// A declaration is enough to name these inside a Box; code that builds or inspects one also needs
// its defining header, such as errors/kekulize_errors.hpp for KekulizeError.
class AtropisomerError;
class Coordinate2DError;
class KekulizeError;
class PropertyU32ReadError;
class UnsupportedKind;
class WedgeError;

// Writing MOL blocks and SD files. `dimension` is "2D" or "3D".
class MolWriteError final : public Error {
 public:
  // The payload is a view, so the text it points at must outlive the error; a string literal does.
  TARVEX_ERROR_WRAP(MissingCapability, "MOL/SDF writing requires the disabled {0} capability",
                    std::string_view);
  TARVEX_ERROR_WRAP(UnsupportedSubset, "MolBlock writing subset is not supported: {0}",
                    std::string_view);
  // Owns its text, unlike the two view payloads above, so a message composed at run time can be
  // stored here.
  TARVEX_ERROR_WRAP(Value, "MolBlock writing failed: {0}", std::string);
  TARVEX_ERROR_VARIANT(
      AmbiguousCoordinates,
      "MOL/SDF coordinate selection is ambiguous: {two_d} 2D layouts and {three_d} 3D conformers",
      (std::uint64_t, two_d), (std::uint64_t, three_d));
  // With dimension "3D" and id 7 the message reads "MOL/SDF selected 3D coordinate ID 7 is
  // missing".
  TARVEX_ERROR_VARIANT(MissingCoordinate,
                       "MOL/SDF selected {dimension} coordinate ID {id} is missing",
                       (std::string_view, dimension), (std::uint64_t, id));
  TARVEX_ERROR_VARIANT(
      CoordinateDimensionMismatch,
      "MOL/SDF coordinate selection conflicts with the requested output dimension");
  TARVEX_ERROR_TRANSPARENT(QueryGraph, Box<model::QueryGraphError>);
  // The bare placeholder adds no prefix, so the text alone does not show that the failure arose
  // while writing; the case does.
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
  // The prefix is joined to UnsupportedKind's own message, which names the property value kind.
  TARVEX_ERROR_WRAP(Detached, "invalid source string property: {0}", Box<UnsupportedKind>);
  using Variant =
      std::variant<MissingCapability, UnsupportedSubset, Value, AmbiguousCoordinates,
                   MissingCoordinate, CoordinateDimensionMismatch, QueryGraph, QueryAtom,
                   QueryState, QuerySmarts, Valence, Kekulize, Atropisomer, Wedge, Depict, Topology,
                   Coordinates, Property, UnsignedProperty, Detached>;
  // The alias above names the case types, so it has to follow them; a new case must also be added
  // there before a MolWriteError can hold it.
  TARVEX_ERROR_TYPE(MolWriteError);
};

}  // namespace tarvex::errors
