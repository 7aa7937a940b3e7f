/*
 * Picks one single bond per unmarked tetrahedral centre to carry its stereo mark, adds the marks
 * of atropisomer axes, and works out from the drawing which way each mark points. Selection runs
 * in a fixed order: centres claim bonds one after another into a shared WedgeSelection, then the
 * atropisomer step works around those claims and may replace the shared ring information. The same
 * templates serve molecules and query graphs through two row adapters. Directions are a separate,
 * later pass that reads the finished selection and compares the order of bonds around the centre
 * on paper with their stored order. Failures travel as WedgeError values and end the pass that
 * meets them.
 */
#include "core/stereo/wedge_selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "base/short_row.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/source_sort.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "core/stereo/stereo_order.hpp"
#include "core/stereo/wedge_rows.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::WedgeError;
using model::BondDirection;
using model::ChiralTag;
using wedge_rows::MoleculeRows;
using wedge_rows::QueryRows;

// Candidates get priorities of 0 or below, so these two values sort after every candidate: first
// atoms that are no candidates, then centres that already have a mark. The loop in
// choose_centre_bonds and the test in neighbour_score both rely on that order.
constexpr std::int32_t kNotCandidate = 100;
constexpr std::int32_t kAlreadyWedged = 101;
// Serves both as the shortest usable bond length in the drawing and as the tolerance on the cross
// product in signed_angle_xy.
constexpr double kDegenerate = 1e-16;
// Two other neighbours at least this far apart (pi less 1.9 degrees), seen
// from the wedged bond, leave the implicit hydrogen between them.
constexpr double kOpposedNeighbours = 3.1084313978019007;

