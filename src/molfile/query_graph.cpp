/*
 * Converts between query rows and plain atom and bond rows, pairing them by position. The
 * predicate origin decides what happens on the way back: CarrierDerived predicates are rebuilt
 * from the finished fields, Explicit ones are left alone. Promotion builds the rows first and then
 * hands everything to assemble_query_graph, which checks the bond ends and validates the whole, so
 * a graph is returned only if it passed.
 */
#include "molfile/query_graph.hpp"

#include <algorithm>
#include <utility>

#include "model/query_validation.hpp"
#include "molfile/atom_queries.hpp"
#include "molfile/rows.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::molfile {

namespace {

// Shared by promotion and restoring, so a generated predicate is derived from the atom's fields in
// the same way at both times.
model::AtomPredicate generated_predicate(const model::Atom& atom) {
  return plain_atom_predicate(atom.atomic_number, atom.body.isotope, atom.body.formal_charge,
                              atom.body.radical_electrons);
}

}  // namespace

std::expected<std::vector<model::Atom>, MolfileFinalizeError> materialize_query_atoms(
    const std::vector<model::QueryAtom>& rows) {
  std::vector<model::Atom> atoms;
  atoms.reserve(rows.size());
  for (const model::QueryAtom& row : rows) {
    // One such row fails the whole conversion. Leaving it out would shift the later atoms, and
    // restore_query_atom_rows pairs by position.
    if (row.non_element) {
      return std::unexpected(
          MolfileFinalizeError::QueryAtomConversion{row.id.value, row.atomic_number});
    }
    atoms.push_back(model::Atom{row.id, row.atomic_number, row.body});
  }
  return atoms;
}

std::expected<model::QueryGraph, MolfileFinalizeError> promote_to_query_graph(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    const model::MoleculeProperties& properties) {
  std::vector<model::QueryAtom> atoms;
  atoms.reserve(topology.atoms.size());
  for (model::Atom& atom : topology.atoms) {
    model::QueryAtom row;
    row.id = atom.id;
    row.atomic_number = atom.atomic_number;
    // Must come before the body is moved below, because the isotope, charge and radical count are
    // read from it.
    row.predicate = generated_predicate(atom);
    row.predicate_origin = model::PredicateOrigin::CarrierDerived;
    row.body = std::move(atom.body);
    atoms.push_back(std::move(row));
  }
  std::vector<model::QueryBond> bonds;
  bonds.reserve(topology.bonds.size());
  for (model::Bond& bond : topology.bonds) {
    bonds.push_back(smarts::query_bond_row(std::move(bond), bond_order_predicate));
  }
  // A copy, since the caller's properties are const and the name is added only for the graph.
  model::PropertyStore props = properties.props;
  if (properties.name) {
    if (auto stored = props.insert("_Name", model::PropertyValue::string(*properties.name));
        !stored) {
      return std::unexpected(MolfileFinalizeError::Processing{
          errors::MolfilePostprocessCause::MoleculeProperty{std::move(stored.error())}});
    }
  }
  auto graph = assemble_query_graph(std::move(atoms), std::move(bonds), props,
                                    std::move(topology.substance_groups),
                                    std::move(topology.stereo_groups), std::move(coordinates));
  if (!graph) {
    return std::unexpected(MolfileFinalizeError::Processing{
        errors::MolfilePostprocessCause::QueryGraph{std::move(graph.error())}});
  }
  return std::move(*graph);
}

std::vector<model::QueryAtom> restore_query_atom_rows(std::vector<model::QueryAtom> rows,
                                                      std::vector<model::Atom> finished) {
  const std::size_t n = std::min(rows.size(), finished.size());
  rows.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    model::QueryAtom& row = rows[i];
    model::Atom& atom = finished[i];
    if (row.predicate_origin == model::PredicateOrigin::CarrierDerived) {
      // Uses the finished fields: if the formal charge went from 0 to 1 in between, the new
      // predicate is generated with 1. The body is moved out only afterwards.
      row.predicate = generated_predicate(atom);
    }
    row.id = atom.id;
    row.atomic_number = atom.atomic_number;
    // The row now holds a plain atom's number. Rows with this flag set are refused by
    // materialize_query_atoms.
    row.non_element = false;
    row.body = std::move(atom.body);
  }
  return rows;
}

