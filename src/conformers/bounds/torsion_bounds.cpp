// The 1-4 stage: the end atoms of every path of three bonds, bounded by the
// torsion the path is held at (cis, trans, a given dihedral) or between the
// cis and trans distances when it is free.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_set>

#include "conformers/bounds/bounds_workspace.hpp"

namespace tarvex::conformers {

// Places j at the origin and k at d2 along one axis, with i and l on the same side of it, so the
// two heights subtract. With three bonds of 1.5 and both angles 120 degrees, along is 1.5 + 0.75 +
// 0.75 = 3.0 and across is 0, giving 3.0. Angles are in radians.
double cis_14_distance(double d1, double d2, double d3, double theta1, double theta2) {
  const double along = d2 - d1 * std::cos(theta1) - d3 * std::cos(theta2);
  const double across = d3 * std::sin(theta2) - d1 * std::sin(theta1);
  return std::sqrt(along * along + across * across);
}

// Same frame as the cis case, but i and l lie on opposite sides of the j-k axis, so their heights
// add. For bonds of 1.5 and angles of 120 degrees, across is 2.598 and the distance is about 3.97.
double trans_14_distance(double d1, double d2, double d3, double theta1, double theta2) {
  const double along = d2 - d1 * std::cos(theta1) - d3 * std::cos(theta2);
  const double across = d1 * std::sin(theta1) + d3 * std::sin(theta2);
  return std::sqrt(along * along + across * across);
}

// The general case: l's height above the j-k axis is split into a part in the plane of i and a
// part out of it. At phi 0 it reduces to the cis formula and at pi to the trans one; at pi / 2,
// bonds of 1.5 and angles of 120 degrees give about 3.52.
double dihedral_14_distance(double d1, double d2, double d3, double theta1, double theta2,
                            double phi) {
  const double along = d2 - d1 * std::cos(theta1) - d3 * std::cos(theta2);
  const double in_plane = d3 * std::sin(theta2) * std::cos(phi) - d1 * std::sin(theta1);
  const double out_of_plane = d3 * std::sin(theta2) * std::sin(phi);
  return std::sqrt(along * along + in_plane * in_plane + out_of_plane * out_of_plane);
}

namespace bounds_detail {

namespace {

using model::BondOrder;
using model::BondStereo;
using model::Hybridization;
using Configuration = TorsionConfiguration;

// A classifier's verdict on one path, which `collect` turns into a distance interval. `dihedral`
// is read only for the Dihedral configuration, which must also set `has_dihedral`; `offset` is
// added to both ends of a Cis or Trans interval only when `has_offset` is set.
struct TorsionClass {
  std::uint64_t has_dihedral = 0;
  double dihedral = 0.0;
  bool has_offset = false;
  double offset = 0.0;
  std::uint8_t forced = 0;
  Configuration configuration = Configuration::Free;
};

TorsionClass plain(Configuration configuration) { return TorsionClass{.configuration = configuration}; }
TorsionClass forced_as(Configuration configuration) {
  return TorsionClass{.forced = 1, .configuration = configuration};
}

// The predicates and classifiers of one path i-j-k-l over bonds b1, b2, b3.
class TorsionClassifier {
 public:
  TorsionClassifier(const BoundsMolecule& molecule) : molecule_(molecule), topology_(molecule.topology) {}

  std::uint8_t z(std::uint64_t atom) const { return topology_.atoms[atom].atomic_number; }
  std::uint64_t degree(std::uint64_t atom) const {
    return model::adjacency_neighbors(topology_.adjacency, atom).size();
  }
  BondOrder order(std::uint64_t bond) const { return topology_.bonds[bond].order; }
  bool sp2(std::uint64_t atom) const {
    return topology_.atoms[atom].body.hybridization == Hybridization::Sp2;
  }

  // Sums the explicit count on the atom row, the cached implicit count (unless the atom forbids
  // implicit hydrogens) and the neighbours that are hydrogen atoms in the graph. The cache is
  // indexed by the row's id and not by `atom`; an absent or negative entry is reported as an
  // uninitialised cache instead of being counted.
  std::expected<std::int64_t, BoundsError> total_hydrogen_count(std::uint64_t atom) const {
    const auto count = topology_.atoms.size();
    if (atom >= count) {
      return std::unexpected(BoundsError::Valence{
          model::AtomValenceError::AtomOutOfRange{model::AtomId(atom), count}});
    }
    const model::Atom& row = topology_.atoms[atom];
    std::int64_t total = row.body.explicit_hydrogens;
    if (!row.body.no_implicit) {
      const auto id = row.id.value;
      const auto& implicit = molecule_.valences.implicit_hydrogens;
      if (id >= implicit.size() || static_cast<std::int8_t>(implicit[id]) < 0) {
        return std::unexpected(BoundsError::Valence{
            model::AtomValenceError::ImplicitValenceCacheNotInitialized{row.id}});
      }
      total += implicit[id];
    }
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      if (z(entry.neighbor.value) == 1) ++total;
    }
    return total;
  }

