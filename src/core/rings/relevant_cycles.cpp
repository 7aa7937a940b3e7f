#include "core/rings/relevant_cycles.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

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

bool is_zero(const std::uint64_t* row, std::size_t words) {
  for (std::size_t w = 0; w < words; ++w) {
    if (row[w] != 0) return false;
  }
  return true;
}

// Gaussian elimination over GF(2) by basis rows [from, to). Each basis row is
// zero at the pivots of the rows before it, so after the pass `row` is zero
// at every pivot of the range: one representative per coset of their span.
void reduce(std::uint64_t* row, const std::vector<std::uint64_t>& basis,
            const std::vector<std::uint32_t>& pivots, std::size_t from, std::size_t to,
            std::size_t words) {
  for (std::size_t i = from; i < to; ++i) {
    if (!test_bit(row, pivots[i])) continue;
    const std::uint64_t* pivot_row = basis.data() + i * words;
    for (std::size_t w = 0; w < words; ++w) row[w] ^= pivot_row[w];
  }
}

// Appends the set bits of `row`, ascending.
void append_bits(const std::uint64_t* row, std::size_t words, std::vector<std::uint32_t>& out) {
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
      out.push_back(static_cast<std::uint32_t>(w * 64 + std::countr_zero(bits)));
    }
  }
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

