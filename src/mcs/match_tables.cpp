/*
 * Decides which query atoms and bonds may be paired with which target atoms and bonds, and stores
 * the answers as bytes. build_match_tables visits the pairs; atom_cell applies the chosen
 * comparator and then check_atom_options, while bond_cell tests order, stereo and then rings. A
 * rule that fails gives false and ends that cell, so later rules, and the data they need, are not
 * touched. An error is different from false: it travels up through the cell and abandons both
 * tables.
 */
#include "mcs/match_tables.hpp"

#include <cmath>

namespace tarvex::mcs {
namespace {

using model::BondOrder;

constexpr std::string_view kLeftSide = "left";
constexpr std::string_view kRightSide = "right";

bool is_tetrahedral_tag(model::ChiralTag tag) {
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

// Explicit valence plus implicit hydrogens of one atom.
std::expected<std::int64_t, McsError> total_valence_of(const McsInputView& view, std::uint64_t atom,
                                                        std::string_view side) {
  if (!view.valence) return std::unexpected(mcs_state(McsStateError::NoValence{side}));
  // The two columns are checked separately because either may be shorter than the atom list.
  if (atom >= view.valence->explicit_valence.size() ||
      atom >= view.valence->implicit_hydrogens.size()) {
    return std::unexpected(mcs_state(McsStateError::NoValenceRow{side, atom}));
  }
  // Both terms are widened before the addition, so the sum is not limited by the stored types. An
  // atom with explicit valence 1 and three implicit hydrogens gives 4.
  return std::int64_t{view.valence->explicit_valence[atom]} +
         std::int64_t{view.valence->implicit_hydrogens[atom]};
}

// Reads the first 3D conformer only. The result points into the view's own rows, so it must not
// outlive them or be kept across a change to them.
std::expected<const std::array<double, 3>*, McsError> position_of(const McsInputView& view,
                                                                   std::uint64_t atom,
                                                                   std::string_view side) {
  if (view.coordinates == nullptr || view.coordinates->conformers_3d.empty()) {
    return std::unexpected(mcs_state(McsStateError::NoConformer{side}));
  }
  const auto& rows = view.coordinates->conformers_3d.front().coordinates;
  if (atom >= rows.size()) return std::unexpected(mcs_state(McsStateError::NoCoordinate{side, atom}));
  return &rows[atom];
}

// A ring's size is its number of bonds. The index is not checked here; callers take it from the
// membership rows of the same record.
std::uint64_t ring_size_of(const core::RingInfo& rings, std::uint32_t ring) {
  return rings.bond_rings[ring].size();
}

// A ring counts as fused when at least one of its bonds belongs to two or more rings. Sharing just
// an atom is not enough, and bonds past the membership rows are passed over.
bool ring_is_fused(const core::RingInfo& rings, std::uint32_t ring) {
  for (const std::uint32_t bond : rings.bond_rings[ring]) {
    if (bond < rings.bond_members.size() && rings.bond_members[bond].size() >= 2) return true;
  }
  return false;
}

// An order outside the range Single to Other acts as a wildcard and pairs with any order. The test
// relies on the numeric order of the enumerators, so reordering them would change what matches.
bool bond_orders_exact(BondOrder a, BondOrder b) {
  const auto outside = [](BondOrder order) {
    return order < BondOrder::Single || order > BondOrder::Other;
  };
  return a == b || outside(a) || outside(b);
}

// Pairs are accepted in either direction but do not chain: Aromatic and OneAndHalf each pair with
// Single, yet not with one another, and Double does not pair with Aromatic.
bool half_order_pair(BondOrder a, BondOrder b) {
  static constexpr std::pair<BondOrder, BondOrder> kPairs[] = {
      {BondOrder::Single, BondOrder::Aromatic},       {BondOrder::Single, BondOrder::OneAndHalf},
      {BondOrder::Double, BondOrder::TwoAndHalf},     {BondOrder::Triple, BondOrder::ThreeAndHalf},
      {BondOrder::Quadruple, BondOrder::FourAndHalf}, {BondOrder::Quintuple, BondOrder::FiveAndHalf},
  };
  for (const auto& [x, y] : kPairs) {
    if ((a == x && b == y) || (a == y && b == x)) return true;
  }
  return false;
}

// The comparator can only refuse a pair; one it accepts still has to pass the shared options at
// the end. Valences are compared under Elements alone, so match_valences has no effect with the
// other comparators.
std::expected<bool, McsError> atom_cell(const McsParameters& options, const McsInputView& query,
                                        std::uint64_t q, const McsInputView& target,
                                        std::uint64_t t) {
  const model::Atom& qa = query.topology->atoms[q];
  const model::Atom& ta = target.topology->atoms[t];
  switch (options.atom_comparator) {
    case McsAtomComparator::Any:
      break;
    case McsAtomComparator::Elements: {
      if (qa.atomic_number != ta.atomic_number) return false;
      if (options.atom_compare_parameters.match_valences) {
        auto left = total_valence_of(query, q, kLeftSide);
        if (!left) return std::unexpected(std::move(left.error()));
        auto right = total_valence_of(target, t, kRightSide);
        if (!right) return std::unexpected(std::move(right.error()));
        if (*left != *right) return false;
      }
      break;
    }
    case McsAtomComparator::Isotopes:
      // An absent isotope counts as 0, so two unlabelled atoms match here whatever their elements.
      if (qa.body.isotope.value_or(0) != ta.body.isotope.value_or(0)) return false;
      break;
    case McsAtomComparator::AnyHeavyAtom:
      // Different elements pass only when both are above hydrogen: 6 with 7 is accepted, 1 with 6
      // is refused. Equal numbers pass in any case, hydrogen included.
      if (qa.atomic_number != ta.atomic_number && !(qa.atomic_number > 1 && ta.atomic_number > 1)) {
        return false;
      }
      break;
  }
  return check_atom_options(options, query, q, target, t);
}

std::expected<bool, McsError> bond_cell(const McsParameters& options, const McsInputView& query,
                                        std::uint64_t q, const McsInputView& target,
                                        std::uint64_t t) {
  const model::Bond& qb = query.topology->bonds[q];
  const model::Bond& tb = target.topology->bonds[t];
  if (!mcs_orders_match(options.bond_comparator, qb.order, tb.order)) return false;
  // Stereo is compared only between two double bonds; if the comparator let a double bond pair
  // with another order, the labels are ignored.
  if (options.bond_compare_parameters.match_stereo && qb.order == BondOrder::Double &&
      tb.order == BondOrder::Double && qb.stereo != tb.stereo) {
    return false;
  }
  // Without ring_matches_ring_only the ring record is not read, and complete_rings_only has no
  // influence on this table.
  if (!options.bond_compare_parameters.ring_matches_ring_only) return true;
  return check_bond_rings(options.bond_compare_parameters.complete_rings_only, query, q, target, t);
}

}  // namespace

// A null record, a row past the end and an empty row all answer false. Callers that must tell
// missing data from "not in a ring" test the pointer first, as check_atom_options does.
bool mcs_atom_in_ring(const core::RingInfo* rings, std::uint64_t atom) {
  return rings != nullptr && atom < rings->atom_members.size() && !rings->atom_members[atom].empty();
}

bool mcs_bond_in_ring(const core::RingInfo* rings, std::uint64_t bond) {
  return rings != nullptr && bond < rings->bond_members.size() && !rings->bond_members[bond].empty();
}

bool mcs_orders_match(McsBondComparator comparator, BondOrder query, BondOrder target) {
  switch (comparator) {
    case McsBondComparator::Any: return true;
    case McsBondComparator::OrderExact: return bond_orders_exact(query, target);
    case McsBondComparator::Order:
      return bond_orders_exact(query, target) || half_order_pair(query, target);
  }
  // Reached only when the comparator holds a value outside its enumerators; nothing matches then.
  return false;
}

std::expected<bool, McsError> check_atom_options(const McsParameters& options,
                                                 const McsInputView& query, std::uint64_t q,
                                                 const McsInputView& target, std::uint64_t t) {
  const McsAtomCompareParameters& atoms = options.atom_compare_parameters;
  const model::Atom& qa = query.topology->atoms[q];
  const model::Atom& ta = target.topology->atoms[t];
  // One-sided: a tetrahedral query atom needs a tetrahedral target atom, but an untagged query
  // atom accepts either. Clockwise against counter-clockwise passes here, because handedness
  // depends on the neighbours and is left to final_mapping_check.
  if (atoms.match_chiral_tag && is_tetrahedral_tag(qa.body.chiral_tag) &&
      !is_tetrahedral_tag(ta.body.chiral_tag)) {
    return false;
  }
  if (atoms.match_formal_charge && qa.body.formal_charge != ta.body.formal_charge) return false;
  // A limit of zero or less turns the distance rule off, and then no conformer is needed.
  if (atoms.max_distance > 0.0) {
    auto left = position_of(query, q, kLeftSide);
    if (!left) return std::unexpected(std::move(left.error()));
    auto right = position_of(target, t, kRightSide);
    if (!right) return std::unexpected(std::move(right.error()));
    const double dx = (**left)[0] - (**right)[0];
    const double dy = (**left)[1] - (**right)[1];
    const double dz = (**left)[2] - (**right)[2];
    // A NaN distance compares false and so refuses the pair.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= atoms.max_distance)) return false;
  }
  if (atoms.ring_matches_ring_only) {
    if (query.ring_info == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{kLeftSide}));
    if (target.ring_info == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{kRightSide}));
    if (mcs_atom_in_ring(query.ring_info, q) != mcs_atom_in_ring(target.ring_info, t)) return false;
  }
  return true;
}