  // The total must be exactly one, so `h` is the nitrogen's sole hydrogen. An NH2 nitrogen counts
  // two and is rejected, as either hydrogen could then take the trans place.
  std::expected<bool, BoundsError> is_amide_hydrogen(std::uint64_t h, std::uint64_t n) const {
    if (z(h) != 1 || z(n) != 7 || degree(n) != 3) return false;
    auto count = total_hydrogen_count(n);
    if (!count) return std::unexpected(std::move(count.error()));
    return *count == 1;
  }

  // Matches j-C=N or j-C=O read from j towards l, where j is an oxygen or a nitrogen with exactly
  // one hydrogen. The match is directional, so callers repeat it with the path reversed. The count
  // at j is taken before the element tests, so a valence error there is returned whatever element
  // j is.
  std::expected<bool, BoundsError> is_amide_ester_carbonyl_path(std::uint64_t b1, std::uint64_t b3,
                                                                std::uint64_t j, std::uint64_t k,
                                                                std::uint64_t l) const {
    auto count = total_hydrogen_count(j);
    if (!count) return std::unexpected(std::move(count.error()));
    return z(k) == 6 && (z(l) == 7 || z(l) == 8) && order(b3) == BondOrder::Double &&
           order(b1) == BondOrder::Single && (z(j) == 8 || (z(j) == 7 && *count == 1));
  }

  // Matches the path that leaves the carbonyl carbon k by its other single bond, as in C-N-C-C of
  // an amide. Directional as well, so callers also try the reversed path.
  std::expected<bool, BoundsError> is_amide_ester_side_path(std::uint64_t b1, std::uint64_t b3,
                                                            std::uint64_t j, std::uint64_t k) const {
    bool donor = z(j) == 8;
    if (z(j) == 7) {
      auto count = total_hydrogen_count(j);
      if (!count) return std::unexpected(std::move(count.error()));
      donor = *count == 1;
    }
    if (!donor || order(b1) != BondOrder::Single || z(k) != 6 || order(b3) != BondOrder::Single ||
        degree(k) <= 2) {
      return false;
    }
    // Since b1 and b3 are both single here, a double-bonded N or O found at k is neither j nor l
    // but a third substituent, which is what makes j-k an amide or ester bond.
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, k)) {
      const auto zn = z(entry.neighbor.value);
      if ((zn == 7 || zn == 8) && order(entry.bond.value) == BondOrder::Double) return true;
    }
    return false;
  }

  // Looser than the carbonyl test above: i must not be hydrogen, but j's hydrogens are not
  // counted, so a fully substituted nitrogen matches too and no valence error can arise.
  bool is_substituted_amide_ester(std::uint64_t b1, std::uint64_t b3, std::uint64_t i,
                                  std::uint64_t j, std::uint64_t k, std::uint64_t l) const {
    return z(i) != 1 && z(k) == 6 && (z(l) == 7 || z(l) == 8) && order(b3) == BondOrder::Double &&
           order(b1) == BondOrder::Single && (z(j) == 7 || z(j) == 8);
  }

