// The 1-5 stage, the van der Waals lower bounds, triangle smoothing and the
// pinning of atoms with prescribed coordinates.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/interrupt.hpp"
#include "conformers/bounds/bounds_workspace.hpp"
#include "core/stereo/structure_tags.hpp"

namespace tarvex::conformers {

namespace {

// The 1-4 distance of the first torsion and the angle alpha between the
// 1-4 line and the fourth bond's plane reference, both needed by the 1-5
// distances.
struct FirstTorsion {
  double u = 0.0;
  // Angle at the fourth atom between the third bond and the line back to the first atom, in
  // radians from 0 to pi.
  double alpha = 0.0;
};

FirstTorsion first_torsion(bool cis, double d1, double d2, double d3, double theta1,
                           double theta2) {
  const double u = cis ? cis_14_distance(d1, d2, d3, theta1, theta2)
                       : trans_14_distance(d1, d2, d3, theta1, theta2);
  const double combined = cis ? theta1 + theta2 : theta1 - theta2;
  // The sum is the projection of the 1-4 line on the third bond, seen from the fourth atom, with
  // all four atoms in one plane. For a square of side 1 in cis form it is 1 - 0 - 1 = 0, so alpha
  // is 90 degrees.
  double x = (d3 - d2 * std::cos(theta2) + d1 * std::cos(combined)) / u;
  // Rounding can push the quotient just past 1 when the atoms are nearly in line, and acos would
  // then give NaN.
  x = std::clamp(x, -1.0, 1.0);
  return {u, std::acos(x)};
}

// Law of cosines in the triangle of atoms 1, 4 and 5, whose sides at atom 4 are u and d4. A cis
// second torsion folds atom 5 back toward atom 1, so alpha is subtracted; trans adds it. With u =
// d4 = 1 and alpha = theta3 = 90 degrees, cis gives 0 (the square closes) and trans gives 2.
double fifteen_distance(bool first_cis, bool second_cis, double d1, double d2, double d3,
                        double d4, double theta1, double theta2, double theta3) {
  const FirstTorsion first = first_torsion(first_cis, d1, d2, d3, theta1, theta2);
  const double angle = second_cis ? theta3 - first.alpha : theta3 + first.alpha;
  return std::sqrt(d4 * d4 + first.u * first.u - 2.0 * first.u * d4 * std::cos(angle));
}

}  // namespace

// In these four names the first word is the torsion about the d2 bond and the second the one about
// the d3 bond. Angles are in radians, and all five atoms are taken as coplanar.
double cis_cis_15_distance(double d1, double d2, double d3, double d4, double theta1,
                           double theta2, double theta3) {
  return fifteen_distance(true, true, d1, d2, d3, d4, theta1, theta2, theta3);
}
double cis_trans_15_distance(double d1, double d2, double d3, double d4, double theta1,
                             double theta2, double theta3) {
  return fifteen_distance(true, false, d1, d2, d3, d4, theta1, theta2, theta3);
}
double trans_cis_15_distance(double d1, double d2, double d3, double d4, double theta1,
                             double theta2, double theta3) {
  return fifteen_distance(false, true, d1, d2, d3, d4, theta1, theta2, theta3);
}
double trans_trans_15_distance(double d1, double d2, double d3, double d4, double theta1,
                               double theta2, double theta3) {
  return fifteen_distance(false, false, d1, d2, d3, d4, theta1, theta2, theta3);
}

namespace bounds_detail {

namespace {

// An element without a tabulated radius is an error here, not a default radius.
std::expected<double, BoundsError> vdw_radius_of(const model::TopologyBlock& topology,
                                                 std::uint64_t atom) {
  const std::uint8_t z = topology.atoms[atom].atomic_number;
  if (auto radius = core::element_vdw_radius(z)) return *radius;
  return std::unexpected(BoundsError::AtomicNumberOutOfRange{z});
}

// Extends the path p-q-r (configuration c) by every bond s at the far atom
// of r, in bond-index order.
std::expected<void, BoundsError> extend_path(const BoundsMolecule& molecule,
                                             DistanceBoundsMatrix& matrix, BoundsWorkspace& work,
                                             std::uint64_t p, std::uint64_t q, std::uint64_t r,
                                             TorsionConfiguration c) {
  const auto& topology = molecule.topology;
  auto shared_pq = shared_atom(work, p, q);
  if (!shared_pq) return std::unexpected(std::move(shared_pq.error()));
  auto shared_qr = shared_atom(work, q, r);
  if (!shared_qr) return std::unexpected(std::move(shared_qr.error()));
  // The path runs from atom a over p, q and r to atom l, and a new bond s leads on from l to e; a
  // and e are the 1-5 pair.
  const std::uint64_t a = other_end(topology.bonds[p], *shared_pq);
  const std::uint64_t l = other_end(topology.bonds[r], *shared_qr);
  const double d1 = work.bond_lengths[p];
  const double d2 = work.bond_lengths[q];
  const double d3 = work.bond_lengths[r];
  const double theta1 = work.angle(p, q);
  const double theta2 = work.angle(q, r);

  // The bonds whose recorded angle with r is centred on l, by index.
  std::vector<std::uint64_t> candidates;
  // An unrecorded bond pair holds -1 in the adjacency table and so never matches l, which means
  // theta3 below is a recorded angle.
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, l)) {
    const std::uint64_t s = entry.bond.value;
    if (s != r && work.bond_adjacency[BoundsWorkspace::bond_pair(r, s)] ==
                      static_cast<std::int32_t>(l)) {
      candidates.push_back(s);
    }
  }
  // Order matters: the loop below ends at the first candidate whose end atoms are already a 1-2,
  // 1-3 or 1-4 pair, and bounds are written as it goes.
  std::sort(candidates.begin(), candidates.end());
  const bool cis = c == TorsionConfiguration::Cis;
  const bool fixed = cis || c == TorsionConfiguration::Trans;
  for (const std::uint64_t s : candidates) {
    const std::uint64_t e = other_end(topology.bonds[s], l);
    const std::uint64_t pair = work.pair(a, e);
    if (work.visited12[pair] != 0 || work.visited13[pair] != 0 || work.visited14[pair] != 0) break;
    // Distances are bond counts held as doubles, so 3.9 separates 3 from 4. In a seven-membered
    // ring the ends of a four-bond path are 3 bonds apart the other way round, too near for this
    // stage.
    if (e == a || work.distance(a, e) < 3.9) continue;
    // A lower bound set by another step is kept. One set by this stage may still be widened, since
    // several paths can join the same two atoms.
    if (matrix.lower(a, e) >= kUnsetLowerBound && work.visited15[pair] == 0) continue;
    const double d4 = work.bond_lengths[s];
    const double theta3 = work.angle(r, s);
    const std::uint64_t triple = work.triple(q, r, s);
    // The key ignores the order of q and s around r, so a triple stored from either direction is
    // found. A triple in both sets counts as cis.
    const bool cis_next = work.cis_triples.contains(triple);
    const bool trans_next = !cis_next && work.trans_triples.contains(triple);
    double lower = 0.0;
    double upper = 0.0;
    // With the first torsion known, the second either picks one distance or spans cis to trans.
    // The squares of the two distances differ by 4 * u * d4 * sin(theta3) * sin(alpha), which is
    // not negative for angles from 0 to pi, so cis is the shorter end. The 0.08 margin also keeps
    // lower below upper, as the merge demands: 3.0 becomes 2.92 to 3.08.
    if (fixed) {
      const double d_cis = fifteen_distance(cis, true, d1, d2, d3, d4, theta1, theta2, theta3);
      const double d_trans = fifteen_distance(cis, false, d1, d2, d3, d4, theta1, theta2, theta3);
      if (cis_next) {
        lower = d_cis - 0.08;
        upper = d_cis + 0.08;
      } else if (trans_next) {
        lower = d_trans - 0.08;
        upper = d_trans + 0.08;
      } else {
        lower = d_cis - 0.08;
        upper = d_trans + 0.08;
      }
    } else if (cis_next || trans_next) {
      // Only the far torsion is known: measure from the other end.
      lower = fifteen_distance(cis_next, true, d4, d3, d2, d1, theta3, theta2, theta1) - 0.08;
      // The reversed lengths and angles make the known torsion the first one, so the unknown near
      // torsion is what spans cis to trans.
      upper = fifteen_distance(cis_next, false, d4, d3, d2, d1, theta3, theta2, theta1) + 0.08;
    } else {
      auto ra = vdw_radius_of(topology, a);
      if (!ra) return std::unexpected(std::move(ra.error()));
      auto re = vdw_radius_of(topology, e);
      if (!re) return std::unexpected(std::move(re.error()));
      // With neither torsion known just a contact limit is set, at the same 0.7 that the van der
      // Waals step uses for atoms four bonds apart. The upper bound of 1000 leaves an already set
      // one as it is.
      lower = 0.7 * (*ra + *re);
      upper = kUnsetUpperBound;
    }
    if (upper < 0.0) upper = kUnsetUpperBound;
    if (auto set = check_and_set_bounds(matrix, a, e, lower, upper); !set) return set;
    work.visited15[pair] = 1;
  }
  return {};
}

}  // namespace

