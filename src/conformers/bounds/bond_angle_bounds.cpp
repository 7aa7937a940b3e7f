// The frame of `set_topological_bounds` and its 1-2 (bond) and 1-3 (angle)
// stages.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "conformers/bounds/bounds_workspace.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/stereo/nontetrahedral_ligands.hpp"
#include "core/stereo/structure_tags.hpp"
#include "forcefield/uff/uff_setup.hpp"

namespace tarvex::conformers {

namespace bounds_detail {

namespace {

using model::Hybridization;
constexpr double kPi = std::numbers::pi;

double degrees(double value) { return value * kPi / 180.0; }

// Dividing the maximum by `a` keeps the test itself from wrapping, and the zero check keeps the
// division defined. With both factors at 2^32 the quotient is 2^32 - 1, which is below `b`, so the
// product is reported as overflowing.
bool multiplication_overflows(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a;
}

// Zero stands for an order with no numeric value. `set_12_bounds` relies on that to avoid taking
// its logarithm and to fall back on van der Waals radii.
double bond_order_value(model::BondOrder order) {
  switch (order) {
    case model::BondOrder::Single: return 1.0;
    case model::BondOrder::Double: return 2.0;
    case model::BondOrder::Triple: return 3.0;
    case model::BondOrder::Quadruple: return 4.0;
    case model::BondOrder::Quintuple: return 5.0;
    case model::BondOrder::Hextuple: return 6.0;
    case model::BondOrder::OneAndHalf: return 1.5;
    case model::BondOrder::TwoAndHalf: return 2.5;
    case model::BondOrder::ThreeAndHalf: return 3.5;
    case model::BondOrder::FourAndHalf: return 4.5;
    case model::BondOrder::FiveAndHalf: return 5.5;
    case model::BondOrder::Aromatic: return 1.5;
    default: return 0.0;
  }
}

// An atomic number without a table entry becomes an error that carries the number, so no default
// radius ever slips into a bond length.
std::expected<double, BoundsError> covalent_radius(std::uint8_t atomic_number) {
  if (auto radius = core::element_covalent_radius(atomic_number)) return *radius;
  return std::unexpected(BoundsError::AtomicNumberOutOfRange{atomic_number});
}

std::expected<double, BoundsError> vdw_radius(std::uint8_t atomic_number) {
  if (auto radius = core::element_vdw_radius(atomic_number)) return *radius;
  return std::unexpected(BoundsError::AtomicNumberOutOfRange{atomic_number});
}

BoundsError storage_bound(std::uint64_t row, std::uint64_t column, errors::BoundSide side) {
  return BoundsError::Storage{BoundsStorageError::InvalidBound{row, column, side}};
}

// Atoms of conjugated five-membered rings that hold a second-row or heavier
// atom: their ring bonds get wider bounds.
std::vector<std::uint8_t> ring_compression_marks(const BoundsMolecule& molecule) {
  const auto& topology = molecule.topology;
  std::vector<std::uint8_t> marked(topology.atoms.size(), 0);
  // Without ring information nothing is marked, and the bonds keep their normal width.
  if (!molecule.rings.initialized) return marked;
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    // A bond beyond the end of the flag array counts as not conjugated.
    if (b >= molecule.conjugated.size() || molecule.conjugated[b] == 0) continue;
    const std::uint64_t u = bond.begin.value;
    const std::uint64_t v = bond.end.value;
    if (topology.atoms[u].atomic_number < 11 && topology.atoms[v].atomic_number < 11) continue;
    if (!core::is_bond_in_ring_size(molecule.rings, b, 5)) continue;
    // The marks go on the two ends of the qualifying bond, not on the whole ring. In a ring of
    // four carbons and one sulfur with conjugated bonds, the sulfur and its two neighbours are
    // marked, so only the two carbon-sulfur bonds have both ends marked.
    marked[u] = 1;
    marked[v] = 1;
  }
  return marked;
}

// Has to run before the angle stages, since `set_angle_bounds` reads the bond bounds back from the
// matrix. An error leaves the bounds written so far in place.
std::expected<void, BoundsError> set_12_bounds(const BoundsMolecule& molecule,
                                               DistanceBoundsMatrix& matrix,
                                               BoundsWorkspace& work) {
  const auto& topology = molecule.topology;
  auto rest_lengths = forcefield::uff_bond_rest_lengths(
      topology, molecule.valences,
      forcefield::UffTypingOverrides{molecule.hybridization, molecule.conjugated});
  if (!rest_lengths) return std::unexpected(BoundsError::UffRestLength{std::move(rest_lengths.error())});
  const auto marked = ring_compression_marks(molecule);
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& bond = topology.bonds[b];
    const std::uint64_t u = bond.begin.value;
    const std::uint64_t v = bond.end.value;
    if (u >= work.n || v >= work.n) {
      return std::unexpected(BoundsError::Storage{BoundsStorageError::IndexOutOfBounds{
          std::max(u, v), work.n, errors::BoundsAxis::Row}});
    }
    double length = 0.0;
    double upper = 0.0;
    double lower = 0.0;
    const auto& rest = b < rest_lengths->size() ? (*rest_lengths)[b] : std::optional<double>{};
    if (rest) {
      // The extra width needs both ends marked. It moves each bound by 0.2, so the window grows by
      // 0.4 in total.
      const double squish = marked[u] != 0 && marked[v] != 0 ? 0.2 : 0.0;
      length = *rest;
      // The constant serves here as the half width of the window around the rest length.
      upper = length + squish + kUnsetLowerBound;
      lower = length - squish - kUnsetLowerBound;
    } else {
      auto ru = covalent_radius(topology.atoms[u].atomic_number);
      if (!ru) return std::unexpected(std::move(ru.error()));
      auto rv = covalent_radius(topology.atoms[v].atomic_number);
      if (!rv) return std::unexpected(std::move(rv.error()));
      const double order = bond_order_value(bond.order);
      if (order > 0.0) {
        const double sum = *ru + *rv;
        // The logarithm of 1 is zero, so a single bond is just the sum of the radii and higher
        // orders shorten it. Radii of 0.76 each with order 2 give 1.52 - 0.1332 * 1.52 * 0.693,
        // about 1.38, and a window from about 1.24 to 1.52.
        length = sum - 0.1332 * sum * std::log(order);
        upper = 1.1 * length;
        lower = 0.9 * length;
      } else {
        auto wu = vdw_radius(topology.atoms[u].atomic_number);
        if (!wu) return std::unexpected(std::move(wu.error()));
        auto wv = vdw_radius(topology.atoms[v].atomic_number);
        if (!wv) return std::unexpected(std::move(wv.error()));
        // No usable bond order: the length is the mean of the two van der Waals radii, with a much
        // looser window. Radii of 2.0 and 1.6 give 1.8, bounded by 1.35 and 2.7.
        length = (*wu + *wv) * 0.5;
        upper = 1.5 * length;
        lower = 0.75 * length;
      }
    }
    // Kept beside the matrix because the angle stage needs the plain length, not its bounds, for
    // centres with five or more neighbours.
    work.bond_lengths[b] = length;
    // NaN compares false with everything, so the sign test alone would let it through into the
    // matrix.
    if (std::isnan(upper) || upper < 0.0) return std::unexpected(storage_bound(u, v, errors::BoundSide::Upper));
    matrix.set_upper(u, v, upper);
    if (std::isnan(lower) || lower < 0.0) return std::unexpected(storage_bound(u, v, errors::BoundSide::Lower));
    matrix.set_lower(u, v, lower);
    work.visited12[work.pair(u, v)] = 1;
  }
  return {};
}

std::expected<void, BoundsError> set_angle_bounds(const BoundsMolecule& molecule,
                                                  DistanceBoundsMatrix& matrix, std::uint64_t i,
                                                  std::uint64_t j, std::uint64_t k, double angle) {
  const AngleRange range = angle_range(angle, angle_tolerance(molecule, i, j, k));
  const double l1 = matrix.lower(i, j);
  const double l2 = matrix.lower(j, k);
  const double u1 = matrix.upper(i, j);
  const double u2 = matrix.upper(j, k);
  const double lower = std::sqrt(l1 * l1 + l2 * l2 - 2.0 * l1 * l2 * std::cos(range.low));
  const double upper = std::sqrt(u1 * u1 + u2 * u2 - 2.0 * u1 * u2 * std::cos(range.high));
  return check_and_set_bounds(matrix, i, k, lower, upper);
}

// Call this once per bond pair: the count and the sum only grow, and `set_remaining_angle_bounds`
// uses them to see which pairs are left and how much of the full circle is taken. The stored
// centre is what `shared_atom` later returns.
void record_angle(BoundsWorkspace& work, std::uint64_t b1, std::uint64_t b2, std::uint64_t centre,
                  double angle) {
  const std::uint64_t at = BoundsWorkspace::bond_pair(b1, b2);
  work.bond_angles[at] = angle;
  work.bond_adjacency[at] = static_cast<std::int32_t>(centre);
  ++work.angle_counts[centre];
  work.angle_sums[centre] += angle;
}

// Scans the neighbours of `from`, so the cost is its degree. No match gives an empty result, which
// the ring stage turns into an error.
std::optional<std::uint64_t> bond_between(const model::TopologyBlock& topology, std::uint64_t from,
                                          std::uint64_t to) {
  for (const auto& entry : model::adjacency_neighbors(topology.adjacency, from)) {
    if (entry.neighbor.value == to) return entry.bond.value;
  }
  return std::nullopt;
}

// The interior angle of a regular polygon is 60 degrees for size 3, 90 for 4, 108 for 5 and 120
// for 6. Rings of three and four take it whatever the hybridization, Sp2 centres up to size 8.
// Beyond that the hybridization decides, with 104 degrees for an Sp3 centre in a five-membered
// ring.
double ring_angle(const model::Atom& centre, std::uint64_t size) {
  const double regular = kPi * (1.0 - 2.0 / static_cast<double>(size));
  if (size == 3 || size == 4) return regular;
  const Hybridization hybridization = centre.body.hybridization;
  if (hybridization == Hybridization::Sp2 && size < 9) return regular;
  switch (hybridization) {
    case Hybridization::Sp3d2: return degrees(90.0);
    case Hybridization::Sp3d: return degrees(105.0);
    case Hybridization::Sp3: return degrees(size == 5 ? 104.0 : 109.5);
    default: return degrees(120.0);
  }
}

std::expected<void, BoundsError> set_ring_angle_bounds(const BoundsMolecule& molecule,
                                                       DistanceBoundsMatrix& matrix,
                                                       BoundsWorkspace& work) {
  const auto& topology = molecule.topology;
  const auto& rings = molecule.rings.atom_rings;
  if (multiplication_overflows(work.m, work.m)) {
    return std::unexpected(BoundsError::Precondition{"bond path count overflow"});
  }
  std::vector<bool> handled(work.m * work.m, false);
  std::vector<std::size_t> order(rings.size());
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  // Smaller rings go first, so a bond pair shared by several rings gets the angle of the smallest.
  // The stable sort keeps rings of equal size in their given order, which makes the result
  // repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return rings[a].size() < rings[b].size(); });
  for (const std::size_t r : order) {
    const auto ring = rings[r];
    const std::uint64_t size = ring.size();
    for (std::uint64_t p = 0; p < size; ++p) {
      // The ring is closed: the first atom's predecessor is the last atom, and the last atom's
      // successor is the first.
      const std::uint64_t prev = ring[p == 0 ? size - 1 : p - 1];
      const std::uint64_t centre = ring[p];
      const std::uint64_t next = ring[p + 1 == size ? 0 : p + 1];
      const auto first = bond_between(topology, prev, centre);
      const auto second = bond_between(topology, centre, next);
      if (!first || !second) return std::unexpected(BoundsError::Precondition{"no bond found"});
      // Putting the smaller index first makes the key independent of the direction in which a ring
      // is walked. With 10 bonds, the pairs 7, 3 and 3, 7 both give 37.
      const std::uint64_t key = std::min(*first, *second) * work.m + std::max(*first, *second);
      if (handled[key]) continue;
      const double angle = ring_angle(topology.atoms[centre], size);
      // In a three-membered ring the two outer atoms are bonded, and their bond bounds must not be
      // replaced by an angle distance. The angle is still recorded below, because the counts and
      // sums need it.
      if (!work.bonded(prev, next)) {
        if (auto set = set_angle_bounds(molecule, matrix, prev, centre, next, angle); !set) return set;
        work.visited13[work.pair(prev, next)] = 1;
      }
      record_angle(work, *first, *second, centre, angle);
      handled[key] = true;
    }
  }
  return {};
}

// Used for centres without any ring angle. The values are separate from those in `ring_angle`:
// Sp3d2 is 135 degrees here but 90 there.
double hybridization_angle(Hybridization hybridization) {
  switch (hybridization) {
    case Hybridization::Sp: return degrees(180.0);
    case Hybridization::Sp2: return degrees(120.0);
    case Hybridization::Sp3: return degrees(109.5);
    case Hybridization::Sp2d: return degrees(120.0);
    case Hybridization::Sp3d: return degrees(105.0);
    case Hybridization::Sp3d2: return degrees(135.0);
    default: return degrees(120.0);
  }
}

// Depends on the order of the enumerators: each tag from `SquarePlanar` on counts as
// nontetrahedral, so a new tag has to be placed with that in mind.
bool nontetrahedral(const model::Atom& atom) {
  return static_cast<std::uint8_t>(atom.body.chiral_tag) >=
         static_cast<std::uint8_t>(model::ChiralTag::SquarePlanar);
}

// Gives an angle to the bond pairs that the ring stage left out, so it must run after it. Centres
// where rings already cover all pairs are skipped.
std::expected<void, BoundsError> set_remaining_angle_bounds(const BoundsMolecule& molecule,
                                                            DistanceBoundsMatrix& matrix,
                                                            BoundsWorkspace& work) {
  const auto& topology = molecule.topology;
  for (std::uint64_t c = 0; c < work.n; ++c) {
    const model::Atom& centre = topology.atoms[c];
    const auto neighbours = model::adjacency_neighbors(topology.adjacency, c);
    const std::uint64_t degree = neighbours.size();
    // Four neighbours make 6 pairs; none or one make 0. The conditional keeps the unsigned
    // subtraction from going below zero.
    const std::uint64_t pairs = degree * (degree - (degree > 0 ? 1 : 0)) / 2;
    // A snapshot on purpose: `record_angle` raises the live count inside the loops, yet all pairs
    // of this centre must take the same branch below.
    const std::uint64_t recorded = work.angle_counts[c];
    if (pairs == recorded) continue;
    const Hybridization hybridization = centre.body.hybridization;
    for (std::uint64_t q = 1; q < degree; ++q) {
      for (std::uint64_t p = 0; p < q; ++p) {
        const std::uint64_t atom_p = neighbours[p].neighbor.value;
        const std::uint64_t atom_q = neighbours[q].neighbor.value;
        const std::uint64_t bond_p = neighbours[p].bond.value;
        const std::uint64_t bond_q = neighbours[q].bond.value;
        double angle = 0.0;
        if (recorded == 0) {
          angle = nontetrahedral(centre)
                      ? degrees(core::ideal_ligand_angle(topology, c, atom_p, atom_q))
                      : hybridization_angle(hybridization);
          if (!work.bonded(atom_p, atom_q)) {
            // From five neighbours on, one angle cannot describe all pairs, so unless the ligand
            // arrangement is known the pair gets a loose window. Bond lengths of 2.0 each give 1.0
            // to 4.8, which is more than the two bonds can span in a straight line.
            const bool angle_bound =
                degree < 5 || (nontetrahedral(centre) && centre.body.chiral_permutation.has_value());
            auto set = angle_bound
                           ? set_angle_bounds(molecule, matrix, atom_p, c, atom_q, angle)
                           : check_and_set_bounds(
                                 matrix, atom_p, atom_q, 1.0,
                                 1.2 * (work.bond_lengths[bond_p] + work.bond_lengths[bond_q]));
            if (!set) return set;
            work.visited13[work.pair(atom_p, atom_q)] = 1;
          }
        } else {
          // Unset entries start at -1, so an angle of zero or more means that the ring stage has
          // dealt with this pair.
          if (work.angle(bond_p, bond_q) >= 0.0) continue;
          if (hybridization == Hybridization::Sp3) {
            // The tighter the ring, the wider the angles outside it. Size 3 is tested first, so an
            // atom in both a three- and a four-membered ring gets 116 degrees.
            angle = core::is_atom_in_ring_size(molecule.rings, c, 3)   ? degrees(116.0)
                    : core::is_atom_in_ring_size(molecule.rings, c, 4) ? degrees(112.0)
                                                                       : degrees(109.5);
          } else if (hybridization == Hybridization::Sp2) {
            // What is left of the full circle is split evenly among the unrecorded pairs. With
            // three neighbours and a ring angle of 108 degrees, the first pair gets (360 - 108) /
            // 2 = 126 and the second (360 - 234) / 1 = 126. The pair at hand is not recorded yet,
            // so the divisor is at least one.
            angle = (2.0 * kPi - work.angle_sums[c]) /
                    static_cast<double>(pairs - work.angle_counts[c]);
          } else if (nontetrahedral(centre)) {
            angle = degrees(core::ideal_ligand_angle(topology, c, atom_p, atom_q));
          } else {
            angle = degrees(degree == 5 ? 105.0 : degree == 6 ? 135.0 : 120.0);
          }
          if (!work.bonded(atom_p, atom_q)) {
            if (auto set = set_angle_bounds(molecule, matrix, atom_p, c, atom_q, angle); !set) {
              return set;
            }
            work.visited13[work.pair(atom_p, atom_q)] = 1;
          }
        }
        // Recorded for bonded neighbours too, since the shares of later pairs at an Sp2 centre
        // depend on complete sums.
        record_angle(work, bond_p, bond_q, c, angle);
      }
    }
  }
  return {};
}

}  // namespace

