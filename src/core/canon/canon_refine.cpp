#include "core/canon/canon_refine.hpp"

#include "core/canon/canon_class_lists.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tarvex::core {
namespace {

using errors::CanonicalRankError;

constexpr std::int32_t kRefineNotActive = -2;
constexpr std::int32_t kRefineEndOfStack = -1;

std::int32_t capped_index(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

void push_active(CanonWork& work, std::int32_t atom) {
  work.next[atom] = work.active_head;
  work.active_head = atom;
}

// Activates every touched class of two or more atoms that is not active yet,
// in ascending partition order, and clears the touched bytes.
void activate_touched(CanonWork& work) {
  std::sort(work.touched_list.begin(), work.touched_list.end());
  for (const std::int32_t t : work.touched_list) {
    const std::int32_t b = work.order[t];
    if (work.count[b] > 1 && work.next[b] == kRefineNotActive) push_active(work, b);
    work.touched[t] = 0;
  }
  work.touched_list.clear();
}

void touch(CanonWork& work, std::int32_t partition) {
  if (partition < 0 || static_cast<std::size_t>(partition) >= work.touched.size()) return;
  if (work.touched[partition] == 0) {
    work.touched[partition] = 1;
    work.touched_list.push_back(partition);
  }
}

// Pushes every class of two or more atoms, the class at the highest position
// ending on top, and marks every atom changed.
void activate_all(CanonWork& work) {
  const std::size_t n = work.order.size();
  std::fill(work.next.begin(), work.next.end(), kRefineNotActive);
  work.active_head = kRefineEndOfStack;
  std::size_t p = 0;
  while (p < n) {
    const std::int32_t a = work.order[p];
    const std::int32_t c = work.count[a];
    if (c >= 2) {
      push_active(work, a);
      p += static_cast<std::size_t>(c);
    } else {
      ++p;
    }
  }
  std::fill(work.changed.begin(), work.changed.end(), std::uint8_t{1});
}

bool has_ties(const CanonWork& work) {
  return std::any_of(work.count.begin(), work.count.end(), [](std::int32_t c) { return c == 0; });
}

std::expected<int, CanonRankError> compare_or_skip(std::int32_t x, std::int32_t y, CanonWork& work,
                                                   std::span<CanonAtom> atoms,
                                                   CanonCompareMode mode,
                                                   const CanonCompareFlags& flags) {
  if (work.changed[x] == 0 && work.changed[y] == 0) return 0;
  return compare_canon_atoms(atoms, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y),
                             mode, flags);
}

}  // namespace

RingShellSearch::RingShellSearch(std::size_t atom_count)
    : visited(atom_count, 0),
      current(atom_count, 0),
      next_level(atom_count, 0),
      counter(atom_count, 0) {}

// Breadth-first shells around a ring atom: per level the number of new
// atoms, and how often the atoms of the current and next level are reached
// from the next level.
void RingShellSearch::run(std::span<const CanonAtom> atoms, std::uint32_t r,
                          std::vector<std::int32_t>& levels, std::vector<std::int32_t>& revisits) {
  // Only visited atoms carry marks: clearing them keeps each search
  // proportional to what it reached.
  for (const std::uint32_t v : visited_list) visited[v] = 0;
  visited_list.clear();
  levels.clear();
  levels.reserve(1000);
  revisits.assign(1000, 0);
  std::size_t w = 0;
  queue.assign(1, r);
  current_list.clear();
  while (!queue.empty()) {
    std::int32_t level_count = 0;
    next_list.clear();
    for (const std::uint32_t u : queue) {
      if (!atoms[u].in_ring) continue;
      current[u] = 1;
      current_list.push_back(u);
      if (visited[u] == 0) visited_list.push_back(u);
      visited[u] = 1;
      for (const std::uint32_t v : atoms[u].neighbor_ids) {
        if (visited[v] != 0) continue;
        visited[v] = 1;
        visited_list.push_back(v);
        next_level[v] = 1;
        next_list.push_back(v);
        ++level_count;
      }
    }
    queue.clear();
    for (const std::uint32_t x : next_list) {
      for (const std::uint32_t z : atoms[x].neighbor_ids) {
        if (next_level[z] == 0 && current[z] == 0) continue;
        if (counter[z] == 0) remembered.push_back(z);
        ++counter[z];
      }
    }
    for (const std::uint32_t u : current_list) current[u] = 0;
    current_list.clear();
    for (const std::uint32_t x : next_list) {
      current[x] = 1;
      current_list.push_back(x);
      next_level[x] = 0;
    }
    collected.clear();
    for (const std::uint32_t z : remembered) {
      collected.push_back(counter[z]);
      counter[z] = 0;
    }
    remembered.clear();
    std::sort(collected.begin(), collected.end());
    collected.push_back(-1);
    for (const std::int32_t value : collected) {
      if (w >= revisits.size()) revisits.resize(revisits.size() + 1000, 0);
      revisits[w++] = value;
    }
    levels.push_back(level_count);
    levels.push_back(-1);
    queue.insert(queue.end(), next_list.begin(), next_list.end());
  }
  for (const std::uint32_t u : current_list) current[u] = 0;
  current_list.clear();
  revisits.resize(w);
}

