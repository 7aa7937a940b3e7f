/*
 * Picks and writes the wedge or hash for atropisomer axes, with one selection routine shared by
 * three public entry points. The routine is a template over an edit interface: one implementation
 * collects edits in a side table and leaves the rows alone, the other writes straight into the
 * bond rows and a selection. Each driver checks the rows, makes sure ring data of sufficient grade
 * exists, then walks the bonds in index order. Because reads go through the same interface as
 * edits, an axis sees the marks and turned bonds left by earlier axes, so the visiting order
 * affects the result. Errors stop the walk, while warnings only leave one axis unmarked.
 */
#include "core/stereo/atropisomer_wedging.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/wedge_rows.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::AtropisomerError;
using model::BondDirection;
using model::BondOrder;
using Vec3 = std::array<double, 3>;

// An absolute threshold in coordinate units, not scaled to the bond lengths. It decides when an
// axis or a projected substituent counts as having no length, when two substituents share a side,
// and when one atom counts as higher than another.
constexpr double kWedgingTolerance = 1e-7;
constexpr double kWedgingNormFloor = 1e-16;

constexpr std::string_view kNoFrame =
    "Cound not get a frame of reference for an atropisomer bond - atoms are:";
constexpr std::string_view kNoVector =
    "Failed to get a representative vector for the defining bond of an atropisomer - atoms are:";
constexpr std::string_view kNoBond =
    "Failed to find a good bond to set as UP or DOWN for an atropisomer - atoms are:";
constexpr std::string_view kUnexpectedWedge =
    "Wedge or hash bond found on atropisomer where not expected - atoms are:";

Vec3 wedging_minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double wedging_dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec3& a) { return std::sqrt(wedging_dot(a, a)); }
Vec3 wedging_cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Reads one conformer row without a bounds test, so check_rows must have matched the row count to
// the atom count first. A conformer of kind None has no rows to read and must not get here.
// Two-dimensional rows are lifted to z = 0 so that the vector helpers serve both kinds.
Vec3 wedging_position(const ConformerView& conformer, std::uint64_t atom) {
  if (conformer.kind == ConformerView::Kind::ThreeD) return conformer.rows_3d[atom];
  const auto& row = conformer.rows_2d[atom];
  return {row[0], row[1], 0.0};
}

AtropisomerError wedging_normalization_failure(std::uint64_t a, std::uint64_t b) {
  return AtropisomerError::Normalization{
      errors::StereoGeometryError::ZeroLengthVector{model::AtomId(a), model::AtomId(b)}};
}

// Only the wedge and the hash are marks. A wavy bond or any other direction code is not one, and
// wedge_one_axis treats those separately.
bool is_mark(BondDirection direction) {
  return direction == BondDirection::BeginWedge || direction == BondDirection::BeginDash;
}

bool is_wedged_atropisomer_stereo(model::BondStereo stereo) {
  return stereo == model::BondStereo::AtropCw || stereo == model::BondStereo::AtropCcw;
}

// The direction code of a mark from its bits: 1 wedge, 2 hash.
BondDirection mark_from_bit(unsigned bit) {
  return bit != 0 ? BondDirection::BeginDash : BondDirection::BeginWedge;
}

// One end of an axis as the wedging sees it.
struct AxisEnd {
  std::uint64_t atom = 0;
  std::vector<std::uint64_t> bonds;  // two are ordered by their far atoms
};

// How the procedure ended for one axis: nothing (done) or a warning code.
using AxisOutcome = std::expected<std::optional<std::uint8_t>, AtropisomerError>;

// The procedure fixes both how a mark is computed and how candidates are ranked. ThreeD takes the
// direction from atom heights, the other two from the parity formula, and NoCoordinates ranks ring
// membership differently from the other two.
enum class Procedure : std::uint8_t { NoCoordinates, TwoD, ThreeD };

using wedge_rows::MoleculeRows;
using wedge_rows::QueryRows;

// The bond-edit interface of the plan: every read goes through the pending
// entries, every edit into them. The rows are only read.
class PlanEdits {
 public:
  // Keeps references to all three arguments, so they must outlive this object.
  PlanEdits(const MoleculeRows& rows, const RingInfo& rings, const std::set<std::uint64_t>& excluded)
      : rows_(rows), rings_(rings), excluded_(excluded) {}

  [[nodiscard]] const MoleculeRows& rows() const { return rows_; }
  [[nodiscard]] const RingInfo& rings() const { return rings_; }