std::expected<bool, McsError> check_bond_rings(bool complete_rings_only, const McsInputView& query,
                                               std::uint64_t q, const McsInputView& target,
                                               std::uint64_t t) {
  // The indexes are checked before the ring lookups, which would otherwise take a bad index for a
  // bond outside any ring.
  if (q >= query.topology->bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{kLeftSide, q}));
  if (t >= target.topology->bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{kRightSide, t}));
  if (query.ring_info == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{kLeftSide}));
  if (target.ring_info == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{kRightSide}));
  const bool query_in_ring = mcs_bond_in_ring(query.ring_info, q);
  const bool target_in_ring = mcs_bond_in_ring(target.ring_info, t);
  // Past this line both bonds lie in rings, so their membership rows exist and the loops can index
  // them directly.
  if (!query_in_ring || !target_in_ring || !complete_rings_only) return query_in_ring == target_in_ring;
  const core::RingInfo& left = *query.ring_info;
  const core::RingInfo& right = *target.ring_info;
  // One agreeing pair of rings is enough. Equal sizes agree; otherwise the smaller ring has to be
  // fused. A six-ring in the query against a five-ring in the target passes only if the five-ring
  // shares a bond with another ring.
  for (const std::uint32_t r : left.bond_members[q]) {
    const std::uint64_t size_r = ring_size_of(left, r);
    for (const std::uint32_t s : right.bond_members[t]) {
      const std::uint64_t size_t_ = ring_size_of(right, s);
      if (size_t_ == size_r) return true;
      if (size_t_ < size_r && ring_is_fused(right, s)) return true;
      if (size_r < size_t_ && ring_is_fused(left, r)) return true;
    }
  }
  return false;
}

