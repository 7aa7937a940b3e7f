/*
 * Builds a UFF force field from a topology, one conformer's coordinates and per-atom parameters.
 * The stages run in a fixed order: bond stretches, angle bends, van der Waals pairs, torsions,
 * inversions; the first error ends the build and no field is returned. The bond rest lengths also
 * feed the angle force constants. Angles, torsions and inversions read one shared hybridization
 * table, so they agree about each centre. Five-coordinate Sp3d centres get their angles in a
 * second pass, because their split into axial and equatorial bonds comes from the coordinates.
 */
#include "forcefield/uff/uff_builder.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/graph/components.hpp"
#include "forcefield/torsion_bonds.hpp"
#include "forcefield/uff/uff_pairs.hpp"
#include "forcefield/uff/uff_typing.hpp"

namespace tarvex::forcefield {

namespace {

// Wraps a failed conversion as the builder's Valence error. The bond index is not checked here;
// callers pass one that uff_bond_between found to be in range.
std::expected<double, UffBuildError> uff_bond_order_of(const model::TopologyBlock& topology,
                                                       std::uint64_t bond) {
  auto value = uff_bond_order_value(topology.bonds[bond].order);
  if (!value) return std::unexpected(UffBuildError::Valence{std::move(value.error())});
  return *value;
}

// Scans the neighbours of `a` for `b`. An entry whose bond index lies past the bond list is passed
// over, so a returned index can be used on topology.bonds directly.
std::optional<std::uint64_t> uff_bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                              std::uint64_t b) {
  for (const model::AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, a)) {
    if (e.neighbor.value == b && e.bond.value < topology.bonds.size()) return e.bond.value;
  }
  return std::nullopt;
}

// One angle term i-j-k, when both ends have parameters.
std::expected<void, UffBuildError> add_uff_angle(std::vector<UffAngleBend>& angles,
                                                 std::uint64_t point_count,
                                                 const model::TopologyBlock& topology,
                                                 std::span<const UffAtomParams* const> params,
                                                 std::uint64_t i, std::uint64_t j, std::uint64_t k,
                                                 std::uint32_t order) {
  if (params[i] == nullptr || params[k] == nullptr) return {};
  const auto ij = uff_bond_between(topology, i, j);
  const auto jk = uff_bond_between(topology, j, k);
  if (!ij || !jk) return {};
  auto bo_ij = uff_bond_order_of(topology, *ij);
  if (!bo_ij) return std::unexpected(std::move(bo_ij.error()));
  auto bo_jk = uff_bond_order_of(topology, *jk);
  if (!bo_jk) return std::unexpected(std::move(bo_jk.error()));
  // A missing centre is an error while a missing end is only skipped. The general angle loop skips
  // such centres beforehand, so this is reached from the trigonal bipyramid pass.
  if (params[j] == nullptr) return std::unexpected(UffBuildError::SourceTbpCenterParamsMissing{j});
  for (std::uint64_t p : {i, j, k}) {
    // This must come before the casts below: a wider index would wrap and bind the term to another
    // atom.
    if (p > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(UffBuildError::SourceAngleIndexOverflow{p});
    }
  }
  auto term = uff_angle_term_params(static_cast<std::uint32_t>(point_count), static_cast<std::uint32_t>(i),
                                    static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(k),
                                    *bo_ij, *bo_jk, *params[i], *params[j], *params[k], order);
  if (!term) return std::unexpected(UffBuildError::ForceFieldKernel{std::move(term.error())});
  angles.push_back(*term);
  return {};
}

// The small-ring order code of an sp2 vertex.
std::uint32_t uff_sp2_angle_code(const core::RingInfo& rings, std::uint64_t i, std::uint64_t j,
                                 std::uint64_t k) {
  // For a vertex in a three-ring the code is 35 when both ends are in three-rings, 30 when one is
  // and 3 when neither is; 45 and 40 do the same for four-rings. The three-ring row settles the
  // answer, so a vertex in rings of both sizes never reaches the four-ring row.
  for (const auto& [size, both, one] : {std::tuple{3u, 35u, 30u}, std::tuple{4u, 45u, 40u}}) {
    if (!core::is_atom_in_ring_size(rings, j, size)) continue;
    const int inside = static_cast<int>(core::is_atom_in_ring_size(rings, i, size)) +
                       static_cast<int>(core::is_atom_in_ring_size(rings, k, size));
    return inside == 2 ? both : inside == 1 ? one : 3u;
  }
  return 3;
}

