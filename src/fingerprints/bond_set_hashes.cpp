#include "fingerprints/bond_set_hashes.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "base/thread_rows.hpp"
#include "fingerprints/generator.hpp"

namespace tarvex::fingerprints {

namespace {

// The hash of a bond of `value` between atoms of these invariants holding
// `begin_degree` and `end_degree` set bonds.
std::uint32_t bond_hash(std::uint32_t value, std::uint32_t begin_invariant, std::uint32_t end_invariant,
                        std::uint32_t begin_degree, std::uint32_t end_degree) {
  const bool end_first = end_invariant > begin_invariant || (end_invariant == begin_invariant && end_degree > begin_degree);
  const std::uint32_t inv1 = end_first ? end_invariant : begin_invariant;
  const std::uint32_t inv2 = end_first ? begin_invariant : end_invariant;
  const std::uint32_t deg1 = end_first ? end_degree : begin_degree;
  const std::uint32_t deg2 = end_first ? begin_degree : end_degree;
  // The bond's neighbours in the set are the other set bonds at its ends.
  std::uint32_t h = begin_degree + end_degree - 2;
  h = hash_combine(h, value);
  h = hash_combine(h, inv1);
  h = hash_combine(h, deg1);
  h = hash_combine(h, inv2);
  h = hash_combine(h, deg2);
  return h;
}

// Sorts ascending. The items are (hash << 32 | index) with hashes spread
// over the whole range: one counting pass on the top bits (about one item
// per bucket) leaves short runs that an insertion pass orders, where a
// comparison sort would mispredict most of its branches and a full radix
// sort pays four passes of 256 counters.
void sort_entries(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& other) {
  if (items.size() > 4096) {
    std::sort(items.begin(), items.end());
    return;
  }
  const std::uint32_t bits = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::bit_width(items.size())), 4, 12);
  const std::uint32_t shift = 64 - bits;
  const std::size_t buckets = std::size_t{1} << bits;
  std::array<std::uint32_t, 4097> start;  // the first buckets + 1 are zeroed before read
  std::fill_n(start.begin(), buckets + 1, 0u);
  for (const std::uint64_t item : items) ++start[(item >> shift) + 1];
  for (std::size_t b = 1; b <= buckets; ++b) start[b] += start[b - 1];
  other.resize(items.size());
  for (const std::uint64_t item : items) other[start[item >> shift]++] = item;
  for (std::size_t i = 1; i < other.size(); ++i) {
    const std::uint64_t item = other[i];
    std::size_t j = i;
    for (; j > 0 && other[j - 1] > item; --j) other[j] = other[j - 1];
    other[j] = item;
  }
  items.swap(other);
}

}  // namespace

std::uint32_t bond_hash_in_set(const BondSetGraph& graph, std::uint64_t bond, std::uint32_t begin_degree,
                               std::uint32_t end_degree) {
  return bond_hash(graph.bond_values[bond], graph.invariants[graph.ends[bond][0]],
                   graph.invariants[graph.ends[bond][1]], begin_degree, end_degree);
}

namespace {

// The largest set held; ids stay below kMostIds, and kFree marks a lane not
// in use. Neither sets the top four bits of a lane.
constexpr std::uint32_t kLanes = 8;
constexpr std::uint16_t kFree = 0x0fff;
constexpr std::size_t kMostIds = 0xfff;

#if defined(__SSE2__) || defined(_M_X64)
// An id in every lane.
struct IdLane {
  __m128i lanes;
};
IdLane lane_of(std::uint16_t id) { return {_mm_set1_epi16(static_cast<short>(id))}; }

// Ids in ascending order, then kFree in the lanes not in use. Inserting
// takes lane i to max(min(lane i, id), lane i - 1); removing one copy takes
// the lanes from the first not below the id one lane down.
class SortedIds {
 public:
  SortedIds() : lanes_(lane_of(kFree).lanes) {}
  void insert(const IdLane& id) { lanes_ = _mm_max_epi16(_mm_min_epi16(lanes_, id.lanes), _mm_slli_si128(lanes_, 2)); }
  void remove(const IdLane& id) {
    const __m128i below = _mm_cmplt_epi16(lanes_, id.lanes);
    const __m128i down = _mm_or_si128(_mm_srli_si128(lanes_, 2), _mm_set_epi16(kFree, 0, 0, 0, 0, 0, 0, 0));
    lanes_ = _mm_or_si128(_mm_and_si128(below, lanes_), _mm_andnot_si128(below, down));
  }
  [[nodiscard]] std::array<std::uint64_t, 2> key() const {
    std::array<std::uint64_t, 2> out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), lanes_);
    return out;
  }

 private:
  __m128i lanes_;
};
#else
using IdLane = std::uint16_t;
IdLane lane_of(std::uint16_t id) { return id; }

