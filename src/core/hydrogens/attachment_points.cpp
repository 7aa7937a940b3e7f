/*
 * Expands marked atoms one dummy at a time. Each step appends an atom and a bond row, rebuilds the
 * topology, extends every conformer by a placeholder position, computes the dummy's valence,
 * checks that it is terminal and then overwrites the placeholder using the routine that places
 * hydrogens. That order matters, because valence and placement work on the rebuilt topology and
 * placement writes to a slot that must exist. Query twins of the new rows are gathered along the
 * way and merged once at the end. The first error ends the whole expansion, whereas an unsupported
 * value is only noted.
 */
#include "core/hydrogens/attachment_points.hpp"

#include <utility>

#include "core/hydrogens/hydrogens.hpp"
#include "core/hydrogens/hydrogens_placement.hpp"
#include "core/elements/valence.hpp"
#include "core/stereo/legacy_properties.hpp"

namespace tarvex::core {

namespace {

using errors::AttachmentError;

// An empty result means the value is unsupported, which the caller records instead of failing; 0
// and 3 both end there.
std::vector<std::int32_t> dummy_values(std::int32_t value) {
  if (value == -1) return {1, 2};
  if (value == 1 || value == 2) return {value};
  return {};
}

AttachmentError placement_error(std::string_view reason) {
  return AttachmentError::Placement{
      errors::HydrogenError(errors::HydrogenError::InvalidAdditionPlan{std::nullopt, reason})};
}

// The dummy must hang off the marked atom alone before it can be placed.
std::expected<void, AttachmentError> check_terminal(const model::TopologyBlock& topology,
                                                    const HydrogenAddition& addition) {
  // The index is tested before the row is read. The ends are then compared in order, since the
  // expansion makes the marked atom the begin and the dummy the end.
  if (addition.bond >= topology.bonds.size())
    return std::unexpected(placement_error("attachment bond is missing"));
  const model::Bond& bond = topology.bonds[addition.bond];
  if (bond.begin.value != addition.parent || bond.end.value != addition.hydrogen) {
    return std::unexpected(placement_error("attachment bond is missing"));
  }
  const auto neighbors = active_neighbors(topology, addition.hydrogen, addition.bond);
  if (neighbors.size() != 1 || neighbors[0] != addition.parent) {
    return std::unexpected(placement_error("terminal attachment preconditions are not satisfied"));
  }
  return {};
}

std::expected<void, AttachmentError> place_dummy(const model::TopologyBlock& topology,
                                                 const HydrogenAddition& addition,
                                                 std::uint64_t row,
                                                 model::CoordinateBlock& coordinates) {
  std::vector<Vec3> positions;
  for (auto& conformer : coordinates.conformers_2d) {
    positions.clear();
    // 2D points are lifted to z = 0 for the placement and the result's z is dropped again; the
    // buffer is refilled for each conformer.
    for (const auto& p : conformer.coordinates) positions.push_back({p[0], p[1], 0.0});
    auto placed = place_hydrogen(topology, addition, row, "2D", conformer.id, false, positions);
    if (!placed) return std::unexpected(AttachmentError::Placement{std::move(placed.error())});
    conformer.coordinates[addition.hydrogen] = {(*placed)[0], (*placed)[1]};
  }
  for (auto& conformer : coordinates.conformers_3d) {
    auto placed = place_hydrogen(topology, addition, row, "3D", conformer.id, conformer.is_3d,
                                 conformer.coordinates);
    if (!placed) return std::unexpected(AttachmentError::Placement{std::move(placed.error())});
    conformer.coordinates[addition.hydrogen] = *placed;
  }
  return {};
}

}  // namespace

std::string invalid_attachment_message(const InvalidAttachmentValue& invalid) {
  return "Invalid value for molAttachPoint: " + std::to_string(invalid.value) + " on atom " +
         std::to_string(invalid.atom) + ". Not expanding this atttachment point.";
}

std::expected<AttachmentExpansion, AttachmentError> expand_attachment_points(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    const model::QueryState* query, std::span<const std::optional<std::int32_t>> values) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  if (values.size() != atom_count) {
    return std::unexpected(AttachmentError::ValueCount{values.size(), atom_count});
  }
  // Positions are written by index below, so every conformer must describe
  // every atom.
  for (const auto& conformer : coordinates.conformers_2d) {
    if (conformer.coordinates.size() != atom_count) {
      return std::unexpected(AttachmentError::Coordinates{
          model::CoordinateBlockError(model::CoordinateBlockError::RowCount{
              "2D", conformer.id, conformer.coordinates.size(), atom_count})});
    }
  }
  for (const auto& conformer : coordinates.conformers_3d) {
    if (conformer.coordinates.size() != atom_count) {
      return std::unexpected(AttachmentError::Coordinates{
          model::CoordinateBlockError(model::CoordinateBlockError::RowCount{
              "3D", conformer.id, conformer.coordinates.size(), atom_count})});
    }
  }

