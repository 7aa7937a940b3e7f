/*
 * Prepares once what a molecule's non-bonded pairs depend on apart from geometry, and turns it
 * into a list of pair terms for given coordinates. mmff_pair_source gathers near atoms, fragments,
 * charges and a table of combined van der Waals values into an MmffPairSource. mmff_collect_pairs
 * then reads that source without changing it, searches a grid for close atoms and refills the
 * parallel arrays of MmffNonbondedTerms. follow_geometry repeats that search when the tracker
 * finds the list stale, using a radius wider than the cutoff.
 */
#include "forcefield/mmff/mmff_pairs.hpp"

#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <utility>

#include "core/graph/components.hpp"

namespace tarvex::forcefield {

namespace {

// The atoms one, two and three bonds away from each atom, by a
// breadth-first search that stops at depth 3.
NearAtoms mmff_near_atoms(const model::TopologyBlock& topology) {
  // The result is a flat list cut up by start: the entries of atom i run from start[i] up to
  // start[i + 1], and hold only atoms with a higher index. For a chain 0-1-2-3-4, atom 0 lists 1,
  // 2, 3 at 1, 2, 3 bonds and start is 0, 3, 6, 8, 9, 9.
  const std::uint64_t atom_count = topology.atoms.size();
  NearAtoms near;
  near.start.reserve(atom_count + 1);
  near.start.push_back(0);
  // A depth of 255 means not reached in the current search; real depths stop at 3, so the two
  // cannot clash.
  std::vector<std::uint8_t> depth(atom_count, 255);
  std::vector<std::uint64_t> reached;
  std::deque<std::uint64_t> queue;
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    // Only the atoms reached by the previous search are reset, which keeps the cost per atom tied
    // to its neighbourhood and not to the molecule's size.
    for (std::uint64_t r : reached) depth[r] = 255;
    reached.clear();
    depth[i] = 0;
    reached.push_back(i);
    queue.assign(1, i);
    while (!queue.empty()) {
      const std::uint64_t x = queue.front();
      queue.pop_front();
      if (depth[x] == 3) continue;
      for (const model::AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, x)) {
        const std::uint64_t y = e.neighbor.value;
        // The first visit fixes the depth, and breadth-first order makes it the shortest path. In
        // a five-membered ring, two atoms that are 2 bonds apart one way and 3 the other are
        // recorded at 2, and so are later left out as pairs.
        if (y >= atom_count || depth[y] != 255) continue;
        depth[y] = static_cast<std::uint8_t>(depth[x] + 1);
        reached.push_back(y);
        queue.push_back(y);
        // Lower atoms are not listed, since the pair already stands under the other atom, but they
        // are still queued: in a chain 1-0-2, atom 1 reaches atom 2 only through atom 0.
        if (y > i) {
          near.atom.push_back(static_cast<std::uint32_t>(y));
          near.bonds.push_back(depth[y]);
        }
      }
    }
    near.start.push_back(static_cast<std::uint32_t>(near.atom.size()));
  }
  return near;
}

}  // namespace

void mmff_combine_vdw_rows(const MmffVdw& a, const MmffVdw& b, const MmffVdwConstants& k, double& r_star,
                           double& epsilon) {
  const double s = a.r_star + b.r_star;
  // The factor stays 1 when either row is a donor, leaving R* as the plain mean. Otherwise it
  // grows with the relative difference: values of 3 and 5 give gamma = -0.25 and gamma squared
  // 0.0625, while equal values give a factor of exactly 1.
  double f = 1.0;
  if (a.da != 'D' && b.da != 'D') {
    const double gamma = (a.r_star - b.r_star) / s;
    f = 1.0 + k.b * (1.0 - std::exp(-k.beta * gamma * gamma));
  }
  r_star = s * 0.5 * f;
  // Epsilon divides by the sixth power of R* before any donor-acceptor scaling. Moving the scaling
  // below ahead of this step would change epsilon.
  const double r2 = r_star * r_star;
  epsilon = 181.16 * a.g_i * b.g_i * a.alpha_i * b.alpha_i /
            ((std::sqrt(a.alpha_i / a.n_i) + std::sqrt(b.alpha_i / b.n_i)) * (r2 * r2 * r2));
  // The scaling applies to one donor with one acceptor, in either order; two donors or two
  // acceptors are left as they are.
  if ((a.da == 'A' && b.da == 'D') || (a.da == 'D' && b.da == 'A')) {
    r_star *= k.darad;
    epsilon *= k.daeps;
  }
}