void build_ring_shell_counts(const CanonRankContext& context, std::span<CanonAtom> atoms) {
  RingShellSearch search(atoms.size());
  for (std::size_t r = 0; r < atoms.size(); ++r) {
    if (!atoms[r].in_ring) continue;
    search.run(atoms, static_cast<std::uint32_t>(r), atoms[r].ring_level_counts,
               atoms[r].ring_revisit_counts);
  }
}

// The ring bonds at an atom. An atom where rings meet has three or more,
// whatever set of rings the ring search chose; the number of rings listing
// the atom depends on that choice (a depth-first search picks its rings by
// the atom numbering), so it cannot decide a ranking step.
std::uint64_t ring_bond_count(const CanonRankContext& context, std::uint64_t atom) {
  const RingInfo& info = context.rings();
  std::uint64_t count = 0;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(*context.adjacency, atom)) {
    const std::uint64_t bond = entry.bond.value;
    if (bond < info.bond_members.size() && !info.bond_members[bond].empty()) ++count;
  }
  return count;
}

namespace {

// The ring-symmetry pass runs only for tied, highly symmetric, branched ring
// systems (fused cages and the like), where refinement alone leaves classes
// that are not truly equivalent. The test looks at whole classes: a class
// counts as a ring class when one of its ranked members lies in a ring, and
// as branching when one is a ring fusion atom (three or more ring bonds).
// Reading only the class's first position would make the decision depend on
// the atom numbering (a fragment's unranked atoms, or ring and chain atoms
// that refinement left together).
bool ring_symmetry_needed(const CanonRankContext& context, std::span<const CanonAtom> atoms,
                          const CanonWork& work) {
  std::uint64_t ring_atoms = 0;
  std::uint64_t symmetric = 0;
  bool branching = false;
  const std::size_t n = work.order.size();
  std::size_t p = 0;
  while (p < n) {
    const std::int32_t first = work.order[p];
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(work.count[first], 1));
    bool ring_class = false;
    bool fused_member = false;
    for (std::size_t k = p; k < std::min(p + size, n); ++k) {
      const CanonAtom& atom = atoms[work.order[k]];
      if (!atom.in_play) continue;
      if (context.ring_count_of(atom.atom->id.value) == 0) continue;
      ++ring_atoms;
      ring_class = true;
      if (ring_bond_count(context, atom.atom->id.value) >= 3) fused_member = true;
    }
    if (ring_class && size >= 3) symmetric += size;
    if (fused_member && size >= 2) branching = true;
    p += size;
  }
  if (!has_ties(work) || ring_atoms == 0 || !branching) return false;
  return static_cast<float>(symmetric) / static_cast<float>(ring_atoms) > 0.5F;
}