// Atoms with any other tag never claim a bond here, although neighbour_score still charges 1000
// for every tag but Unspecified.
bool is_centre_tag(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// Unknown counts as a mark too, so a centre at such a bond is treated as served. Both the
// candidate search and marks_nothing depend on this list, so a direction added here changes both.
bool is_wedge_type(BondDirection direction) {
  return direction == BondDirection::BeginWedge || direction == BondDirection::BeginDash ||
         direction == BondDirection::Unknown;
}

// An index past the end of the ring table counts as being in no ring, so a short table lowers
// scores instead of failing.
std::uint64_t row_length(const RingRows& rows, std::uint64_t index) {
  return index < rows.size() ? rows[index].size() : 0;
}

std::unexpected<WedgeError> state_index(std::string_view state, std::uint64_t index,
                                        std::uint64_t count) {
  return std::unexpected(WedgeError(WedgeError::SourceStateIndex{state, index, count}));
}

// `step` names the arithmetic step that left the 32-bit range, and `atom` is the one whose score
// or parity was being computed.
std::unexpected<WedgeError> overflow(std::uint64_t atom, std::string_view step) {
  return std::unexpected(
      WedgeError(WedgeError::SourceSignedScoreOverflow{model::AtomId(atom), step}));
}

// The score of wedging the centre's bond to `neighbour`: lower is better.
template <class Rows>
std::expected<std::int32_t, WedgeError> neighbour_score(const Rows& rows, const RingInfo& rings,
                                                        std::span<const std::int32_t> priority,
                                                        std::uint64_t neighbour,
                                                        std::uint64_t bond) {
  // The caller must have checked `neighbour` against the atom count, because the rows are read
  // here before the priority table's own bounds test.
  const std::uint8_t atomic_number = rows.atomic_number(neighbour);
  // A hydrogen wins over the usual heavy neighbours at once, and none of the later terms or their
  // failures can apply to it.
  if (atomic_number == 1) return -1000000;
  const model::AtomProperties& body = rows.atom_body(neighbour);
  const auto row = rows.neighbors(neighbour);
  // A terminal carbon scores 6 + 100 = 106. A carbon with three neighbours, in one ring and
  // reached by a bond in one ring, scores 6 + 300 + 10000 + 20000 = 30306, so the terminal one is
  // taken.
  std::int32_t score = atomic_number;
  score += 100 * static_cast<std::int32_t>(row.size());
  if (body.chiral_tag != ChiralTag::Unspecified) score += 1000;
  if (neighbour >= priority.size()) return state_index("nChiralNbrs", neighbour, priority.size());
  const std::int32_t p = priority[neighbour];
  // Only centres that were candidates pass this test, and their priority is zero or negative, so
  // subtracting the product raises the score. With p = -2 the penalty is -200000 and the score
  // grows by 200000; with p = 0 nothing is added.
  if (p < kNotCandidate) {
    std::int32_t penalty = 0;
    if (__builtin_mul_overflow(std::int32_t{100000}, p, &penalty)) {
      return overflow(neighbour, "100000 * nChiralNbrs");
    }
    if (__builtin_sub_overflow(score, penalty, &score)) {
      return overflow(neighbour, "nbrScore -= chiral neighbor penalty");
    }
  }
  score += 10000 * static_cast<std::int32_t>(row_length(rings.atom_members, neighbour));
  score += 20000 * static_cast<std::int32_t>(row_length(rings.bond_members, bond));
  // Each double bond at the neighbour costs 11000 without stereo, 34000 with stereo Any and 23000
  // with any other stereo value.
  for (const model::AdjacencyEntry& entry : row) {
    const model::Bond& other = rows.bond(entry.bond.index());
    if (other.order != model::BondOrder::Double) continue;
    score += 11000;
    if (other.stereo == model::BondStereo::Any) {
      score += 23000;
    } else if (other.stereo != model::BondStereo::None) {
      score += 12000;
    }
  }
  if (body.props.contains(stereo_keys::from_attachment_point)) {
    if (__builtin_add_overflow(score, std::int32_t{500000}, &score)) {
      return overflow(neighbour, "nbrScore += attachment point penalty");
    }
  }
  return score;
}

// Without a tetrahedral centre the centres choose nothing, and nothing in
// that choice could fail.
template <class Rows>
bool has_centre(const Rows& rows) {
  const std::uint64_t n = rows.atom_count();
  for (std::uint64_t a = 0; a < n; ++a) {
    if (is_centre_tag(rows.atom_body(a).chiral_tag)) return true;
  }
  return false;
}

// Steps A to C: the chiral centres' choices.
template <class Rows>
std::expected<void, WedgeError> choose_centre_bonds(const Rows& rows, RingInfo& rings,
                                                    WedgeSelection& selection) {
  const std::uint64_t n = rows.atom_count();
  const std::uint64_t m = rows.bond_count();
  const auto tag_of = [&](std::uint64_t atom) { return rows.atom_body(atom).chiral_tag; };
  // Leaving here skips the ring search as well, so the caller's ring information stays untouched.
  if (!has_centre(rows)) return {};
  std::vector<std::int32_t> priority(n, kNotCandidate);
  for (std::uint64_t b = 0; b < m; ++b) {
    const model::Bond& bond = rows.bond(b);
    if (!is_wedge_type(bond.direction)) continue;
    // A mark serves one atom: the begin atom if it is a centre, otherwise the end atom. When both
    // ends are centres, the end atom stays a candidate and can still choose a bond of its own.
    if (bond.begin.value < n && is_centre_tag(tag_of(bond.begin.value))) {
      priority[bond.begin.value] = kAlreadyWedged;
    } else if (bond.end.value < n && is_centre_tag(tag_of(bond.end.value))) {
      priority[bond.end.value] = kAlreadyWedged;
    }
  }
  bool any_centre = false;
  for (std::uint64_t a = 0; a < n; ++a) {
    if (priority[a] > kNotCandidate || !is_centre_tag(tag_of(a))) continue;
    // Each hydrogen neighbour weighs ten times as much as a neighbouring centre. A centre with one
    // hydrogen and two centre neighbours gets -12 and goes before one with three centre neighbours
    // at -3. Neighbouring centres count even when they are already marked.
    priority[a] = 0;
    for (const model::AdjacencyEntry& entry : rows.neighbors(a)) {
      const std::uint64_t neighbour = entry.neighbor.index();
      if (rows.atomic_number(neighbour) == 1) {
        priority[a] -= 10;
      } else if (is_centre_tag(tag_of(neighbour))) {
        priority[a] -= 1;
      }
    }
    any_centre = true;
  }
  std::vector<std::uint64_t> order(n);
  for (std::uint64_t a = 0; a < n; ++a) order[a] = a;
  // With no candidate the order does not matter, since the loop below then finds only marked
  // centres to skip or a non-centre to stop at.
  if (any_centre && n >= 2) sort_atoms_by_priority(order, priority);

  bool rings_ready = false;
  for (const std::uint64_t a : order) {
    if (priority[a] > kNotCandidate) continue;
    // Every unmarked centre has a priority of 0 or less and so sorts before the atoms left at 100.
    // The first atom without a centre tag therefore ends the candidates.
    if (!is_centre_tag(tag_of(a))) break;
    // The search is put off until a candidate is reached, so a molecule whose centres are all
    // marked pays nothing. It replaces `rings` in place, and the atropisomer step then works with
    // the result.
    if (!rings_ready) {
      if (!rings.initialized || rings.find_type < RingFindType::Sssr) {
        auto found = new_sssr_ring_info(rows.ring_graph());
        if (!found) return std::unexpected(WedgeError(WedgeError::RingFinding{std::move(found.error())}));
        rings = std::move(*found);
      }
      rings_ready = true;
    }
    const std::uint64_t id = rows.atom_id(a).value;
    if (id >= n) return state_index("center", id, n);
    // A centre without a neighbour row is passed over and simply gets no entry in the selection.
    if (!rows.has_neighbor_row(id)) continue;
    // Pairs compare by score first and bond id second, so equal scores go to the lower id: (106,
    // 3) beats (106, 7), whatever the row order.
    std::optional<std::pair<std::int32_t, std::uint64_t>> best;
    for (const model::AdjacencyEntry& entry : rows.neighbors(id)) {
      const std::uint64_t b = entry.bond.value;
      if (b >= m) return state_index("bond", b, m);
      const model::Bond& bond = rows.bond(b);
      if (bond.order != model::BondOrder::Single) continue;
      if (bond.id.value > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(WedgeError(WedgeError::SourceIndexWidth{"bond", bond.id.value}));
      }
      // An earlier centre has taken this bond, so a shared bond goes to whichever centre comes
      // first in the order and the other must use another bond.
      if (selection.wedges.contains(bond.id.value)) continue;
      const std::uint64_t other = entry.neighbor.value;
      // This has to come before the scoring call, which reads the neighbour's rows without a check
      // of its own.
      if (other >= n) return state_index("otherAtom", other, n);
      auto score = neighbour_score(rows, rings, priority, other, b);
      if (!score) return std::unexpected(std::move(score.error()));
      const std::pair<std::int32_t, std::uint64_t> candidate{*score, bond.id.value};
      if (!best || candidate < *best) best = candidate;
    }
    // A centre whose single bonds are all taken, or which has none, is left without a mark and is
    // no failure.
    if (!best) continue;
    WedgeChoice choice;
    choice.kind = WedgeChoice::chiral_center;
    choice.atom = id;
    selection.wedges[best->second] = choice;
  }
  return {};
}

std::unexpected<WedgeError> atropisomer_failure(errors::AtropisomerError error) {
  return std::unexpected(WedgeError(WedgeError::Atropisomer{std::move(error)}));
}

// Step D, planned around the bonds the centres took.
std::expected<void, WedgeError> plan_atropisomers(const model::TopologyBlock& topology,
                                                  const ConformerView& conformer, RingInfo& rings,
                                                  WedgeSelection& selection) {
  // The claimed bonds are only read while an axis is marked.
  std::set<std::uint64_t> claimed;
  // Without an axis candidate the set stays empty, which saves copying every chosen bond id.
  if (has_atropisomer_axis_candidate(topology)) {
    for (const auto& [bond, choice] : selection.wedges) claimed.insert(bond);
  }
  std::optional<RingInfo> slot;
  auto plan = plan_atropisomer_wedges(topology, &slot, &rings, conformer, claimed);
  if (!plan) return atropisomer_failure(std::move(plan.error()));
  // The caller's ring information is replaced only when the planner filled the slot, and only
  // after the planner is done with the old one.
  if (slot) rings = std::move(*slot);
  // Assignment means that a planned axis mark replaces an entry already held for the same bond.
  for (const auto& [bond, choice] : plan->choices) selection.wedges[bond] = choice;
  selection.warnings.insert(selection.warnings.end(), plan->warnings.begin(), plan->warnings.end());
  return {};
}

std::expected<std::array<double, 2>, WedgeError> xy(const ConformerView& conformer,
                                                    std::uint64_t atom) {
  const std::uint64_t rows = conformer.row_count();
  if (atom >= rows) return state_index("conformer position", atom, rows);
  if (conformer.kind == ConformerView::Kind::ThreeD) {
    // The height of a 3D conformer is dropped, so both kinds are judged as flat drawings.
    return std::array<double, 2>{conformer.rows_3d[atom][0], conformer.rows_3d[atom][1]};
  }
  return conformer.rows_2d[atom];
}

// The bonds around one centre: a few, so they stay on the stack.
template <class T>
using BondRows = ShortRow<T, 8>;

// The direction of a centre's chosen bond from the drawing. A drawing in
// which the centre coincides with a neighbour gives the bond's stored
// direction, or, with `strict`, a zero-length-vector failure.
template <class Rows>
std::expected<BondDirection, WedgeError> centre_wedge_direction(const Rows& rows,
                                                                std::uint64_t bond_index,
                                                                std::uint64_t center_id,
                                                                const ConformerView& conformer,
                                                                bool strict) {
  const std::uint64_t n = rows.atom_count();
  const std::uint64_t m = rows.bond_count();
  // The range and bond order tests come before the return for missing coordinates, so a bad index
  // or a non-single bond fails even then. The centre's tag is looked at only when there are
  // coordinates.
  if (bond_index >= m) {
    return std::unexpected(WedgeError(WedgeError::BondOutOfRange{model::BondId(bond_index), m}));
  }
  const model::Bond& bond = rows.bond(bond_index);
  if (bond.order != model::BondOrder::Single) {
    return std::unexpected(WedgeError(WedgeError::NonSingleBond{bond.id}));
  }
  if (conformer.kind == ConformerView::Kind::None) return bond.direction;
  if (bond.begin.value >= n) return state_index("atom", bond.begin.value, n);
  // Only the begin atom is compared with `center_id`; otherwise the end atom is taken as the
  // centre. The caller must therefore pass the id of one of the bond's two atoms.
  const bool begins_here = rows.atom_id(bond.begin.value).value == center_id;
  const std::uint64_t centre = begins_here ? bond.begin.value : bond.end.value;
  const std::uint64_t other = begins_here ? bond.end.value : bond.begin.value;
  if (centre >= n) return state_index("atom", centre, n);
  if (other >= n) return state_index("atom", other, n);
  const model::AtomId centre_id = rows.atom_id(centre);
  const ChiralTag tag = rows.atom_body(centre).chiral_tag;
  if (!is_centre_tag(tag)) {
    return std::unexpected(WedgeError(WedgeError::UnsupportedCenterTag{centre_id, tag}));
  }
  auto centre_xy = xy(conformer, centre_id.value);
  if (!centre_xy) return std::unexpected(std::move(centre_xy.error()));
  // There are three outcomes: an error when a position is missing, an empty optional when the atom
  // lies on the centre, and otherwise a vector of length 1 with z at 0. The empty case keeps a
  // division by zero out of the angles.
  const auto unit_towards = [&](std::uint64_t atom) -> std::expected<std::optional<std::array<double, 3>>, WedgeError> {
    auto p = xy(conformer, rows.atom_id(atom).value);
    if (!p) return std::unexpected(std::move(p.error()));
    const std::array<double, 3> v{(*p)[0] - (*centre_xy)[0], (*p)[1] - (*centre_xy)[1], 0.0};
    const double length = std::hypot(v[0], v[1]);
    if (length < kDegenerate) return std::nullopt;
    return std::array<double, 3>{v[0] / length, v[1] / length, 0.0};
  };
  const auto degenerate = [&](std::uint64_t far) -> std::expected<BondDirection, WedgeError> {
    if (!strict) return bond.direction;
    return std::unexpected(WedgeError(WedgeError::Geometry{errors::StereoGeometryError::ZeroLengthVector{
        centre_id, rows.atom_id(far)}}));
  };
  // The chosen bond is the zero direction from which all the other angles are measured, so it must
  // have a length before anything else is done.
  auto reference = unit_towards(other);
  if (!reference) return std::unexpected(std::move(reference.error()));
  if (!*reference) return degenerate(other);

  if (!rows.has_neighbor_row(centre_id.value)) {
    return std::unexpected(
        WedgeError(WedgeError::SourcePrecondition{"source wedge atom adjacency row is absent"}));
  }
  const auto neighbours = rows.neighbors(centre_id.value);
  // A centre has a handful of bonds: their rows live on the stack unless the
  // atom has more neighbours than that.
  BondRows<std::pair<std::uint64_t, double>> around(neighbours.size() + 1);
  BondRows<std::uint64_t> stored(neighbours.size());
  // The chosen bond opens the list at angle 0 and is skipped in the loop, while `stored` takes it
  // at its place in the row. The extra slot in `around` is for this entry. Both lists must hold
  // the same bond ids for the swap count to have a meaning.
  around.push_back({bond.id.value, 0.0});
  for (const model::AdjacencyEntry& entry : neighbours) {
    const std::uint64_t b = entry.bond.value;
    if (b >= m) return std::unexpected(WedgeError(WedgeError::BondOutOfRange{entry.bond, m}));
    const model::Bond& row = rows.bond(b);
    stored.push_back(row.id.value);
    if (row.begin.value != centre_id.value && row.end.value != centre_id.value) {
      return std::unexpected(WedgeError(WedgeError::CenterNotIncident{entry.bond, centre_id}));
    }
    const std::uint64_t far = row.begin.value == centre_id.value ? row.end.value : row.begin.value;
    if (far >= n) return state_index("atom", far, n);
    if (b == bond_index) continue;
    auto v = unit_towards(far);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return degenerate(far);
    // Angles grow anticlockwise with y pointing up, so `around` ends up listing the bonds
    // anticlockwise from the chosen one.
    double angle = signed_angle_xy(**reference, **v);
    if (angle < 0) angle += 2.0 * std::numbers::pi;
    // Before the first bond at this angle or beyond.
    std::size_t at = 0;
    while (at < around.size() && around[at].second < angle) ++at;
    around.insert(at, {row.id.value, angle});
  }
  BondRows<std::uint64_t> by_angle(around.size());
  for (const auto& [b, angle] : around.view()) by_angle.push_back(b);
  // Only whether the count is odd or even matters. Stored order 5, 6, 7, 8 drawn anticlockwise as
  // 5, 6, 7, 8 needs no swap; drawn as 5, 7, 6, 8 it needs one, which turns the mark round.
  auto swaps = count_swaps_to_interconvert(by_angle.view(), stored.view());
  if (!swaps) return std::unexpected(WedgeError(WedgeError::StereoOrder{std::move(swaps.error())}));
  std::uint32_t parity = *swaps;
  // With the other two bonds at 60 and 300 degrees the gap is 240 degrees, about 4.19, and the
  // parity flips. At 120 and 240 degrees the gap is about 2.09 and it stays. The list is sorted,
  // so the difference is never negative.
  if (around.size() == 3 && around[2].second - around[1].second >= kOpposedNeighbours) {
    if (parity == static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return overflow(centre_id.value, "perturbation-order implicit-H increment");
    }
    ++parity;
  }
  // For a clockwise tag an odd count gives a wedge and an even one a dash; the other tag is the
  // mirror image. An undisturbed order with a counter-clockwise tag thus gives a wedge: seen from
  // the raised first bond, the rest run anticlockwise.
  const bool odd = parity % 2 == 1;
  if (tag == ChiralTag::TetrahedralCw) return odd ? BondDirection::BeginWedge : BondDirection::BeginDash;
  return odd ? BondDirection::BeginDash : BondDirection::BeginWedge;
}

// Whether the plan cannot show in any bond's mark and planning it cannot
// fail, so that it may be left empty. Without coordinates a centre's chosen
// bond is marked with its stored direction, and the choice only makes that
// mark start at the centre when the direction is a wedge, hash or wavy one;
// an atropisomer needs a bond tagged as one. The planning itself then cannot
// fail when the molecule is well formed (atom and bond ids their indices
// below 2^32, neighbour rows inside the tables), its rings are known (no
// search made, so the caller's rings stay as they were) and its scores stay
// inside 32 bits: at most 1000 neighbours and 30000 rings at an atom or bond
// bound every score below 2e9 (the centre penalty 1e9, the ring terms 9e8,
// the double bonds 5e7). Each test is one pass over the rows; a ring table
// holding no more entries in all than the bound has no row beyond it. A
// molecule without a centre needs none of that: its centres choose nothing.
bool marks_nothing(const model::TopologyBlock& topology, const ConformerView& conformer,
                   const RingInfo& rings) {
  if (conformer.kind != ConformerView::Kind::None) return false;
  if (!rings.initialized ||
      (rings.find_type != RingFindType::Sssr && rings.find_type != RingFindType::SymmSssr)) {
    return false;
  }
  // An axis candidate needs the real planner, whether or not the molecule has centres.
  if (has_atropisomer_axis_candidate(topology)) return false;
  if (!has_centre(MoleculeRows(topology))) return true;
  // The worst case is 1000 hydrogens around a neighbouring centre, giving priority -10000 and a
  // penalty of 1e9. To that come 30000 rings at 10000 for the atom and at 20000 for the bond, 9e8
  // together. Raising either bound or a weight in neighbour_score means working this sum out
  // again.
  constexpr std::size_t kMostNeighbours = 1000, kMostRings = 30000;
  const std::size_t n = topology.atoms.size(), m = topology.bonds.size();
  if (m > std::numeric_limits<std::uint32_t>::max()) return false;  // ids beyond 32 bits fail
  const bool few_bond_rings = rings.bond_members.value_count() <= kMostRings;
  for (std::size_t b = 0; b < m; ++b) {
    const model::Bond& bond = topology.bonds[b];
    // Ids must equal indices because the selection is keyed by id. A stored mark rules out the
    // shortcut, since the choice would then decide where that mark starts.
    if (bond.id.value != b || is_wedge_type(bond.direction)) return false;
    if (!few_bond_rings && b < rings.bond_members.size() &&
        rings.bond_members[b].size() > kMostRings) {
      return false;
    }
  }
  // Rows that split the entries from first to last, in order: their
  // entries are then tested in one pass over all of them.
  const auto& offsets = topology.adjacency.offsets;
  const auto& entries = topology.adjacency.entries;
  // Together with the rising offsets tested below, this makes the rows cover every entry exactly
  // once, so the final pass over `entries` checks each neighbour row.
  if (offsets.size() != n + 1 || offsets[0] != 0 || offsets[n] != entries.size()) return false;
  const bool few_atom_rings = rings.atom_members.value_count() <= kMostRings;
  for (std::size_t a = 0; a < n; ++a) {
    if (topology.atoms[a].id.value != a) return false;
    if (!few_atom_rings && a < rings.atom_members.size() &&
        rings.atom_members[a].size() > kMostRings) {
      return false;
    }
    if (offsets[a + 1] < offsets[a] || offsets[a + 1] - offsets[a] > kMostNeighbours) return false;
  }
  return std::ranges::all_of(entries, [&](const model::AdjacencyEntry& entry) {
    return entry.bond.value < m && entry.neighbor.value < n;
  });
}

}  // namespace

