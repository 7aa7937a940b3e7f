/*
 * Works out which bonds are atropisomer axes, and of which handedness, from wedge marks and
 * coordinates. Perception leaves the topology alone and returns a plan of stereo assignments, skip
 * reasons and newly computed atom and bond typing. It picks candidate bonds, uses a degree test to
 * see whether typing is worth its cost, then evaluates single bonds between sp2 atoms. An
 * evaluation gathers the other bonds at both ends, sets up a frame across the axis, projects a
 * neighbour of each end into it and reads the sign of a cross product. Geometry that cannot decide
 * gives a skip, while bad input gives an error that ends the run.
 */
#include "core/stereo/atropisomer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {

namespace {

using errors::AtropisomerError;
using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using Vec3 = std::array<double, 3>;

// kTolerance says when a length or product is too small to decide anything, which mostly leads to
// a skip. The much smaller kNormFloor guards divisions by a length and leads to an error.
constexpr double kTolerance = 1e-7;
constexpr double kNormFloor = 1e-16;

bool is_atrop(BondStereo stereo) {
  return stereo == BondStereo::AtropCw || stereo == BondStereo::AtropCcw;
}

bool is_wedge_or_dash(BondDirection direction) {
  return direction == BondDirection::BeginWedge || direction == BondDirection::BeginDash;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

AtropisomerError normalization_failure(std::uint64_t begin, std::uint64_t end) {
  return AtropisomerError::Normalization{
      errors::StereoGeometryError::ZeroLengthVector{model::AtomId(begin), model::AtomId(end)}};
}

// Puts 2D points in the z = 0 plane so that both kinds share the vector code. Must not be called
// with kind None, which would fall through to the 3D conformer.
Vec3 position(const AtropisomerCoordinates& coordinates, std::uint64_t atom) {
  if (coordinates.kind == AtropisomerCoordinateKind::TwoD) {
    const auto& row = coordinates.conformer_2d->coordinates[atom];
    return {row[0], row[1], 0.0};
  }
  return coordinates.conformer_3d->coordinates[atom];
}

// The wedge code of one end: 1 when its first bond is a wedge or its second
// a hash, 2 for the mirror image, 0 when no wedge decides; nothing when both
// bonds carry the same kind of mark.
std::optional<int> end_wedge_code(const model::TopologyBlock& topology, const AtropisomerEnd& end) {
  // A missing bond and a direction other than wedge or dash both read as None, so an end with one
  // bond is coded from that bond alone.
  const auto mark = [&](std::size_t k) {
    if (k >= end.bonds.size()) return BondDirection::None;
    const BondDirection direction = topology.bonds[end.bonds[k]].direction;
    return is_wedge_or_dash(direction) ? direction : BondDirection::None;
  };
  const BondDirection w1 = mark(0);
  const BondDirection w2 = mark(1);
  // Once equal marks are out, the two tests below cannot both hold. A wedge on the first bond
  // alone gives 1; the same wedge on the second bond alone gives 2. The code therefore depends on
  // the order of the bonds that atropisomer_bond_ends sets.
  if (w1 != BondDirection::None && w1 == w2) return std::nullopt;
  if (w1 == BondDirection::BeginWedge || w2 == BondDirection::BeginDash) return 1;
  if (w1 == BondDirection::BeginDash || w2 == BondDirection::BeginWedge) return 2;
  return 0;
}

// An atom that is not the bond's begin is taken to be its end, so the caller must pass one of the
// two. atropisomer_bond_ends has checked this for the bonds it lists.
std::uint64_t far_atom(const model::Bond& bond, std::uint64_t atom) {
  return bond.begin.value == atom ? bond.end.value : bond.begin.value;
}

using Evaluation = std::variant<BondStereo, AtropisomerSkip>;

std::expected<Evaluation, AtropisomerError> evaluate_atropisomer_bond(
    const model::TopologyBlock& topology, std::uint64_t bond,
    const AtropisomerCoordinates& coordinates) {
  auto ends = atropisomer_bond_ends(topology, bond);
  if (!ends) return std::unexpected(std::move(ends.error()));
  if (!ends->has_value()) return AtropisomerSkip::NoOtherBond;
  const AtropisomerBondEnds& axis = **ends;
  // One wavy bond at either end leaves the axis undefined, so this comes before wedges or
  // coordinates are read. The axis bond's own direction is not looked at.
  for (const AtropisomerEnd& end : axis) {
    for (const std::uint64_t b : end.bonds) {
      if (topology.bonds[b].direction == BondDirection::Unknown) return AtropisomerSkip::WavyBond;
    }
  }

  if (coordinates.kind == AtropisomerCoordinateKind::None) {
    const auto code1 = end_wedge_code(topology, axis[0]);
    const auto code2 = end_wedge_code(topology, axis[1]);
    // Without coordinates the codes must differ, and one of them may be 0. The pairs (1,0), (1,2)
    // and (0,2) give AtropCcw; their swaps (0,1), (2,1) and (2,0) give AtropCw.
    if (!code1 || !code2 || *code1 == *code2) return AtropisomerSkip::WedgesUndecided;
    return (*code1 == 1 || *code2 == 2) ? BondStereo::AtropCcw : BondStereo::AtropCw;
  }

  // A 3D conformer that is not flagged is_3d keeps its z values but is evaluated by wedges, like a
  // drawing.
  const bool is_3d_frame =
      coordinates.kind == AtropisomerCoordinateKind::ThreeD && coordinates.conformer_3d->is_3d;
  const Vec3 p1 = position(coordinates, axis[0].atom);
  const Vec3 p2 = position(coordinates, axis[1].atom);
  auto frame = atropisomer_axis_frame(p1, p2, axis[0].atom, axis[1].atom, is_3d_frame);
  if (!frame) return std::unexpected(std::move(frame.error()));
  if (const auto* skip = std::get_if<AtropisomerSkip>(&*frame)) return *skip;
  const AtropisomerFrame& f = std::get<AtropisomerFrame>(*frame);

  std::array<int, 2> codes{0, 0};
  // Equal codes are allowed here, unlike in the case without coordinates, because the sides on
  // which the neighbours lie can still decide.
  if (f.wedge_mode) {
    for (std::size_t k = 0; k < 2; ++k) {
      const auto code = end_wedge_code(topology, axis[k]);
      if (!code) return AtropisomerSkip::WedgesUndecided;
      codes[k] = *code;
    }
  }
  std::array<std::array<double, 2>, 2> values{};
  for (std::size_t k = 0; k < 2; ++k) {
    auto projected = project_atropisomer_end(topology, axis[k], coordinates, f);
    if (!projected) return std::unexpected(std::move(projected.error()));
    if (const auto* skip = std::get_if<AtropisomerSkip>(&*projected)) return *skip;
    const auto u = std::get<std::array<double, 2>>(*projected);
    // A wedge lifts the neighbour out of the plane and a hash lowers it, by as much as it lies
    // sideways. A unit projection (1, 0) becomes (0.707, 0.707) for code 1 and (0.707, -0.707) for
    // code 2. Ends without a mark keep their projection.
    if (f.wedge_mode && codes[k] != 0) {
      const double p = 0.707 * u[0];
      values[k] = {p, codes[k] == 1 ? std::abs(p) : -std::abs(p)};
    } else {
      values[k] = u;
    }
  }
  // The sign tells which way one turns about the axis from one end's neighbour to the other's.
  // With (0.707, 0.707) at the first end and (1, 0) at the second, y = 1 * 0.707 - 0 * 0.707 =
  // 0.707, which is AtropCcw. Two flat ends, (1, 0) and (-1, 0), give 0 and a skip.
  const double y = values[1][0] * values[0][1] - values[1][1] * values[0][0];
  if (y > kTolerance) return BondStereo::AtropCcw;
  if (y < -kTolerance) return BondStereo::AtropCw;
  return AtropisomerSkip::FlatProduct;
}

// The valence caches perception works with: the atom rows' own, updated as
// perception computes missing ones.
struct ValenceCaches {
  std::vector<model::SourceAtomValenceFacts> facts;

  // A negative count means not yet computed. The implicit count is not needed for an atom with
  // no_implicit, which implicit_count reads as 0.
  bool known(const model::Atom& atom) const {
    const auto& f = facts[atom.id.index()];
    return f.explicit_valence >= 0 && (atom.body.no_implicit || f.implicit_valence >= 0);
  }
  // Call only once the atom is known; before that the stored count can be negative and would spoil
  // a degree sum.
  std::int32_t implicit_count(const model::Atom& atom) const {
    if (atom.body.no_implicit) return 0;
    return facts[atom.id.index()].implicit_valence;
  }
};

}  // namespace

// Lists the bonds at each end apart from the axis. Adjacency entries are checked against the bond
// table, both for range and for touching the end atom, so later steps can index without checks. An
// empty optional means an end has nothing but the axis and no handedness can exist.
std::expected<std::optional<AtropisomerBondEnds>, AtropisomerError> atropisomer_bond_ends(
    const model::TopologyBlock& topology, std::uint64_t bond) {
  if (bond >= topology.bonds.size()) {
    return std::unexpected(AtropisomerError::SourcePrecondition{"bad index"});
  }
  const model::Bond& axis = topology.bonds[bond];
  AtropisomerBondEnds ends;
  ends[0].atom = axis.begin.value;
  ends[1].atom = axis.end.value;
  for (AtropisomerEnd& end : ends) {
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, end.atom)) {
      if (entry.bond.value == bond) continue;
      if (entry.bond.index() >= topology.bonds.size()) {
        return std::unexpected(AtropisomerError::SourcePrecondition{"bad index"});
      }
      const model::Bond& other = topology.bonds[entry.bond.index()];
      if (other.begin.value != end.atom && other.end.value != end.atom) {
        return std::unexpected(AtropisomerError::SourcePrecondition{"bad index"});
      }
      end.bonds.push_back(entry.bond.value);
    }
    if (end.bonds.empty()) return std::optional<AtropisomerBondEnds>();
    // Two bonds are ordered by the index of their far atom, which makes the wedge code and the
    // choice of projected neighbour independent of adjacency order. With far atoms 9 and 4, the
    // bond to 4 comes first.
    if (end.bonds.size() == 2) {
      const auto far0 = far_atom(topology.bonds[end.bonds[0]], end.atom);
      const auto far1 = far_atom(topology.bonds[end.bonds[1]], end.atom);
      if (far1 < far0) std::swap(end.bonds[0], end.bonds[1]);
    }
  }
  return std::optional<AtropisomerBondEnds>(std::move(ends));
}

