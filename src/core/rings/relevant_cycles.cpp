#include "core/rings/relevant_cycles.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "base/thread_rows.hpp"

namespace tarvex::core::detail {

namespace {

using E = ringdecomposer::RingDecomposerError;
constexpr std::uint32_t kNone = ~std::uint32_t{0};

// Largest doubles below 2^512 and 2^1023: a path count at or above the first
// could square past the second, and a product or total at or above the second
// could double into infinity.
constexpr double kPathCountLimit = 0x1.fffffffffffffp+511;
constexpr double kCycleCountLimit = 0x1.fffffffffffffp+1022;

void set_bit(std::uint64_t* row, std::uint32_t bit) {
  row[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

bool test_bit(const std::uint64_t* row, std::uint32_t bit) {
  return ((row[bit / 64] >> (bit % 64)) & 1U) != 0;
}

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

std::span<const std::uint32_t> ComponentCycles::family_nodes(std::size_t family) const {
  const std::uint32_t start = family == 0 ? 0 : urf_node_ends_[family - 1];
  return {urf_nodes_.data() + start, urf_node_ends_[family] - start};
}

std::span<const std::uint32_t> ComponentCycles::family_edges(std::size_t family) const {
  const std::uint32_t start = family == 0 ? 0 : urf_ends_[family - 1];
  return {urf_edges_.data() + start, urf_ends_[family] - start};
}

void ComponentCycles::family_prototype(std::size_t family, std::vector<std::uint32_t>& out) const {
  const std::uint32_t first = family == 0 ? 0 : urf_member_ends_[family - 1];
  const Window& window = prototypes_[urf_members_[first]];
  out.assign(prototype_pool_.begin() + static_cast<std::ptrdiff_t>(window.at),
             prototype_pool_.begin() + static_cast<std::ptrdiff_t>(window.at + window.len));
}

void ComponentCycles::select_basis(std::vector<std::uint32_t>& families) {
  families.clear();
  const std::size_t edges_and_one = std::size_t{graph_->edge_count} + 1;
  const std::size_t cycle_space = edges_and_one >= n_ ? edges_and_one - n_ : 0;
  basis_.clear();
  basis_pool_.clear();
  pivots_.clear();
  pivot_owner_.assign(std::size_t{graph_->edge_count}, kNone);
  later_rows_.assign(std::size_t{graph_->edge_count}, 0);
  const auto prototype_of = [&](std::size_t family) -> const Window& {
    return prototypes_[urf_members_[family == 0 ? 0 : urf_member_ends_[family - 1]]];
  };
  for (std::size_t family = 0; family < urf_member_ends_.size(); ++family) {
    count_later_rows(prototype_of(family), 1);
  }
  for (std::size_t family = 0; family < urf_member_ends_.size() && pivots_.size() < cycle_space;
       ++family) {
    count_later_rows(prototype_of(family), -1);
    load_work_row(prototype_of(family), prototype_pool_);
    reduce_work_row(0, pivots_.size());
    const Window independent = store_work_row(basis_pool_);
    if (independent.len == 0) continue;
    const std::uint32_t pivot = choose_pivot(independent);
    pivot_owner_[pivot] = static_cast<std::uint32_t>(pivots_.size());
    basis_.push_back(independent);
    pivots_.push_back(pivot);
    families.push_back(static_cast<std::uint32_t>(family));
  }
  clear_work_row();
}

std::expected<double, E> ComponentCycles::decompose(const ComponentGraph& graph) {
  graph_ = &graph;
  n_ = graph.node_count;
  words_ = (std::size_t{graph.edge_count} + 63) / 64;
  node_words_ = (std::size_t{n_} + 63) / 64;
  root_loaded_ = false;
  root_distance_.assign(n_, kNoDistance);
  root_pred_.resize(n_);
  root_pred_edge_.resize(n_);
  work_row_.assign(words_, 0);
  work_edges_.clear();
  edge_bits_.assign(words_, 0);
  node_bits_.assign(node_words_, 0);
  edge_lo_ = edge_hi_ = node_lo_ = node_hi_ = 0;

  rank_vertices();
  // The dimension of the cycle space of a connected graph.
  const std::size_t edges_and_one = std::size_t{graph.edge_count} + 1;
  const std::size_t cycle_space = edges_and_one >= n_ ? edges_and_one - n_ : 0;
  // Components of drug size are searched without a limit at once: a first
  // limited search that misses a large ring costs more there than one search
  // without a limit. Larger ones start where rings of up to nine atoms are
  // found.
  constexpr std::uint32_t kUnlimitedBelow = 64;
  constexpr std::uint32_t kFirstDepth = 4;
  std::uint32_t depth = n_ < kUnlimitedBelow ? kNone : kFirstDepth;
  while (true) {
    urf_member_ends_.clear();
    urf_members_.clear();
    urf_nodes_.clear();
    urf_node_ends_.clear();
    urf_edges_.clear();
    urf_ends_.clear();
    shortest_paths(depth);
    find_families();
    const std::size_t rank = found_.empty() ? 0 : (sort_by_weight(), relate_families());
    if (rank >= cycle_space || depth == kNone) break;
    depth = depth >= n_ / 2 ? kNone : 2 * depth;
  }
  if (found_.empty()) return 0.0;
  auto counted = count_cycles();
  if (!counted) return counted;
  list_families();
  return counted;
}

// Vertex order: by degree in the component, ties by index.
void ComponentCycles::rank_vertices() {
  std::uint32_t max_degree = 0;
  for (std::uint32_t v = 0; v < n_; ++v) {
    max_degree = std::max<std::uint32_t>(max_degree, graph_->offsets[v + 1] - graph_->offsets[v]);
  }
  stack_.assign(std::size_t{max_degree} + 2, 0);
  for (std::uint32_t v = 0; v < n_; ++v) ++stack_[graph_->offsets[v + 1] - graph_->offsets[v] + 1];
  for (std::uint32_t d = 1; d <= max_degree + 1; ++d) stack_[d] += stack_[d - 1];
  rank_.resize(n_);
  for (std::uint32_t v = 0; v < n_; ++v) {
    rank_[v] = stack_[graph_->offsets[v + 1] - graph_->offsets[v]]++;
  }
  find_closing_roots();
}

// A root finds a cycle family only on a cycle through itself and vertices
// ordered before it, which it has when two of its neighbours ordered before
// it are joined through vertices ordered before it. A union-find over the
// vertices in order tells which roots have one; there are at most as many
// as independent cycles, and the tables of the others are never read.
void ComponentCycles::find_closing_roots() {
  order_.resize(n_);
  for (std::uint32_t v = 0; v < n_; ++v) order_[rank_[v]] = v;
  closes_.assign(n_, 0);
  sets_.resize(n_);
  met_.assign(n_, kNone);
  for (std::uint32_t k = 0; k < n_; ++k) {
    const std::uint32_t v = order_[k];
    sets_[v] = v;
    for (const Arc& arc : graph_->row(v)) {
      if (rank_[arc.node] >= k) continue;
      const std::uint32_t set = find_root(sets_, arc.node);
      if (met_[set] == k) closes_[v] = 1;
      met_[set] = k;
    }
    for (const Arc& arc : graph_->row(v)) {
      if (rank_[arc.node] < k) sets_[find_root(sets_, arc.node)] = v;
    }
  }
}

// Per root: a breadth-first search through vertices ordered before the root
// only, out to `depth` steps, then true distances by a full search. A vertex
// is reachable from the root when the first search finds it at its true
// distance; its predecessor is the one that search found it from. Only
// reachable vertices are ever read (a reachable vertex's predecessor is
// reachable too), so only they are kept, and the second search stops once
// it has the distances of all the first one found.
void ComponentCycles::shortest_paths(std::uint32_t depth) {
  const std::size_t n = n_;
  if (root_loaded_) {
    for (std::uint32_t k = reached_starts_[loaded_root_]; k < reached_starts_[loaded_root_ + 1];
         ++k) {
      root_distance_[reached_[k].vertex] = kNoDistance;
    }
    root_loaded_ = false;
  }
  reached_.clear();
  reached_starts_.assign(n + 1, 0);
  restricted_.assign(n, kNone);
  true_distance_.assign(n, kNone);
  search_pred_.resize(n);
  search_pred_edge_.resize(n);
  queue_.resize(2 * n + 1);
  for (std::uint32_t r = 0; r < n_; ++r) {
    reached_starts_[r] = static_cast<std::uint32_t>(reached_.size());
    if (!closes_[r]) continue;
    restricted_[r] = 0;
    queue_[0] = r;
    std::size_t found = 1;
    for (std::size_t head = 0; head < found; ++head) {
      const std::uint32_t u = queue_[head];
      if (restricted_[u] >= depth) continue;
      for (const Arc& arc : graph_->row(u)) {
        const std::uint32_t v = arc.node;
        if (restricted_[v] != kNone || rank_[v] >= rank_[r]) continue;
        restricted_[v] = restricted_[u] + 1;
        search_pred_[v] = u;
        search_pred_edge_[v] = arc.edge;
        queue_[found++] = v;
      }
    }
    // The vertices found (the root first) wait in the queue's front; the
    // full search runs behind them.
    std::size_t missing = found - 1;
    true_distance_[r] = 0;
    queue_[found] = r;
    std::size_t tail = found + 1;
    for (std::size_t head = found; head < tail && missing != 0; ++head) {
      const std::uint32_t u = queue_[head];
      for (const Arc& arc : graph_->row(u)) {
        const std::uint32_t v = arc.node;
        if (true_distance_[v] != kNone) continue;
        true_distance_[v] = true_distance_[u] + 1;
        queue_[tail++] = v;
        if (restricted_[v] != kNone) --missing;
      }
    }
    const std::size_t first = reached_.size();
    for (std::size_t k = 1; k < found; ++k) {
      const std::uint32_t v = queue_[k];
      if (restricted_[v] != true_distance_[v]) continue;
      reached_.push_back({v, true_distance_[v], search_pred_[v], search_pred_edge_[v]});
    }
    std::sort(reached_.begin() + static_cast<std::ptrdiff_t>(first), reached_.end(),
              [](const Reached& a, const Reached& b) { return a.vertex < b.vertex; });
    for (std::size_t k = 0; k < found; ++k) restricted_[queue_[k]] = kNone;
    for (std::size_t k = found; k < tail; ++k) true_distance_[queue_[k]] = kNone;
  }
  reached_starts_[n] = static_cast<std::uint32_t>(reached_.size());
}

// Spreads root r's sparse rows over the per-vertex rows, putting back those
// of the root loaded before.
void ComponentCycles::load_root(std::uint32_t r) {
  if (root_loaded_ && loaded_root_ == r) return;
  if (root_loaded_) {
    for (std::uint32_t k = reached_starts_[loaded_root_]; k < reached_starts_[loaded_root_ + 1];
         ++k) {
      root_distance_[reached_[k].vertex] = kNoDistance;
    }
  }
  for (std::uint32_t k = reached_starts_[r]; k < reached_starts_[r + 1]; ++k) {
    const Reached& entry = reached_[k];
    root_distance_[entry.vertex] = entry.distance;
    root_pred_[entry.vertex] = entry.pred;
    root_pred_edge_[entry.vertex] = entry.pred_edge;
  }
  loaded_root_ = r;
  root_loaded_ = true;
}

// Vismara's cycle families: for every root r and vertex y it reaches, an odd
// cycle through each equidistant reachable neighbour z ordered before y, and
// an even cycle through each pair of reachable neighbours one step closer,
// wherever the two shortest paths back to r meet only at r.
void ComponentCycles::find_families() {
  found_.clear();
  found_windows_.clear();
  prototype_pool_.clear();
  scratch_.assign(n_, 0);
  const std::uint32_t* distance = root_distance_.data();
  for (std::uint32_t r = 0; r < n_; ++r) {
    if (!closes_[r] || reached_starts_[r] == reached_starts_[r + 1]) continue;
    load_root(r);
    for (std::uint32_t k = reached_starts_[r]; k < reached_starts_[r + 1]; ++k) {
      const std::uint32_t y = reached_[k].vertex;
      closer_.clear();
      for (const Arc& arc : graph_->row(y)) {
        const std::uint32_t z = arc.node;
        if (distance[z] == kNoDistance) continue;
        if (distance[z] + 1 == distance[y]) {
          closer_.push_back(arc);
        } else if (distance[z] == distance[y] && rank_[z] < rank_[y] &&
                   paths_meet_only_at_root(r, y, z)) {
          add_family(r, y, z, kNone, arc.edge, kNone);
        }
      }
      for (std::size_t i = 0; i < closer_.size(); ++i) {
        for (std::size_t j = i + 1; j < closer_.size(); ++j) {
          if (paths_meet_only_at_root(r, closer_[i].node, closer_[j].node)) {
            add_family(r, closer_[i].node, closer_[j].node, y, closer_[i].edge, closer_[j].edge);
          }
        }
      }
    }
  }
}

bool ComponentCycles::paths_meet_only_at_root(std::uint32_t r, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t* pred = root_pred_.data();
  for (std::uint32_t v = a; v != r; v = pred[v]) scratch_[v] = 1;
  bool disjoint = true;
  for (std::uint32_t v = b; v != r && disjoint; v = pred[v]) disjoint = scratch_[v] == 0;
  for (std::uint32_t v = a; v != r; v = pred[v]) scratch_[v] = 0;
  return disjoint;
}

// Inline, as flip_work_bit below: both run once per edge of every cycle
// handled, and as calls cost more than their few instructions.
[[gnu::always_inline]] inline void ComponentCycles::mark_bit(std::vector<std::uint64_t>& row,
                                                             std::uint32_t& lo, std::uint32_t& hi,
                                                             std::uint32_t bit) {
  const std::uint32_t word = bit / 64;
  if (lo == hi) {
    lo = word;
    hi = word + 1;
  } else {
    lo = std::min(lo, word);
    hi = std::max(hi, word + 1);
  }
  row[word] |= std::uint64_t{1} << (bit % 64);
}

// Appends the set bits of `row` in [lo, hi) words, ascending, and clears them.
void ComponentCycles::take_bits(std::vector<std::uint64_t>& row, std::uint32_t& lo,
                                std::uint32_t& hi, std::vector<std::uint32_t>& out) {
  for (std::uint32_t w = lo; w < hi; ++w) {
    for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
      out.push_back(w * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
    }
    row[w] = 0;
  }
  lo = hi = 0;
}

void ComponentCycles::clear_work_row() {
  for (const std::uint32_t edge : work_edges_) work_row_[edge / 64] = 0;
  work_edges_.clear();
}

[[gnu::always_inline]] inline void ComponentCycles::flip_work_bit(std::uint32_t bit) {
  work_row_[bit / 64] ^= std::uint64_t{1} << (bit % 64);
  work_edges_.push_back(bit);
}

void ComponentCycles::load_work_row(const Window& window, const std::vector<std::uint32_t>& pool) {
  clear_work_row();
  for (std::uint32_t k = 0; k < window.len; ++k) flip_work_bit(pool[window.at + k]);
}

// Keeps the edges set in the work row, ascending, at the end of `pool`; the
// work row stays as it is, its list of flipped edges cut to those set.
ComponentCycles::Window ComponentCycles::store_work_row(std::vector<std::uint32_t>& pool) {
  std::sort(work_edges_.begin(), work_edges_.end());
  work_edges_.erase(std::unique(work_edges_.begin(), work_edges_.end()), work_edges_.end());
  std::size_t kept = 0;
  for (const std::uint32_t edge : work_edges_) {
    if (test_bit(work_row_.data(), edge)) work_edges_[kept++] = edge;
  }
  work_edges_.resize(kept);
  const Window window{pool.size(), static_cast<std::uint32_t>(kept)};
  pool.insert(pool.end(), work_edges_.begin(), work_edges_.end());
  return window;
}

// Adds `step` to the count of rows still to come at every edge of `row`.
void ComponentCycles::count_later_rows(const Window& row, int step) {
  for (std::uint32_t k = 0; k < row.len; ++k) {
    later_rows_[prototype_pool_[row.at + k]] += static_cast<std::uint32_t>(step);
  }
}

// Any set bit of a new basis row may be its pivot: the rows the elimination
// keeps, and so relevance and the relations between families, are the same
// whichever is taken. The one fewest rows still to come hold (the lowest of
// those) keeps them from being reduced by it, so that rows stay as short as
// the cycles they stand for: on a graphene patch, a hexagon pivots on a bond
// it shares with no hexagon still to come, and no hexagon is ever reduced.
std::uint32_t ComponentCycles::choose_pivot(const Window& row) const {
  std::uint32_t best = kNone;
  std::uint32_t fewest = kNone;
  for (std::uint32_t k = 0; k < row.len && fewest != 0; ++k) {
    const std::uint32_t bit = basis_pool_[row.at + k];
    if (later_rows_[bit] < fewest) {
      fewest = later_rows_[bit];
      best = bit;
    }
  }
  return best;
}

// The family and its prototype: the first cycle, made of the predecessor
// chains of p and q and the closing edges.
void ComponentCycles::add_family(std::uint32_t r, std::uint32_t p, std::uint32_t q,
                                 std::uint32_t x, std::uint32_t close_p, std::uint32_t close_q) {
  const std::uint32_t weight = root_distance_[p] + root_distance_[q] + (x == kNone ? 1 : 2);
  found_.push_back({weight, r, p, q, x, close_p, close_q});
  // The two chains meet only at r, so no edge comes twice.
  const std::size_t at = prototype_pool_.size();
  const std::uint32_t* pred = root_pred_.data();
  const std::uint32_t* pred_edge = root_pred_edge_.data();
  for (const std::uint32_t end : {p, q}) {
    for (std::uint32_t v = end; v != r; v = pred[v]) prototype_pool_.push_back(pred_edge[v]);
  }
  prototype_pool_.push_back(close_p);
  if (close_q != kNone) prototype_pool_.push_back(close_q);
  std::sort(prototype_pool_.begin() + static_cast<std::ptrdiff_t>(at), prototype_pool_.end());
  found_windows_.push_back({at, static_cast<std::uint32_t>(prototype_pool_.size() - at)});
}

// A stable counting sort by weight; weights are below 2n + 2.
void ComponentCycles::sort_by_weight() {
  std::uint32_t max_weight = 0;
  for (const Family& family : found_) max_weight = std::max(max_weight, family.weight);
  weight_starts_.assign(std::size_t{max_weight} + 2, 0);
  for (const Family& family : found_) ++weight_starts_[family.weight + 1];
  for (std::uint32_t w = 1; w <= max_weight + 1; ++w) weight_starts_[w] += weight_starts_[w - 1];
  families_.resize(found_.size());
  prototypes_.resize(found_.size());
  for (std::size_t f = 0; f < found_.size(); ++f) {
    const std::uint32_t at = weight_starts_[found_[f].weight]++;
    families_[at] = found_[f];
    prototypes_[at] = found_windows_[f];
  }
}

// Relevance and the unique ring families, weight group by weight group: a
// family is relevant when its prototype is independent of all shorter cycles;
// relevant families of one weight whose prototypes differ by shorter cycles
// and whose cycles share an edge belong to one family, listed from its first
// member. Returns the dimension of the space the families span.
std::size_t ComponentCycles::relate_families() {
  const std::size_t count = families_.size();
  relevant_.assign(count, 0);
  if (count <= 2) {
    // Each is independent of everything shorter: distinct cycles.
    for (std::size_t f = 0; f < count; ++f) {
      relevant_[f] = 1;
      urf_members_.push_back(static_cast<std::uint32_t>(f));
      urf_member_ends_.push_back(static_cast<std::uint32_t>(urf_members_.size()));
    }
    return count;
  }
  basis_.clear();
  basis_pool_.clear();
  pivots_.clear();
  pivot_owner_.assign(std::size_t{graph_->edge_count}, kNone);
  later_rows_.assign(std::size_t{graph_->edge_count}, 0);
  edge_list_slot_.assign(count, kNone);
  edge_lists_.clear();
  for (std::size_t start = 0; start < count;) {
    std::size_t end = start + 1;
    while (end < count && families_[end].weight == families_[start].weight) ++end;
    group_families(start, end - start);
    start = end;
  }
  return pivots_.size();
}

// Reduces the work row by basis rows [from, to) until it is zero at all
// their pivots. Each basis row is zero at the pivots of the rows before it,
// so the result is the one row of the coset that is zero there, whichever
// rows are applied: applying them in ascending order, only those whose pivot
// is set when their turn comes, is the plain elimination without its pass
// over every row.
void ComponentCycles::reduce_work_row(std::size_t from, std::size_t to) {
  if (from == to) return;
  const auto later = std::greater<std::uint32_t>();
  heap_.clear();
  for (const std::uint32_t edge : work_edges_) {
    if (!test_bit(work_row_.data(), edge)) continue;
    const std::uint32_t owner = pivot_owner_[edge];
    if (owner != kNone && owner >= from && owner < to) heap_.push_back(owner);
  }
  std::make_heap(heap_.begin(), heap_.end(), later);
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const std::uint32_t j = heap_.back();
    heap_.pop_back();
    if (!test_bit(work_row_.data(), pivots_[j])) continue;
    const Window& row = basis_[j];
    for (std::uint32_t k = 0; k < row.len; ++k) {
      const std::uint32_t bit = basis_pool_[row.at + k];
      flip_work_bit(bit);
      const std::uint32_t owner = pivot_owner_[bit];
      if (owner == kNone || owner <= j || owner >= to) continue;
      if (!test_bit(work_row_.data(), bit)) continue;
      heap_.push_back(owner);
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
  }
}

// Every edge of a family's cycles, ascending, kept once asked for.
const std::vector<std::uint32_t>& ComponentCycles::family_edge_list(std::uint32_t family) {
  if (edge_list_slot_[family] == kNone) {
    edge_list_slot_[family] = static_cast<std::uint32_t>(edge_lists_.size());
    std::vector<std::uint32_t> edges;
    load_root(families_[family].r);
    mark_family(families_[family], true, false);
    take_bits(edge_bits_, edge_lo_, edge_hi_, edges);
    edge_lists_.push_back(std::move(edges));
  }
  return edge_lists_[edge_list_slot_[family]];
}

void ComponentCycles::group_families(std::size_t start, std::size_t size) {
  const std::size_t shorter = pivots_.size();
  kept_.clear();
  reduced_.clear();
  reduced_pool_.clear();
  related_.clear();
  for (std::size_t j = start; j < start + size; ++j) count_later_rows(prototypes_[j], 1);
  for (std::size_t j = start; j < start + size; ++j) {
    count_later_rows(prototypes_[j], -1);
    load_work_row(prototypes_[j], prototype_pool_);
    reduce_work_row(0, shorter);
    const Window mine_row = store_work_row(reduced_pool_);
    if (mine_row.len == 0) {
      reduced_pool_.resize(mine_row.at);
      continue;
    }
    relevant_[j] = 1;
    const std::size_t mine = kept_.size();
    kept_.push_back(static_cast<std::uint32_t>(j));
    reduced_.push_back(mine_row);
    reduce_work_row(shorter, pivots_.size());
    const Window independent = store_work_row(basis_pool_);
    if (independent.len != 0) {
      const std::uint32_t pivot = choose_pivot(independent);
      pivot_owner_[pivot] = static_cast<std::uint32_t>(pivots_.size());
      basis_.push_back(independent);
      pivots_.push_back(pivot);
      continue;
    }
    basis_pool_.resize(independent.at);
    const std::uint32_t* reduced_mine = reduced_pool_.data() + mine_row.at;
    for (std::size_t e = 0; e < mine; ++e) {
      const Window& other = reduced_[e];
      if (other.len != mine_row.len) continue;
      if (std::equal(reduced_mine, reduced_mine + mine_row.len, reduced_pool_.data() + other.at)) {
        related_.push_back(kept_[e]);
        related_.push_back(static_cast<std::uint32_t>(j));
      }
    }
  }
  clear_work_row();

  // Related families stay together only when their cycles share an edge.
  parent_.resize(size);
  for (std::size_t i = 0; i < size; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  for (std::size_t k = 0; k < related_.size(); k += 2) {
    // Both lists first: making the second may move the first.
    family_edge_list(related_[k]);
    family_edge_list(related_[k + 1]);
    const std::vector<std::uint32_t>& a = family_edge_list(related_[k]);
    const std::vector<std::uint32_t>& b = family_edge_list(related_[k + 1]);
    bool share = false;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size() && !share;) {
      if (a[i] == b[j]) {
        share = true;
      } else if (a[i] < b[j]) {
        ++i;
      } else {
        ++j;
      }
    }
    if (!share) continue;
    const auto in_group = [&](std::uint32_t f) { return static_cast<std::uint32_t>(f - start); };
    const std::uint32_t ra = find_root(parent_, in_group(related_[k]));
    const std::uint32_t rb = find_root(parent_, in_group(related_[k + 1]));
    if (ra != rb) parent_[std::max(ra, rb)] = std::min(ra, rb);
  }

  // Classes in order of their first member, members ascending: a counting
  // sort by class, numbered as first met.
  urf_of_.assign(size, kNone);
  std::uint32_t classes = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!relevant_[start + i]) continue;
    const std::uint32_t root = find_root(parent_, static_cast<std::uint32_t>(i));
    if (urf_of_[root] == kNone) urf_of_[root] = classes++;
  }
  if (classes == 0) return;
  const std::size_t first = urf_member_ends_.size();
  const std::uint32_t base = static_cast<std::uint32_t>(urf_members_.size());
  urf_member_ends_.resize(first + classes, 0);
  std::uint32_t members = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!relevant_[start + i]) continue;
    ++urf_member_ends_[first + urf_of_[find_root(parent_, static_cast<std::uint32_t>(i))]];
    ++members;
  }
  std::uint32_t at = base;
  for (std::size_t c = first; c < first + classes; ++c) {
    const std::uint32_t in_class = urf_member_ends_[c];
    urf_member_ends_[c] = at;  // the class's next free slot while placing
    at += in_class;
  }
  urf_members_.resize(std::size_t{base} + members);
  for (std::size_t i = 0; i < size; ++i) {
    if (!relevant_[start + i]) continue;
    const std::uint32_t c = urf_of_[find_root(parent_, static_cast<std::uint32_t>(i))];
    urf_members_[urf_member_ends_[first + c]++] = static_cast<std::uint32_t>(start + i);
  }
}

