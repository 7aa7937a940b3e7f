#include "depict/canonical_numbering.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/values/property_numeric.hpp"

namespace tarvex::depict {

namespace {

using model::ChiralTag;

// Whether the tag is one the copy can carry over: none, or a tetrahedral
// tag whose sense flips with an odd reordering of the neighbours.
bool carried_over(ChiralTag tag) {
  return tag == ChiralTag::Unspecified || tag == ChiralTag::TetrahedralCw ||
         tag == ChiralTag::TetrahedralCcw;
}

// The parity of the permutation that turns `from` into `to` (same members);
// `from` is left reordered.
bool odd_permutation(std::vector<std::uint64_t>& from, const std::vector<std::uint64_t>& to) {
  bool odd = false;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (from[i] == to[i]) continue;
    const auto at = std::find(from.begin() + static_cast<std::ptrdiff_t>(i) + 1, from.end(), to[i]);
    if (at == from.end()) return false;
    std::iter_swap(from.begin() + static_cast<std::ptrdiff_t>(i), at);
    odd = !odd;
  }
  return odd;
}

// The working rows of the ordering, kept per thread; molecules above the
// numbering limit never reach it, so they stay small.
struct OrderRows {
  using Key = std::array<std::int64_t, 8>;
  std::vector<Key> keys;
  std::vector<std::uint64_t> classes;
  std::vector<std::uint64_t> order;
  // (class, digest of the neighbours, atom), sorted as a whole: the atom
  // breaks every tie, so any sort gives the one order.
  struct Refined {
    std::uint64_t klass;
    std::uint64_t digest;
    std::uint64_t atom;
    friend bool operator<(const Refined& a, const Refined& b) {
      if (a.klass != b.klass) return a.klass < b.klass;
      if (a.digest != b.digest) return a.digest < b.digest;
      return a.atom < b.atom;
    }
  };
  std::vector<Refined> refined;
  // The first keys packed into two words, held where a refined key holds
  // its class and digest.
  std::vector<Refined> packed;
  std::vector<std::uint64_t> around;
  std::vector<char> seen;
};

OrderRows& order_rows() {
  thread_local OrderRows rows;
  return rows;
}

// The atoms in an order that depends on the molecule only, up to atoms the
// refinement cannot tell apart (in practice symmetry-equivalent ones, which
// give the same picture whichever comes first; the original index decides
// between them). Classes start from what an atom is (element, isotope,
// charge, hydrogens, degree, aromaticity, a stored CIP rank, whether it
// carries a tag) and are refined by the sorted (class, bond order) lists of
// the neighbours until the number of classes stops growing; the atoms are
// then numbered along a breadth-first walk in class order.
std::vector<std::uint64_t> refined_order(const model::TopologyBlock& topology,
                                         const core::ValenceRows& valences) {
  const std::uint64_t n = topology.atoms.size();
  OrderRows& rows = order_rows();
  std::vector<OrderRows::Key>& keys = rows.keys;
  keys.resize(n);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    const model::Atom& row = topology.atoms[atom];
    std::int64_t cip = -1;
    if (const model::PropertyValue* value = row.body.props.get("_CIPRank")) {
      if (auto rank = core::property_value_as_u32(*value)) cip = *rank;
    }
    const std::int64_t implicit =
        atom < valences.implicit_hydrogens.size() ? valences.implicit_hydrogens[atom] : 0;
    keys[atom] = {row.atomic_number,
                  row.body.isotope.value_or(0),
                  row.body.formal_charge,
                  row.body.explicit_hydrogens + implicit,
                  static_cast<std::int64_t>(model::adjacency_neighbors(topology.adjacency, atom).size()),
                  row.body.is_aromatic ? 1 : 0,
                  cip,
                  row.body.chiral_tag == ChiralTag::Unspecified ? 0 : 1};
  }
  std::vector<std::uint64_t>& classes = rows.classes;
  std::vector<std::uint64_t>& order = rows.order;
  classes.assign(n, 0);
  order.resize(n);
  std::uint64_t count = 0;
  {
    // By key, then by index. Each field fits a range of bits of two words,
    // in the key's order, so comparing the words compares the keys; a key
    // with a field out of its range (hydrogen counts beyond any real atom)
    // has the sort compare the fields themselves.
    std::vector<OrderRows::Refined>& packed = rows.packed;
    packed.resize(n);
    bool fits = true;
    for (std::uint64_t atom = 0; atom < n; ++atom) {
      const OrderRows::Key& key = keys[atom];
      const std::uint64_t hydrogens = static_cast<std::uint64_t>(key[3] + (std::int64_t{1} << 31));
      fits = fits && key[3] >= -(std::int64_t{1} << 31) && hydrogens < (std::uint64_t{1} << 32) &&
             key[4] < (std::int64_t{1} << 28);
      packed[atom] = {static_cast<std::uint64_t>(key[0]) << 56 |
                          static_cast<std::uint64_t>(key[1]) << 40 |
                          static_cast<std::uint64_t>(key[2] + 128) << 32 | (hydrogens & 0xffffffffULL),
                      static_cast<std::uint64_t>(key[4]) << 35 | static_cast<std::uint64_t>(key[5]) << 34 |
                          static_cast<std::uint64_t>(key[6] + 1) << 1 |
                          static_cast<std::uint64_t>(key[7]),
                      atom};
    }
    if (fits) {
      std::sort(packed.begin(), packed.end());
      for (std::uint64_t i = 0; i < n; ++i) order[i] = packed[i].atom;
    } else {
      for (std::uint64_t atom = 0; atom < n; ++atom) order[atom] = atom;
      std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        return keys[a] < keys[b] || (keys[a] == keys[b] && a < b);
      });
    }
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i > 0 && keys[order[i]] != keys[order[i - 1]]) ++count;
      classes[order[i]] = count;
    }
    ++count;
  }
  // Refinement keys: the class, then a 64-bit digest of the sorted
  // (neighbour class, bond) list. A digest collision can only merge two
  // classes, which the original index then orders.
  std::vector<OrderRows::Refined>& refined = rows.refined;
  refined.resize(n);
  std::vector<std::uint64_t>& around = rows.around;
  auto mix = [](std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdULL;
  };
  auto digest_of = [&](std::uint64_t atom) {
    around.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const model::Bond& bond = topology.bonds[entry.bond.index()];
      around.push_back(classes[entry.neighbor.value] * 64 +
                       static_cast<std::uint64_t>(bond.order) * 2 + (bond.is_aromatic ? 1 : 0));
    }
    std::sort(around.begin(), around.end());
    std::uint64_t digest = around.size();
    for (const std::uint64_t code : around) digest = mix(digest, code);
    return digest;
  };
  // `order` lists the atoms by class (then index) at the top of every
  // round, so the refined keys come out sorted by class: only the runs of a
  // shared class need digests and sorting. An atom alone in its class keeps
  // its place whatever its digest.
  while (count < n) {
    for (std::uint64_t i = 0; i < n; ++i) refined[i] = {classes[order[i]], 0, order[i]};
    for (std::uint64_t begin = 0; begin < n;) {
      std::uint64_t end = begin + 1;
      while (end < n && refined[end].klass == refined[begin].klass) ++end;
      if (end - begin > 1) {
        for (std::uint64_t i = begin; i < end; ++i) refined[i].digest = digest_of(refined[i].atom);
        std::sort(refined.begin() + static_cast<std::ptrdiff_t>(begin),
                  refined.begin() + static_cast<std::ptrdiff_t>(end));
      }
      begin = end;
    }
    std::uint64_t next = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i > 0 && (refined[i].klass != refined[i - 1].klass ||
                    refined[i].digest != refined[i - 1].digest)) {
        ++next;
      }
      order[i] = refined[i].atom;
      classes[refined[i].atom] = next;
    }
    if (next + 1 <= count) break;
    count = next + 1;
  }
  // Number the atoms along a breadth-first walk, from the lowest class and
  // through neighbours in class order, so that bonded atoms keep nearby
  // numbers as in a written molecule.
  std::vector<std::uint64_t> walk;
  walk.reserve(n);
  std::vector<char>& seen = rows.seen;
  seen.assign(n, 0);
  for (const std::uint64_t start : order) {
    if (seen[start] != 0) continue;
    seen[start] = 1;
    walk.push_back(start);
    for (std::size_t head = walk.size() - 1; head < walk.size(); ++head) {
      around.clear();
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, walk[head])) {
        if (seen[entry.neighbor.value] == 0) around.push_back(entry.neighbor.value);
      }
      std::sort(around.begin(), around.end(), [&](std::uint64_t a, std::uint64_t b) {
        return classes[a] < classes[b] || (classes[a] == classes[b] && a < b);
      });
      for (const std::uint64_t next : around) {
        if (seen[next] != 0) continue;
        seen[next] = 1;
        walk.push_back(next);
      }
    }
  }
  return walk;
}

}  // namespace