// Marks are set by bond index, so a bond reached from several wedges still counts once, and
// reading the mask in order gives ascending candidates.
std::vector<std::uint8_t> atropisomer_candidate_mask(const model::TopologyBlock& topology,
                                                     bool include_marked,
                                                     bool include_marked_neighbors) {
  std::vector<std::uint8_t> mask(topology.bonds.size(), 0);
  for (const model::Bond& bond : topology.bonds) {
    if (include_marked && is_atrop(bond.stereo)) mask[bond.id.index()] = 1;
    if (bond.order != BondOrder::Single && bond.order != BondOrder::Aromatic) continue;
    if (!is_wedge_or_dash(bond.direction)) continue;
    // Only bonds at the wedge's begin atom are taken, since that is the atom whose stereo the
    // wedge describes. The wedged bond itself is left out.
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, bond.begin)) {
      if (entry.bond == bond.id || entry.bond.index() >= mask.size()) continue;
      // Unless marked neighbours are included, an axis that already has a handedness is not taken
      // up again because of a wedge beside it.
      if (include_marked_neighbors || !is_atrop(topology.bonds[entry.bond.index()].stereo)) {
        mask[entry.bond.index()] = 1;
      }
    }
  }
  return mask;
}

std::expected<std::variant<AtropisomerFrame, AtropisomerSkip>, AtropisomerError>
atropisomer_axis_frame(const Vec3& p1, const Vec3& p2, std::uint64_t begin, std::uint64_t end,
                       bool is_3d_frame) {
  const Vec3 axis = minus(p2, p1);
  const double axis_length = length(axis);
  // Must come before the division: two ends at nearly the same point give no direction.
  if (axis_length < kTolerance) return AtropisomerSkip::ShortAxis;
  const Vec3 a{axis[0] / axis_length, axis[1] / axis_length, axis[2] / axis_length};
  AtropisomerFrame frame;
  if (is_3d_frame) {
    // The reference must not be parallel to the axis or their cross product vanishes, so an axis
    // along z takes x instead.
    const Vec3 reference = (std::abs(a[0]) <= kTolerance && std::abs(a[1]) <= kTolerance)
                               ? Vec3{1.0, 0.0, 0.0}
                               : Vec3{0.0, 0.0, 1.0};
    const Vec3 r_cross_a = cross(reference, a);
    // e1 and e2 are perpendicular to the axis and to each other. For an axis along x, e1 is (0, 1,
    // 0) and e2 is (0, 0, 1), the same pair that the wedge branch below gives, so the sign of the
    // product means the same in both.
    const Vec3 a_cross = cross(a, r_cross_a);
    const double l1 = length(r_cross_a);
    const double l2 = length(a_cross);
    if (l1 < kNormFloor || l2 < kNormFloor)
      return std::unexpected(normalization_failure(begin, end));
    frame.e1 = {r_cross_a[0] / l1, r_cross_a[1] / l1, r_cross_a[2] / l1};
    frame.e2 = {a_cross[0] / l2, a_cross[1] / l2, a_cross[2] / l2};
    return frame;
  }
  // Only x and y count here. For 2D points this length is 1; it can vanish when an unflagged 3D
  // conformer has its axis along z.
  const double planar = std::hypot(a[0], a[1]);
  if (planar < kNormFloor) return std::unexpected(normalization_failure(begin, end));
  // e1 is the axis turned by a quarter within the drawing and e2 points out of it, so wedge codes
  // supply what flat coordinates lack along e2.
  frame.e1 = {-a[1] / planar, a[0] / planar, 0.0};
  frame.e2 = {0.0, 0.0, 1.0};
  frame.wedge_mode = true;
  return frame;
}

