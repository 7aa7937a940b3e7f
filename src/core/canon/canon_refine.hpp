// The partition refinement engine of canonical ranking.
//
// All atoms start in one class. A class is sorted with the atom comparison
// and split into runs of equal atoms; whenever a class splits, the classes of
// the moved atoms' neighbours are examined again, until nothing splits. A
// chirality pass and a pass for symmetric ring systems follow when needed,
// and with tie breaking the last atom of each tied class is split off, each
// break followed by further refinement, until every rank is distinct.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/canon/canon_compare.hpp"

namespace tarvex::core {

// The work arrays of one refinement run, all of atom-count length.
struct CanonWork {
  // Atom indices by position.
  std::vector<std::int32_t> order;
  // Class size at the class's first atom, 0 elsewhere.
  std::vector<std::int32_t> count;
  // Active-stack links: -2 not active, -1 end of stack.
  std::vector<std::int32_t> next;
  std::vector<std::uint8_t> changed;
  // One byte per partition index.
  std::vector<std::uint8_t> touched;
  // The partition indices whose touched byte is set.
  std::vector<std::int32_t> touched_list;
  std::int32_t active_head = -1;
  // Set when every comparison key of an atom depends on its own record and
  // its neighbours' partition indices alone (no cis/trans bond holders, no
  // stereo groups): basic refinement then marks only the neighbours of the
  // parts of a split other than its largest and sorts a class by placing its
  // changed atoms among the unchanged ones, which compare equal. The result
  // is that of the full sort; long symmetric chains stop costing a full
  // re-sort of their largest class for every pair split off it.
  bool local_keys = false;
  // Scratch of the class sort.
  std::vector<std::int32_t> sort_scratch;
};

// Refines until the partition is stable under `mode`: pops active classes,
// sorts them, renumbers the split-off runs and activates the touched
// neighbour classes. `scratch`, when given, must hold the atom count.
std::expected<void, CanonRankError> refine_partitions(std::span<CanonAtom> atoms,
                                                      CanonCompareMode mode,
                                                      const CanonCompareFlags& flags,
                                                      CanonWork& work,
                                                      std::vector<std::int32_t>* scratch);

// Merge sort of one class slice that leaves equal atoms in runs and records
// each run's length at its first atom; true when the result lies in
// `scratch` (same length as `base`). Two atoms neither of which changed
// since their class was last sorted are equal without comparing.
std::expected<bool, CanonRankError> hanoi_sort(std::span<std::int32_t> base,
                                               std::span<std::int32_t> scratch, CanonWork& work,
                                               std::span<CanonAtom> atoms, CanonCompareMode mode,
                                               const CanonCompareFlags& flags);

inline int canon_sort_sign(int compared) { return compared; }
inline int canon_sort_sign(const std::expected<int, CanonRankError>& compared) { return *compared; }

// hanoi_sort with the comparison given as `compare(x, y)`, which returns an
// int, or std::expected<int, CanonRankError> where it can fail, and already
// applies the rule for two unchanged atoms.
template <class Compare>
std::expected<bool, CanonRankError> hanoi_sort_by(std::span<std::int32_t> base,
                                                  std::span<std::int32_t> scratch, CanonWork& work,
                                                  Compare&& compare) {
  const std::size_t n = base.size();
  if (n == 1) {
    work.count[base[0]] = 1;
    return false;
  }
  if (n == 2) {
    const std::int32_t x = base[0];
    const std::int32_t y = base[1];
    auto compared = compare(x, y);
    if constexpr (!std::is_same_v<decltype(compared), int>) {
      if (!compared) return std::unexpected(std::move(compared.error()));
    }
    if (canon_sort_sign(compared) == 0) {
      work.count[x] = 2;
      work.count[y] = 0;
    } else {
      work.count[x] = 1;
      work.count[y] = 1;
      if (canon_sort_sign(compared) > 0) std::swap(base[0], base[1]);
    }
    return false;
  }
  const std::size_t h = n / 2;
  auto first = hanoi_sort_by(base.first(h), scratch.first(h), work, compare);
  if (!first) return first;
  auto second = hanoi_sort_by(base.subspan(h), scratch.subspan(h), work, compare);
  if (!second) return second;
  // Merging into the other buffer than the first half's never overwrites an
  // unread entry: the second half is read from at or beyond the write point.
  const std::span<std::int32_t> s1 = *first ? scratch.first(h) : base.first(h);
  const std::span<std::int32_t> s2 = *second ? scratch.subspan(h) : base.subspan(h);
  const std::span<std::int32_t> out = *first ? base : scratch;
  std::size_t p1 = 0;
  std::size_t p2 = 0;
  std::size_t w = 0;
  while (p1 < s1.size() && p2 < s2.size()) {
    const std::int32_t a = s1[p1];
    const std::int32_t b = s2[p2];
    auto compared = compare(a, b);
    if constexpr (!std::is_same_v<decltype(compared), int>) {
      if (!compared) return std::unexpected(std::move(compared.error()));
    }
    const int sign = canon_sort_sign(compared);
    const auto l1 = static_cast<std::size_t>(work.count[a]);
    const auto l2 = static_cast<std::size_t>(work.count[b]);
    if (sign == 0) {
      work.count[a] = static_cast<std::int32_t>(l1 + l2);
      work.count[b] = 0;
      for (std::size_t k = 0; k < l1; ++k) out[w++] = s1[p1++];
      for (std::size_t k = 0; k < l2; ++k) out[w++] = s2[p2++];
    } else if (sign < 0) {
      for (std::size_t k = 0; k < l1; ++k) out[w++] = s1[p1++];
    } else {
      for (std::size_t k = 0; k < l2; ++k) out[w++] = s2[p2++];
    }
  }
  while (p1 < s1.size()) out[w++] = s1[p1++];
  while (p2 < s2.size()) out[w++] = s2[p2++];
  return !*first;
}

// The longest run of a class slice sorted by hanoi_sort, the first of those
// of equal length: where it starts in the slice and how many atoms it holds.
struct SortedRun {
  std::size_t start = 0;
  std::size_t size = 0;
};
SortedRun largest_sorted_run(std::span<const std::int32_t> slice, const CanonWork& work);

// The whole run: refinement, the special passes and, when asked, tie
// breaking. On success every atom's index holds its final partition index
// and `order` the final order. Runs on linked class lists
// (canon_class_lists.hpp).
std::expected<void, CanonRankError> run_canon_refinement(const CanonRankContext& context,
                                                         std::span<CanonAtom> atoms,
                                                         bool break_ties, bool chirality_pass,
                                                         const CanonCompareFlags& flags,
                                                         std::vector<std::int32_t>& order);

// The same run on the work arrays above, which re-sort and renumber a whole
// class whenever it splits: the reference the class-list engine is held to.
// The atoms must not be empty.
std::expected<void, CanonRankError> run_array_refinement(const CanonRankContext& context,
                                                         std::span<CanonAtom> atoms,
                                                         bool break_ties, bool chirality_pass,
                                                         const CanonCompareFlags& flags,
                                                         std::vector<std::int32_t>& order);

// The breadth-first ring shell counts of one ring atom, the keys of the
// ring-symmetry pass. They depend on the ring flags and neighbour lists
// alone, so atoms that a symmetry of those maps onto each other get equal
// counts. The marks are reused from search to search.
struct RingShellSearch {
  explicit RingShellSearch(std::size_t atom_count);
  void run(std::span<const CanonAtom> atoms, std::uint32_t root, std::vector<std::int32_t>& levels,
           std::vector<std::int32_t>& revisits);

  std::vector<std::uint8_t> visited;
  std::vector<std::uint8_t> current;
  std::vector<std::uint8_t> next_level;
  std::vector<std::int32_t> counter;
  std::vector<std::uint32_t> remembered;
  std::vector<std::uint32_t> queue;
  std::vector<std::uint32_t> next_list;
  std::vector<std::uint32_t> current_list;
  std::vector<std::int32_t> collected;
  std::vector<std::uint32_t> visited_list;
};

// Fills every ring atom's ring shell counts: a search from every ring atom,
// quadratic on large ring systems. The array engine's way, which the
// class-list engine's shell ranks are held to.
void build_ring_shell_counts(const CanonRankContext& context, std::span<CanonAtom> atoms);

// The ring bonds at an atom.
std::uint64_t ring_bond_count(const CanonRankContext& context, std::uint64_t atom);

}  // namespace tarvex::core