std::optional<CanonicalCopy> canonical_copy(const model::TopologyBlock& topology,
                                            const core::ValenceRows& valences) {
  const std::uint64_t n = topology.atoms.size();
  if (n < 2 || n > kCanonicalNumberingLimit) return std::nullopt;
  for (const model::Atom& atom : topology.atoms) {
    if (!carried_over(atom.body.chiral_tag)) return std::nullopt;
  }
  CanonicalCopy copy;
  copy.old_index = refined_order(topology, valences);
  copy.new_index.assign(n, 0);
  for (std::uint64_t rank = 0; rank < n; ++rank) copy.new_index[copy.old_index[rank]] = rank;
  // Each row is copied once, straight into its new place.
  std::vector<model::Atom> atoms;
  atoms.reserve(n);
  for (std::uint64_t rank = 0; rank < n; ++rank) {
    atoms.push_back(topology.atoms[copy.old_index[rank]]);
    atoms.back().id = model::AtomId(rank);
  }
  if (valences.explicit_valence.size() == n) {
    copy.valences.explicit_valence.reserve(n);
    for (const std::uint64_t atom : copy.old_index) {
      copy.valences.explicit_valence.push_back(valences.explicit_valence[atom]);
    }
  }
  if (valences.implicit_hydrogens.size() == n) {
    copy.valences.implicit_hydrogens.reserve(n);
    for (const std::uint64_t atom : copy.old_index) {
      copy.valences.implicit_hydrogens.push_back(valences.implicit_hydrogens[atom]);
    }
  }
  // Bonds in the order of their canonical ends, each keeping its begin and
  // end atoms.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> order;
  order.reserve(topology.bonds.size());
  for (std::uint64_t bond = 0; bond < topology.bonds.size(); ++bond) {
    const std::uint64_t b = copy.new_index[topology.bonds[bond].begin.value];
    const std::uint64_t e = copy.new_index[topology.bonds[bond].end.value];
    order.emplace_back(std::min(b, e), std::max(b, e), bond);
  }
  std::sort(order.begin(), order.end());
  std::vector<model::Bond> bonds;
  bonds.reserve(order.size());
  for (const auto& [low, high, old] : order) {
    model::Bond row = topology.bonds[old];
    row.id = model::BondId(bonds.size());
    row.begin = model::AtomId(copy.new_index[row.begin.value]);
    row.end = model::AtomId(copy.new_index[row.end.value]);
    for (model::AtomId& stereo : row.stereo_atoms) {
      if (stereo.value < n) stereo = model::AtomId(copy.new_index[stereo.value]);
    }
    bonds.push_back(std::move(row));
  }
  // The rows are those of a valid block, renumbered: no check is needed.
  copy.topology.adjacency = model::adjacency_of_valid_topology(n, bonds);
  copy.topology.atoms = std::move(atoms);
  copy.topology.bonds = std::move(bonds);
  // A tetrahedral tag reads its neighbours in their row order; an odd
  // reordering of the row flips its sense.
  std::vector<std::uint64_t> before;
  std::vector<std::uint64_t> after;
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    const ChiralTag tag = topology.atoms[atom].body.chiral_tag;
    if (tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw) continue;
    before.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      before.push_back(copy.new_index[entry.neighbor.value]);
    }
    const std::uint64_t rank = copy.new_index[atom];
    after.clear();
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(copy.topology.adjacency, rank)) {
      after.push_back(entry.neighbor.value);
    }
    if (odd_permutation(before, after)) {
      copy.topology.atoms[rank].body.chiral_tag =
          tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
    }
  }
  return copy;
}

}  // namespace tarvex::depict
