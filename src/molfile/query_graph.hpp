// Between query graphs and plain rows.
//
// A molblock with query features is a query graph, but valence, stereo,
// sanitization and hydrogen removal work on plain rows. Post-processing runs
// them on a plain copy (`materialize_query_atoms`) and writes the finished
// fields back (`restore_query_atom_rows`, `restore_query_bond_rows`): a
// generated predicate is rebuilt from the finished fields, an explicit one
// (from the file) is kept. A concrete molecule that turns out to carry query
// features is promoted (`promote_to_query_graph`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "molfile/molfile_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::molfile {

using errors::MolfileFinalizeError;

// One atom row per query row, or QueryAtomConversion for the first row whose
// atomic number is not an element.
std::expected<std::vector<model::Atom>, MolfileFinalizeError> materialize_query_atoms(
    const std::vector<model::QueryAtom>& rows);

// The query graph of a molecule: generated predicates from the atoms' fields
// and the bonds' orders (a bond's own query stays, explicit); `_Name` from
// the molecule's name; properties, groups and conformers carried over.
std::expected<model::QueryGraph, MolfileFinalizeError> promote_to_query_graph(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    const model::MoleculeProperties& properties);

// Pairs rows and finished rows in order (left-over rows dropped): the row
// takes the finished fields; generated predicates are rebuilt from them.
std::vector<model::QueryAtom> restore_query_atom_rows(std::vector<model::QueryAtom> rows,
                                                      std::vector<model::Atom> finished);
std::vector<model::QueryBond> restore_query_bond_rows(std::vector<model::QueryBond> rows,
                                                      std::vector<model::Bond> finished);

// A query graph from its parts: bond ends checked against the atoms, the
// properties in ascending key order, then `validate_query_graph`.
std::expected<model::QueryGraph, model::QueryGraphError> assemble_query_graph(
    std::vector<model::QueryAtom> atoms, std::vector<model::QueryBond> bonds,
    const model::PropertyStore& properties, std::vector<model::SubstanceGroup> substance_groups,
    std::vector<model::StereoGroup> stereo_groups, model::CoordinateBlock conformers);

// Stores a conformer order on the graph after checking that its 2D and 3D
// entries match the graph's conformers; nothing happens without an order.
std::expected<void, model::QueryGraphError> set_query_conformer_order(
    model::QueryGraph& graph, std::optional<std::vector<std::uint8_t>> order);

// The plain bond rows of query bond rows (predicates dropped).
std::vector<model::Bond> query_bond_rows_to_bonds(const std::vector<model::QueryBond>& rows);

}  // namespace tarvex::molfile