  // A pending entry hides the row completely, with direction and both ends taken from it. This is
  // how a bond turned or marked for one axis looks changed to the next axis while the row itself
  // stays as it was.
  [[nodiscard]] WedgedBondView view(std::uint64_t bond) const {
    const model::Bond& row = rows_.bond(bond);
    if (const auto it = pending_.find(bond); it != pending_.end()) {
      // Kind was stored through model::code, so this cast relies on that code being the
      // enumerator's own number.
      return {static_cast<BondDirection>(it->second.kind), it->second.begin, it->second.end};
    }
    return {row.direction, row.begin.value, row.end.value};
  }
  [[nodiscard]] bool unavailable(std::uint64_t bond) const {
    return excluded_.contains(bond) || claimed_.contains(bond);
  }
  // The atom must be one of the bond's two ends: the old begin atom simply becomes the new end,
  // with no check. A bond that already starts there gets no entry, so it does not show up among
  // the plan's choices for this reason alone.
  void orient(std::uint64_t bond, std::uint64_t atom, std::uint64_t axis) {
    // The view is a copy taken before the entry is touched, so the old begin atom is still at hand
    // after entry.begin is overwritten.
    const WedgedBondView current = view(bond);
    if (current.begin == atom) return;
    WedgeChoice& entry = entry_for(bond, axis);
    entry.begin = atom;
    entry.end = current.begin;
  }
  void set_direction(std::uint64_t bond, BondDirection direction, std::uint64_t axis) {
    entry_for(bond, axis).kind = static_cast<std::int64_t>(model::code(direction));
  }
  // Overwrites the entry's axis, because an earlier axis may have created the entry while merely
  // turning the bond. A bond turned for axis 3 and then claimed for axis 7 ends up recorded under
  // 7.
  void claim(std::uint64_t bond, std::uint64_t axis) {
    entry_for(bond, axis).axis = axis;
    claimed_.insert(bond);
  }

  // Ascending order of both lists comes from iterating a std::set and a std::map. Choices can hold
  // more bonds than claimed, since turned bonds and recomputed existing marks have entries without
  // being claimed.
  AtropWedgePlan finish(std::vector<WedgeWarning> warnings) && {
    AtropWedgePlan plan;
    plan.claimed.assign(claimed_.begin(), claimed_.end());
    for (const auto& [bond, choice] : pending_) plan.choices.emplace_back(bond, choice);
    plan.warnings = std::move(warnings);
    return plan;
  }

 private:
  // Creates the entry from the row's current state on first use, so a later edit of one field
  // leaves the others equal to the row. For an entry that exists the axis argument is ignored.
  WedgeChoice& entry_for(std::uint64_t bond, std::uint64_t axis) {
    const auto it = pending_.find(bond);
    if (it != pending_.end()) return it->second;
    const model::Bond& row = rows_.bond(bond);
    WedgeChoice fresh;
    fresh.kind = static_cast<std::int64_t>(model::code(row.direction));
    // The field called atom receives the bond index here, and InPlaceEdits::claim fills it the
    // same way.
    fresh.atom = bond;
    fresh.begin = row.begin.value;
    fresh.end = row.end.value;
    fresh.axis = axis;
    return pending_.emplace(bond, fresh).first->second;
  }

  const MoleculeRows& rows_;
  const RingInfo& rings_;
  const std::set<std::uint64_t>& excluded_;
  std::map<std::uint64_t, WedgeChoice> pending_;
  std::set<std::uint64_t> claimed_;
};

// The bond-edit interface on the graph's own rows (a molecule's or a query
// graph's): edits land in the rows at once, claims in the selection, whose
// entries are unavailable as marks.
template <class Rows>
class InPlaceEdits {
 public:
  InPlaceEdits(const Rows& rows, const RingInfo& rings, WedgeSelection& selection)
      : rows_(rows), rings_(rings), selection_(selection) {}

  [[nodiscard]] const Rows& rows() const { return rows_; }
  [[nodiscard]] const RingInfo& rings() const { return rings_; }

  [[nodiscard]] WedgedBondView view(std::uint64_t bond) const {
    const model::Bond& row = rows_.bond(bond);
    return {row.direction, row.begin.value, row.end.value};
  }
  [[nodiscard]] bool unavailable(std::uint64_t bond) const {
    return selection_.wedges.contains(bond);
  }
  void orient(std::uint64_t bond, std::uint64_t atom, std::uint64_t /*axis*/) {
    // The row view is const but hands out mutable bonds, so a const Rows does not mean that the
    // graph stays unchanged.
    model::Bond& row = rows_.mutable_bond(bond);
    if (row.begin.value == atom) return;
    // The end must be written before the begin. In the other order the old begin atom would be
    // lost and both ends would name the same atom.
    row.end = row.begin;
    row.begin = model::AtomId(atom);
  }
  void set_direction(std::uint64_t bond, BondDirection direction, std::uint64_t /*axis*/) {
    rows_.mutable_bond(bond).direction = direction;
  }
  // Copies the row as it stands now, so the bond must already be turned and have its direction
  // when this is called. Once in the selection, the bond is no longer available as a candidate for
  // later axes.
  void claim(std::uint64_t bond, std::uint64_t axis) {
    const model::Bond& row = rows_.bond(bond);
    WedgeChoice choice;
    choice.kind = static_cast<std::int64_t>(model::code(row.direction));
    choice.atom = bond;
    choice.begin = row.begin.value;
    choice.end = row.end.value;
    choice.axis = axis;
    selection_.wedges[bond] = choice;
  }

