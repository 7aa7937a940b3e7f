// Errors of 2D coordinate generation and of drawing. In the layout error,
// atoms and bonds are plain row indices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/foreign_error.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

// Laying out and joining fragments.
class Coordinate2DLayoutError final : public Error {
 public:
  // Rows are plain integers here, not `AtomId`, so the compiler does not catch an atom and a bond
  // being mixed up. Atom 7 among 5 gives "atom 7 is out of range for 5 atoms".
  TARVEX_ERROR_VARIANT(AtomIndexOutOfRange, "atom {atom} is out of range for {atom_count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  // The opposite of `AtomNotEmbedded` below: this one is for an atom that already has its place,
  // the other for an atom that should have one and does not.
  TARVEX_ERROR_VARIANT(AtomAlreadyEmbedded, "atom {atom} is already embedded",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(AtomNotEmbedded, "atom {atom} is not embedded", (std::uint64_t, atom));
  // `count` is the number found; the number needed is not carried.
  TARVEX_ERROR_VARIANT(NotEnoughEmbeddedNeighbors,
                       "atom {atom} has only {count} embedded neighbors", (std::uint64_t, atom),
                       (std::uint64_t, count));
  // Two points at the same place define no direction, so no angle or rotation can be taken from
  // them.
  TARVEX_ERROR_VARIANT(CoincidentPoints, "reference points are coincident");
  TARVEX_ERROR_VARIANT(InvalidAngle, "invalid fragment angle");
  TARVEX_ERROR_VARIANT(NoCommonAtoms, "fragments have no common atoms");
  TARVEX_ERROR_VARIANT(MismatchedTopology, "fragment topology does not match");
  TARVEX_ERROR_VARIANT(EmptyAttachment, "atom {atom} has an empty attachment",
                       (std::uint64_t, atom));
  // This variant and the next cover the two ends of the ligand count, none and too many. The field
  // is spelled `centre` although the text says "center", and the placeholder has to follow the
  // field.
  TARVEX_ERROR_VARIANT(NonTetrahedralNoLigand, "non-tetrahedral center {centre} has no ligand",
                       (std::uint64_t, centre));
  TARVEX_ERROR_VARIANT(NonTetrahedralLigandOverflow,
                       "non-tetrahedral center {centre} has too many ligands",
                       (std::uint64_t, centre));
  TARVEX_ERROR_VARIANT(CisTransBondInvalid, "invalid cis/trans bond {bond}", (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(CollisionBondInvalid, "invalid collision bond {bond}",
                       (std::uint64_t, bond));
  // The two atoms print as a pair, so 3 and 8 read as "atom pair 3-8".
  TARVEX_ERROR_VARIANT(UndefinedSamplingDistance,
                       "sampling distance for atom pair {first}-{second} is undefined",
                       (std::uint64_t, first), (std::uint64_t, second));
  // Only the count is carried; the limit it exceeds does not appear in the message.
  TARVEX_ERROR_VARIANT(AtomCountTooLarge, "atom count {atom_count} exceeds depiction limits",
                       (std::uint64_t, atom_count));
  // `key` is a view, so the property name it points to must outlive the error.
  TARVEX_ERROR_VARIANT(InvalidRankProperty, "atom {atom} has invalid rank property {key}: {source}",
                       (std::uint64_t, atom), (std::string_view, key),
                       (Box<PropertyU32ReadError>, source));
  // Has the same fields as `NotEnoughEmbeddedNeighbors` but is a separate type, so a handler for
  // one does not cover the other.
  TARVEX_ERROR_VARIANT(GeometryNotEnoughNeighbors,
                       "atom {atom} has only {count} geometry neighbors", (std::uint64_t, atom),
                       (std::uint64_t, count));
  TARVEX_ERROR_WRAP(TemplateMatch, "template matching failed: {0}", Box<SubstructMatchError>);
  // `CoreOperationError` can itself hold a `MatrixError`, so a matrix failure may show up nested
  // in this variant as well as directly in `GraphDistance`.
  TARVEX_ERROR_WRAP(GraphPath, "fragment path calculation failed: {0}", Box<CoreOperationError>);
  TARVEX_ERROR_WRAP(GraphDistance, "fragment distance calculation failed: {0}", Box<MatrixError>);
  using Variant =
      std::variant<AtomIndexOutOfRange, AtomAlreadyEmbedded, AtomNotEmbedded,
                   NotEnoughEmbeddedNeighbors, CoincidentPoints, InvalidAngle, NoCommonAtoms,
                   MismatchedTopology, EmptyAttachment, NonTetrahedralNoLigand,
                   NonTetrahedralLigandOverflow, CisTransBondInvalid, CollisionBondInvalid,
                   UndefinedSamplingDistance, AtomCountTooLarge, InvalidRankProperty,
                   GeometryNotEnoughNeighbors, TemplateMatch, GraphPath, GraphDistance>;
  // Each variant declared above also stands in `Variant`; one left out could not be stored in it.
  TARVEX_ERROR_TYPE(Coordinate2DLayoutError);
};

// Loading ring-system templates. `path` and `row` are texts: a file path and
// the template row.
class Coordinate2DTemplateError final : public Error {
 public:
  // A default row is known by its index alone, while rows of an external file are reported with a
  // path.
  TARVEX_ERROR_VARIANT(InvalidDefaultRow, "invalid default template row {index}: {source}",
                       (std::uint64_t, index), (Box<SmartsParseError>, source));
  // `MatrixError` and `CoreOperationError` use this name for a bare boxed error; here the row
  // index comes with it.
  TARVEX_ERROR_VARIANT(InvalidTopology, "invalid topology for template row {index}: {source}",
                       (std::uint64_t, index), (Box<model::TopologyError>, source));
  TARVEX_ERROR_VARIANT(NonElementIdentity,
                       "non-Element atom identity in template row {index}: {source}",
                       (std::uint64_t, index), (Box<model::NonElementAtomicNumber>, source));
  TARVEX_ERROR_VARIANT(RingInitialization,
                       "ring initialization failed for template row {index}: {source}",
                       (std::uint64_t, index), (Box<RingInfoError>, source));
  TARVEX_ERROR_VARIANT(ConnectedComponents,
                       "connected-component analysis failed for template row {index}: {source}",
                       (std::uint64_t, index), (Box<CoreOperationError>, source));
  // `path` is an owned string, so the error stays valid after the caller's path text is gone.
  TARVEX_ERROR_VARIANT(ExternalOpen, "could not open template file {path}: {source}",
                       (std::string, path), (Box<IoError>, source));
  TARVEX_ERROR_VARIANT(ExternalRead, "could not read template file {path}: {source}",
                       (std::string, path), (Box<IoError>, source));
  // Adds the line because a path alone would not tell which template in the file is at fault.
  TARVEX_ERROR_VARIANT(ExternalInvalidSmarts, "invalid SMARTS in {path} at line {line}: {source}",
                       (std::string, path), (std::uint64_t, line), (Box<SmartsParseError>, source));
  // From here on the four variants carry the row's own text instead of an index, so the same
  // checks can describe a default row or an external one.
  TARVEX_ERROR_VARIANT(MissingCoordinates, "template has no coordinates: {row}",
                       (std::string, row));
  TARVEX_ERROR_VARIANT(ThreeDimensionalCoordinates, "template coordinates are 3D: {row}",
                       (std::string, row));
  TARVEX_ERROR_VARIANT(MultipleFragments, "template has multiple fragments: {row}",
                       (std::string, row));
  TARVEX_ERROR_VARIANT(NotRingSystem, "template is not a ring system: {row}", (std::string, row));
  using Variant = std::variant<InvalidDefaultRow, InvalidTopology, NonElementIdentity,
                               RingInitialization, ConnectedComponents, ExternalOpen, ExternalRead,
                               ExternalInvalidSmarts, MissingCoordinates,
                               ThreeDimensionalCoordinates, MultipleFragments, NotRingSystem>;
  TARVEX_ERROR_TYPE(Coordinate2DTemplateError);
};

// The 2D coordinate generation driver.
class Coordinate2DError final : public Error {
 public:
  // The prefix of each wrapper names the stage that failed, and the boxed error supplies the
  // detail.
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(PropertyCache, "property-cache assignment failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(RingFinding, "ring finding failed: {0}", Box<RingInfoError>);
  TARVEX_ERROR_WRAP(StereoAssignment, "stereochemistry assignment failed: {0}", Box<StereoError>);
  TARVEX_ERROR_WRAP(TemplateLoading, "template loading failed: {0}",
                    Box<Coordinate2DTemplateError>);
  // Messages nest: a layout error for atom 7 reads "fragment layout failed: atom 7 is not
  // embedded".
  TARVEX_ERROR_WRAP(Fragment, "fragment layout failed: {0}", Box<Coordinate2DLayoutError>);
  TARVEX_ERROR_WRAP(CoordinateValidation, "coordinate validation failed: {0}",
                    Box<model::CoordinateBlockError>);
  // The next id would be `max_id` + 1, which does not exist once the largest id is taken.
  TARVEX_ERROR_VARIANT(ConformerIdOverflow,
                       "cannot append a 2D conformer after the maximum identifier {max_id}",
                       (std::uint64_t, max_id));
  // Has no fields; the text itself tells the caller which route to ask for.
  TARVEX_ERROR_VARIANT(CoordGenUnavailable,
                       "CoordGen is not available; request the Orvane depiction route explicitly");
  using Variant =
      std::variant<InvalidTopology, PropertyCache, RingFinding, StereoAssignment, TemplateLoading,
                   Fragment, CoordinateValidation, ConformerIdOverflow, CoordGenUnavailable>;
  TARVEX_ERROR_TYPE(Coordinate2DError);
};

// Drawing to SVG and PNG. `row` of HydrogenAppend prints as "Some(4)" or
// "None".
class DrawingError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Property, "drawing property: {0}", Box<model::PropertyValueError>);
  TARVEX_ERROR_WRAP(Topology, "drawing topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(Coordinates, "drawing coordinates: {0}", Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(Mapping, "drawing topology mapping: {0}", Box<model::IndexMappingError>);
  TARVEX_ERROR_WRAP(Kekulize, "drawing kekulization: {0}", Box<KekulizeError>);
  // For errors raised by hydrogen addition itself; `HydrogenAppend` below is for a result that
  // breaks the drawing's own expectations.
  TARVEX_ERROR_WRAP(Hydrogen, "drawing hydrogen addition: {0}", Box<HydrogenError>);
  TARVEX_ERROR_WRAP(Wedge, "drawing wedging: {0}", Box<WedgeError>);
  TARVEX_ERROR_WRAP(Valence, "drawing valence: {0}", Box<model::AtomValenceError>);
  // Adds a third level to the nesting, as in "drawing 2D coordinate generation: fragment layout
  // failed: atom 7 is not embedded".
  TARVEX_ERROR_WRAP(CoordinateGeneration, "drawing 2D coordinate generation: {0}",
                    Box<Coordinate2DError>);
  // `field` names the table whose length is wrong. The two counts share a type, so their order
  // matters: found first, then expected.
  TARVEX_ERROR_VARIANT(StateRows, "drawing {field} has {actual} rows, expected {expected}",
                       (std::string_view, field), (std::uint64_t, actual),
                       (std::uint64_t, expected));
  // An empty `row` means that no single row is to blame. Row 0 is a real row, so it cannot serve
  // as that marker.
  TARVEX_ERROR_VARIANT(HydrogenAppend,
                       "drawing AddHs append invariant failed at row {row}: {reason}",
                       (std::optional<std::uint64_t>, row), (std::string_view, reason));
  // Here the requested size itself is refused; `PixmapAllocation` has the same fields but reports
  // that no pixel buffer could be had for the size.
  TARVEX_ERROR_VARIANT(InvalidDimensions, "invalid drawing dimensions {width}x{height}",
                       (std::uint32_t, width), (std::uint32_t, height));
  TARVEX_ERROR_WRAP(SvgTextProjection, "SVG text projection failed: {0}", Box<Utf8Error>);
  TARVEX_ERROR_WRAP(SvgParse, "SVG parse failed: {0}", Box<SvgParseError>);
  TARVEX_ERROR_VARIANT(PixmapAllocation, "PNG pixmap allocation failed for {width}x{height}",
                       (std::uint32_t, width), (std::uint32_t, height));
  TARVEX_ERROR_WRAP(PngEncode, "PNG encoding failed: {0}", Box<PngEncodeError>);
  // Separate from `Property` above, which boxes a different error type, although the two prefixes
  // are nearly alike.
  TARVEX_ERROR_WRAP(PropertyString, "drawing string property: {0}", Box<UnsupportedKind>);
  TARVEX_ERROR_WRAP(VariationArray, "drawing variation point array: {0}",
                    Box<UnsignedStreamArrayError>);
  // The index is 32 bits wide and the count 64, so the two arguments are not interchangeable.
  TARVEX_ERROR_VARIANT(VariationIndex, "Bad variation point index {index} for {atom_count} atoms",
                       (std::uint32_t, index), (std::uint64_t, atom_count));
  // Needs group, field and cause together, since one group can have several numeric fields and the
  // cause alone would not say which was being read.
  TARVEX_ERROR_VARIANT(DataFieldDouble, "drawing SGroup {group} {field} numeric value: {source}",
                       (std::uint64_t, group), (std::string_view, field),
                       (Box<DoubleLexicalReadError>, source));
  using Variant =
      std::variant<Property, Topology, Coordinates, Mapping, Kekulize, Hydrogen, Wedge, Valence,
                   CoordinateGeneration, StateRows, HydrogenAppend, InvalidDimensions,
                   SvgTextProjection, SvgParse, PixmapAllocation, PngEncode, PropertyString,
                   VariationArray, VariationIndex, DataFieldDouble>;
  TARVEX_ERROR_TYPE(DrawingError);
};

}  // namespace tarvex::errors
