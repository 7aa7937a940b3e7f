#include "core/graph/paths.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_set>

namespace tarvex::core {

namespace {

using errors::CoreOperationError;

constexpr std::uint64_t kUnreachable = std::numeric_limits<std::uint64_t>::max();

// Atom sequences of one length, stored end to end.
struct Sequences {
  std::size_t length = 0;
  std::vector<std::uint64_t> atoms;

  [[nodiscard]] std::size_t count() const { return length == 0 ? 0 : atoms.size() / length; }
  [[nodiscard]] std::span<const std::uint64_t> at(std::size_t i) const {
    return {atoms.data() + i * length, length};
  }
};

struct BondSetHash {
  std::size_t operator()(const std::vector<std::uint64_t>& bonds) const {
    std::size_t hash = bonds.size();
    for (const std::uint64_t bond : bonds) {
      hash ^= std::hash<std::uint64_t>{}(bond) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
  }
};

// Per atom the ascending neighbours a path may step to.
std::vector<std::vector<std::uint64_t>> step_candidates(const GraphView& graph, bool keep_hydrogens) {
  const std::uint64_t n = graph.atom_count();
  std::vector<std::vector<std::uint64_t>> candidates(static_cast<std::size_t>(n));
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    auto& row = candidates[atom];
    for (const model::AdjacencyEntry& entry : graph.neighbors(atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor >= n) continue;
      if (!keep_hydrogens && (graph.is_hydrogen(atom) || graph.is_hydrogen(neighbor))) continue;
      row.push_back(neighbor);
    }
    std::ranges::sort(row);
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  return candidates;
}

// The bond joining two consecutive path atoms: the first entry of the
// earlier atom's row that names the later one.
std::uint64_t joining_bond(const GraphView& graph, std::uint64_t from, std::uint64_t to) {
  for (const model::AdjacencyEntry& entry : graph.neighbors(from)) {
    if (entry.neighbor.value == to) return entry.bond.value;
  }
  return kUnreachable;  // not reached: path steps follow the rows
}

}  // namespace

std::expected<PathDistanceTable, errors::MatrixError> path_distance_table(
    const model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  if (n != 0 && (n > std::numeric_limits<std::uint64_t>::max() / n ||
                 n * n > PathDistanceTable().max_size())) {
    return std::unexpected(errors::MatrixError::MatrixDimensionOverflow{n});
  }
  const auto count = static_cast<std::size_t>(n);
  PathDistanceTable table(count * count, kUnreachable);
  std::vector<std::uint64_t> queue(count);
  for (std::size_t start = 0; start < count; ++start) {
    std::uint64_t* row = table.data() + start * count;
    row[start] = 0;
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = start;
    while (head < tail) {
      const std::uint64_t atom = queue[head++];
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t next = entry.neighbor.value;
        if (next >= n || row[next] != kUnreachable) continue;
        row[next] = row[atom] + 1;
        queue[tail++] = next;
      }
    }
  }
  return table;
}

std::expected<PathsByLength, CoreOperationError> enumerate_graph_paths(
    const GraphView& graph, std::uint64_t min, std::uint64_t max, const PathSearchParams& params,
    const PathDistanceTable* distances) {
  if (max < min) return std::unexpected(CoreOperationError::InvalidLengthRange{min, max});
  const std::uint64_t n = graph.atom_count();
  if (params.ignore_atoms && params.ignore_atoms->size() != n) {
    return std::unexpected(CoreOperationError::IgnoredAtomMaskLength{params.ignore_atoms->size(), n});
  }
  if (distances != nullptr && distances->size() != n * n) {
    return std::unexpected(CoreOperationError::Matrix{
        errors::MatrixError(errors::MatrixError::MatrixDimensionOverflow{n})});
  }
  if (!params.atom_paths && max == std::numeric_limits<std::uint64_t>::max()) {
    return std::unexpected(CoreOperationError::LengthOverflow{max});
  }
  const std::uint64_t lower = params.atom_paths ? min : min + 1;
  const std::uint64_t upper = params.atom_paths ? max : max + 1;
  auto ignored = [&](std::uint64_t atom) {
    return params.ignore_atoms && (*params.ignore_atoms)[atom];
  };
  const auto candidates = step_candidates(graph, params.use_hs || params.only_shortest_paths);

  Sequences current{1, {}};
  if (params.rooted_at_atom) {
    const std::uint64_t root = *params.rooted_at_atom;
    if (root < n && !ignored(root)) current.atoms.push_back(root);
  } else {
    for (std::uint64_t atom = 0; atom < n; ++atom) {
      if (!ignored(atom)) current.atoms.push_back(atom);
    }
  }

  // Once no sequence is left none can grow, so the walk stops early; every
  // longer length would be empty and has no entry anyway.
  std::map<std::uint64_t, Sequences> kept;
  for (std::uint64_t k = 1; upper >= 2 && k < upper && current.count() > 0; ++k) {
    if (k >= lower) kept[k] = current;
    Sequences next{static_cast<std::size_t>(k) + 1, {}};
    const bool closing_step = upper != 2 && k == upper - 1;
    for (std::size_t s = 0; s < current.count(); ++s) {
      const auto sequence = current.at(s);
      const std::uint64_t first = sequence.front();
      for (const std::uint64_t atom : candidates[sequence.back()]) {
        if (ignored(atom)) continue;
        if (distances != nullptr && (*distances)[first * n + atom] < k) continue;
        const bool revisit = std::ranges::find(sequence, atom) != sequence.end();
        if (revisit && !(closing_step && (k < 2 || atom != sequence[k - 2]))) continue;
        next.atoms.insert(next.atoms.end(), sequence.begin(), sequence.end());
        next.atoms.push_back(atom);
      }
    }
    current = std::move(next);
  }
  kept[upper] = std::move(current);

  PathsByLength result;
  if (params.atom_paths && lower >= 1) {
    std::vector<GraphPath>& singles = result[1];
    if (lower == 1) {
      if (auto found = kept.find(1); found != kept.end()) {
        for (std::size_t s = 0; s < found->second.count(); ++s) {
          singles.push_back(GraphPath{PathKind::Atoms, {found->second.at(s)[0]}});
        }
      }
    }
  }
  for (const auto& [atom_count, sequences] : kept) {
    if (atom_count < std::max<std::uint64_t>(lower, 2) || atom_count > upper) continue;
    std::unordered_set<std::vector<std::uint64_t>, BondSetHash> seen;
    std::vector<GraphPath> paths;
    for (std::size_t s = 0; s < sequences.count(); ++s) {
      const auto sequence = sequences.at(s);
      std::vector<std::uint64_t> bonds;
      bonds.reserve(sequence.size() - 1);
      for (std::size_t i = 0; i + 1 < sequence.size(); ++i) {
        bonds.push_back(joining_bond(graph, sequence[i], sequence[i + 1]));
      }
      std::vector<std::uint64_t> key = bonds;
      std::ranges::sort(key);
      if (!seen.insert(std::move(key)).second) continue;
      if (params.atom_paths) {
        paths.push_back(GraphPath{PathKind::Atoms, {sequence.begin(), sequence.end()}});
      } else {
        paths.push_back(GraphPath{PathKind::Bonds, std::move(bonds)});
      }
    }
    if (paths.empty()) continue;
    result[params.atom_paths ? atom_count : atom_count - 1] = std::move(paths);
  }
  return result;
}

std::expected<PathsByLength, CoreOperationError> find_paths_in_range(
    const model::TopologyBlock& topology, std::uint64_t min, std::uint64_t max,
    const PathSearchParams& params) {
  if (max < min) return std::unexpected(CoreOperationError::InvalidLengthRange{min, max});
  const GraphView graph(topology);
  if (!params.only_shortest_paths) return enumerate_graph_paths(graph, min, max, params);
  auto table = path_distance_table(topology);
  if (!table) return std::unexpected(CoreOperationError::Matrix{std::move(table.error())});
  return enumerate_graph_paths(graph, min, max, params, &*table);
}

std::expected<std::vector<GraphPath>, CoreOperationError> bond_paths_of_length(
    const model::TopologyBlock& topology, std::uint64_t length, const PathSearchParams& params) {
  auto paths = find_paths_in_range(topology, length, length, params);
  if (!paths) return std::unexpected(std::move(paths.error()));
  auto found = paths->find(length);
  if (found == paths->end()) return std::vector<GraphPath>{};
  return std::move(found->second);
}

std::expected<PathsByLength, CoreOperationError> find_query_atom_paths(
    const model::QueryGraph& graph, std::uint64_t min, std::uint64_t max,
    std::optional<std::uint64_t> rooted_at_atom, std::optional<std::vector<bool>> ignore_atoms,
    bool use_hs) {
  PathSearchParams params;
  params.rooted_at_atom = rooted_at_atom;
  params.ignore_atoms = std::move(ignore_atoms);
  params.atom_paths = true;
  params.use_hs = use_hs;
  return enumerate_graph_paths(GraphView(graph), min, max, params);
}

}  // namespace tarvex::core