// The edges (and vertices) of every cycle of a family: the part of the root's
// shortest-path graph behind p and q, and the closing edges. The family's
// root must be loaded.
void ComponentCycles::mark_family(const Family& family, bool edges, bool nodes) {
  std::size_t tail = 0;
  for (const std::uint32_t start : {family.p, family.q}) {
    if (scratch_[start]) continue;
    scratch_[start] = 1;
    queue_[tail++] = start;
  }
  for (std::size_t head = 0; head < tail; ++head) {
    const std::uint32_t v = queue_[head];
    if (nodes) mark_node(v);
    if (v == family.r) continue;
    for (const Arc& arc : graph_->row(v)) {
      if (!leads_back(family.r, v, arc)) continue;
      if (edges) mark_edges(arc.edge);
      if (scratch_[arc.node]) continue;
      scratch_[arc.node] = 1;
      queue_[tail++] = arc.node;
    }
  }
  for (std::size_t k = 0; k < tail; ++k) scratch_[queue_[k]] = 0;
  if (edges) {
    mark_edges(family.close_p);
    if (family.close_q != kNone) mark_edges(family.close_q);
  }
  if (nodes && family.x != kNone) mark_node(family.x);
}

// Each family holds paths(r, p) x paths(r, q) relevant cycles; the sums are
// taken in the decomposer's order so that even inexact totals agree.
std::expected<double, E> ComponentCycles::count_cycles() {
  double component_sum = 0.0;
  std::uint32_t begin = 0;
  for (const std::uint32_t end : urf_member_ends_) {
    double urf_total = 0.0;
    for (std::uint32_t k = begin; k < end; ++k) {
      Family& family = families_[urf_members_[k]];
      bool single_q = false;
      bool single_p = false;
      const double a = count_paths(family.r, family.q, single_q);
      const double b = count_paths(family.r, family.p, single_p);
      family.single = single_q && single_p;
      if (a >= kPathCountLimit || b >= kPathCountLimit) {
        return std::unexpected(E::RelevantCycleCountOverflow{});
      }
      const double product = a * b;
      if (product >= kCycleCountLimit || urf_total >= kCycleCountLimit) {
        return std::unexpected(E::RelevantCycleCountOverflow{});
      }
      urf_total += product;
    }
    component_sum += urf_total;
    if (!std::isfinite(component_sum)) return std::unexpected(E::RelevantCycleCountOverflow{});
    begin = end;
  }
  return component_sum;
}

