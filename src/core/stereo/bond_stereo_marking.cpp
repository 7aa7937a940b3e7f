/*
 * Decides how a bond should be drawn for stereo: its direction, a numeric code and whether its
 * ends are to be swapped. Single and aromatic bonds take their mark from a wedge choice or their
 * own direction, while double bonds are either crossed or left plain. An unspecified double bond
 * is crossed only after passing a chain of tests on candidacy, neighbour count, valence against
 * degree, and distinct ranks. A separate shortcut answers for double bonds in small rings from
 * flags that have to be filled beforehand. The pointers in the context are dereferenced unchecked,
 * so they must be set.
 */
#include "core/stereo/bond_stereo_marking.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/stereo/potential_candidates.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "core/values/property_i32.hpp"
#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using errors::PotentialStereoError;
using errors::WedgeError;
using model::BondDirection;
using model::BondOrder;
using model::BondStereo;

constexpr BondStereoMarking kNoMark{};
constexpr BondStereoMarking kCrossed{BondDirection::EitherDouble, 3, false};

std::unexpected<WedgeError> potential_fault(PotentialStereoError error) {
  return std::unexpected(WedgeError(WedgeError::PotentialStereo{std::move(error)}));
}

// Explicit hydrogens are taken off the count because `total_degree_from_rows` adds them itself: a
// count of 3 with 1 explicit gives 2. Atoms flagged `no_implicit` give 0 without reading the
// table.
std::expected<std::int32_t, WedgeError> implicit_of(const BondStereoMarkingContext& context,
                                                    const model::Atom& atom) {
  if (atom.body.no_implicit) return 0;
  auto count = potential_hydrogen_count(atom, context.valences->implicit_hydrogens);
  if (!count) return potential_fault(std::move(count.error()));
  return *count - atom.body.explicit_hydrogens;
}

// Whether the atom's row holds a wavy bond that starts at the atom.
bool wavy_bond_from(const model::TopologyBlock& topology, std::uint64_t atom) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const model::Bond& bond = topology.bonds[entry.bond.index()];
    if (bond.direction == BondDirection::Unknown && bond.begin.value == atom) return true;
  }
  return false;
}

// A missing property is an empty result, not an error, while a value that cannot become a signed
// 32-bit integer is one. Text is parsed, and an unsigned 2147483648 is refused because the limit
// is 2147483647.
std::expected<std::optional<std::int32_t>, WedgeError> read_rank(const model::Atom& atom,
                                                                 std::string_view key) {
  const model::PropertyValue* value = atom.body.props.get(key);
  if (value == nullptr) return std::nullopt;
  if (const auto* text = value->if_string()) {
    auto parsed = property_value_as_i32(*value);
    if (!parsed) {
      return std::unexpected(WedgeError(WedgeError::InvalidStereoRank{
          atom.id, key, model::PropertyText(parsed.error().message())}));
    }
    (void)text;
    return *parsed;
  }
  if (const auto* number = value->if_int()) return *number;
  if (const auto* number = value->if_uint()) {
    if (*number > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(WedgeError(WedgeError::UnsignedRankOverflow{atom.id, key, *number}));
    }
    return static_cast<std::int32_t>(*number);
  }
  return std::unexpected(WedgeError(WedgeError::InvalidStereoRankType{atom.id, key, value->kind()}));
}

// The caller has already checked `bond_index`. A wedge choice, looked up by bond id, replaces the
// bond's own direction: one at a chiral centre is computed from the conformer, any other carries
// the direction in its `kind`.
std::expected<BondStereoMarking, WedgeError> mark_single(
    const model::TopologyBlock& topology, const std::map<std::uint64_t, WedgeChoice>& wedges,
    std::uint64_t bond_index, const ConformerView& conformer) {
  const model::Bond& bond = topology.bonds[bond_index];
  BondDirection direction = bond.direction;
  const auto found = wedges.find(bond.id.value);
  const WedgeChoice* choice = found == wedges.end() ? nullptr : &found->second;
  if (choice != nullptr) {
    if (choice->is_chiral_center()) {
      auto derived = bond_wedge_direction(topology, bond_index, choice->atom, conformer);
      if (!derived) return std::unexpected(std::move(derived.error()));
      direction = *derived;
    } else {
      direction = static_cast<BondDirection>(choice->kind);
    }
  }
  switch (direction) {
    case BondDirection::None:
    case BondDirection::EndDownRight:
    case BondDirection::EndUpRight:
      return BondStereoMarking{direction, 0, false};
    case BondDirection::BeginWedge:
    case BondDirection::BeginDash:
    case BondDirection::Unknown: {
      const std::uint32_t code = direction == BondDirection::BeginWedge  ? 1
                                 : direction == BondDirection::BeginDash ? 6
                                                                         : 4;
      // A wedge is read from the bond's begin atom, so a choice made at the other end asks for a
      // swap. For a bond from 2 to 7, a choice at atom 7 gives true and one at atom 2 gives false.
      const bool reverse = choice != nullptr && choice->is_chiral_center() &&
                           static_cast<std::uint32_t>(choice->atom) !=
                               static_cast<std::uint32_t>(bond.begin.value);
      return BondStereoMarking{direction, code, reverse};
    }
    // Every direction not listed above, EitherDouble among them, ends up as the crossed mark, even
    // on a single bond.
    default:
      return kCrossed;
  }
}

}  // namespace

