#include "core/canon/canon_class_lists.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/canon/canon_refine.hpp"
#include "core/canon/stereo_group_places.hpp"

namespace tarvex::core {
namespace {

constexpr std::int32_t kNotActive = -2;
// The active link of a class touched since the last activation, which is
// not active yet.
constexpr std::int32_t kTouched = -3;
constexpr std::int32_t kEndOfStack = -1;
constexpr std::int32_t kNone = -1;
// Classes of more atoms than this with few changed atoms are split without
// sorting them whole; only they read their bond counts.
constexpr std::int32_t kLocalSplitMinimum = 8;
// The integers of a packed key before its holders: one word holding the
// atom's invariant rank with its parity code in its upper half and its
// ring-neighbour code in its lower half, so that atoms of one class, whose
// ranks agree, reach their holders after one comparison instead of two.
constexpr std::size_t kKeyHeaderWords = 1;
// Invariant ranks below this leave the rank and parity within 32 bits.
constexpr std::size_t kMostPackedAtoms = std::size_t{1} << 29;
// Molecules of at most this many atoms keep no bond counts between classes:
// a local split finds the classes next to the class it leaves by walking
// that class's atoms, which for them costs less than keeping the counts up
// to date through every move (see `touch_neighbor_classes`).
constexpr std::size_t kMostUncountedAtoms = 128;
// The lists of changed atoms a run may keep past twice its atoms.
constexpr std::size_t kSpareLists = 64;

// Counts keyed by class pairs: open addressing with linear probing. A count
// that drops to zero keeps its slot, so nothing is ever erased; the pairs a
// run creates number O(bonds x log atoms).
class PairCounts {
 public:
  // Empties the table, sized for `expected` pairs of keys below
  // `key_limit`. Few enough keys (a drug-sized molecule's class pairs) are
  // counted in a plain array indexed by key instead, which gives the same
  // counts without hashing.
  void reset(std::size_t expected, std::uint64_t key_limit) {
    dense_ = key_limit <= kDenseKeys;
    if (dense_) {
      counts_.assign(static_cast<std::size_t>(key_limit), 0);
      return;
    }
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, Slot{});
    used_ = 0;
  }

  void release_if_large() { tarvex::release_if_large(slots_, counts_); }

  // Empties the table, keeping its room.
  void clear() {
    slots_.clear();
    counts_.clear();
    used_ = 0;
  }

  // Adds `delta` and returns the new count.
  std::int32_t add(std::uint64_t key, std::int32_t delta) {
    if (dense_) return counts_[static_cast<std::size_t>(key)] += delta;
    Slot* slot = &slots_[find_slot(key)];
    if (slot->key == kEmpty) {
      if (2 * (used_ + 1) > slots_.size()) {
        grow();
        slot = &slots_[find_slot(key)];
      }
      slot->key = key;
      ++used_;
    }
    slot->value += delta;
    return slot->value;
  }

  [[nodiscard]] std::int32_t get(std::uint64_t key) const {
    if (dense_) return counts_[static_cast<std::size_t>(key)];
    const Slot& slot = slots_[find_slot(key)];
    return slot.key == kEmpty ? 0 : slot.value;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Slot {
    std::uint64_t key = kEmpty;
    std::int32_t value = 0;
  };

  [[nodiscard]] std::size_t find_slot(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 29) & mask;
    while (slots_[slot].key != kEmpty && slots_[slot].key != key) slot = (slot + 1) & mask;
    return slot;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(2 * old.size(), Slot{});
    for (const Slot& entry : old) {
      if (entry.key != kEmpty) slots_[find_slot(entry.key)] = entry;
    }
  }

  // Keys of at most 64 x 64 class pairs.
  static constexpr std::uint64_t kDenseKeys = 4096;

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<std::int32_t> counts_;
  bool dense_ = false;
};

// The rows of a refinement run, kept with the thread between runs (see
// `ClassLists`), so that ranking a drug-sized molecule allocates little.
//
// The rows of one integer per class, position or atom share one block, so
// that a run sizes them with one call instead of one per row; a copy (the
// symmetry search copies the rows once per trial) points its rows into its
// own block.
struct ClassListIntRows {
  static constexpr std::size_t kRows = 13;

  std::vector<std::int32_t> block;
  std::int32_t* start = nullptr;
  std::int32_t* size = nullptr;
  std::int32_t* head = nullptr;
  std::int32_t* tail = nullptr;
  // Classes in position order.
  std::int32_t* class_prev = nullptr;
  std::int32_t* class_next = nullptr;
  // Active-stack links: -2 not active, -3 touched, -1 end of stack.
  std::int32_t* active_next = nullptr;
  // The class that starts at a position, for every position that is a class
  // start (classes only split, so a start stays a start).
  std::int32_t* class_at = nullptr;
  std::int32_t* cls = nullptr;
  std::int32_t* atom_prev = nullptr;
  std::int32_t* atom_next = nullptr;
  // The merge sort's second row.
  std::int32_t* slice_scratch = nullptr;
  // Per class, its atoms whose keys read atoms beyond their neighbours
  // (see `oriented_key`); read only in a run without local keys.
  std::int32_t* oriented_atoms = nullptr;
  std::size_t row_length = 0;

  ClassListIntRows() = default;
  ClassListIntRows(const ClassListIntRows& other) : block(other.block) { point(other.row_length); }
  ClassListIntRows& operator=(const ClassListIntRows& other) {
    if (this != &other) {
      block = other.block;
      point(other.row_length);
    }
    return *this;
  }

  // Sizes every row to n entries, leaving their values unset.
  void size_rows(std::size_t n) {
    block.resize(kRows * n);
    point(n);
  }

  void point(std::size_t n) {
    row_length = n;
    std::int32_t* at = block.data();
    for (std::int32_t** row : {&start, &size, &head, &tail, &class_prev, &class_next, &active_next,
                               &class_at, &cls, &atom_prev, &atom_next, &slice_scratch,
                               &oriented_atoms}) {
      *row = at;
      at += n;
    }
  }
};

struct ClassListRows : ClassListIntRows {
  // The changed atoms of each class, in the order they were marked. Lists
  // past the first `changed_lists_in_use` are empty.
  std::vector<std::vector<std::int32_t>> changed_atoms;
  std::size_t changed_lists_in_use = 0;

  std::vector<std::int64_t> label;

  // Bonds between two classes (or inside one), keyed by the unordered pair.
  // `neighbor_classes[a]` lists each b with a nonzero count at least once
  // (stale and repeated entries are dropped when it is read).
  PairCounts bond_ends;
  std::vector<std::vector<std::int32_t>> neighbor_classes;
  std::vector<std::uint32_t> seen_stamp;

  std::vector<std::int32_t> touched_list;

  // The array engine's work record: its `count` holds run lengths and its
  // `changed` the changed bytes, both read by the merge sort.
  CanonWork work;
  std::vector<std::int32_t> slice;

  // The stereo groups in a dense numbering, per atom, and their places
  // (both empty without two groups).
  std::vector<std::int32_t> group_slot;
  StereoGroupPlaces group_places;
  // Per class: every atom of it not marked changed has the same basic key,
  // as a basic sort (or split) left it; a sort in another mode, or a change
  // of key no mark tells of, leaves it unknown (0). Kept only with the
  // groups, which alone read it (empty otherwise).
  std::vector<std::uint8_t> basic_uniform;
  // Per atom: whether a cis/trans holder of it reads the classes of the
  // atoms beyond the double bond (set only in a run without local keys).
  std::vector<std::uint8_t> oriented_key;

  // Packed keys of a basic class sort: each atom's comparison key as a row
  // of integers in `key_words`, built once per sort (see `pack_keys`).
  std::vector<std::uint64_t> key_words;
  std::vector<std::uint32_t> key_start;
  std::vector<std::uint32_t> key_length;
  // Each atom's place among all atoms by the parts of its key that no split
  // changes (see `rank_invariants`), and the rows that rank them.
  std::vector<std::uint64_t> invariant_rank;
  std::vector<std::array<std::uint64_t, 5>> invariants;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> packed_invariants;
  std::vector<std::int32_t> by_invariants;

  // Reused lists of one split.
  std::vector<std::int32_t> split_changed;
  std::vector<std::int32_t> below;
  std::vector<std::int32_t> above;
  std::vector<std::int32_t> below_runs;
  std::vector<std::int32_t> above_runs;

