// Splitting a query graph into its connected components.
//
// The SMIRKS reader turns the agent section of a reaction into one template
// per connected component. `query_graph_fragments` returns each component as
// a graph of its own: atoms numbered from 0 in ascending source order, the
// bonds with both ends inside (stereo atoms kept when both lie inside), each
// conformer cut to the component's atoms, and the stereo groups, substance
// groups and graph properties that belong to it. A single component comes
// back as a copy of the whole graph. Components carry the graph's
// properties and every group remapped (the full form), except single atoms
// and, when there are four components or more, components without stereo
// or substance groups (the reduced form: no graph properties, only the
// groups that lie inside).
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::search {

using smarts::SmartsParseError;

// The connected components of a query graph: each atom's component, and the
// atoms of each component in ascending order, components numbered in the
// order of their smallest atom.
struct QueryFragments {
  std::vector<std::uint64_t> component_of;
  std::vector<std::vector<std::uint64_t>> components;
};
QueryFragments query_fragment_ids(const model::QueryGraph& graph);

std::expected<std::vector<model::QueryGraph>, SmartsParseError> query_graph_fragments(
    const model::QueryGraph& graph);

// The two fixed errors of the SMARTS reader's CX step.
SmartsParseError cx_atom_count_overflow_error();
SmartsParseError cx_cursor_overflow_error();

}  // namespace tarvex::search
