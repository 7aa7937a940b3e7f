/*
 * Enumerates linear paths by a depth-first search and reduces them to distinct bond sets.
 * `search_sequences` checks the request, builds sorted step candidates and collects atom sequences
 * by length; `unique_paths` then drops those whose bonds were already met. Both work in scratch
 * rows leased from the thread, so a lease must stay alive until the results have been copied out.
 * A shortest-path search first needs the table from `path_distance_table`. The public functions
 * differ mainly in the graph they take and the shape of their result.
 */
#include "core/graph/paths.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <type_traits>

namespace tarvex::core {

namespace {

using errors::CoreOperationError;

// Also marks an atom as not yet visited during the breadth-first search.
constexpr std::uint64_t kUnreachable = std::numeric_limits<std::uint64_t>::max();

// Atom sequences of one length, stored end to end.
struct Sequences {
  std::size_t length = 0;
  std::vector<std::uint64_t> atoms;

  // Length 0 marks a list not in use, and the test keeps it from dividing by zero.
  [[nodiscard]] std::size_t count() const { return length == 0 ? 0 : atoms.size() / length; }
  [[nodiscard]] std::span<const std::uint64_t> at(std::size_t i) const {
    return {atoms.data() + i * length, length};
  }
};

// Per atom the ascending neighbours a path may step to, each with the bond
// that joins them (the first entry of the atom's row that names the
// neighbour), listed end to end.
struct StepCandidates {
  std::vector<std::size_t> start;
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> bonds;

  // The bond from `from` to its candidate `to`.
  [[nodiscard]] std::uint64_t bond(std::uint64_t from, std::uint64_t to) const {
    // The scan has no end test: `to` must be a candidate of `from`, which holds for neighbouring
    // atoms of a sequence because the search steps only along candidates.
    std::size_t i = start[from];
    while (atoms[i] != to) ++i;
    return bonds[i];
  }
};

// Gathers each atom's usable entries in `row`, sorts them and keeps one per neighbour. Entries (3,
// bond 5), (1, bond 2), (3, bond 7) become neighbours 1 and 3 with bonds 2 and 5. The sort moves
// entries only past strictly larger neighbours, so the first bond of the row wins.
void step_candidates(const GraphView& graph, bool keep_hydrogens, StepCandidates& out,
                     std::vector<std::pair<std::uint64_t, std::uint64_t>>& row) {
  const std::uint64_t n = graph.atom_count();
  out.start.clear();
  out.atoms.clear();
  out.bonds.clear();
  out.start.reserve(static_cast<std::size_t>(n) + 1);
  out.start.push_back(0);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    row.clear();
    for (const model::AdjacencyEntry& entry : graph.neighbors(atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (neighbor >= n) continue;
      // The atom itself stays in the table with an empty range, so `start` can still be indexed by
      // atom number.
      if (!keep_hydrogens && (graph.is_hydrogen(atom) || graph.is_hydrogen(neighbor))) continue;
      row.emplace_back(neighbor, entry.bond.value);
    }
    // Ascending by neighbour, entries naming one neighbour in row order:
    // an insertion sort, as rows are short.
    for (std::size_t i = 1; i < row.size(); ++i) {
      const auto entry = row[i];
      std::size_t at = i;
      for (; at > 0 && row[at - 1].first > entry.first; --at) row[at] = row[at - 1];
      row[at] = entry;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0 && row[i].first == row[i - 1].first) continue;
      out.atoms.push_back(row[i].first);
      out.bonds.push_back(row[i].second);
    }
    // The candidates of an atom run from `start[atom]` up to, but not including, `start[atom +
    // 1]`; the last atom needs this closing entry too.
    out.start.push_back(out.atoms.size());
  }
}

// The rows of a search, kept with the thread between searches, so that a
// search of a drug-sized molecule allocates nothing but its result.
struct PathRows {
  StepCandidates candidates;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> row;
  std::vector<std::uint64_t> starts;
  std::vector<Sequences> kept;
  std::vector<std::uint64_t> path;
  std::vector<std::size_t> next;
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> slots;
  std::vector<std::uint64_t> bonds;
  std::vector<std::uint64_t> key;
  bool busy = false;
};

// The thread's rows while a search runs (a search started meanwhile gets
// its own). Afterwards every row grown beyond 65,536 entries is released,
// so a thread that searched one very large graph does not hold its memory.
class PathRowsLease {
 public:
  PathRowsLease() : rows_(kept().busy ? *(own_ = std::make_unique<PathRows>()) : kept()) { rows_.busy = true; }
  ~PathRowsLease() {
    // Private rows are freed with `own_`, and the thread's rows still belong to the outer lease,
    // so their busy flag must stay set.
    if (own_) return;
    const auto shed = [](auto& row) {
      // Swapping with an empty vector gives the memory back, whereas `clear` would keep the
      // capacity.
      if (row.capacity() > 65536) std::remove_reference_t<decltype(row)>().swap(row);
    };
    shed(rows_.candidates.start);
    shed(rows_.candidates.atoms);
    shed(rows_.candidates.bonds);
    shed(rows_.row);
    shed(rows_.starts);
    for (Sequences& sequences : rows_.kept) shed(sequences.atoms);
    shed(rows_.path);
    shed(rows_.next);
    shed(rows_.keys);
    shed(rows_.slots);
    shed(rows_.bonds);
    shed(rows_.key);
    rows_.busy = false;
  }
  PathRowsLease(const PathRowsLease&) = delete;
  PathRowsLease& operator=(const PathRowsLease&) = delete;
  PathRows& operator*() const { return rows_; }
  PathRows* operator->() const { return &rows_; }