class SortedIds {
 public:
  SortedIds() { lanes_.fill(kFree); }
  void insert(IdLane id) {
    std::uint32_t i = kLanes - 1;
    for (; i > 0 && lanes_[i - 1] > id; --i) lanes_[i] = lanes_[i - 1];
    lanes_[i] = id;
  }
  void remove(IdLane id) {
    std::uint32_t i = 0;
    while (lanes_[i] < id) ++i;
    for (; i + 1 < kLanes; ++i) lanes_[i] = lanes_[i + 1];
    lanes_[kLanes - 1] = kFree;
  }
  [[nodiscard]] std::array<std::uint64_t, 2> key() const {
    std::array<std::uint64_t, 2> out{};
    for (std::uint32_t i = 0; i < kLanes; ++i) out[i / 4] |= std::uint64_t{lanes_[i]} << (16 * (i % 4));
    return out;
  }

 private:
  std::array<std::uint16_t, kLanes> lanes_;
};
#endif

// Per usable bond: its atoms and where its hashes start in the entry list,
// one row per begin degree of `columns` end degrees.
struct BondRow {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t first = 0;
  std::uint32_t columns = 0;
};

// What a set carries from its parent: its ids sorted, and per member (in
// the order added) the entry of its id.
struct SetIds {
  SortedIds sorted;
  std::array<std::uint16_t, kLanes> entries{};
};

// Per atom during the enumeration: its set degree and the members that
// begin (bit i for the member added i-th) or end (bit kLanes + i) at it,
// so one pass moves both.
struct AtomState {
  std::uint32_t degree = 0;
  std::uint32_t members = 0;
};

// Every row of a call, kept with the thread between calls.
struct Scratch {
  // Tables: per bond its row, per entry its id, per id its value and lane.
  std::vector<BondRow> bonds;
  std::vector<std::uint16_t> entry_ids;
  std::vector<std::uint32_t> values;
  std::vector<IdLane> lanes;
  // Per entry, the lane of its id.
  std::vector<IdLane> entry_lanes;
  // Building the tables.
  std::vector<std::uint32_t> usable_degree;
  std::vector<std::uint64_t> kind_keys;
  std::vector<std::uint32_t> kind_first;
  std::vector<std::uint64_t> entries;
  std::vector<std::uint64_t> sorted_entries;
  // The enumeration: per atom and per bond the usable bonds at it or
  // sharing an atom with it, as masks; per atom its set degree and the
  // members that begin or end there.
  std::vector<std::uint64_t> atom_bonds;
  std::vector<std::uint64_t> neighbours;
  std::vector<AtomState> atoms;
  // Recent sets, and recent hashes; a hash entry carries the number of the
  // call that wrote it, so no call clears them.
  std::vector<std::array<std::uint64_t, 2>> recent;
  std::vector<std::uint64_t> seen;
  std::uint32_t calls = 0;

  void release_large_rows() {
    release_if_large(bonds);
    release_if_large(entry_ids);
    release_if_large(values);
    release_if_large(lanes);
    release_if_large(entry_lanes);
    release_if_large(usable_degree);
    release_if_large(kind_keys);
    release_if_large(kind_first);
    release_if_large(entries);
    release_if_large(sorted_entries);
    release_if_large(atom_bonds);
    release_if_large(neighbours);
    release_if_large(atoms);
  }
};

