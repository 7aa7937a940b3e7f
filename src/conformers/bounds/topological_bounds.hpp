// The distance bounds of a molecule from its graph alone, stage by stage:
//
//   1. 1-2: every bond gets its UFF rest length +- 0.01 (+- 0.21 for a
//      conjugated bond of a five-membered ring between two atoms marked by
//      a heavy ring neighbour, where real rings pucker), or a length from
//      covalent radii and the bond order, or from van der Waals radii;
//   2. 1-3: ring angles (smallest rings first), then the remaining angles
//      at each atom from its hybridization (or the ideal angle of a square-
//      planar, trigonal-bipyramidal or octahedral centre), each turned into
//      a distance interval with an angle tolerance;
//   3. 1-4: every path of three bonds (ring bonds first) is classified as
//      held cis, held trans (amides and esters forced so with
//      `force_trans_amides`), at a fixed dihedral (disulfides, 90 degrees)
//      or free, the intervals per atom pair are merged and applied, and
//      every path is kept as a `TorsionPath`;
//   4. 1-5 (with `set15`): each torsion path is extended by one bond at
//      each end and the end atoms bounded from the two torsions;
//   5. every pair still without a lower bound gets one from the van der
//      Waals radii (1.8 for a polar hydrogen and an acceptor; scaled down
//      four and five bonds apart).
// `triangle_smooth_bounds` then makes the matrix obey the triangle
// inequality and `apply_coord_map_bounds` pins the pairs of fixed atoms.
// Every contribution after the 1-2 stage goes through
// `check_and_set_bounds`, so a pair's interval is the widest seen.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "conformers/bounds/distance_bounds_matrix.hpp"
#include "conformers/embed_params.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/enums.hpp"
#include "model/topology.hpp"

namespace tarvex::conformers {

enum class TorsionPathKind : std::uint8_t {
  Chain = 0,
  Ring = 1,
  RingPair = 2,
  RingFused = 3,
  RingExocyclic = 4,
  MacrocycleChain = 5,
  Macrocycle = 6,
};

enum class TorsionConfiguration : std::uint8_t {
  Cis = 0,    // dihedral 0
  Trans = 1,  // dihedral 180 degrees
  Free = 2,
  FreeConjugated = 3,  // free, but both central atoms sp2 (or an unforced amide or ester)
  Dihedral = 4,        // the dihedral given in the path
};

// One path i-j-k-l of three bonds, b2 (j-k) the central bond. A forced path
// is always Cis or Trans.
struct TorsionPath {
  std::uint64_t has_dihedral = 0;
  double dihedral = 0.0;  // radians
  std::uint64_t b1 = 0, b2 = 0, b3 = 0;
  std::uint64_t i = 0, j = 0, k = 0, l = 0;
  std::uint64_t ring_size = 0;  // for kind Ring, else 0
  std::uint8_t forced = 0;
  TorsionConfiguration configuration = TorsionConfiguration::Free;
  TorsionPathKind kind = TorsionPathKind::Chain;
  friend bool operator==(const TorsionPath&, const TorsionPath&) = default;
};

// What the bound stages read of a molecule. The hybridization and the
// conjugated flag (one per bond) feed the UFF rest lengths and the ring
// compression; every other hybridization test reads the atom rows.
struct BoundsMolecule {
  const model::TopologyBlock& topology;
  const core::RingInfo& rings;
  const core::ValenceRows& valences;
  std::span<const model::Hybridization> hybridization;
  std::span<const std::uint8_t> conjugated;
};

// Molecules with this many bonds or more are refused: the 1-4 stage keys
// bond triples in 64 bits.
inline constexpr std::uint64_t kMaxBoundsBonds = 2642245;

// Stages 1 to 5 into `matrix`, which must be initialised with the atom
// count as its dimension. Returns the torsion paths in processing order.
std::expected<std::vector<TorsionPath>, BoundsError> set_topological_bounds(
    const BoundsMolecule& molecule, DistanceBoundsMatrix& matrix, bool set15,
    bool use_macrocycle14config, bool force_trans_amides);

// Floyd-style passes over every intermediate atom: uppers shrink to the
// shortest two-leg sum, lowers grow to the largest leg difference. False as
// soon as a pair's upper falls below its lower (an upper within `tolerance`
// of its lower, relatively, is lifted to it instead); the matrix then holds
// every update made so far.
bool triangle_smooth_bounds(DistanceBoundsMatrix& matrix, double tolerance);

// The same passes, which take time cubic in the atom count, stopped between
// two intermediate atoms once `deadline` has gone by or, with
// `stop_on_interrupt`, once the interrupt flag is set (`Stopped`; the matrix
// then holds every update made so far).
enum class Smoothing : std::uint8_t { Consistent, Inconsistent, Stopped };
Smoothing triangle_smooth_bounds_until(
    DistanceBoundsMatrix& matrix, double tolerance,
    std::optional<std::chrono::steady_clock::time_point> deadline, bool stop_on_interrupt = false);

// Sets both bounds of every pair of mapped atoms to their distance. An
// absent or empty map changes nothing.
std::expected<void, BoundsStorageError> apply_coord_map_bounds(DistanceBoundsMatrix& matrix,
                                                               const CoordinateMap* coord_map);

// The i-l distance of a path with bond lengths d1 (i-j), d2 (j-k), d3 (k-l)
// and angles theta1 at j and theta2 at k, at dihedral 0, 180 degrees or phi.
double cis_14_distance(double d1, double d2, double d3, double theta1, double theta2);
double trans_14_distance(double d1, double d2, double d3, double theta1, double theta2);
double dihedral_14_distance(double d1, double d2, double d3, double theta1, double theta2,
                            double phi);
// The distance over four bonds, the first torsion cis or trans, then the second.
double cis_cis_15_distance(double d1, double d2, double d3, double d4, double theta1,
                           double theta2, double theta3);
double cis_trans_15_distance(double d1, double d2, double d3, double d4, double theta1,
                             double theta2, double theta3);
double trans_cis_15_distance(double d1, double d2, double d3, double d4, double theta1,
                             double theta2, double theta3);
double trans_trans_15_distance(double d1, double d2, double d3, double d4, double theta1,
                               double theta2, double theta3);

}  // namespace tarvex::conformers