 private:
  static PathRows& kept() {
    thread_local PathRows rows;
    return rows;
  }
  // Must be declared before `rows_`, whose initialiser assigns it. In the other order `own_` would
  // be initialised to null afterwards and the reference would be lost.
  std::unique_ptr<PathRows> own_;
  PathRows& rows_;
};

}  // namespace

// Runs one breadth-first search per start atom, each filling its own row of the table. In a chain
// 0-1-2 the row of atom 0 becomes 0, 1, 2.
std::expected<PathDistanceTable, errors::MatrixError> path_distance_table(
    const model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  // The division catches a product that would wrap before `n * n` is compared with the storable
  // size.
  if (n != 0 && (n > std::numeric_limits<std::uint64_t>::max() / n ||
                 n * n > PathDistanceTable().max_size())) {
    return std::unexpected(errors::MatrixError::MatrixDimensionOverflow{n});
  }
  const auto count = static_cast<std::size_t>(n);
  PathDistanceTable table(count * count, kUnreachable);
  // An atom is queued only when its distance is first set, so `count` places are enough for a
  // search.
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
void unique_paths(const StepCandidates& candidates, const Sequences& sequences, bool atom_paths, PathRows& rows,
                  FlatPaths& out) {
  // Sequences must hold at least two atoms, as the key count below is divided by this number. The
  // search keeps nothing shorter.
  const std::size_t bond_count = sequences.length - 1;
  out.kind = atom_paths ? PathKind::Atoms : PathKind::Bonds;
  out.width = atom_paths ? sequences.length : bond_count;
  out.indices.clear();
  const std::size_t count = sequences.count();
  std::vector<std::uint64_t>& keys = rows.keys;
  keys.clear();
  keys.reserve(count * bond_count);
  std::vector<std::uint32_t>& slots = rows.slots;  // key number + 1, 0 when free
  // The table is a power of two larger than twice the number of sequences, so the mask can replace
  // a modulo and probing always meets a free slot. Three sequences give 8 slots and mask 7.
  slots.assign(std::bit_ceil(2 * count + 1), 0);
  const std::size_t mask = slots.size() - 1;
  std::vector<std::uint64_t>& bonds = rows.bonds;
  bonds.resize(bond_count);
  std::vector<std::uint64_t>& key = rows.key;
  key.resize(bond_count);
  out.indices.reserve(count * out.width);
  for (std::size_t s = 0; s < count; ++s) {
    const auto sequence = sequences.at(s);
    // For bonds 0 (0-1) and 1 (1-2), sequence 0, 1, 2 gives bonds 0, 1 and its reverse gives 1, 0.
    // Both sort to the key 0, 1, so only the first is reported. The six ways round a triangle
    // collapse into one path likewise.
    for (std::size_t i = 0; i < bond_count; ++i) bonds[i] = candidates.bond(sequence[i], sequence[i + 1]);
    // Sorted by insertion: paths are short.
    for (std::size_t i = 0; i < bond_count; ++i) {
      std::size_t at = i;
      for (; at > 0 && key[at - 1] > bonds[i]; --at) key[at] = key[at - 1];
      key[at] = bonds[i];
    }
    std::uint64_t hash = bond_count;
    for (const std::uint64_t bond : key) hash = (hash ^ bond) * 0x9e3779b97f4a7c15ULL;
    std::size_t slot = static_cast<std::size_t>(hash >> 32) & mask;
    bool seen = false;
    for (; slots[slot] != 0; slot = (slot + 1) & mask) {
      // Equal slots may come from different bond sets, so the whole key is compared before a
      // sequence counts as seen.
      const std::uint64_t* stored = keys.data() + (slots[slot] - 1) * bond_count;
      std::size_t i = 0;
      while (i < bond_count && stored[i] == key[i]) ++i;
      if (i == bond_count) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    slots[slot] = static_cast<std::uint32_t>(keys.size() / bond_count + 1);
    for (const std::uint64_t bond : key) keys.push_back(bond);
    // The output uses path order, not the sorted key, which serves only for comparison.
    for (const std::uint64_t index : atom_paths ? sequence : std::span<const std::uint64_t>(bonds)) {
      out.indices.push_back(index);
    }
  }
}

}  // namespace

namespace {

// The checks of a search and its atom sequences of each length kept, from
// two atoms up, into the rows: `rows.kept[i]` holds those of
// `shortest_kept + i` atoms.
std::expected<std::uint64_t, CoreOperationError> search_sequences(const GraphView& graph, std::uint64_t min,
                                                                  std::uint64_t max, const PathSearchParams& params,
                                                                  const PathDistanceTable* distances,
                                                                  PathRows& rows) {
  // The checks come before any work on the rows. An ignore mask needs exactly one flag per atom,
  // and a distance table n x n entries, because both are indexed without further tests below.
  if (max < min) return std::unexpected(CoreOperationError::InvalidLengthRange{min, max});
  const std::uint64_t n = graph.atom_count();
  if (params.ignore_atoms && params.ignore_atoms->size() != n) {
    return std::unexpected(CoreOperationError::IgnoredAtomMaskLength{params.ignore_atoms->size(), n});
  }
  if (distances != nullptr && distances->size() != n * n) {
    return std::unexpected(CoreOperationError::Matrix{
        errors::MatrixError(errors::MatrixError::MatrixDimensionOverflow{n})});
  }
  // Bond mode adds 1 to both limits below, which would wrap the largest value to 0.
  if (!params.atom_paths && max == std::numeric_limits<std::uint64_t>::max()) {
    return std::unexpected(CoreOperationError::LengthOverflow{max});
  }
  // From here on lengths count atoms: bond lengths 2 to 3 become sequences of 3 to 4 atoms.
  const std::uint64_t lower = params.atom_paths ? min : min + 1;
  const std::uint64_t upper = params.atom_paths ? max : max + 1;
  auto ignored = [&](std::uint64_t atom) {
    return params.ignore_atoms && (*params.ignore_atoms)[atom];
  };
  StepCandidates& candidates = rows.candidates;
  // Distances are measured over every bond, including those to hydrogens, so a shortest-path
  // search has to step over the same bonds.
  step_candidates(graph, params.use_hs || params.only_shortest_paths, candidates, rows.row);

  std::vector<std::uint64_t>& starts = rows.starts;
  starts.clear();
  if (params.rooted_at_atom) {
    const std::uint64_t root = *params.rooted_at_atom;
    if (root < n && !ignored(root)) starts.push_back(root);
  } else {
    for (std::uint64_t atom = 0; atom < n; ++atom) {
      if (!ignored(atom)) starts.push_back(atom);
    }
  }

  // The sequences of each length kept, from two atoms up; none is longer
  // than every atom and a closing one.
  const std::uint64_t shortest_kept = std::max<std::uint64_t>(lower, 2);
  // This bounds the number of lists by the graph rather than the request. With 3 atoms and atom
  // lengths 1 to 10, only lists for 2, 3 and 4 atoms are set up. One-atom paths are not stored
  // here; callers read them from `starts`.
  const std::uint64_t longest = std::min<std::uint64_t>(upper, n + 1);
  std::vector<Sequences>& kept = rows.kept;
  const std::size_t lengths = longest >= shortest_kept ? static_cast<std::size_t>(longest - shortest_kept + 1) : 0;
  // The vector never shrinks, so lists left from a larger search remain. Setting their length to 0
  // tells callers where the valid lists end.
  if (kept.size() < lengths) kept.resize(lengths);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    kept[i].length = i < lengths ? static_cast<std::size_t>(shortest_kept + i) : 0;
    kept[i].atoms.clear();
  }
  // Depth first from each start, candidates in ascending order: the
  // sequences of each length come in ascending atom order, one list for each
  // length and no list per sequence.
  std::vector<std::uint64_t>& path = rows.path;
  // Per path atom, the next of its candidates to try.
  std::vector<std::size_t>& next = rows.next;
  for (const std::uint64_t start : starts) {
    if (upper < 2) break;
    path.assign(1, start);
    next.assign(1, candidates.start[start]);
    while (!path.empty()) {
      const std::uint64_t k = path.size();
      // Backtracks once the path has its full length or the last atom has no candidates left. The
      // atom before it then resumes from its own position in `next`.
      if (k >= upper || next.back() >= candidates.start[path.back() + 1]) {
        path.pop_back();
        next.pop_back();
        continue;
      }
      const std::size_t candidate = next.back()++;
      const std::uint64_t atom = candidates.atoms[candidate];
      if (ignored(atom)) continue;
      // The new atom would be k bonds from the start along this path, so a smaller table entry
      // means a shorter way exists. Earlier atoms of the path fail this test as well, so no ring
      // closes in a shortest-path search. The table ignores the atom mask: a detour around an
      // ignored atom is dropped if the way through it is shorter.
      if (distances != nullptr && (*distances)[path.front() * n + atom] < k) continue;
      const bool closing_step = upper != 2 && k == upper - 1;
      const bool revisit = std::ranges::find(path, atom) != path.end();
      // With triangle 0, 1, 2 and `upper` 4, path 0, 1, 2 may step to 0 and close the ring, but
      // not to 1, which would run back over the last bond. With `upper` 5 the step to 0 is refused
      // too, since it is not the final one.
      if (revisit && !(closing_step && (k < 2 || atom != path[k - 2]))) continue;
      path.push_back(atom);
      next.push_back(candidates.start[atom]);
      // Every prefix that is long enough is recorded as the path grows, so one descent serves all
      // lengths of the range.
      if (k + 1 >= shortest_kept) {
        std::vector<std::uint64_t>& list = kept[k + 1 - shortest_kept].atoms;
        for (const std::uint64_t a : path) list.push_back(a);
      }
    }
  }
  return shortest_kept;
}

}  // namespace

