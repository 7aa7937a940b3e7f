// Errors of drawing molecules to SVG and PNG, and of writing drawings to
// files. The SVG renderer's and the PNG encoder's own errors are carried as
// text (their libraries report text).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text_error.hpp"
#include "depict/depict_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

// Errors of the SVG renderer and the PNG encoder, carried as text.
using SvgParseError = TextError;
using PngEncodeError = TextError;

// Drawing to SVG and PNG. `row` of HydrogenAppend prints as "Some(4)" or
// "None".
class DrawingError final : public Error {
 public:
  // In these declarations the first argument names the nested alternative and the second is its
  // message, where {0} stands for the boxed cause.
  TARVEX_ERROR_WRAP(Property, "drawing property: {0}", Box<model::PropertyValueError>);
  TARVEX_ERROR_WRAP(Topology, "drawing topology: {0}", Box<model::TopologyError>);
  // Covers a 2D conformer whose row count differs from the atom count, and a coordinate that is
  // NaN or infinite.
  TARVEX_ERROR_WRAP(Coordinates, "drawing coordinates: {0}", Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(Mapping, "drawing topology mapping: {0}", Box<model::IndexMappingError>);
  TARVEX_ERROR_WRAP(Kekulize, "drawing kekulization: {0}", Box<KekulizeError>);
  // Besides failed hydrogen addition, this carries failures of the SDF property list length check
  // in the drawing preparation.
  TARVEX_ERROR_WRAP(Hydrogen, "drawing hydrogen addition: {0}", Box<HydrogenError>);
  // Used both when choosing the wedges fails and when the direction of one chosen bond cannot be
  // worked out.
  TARVEX_ERROR_WRAP(Wedge, "drawing wedging: {0}", Box<WedgeError>);
  TARVEX_ERROR_WRAP(Valence, "drawing valence: {0}", Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(CoordinateGeneration, "drawing 2D coordinate generation: {0}",
                    Box<Coordinate2DError>);
  // `field` is a view and owns no text, so it must name storage that outlives the error, such as a
  // string literal. Eleven ring rows for ten atoms print as "drawing ring atom memberships has 11
  // rows, expected 10".
  TARVEX_ERROR_VARIANT(StateRows, "drawing {field} has {actual} rows, expected {expected}",
                       (std::string_view, field), (std::uint64_t, actual),
                       (std::uint64_t, expected));
  // `row` is empty when the counts as a whole do not fit. Otherwise it is an atom row or a bond
  // row, and `reason` tells which.
  TARVEX_ERROR_VARIANT(HydrogenAppend,
                       "drawing AddHs append invariant failed at row {row}: {reason}",
                       (std::optional<std::uint64_t>, row), (std::string_view, reason));
  // Returned when either side is zero, so 0x300 is refused as well as 0x0.
  TARVEX_ERROR_VARIANT(InvalidDimensions, "invalid drawing dimensions {width}x{height}",
                       (std::uint32_t, width), (std::uint32_t, height));
  TARVEX_ERROR_WRAP(SvgTextProjection, "SVG text projection failed: {0}", Box<Utf8Error>);
  TARVEX_ERROR_WRAP(SvgParse, "SVG parse failed: {0}", Box<SvgParseError>);
  TARVEX_ERROR_VARIANT(PixmapAllocation, "PNG pixmap allocation failed for {width}x{height}",
                       (std::uint32_t, width), (std::uint32_t, height));
  TARVEX_ERROR_WRAP(PngEncode, "PNG encoding failed: {0}", Box<PngEncodeError>);
  TARVEX_ERROR_WRAP(PropertyString, "drawing string property: {0}", Box<UnsupportedKind>);
  TARVEX_ERROR_WRAP(VariationArray, "drawing variation point array: {0}",
                    Box<UnsignedStreamArrayError>);
  TARVEX_ERROR_VARIANT(VariationIndex, "Bad variation point index {index} for {atom_count} atoms",
                       (std::uint32_t, index), (std::uint64_t, atom_count));
  // `field` follows the same lifetime rule as in StateRows, while the cause is held in its own
  // box.
  TARVEX_ERROR_VARIANT(DataFieldDouble, "drawing SGroup {group} {field} numeric value: {source}",
                       (std::uint64_t, group), (std::string_view, field),
                       (Box<DoubleLexicalReadError>, source));
  using Variant =
      std::variant<Property, Topology, Coordinates, Mapping, Kekulize, Hydrogen, Wedge, Valence,
                   CoordinateGeneration, StateRows, HydrogenAppend, InvalidDimensions,
                   SvgTextProjection, SvgParse, PixmapAllocation, PngEncode, PropertyString,
                   VariationArray, VariationIndex, DataFieldDouble>;
  // A new alternative has to be declared above and also listed in Variant, or the error cannot
  // hold it.
  TARVEX_ERROR_TYPE(DrawingError);
};

// Writing a drawing (SVG text or PNG bytes) to a file.
class DrawingWriteError final : public Error {
 public:
  // The path is an owned string, so the error stays valid after the caller's path is gone.
  TARVEX_ERROR_VARIANT(Io, "failed to write {path}: {source}", (std::string, path),
                       (Box<IoError>, source));
  using Variant = std::variant<Io>;
  TARVEX_ERROR_TYPE(DrawingWriteError);
};

}  // namespace tarvex::errors