// Shortest paths from `target` back to `r`: the part of the shortest-path
// graph behind the target, each vertex's count pushed toward the root once
// all its successors there have given theirs (the decomposer's order).
double ComponentCycles::count_paths(std::uint32_t r, std::uint32_t target, bool& single) {
  load_root(r);
  // Most targets have one predecessor all the way back: one path, counted
  // as the full count would count it.
  single = false;
  std::uint32_t v = target;
  while (v != r) {
    std::uint32_t predecessors = 0;
    std::uint32_t next = v;
    for (const Arc& arc : graph_->row(v)) {
      if (!leads_back(r, v, arc)) continue;
      ++predecessors;
      next = arc.node;
    }
    if (predecessors != 1) break;
    v = next;
  }
  if (v == r) {
    single = true;
    return 1.0;
  }

  in_degree_.resize(n_, 0);
  path_count_.resize(n_, 0.0);
  marked_.resize(n_, 0);
  std::size_t touched = 0;
  stack_.assign(1, target);
  marked_[target] = 1;
  queue_[touched++] = target;
  drain_toward_root(r, [&](std::uint32_t, std::uint32_t u) {
    ++in_degree_[u];
    if (marked_[u]) return;
    marked_[u] = 1;
    queue_[touched++] = u;
    stack_.push_back(u);
  });
  path_count_[target] = 1.0;
  stack_.assign(1, target);
  drain_toward_root(r, [&](std::uint32_t v, std::uint32_t u) {
    --in_degree_[u];
    path_count_[u] += path_count_[v];
    if (in_degree_[u] == 0) stack_.push_back(u);
  });
  const double count = path_count_[r];
  for (std::size_t k = 0; k < touched; ++k) {
    const std::uint32_t v = queue_[k];
    marked_[v] = 0;
    in_degree_[v] = 0;
    path_count_[v] = 0.0;
  }
  return count;
}