// Fills the tables; false when the values need more than kMostIds ids.
bool make_tables(const BondSetGraph& graph, std::uint32_t max, Scratch& s) {
  const std::size_t m = graph.ends.size();
  s.usable_degree.assign(graph.invariants.size(), 0);
  for (std::size_t k = 0; k < m; ++k) {
    if (!graph.usable[k]) continue;
    ++s.usable_degree[graph.ends[k][0]];
    ++s.usable_degree[graph.ends[k][1]];
  }
  // Bonds alike in value, atom invariants and reachable degrees (at most
  // max) share their hashes: each kind, packed in 64 bits when it fits, is
  // looked up in an open-addressed table of the kinds met so far.
  constexpr std::uint64_t kNoKind = ~std::uint64_t{0};
  const std::size_t slots = std::bit_ceil(2 * m + 1);
  s.kind_keys.assign(slots, kNoKind);
  s.kind_first.resize(slots);
  s.bonds.assign(m, BondRow{});
  // (hash << 32 | entry) of every entry.
  std::vector<std::uint64_t>& entries = s.entries;
  entries.clear();
  for (std::uint32_t k = 0; k < m; ++k) {
    if (!graph.usable[k]) continue;
    BondRow& row = s.bonds[k];
    row.begin = graph.ends[k][0];
    row.end = graph.ends[k][1];
    row.columns = std::min(s.usable_degree[row.end], max);
    const std::uint32_t rows = std::min(s.usable_degree[row.begin], max);
    const std::uint32_t value = graph.bond_values[k];
    const std::uint32_t begin_invariant = graph.invariants[row.begin];
    const std::uint32_t end_invariant = graph.invariants[row.end];
    if (value < 128 && begin_invariant < 65536 && end_invariant < 65536) {
      const std::uint64_t kind = std::uint64_t{value} << 48 | std::uint64_t{begin_invariant} << 32 |
                                 std::uint64_t{end_invariant} << 16 | rows << 8 | row.columns;
      std::size_t slot = static_cast<std::size_t>((kind * 0x9e3779b97f4a7c15u) >> 40) & (slots - 1);
      while (s.kind_keys[slot] != kNoKind && s.kind_keys[slot] != kind) slot = (slot + 1) & (slots - 1);
      if (s.kind_keys[slot] == kind) {
        row.first = s.kind_first[slot];
        continue;
      }
      s.kind_keys[slot] = kind;
      s.kind_first[slot] = static_cast<std::uint32_t>(entries.size());
    }
    row.first = static_cast<std::uint32_t>(entries.size());
    // A set of at most max bonds holds the bond and d1 - 1 + d2 - 1 others
    // at its atoms; the entries beyond stay unread and repeat the first.
    const std::uint64_t unread = std::uint64_t{bond_hash(value, begin_invariant, end_invariant, 1, 1)} << 32;
    for (std::uint32_t d1 = 1; d1 <= rows; ++d1) {
      for (std::uint32_t d2 = 1; d2 <= row.columns; ++d2) {
        const std::uint64_t h =
            d1 + d2 <= max + 1 ? std::uint64_t{bond_hash(value, begin_invariant, end_invariant, d1, d2)} << 32 : unread;
        entries.push_back(h | entries.size());
      }
    }
  }
  s.entry_ids.resize(entries.size());
  sort_entries(entries, s.sorted_entries);
  // Ids in ascending order of value, one per value.
  s.values.resize(entries.size());
  std::size_t distinct = 0;
  for (const std::uint64_t entry : entries) {
    const auto h = static_cast<std::uint32_t>(entry >> 32);
    distinct += distinct == 0 || s.values[distinct - 1] != h;
    s.values[distinct - 1] = h;
    s.entry_ids[static_cast<std::uint32_t>(entry)] = static_cast<std::uint16_t>(distinct - 1);
  }
  s.values.resize(distinct);
  if (s.values.size() > kMostIds) return false;
  s.lanes.resize(distinct);
  for (std::size_t id = 0; id < distinct; ++id) s.lanes[id] = lane_of(static_cast<std::uint16_t>(id));
  s.entry_lanes.resize(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) s.entry_lanes[e] = s.lanes[s.entry_ids[e]];
  return true;
}

// The tables of recent sets and hashes hold this many entries; a call uses
// a power of two of them that grows with its bonds, since the sets grow
// faster. Sixty-four slots per bond find most repeated sets, and as no call
// clears the tables, their size costs only the cache lines a call touches.
constexpr std::size_t kRecentSlots = 16384;
std::uint32_t recent_shift(std::size_t bonds) {
  const std::size_t used = std::bit_ceil(std::clamp<std::size_t>(bonds * 64, 1024, kRecentSlots));
  return 64 - static_cast<std::uint32_t>(std::countr_zero(used));
}

// The enumeration over at most 64 * W bonds.
template <std::size_t W>
class SetHasher {
 public:
  using BondMask = std::array<std::uint64_t, W>;