  // Looks at the one neighbour of j and the one of k that lie off the path. The one at j must be a
  // hydrogen or a singly bonded carbon, and the one at k a doubly bonded oxygen; degree 3 at both
  // atoms leaves a single such neighbour on each side.
  bool is_macrocycle_amide(std::uint64_t i, std::uint64_t j, std::uint64_t k,
                           std::uint64_t l) const {
    if (z(k) != 6 || (z(j) != 7 && z(j) != 8) || degree(j) != 3 || degree(k) != 3) return false;
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, j)) {
      const auto atom = entry.neighbor.value;
      if (atom == i || atom == k) continue;
      if (!(z(atom) == 1 || (z(atom) == 6 && order(entry.bond.value) == BondOrder::Single))) {
        return false;
      }
      break;
    }
    for (const auto& entry : model::adjacency_neighbors(topology_.adjacency, k)) {
      const auto atom = entry.neighbor.value;
      if (atom == j || atom == l) continue;
      return z(atom) == 8 && order(entry.bond.value) == BondOrder::Double;
    }
    return true;
  }

  bool disulfide(std::uint64_t j, std::uint64_t k) const {
    return z(j) == 16 && z(k) == 16 && degree(j) == 2 && degree(k) == 2;
  }

  // The central bond's stereo as the ring classifiers read it: Cis, Trans
  // or none, turned around when its reference atoms sit on opposite ends
  // of the path.
  std::optional<Configuration> ring_stereo(std::uint64_t b2, std::uint64_t i,
                                           std::uint64_t l) const {
    const model::Bond& bond = topology_.bonds[b2];
    BondStereo stereo = bond.stereo;
    const bool labelled = stereo == BondStereo::Z || stereo == BondStereo::E ||
                          stereo == BondStereo::Cis || stereo == BondStereo::Trans;
    // If the references are i and x, with x the other substituent on k, Z puts i and x on one side
    // and hence l on the other, so the label turns to E. When both ends match their reference, or
    // neither does, the label stands.
    if (labelled && bond.stereo_atoms.size() == 2 &&
        ((bond.stereo_atoms[0].value == i) != (bond.stereo_atoms[1].value == l))) {
      stereo = stereo == BondStereo::Z     ? BondStereo::E
               : stereo == BondStereo::E   ? BondStereo::Z
               : stereo == BondStereo::Cis ? BondStereo::Trans
                                           : BondStereo::Cis;
    }
    if (stereo == BondStereo::Z || stereo == BondStereo::Cis) return Configuration::Cis;
    if (stereo == BondStereo::E || stereo == BondStereo::Trans) return Configuration::Trans;
    return std::nullopt;
  }

  TorsionClass from_stereo_or_free(std::uint64_t b2, std::uint64_t i, std::uint64_t j,
                                   std::uint64_t k, std::uint64_t l) const {
    if (auto stereo = ring_stereo(b2, i, l)) return plain(*stereo);
    return plain(sp2(j) && sp2(k) ? Configuration::FreeConjugated : Configuration::Free);
  }

  // Two sp2 central atoms in a ring below nine members default to cis, as in benzene, and only a
  // trans label on the central bond overrides that. `collect` passes size 0 for fused and
  // exocyclic paths, which therefore takes this branch too.
  TorsionClass ring_torsion(std::uint64_t size, std::uint64_t b2, std::uint64_t i,
                            std::uint64_t j, std::uint64_t k, std::uint64_t l) const {
    if (size < 9 && sp2(j) && sp2(k)) {
      return plain(ring_stereo(b2, i, l) == Configuration::Trans ? Configuration::Trans
                                                                 : Configuration::Cis);
    }
    return from_stereo_or_free(b2, i, j, k, l);
  }

  // The mirror image of `ring_torsion`: here one end leaves the ring, so the planar default is
  // trans. A substituent on benzene lies trans to the ring atom two bonds from its attachment
  // point, and only a cis label changes this.
  TorsionClass ring_pair_torsion(bool small_ring, std::uint64_t b2, std::uint64_t i,
                                 std::uint64_t j, std::uint64_t k, std::uint64_t l) const {
    if (small_ring && sp2(j) && sp2(k)) {
      return plain(ring_stereo(b2, i, l) == Configuration::Cis ? Configuration::Cis
                                                               : Configuration::Trans);
    }
    return from_stereo_or_free(b2, i, j, k, l);
  }

  // The amide or ester test runs in both directions and comes before the stereo label, so a
  // matching path stays free whatever label its central bond carries.
  TorsionClass macrocycle_chain_torsion(std::uint64_t b1, std::uint64_t b2, std::uint64_t b3,
                                        std::uint64_t i, std::uint64_t j, std::uint64_t k,
                                        std::uint64_t l) const {
    if (is_substituted_amide_ester(b1, b3, i, j, k, l) ||
        is_substituted_amide_ester(b3, b1, l, k, j, i)) {
      return plain(Configuration::FreeConjugated);
    }
    return from_stereo_or_free(b2, i, j, k, l);
  }

  // Decides by the order of the central bond. A single bond is tried as a disulfide first, then as
  // an amide or ester; a double bond goes by its neighbours and its label; every other order is
  // left free. Errors from the hydrogen counts are passed up unchanged.
  std::expected<TorsionClass, BoundsError> chain_torsion(bool force_trans_amides, std::uint64_t b1,
                                                         std::uint64_t b2, std::uint64_t b3,
                                                         std::uint64_t i, std::uint64_t j,
                                                         std::uint64_t k, std::uint64_t l) const {
    const BondOrder central = order(b2);
    if (central == BondOrder::Single) {
      if (disulfide(j, k)) {
        return TorsionClass{.has_dihedral = 1, .dihedral = std::numbers::pi / 2.0,
                            .configuration = Configuration::Dihedral};
      }
      auto carbonyl = is_amide_ester_carbonyl_path(b1, b3, j, k, l);
      if (!carbonyl) return std::unexpected(std::move(carbonyl.error()));
      // The reversed path is tried only when the forward one fails, and the side path only when
      // neither direction is a carbonyl path, so `carbonyl` and `side` are never both true.
      if (!*carbonyl) {
        carbonyl = is_amide_ester_carbonyl_path(b3, b1, k, j, i);
        if (!carbonyl) return std::unexpected(std::move(carbonyl.error()));
      }
      bool side = false;
      if (!*carbonyl) {
        auto found = is_amide_ester_side_path(b1, b3, j, k);
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) {
          found = is_amide_ester_side_path(b3, b1, k, j);
          if (!found) return std::unexpected(std::move(found.error()));
        }
        side = *found;
      }
      if (!*carbonyl && !side) return plain(Configuration::Free);
      // An unforced amide or ester still spans the whole cis to trans range: `collect` bounds
      // FreeConjugated exactly as Free, and only the recorded configuration differs.
      if (!force_trans_amides) return plain(Configuration::FreeConjugated);
      auto hydrogen = amide_hydrogen_at_either_end(i, j, k, l);
      if (!hydrogen) return std::unexpected(std::move(hydrogen.error()));
      // The N-H sits trans to the carbonyl oxygen in a trans amide.
      if (*carbonyl) return forced_as(*hydrogen ? Configuration::Trans : Configuration::Cis);
      // The other substituent of the carbonyl carbon lies opposite the oxygen, so both answers are
      // swapped here: H-N-C-C is cis and C-N-C-C is trans.
      return forced_as(*hydrogen ? Configuration::Cis : Configuration::Trans);
    }
    if (central == BondOrder::Double) {
      // With a second double bond next to the central one, the path is taken as cis before any
      // stereo label is looked at.
      if (order(b1) == BondOrder::Double || order(b3) == BondOrder::Double) {
        return plain(Configuration::Cis);
      }
      const model::Bond& bond = topology_.bonds[b2];
      const BondStereo stereo = bond.stereo;
      // This relies on the order of the `BondStereo` values: those above Any count as labels, and
      // only those up to Trans are turned around by their reference atoms. A label other than Z or
      // Cis is read as trans before any turning.
      if (stereo > BondStereo::Any) {
        const bool cis_label = stereo == BondStereo::Z || stereo == BondStereo::Cis;
        const bool flipped = stereo <= BondStereo::Trans && bond.stereo_atoms.size() == 2 &&
                             ((bond.stereo_atoms[0].value == i) != (bond.stereo_atoms[1].value == l));
        if (flipped) {
          return plain(cis_label ? Configuration::Trans : Configuration::Cis);
        }
        return plain(cis_label ? Configuration::Cis : Configuration::Trans);
      }
      return plain(sp2(j) && sp2(k) ? Configuration::FreeConjugated : Configuration::Free);
    }
    return plain(Configuration::Free);
  }

  // Classifies a path lying wholly within a large ring. Amides are forced here whatever
  // `force_trans_amides` says, as that flag is not passed in.
  std::expected<TorsionClass, BoundsError> macrocycle_ring_torsion(
      std::uint64_t b1, std::uint64_t b2, std::uint64_t b3, std::uint64_t i, std::uint64_t j,
      std::uint64_t k, std::uint64_t l) const {
    const BondOrder central = order(b2);
    if (central == BondOrder::Single) {
      if (disulfide(j, k)) {
        return TorsionClass{.has_dihedral = 1, .dihedral = std::numbers::pi / 2.0,
                            .configuration = Configuration::Dihedral};
      }
      // The 0.1 offset shifts both ends of the trans interval outwards without changing its width,
      // so a computed 3.75 to 3.85 becomes 3.85 to 3.95.
      if (is_macrocycle_amide(i, j, k, l) || is_macrocycle_amide(l, k, j, i)) {
        return TorsionClass{.has_offset = true, .offset = 0.1, .forced = 1,
                            .configuration = Configuration::Trans};
      }
      auto side = is_amide_ester_side_path(b1, b3, j, k);
      if (!side) return std::unexpected(std::move(side.error()));
      if (!*side) {
        side = is_amide_ester_side_path(b3, b1, k, j);
        if (!side) return std::unexpected(std::move(side.error()));
      }
      if (!*side) return plain(Configuration::Free);
      auto hydrogen = is_amide_hydrogen(i, j);
      if (!hydrogen) return std::unexpected(std::move(hydrogen.error()));
      return forced_as(*hydrogen ? Configuration::Cis : Configuration::Trans);
    }
    // The flag is read only in the single-bond branch of `chain_torsion`, so the value passed for
    // a double bond has no effect.
    if (central == BondOrder::Double) return chain_torsion(false, b1, b2, b3, i, j, k, l);
    return plain(Configuration::Free);
  }

 private:
  std::expected<bool, BoundsError> amide_hydrogen_at_either_end(std::uint64_t i, std::uint64_t j,
                                                                std::uint64_t k,
                                                                std::uint64_t l) const {
    auto first = is_amide_hydrogen(i, j);
    if (!first) return first;
    if (*first) return true;
    return is_amide_hydrogen(l, k);
  }

  // Both members are references, so the molecule and its topology block must outlive the
  // classifier.
  const BoundsMolecule& molecule_;
  const model::TopologyBlock& topology_;
};