void ComponentCycles::list_families() {
  std::uint32_t begin = 0;
  for (const std::uint32_t end : urf_member_ends_) {
    for (std::uint32_t k = begin; k < end; ++k) {
      const Family& family = families_[urf_members_[k]];
      load_root(family.r);
      if (family.single) {
        mark_single_family(family, urf_members_[k]);
      } else {
        mark_family(family, true, true);
      }
    }
    take_bits(node_bits_, node_lo_, node_hi_, urf_nodes_);
    urf_node_ends_.push_back(static_cast<std::uint32_t>(urf_nodes_.size()));
    take_bits(edge_bits_, edge_lo_, edge_hi_, urf_edges_);
    urf_ends_.push_back(static_cast<std::uint32_t>(urf_edges_.size()));
    begin = end;
  }
}

// A family of one cycle: its prototype, and the vertices of the predecessor
// chains of p and q, the root, and x. The family's root must be loaded.
void ComponentCycles::mark_single_family(const Family& family, std::uint32_t index) {
  const Window& window = prototypes_[index];
  for (std::uint32_t k = 0; k < window.len; ++k) mark_edges(prototype_pool_[window.at + k]);
  const std::uint32_t* pred = root_pred_.data();
  for (const std::uint32_t end : {family.p, family.q}) {
    for (std::uint32_t v = end; v != family.r; v = pred[v]) mark_node(v);
  }
  mark_node(family.r);
  if (family.x != kNone) mark_node(family.x);
}

