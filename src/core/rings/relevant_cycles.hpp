// Relevant cycles of one cyclic biconnected component, on flat rows that a
// caller keeps between molecules.
//
// The same decomposition as ringdecomposer::decompose_component (Vismara's
// cycle families, their relevance against shorter cycles, unique ring
// families grouped through shared edges, relevant-cycle counts), with the
// same families in the same order and the same cycles in the same order, for
// a caller that only wants the results.
//
// It is built to stay close to linear on large fused systems (graphene
// flakes, nanotubes): the shortest paths of each root are searched only out
// to a depth limit and kept as sparse rows of the vertices it reaches, and
// edge sets are bit rows kept over the words they touch only, eliminated
// over GF(2) through the pivots they hit. A family of weight w needs paths
// of length w / 2, so a limit of D finds every family of weight up to
// 2D + 1. Once the relevant families found span the whole cycle space, no
// longer family can be relevant and the result is complete; otherwise the
// limit is doubled and the search run again, up to no limit at all.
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

  // The edges of the first cycle of a unique ring family's first member
  // (its prototype), local and ascending, into `out`.
  void family_prototype(std::size_t family, std::vector<std::uint32_t>& out) const;

  // The unique ring families, in order, whose prototypes are independent of
  // those of the families taken before, until they span the cycle space:
  // the smallest set of smallest rings, one ring per family taken.
  void select_basis(std::vector<std::uint32_t>& families);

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
  // An edge set kept as its edges ascending, `len` of them from `at` in its
  // pool: the cycles of large systems are short, their edges far apart.
  struct Window {
    std::size_t at = 0;
    std::uint32_t len = 0;
  };
  // One vertex a root reaches through lower-ordered vertices at its true
  // distance, with the predecessor that search found it from.
  struct Reached {
    std::uint32_t vertex;
    std::uint32_t distance;
    std::uint32_t pred;
    std::uint32_t pred_edge;
  };
  struct PathFrame {
    std::uint32_t vertex;
    std::uint32_t next;  // position in the vertex's row
    std::uint32_t edge;  // edge taken toward the vertex, or none
  };

  void rank_vertices();
  void find_closing_roots();
  void shortest_paths(std::uint32_t depth);
  void load_root(std::uint32_t r);
  void find_families();
  bool paths_meet_only_at_root(std::uint32_t r, std::uint32_t a, std::uint32_t b);
  void add_family(std::uint32_t r, std::uint32_t p, std::uint32_t q, std::uint32_t x,
                  std::uint32_t close_p, std::uint32_t close_q);
  void sort_by_weight();
  std::size_t relate_families();
  void group_families(std::size_t start, std::size_t size);
  void reduce_work_row(std::size_t from, std::size_t to);
  Window store_work_row(std::vector<std::uint32_t>& pool);
  std::uint32_t choose_pivot(const Window& row) const;
  void count_later_rows(const Window& row, int step);
  void flip_work_bit(std::uint32_t bit);
  void load_work_row(const Window& window, const std::vector<std::uint32_t>& pool);
  void clear_work_row();
  const std::vector<std::uint32_t>& family_edge_list(std::uint32_t family);
  void mark_family(const Family& family, bool edges, bool nodes);
  static void take_bits(std::vector<std::uint64_t>& row, std::uint32_t& lo, std::uint32_t& hi,
                        std::vector<std::uint32_t>& out);
  std::expected<double, ringdecomposer::RingDecomposerError> count_cycles();
  double count_paths(std::uint32_t r, std::uint32_t target, bool& single);
  void collect_paths(std::uint32_t r, std::uint32_t start, std::vector<std::uint64_t>& out);
  void list_families();
  void mark_single_family(const Family& family, std::uint32_t index);
  void mark_edges(std::uint32_t edge) { mark_bit(edge_bits_, edge_lo_, edge_hi_, edge); }
  void mark_node(std::uint32_t node) { mark_bit(node_bits_, node_lo_, node_hi_, node); }
  static void mark_bit(std::vector<std::uint64_t>& row, std::uint32_t& lo, std::uint32_t& hi,
                       std::uint32_t bit);

  // The predecessors of `v` toward the loaded root `r` in r's shortest-path
  // graph: the root itself at distance one, else the neighbours one step
  // closer that r reaches through lower-ordered vertices.
  [[nodiscard]] bool leads_back(std::uint32_t r, std::uint32_t v, const Arc& arc) const {
    const std::uint32_t d = root_distance_[v];
    if (d == 1) return arc.node == r;
    const std::uint32_t before = root_distance_[arc.node];
    return before != kNoDistance && before + 1 == d;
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

  static constexpr std::uint32_t kNoDistance = ~std::uint32_t{0};

  const ComponentGraph* graph_ = nullptr;
  std::uint32_t n_ = 0;
  std::size_t words_ = 0;       // 64-bit words per edge row
  std::size_t node_words_ = 0;  // 64-bit words per vertex row

  std::vector<std::uint32_t> rank_;      // position in the order by degree, then index
  std::vector<std::uint32_t> order_;     // the vertex at each position
  std::vector<std::uint8_t> closes_;     // roots that top a cycle
  std::vector<std::uint32_t> sets_;      // union-find parents, over vertices ordered so far
  std::vector<std::uint32_t> met_;       // the position of the vertex that last met a set

  // Per root, the vertices it reaches, ascending: root r's are
  // reached_[reached_starts_[r], reached_starts_[r + 1]).
  std::vector<Reached> reached_;
  std::vector<std::uint32_t> reached_starts_;
  // The loaded root's rows over all vertices (kNoDistance where it does not
  // reach), set from its sparse rows and put back when another is loaded.
  std::uint32_t loaded_root_ = 0;
  bool root_loaded_ = false;
  std::vector<std::uint32_t> root_distance_;
  std::vector<std::uint32_t> root_pred_;
  std::vector<std::uint32_t> root_pred_edge_;
  std::vector<std::uint32_t> restricted_;  // the search's own rows while it runs
  std::vector<std::uint32_t> true_distance_;
  std::vector<std::uint32_t> search_pred_;
  std::vector<std::uint32_t> search_pred_edge_;
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint8_t> scratch_;
  std::vector<Arc> closer_;

  std::vector<Family> found_;
  std::vector<Window> found_windows_;
  std::vector<std::uint32_t> prototype_pool_;  // prototypes as found
  std::vector<Family> families_;               // stably sorted by weight
  std::vector<Window> prototypes_;             // their prototypes, in that order
  std::vector<std::uint32_t> weight_starts_;

  std::vector<std::uint8_t> relevant_;
  std::vector<Window> basis_;
  std::vector<std::uint32_t> basis_pool_;
  std::vector<std::uint32_t> pivots_;
  std::vector<std::uint32_t> pivot_owner_;  // per edge: the basis row pivoting there, or none
  std::vector<std::uint32_t> later_rows_;   // per edge: rows still to come that hold it
  std::vector<std::uint32_t> heap_;
  std::vector<Window> reduced_;  // per family kept in the current group
  std::vector<std::uint32_t> reduced_pool_;
  std::vector<std::uint32_t> kept_;  // families kept in the current group
  // The row being reduced: its bits over all edges, and every edge flipped
  // since it was last cleared (set or not, perhaps twice).
  std::vector<std::uint64_t> work_row_;
  std::vector<std::uint32_t> work_edges_;
  std::vector<std::uint32_t> related_;  // pairs of families, flattened
  std::vector<std::uint32_t> edge_list_slot_;  // per family: its edge list, or none
  std::vector<std::vector<std::uint32_t>> edge_lists_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> urf_of_;

  std::vector<std::uint32_t> urf_members_;  // families of each URF, URF after URF
  std::vector<std::uint32_t> urf_member_ends_;
  std::vector<std::uint32_t> urf_nodes_;
  std::vector<std::uint32_t> urf_node_ends_;
  std::vector<std::uint32_t> urf_edges_;
  std::vector<std::uint32_t> urf_ends_;
  std::vector<std::uint64_t> edge_bits_;  // zero outside [edge_lo_, edge_hi_) words
  std::vector<std::uint64_t> node_bits_;
  std::uint32_t edge_lo_ = 0;
  std::uint32_t edge_hi_ = 0;
  std::uint32_t node_lo_ = 0;
  std::uint32_t node_hi_ = 0;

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