std::expected<void, CanonRankError> break_ties(std::span<CanonAtom> atoms,
                                               const CanonCompareFlags& flags, CanonWork& work,
                                               std::vector<std::int32_t>& scratch) {
  const std::size_t n = atoms.size();
  std::size_t p = 0;
  while (p < n) {
    const std::int32_t a = work.order[p];
    const std::int32_t old = atoms[a].index;
    while (work.count[a] > 1) {
      const std::int32_t len = work.count[a];
      const std::int32_t off = atoms[a].index + len - 1;
      const std::int32_t z = work.order[off];
      atoms[z].index = off;
      work.count[a] = len - 1;
      work.count[z] = 1;
      if (atoms[z].neighbor_ids.empty()) continue;
      for (const std::uint32_t y : atoms[z].neighbor_ids) {
        touch(work, atoms[y].index);
        work.changed[y] = 1;
      }
      activate_touched(work);
      if (auto refined = refine_partitions(atoms, CanonCompareMode::Basic, flags, work, &scratch);
          !refined) {
        return refined;
      }
    }
    if (atoms[a].index == old) ++p;
  }
  return {};
}



// Inserts `atom` into the stably sorted run `sorted` (ascending).
std::expected<void, CanonRankError> insert_sorted(std::vector<std::int32_t>& sorted,
                                                  std::int32_t atom, std::span<CanonAtom> atoms,
                                                  const CanonCompareFlags& flags) {
  std::size_t at = sorted.size();
  while (at > 0) {
    auto compared = compare_canon_atoms(atoms, static_cast<std::uint64_t>(sorted[at - 1]),
                                        static_cast<std::uint64_t>(atom), CanonCompareMode::Basic,
                                        flags);
    if (!compared) return std::unexpected(std::move(compared.error()));
    if (*compared <= 0) break;
    --at;
  }
  sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(at), atom);
  return {};
}

// Writes a sorted group into `out` at `w` with its runs of equal atoms
// counted at their first atom.
std::expected<void, CanonRankError> write_runs(const std::vector<std::int32_t>& sorted,
                                               std::span<std::int32_t> out, std::size_t& w,
                                               CanonWork& work, std::span<CanonAtom> atoms,
                                               const CanonCompareFlags& flags) {
  std::size_t run_start = w;
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (k > 0) {
      auto compared = compare_canon_atoms(atoms, static_cast<std::uint64_t>(sorted[k - 1]),
                                          static_cast<std::uint64_t>(sorted[k]),
                                          CanonCompareMode::Basic, flags);
      if (!compared) return std::unexpected(std::move(compared.error()));
      if (*compared != 0) {
        work.count[out[run_start]] = static_cast<std::int32_t>(w - run_start);
        run_start = w;
      }
    }
    out[w++] = sorted[k];
    work.count[sorted[k]] = 0;
  }
  if (w > run_start) work.count[out[run_start]] = static_cast<std::int32_t>(w - run_start);
  return {};
}

