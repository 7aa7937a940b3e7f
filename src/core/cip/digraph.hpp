// The hierarchical digraph of CIP ranking.
//
// A digraph unfolds the molecular graph from one root atom, one sphere at a
// time: ring closures and the extra bonds of multiple bonds become duplicate
// nodes (terminal, mass 0), implicit hydrogens terminal hydrogen nodes.
// Children are made only when a rule or a labeller first asks for them
// (`digraph_expand`), and a digraph holds at most 100000 nodes. The facts the
// expansion reads about the molecule (ring bonds, Kekule bond multiplicities,
// hydrogen counts, the fractional atomic numbers of mancude rings) are
// computed once per labelling run in a `CipContext` that every digraph of the
// run shares.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/cip/cip_errors.hpp"
#include "core/rings/ring_info.hpp"
#include "model/topology.hpp"

namespace tarvex::core::cip {

using CipResult = std::expected<void, errors::CipLabelerError>;
template <class T>
using CipExpected = std::expected<T, errors::CipLabelerError>;

inline constexpr std::uint32_t kMaxDigraphNodes = 100000;
inline constexpr std::uint32_t kNoIndex = 0xffffffffu;

// Node flag bits.
inline constexpr std::uint8_t kNodeExpanded = 1;
inline constexpr std::uint8_t kNodeRingDuplicate = 2;
inline constexpr std::uint8_t kNodeBondDuplicate = 4;
inline constexpr std::uint8_t kNodeImplicitHydrogen = 8;

struct Fraction {
  std::int32_t numerator = 0;
  std::int32_t denominator = 1;
};

// The facts of one labelling run, each computed on first use.
class CipContext {
 public:
  CipContext(const model::TopologyBlock& topology, const RingInfo* ring_info,
             std::span<const std::int32_t> implicit_hydrogens)
      : topology_(&topology), ring_info_(ring_info), supplied_hydrogens_(implicit_hydrogens) {}

  [[nodiscard]] const model::TopologyBlock& topology() const { return *topology_; }
  [[nodiscard]] std::uint32_t atom_count() const {
    return static_cast<std::uint32_t>(topology_->atoms.size());
  }

  CipExpected<std::uint32_t> bond_multiplicity(std::uint32_t bond);
  CipExpected<std::uint32_t> hydrogen_count(std::uint32_t atom);
  CipExpected<bool> bond_in_ring(std::uint32_t bond);
  CipExpected<Fraction> mancude_fraction(std::uint32_t atom);
  // Whether rule 2 can tell any two nodes apart: only dummy atoms and atoms
  // with a given isotope differ by it.
  bool masses_can_decide();

 private:
  CipResult ensure_multiplicities();
  CipResult ensure_hydrogens();
  CipResult ensure_rings();
  CipResult ensure_mancude();

  const model::TopologyBlock* topology_;
  const RingInfo* ring_info_;
  std::span<const std::int32_t> supplied_hydrogens_;
  std::optional<std::vector<std::uint8_t>> multiplicities_;
  std::optional<std::vector<std::int32_t>> hydrogens_;
  std::optional<std::vector<std::uint8_t>> ring_bonds_;
  std::optional<std::vector<Fraction>> mancude_;
  std::optional<bool> masses_can_decide_;
};

struct Node {
  std::uint32_t atom = kNoIndex;  // kNoIndex for an implicit hydrogen
  // The node this one was created below (kNoIndex at the root); the path of
  // an ordinary node is read up this chain.
  std::uint32_t parent = kNoIndex;
  std::vector<std::uint32_t> edges;
  Fraction atomic_number;
  double mass = 0.0;
  std::int32_t distance = 1;
  std::uint8_t aux = 0;
  std::uint8_t flags = 0;

  [[nodiscard]] bool has_atom() const { return atom != kNoIndex; }
  [[nodiscard]] bool is_duplicate() const {
    return (flags & (kNodeRingDuplicate | kNodeBondDuplicate)) != 0;
  }
  // Ordinary atom nodes carry a path; duplicates and hydrogens do not.
  [[nodiscard]] bool has_path() const {
    return (flags & (kNodeRingDuplicate | kNodeBondDuplicate | kNodeImplicitHydrogen)) == 0;
  }
  [[nodiscard]] bool expanded() const { return (flags & kNodeExpanded) != 0; }
};

struct Edge {
  std::uint32_t bond = kNoIndex;  // kNoIndex for an edge to an implicit hydrogen
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint8_t aux = 0;
};

// The state a kept answer about one node was found in: the node's stamp
// (renewed whenever a reroot turns the node's up edge or passes through it)
// and the generations of the auxiliary descriptors and the reference atom.
struct MemoState {
  std::uint64_t node = 0;
  std::uint64_t aux = 0;
  std::uint64_t reference = 0;
};

// A node's edges in the order of a hierarchical sort (`size` entries of the
// digraph's `sort_pool` from `offset`), with the number of hierarchical
// comparisons the sort made (charged again on reuse).
struct SortMemo {
  bool filled = false;
  MemoState state;
  std::uint64_t comparisons = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// A kept branch comparison: the state it was found in, its answer and the
// hierarchical comparisons it made.
struct BranchMemo {
  MemoState state;
  int result = 0;
  std::uint64_t comparisons = 0;
};

// Kept branch comparisons by key, in one open-addressing table (linear
// probing, at most half full): a labelling run asks it millions of times, and
// a node-based map spends most of that time on cache misses.
class BranchMemoTable {
 public:
  static constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};

