// The experimental-torsion force fields of conformer embedding and their
// stage. After the distance-geometry stages an attempt that uses torsion
// preferences or basic chemical knowledge refines its coordinates once more
// in three dimensions, holding what distance geometry got right and
// biasing the torsions:
//
//   1. six-term Fourier torsions, at most one per central bond, from the
//      selected torsions of the run;
//   2. with basic knowledge, improper (inversion) terms keeping every
//      trigonal carbon, nitrogen and oxygen planar (three per centre,
//      force constant 10 x K0/3);
//   3. every bond held at its current length (+/- 0.01, force constant 100);
//   4. every 1-3 pair held at its current distance, or, around an improper
//      centre, inside its bounds; with basic knowledge a linear angle is
//      held at 179-180 degrees instead;
//   5. every remaining pair inside its bounds (force constant 10 x
//      `bounds_mat_force_scaling`), pairs of two coordinate-map atoms at
//      their current distance;
//   6. with basic knowledge and `EmbedParams.cpci`, one electrostatic pair
//      per entry (constant dielectric).
// The plain variant (torsion preferences without basic knowledge) leaves
// out the impropers and the linear angles.
//
// `minimize_with_exp_torsions` minimises that field once (300 iterations,
// converged or not) on a three-coordinate copy of the points and, with
// basic knowledge, checks planarity with a field of the improper terms
// alone: its energy may not exceed 0.7 per improper record. Points with a
// NaN or infinite coordinate are rejected without minimising. The refined
// coordinates replace the first three of every point whenever the stage
// answers (true: passed, false: not planar); on an error the points are
// untouched. Malformed details are refused before anything is built, with
// the `Message` texts "torsion atom/angle size mismatch", "point index out
// of range", "bad constrained atom bitset", "Wrong size metric matrix",
// "bad vector", "inconsistent point dimension" and "bad fixed point index".
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "conformers/bounds/distance_bounds_matrix.hpp"
#include "conformers/conformer_errors.hpp"
#include "conformers/distance_geometry/dg_errors.hpp"
#include "conformers/distance_geometry/dg_force_field.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embed_records.hpp"
#include "conformers/torsions/torsion_selection.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/uff/uff_terms.hpp"

namespace tarvex::conformers {

std::expected<void, DistanceGeometryError> validate_etkdg_details(const EtkdgDetails& details,
                                                                  std::uint64_t n,
                                                                  bool basic_knowledge);

// The three inversion terms of every improper record, in record order,
// marking each centre in `improper_centres` (one byte per point).
std::expected<std::vector<forcefield::UffInversion>, DistanceGeometryError> improper_terms(
    const EtkdgDetails& details, std::uint64_t n, std::span<std::uint8_t> improper_centres);

// The force field of steps 1 to 5 over `xyz` (3 values per point; the field
// refers to it), not yet initialised: with basic knowledge, or the plain
// variant.
std::expected<forcefield::ForceField, DistanceGeometryError> build_exp_torsion_force_field(
    const DistanceBoundsMatrix& bounds, std::span<double> xyz, const EtkdgDetails& details,
    bool basic_knowledge);

// The improper terms alone, plus a 179-180 degree angle restraint (force
// constant 10) at every linear angle record, initialised with the fixed
// points.
std::expected<forcefield::ForceField, DistanceGeometryError> build_improper_force_field(
    std::uint64_t n, std::span<double> xyz, const EtkdgDetails& details,
    std::span<const std::uint64_t> fixed_points);

// No details: "bogus etkdgDetails pointer"; a point of fewer than three
// coordinates: "point dimension less than three" (both `Input`); failures
// of the force fields in the `ForceField` form.
// A minimisation that `stop` ends early answers false, the points untouched.
std::expected<bool, errors::EmbeddingError> minimize_with_exp_torsions(
    EmbedPoints points, std::uint64_t point_count, const DistanceBoundsMatrix& bounds,
    const EtkdgDetails* details, const EmbedParams& params,
    const forcefield::MinimizeStop& stop = {});

// The driver's entry to torsion selection: `find_experimental_torsions`
// with the settings `params` holds (torsion preferences, small-ring and
// macrocycle torsions, basic knowledge, table version).
std::expected<void, errors::TorsionPreferenceError> exp_torsion_details_entry(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    std::span<const std::int32_t> explicit_valence, std::span<const std::int32_t> implicit_hydrogens,
    EtkdgDetails& details, const EmbedParams& params);

}  // namespace tarvex::conformers
