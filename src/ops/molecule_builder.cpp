/*
 * Edits a changeable copy of a molecule's topology, coordinates and properties, then turns it into
 * an immutable molecule value. A state starts empty or as a copy of a molecule, takes edits one at
 * a time, and can be built into a molecule at any point without being used up. Topology edits work
 * on copied rows, pass them through the model's checks and replace the state's topology once those
 * succeed, so a refusal comes back as an OperationError. Atoms, bonds and groups are named by
 * their row index, and an add returns the index of the row it appended. Conformer row counts are
 * compared with the atoms present at that moment, so atoms go in before the conformers that cover
 * them.
 */
#include "ops/molecule_builder.hpp"

#include <cmath>
#include <utility>

#include "core/coords/coordinate_input.hpp"
#include "model/commit.hpp"

namespace tarvex::ops {

namespace {

using model::TopologyEditError;

// The bare std::unexpected converts to whatever std::expected the caller returns, so one helper
// serves functions with different value types.
std::unexpected<OperationError> edit_error(TopologyEditError error) {
  return std::unexpected(OperationError(OperationError::InvalidTopologyEdit{std::move(error)}));
}

// Ids are zero-based, so the count itself is the first id refused: with 3 atoms, 0 to 2 pass and 3
// ends here.
std::unexpected<OperationError> atom_out_of_range(std::uint64_t atom, std::uint64_t atom_count) {
  return edit_error(TopologyEditError::AtomOutOfRange{model::AtomId(atom), atom_count});
}

// Rebuild and swap: the four lists through the checked constructor; the
// builder keeps its topology when a check fails.
std::expected<void, OperationError> rebuild(MoleculeBuilderState& state,
                                            std::vector<model::Atom> atoms,
                                            std::vector<model::Bond> bonds,
                                            std::vector<model::SubstanceGroup> substance_groups,
                                            std::vector<model::StereoGroup> stereo_groups) {
  // The lists arrive by value, so callers may pass rows of state.topology itself: those are copied
  // before the assignment below replaces the block they came from.
  auto rebuilt = model::topology_from_rows(std::move(atoms), std::move(bonds),
                                           std::move(substance_groups), std::move(stereo_groups));
  if (!rebuilt) {
    return std::unexpected(
        OperationError(OperationError::InvalidTopology{std::move(rebuilt.error())}));
  }
  // No property lists are remapped here, so this path suits only edits that keep the number and
  // order of atom and bond rows. An edit that adds or removes such rows has to remap as well, as
  // commit_bond_edit and builder_add_atom do.
  state.topology = std::move(*rebuilt);
  return {};
}

// Commits a bond edit and lays the SD property lists out for the new rows.
std::expected<void, OperationError> commit_bond_edit(MoleculeBuilderState& state,
                                                     model::TopologyEditState edit) {
  // The edit state is a separate clone, so when the commit refuses it neither the properties nor
  // the topology of the builder has been touched.
  auto applied = model::apply_bond_edit(std::move(edit));
  if (!applied) return edit_error(std::move(applied.error()));
  auto& [topology, maps] = *applied;
  // The new-to-old maps tell which former row each present row came from. Properties and topology
  // have to change together, otherwise per-atom and per-bond values would be read against the
  // wrong rows.
  model::remap_sdf_property_lists(state.properties, maps.atom_new_to_old, maps.bond_new_to_old);
  state.topology = std::move(topology);
  return {};
}

}  // namespace

// The topology comes from the same checked constructor as later edits, given four empty lists;
// should that fail, the default-constructed block stays in place.
MoleculeBuilderState empty_builder_state() {
  MoleculeBuilderState state;
  auto empty = model::topology_from_rows({}, {}, {}, {});
  if (empty) state.topology = std::move(*empty);
  return state;
}

// Copies the three blocks and leaves the derived cache and the descriptor cache behind. Edits
// therefore never reach the source molecule, and no ring or valence facts can go stale in the
// builder.
MoleculeBuilderState builder_state_from_molecule(const Molecule& molecule) {
  return MoleculeBuilderState{molecule.topology(), molecule.coordinates(), molecule.properties()};
}

// Passes copies, so the builder can be edited and built again. The molecule starts with an empty
// derived cache and is not marked fully sanitized; an unset source coordinate dimension is filled
// in the molecule's copy, not in the state.
Molecule build_molecule_from_builder(const MoleculeBuilderState& state) {
  return molecule_from_parts(state.topology, state.coordinates, state.properties);
}

// Returns the row count before the append as the new atom's id: a builder with 4 atoms returns 4.
// There is no error result, so a row list refused by the checked constructor takes the second path
// below instead.
std::uint64_t builder_add_atom(MoleculeBuilderState& state, std::uint8_t atomic_number,
                               model::AtomProperties body) {
  model::TopologyBlock& topology = state.topology;
  const std::uint64_t n = topology.atoms.size();
  model::Atom row{model::AtomId(n), atomic_number, std::move(body)};
  std::vector<model::Atom> atoms = topology.atoms;
  // Pushed as a copy, because the original row is still needed if the rebuild fails.
  atoms.push_back(row);
  auto rebuilt = model::topology_from_rows(std::move(atoms), topology.bonds,
                                           topology.substance_groups, topology.stereo_groups);
  if (rebuilt) {
    topology = std::move(*rebuilt);
    // The maps describe n old atoms plus one new one and an unchanged bond list, so existing
    // property entries keep their rows and the lists gain a place for the new atom.
    const auto maps =
        model::identity_maps_with_additions(n, topology.bonds.size(), 1, 0);
    model::remap_sdf_property_lists(state.properties, maps.atom_new_to_old, maps.bond_new_to_old);
    return n;
  }
  // The row is kept as given, with an empty adjacency row so that the atoms
  // and the adjacency stay the same length.
  topology.atoms.push_back(std::move(row));
  // Repeating the last offset gives the new atom an empty range: offsets 0, 1, 2 become 0, 1, 2,
  // 2.
  topology.adjacency.offsets.push_back(topology.adjacency.offsets.back());
  return n;
}

// Checks run from the specification outwards: stereo atoms present, end atoms in range, stereo
// atoms in range, then the append and the commit. The first failure decides the error, and the
// state changes only in the commit.
std::expected<std::uint64_t, OperationError> builder_add_bond(MoleculeBuilderState& state,
                                                              model::BondSpec spec) {
  const model::TopologyBlock& topology = state.topology;
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  const bool cis_trans =
      spec.stereo == model::BondStereo::Cis || spec.stereo == model::BondStereo::Trans;
  // A cis or trans label has meaning only relative to a reference atom on each side of the bond,
  // so it is refused without them.
  if (cis_trans && spec.stereo_atoms.empty()) {
    return edit_error(
        TopologyEditError::InvalidBond{model::BondPropertyError::StereoAtomsRequired{}});
  }
  if (spec.begin.value >= n) return atom_out_of_range(spec.begin.value, n);
  if (spec.end.value >= n) return atom_out_of_range(spec.end.value, n);
  if (!spec.stereo_atoms.empty()) {
    const model::AtomId first = spec.stereo_atoms.front();
    const model::AtomId second = spec.stereo_atoms.back();
    if (first.value >= n || second.value >= n) {
      return edit_error(TopologyEditError::InvalidResult{
          model::TopologyError::StereoAtomOutOfRange{model::BondId(m), first, second, n}});
    }
  }
  // Read before spec is moved into the row. A bond carrying a query does not count as aromatic
  // here, even when its order is Aromatic.
  const bool aromatic = spec.query == nullptr && spec.order == model::BondOrder::Aromatic;
  model::TopologyEditState edit = model::clone_topology_for_edit(topology);
  const model::AtomId begin = spec.begin;
  const model::AtomId end = spec.end;
  // Self-loops and repeated pairs are refused by the append itself.
  auto appended = model::append_bond_row(edit, model::bond_row_from_spec(std::move(spec),
                                                                         model::BondId(m)));
  if (!appended) return edit_error(std::move(appended.error()));
  // An aromatic bond marks both end atoms aromatic too. The flags are set on the clone, so a
  // refused commit discards them with the bond.
  if (aromatic) {
    edit.bonds.back().is_aromatic = true;
    edit.atoms[begin.index()].body.is_aromatic = true;
    edit.atoms[end.index()].body.is_aromatic = true;
  }
  if (auto done = commit_bond_edit(state, std::move(edit)); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return m;
}

// The result has three outcomes: an error for an atom out of range, false when no bond joins the
// two atoms, and true once the bond is gone. The pair matches in either direction.
std::expected<bool, OperationError> builder_remove_bond_between_atoms(MoleculeBuilderState& state,
                                                                      std::uint64_t begin,
                                                                      std::uint64_t end) {
  const model::TopologyBlock& topology = state.topology;
  const std::uint64_t n = topology.atoms.size();
  if (begin >= n) return atom_out_of_range(begin, n);
  if (end >= n) return atom_out_of_range(end, n);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < topology.bonds.size(); ++i) {
    const model::Bond& bond = topology.bonds[i];
    if ((bond.begin.value == begin && bond.end.value == end) ||
        (bond.begin.value == end && bond.end.value == begin)) {
      found = i;
      break;
    }
  }
  // Equal atoms give false, but only after the range checks, so an unknown atom paired with itself
  // is still an error.
  if (!found || begin == end) return false;
  model::TopologyEditState edit = model::clone_topology_for_edit(topology);
  // The removal flags may be shorter than the bond list, so they are grown just far enough:
  // removing bond 4 with no flags yet makes five, the first four false.
  if (edit.removed_bonds.size() <= *found) edit.removed_bonds.resize(*found + 1, false);
  edit.removed_bonds[*found] = true;
  if (auto done = commit_bond_edit(state, std::move(edit)); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return true;
}

// The group is appended to a copy of the list and the whole topology is checked again with it. A
// refused group leaves the builder as it was, and the index returned is the list's former length.
std::expected<std::uint64_t, OperationError> builder_add_substance_group(
    MoleculeBuilderState& state, model::SubstanceGroup group) {
  const model::TopologyBlock& topology = state.topology;
  const std::uint64_t g = topology.substance_groups.size();
  std::vector<model::SubstanceGroup> groups = topology.substance_groups;
  groups.push_back(std::move(group));
  if (auto done = rebuild(state, topology.atoms, topology.bonds, std::move(groups),
                          topology.stereo_groups);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return g;
}

std::expected<std::uint64_t, OperationError> builder_add_stereo_group(MoleculeBuilderState& state,
                                                                      model::StereoGroup group) {
  const model::TopologyBlock& topology = state.topology;
  const std::uint64_t s = topology.stereo_groups.size();
  std::vector<model::StereoGroup> groups = topology.stereo_groups;
  groups.push_back(std::move(group));
  if (auto done = rebuild(state, topology.atoms, topology.bonds, topology.substance_groups,
                          std::move(groups));
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return s;
}

// Changing one field still copies and rechecks the full row lists, so the cost grows with the
// molecule, not with the edit.
std::expected<void, OperationError> builder_set_atom_formal_charge(MoleculeBuilderState& state,
                                                                   std::uint64_t atom,
                                                                   std::int8_t charge) {
  const model::TopologyBlock& topology = state.topology;
  if (atom >= topology.atoms.size()) return atom_out_of_range(atom, topology.atoms.size());
  std::vector<model::Atom> atoms = topology.atoms;
  atoms[static_cast<std::size_t>(atom)].body.formal_charge = charge;
  return rebuild(state, std::move(atoms), topology.bonds, topology.substance_groups,
                 topology.stereo_groups);
}

// Writes the order field alone. Unlike builder_add_bond, it sets no aromatic flags on the bond or
// its atoms when the order is Aromatic.
std::expected<void, OperationError> builder_set_bond_order(MoleculeBuilderState& state,
                                                           std::uint64_t bond,
                                                           model::BondOrder order) {
  const model::TopologyBlock& topology = state.topology;
  if (bond >= topology.bonds.size()) {
    return edit_error(TopologyEditError::BondOutOfRange{model::BondId(bond), topology.bonds.size()});
  }
  std::vector<model::Bond> bonds = topology.bonds;
  bonds[static_cast<std::size_t>(bond)].order = order;
  return rebuild(state, topology.atoms, std::move(bonds), topology.substance_groups,
                 topology.stereo_groups);
}

// Counts entries in the atom's adjacency row, so hydrogens held only as a count on the atom are
// not included.
std::expected<std::uint64_t, OperationError> builder_degree(const MoleculeBuilderState& state,
                                                            std::uint64_t atom) {
  const std::uint64_t n = state.topology.atoms.size();
  if (atom >= n) return atom_out_of_range(atom, n);
  return model::adjacency_neighbors(state.topology.adjacency, atom).size();
}

std::expected<std::vector<std::uint64_t>, OperationError> builder_neighbor_bonds(
    const MoleculeBuilderState& state, std::uint64_t atom) {
  const std::uint64_t n = state.topology.atoms.size();
  if (atom >= n) return atom_out_of_range(atom, n);
  std::vector<std::uint64_t> bonds;
  for (const model::AdjacencyEntry& entry :
       model::adjacency_neighbors(state.topology.adjacency, atom)) {
    bonds.push_back(entry.bond.value);
  }
  return bonds;
}

// Searches only begin's adjacency row, so the cost follows that atom's degree, where the removal
// above scans the bond list. An error means an atom out of range; an empty optional means both
// atoms exist but share no bond.
std::expected<std::optional<std::uint64_t>, OperationError> builder_bond_between_atoms(
    const MoleculeBuilderState& state, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t n = state.topology.atoms.size();
  if (begin >= n) return atom_out_of_range(begin, n);
  if (end >= n) return atom_out_of_range(end, n);
  for (const model::AdjacencyEntry& entry :
       model::adjacency_neighbors(state.topology.adjacency, begin)) {
    if (entry.neighbor.value == end) return entry.bond.value;
  }
  // Spelled out as an empty optional so that the expected holds a value, namely no bond, and not
  // an error.
  return std::optional<std::uint64_t>();
}

std::expected<void, OperationError> builder_set_property(MoleculeBuilderState& state,
                                                         std::string_view key,
                                                         std::string_view value) {
  auto stored = state.properties.props.insert(model::PropertyText(key),
                                              model::property_value_from_str(value));
  if (!stored) {
    return std::unexpected(OperationError(OperationError::InvalidProperty{std::move(stored.error())}));
  }
  return {};
}

// Replaces the stored 2D conformers with a single new one. Validation finishes before the state is
// touched, so refused rows leave the earlier conformers in place.
std::expected<void, Builder2DCoordinateError> builder_set_2d_coordinates(
    MoleculeBuilderState& state, const std::vector<std::vector<double>>& rows) {
  // The shape of every row is checked before any number is read, so a row of three values at index
  // 5 is reported even if row 0 holds a NaN. This also makes the two-element indexing below valid.
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].size() != 2) {
      return std::unexpected(Builder2DCoordinateError(errors::CoordinateInputError(
          errors::CoordinateInputError::Shape{"2D", "2", row, rows[row].size()})));
    }
  }
  model::Conformer2D conformer{0, {}, {}};
  conformer.coordinates.reserve(rows.size());
  constexpr std::string_view kAxes[] = {"x", "y"};
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      if (!core::is_finite_coordinate(rows[row][axis])) {
        return std::unexpected(Builder2DCoordinateError(
            OperationError(OperationError::InvalidCoordinates{
                model::CoordinateBlockError::NonFiniteCoordinate{"2D", 0, row, kAxes[axis]}})));
      }
    }
    conformer.coordinates.push_back({rows[row][0], rows[row][1]});
  }
  model::CoordinateBlock& coordinates = state.coordinates;
  model::clear_2d_conformers(coordinates);
  // An absent order list is first written out for the 3D conformers already stored, so the new
  // entry falls in the right place: with two of them the order becomes 3D, 3D, 2D.
  if (!coordinates.source_conformer_order) {
    coordinates.source_conformer_order.emplace(coordinates.conformers_3d.size(),
                                               model::kConformerOrder3D);
  }
  coordinates.source_conformer_order->push_back(model::kConformerOrder2D);
  coordinates.conformers_2d.push_back(std::move(conformer));
  return {};
}