std::expected<std::pair<WedgeSelection, RingInfo>, WedgeError> wedge_molecule_bonds(
    const model::TopologyBlock& topology, const ConformerView& conformer,
    std::optional<RingInfo> ring_info) {
  RingInfo rings;
  if (ring_info) {
    rings = std::move(*ring_info);
  } else {
    init_ring_info(rings, RingFindType::Fast, topology.atoms.size(), topology.bonds.size());
  }
  // Ring tables of this quality are used as they are, and row_length would read missing rows as
  // acyclic. A table made for another molecule is therefore refused here, before any bond is
  // chosen.
  if (rings.initialized &&
      (rings.find_type == RingFindType::Sssr || rings.find_type == RingFindType::SymmSssr)) {
    if (rings.atom_members.size() != topology.atoms.size()) {
      return std::unexpected(WedgeError(WedgeError::Atropisomer{errors::AtropisomerError::RingAtomRowCount{
          rings.atom_members.size(), topology.atoms.size()}}));
    }
    if (rings.bond_members.size() != topology.bonds.size()) {
      return std::unexpected(WedgeError(WedgeError::Atropisomer{errors::AtropisomerError::RingBondRowCount{
          rings.bond_members.size(), topology.bonds.size()}}));
    }
  }
  WedgeSelection selection;
  // The centres must choose first, because the atropisomer step takes their bonds as already
  // claimed.
  if (auto done = choose_centre_bonds(MoleculeRows(topology), rings, selection); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = plan_atropisomers(topology, conformer, rings, selection); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return std::pair<WedgeSelection, RingInfo>{std::move(selection), std::move(rings)};
}

std::expected<WedgeSelection, WedgeError> pick_wedge_bonds(bool use_claimed_bond_set,
                                                           model::TopologyBlock& topology,
                                                           const ConformerView& conformer,
                                                           RingInfo& ring_info) {
  // This route may return an empty selection early and then leaves `ring_info` as it was; the
  // route below has no such shortcut.
  if (use_claimed_bond_set) return plan_wedge_bonds(topology, conformer, ring_info);
  WedgeSelection selection;
  if (auto done = choose_centre_bonds(MoleculeRows(topology), ring_info, selection); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = wedge_atropisomer_bonds_in_place(topology, ring_info, conformer, selection);
      !done) {
    return atropisomer_failure(std::move(done.error()));
  }
  return selection;
}

std::expected<WedgeSelection, WedgeError> plan_wedge_bonds(const model::TopologyBlock& topology,
                                                           const ConformerView& conformer,
                                                           RingInfo& ring_info) {
  if (marks_nothing(topology, conformer, ring_info)) return WedgeSelection{};
  WedgeSelection selection;
  if (auto done = choose_centre_bonds(MoleculeRows(topology), ring_info, selection); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (auto done = plan_atropisomers(topology, conformer, ring_info, selection); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return selection;
}

std::expected<WedgeSelection, WedgeError> pick_query_wedge_bonds(model::QueryGraph& graph,
                                                                 const ConformerView& conformer,
                                                                 RingInfo& ring_info) {
  const QueryRows rows(graph);
  // Bond ends are checked before any neighbour row is walked. The error names the begin atom if
  // that is out of range, otherwise the end atom.
  if (const auto bad = rows.bad_bond()) {
    const model::Bond& bond = rows.bond(*bad);
    const std::uint64_t atom = bond.begin.value >= rows.atom_count() ? bond.begin.value : bond.end.value;
    return state_index("bond atom", atom, rows.atom_count());
  }
  WedgeSelection selection;
  if (auto done = choose_centre_bonds(rows, ring_info, selection); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // This comes last because it writes into the graph that `rows` was built from, and `rows` is not
  // read afterwards.
  if (auto done = wedge_atropisomer_bonds(graph, ring_info, conformer, selection); !done) {
    return atropisomer_failure(std::move(done.error()));
  }
  return selection;
}

double signed_angle_xy(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  // Neither vector may have zero length, or the quotient is not a number and so is the result. The
  // vectors built in centre_wedge_direction have already passed the length test.
  const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
                        std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                                  (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
  double angle = 0.0;
  // Rounding can push the quotient of parallel vectors just past 1 or -1, where acos would return
  // NaN.
  if (cosine <= -1.0) {
    angle = std::numbers::pi;
  } else if (cosine >= 1.0) {
    angle = 0.0;
  } else {
    angle = std::acos(cosine);
  }
  // The arccosine cannot tell left from right, so the sign of the cross product decides. From (1,
  // 0) to (0, 1) the result is pi/2; to (0, -1) the product is -1 and the result is 2 pi - pi/2 =
  // 3 pi/2. The tolerance keeps opposite vectors at pi.
  if (a[0] * b[1] - a[1] * b[0] < -kDegenerate) return 2.0 * std::numbers::pi - angle;
  return angle;
}

std::expected<BondDirection, WedgeError> bond_wedge_direction(const model::TopologyBlock& topology,
                                                              std::uint64_t bond,
                                                              std::uint64_t center,
                                                              const ConformerView& conformer) {
  return centre_wedge_direction(MoleculeRows(topology), bond, center, conformer, false);
}

std::expected<BondDirection, WedgeError> query_bond_wedge_direction(const model::QueryGraph& graph,
                                                                    std::uint64_t bond,
                                                                    std::uint64_t center,
                                                                    const ConformerView& conformer) {
  return centre_wedge_direction(QueryRows(graph), bond, center, conformer, true);
}

std::expected<std::map<std::uint64_t, WedgeMark>, WedgeError> wedge_marks(
    const model::TopologyBlock& topology, const WedgeSelection& selection,
    const ConformerView& conformer) {
  std::map<std::uint64_t, WedgeMark> marks;
  for (const auto& [bond, choice] : selection.wedges) {
    if (choice.is_chiral_center()) {
      // The map key is a bond id but is used here as a bond index, so the two must agree in the
      // topology. One failing centre ends the whole call and no marks are returned.
      auto direction = bond_wedge_direction(topology, bond, choice.atom, conformer);
      if (!direction) return std::unexpected(std::move(direction.error()));
      marks[bond] = {*direction, choice.atom};
    } else {
      // For an atropisomer entry `kind` holds the numeric value of the planned direction, so the
      // drawing is not consulted again.
      marks[bond] = {static_cast<BondDirection>(choice.kind), choice.begin};
    }
  }
  return marks;
}

}  // namespace tarvex::core
