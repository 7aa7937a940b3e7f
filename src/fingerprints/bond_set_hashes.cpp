#include "fingerprints/bond_set_hashes.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// Sorts by the high 32 bits, keeping the order of equal ones: four passes
// of eight bits, free of the branches a comparison sort mispredicts.
void sort_by_high_half(std::vector<std::uint64_t>& items) {
  std::vector<std::uint64_t> other(items.size());
  for (std::uint32_t shift = 32; shift < 64; shift += 8) {
    std::array<std::uint32_t, 257> start{};
    for (const std::uint64_t item : items) ++start[((item >> shift) & 0xff) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (const std::uint64_t item : items) other[start[(item >> shift) & 0xff]++] = item;
    items.swap(other);
  }
}

}  // namespace

std::uint32_t bond_hash_in_set(const BondSetGraph& graph, std::uint64_t bond, std::uint32_t begin_degree,
                               std::uint32_t end_degree) {
  return bond_hash(graph.bond_values[bond], graph.invariants[graph.ends[bond][0]],
                   graph.invariants[graph.ends[bond][1]], begin_degree, end_degree);
}

namespace {

// The largest set held; ids stay below kMostIds, and kFree marks a lane not
// in use.
constexpr std::uint32_t kLanes = 8;
constexpr std::uint16_t kFree = 0x7fff;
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

// The bond hashes of every reachable degree pair, as ids of their values.
struct Tables {
  std::vector<BondRow> bonds;
  std::vector<std::uint16_t> entry_ids;
  // Per id, its value (ids ascend with the values) and its lane.
  std::vector<std::uint32_t> values;
  std::vector<IdLane> lanes;
};

// Absent when the values need more than kMostIds ids.
std::optional<Tables> make_tables(const BondSetGraph& graph, std::uint32_t max) {
  Tables out;
  const std::size_t m = graph.ends.size();
  std::vector<std::uint32_t> usable_degree(graph.invariants.size(), 0);
  for (std::size_t k = 0; k < m; ++k) {
    if (!graph.usable[k]) continue;
    ++usable_degree[graph.ends[k][0]];
    ++usable_degree[graph.ends[k][1]];
  }
  // Bonds alike in value, atom invariants and reachable degrees (at most
  // max) share their hashes: each kind, packed in 64 bits when it fits, is
  // looked up in an open-addressed table of the kinds met so far.
  constexpr std::uint64_t kNoKind = ~std::uint64_t{0};
  const std::size_t slots = std::bit_ceil(2 * m + 1);
  std::vector<std::uint64_t> kind_keys(slots, kNoKind);
  std::vector<std::uint32_t> kind_first(slots, 0);
  out.bonds.resize(m);
  // (hash << 32 | entry) of every entry.
  std::vector<std::uint64_t> entries;
  for (std::uint32_t k = 0; k < m; ++k) {
    if (!graph.usable[k]) continue;
    BondRow& row = out.bonds[k];
    row.begin = graph.ends[k][0];
    row.end = graph.ends[k][1];
    row.columns = std::min(usable_degree[row.end], max);
    const std::uint32_t rows = std::min(usable_degree[row.begin], max);
    const std::uint32_t value = graph.bond_values[k];
    const std::uint32_t begin_invariant = graph.invariants[row.begin];
    const std::uint32_t end_invariant = graph.invariants[row.end];
    if (value < 128 && begin_invariant < 65536 && end_invariant < 65536) {
      const std::uint64_t kind = std::uint64_t{value} << 48 | std::uint64_t{begin_invariant} << 32 |
                                 std::uint64_t{end_invariant} << 16 | rows << 8 | row.columns;
      std::size_t slot = static_cast<std::size_t>((kind * 0x9e3779b97f4a7c15u) >> 40) & (slots - 1);
      while (kind_keys[slot] != kNoKind && kind_keys[slot] != kind) slot = (slot + 1) & (slots - 1);
      if (kind_keys[slot] == kind) {
        row.first = kind_first[slot];
        continue;
      }
      kind_keys[slot] = kind;
      kind_first[slot] = static_cast<std::uint32_t>(entries.size());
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
  out.entry_ids.resize(entries.size());
  sort_by_high_half(entries);
  // Ids in ascending order of value, one per value.
  out.values.resize(entries.size());
  std::size_t distinct = 0;
  for (const std::uint64_t entry : entries) {
    const auto h = static_cast<std::uint32_t>(entry >> 32);
    distinct += distinct == 0 || out.values[distinct - 1] != h;
    out.values[distinct - 1] = h;
    out.entry_ids[static_cast<std::uint32_t>(entry)] = static_cast<std::uint16_t>(distinct - 1);
  }
  out.values.resize(distinct);
  if (out.values.size() > kMostIds) return std::nullopt;
  for (std::size_t id = 0; id < out.values.size(); ++id) out.lanes.push_back(lane_of(static_cast<std::uint16_t>(id)));
  return out;
}

// What a set carries from its parent: its ids sorted, and per member (in
// the order added) its id.
struct SetIds {
  SortedIds sorted;
  std::array<std::uint16_t, kLanes> by_member{};
};

// Slots of the tables of recent sets and hashes: a power of two that grows
// with the bonds, since the sets grow faster.
std::size_t recent_slots(std::size_t bonds) { return std::bit_ceil(std::clamp<std::size_t>(bonds * 16, 256, 4096)); }

// The enumeration over at most 64 * W bonds.
template <std::size_t W>
class SetHasher {
 public:
  using BondMask = std::array<std::uint64_t, W>;

  SetHasher(const BondSetGraph& graph, const Tables& tables, std::uint32_t min, std::uint32_t max,
            std::uint64_t set_limit)
      : graph_(graph),
        tables_(tables),
        neighbours_(graph.ends.size(), BondMask{}),
        at_(graph.invariants.size(), 0),
        degree_(graph.invariants.size(), 0),
        min_(min),
        max_(max),
        set_limit_(set_limit),
        recent_(recent_slots(graph.ends.size())),
        seen_(recent_.size(), 0),
        slot_shift_(64 - static_cast<std::uint32_t>(std::countr_zero(recent_.size()))) {
    out_.hashes.reserve(recent_.size());
    // The usable bonds at each atom, listed end to end.
    const std::size_t n = graph.invariants.size();
    std::vector<std::uint32_t> start(n + 1, 0);
    for (std::uint32_t k = 0; k < graph.ends.size(); ++k) {
      if (!graph.usable[k]) continue;
      ++start[graph.ends[k][0] + 1];
      ++start[graph.ends[k][1] + 1];
    }
    for (std::size_t a = 0; a < n; ++a) start[a + 1] += start[a];
    std::vector<std::uint32_t> at_atom(start[n]);
    std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < graph.ends.size(); ++k) {
      if (!graph.usable[k]) continue;
      at_atom[filled[graph.ends[k][0]]++] = k;
      at_atom[filled[graph.ends[k][1]]++] = k;
    }
    for (std::size_t a = 0; a < n; ++a) {
      for (std::uint32_t i = start[a]; i < start[a + 1]; ++i) {
        for (std::uint32_t j = start[a]; j < start[a + 1]; ++j) {
          if (i != j) neighbours_[at_atom[i]][at_atom[j] >> 6] |= std::uint64_t{1} << (at_atom[j] & 63);
        }
      }
    }
  }

  BondSetHashes run() {
    for (std::uint32_t root = 0; root < graph_.ends.size() && out_.set_count < set_limit_; ++root) {
      if (!graph_.usable[root]) continue;
      for (std::size_t i = 0; i < W; ++i) {
        const std::size_t first = root >> 6;
        above_[i] = i < first ? 0 : i > first ? ~std::uint64_t{0} : ~std::uint64_t{0} << (root & 63) << 1;
      }
      SetIds ids;
      push<0>(root, ids);
      if (min_ <= 1) {
        ++out_.set_count;
        emit(tables_.values[ids.by_member[0]]);
      }
      if (max_ > 1) {
        BondMask ext;
        BondMask covered = neighbours_[root];
        covered[root >> 6] |= std::uint64_t{1} << (root & 63);
        for (std::size_t i = 0; i < W; ++i) ext[i] = neighbours_[root][i] & above_[i];
        extend<1>(ext, covered, ids);
      }
      pop<0>(root);
    }
    return std::move(out_);
  }

 private:
  // The sets of the D members and one more bond from `ext`, and of those,
  // while below max, their extensions. Each depth has its own code, so the
  // branches of one depth are predicted apart from those of the others.
  template <std::uint32_t D>
  void extend(BondMask ext, const BondMask& covered, const SetIds& parent) {
    if (D + 1 == max_) {
      last_level<D>(ext, parent);
      return;
    }
    if constexpr (D + 1 < kLanes) {
      for (std::size_t word = 0; word < W; ++word) {
        while (ext[word] != 0) {
          const auto w = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(ext[word])));
          ext[word] &= ext[word] - 1;
          SetIds ids = parent;
          push<D>(w, ids);
          if (D + 1 >= min_) visit<D + 1>(ids.sorted, atoms_);
          // What remains of the extension, plus the neighbours of w above
          // the root that no member covers yet.
          BondMask next;
          BondMask next_covered;
          const BondMask& around = neighbours_[w];
          for (std::size_t i = 0; i < W; ++i) {
            next[i] = ext[i] | (around[i] & ~covered[i] & above_[i]);
            next_covered[i] = covered[i] | around[i];
          }
          extend<D + 1>(next, next_covered, ids);
          pop<D>(w);
        }
      }
    }
  }