// Needs the results of the 1-4 stage in the workspace: its paths, the cis and trans triples, and
// the flags that mark nearer pairs. An error ends the stage with the pairs set so far left in the
// matrix.
std::expected<void, BoundsError> set_15_bounds(const BoundsMolecule& molecule,
                                               DistanceBoundsMatrix& matrix,
                                               BoundsWorkspace& work) {
  const std::uint64_t n = molecule.topology.atoms.size();
  // Has to come before the size test below, which forms n * n.
  if (n != 0 && n > std::numeric_limits<std::uint64_t>::max() / n) {
    return std::unexpected(BoundsError::Precondition{"atom pair count overflow"});
  }
  if (n != matrix.n || molecule.topology.bonds.size() != work.m ||
      work.distances.values.size() != n * n) {
    return std::unexpected(BoundsError::Precondition{"Wrong size metric or distance matrix"});
  }
  // Extensions append nothing to the path list, so the records stay put.
  for (const TorsionPath& path : work.paths) {
    if (auto done = extend_path(molecule, matrix, work, path.b1, path.b2, path.b3,
                                path.configuration);
        !done) {
      return done;
    }
    // The same path grown at its other end: atoms 1-2-3-4 reach a fifth atom beyond 4 in the first
    // call and beyond 1 in this one. Cis or trans reads the same from both ends.
    if (auto done = extend_path(molecule, matrix, work, path.b3, path.b2, path.b1,
                                path.configuration);
        !done) {
      return done;
    }
  }
  return {};
}

