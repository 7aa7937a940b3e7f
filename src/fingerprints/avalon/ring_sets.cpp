#include "fingerprints/avalon/ring_sets.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/thread_rows.hpp"

namespace tarvex::fingerprints::avalon {

bool AvalonBondSet::intersects(const AvalonBondSet& other) const {
  const std::size_t n = std::min(size_, other.size_);
  const std::uint64_t* mine = data();
  const std::uint64_t* theirs = other.data();
  for (std::size_t i = 0; i < n; ++i) {
    if ((mine[i] & theirs[i]) != 0) return true;
  }
  return false;
}

AvalonBondSet AvalonBondSet::intersection(const AvalonBondSet& other) const {
  AvalonBondSet result(max_member_);
  const std::size_t n = std::min({size_, other.size_, result.size_});
  const std::uint64_t* mine = data();
  const std::uint64_t* theirs = other.data();
  std::uint64_t* out = result.data();
  for (std::size_t i = 0; i < n; ++i) out[i] = mine[i] & theirs[i];
  return result;
}

AvalonBondSet AvalonBondSet::symmetric_difference(const AvalonBondSet& other) const {
  AvalonBondSet result(max_member_);
  const std::size_t n = std::min({size_, other.size_, result.size_});
  const std::uint64_t* mine = data();
  const std::uint64_t* theirs = other.data();
  std::uint64_t* out = result.data();
  for (std::size_t i = 0; i < n; ++i) out[i] = mine[i] ^ theirs[i];
  return result;
}

std::uint64_t AvalonBondSet::count() const {
  std::uint64_t n = 0;
  for (std::uint64_t word : words()) n += static_cast<std::uint64_t>(std::popcount(word));
  return n;
}

namespace {

// The generator seeded with 1 and past its 310 discarded draws, made once.
struct SeededRandom {
  std::int32_t words[31];
  int front, rear;
};

}  // namespace

AvalonRandom::AvalonRandom() {
  static const SeededRandom kSeeded = [] {
    AvalonRandom fresh(0);
    fresh.words_[0] = 1;
    for (int k = 1; k < 31; ++k) {
      // 16807 x word mod (2^31 - 1) by Schrage's decomposition.
      const std::int32_t hi = fresh.words_[k - 1] / 127773;
      const std::int32_t lo = fresh.words_[k - 1] % 127773;
      std::int32_t word = 16807 * lo - 2836 * hi;
      if (word < 0) word += 2147483647;
      fresh.words_[k] = word;
    }
    for (int i = 0; i < 310; ++i) fresh.next();
    SeededRandom seeded{};
    std::copy(std::begin(fresh.words_), std::end(fresh.words_), seeded.words);
    seeded.front = fresh.front_;
    seeded.rear = fresh.rear_;
    return seeded;
  }();
  std::copy(std::begin(kSeeded.words), std::end(kSeeded.words), words_);
  front_ = kSeeded.front;
  rear_ = kSeeded.rear;
}

std::uint32_t AvalonRandom::next() {
  const std::uint32_t sum =
      static_cast<std::uint32_t>(words_[front_]) + static_cast<std::uint32_t>(words_[rear_]);
  words_[front_] = static_cast<std::int32_t>(sum);
  const std::uint32_t result = sum >> 1;
  front_ = front_ == 30 ? 0 : front_ + 1;
  rear_ = rear_ == 30 ? 0 : rear_ + 1;
  return result;
}

namespace {

// The spanning forest's rows and the envelope counts, kept with the thread:
// ring perception runs several times per fingerprint.
struct RingSearchRows {
  std::vector<std::int64_t> parent;
  std::vector<std::uint32_t> label, ends;
  std::vector<std::uint64_t> touched;
  void release_large_rows() { release_if_large(parent, label, ends, touched); }
};

}  // namespace

AvalonRingList find_avalon_ring_closures(const AvalonBondPairs& pairs) {
  std::uint64_t top = 0;
  for (const auto& [a, b] : pairs) top = std::max(top, std::max(a, b));
  const ThreadRows<RingSearchRows> rows;
  std::vector<std::int64_t>& parent = rows->parent;
  std::vector<std::uint32_t>& label = rows->label;
  parent.assign(top + 1, -1);
  label.assign(top + 1, 0);
  std::uint32_t components = 0;
  const auto other_end = [&](std::int64_t bond, std::uint64_t atom) {
    const auto& [a, b] = pairs[static_cast<std::size_t>(bond)];
    return a + b - atom;
  };
  const auto depth_of = [&](std::uint64_t atom) {
    std::uint64_t depth = 0;
    while (parent[atom] >= 0) {
      atom = other_end(parent[atom], atom);
      ++depth;
    }
    return depth;
  };
  AvalonRingList rings;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [x, y] = pairs[i];
    if (x == 0 || y == 0 || x == y) continue;
    const auto bond = static_cast<std::int64_t>(i);
    if (label[x] == 0 && label[y] == 0) {
      label[x] = label[y] = ++components;
      parent[y] = bond;
    } else if (label[x] == 0) {
      label[x] = label[y];
      parent[x] = bond;
    } else if (label[y] == 0) {
      label[y] = label[x];
      parent[y] = bond;
    } else if (label[x] != label[y]) {
      const std::uint32_t from = label[y];
      for (std::uint32_t& l : label) {
        if (l == from) l = label[x];
      }
      // Re-root y's tree at y, hanging it from x through this bond.
      std::uint64_t atom = y;
      std::int64_t incoming = bond;
      while (true) {
        const std::int64_t next_bond = parent[atom];
        parent[atom] = incoming;
        if (next_bond < 0) break;
        const std::uint64_t next = other_end(next_bond, atom);
        incoming = next_bond;
        atom = next;
      }
    } else {
      if (rings.empty()) rings.reserve(8);  // enough for most molecules without regrowing
      AvalonRing ring{AvalonBondSet(pairs.size()), 0};
      ring.bonds.insert(i);
      std::uint64_t dx = depth_of(x), dy = depth_of(y);
      std::uint64_t deep = y, shallow = x;
      if (dx > dy) {
        std::swap(deep, shallow);
        std::swap(dx, dy);
      }
      const std::uint64_t difference = dy - dx;
      for (std::uint64_t s = 0; s < difference; ++s) {
        ring.bonds.insert(static_cast<std::uint64_t>(parent[deep]));
        deep = other_end(parent[deep], deep);
      }
      std::uint64_t joint = 0;
      while (deep != shallow) {
        ring.bonds.insert(static_cast<std::uint64_t>(parent[deep]));
        ring.bonds.insert(static_cast<std::uint64_t>(parent[shallow]));
        deep = other_end(parent[deep], deep);
        shallow = other_end(parent[shallow], shallow);
        ++joint;
      }
      ring.size = 1 + difference + 2 * joint;
      rings.push_back(std::move(ring));
    }
  }
  std::reverse(rings.begin(), rings.end());
  return rings;
}