// Adds the explicit valence row to the implicit hydrogens. The row is checked before the atom
// itself, so an atom beyond both tables is reported as a valence table fault, and a negative row
// is refused before the cast to unsigned.
std::expected<std::uint32_t, WedgeError> total_valence_from_rows(
    const BondStereoMarkingContext& context, std::uint64_t atom) {
  const auto& rows = context.valences->explicit_valence;
  const std::uint64_t n = context.topology->atoms.size();
  if (atom >= rows.size()) {
    return potential_fault(PotentialStereoError::InvalidValence{"explicit_valence", rows.size(), n});
  }
  if (rows[atom] < 0) {
    return potential_fault(
        PotentialStereoError::InvalidValenceValue{"explicit_valence", model::AtomId(atom), rows[atom]});
  }
  if (atom >= n) {
    return std::unexpected(WedgeError(WedgeError::SourceStateIndex{"atom", atom, n}));
  }
  auto implicit = implicit_of(context, context.topology->atoms[atom]);
  if (!implicit) return std::unexpected(std::move(implicit.error()));
  return static_cast<std::uint32_t>(rows[atom]) + static_cast<std::uint32_t>(*implicit);
}

// Counts bonded neighbours plus explicit and implicit hydrogens, summed in 64 bits so that the
// range test sees the full value before narrowing.
std::expected<std::uint32_t, WedgeError> total_degree_from_rows(
    const BondStereoMarkingContext& context, std::uint64_t atom) {
  const model::TopologyBlock& topology = *context.topology;
  if (atom >= topology.atoms.size()) {
    return potential_fault(PotentialStereoError::Valence{model::AtomValenceError::AtomOutOfRange{
        model::AtomId(atom), topology.atoms.size()}});
  }
  const model::Atom& row = topology.atoms[atom];
  auto implicit = implicit_of(context, row);
  if (!implicit) return std::unexpected(std::move(implicit.error()));
  const std::uint64_t degree = model::adjacency_neighbors(topology.adjacency, atom).size() +
                               row.body.explicit_hydrogens + static_cast<std::uint64_t>(*implicit);
  if (degree > std::numeric_limits<std::uint32_t>::max()) {
    return potential_fault(PotentialStereoError::InvalidAtomDegree{model::AtomId(atom), degree});
  }
  return static_cast<std::uint32_t>(degree);
}

// True when no end has two single-bonded neighbours of equal rank. Missing and negative ranks are
// ignored, so an end with one ranked neighbour passes.
std::expected<bool, WedgeError> double_bond_sides_distinct_ranks(
    const BondStereoMarkingContext& context, std::uint64_t bond_index) {
  const model::TopologyBlock& topology = *context.topology;
  const model::Bond& bond = topology.bonds[bond_index];
  if (bond.order != BondOrder::Double && bond.order != BondOrder::Aromatic) return false;
  const std::string_view key =
      context.use_cip_ranks ? stereo_keys::cip_rank : stereo_keys::chiral_atom_rank;
  for (const model::AtomId side : {bond.begin, bond.end}) {
    // Started afresh for each end, since only neighbours on the same atom compete. Ranks 4 and 4
    // at one end fail, but a 4 at each end is fine.
    std::vector<std::int32_t> seen;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, side)) {
      if (entry.bond.value == bond.id.value) continue;
      const model::Bond& other = topology.bonds[entry.bond.index()];
      if (other.order != BondOrder::Single) continue;
      // A slash, or a wavy bond starting at this end, already says something about the geometry,
      // so the answer is false whatever the ranks are.
      if (other.direction == BondDirection::EndDownRight ||
          other.direction == BondDirection::EndUpRight ||
          (other.direction == BondDirection::Unknown && other.begin == side)) {
        return false;
      }
      auto rank = read_rank(topology.atoms[entry.neighbor.index()], key);
      if (!rank) return std::unexpected(std::move(rank.error()));
      if (!*rank || **rank < 0) continue;
      if (std::ranges::find(seen, **rank) != seen.end()) return false;
      seen.push_back(**rank);
    }
  }
  return true;
}