 private:
  const Rows& rows_;
  const RingInfo& rings_;
  WedgeSelection& selection_;
};

template <class Edits>
void print_warning(const Edits& edits, std::string_view message, std::uint64_t axis) {
  const WedgedBondView ends = edits.view(axis);
  // The precision argument bounds the read to the view's length, as a string_view need not end in
  // a null character.
  std::fprintf(stderr, "%.*s %llu %llu\n", static_cast<int>(message.size()), message.data(),
               static_cast<unsigned long long>(ends.begin),
               static_cast<unsigned long long>(ends.end));
}

// The two ends of an axis from its atoms as the setting sees them; nothing
// when an end has no other bond.
template <class Edits>
std::optional<std::array<AxisEnd, 2>> axis_ends(const Edits& edits, std::uint64_t axis) {
  const WedgedBondView ends = edits.view(axis);
  std::array<AxisEnd, 2> result;
  // The begin atom is end 0 and the end atom is end 1. The parity formula and the flips depend on
  // this numbering.
  const std::uint64_t atoms[2] = {ends.begin, ends.end};
  for (std::size_t e = 0; e < 2; ++e) {
    result[e].atom = atoms[e];
    std::vector<std::pair<std::uint64_t, std::uint64_t>> others;  // (far atom, bond)
    for (const model::AdjacencyEntry& entry : edits.rows().neighbors(atoms[e])) {
      if (entry.bond.value != axis) others.emplace_back(entry.neighbor.value, entry.bond.value);
    }
    if (others.empty()) return std::nullopt;
    // The order by far atom index is what gives the position of a bond in the list its meaning in
    // the parity formula. With far atoms 9 (bond 4) and 5 (bond 8) the list becomes 8, 4; without
    // the swap the mark would depend on the order in which neighbours are stored.
    if (others.size() == 2 && others[1].first < others[0].first) std::swap(others[0], others[1]);
    for (const auto& other : others) result[e].bonds.push_back(other.second);
  }
  return result;
}

// The direction from `c` to the far atom of `bond`.
template <class Edits>
Vec3 neighbour_offset(const Edits& edits, std::uint64_t bond, std::uint64_t c,
                      const ConformerView& conformer) {
  const WedgedBondView ends = edits.view(bond);
  const std::uint64_t far = ends.begin == c ? ends.end : ends.begin;
  Vec3 offset = wedging_minus(wedging_position(conformer, far), wedging_position(conformer, c));
  if (conformer.kind != ConformerView::Kind::ThreeD) offset[2] = 0.0;
  return offset;
}

// The reference vector (its frame y and z components) of an axis end, or a
// warning 4 or 5.
template <class Edits>
std::expected<std::variant<std::array<double, 2>, std::uint8_t>, AtropisomerError>
axis_end_projection(const Edits& edits, const AxisEnd& end, const BondFrame& frame,
                    const ConformerView& conformer) {
  // The later steps handle one or two substituents only. The degree limit in is_axis and the empty
  // test in axis_ends keep an axis within that range before this point.
  if (end.bonds.empty() || end.bonds.size() > 2) {
    return std::unexpected(AtropisomerError::CarrierCount{model::AtomId(end.atom), end.bonds.size()});
  }
  const Vec3 o1 = neighbour_offset(edits, end.bonds[0], end.atom, conformer);
  // Projecting on y and z drops the part along the axis and leaves the side on which the first
  // substituent lies. For an axis along x in the plane, an offset of (-0.5, 0.87) becomes (0.87,
  // 0).
  std::array<double, 2> u{wedging_dot(o1, frame.y), wedging_dot(o1, frame.z)};
  if (end.bonds.size() == 2) {
    const Vec3 o2 = neighbour_offset(edits, end.bonds[1], end.atom, conformer);
    const std::array<double, 2> t{wedging_dot(o2, frame.y), wedging_dot(o2, frame.z)};
    if (std::hypot(u[0], u[1]) < kWedgingTolerance) {
      // The first bond runs along the axis and shows no side, so its side is taken as opposite to
      // the second one's. The result still stands for the first bond, which keeps the flips
      // consistent.
      u = {-t[0], -t[1]};
    } else if (u[0] * t[0] + u[1] * t[1] > kWedgingTolerance) {
      return atrop_warning::same_side;
    }
  }
  const double length = std::hypot(u[0], u[1]);
  if (length < kWedgingTolerance) return atrop_warning::short_projection;
  if (length < kWedgingNormFloor) {
    const WedgedBondView ends = edits.view(end.bonds[0]);
    return std::unexpected(
        wedging_normalization_failure(end.atom, ends.begin == end.atom ? ends.end : ends.begin));
  }
  return std::array<double, 2>{u[0] / length, u[1] / length};
}

