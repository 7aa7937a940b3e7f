// The geometric tests an embedded conformer must pass between and after its
// minimisation stages. Each reads only the first three coordinates of a
// point (also of four-dimensional points) and answers true (passed), false
// (the attempt is rejected and retried with new coordinates) or an error
// for malformed input: "point index out of range", "point dimension less
// than three", "Cannot normalize a zero length vector" (a direction shorter
// than 1e-16), all in the `Input` form.
//
// - `check_tetrahedral_centers`: at every unspecified sp3 centre the unit
//   directions from the neighbours to the centre must span a volume
//   (absolute triple products of at least 0.5, or 0.125 for a centre in
//   several small rings) and the centre must lie inside its neighbours'
//   tetrahedron (tolerance 0.3): rejects flattened and inverted centres.
// - `check_linear_double_bonds`: no angle n-a-c at a double-bond atom may
//   lie within about 2.56 degrees of linear.
// - `chiral_volume`: the signed volume (P1 - P4) . ((P2 - P4) x (P3 - P4)).
// - `final_chiral_checks`: every chiral set's volume on the side its bounds
//   ask for (a volume may fall short of the bound by at most 20%), the
//   distances among the atoms of four-coordinate sets inside their bounds
//   within 10% of the upper bound, and every such centre inside its
//   neighbours (tolerance 0.1); it counts its own rejections (counters 10,
//   6 and 7) in the run's failure tracker.
// - `check_double_bond_stereo`: every stereo double bond's substituents on
//   the side (cis or trans) its sign asks for.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "conformers/conformer_errors.hpp"
#include "conformers/distance_geometry/dg_errors.hpp"
#include "conformers/distance_geometry/dg_force_field.hpp"
#include "conformers/embed_records.hpp"
#include "conformers/stereo_constraints.hpp"

namespace tarvex::conformers {

std::expected<bool, errors::EmbeddingError> check_tetrahedral_centers(
    EmbedPoints points, std::uint64_t point_count,
    std::span<const std::shared_ptr<const ChiralSet>> centres);

// No list means nothing to test.
std::expected<bool, errors::EmbeddingError> check_linear_double_bonds(
    EmbedPoints points, std::uint64_t point_count,
    std::optional<std::span<const LinearTriple>> triples);

// "chiral point index out of range", "chiral point dimension less than
// three" (`Message`).
std::expected<double, DistanceGeometryError> chiral_volume(std::uint64_t idx1, std::uint64_t idx2,
                                                           std::uint64_t idx3, std::uint64_t idx4,
                                                           EmbedPoints points,
                                                           std::uint64_t point_count);

std::expected<bool, errors::EmbeddingError> final_chiral_checks(EmbedPoints points,
                                                                std::uint64_t point_count,
                                                                const EmbeddingInputs& inputs,
                                                                bool track_failures,
                                                                EmbedFailureTracker& tracker);

std::expected<bool, errors::EmbeddingError> check_double_bond_stereo(
    EmbedPoints points, std::uint64_t point_count, std::span<const StereoDoubleBond> bonds);

// Whether the centre lies on the inner side of all four faces of the
// neighbours' tetrahedron; points with a face-normal product below
// `tolerance` count as outside.
std::expected<bool, errors::EmbeddingError> center_in_volume(EmbedPoints points,
                                                             std::uint64_t point_count,
                                                             const ChiralSet& set, double tolerance);

}  // namespace tarvex::conformers