std::expected<FlatPathsByLength, CoreOperationError> enumerate_flat_graph_paths(
    const GraphView& graph, std::uint64_t min, std::uint64_t max, const PathSearchParams& params,
    const PathDistanceTable* distances) {
  PathRowsLease rows;
  auto searched = search_sequences(graph, min, max, params, distances, *rows);
  if (!searched) return std::unexpected(std::move(searched.error()));
  const std::uint64_t lower = params.atom_paths ? min : min + 1;
  FlatPathsByLength result;
  // In atom mode a minimum of 1 or more creates the entry for length 1, but it is filled only when
  // the minimum is exactly 1. Other lengths get an entry only if they have a path.
  if (params.atom_paths && lower >= 1) {
    FlatPaths& singles = result[1];
    singles.kind = PathKind::Atoms;
    singles.width = 1;
    if (lower == 1) singles.indices = rows->starts;
  }
  for (const Sequences& sequences : rows->kept) {
    // Used lists come first, so the first length of 0 ends them.
    if (sequences.length == 0) break;
    const std::uint64_t atom_count = sequences.length;
    FlatPaths paths;
    unique_paths(rows->candidates, sequences, params.atom_paths, *rows, paths);
    if (paths.count() == 0) continue;
    result[params.atom_paths ? atom_count : atom_count - 1] = std::move(paths);
  }
  return result;
}