// Runs a breadth-first search from each atom, counting each bond as 1. Atoms in separate fragments
// keep the unreachable value. The caller must have checked that n * n does not overflow.
core::DenseMatrix bond_count_distances(const model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  core::DenseMatrix out;
  out.dimension = n;
  out.values.assign(n * n, core::kUnreachableDistance);
  // One queue serves all sources. An atom enters it at most once per search, so n slots are
  // enough.
  std::vector<std::uint64_t> queue(n);
  for (std::uint64_t source = 0; source < n; ++source) {
    double* const row = out.values.data() + source * n;
    row[source] = 0.0;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = source;
    while (head < tail) {
      const std::uint64_t atom = queue[head++];
      const double next = row[atom] + 1.0;
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t neighbour = entry.neighbor.value;
        // The unreachable value doubles as the mark for atoms not visited yet. The search goes
        // outwards in steps of one bond, so the first value written is the shortest and is never
        // overwritten.
        if (neighbour < n && row[neighbour] == core::kUnreachableDistance) {
          row[neighbour] = next;
          queue[tail++] = neighbour;
        }
      }
    }
  }
  return out;
}

double angle_tolerance(const BoundsMolecule& molecule, std::uint64_t a, std::uint64_t b,
                       std::uint64_t c) {
  // In radians, about 2 degrees. Each of the three atoms that qualifies doubles it, so it can
  // become 0.07, 0.14 or 0.28.
  double tolerance = 0.035;
  for (const std::uint64_t atom : {a, b, c}) {
    const model::Atom& row = molecule.topology.atoms[atom];
    const bool in_ring = atom < molecule.rings.atom_members.size() &&
                         !molecule.rings.atom_members[atom].empty();
    if (row.atomic_number > 13 && row.body.hybridization == Hybridization::Sp2 && in_ring) {
      tolerance *= 2.0;
    }
  }
  return tolerance;
}

