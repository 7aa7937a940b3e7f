// Seeds of the MCS search: connected fragments of the query molecule known to
// embed in enough targets, and the operations that build and grow them.
//
// A seed lists its query atoms (one per row, in the order added) and query
// bonds; `excluded_bonds` marks the bonds it holds or may never take.
// Growing a seed (`grow_seed`) first tests the child with every bond that
// leaves it, going deep before wide; when that child passes the parent
// returns to the queue and is expanded later into the children with one
// leaving bond each and then every combination of two or more (bonds whose
// single child failed are dropped first, which keeps the 2^k combinations
// small). A child is tested only when its bound (bonds and atoms still
// reachable without crossing an excluded bond) can beat the best found so
// far. The queue is kept in descending bond count.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mcs/match_tables.hpp"
#include "mcs/mcs_errors.hpp"
#include "mcs/mcs_records.hpp"

namespace tarvex::mcs {

struct SeedEdge {
  std::uint64_t query_bond = 0;
  std::uint64_t row_a = 0;  // row of the bond's begin atom
  std::uint64_t row_b = 0;  // row of its end atom
};

struct SeedTopology {
  std::vector<std::uint64_t> rows;  // query atom per row
  std::vector<SeedEdge> edges;      // one per seed bond, in seed order
};

// One (row, target atom) pair per seed row, in row order.
using EmbeddingPair = std::pair<std::uint64_t, std::uint64_t>;

// One target's cached embedding of a prefix of the seed.
struct TargetMatchEntry {
  std::vector<std::int64_t> atom_map;  // per query atom: target atom or -1
  std::vector<std::int64_t> bond_map;  // per query bond: target bond or -1
  std::vector<std::uint8_t> used_bonds;
  std::vector<std::uint8_t> used_atoms;
  std::uint64_t mapped_atoms = 0;
  std::uint64_t mapped_bonds = 0;
  bool empty = true;

  // Keeps the storage for reuse.
  void clear() {
    empty = true;
    atom_map.clear();
    bond_map.clear();
    used_bonds.clear();
    used_atoms.clear();
    mapped_atoms = 0;
    mapped_bonds = 0;
  }
};

// A bond leaving a seed: to an atom already in it (`end_row`) or to a new
// one (`new_atom`).
struct NewBond {
  std::optional<std::uint64_t> end_row;
  std::optional<std::uint64_t> new_atom;
  std::uint64_t bond = 0;
  std::uint64_t far_atom = 0;
};

struct McsSeed {
  std::vector<NewBond> new_bonds;
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> bonds;
  // Per query atom: its row, or -1 (an ordered map over dense keys).
  std::vector<std::int64_t> atom_rows;
  SeedTopology topology;
  std::vector<std::uint8_t> excluded_bonds;
  std::vector<std::uint64_t> atom_key;  // ascending
  std::vector<std::uint64_t> bond_key;  // ascending
  std::vector<TargetMatchEntry> match_cache;
  std::uint64_t first_new_atom = 0;
  std::uint64_t first_new_bond = 0;
  std::uint64_t remaining_bonds = 0;
  std::uint64_t remaining_atoms = 0;
  std::int32_t stage = 0;  // 0 new, 1 combinations pending, -1 finished
  bool keep_ties = false;
  bool queued = false;

  [[nodiscard]] std::uint64_t atom_count() const { return atoms.size(); }
  [[nodiscard]] std::uint64_t bond_count() const { return bonds.size(); }
};

// The bond joining two atoms, found in the first atom's adjacency.
std::optional<std::uint64_t> mcs_bond_between(const model::TopologyBlock& topology,
                                              std::uint64_t a, std::uint64_t b);

// The (neighbour, bond) entries of an atom, in stored order.
inline std::span<const model::AdjacencyEntry> mcs_neighbors(const model::TopologyBlock& topology,
                                                            std::uint64_t atom) {
  const model::Adjacency& adjacency = topology.adjacency;
  const std::uint64_t begin = adjacency.offsets[atom];
  const std::uint64_t end = adjacency.offsets[atom + 1];
  return {adjacency.entries.begin() + begin, static_cast<std::size_t>(end - begin)};
}

// A fresh seed over a query of these sizes: no rows, nothing excluded.
McsSeed new_seed(std::uint64_t query_atoms, std::uint64_t query_bonds, bool keep_ties);

std::uint64_t add_seed_atom(McsSeed& seed, std::uint64_t query_atom);
std::expected<std::uint64_t, McsError> add_seed_bond(McsSeed& seed,
                                                     const model::TopologyBlock& query,
                                                     std::uint64_t query_bond);
std::expected<void, McsError> compute_remaining_bounds(McsSeed& seed,
                                                       const model::TopologyBlock& query);
void copy_seed_from_parent(McsSeed& child, const McsSeed& parent);
std::expected<void, McsError> add_new_bonds(const McsSeed& parent, McsSeed& child,
                                            const model::TopologyBlock& query,
                                            std::span<const NewBond> new_bonds);

// What the growth step reads of the search: the views, tables, threshold,
// the final-check options of seed tests (null: every embedding passes) and
// the best counts so far.
struct SeedSearch {
  const McsInputView* query = nullptr;
  std::span<const McsInputView> targets;
  std::span<const TargetMatchTables> tables;
  std::uint64_t threshold_count = 1;
  const McsParameters* options = nullptr;
  // The effective parameters (complete-ring admission reads them).
  const McsParameters* parameters = nullptr;
  std::uint64_t best_bonds = 0;
  std::uint64_t best_atoms = 0;
  // Polled between the combinations of one seed, which can be many: true
  // ends the growth of the seed early (the driver then stops the search).
  std::function<bool()> expired;

  [[nodiscard]] bool out_of_time() const { return expired && expired(); }
};

// The seed queue, in descending bond count: one bucket per bond count, so
// that both insertion rules cost a bucket look-up instead of a shift of
// the whole queue.
class SeedQueue {
 public:
  [[nodiscard]] bool empty() const { return buckets_.empty(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] McsSeed& front() { return buckets_.begin()->second.front(); }
  [[nodiscard]] const McsSeed& front() const { return buckets_.begin()->second.front(); }
  McsSeed pop_front();
  // After every seed with as many or more bonds.
  void push_after_equals(McsSeed seed);
  // Before every seed with as many or fewer bonds; the seed is then the
  // front of its bond count until `drop_front_of`.
  void push_before_equals(McsSeed seed);
  void drop_front_of(std::uint64_t bond_count);
  [[nodiscard]] McsSeed& front_of(std::uint64_t bond_count) { return buckets_.at(bond_count).front(); }
  template <class Visit>
  void for_each(Visit visit) {
    for (auto& [bonds, bucket] : buckets_) {
      for (McsSeed& seed : bucket) visit(seed);
    }
  }

 private:
  std::map<std::uint64_t, std::deque<McsSeed>, std::greater<>> buckets_;
  std::size_t size_ = 0;
};

bool can_grow_bigger(const McsSeed& seed, std::uint64_t best_bonds, std::uint64_t best_atoms);

std::expected<bool, McsError> test_and_queue_seed(McsSeed& seed, SeedQueue& queue,
                                                  const SeedSearch& search);
std::expected<void, McsError> fill_new_bonds(McsSeed& seed, const SeedSearch& search);
std::expected<void, McsError> grow_seed(McsSeed& seed, SeedQueue& queue, const SeedSearch& search);


}  // namespace tarvex::mcs