std::shared_ptr<const MmffPairSource> mmff_pair_source(const MmffMolProperties& mol, const MmffVdwTable* vdw,
                                                       bool ignore_interfragment) {
  auto source = std::make_shared<MmffPairSource>();
  const model::TopologyBlock& topology = mol.topology;
  const std::size_t atoms = topology.atoms.size();
  source->atoms = static_cast<std::uint32_t>(atoms);
  source->ignore_interfragment = ignore_interfragment;
  // The fragment ids stay empty when interfragment pairs count, so they may be read only behind
  // the same flag.
  if (ignore_interfragment) source->fragment = core::atom_fragment_ids(topology).atom_fragment;
  source->near = mmff_near_atoms(topology);
  // With no table, or no row for an atom's type, the class stays -1 and the atom takes no van der
  // Waals part.
  source->vdw_class.assign(atoms, -1);
  std::vector<const MmffVdw*> rows;
  std::vector<std::uint8_t> class_types;
  if (vdw != nullptr) {
    for (std::size_t a = 0; a < atoms; ++a) {
      const std::uint8_t type = mol.atoms[a].atom_type;
      const MmffVdw* row = vdw->find(type);
      if (row == nullptr) continue;
      // Classes are numbered in order of first appearance: atoms of types 1, 5, 1 get classes 0,
      // 1, 0. Combined values are thus worked out per pair of types present, not per pair of
      // atoms.
      std::size_t c = 0;
      while (c < class_types.size() && class_types[c] != type) ++c;
      if (c == class_types.size()) {
        class_types.push_back(type);
        rows.push_back(row);
      }
      source->vdw_class[a] = static_cast<std::int32_t>(c);
    }
  }
  const std::size_t classes = rows.size();
  source->classes = static_cast<std::uint32_t>(classes);
  source->class_r_star.resize(classes * classes);
  source->class_epsilon.resize(classes * classes);
  // Both orders of each pair are filled in, because the sums and products may round differently
  // when the atoms are swapped.
  for (std::size_t a = 0; a < classes; ++a) {
    for (std::size_t b = 0; b < classes; ++b) {
      mmff_combine_vdw_rows(*rows[a], *rows[b], vdw->constants, source->class_r_star[a * classes + b],
                       source->class_epsilon[a * classes + b]);
    }
  }
  source->charge.resize(atoms);
  source->charged.resize(atoms);
  for (std::size_t a = 0; a < atoms; ++a) {
    source->charge[a] = mol.atoms[a].partial_charge;
    // The charge is stored in any case, but the flag alone decides whether the atom takes an
    // electrostatic part; it is 0 for all atoms when the electrostatic term is off.
    source->charged[a] = mol.ele_term && std::abs(source->charge[a]) >= 1e-10 ? 1 : 0;
  }
  source->dielectric_constant = mol.dielectric_constant;
  source->dielectric_model = mol.dielectric_model;
  // The pairs with a part, counted within each fragment (or the whole
  // molecule), less those one or two bonds apart.
  const auto parts = [&](std::size_t a) {
    return std::pair<bool, bool>{source->vdw_class[a] >= 0, source->charged[a] != 0};
  };
  std::map<std::uint64_t, std::array<std::uint64_t, 3>> groups;  // vdw, charged, both
  for (std::size_t a = 0; a < atoms; ++a) {
    const auto [vdw_part, ele_part] = parts(a);
    auto& counts = groups[ignore_interfragment ? source->fragment[a] : 0];
    counts[0] += vdw_part ? 1 : 0;
    counts[1] += ele_part ? 1 : 0;
    counts[2] += vdw_part && ele_part ? 1 : 0;
  }
  // The number of pairs among k atoms: 0 for k = 0 or 1, and 6 for k = 4.
  const auto pairs_of = [](std::uint64_t k) { return k * (k - (k > 0 ? 1 : 0)) / 2; };
  std::uint64_t with_part = 0;
  for (const auto& [group, counts] : groups) {
    // A pair whose atoms both have both parts is in the first two counts, so it is taken off once.
    // Two atoms with both parts give 1 + 1 - 1 = 1.
    with_part += pairs_of(counts[0]) + pairs_of(counts[1]) - pairs_of(counts[2]);
  }
  for (std::size_t i = 0; i < atoms; ++i) {
    for (std::uint32_t e = source->near.start[i]; e < source->near.start[i + 1]; ++e) {
      // Pairs three bonds apart do take terms and stay counted. Near atoms are joined by bonds and
      // listed once per pair, so each subtraction removes one pair counted above. In a two-atom
      // molecule the single pair goes and any_pair is false.
      if (source->near.bonds[e] > 2) continue;
      const auto [vi, qi] = parts(i);
      const auto [vj, qj] = parts(source->near.atom[e]);
      if ((vi && vj) || (qi && qj)) --with_part;
    }
  }
  source->any_pair = with_part > 0;
  return source;
}

