/*
 * Turns typed molecule properties and a set of coordinate pointers into a force field ready to
 * evaluate. One pass per kind of interaction walks the bond graph, looks up constants and gathers
 * them in its own term block, which joins the field's contributions only when it holds something.
 * An interaction without parameters is skipped, while a broken index, a missing table or a failed
 * graph step ends the whole build with an error. Graph indices are checked against the number of
 * points before they are narrowed and stored, so the finished terms can be evaluated without
 * looking at the topology again.
 */
#include "forcefield/mmff/mmff_builder.hpp"

#include <cmath>
#include <deque>

#include "core/elements/hybridization.hpp"
#include "core/graph/components.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/mmff/mmff_lookup.hpp"
#include "forcefield/mmff/mmff_pairs.hpp"
#include "forcefield/mmff/mmff_terms.hpp"

namespace tarvex::forcefield {

namespace {

using model::AdjacencyEntry;

MmffSetupError setup_from(MmffPropertiesError error) {
  return MmffSetupError::MolProperties{std::move(error)};
}
MmffSetupError setup_kernel(KernelError error) {
  return MmffSetupError::ForceFieldKernel{std::move(error)};
}

// Evaluates `expr` once, returns its error from the enclosing function, and otherwise binds `var`
// to the value inside the local `var_result`. It expands to several statements, so it cannot be
// the unbraced body of an `if` or a loop. When the value is itself optional, `var` still has to be
// tested.
#define TARVEX_MMFF_BUILD_TRY(var, expr)                                   \
  auto var##_result = (expr);                                              \
  if (!var##_result) return std::unexpected(setup_from(var##_result.error())); \
  auto& var = *var##_result

// Adds one stretch term per bond that has parameters. `n` is the number of points of the field,
// which may differ from the atom count of the topology, hence the separate range checks.
std::expected<void, MmffSetupError> build_bonds(const MmffTables& tables, const MmffMolProperties& mol,
                                                std::uint32_t n, ForceField& field) {
  auto terms = std::make_unique<MmffBondStretchTerms>();
  for (const model::Bond& bond : mol.topology.bonds) {
    const std::uint64_t b = bond.begin.value;
    const std::uint64_t e = bond.end.value;
    TARVEX_MMFF_BUILD_TRY(params, mmff_bond_stretch_params(tables, mol, b, e));
    // No parameters means no term and no error; such a bond does not reach the range checks below
    // either.
    if (!params) continue;
    if (b >= n) {
      return std::unexpected(setup_kernel(KernelError::BondIndexOutOfRange{
          BondArgument::First, static_cast<std::uint32_t>(b), n}));
    }
    if (e >= n) {
      return std::unexpected(setup_kernel(KernelError::BondIndexOutOfRange{
          BondArgument::Second, static_cast<std::uint32_t>(e), n}));
    }
    // Both indices are below the 32-bit `n` here, so the casts lose nothing.
    terms->add(static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e), params->r0, params->kb);
  }
  if (terms->size() > 0) field.contributions.push_back(std::move(terms));
  return {};
}

// Names the first position past the points, tried in the order end, centre, end. With n = 4, the
// angle 5-1-7 is reported for its first atom only.
std::expected<void, MmffSetupError> check_angle_points(std::uint64_t a, std::uint64_t j,
                                                       std::uint64_t c, std::uint32_t n) {
  if (a >= n) {
    return std::unexpected(setup_kernel(
        KernelError::AngleIndexOutOfRange{AngleArgument::First, static_cast<std::uint32_t>(a), n}));
  }
  if (j >= n) {
    return std::unexpected(setup_kernel(
        KernelError::AngleIndexOutOfRange{AngleArgument::Second, static_cast<std::uint32_t>(j), n}));
  }
  if (c >= n) {
    return std::unexpected(setup_kernel(
        KernelError::AngleIndexOutOfRange{AngleArgument::Third, static_cast<std::uint32_t>(c), n}));
  }
  return {};
}

// Finds the property row of the type of atom `j`. A missing row is an error, so a successful
// result is never null.
std::expected<const MmffProp*, MmffSetupError> centre_prop(const MmffTables& tables,
                                                           const MmffMolProperties& mol,
                                                           std::uint64_t j) {
  if (j >= mol.atoms.size()) {
    return std::unexpected(setup_from(MmffPropertiesError::AtomIndexOutOfRange{j, mol.atoms.size()}));
  }
  const MmffProp* prop = tables.prop->find(mol.atoms[j].atom_type);
  if (prop == nullptr) {
    return std::unexpected(
        setup_from(MmffPropertiesError::AtomTypePropertiesMissing{mol.atoms[j].atom_type}));
  }
  return prop;
}

// Visits every centre `j` and each unordered pair of its neighbours once, so four neighbours give
// six angles. The stretch-bend of an angle needs its reference angle and angle type, so both kinds
// are built in the same pass.
std::expected<void, MmffSetupError> build_angles_and_stretch_bends(const MmffTables& tables,
                                                                   const MmffMolProperties& mol,
                                                                   std::uint32_t n, ForceField& field) {
  auto angles = std::make_unique<MmffAngleBendTerms>();
  auto stretch_bends = std::make_unique<MmffStretchBendTerms>();
  const std::uint64_t atom_count = mol.topology.atoms.size();
  for (std::uint64_t j = 0; j < atom_count; ++j) {
    const auto row = model::adjacency_neighbors(mol.topology.adjacency, j);
    // A terminal atom centres no angle, and leaving before the lookup means its type needs no
    // property row here. An atom without neighbours does go on to the lookup, though the pair
    // loops then do nothing.
    if (row.size() == 1) continue;
    auto prop = centre_prop(tables, mol, j);
    if (!prop) return std::unexpected(prop.error());
    const bool linear = (*prop)->lin != 0;
    for (std::size_t x = 0; x < row.size(); ++x) {
      // Starting at x + 1 keeps a-j-c and c-j-a from both being added.
      for (std::size_t y = x + 1; y < row.size(); ++y) {
        const std::uint64_t a = row[x].neighbor.value;
        const std::uint64_t c = row[y].neighbor.value;
        TARVEX_MMFF_BUILD_TRY(angle, mmff_angle_bend_params(tables, mol, a, j, c));
        if (!angle) continue;
        if (auto ok = check_angle_points(a, j, c, n); !ok) return ok;
        // Comes after the range check, so an angle that fails both is reported as out of range.
        // Equal ends would arise from a neighbour listed twice, and a == j from a bond of an atom
        // to itself.
        if (a == j || a == c || j == c) {
          return std::unexpected(setup_kernel(KernelError::AngleDegeneratePoints{}));
        }
        angles->add(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(j),
                    static_cast<std::uint32_t>(c), angle->theta0, angle->ka, linear);
        // A linear centre gets its angle term, marked as such, but no stretch-bend.
        if (linear || !mol.stretch_bend_term) continue;
        // The centre was checked by `centre_prop`; only the ends remain. The larger index is
        // reported because it is out of range whenever either is: with 5 records, ends 3 and 9
        // report 9.
        if (a >= mol.atoms.size() || c >= mol.atoms.size()) {
          return std::unexpected(setup_from(MmffPropertiesError::AtomIndexOutOfRange{
              std::max(a, c), mol.atoms.size()}));
        }
        TARVEX_MMFF_BUILD_TRY(bond_aj, mmff_bond_stretch_params(tables, mol, a, j));
        TARVEX_MMFF_BUILD_TRY(bond_jc, mmff_bond_stretch_params(tables, mol, j, c));
        // A stretch-bend needs the reference length of both bonds, so one bond without parameters
        // drops the term while the angle stays.
        if (!bond_aj || !bond_jc) continue;
        TARVEX_MMFF_BUILD_TRY(constants,
                              mmff_stretch_bend_params(tables, mol, a, j, c, angle->angle_type,
                                                       bond_aj->bond_type, bond_jc->bond_type));
        if (!constants) continue;
        // Dropped only when both constants vanish; a term with constants 0 and 0.1 still couples
        // one of the bonds to the angle.
        if (std::abs(constants->kba_ijk) < 1e-10 && std::abs(constants->kba_kji) < 1e-10) continue;
        // The parallel arrays share one index per term, so every one of them must grow by one
        // entry here.
        stretch_bends->atom1.push_back(static_cast<std::uint32_t>(a));
        stretch_bends->atom2.push_back(static_cast<std::uint32_t>(j));
        stretch_bends->atom3.push_back(static_cast<std::uint32_t>(c));
        stretch_bends->r0_ij.push_back(bond_aj->r0);
        stretch_bends->r0_kj.push_back(bond_jc->r0);
        stretch_bends->theta0.push_back(angle->theta0);
        stretch_bends->kba_ijk.push_back(constants->kba_ijk);
        stretch_bends->kba_kji.push_back(constants->kba_kji);
      }
    }
  }
  // With only the stretch-bend switched on, the angles were gathered as a by-product and are
  // discarded here. Errors met while finding them have still failed the build.
  if (mol.angle_term && angles->size() > 0) field.contributions.push_back(std::move(angles));
  if (mol.stretch_bend_term && stretch_bends->size() > 0) {
    field.contributions.push_back(std::move(stretch_bends));
  }
  return {};
}

// Looks for repeated atoms before it looks at the range, the reverse of the angle checks: {5, 1,
// 5, 9} with n = 4 is reported as degenerate, not as out of range.
std::expected<void, MmffSetupError> check_torsion_points(const std::array<std::uint64_t, 4>& atoms,
                                                         std::uint32_t n) {
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t q = p + 1; q < 4; ++q) {
      if (atoms[p] == atoms[q]) {
        return std::unexpected(setup_kernel(KernelError::TorsionDegeneratePoints{}));
      }
    }
  }
  static constexpr std::array<TorsionArgument, 4> kArguments{
      TorsionArgument::First, TorsionArgument::Second, TorsionArgument::Third, TorsionArgument::Fourth};
  for (std::size_t p = 0; p < 4; ++p) {
    if (atoms[p] >= n) {
      return std::unexpected(setup_kernel(
          KernelError::TorsionIndexOutOfRange{kArguments[p], static_cast<std::uint32_t>(atoms[p]), n}));
    }
  }
  return {};
}

