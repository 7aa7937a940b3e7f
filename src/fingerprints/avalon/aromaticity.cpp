// The two aromaticity models of the Avalon fingerprint. Both evaluate rings
// in list order and repeat whole passes while a pass converted a bond, so a
// ring made aromatic changes what later rings see; both only set bond types
// to 4.
#include <algorithm>
#include <bit>
#include <span>
#include <utility>

#include "base/thread_rows.hpp"
#include "fingerprints/avalon/preprocessing.hpp"
#include "fingerprints/avalon/ring_sets.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

// The working rows of one model run, kept with the thread: a drug-sized
// record then needs no allocation for them.
struct ModelRows {
  AvalonBondPairs pairs, reduced;
  std::vector<std::uint8_t> flags, candidate, seen, role, aromatic_on_ring, double_on_ring,
      aromatic_atom;
  std::vector<std::size_t> ring_bonds, starts, ring_atoms, atom_starts, judged_rings;
  std::vector<std::int32_t> counter;
  std::vector<std::uint64_t> changed_at, judged_at;
  void release_large_rows() {
    release_if_large(pairs, reduced, flags, candidate, seen, role, aromatic_on_ring,
                     double_on_ring, aromatic_atom, ring_bonds, starts, ring_atoms, atom_starts,
                     judged_rings, counter, changed_at, judged_at);
  }
};

void fill_pair_list(const AvalonMolecule& m, AvalonBondPairs& pairs) {
  pairs.clear();
  pairs.reserve(m.bonds.size());
  for (const AvalonBond& bond : m.bonds) {
    pairs.emplace_back(static_cast<std::uint64_t>(bond.atoms[0]),
                       static_cast<std::uint64_t>(bond.atoms[1]));
  }
}

void fill_ring_bond_flags(const AvalonRingList& rings, std::size_t bond_count,
                          std::vector<std::uint8_t>& flags) {
  flags.assign(bond_count, 0);
  for (const AvalonRing& ring : rings) {
    const auto words = ring.bonds.words();
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        const std::size_t b = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        if (b < bond_count) flags[b] = 1;
      }
    }
  }
}

// Envelopes in discovery order, then the rings.
AvalonRingList with_envelopes(AvalonRingList rings, std::uint64_t atom_count,
                              const AvalonBondPairs& pairs) {
  AvalonRingList list = find_avalon_envelope_rings(rings, atom_count, pairs);
  std::reverse(list.begin(), list.end());
  list.reserve(list.size() + rings.size());
  for (AvalonRing& ring : rings) list.push_back(std::move(ring));
  return list;
}

// Sets the flagged bonds among a ring's `bonds` to type 4, noting the step
// at which each changed; true when one changed.
bool make_aromatic(AvalonMolecule& m, std::span<const std::size_t> bonds,
                   const std::vector<std::uint8_t>& flags, std::vector<std::uint64_t>& changed_at,
                   std::uint64_t step) {
  bool changed = false;
  for (std::size_t b : bonds) {
    if (!flags[b] || m.bonds[b].bond_type == 4) continue;
    m.bonds[b].bond_type = 4;
    changed_at[b] = step;
    changed = true;
  }
  return changed;
}

// Both models judge a ring by the types of its own bonds alone (and by
// fields of its atoms that no pass changes), and only ever make bonds
// aromatic: a ring none of whose bonds changed since it was last judged
// gets the same verdict again, and either failed then or has no bond left
// to convert. `judge(r)` runs for ring r in list order, pass after pass,
// only when one of its bonds changed since its last turn.
template <class Judge>
void repeat_passes(std::span<const std::size_t> bonds, std::span<const std::size_t> starts,
                   std::vector<std::uint64_t>& changed_at, std::vector<std::uint64_t>& judged_at,
                   Judge&& judge) {
  const std::size_t rings = starts.size() - 1;
  judged_at.assign(rings, 0);
  std::uint64_t step = 0;
  bool changed = true;
  bool first = true;
  while (changed) {
    changed = false;
    for (std::size_t r = 0; r < rings; ++r) {
      const std::span<const std::size_t> ring(bonds.data() + starts[r], starts[r + 1] - starts[r]);
      if (!first && std::ranges::none_of(ring, [&](std::size_t b) {
            return changed_at[b] > judged_at[r];
          })) {
        continue;
      }
      judged_at[r] = ++step;  // what the ring converts itself it has seen
      if (judge(r, ring, step)) changed = true;
    }
    first = false;
  }
}

