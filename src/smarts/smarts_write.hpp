// Writing query graphs and molecules as SMARTS.
//
// The writer works on a private copy of the graph. Each connected component
// is walked depth first by the SMILES writer's traversal (smiles/traversal.hpp)
// with each atom ranked by its index, so the output follows atom order;
// chiral tags are brought from storage order into the written order, and the
// token stack becomes text: atoms and bonds through smarts_write_atoms.hpp,
// ring-closure numbers ("%" from 10 on), branches and "." between
// components. Besides the text it returns the order in which atoms and bonds
// were written, which the CX block of CX-SMARTS (cx_smarts_write.hpp) refers
// to.
//
// A molecule is written by lowering each atom to a query row that matches
// that element (the concrete form "[#6]", "[13CH3+]"...) and each bond to its
// order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_write_atoms.hpp"

namespace tarvex::smarts {

struct SmartsWriterState {
  std::string text;
  std::vector<std::uint64_t> atom_output_order;
  std::vector<std::uint64_t> bond_output_order;
  // The graph's properties as the writer left them on its copy (with the
  // output orders recorded); absent for an empty graph.
  std::optional<model::PropertyStore> properties;
};

std::expected<SmartsWriterState, SmartsWriteError> write_query_graph_smarts(
    const model::QueryGraph& graph, const SmartsWriteParams& params);

std::expected<std::string, SmartsWriteError> query_graph_to_smarts(const model::QueryGraph& graph,
                                                                   const SmartsWriteParams& params = {});

// `cx` adds the CX block (dative bonds then go there, written "-" in the body).
std::expected<std::string, SmartsWriteError> molecule_to_smarts(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const SmartsWriteParams& params, bool cx);

// The query row of a molecule's bond: its own query where it has one (an
// `Explicit` predicate), else the predicate `derived` makes of its order
// (`CarrierDerived`). The bond row keeps its query.
model::QueryBond query_bond_row(model::Bond bond,
                                model::BondPredicate (*derived)(model::BondOrder));

// The query graph of a molecule: one concrete row per atom, each bond with
// its own query or its order. `coordinates` may be null.
std::expected<model::QueryGraph, SmartsWriteError> query_graph_from_topology(
    model::TopologyBlock topology, const model::CoordinateBlock* coordinates,
    const model::MoleculeProperties& properties);

}  // namespace tarvex::smarts