// One bond that could carry the mark, with its rank. A lower key is better, size is compared only
// when coordinates exist, code is the direction the bond would get, and end says at which axis end
// (0 or 1) it would start.
struct Candidate {
  std::uint64_t key = 0;
  std::uint64_t size = 0;
  bool single = false;
  std::optional<BondDirection> code;
  std::size_t end = 0;
  std::uint64_t bond = 0;
};

// Runs the procedure for one axis in any setting.
template <class Edits>
AxisOutcome wedge_one_axis(Edits& edits, std::uint64_t axis, Procedure procedure,
                           const ConformerView& conformer) {
  const auto& rows = edits.rows();
  const auto ends = axis_ends(edits, axis);
  if (!ends) return atrop_warning::no_other_bond;
  for (const AxisEnd& end : *ends) {
    for (const std::uint64_t bond : end.bonds) {
      if (edits.view(bond).direction == BondDirection::Unknown) return atrop_warning::wavy_bond;
    }
  }
  // The axis label enters the formula as a single bit, 1 for AtropCw and 0 for AtropCcw, so the
  // two labels give opposite marks on the same bond.
  const unsigned s = rows.bond(axis).stereo == model::BondStereo::AtropCw ? 1 : 0;

  // The 2D flips: end 0's bonds read end 1's vector, and the other way round.
  std::array<unsigned, 2> flip{0, 0};
  if (procedure == Procedure::TwoD) {
    auto frame = bond_frame_of_reference((*ends)[0].atom, (*ends)[1].atom, conformer);
    if (!frame) return std::unexpected(std::move(frame.error()));
    if (!*frame) {
      print_warning(edits, kNoFrame, axis);
      return atrop_warning::short_axis;
    }
    std::array<std::array<double, 2>, 2> vectors{};
    for (std::size_t e = 0; e < 2; ++e) {
      auto projected = axis_end_projection(edits, (*ends)[e], **frame, conformer);
      if (!projected) return std::unexpected(std::move(projected.error()));
      if (const auto* warning = std::get_if<std::uint8_t>(&*projected)) return *warning;
      vectors[e] = std::get<std::array<double, 2>>(*projected);
      if (std::hypot(vectors[e][0], vectors[e][1]) < kWedgingTolerance) {
        print_warning(edits, kNoVector, axis);
        return atrop_warning::short_projection;
      }
    }
    // Only the sign of the y component matters: a negative value means that the end's first
    // substituent lies on the negative side of the axis. Mirroring one end therefore inverts the
    // marks at the other.
    flip = {vectors[1][0] < 0 ? 1u : 0u, vectors[0][0] < 0 ? 1u : 0u};
  }
  // Each factor inverts the mark: the label, being at end 1, being the second bond of the end, and
  // the flip. For AtropCw the first bond of end 0 gives 1, a hash; its second bond gives 1 ^ 1 =
  // 0, a wedge. With flip[0] set, the first bond turns into a wedge as well.
  const auto formula = [&](std::size_t e, std::size_t w) {
    return mark_from_bit(s ^ static_cast<unsigned>(e == 1) ^ static_cast<unsigned>(w == 1) ^
                         flip[e]);
  };

  // Marks already starting at an end atom keep their bonds.
  bool any_mark = false;
  for (std::size_t e = 0; e < 2 && !any_mark; ++e) {
    for (const std::uint64_t bond : (*ends)[e].bonds) {
      const WedgedBondView view = edits.view(bond);
      const BondOrder order = rows.bond(bond).order;
      // In 3D a mark counts only on a single or aromatic bond, and the loop below applies the same
      // filter. In the other procedures the bond order is not looked at.
      const bool order_ok = procedure != Procedure::ThreeD || order == BondOrder::Single ||
                            order == BondOrder::Aromatic;
      if (order_ok && is_mark(view.direction) && view.begin == (*ends)[e].atom) any_mark = true;
    }
  }
  if (any_mark) {
    // Every mark that starts at either end is recomputed, not just the first one found. None is
    // claimed, so these bonds add nothing to the claimed set or the selection.
    for (std::size_t e = 0; e < 2; ++e) {
      const auto& bonds = (*ends)[e].bonds;
      for (std::size_t w = 0; w < bonds.size(); ++w) {
        const WedgedBondView view = edits.view(bonds[w]);
        const BondOrder order = rows.bond(bonds[w]).order;
        if (!is_mark(view.direction) || view.begin != (*ends)[e].atom) continue;
        if (procedure == Procedure::ThreeD) {
          if (order != BondOrder::Single && order != BondOrder::Aromatic) continue;
          edits.set_direction(bonds[w], z_wedge_direction(view.begin, view.end, conformer), axis);
        } else {
          edits.set_direction(bonds[w], formula(e, w), axis);
        }
      }
    }
    return std::nullopt;
  }

  std::optional<Candidate> best;
  for (std::size_t e = 0; e < 2; ++e) {
    const AxisEnd& end = (*ends)[e];
    for (std::size_t w = 0; w < end.bonds.size(); ++w) {
      const std::uint64_t c = end.bonds[w];
      const BondOrder order = rows.bond(c).order;
      if (order != BondOrder::Single && order != BondOrder::Aromatic) continue;
      if (edits.unavailable(c)) continue;
      const WedgedBondView view = edits.view(c);
      if (view.direction != BondDirection::None) {
        // Marks that start at an end atom were dealt with above, so a bond arriving here has
        // either a mark starting at its far atom or another kind of direction. The former is
        // passed over; the latter, when it starts here, ends the axis with a warning unless the
        // procedure is 2D. In no case does a bond that already has a direction become a candidate.
        const bool starts_here = view.begin == end.atom;
        if (starts_here && (procedure != Procedure::TwoD || is_mark(view.direction))) {
          print_warning(edits, kUnexpectedWedge, axis);
          return atrop_warning::unexpected_wedge;
        }
        continue;
      }
      // The height test runs from begin to end, so the bond must start at the axis atom before its
      // direction is computed. This happens before the ranking, hence a candidate that loses stays
      // turned. The other procedures turn only the winner.
      if (procedure == Procedure::ThreeD) edits.orient(c, end.atom, axis);
      const RingInfo& rings = edits.rings();
      if (!rings.initialized) {
        return std::unexpected(AtropisomerError::SourcePrecondition{"RingInfo not initialized"});
      }
      // A bond beyond the end of the membership table counts as being in no ring.
      const std::uint64_t n = c < rings.bond_members.size() ? rings.bond_members[c].size() : 0;
      Candidate candidate;
      candidate.single = order == BondOrder::Single;
      candidate.end = e;
      candidate.bond = c;
      if (procedure == Procedure::NoCoordinates) {
        // Without coordinates the ring count is the whole rank, so a chain bond with key 0 beats
        // any ring bond.
        candidate.key = n;
      } else if (n == 0) {
        // With coordinates a chain bond gets 10, which places it behind bonds in one to nine
        // rings. A bond in one ring has key 1 and wins against it.
        candidate.key = 10;
      } else {
        candidate.key = n;
        const std::uint64_t smallest = min_bond_ring_size(rings, c);
        // A smallest ring of nine or more atoms is stored as size 0, so such a bond cannot win by
        // ring size.
        candidate.size = smallest >= 9 ? 0 : smallest;
      }
      const auto code_of = [&]() {
        if (procedure == Procedure::ThreeD) {
          const WedgedBondView oriented = edits.view(c);
          return z_wedge_direction(oriented.begin, oriented.end, conformer);
        }
        return formula(e, w);
      };
      // From here on the candidate's key is equal to or lower than the best one's.
      if (best && candidate.key > best->key) continue;
      const bool sizes_count = procedure != Procedure::NoCoordinates;
      if (!best || candidate.key < best->key ||
          (sizes_count && candidate.size > best->size)) {
        candidate.code = code_of();
        best = candidate;
        continue;
      }
      bool tie = false;
      // A single bond already held is not given up for an aromatic one, and an aromatic one yields
      // to a single bond. Only bonds of the same sort reach the comparison of marks.
      if (best->single) {
        if (!candidate.single) continue;
        tie = true;
      } else if (candidate.single) {
        best->code = code_of();
        best->end = e;
        best->bond = c;
        best->single = true;
      } else {
        tie = true;
      }
      if (tie) {
        const BondDirection d = code_of();
        // A wedge displaces a hash and otherwise the earlier bond stays. For AtropCw without
        // coordinates and with two equal chain bonds at each end, the first bond of end 0 is a
        // hash, its second is a wedge and takes over, and the wedge found at end 1 changes
        // nothing.
        if (!best->code || (*best->code == BondDirection::BeginDash && d == BondDirection::BeginWedge)) {
          best->code = d;
          best->end = e;
          best->bond = c;
        }
      }
    }
  }
  if (!best) {
    print_warning(edits, kNoBond, axis);
    return atrop_warning::no_candidate;
  }
  // Turn, direction, claim, in this order: the in-place claim copies the finished row into the
  // selection, so a claim made earlier would record the old ends or direction.
  edits.orient(best->bond, (*ends)[best->end].atom, axis);
  edits.set_direction(best->bond, *best->code, axis);
  edits.claim(best->bond, axis);
  return std::nullopt;
}