std::expected<std::variant<std::array<double, 2>, AtropisomerSkip>, AtropisomerError>
project_atropisomer_end(const model::TopologyBlock& topology, const AtropisomerEnd& end,
                        const AtropisomerCoordinates& coordinates, const AtropisomerFrame& frame) {
  // Wedge codes are defined for one or two bonds at an end, so another count is an error in this
  // mode.
  if (frame.wedge_mode && (end.bonds.empty() || end.bonds.size() > 2)) {
    return std::unexpected(
        AtropisomerError::CarrierCount{model::AtomId(end.atom), end.bonds.size()});
  }
  if (end.bonds.empty()) return AtropisomerSkip::NoOtherBond;
  const Vec3 centre = position(coordinates, end.atom);
  const auto project = [&](std::uint64_t bond) {
    const Vec3 d = minus(position(coordinates, far_atom(topology.bonds[bond], end.atom)), centre);
    return std::array<double, 2>{dot(d, frame.e1), dot(d, frame.e2)};
  };
  std::array<double, 2> u = project(end.bonds[0]);
  if (end.bonds.size() >= 2) {
    const std::array<double, 2> t = project(end.bonds[1]);
    // A first neighbour in line with the axis has no usable projection. The second one, turned
    // round, stands in for it, as the two are expected on opposite sides.
    if (std::hypot(u[0], u[1]) < kTolerance) {
      u = {-t[0], -t[1]};
    } else if (u[0] * t[0] + u[1] * t[1] > kTolerance) {
      return AtropisomerSkip::NeighboursSameSide;
    }
  }
  const double u_length = std::hypot(u[0], u[1]);
  if (u_length < kTolerance) return AtropisomerSkip::ShortProjection;
  // Wedge mode needs unit length because the 0.707 lift assumes it. Otherwise the raw length is
  // kept, as only the sign of the final product matters beyond the tolerance.
  if (frame.wedge_mode) u = {u[0] / u_length, u[1] / u_length};
  return u;
}