  AttachmentExpansion out;
  std::vector<model::QueryAtom> appended_atoms;
  std::vector<model::QueryBond> appended_bonds;
  // The bound is the original count, so dummies appended on the way are never visited and values
  // is not read past its end.
  for (std::uint64_t atom = 0; atom < atom_count; ++atom) {
    if (!values[atom]) continue;
    const std::vector<std::int32_t> dummies = dummy_values(*values[atom]);
    // Nothing has been touched yet for this atom, so an unsupported value leaves its mark and rows
    // as they were.
    if (dummies.empty()) {
      out.invalid.push_back({atom, *values[atom]});
      continue;
    }
    for (const std::int32_t dummy_value : dummies) {
      if (auto removed = model::remove_computed_property(topology.atoms[atom].body.props,
                                                         mol_attach_point_key);
          !removed) {
        return std::unexpected(AttachmentError::Property{atom_property_error(removed.error())});
      }
      // The current sizes become the new indices, so each new id equals its row position. With 5
      // atoms, 4 bonds and -1 on atom 2, the dummies are atoms 5 and 6 and their bonds 4 and 5,
      // both starting at atom 2.
      const std::uint64_t dummy = topology.atoms.size();
      const std::uint64_t bond_index = topology.bonds.size();
      model::Atom row;
      row.id = model::AtomId(dummy);
      row.atomic_number = 0;
      if (auto stored = row.body.props.insert(
              model::PropertyText(from_attachment_point_key),
              model::PropertyValue::string(model::PropertyText(std::to_string(dummy_value))));
          !stored) {
        return std::unexpected(AttachmentError::Property{atom_property_error(stored.error())});
      }
      model::Bond bond;
      bond.id = model::BondId(bond_index);
      bond.begin = model::AtomId(atom);
      bond.end = model::AtomId(dummy);
      bond.order = model::BondOrder::Single;
      // The rows are moved out, extended and handed to the rebuild, so topology is moved-from
      // until the result is assigned back; the error return in between does not read it.
      std::vector<model::Atom> atoms = std::move(topology.atoms);
      std::vector<model::Bond> bonds = std::move(topology.bonds);
      atoms.push_back(row);
      bonds.push_back(bond);
      auto rebuilt = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                               std::move(topology.substance_groups),
                                               std::move(topology.stereo_groups));
      if (!rebuilt) return std::unexpected(AttachmentError::Topology{std::move(rebuilt.error())});
      topology = std::move(*rebuilt);

      // The placeholder goes in before place_dummy, which needs index dummy to exist. For value -1
      // the second dummy's placement is passed the first one's final position.
      for (auto& conformer : coordinates.conformers_2d) conformer.coordinates.push_back({0.0, 0.0});
      for (auto& conformer : coordinates.conformers_3d) {
        conformer.coordinates.push_back({0.0, 0.0, 0.0});
      }

      auto facts = calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency,
                                     model::AtomId(dummy), false);
      if (!facts) return std::unexpected(AttachmentError::Valence{std::move(facts.error())});
      out.valences.push_back({dummy, facts->explicit_valence, facts->implicit_hydrogens});

      const HydrogenAddition addition{dummy, bond_index, atom, false};
      if (auto checked = check_terminal(topology, addition); !checked) {
        return std::unexpected(std::move(checked.error()));
      }
      // Counts dummies from 0 over the whole call, not per parent: with 5 original atoms, dummies
      // 5 and 6 get rows 0 and 1.
      const std::uint64_t row_index = dummy - atom_count;
      if (auto placed = place_dummy(topology, addition, row_index, coordinates); !placed) {
        return std::unexpected(std::move(placed.error()));
      }

      model::QueryAtom query_atom;
      query_atom.id = row.id;
      query_atom.atomic_number = 0;
      query_atom.non_element = false;
      query_atom.body = topology.atoms[dummy].body;
      query_atom.predicate = model::AtomPredicate::of(model::AtomicNumberLeaf{0});
      query_atom.predicate_origin = model::PredicateOrigin::Explicit;
      appended_atoms.push_back(std::move(query_atom));
      model::QueryBond query_bond;
      query_bond.bond = topology.bonds[bond_index];
      query_bond.predicate =
          model::BondPredicate::of(model::BondOrderLeaf{model::BondOrder::Single});
      query_bond.predicate_origin = model::PredicateOrigin::Explicit;
      appended_bonds.push_back(std::move(query_bond));
    }
  }

  if (query != nullptr) {
    // Every dummy came with exactly one bond, so a single count serves both atoms and bonds.
    const std::uint64_t added = topology.atoms.size() - atom_count;
    const model::TopologyIndexMap maps =
        model::identity_maps_with_additions(atom_count, bond_count, added, added);
    // This has to run before topology is moved into the result below. The appended query rows are
    // in creation order, which is also the order of the new topology rows.
    auto rows = model::query_state_to_rows(
        model::QueryStateEdit{*query, appended_atoms, appended_bonds, maps.atom_new_to_old,
                              maps.bond_new_to_old},
        topology);
    if (!rows) return std::unexpected(AttachmentError::Query{std::move(rows.error())});
    out.query = std::move(*rows);
  }
  out.topology = std::move(topology);
  out.coordinates = std::move(coordinates);
  return out;
}

}  // namespace tarvex::core