// Ligands of an atom: neighbours, stored hydrogens and the cached implicit
// hydrogen count (which must have been computed unless the atom has none).
template <class Rows>
std::expected<std::uint64_t, AtropisomerError> total_degree(const Rows& rows, std::uint64_t atom) {
  if (atom >= rows.atom_count()) {
    return std::unexpected(AtropisomerError::Valence{
        model::AtomValenceError::AtomOutOfRange{model::AtomId(atom), rows.atom_count()}});
  }
  const model::AtomProperties& body = rows.atom_body(atom);
  std::uint64_t degree = rows.neighbors(atom).size() + body.explicit_hydrogens;
  if (!body.no_implicit) {
    const std::int32_t implicit = body.source_valence_facts.implicit_valence;
    // A negative count means that the cache was not filled. Adding it would make the degree wrong,
    // so it is reported as an error instead.
    if (implicit < 0) {
      return std::unexpected(AtropisomerError::Valence{
          model::AtomValenceError::ImplicitValenceCacheNotInitialized{rows.atom_id(atom)}});
    }
    degree += static_cast<std::uint64_t>(implicit);
  }
  return degree;
}

template <class Edits>
std::expected<bool, AtropisomerError> is_axis(const Edits& edits, std::uint64_t bond) {
  const model::Bond& row = edits.rows().bond(bond);
  // Order and label are tested before any degree, so a bond that cannot be an axis does not fail
  // on an unfilled hydrogen cache.
  if (row.order != BondOrder::Single || !is_wedged_atropisomer_stereo(row.stereo)) return false;
  const WedgedBondView ends = edits.view(bond);
  std::array<std::uint64_t, 2> degrees{};
  for (std::size_t k = 0; k < 2; ++k) {
    auto degree = total_degree(edits.rows(), k == 0 ? ends.begin : ends.end);
    if (!degree) return std::unexpected(std::move(degree.error()));
    // A first end with too few ligands returns before the second one is examined, so a missing
    // cache on the second atom goes unreported in that case. The upper limit is tested only after
    // both degrees are known.
    if (*degree < 2) return false;
    degrees[k] = *degree;
  }
  return degrees[0] <= 3 && degrees[1] <= 3;
}