void refine_avalon_rings(AvalonRingList& rings) {
  if (rings.empty()) return;
  AvalonRandom random;
  int equal_replacements = 0;
  bool changed = true;
  while (changed && equal_replacements < 5) {
    changed = false;
    for (std::size_t j = 0; j < rings.size(); ++j) {
      for (std::size_t p = j + 1; p < rings.size(); ++p) {
        if (rings[j].size > rings[p].size) std::swap(rings[j], rings[p]);
      }
    }
    for (std::size_t g = 0; g < rings.size(); ++g) {
      for (std::size_t k = g + 1; k < rings.size(); ++k) {
        if (!rings[g].bonds.intersects(rings[k].bonds)) continue;
        AvalonBondSet x = rings[g].bonds.symmetric_difference(rings[k].bonds);
        const std::uint64_t s = x.count();
        const std::uint64_t a = rings[g].size, b = rings[k].size;
        if (s == 0 || (s > a && s > b)) continue;
        AvalonRing* replaced = nullptr;
        if (a <= b) {
          if (s < b || (s == b && (random.next() / 10) % 2 == 1)) replaced = &rings[k];
        } else {
          if (s < a || (s == a && (random.next() / 10) % 2 == 1)) replaced = &rings[g];
        }
        if (replaced == nullptr) continue;
        equal_replacements = s == replaced->size ? equal_replacements + 1 : 0;
        replaced->bonds = std::move(x);
        replaced->size = s;
        changed = true;
      }
    }
  }
}