// The state shared by the two passes. `ring_pass` fills the pair, triple and macrocycle sets and
// `chain_pass` reads them to pick a path's kind; both send paths through `collect`.
// `set_14_bounds` initialises this aggregate by position, so reordering the fields means changing
// that list too.
struct TorsionStage {
  const BoundsMolecule& molecule;
  DistanceBoundsMatrix& matrix;
  BoundsWorkspace& work;
  TorsionClassifier classifier;
  bool force_trans_amides = true;
  std::vector<bool> ring_pairs;        // min * m + max
  std::vector<bool> small_ring_pairs;  // min * m + max
  std::unordered_set<std::uint64_t> ring_triples;
  std::unordered_set<std::uint64_t> macrocycle_bonds;

  // Ordering the two bonds first makes the key the same from either side. With m = 10, bonds 7 and
  // 3 both ways give 37. The key is below m * m, the size of the two bit vectors.
  std::uint64_t bond_key(std::uint64_t a, std::uint64_t b) const {
    return std::min(a, b) * work.m + std::max(a, b);
  }

  bool bond_in_ring(std::uint64_t bond) const {
    const auto& rows = molecule.rings.bond_members;
    return bond < rows.size() && !rows[bond].empty();
  }

  bool neighbour_of(std::uint64_t atom, std::uint64_t other) const {
    for (const auto& entry : model::adjacency_neighbors(molecule.topology.adjacency, atom)) {
      if (entry.neighbor.value == other) return true;
    }
    return false;
  }