// Fills in just the lower bounds that are still unset, so it has to follow the stages that derive
// bounds from geometry. Run earlier, it would make the 1-5 stage skip its pairs, as their lower
// bounds would look set.
std::expected<void, BoundsError> set_lower_bound_vdw(const BoundsMolecule& molecule,
                                                     DistanceBoundsMatrix& matrix,
                                                     const core::DenseMatrix& distances) {
  const auto& topology = molecule.topology;
  const std::uint64_t n = topology.atoms.size();
  if (n != 0 && n > std::numeric_limits<std::uint64_t>::max() / n) {
    return std::unexpected(BoundsError::Precondition{"atom pair count overflow"});
  }
  if (n != matrix.n || distances.values.size() != n * n) {
    return std::unexpected(BoundsError::Precondition{"Wrong size metric or distance matrix"});
  }
  if (n == 0) return {};
  // Marks hydrogens bonded to nitrogen or oxygen. Facing another nitrogen or oxygen they can form
  // a hydrogen bond, which brings the two atoms closer than their radii suggest.
  std::vector<std::uint8_t> polar_hydrogen(n, 0);
  std::vector<std::uint8_t> acceptor(n, 0);
  std::vector<std::optional<double>> radii(n);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    const std::uint8_t z = topology.atoms[atom].atomic_number;
    acceptor[atom] = z == 7 || z == 8;
    if (z == 1) {
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint8_t zn = topology.atoms[entry.neighbor.value].atomic_number;
        if (zn == 7 || zn == 8) polar_hydrogen[atom] = 1;
      }
    }
    radii[atom] = core::element_vdw_radius(z);
  }
  // A missing radius becomes an error when the atom is first paired, so a molecule of one atom
  // passes without one. The error comes even if the pair's bound is already set, because both
  // radii are fetched before that test.
  const auto radius = [&](std::uint64_t atom) -> std::expected<double, BoundsError> {
    if (radii[atom]) return *radii[atom];
    return std::unexpected(BoundsError::AtomicNumberOutOfRange{topology.atoms[atom].atomic_number});
  };
  for (std::uint64_t i = 1; i < n; ++i) {
    auto ri = radius(i);
    if (!ri) return std::unexpected(std::move(ri.error()));
    for (std::uint64_t j = 0; j < i; ++j) {
      auto rj = radius(j);
      if (!rj) return std::unexpected(std::move(rj.error()));
      if (matrix.lower(i, j) >= kUnsetLowerBound) continue;
      double lower = 0.0;
      if ((polar_hydrogen[i] != 0 && acceptor[j] != 0) ||
          (acceptor[i] != 0 && polar_hydrogen[j] != 0)) {
        lower = 1.8;
      } else {
        // For two radii of 1.7 the full sum is 3.4; four bonds apart gives 2.38 and five gives
        // 2.89. Whole bond counts are exact in a double, so == can compare them.
        lower = *ri + *rj;
        const double bonds_apart = distances.at(i, j);
        if (bonds_apart == 4.0) {
          lower *= 0.7;
        } else if (bonds_apart == 5.0) {
          lower *= 0.85;
        }
        if (std::isnan(lower) || lower < 0.0) {
          return std::unexpected(BoundsError::Storage{
              BoundsStorageError::InvalidBound{i, j, errors::BoundSide::Lower}});
        }
      }
      // Written directly because the merge would ask for an upper bound as well. A lower bound
      // that ends above the upper one is left for smoothing to detect.
      matrix.set_lower(i, j, lower);
    }
  }
  return {};
}

}  // namespace bounds_detail

