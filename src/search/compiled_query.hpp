// A query graph compiled once for many searches.
//
// `compile_query_graph` keeps the graph as it is (predicates untouched) and
// adds what every search would otherwise rebuild: the end atoms of each
// bond, one neighbour row per atom (for bond i from a to b, (b, i) joins the
// row of a and then (a, i) the row of b, so rows follow bond order), the
// counts, and a matching order of the atoms: atoms of rarer degrees first,
// then by degree, then by index, isolated atoms last. A compiled query is
// immutable and may be shared by concurrent searches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/adjacency.hpp"
#include "model/query.hpp"
#include "search/compiled_tests.hpp"
#include "search/screen_search.hpp"
#include "search/query_screen.hpp"
#include "search/search_errors.hpp"

namespace tarvex::search {

// The neighbour rows of a query graph as the search reads them: every bond
// appended to both its ends' rows, in bond order (a bond whose ends are the
// same atom appears twice in that row; a bond with an end outside the atoms
// is left out).
model::Adjacency query_neighbor_rows(const model::QueryGraph& graph);

// The query with its atoms renumbered rarest first (by the elements they
// admit), each next atom a neighbour of those before where possible. Searches
// that only count matches, or ask whether one exists, run it instead of the
// query when no hook can observe the order and no predicate can fail: the
// number of matches does not depend on the order in which they are found.
struct ScreeningQuery {
  model::QueryGraph graph;
  model::Adjacency rows;
  std::vector<ElementCodes> atom_codes;
  std::vector<CodeDemand> code_demands;
  std::vector<AtomTest> atom_tests;
  std::vector<BondTest> bond_tests;
  // The plan of the existence search (screen_search.hpp).
  ScreenPlan plan;
};

struct CompiledQuery;

// A recursive pattern of a query's predicates, compiled with the query: its
// searches run its compiled form instead of its graph.
struct CompiledPattern {
  const model::QueryGraph* graph = nullptr;
  std::shared_ptr<const CompiledQuery> compiled;
};

struct CompiledQuery {
  model::QueryGraph query;
  std::vector<std::uint64_t> atom_order;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bond_ends;
  model::Adjacency neighbor_rows;
  std::uint64_t atom_count = 0;
  std::uint64_t bond_count = 0;
  // Worked out once for every search: the element codes each atom admits,
  // the code counts a target needs, and the refusal of a predicate the
  // matcher cannot evaluate.
  std::vector<ElementCodes> atom_codes;
  std::vector<CodeDemand> code_demands;
  std::optional<SubstructError> unsupported;
  // Each atom and bond as a test of a target's compact records.
  std::vector<AtomTest> atom_tests;
  std::vector<BondTest> bond_tests;
  // Whether some atom predicate holds a recursive pattern, and each pattern
  // compiled (patterns nested in them are compiled with theirs).
  bool has_recursion = false;
  std::vector<CompiledPattern> recursive_patterns;
  // Absent for a query with stereo groups (whose final check reads the
  // query's own numbering) or no atoms.
  std::shared_ptr<const ScreeningQuery> screening;

  [[nodiscard]] std::span<const model::AdjacencyEntry> row(std::uint64_t atom) const {
    return model::adjacency_neighbors(neighbor_rows, atom);
  }
};

CompiledQuery compile_query_graph(model::QueryGraph graph);

// The compiled form of the recursive pattern `graph` among `patterns`, or
// null.
const CompiledQuery* compiled_pattern(std::span<const CompiledPattern> patterns,
                                      const model::QueryGraph* graph);

// The order of the screening query: atoms rarest first, then neighbours of
// atoms taken, rarest first.
std::vector<std::uint64_t> screening_order(const model::QueryGraph& graph,
                                           const model::Adjacency& rows,
                                           std::span<const ElementCodes> codes);

// The matching order of atoms with the given degrees (the rule above).
std::vector<std::uint64_t> matching_order(std::span<const std::uint32_t> degrees);

}  // namespace tarvex::search
