#include "fingerprints/avalon/ring_sets.hpp"

#include <algorithm>
#include <bit>
#include <utility>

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

AvalonRingList find_avalon_ring_closures(const AvalonBondPairs& pairs) {
  std::uint64_t top = 0;
  for (const auto& [a, b] : pairs) top = std::max({top, a, b});
  std::vector<std::int64_t> parent(top + 1, -1);
  std::vector<std::uint32_t> label(top + 1, 0);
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
  rings.reserve(8);  // enough for most molecules without regrowing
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

AvalonRingList find_avalon_envelope_rings(const AvalonRingList& rings, std::uint64_t atom_count,
                                          const AvalonBondPairs& pairs) {
  AvalonRingList envelopes;
  std::vector<std::uint32_t> ends(atom_count + 1, 0);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    for (std::size_t k = i + 1; k < rings.size(); ++k) {
      if (!rings[i].bonds.intersects(rings[k].bonds)) continue;
      const AvalonBondSet shared = rings[i].bonds.intersection(rings[k].bonds);
      std::fill(ends.begin(), ends.end(), 0);
      for (std::uint64_t bond = 0; bond < pairs.size(); ++bond) {
        if (!shared.contains(bond)) continue;
        for (std::uint64_t atom : {pairs[bond].first, pairs[bond].second}) {
          if (atom <= atom_count) ++ends[atom];
        }
      }
      const auto path_ends = std::count(ends.begin(), ends.end(), 1u);
      if (path_ends != 2) continue;
      AvalonBondSet around = rings[i].bonds.symmetric_difference(rings[k].bonds);
      const std::uint64_t size = around.count();
      envelopes.push_back({std::move(around), size});
    }
  }
  std::reverse(envelopes.begin(), envelopes.end());
  return envelopes;
}

}  // namespace tarvex::fingerprints::avalon