  void release_large_rows() {
    release_if_large(block, label, seen_stamp, touched_list, slice, group_slot, basic_uniform,
                     oriented_key, key_words, key_start, key_length, invariant_rank, invariants,
                     packed_invariants, by_invariants, split_changed, below, above, below_runs,
                     above_runs, work.count, work.changed);
    release_if_large(changed_atoms, neighbor_classes);
    bond_ends.release_if_large();
  }
};

// The state of one refinement run beside its rows, set afresh at its start.
struct ClassListRun {
  std::span<CanonAtom> atoms;
  const CanonCompareFlags* flags = nullptr;
  std::size_t n = 0;
  bool local_keys = false;
  bool packable = false;
  std::int32_t active_head = kEndOfStack;
  std::int32_t classes = 0;
  std::uint32_t stamp = 0;
  // Whether the bond counts between classes are kept (large molecules).
  bool counts_bonds = false;
  // Whether `packed_invariants` holds every atom's packed invariants in
  // sorted order, and whether the next class sort is the run's first.
  bool invariants_packed = false;
  // The most atoms that share their packed invariants.
  std::size_t largest_invariant_group = 0;
  bool first_sort_pending = false;
  // The words of every atom's packed key together.
  std::size_t key_word_count = 0;
  // Whether a class sort on packed keys must look for stereo group members
  // (see `pack_keys`): only with chirality and an atom of some group.
  bool packing_meets_groups = false;
  // Set through the chirality pass until its first split: the partition is
  // then still the stable one the basic pass left.
  bool chirality_unsplit = false;
};

// Classes by id (at most one per atom), atoms by index. A class's atoms form
// a doubly linked list in class order; `label` grows along every list, so
// sorting some of a class's atoms by label puts them in class order. The
// thread keeps one between runs, rows and all, so that a run moves no rows
// in or out.
struct ClassLists : ClassListRows, ClassListRun {
  void begin(std::span<CanonAtom> a, const CanonCompareFlags& f) {
    static_cast<ClassListRun&>(*this) = ClassListRun{};
    atoms = a;
    flags = &f;
    n = a.size();
    counts_bonds = n > kMostUncountedAtoms;
    if (counts_bonds) bond_ends.reset(n, static_cast<std::uint64_t>(n) * n);
  }

  // A run on at most kMostUncountedAtoms atoms keeps no bond counts and
  // leaves every other row within about 2n + kSpareLists entries (twice
  // that in room), far below the kept limit, save the packed keys, whose
  // length follows the bonds; the rows held before were within the limit,
  // as every earlier run either was small too or freed what was large.
  void release_large_rows() {
    if (!counts_bonds && key_words.capacity() <= kKeptRowEntries) return;
    ClassListRows::release_large_rows();
  }

  [[nodiscard]] std::uint64_t pair_key(std::int32_t a, std::int32_t b) const {
    if (b < a) std::swap(a, b);
    return static_cast<std::uint64_t>(a) * n + static_cast<std::uint64_t>(b);
  }

  void add_bonds(std::int32_t a, std::int32_t b, std::int32_t delta) {
    if (bond_ends.add(pair_key(a, b), delta) == delta && delta > 0) {
      neighbor_classes[a].push_back(b);
      if (b != a) neighbor_classes[b].push_back(a);
    }
  }

  void init() {
    touched_list.clear();
    group_slot.clear();
    group_places.clear();
    basic_uniform.clear();
    oriented_key.clear();
    // Only sized: a class's entries are written when the class is made (its
    // start, size, ends and links, as every new class is linked in at once),
    // `class_at` is read only at class starts, and `activate_all` fills the
    // active links before a pass reads them. Class 0 is set below.
    size_rows(n);
    // Emptied in place: the lists keep their room from run to run. Every
    // row is sized to this molecule, also those a larger one grew before on
    // this thread: the symmetry search copies the rows once per trial, and a
    // trial on a small ring system must not copy a large molecule's rows.
    // The lists alone may stay a little longer than the molecule (empty
    // past it, so that a copy allocates nothing for them): cut at every
    // smaller molecule, each list's room would be freed and made again for
    // the next larger one, molecule after molecule.
    if (changed_atoms.size() < n || changed_atoms.size() > 2 * n + kSpareLists) {
      changed_atoms.resize(n);
    }
    // A run marks atoms only in lists of its own classes, fewer than its
    // atoms: past the last run's atoms the lists are empty already.
    const std::size_t marked_lists =
        std::min(changed_atoms.size(), std::max(n, changed_lists_in_use));
    for (std::size_t c = 0; c < marked_lists; ++c) changed_atoms[c].clear();
    changed_lists_in_use = n;
    if (counts_bonds) {
      neighbor_classes.resize(n);
      for (std::size_t c = 0; c < n; ++c) neighbor_classes[c].clear();
      seen_stamp.assign(n, 0);
    } else {
      neighbor_classes.clear();
      seen_stamp.clear();
      bond_ends.clear();
    }
    slice.clear();
    // The packed keys, the invariant ranks and the packed invariants keep
    // their entries: `rank_invariants` sizes them, and writes the ranks and
    // invariants whole, and `pack_keys` writes every key a sort reads, so
    // emptying them would only make the sizing clear them again.
    invariants.clear();
    by_invariants.clear();
    split_changed.clear();
    below.clear();
    above.clear();
    below_runs.clear();
    above_runs.clear();
    std::fill_n(cls, n, 0);
    label.resize(n);
    work.count.assign(n, 0);
    work.changed.assign(n, 0);
    slice.reserve(n);
    key_start.resize(n);
    key_length.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<std::int32_t>(i);
      atom_prev[i] = x - 1;
      atom_next[i] = i + 1 < n ? x + 1 : kNone;
      label[i] = x;
      atoms[i].index = 0;
      atoms[i].index_cell = &start[0];
    }
    classes = 1;
    start[0] = 0;
    class_prev[0] = kNone;
    class_next[0] = kNone;
    size[0] = static_cast<std::int32_t>(n);
    oriented_atoms[0] = 0;
    head[0] = 0;
    tail[0] = static_cast<std::int32_t>(n) - 1;
    class_at[0] = 0;
    if (counts_bonds) {
      std::int32_t ends = 0;
      for (const CanonAtom& atom : atoms) ends += static_cast<std::int32_t>(atom.neighbor_ids.size());
      if (ends > 0) add_bonds(0, 0, ends / 2);
    }
  }