// The class sort of local-key refinement. Unchanged atoms compare equal to
// each other, so the sort is: the changed atoms below them (sorted), then
// the unchanged atoms together with the changed atoms equal to them (in
// slice order, as a stable sort keeps them), then the changed atoms above
// them (sorted). Many changed atoms: the merge sort, which gives the same.
std::expected<void, CanonRankError> sort_class_locally(std::span<std::int32_t> slice,
                                                       std::span<std::int32_t> scratch,
                                                       CanonWork& work, std::span<CanonAtom> atoms,
                                                       const CanonCompareFlags& flags) {
  const std::size_t len = slice.size();
  std::size_t changed = 0;
  std::int32_t unchanged_atom = -1;
  for (const std::int32_t x : slice) {
    if (work.changed[x] != 0) {
      ++changed;
    } else if (unchanged_atom < 0) {
      unchanged_atom = x;
    }
  }
  if (len <= 8 || changed * 4 > len) {
    auto in_scratch = hanoi_sort(slice, scratch, work, atoms, CanonCompareMode::Basic, flags);
    if (!in_scratch) return std::unexpected(std::move(in_scratch.error()));
    if (*in_scratch) std::copy_n(scratch.data(), len, slice.data());
    return {};
  }
  if (changed == 0) {
    for (const std::int32_t x : slice) work.count[x] = 0;
    work.count[slice[0]] = static_cast<std::int32_t>(len);
    return {};
  }
  std::vector<std::int32_t> below;
  std::vector<std::int32_t> above;
  // The middle group in slice order, written straight to scratch.
  std::vector<std::int32_t>& middle = work.sort_scratch;
  middle.clear();
  for (const std::int32_t x : slice) {
    if (work.changed[x] == 0) {
      middle.push_back(x);
      continue;
    }
    auto compared = compare_canon_atoms(atoms, static_cast<std::uint64_t>(x),
                                        static_cast<std::uint64_t>(unchanged_atom),
                                        CanonCompareMode::Basic, flags);
    if (!compared) return std::unexpected(std::move(compared.error()));
    if (*compared == 0) {
      middle.push_back(x);
    } else if (auto inserted = insert_sorted(*compared < 0 ? below : above, x, atoms, flags);
               !inserted) {
      return inserted;
    }
  }
  std::size_t w = 0;
  if (auto written = write_runs(below, scratch, w, work, atoms, flags); !written) return written;
  const std::size_t middle_start = w;
  for (const std::int32_t x : middle) {
    scratch[w++] = x;
    work.count[x] = 0;
  }
  work.count[scratch[middle_start]] = static_cast<std::int32_t>(middle.size());
  if (auto written = write_runs(above, scratch, w, work, atoms, flags); !written) return written;
  std::copy_n(scratch.data(), len, slice.data());
  return {};
}

}  // namespace

std::expected<bool, CanonRankError> hanoi_sort(std::span<std::int32_t> base,
                                               std::span<std::int32_t> scratch, CanonWork& work,
                                               std::span<CanonAtom> atoms, CanonCompareMode mode,
                                               const CanonCompareFlags& flags) {
  return hanoi_sort_by(base, scratch, work, [&](std::int32_t x, std::int32_t y) {
    return compare_or_skip(x, y, work, atoms, mode, flags);
  });
}

std::expected<void, CanonRankError> refine_partitions(std::span<CanonAtom> atoms,
                                                      CanonCompareMode mode,
                                                      const CanonCompareFlags& flags,
                                                      CanonWork& work,
                                                      std::vector<std::int32_t>* scratch) {
  const std::size_t n = atoms.size();
  std::vector<std::int32_t> own_scratch;
  if (scratch == nullptr) {
    own_scratch.resize(n);
    scratch = &own_scratch;
  } else if (scratch->size() < n) {
    return std::unexpected(CanonicalRankError::HanoiScratchTooSmall{});
  }
  while (work.active_head != kRefineEndOfStack) {
    const std::int32_t a = work.active_head;
    if (a < 0) {
      std::fputs("canonical ranking: active partition is non-negative\n", stderr);
      std::abort();
    }
    work.active_head = work.next[a];
    work.next[a] = kRefineNotActive;
    const auto len = static_cast<std::size_t>(work.count[a]);
    const auto offset = static_cast<std::size_t>(atoms[a].index);
    const std::span<std::int32_t> slice(work.order.data() + offset, len);
    const std::span<std::int32_t> class_scratch(scratch->data() + offset, len);
    const bool local = work.local_keys && mode == CanonCompareMode::Basic;
    if (local) {
      if (auto sorted = sort_class_locally(slice, class_scratch, work, atoms, flags); !sorted) {
        return sorted;
      }
    } else {
      auto in_scratch = [&] {
        const StereoGroupRankSetScope group_sets(atoms);
        return hanoi_sort(slice, class_scratch, work, atoms, mode, flags);
      }();
      if (!in_scratch) return std::unexpected(std::move(in_scratch.error()));
      if (*in_scratch) std::copy_n(class_scratch.data(), len, slice.data());
    }
    for (const std::int32_t x : slice) work.changed[x] = 0;
    const auto first_run = static_cast<std::size_t>(work.count[slice[0]]);
    std::int32_t sym = capped_index(static_cast<std::int64_t>(offset));
    for (std::size_t i = first_run; i < len; ++i) {
      const std::int32_t x = slice[i];
      if (work.count[x] != 0) sym = capped_index(static_cast<std::int64_t>(offset + i));
      atoms[x].index = sym;
      if (!local) {
        for (const std::uint32_t y : atoms[x].neighbor_ids) work.changed[y] = 1;
      }
    }
    if (local && first_run < len) {
      // The atoms next to a part see a new key unless they touch only the
      // largest part, whose atoms keep comparing equal among themselves.
      const auto [largest, largest_size] = largest_sorted_run(slice, work);
      for (std::size_t i = 0; i < len; ++i) {
        if (i == largest) {
          i += largest_size - 1;
          continue;
        }
        for (const std::uint32_t y : atoms[slice[i]].neighbor_ids) work.changed[y] = 1;
      }
    }
    for (std::size_t i = first_run; i < len; ++i) {
      for (const std::uint32_t y : atoms[slice[i]].neighbor_ids) touch(work, atoms[y].index);
    }
    activate_touched(work);
  }
  return {};
}

