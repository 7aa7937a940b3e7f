// One embedding attempt: the coordinates of one conformer of one fragment.
//
// Iterations repeat until one passes every stage or the iteration limit of
// the run is reached (10 x the atom count unless the parameters name one):
//   1. starting coordinates from random distances through the metric
//      matrix, or at random in a box (initial_coordinates.hpp);
//   2. the distance-geometry minimisation against the bounds and the chiral
//      volumes, accepted when the energy per atom is below 0.05;
//   3. the sanity of unspecified tetrahedral centres, then the signs of the
//      chiral volumes;
//   4. the fourth dimension squeezed out (with chiral centres or random
//      starts);
//   5. the refinement with torsion preferences and basic knowledge (when
//      the parameters ask for either);
//   6. no double-bond neighbourhood bent to a straight line, the final
//      chiral checks and the double-bond stereo.
// A failed stage counts its cause (when failures are tracked) and starts
// the next iteration; an interrupt or a passed deadline ends the attempt
// without a conformer; malformed input is an error.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "conformers/conformer_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embedding/lanes.hpp"
#include "conformers/embed_records.hpp"

namespace tarvex::conformers {

// The iteration limit and basin threshold of a run, fixed by its first
// attempt.
void resolve_embed_limits(const EmbedParams& params, std::size_t point_count,
                          EmbedFailureTracker& tracker);

// `points` holds point_count x dimension values (dimension 3 or 4). True:
// they hold the conformer.
std::expected<bool, EmbeddingError> embed_points(std::span<double> points, std::size_t point_count,
                                                 std::size_t dimension, const EmbeddingInputs& inputs,
                                                 const EmbedParams& params, EmbedFailureTracker& tracker,
                                                 std::int32_t seed, const RunDeadline& deadline);

}  // namespace tarvex::conformers
