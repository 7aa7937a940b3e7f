// Errors of 2D coordinate generation: laying out and joining fragments, the
// ring-system templates, and the generation driver. In the layout error, atoms
// and bonds are plain row indices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::errors {

// Laying out and joining fragments.
class Coordinate2DLayoutError final : public Error {
 public:
  // Built as AtomIndexOutOfRange{atom, atom_count}; both fields are 64-bit integers, so swapped
  // arguments would still compile. Valid indices end at atom_count - 1: index 12 in a molecule of
  // 12 atoms reads "atom 12 is out of range for 12 atoms".
  TARVEX_ERROR_VARIANT(AtomIndexOutOfRange, "atom {atom} is out of range for {atom_count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(AtomAlreadyEmbedded, "atom {atom} is already embedded",
                       (std::uint64_t, atom));
  // Returned by both overloads of `embedded` when the fragment has no record of the atom. They do
  // not test the range, so an index past the molecule's end also lands here unless the caller
  // checks it first, as `update_pending_neighbours` does.
  TARVEX_ERROR_VARIANT(AtomNotEmbedded, "atom {atom} is not embedded", (std::uint64_t, atom));
  // Here `count` covers embedded neighbours only, so an atom with many neighbours can still be
  // reported with a small count.
  TARVEX_ERROR_VARIANT(NotEnoughEmbeddedNeighbors,
                       "atom {atom} has only {count} embedded neighbors", (std::uint64_t, atom),
                       (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(CoincidentPoints, "reference points are coincident");
  TARVEX_ERROR_VARIANT(InvalidAngle, "invalid fragment angle");
  TARVEX_ERROR_VARIANT(NoCommonAtoms, "fragments have no common atoms");
  TARVEX_ERROR_VARIANT(MismatchedTopology, "fragment topology does not match");
  TARVEX_ERROR_VARIANT(EmptyAttachment, "atom {atom} has an empty attachment",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(NonTetrahedralNoLigand, "non-tetrahedral center {centre} has no ligand",
                       (std::uint64_t, centre));
  TARVEX_ERROR_VARIANT(NonTetrahedralLigandOverflow,
                       "non-tetrahedral center {centre} has too many ligands",
                       (std::uint64_t, centre));
  // `bond` indexes the bond rows, so its number cannot be compared with the atom numbers in the
  // other messages.
  TARVEX_ERROR_VARIANT(CisTransBondInvalid, "invalid cis/trans bond {bond}", (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(CollisionBondInvalid, "invalid collision bond {bond}",
                       (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(UndefinedSamplingDistance,
                       "sampling distance for atom pair {first}-{second} is undefined",
                       (std::uint64_t, first), (std::uint64_t, second));
  // Depiction ranks are computed in 32 bits, so a molecule of more than 4294967295 atoms is
  // refused before its count is narrowed.
  TARVEX_ERROR_VARIANT(AtomCountTooLarge, "atom count {atom_count} exceeds depiction limits",
                       (std::uint64_t, atom_count));
  // `key` is a view and owns no text. The rank code passes constants that live as long as the
  // program; a name built at run time would have to outlive the error.
  TARVEX_ERROR_VARIANT(InvalidRankProperty, "atom {atom} has invalid rank property {key}: {source}",
                       (std::uint64_t, atom), (std::string_view, key),
                       (Box<PropertyU32ReadError>, source));
  // Comes from the ordering of neighbours around a crowded centre, which needs four entries: the
  // atoms to place plus at most one embedded neighbour as reference.
  TARVEX_ERROR_VARIANT(GeometryNotEnoughNeighbors,
                       "atom {atom} has only {count} geometry neighbors", (std::uint64_t, atom),
                       (std::uint64_t, count));
  // Wrapped causes have no named field, hence the positional {0}. They carry no atom or bond of
  // their own, so the location is known only if the cause tells it.
  TARVEX_ERROR_WRAP(TemplateMatch, "template matching failed: {0}", Box<search::SubstructError>);
  TARVEX_ERROR_WRAP(GraphPath, "fragment path calculation failed: {0}", Box<CoreOperationError>);
  TARVEX_ERROR_WRAP(GraphDistance, "fragment distance calculation failed: {0}", Box<MatrixError>);
  using Variant =
      std::variant<AtomIndexOutOfRange, AtomAlreadyEmbedded, AtomNotEmbedded,
                   NotEnoughEmbeddedNeighbors, CoincidentPoints, InvalidAngle, NoCommonAtoms,
                   MismatchedTopology, EmptyAttachment, NonTetrahedralNoLigand,
                   NonTetrahedralLigandOverflow, CisTransBondInvalid, CollisionBondInvalid,
                   UndefinedSamplingDistance, AtomCountTooLarge, InvalidRankProperty,
                   GeometryNotEnoughNeighbors, TemplateMatch, GraphPath, GraphDistance>;
  // A std::variant holds only the types it lists, so a new kind must be added to the alias as
  // well, and the alias has to come after the declarations it names.
  TARVEX_ERROR_TYPE(Coordinate2DLayoutError);
};

// Loading ring-system templates. `path` and `row` are texts: a file path and
// the template row.
class Coordinate2DTemplateError final : public Error {
 public:
  // A default row is identified by its index alone, while a row from an external file is
  // identified by path and line.
  TARVEX_ERROR_VARIANT(InvalidDefaultRow, "invalid default template row {index}: {source}",
                       (std::uint64_t, index), (Box<smarts::SmartsParseError>, source));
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
  // Opening and reading are separate kinds, so a caller can tell a file that could not be opened
  // from one that failed later. Both keep the path next to the underlying I/O error.
  TARVEX_ERROR_VARIANT(ExternalOpen, "could not open template file {path}: {source}",
                       (std::string, path), (Box<IoError>, source));
  TARVEX_ERROR_VARIANT(ExternalRead, "could not read template file {path}: {source}",
                       (std::string, path), (Box<IoError>, source));
  TARVEX_ERROR_VARIANT(ExternalInvalidSmarts, "invalid SMARTS in {path} at line {line}: {source}",
                       (std::string, path), (std::uint64_t, line), (Box<smarts::SmartsParseError>, source));
  // From here on the row itself is at fault rather than a failed call, so there is no source. The
  // text is held in a std::string, which keeps the message valid after the input buffer is gone.
  TARVEX_ERROR_VARIANT(MissingCoordinates, "template has no coordinates: {row}",
                       (std::string, row));
  TARVEX_ERROR_VARIANT(ThreeDimensionalCoordinates, "template coordinates are 3D: {row}",
                       (std::string, row));
  // Being in one piece is a separate condition from being a ring system: an open chain is a single
  // fragment and still has no ring.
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
  // The kinds that wrap a cause keep the failing step apart from its reason, so a caller can
  // branch on the step without knowing the cause's own kinds.
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_WRAP(PropertyCache, "property-cache assignment failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(RingFinding, "ring finding failed: {0}", Box<RingInfoError>);
  TARVEX_ERROR_WRAP(StereoAssignment, "stereochemistry assignment failed: {0}", Box<StereoError>);
  // The wrapped error may have a source of its own, so messages nest: "template loading failed:
  // could not open template file", then the path and the I/O error.
  TARVEX_ERROR_WRAP(TemplateLoading, "template loading failed: {0}",
                    Box<Coordinate2DTemplateError>);
  // Rank failures arrive here too, after `to_depict_error` has turned them into layout errors. A
  // missing record of atom 7 reads "fragment layout failed: atom 7 is not embedded".
  TARVEX_ERROR_WRAP(Fragment, "fragment layout failed: {0}", Box<Coordinate2DLayoutError>);
  TARVEX_ERROR_WRAP(CoordinateValidation, "coordinate validation failed: {0}",
                    Box<model::CoordinateBlockError>);
  // `max_id` is the largest identifier already in use, not the one that could not be given.
  TARVEX_ERROR_VARIANT(ConformerIdOverflow,
                       "cannot append a 2D conformer after the maximum identifier {max_id}",
                       (std::uint64_t, max_id));
  TARVEX_ERROR_VARIANT(CoordGenUnavailable,
                       "CoordGen is not available; request the Orvane depiction route explicitly");
  // A Ctrl-C ended the clean-up of a large layout.
  TARVEX_ERROR_VARIANT(Interrupted, "2D coordinate generation was interrupted");
  using Variant =
      std::variant<InvalidTopology, PropertyCache, RingFinding, StereoAssignment, TemplateLoading,
                   Fragment, CoordinateValidation, ConformerIdOverflow, CoordGenUnavailable, Interrupted>;
  TARVEX_ERROR_TYPE(Coordinate2DError);
};

}  // namespace tarvex::errors