// Handles centres with exactly three neighbours. Each yields three terms with the same constant,
// one for each neighbour in the fourth place.
std::expected<void, MmffSetupError> build_oop(const MmffTables& tables, const MmffMolProperties& mol,
                                              std::uint32_t n, ForceField& field) {
  auto terms = std::make_unique<MmffOopBendTerms>();
  const std::uint64_t atom_count = mol.topology.atoms.size();
  for (std::uint64_t j = 0; j < atom_count; ++j) {
    const auto row = model::adjacency_neighbors(mol.topology.adjacency, j);
    if (row.size() != 3) continue;
    const std::uint64_t u = row[0].neighbor.value;
    const std::uint64_t v = row[1].neighbor.value;
    const std::uint64_t w = row[2].neighbor.value;
    // The parameter lookup below indexes the atom records directly, so all four atoms must have
    // one first.
    for (std::uint64_t x : {j, u, v, w}) {
      if (x >= mol.atoms.size()) {
        return std::unexpected(setup_from(MmffPropertiesError::AtomIndexOutOfRange{x, mol.atoms.size()}));
      }
    }
    if (!mmff_bond_between(mol, j, u) || !mmff_bond_between(mol, j, v) || !mmff_bond_between(mol, j, w)) {
      continue;
    }
    TARVEX_MMFF_BUILD_TRY(koop, mmff_oop_params(tables, mol.atoms[u].atom_type, mol.atoms[v].atom_type,
                                                mol.atoms[w].atom_type, mol.atoms[j].atom_type));
    if (!koop) continue;
    // The order u, j, v, w is that of the first term added, so the position named in an error
    // matches that term. The other two terms only permute the same atoms and need no check of
    // their own.
    if (auto ok = check_torsion_points({u, j, v, w}, n); !ok) return ok;
    const auto add = [&](std::uint64_t p, std::uint64_t q, std::uint64_t r) {
      terms->atom1.push_back(static_cast<std::int32_t>(p));
      terms->atom2.push_back(static_cast<std::int32_t>(j));
      terms->atom3.push_back(static_cast<std::int32_t>(q));
      terms->atom4.push_back(static_cast<std::int32_t>(r));
      terms->koop.push_back(*koop);
    };
    // The centre always goes second; the fourth atom is w, then v, then u, so each neighbour
    // stands apart from the plane of the other three atoms once.
    add(u, v, w);
    add(u, w, v);
    add(v, w, u);
  }
  if (terms->size() > 0) field.contributions.push_back(std::move(terms));
  return {};
}

