// Relevant cycles of one cyclic biconnected component, on flat rows that a
// caller keeps between molecules.
//
// The same decomposition as ringdecomposer::decompose_component (Vismara's
// cycle families, their relevance against shorter cycles, unique ring
// families grouped through shared edges, relevant-cycle counts), with the
// same families in the same order and the same cycles in the same order, for
// a caller that only wants the results: the shortest-path tables are n x n
// rows of 32-bit entries, the predecessor lists of a root's shortest-path
// graph are read off the distances instead of being stored, and edge sets are
// bit rows of 64-bit words eliminated over GF(2) without moving columns.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ringdecomposer/error.hpp"

namespace tarvex::core::detail {

// One entry of a vertex's neighbour row.
struct Arc {
  std::uint32_t node;
  std::uint32_t edge;
};

// A component over local indices 0..node_count-1 and 0..edge_count-1; each
// row lists the vertex's edges in ascending edge order.
struct ComponentGraph {
  std::uint32_t node_count = 0;
  std::uint32_t edge_count = 0;
  std::span<const std::uint32_t> offsets;  // node_count + 1 row starts
  std::span<const Arc> arcs;

  [[nodiscard]] std::span<const Arc> row(std::uint32_t v) const {
    return arcs.subspan(offsets[v], offsets[v + 1] - offsets[v]);
  }
};

class ComponentCycles {
 public:
  // Decomposes `graph` (borrowed until the next call) and gives its number
  // of relevant cycles, failing as the decomposer does when the count
  // overflows. A component with no cycle family has no families and 0.
  std::expected<double, ringdecomposer::RingDecomposerError> decompose(const ComponentGraph& graph);

  // The unique ring families, in decomposition order: their local vertices
  // and local edges, ascending.
  [[nodiscard]] std::size_t family_count() const { return urf_ends_.size(); }
  [[nodiscard]] std::span<const std::uint32_t> family_nodes(std::size_t family) const;
  [[nodiscard]] std::span<const std::uint32_t> family_edges(std::size_t family) const;

  // Appends every relevant cycle, family by family, each as its local edges
  // ascending mapped through `edge_ids`, one row per cycle (`ends` receives
  // where each row ends in `edges`).
  void append_cycles(std::span<const std::uint32_t> edge_ids, std::vector<std::uint32_t>& edges,
                     std::vector<std::uint32_t>& ends);

  // Frees rows grown past what a drug-sized molecule needs.
  void release_large_rows();

 private:
  struct Family {
    std::uint32_t weight;
    std::uint32_t r;
    std::uint32_t p;
    std::uint32_t q;
    std::uint32_t x;        // middle vertex of an even cycle, or none
    std::uint32_t close_p;  // edge p-q, or p-x
    std::uint32_t close_q;  // edge q-x, or none
    // Set once counted when p and q each have one shortest path back to r:
    // the family is its prototype alone.
    bool single = false;
  };
  struct PathFrame {
    std::uint32_t vertex;
    std::uint32_t next;  // position in the vertex's row
    std::uint32_t edge;  // edge taken toward the vertex, or none
  };

  void rank_vertices();
  void find_closing_roots();
  void shortest_paths();
  void find_families();
  bool paths_meet_only_at_root(std::uint32_t r, std::uint32_t a, std::uint32_t b);
  void add_family(std::uint32_t r, std::uint32_t p, std::uint32_t q, std::uint32_t x,
                  std::uint32_t close_p, std::uint32_t close_q);
  void sort_by_weight();
  void relate_families();
  void group_families(std::size_t start, std::size_t size);
  void mark_family(const Family& family, std::uint64_t* edges, std::uint64_t* nodes);
  std::expected<double, ringdecomposer::RingDecomposerError> count_cycles();
  double count_paths(std::uint32_t r, std::uint32_t target, bool& single);
  void collect_paths(std::uint32_t r, std::uint32_t start, std::vector<std::uint64_t>& out);
  void list_families();
  void mark_single_family(const Family& family, std::uint32_t index);