  void finish(std::vector<std::int32_t>& order) {
    // The classes hold every atom once, so the order has room for each.
    order.resize(n);
    std::size_t at = 0;
    for (std::int32_t c = n == 0 ? kNone : class_at[0]; c != kNone; c = class_next[c]) {
      for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) order[at++] = x;
    }
    for (std::size_t i = 0; i < n; ++i) {
      atoms[i].index = start[cls[i]];
      atoms[i].index_cell = nullptr;
    }
  }

  // Marks the neighbours of every atom of a run changed, in run order. Out
  // of line, as `touch_neighbors_of`: a split calls it once per range of its
  // atoms, and its own small body keeps the list appends inline.
  [[gnu::noinline]] void mark_neighbors_of(std::span<const std::int32_t> run) {
    for (const std::int32_t x : run) {
      for (const std::uint32_t y : atoms[x].neighbor_ids) {
        mark_changed(static_cast<std::int32_t>(y));
      }
    }
  }

  void mark_changed(std::int32_t x) {
    if (work.changed[x] != 0) return;
    work.changed[x] = 1;
    changed_atoms[cls[x]].push_back(x);
  }

  // Clears every mark of class c: each marked atom is listed under its own
  // class, as marking lists it and as a move to another class takes its mark
  // along or clears it first.
  void clear_changed(std::int32_t c) {
    for (const std::int32_t x : changed_atoms[c]) work.changed[x] = 0;
    changed_atoms[c].clear();
  }

  // Only a class that its activation pushes is kept: one of two or more
  // atoms that is neither active nor touched already. Classes only shrink
  // and none is pushed between a touch and the activation after it, so the
  // others would be passed over.
  void touch(std::int32_t c) {
    if (size[c] < 2 || active_next[c] != kNotActive) return;
    active_next[c] = kTouched;
    touched_list.push_back(c);
  }

  void push_active(std::int32_t c) {
    active_next[c] = active_head;
    active_head = c;
  }

  // Activates every touched class (see `touch`) in ascending partition
  // order.
  void activate_touched() {
    // Classes start at distinct positions, so any sort gives this order; the
    // lists are short, and insertion saves the general sort's set-up.
    constexpr std::size_t kShortList = 16;
    if (touched_list.size() <= kShortList) {
      for (std::size_t i = 1; i < touched_list.size(); ++i) {
        const std::int32_t moving = touched_list[i];
        std::size_t j = i;
        for (; j > 0 && start[touched_list[j - 1]] > start[moving]; --j) {
          touched_list[j] = touched_list[j - 1];
        }
        touched_list[j] = moving;
      }
    } else {
      std::sort(touched_list.begin(), touched_list.end(),
                [&](std::int32_t a, std::int32_t b) { return start[a] < start[b]; });
    }
    for (const std::int32_t c : touched_list) push_active(c);
    touched_list.clear();
  }

  // Pushes every class of two or more atoms, the class at the highest
  // position ending on top, and marks every atom changed.
  void activate_all() {
    std::fill_n(active_next, n, kNotActive);
    active_head = kEndOfStack;
    for (std::int32_t c = class_at[0]; c != kNone; c = class_next[c]) {
      if (size[c] >= 2) push_active(c);
      changed_atoms[c].clear();
      for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) {
        work.changed[x] = 1;
        changed_atoms[c].push_back(x);
      }
    }
  }

  // Classes only split and none is ever empty, so the partition is
  // discrete exactly when it holds one class per atom.
  [[nodiscard]] bool has_ties() const { return static_cast<std::size_t>(classes) < n; }

  // Moves atom x into class d, keeping the bond counts and the classes'
  // oriented atoms; list links are the caller's. Classes only shrink, so a
  // pair of classes that are both small enough never to be split locally is
  // never read again and not counted; without local keys a local split
  // reads no counts (one that would is sorted whole) and nothing is counted.
  void move_atom(std::int32_t x, std::int32_t d) {
    if (local_keys && counts_bonds) move_bond_counts(x, d);
    if (!oriented_key.empty() && oriented_key[x] != 0) {
      --oriented_atoms[cls[x]];
      ++oriented_atoms[d];
    }
    cls[x] = d;
    atoms[x].index_cell = &start[d];
    // The member classes of its group may have changed.
    if (!group_slot.empty() && atoms[x].stereo_group != 0) group_places.note_moved(group_slot[x]);
  }

  // The bond counts of atom x leaving its class for class d. Out of line:
  // only large molecules keep the counts, and a drug-sized one moves its
  // atoms with two stores each.
  [[gnu::noinline]] void move_bond_counts(std::int32_t x, std::int32_t d) {
    const std::int32_t c = cls[x];
    for (const std::uint32_t y : atoms[x].neighbor_ids) {
      const std::int32_t k = cls[y];
      const bool large_k = size[k] > kLocalSplitMinimum;
      if (large_k || size[c] > kLocalSplitMinimum) add_bonds(c, k, -1);
      if (large_k || size[d] > kLocalSplitMinimum) add_bonds(d, k, 1);
    }
  }

  void unlink(std::int32_t x) {
    const std::int32_t c = cls[x];
    const std::int32_t p = atom_prev[x];
    const std::int32_t q = atom_next[x];
    if (p != kNone) {
      atom_next[p] = q;
    } else {
      head[c] = q;
    }
    if (q != kNone) {
      atom_prev[q] = p;
    } else {
      tail[c] = p;
    }
    --size[c];
  }

  void insert_class_before(std::int32_t d, std::int32_t c) {
    const std::int32_t p = class_prev[c];
    class_prev[d] = p;
    class_next[d] = c;
    class_prev[c] = d;
    if (p != kNone) class_next[p] = d;
  }

  void insert_class_after(std::int32_t d, std::int32_t c) {
    const std::int32_t q = class_next[c];
    class_next[d] = q;
    class_prev[d] = c;
    class_next[c] = d;
    if (q != kNone) class_prev[q] = d;
  }

  // A new class holding `run` (atoms already unlinked from their class), in
  // that order, starting at `at`.
  std::int32_t new_class(std::span<const std::int32_t> run, std::int32_t at) {
    const std::int32_t d = classes++;
    start[d] = at;
    oriented_atoms[d] = 0;
    if (!basic_uniform.empty()) basic_uniform[d] = 0;
    size[d] = static_cast<std::int32_t>(run.size());
    class_at[at] = d;
    std::int32_t previous = kNone;
    for (std::size_t k = 0; k < run.size(); ++k) {
      const std::int32_t x = run[k];
      move_atom(x, d);
      atom_prev[x] = previous;
      atom_next[x] = kNone;
      if (previous != kNone) atom_next[previous] = x;
      label[x] = static_cast<std::int64_t>(k);
      previous = x;
    }
    head[d] = run.empty() ? kNone : run.front();
    tail[d] = previous;
    return d;
  }

  // Touches the classes holding a neighbour of an atom of class c: from the
  // bond counts where they are kept, else from the class's atoms. Either way
  // the same classes are touched, and their activation order does not depend
  // on the order they were touched in.
  void touch_neighbor_classes(std::int32_t c) {
    if (!counts_bonds) {
      for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) {
        for (const std::uint32_t y : atoms[x].neighbor_ids) touch(cls[y]);
      }
      return;
    }
    std::vector<std::int32_t>& list = neighbor_classes[c];
    ++stamp;
    std::size_t kept = 0;
    for (const std::int32_t b : list) {
      if (seen_stamp[b] == stamp || bond_ends.get(pair_key(c, b)) == 0) continue;
      seen_stamp[b] = stamp;
      list[kept++] = b;
      touch(b);
    }
    list.resize(kept);
  }

  void touch_neighbors_of(std::span<const std::int32_t> run) {
    for (const std::int32_t x : run) {
      for (const std::uint32_t y : atoms[x].neighbor_ids) touch(cls[y]);
    }
  }

  // `mark_neighbors_of` and `touch_neighbors_of` of one run in one walk over
  // its neighbours: the marks keep their order, and the order of the
  // touches is never read.
  [[gnu::noinline]] void mark_and_touch_neighbors_of(std::span<const std::int32_t> run) {
    for (const std::int32_t x : run) {
      for (const std::uint32_t y : atoms[x].neighbor_ids) {
        mark_changed(static_cast<std::int32_t>(y));
        touch(cls[y]);
      }
    }
  }

  std::expected<int, CanonRankError> compare(std::int32_t x, std::int32_t y) {
    return compare_canon_atoms(atoms, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y),
                               CanonCompareMode::Basic, *flags);
  }

  // Sorts a group stably (ascending). A stable sort leaves equal atoms in
  // the order given, as inserting them one by one would, in O(k log k)
  // comparisons instead of O(k^2).
  std::expected<void, CanonRankError> sort_stably(std::vector<std::int32_t>& group) {
    std::optional<CanonRankError> failed;
    std::stable_sort(group.begin(), group.end(), [&](std::int32_t a, std::int32_t b) {
      if (failed) return false;
      auto compared = compare(a, b);
      if (!compared) {
        failed = std::move(compared.error());
        return false;
      }
      return *compared < 0;
    });
    if (failed) return std::unexpected(std::move(*failed));
    return {};
  }

  // The lengths of the runs of equal atoms of a sorted group.
  std::expected<void, CanonRankError> run_lengths(const std::vector<std::int32_t>& sorted,
                                                  std::vector<std::int32_t>& lengths) {
    std::int32_t run = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (k > 0) {
        auto compared = compare(sorted[k - 1], sorted[k]);
        if (!compared) return std::unexpected(std::move(compared.error()));
        if (*compared != 0) {
          lengths.push_back(run);
          run = 0;
        }
      }
      ++run;
    }
    if (run > 0) lengths.push_back(run);
    return {};
  }

  // Local-key sort of a large class with few changed atoms: the changed
  // atoms below the unchanged ones become classes before it, those above
  // classes after it; the rest stays in the class, in its order. These are
  // the parts a sort of the whole class makes, as the unchanged atoms share
  // their key. With `sorted_if_below`, a changed atom below the unchanged
  // ones sends the class to `split_by_sorting` instead, whose marks then
  // differ (see `refine_classes`).
  std::expected<void, CanonRankError> split_locally(std::int32_t c, bool sorted_if_below) {
    std::vector<std::int32_t>& changed = split_changed;
    changed.swap(changed_atoms[c]);
    changed_atoms[c].clear();
    std::sort(changed.begin(), changed.end(),
              [&](std::int32_t a, std::int32_t b) { return label[a] < label[b]; });
    std::int32_t unchanged = head[c];
    while (work.changed[unchanged] != 0) unchanged = atom_next[unchanged];
    below.clear();
    above.clear();
    for (const std::int32_t x : changed) {
      auto compared = compare(x, unchanged);
      if (!compared) return std::unexpected(std::move(compared.error()));
      if (*compared < 0) {
        below.push_back(x);
      } else if (*compared > 0) {
        above.push_back(x);
      }
    }
    if (sorted_if_below && (!below.empty() || ClassesSortedWhole::active())) {
      changed_atoms[c].swap(changed);
      return split_by_sorting(c, CanonCompareMode::Basic);
    }
    if (auto ok = sort_stably(below); !ok) return ok;
    if (auto ok = sort_stably(above); !ok) return ok;
    below_runs.clear();
    above_runs.clear();
    if (auto ok = run_lengths(below, below_runs); !ok) return ok;
    if (auto ok = run_lengths(above, above_runs); !ok) return ok;
    for (const std::int32_t x : changed) work.changed[x] = 0;
    if (below.empty() && above.empty()) return {};

    const std::int32_t offset = start[c];
    for (const std::int32_t x : below) unlink(x);
    for (const std::int32_t x : above) unlink(x);
    std::int32_t at = offset;
    std::size_t k = 0;
    for (const std::int32_t run : below_runs) {
      const auto part =
          std::span<const std::int32_t>(below).subspan(k, static_cast<std::size_t>(run));
      const std::int32_t d = new_class(part, at);
      insert_class_before(d, c);
      at += run;
      k += static_cast<std::size_t>(run);
    }
    start[c] = at;
    class_at[at] = c;
    at += size[c];
    std::int32_t last = c;
    k = 0;
    for (const std::int32_t run : above_runs) {
      const auto part =
          std::span<const std::int32_t>(above).subspan(k, static_cast<std::size_t>(run));
      const std::int32_t d = new_class(part, at);
      insert_class_after(d, last);
      last = d;
      at += run;
      k += static_cast<std::size_t>(run);
    }
    // The neighbours of every part but the largest (the remaining class,
    // which holds over three quarters of the atoms) see a new key.
    mark_neighbors_of(below);
    mark_neighbors_of(above);
    // Every part after the first touches its neighbours' classes.
    if (!below.empty()) {
      touch_neighbors_of(std::span<const std::int32_t>(below).subspan(
          static_cast<std::size_t>(below_runs.front())));
      touch_neighbor_classes(c);
      touch_neighbors_of(above);
    } else {
      touch_neighbors_of(above);
    }
    activate_touched();
    return {};
  }

  // Whether basic comparisons can run on packed keys at all: every key is
  // then a plain integer or a list of bond holders without symbols or
  // cis/trans orientation, so an atom's key can be written down once per
  // class sort instead of being gathered again for every pair compared.
  //
  // The same walk over the holders sets `local_keys`: whether every
  // comparison key of an atom rests on its own record and its neighbours'
  // classes alone. Cis/trans bond holders read the classes of the atoms
  // beyond the double bond. Atoms of two different stereo groups compare
  // their groups' places, which the refinement keeps as part of each atom's
  // own record (see `reorder_stereo_groups`), so stereo groups keep local
  // keys. It also writes each packed key's length, which stays fixed
  // through the run, and counts the room of every key at once, so that a
  // class sort writes its keys without sizing the row again.
  [[nodiscard]] bool note_local_and_packable_keys() {
    bool oriented = false;
    bool symbols = false;
    bool grouped = false;
    std::size_t words = 0;
    for (std::size_t x = 0; x < n; ++x) {
      const CanonAtom& atom = atoms[x];
      key_length[x] = static_cast<std::uint32_t>(kKeyHeaderWords + atom.bonds.size());
      words += key_length[x];
      grouped |= atom.stereo_group != 0;
      symbols |= !atom.in_play || atom.symbol != nullptr;
      bool atom_oriented = false;
      for (const BondHolder& holder : atom.bonds) {
        atom_oriented |= holder.stereo == model::BondStereo::Cis ||
                         holder.stereo == model::BondStereo::Trans;
        symbols |= holder.symbol != nullptr;
      }
      if (atom_oriented && !oriented) oriented_key.assign(n, 0);
      oriented |= atom_oriented;
      if (atom_oriented) {
        oriented_key[x] = 1;
        ++oriented_atoms[0];
      }
    }
    local_keys = !oriented;
    key_word_count = words;
    packing_meets_groups = flags->use_chirality && grouped;
    return flags->override_keys == nullptr && flags->bond_symbols == nullptr &&
           !flags->use_non_stereo_ranks && local_keys && n < kMostPackedAtoms && !symbols;
  }

  // Ranks the atoms by the parts of the basic key that stay fixed through a
  // run (atom map, degree, element and isotope, hydrogens, charge and
  // whether a tag is set), in the order the comparison reads them, so that
  // a packed key carries them as one integer instead of five.
  void rank_invariants() {
    key_words.resize(key_word_count);
    invariant_rank.resize(n);
    // A rank is the position of the first atom of equal invariants in
    // sorted order, which no choice of sort changes. Parts that fit their
    // bytes (every drug-sized molecule's) sort as one word each, held with
    // the atom so that the sort reads no other row.
    invariants_packed = pack_invariants();
    if (invariants_packed) {
      std::sort(packed_invariants.begin(), packed_invariants.end());
      std::uint64_t rank = 0;
      largest_invariant_group = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && packed_invariants[k - 1].first != packed_invariants[k].first) rank = k;
        invariant_rank[packed_invariants[k].second] = rank;
        largest_invariant_group = std::max<std::size_t>(largest_invariant_group, k - rank + 1);
      }
      return;
    }
    invariants.resize(n);
    by_invariants.resize(n);
    for (std::size_t x = 0; x < n; ++x) {
      invariants[x] = invariant_row(x);
      by_invariants[x] = static_cast<std::int32_t>(x);
    }
    std::sort(by_invariants.begin(), by_invariants.end(),
              [&](std::int32_t a, std::int32_t b) { return invariants[a] < invariants[b]; });
    std::uint64_t rank = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0 && invariants[by_invariants[k - 1]] != invariants[by_invariants[k]]) rank = k;
      invariant_rank[by_invariants[k]] = rank;
    }
  }

  // The invariant parts of atom x's basic key, in the order compared.
  [[nodiscard]] std::array<std::uint64_t, 5> invariant_row(std::size_t x) const {
    const CanonAtom& a = atoms[x];
    std::uint64_t map = 0;
    if (flags->use_atom_maps) {
      map = a.atom_map;
    } else if (flags->use_dummy_atom_maps && a.atomic_number == 0) {
      map = a.atom_map;
    }
    // The charge widened with its sign and read unsigned, as compared.
    const auto charge = static_cast<std::uint32_t>(static_cast<std::int32_t>(a.formal_charge));
    const bool tagged = a.chiral_tag != model::ChiralTag::Unspecified;
    return {map, a.degree, std::uint64_t{a.atomic_number} << 16 | (flags->use_isotopes ? a.isotope : 0U),
            a.total_hs, std::uint64_t{charge} << 8 | (flags->use_chiral_presence && tagged ? 1U : 0U)};
  }

  // The invariant rows as single words, their order kept, each with its
  // atom: atom map, degree and hydrogens in a byte each, element and isotope
  // in 24 bits, and the charge and tag bit in 9 (the charge byte read
  // unsigned orders the charges as the widened value does: 0, +1, ..., then
  // -128 ... -1). False when a part does not fit.
  bool pack_invariants() {
    packed_invariants.resize(n);
    for (std::size_t x = 0; x < n; ++x) {
      const std::array<std::uint64_t, 5> row = invariant_row(x);
      const std::uint64_t charge_bits = row[4];
      if (row[0] > 0xFF || row[1] > 0xFF || row[2] > 0xFFFFFF || row[3] > 0xFF) return false;
      const std::uint64_t charge = charge_bits >> 8;
      const std::uint64_t charge_byte = charge & 0xFF;
      // The widened charge of an 8-bit value: 0..127, or 2^32-128 .. 2^32-1.
      if (charge != (charge_byte < 0x80 ? charge_byte : 0xFFFFFF00U | charge_byte)) return false;
      packed_invariants[x] = {row[0] << 56 | row[1] << 48 | row[2] << 24 | row[3] << 16 |
                                  charge_byte << 8 | (charge_bits & 0xFF),
                              static_cast<std::uint32_t>(x)};
    }
    return true;
  }

  // Writes the key of every atom of a class slice, in the order the basic
  // comparison reads its parts. The partition index, equal across a class,
  // is left out. The holders are read in the order the comparison would
  // first restore (descending by the same fields), without touching the
  // atoms' own holder lists: every comparison that reads those refreshes
  // them first, and holders that tie on every field compare alike in any
  // order. Declines (false) for a class with stereo group members, whose
  // chirality key compares groups in a way no per-atom row states.
  bool pack_keys(std::span<const std::int32_t> slice) {
    if (!packable) return false;
    if (packing_meets_groups) {
      for (const std::int32_t x : slice) {
        if (atoms[x].stereo_group != 0) return false;
      }
    }
    // The rows and switches read for every atom, held where the calls for
    // parity and ring codes cannot make them be read again.
    std::uint64_t* const words = key_words.data();
    std::uint32_t* const starts = key_start.data();
    const std::uint64_t* const ranks = invariant_rank.data();
    const CanonAtom* const records = atoms.data();
    const bool use_chirality = flags->use_chirality;
    const bool use_ring_stereo = flags->use_ring_stereo;
    std::uint64_t* out = words;
    for (const std::int32_t x : slice) {
      const CanonAtom& a = records[x];
      starts[x] = static_cast<std::uint32_t>(out - words);
      const bool tagged = a.chiral_tag != model::ChiralTag::Unspecified;
      // The parity part is 0, or 4 to 6 for a tagged atom: three bits.
      const std::uint64_t parity =
          use_chirality && tagged ? 4 + static_cast<std::uint64_t>(parity_code(x)) : 0;
      // Signed order as unsigned words: the sign bit flipped.
      // Without a ring-stereo neighbour the code is 0.
      const std::uint64_t ring_code =
          use_ring_stereo
              ? static_cast<std::uint32_t>(a.has_ring_nbr ? ring_neighbor_code(atoms, x) : 0) ^
                    0x80000000U
              : 0;
      *out++ = (ranks[x] << 3 | parity) << 32 | ring_code;
      std::uint64_t* holders = out;
      for (const BondHolder& holder : a.bonds) {
        // Through a run every atom reads its index from its class's cell.
        const auto neighbor_class =
            static_cast<std::uint32_t>(*records[holder.neighbor].index_cell);
        std::uint64_t word =
            model::code(holder.bond_type) << 40 | model::code(holder.stereo) << 32 | neighbor_class;
        // Insertion into descending order.
        std::uint64_t* at = out++;
        while (at > holders && at[-1] < word) {
          *at = at[-1];
          --at;
        }
        *at = word;
      }
    }
    return true;
  }

  // chirality_parity_code without its lists for an atom inside the ranked
  // set with few neighbours: with distinct neighbour ranks, the parity of
  // the swaps that sort them is the parity of their inversions.
  int parity_code(std::int32_t x) const {
    const CanonAtom& a = atoms[x];
    constexpr std::size_t kFew = 8;
    if (a.cut_neighbor_position != -1 || a.neighbor_ids.size() > kFew) {
      return chirality_parity_code(atoms, static_cast<std::uint64_t>(x));
    }
    if (a.chiral_tag != model::ChiralTag::TetrahedralCw &&
        a.chiral_tag != model::ChiralTag::TetrahedralCcw) {
      return 0;
    }
    std::array<std::int32_t, kFew> ranks{};
    const std::size_t count = a.neighbor_ids.size();
    std::size_t inversions = 0;
    for (std::size_t k = 0; k < count; ++k) {
      ranks[k] = partition_index(atoms[a.neighbor_ids[k]]);
      for (std::size_t j = 0; j < k; ++j) {
        if (ranks[j] == ranks[k]) return 0;
        if (ranks[j] > ranks[k]) ++inversions;
      }
    }
    const bool odd = inversions % 2 == 1;
    if (a.chiral_tag == model::ChiralTag::TetrahedralCw) return odd ? 1 : 2;
    return odd ? 2 : 1;
  }

  // The basic comparison on packed keys: element by element, a proper
  // prefix first; two atoms that did not change since their class was last
  // sorted are equal, as the comparison of the merge sort has them.
  [[nodiscard, gnu::always_inline]] int compare_packed(std::int32_t x, std::int32_t y) const {
    if (work.changed[x] == 0 && work.changed[y] == 0) return 0;
    const std::uint64_t* a = key_words.data() + key_start[x];
    const std::uint64_t* b = key_words.data() + key_start[y];
    const std::uint32_t la = key_length[x];
    const std::uint32_t lb = key_length[y];
    const std::uint32_t common = std::min(la, lb);
    for (std::uint32_t k = 0; k < common; ++k) {
      if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
    }
    return la < lb ? -1 : (lb < la ? 1 : 0);
  }

  // The first sort of a run, of the one class that holds every atom in atom
  // order, all of them changed and their keys packed, starts from the order
  // `rank_invariants` left: its key leads with the invariant rank, so only
  // atoms of equal invariants are left to order, by the rest of their keys.
  // Each such group is sorted by insertion, which keeps equal atoms in atom
  // order as the merge sort does, and the runs are counted as the merge
  // sort counts them (a run's length at its first atom, 0 at the others)
  // from the ties the insertions met, as `sort_small_class` counts them:
  // the same order and runs for fewer comparisons. Declines (false) when
  // the invariants were not packed or a group is too large for insertion.
  bool sort_first_class(std::span<std::int32_t> base) {
    constexpr std::size_t kMostInserted = 32;
    if (!invariants_packed || largest_invariant_group > kMostInserted) return false;
    // Whether the atom at each place of the group ties with the one before
    // it; every place is written by the insertion that fills it.
    std::array<bool, kMostInserted> ties_previous{};
    for (std::size_t k = 0; k < n;) {
      std::size_t end = k + 1;
      while (end < n && packed_invariants[end].first == packed_invariants[k].first) ++end;
      // Atom order within the group: the pairs sort by atom after the word.
      for (std::size_t i = k; i < end; ++i) {
        const auto moving = static_cast<std::int32_t>(packed_invariants[i].second);
        std::size_t j = i;
        int compared = 0;
        while (j > k && (compared = compare_packed(base[j - 1], moving)) > 0) {
          base[j] = base[j - 1];
          ties_previous[j - k] = ties_previous[j - k - 1];
          --j;
        }
        if (j < i) ties_previous[j - k + 1] = false;
        base[j] = moving;
        ties_previous[j - k] = j > k && compared == 0;
      }
      std::size_t run_start = k;
      for (std::size_t i = k + 1; i < end; ++i) {
        if (ties_previous[i - k]) {
          work.count[base[i]] = 0;
          continue;
        }
        work.count[base[run_start]] = static_cast<std::int32_t>(i - run_start);
        run_start = i;
      }
      work.count[base[run_start]] = static_cast<std::int32_t>(end - run_start);
      k = end;
    }
    return true;
  }

  // A class of at most this many atoms is sorted on its packed keys by
  // insertion (see `sort_small_class`).
  static constexpr std::size_t kMostInsertedClass = 16;

  // The merge sort's order and runs for a small class on packed keys: the
  // packed comparison orders the atoms consistently, so a stable insertion
  // sort gives the merge sort's order, and the comparisons that place each
  // atom tell whether it ties with the atom before it, so the runs need no
  // further comparison (an atom placed before others is below the first of
  // them).
  void sort_small_class(std::span<std::int32_t> base) {
    std::array<bool, kMostInsertedClass> ties_previous{};
    const std::size_t len = base.size();
    for (std::size_t i = 1; i < len; ++i) {
      const std::int32_t moving = base[i];
      std::size_t j = i;
      int compared = 0;
      while (j > 0 && (compared = compare_packed(base[j - 1], moving)) > 0) {
        base[j] = base[j - 1];
        ties_previous[j] = ties_previous[j - 1];
        --j;
      }
      if (j < i) ties_previous[j + 1] = false;
      base[j] = moving;
      ties_previous[j] = j > 0 && compared == 0;
    }
    std::size_t run_start = 0;
    for (std::size_t i = 1; i < len; ++i) {
      if (ties_previous[i]) {
        work.count[base[i]] = 0;
        continue;
      }
      work.count[base[run_start]] = static_cast<std::int32_t>(i - run_start);
      run_start = i;
    }
    work.count[base[run_start]] = static_cast<std::int32_t>(len - run_start);
  }

  // The sort of a basic class of two atoms on packed keys, past the run's
  // first sort (about half of a drug's class sorts): one comparison gives
  // the merge sort's order and runs. Tied, the class stays whole; else the
  // lower atom keeps the class, as the first of two equal runs does, and the
  // higher one becomes the class after it, its neighbours marked changed and
  // their classes touched.
  void split_pair(std::int32_t c, std::int32_t x, std::int32_t y) {
    const int compared = compare_packed(x, y);
    clear_changed(c);
    if (compared == 0) return;
    const std::int32_t lower = compared < 0 ? x : y;
    const std::int32_t higher = compared < 0 ? y : x;
    size[c] = 1;
    atom_prev[lower] = kNone;
    atom_next[lower] = kNone;
    label[lower] = 0;
    head[c] = lower;
    tail[c] = lower;
    const std::int32_t d = new_class(std::span<const std::int32_t>(&higher, 1), start[c] + 1);
    insert_class_after(d, c);
    mark_and_touch_neighbors_of(std::span<const std::int32_t>(&higher, 1));
    activate_touched();
  }

  // The merge sort of the whole class, then its runs as classes; the
  // largest run keeps the class.
  std::expected<void, CanonRankError> split_by_sorting(std::int32_t c, CanonCompareMode mode) {
    const std::size_t len = static_cast<std::size_t>(size[c]);
    if (len == 2 && mode == CanonCompareMode::Basic && !first_sort_pending) {
      const std::array<std::int32_t, 2> pair{head[c], tail[c]};
      if (pack_keys(pair)) {
        split_pair(c, pair[0], pair[1]);
        return {};
      }
    }
    slice.clear();
    for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) slice.push_back(x);
    const std::span<std::int32_t> base(slice.data(), len);
    const std::span<std::int32_t> scratch(slice_scratch, len);
    const bool first_sort = first_sort_pending;
    first_sort_pending = false;
    auto in_scratch = [&]() -> std::expected<bool, CanonRankError> {
      if (mode == CanonCompareMode::Basic && pack_keys(base)) {
        if (first_sort && len == n && sort_first_class(base)) return false;
        if (len <= kMostInsertedClass) {
          sort_small_class(base);
          return false;
        }
        return hanoi_sort_by(base, scratch, work,
                             [&](std::int32_t x, std::int32_t y) { return compare_packed(x, y); });
      }
      const StereoGroupRankSetScope group_sets(atoms);
      return hanoi_sort(base, scratch, work, atoms, mode, *flags);
    }();
    if (!in_scratch) return std::unexpected(std::move(in_scratch.error()));
    if (*in_scratch) std::copy_n(scratch.data(), len, base.data());
    clear_changed(c);
    const auto first_run = static_cast<std::size_t>(work.count[slice[0]]);
    if (first_run == len) return {};
    const bool local = local_keys && mode == CanonCompareMode::Basic;

    const auto [largest, largest_size] = largest_sorted_run(base, work);
    const std::int32_t offset = start[c];
    // Rebuild: runs before the largest become classes before c, runs after
    // it classes after c, the largest stays c with its atoms relinked.
    std::int32_t last_before = kNone;
    std::int32_t last = c;
    for (std::size_t i = 0; i < len;) {
      const auto run = static_cast<std::size_t>(work.count[slice[i]]);
      const std::span<const std::int32_t> atoms_of_run(slice.data() + i, run);
      const auto at = static_cast<std::int32_t>(offset + static_cast<std::int32_t>(i));
      if (i == largest) {
        start[c] = at;
        size[c] = static_cast<std::int32_t>(run);
        class_at[at] = c;
        std::int32_t previous = kNone;
        for (std::size_t k = 0; k < run; ++k) {
          const std::int32_t x = atoms_of_run[k];
          atom_prev[x] = previous;
          atom_next[x] = kNone;
          if (previous != kNone) atom_next[previous] = x;
          label[x] = static_cast<std::int64_t>(k);
          previous = x;
        }
        head[c] = atoms_of_run.front();
        tail[c] = previous;
      } else {
        const std::int32_t d = new_class(atoms_of_run, at);
        if (i < largest) {
          if (last_before == kNone) {
            insert_class_before(d, c);
          } else {
            insert_class_after(d, last_before);
          }
          last_before = d;
        } else {
          insert_class_after(d, last);
          last = d;
        }
      }
      i += run;
    }
    // Every part after the first touches its neighbours' classes; with
    // local keys every part but the largest marks its neighbours changed,
    // else every part after the first.
    const std::span<const std::int32_t> sorted(slice.data(), len);
    if (local && largest > 0) {
      mark_neighbors_of(sorted.first(first_run));
      mark_and_touch_neighbors_of(sorted.subspan(first_run, largest - first_run));
      touch_neighbors_of(sorted.subspan(largest, largest_size));
      mark_and_touch_neighbors_of(sorted.subspan(largest + largest_size));
    } else {
      mark_and_touch_neighbors_of(sorted.subspan(first_run));
    }
    activate_touched();
    return {};
  }

  // Refines until stable, the order of the stereo groups included: after
  // each run the groups are ordered again by their members' classes, and the
  // members of every group whose place changed are compared again.
  std::expected<void, CanonRankError> refine(CanonCompareMode mode) {
    while (true) {
      if (auto ok = refine_classes(mode); !ok) return ok;
      if (!reorder_stereo_groups(mode)) return {};
    }
  }

  // Orders the members' groups by their sorted, unique member classes
  // (lexicographic, a proper prefix first; equal sets share a place), as the
  // comparison of two atoms of different groups would find them, and gives
  // each member its group's place (see stereo_group_places.hpp). Whether a
  // member's place changed in its dense number (0, 1, 2, ... over the
  // distinct sets); such members are marked changed and their classes
  // activated. Made afresh (the first time, after a trial run left its own
  // places in the atoms, and in the passes that compare no places), every
  // member is looked at. Kept from the last time in a basic pass, only the
  // groups whose set changed and the live sets whose number shifted are:
  // a class of a shifted set whose unmarked atoms share their basic key
  // (see `basic_uniform`) is activated without marks, since a sort of its
  // atoms would find them all equal, as it would in any mode with the marks;
  // in another class the renumbered members are marked.
  bool reorder_stereo_groups(CanonCompareMode mode) {
    if (group_places.empty()) return false;
    if (mode != CanonCompareMode::Basic || StereoGroupsOrderedAfresh::active()) group_places.forget_ordering();
    if (!group_places.ordered()) return place_every_group();
    const StereoGroupPlaces::Renumbering renumbering =
        group_places.order_moved_groups([&](std::int32_t c) { return size[c] >= 2; });
    const auto point_members = [&](std::int32_t g) {
      const std::int64_t* cell = group_places.label_cell(static_cast<std::size_t>(g));
      for (const std::int32_t x : group_places.members(static_cast<std::size_t>(g))) {
        atoms[x].stereo_group_order_cell = cell;
      }
    };
    // A group whose order to others changed under the same number leaves
    // its classes unknown.
    for (const std::int32_t g : renumbering.reordered) {
      point_members(g);
      for (const std::int32_t x : group_places.members(static_cast<std::size_t>(g))) basic_uniform[cls[x]] = 0;
    }
    std::vector<std::int32_t> marked;
    bool activated = false;
    for (const StereoGroupPlaces::SetRef& set : renumbering.shifted) {
      for (const std::int32_t c : set->first) {
        if (size[c] < 2) continue;
        if (basic_uniform[c] != 0) {
          touch(c);
          activated = true;
          continue;
        }
        for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) {
          if (atoms[x].stereo_group == 0) continue;
          const auto g = static_cast<std::size_t>(group_slot[x]);
          if (group_places.has_set(g, set) && !group_places.changed_set(g)) marked.push_back(x);
        }
      }
    }
    // A class of one atom is never sorted again: its marks would not be read.
    for (const std::int32_t g : renumbering.renumbered) {
      point_members(g);
      for (const std::int32_t x : group_places.members(static_cast<std::size_t>(g))) {
        if (size[cls[x]] >= 2) marked.push_back(x);
      }
    }
    std::ranges::sort(marked);
    for (const std::int32_t x : marked) {
      mark_changed(x);
      touch(cls[x]);
    }
    activated |= !marked.empty();
    if (activated) activate_touched();
    return activated;
  }

  bool place_every_group() {
    // The places the atoms hold, numbered densely as the ordering that gave
    // them numbered them.
    std::vector<std::int64_t> held;
    for (std::size_t x = 0; x < n; ++x) {
      if (atoms[x].stereo_group != 0) held.push_back(stereo_group_place(atoms[x]));
    }
    std::vector<std::int64_t> numbers = held;
    std::ranges::sort(numbers);
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const std::vector<std::int32_t> places = group_places.order_every_group(&cls, &start);
    bool changed = false;
    std::size_t k = 0;
    for (std::size_t x = 0; x < n; ++x) {
      CanonAtom& atom = atoms[x];
      if (atom.stereo_group == 0) continue;
      const auto was = std::ranges::lower_bound(numbers, held[k++]) - numbers.begin();
      const std::int32_t g = group_slot[x];
      atom.stereo_group_order_cell = group_places.label_cell(static_cast<std::size_t>(g));
      if (was == places[static_cast<std::size_t>(g)]) continue;
      changed = true;
      const auto xi = static_cast<std::int32_t>(x);
      mark_changed(xi);
      touch(cls[xi]);
    }
    if (changed) activate_touched();
    return changed;
  }

  // With atoms of two or more stereo groups, the comparison reads each
  // group's place from `reorder_stereo_groups` instead of gathering the
  // groups' rank sets, so that its keys stay local to an atom and its
  // neighbours.
  void number_stereo_groups() {
    std::vector<std::uint64_t> numbers;
    for (const CanonAtom& atom : atoms) {
      if (atom.stereo_group != 0) numbers.push_back(atom.stereo_group);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.size() < 2) return;
    group_slot.assign(n, 0);
    basic_uniform.assign(n, 0);
    std::vector<std::vector<std::int32_t>> members(numbers.size());
    for (std::size_t x = 0; x < n; ++x) {
      CanonAtom& atom = atoms[x];
      if (atom.stereo_group == 0) continue;
      const auto g = static_cast<std::size_t>(
          std::lower_bound(numbers.begin(), numbers.end(), atom.stereo_group) - numbers.begin());
      group_slot[x] = static_cast<std::int32_t>(g);
      members[g].push_back(static_cast<std::int32_t>(x));
      atom.stereo_group_order = 0;
      atom.stereo_group_order_cell = nullptr;
    }
    group_places.reset(std::move(members));
  }

  // A trial run's places stay in the atoms after it, as plain numbers: its
  // own cells go with it.
  void keep_places_in_atoms() {
    if (group_places.empty()) return;
    for (CanonAtom& atom : atoms) {
      atom.stereo_group_order = stereo_group_place(atom);
      atom.stereo_group_order_cell = nullptr;
    }
  }

  void forget_stereo_group_order() {
    if (group_places.empty()) return;
    for (CanonAtom& atom : atoms) {
      atom.stereo_group_order = -1;
      atom.stereo_group_order_cell = nullptr;
    }
    group_places.clear();
  }

  std::expected<void, CanonRankError> refine_classes(CanonCompareMode mode) {
    while (active_head != kEndOfStack) {
      const std::int32_t c = active_head;
      active_head = active_next[c];
      active_next[c] = kNotActive;
      const auto len = static_cast<std::size_t>(size[c]);
      const std::size_t changed = changed_atoms[c].size();
      const bool local = local_keys && mode == CanonCompareMode::Basic;
      // A class without a changed atom cannot split: the sort finds every
      // pair of unchanged atoms equal, so it would keep the class whole and
      // in its order.
      if (changed == 0) continue;
      if (mode == CanonCompareMode::Chirality && chirality_unsplit && !may_split_by_chirality(c)) {
        // What the sort would leave: the class whole, its marks cleared.
        clear_changed(c);
        if (!basic_uniform.empty()) basic_uniform[c] = 0;
        for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) work.changed[x] = 0;
        continue;
      }
      const std::int32_t classes_before = classes;
      const bool few_changed =
          len > static_cast<std::size_t>(kLocalSplitMinimum) && changed * 4 <= len;
      const bool sorted_whole = !(local && few_changed);
      // Without local keys every class is sorted whole. Yet the unchanged
      // atoms of a class whose own atoms all have local keys share their
      // key (a sort marks the neighbours of every part after the first, the
      // only parts whose positions moved), so a local split makes the parts
      // the sort makes. With no changed atom below the unchanged ones, the
      // remaining class is the first part, and the local split's marks are
      // the sort's: the neighbours of every part after it.
      const bool as_sorted = few_changed && !local_keys && mode == CanonCompareMode::Basic &&
                             oriented_atoms[c] == 0;
      if (!sorted_whole || as_sorted) {
        if (auto ok = split_locally(c, as_sorted); !ok) return ok;
      } else {
        if (auto ok = split_by_sorting(c, mode); !ok) return ok;
      }
      note_split(c, classes_before, sorted_whole, mode);
      if (classes != classes_before) chirality_unsplit = false;
    }
    return {};
  }

  // What a split of class c left known of its parts (`basic_uniform`): the
  // parts a basic sort made, the new ones and a class sorted whole, share
  // their basic keys; a class split locally keeps its unchanged atoms, and
  // what was known of them; a sort in another mode compares other keys.
  void note_split(std::int32_t c, std::int32_t first_new, bool sorted_whole, CanonCompareMode mode) {
    if (basic_uniform.empty()) return;
    const std::uint8_t known = mode == CanonCompareMode::Basic ? 1 : 0;
    if (sorted_whole) basic_uniform[c] = known;
    for (std::int32_t d = first_new; d < classes; ++d) basic_uniform[d] = known;
  }

  // Whether the chirality comparison can tell two atoms of class c apart
  // while the partition is the stable one of the basic pass. Atoms the basic
  // comparison finds equal have equal holder lists (bond type, stereo and
  // neighbour class), so only the orientation codes of chiral ring
  // neighbours are left to differ, and an atom has nonzero codes only in a
  // ring next to an atom with a chiral tag. Holders with bond symbols are
  // compared differently by the two modes: such classes are sorted.
  [[nodiscard]] bool may_split_by_chirality(std::int32_t c) const {
    if (flags->bond_symbols != nullptr) return true;
    for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) {
      const CanonAtom& atom = atoms[x];
      if (!atom.in_play || !atom.in_ring) continue;
      for (const BondHolder& holder : atom.bonds) {
        if (holder.symbol != nullptr ||
            atoms[holder.neighbor].chiral_tag != model::ChiralTag::Unspecified) {
          return true;
        }
      }
    }
    return false;
  }

  // Splits the last atom off each tied class in position order, refining
  // after each break, as the array engine's walk over positions does.
  std::expected<void, CanonRankError> break_ties() {
    if (!has_ties()) return {};
    std::size_t p = 0;
    while (p < n) {
      // A class of one atom has no tie to break, and the walk steps past it;
      // after a few breaks most positions hold such a class.
      if (size[class_at[p]] == 1) {
        ++p;
        continue;
      }
      const std::int32_t a = head[class_at[p]];
      const auto old = static_cast<std::int32_t>(p);
      while (head[cls[a]] == a && size[cls[a]] > 1) {
        const std::int32_t c = cls[a];
        const std::int32_t z = tail[c];
        const std::int32_t off = start[c] + size[c] - 1;
        unlink(z);
        const std::int32_t d = new_class(std::span<const std::int32_t>(&z, 1), off);
        insert_class_after(d, c);
        if (work.changed[z] != 0) {
          // A mark left from an earlier split moves with the atom.
          std::vector<std::int32_t>& marked = changed_atoms[c];
          if (auto found = std::find(marked.begin(), marked.end(), z); found != marked.end()) {
            marked.erase(found);
          }
          changed_atoms[d].push_back(z);
        }
        if (atoms[z].neighbor_ids.empty()) continue;
        for (const std::uint32_t y : atoms[z].neighbor_ids) {
          touch(cls[y]);
          mark_changed(static_cast<std::int32_t>(y));
        }
        activate_touched();
        if (auto ok = refine(CanonCompareMode::Basic); !ok) return ok;
      }
      // The walk moves on one position at a time and passes over the atoms
      // that lead no class, so it skips the rest of the class it stands in.
      if (start[cls[a]] == old) p = static_cast<std::size_t>(old + size[cls[a]]);
    }
    return {};
  }

  // Splits atom x off its class as the last atom of the class and refines,
  // then breaks every remaining tie: a discrete order with x individualised.
  std::expected<void, CanonRankError> individualize(std::int32_t x) {
    const std::int32_t c = cls[x];
    if (size[c] > 1) {
      unlink(x);
      const std::int32_t at = start[c] + size[c];
      if (work.changed[x] != 0) {
        std::vector<std::int32_t>& marked = changed_atoms[c];
        if (auto found = std::find(marked.begin(), marked.end(), x); found != marked.end()) {
          marked.erase(found);
        }
      }
      const std::int32_t d = new_class(std::span<const std::int32_t>(&x, 1), at);
      insert_class_after(d, c);
      if (work.changed[x] != 0) changed_atoms[d].push_back(x);
      for (const std::uint32_t y : atoms[x].neighbor_ids) {
        touch(cls[y]);
        mark_changed(static_cast<std::int32_t>(y));
      }
      activate_touched();
      if (auto ok = refine(CanonCompareMode::Basic); !ok) return ok;
    }
    return break_ties();
  }

  bool ring_symmetry_needed(const CanonRankContext& context) const {
    if (!has_ties()) return false;
    std::uint64_t ring_atoms = 0;
    std::uint64_t symmetric = 0;
    bool branching = false;
    for (std::int32_t c = class_at[0]; c != kNone; c = class_next[c]) {
      const auto class_size = static_cast<std::uint64_t>(size[c]);
      bool ring_class = false;
      bool fused_member = false;
      for (std::int32_t x = head[c]; x != kNone; x = atom_next[x]) {
        const CanonAtom& atom = atoms[x];
        if (!atom.in_play) continue;
        // Set from the ring count of the atom's row when the record was made.
        if (!atom.in_ring) continue;
        ++ring_atoms;
        ring_class = true;
        // A fusion atom counts only in a class of two or more.
        if (class_size >= 2 && !fused_member &&
            ring_bond_count(context, atom.atom->id.value) >= 3) {
          fused_member = true;
        }
      }
      if (ring_class && class_size >= 3) symmetric += class_size;
      if (fused_member && class_size >= 2) branching = true;
    }
    if (ring_atoms == 0 || !branching) return false;
    return static_cast<float>(symmetric) / static_cast<float>(ring_atoms) > 0.5F;
  }
};