SortedRun largest_sorted_run(std::span<const std::int32_t> slice, const CanonWork& work) {
  SortedRun largest;
  for (std::size_t i = 0; i < slice.size();) {
    const auto run = static_cast<std::size_t>(work.count[slice[i]]);
    if (run > largest.size) largest = {i, run};
    i += run;
  }
  return largest;
}

std::expected<void, CanonRankError> run_canon_refinement(
    const CanonRankContext& context, std::span<CanonAtom> atoms, bool break_ties_requested,
    bool chirality_pass, const CanonCompareFlags& flags, std::vector<std::int32_t>& order) {
  return run_class_list_refinement(context, atoms, break_ties_requested, chirality_pass, flags,
                                   order);
}

std::expected<void, CanonRankError> run_array_refinement(
    const CanonRankContext& context, std::span<CanonAtom> atoms, bool break_ties_requested,
    bool chirality_pass, const CanonCompareFlags& flags, std::vector<std::int32_t>& order) {
  const std::size_t n = atoms.size();
  CanonWork work;
  work.order.resize(n);
  work.count.assign(n, 0);
  work.next.assign(n, kRefineNotActive);
  work.changed.assign(n, 1);
  work.touched.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    atoms[i].index = 0;
    work.order[i] = static_cast<std::int32_t>(i);
  }
  work.count[0] = static_cast<std::int32_t>(n);
  work.local_keys = true;
  for (const CanonAtom& atom : atoms) {
    if (atom.stereo_group != 0) work.local_keys = false;
    for (const BondHolder& holder : atom.bonds) {
      if (holder.stereo == model::BondStereo::Cis || holder.stereo == model::BondStereo::Trans) {
        work.local_keys = false;
      }
    }
  }
  std::vector<std::int32_t> scratch(n);
  const auto finish = [&]() { order = std::move(work.order); };

  activate_all(work);
  if (auto refined = refine_partitions(atoms, CanonCompareMode::Basic, flags, work, &scratch);
      !refined) {
    return refined;
  }
  if (has_ties(work) && chirality_pass && flags.use_chirality) {
    activate_all(work);
    if (auto refined = refine_partitions(atoms, CanonCompareMode::Chirality, flags, work, &scratch);
        !refined) {
      return refined;
    }
  }
  if (ring_symmetry_needed(context, atoms, work)) {
    build_ring_shell_counts(context, atoms);
    activate_all(work);
    if (auto refined =
            refine_partitions(atoms, CanonCompareMode::RingSymmetry, flags, work, &scratch);
        !refined) {
      return refined;
    }
  }
  if (break_ties_requested) {
    if (auto broken = break_ties(atoms, flags, work, scratch); !broken) return broken;
  }
  finish();
  return {};
}

}  // namespace tarvex::core