// Three-component rows that are not flagged as 3D are handled with the 2D procedure. The z flag,
// not the row width, decides whether heights may set the marks.
Procedure procedure_for(const ConformerView& conformer) {
  switch (conformer.kind) {
    case ConformerView::Kind::None:
      return Procedure::NoCoordinates;
    case ConformerView::Kind::ThreeD:
      return conformer.is_3d ? Procedure::ThreeD : Procedure::TwoD;
    case ConformerView::Kind::TwoD:
      break;
  }
  return Procedure::TwoD;
}

// Warnings go into the caller's vector as they occur, so those of earlier axes survive when a
// later axis fails. Edits already made through the interface are not rolled back.
template <class Edits>
std::expected<void, AtropisomerError> wedge_all_axes(Edits& edits, const ConformerView& conformer,
                                                     std::vector<WedgeWarning>& warnings) {
  const Procedure procedure = procedure_for(conformer);
  for (std::uint64_t bond = 0; bond < edits.rows().bond_count(); ++bond) {
    auto axis = is_axis(edits, bond);
    if (!axis) return std::unexpected(std::move(axis.error()));
    if (!*axis) continue;
    auto outcome = wedge_one_axis(edits, bond, procedure, conformer);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) warnings.push_back({bond, **outcome});
  }
  return {};
}