// Union-find over atoms: the orbits of the symmetries found so far.
struct AtomOrbits {
  std::vector<std::int32_t> parent;
  explicit AtomOrbits(std::size_t n) : parent(n) {
    for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<std::int32_t>(i);
  }
  std::int32_t find(std::int32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void unite(std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// The ranks that take the place of the ring shell counts in the
// ring-symmetry pass. That pass compares the counts only between atoms of
// one class, and the counts stay fixed while classes split, so the rank of
// an atom's counts among its class at the start of the pass orders every
// pair the pass compares as the counts do. Atoms that a symmetry of the ring
// flags and neighbour lists maps onto each other have equal counts: the
// symmetries come from individualising one atom of a class, then another,
// and matching the two discrete orders position by position; each candidate
// is checked against the graph before it counts. Only classes whose atoms
// the symmetries found do not join are searched, from one atom per orbit,
// so a ring system whose classes are its orbits needs no search at all.
class RingShellRanks {
 public:
  explicit RingShellRanks(ClassLists& lists)
      : lists_(lists), n_(lists.n), orbits_(lists.n), pending_(lists.n, 0) {}

  std::expected<void, CanonRankError> assign() {
    std::span<CanonAtom> atoms = lists_.atoms;
    std::vector<std::vector<BondHolder>> saved_bonds;
    saved_bonds.reserve(n_);
    for (const CanonAtom& atom : atoms) saved_bonds.push_back(atom.bonds);
    find_symmetries();
    // The trial runs leave their own classes in the holders and indices.
    for (std::size_t i = 0; i < n_; ++i) {
      atoms[i].bonds = std::move(saved_bonds[i]);
      atoms[i].index_cell = &lists_.start[lists_.cls[i]];
    }
    RingShellSearch search(n_);
    std::vector<std::int32_t> members;
    std::vector<std::int32_t> roots;
    std::vector<std::int32_t> rank_of_root(n_, -1);
    struct Keyed {
      std::vector<std::int32_t> levels;
      std::vector<std::int32_t> revisits;
      std::int32_t root = 0;
    };
    std::vector<Keyed> keyed;
    for (std::int32_t c = lists_.class_at[0]; c != kNone; c = lists_.class_next[c]) {
      if (lists_.size[c] < 2) continue;
      members.clear();
      bool any_ring = false;
      for (std::int32_t x = lists_.head[c]; x != kNone; x = lists_.atom_next[x]) {
        members.push_back(x);
        any_ring |= atoms[x].in_ring;
      }
      // No ring atom: every count list is empty.
      if (!any_ring) continue;
      roots.clear();
      for (const std::int32_t x : members) {
        const std::int32_t root = orbits_.find(x);
        if (rank_of_root[root] == -1) {
          rank_of_root[root] = 0;
          roots.push_back(root);
        }
      }
      if (roots.size() > 1) {
        keyed.assign(roots.size(), Keyed{});
        for (std::size_t k = 0; k < roots.size(); ++k) {
          keyed[k].root = roots[k];
          if (atoms[roots[k]].in_ring) {
            search.run(atoms, static_cast<std::uint32_t>(roots[k]), keyed[k].levels,
                       keyed[k].revisits);
          }
        }
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
          if (a.levels != b.levels) return a.levels < b.levels;
          return a.revisits < b.revisits;
        });
        std::int32_t rank = 0;
        for (std::size_t k = 0; k < keyed.size(); ++k) {
          if (k > 0 && (keyed[k].levels != keyed[k - 1].levels ||
                        keyed[k].revisits != keyed[k - 1].revisits)) {
            rank = static_cast<std::int32_t>(k);
          }
          rank_of_root[keyed[k].root] = rank;
        }
      }
      for (const std::int32_t x : members) {
        atoms[x].ring_level_counts.assign(1, rank_of_root[orbits_.find(x)]);
        atoms[x].ring_revisit_counts.clear();
      }
      for (const std::int32_t root : roots) rank_of_root[root] = -1;
    }
    return {};
  }

 private:
  // Trial runs are bounded: each costs one refinement of the whole
  // molecule, and classes left unjoined are searched instead.
  static constexpr int kTrialBudget = 48;
  static constexpr int kFailuresPerClass = 2;

  void find_symmetries() {
    int trials = 0;
    for (std::int32_t c = lists_.class_at[0]; c != kNone; c = lists_.class_next[c]) {
      if (lists_.size[c] < 2) continue;
      const std::int32_t a = lists_.head[c];
      std::optional<std::vector<std::int32_t>> order_a;
      int failures = 0;
      for (std::int32_t b = lists_.atom_next[a]; b != kNone; b = lists_.atom_next[b]) {
        if (orbits_.find(a) == orbits_.find(b)) continue;
        if (trials >= kTrialBudget || failures >= kFailuresPerClass) break;
        if (!order_a) {
          ++trials;
          order_a = individualized_order(a);
          if (!order_a) break;
        }
        ++trials;
        const auto order_b = individualized_order(b);
        if (order_b && is_symmetry(*order_a, *order_b)) {
          for (std::size_t p = 0; p < n_; ++p) orbits_.unite((*order_a)[p], (*order_b)[p]);
        } else {
          ++failures;
        }
      }
    }
  }

  std::optional<std::vector<std::int32_t>> individualized_order(std::int32_t x) {
    ClassLists trial = lists_;
    for (std::size_t i = 0; i < n_; ++i) lists_.atoms[i].index_cell = &trial.start[trial.cls[i]];
    std::vector<std::int32_t> order;
    auto ok = trial.individualize(x);
    trial.finish(order);
    // The atoms hold the trial's places now, which this run's ordering
    // knows nothing of: its next one is made afresh.
    trial.keep_places_in_atoms();
    lists_.group_places.forget_ordering();
    if (!ok || order.size() != n_) return std::nullopt;
    return order;
  }

  // Whether mapping order_a[p] to order_b[p] keeps the classes, the ring
  // flags and every neighbour list.
  bool is_symmetry(const std::vector<std::int32_t>& order_a,
                   const std::vector<std::int32_t>& order_b) {
    std::vector<std::int32_t> image(n_);
    for (std::size_t p = 0; p < n_; ++p) image[order_a[p]] = order_b[p];
    const std::span<const CanonAtom> atoms = lists_.atoms;
    for (std::size_t x = 0; x < n_; ++x) {
      const std::int32_t y = image[x];
      if (lists_.cls[x] != lists_.cls[y] || atoms[x].in_ring != atoms[y].in_ring) return false;
      const auto& from = atoms[x].neighbor_ids;
      const auto& to = atoms[y].neighbor_ids;
      if (from.size() != to.size()) return false;
      // As multisets, so that a repeated neighbour is matched as often.
      for (const std::uint32_t v : to) ++pending_[v];
      bool matched = true;
      for (const std::uint32_t u : from) {
        if (--pending_[image[u]] < 0) matched = false;
      }
      for (const std::uint32_t v : to) pending_[v] = 0;
      if (!matched) return false;
    }
    return true;
  }

  ClassLists& lists_;
  std::size_t n_;
  AtomOrbits orbits_;
  std::vector<std::int32_t> pending_;
};

thread_local bool groups_ordered_afresh = false;
thread_local bool classes_sorted_whole = false;

}  // namespace