// Keeps the range within 0 to pi, where the cosine only falls; `set_angle_bounds` needs that for
// its lower distance to stay below the upper. Near either end the window shrinks to one tolerance
// but still holds the angle: pi with 0.035 gives pi - 0.035 to pi, and 0.02 gives 0 to 0.035.
AngleRange angle_range(double angle, double tolerance) {
  if (angle + tolerance >= kPi) return {kPi - tolerance, kPi};
  const double low = angle - tolerance;
  if (low <= 0.0) return {0.0, tolerance};
  return {low, angle + tolerance};
}

std::expected<std::uint64_t, BoundsError> shared_atom(const BoundsWorkspace& work,
                                                      std::uint64_t first, std::uint64_t second) {
  const std::int32_t atom = work.bond_adjacency[BoundsWorkspace::bond_pair(first, second)];
  // Still at its initial -1: no angle was ever recorded for this bond pair.
  if (atom < 0) {
    return std::unexpected(BoundsError::Detail{"missing shared atom for bond pair (" +
                                               std::to_string(first) + ", " +
                                               std::to_string(second) + ")"});
  }
  if (static_cast<std::uint64_t>(atom) >= work.n) {
    return std::unexpected(BoundsError::Detail{
        "shared atom index " + std::to_string(atom) + " for bond pair (" + std::to_string(first) +
        ", " + std::to_string(second) + ") is out of range"});
  }
  return static_cast<std::uint64_t>(atom);
}

}  // namespace bounds_detail