  // Handles one path from its three bonds: finds the atoms, skips pairs settled by nearer stages,
  // classifies the torsion and queues an interval. The matrix is only read here, so the 1-2 bounds
  // and the bond angles must already be in place.
  std::expected<void, BoundsError> collect(std::uint64_t b1, std::uint64_t b2, std::uint64_t b3,
                                           TorsionPathKind kind, std::uint64_t ring_size,
                                           bool small_ring) {
    auto j = shared_atom(work, b1, b2);
    if (!j) return std::unexpected(std::move(j.error()));
    auto k = shared_atom(work, b2, b3);
    if (!k) return std::unexpected(std::move(k.error()));
    const auto& bonds = molecule.topology.bonds;
    const std::uint64_t i = other_end(bonds[b1], *j);
    const std::uint64_t l = other_end(bonds[b3], *k);
    const std::uint64_t pair = work.pair(i, l);
    // A pair already bounded over one or two bonds, or closer than three bonds in the graph, keeps
    // its tighter bounds. Such a path is not recorded in `work.paths` either.
    if (work.visited12[pair] != 0 || work.visited13[pair] != 0 || work.distance(i, l) < 2.9) {
      return {};
    }
    for (const std::uint64_t atom : {i, *j, *k, l}) {
      if (atom >= matrix.n) {
        return std::unexpected(BoundsError::Storage{
            BoundsStorageError::IndexOutOfBounds{atom, matrix.n, errors::BoundsAxis::Row}});
      }
    }
    const double l_ij = matrix.lower(i, *j), u_ij = matrix.upper(i, *j);
    const double l_jk = matrix.lower(*j, *k), u_jk = matrix.upper(*j, *k);
    const double l_kl = matrix.lower(*k, l), u_kl = matrix.upper(*k, l);
    const double theta1 = work.angle(b1, b2);
    const double theta2 = work.angle(b2, b3);
    for (const auto& [first, second, angle] :
         {std::tuple{b1, b2, theta1}, std::tuple{b2, b3, theta2}}) {
      // Written as a negated comparison so that a NaN angle fails along with zero and negative
      // ones.
      if (!(angle > 0.0)) {
        return std::unexpected(BoundsError::Detail{
            "collect_14_bounds: missing or invalid bond angle for bond pair (" +
            std::to_string(first) + ", " + std::to_string(second) + "): " + std::to_string(angle)});
      }
    }
    // For paths touching a ring, an end atom bonded to the far central atom closes a
    // three-membered ring, and the path is dropped without a record.
    if (kind != TorsionPathKind::Chain && (neighbour_of(i, *k) || neighbour_of(l, *j))) return {};
    const AngleRange a1 = angle_range(theta1, angle_tolerance(molecule, i, *j, *k));
    const AngleRange a2 = angle_range(theta2, angle_tolerance(molecule, *j, *k, l));

    std::expected<TorsionClass, BoundsError> found = TorsionClass{};
    switch (kind) {
      case TorsionPathKind::Ring: found = classifier.ring_torsion(ring_size, b2, i, *j, *k, l); break;
      case TorsionPathKind::RingFused:
      case TorsionPathKind::RingExocyclic: found = classifier.ring_torsion(0, b2, i, *j, *k, l); break;
      case TorsionPathKind::RingPair:
        found = classifier.ring_pair_torsion(small_ring, b2, i, *j, *k, l);
        break;
      case TorsionPathKind::MacrocycleChain:
        found = classifier.macrocycle_chain_torsion(b1, b2, b3, i, *j, *k, l);
        break;
      case TorsionPathKind::Macrocycle:
        found = classifier.macrocycle_ring_torsion(b1, b2, b3, i, *j, *k, l);
        break;
      case TorsionPathKind::Chain:
        found = classifier.chain_torsion(force_trans_amides, b1, b2, b3, i, *j, *k, l);
        break;
    }
    if (!found) return std::unexpected(std::move(found.error()));
    const TorsionClass& torsion = *found;

    double lower = 0.0;
    double upper = 0.0;
    switch (torsion.configuration) {
      case TorsionConfiguration::Cis:
      case TorsionConfiguration::Trans: {
        const auto distance = torsion.configuration == TorsionConfiguration::Cis ? cis_14_distance
                                                                                 : trans_14_distance;
        // The short end combines the lower bond lengths with the low angles and the long end the
        // upper lengths with the high angles, so the bond and angle tolerances both widen the
        // interval.
        lower = distance(l_ij, l_jk, l_kl, a1.low, a2.low);
        upper = distance(u_ij, u_jk, u_kl, a1.high, a2.high);
        if (torsion.has_offset) {
          lower += torsion.offset;
          upper += torsion.offset;
        }
        const std::uint64_t key = work.triple(b1, b2, b3);
        (torsion.configuration == TorsionConfiguration::Cis ? work.cis_triples : work.trans_triples)
            .insert(key);
        break;
      }
      case TorsionConfiguration::Free:
      case TorsionConfiguration::FreeConjugated: {
        // A free torsion can lie anywhere between its extremes, so cis with the short values gives
        // one end and trans with the long values the other. Bonds of 1.5 and angles of 120 degrees
        // give 3.0 to about 3.97 before tolerances. Taking min and max keeps the ends in order.
        const double a = cis_14_distance(l_ij, l_jk, l_kl, a1.low, a2.low);
        const double b = trans_14_distance(u_ij, u_jk, u_kl, a1.high, a2.high);
        lower = std::min(a, b);
        upper = std::max(a, b);
        // A range of 3.000 to 3.004 becomes 2.940 to 3.064. Its width is then at least 0.12 less
        // rounding, so the same test after the switch does not widen it again.
        if (upper - lower < 0.01) {
          lower -= 0.06;
          upper += 0.06;
        }
        break;
      }
      case TorsionConfiguration::Dihedral:
        if (torsion.has_dihedral == 0) {
          return std::unexpected(BoundsError::Precondition{"Missing value for custom torsion type"});
        }
        lower = dihedral_14_distance(l_ij, l_jk, l_kl, a1.low, a2.low, torsion.dihedral);
        upper = dihedral_14_distance(u_ij, u_jk, u_kl, a1.high, a2.high, torsion.dihedral);
        break;
    }
    // Catches narrow cis, trans and dihedral intervals, and also slightly inverted ones: 2.95 to
    // 2.94 becomes 2.89 to 3.00.
    if (upper - lower < 0.01) {
      lower -= 0.06;
      upper += 0.06;
    }
    work.paths.push_back(TorsionPath{torsion.has_dihedral, torsion.dihedral, b1, b2, b3, i, *j, *k,
                                     l, kind == TorsionPathKind::Ring ? ring_size : 0,
                                     torsion.forced, torsion.configuration, kind});
    // The interval is queued and not written to the matrix, because several paths can join one
    // pair: opposite atoms of a six-membered ring are linked both ways round. `set_14_bounds`
    // merges them afterwards.
    work.visited14[pair] = 1;
    work.pair_bounds.push_back(KeyedPairBound{pair, PairBound{lower, upper, i, l}});
    return {};
  }