// Torsions turn about sp2 and sp3 centres: atoms with three or four
// orbitals as their bonds and lone pairs count them. A geometry tag
// (trigonal-bipyramidal, square-planar, octahedral) is not asked: it may
// have been read off rough coordinates, and a phosphate whose O-P-O angle
// opens past the tag's limit would lose every torsion through it, the
// energy jumping with the angle.
bool torsion_hybridization(const model::TopologyBlock& topology, const core::ValenceRows& valences,
                           std::uint64_t atom) {
  // A failed count does not fail the build: the hybridization stored on the atom decides instead.
  auto orbitals = core::count_hybrid_orbitals(topology, valences, model::AtomId(atom));
  if (!orbitals) {
    const model::Hybridization stored = topology.atoms[atom].body.hybridization;
    return stored == model::Hybridization::Sp2 || stored == model::Hybridization::Sp3;
  }
  return *orbitals == 3 || *orbitals == 4;
}

// Finds the central bonds b-c with a graph query, then combines every other neighbour a of b with
// every other neighbour d of c. Three further neighbours on each side give up to 9 torsions about
// one bond.
std::expected<void, MmffSetupError> build_torsions(const MmffTables& tables, const MmffMolProperties& mol,
                                                   std::uint32_t n, ForceField& field) {
  auto terms = std::make_unique<MmffTorsionTerms>();
  const model::TopologyBlock& topology = mol.topology;
  // The typing's rings serve when they cover this topology: the query reads
  // no ring membership, so only their shape has to fit.
  std::optional<core::RingInfo> fresh_rings;
  // Points either into `mol` or into `fresh_rings`, which is declared outside the branch so that
  // it outlives the query.
  const core::RingInfo* rings = nullptr;
  if (mol.ring_info && mol.ring_info->initialized &&
      mol.ring_info->atom_members.size() == topology.atoms.size() &&
      mol.ring_info->bond_members.size() == topology.bonds.size()) {
    rings = &*mol.ring_info;
  } else {
    auto found = core::new_sssr_ring_info(core::ring_graph_view(topology));
    if (!found) return std::unexpected(MmffSetupError::Rings{std::move(found.error())});
    fresh_rings = std::move(*found);
    rings = &*fresh_rings;
  }
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, true);
  if (!valences) return std::unexpected(MmffSetupError::Valence{std::move(valences.error())});
  auto matches = torsion_bond_matches(topology, *rings, *valences);
  if (!matches) return std::unexpected(MmffSetupError::TorsionBondQuery{std::move(matches.error())});
  for (const auto& [b, c] : *matches) {
    // The query matched this pair, so a missing bond means the matches and the topology disagree,
    // and the build fails. The outer bonds below are merely skipped when absent.
    const auto central = mmff_bond_between(mol, b, c);
    if (!central) {
      return std::unexpected(
          MmffSetupError::TorsionBondQuery{TorsionBondQueryError::MissingMatchedBond{b, c}});
    }
    if (!torsion_hybridization(topology, *valences, b) || !torsion_hybridization(topology, *valences, c)) {
      continue;
    }
    for (const AdjacencyEntry& ae : model::adjacency_neighbors(topology.adjacency, b)) {
      if (ae.bond.value == *central) continue;
      const std::uint64_t a = ae.neighbor.value;
      for (const AdjacencyEntry& de : model::adjacency_neighbors(topology.adjacency, c)) {
        // Skips the central bond, and the bond already used on the other side.
        if (de.bond.value == *central || de.bond.value == ae.bond.value) continue;
        const std::uint64_t d = de.neighbor.value;
        // In a three-membered ring both sides reach the same atom: about bond 0-1 of ring 0-1-2, a
        // and d are both 2. That is no torsion, and letting it through would fail the build as
        // degenerate.
        if (d == a) continue;
        if (!mmff_bond_between(mol, a, b) || !mmff_bond_between(mol, c, d)) continue;
        for (std::uint64_t x : {a, b, c, d}) {
          if (x >= mol.atoms.size()) {
            return std::unexpected(
                setup_from(MmffPropertiesError::AtomIndexOutOfRange{x, mol.atoms.size()}));
          }
        }
        TARVEX_MMFF_BUILD_TRY(v, mmff_torsion_params(tables, mol, a, b, c, d));
        // All three constants must vanish for the torsion to be dropped, which happens before its
        // points are checked.
        if (std::abs(v.v1) < 1e-10 && std::abs(v.v2) < 1e-10 && std::abs(v.v3) < 1e-10) continue;
        if (auto ok = check_torsion_points({a, b, c, d}, n); !ok) return ok;
        terms->atom1.push_back(static_cast<std::uint32_t>(a));
        terms->atom2.push_back(static_cast<std::uint32_t>(b));
        terms->atom3.push_back(static_cast<std::uint32_t>(c));
        terms->atom4.push_back(static_cast<std::uint32_t>(d));
        terms->v1.push_back(v.v1);
        terms->v2.push_back(v.v2);
        terms->v3.push_back(v.v3);
      }
    }
  }
  if (terms->size() > 0) field.contributions.push_back(std::move(terms));
  return {};
}