  // The sets of max bonds, which grow no further: only their ids and atom
  // count are needed.
  template <std::uint32_t D>
  void last_level(const BondMask& ext, const SetIds& parent) {
    for (std::size_t word = 0; word < W; ++word) {
      for (std::uint64_t bits = ext[word]; bits != 0; bits &= bits - 1) {
        const BondRow& row = tables_.bonds[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
        const std::uint32_t atoms = atoms_ + (degree_[row.begin] == 0) + (degree_[row.end] == 0);
        ++degree_[row.begin];
        ++degree_[row.end];
        SortedIds sorted = parent.sorted;
        move_members(at_[row.begin] | at_[row.end], parent.by_member, sorted);
        sorted.insert(tables_.lanes[id(row)]);
        --degree_[row.begin];
        --degree_[row.end];
        visit<D + 1>(sorted, atoms);
      }
    }
  }

  [[nodiscard]] std::uint16_t id(const BondRow& row) const {
    return tables_.entry_ids[row.first + (degree_[row.begin] - 1u) * row.columns + (degree_[row.end] - 1u)];
  }
  // The members in `touched` take the ids of their set degrees now.
  [[gnu::always_inline]] void move_members(std::uint32_t touched, const std::array<std::uint16_t, kLanes>& before, SortedIds& sorted,
                    std::uint16_t* after = nullptr) const {
    for (; touched != 0; touched &= touched - 1) {
      const auto member = static_cast<std::uint32_t>(std::countr_zero(touched));
      const std::uint16_t now = id(tables_.bonds[members_[member]]);
      sorted.remove(tables_.lanes[before[member]]);
      sorted.insert(tables_.lanes[now]);
      if (after != nullptr) after[member] = now;
    }
  }

  // Adds the member D.
  template <std::uint32_t D>
  void push(std::uint32_t bond, SetIds& ids) {
    const BondRow& row = tables_.bonds[bond];
    atoms_ += degree_[row.begin]++ == 0;
    atoms_ += degree_[row.end]++ == 0;
    // The members at either atom have a new set degree there.
    move_members(at_[row.begin] | at_[row.end], ids.by_member, ids.sorted, ids.by_member.data());
    const std::uint16_t own = id(row);
    ids.sorted.insert(tables_.lanes[own]);
    ids.by_member[D] = own;
    at_[row.begin] |= 1u << D;
    at_[row.end] |= 1u << D;
    members_[D] = bond;
  }
  template <std::uint32_t D>
  void pop(std::uint32_t bond) {
    const BondRow& row = tables_.bonds[bond];
    at_[row.begin] &= ~(1u << D);
    at_[row.end] &= ~(1u << D);
    atoms_ -= --degree_[row.begin] == 0;
    atoms_ -= --degree_[row.end] == 0;
  }

  // A set of S >= 2 bonds: its sorted ids and atom count give its hash,
  // which a recent set may have had.
  template <std::uint32_t S>
  void visit(const SortedIds& sorted, std::uint32_t atoms) {
    ++out_.set_count;
    const std::array<std::uint64_t, 2> key = sorted.key();
    // The atom count (at most 9) goes into the top four bits of the last
    // lane: ids stay below kMostIds, so that lane's low twelve bits tell an
    // id from kFree and its top bits are free for the count.
    const std::uint64_t upper = key[1] ^ (std::uint64_t{atoms} << 60);
    std::array<std::uint64_t, 2>& recent = recent_[((key[0] * 0x9e3779b97f4a7c15u) ^ (upper * 0xc2b2ae3d27d4eb4fu)) >> slot_shift_];
    if (recent[0] == key[0] && recent[1] == upper) return;
    recent = {key[0], upper};
    std::uint32_t h = 0;
    [&]<std::uint32_t... I>(std::integer_sequence<std::uint32_t, I...>) {
      ((h = hash_combine(h, tables_.values[static_cast<std::uint16_t>(key[I / 4] >> (16 * (I % 4)))])), ...);
    }(std::make_integer_sequence<std::uint32_t, S>());
    emit(hash_combine(h, atoms));
  }
  void emit(std::uint32_t h) {
    // Distinct id lists may still share a hash.
    std::uint64_t& slot = seen_[h & (seen_.size() - 1)];
    const std::uint64_t key = std::uint64_t{h} | (std::uint64_t{1} << 32);
    if (slot == key) return;
    slot = key;
    out_.hashes.push_back(h);
  }

  const BondSetGraph& graph_;
  const Tables& tables_;
  std::vector<BondMask> neighbours_;
  // Per atom, the members at it (bit i for the member added i-th) and their
  // number; 32-bit, since byte stores could alias every other field and make
  // the compiler reload them.
  std::vector<std::uint32_t> at_;
  std::vector<std::uint32_t> degree_;
  std::array<std::uint32_t, kLanes> members_{};
  std::uint32_t atoms_ = 0;
  BondMask above_{};
  std::uint32_t min_;
  std::uint32_t max_;
  std::uint64_t set_limit_;
  // Sets hashed recently: their sorted ids with the atom count.
  std::vector<std::array<std::uint64_t, 2>> recent_;
  std::vector<std::uint64_t> seen_;
  std::uint32_t slot_shift_;
  BondSetHashes out_;
};

}  // namespace

std::optional<BondSetHashes> hash_connected_bond_sets(const BondSetGraph& graph, std::uint32_t min,
                                                      std::uint32_t max, std::uint64_t set_limit) {
  const std::size_t m = graph.ends.size();
  if (max > kLanes || m > 512) return std::nullopt;
  const std::optional<Tables> tables = make_tables(graph, max);
  if (!tables) return std::nullopt;
  if (m <= 64) return SetHasher<1>(graph, *tables, min, max, set_limit).run();
  if (m <= 128) return SetHasher<2>(graph, *tables, min, max, set_limit).run();
  if (m <= 256) return SetHasher<4>(graph, *tables, min, max, set_limit).run();
  return SetHasher<8>(graph, *tables, min, max, set_limit).run();
}

}  // namespace tarvex::fingerprints