  std::expected<void, BoundsError> ring_pass(bool use_macrocycle14config) {
    const auto& rings = molecule.rings.bond_rings;
    std::vector<std::size_t> order(rings.size());
    for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
    // Larger rings come first so that the smallest ring holding a bond pair writes its
    // `small_ring_pairs` bit last. In ascending order, a twelve-membered ring could reset to false
    // a pair it shares with a six-membered one. The stable sort keeps rings of equal size in their
    // given order, which fixes the order of the paths.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rings[a].size() > rings[b].size(); });
    const auto& bonds = molecule.topology.bonds;
    for (const std::size_t r : order) {
      const auto ring = rings[r];
      const std::uint64_t size = ring.size();
      if (size < 3) continue;
      const bool macro = size >= 9 && use_macrocycle14config;
      // Slides a window of three consecutive ring bonds around the ring, wrapping at both ends, so
      // each bond is the central one once.
      for (std::uint64_t p = 0; p < size; ++p) {
        const std::uint64_t prev = ring[p == 0 ? size - 1 : p - 1];
        const std::uint64_t cur = ring[p];
        const std::uint64_t next = ring[p + 1 == size ? 0 : p + 1];
        ring_pairs[bond_key(prev, cur)] = true;
        ring_triples.insert(work.triple(prev, cur, next));
        // Below six members the end atoms are at most two bonds apart (in a three-membered ring
        // they are the same atom), so there is no 1-4 distance to set. The path is still recorded
        // for the stage that extends torsions.
        if (size < 6) {
          auto j = shared_atom(work, prev, cur);
          if (!j) return std::unexpected(std::move(j.error()));
          auto k = shared_atom(work, cur, next);
          if (!k) return std::unexpected(std::move(k.error()));
          const std::uint64_t i = other_end(bonds[prev], *j);
          const std::uint64_t l = other_end(bonds[next], *k);
          auto configuration = TorsionConfiguration::Free;
          if (classifier.sp2(*j) && classifier.sp2(*k)) {
            configuration = TorsionConfiguration::Cis;
            work.cis_triples.insert(work.triple(prev, cur, next));
          }
          work.paths.push_back(TorsionPath{0, 0.0, prev, cur, next, i, *j, *k, l, size, 0,
                                           configuration, TorsionPathKind::Ring});
          small_ring_pairs[bond_key(prev, cur)] = true;
        } else if (macro) {
          if (auto done = collect(prev, cur, next, TorsionPathKind::Macrocycle, 0, false); !done) {
            return done;
          }
          // Remembers the central bond so that `chain_pass` can treat paths leaving the ring
          // across it as MacrocycleChain.
          macrocycle_bonds.insert(cur);
        } else {
          if (auto done = collect(prev, cur, next, TorsionPathKind::Ring, size, false); !done) {
            return done;
          }
          small_ring_pairs[bond_key(prev, cur)] = size < 9;
        }
      }
    }
    return {};
  }

