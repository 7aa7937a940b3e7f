// Checks of query rows: a query graph's own rows, and query rows against the
// concrete topology they travel with.
#pragma once

#include <expected>
#include <span>
#include <utility>

#include "model/atom.hpp"
#include "model/errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::model {

// The topology's row checks applied to a query graph, first violation first:
// atoms (id, attachment targets), bonds (id, endpoints, a pair of stereo
// atoms), 2D then 3D conformer row counts, substance groups, stereo groups.
// Unlike a topology, a query graph may hold self-loops and Cis/Trans bonds
// without stereo atoms. The graph is left unchanged.
std::expected<void, QueryGraphError> validate_query_graph(const QueryGraph& graph);

struct QueryRows {
  std::span<const QueryAtom> atoms;
  std::span<const QueryBond> bonds;
};

// Query rows aligned with a topology: one per atom and per bond, every atom
// an element, and ids and bond endpoints equal to the topology's.
std::expected<QueryRows, QueryStateError> validate_query_atom_rows(
    std::span<const QueryAtom> atoms, std::span<const QueryBond> bonds,
    const TopologyBlock& topology);

// The plain atom row of a query atom row, or the record naming a row whose
// atomic number is not an element.
std::expected<Atom, NonElementAtomicNumber> query_atom_to_atom(const QueryAtom& row);

}  // namespace tarvex::model
