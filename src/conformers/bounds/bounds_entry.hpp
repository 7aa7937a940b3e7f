// The two ways to a finished bounds matrix.
//
// - `compute_dg_bounds_matrix`: one molecule's matrix from its graph alone
//   (valences, symmetrized rings, conjugation and hybridization perceived
//   here), with 1-5 bounds, amides and esters held trans, and triangle
//   smoothing; a matrix that cannot be smoothed is returned as far as
//   smoothing got. A molecule of more than 300 atoms is smoothed under an
//   `InterruptScope`, and a Ctrl-C (the interrupt flag, whoever set it)
//   stops the smoothing and fails the call with `Interrupted`.
// - `setup_initial_bounds`: the matrix an embedding run embeds against, from
//   the molecule record its driver prepared. With experimental torsions or
//   basic knowledge it also fills the run's forced torsions and bond and
//   angle lists. A coordinate map pins its atoms' distances (and smoothing
//   then tolerates 5 % of slack). When smoothing fails it retries once
//   without 1-5 bounds; a second failure answers `NotSmoothable` (the driver
//   warns "Could not triangle bounds smooth molecule.") unless
//   `ignore_smoothing_failures` asks for the unsmoothed bounds instead.
//   Given a deadline, smoothing stops once it has passed (`DeadlinePassed`,
//   the matrix half smoothed), and it stops as soon as the interrupt flag is
//   set (`Interrupted`).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "conformers/bounds/topological_bounds.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embed_records.hpp"

namespace tarvex::conformers {

std::expected<std::vector<std::vector<double>>, errors::DgBoundsError> compute_dg_bounds_matrix(
    const model::TopologyBlock& topology);

enum class InitialBounds : std::uint8_t { Ready, NotSmoothable, DeadlinePassed, Interrupted };

using BoundsDeadline = std::chrono::steady_clock::time_point;

// `matrix` has the atom count as dimension and is initialised. Errors: a
// `BoundsError` in the `GenerationFailed` form, a pinning failure in the
// `Bounds` form.
std::expected<InitialBounds, errors::EmbeddingError> setup_initial_bounds(
    const BoundsMolecule& molecule, DistanceBoundsMatrix& matrix, const CoordinateMap* coord_map,
    const EmbedParams& params, EtkdgDetails& details,
    std::optional<BoundsDeadline> deadline = std::nullopt);

// One (begin, end) per bond row, and one angle record per pair of bonds
// sharing an atom (the first bond before the second in row order), linear
// when either bond is triple or both are double at a two-coordinate atom.
void build_bond_and_angle_lists(const model::TopologyBlock& topology,
                                std::vector<std::pair<std::uint32_t, std::uint32_t>>& bonds,
                                std::vector<std::array<std::int32_t, 4>>& angles);

// A topology with no rows, its adjacency built: what a driver leaves behind
// when it moves a fragment's topology out of its list.
model::TopologyBlock empty_topology();

}  // namespace tarvex::conformers