// Runs the flat search and copies each path into a list of its own. An empty entry for length 1 is
// carried over.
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
  // Tested here as well as in the search, so that a bad range fails before the quadratic distance
  // table is built.
  if (max < min) return std::unexpected(CoreOperationError::InvalidLengthRange{min, max});
  const GraphView graph(topology);
  if (!params.only_shortest_paths) return enumerate_graph_paths(graph, min, max, params);
  auto table = path_distance_table(topology);
  if (!table) return std::unexpected(CoreOperationError::Matrix{std::move(table.error())});
  return enumerate_graph_paths(graph, min, max, params, &*table);
}

std::expected<void, CoreOperationError> flat_paths_of_length(const model::TopologyBlock& topology,
                                                             std::uint64_t length, const PathSearchParams& params,
                                                             FlatPaths& out) {
  const GraphView graph(topology);
  PathRowsLease rows;
  std::expected<std::uint64_t, CoreOperationError> searched;
  if (!params.only_shortest_paths) {
    searched = search_sequences(graph, length, length, params, nullptr, *rows);
  } else {
    // The table is needed only while sequences are collected, so it may go out of scope before the
    // paths are made unique.
    auto table = path_distance_table(topology);
    if (!table) return std::unexpected(CoreOperationError::Matrix{std::move(table.error())});
    searched = search_sequences(graph, length, length, params, &*table, *rows);
  }
  // Up to this point `out` is untouched, so a failed call leaves its former content in place.
  if (!searched) return std::unexpected(std::move(searched.error()));
  out.kind = params.atom_paths ? PathKind::Atoms : PathKind::Bonds;
  out.width = length;
  out.indices.clear();
  // One atom in atom mode: the start atoms.
  if (params.atom_paths && length == 1) {
    out.indices.assign(rows->starts.begin(), rows->starts.end());
    return {};
  }
  const std::uint64_t atoms = params.atom_paths ? length : length + 1;
  // Covers length 0, which has no sequences, and lengths beyond n + 1 atoms, for which no list was
  // set up. Comparing the stored length also rejects lists left over from an earlier search.
  if (atoms < *searched || atoms - *searched >= rows->kept.size() || rows->kept[atoms - *searched].length != atoms) {
    return {};
  }
  unique_paths(rows->candidates, rows->kept[atoms - *searched], params.atom_paths, *rows, out);
  if (out.count() == 0) {
    out.kind = params.atom_paths ? PathKind::Atoms : PathKind::Bonds;
    out.width = length;
  }
  return {};
}

std::expected<FlatPaths, CoreOperationError> flat_paths_of_length(const model::TopologyBlock& topology,
                                                                 std::uint64_t length,
                                                                 const PathSearchParams& params) {
  FlatPaths out;
  if (auto done = flat_paths_of_length(topology, length, params, out); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return out;
}

// Follows `params.atom_paths` like the other searches, so the result can hold atom paths too. A
// length missing from the map means no path and gives an empty list, not an error.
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
  // The temporary view lasts until the call returns, and the result holds its own copies of the
  // indices. No distance table is passed, so paths are not limited to shortest ones.
  return enumerate_graph_paths(GraphView(graph), min, max, params);
}

}  // namespace tarvex::core