std::expected<double, E> ComponentCycles::decompose(const ComponentGraph& graph) {
  graph_ = &graph;
  n_ = graph.node_count;
  words_ = (std::size_t{graph.edge_count} + 63) / 64;
  node_words_ = (std::size_t{n_} + 63) / 64;
  urf_member_ends_.clear();
  urf_members_.clear();
  urf_nodes_.clear();
  urf_node_ends_.clear();
  urf_edges_.clear();
  urf_ends_.clear();

  rank_vertices();
  shortest_paths();
  find_families();
  if (found_.empty()) return 0.0;
  sort_by_weight();
  relate_families();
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
// only, then true distances by a full search. A vertex is reachable from the
// root when the first search finds it at its true distance; its predecessor
// is the one that search found it from. Only distances to vertices the first
// search found are ever read, so the second stops once it has them all.
void ComponentCycles::shortest_paths() {
  const std::size_t n = n_;
  distance_.assign(n * n, kNone);
  reachable_.assign(n * n, 0);
  pred_.resize(n * n);
  pred_edge_.resize(n * n);
  restricted_.assign(n, kNone);
  queue_.resize(2 * n);
  for (std::uint32_t r = 0; r < n_; ++r) {
    if (!closes_[r]) continue;
    const std::size_t row = std::size_t{r} * n;
    std::uint32_t* pred = pred_.data() + row;
    std::uint32_t* pred_edge = pred_edge_.data() + row;
    restricted_[r] = 0;
    queue_[0] = r;
    std::size_t found = 1;
    for (std::size_t head = 0; head < found; ++head) {
      const std::uint32_t u = queue_[head];
      for (const Arc& arc : graph_->row(u)) {
        const std::uint32_t v = arc.node;
        if (restricted_[v] != kNone || rank_[v] >= rank_[r]) continue;
        restricted_[v] = restricted_[u] + 1;
        pred[v] = u;
        pred_edge[v] = arc.edge;
        queue_[found++] = v;
      }
    }
    // The vertices found (the root first) wait in the queue's front; the
    // full search runs behind them.
    std::uint32_t* distance = distance_.data() + row;
    std::uint8_t* reachable = reachable_.data() + row;
    std::size_t missing = found - 1;
    distance[r] = 0;
    queue_[found] = r;
    for (std::size_t head = found, tail = found + 1; head < tail && missing != 0; ++head) {
      const std::uint32_t u = queue_[head];
      for (const Arc& arc : graph_->row(u)) {
        const std::uint32_t v = arc.node;
        if (distance[v] != kNone) continue;
        distance[v] = distance[u] + 1;
        queue_[tail++] = v;
        if (restricted_[v] == kNone) continue;
        reachable[v] = restricted_[v] == distance[v] ? 1 : 0;
        --missing;
      }
    }
    for (std::size_t k = 0; k < found; ++k) restricted_[queue_[k]] = kNone;
  }
}

// Vismara's cycle families: for every root r and vertex y it reaches, an odd
// cycle through each equidistant reachable neighbour z ordered before y, and
// an even cycle through each pair of reachable neighbours one step closer,
// wherever the two shortest paths back to r meet only at r.
void ComponentCycles::find_families() {
  found_.clear();
  found_protos_.clear();
  scratch_.assign(n_, 0);
  const std::size_t n = n_;
  for (std::uint32_t r = 0; r < n_; ++r) {
    if (!closes_[r]) continue;
    const std::size_t row = std::size_t{r} * n;
    const std::uint8_t* reachable = reachable_.data() + row;
    const std::uint32_t* distance = distance_.data() + row;
    for (std::uint32_t y = 0; y < n_; ++y) {
      if (!reachable[y]) continue;
      closer_.clear();
      for (const Arc& arc : graph_->row(y)) {
        const std::uint32_t z = arc.node;
        if (!reachable[z]) continue;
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
  const std::uint32_t* pred = pred_.data() + std::size_t{r} * n_;
  for (std::uint32_t v = a; v != r; v = pred[v]) scratch_[v] = 1;
  bool disjoint = true;
  for (std::uint32_t v = b; v != r && disjoint; v = pred[v]) disjoint = scratch_[v] == 0;
  for (std::uint32_t v = a; v != r; v = pred[v]) scratch_[v] = 0;
  return disjoint;
}

// The family and its prototype: the first cycle, made of the predecessor
// chains of p and q and the closing edges.
void ComponentCycles::add_family(std::uint32_t r, std::uint32_t p, std::uint32_t q,
                                 std::uint32_t x, std::uint32_t close_p, std::uint32_t close_q) {
  const std::size_t row = std::size_t{r} * n_;
  const std::uint32_t weight = distance_[row + p] + distance_[row + q] + (x == kNone ? 1 : 2);
  found_.push_back({weight, r, p, q, x, close_p, close_q});
  const std::size_t at = found_protos_.size();
  found_protos_.resize(at + words_, 0);
  std::uint64_t* prototype = found_protos_.data() + at;
  const std::uint32_t* pred = pred_.data() + row;
  const std::uint32_t* pred_edge = pred_edge_.data() + row;
  for (const std::uint32_t end : {p, q}) {
    for (std::uint32_t v = end; v != r; v = pred[v]) set_bit(prototype, pred_edge[v]);
  }
  set_bit(prototype, close_p);
  if (close_q != kNone) set_bit(prototype, close_q);
}

// A stable counting sort by weight; weights are below 2n + 2.
void ComponentCycles::sort_by_weight() {
  std::uint32_t max_weight = 0;
  for (const Family& family : found_) max_weight = std::max(max_weight, family.weight);
  weight_starts_.assign(std::size_t{max_weight} + 2, 0);
  for (const Family& family : found_) ++weight_starts_[family.weight + 1];
  for (std::uint32_t w = 1; w <= max_weight + 1; ++w) weight_starts_[w] += weight_starts_[w - 1];
  families_.resize(found_.size());
  prototypes_.resize(found_protos_.size());
  for (std::size_t f = 0; f < found_.size(); ++f) {
    const std::uint32_t at = weight_starts_[found_[f].weight]++;
    families_[at] = found_[f];
    std::copy_n(found_protos_.data() + f * words_, words_,
                prototypes_.data() + std::size_t{at} * words_);
  }
}

// Relevance and the unique ring families, weight group by weight group: a
// family is relevant when its prototype is independent of all shorter cycles;
// relevant families of one weight whose prototypes differ by shorter cycles
// and whose cycles share an edge belong to one family, listed from its first
// member.
void ComponentCycles::relate_families() {
  const std::size_t count = families_.size();
  relevant_.assign(count, 0);
  if (count <= 2) {
    // Each is independent of everything shorter.
    for (std::size_t f = 0; f < count; ++f) {
      relevant_[f] = 1;
      urf_members_.push_back(static_cast<std::uint32_t>(f));
      urf_member_ends_.push_back(static_cast<std::uint32_t>(urf_members_.size()));
    }
    return;
  }
  basis_.clear();
  pivots_.clear();
  edge_set_known_.assign(count, 0);
  family_edge_sets_.resize(count * words_);
  for (std::size_t start = 0; start < count;) {
    std::size_t end = start + 1;
    while (end < count && families_[end].weight == families_[start].weight) ++end;
    group_families(start, end - start);
    start = end;
  }
}

void ComponentCycles::group_families(std::size_t start, std::size_t size) {
  const std::size_t shorter = pivots_.size();
  kept_.clear();
  reduced_.clear();
  related_.clear();
  work_row_.resize(words_);
  std::uint64_t* row = work_row_.data();
  for (std::size_t j = start; j < start + size; ++j) {
    std::copy_n(prototypes_.data() + j * words_, words_, row);
    reduce(row, basis_, pivots_, 0, shorter, words_);
    if (is_zero(row, words_)) continue;
    relevant_[j] = 1;
    const std::size_t mine = kept_.size();
    kept_.push_back(static_cast<std::uint32_t>(j));
    reduced_.insert(reduced_.end(), row, row + words_);
    reduce(row, basis_, pivots_, shorter, pivots_.size(), words_);
    if (!is_zero(row, words_)) {
      std::uint32_t pivot = 0;
      while (row[pivot / 64] == 0) pivot += 64;
      pivot += static_cast<std::uint32_t>(std::countr_zero(row[pivot / 64]));
      basis_.insert(basis_.end(), row, row + words_);
      pivots_.push_back(pivot);
      continue;
    }
    const std::uint64_t* reduced_mine = reduced_.data() + mine * words_;
    for (std::size_t e = 0; e < mine; ++e) {
      if (std::equal(reduced_mine, reduced_mine + words_, reduced_.data() + e * words_)) {
        related_.push_back(kept_[e]);
        related_.push_back(static_cast<std::uint32_t>(j));
      }
    }
  }

  // Related families stay together only when their cycles share an edge.
  parent_.resize(size);
  for (std::size_t i = 0; i < size; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  const auto edge_set = [&](std::uint32_t f) {
    std::uint64_t* set = family_edge_sets_.data() + std::size_t{f} * words_;
    if (!edge_set_known_[f]) {
      std::fill_n(set, words_, 0);
      mark_family(families_[f], set, nullptr);
      edge_set_known_[f] = 1;
    }
    return set;
  };
  for (std::size_t k = 0; k < related_.size(); k += 2) {
    const std::uint64_t* a = edge_set(related_[k]);
    const std::uint64_t* b = edge_set(related_[k + 1]);
    bool share = false;
    for (std::size_t w = 0; w < words_ && !share; ++w) share = (a[w] & b[w]) != 0;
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
// shortest-path graph behind p and q, and the closing edges.
void ComponentCycles::mark_family(const Family& family, std::uint64_t* edges,
                                  std::uint64_t* nodes) {
  std::size_t tail = 0;
  for (const std::uint32_t start : {family.p, family.q}) {
    if (scratch_[start]) continue;
    scratch_[start] = 1;
    queue_[tail++] = start;
  }
  for (std::size_t head = 0; head < tail; ++head) {
    const std::uint32_t v = queue_[head];
    if (nodes != nullptr) set_bit(nodes, v);
    if (v == family.r) continue;
    for (const Arc& arc : graph_->row(v)) {
      if (!leads_back(family.r, v, arc)) continue;
      if (edges != nullptr) set_bit(edges, arc.edge);
      if (scratch_[arc.node]) continue;
      scratch_[arc.node] = 1;
      queue_[tail++] = arc.node;
    }
  }
  for (std::size_t k = 0; k < tail; ++k) scratch_[queue_[k]] = 0;
  if (edges != nullptr) {
    set_bit(edges, family.close_p);
    if (family.close_q != kNone) set_bit(edges, family.close_q);
  }
  if (nodes != nullptr && family.x != kNone) set_bit(nodes, family.x);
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
  edge_bits_.resize(words_);
  node_bits_.resize(node_words_);
  std::uint32_t begin = 0;
  for (const std::uint32_t end : urf_member_ends_) {
    std::fill(edge_bits_.begin(), edge_bits_.end(), 0);
    std::fill(node_bits_.begin(), node_bits_.end(), 0);
    for (std::uint32_t k = begin; k < end; ++k) {
      const Family& family = families_[urf_members_[k]];
      if (family.single) {
        mark_single_family(family, urf_members_[k]);
      } else {
        mark_family(family, edge_bits_.data(), node_bits_.data());
      }
    }
    append_bits(node_bits_.data(), node_words_, urf_nodes_);
    urf_node_ends_.push_back(static_cast<std::uint32_t>(urf_nodes_.size()));
    append_bits(edge_bits_.data(), words_, urf_edges_);
    urf_ends_.push_back(static_cast<std::uint32_t>(urf_edges_.size()));
    begin = end;
  }
}

// A family of one cycle: its prototype, and the vertices of the predecessor
// chains of p and q, the root, and x.
void ComponentCycles::mark_single_family(const Family& family, std::uint32_t index) {
  const std::uint64_t* prototype = prototypes_.data() + std::size_t{index} * words_;
  for (std::size_t w = 0; w < words_; ++w) edge_bits_[w] |= prototype[w];
  const std::uint32_t* pred = pred_.data() + std::size_t{family.r} * n_;
  for (const std::uint32_t end : {family.p, family.q}) {
    for (std::uint32_t v = end; v != family.r; v = pred[v]) set_bit(node_bits_.data(), v);
  }
  set_bit(node_bits_.data(), family.r);
  if (family.x != kNone) set_bit(node_bits_.data(), family.x);
}

// Every shortest path from `start` back to `r` as an edge row, in the order a
// depth-first walk over the predecessor lists meets them.
void ComponentCycles::collect_paths(std::uint32_t r, std::uint32_t start,
                                    std::vector<std::uint64_t>& out) {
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
  edge_bits_.resize(words_);
  for (const std::uint32_t family_index : urf_members_) {
    const Family& family = families_[family_index];
    if (family.single) {
      const std::uint64_t* prototype = prototypes_.data() + std::size_t{family_index} * words_;
      for (std::size_t w = 0; w < words_; ++w) {
        for (std::uint64_t bits = prototype[w]; bits != 0; bits &= bits - 1) {
          edges.push_back(edge_ids[w * 64 + std::countr_zero(bits)]);
        }
      }
      ends.push_back(static_cast<std::uint32_t>(edges.size()));
      continue;
    }
    collect_paths(family.r, family.p, left_paths_);
    collect_paths(family.r, family.q, right_paths_);
    for (std::size_t left = 0; left < left_paths_.size(); left += words_) {
      for (std::size_t right = 0; right < right_paths_.size(); right += words_) {
        for (std::size_t w = 0; w < words_; ++w) {
          edge_bits_[w] = left_paths_[left + w] | right_paths_[right + w];
        }
        set_bit(edge_bits_.data(), family.close_p);
        if (family.close_q != kNone) set_bit(edge_bits_.data(), family.close_q);
        for (std::size_t w = 0; w < words_; ++w) {
          for (std::uint64_t bits = edge_bits_[w]; bits != 0; bits &= bits - 1) {
            edges.push_back(edge_ids[w * 64 + std::countr_zero(bits)]);
          }
        }
        ends.push_back(static_cast<std::uint32_t>(edges.size()));
      }
    }
  }
}

void ComponentCycles::release_large_rows() {
  release_if_large(rank_, order_, closes_, sets_, met_, distance_, reachable_, pred_, pred_edge_, restricted_, queue_, scratch_,
                   closer_, found_, found_protos_, families_, prototypes_, weight_starts_,
                   relevant_, basis_, pivots_, reduced_, kept_, work_row_, related_,
                   family_edge_sets_, edge_set_known_, parent_, urf_of_, urf_members_,
                   urf_member_ends_, urf_nodes_, urf_node_ends_, urf_edges_, urf_ends_, edge_bits_,
                   node_bits_, in_degree_, path_count_, marked_, stack_, frames_, left_paths_,
                   right_paths_, path_);
}

}  // namespace tarvex::core::detail
