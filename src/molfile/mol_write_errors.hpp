// Errors of writing MOL blocks and SD files.
//
// Part of the vocabulary that "molfile/file_errors.hpp" gathers; include this
// header for these types alone. Inner errors held behind Box are only
// declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::smarts {
class SmartsWriteError;
}  // namespace tarvex::smarts

namespace tarvex::errors {

// Holding these types in a Box needs no more than a declaration, but code that makes or opens one
// of them needs its definition. mol_write_lines.cpp, for instance, includes
// errors/property_errors.hpp to look inside a PropertyI32ReadError.
class AtropisomerError;
class Coordinate2DError;
class KekulizeError;
class PropertyI32ReadError;
class PropertyU32ReadError;
class UnsupportedKind;
class WedgeError;

// The line writers of a molblock (atom and bond lines, property lines,
// substance groups): their failures reach the caller inside
// `MolWriteError::Detached`.
class DetachedWriteError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Property, "invalid source string property: {0}", Box<UnsupportedKind>);
  TARVEX_ERROR_WRAP(UnsignedProperty, "invalid unsigned molfile property: {0}",
                    Box<PropertyU32ReadError>);
  // Made by `read_i32_value` when a stored unsigned number is too large for a signed one, such as
  // 3000000000 against the limit of 2147483647. `atom` and `bond` are what the caller passed
  // along, so either may be absent.
  TARVEX_ERROR_VARIANT(UnsignedPropertyOverflow,
                       "property {property} UInt {value} causes positive_overflow converting to "
                       "signed int at atom {atom} bond {bond}",
                       (std::string, property), (std::uint32_t, value),
                       (std::optional<std::uint64_t>, atom), (std::optional<std::uint64_t>, bond));
  // A count has three columns in V2000, so 999 is the largest that fits.
  TARVEX_ERROR_VARIANT(CountLimit,
                       "V2000 mol block supports at most 999 atoms, bonds, and substance groups");
  TARVEX_ERROR_WRAP(Topology, "detached topology is invalid: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "detached coordinates are invalid: {0}",
                    Box<model::CoordinateBlockError>);
  // Receives the failures of `read_i32_value` other than the overflow above. It adds no message
  // text of its own.
  TARVEX_ERROR_TRANSPARENT(IntegerProperty, Box<PropertyI32ReadError>);
  TARVEX_ERROR_TRANSPARENT(PropertyValue, Box<model::PropertyValueError>);
  TARVEX_ERROR_VARIANT(BondOrder, "unsupported bond order {order}", (model::BondOrder, order));
  TARVEX_ERROR_WRAP(Atom, "unsupported detached molfile atom state: {0}", std::string);
  TARVEX_ERROR_VARIANT(SGroupBondMembership,
                       "neither endpoint of bond {bond} is in substance group {group:?}",
                       (model::BondId, bond), (model::SubstanceGroupId, group));
  TARVEX_ERROR_WRAP(SubstanceGroup, "unsupported detached substance-group state: {0}",
                    std::string);
  using Variant = std::variant<Property, UnsignedProperty, UnsignedPropertyOverflow, CountLimit,
                               Topology, Coordinates, IntegerProperty, PropertyValue, BondOrder,
                               Atom, SGroupBondMembership, SubstanceGroup>;
  // An alternative can be held only when `Variant` lists it, so a new one has to be declared above
  // and added to that list as well.
  TARVEX_ERROR_TYPE(DetachedWriteError);
};

// Writing MOL blocks and SD files. `dimension` is "2D" or "3D".
class MolWriteError final : public Error {
 public:
  // The payload is a view and owns no characters: give it a string literal or other text that
  // outlives the error, not a string built on the spot.
  TARVEX_ERROR_WRAP(MissingCapability, "MOL/SDF writing requires the disabled {0} capability",
                    std::string_view);
  TARVEX_ERROR_WRAP(UnsupportedSubset, "MolBlock writing subset is not supported: {0}",
                    std::string_view);
  // For failures without a type of their own. `element_symbol` uses it for an atomic number beyond
  // the element table.
  TARVEX_ERROR_WRAP(Value, "MolBlock writing failed: {0}", std::string);
  TARVEX_ERROR_VARIANT(
      AmbiguousCoordinates,
      "MOL/SDF coordinate selection is ambiguous: {two_d} 2D layouts and {three_d} 3D conformers",
      (std::uint64_t, two_d), (std::uint64_t, three_d));
  // `dimension` is a view as well, so it has to point at lasting text such as the literal "2D".
  TARVEX_ERROR_VARIANT(MissingCoordinate,
                       "MOL/SDF selected {dimension} coordinate ID {id} is missing",
                       (std::string_view, dimension), (std::uint64_t, id));
  TARVEX_ERROR_VARIANT(
      CoordinateDimensionMismatch,
      "MOL/SDF coordinate selection conflicts with the requested output dimension");
  TARVEX_ERROR_TRANSPARENT(QueryGraph, Box<model::QueryGraphError>);
  TARVEX_ERROR_WRAP(QueryAtom, "{0}", Box<model::NonElementAtomicNumber>);
  TARVEX_ERROR_TRANSPARENT(QueryState, Box<model::QueryStateError>);
  TARVEX_ERROR_TRANSPARENT(QuerySmarts, Box<smarts::SmartsWriteError>);
  TARVEX_ERROR_WRAP(Valence, "MolBlock valence assignment failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<KekulizeError>);
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  // `bond_marks` wraps a failed stereo marking of a bond in this alternative and keeps it beside
  // the marks instead of returning it.
  TARVEX_ERROR_TRANSPARENT(Wedge, Box<WedgeError>);
  TARVEX_ERROR_TRANSPARENT(Depict, Box<Coordinate2DError>);
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Coordinates, Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(Property, "{0}", Box<model::PropertyValueError>);
  // `read_u32` reports here directly, whereas a failed signed read arrives inside `Detached`. Code
  // that handles bad numeric properties has to look in both places.
  TARVEX_ERROR_TRANSPARENT(UnsignedProperty, Box<PropertyU32ReadError>);
  // The line helpers build this through `write_detail::detached`, so a handler unwraps two levels:
  // this box first, then the variant of `DetachedWriteError`.
  TARVEX_ERROR_TRANSPARENT(Detached, Box<DetachedWriteError>);
  // A text that would not read back as written where it goes: `line` names
  // the line (the title line, a data field's value), `reason` says why.
  TARVEX_ERROR_VARIANT(UnwritableText, "MOL/SDF {line} cannot be written: {reason}",
                       (std::string, line), (std::string, reason));
  using Variant =
      std::variant<MissingCapability, UnsupportedSubset, Value, AmbiguousCoordinates,
                   MissingCoordinate, CoordinateDimensionMismatch, QueryGraph, QueryAtom,
                   QueryState, QuerySmarts, Valence, Kekulize, Atropisomer, Wedge, Depict, Topology,
                   Coordinates, Property, UnsignedProperty, Detached, UnwritableText>;
  // As in `DetachedWriteError`, an alternative missing from `Variant` cannot be stored in the
  // error.
  TARVEX_ERROR_TYPE(MolWriteError);
};

}  // namespace tarvex::errors
