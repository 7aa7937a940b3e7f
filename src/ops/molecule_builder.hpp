// Building a molecule row by row.
//
// A builder owns a topology, a coordinate block and a properties block
// outright. Every topology edit builds the complete new topology, runs the
// checks of the checked constructor on it and swaps it in only when they
// pass, so the builder never holds an invalid topology and a failed edit
// leaves it as it was:
//   1. atoms, substance groups, stereo groups, charge and bond-order changes
//      copy every row and rebuild through `topology_from_rows`
//      (InvalidTopology on failure);
//   2. bonds are added and removed through a topology edit state and
//      `apply_bond_edit` (InvalidTopologyEdit on failure), and the SD property
//      lists follow the new rows.
// Coordinates are stored only by the coordinate methods, which compare row
// counts when they are called: atoms added later leave stored conformers one
// row short, and `build_molecule_from_builder` assembles the blocks as they
// stand. Every edit copies all rows, so building n atoms one at a time costs
// time proportional to n squared.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/hydrogen_errors.hpp"
#include "model/atom.hpp"
#include "model/coordinates.hpp"
#include "model/edit.hpp"
#include "model/groups.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/builder_conformers.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

struct MoleculeBuilderState {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

// No rows, no groups, the adjacency of zero atoms, no conformers (source
// dimension unset, no source order) and empty properties.
MoleculeBuilderState empty_builder_state();

// Copies of a molecule's topology, coordinates and properties; its derived
// and descriptor caches are not carried over.
MoleculeBuilderState builder_state_from_molecule(const Molecule& molecule);

// A molecule assembled from copies of the three blocks, without further
// checks; an unset source coordinate dimension is filled from the conformers.
Molecule build_molecule_from_builder(const MoleculeBuilderState& state);

// ---- topology edits ---------------------------------------------------------------

// Appends an atom with id n (the atom count) and returns n. Should the row
// fail the checks (its template attachment order names an atom beyond n),
// it is appended all the same with an empty adjacency row, the groups and SD
// property lists untouched; later rebuilds check it again.
std::uint64_t builder_add_atom(MoleculeBuilderState& state, std::uint8_t atomic_number,
                               model::AtomProperties body);

// Appends a bond and returns its index. Checks, in this order: Cis/Trans
// stereo without stereo atoms, begin and end below the atom count, stereo
// atoms below the atom count, no self-loop, no existing bond between the two
// atoms. A bond of order Aromatic without a query marks itself and both
// atoms aromatic.
std::expected<std::uint64_t, OperationError> builder_add_bond(MoleculeBuilderState& state,
                                                              model::BondSpec spec);

// Removes the first bond joining the two atoms; false when there is none.
// Later bonds move down one position, and the computed properties of every
// atom and bond are cleared.
std::expected<bool, OperationError> builder_remove_bond_between_atoms(MoleculeBuilderState& state,
                                                                      std::uint64_t begin,
                                                                      std::uint64_t end);

// Appends a copy of the group; its id must be its position.
std::expected<std::uint64_t, OperationError> builder_add_substance_group(
    MoleculeBuilderState& state, model::SubstanceGroup group);

std::expected<std::uint64_t, OperationError> builder_add_stereo_group(MoleculeBuilderState& state,
                                                                      model::StereoGroup group);

// Only the charge changes: hydrogen counts, radicals, aromatic flags and
// computed properties stay as they were.
std::expected<void, OperationError> builder_set_atom_formal_charge(MoleculeBuilderState& state,
                                                                   std::uint64_t atom,
                                                                   std::int8_t charge);

// Only the order changes; aromatic flags are left alone.
std::expected<void, OperationError> builder_set_bond_order(MoleculeBuilderState& state,
                                                           std::uint64_t bond,
                                                           model::BondOrder order);

// ---- adjacency queries ---------------------------------------------------------------

std::expected<std::uint64_t, OperationError> builder_degree(const MoleculeBuilderState& state,
                                                            std::uint64_t atom);
std::expected<std::vector<std::uint64_t>, OperationError> builder_neighbor_bonds(
    const MoleculeBuilderState& state, std::uint64_t atom);
std::expected<std::optional<std::uint64_t>, OperationError> builder_bond_between_atoms(
    const MoleculeBuilderState& state, std::uint64_t begin, std::uint64_t end);

// ---- properties -------------------------------------------------------------------------

// Stores a String value; an empty key is InvalidProperty.
std::expected<void, OperationError> builder_set_property(MoleculeBuilderState& state,
                                                         std::string_view key,
                                                         std::string_view value);

// ---- coordinates -------------------------------------------------------------------------

// Why `builder_set_2d_coordinates` refused its rows: a row that is not a pair
// (CoordinateInputError, Shape), or a value that is not finite
// (OperationError, InvalidCoordinates).
using Builder2DCoordinateError = std::variant<errors::CoordinateInputError, OperationError>;

// Replaces every 2D conformer by one with id 0 made of the rows, which hold
// one row per atom already (the array reader checked the count).
std::expected<void, Builder2DCoordinateError> builder_set_2d_coordinates(
    MoleculeBuilderState& state, const std::vector<std::vector<double>>& rows);

// Appends a conformer with the smallest free id of its dimension.
std::expected<std::uint64_t, OperationError> builder_add_conformer(MoleculeBuilderState& state,
                                                                   BuilderConformerRows rows);

// The refusal `builder_add_conformer` would give `row_count` rows of a
// dimension (3D when `three_d`), or nothing when the count is the atom
// count; asked before a caller reads rows whose count it already knows.
std::optional<OperationError> builder_conformer_row_count_refusal(const MoleculeBuilderState& state,
                                                                  bool three_d,
                                                                  std::uint64_t row_count);

}  // namespace tarvex::ops