std::vector<model::QueryBond> restore_query_bond_rows(std::vector<model::QueryBond> rows,
                                                      std::vector<model::Bond> finished) {
  const std::size_t n = std::min(rows.size(), finished.size());
  rows.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    model::QueryBond& row = rows[i];
    model::Bond& bond = finished[i];
    if (row.predicate_origin == model::PredicateOrigin::CarrierDerived) {
      // A query found on the finished bond takes the place of the generated predicate and becomes
      // Explicit, so a later restore does not overwrite it. It is copied because the bond is moved
      // into the row as a whole below.
      if (bond.query) {
        row.predicate = bond.query->predicate;
        row.predicate_origin = model::PredicateOrigin::Explicit;
      } else {
        row.predicate = bond_order_predicate(bond.order);
      }
    }
    row.bond = std::move(bond);
  }
  return rows;
}

std::expected<model::QueryGraph, model::QueryGraphError> assemble_query_graph(
    std::vector<model::QueryAtom> atoms, std::vector<model::QueryBond> bonds,
    const model::PropertyStore& properties, std::vector<model::SubstanceGroup> substance_groups,
    std::vector<model::StereoGroup> stereo_groups, model::CoordinateBlock conformers) {
  // Runs before the atoms are moved into the graph, while their count can still be read. With 3
  // atoms, ends 0 to 2 pass and 3 fails with the index of the bond.
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    const model::Bond& bond = bonds[i].bond;
    if (bond.begin.value >= atoms.size() || bond.end.value >= atoms.size()) {
      return std::unexpected(model::QueryGraphError::InvalidBondEndpoint{i});
    }
  }
  model::QueryGraph graph;
  graph.atoms = std::move(atoms);
  graph.bonds = std::move(bonds);
  // Ascending key order, whatever order the entries were inserted in.
  // The keys come from a store, so none is empty and no insert is refused.
  for (const auto& [key, value] : properties.values()) {
    static_cast<void>(graph.props.insert(key, value));
  }
  graph.substance_groups = std::move(substance_groups);
  graph.stereo_groups = std::move(stereo_groups);
  graph.conformers = std::move(conformers);
  // Comes last because it needs the complete graph; on failure the graph is dropped and only the
  // error is returned.
  if (auto valid = model::validate_query_graph(graph); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return graph;
}

std::expected<void, model::QueryGraphError> set_query_conformer_order(
    model::QueryGraph& graph, std::optional<std::vector<std::uint8_t>> order) {
  if (!order) return {};
  const auto marks_2d =
      static_cast<std::uint64_t>(std::count(order->begin(), order->end(), model::kConformerOrder2D));
  // Every entry that is not the 2D mark counts as 3D. An order of three entries with one 2D mark
  // thus needs one 2D and two 3D conformers.
  const auto marks_3d = static_cast<std::uint64_t>(order->size()) - marks_2d;
  const auto count_2d = static_cast<std::uint64_t>(graph.conformers.conformers_2d.size());
  const auto count_3d = static_cast<std::uint64_t>(graph.conformers.conformers_3d.size());
  if (marks_2d != count_2d || marks_3d != count_3d) {
    return std::unexpected(model::QueryGraphError::CoordinateValidation{
        model::CoordinateBlockError::SourceConformerOrder{marks_2d, marks_3d, count_2d, count_3d}});
  }
  // Stored only after both counts match, so a failed call leaves the graph as it was.
  graph.conformers.source_conformer_order = std::move(order);
  return {};
}

std::vector<model::Bond> query_bond_rows_to_bonds(const std::vector<model::QueryBond>& rows) {
  std::vector<model::Bond> bonds;
  bonds.reserve(rows.size());
  for (const model::QueryBond& row : rows) {
    // Works on a copy, so the query rows keep their bonds and queries.
    model::Bond bond = row.bond;
    bond.query.reset();
    bonds.push_back(std::move(bond));
  }
  return bonds;
}

}  // namespace tarvex::molfile