// Flags bonds in rings of up to 7 members; a ring of 8 leaves its bonds unflagged unless a smaller
// one holds them too. Old contents are discarded, and ring entries beyond `bond_count` are
// ignored.
void fill_small_ring_bonds(const RingInfo& ring_info, std::size_t bond_count,
                           std::vector<std::uint8_t>& small_ring_bonds) {
  small_ring_bonds.assign(bond_count, 0);
  for (const auto& ring : ring_info.bond_rings) {
    if (ring.empty() || ring.size() > 7) continue;
    for (const std::uint64_t bond : ring) {
      if (bond < bond_count) small_ring_bonds[bond] = 1;
    }
  }
}

// True means the double bond can be left plain without running the candidate search. False only
// means this shortcut does not decide, so the caller still needs `bond_stereo_marking_in_general`.
bool small_ring_double_bond_unmarked(const BondStereoMarkingContext& context,
                                     std::span<const std::uint8_t> small_ring_bonds,
                                     std::uint64_t bond_index) {
  const model::TopologyBlock& topology = *context.topology;
  if (bond_index >= topology.bonds.size()) return false;
  const model::Bond& bond = topology.bonds[bond_index];
  if (bond.order != BondOrder::Double || bond.stereo != BondStereo::None) return false;
  if (bond.id.value >= small_ring_bonds.size() || small_ring_bonds[bond.id.value] == 0) return false;
  // The candidate test fails before its ring test only where an end is out
  // of range or its hydrogens cannot be counted.
  const std::uint64_t n = topology.atoms.size();
  const auto& implicit_rows = context.valences->implicit_hydrogens;
  for (const model::AtomId end : {bond.begin, bond.end}) {
    if (end.value >= n) return false;
    const model::Atom& atom = topology.atoms[end.value];
    // Bad hydrogen data returns false so that the full path gets to deal with the atom, rather
    // than the shortcut hiding it.
    if (!atom.body.no_implicit && (atom.id.value >= implicit_rows.size() ||
                                   valence_row_byte(implicit_rows[atom.id.value]) < 0)) {
      return false;
    }
  }
  return true;
}

std::expected<BondStereoMarking, WedgeError> bond_stereo_marking_in_general(
    const BondStereoMarkingContext& context, const std::map<std::uint64_t, WedgeChoice>& wedges,
    std::uint64_t bond_index, const ConformerView& conformer) {
  const model::TopologyBlock& topology = *context.topology;
  if (bond_index >= topology.bonds.size()) {
    return std::unexpected(
        WedgeError(WedgeError::BondOutOfRange{model::BondId(bond_index), topology.bonds.size()}));
  }
  const model::Bond& bond = topology.bonds[bond_index];
  if (bond.order == BondOrder::Single || bond.order == BondOrder::Aromatic) {
    return mark_single(topology, wedges, bond_index, conformer);
  }
  if (bond.order != BondOrder::Double) return kNoMark;
  if (bond.stereo == BondStereo::None) {
    auto candidate = is_potential_stereo_double_bond(topology, context.valences->implicit_hydrogens,
                                                     *context.ring_info, bond_index, nullptr);
    if (!candidate) return potential_fault(std::move(candidate.error()));
    if (!*candidate) return kNoMark;
    // A stored crossed mark is kept as soon as the bond counts as a candidate, ahead of the degree
    // and rank tests below.
    if (bond.direction == BondDirection::EitherDouble) return kCrossed;
    for (const model::AtomId end : {bond.begin, bond.end}) {
      if (model::adjacency_neighbors(topology.adjacency, end).size() < 2) return kNoMark;
    }
    for (const model::AtomId end : {bond.begin, bond.end}) {
      auto valence = total_valence_from_rows(context, end.value);
      if (!valence) return std::unexpected(std::move(valence.error()));
      auto degree = total_degree_from_rows(context, end.value);
      if (!degree) return std::unexpected(std::move(degree.error()));
      // Each end must have exactly one more valence than neighbours, which is what a lone double
      // bond adds. Valence 4 with degree 3 passes; the middle atom of C=C=C has 4 and 2, so the
      // bond stays plain.
      if (static_cast<std::int64_t>(*valence) - static_cast<std::int64_t>(*degree) != 1) {
        return kNoMark;
      }
    }
    auto distinct = double_bond_sides_distinct_ranks(context, bond_index);
    if (!distinct) return std::unexpected(std::move(distinct.error()));
    return *distinct ? kCrossed : kNoMark;
  }
  // A wavy single bond starting at either end already shows the unknown geometry, so crossing the
  // double bond as well would say it twice.
  if (bond.stereo == BondStereo::Any) {
    if (wavy_bond_from(topology, bond.begin.value)) return kNoMark;
    if (model::adjacency_neighbors(topology.adjacency, bond.end).empty()) return kCrossed;
    if (wavy_bond_from(topology, bond.end.value)) return kNoMark;
    return kCrossed;
  }
  return kNoMark;
}

}  // namespace tarvex::core