// Returns what should change instead of changing it, so an error leaves the topology as it was.
// The plan can be partly filled: a failed gate still returns the clearings and valences gathered
// so far.
std::expected<AtropisomerPlan, AtropisomerError> perceive_atropisomers(
    const model::TopologyBlock& topology, const AtropisomerCoordinates& given, bool reperceive) {
  // A kind whose conformer is missing reads as "no coordinates".
  AtropisomerCoordinates coordinates = given;
  if ((coordinates.kind == AtropisomerCoordinateKind::TwoD &&
       coordinates.conformer_2d == nullptr) ||
      (coordinates.kind == AtropisomerCoordinateKind::ThreeD &&
       coordinates.conformer_3d == nullptr)) {
    coordinates = AtropisomerCoordinates::none();
  }
  const std::uint64_t atom_count = topology.atoms.size();
  // 1. The conformer must cover every atom.
  if (coordinates.kind != AtropisomerCoordinateKind::None) {
    const bool two_d = coordinates.kind == AtropisomerCoordinateKind::TwoD;
    const std::uint64_t rows = two_d ? coordinates.conformer_2d->coordinates.size()
                                     : coordinates.conformer_3d->coordinates.size();
    const std::uint64_t id = two_d ? coordinates.conformer_2d->id : coordinates.conformer_3d->id;
    if (rows != atom_count) {
      return std::unexpected(AtropisomerError::InvalidCoordinates{model::CoordinateBlockError(
          model::CoordinateBlockError::RowCount{two_d ? "2D" : "3D", id, rows, atom_count})});
    }
  }

  // 2. Candidates in ascending bond order.
  const bool flagged_3d =
      coordinates.kind == AtropisomerCoordinateKind::ThreeD && coordinates.conformer_3d->is_3d;
  // Candidates are marked axes (when those are kept) or bonds next to a
  // wedged or hashed single or aromatic bond: a molecule with neither, the
  // common case, has none, and no mask is made.
  const bool keep_marked = flagged_3d && reperceive;
  const bool any_candidate = std::ranges::any_of(topology.bonds, [&](const model::Bond& bond) {
    return (keep_marked && is_atrop(bond.stereo)) ||
           ((bond.order == BondOrder::Single || bond.order == BondOrder::Aromatic) &&
            is_wedge_or_dash(bond.direction));
  });
  if (!any_candidate) return AtropisomerPlan{};
  const auto mask = atropisomer_candidate_mask(topology, keep_marked, reperceive);
  std::vector<std::uint64_t> candidates;
  candidates.reserve(static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 1)));
  for (std::uint64_t b = 0; b < mask.size(); ++b) {
    if (mask[b] != 0) candidates.push_back(b);
  }

  AtropisomerPlan plan;
  // Without candidates there is nothing to clear, cache or decide.
  if (candidates.empty()) return plan;
  // At most both ends of every candidate get a valence cache in the gate scan.
  plan.valence_updates.reserve(2 * candidates.size());
  // 3. Clearing before re-perception.
  if (reperceive) {
    for (const std::uint64_t b : candidates) {
      // A cleared bond can get a second entry with its new stereo in step 5, so the order of the
      // assignments matters. If that step skips it, the clearing stands.
      if (is_atrop(topology.bonds[b].stereo)) plan.assignments.push_back({BondStereo::None, b});
    }
  }

  // 4. Gate scan.
  ValenceCaches caches;
  caches.facts.resize(atom_count);
  for (std::uint64_t a = 0; a < atom_count; ++a) {
    caches.facts[a] = topology.atoms[a].body.source_valence_facts;
  }

  // Computes a valence only for an atom that lacks one, and records it both in the cache for this
  // run and in the plan. The cache entry keeps an atom shared by two candidates from being
  // computed twice.
  const auto ensure_cache = [&](std::uint64_t atom) -> std::expected<void, AtropisomerError> {
    const model::Atom& row = topology.atoms[atom];
    if (caches.known(row)) return {};
    auto valence =
        calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency, row.id, false);
    if (!valence) return std::unexpected(AtropisomerError::Valence{std::move(valence.error())});
    caches.facts[atom] = {valence->explicit_valence, valence->implicit_hydrogens};
    plan.valence_updates.push_back({atom, valence->explicit_valence, valence->implicit_hydrogens});
    return {};
  };

  bool passed = false;
  for (const std::uint64_t b : candidates) {
    const model::Bond& bond = topology.bonds[b];
    bool degrees_ok = true;
    for (const std::uint64_t atom : {bond.begin.value, bond.end.value}) {
      // Runs before the bond's order is looked at, so ends of candidates that cannot pass also get
      // their valences, and a valence failure there ends perception.
      if (auto ok = ensure_cache(atom); !ok) return std::unexpected(std::move(ok.error()));
      const model::Atom& row = topology.atoms[atom];
      // An aromatic carbon with three neighbours and no hydrogen has degree 3 and passes. A CH2
      // between two atoms has 2 + 2 = 4 and fails.
      const std::int64_t degree =
          static_cast<std::int64_t>(model::adjacency_neighbors(topology.adjacency, atom).size()) +
          row.body.explicit_hydrogens + caches.implicit_count(row);
      if (degree < 2 || degree > 3) degrees_ok = false;
    }
    // One passing bond is enough, because the gate only decides whether full typing is worth
    // doing. The scan then stops, and later candidates may still lack cached valences.
    if (bond.order == BondOrder::Single && bond.stereo != BondStereo::Any && degrees_ok) {
      passed = true;
      break;
    }
  }
  if (!passed) return plan;

  bool everything_known = true;
  for (const model::Atom& atom : topology.atoms) {
    // Atoms with atomic number 0 may stay without a hybridization, so they do not force a new
    // typing by that alone.
    if (!caches.known(atom) ||
        (atom.atomic_number != 0 && atom.body.hybridization == model::Hybridization::Unspecified)) {
      everything_known = false;
      break;
    }
  }
  if (!everything_known) {
    // Typing is redone for the whole molecule, since conjugation and hybridization need complete
    // valence rows. Conjugation goes first because hybridization takes it as input.
    auto rows = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!rows) return std::unexpected(AtropisomerError::Valence{std::move(rows.error())});
    for (std::uint64_t a = 0; a < atom_count; ++a) {
      // These entries cover all atoms and follow those of the gate scan, so an atom can occur
      // twice.
      plan.valence_updates.push_back({a, static_cast<std::int8_t>(rows->explicit_valence[a]),
                                      static_cast<std::int8_t>(rows->implicit_hydrogens[a])});
    }
    auto conjugated = conjugation_from_valence_rows(topology, *rows);
    if (!conjugated) {
      return std::unexpected(AtropisomerError::Conjugation{std::move(conjugated.error())});
    }
    auto hybridization = hybridization_from_valence_rows(topology, *rows, *conjugated);
    if (!hybridization) {
      return std::unexpected(AtropisomerError::Hybridization{std::move(hybridization.error())});
    }
    plan.conjugated = std::move(*conjugated);
    plan.hybridization = std::move(*hybridization);
  }

  // 5. Evaluation of every candidate.
  const auto hybridization_of = [&](std::uint64_t atom) {
    // Fresh typing wins over the stored value, which may still be Unspecified because the topology
    // is not updated here.
    if (plan.hybridization && atom < plan.hybridization->size()) return (*plan.hybridization)[atom];
    return topology.atoms[atom].body.hybridization;
  };
  for (const std::uint64_t b : candidates) {
    const model::Bond& bond = topology.bonds[b];
    // Tested again for each bond, since the gate may have passed on a different candidate. Bonds
    // dropped here or for their hybridization leave no skip entry.
    if (bond.order != BondOrder::Single || bond.stereo == BondStereo::Any) continue;
    if (hybridization_of(bond.begin.value) != model::Hybridization::Sp2 ||
        hybridization_of(bond.end.value) != model::Hybridization::Sp2) {
      continue;
    }
    auto evaluation = evaluate_atropisomer_bond(topology, b, coordinates);
    if (!evaluation) return std::unexpected(std::move(evaluation.error()));
    if (const auto* stereo = std::get_if<BondStereo>(&*evaluation)) {
      plan.assignments.push_back({*stereo, b});
    } else {
      // Only bonds that reached the evaluation get a reason, which tells an undecided axis apart
      // from a bond that could not be one.
      plan.skips.push_back({b, std::get<AtropisomerSkip>(*evaluation)});
    }
  }
  return plan;
}

}  // namespace tarvex::core
