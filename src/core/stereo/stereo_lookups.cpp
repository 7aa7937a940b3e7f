/*
 * Checks a bond index before handing out its row, and builds symmetrized ring information for a
 * graph view.
 */
#include "core/stereo/stereo_lookups.hpp"

namespace tarvex::core {

std::expected<const model::Bond*, errors::DoubleBondStereoError> double_bond_row(
    std::span<const model::Bond> bonds, std::uint64_t index) {
  // The range test must precede the row access; with no bonds, each index fails here.
  if (index >= bonds.size()) {
    return std::unexpected(
        errors::DoubleBondStereoError::BondOutOfRange{model::BondId(index), bonds.size()});
  }
  const model::Bond& bond = bonds[index];
  if (bond.order != model::BondOrder::Double) {
    return std::unexpected(
        errors::DoubleBondStereoError::NotDoubleBond{model::BondId(index), bond.order});
  }
  // Points into the caller's rows, so it is valid only while they stay in place.
  return &bond;
}

std::expected<RingInfo, errors::RingInfoError> new_symm_sssr_ring_info_for_view(
    const RingGraphView& view) {
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, view.atom_count, view.bonds.size());
  if (auto found = find_symmetrized_sssr(view, info, true, false); !found) {
    return std::unexpected(std::move(found.error()));
  }
  return info;
}

}  // namespace tarvex::core