bool mmff_collect_pairs(const MmffPairSource& source, std::span<const double> xyz, double radius,
                        MmffNonbondedTerms& terms) {
  // The arrays of terms run in parallel, one entry per pair, so all are emptied together and later
  // pushed together. Clearing keeps their capacity for the next rebuild.
  for (auto* row : {&terms.r_star, &terms.epsilon, &terms.charge_term}) row->clear();
  for (auto* row : {&terms.kinds, &terms.is_1_4, &terms.dielectric_power}) row->clear();
  terms.atom1.clear();
  terms.atom2.clear();
  // Coordinates shorter than the source's atom count limit the search to the atoms they cover.
  const std::uint32_t atoms = std::min<std::uint32_t>(source.atoms, static_cast<std::uint32_t>(xyz.size() / 3));
  // Pairs between fragments are not looked for when they do not count.
  const std::span<const std::uint64_t> groups =
      source.ignore_interfragment ? std::span<const std::uint64_t>(source.fragment) : std::span<const std::uint64_t>();
  const PointGrid grid(xyz.first(std::size_t{3} * atoms), radius, groups);
  NearAtomMarks marks(source.near, atoms);
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < atoms; ++i) {
    // The marks belong to atom i and must be set before bonds_to is asked about its candidates.
    marks.mark(i);
    grid.candidates_after(i, candidates);
    const double* pi = &xyz[std::size_t{3} * i];
    for (const std::uint32_t j : candidates) {
      if (source.ignore_interfragment && source.fragment[i] != source.fragment[j]) continue;
      const std::uint8_t bonds = marks.bonds_to(j);
      if (bonds == 1 || bonds == 2) continue;
      const double* pj = &xyz[std::size_t{3} * j];
      const double dx = pi[0] - pj[0];
      const double dy = pi[1] - pj[1];
      const double dz = pi[2] - pj[2];
      const double distance = std::sqrt((dx * dx + dy * dy) + dz * dz);
      // The grid only proposes candidates; this exact test decides, and a pair at exactly the
      // radius is kept.
      if (distance > radius) continue;
      std::uint8_t kinds = 0;
      double r_star = 0.0;
      double epsilon = 0.0;
      double charge_term = 0.0;
      const std::int32_t ci = source.vdw_class[i];
      const std::int32_t cj = source.vdw_class[j];
      if (ci >= 0 && cj >= 0) {
        // The row is that of atom i and the column that of atom j: with 3 classes, ci = 2 and cj =
        // 1 give cell 7.
        const std::size_t cell = static_cast<std::size_t>(ci) * source.classes + static_cast<std::size_t>(cj);
        r_star = source.class_r_star[cell];
        epsilon = source.class_epsilon[cell];
        kinds |= kMmffVdwPart;
      }
      if (source.charged[i] != 0 && source.charged[j] != 0) {
        charge_term = source.charge[i] * source.charge[j] / source.dielectric_constant;
        kinds |= kMmffElePart;
      }
      // A pair may have one part without the other, in which case the values of the absent part
      // stay 0. A pair with neither is not stored.
      if (kinds == 0) continue;
      const bool ele = (kinds & kMmffElePart) != 0;
      terms.atom1.push_back(i);
      terms.atom2.push_back(j);
      terms.kinds.push_back(kinds);
      terms.r_star.push_back(r_star);
      terms.epsilon.push_back(epsilon);
      terms.charge_term.push_back(charge_term);
      // The 1-4 flag is set only together with an electrostatic part; a pair three bonds apart
      // with just a van der Waals part gets 0.
      terms.is_1_4.push_back(ele && bonds == 3 ? 1 : 0);
      terms.dielectric_power.push_back(ele ? source.dielectric_model : 0);
    }
  }
  return grid.diagonal() <= radius;
}

// Does nothing without a source, outside three dimensions, or while the tracker accepts the
// present list. The list reaches the skin beyond the cutoff, so it holds pairs that are still
// outside the cutoff. The tracker is told the coordinates, the skin and whether the list is
// complete only after the rebuild.
void MmffNonbondedTerms::follow_geometry(std::span<const double> coordinates, std::uint32_t dimension) {
  if (!source || dimension != 3 || !tracker.stale(coordinates)) return;
  const bool complete = mmff_collect_pairs(*source, coordinates, cutoff + kPairListSkin, *this);
  tracker.built(coordinates, kPairListSkin, complete);
}

}  // namespace tarvex::forcefield