namespace {

using Words = std::vector<std::uint64_t>;

bool has_bit(const std::uint64_t* words, std::size_t bit) {
  return ((words[bit >> 6] >> (bit & 63)) & 1) != 0;
}

// The rings `members` of a list as rows of a GF(2) elimination that also
// records which rings each row sums, so that a cycle in their span can be
// written as a sum of them (bit i of a sum: members[i]). Rows and sums are
// stored flat, `bond_words` and `sum_words` words each.
class RingElimination {
 public:
  RingElimination(const AvalonRingList& rings, std::span<const std::size_t> members,
                  std::size_t bond_words)
      : bond_words_(bond_words), sum_words_(members.size() / 64 + 1) {
    Words row(bond_words_), sum(sum_words_);
    for (std::size_t i = 0; i < members.size(); ++i) {
      std::fill(row.begin(), row.end(), 0);
      std::fill(sum.begin(), sum.end(), 0);
      const auto words = rings[members[i]].bonds.words();
      std::copy_n(words.begin(), std::min(words.size(), bond_words_), row.begin());
      sum[i >> 6] |= std::uint64_t{1} << (i & 63);
      reduce(row.data(), sum.data());
      const auto first =
          std::find_if(row.begin(), row.end(), [](std::uint64_t w) { return w != 0; });
      if (first == row.end()) continue;  // dependent: cannot happen for a basis
      pivots_.push_back(static_cast<std::size_t>(first - row.begin()) * 64 +
                        static_cast<std::size_t>(std::countr_zero(*first)));
      rows_.insert(rows_.end(), row.begin(), row.end());
      sums_.insert(sums_.end(), sum.begin(), sum.end());
    }
  }

  [[nodiscard]] std::size_t sum_words() const { return sum_words_; }

  // Reduces `row` to 0 when it lies in the span, adding to `sum` the rings
  // it is the sum of.
  void reduce(std::uint64_t* row, std::uint64_t* sum) const {
    for (std::size_t i = 0; i < pivots_.size(); ++i) {
      if (!has_bit(row, pivots_[i])) continue;
      const std::uint64_t* r = rows_.data() + i * bond_words_;
      const std::uint64_t* s = sums_.data() + i * sum_words_;
      for (std::size_t w = 0; w < bond_words_; ++w) row[w] ^= r[w];
      for (std::size_t w = 0; w < sum_words_; ++w) sum[w] ^= s[w];
    }
  }

 private:
  std::size_t bond_words_, sum_words_;
  Words rows_, sums_;
  std::vector<std::size_t> pivots_;
};

// Horton's candidates shorter than `limit` over the bonds `ring_bonds`: for
// every ring atom v and ring bond (x, y), the shortest path from v to x,
// the bond, and the shortest path from y back to v, when the two paths meet
// only at v. They contain a minimum cycle basis of those bonds. Each cycle
// is kept once; candidate i occupies words [i * stride, (i + 1) * stride)
// of `bonds`, shortest first.
struct ShortCycles {
  std::size_t stride = 0;
  Words bonds;
  std::vector<std::uint64_t> sizes;