// Runs the stages in a fixed order over one workspace that lives for this call, and stops at the
// first error, leaving the matrix partly filled. The matrix must come in with the right size; it
// is checked here, not resized.
std::expected<std::vector<TorsionPath>, BoundsError> set_topological_bounds(
    const BoundsMolecule& molecule, DistanceBoundsMatrix& matrix, bool set15,
    bool use_macrocycle14config, bool force_trans_amides) {
  using bounds_detail::BoundsWorkspace;
  const std::uint64_t n = molecule.topology.atoms.size();
  const std::uint64_t m = molecule.topology.bonds.size();
  if (bounds_detail::multiplication_overflows(n, n)) {
    return std::unexpected(BoundsError::Precondition{"atom pair count overflow"});
  }
  // Covers the triangular bond-pair tables below, whose size is this product before it is halved.
  if (bounds_detail::multiplication_overflows(m + 1, m)) {
    return std::unexpected(BoundsError::Precondition{"bond pair count overflow"});
  }
  if (matrix.n != n || matrix.values.size() != n * n) {
    return std::unexpected(BoundsError::Storage{
        BoundsStorageError::DataLengthTooShort{n * n, matrix.values.size()}});
  }
  BoundsWorkspace work;
  work.n = n;
  work.m = m;
  work.distances = bounds_detail::bond_count_distances(molecule.topology);
  if (work.distances.dimension != n) {
    return std::unexpected(BoundsError::Precondition{"Wrong size metric matrix"});
  }
  for (auto* flags : {&work.visited12, &work.visited13, &work.visited14, &work.visited15}) {
    flags->assign(n * n, 0);
  }
  work.bond_lengths.assign(m, 0.0);
  // One entry per unordered bond pair including a bond with itself, so 3 bonds need 6. Both tables
  // start at -1 because 0 is a valid angle and a valid atom index.
  work.bond_angles.assign(m * (m + 1) / 2, -1.0);
  work.bond_adjacency.assign(m * (m + 1) / 2, -1);
  work.angle_counts.assign(n, 0);
  work.angle_sums.assign(n, 0.0);

  if (auto done = bounds_detail::set_12_bounds(molecule, matrix, work); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // Must come before the remaining angles, which read the counts and sums left here.
  if (auto done = bounds_detail::set_ring_angle_bounds(molecule, matrix, work); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = bounds_detail::set_remaining_angle_bounds(molecule, matrix, work); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = bounds_detail::set_14_bounds(molecule, matrix, work, use_macrocycle14config,
                                               force_trans_amides);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (set15) {
    if (auto done = bounds_detail::set_15_bounds(molecule, matrix, work); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // Comes after all the other stages and takes the bond counts computed at the start.
  if (auto done = bounds_detail::set_lower_bound_vdw(molecule, matrix, work.distances); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // The explicit move matters: a member of a local is not moved on return by itself, so the paths
  // would be copied.
  return std::move(work.paths);
}

}  // namespace tarvex::conformers