std::expected<TargetMatchTables, McsError> build_match_tables(const McsParameters& options,
                                                              const McsInputView& query,
                                                              const McsInputView& target) {
  TargetMatchTables tables;
  const std::uint64_t qa = query.topology->atoms.size();
  const std::uint64_t ta = target.topology->atoms.size();
  // Cells start at 0 and are addressed as row times columns plus column, the layout MatchTable::at
  // reads. With 4 target atoms, query atom 2 and target atom 1 use cell 2 * 4 + 1 = 9. An empty
  // molecule gives a table with no cells.
  tables.atom_table = {std::vector<std::uint8_t>(qa * ta, 0), qa, ta};
  for (std::uint64_t t = 0; t < ta; ++t) {
    for (std::uint64_t q = 0; q < qa; ++q) {
      auto cell = atom_cell(options, query, q, target, t);
      if (!cell) return std::unexpected(std::move(cell.error()));
      tables.atom_table.cells[q * ta + t] = *cell ? 1 : 0;
    }
  }
  // Bonds follow once every atom pair is done, so when both kinds of rule would fail with an
  // error, the atom error is the one returned.
  const std::uint64_t qb = query.topology->bonds.size();
  const std::uint64_t tb = target.topology->bonds.size();
  tables.bond_table = {std::vector<std::uint8_t>(qb * tb, 0), qb, tb};
  for (std::uint64_t t = 0; t < tb; ++t) {
    for (std::uint64_t q = 0; q < qb; ++q) {
      auto cell = bond_cell(options, query, q, target, t);
      if (!cell) return std::unexpected(std::move(cell.error()));
      tables.bond_table.cells[q * tb + t] = *cell ? 1 : 0;
    }
  }
  return tables;
}

}  // namespace tarvex::mcs