  [[nodiscard]] const std::uint64_t* cycle(std::size_t i) const {
    return bonds.data() + i * stride;
  }
};

ShortCycles short_cycles(const AvalonBondPairs& pairs, const Words& ring_bonds,
                         std::uint64_t limit) {
  ShortCycles found;
  found.stride = ring_bonds.size();
  std::vector<std::size_t> members;
  std::uint64_t top_atom = 0;
  for (std::size_t b = 0; b < pairs.size(); ++b) {
    if (!has_bit(ring_bonds.data(), b)) continue;
    members.push_back(b);
    top_atom = std::max({top_atom, pairs[b].first, pairs[b].second});
  }
  // Ring bonds around each atom, as (neighbour, bond) runs.
  std::vector<std::uint32_t> starts(top_atom + 2, 0);
  for (std::size_t b : members) ++starts[pairs[b].first + 1], ++starts[pairs[b].second + 1];
  for (std::uint64_t a = 0; a <= top_atom; ++a) starts[a + 1] += starts[a];
  std::vector<std::pair<std::uint64_t, std::size_t>> around(starts[top_atom + 1]);
  for (std::size_t b : members) {
    around[starts[pairs[b].first]++] = {pairs[b].second, b};
    around[starts[pairs[b].second]++] = {pairs[b].first, b};
  }
  for (std::uint64_t a = top_atom + 1; a > 0; --a) starts[a] = starts[a - 1];
  starts[0] = 0;
  const auto other = [&](std::size_t bond, std::uint64_t atom) {
    return pairs[bond].first + pairs[bond].second - atom;
  };
  std::vector<std::uint64_t> depth(top_atom + 1, 0), queue;  // depth 0: not reached
  std::vector<std::size_t> parent(top_atom + 1, 0), place(top_atom + 1, 0);
  std::vector<std::uint8_t> on_path(top_atom + 1, 0);
  // The cycle of bond b = (x, y) off the tree from v, when simple and
  // shorter than the limit.
  const auto add_candidate = [&](std::uint64_t v, std::size_t b) {
    const auto [x, y] = pairs[b];
    const std::uint64_t size = depth[x] + depth[y] - 1;
    if (size >= limit) return;
    const std::size_t at = found.bonds.size();
    found.bonds.resize(at + found.stride, 0);
    std::uint64_t* cycle = found.bonds.data() + at;
    cycle[b >> 6] |= std::uint64_t{1} << (b & 63);
    for (std::uint64_t a = x; a != v; a = other(parent[a], a)) {
      on_path[a] = 1;
      cycle[parent[a] >> 6] |= std::uint64_t{1} << (parent[a] & 63);
    }
    bool simple = true;
    for (std::uint64_t a = y; a != v; a = other(parent[a], a)) {
      if (on_path[a]) simple = false;
      cycle[parent[a] >> 6] |= std::uint64_t{1} << (parent[a] & 63);
    }
    for (std::uint64_t a = x; a != v; a = other(parent[a], a)) on_path[a] = 0;
    if (simple) {
      found.sizes.push_back(size);
    } else {
      found.bonds.resize(at);
    }
  };
  for (std::uint64_t v = 1; v <= top_atom; ++v) {
    if (starts[v] == starts[v + 1]) continue;
    queue.assign(1, v);
    depth[v] = 1;
    place[v] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t atom = queue[head];
      if (2 * depth[atom] - 1 >= limit) continue;  // no shorter cycle runs further out
      for (std::uint32_t slot = starts[atom]; slot < starts[atom + 1]; ++slot) {
        const auto [next, bond] = around[slot];
        if (depth[next] == 0) {
          depth[next] = depth[atom] + 1;
          parent[next] = bond;
          place[next] = queue.size();
          queue.push_back(next);
          continue;
        }
        // A bond off the tree between reached atoms is met first from the
        // end that is expanded first, with its other end reached already
        // (else it would have joined the tree): taken there, once. A bond
        // whose ends both lie beyond the limit makes no shorter cycle.
        if ((atom != v && parent[atom] == bond) || (next != v && parent[next] == bond)) continue;
        if (place[next] < head) continue;  // taken when `next` was expanded
        add_candidate(v, bond);
      }
    }
    for (std::uint64_t atom : queue) depth[atom] = 0;
  }
  // Shortest first, each cycle once (a ring is met from each of its atoms).
  std::vector<std::size_t> order(found.sizes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto words_of = [&](std::size_t i) {
    return std::span<const std::uint64_t>(found.cycle(i), found.stride);
  };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (found.sizes[a] != found.sizes[b]) return found.sizes[a] < found.sizes[b];
    return std::ranges::lexicographical_compare(words_of(a), words_of(b));
  });
  ShortCycles out;
  out.stride = found.stride;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && std::ranges::equal(words_of(order[k]), words_of(order[k - 1]))) continue;
    out.bonds.insert(out.bonds.end(), found.cycle(order[k]), found.cycle(order[k]) + found.stride);
    out.sizes.push_back(found.sizes[order[k]]);
  }
  return out;
}

// Matroid exchange within one group of rings: a cycle shorter than the
// longest ring of its sum takes that ring's place. Each exchange shortens
// the group's total, and when none applies the group is a minimum basis.
void exchange_for_shorter_cycles(AvalonRingList& rings, std::span<const std::size_t> group,
                                 const AvalonBondPairs& pairs) {
  const std::size_t bond_words = pairs.size() / 64 + 1;
  Words ring_bonds(bond_words, 0);
  std::uint64_t largest = 0;
  for (std::size_t r : group) {
    const auto words = rings[r].bonds.words();
    for (std::size_t w = 0; w < std::min(words.size(), bond_words); ++w) ring_bonds[w] |= words[w];
    largest = std::max(largest, rings[r].size);
  }
  const ShortCycles cycles = short_cycles(pairs, ring_bonds, largest);
  Words row(bond_words), sum;
  bool exchanged = !cycles.sizes.empty();
  while (exchanged) {
    exchanged = false;
    const RingElimination basis(rings, group, bond_words);
    sum.resize(basis.sum_words());
    for (std::size_t c = 0; c < cycles.sizes.size(); ++c) {
      std::copy_n(cycles.cycle(c), bond_words, row.begin());
      std::fill(sum.begin(), sum.end(), 0);
      basis.reduce(row.data(), sum.data());
      std::size_t longest = rings.size();
      for (std::size_t i = 0; i < group.size(); ++i) {
        if (has_bit(sum.data(), i) &&
            (longest == rings.size() || rings[group[i]].size >= rings[longest].size)) {
          longest = group[i];
        }
      }
      if (longest == rings.size() || rings[longest].size <= cycles.sizes[c]) continue;
      AvalonBondSet bonds(rings[longest].bonds.max_member());
      for (std::size_t b = 0; b < pairs.size(); ++b) {
        if (has_bit(cycles.cycle(c), b)) bonds.insert(b);
      }
      rings[longest] = {std::move(bonds), cycles.sizes[c]};
      exchanged = true;
      break;
    }
  }
}

}  // namespace