// True means that the whole pass ran; after false the matrix holds the bounds as far as smoothing
// got.
bool triangle_smooth_bounds(DistanceBoundsMatrix& matrix, double tolerance) {
  return triangle_smooth_bounds_until(matrix, tolerance, std::nullopt) == Smoothing::Consistent;
}

// Tightens each pair i, j through each third atom k by the triangle inequality: the upper bound
// becomes at most u_ik + u_kj, the lower at least l_ik - u_kj or l_kj - u_ik. With u_ik = u_kj =
// 1.5 and l_ik = 1.4, upper is at most 3.0 and lower gains nothing. Keeping k outermost lets one
// pass settle the upper bounds, as in the Floyd-Warshall shortest-path method.
Smoothing triangle_smooth_bounds_until(
    DistanceBoundsMatrix& matrix, double tolerance,
    std::optional<std::chrono::steady_clock::time_point> deadline, bool stop_on_interrupt) {
  const std::uint64_t n = matrix.n;
  if (n <= 1) return Smoothing::Consistent;
  // Both bounds as full symmetric matrices, so that the inner loop walks
  // rows: within one intermediate k no pair holding k changes, and every
  // update is mirrored for the later intermediates that read it the other
  // way round. The pass is the plain cubic one; only the layout differs.
  std::vector<double> up(n * n), lo(n * n);
  for (std::uint64_t i = 0; i < n; ++i) {
    for (std::uint64_t j = 0; j < n; ++j) {
      up[i * n + j] = i == j ? 0.0 : matrix.upper(i, j);
      lo[i * n + j] = i == j ? 0.0 : matrix.lower(i, j);
    }
  }
  // Each exit below goes through this, so a stopped or inconsistent run still hands back its
  // partial result.
  const auto store = [&] {
    for (std::uint64_t i = 0; i < n; ++i) {
      for (std::uint64_t j = i + 1; j < n; ++j) {
        matrix.set_upper(i, j, up[i * n + j]);
        matrix.set_lower(i, j, lo[i * n + j]);
      }
    }
  };
  for (std::uint64_t k = 0; k < n; ++k) {
    // Tested once per k, so a stop waits until the pass for the current k is done.
    if ((deadline && std::chrono::steady_clock::now() > *deadline) ||
        (stop_on_interrupt && interrupt_requested())) {
      store();
      return Smoothing::Stopped;
    }
    const double* const up_k = up.data() + k * n;
    const double* const lo_k = lo.data() + k * n;
    for (std::uint64_t i = 0; i + 1 < n; ++i) {
      if (i == k) continue;
      double* const up_i = up.data() + i * n;
      double* const lo_i = lo.data() + i * n;
      const double u_ik = up_i[k];
      const double l_ik = lo_i[k];
      const auto relax = [&](std::uint64_t j) -> bool {
        const double old_upper = up_i[j];
        const double old_lower = lo_i[j];
        const double through = u_ik + up_k[j];
        double upper = through < old_upper ? through : old_upper;
        const double from_ik = l_ik - up_k[j];
        const double from_kj = lo_k[j] - u_ik;
        // Taking the first candidate that beats the old bound needs no maximum. If both were
        // positive, l_ik > u_kj >= l_kj > u_ik would follow, which contradicts l_ik <= u_ik for
        // consistent bounds.
        double lower = from_ik > old_lower ? from_ik : (from_kj > old_lower ? from_kj : old_lower);
        bool violated = false;
        // Consistent pairs (the common case) need neither the tolerance nor
        // the violation test; the exact tests run for the rest.
        if (!(upper >= lower && lower >= 0.0)) {
          // The gap is measured relative to the lower bound. At a tolerance of 0.05, lower 2.1
          // against upper 2.0 is a gap of 0.048 and upper is raised to 2.1; lower 2.2 gives 0.091
          // and counts as a violation.
          if (tolerance > 0.0 && (lower - upper) / lower > 0.0 &&
              (lower - upper) / lower < tolerance) {
            upper = lower;
          } else if (upper < lower) {
            violated = true;
          }
        }
        // Written before the violation is reported, so the stored matrix shows the crossed pair.
        up_i[j] = upper;
        lo_i[j] = lower;
        if (upper != old_upper) up[j * n + i] = upper;
        if (lower != old_lower) lo[j * n + i] = lower;
        return violated;
      };
      // j runs past k in two stretches, so the loop body has no test for it.
      const std::uint64_t split = k > i ? k : n;
      // With n = 5, i = 1 and k = 3 this loop takes j = 2 and the next one j = 4. When k lies
      // below i, split is n, so this loop covers the whole row and the next one does not run.
      for (std::uint64_t j = i + 1; j < split; ++j) {
        if (relax(j)) {
          store();
          return Smoothing::Inconsistent;
        }
      }
      for (std::uint64_t j = split + 1; j < n; ++j) {
        if (relax(j)) {
          store();
          return Smoothing::Inconsistent;
        }
      }
    }
  }
  store();
  return Smoothing::Consistent;
}