  // Visits the paths not lying along a ring by pairing each bond at one end of b2 with each bond
  // at the other. It must follow `ring_pass`, whose sets decide both what is skipped and which
  // kind a path gets.
  std::expected<void, BoundsError> chain_pass(bool use_macrocycle14config) {
    const auto& topology = molecule.topology;
    for (std::uint64_t b2 = 0; b2 < work.m; ++b2) {
      const model::Bond& central = topology.bonds[b2];
      for (const auto& at_u : model::adjacency_neighbors(topology.adjacency, central.begin)) {
        const std::uint64_t b1 = at_u.bond.value;
        if (b1 == b2) continue;
        for (const auto& at_v : model::adjacency_neighbors(topology.adjacency, central.end)) {
          const std::uint64_t b3 = at_v.bond.value;
          // Ring triples were handled in ring order, but here b2's own begin and end set the
          // direction, so the lookup needs `work.triple` to give one key for both directions of a
          // path.
          if (b3 == b2 || ring_triples.contains(work.triple(b1, b2, b3))) continue;
          TorsionPathKind kind = TorsionPathKind::Chain;
          bool small_ring = false;
          // Neither adjacent pair of bonds runs along a common ring. If b2 is a ring bond and b1
          // and b3 are not, as for two substituents on neighbouring benzene atoms, the path is
          // RingExocyclic and, between sp2 atoms, defaults to cis.
          if (!ring_pairs[bond_key(b1, b2)] && !ring_pairs[bond_key(b2, b3)]) {
            if (bond_in_ring(b1) && bond_in_ring(b2)) {
              kind = TorsionPathKind::RingFused;
            } else if (!bond_in_ring(b2)) {
              kind = TorsionPathKind::Chain;
            } else if (bond_in_ring(b3)) {
              kind = TorsionPathKind::RingFused;
            } else {
              kind = TorsionPathKind::RingExocyclic;
            }
          } else if (use_macrocycle14config && macrocycle_bonds.contains(b2)) {
            kind = TorsionPathKind::MacrocycleChain;
          } else {
            kind = TorsionPathKind::RingPair;
            // One pair along a ring of fewer than nine members is enough to give the path the
            // planar trans default of `ring_pair_torsion`.
            small_ring = small_ring_pairs[bond_key(b1, b2)] || small_ring_pairs[bond_key(b2, b3)];
          }
          if (auto done = collect(b1, b2, b3, kind, 0, small_ring); !done) return done;
        }
      }
    }
    return {};
  }
};

}  // namespace