// Gathers van der Waals and electrostatic pairs into a single list, where `kinds` tells which
// parts a pair has. The usual case goes through the pair collector; the loop further down serves a
// topology whose counts do not match the points or the atom records.
std::expected<void, MmffSetupError> build_nonbonded(const MmffMolProperties& mol, std::uint32_t n,
                                                    double threshold, bool ignore_interfragment,
                                                    ForceField& field) {
  const model::TopologyBlock& topology = mol.topology;
  const std::uint64_t atom_count = topology.atoms.size();
  const MmffVdwTable* vdw = nullptr;
  // The table is loaded only when asked for, so a field with electrostatics alone cannot fail on
  // it. A null `vdw` means the part is off from here on.
  if (mol.vdw_term) {
    const auto& cell = mmff_vdw_table();
    if (!cell) {
      return std::unexpected(setup_from(MmffPropertiesError::Params{MmffParamsError::Vdw{cell.error()}}));
    }
    vdw = &*cell;
  }
  auto terms = std::make_unique<MmffNonbondedTerms>();
  terms->cutoff = threshold;
  // One point and one typed atom per atom of the topology: the pairs come
  // from the grid and follow the geometry from then on. Otherwise each pair
  // is visited in turn, so that the first one past the points or the atom
  // records is reported as ever, and the list stays as built.
  if (atom_count == n && mol.atoms.size() >= atom_count) {
    std::vector<double> xyz;
    xyz.reserve(3 * atom_count);
    for (std::uint64_t a = 0; a < atom_count; ++a) xyz.insert(xyz.end(), field.points[a], field.points[a] + 3);
    // The source has to be set before the collector runs, as it is read there, and the tracker
    // afterwards, since it records whether the list came out complete.
    terms->source = mmff_pair_source(mol, vdw, ignore_interfragment);
    const bool complete = mmff_collect_pairs(*terms->source, xyz, threshold, *terms);
    terms->tracker.built(xyz, 0.0, complete);
    // A list empty at these coordinates stays when pairs may come within
    // the threshold later.
    if (terms->size() > 0 || (!complete && terms->source->any_pair)) {
      field.contributions.push_back(std::move(terms));
    }
    return {};
  }
  // Stays empty unless fragments are to be kept apart, so it may be indexed only under that flag.
  std::vector<std::uint64_t> fragment;
  if (ignore_interfragment) {
    const core::FragmentIds ids = core::atom_fragment_ids(topology);
    fragment = ids.atom_fragment;
  }
  // Topological distance up to 3 from atom i, found by a breadth-first
  // search that stops at depth 3 (farther atoms are all "more than 1-4").
  std::vector<std::uint8_t> depth(atom_count, 255);
  // Lists the atoms whose `depth` was set, so that the next search resets just those instead of
  // the whole array.
  std::vector<std::uint64_t> reached;
  std::deque<std::uint64_t> queue;
  const auto point = [&](std::uint64_t a) { return field.points[a]; };
  for (std::uint64_t i = 0; i < atom_count; ++i) {
    for (std::uint64_t r : reached) depth[r] = 255;
    reached.clear();
    depth[i] = 0;
    reached.push_back(i);
    queue.assign(1, i);
    while (!queue.empty()) {
      const std::uint64_t x = queue.front();
      queue.pop_front();
      if (depth[x] == 3) continue;
      for (const AdjacencyEntry& e : model::adjacency_neighbors(topology.adjacency, x)) {
        const std::uint64_t y = e.neighbor.value;
        // The search is breadth-first, so the first depth an atom gets is its shortest distance
        // and must not be overwritten. This also keeps the search from returning to i.
        if (y >= atom_count || depth[y] != 255) continue;
        depth[y] = static_cast<std::uint8_t>(depth[x] + 1);
        reached.push_back(y);
        queue.push_back(y);
      }
    }
    for (std::uint64_t j = i + 1; j < atom_count; ++j) {
      if (ignore_interfragment && fragment[i] != fragment[j]) continue;
      // Atoms one or two bonds apart have no nonbonded term. In the chain 0-1-2-3-4, atom 0 skips
      // 1 and 2, takes 3 as a 1-4 pair and 4 as an ordinary one. In a four-membered ring the
      // shorter way round counts, so no pair there is 1-4.
      if (depth[j] == 1 || depth[j] == 2) continue;
      const bool is_1_4 = depth[j] == 3;
      // Must precede the reads of the coordinates below. Since i < j, the first position is named
      // only when both are past the points.
      if (i >= n || j >= n) {
        return std::unexpected(setup_kernel(KernelError::BondIndexOutOfRange{
            i >= n ? BondArgument::First : BondArgument::Second,
            static_cast<std::uint32_t>(i >= n ? i : j), n}));
      }
      const double* pi = point(i);
      const double* pj = point(j);
      const double dx = pi[0] - pj[0];
      const double dy = pi[1] - pj[1];
      const double dz = pi[2] - pj[2];
      const double distance = std::sqrt((dx * dx + dy * dy) + dz * dz);
      // A pair at exactly the threshold is kept.
      if (distance > threshold) continue;
      std::uint8_t kinds = 0;
      double r_star = 0.0;
      double epsilon = 0.0;
      double charge_term = 0.0;
      if (vdw != nullptr) {
        if (i >= mol.atoms.size() || j >= mol.atoms.size()) {
          return std::unexpected(setup_from(MmffPropertiesError::AtomIndexOutOfRange{
              std::max(i, j), mol.atoms.size()}));
        }
        const MmffVdw* a = vdw->find(mol.atoms[i].atom_type);
        const MmffVdw* b = vdw->find(mol.atoms[j].atom_type);
        // A type without a row leaves the pair without its van der Waals part; it may still carry
        // charges.
        if (a != nullptr && b != nullptr) {
          mmff_combine_vdw_rows(*a, *b, vdw->constants, r_star, epsilon);
          kinds |= kMmffVdwPart;
        }
      }
      // An atom without a record counts as uncharged rather than as an error. This matters only
      // with van der Waals off, as that part has already refused such an atom.
      const double qi = i < mol.atoms.size() ? mol.atoms[i].partial_charge : 0.0;
      const double qj = j < mol.atoms.size() ? mol.atoms[j].partial_charge : 0.0;
      if (mol.ele_term && std::abs(qi) >= 1e-10 && std::abs(qj) >= 1e-10) {
        // Charges 0.4 and -0.4 with a dielectric constant of 4 give -0.04.
        charge_term = qi * qj / mol.dielectric_constant;
        kinds |= kMmffElePart;
      }
      if (kinds == 0) continue;
      const bool ele = (kinds & kMmffElePart) != 0;
      terms->atom1.push_back(static_cast<std::uint32_t>(i));
      terms->atom2.push_back(static_cast<std::uint32_t>(j));
      terms->kinds.push_back(kinds);
      terms->r_star.push_back(r_star);
      terms->epsilon.push_back(epsilon);
      terms->charge_term.push_back(charge_term);
      // The 1-4 mark and the dielectric power belong to the electrostatic part, so a pair with van
      // der Waals alone stores 0 for both, even three bonds apart.
      terms->is_1_4.push_back(ele && is_1_4 ? 1 : 0);
      terms->dielectric_power.push_back(ele ? mol.dielectric_model : 0);
    }
  }
  if (terms->size() > 0) field.contributions.push_back(std::move(terms));
  return {};
}