  // The predecessors of `v` toward root `r` in r's shortest-path graph: the
  // root itself at distance one, else the neighbours one step closer that
  // r reaches through lower-ordered vertices.
  [[nodiscard]] bool leads_back(std::uint32_t r, std::uint32_t v, const Arc& arc) const {
    const std::size_t row = std::size_t{r} * n_;
    const std::uint32_t d = distance_[row + v];
    if (d == 1) return arc.node == r;
    return reachable_[row + arc.node] && distance_[row + arc.node] + 1 == d;
  }

  // Pops vertices off `stack_` until it is empty and hands `visit` each
  // vertex other than the root with each of its predecessors; `visit` may
  // push more.
  template <class Visit>
  void drain_toward_root(std::uint32_t r, Visit visit) {
    while (!stack_.empty()) {
      const std::uint32_t v = stack_.back();
      stack_.pop_back();
      if (v == r) continue;
      for (const Arc& arc : graph_->row(v)) {
        if (leads_back(r, v, arc)) visit(v, arc.node);
      }
    }
  }

  const ComponentGraph* graph_ = nullptr;
  std::uint32_t n_ = 0;
  std::size_t words_ = 0;          // 64-bit words per edge row
  std::size_t node_words_ = 0;     // 64-bit words per vertex row

  std::vector<std::uint32_t> rank_;      // position in the order by degree, then index
  std::vector<std::uint32_t> order_;     // the vertex at each position
  std::vector<std::uint8_t> closes_;     // roots that top a cycle
  std::vector<std::uint32_t> sets_;      // union-find parents, over vertices ordered so far
  std::vector<std::uint32_t> met_;       // the position of the vertex that last met a set
  std::vector<std::uint32_t> distance_;  // [root][vertex], true distances
  std::vector<std::uint8_t> reachable_;  // [root][vertex]
  std::vector<std::uint32_t> pred_;      // [root][vertex], through lower-ordered vertices
  std::vector<std::uint32_t> pred_edge_;
  std::vector<std::uint32_t> restricted_;
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint8_t> scratch_;
  std::vector<Arc> closer_;

  std::vector<Family> found_;
  std::vector<std::uint64_t> found_protos_;
  std::vector<Family> families_;           // stably sorted by weight
  std::vector<std::uint64_t> prototypes_;  // words_ per family, in that order
  std::vector<std::uint32_t> weight_starts_;

  std::vector<std::uint8_t> relevant_;
  std::vector<std::uint64_t> basis_;
  std::vector<std::uint32_t> pivots_;
  std::vector<std::uint64_t> reduced_;
  std::vector<std::uint32_t> kept_;  // families kept in the current group
  std::vector<std::uint64_t> work_row_;
  std::vector<std::uint32_t> related_;  // pairs of families, flattened
  std::vector<std::uint64_t> family_edge_sets_;
  std::vector<std::uint8_t> edge_set_known_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> urf_of_;

  std::vector<std::uint32_t> urf_members_;  // families of each URF, URF after URF
  std::vector<std::uint32_t> urf_member_ends_;
  std::vector<std::uint32_t> urf_nodes_;
  std::vector<std::uint32_t> urf_node_ends_;
  std::vector<std::uint32_t> urf_edges_;
  std::vector<std::uint32_t> urf_ends_;
  std::vector<std::uint64_t> edge_bits_;
  std::vector<std::uint64_t> node_bits_;

  std::vector<std::uint32_t> in_degree_;
  std::vector<double> path_count_;
  std::vector<std::uint8_t> marked_;
  std::vector<std::uint32_t> stack_;

  std::vector<PathFrame> frames_;
  std::vector<std::uint64_t> left_paths_;
  std::vector<std::uint64_t> right_paths_;
  std::vector<std::uint64_t> path_;
};

}  // namespace tarvex::core::detail