// Every shortest path from `start` back to `r` as an edge row, in the order a
// depth-first walk over the predecessor lists meets them.
void ComponentCycles::collect_paths(std::uint32_t r, std::uint32_t start,
                                    std::vector<std::uint64_t>& out) {
  load_root(r);
  out.clear();
  path_.assign(words_, 0);
  // One predecessor all the way back: the one path, without the walk.
  std::uint32_t v = start;
  while (v != r) {
    const Arc* only = nullptr;
    std::uint32_t predecessors = 0;
    for (const Arc& arc : graph_->row(v)) {
      if (!leads_back(r, v, arc)) continue;
      ++predecessors;
      only = &arc;
    }
    if (predecessors != 1) break;
    set_bit(path_.data(), only->edge);
    v = only->node;
  }
  if (v == r) {
    out.insert(out.end(), path_.begin(), path_.end());
    return;
  }
  std::fill(path_.begin(), path_.end(), 0);
  frames_.clear();
  frames_.push_back({start, 0, kNone});
  while (!frames_.empty()) {
    PathFrame& top = frames_.back();
    if (top.vertex == r) {
      out.insert(out.end(), path_.begin(), path_.end());
      if (top.edge != kNone) path_[top.edge / 64] &= ~(std::uint64_t{1} << (top.edge % 64));
      frames_.pop_back();
      continue;
    }
    const auto row = graph_->row(top.vertex);
    while (top.next < row.size() && !leads_back(r, top.vertex, row[top.next])) ++top.next;
    if (top.next == row.size()) {
      if (top.edge != kNone) path_[top.edge / 64] &= ~(std::uint64_t{1} << (top.edge % 64));
      frames_.pop_back();
      continue;
    }
    const Arc arc = row[top.next++];
    set_bit(path_.data(), arc.edge);
    frames_.push_back({arc.node, 0, arc.edge});
  }
}