  [[nodiscard]] const BranchMemo* find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t at = home(key);; at = (at + 1) & mask()) {
      if (slots_[at].key == key) return &slots_[at].memo;
      if (slots_[at].key == kEmptyKey) return nullptr;
    }
  }
  // `key` must not be kEmptyKey.
  void put(std::uint64_t key, const BranchMemo& memo) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    for (std::size_t at = home(key);; at = (at + 1) & mask()) {
      if (slots_[at].key == kEmptyKey) {
        slots_[at] = {key, memo};
        ++used_;
        return;
      }
      if (slots_[at].key == key) {
        slots_[at].memo = memo;
        return;
      }
    }
  }
  [[nodiscard]] std::size_t size() const { return used_; }

 private:
  struct Slot {
    std::uint64_t key = kEmptyKey;
    BranchMemo memo;
  };
  [[nodiscard]] std::size_t mask() const { return slots_.size() - 1; }
  [[nodiscard]] std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.key != kEmptyKey) put(slot.key, slot.memo);
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  unsigned shift_ = 64;
};

// The working lists of one level of nested branch comparisons.
struct BranchScratch {
  std::vector<std::uint32_t> queue_a, queue_b, list_a, list_b;
};

struct Digraph {
  CipContext* context = nullptr;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::uint32_t root = 0;  // the current root
  bool atropisomer = false;
  std::optional<std::uint32_t> reference_atom;
  // Whether any node holds an auxiliary descriptor.
  bool any_aux = false;
  // Hierarchical sorts of a node's edges and comparisons of its branches
  // look only at the node's branches away from the root, the rules, the
  // order the edges came in and, for the rules that read them, the
  // auxiliary descriptors and the reference atom. They are kept, by node
  // and rule list, until one of those changes: a reroot changes the
  // branches of the nodes on its path only. Only lists made of the run's
  // own rules (`memo_rules`, see `memo_slot`) are kept.
  const void* memo_rules = nullptr;
  // By rule list and input order, then by node.
  std::vector<std::vector<SortMemo>> sort_memo;
  // The edge lists of the kept sorts.
  std::vector<std::uint32_t> sort_pool;
  // Branch comparisons by (edge, edge, rule list).
  BranchMemoTable branch_memo;
  // By node; a node past the end has stamp 0.
  std::vector<std::uint64_t> node_stamps;
  std::uint64_t last_stamp = 0;
  std::uint64_t aux_generation = 1;
  std::uint64_t reference_generation = 1;
  // By nesting depth of the branch comparisons.
  std::deque<BranchScratch> scratch;  // a deque: growing keeps outer levels in place
  std::size_t depth = 0;

  [[nodiscard]] MemoState memo_state(std::uint32_t node) const {
    return {node < node_stamps.size() ? node_stamps[node] : 0, aux_generation, reference_generation};
  }
  void set_aux(std::uint32_t node, std::uint8_t code) {
    if (nodes[node].aux != code) ++aux_generation;
    nodes[node].aux = code;
  }
  void set_reference_atom(std::optional<std::uint32_t> atom) {
    if (atom != reference_atom) ++reference_generation;
    reference_atom = atom;
  }
};

CipExpected<Digraph> new_cip_digraph(CipContext& context, std::uint32_t root_atom,
                                     bool atropisomer);

// Creates the node's children unless it is already expanded or terminal.
CipResult digraph_expand(Digraph& graph, std::uint32_t node);

// Makes `node` the current root, turning the edges on its way up.
CipResult reroot(Digraph& graph, std::uint32_t node);

// The path distance of `atom` from the node's creation root (1 at the root),
// 0 when the atom is not on the node's path.
std::int32_t path_distance(const Digraph& graph, std::uint32_t node, std::uint32_t atom);

// Whether `edge` is `node`'s edge towards the current root.
inline bool is_up_edge(const Digraph& graph, std::uint32_t node, std::uint32_t edge) {
  return graph.edges[edge].from != node;
}

}  // namespace tarvex::core::cip