StereoGroupsOrderedAfresh::StereoGroupsOrderedAfresh() : outer_(groups_ordered_afresh) {
  groups_ordered_afresh = true;
}

StereoGroupsOrderedAfresh::~StereoGroupsOrderedAfresh() { groups_ordered_afresh = outer_; }

bool StereoGroupsOrderedAfresh::active() { return groups_ordered_afresh; }

ClassesSortedWhole::ClassesSortedWhole() : outer_(classes_sorted_whole) {
  classes_sorted_whole = true;
}

ClassesSortedWhole::~ClassesSortedWhole() { classes_sorted_whole = outer_; }

bool ClassesSortedWhole::active() { return classes_sorted_whole; }

std::expected<void, CanonRankError> run_class_list_refinement(const CanonRankContext& context,
                                                              std::span<CanonAtom> atoms,
                                                              bool break_ties_requested,
                                                              bool chirality_pass,
                                                              const CanonCompareFlags& flags,
                                                              std::vector<std::int32_t>& order) {
  if (atoms.empty()) {
    order.clear();
    return {};
  }
  const ThreadRows<ClassLists> kept;
  ClassLists& lists = *kept;
  lists.begin(atoms, flags);
  lists.init();
  lists.number_stereo_groups();
  lists.packable = lists.note_local_and_packable_keys();
  if (lists.packable) lists.rank_invariants();
  const auto run = [&]() -> std::expected<void, CanonRankError> {
    lists.activate_all();
    lists.first_sort_pending = true;
    if (auto ok = lists.refine(CanonCompareMode::Basic); !ok) return ok;
    if (lists.has_ties() && chirality_pass && flags.use_chirality) {
      lists.activate_all();
      lists.chirality_unsplit = true;
      if (auto ok = lists.refine(CanonCompareMode::Chirality); !ok) return ok;
      lists.chirality_unsplit = false;
    }
    if (lists.ring_symmetry_needed(context)) {
      if (auto ok = RingShellRanks(lists).assign(); !ok) return ok;
      lists.activate_all();
      if (auto ok = lists.refine(CanonCompareMode::RingSymmetry); !ok) return ok;
    }
    if (break_ties_requested) {
      if (auto ok = lists.break_ties(); !ok) return ok;
    }
    return {};
  }();
  lists.finish(order);
  lists.forget_stereo_group_order();
  return run;
}

}  // namespace tarvex::core