  SetHasher(const BondSetGraph& graph, Scratch& s, std::uint32_t min, std::uint32_t max, std::uint64_t set_limit,
            BondSetHashes& out)
      : graph_(graph), min_(min), max_(max), set_limit_(set_limit), out_(out) {
    const std::size_t n = graph.invariants.size();
    const std::size_t m = graph.ends.size();
    // The usable bonds at each atom, and per bond those that share an atom
    // with it.
    s.atom_bonds.assign(n * W, 0);
    for (std::uint32_t k = 0; k < m; ++k) {
      if (!graph.usable[k]) continue;
      const std::uint64_t bit = std::uint64_t{1} << (k & 63);
      s.atom_bonds[graph.ends[k][0] * W + (k >> 6)] |= bit;
      s.atom_bonds[graph.ends[k][1] * W + (k >> 6)] |= bit;
    }
    s.neighbours.assign(m * W, 0);
    for (std::uint32_t k = 0; k < m; ++k) {
      if (!graph.usable[k]) continue;
      const std::uint64_t* begin = &s.atom_bonds[graph.ends[k][0] * W];
      const std::uint64_t* end = &s.atom_bonds[graph.ends[k][1] * W];
      std::uint64_t* row = &s.neighbours[k * W];
      for (std::size_t i = 0; i < W; ++i) row[i] = begin[i] | end[i];
      row[k >> 6] &= ~(std::uint64_t{1} << (k & 63));
    }
    s.atoms.assign(n, AtomState{});
    if (s.recent.empty()) {
      s.recent.resize(kRecentSlots);
      s.seen.resize(kRecentSlots);
    }
    // A new tag for the hashes of this call; when the tags run out, the old
    // entries go.
    if (++s.calls == 0) {
      std::fill(s.seen.begin(), s.seen.end(), 0);
      s.calls = 1;
    }
    tag_ = std::uint64_t{s.calls} << 32;
    shift_ = recent_shift(m);
    // Recent sets carry the low 16 bits of the call's number in the top
    // four bits of their first four lanes, which ids and kFree leave clear:
    // a set of an earlier call matches none of this call's until the
    // numbers come round, when the table is emptied.
    const std::uint32_t number = s.calls & 0xffff;
    if (number == 0) std::fill(s.recent.begin(), s.recent.end(), std::array<std::uint64_t, 2>{});
    recent_tag_ = 0;
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      recent_tag_ |= std::uint64_t{(number >> (4 * lane)) & 0xf} << (16 * lane + 12);
    }
    bonds_ = s.bonds.data();
    entry_lanes_ = s.entry_lanes.data();
    values_ = s.values.data();
    neighbours_ = s.neighbours.data();
    atoms_at_ = s.atoms.data();
    recent_ = s.recent.data();
    seen_ = s.seen.data();
    // The hashes go into the row's whole length, which grows when full.
    hashes_ = &out.hashes;
    if (out.hashes.size() < 256) out.hashes.resize(256);
    written_ = 0;
  }

  void run() {
    const std::size_t m = graph_.ends.size();
    for (std::uint32_t root = 0; root < m && sets_ < set_limit_; ++root) {
      if (!graph_.usable[root]) continue;
      BondMask above;
      for (std::size_t i = 0; i < W; ++i) {
        const std::size_t first = root >> 6;
        above[i] = i < first ? 0 : i > first ? ~std::uint64_t{0} : ~std::uint64_t{0} << (root & 63) << 1;
      }
      const BondRow& row = bonds_[root];
      SetIds ids;
      ids.entries[0] = static_cast<std::uint16_t>(row.first);
      ids.sorted.insert(entry_lanes_[row.first]);
      if (min_ <= 1) {
        ++sets_;
        emit(values_[static_cast<std::uint16_t>(ids.sorted.key()[0])]);
      }
      if (max_ > 1) {
        push<0>(root);
        // The root and the bonds below it count as covered, so no set
        // takes them in.
        BondMask ext;
        BondMask covered;
        const std::uint64_t* around = neighbours_ + root * W;
        for (std::size_t i = 0; i < W; ++i) {
          ext[i] = around[i] & above[i];
          covered[i] = around[i] | ~above[i];
        }
        extend<1>(ext, covered, ids, 2);
        pop<0>(root);
      }
    }
    out_.set_count = sets_;
    out_.hash_count = written_;
  }

 private:
  // The ids of `parent` with bond w added: the members at its two atoms take
  // the entries of one more set bond there, and w the entry of its degrees.
  // `entries`, when given, receives the members' entries. Returns w's
  // entry and the atoms it brings.
  struct Added {
    std::uint32_t entry;
    std::uint32_t atoms;
  };
  [[gnu::always_inline]] Added add(const SetIds& parent, const BondRow& row, SortedIds& sorted,
                                   std::uint16_t* entries) const {
    const AtomState& begin = atoms_at_[row.begin];
    const AtomState& end = atoms_at_[row.end];
    // A member beginning at either atom moves one row down its table, one
    // ending there one column along.
    for (std::uint32_t moved = begin.members | end.members; moved != 0; moved &= moved - 1) {
      const auto bit = static_cast<std::uint32_t>(std::countr_zero(moved));
      const std::uint32_t i = bit % kLanes;
      const std::uint32_t before = parent.entries[i];
      const std::uint32_t after = before + steps_[bit];
      sorted.remove(entry_lanes_[before]);
      sorted.insert(entry_lanes_[after]);
      if (entries != nullptr) entries[i] = static_cast<std::uint16_t>(after);
    }
    const std::uint32_t own = row.first + begin.degree * row.columns + end.degree;
    sorted.insert(entry_lanes_[own]);
    return {own, static_cast<std::uint32_t>(begin.degree == 0) + static_cast<std::uint32_t>(end.degree == 0)};
  }

  // Records bond w as member D.
  template <std::uint32_t D>
  [[gnu::always_inline]] void push(std::uint32_t w) {
    const BondRow& row = bonds_[w];
    AtomState& begin = atoms_at_[row.begin];
    AtomState& end = atoms_at_[row.end];
    ++begin.degree;
    ++end.degree;
    begin.members |= 1u << D;
    end.members |= 1u << (kLanes + D);
    steps_[D] = row.columns;
  }
  template <std::uint32_t D>
  [[gnu::always_inline]] void pop(std::uint32_t w) {
    const BondRow& row = bonds_[w];
    AtomState& begin = atoms_at_[row.begin];
    AtomState& end = atoms_at_[row.end];
    --begin.degree;
    --end.degree;
    begin.members &= ~(1u << D);
    end.members &= ~(1u << (kLanes + D));
  }

  // The sets of the D members (on `atoms` atoms) and one more bond from
  // `ext`, and of those, while below max, their extensions. Each depth has
  // its own code, so the branches of one depth are predicted apart from
  // those of the others.
  template <std::uint32_t D>
  void extend(BondMask ext, const BondMask& covered, const SetIds& parent, std::uint32_t atoms) {
    if (D + 1 == max_) {
      last_level<D>(ext, parent, atoms);
      return;
    }
    if constexpr (D + 1 < kLanes) {
      const bool visits = D + 1 >= min_;
      std::uint64_t sets = 0;
      for (std::size_t word = 0; word < W; ++word) {
        while (ext[word] != 0) {
          const auto w = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(ext[word])));
          ext[word] &= ext[word] - 1;
          const BondRow& row = bonds_[w];
          SetIds ids;
          ids.sorted = parent.sorted;
          ids.entries = parent.entries;
          const Added added = add(parent, row, ids.sorted, ids.entries.data());
          ids.entries[D] = static_cast<std::uint16_t>(added.entry);
          const std::uint32_t grown = atoms + added.atoms;
          if (visits) {
            ++sets;
            visit<D + 1>(ids.sorted, grown);
          }
          // What remains of the extension, plus the neighbours of w that
          // are not covered yet (the bonds up to the root are).
          BondMask next;
          const std::uint64_t* around = neighbours_ + w * W;
          for (std::size_t i = 0; i < W; ++i) next[i] = ext[i] | (around[i] & ~covered[i]);
          push<D>(w);
          if (D + 2 == max_) {
            // The sets one bond larger are the last: no call in between and
            // no cover to carry.
            last_level<D + 1>(next, ids, grown);
          } else {
            BondMask next_covered;
            for (std::size_t i = 0; i < W; ++i) next_covered[i] = covered[i] | around[i];
            extend<D + 1>(next, next_covered, ids, grown);
          }
          pop<D>(w);
        }
      }
      sets_ += sets;
    }
  }

  // The sets of max bonds, which grow no further: only their ids and atom
  // count are needed.
  template <std::uint32_t D>
  [[gnu::always_inline]] void last_level(const BondMask& ext, const SetIds& parent, std::uint32_t atoms) {
    std::uint64_t sets = 0;
    for (std::size_t word = 0; word < W; ++word) {
      for (std::uint64_t bits = ext[word]; bits != 0; bits &= bits - 1) {
        const BondRow& row = bonds_[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
        ++sets;
        SortedIds sorted = parent.sorted;
        const Added added = add(parent, row, sorted, nullptr);
        visit<D + 1>(sorted, atoms + added.atoms);
      }
    }
    sets_ += sets;
  }

  // A set of S >= 2 bonds: its sorted ids and atom count give its hash,
  // which a recent set may have had.
  template <std::uint32_t S>
  [[gnu::always_inline]] void visit(const SortedIds& sorted, std::uint32_t atoms) {
    const std::array<std::uint64_t, 2> key = sorted.key();
    // The atom count (at most 9) goes into the top four bits of the last
    // lane: ids stay below kMostIds, so that lane's low twelve bits tell an
    // id from kFree and its top bits are free for the count.
    const std::uint64_t high = key[1] ^ (std::uint64_t{atoms} << 60);
    const std::uint64_t low = key[0] ^ recent_tag_;
    std::array<std::uint64_t, 2>& slot = recent_[((low ^ high) * 0x9e3779b97f4a7c15u) >> shift_];
    if (slot[0] == low && slot[1] == high) return;
    slot = {low, high};
    std::uint32_t h = 0;
    [&]<std::uint32_t... I>(std::integer_sequence<std::uint32_t, I...>) {
      ((h = hash_combine(h, values_[static_cast<std::uint16_t>(key[I / 4] >> (16 * (I % 4)))])), ...);
    }(std::make_integer_sequence<std::uint32_t, S>());
    emit(hash_combine(h, atoms));
  }
  [[gnu::always_inline]] void emit(std::uint32_t h) {
    // Distinct id lists may still share a hash.
    const std::uint64_t key = std::uint64_t{h} | tag_;
    std::uint64_t& slot = seen_[(std::uint64_t{h} * 0x9e3779b97f4a7c15u) >> shift_];
    if (slot == key) return;
    slot = key;
    if (written_ == hashes_->size()) [[unlikely]] {
      grow_hashes();
    }
    (*hashes_)[written_++] = h;
  }

  [[gnu::noinline]] void grow_hashes() { hashes_->resize(2 * hashes_->size()); }

  const BondSetGraph& graph_;
  const BondRow* bonds_ = nullptr;
  const IdLane* entry_lanes_ = nullptr;
  const std::uint32_t* values_ = nullptr;
  const std::uint64_t* neighbours_ = nullptr;
  AtomState* atoms_at_ = nullptr;
  std::array<std::uint64_t, 2>* recent_ = nullptr;
  std::uint64_t* seen_ = nullptr;
  std::vector<std::uint32_t>* hashes_ = nullptr;
  std::size_t written_ = 0;
  // Per member bit, the entry step of one more set bond at that atom: the
  // columns of the member's table where it begins, one where it ends.
  std::array<std::uint32_t, 2 * kLanes> steps_ = [] {
    std::array<std::uint32_t, 2 * kLanes> steps{};
    for (std::uint32_t i = kLanes; i < 2 * kLanes; ++i) steps[i] = 1;
    return steps;
  }();
  std::uint64_t tag_ = 0;
  std::uint64_t recent_tag_ = 0;
  std::uint32_t shift_ = 0;
  std::uint32_t min_;
  std::uint32_t max_;
  std::uint64_t set_limit_;
  std::uint64_t sets_ = 0;
  BondSetHashes& out_;
};

}  // namespace

bool hash_connected_bond_sets(const BondSetGraph& graph, std::uint32_t min, std::uint32_t max,
                              std::uint64_t set_limit, BondSetHashes& out) {
  const std::size_t m = graph.ends.size();
  if (max > kLanes || m > 512) return false;
  const ThreadRows<Scratch> rows;
  Scratch& s = *rows;
  const bool done = make_tables(graph, max, s);
  if (done) {
    if (m <= 64) {
      SetHasher<1>(graph, s, min, max, set_limit, out).run();
    } else if (m <= 128) {
      SetHasher<2>(graph, s, min, max, set_limit, out).run();
    } else if (m <= 256) {
      SetHasher<4>(graph, s, min, max, set_limit, out).run();
    } else {
      SetHasher<8>(graph, s, min, max, set_limit, out).run();
    }
  }
  return done;
}

}  // namespace tarvex::fingerprints