std::expected<void, BoundsStorageError> apply_coord_map_bounds(DistanceBoundsMatrix& matrix,
                                                               const CoordinateMap* coord_map) {
  if (coord_map == nullptr || coord_map->empty()) return {};
  // Atom indices read as unsigned, in ascending order.
  std::vector<std::pair<std::uint64_t, core::Point3D>> atoms;
  for (const auto& [index, point] : *coord_map) {
    // An index of -1 turns into 4294967295, sorts last and is caught by the range tests below.
    atoms.emplace_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)), point);
  }
  std::sort(atoms.begin(), atoms.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t first = 0; first < atoms.size(); ++first) {
    for (std::size_t second = first + 1; second < atoms.size(); ++second) {
      const auto& [a, pa] = atoms[first];
      const auto& [b, pb] = atoms[second];
      const double dx = pa.x - pb.x;
      const double dy = pa.y - pb.y;
      const double dz = pa.z - pb.z;
      const double squared = dx * dx + dy * dy + dz * dz;
      // A sum of squares is not negative, so this test catches NaN coordinates.
      if (!(squared >= 0.0)) {
        return std::unexpected(BoundsStorageError::InvalidBound{a, b, errors::BoundSide::Upper});
      }
      // Pairs handled before the failing one stay pinned. A map with one entry forms no pair, so
      // its index is not tested.
      if (a >= matrix.n) {
        return std::unexpected(
            BoundsStorageError::IndexOutOfBounds{a, matrix.n, errors::BoundsAxis::Row});
      }
      if (b >= matrix.n) {
        return std::unexpected(
            BoundsStorageError::IndexOutOfBounds{b, matrix.n, errors::BoundsAxis::Column});
      }
      const double distance = std::sqrt(squared);
      // Equal bounds fix the distance, which check_and_set_bounds would refuse, so both are
      // overwritten directly. Pinning belongs after the builders, because a later merge could
      // widen the interval again.
      matrix.set_upper(a, b, distance);
      matrix.set_lower(a, b, distance);
    }
  }
  return {};
}

}  // namespace tarvex::conformers