std::expected<PairBound, BoundsError> merge_bounds(std::vector<PairBound> entries) {
  if (entries.empty()) {
    return std::unexpected(BoundsError::Precondition{"Cannot merge empty list of bounds"});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PairBound& a, const PairBound& b) { return a.lower < b.lower; });
  if (entries.size() == 1) return entries.front();
  const PairBound& e0 = entries[0];
  const PairBound& e1 = entries[1];
  bool gap = e0.upper < e1.lower;
  double cur_upper = gap ? e1.upper : std::min(e0.upper, e1.upper);
  double max_upper = std::max(e0.upper, e1.upper);
  double start = e0.lower;
  double prev_lower = e1.lower;
  for (std::size_t at = 2; at < entries.size(); ++at) {
    const double lo = entries[at].lower;
    const double hi = entries[at].upper;
    // While the next interval starts inside the running intersection, it only trims the upper end.
    // `prev_lower` is the largest lower so far thanks to the sort, so without a gap it is the
    // intersection's lower end.
    if (cur_upper >= lo) {
      cur_upper = std::min(cur_upper, hi);
    } else {
      // The first gap freezes the lower end at that of the intersection before it. After 3.0-3.6
      // and 3.2-3.9, a third interval 4.0-4.2 gives 3.2-4.2. A third of 3.8-4.2 still overlaps the
      // furthest upper seen, 3.9, and so ends there, giving 3.2-3.9.
      if (!gap) start = prev_lower;
      gap = true;
      cur_upper = lo <= max_upper && max_upper <= hi ? max_upper : hi;
    }
    max_upper = std::max(max_upper, hi);
    prev_lower = lo;
  }
  return PairBound{gap ? start : prev_lower, cur_upper, e0.i, e0.l};
}

std::expected<void, BoundsError> set_14_bounds(const BoundsMolecule& molecule,
                                               DistanceBoundsMatrix& matrix, BoundsWorkspace& work,
                                               bool use_macrocycle14config,
                                               bool force_trans_amides) {
  if (work.distances.values.size() != work.n * work.n) {
    return std::unexpected(BoundsError::Precondition{"Wrong size topological distance matrix"});
  }
  if (work.m >= kMaxBoundsBonds) {
    return std::unexpected(
        BoundsError::Precondition{"Too many bonds in the molecule, cannot compute 1-4 bounds"});
  }
  TorsionStage stage{molecule, matrix, work, TorsionClassifier(molecule), force_trans_amides, {}, {},
                     {}, {}};
  try {
    // One bit per ordered pair of bonds, so memory grows with the square of the bond count: 1000
    // bonds need a million bits in each vector. A failed allocation is returned as an error and
    // not thrown.
    stage.ring_pairs.assign(work.m * work.m, false);
    stage.small_ring_pairs.assign(work.m * work.m, false);
  } catch (const std::bad_alloc&) {
    return std::unexpected(BoundsError::Precondition{"Cannot allocate bounds bitset"});
  }
  if (auto done = stage.ring_pass(use_macrocycle14config); !done) return done;
  if (auto done = stage.chain_pass(use_macrocycle14config); !done) return done;

  // Each pair's entries in insertion order, pairs by key.
  std::stable_sort(work.pair_bounds.begin(), work.pair_bounds.end(),
                   [](const KeyedPairBound& a, const KeyedPairBound& b) { return a.key < b.key; });
  std::vector<PairBound> entries;
  for (std::size_t at = 0; at < work.pair_bounds.size();) {
    entries.clear();
    const std::uint64_t key = work.pair_bounds[at].key;
    for (; at < work.pair_bounds.size() && work.pair_bounds[at].key == key; ++at) {
      entries.push_back(work.pair_bounds[at].bound);
    }
    // Merging has to come before the matrix update. `check_and_set_bounds` keeps the widest
    // interval, so feeding it 3.0-3.6 and 3.2-3.9 one at a time would leave 3.0-3.9 in place of
    // their overlap, 3.2-3.6.
    auto merged = merge_bounds(entries);
    if (!merged) return std::unexpected(std::move(merged.error()));
    if (auto set = check_and_set_bounds(matrix, merged->i, merged->l, merged->lower, merged->upper);
        !set) {
      return set;
    }
  }
  return {};
}

}  // namespace bounds_detail

}  // namespace tarvex::conformers