// Takes the two bonds that point most nearly opposite ways as axial and the other three as
// equatorial, which gives 1 + 3 + 6 = 10 neighbour pairs. The centre must have exactly five
// neighbours, because three equatorial entries are indexed below; the caller's trigonal_bipyramid
// test ensures it.
std::expected<void, UffBuildError> add_uff_trigonal_bipyramid(std::vector<UffAngleBend>& angles,
                                                              const model::TopologyBlock& topology,
                                                              std::span<const UffAtomParams* const> params,
                                                              const std::vector<double*>& points,
                                                              std::uint64_t j) {
  const auto row = model::adjacency_neighbors(topology.adjacency, j);
  // unit[a] is the direction to row[a]; the loops below rely on both having the same order.
  std::vector<std::array<double, 3>> unit;
  for (const model::AdjacencyEntry& e : row) {
    const std::uint64_t x = e.neighbor.value;
    std::array<double, 3> v{points[x][0] - points[j][0], points[x][1] - points[j][1],
                            points[x][2] - points[j][2]};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated test also catches a NaN length. A neighbour lying on the centre has no
    // direction, and dividing by its length would spoil the dot products.
    if (!(length >= 1e-16)) {
      return std::unexpected(UffBuildError::SourceDirectionVectorBelowTolerance{j, x});
    }
    unit.push_back({v[0] / length, v[1] / length, v[2] / length});
  }
  std::optional<std::pair<std::size_t, std::size_t>> axial;
  double lowest = std::numeric_limits<double>::infinity();
  for (std::size_t a = 0; a < row.size(); ++a) {
    for (std::size_t b = 0; b < row.size(); ++b) {
      // Comparing bond indices visits each pair once and skips a bond paired with itself, whatever
      // the order of the row.
      if (row[b].bond.value <= row[a].bond.value) continue;
      const double dot = unit[a][0] * unit[b][0] + unit[a][1] * unit[b][1] + unit[a][2] * unit[b][2];
      // The lowest dot product marks the widest angle. In an ideal bipyramid the axial pair gives
      // -1, two equatorial bonds -0.5 and a mixed pair 0. The strict comparison keeps the first of
      // equal pairs.
      if (dot < lowest) {
        lowest = dot;
        axial.emplace(a, b);
      }
    }
  }
  if (!axial) return std::unexpected(UffBuildError::SourceTbpAxialBondNotFound{j});
  std::vector<std::uint64_t> equatorial;
  for (std::size_t a = 0; a < row.size(); ++a) {
    if (a != axial->first && a != axial->second) equatorial.push_back(row[a].neighbor.value);
  }
  const std::uint64_t ax1 = row[axial->first].neighbor.value;
  const std::uint64_t ax2 = row[axial->second].neighbor.value;
  const auto angle = [&](std::uint64_t i, std::uint64_t k, std::uint32_t order) {
    return add_uff_angle(angles, points.size(), topology, params, i, j, k, order);
  };
  // Axial-axial takes order 2, equatorial pairs order 3 and mixed pairs order 0. Only order 0 gets
  // the c0, c1 and c2 coefficients in uff_angle_term_params.
  if (auto done = angle(ax1, ax2, 2); !done) return done;
  for (const auto& [p, q] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
    if (auto done = angle(equatorial[p], equatorial[q], 3); !done) return done;
  }
  for (std::uint64_t ax : {ax1, ax2}) {
    for (std::uint64_t eq : equatorial) {
      if (auto done = angle(ax, eq, 0); !done) return done;
    }
  }
  return {};
}

