/*
 * Guards atropisomer wedging for callers that supply their own ring information. Row counts and
 * stored indices are compared with the atom and bond counts of the topology, and the planner runs
 * only when they agree, on a view of the selected conformer. An empty selection and a null
 * conformer pointer are treated alike, as no coordinates. The first failure ends the run and is
 * handed back in place of a plan.
 */
#include "core/stereo/atropisomer_checks.hpp"

namespace tarvex::core {

namespace {

using errors::AtropisomerError;

// Serves 2D and 3D conformers alike. The row count must equal the atom count, so extra rows fail
// as well as missing ones; the dimension only labels the error.
template <class Conformer>
std::expected<void, AtropisomerError> check_atropisomer_rows(const Conformer& conformer,
                                                 std::string_view dimension,
                                                 std::uint64_t atom_count) {
  if (conformer.coordinates.size() == atom_count) return {};
  return std::unexpected(AtropisomerError::InvalidCoordinates{
      model::CoordinateBlockError(model::CoordinateBlockError::RowCount{
          dimension, conformer.id, conformer.coordinates.size(), atom_count})});
}

}  // namespace

// The choice is made for the whole list, not per atom: once a list is given, the stored value is
// not consulted, even where the two differ.
model::Hybridization atropisomer_atom_hybridization(
    std::optional<std::span<const model::Hybridization>> hybridizations,
    std::span<const model::Atom> atoms, std::uint64_t atom) {
  if (hybridizations) return (*hybridizations)[atom];
  return atoms[atom].body.hybridization;
}

std::expected<void, AtropisomerError> check_atropisomer_wedge_inputs(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const SelectedConformer& conformer, const std::set<std::uint64_t>& bonds) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  if (!ring_info.initialized || (ring_info.find_type != RingFindType::Sssr &&
                                 ring_info.find_type != RingFindType::SymmSssr)) {
    return std::unexpected(AtropisomerError::RingInfoNotSssr{});
  }
  if (ring_info.atom_members.size() != atom_count) {
    return std::unexpected(
        AtropisomerError::RingAtomRowCount{ring_info.atom_members.size(), atom_count});
  }
  if (ring_info.bond_members.size() != bond_count) {
    return std::unexpected(
        AtropisomerError::RingBondRowCount{ring_info.bond_members.size(), bond_count});
  }
  // An index equal to the count is already out of range: with 6 atoms, entry 5 passes and entry 6
  // fails.
  for (const auto& ring : ring_info.atom_rings) {
    for (const std::uint64_t atom : ring) {
      if (atom >= atom_count) {
        return std::unexpected(
            AtropisomerError::RingAtomOutOfRange{model::AtomId(atom), atom_count});
      }
    }
  }
  for (const auto& ring : ring_info.bond_rings) {
    for (const std::uint64_t bond : ring) {
      if (bond >= bond_count) {
        return std::unexpected(
            AtropisomerError::RingBondOutOfRange{model::BondId(bond), bond_count});
      }
    }
  }
  // get_if gives null for another alternative, and the second test passes over a stored null
  // pointer; either way there are no rows to check.
  if (const auto* two_d = std::get_if<const model::Conformer2D*>(&conformer); two_d && *two_d) {
    if (auto checked = check_atropisomer_rows(**two_d, "2D", atom_count); !checked) return checked;
  }
  if (const auto* three_d = std::get_if<const model::Conformer3D*>(&conformer);
      three_d && *three_d) {
    if (auto checked = check_atropisomer_rows(**three_d, "3D", atom_count); !checked) return checked;
  }
  // The set is sorted: the first offending index is the smallest.
  if (auto it = bonds.lower_bound(bond_count); it != bonds.end()) {
    // With 10 bonds and the set {2, 9, 12, 15}, lower_bound(10) lands on 12, which is the index
    // reported.
    return std::unexpected(
        AtropisomerError::AssignmentBondOutOfRange{model::BondId(*it), bond_count});
  }
  return {};
}

ConformerView conformer_view(const SelectedConformer& conformer) {
  if (const auto* two_d = std::get_if<const model::Conformer2D*>(&conformer); two_d && *two_d) {
    return ConformerView::two_d((*two_d)->coordinates);
  }
  if (const auto* three_d = std::get_if<const model::Conformer3D*>(&conformer);
      three_d && *three_d) {
    // The flag has to travel with the coordinates, since the type alone does not tell whether
    // is_3d is set.
    return ConformerView::three_d((*three_d)->coordinates, (*three_d)->is_3d);
  }
  return ConformerView::none();
}

std::expected<AtropWedgePlan, AtropisomerError> wedge_atropisomer_bonds_with_ring_info(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const SelectedConformer& conformer, const std::set<std::uint64_t>& bonds) {
  if (auto checked = check_atropisomer_wedge_inputs(topology, ring_info, conformer, bonds);
      !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The view is built after the checks, so its row count already matches the atoms.
  return plan_atropisomer_wedges(topology, nullptr, &ring_info, conformer_view(conformer), bonds);
}

}  // namespace tarvex::core
