/*
 * Pins the name and the message text of alignment error kinds. Each row holds an error value, its
 * expected kind name and its expected text, and a shared helper takes the whole table, so a
 * reworded message needs its row changed too.
 */
#include "align/align_errors.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::errors {
namespace {

// InvalidCoordinates must read exactly as the coordinate error it wraps: its expected text is
// taken from that error, not spelled out, so rewording the inner message leaves this row valid.
// TerminalGroupSymmetrization and NumericalPrecondition instead put their own prefix before the
// detail they are given.
TEST(AlignErrors, AlignmentMessages) {
  // Paired arguments differ so that swapped fields would show: {9, 4} must read as index 9 of 4
  // atoms, and {3, 2} as 3 mapped atoms but 2 weights. The 1 in NonPositiveWeight is the weight's
  // index, not its value, and conformer id -1 must keep its sign.
  testing::expect_cases<AlignmentError>(
      "AlignmentError",
      {
          {AlignmentError::InvalidCoordinates{testing::missing_conformer()}, "InvalidCoordinates",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {AlignmentError::Matching{testing::match_failure}, "Matching",
           std::string(testing::match_text)},
          {AlignmentError::QueryGraph{model::QueryGraphError::AdjacencyMismatch{}}, "QueryGraph",
           "query graph adjacency does not match its atom and bond rows"},
          {AlignmentError::QueryParse{testing::smarts_failure}, "QueryParse",
           "unclosed parenthesis at position 4"},
          {AlignmentError::ThreadSelection{
               ThreadCountError::AutomaticObservationUnavailable{"wasm"}},
           "ThreadSelection",
           "source-backed automatic hardware count unavailable on wasm; use an explicit positive "
           "thread count"},
          {AlignmentError::NoConformers{}, "NoConformers", "molecule has no 3D conformers"},
          {AlignmentError::ConformerNotFound{-1}, "ConformerNotFound",
           "conformer id -1 was not found"},
          {AlignmentError::EmptyAtomMap{}, "EmptyAtomMap", "alignment atom map is empty"},
          {AlignmentError::ProbeAtomOutOfRange{9, 4}, "ProbeAtomOutOfRange",
           "probe atom index 9 is out of range for 4 atoms"},
          {AlignmentError::ReferenceAtomOutOfRange{9, 4}, "ReferenceAtomOutOfRange",
           "reference atom index 9 is out of range for 4 atoms"},
          {AlignmentError::WeightCountMismatch{3, 2}, "WeightCountMismatch",
           "alignment has 3 mapped atoms but 2 weights"},
          {AlignmentError::NonPositiveWeight{1}, "NonPositiveWeight",
           "alignment weight at index 1 must be positive"},
          {AlignmentError::NoSubstructureMatch{}, "NoSubstructureMatch",
           "no substructure match found between the reference and probe molecules"},
          {AlignmentError::TerminalGroupSymmetrization{"no terminal groups"},
           "TerminalGroupSymmetrization",
           "terminal-group symmetrization failed: no terminal groups"},
          {AlignmentError::NumericalPrecondition{"zero weight sum"}, "NumericalPrecondition",
           "alignment numerical precondition failed: zero weight sum"},
          {AlignmentError::WorkerTerminated{}, "WorkerTerminated",
           "alignment worker terminated unexpectedly"},
      });
}

}  // namespace
}  // namespace tarvex::errors