// Appends the ring's bond indices, in order.
void members(const AvalonRing& ring, std::size_t bond_count, std::vector<std::size_t>& bonds) {
  const auto words = ring.bonds.words();
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::uint64_t word = words[w]; word != 0; word &= word - 1) {
      const std::size_t b = w * 64 + static_cast<std::size_t>(__builtin_ctzll(word));
      if (b < bond_count) bonds.push_back(b);
    }
  }
}

// Whether every atom of the ring has exactly one double or aromatic ring bond.
// `counter` is zero for every atom on entry and is left so.
bool alternates(const AvalonMolecule& m, const AvalonRing& ring, std::span<const std::size_t> bonds,
                std::vector<std::int32_t>& counter) {
  // Only a ring of 4n + 2 bonds qualifies: no other needs counting.
  if (ring.size % 4 != 2) return false;
  const auto clear = [&] {
    for (std::size_t b : bonds) {
      counter[static_cast<std::size_t>(m.bonds[b].atoms[0])] = 0;
      counter[static_cast<std::size_t>(m.bonds[b].atoms[1])] = 0;
    }
  };
  std::int32_t ns = 0, nd = 0;
  bool rejected = false;
  for (std::size_t b : bonds) {
    const AvalonBond& bond = m.bonds[b];
    if (bond.bond_type == 1) ++ns;
    if (bond.bond_type == 3) rejected = true;
    if (bond.bond_type != 2) continue;
    ++nd;
    const std::int32_t ca = ++counter[static_cast<std::size_t>(bond.atoms[0])];
    const std::int32_t cb = ++counter[static_cast<std::size_t>(bond.atoms[1])];
    if (ca >= 2 || cb >= 2) rejected = true;
  }
  for (std::size_t b : bonds) {
    const AvalonBond& bond = m.bonds[b];
    if (bond.bond_type != 4) continue;
    for (std::int32_t atom : bond.atoms) {
      std::int32_t& c = counter[static_cast<std::size_t>(atom)];
      if (c == 0) c = 1;
    }
  }
  bool qualifies = !rejected && ring.size % 4 == 2 && ns + nd > 0;
  for (std::size_t b : bonds) {
    if (!qualifies) break;
    const AvalonBond& bond = m.bonds[b];
    if (counter[static_cast<std::size_t>(bond.atoms[0])] != 1 ||
        counter[static_cast<std::size_t>(bond.atoms[1])] != 1) {
      qualifies = false;
    }
  }
  clear();
  return qualifies;
}

}  // namespace

void perceive_avalon_aromaticity(AvalonMolecule& m, AvalonRingList* refined,
                                 const AvalonBondPairs* known_pairs, AvalonRingList* judged) {
  if (judged != nullptr) judged->clear();
  if (m.bonds.empty()) return;
  const ThreadRows<ModelRows> kept;
  ModelRows& rows = *kept;
  if (known_pairs == nullptr || known_pairs->size() != m.bonds.size()) {
    fill_pair_list(m, rows.pairs);
    known_pairs = &rows.pairs;
  }
  const AvalonBondPairs& pairs = *known_pairs;
  AvalonRingList rings;
  if (refined != nullptr) {
    rings = std::move(*refined);
  } else {
    rings = find_avalon_ring_closures(pairs);
    refine_avalon_rings(rings);
  }
  if (rings.empty()) return;
  complete_avalon_rings(rings, pairs);
  std::vector<std::uint8_t>& flags = rows.flags;
  fill_ring_bond_flags(rings, m.bonds.size(), flags);
  AvalonRingList list = with_envelopes(std::move(rings), m.atoms.size(), pairs);
  // Only rings of 4n + 2 bonds can turn aromatic, and judging one changes
  // nothing else: the passes judge those alone, in list order. The bonds of
  // the r-th, list[judged_rings[r]]: bonds[starts[r] .. starts[r + 1]).
  std::vector<std::size_t>& bonds = rows.ring_bonds;
  std::vector<std::size_t>& starts = rows.starts;
  std::vector<std::size_t>& judged_rings = rows.judged_rings;
  bonds.clear();
  starts.clear();
  judged_rings.clear();
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (list[r].size % 4 != 2) continue;
    judged_rings.push_back(r);
    starts.push_back(bonds.size());
    members(list[r], m.bonds.size(), bonds);
  }
  starts.push_back(bonds.size());
  rows.counter.assign(m.atoms.size() + 1, 0);
  rows.changed_at.assign(m.bonds.size(), 0);
  repeat_passes(bonds, starts, rows.changed_at, rows.judged_at,
                [&](std::size_t r, std::span<const std::size_t> ring_bonds, std::uint64_t step) {
                  return alternates(m, list[judged_rings[r]], ring_bonds, rows.counter) &&
                         make_aromatic(m, ring_bonds, flags, rows.changed_at, step);
                });
  if (judged != nullptr) *judged = std::move(list);
}