// Rows fit to be wedged: one conformer row per atom, every bond inside the
// atoms.
template <class Rows>
std::expected<void, AtropisomerError> check_rows(const Rows& rows, const ConformerView& conformer) {
  // Bonds are checked before the conformer because everything afterwards indexes atoms by the bond
  // ends. The begin atom is reported when it is out of range, otherwise the end atom.
  if (const auto bad = rows.bad_bond()) {
    const model::Bond& bond = rows.bond(*bad);
    const std::uint64_t atom = bond.begin.value >= rows.atom_count() ? bond.begin.value : bond.end.value;
    return std::unexpected(AtropisomerError::Valence{
        model::AtomValenceError::AtomOutOfRange{model::AtomId(atom), rows.atom_count()}});
  }
  if (conformer.kind == ConformerView::Kind::None) return {};
  if (conformer.row_count() == rows.atom_count()) return {};
  return std::unexpected(AtropisomerError::InvalidCoordinates{
      model::CoordinateBlockError(model::CoordinateBlockError::RowCount{
          conformer.kind == ConformerView::Kind::TwoD ? "2D" : "3D", 0, conformer.row_count(),
          rows.atom_count()})});
}

// The number of rings a bond belongs to is a ranking key, and it depends on which ring set was
// searched for. Ring data of any other kind is therefore replaced by the drivers.
bool sssr_or_better(const RingInfo& info) {
  return info.initialized &&
         (info.find_type == RingFindType::Sssr || info.find_type == RingFindType::SymmSssr);
}

template <class Rows>
std::expected<void, AtropisomerError> acquire_sssr(const Rows& rows, RingInfo& info) {
  auto found = new_sssr_ring_info(rows.ring_graph());
  if (!found) return std::unexpected(AtropisomerError::RingFinding{std::move(found.error())});
  // Assigned only after the search has succeeded, so a failure leaves the caller's ring data as it
  // was.
  info = std::move(*found);
  return {};
}

// The in-place driver over either graph kind: rings found when they are not
// SSSR or better, then every axis in bond order; the warnings reach the
// selection also when an axis fails.
template <class Rows>
std::expected<void, AtropisomerError> wedge_in_place(const Rows& rows, RingInfo& ring_info,
                                                     const ConformerView& conformer,
                                                     WedgeSelection& selection) {
  // Must come first: rows that do not fit are rejected before ring data, bonds or the selection
  // are modified.
  if (auto checked = check_rows(rows, conformer); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (!sssr_or_better(ring_info)) {
    if (auto acquired = acquire_sssr(rows, ring_info); !acquired) {
      return std::unexpected(std::move(acquired.error()));
    }
  }
  InPlaceEdits<Rows> edits(rows, ring_info, selection);
  std::vector<WedgeWarning> warnings;
  auto done = wedge_all_axes(edits, conformer, warnings);
  // Appended before the outcome is returned, whether or not the walk failed. On failure the bonds
  // marked for earlier axes also stay marked.
  selection.warnings.insert(selection.warnings.end(), warnings.begin(), warnings.end());
  return done;
}

}  // namespace

std::expected<void, model::AtomValenceError> fill_axis_valence_caches(model::TopologyBlock& topology) {
  // Tests the label alone and not the bond order, so it is somewhat broader than the axis test and
  // may fill the cache for a bond that is not used as an axis.
  const bool has_axis = std::ranges::any_of(
      topology.bonds, [](const model::Bond& bond) { return is_wedged_atropisomer_stereo(bond.stereo); });
  if (!has_axis) return {};
  const bool complete = std::ranges::all_of(topology.atoms, [](const model::Atom& atom) {
    return atom.body.no_implicit || atom.body.source_valence_facts.implicit_valence >= 0;
  });
  if (complete) return {};
  auto valences = assign_valences_lenient(topology);
  if (!valences) return std::unexpected(std::move(valences.error()));
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    auto& facts = topology.atoms[a].body.source_valence_facts;
    // Counts that are already known are kept, even though valences were computed for the whole
    // molecule. Writing starts only after that computation has succeeded, so an error leaves the
    // facts untouched here.
    if (facts.implicit_valence >= 0) continue;
    facts = {static_cast<std::int8_t>(valences->explicit_valence[a]),
             static_cast<std::int8_t>(valences->implicit_hydrogens[a])};
  }
  return {};
}

