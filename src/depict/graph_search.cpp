/*
 * Answers bond-count and shortest-path questions by breadth-first search over the adjacency.
 * GraphDistances caches one row per source atom and drops the whole cache when a new row would
 * exceed the budget, whereas shortest_atom_path keeps no state between calls and stops as soon as
 * it meets the end atom.
 */
#include "depict/graph_search.hpp"

#include <algorithm>

namespace tarvex::depict {

namespace {

// At most this many cached distance entries (64 MB of 32-bit values).
constexpr std::uint64_t kDistanceBudget = std::uint64_t{16} << 20;

}  // namespace

// Keeps a pointer to the topology and sizes the row table once, so the topology must outlive this
// object and keep its atom count.
GraphDistances::GraphDistances(const model::TopologyBlock& topology)
    : topology_(&topology), rows_(topology.atoms.size()) {}

const std::vector<std::int32_t>& GraphDistances::row(std::uint64_t from) {
  std::vector<std::int32_t>& row = rows_[from];
  // An empty row means not computed yet; a finished one holds at least the source's own 0.
  if (!row.empty()) return row;
  const std::uint64_t n = topology_->atoms.size();
  // With 10000 atoms, 1677 rows fit and the next one empties the cache. This also clears rows
  // returned earlier, so a reference from row() must not be kept across calls. Swapping with a
  // temporary gives the memory back, which clear() would not.
  if (held_entries_ + n > kDistanceBudget) {
    for (auto& held : rows_) std::vector<std::int32_t>().swap(held);
    held_entries_ = 0;
  }
  row.assign(n, -1);
  held_entries_ += n;
  queue_.clear();
  queue_.push_back(from);
  row[from] = 0;
  for (std::size_t head = 0; head < queue_.size(); ++head) {
    const std::uint64_t atom = queue_[head];
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology_->adjacency, atom)) {
      const std::uint64_t w = entry.neighbor.value;
      // -1 marks an atom not reached yet. The first value written is the shortest, because the
      // queue runs in order of distance.
      if (row[w] >= 0) continue;
      row[w] = row[atom] + 1;
      queue_.push_back(w);
    }
  }
  return row;
}

double GraphDistances::at(std::uint64_t from, std::uint64_t to) {
  if (from == to) return 0.0;
  const std::int32_t d = row(from)[to];
  return d < 0 ? kUnreachable : static_cast<double>(d);
}

std::expected<std::vector<std::uint64_t>, errors::CoreOperationError> shortest_atom_path(
    const model::TopologyBlock& topology, std::uint64_t begin, std::uint64_t end) {
  using errors::CoreOperationError;
  const std::uint64_t n = topology.atoms.size();
  if (begin >= n) {
    return std::unexpected(
        CoreOperationError(CoreOperationError::AtomOutOfRange{"begin", model::AtomId(begin), n}));
  }
  if (end >= n) {
    return std::unexpected(
        CoreOperationError(CoreOperationError::AtomOutOfRange{"end", model::AtomId(end), n}));
  }
  if (begin == end) {
    return std::unexpected(
        CoreOperationError(CoreOperationError::EqualShortestPathEndpoints{model::AtomId(begin)}));
  }
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::vector<std::uint64_t> previous(n, kNone);
  std::vector<bool> visited(n, false);
  std::vector<std::uint64_t> queue{begin};
  visited[begin] = true;
  bool reached = false;
  for (std::size_t head = 0; head < queue.size() && !reached; ++head) {
    const std::uint64_t atom = queue[head];
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const std::uint64_t w = entry.neighbor.value;
      // Tested before the atom is queued, so the search ends without expanding the rest of the
      // level.
      if (w == end) {
        previous[end] = atom;
        reached = true;
        break;
      }
      if (visited[w]) continue;
      visited[w] = true;
      previous[w] = atom;
      queue.push_back(w);
    }
  }
  if (!reached) return std::vector<std::uint64_t>{};
  // For a chain 0-1-2 searched from 0 to 2, the links give 2, 1, 0, which is then reversed. The
  // loop ends because each link leads to an atom queued earlier, back to begin.
  std::vector<std::uint64_t> path{end};
  while (path.back() != begin) path.push_back(previous[path.back()]);
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace tarvex::depict