void ComponentCycles::append_cycles(std::span<const std::uint32_t> edge_ids,
                                    std::vector<std::uint32_t>& edges,
                                    std::vector<std::uint32_t>& ends) {
  clear_work_row();
  std::vector<std::uint64_t>& cycle = work_row_;  // all zero between uses
  for (const std::uint32_t family_index : urf_members_) {
    const Family& family = families_[family_index];
    if (family.single) {
      const Window& window = prototypes_[family_index];
      for (std::uint32_t k = 0; k < window.len; ++k) {
        edges.push_back(edge_ids[prototype_pool_[window.at + k]]);
      }
      ends.push_back(static_cast<std::uint32_t>(edges.size()));
      continue;
    }
    collect_paths(family.r, family.p, left_paths_);
    collect_paths(family.r, family.q, right_paths_);
    for (std::size_t left = 0; left < left_paths_.size(); left += words_) {
      for (std::size_t right = 0; right < right_paths_.size(); right += words_) {
        for (std::size_t w = 0; w < words_; ++w) {
          cycle[w] = left_paths_[left + w] | right_paths_[right + w];
        }
        set_bit(cycle.data(), family.close_p);
        if (family.close_q != kNone) set_bit(cycle.data(), family.close_q);
        for (std::size_t w = 0; w < words_; ++w) {
          for (std::uint64_t bits = cycle[w]; bits != 0; bits &= bits - 1) {
            edges.push_back(edge_ids[w * 64 + std::countr_zero(bits)]);
          }
          cycle[w] = 0;
        }
        ends.push_back(static_cast<std::uint32_t>(edges.size()));
      }
    }
  }
}

void ComponentCycles::release_large_rows() {
  root_loaded_ = false;
  release_if_large(rank_, order_, closes_, sets_, met_, reached_, reached_starts_,
                   root_distance_, root_pred_, root_pred_edge_, restricted_, true_distance_,
                   search_pred_, search_pred_edge_, queue_, scratch_, closer_, found_,
                   found_windows_, prototype_pool_, families_, prototypes_, weight_starts_,
                   relevant_, basis_, basis_pool_, pivots_, pivot_owner_, later_rows_, heap_,
                   work_edges_, reduced_,
                   reduced_pool_, kept_, work_row_, related_, edge_list_slot_, edge_lists_,
                   parent_, urf_of_, urf_members_, urf_member_ends_, urf_nodes_, urf_node_ends_,
                   urf_edges_, urf_ends_, edge_bits_, node_bits_, in_degree_, path_count_,
                   marked_, stack_, frames_, left_paths_, right_paths_, path_);
}

}  // namespace tarvex::core::detail