// A returned value is the refusal and an empty optional means the count fits. Only the count is
// needed, so a caller can ask before it has built any rows.
std::optional<OperationError> builder_conformer_row_count_refusal(const MoleculeBuilderState& state,
                                                                  bool three_d,
                                                                  std::uint64_t row_count) {
  if (row_count == state.topology.atoms.size()) return std::nullopt;
  // The table's id rule needs the conformer lists; a copy of them is as
  // long as the molecule's conformers, never as the refused input.
  BuilderConformerTable table{state.coordinates.conformers_2d, state.coordinates.conformers_3d,
                              std::nullopt, state.topology.atoms.size()};
  return builder_row_count_refusal(table, three_d, row_count);
}

std::expected<std::uint64_t, OperationError> builder_add_conformer(MoleculeBuilderState& state,
                                                                   BuilderConformerRows rows) {
  model::CoordinateBlock& coordinates = state.coordinates;
  // The conformer lists are moved, not copied, into the table that add_conformer_to_builder works
  // on, which leaves the state without them during the call.
  BuilderConformerTable table{std::move(coordinates.conformers_2d),
                              std::move(coordinates.conformers_3d),
                              std::move(coordinates.source_conformer_order),
                              state.topology.atoms.size()};
  auto added = add_conformer_to_builder(table, std::move(rows));
  // Moved back before the result is looked at, on success and on refusal alike; returning early on
  // an error would lose the conformers the builder already had.
  coordinates.conformers_2d = std::move(table.conformers_2d);
  coordinates.conformers_3d = std::move(table.conformers_3d);
  coordinates.source_conformer_order = std::move(table.source_conformer_order);
  return added;
}

}  // namespace tarvex::ops
