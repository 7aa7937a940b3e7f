// Linear paths of a molecule or a query graph whose length lies in a range,
// for path fingerprints and topological indices.
//
// A path is a chain of distinct atoms joined by bonds; only the step that
// reaches the upper length may return to an earlier atom (closing a ring).
// Paths grow atom by atom from every start atom in index order, candidates
// taken in ascending index, so within one length the paths come in ascending
// lexicographic order of their atom sequences. Each set of bonds is reported
// once per length, in the direction first met.
//
// In bond mode lengths count bonds and paths are bond lists; in atom mode
// lengths count atoms and paths are atom lists (a closed ring repeats its
// first atom at the end). Bonds to hydrogens are left out unless `use_hs` or
// `only_shortest_paths` is set; hydrogen atoms still start one-atom paths.
// With `only_shortest_paths` a path survives only while each atom added lies
// as far from the start atom as the path is long.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/graph/graph_view.hpp"
#include "errors/core_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct PathSearchParams {
  // Only paths starting at this atom; an atom outside the graph gives none.
  std::optional<std::uint64_t> rooted_at_atom;
  // One flag per atom; a flagged atom takes part in no path.
  std::optional<std::vector<bool>> ignore_atoms;
  // Atom paths (lengths in atoms) instead of bond paths (lengths in bonds).
  bool atom_paths = false;
  bool use_hs = false;
  bool only_shortest_paths = false;
};

enum class PathKind : std::uint8_t { Bonds = 0, Atoms = 1 };

struct GraphPath {
  PathKind kind = PathKind::Bonds;
  // Bond indices or atom indices in path order.
  std::vector<std::uint64_t> indices;
  friend bool operator==(const GraphPath&, const GraphPath&) = default;
};

// Ascending by length.
using PathsByLength = std::map<std::uint64_t, std::vector<GraphPath>>;

// The paths of one length end to end, `width` indices each: one list for
// all, where a list per path would cost an allocation per path.
struct FlatPaths {
  PathKind kind = PathKind::Bonds;
  std::size_t width = 0;
  std::vector<std::uint64_t> indices;
  [[nodiscard]] std::size_t count() const { return width == 0 ? 0 : indices.size() / width; }
  [[nodiscard]] std::span<const std::uint64_t> at(std::size_t i) const { return {indices.data() + i * width, width}; }
};
using FlatPathsByLength = std::map<std::uint64_t, FlatPaths>;

// Shortest-path distances between atoms, n x n row-major; unreachable
// pairs hold the largest value.
using PathDistanceTable = std::vector<std::uint64_t>;

// The paths of a molecule with lengths in [min, max]. Apart from length 1 in
// atom mode, lengths without a path have no entry.
std::expected<PathsByLength, errors::CoreOperationError> find_paths_in_range(
    const model::TopologyBlock& topology, std::uint64_t min, std::uint64_t max,
    const PathSearchParams& params);

// The search itself, over either kind of graph; `distances` (the shortest
// distances of the graph, n x n entries, else the Matrix kind) restricts it
// to shortest paths.
std::expected<PathsByLength, errors::CoreOperationError> enumerate_graph_paths(
    const GraphView& graph, std::uint64_t min, std::uint64_t max, const PathSearchParams& params,
    const PathDistanceTable* distances = nullptr);

// The same search with each length's paths end to end.
std::expected<FlatPathsByLength, errors::CoreOperationError> enumerate_flat_graph_paths(
    const GraphView& graph, std::uint64_t min, std::uint64_t max, const PathSearchParams& params,
    const PathDistanceTable* distances = nullptr);

// The paths of exactly `length` (atoms in atom mode), possibly none, into
// `out`, whose rows are reused.
std::expected<void, errors::CoreOperationError> flat_paths_of_length(const model::TopologyBlock& topology,
                                                                    std::uint64_t length,
                                                                    const PathSearchParams& params, FlatPaths& out);

// The paths of exactly `length` (atoms in atom mode), possibly none.
std::expected<std::vector<GraphPath>, errors::CoreOperationError> bond_paths_of_length(
    const model::TopologyBlock& topology, std::uint64_t length, const PathSearchParams& params);
// The same paths end to end, `length` indices each.
std::expected<FlatPaths, errors::CoreOperationError> flat_paths_of_length(const model::TopologyBlock& topology,
                                                                         std::uint64_t length,
                                                                         const PathSearchParams& params);

// Atom paths of a query graph.
std::expected<PathsByLength, errors::CoreOperationError> find_query_atom_paths(
    const model::QueryGraph& graph, std::uint64_t min, std::uint64_t max,
    std::optional<std::uint64_t> rooted_at_atom, std::optional<std::vector<bool>> ignore_atoms,
    bool use_hs);

// The unweighted shortest distances of a topology, over every bond, as the
// shortest-path search reads them; fails like the distance matrix for a
// dimension that cannot be stored.
std::expected<PathDistanceTable, errors::MatrixError> path_distance_table(
    const model::TopologyBlock& topology);

}  // namespace tarvex::core
