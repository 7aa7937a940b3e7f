// Errors of aligning conformers and molecules: coordinates, the atom map and
// its weights, and the substructure matching that finds the map.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "model/errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::errors {

// Aligning conformers and molecules.
class AlignmentError final : public Error {
 public:
  // Raised by select_3d_conformer when the row count differs from the atom count, or when a
  // coordinate is NaN or infinite.
  TARVEX_ERROR_TRANSPARENT(InvalidCoordinates, Box<model::CoordinateBlockError>);
  // The search itself failed; a search that ran but matched nothing gives NoSubstructureMatch.
  TARVEX_ERROR_TRANSPARENT(Matching, Box<search::SubstructError>);
  // A probe bond names an atom index at or past the atom count, found while building the query.
  TARVEX_ERROR_TRANSPARENT(QueryGraph, Box<model::QueryGraphError>);
  TARVEX_ERROR_TRANSPARENT(QueryParse, Box<smarts::SmartsParseError>);
  // A thread count below 1, tested only after the first block's maps pass their checks.
  TARVEX_ERROR_TRANSPARENT(ThreadSelection, Box<ThreadCountError>);
  TARVEX_ERROR_VARIANT(NoConformers, "molecule has no 3D conformers");
  // Only ids of 0 or more are looked up; a negative one, such as -1, takes the first conformer.
  TARVEX_ERROR_VARIANT(ConformerNotFound, "conformer id {id} was not found", (std::int32_t, id));
  // Rejected up front because the mean squared deviation divides by the map's size.
  TARVEX_ERROR_VARIANT(EmptyAtomMap, "alignment atom map is empty");
  // Indices count from zero: with 5 rows, index 4 passes and 5 fails.
  TARVEX_ERROR_VARIANT(ProbeAtomOutOfRange,
                       "probe atom index {index} is out of range for {atom_count} atoms",
                       (std::uint64_t, index), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(ReferenceAtomOutOfRange,
                       "reference atom index {index} is out of range for {atom_count} atoms",
                       (std::uint64_t, index), (std::uint64_t, atom_count));
  // Weights pair with map entries by position, not with atom indices.
  TARVEX_ERROR_VARIANT(WeightCountMismatch,
                       "alignment has {map_len} mapped atoms but {weight_len} weights",
                       (std::uint64_t, map_len), (std::uint64_t, weight_len));
  // NaN is rejected too, as the test is !(w > 0); coordinate_rmsd skips this check.
  TARVEX_ERROR_VARIANT(NonPositiveWeight, "alignment weight at index {index} must be positive",
                       (std::uint64_t, index));
  // Also returned by best_alignment_over_maps for an empty list of maps.
  TARVEX_ERROR_VARIANT(NoSubstructureMatch,
                       "no substructure match found between the reference and probe molecules");
  TARVEX_ERROR_VARIANT(TerminalGroupSymmetrization,
                       "terminal-group symmetrization failed: {message}",
                       (std::string_view, message));
  TARVEX_ERROR_VARIANT(NumericalPrecondition, "alignment numerical precondition failed: {message}",
                       (std::string_view, message));
  // A lane threw, or the pool did not complete its run.
  TARVEX_ERROR_VARIANT(WorkerTerminated, "alignment worker terminated unexpectedly");
  // A Ctrl-C ended the search for the best map or the pairs' evaluation:
  // a best over part of the maps or pairs is no answer.
  TARVEX_ERROR_VARIANT(Interrupted, "alignment was interrupted");
  using Variant = std::variant<InvalidCoordinates, Matching, QueryGraph, QueryParse,
                               ThreadSelection, NoConformers, ConformerNotFound, EmptyAtomMap,
                               ProbeAtomOutOfRange, ReferenceAtomOutOfRange, WeightCountMismatch,
                               NonPositiveWeight, NoSubstructureMatch, TerminalGroupSymmetrization,
                               NumericalPrecondition, WorkerTerminated, Interrupted>;
  TARVEX_ERROR_TYPE(AlignmentError);
};

}  // namespace tarvex::errors
