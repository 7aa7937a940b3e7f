#include "core/graph/paths.hpp"

#include <algorithm>
#include <bit>
#include <limits>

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

// Per atom the ascending neighbours a path may step to, listed end to end.
struct StepCandidates {
  std::vector<std::size_t> start;
  std::vector<std::uint64_t> atoms;
  [[nodiscard]] std::span<const std::uint64_t> of(std::uint64_t atom) const {
    return {atoms.data() + start[atom], atoms.data() + start[atom + 1]};
  }
};

StepCandidates step_candidates(const GraphView& graph, bool keep_hydrogens) {
  const std::uint64_t n = graph.atom_count();
  StepCandidates out;
  out.start.reserve(static_cast<std::size_t>(n) + 1);
  out.start.push_back(0);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    const std::size_t first = out.atoms.size();
    for (const model::AdjacencyEntry& entry : graph.neighbors(atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor >= n) continue;
      if (!keep_hydrogens && (graph.is_hydrogen(atom) || graph.is_hydrogen(neighbor))) continue;
      out.atoms.push_back(neighbor);
    }
    const auto row = out.atoms.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(row, out.atoms.end());
    out.atoms.erase(std::unique(row, out.atoms.end()), out.atoms.end());
    out.start.push_back(out.atoms.size());
  }
  return out;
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

namespace {

// The distinct bond sets among the atom sequences of one length, each once in
// the direction first met, as atom or bond lists; the sets are told apart by
// their sorted bonds, kept end to end with an open-addressed index.
FlatPaths unique_paths(const GraphView& graph, const Sequences& sequences, bool atom_paths) {
  const std::size_t bond_count = sequences.length - 1;
  FlatPaths out;
  out.kind = atom_paths ? PathKind::Atoms : PathKind::Bonds;
  out.width = atom_paths ? sequences.length : bond_count;
  const std::size_t count = sequences.count();
  std::vector<std::uint64_t> keys;
  keys.reserve(count * bond_count);
  std::vector<std::uint32_t> slots(std::bit_ceil(2 * count + 1), 0);  // key number + 1, 0 when free
  const std::size_t mask = slots.size() - 1;
  std::vector<std::uint64_t> bonds(bond_count);
  std::vector<std::uint64_t> key(bond_count);
  for (std::size_t s = 0; s < count; ++s) {
    const auto sequence = sequences.at(s);
    for (std::size_t i = 0; i < bond_count; ++i) bonds[i] = joining_bond(graph, sequence[i], sequence[i + 1]);
    std::copy(bonds.begin(), bonds.end(), key.begin());
    std::sort(key.begin(), key.end());
    std::uint64_t hash = bond_count;
    for (const std::uint64_t bond : key) hash = (hash ^ bond) * 0x9e3779b97f4a7c15ULL;
    std::size_t slot = static_cast<std::size_t>(hash >> 32) & mask;
    bool seen = false;
    for (; slots[slot] != 0; slot = (slot + 1) & mask) {
      const auto stored = keys.begin() + static_cast<std::ptrdiff_t>((slots[slot] - 1) * bond_count);
      if (std::equal(key.begin(), key.end(), stored)) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    slots[slot] = static_cast<std::uint32_t>(keys.size() / std::max<std::size_t>(bond_count, 1) + 1);
    keys.insert(keys.end(), key.begin(), key.end());
    if (atom_paths) {
      out.indices.insert(out.indices.end(), sequence.begin(), sequence.end());
    } else {
      out.indices.insert(out.indices.end(), bonds.begin(), bonds.end());
    }
  }
  return out;
}

}  // namespace

std::expected<FlatPathsByLength, CoreOperationError> enumerate_flat_graph_paths(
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
  const StepCandidates candidates = step_candidates(graph, params.use_hs || params.only_shortest_paths);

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
      for (const std::uint64_t atom : candidates.of(sequence.back())) {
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

  FlatPathsByLength result;
  if (params.atom_paths && lower >= 1) {
    FlatPaths& singles = result[1];
    singles.kind = PathKind::Atoms;
    singles.width = 1;
    if (lower == 1) {
      if (auto found = kept.find(1); found != kept.end()) singles.indices = found->second.atoms;
    }
  }
  for (const auto& [atom_count, sequences] : kept) {
    if (atom_count < std::max<std::uint64_t>(lower, 2) || atom_count > upper) continue;
    FlatPaths paths = unique_paths(graph, sequences, params.atom_paths);
    if (paths.count() == 0) continue;
    result[params.atom_paths ? atom_count : atom_count - 1] = std::move(paths);
  }
  return result;
}

std::expected<PathsByLength, CoreOperationError> enumerate_graph_paths(
    const GraphView& graph, std::uint64_t min, std::uint64_t max, const PathSearchParams& params,
    const PathDistanceTable* distances) {
  auto flat = enumerate_flat_graph_paths(graph, min, max, params, distances);
  if (!flat) return std::unexpected(std::move(flat.error()));
  PathsByLength result;
  for (const auto& [length, paths] : *flat) {
    std::vector<GraphPath>& list = result[length];
    list.reserve(paths.count());
    for (std::size_t i = 0; i < paths.count(); ++i) {
      const auto path = paths.at(i);
      list.push_back(GraphPath{paths.kind, {path.begin(), path.end()}});
    }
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

std::expected<FlatPaths, CoreOperationError> flat_paths_of_length(const model::TopologyBlock& topology,
                                                                 std::uint64_t length,
                                                                 const PathSearchParams& params) {
  const GraphView graph(topology);
  std::expected<FlatPathsByLength, CoreOperationError> paths;
  if (!params.only_shortest_paths) {
    paths = enumerate_flat_graph_paths(graph, length, length, params);
  } else {
    auto table = path_distance_table(topology);
    if (!table) return std::unexpected(CoreOperationError::Matrix{std::move(table.error())});
    paths = enumerate_flat_graph_paths(graph, length, length, params, &*table);
  }
  if (!paths) return std::unexpected(std::move(paths.error()));
  auto found = paths->find(length);
  if (found == paths->end()) {
    FlatPaths none;
    none.kind = params.atom_paths ? PathKind::Atoms : PathKind::Bonds;
    none.width = length;
    return none;
  }
  return std::move(found->second);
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