#undef TARVEX_MMFF_BUILD_TRY

}  // namespace

// Runs the passes in a fixed order, which is also the order of the contributions. The field keeps
// the caller's coordinate pointers, so the coordinates must outlive it. The first error ends the
// build, and the partly filled field is dropped.
std::expected<ForceField, MmffSetupError> build_mmff_force_field(
    const MmffMolProperties& properties, std::vector<double*> points, double nonbonded_threshold,
    bool ignore_interfragment_interactions) {
  if (!properties.is_valid) return std::unexpected(MmffSetupError::InvalidProperties{});
  ForceField field;
  field.points = std::move(points);
  field.dimension = 3;
  if (auto done = force_field_initialize_in_place(field); !done) {
    return std::unexpected(setup_kernel(done.error()));
  }
  // Read only after the initialisation has succeeded; every range check of the passes relies on
  // it.
  const std::uint32_t n = field.num_points;
  auto tables = mmff_tables(properties.variant);
  if (!tables) return std::unexpected(setup_from(std::move(tables.error())));
  if (properties.bond_term) {
    if (auto done = build_bonds(*tables, properties, n, field); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // Either switch starts the shared pass, which itself decides which of the two blocks to keep.
  if (properties.angle_term || properties.stretch_bend_term) {
    if (auto done = build_angles_and_stretch_bends(*tables, properties, n, field); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (properties.oop_term) {
    if (auto done = build_oop(*tables, properties, n, field); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (properties.torsion_term) {
    if (auto done = build_torsions(*tables, properties, n, field); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (properties.vdw_term || properties.ele_term) {
    if (auto done = build_nonbonded(properties, n, nonbonded_threshold,
                                    ignore_interfragment_interactions, field);
        !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return field;
}

}  // namespace tarvex::forcefield