void perceive_daylight_aromaticity(AvalonMolecule& m,
                                   const std::vector<AvalonNeighbourhood>& nbh,
                                   const std::vector<std::int32_t>* bond_ring_counts,
                                   const AvalonRingList* model_rings) {
  if (m.bonds.empty()) return;
  const std::size_t n_atoms = m.atoms.size();
  const ThreadRows<ModelRows> kept;
  ModelRows& rows = *kept;
  AvalonBondPairs& pairs = rows.pairs;
  // The bonds on rings: those of the ring closures, or as counted already
  // (any basis of the cycles covers the same bonds).
  std::vector<std::uint8_t>& flags = rows.flags;
  const bool counted = bond_ring_counts != nullptr && bond_ring_counts->size() == m.bonds.size();
  if (counted) {
    flags.resize(m.bonds.size());
    for (std::size_t b = 0; b < m.bonds.size(); ++b) flags[b] = (*bond_ring_counts)[b] > 0;
  } else {
    fill_pair_list(m, pairs);
    fill_ring_bond_flags(find_avalon_ring_closures(pairs), m.bonds.size(), flags);
  }
  if (std::ranges::none_of(flags, [](std::uint8_t flag) { return flag != 0; })) return;

  std::vector<std::uint8_t>& candidate = rows.candidate;
  candidate.assign(n_atoms + 1, 0);
  for (std::size_t a = 0; a < n_atoms; ++a) {
    const std::string& symbol = m.atoms[a].symbol;
    if (symbol.size() != 1 || symbol[0] != 'C') candidate[a + 1] = 1;
  }
  for (const AvalonBond& bond : m.bonds) {
    if (bond.bond_type == 2 || bond.bond_type >= 4) {
      candidate[static_cast<std::size_t>(bond.atoms[0])] = 1;
      candidate[static_cast<std::size_t>(bond.atoms[1])] = 1;
    }
  }
  // The search runs over the ring bonds between candidates. When every
  // ring bond joins two, it meets the rings the ring-based model met over
  // all bonds: a ring closure never takes a bridge (a bond on no ring) into
  // its path, and completion and envelopes read ring bonds alone.
  bool every_ring_atom = counted && model_rings != nullptr && !model_rings->empty();
  for (std::size_t b = 0; b < m.bonds.size() && every_ring_atom; ++b) {
    every_ring_atom = !flags[b] || (candidate[static_cast<std::size_t>(m.bonds[b].atoms[0])] &&
                                    candidate[static_cast<std::size_t>(m.bonds[b].atoms[1])]);
  }
  AvalonRingList searched;
  if (!every_ring_atom) {
    // The ring bonds between candidates, read off the bonds themselves.
    AvalonBondPairs& reduced = rows.reduced;
    reduced.resize(m.bonds.size());
    for (std::size_t b = 0; b < reduced.size(); ++b) {
      const auto x = static_cast<std::uint64_t>(m.bonds[b].atoms[0]);
      const auto y = static_cast<std::uint64_t>(m.bonds[b].atoms[1]);
      const bool ring = flags[b] != 0;
      reduced[b] = {ring && candidate[x] ? x : 0, ring && candidate[y] ? y : 0};
    }
    AvalonRingList r1 = find_avalon_ring_closures(reduced);
    if (r1.empty()) return;
    refine_avalon_rings(r1);
    complete_avalon_rings(r1, reduced);
    searched = with_envelopes(std::move(r1), n_atoms, reduced);
  }
  const AvalonRingList& l = every_ring_atom ? *model_rings : searched;

  // Rings around two rings that share exactly one bond, newest first.
  AvalonRingList list;
  for (std::size_t i = 0; i < l.size(); ++i) {
    for (std::size_t k = i + 1; k < l.size(); ++k) {
      if (!l[i].bonds.intersects(l[k].bonds)) continue;
      AvalonBondSet x = l[i].bonds.symmetric_difference(l[k].bonds);
      const std::uint64_t size = l[i].size + l[k].size - 2;
      if (x.count() == size) list.push_back({std::move(x), size});
    }
  }
  std::reverse(list.begin(), list.end());
  list.insert(list.end(), l.begin(), l.end());

  // What each atom gives a ring that does not depend on bond types the
  // passes change: its symbol's role, its charge, and whether a carbon
  // carries an exocyclic double bond to O, S, P, N or L (a bond on no ring,
  // whose type no pass touches).
  enum Role : std::uint8_t {
    kPiDonor = 1,         // C, N, A, *, L: one electron from a double or aromatic ring bond
    kNegativeCN = 2,      // a negative C or N, which rules a pi electron out
    kLoneListed = 4,      // an L whose inclusion list holds no carbon
    kLonePair = 8,        // N, S, O
    kTwoNeighbourN = 16,  // N with two neighbours
    kExocyclic = 32,      // a carbon with the exocyclic double bond
    kNeutral = 64,
  };
  // Only candidates lie on the rings judged (the search ran over the bonds
  // between them), so no other atom's role is ever read.
  std::vector<std::uint8_t>& role = rows.role;
  role.resize(n_atoms);
  for (std::size_t a = 0; a < n_atoms; ++a) {
    if (!candidate[a + 1]) continue;
    const AvalonAtom& atom = m.atoms[a];
    std::uint8_t r = atom.charge == 0 ? kNeutral : 0;
    // Every symbol these rules name has one letter.
    const char letter = atom.symbol.size() == 1 ? atom.symbol[0] : '\0';
    switch (letter) {
      case 'C':
      case 'N':
        r |= kPiDonor;
        if (atom.charge < 0) r |= kNegativeCN;
        break;
      case 'A':
      case '*':
        r |= kPiDonor;
        break;
      case 'L':
        r |= kPiDonor;
        for (const AvalonAtomList& entry : m.atom_lists) {
          if (entry.atom != static_cast<std::int32_t>(a + 1)) continue;
          if (entry.is_inclusion_list && entry.symbols.find('C') == std::string::npos) {
            r |= kLoneListed;
          }
          break;
        }
        break;
      default:
        break;
    }
    if (letter == 'N' || letter == 'S' || letter == 'O') r |= kLonePair;
    if (letter == 'N' && nbh[a].count == 2) r |= kTwoNeighbourN;
    for (std::uint64_t k = 0; letter == 'C' && k < nbh[a].count; ++k) {
      const std::uint64_t b = nbh[a].bonds[k];
      if (m.bonds[b].bond_type == 2 && !flags[b] &&
          avalon_symbol_among(m.atoms[nbh[a].atoms[k]].symbol, {"O", "S", "P", "N", "L"})) {
        r |= kExocyclic;
        break;
      }
    }
    role[a] = r;
  }

  // The bonds of ring r: ring_bonds[starts[r] .. starts[r + 1]) (those on
  // rings, the only ones a ring converts), and its atoms, ascending:
  // ring_atoms[atom_starts[r] .. atom_starts[r + 1]), the ends of those
  // bonds. Only they count electrons for the ring, and neither the list nor
  // the bonds' ends change while bonds turn aromatic.
  std::vector<std::size_t>& ring_bonds = rows.ring_bonds;
  std::vector<std::size_t>& starts = rows.starts;
  std::vector<std::size_t>& ring_atoms = rows.ring_atoms;
  std::vector<std::size_t>& atom_starts = rows.atom_starts;
  ring_bonds.clear(), starts.clear(), ring_atoms.clear(), atom_starts.clear();
  std::vector<std::uint8_t>& seen = rows.seen;
  seen.assign(n_atoms, 0);
  for (const AvalonRing& ring : list) {
    starts.push_back(ring_bonds.size());
    const std::size_t first = ring_atoms.size();
    atom_starts.push_back(first);
    const std::span<const std::uint64_t> words = ring.bonds.words();
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        const std::size_t b = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        if (b >= m.bonds.size() || !flags[b]) continue;
        ring_bonds.push_back(b);
        for (const std::int32_t end : m.bonds[b].atoms) {
          const auto a = static_cast<std::size_t>(end - 1);
          if (!seen[a]) seen[a] = 1, ring_atoms.push_back(a);
        }
      }
    }
    std::sort(ring_atoms.begin() + static_cast<std::ptrdiff_t>(first), ring_atoms.end());
    for (std::size_t k = first; k < ring_atoms.size(); ++k) seen[ring_atoms[k]] = 0;
  }
  starts.push_back(ring_bonds.size());
  atom_starts.push_back(ring_atoms.size());

  // Per atom, its aromatic and double bonds on the ring being judged.
  std::vector<std::uint8_t>& aromatic_on_ring = rows.aromatic_on_ring;
  std::vector<std::uint8_t>& double_on_ring = rows.double_on_ring;
  aromatic_on_ring.assign(n_atoms, 0);
  double_on_ring.assign(n_atoms, 0);
  std::vector<std::uint64_t>& changed_at = rows.changed_at;
  changed_at.assign(m.bonds.size(), 0);
  // The rows as plain pointers: the counts are bytes, whose stores could
  // otherwise alias every row's bounds and make each access reload them.
  std::uint8_t* const aromatic_counts = aromatic_on_ring.data();
  std::uint8_t* const double_counts = double_on_ring.data();
  const std::uint8_t* const roles = role.data();
  const std::size_t* const atoms_of = ring_atoms.data();
  const std::size_t* const atoms_from = atom_starts.data();
  AvalonBond* const all_bonds = m.bonds.data();
  AvalonAtom* const all_atoms = m.atoms.data();
  repeat_passes(ring_bonds, starts, changed_at, rows.judged_at,
                [&](std::size_t r, std::span<const std::size_t> bonds, std::uint64_t step) {
    for (std::size_t b : bonds) {
      const AvalonBond& bond = all_bonds[b];
      const std::uint8_t aromatic = bond.bond_type == 4, dbl = bond.bond_type == 2;
      const auto a0 = static_cast<std::size_t>(bond.atoms[0] - 1);
      const auto a1 = static_cast<std::size_t>(bond.atoms[1] - 1);
      aromatic_counts[a0] += aromatic, double_counts[a0] += dbl;
      aromatic_counts[a1] += aromatic, double_counts[a1] += dbl;
    }
    bool possible = true;
    std::int64_t electrons = 0;
    const std::size_t last = atoms_from[r + 1];
    for (std::size_t k = atoms_from[r]; k < last; ++k) {
      const std::size_t a = atoms_of[k];
      const std::uint8_t kind = roles[a];
      const std::int32_t aromatic = aromatic_counts[a], dbl = double_counts[a];
      aromatic_counts[a] = double_counts[a] = 0;
      const bool unsaturated_free = (kind & kNeutral) != 0 && aromatic == 0 && dbl == 0;
      if ((dbl == 1 || aromatic > 0) && (kind & kPiDonor) != 0) {
        electrons += 1;
        if ((kind & kNegativeCN) != 0) possible = false;
      } else if ((kind & kLoneListed) != 0 && unsaturated_free) {
        electrons += 2;
      } else if (unsaturated_free && (kind & kLonePair) != 0) {
        electrons += 2;
        if ((kind & kTwoNeighbourN) != 0) all_atoms[a].query_h_count = 2;
      } else if (unsaturated_free && (kind & kExocyclic) != 0) {
        // A ring carbon with an exocyclic C=O, C=S, C=N ... gives no electron.
      } else {
        possible = false;
      }
    }
    return possible && electrons % 4 == 2 && make_aromatic(m, bonds, flags, changed_at, step);
  });

  std::vector<std::uint8_t>& aromatic_atom = rows.aromatic_atom;
  aromatic_atom.assign(n_atoms + 1, 0);
  for (const AvalonBond& bond : m.bonds) {
    if (bond.bond_type == 4) {
      aromatic_atom[static_cast<std::size_t>(bond.atoms[0])] = 1;
      aromatic_atom[static_cast<std::size_t>(bond.atoms[1])] = 1;
    }
  }
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    AvalonBond& bond = m.bonds[b];
    if (bond.bond_type == 1 && flags[b] && aromatic_atom[static_cast<std::size_t>(bond.atoms[0])] &&
        aromatic_atom[static_cast<std::size_t>(bond.atoms[1])]) {
      bond.bond_type = 4;
    }
  }
}

}  // namespace tarvex::fingerprints::avalon