// Every atom's fragment, checked against the split's atom lists.
std::expected<std::vector<std::uint64_t>, FragmentMappingError> uff_fragment_of_atoms(
    const model::TopologyBlock& topology) {
  const core::FragmentIds ids = core::atom_fragment_ids(topology);
  const std::uint64_t atoms = topology.atoms.size();
  // Marks an atom no fragment has claimed yet. A second claim finds another value and fails, and
  // so does a marker left at the end, so a returned table gives each atom exactly one fragment.
  constexpr std::uint64_t kUnlisted = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> fragment(atoms, kUnlisted);
  for (std::uint64_t f = 0; f < ids.fragments.size(); ++f) {
    for (std::uint64_t a : ids.fragments[f]) {
      if (a >= atoms) return std::unexpected(FragmentMappingError::AtomOutOfRange{f, a, atoms});
      if (fragment[a] != kUnlisted) return std::unexpected(FragmentMappingError::AtomListedTwice{a});
      fragment[a] = f;
    }
  }
  for (std::uint64_t a = 0; a < atoms; ++a) {
    if (fragment[a] == kUnlisted) return std::unexpected(FragmentMappingError::AtomUnlisted{a});
  }
  return fragment;
}

}  // namespace

// Adds the two radii, corrects for bond order and subtracts an electronegativity term. Order 1
// gives log 0, so no correction; order 2 shortens the sum by 0.1332 * 0.693, about 9.2 percent.
// Equal GMP_Xi values make the last term zero. The order must be positive, which callers check
// first.
double uff_bond_rest_length(const UffAtomParams& a, const UffAtomParams& b, double bond_order) {
  const double ri = a.r1;
  const double rj = b.r1;
  const double r_bo = -0.1332 * (ri + rj) * std::log(bond_order);
  const double xi = a.GMP_Xi;
  const double xj = b.GMP_Xi;
  const double root = std::sqrt(xi) - std::sqrt(xj);
  const double r_en = ri * rj * root * root / (xi * ri + xj * rj);
  return ri + rj + r_bo - r_en;
}

// Checks the indices and bond orders, settles the rest angle, then derives the force constant and,
// for order 0, the cosine coefficients. It needs the number of points but not their coordinates.
std::expected<UffAngleBend, KernelError> uff_angle_term_params(
    std::uint32_t point_count, std::uint32_t i, std::uint32_t j, std::uint32_t k, double bo_ij,
    double bo_jk, const UffAtomParams& pi, const UffAtomParams& pj, const UffAtomParams& pk,
    std::uint32_t order) {
  if (i == j || j == k || i == k) return std::unexpected(KernelError::AngleDegeneratePoints{});
  const std::uint32_t indices[] = {i, j, k};
  for (std::uint32_t a = 0; a < 3; ++a) {
    if (indices[a] >= point_count) {
      return std::unexpected(
          KernelError::AngleIndexOutOfRange{static_cast<AngleArgument>(a), indices[a], point_count});
    }
  }
  // The negated comparisons refuse NaN as well as zero and negative orders, before the logarithm
  // in the rest length sees them.
  if (!(bo_ij > 0.0) || !(bo_jk > 0.0)) return std::unexpected(KernelError::BadBondOrder{});
  double theta0 = pj.theta0;
  switch (order) {
    // The small-ring codes replace the centre's own angle with 150, 60, 135 and 90 degrees, in
    // radians. Resetting the order to 0 makes the block further down compute coefficients for the
    // replaced angle.
    case 30: theta0 = 2.6179938779914944; order = 0; break;
    case 35: theta0 = 1.0471975511965976; order = 0; break;
    case 40: theta0 = 2.356194490192345; order = 0; break;
    case 45: theta0 = 1.5707963267948966; order = 0; break;
    default:
      if (order > 29) order = 0;
      break;
  }
  const double r_ij = uff_bond_rest_length(pi, pj, bo_ij);
  const double r_jk = uff_bond_rest_length(pj, pk, bo_jk);
  const double cos0 = std::cos(theta0);
  // The law of cosines gives the end-to-end distance at the rest angle. At 90 degrees with both
  // lengths 1.0 it is the square root of 2.
  const double r_ik = std::sqrt(r_ij * r_ij + r_jk * r_jk - 2.0 * r_ij * r_jk * cos0);
  UffAngleBend term;
  term.ka = 664.12 / (r_ij * r_jk) * (pi.Z1 * pk.Z1 / std::pow(r_ik, 5)) * r_ij * r_jk *
            (3.0 * r_ij * r_jk * (1.0 - cos0 * cos0) - r_ik * r_ik * cos0);
  if (order == 0) {
    // The coefficients make c0 + c1 cos t + c2 cos 2t zero at theta0. For 60 degrees c2 is 1/3, c1
    // is -2/3 and c0 is 1/2, so the sum is 1/2 - 1/3 - 1/6 = 0. The floor of 1e-8 avoids dividing
    // by zero when theta0 is 180 degrees.
    const double sin_sq = std::max(1.0 - cos0 * cos0, 1e-8);
    term.c2 = 1.0 / (4.0 * sin_sq);
    term.c1 = -4.0 * term.c2 * cos0;
    term.c0 = term.c2 * (2.0 * cos0 * cos0 + 1.0);
  }
  term.theta0 = theta0;
  term.i = i;
  term.j = j;
  term.k = k;
  term.order = order;
  return term;
}

