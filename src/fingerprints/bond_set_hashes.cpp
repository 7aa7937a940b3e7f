#include "fingerprints/bond_set_hashes.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "fingerprints/generator.hpp"

namespace tarvex::fingerprints {

std::uint32_t bond_hash_in_set(const BondSetGraph& graph, std::uint64_t bond, std::uint32_t begin_degree,
                               std::uint32_t end_degree) {
  std::uint32_t inv1 = graph.invariants[graph.ends[bond][0]];
  std::uint32_t inv2 = graph.invariants[graph.ends[bond][1]];
  std::uint32_t deg1 = begin_degree;
  std::uint32_t deg2 = end_degree;
  if (inv2 > inv1 || (inv2 == inv1 && deg2 > deg1)) {
    std::swap(inv1, inv2);
    std::swap(deg1, deg2);
  }
  // The bond's neighbours in the set are the other set bonds at its ends.
  std::uint32_t h = begin_degree + end_degree - 2;
  h = hash_combine(h, graph.bond_values[bond]);
  h = hash_combine(h, inv1);
  h = hash_combine(h, deg1);
  h = hash_combine(h, inv2);
  h = hash_combine(h, deg2);
  return h;
}

namespace {

// The largest set held; ids stay below kFree.
constexpr std::uint32_t kLanes = 8;
constexpr std::uint16_t kFree = 0x7fff;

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

// Absent when the values need ids from kFree on.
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
  // max) share their hashes: per bond, (its kind packed when it fits in 64
  // bits, else its own index above every packed kind, bond).
  std::vector<std::pair<std::uint64_t, std::uint32_t>> kinds;
  for (std::uint32_t k = 0; k < m; ++k) {
    if (!graph.usable[k]) continue;
    const auto [begin, end] = graph.ends[k];
    const std::uint32_t parts[5] = {graph.bond_values[k], graph.invariants[begin], graph.invariants[end],
                                    std::min(usable_degree[begin], max), std::min(usable_degree[end], max)};
    const bool packs = parts[0] < 128 && parts[1] < 65536 && parts[2] < 65536;
    const std::uint64_t kind = packs ? std::uint64_t{parts[0]} << 48 | std::uint64_t{parts[1]} << 32 |
                                           std::uint64_t{parts[2]} << 16 | parts[3] << 8 | parts[4]
                                     : (std::uint64_t{1} << 63) | k;
    kinds.emplace_back(kind, k);
  }
  std::sort(kinds.begin(), kinds.end());
  out.bonds.resize(m);
  // (hash << 32 | entry) of every entry.
  std::vector<std::uint64_t> entries;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::uint32_t k = kinds[i].second;
    BondRow& row = out.bonds[k];
    row.begin = graph.ends[k][0];
    row.end = graph.ends[k][1];
    row.columns = std::min(usable_degree[row.end], max);
    if (i > 0 && kinds[i].first == kinds[i - 1].first) {
      row.first = out.bonds[kinds[i - 1].second].first;
      continue;
    }
    row.first = static_cast<std::uint32_t>(entries.size());
    // A set of at most max bonds holds the bond and d1 - 1 + d2 - 1 others
    // at its atoms; the entries beyond stay unread and repeat the first.
    const std::uint32_t rows = std::min(usable_degree[row.begin], max);
    const std::uint64_t unread = std::uint64_t{bond_hash_in_set(graph, k, 1, 1)} << 32;
    for (std::uint32_t d1 = 1; d1 <= rows; ++d1) {
      for (std::uint32_t d2 = 1; d2 <= row.columns; ++d2) {
        const std::uint64_t h = d1 + d2 <= max + 1 ? std::uint64_t{bond_hash_in_set(graph, k, d1, d2)} << 32 : unread;
        entries.push_back(h | entries.size());
      }
    }
  }
  out.entry_ids.resize(entries.size());
  std::sort(entries.begin(), entries.end());
  for (const std::uint64_t entry : entries) {
    const auto h = static_cast<std::uint32_t>(entry >> 32);
    if (out.values.empty() || out.values.back() != h) out.values.push_back(h);
    out.entry_ids[static_cast<std::uint32_t>(entry)] = static_cast<std::uint16_t>(out.values.size() - 1);
  }
  if (out.values.size() >= kFree) return std::nullopt;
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
    Recent& recent = recent_[((key[0] * 0x9e3779b97f4a7c15u) ^ (key[1] * 0xc2b2ae3d27d4eb4fu) ^ atoms) >> slot_shift_];
    if (recent.key[0] == key[0] && recent.key[1] == key[1] && recent.atoms == atoms) return;
    recent.key = key;
    recent.atoms = atoms;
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

  // A set hashed recently: its sorted ids and atom count.
  struct Recent {
    std::array<std::uint64_t, 2> key{};
    std::uint32_t atoms = 0;
  };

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
  std::vector<Recent> recent_;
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