std::expected<std::optional<BondFrame>, AtropisomerError> bond_frame_of_reference(
    std::uint64_t a, std::uint64_t b, const ConformerView& conformer) {
  const bool three_d = conformer.kind == ConformerView::Kind::ThreeD;
  Vec3 x = wedging_minus(wedging_position(conformer, b), wedging_position(conformer, a));
  if (!three_d) x[2] = 0.0;
  const double length = norm(x);
  // Written as a negated comparison so that a NaN length, from NaN coordinates, also ends up with
  // no frame.
  if (!(length >= kWedgingTolerance)) return std::nullopt;
  x = {x[0] / length, x[1] / length, x[2] / length};
  BondFrame frame;
  if (three_d && conformer.is_3d) {
    // The helper direction must not be parallel to the axis, or the cross product vanishes. It is
    // z, except for an axis that itself runs along z, where x is used. For an axis along x this
    // gives y = (0, 1, 0) and z = (0, 0, 1), the same frame as the planar branch below.
    const Vec3 r = (std::abs(x[0]) > kWedgingTolerance || std::abs(x[1]) > kWedgingTolerance) ? Vec3{0, 0, 1}
                                                                                 : Vec3{1, 0, 0};
    const Vec3 v = wedging_cross(r, x);
    if (norm(v) < kWedgingNormFloor) return std::unexpected(wedging_normalization_failure(a, b));
    const Vec3 w = wedging_cross(x, v);
    if (norm(w) < kWedgingNormFloor) return std::unexpected(wedging_normalization_failure(a, b));
    const double lv = norm(v);
    const double lw = norm(w);
    frame.y = {v[0] / lv, v[1] / lv, v[2] / lv};
    frame.z = {w[0] / lw, w[1] / lw, w[2] / lw};
    return frame;
  }
  const double m = std::hypot(x[0], x[1]);
  // For 2D rows m is 1 up to rounding, as x was normalised within the plane. It can vanish only
  // for three-component rows treated as flat whose axis points along z, where no perpendicular in
  // the plane is defined.
  if (m < kWedgingNormFloor) return std::unexpected(wedging_normalization_failure(a, b));
  // The axis turned by a quarter counterclockwise in the plane: direction (0, 1) gives y = (-1,
  // 0).
  frame.y = {-x[1] / m, x[0] / m, 0.0};
  frame.z = {0.0, 0.0, 1.0};
  return frame;
}

BondDirection z_wedge_direction(std::uint64_t begin, std::uint64_t end,
                                const ConformerView& conformer) {
  if (conformer.kind != ConformerView::Kind::ThreeD) return BondDirection::BeginDash;
  const double rise = conformer.rows_3d[end][2] - conformer.rows_3d[begin][2];
  // Equal heights, or a difference within the tolerance, give a hash. A rise of 0.5 gives a wedge,
  // while 0 and -0.5 both give a hash. Swapping begin and end can therefore change the answer,
  // which is why callers turn the bond first.
  return rise > kWedgingTolerance ? BondDirection::BeginWedge : BondDirection::BeginDash;
}

bool has_atropisomer_axis_candidate(const model::TopologyBlock& topology) {
  return std::ranges::any_of(topology.bonds, [](const model::Bond& bond) {
    return bond.order == BondOrder::Single && is_wedged_atropisomer_stereo(bond.stereo);
  });
}

std::expected<AtropWedgePlan, AtropisomerError> plan_atropisomer_wedges(
    const model::TopologyBlock& topology, std::optional<RingInfo>* slot, const RingInfo* given,
    const ConformerView& conformer, const std::set<std::uint64_t>& excluded) {
  const MoleculeRows rows(topology);
  if (auto checked = check_rows(rows, conformer); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // Ring data in the slot takes precedence even when its grade is too low; it is then searched for
  // anew and the given data is not tried as a substitute.
  const RingInfo* rings = (slot != nullptr && slot->has_value()) ? &**slot : given;
  if (rings == nullptr || !sssr_or_better(*rings)) {
    if (slot == nullptr) return std::unexpected(AtropisomerError::RingInfoNotSssr{});
    RingInfo found;
    if (auto acquired = acquire_sssr(rows, found); !acquired) {
      return std::unexpected(std::move(acquired.error()));
    }
    *slot = std::move(found);
    rings = &**slot;
  }
  // Without a candidate every bond fails the axis test: the plan is empty.
  if (!has_atropisomer_axis_candidate(topology)) return AtropWedgePlan{};
  PlanEdits edits(rows, *rings, excluded);
  std::vector<WedgeWarning> warnings;
  // On failure only the error is returned and the pending edits and warnings are dropped, unlike
  // in the in-place variants.
  if (auto done = wedge_all_axes(edits, conformer, warnings); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return std::move(edits).finish(std::move(warnings));
}

std::expected<void, AtropisomerError> wedge_atropisomer_bonds_in_place(
    model::TopologyBlock& topology, RingInfo& ring_info, const ConformerView& conformer,
    WedgeSelection& selection) {
  // The temporary row view lives until the call has returned, which covers the edit object that
  // refers to it.
  return wedge_in_place(MoleculeRows(topology), ring_info, conformer, selection);
}

std::expected<void, AtropisomerError> wedge_atropisomer_bonds(model::QueryGraph& graph,
                                                              RingInfo& ring_info,
                                                              const ConformerView& conformer,
                                                              WedgeSelection& selection) {
  return wedge_in_place(QueryRows(graph), ring_info, conformer, selection);
}

}  // namespace tarvex::core