// `params` needs one entry per atom, null where an atom has no parameters. The field keeps the
// pointers in `points`, not copies of the coordinates, so the coordinates must outlive it.
std::expected<ForceField, UffBuildError> build_uff_force_field(
    const model::TopologyBlock& topology, const core::RingInfo& rings,
    const core::ValenceRows& valences, std::uint64_t conformer_id, std::vector<double*> points,
    std::span<const UffAtomParams* const> params, double vdw_threshold,
    bool ignore_interfragment_interactions) {
  using model::Hybridization;
  const std::uint64_t atoms = topology.atoms.size();
  ForceField field;
  field.dimension = 3;
  if (atoms > 0 && points.size() != atoms) {
    return std::unexpected(
        UffBuildError::SelectedConformerCoordinateCountMismatch{conformer_id, atoms, points.size()});
  }
  if (atoms > 0) field.points = std::move(points);
  if (params.size() != atoms) return std::unexpected(UffBuildError::ParamsLengthMismatch{atoms, params.size()});
  const std::uint64_t n = field.points.size();

  std::vector<UffBondStretch> bonds;
  bonds.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    const std::uint64_t a = bond.begin.value;
    const std::uint64_t b = bond.end.value;
    // Tested before the bond order is converted, so a bond to an atom without parameters is left
    // out even when its order has no UFF value.
    if (a >= atoms || b >= atoms || params[a] == nullptr || params[b] == nullptr) continue;
    auto bo = uff_bond_order_value(bond.order);
    if (!bo) return std::unexpected(UffBuildError::Valence{std::move(bo.error())});
    for (std::uint64_t p : {a, b}) {
      if (p > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(UffBuildError::SourceBondIndexOverflow{p});
      }
    }
    if (a >= n || b >= n) {
      return std::unexpected(UffBuildError::ForceFieldKernel{KernelError::BondIndexOutOfRange{
          a >= n ? BondArgument::First : BondArgument::Second, static_cast<std::uint32_t>(a >= n ? a : b),
          static_cast<std::uint32_t>(n)}});
    }
    if (!(*bo > 0.0)) return std::unexpected(UffBuildError::ForceFieldKernel{KernelError::BadBondOrder{}});
    const double r0 = uff_bond_rest_length(*params[a], *params[b], *bo);
    const double kb = 664.12 * params[a]->Z1 * params[b]->Z1 / (r0 * r0 * r0);
    bonds.emplace_back(r0, kb, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
  }
  append_uff_terms(field, std::move(bonds));

  // The hybridization every term reads: a geometry tag on a centre of four
  // or fewer orbitals does not turn its angles octahedral or drop its
  // torsions and inversions, which would make the energy jump where an
  // angle crosses the tag's limit.
  const std::vector<Hybridization> hybridization =
      uff_term_hybridizations(topology, UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens});
  // An Sp3d centre with any other number of neighbours fails this test and goes through the
  // general loop with order 0.
  const auto trigonal_bipyramid = [&](std::uint64_t j) {
    return hybridization[j] == Hybridization::Sp3d &&
           model::adjacency_neighbors(topology.adjacency, j).size() == 5;
  };
  std::vector<UffAngleBend> angles;
  for (std::uint64_t j = 0; j < atoms; ++j) {
    const auto row = model::adjacency_neighbors(topology.adjacency, j);
    if (params[j] == nullptr || row.size() < 2 || trigonal_bipyramid(j)) continue;
    const Hybridization h = hybridization[j];
    for (std::size_t x = 0; x < row.size(); ++x) {
      // Starting y after x takes each pair of neighbours once: four neighbours give six angles.
      for (std::size_t y = x + 1; y < row.size(); ++y) {
        const std::uint64_t i = row[x].neighbor.value;
        const std::uint64_t k = row[y].neighbor.value;
        if (i >= atoms || k >= atoms || params[i] == nullptr || params[k] == nullptr) continue;
        std::uint32_t order = 0;
        if (h == Hybridization::Sp) order = 1;
        else if (h == Hybridization::Sp3d2) order = 4;
        else if (h == Hybridization::Sp2) order = uff_sp2_angle_code(rings, i, j, k);
        if (auto done = add_uff_angle(angles, n, topology, params, i, j, k, order); !done) {
          return std::unexpected(std::move(done.error()));
        }
      }
    }
  }
  // The axial pair is chosen from the coordinates at build time and written into the terms as atom
  // indices, so moving atoms later does not change the choice.
  for (std::uint64_t j = 0; j < atoms; ++j) {
    if (!trigonal_bipyramid(j)) continue;
    if (auto done = add_uff_trigonal_bipyramid(angles, topology, params, field.points, j); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  append_uff_terms(field, std::move(angles));

  auto near = uff_near_atoms(topology);
  if (!near) return std::unexpected(std::move(near.error()));
  auto source = std::make_shared<UffPairSource>();
  source->atoms = static_cast<std::uint32_t>(atoms);
  source->ignore_interfragment = ignore_interfragment_interactions;
  // The fragment table is filled only when pairs between fragments are to be ignored; otherwise it
  // is left as constructed.
  if (ignore_interfragment_interactions) {
    auto mapped = uff_fragment_of_atoms(topology);
    if (!mapped) return std::unexpected(UffBuildError::Nonbonded{std::move(mapped.error())});
    source->fragment = std::move(*mapped);
  }
  source->near = std::move(*near);
  // The flag tells an atom without parameters from one with them, since both arrays below hold 0.0
  // for the former.
  source->has_params.assign(atoms, 0);
  source->x1.assign(atoms, 0.0);
  source->D1.assign(atoms, 0.0);
  for (std::uint64_t a = 0; a < atoms; ++a) {
    if (params[a] == nullptr) continue;
    source->has_params[a] = 1;
    source->x1[a] = params[a]->x1;
    source->D1[a] = params[a]->D1;
  }
  source->vdw_threshold = vdw_threshold;
  // Counted after the fragment, neighbour, parameter and threshold fields are set, because the
  // count is taken from the whole source.
  source->pair_count = uff_pair_count(*source);
  std::vector<double> xyz;
  xyz.reserve(3 * atoms);
  // Flattens the coordinates so that atom a occupies entries 3a to 3a + 2.
  for (std::uint64_t a = 0; a < atoms; ++a) xyz.insert(xyz.end(), field.points[a], field.points[a] + 3);
  auto pairs = std::make_unique<UffVdwPairs>();
  const bool complete = uff_collect_pairs(*source, xyz, 0.0, pairs->terms);
  // The tracker must get the same coordinates and the same 0.0 as the collection above, so that it
  // describes the list just built.
  pairs->tracker.built(xyz, 0.0, complete);
  // A list empty at these coordinates stays when pairs may come within
  // reach later (a list short of some pair of the rule is not complete).
  pairs->source = std::move(source);
  if (!pairs->terms.empty() || !complete) field.contributions.push_back(std::move(pairs));

  // The central bonds come from the shared query, and a failed query ends the build instead of
  // giving a field without torsions.
  auto central = torsion_bond_matches(topology, rings, valences);
  if (!central) return std::unexpected(UffBuildError::TorsionBondQuery{std::move(central.error())});
  if (auto done = add_uff_torsion_terms(field, topology, params, hybridization, *central); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = add_uff_inversion_terms(field, topology, hybridization, n); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return field;
}

}  // namespace tarvex::forcefield