void complete_avalon_rings(AvalonRingList& rings, const AvalonBondPairs& pairs) {
  // Very large ring systems are left alone, to bound the work.
  constexpr std::size_t kMostRings = 128;
  if (rings.size() < 3 || rings.size() > kMostRings) return;
  // Rings that share no bond lie in separate blocks, whose bases are
  // independent: only a group of three or more rings joined by shared bonds
  // can stop above a smallest basis (two are refined exactly). A group of
  // rings of at most six bonds is left as it is: exchanges there would cost
  // every fused ring system for no drug seen to need them.
  std::vector<std::size_t> group_of(rings.size());
  for (std::size_t r = 0; r < rings.size(); ++r) group_of[r] = r;
  const auto root = [&](std::size_t r) {
    while (group_of[r] != r) r = group_of[r] = group_of[group_of[r]];
    return r;
  };
  for (std::size_t i = 0; i < rings.size(); ++i) {
    for (std::size_t k = i + 1; k < rings.size(); ++k) {
      if (root(i) != root(k) && rings[i].bonds.intersects(rings[k].bonds)) {
        group_of[root(k)] = root(i);
      }
    }
  }
  std::vector<std::size_t> group;
  for (std::size_t g = 0; g < rings.size(); ++g) {
    if (root(g) != g) continue;
    group.clear();
    bool large = false;
    for (std::size_t r = 0; r < rings.size(); ++r) {
      if (root(r) != g) continue;
      group.push_back(r);
      large = large || rings[r].size > 6;
    }
    if (group.size() >= 3 && large) exchange_for_shorter_cycles(rings, group, pairs);
  }
}

AvalonRingList find_avalon_envelope_rings(const AvalonRingList& rings, std::uint64_t atom_count,
                                          const AvalonBondPairs& pairs) {
  AvalonRingList envelopes;
  const ThreadRows<RingSearchRows> rows;
  std::vector<std::uint32_t>& ends = rows->ends;
  std::vector<std::uint64_t>& touched = rows->touched;
  ends.assign(atom_count + 1, 0);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    for (std::size_t k = i + 1; k < rings.size(); ++k) {
      if (!rings[i].bonds.intersects(rings[k].bonds)) continue;
      // The shared bonds form one path when exactly two atoms end one of
      // them: only the atoms they touch are counted and cleared again.
      const AvalonBondSet shared = rings[i].bonds.intersection(rings[k].bonds);
      touched.clear();
      const std::span<const std::uint64_t> words = shared.words();
      for (std::size_t w = 0; w < words.size(); ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
          const std::uint64_t bond = 64 * w + static_cast<std::uint64_t>(std::countr_zero(bits));
          if (bond >= pairs.size()) continue;
          for (std::uint64_t atom : {pairs[bond].first, pairs[bond].second}) {
            if (atom > atom_count) continue;
            if (ends[atom]++ == 0) touched.push_back(atom);
          }
        }
      }
      std::size_t path_ends = 0;
      for (std::uint64_t atom : touched) path_ends += ends[atom] == 1, ends[atom] = 0;
      if (path_ends != 2) continue;
      AvalonBondSet around = rings[i].bonds.symmetric_difference(rings[k].bonds);
      const std::uint64_t size = around.count();
      if (envelopes.empty()) envelopes.reserve(rings.size());  // room for most lists' envelopes
      envelopes.push_back({std::move(around), size});
    }
  }
  std::reverse(envelopes.begin(), envelopes.end());
  return envelopes;
}

}  // namespace tarvex::fingerprints::avalon
