// The two aromaticity models of the Avalon fingerprint. Both evaluate rings
// in list order and repeat whole passes while a pass converted a bond, so a
// ring made aromatic changes what later rings see; both only set bond types
// to 4.
#include <algorithm>
#include <bit>
#include <span>

#include "fingerprints/avalon/preprocessing.hpp"
#include "fingerprints/avalon/ring_sets.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

AvalonBondPairs pair_list(const AvalonMolecule& m) {
  AvalonBondPairs pairs;
  pairs.reserve(m.bonds.size());
  for (const AvalonBond& bond : m.bonds) {
    pairs.emplace_back(static_cast<std::uint64_t>(bond.atoms[0]),
                       static_cast<std::uint64_t>(bond.atoms[1]));
  }
  return pairs;
}

std::vector<std::uint8_t> ring_bond_flags(const AvalonRingList& rings, std::size_t bond_count) {
  std::vector<std::uint8_t> flags(bond_count, 0);
  for (const AvalonRing& ring : rings) {
    for (std::size_t b = 0; b < bond_count; ++b) {
      if (ring.bonds.contains(b)) flags[b] = 1;
    }
  }
  return flags;
}

// Envelopes in discovery order, then the rings.
AvalonRingList with_envelopes(AvalonRingList rings, std::uint64_t atom_count,
                              const AvalonBondPairs& pairs) {
  AvalonRingList list = find_avalon_envelope_rings(rings, atom_count, pairs);
  std::reverse(list.begin(), list.end());
  for (AvalonRing& ring : rings) list.push_back(std::move(ring));
  return list;
}

// Sets the flagged bonds of a ring to type 4; true when one changed.
bool make_aromatic(AvalonMolecule& m, const AvalonRing& ring,
                   const std::vector<std::uint8_t>& flags) {
  bool changed = false;
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    if (!ring.bonds.contains(b) || !flags[b]) continue;
    if (m.bonds[b].bond_type != 4) {
      m.bonds[b].bond_type = 4;
      changed = true;
    }
  }
  return changed;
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
bool alternates(const AvalonMolecule& m, const AvalonRing& ring, std::span<const std::size_t> bonds,
                std::vector<std::int32_t>& counter) {
  const auto clear = [&] {
    for (std::size_t b : bonds) {
      counter[static_cast<std::size_t>(m.bonds[b].atoms[0])] = 0;
      counter[static_cast<std::size_t>(m.bonds[b].atoms[1])] = 0;
    }
  };
  clear();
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

void perceive_avalon_aromaticity(AvalonMolecule& m, const AvalonRingList* refined) {
  if (m.bonds.empty()) return;
  const AvalonBondPairs pairs = pair_list(m);
  AvalonRingList rings;
  if (refined != nullptr) {
    rings = *refined;
  } else {
    rings = find_avalon_ring_closures(pairs);
    refine_avalon_rings(rings);
  }
  if (rings.empty()) return;
  complete_avalon_rings(rings, pairs);
  const std::vector<std::uint8_t> flags = ring_bond_flags(rings, m.bonds.size());
  const AvalonRingList list = with_envelopes(std::move(rings), m.atoms.size(), pairs);
  // The bonds of ring r: bonds[starts[r] .. starts[r + 1]).
  std::vector<std::size_t> bonds, starts;
  starts.reserve(list.size() + 1);
  for (const AvalonRing& ring : list) {
    starts.push_back(bonds.size());
    members(ring, m.bonds.size(), bonds);
  }
  starts.push_back(bonds.size());
  std::vector<std::int32_t> counter(m.atoms.size() + 1, 0);
  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t r = 0; r < list.size(); ++r) {
      const std::span<const std::size_t> ring_bonds(bonds.data() + starts[r], starts[r + 1] - starts[r]);
      if (alternates(m, list[r], ring_bonds, counter) && make_aromatic(m, list[r], flags)) {
        changed = true;
      }
    }
  }
}

void perceive_daylight_aromaticity(AvalonMolecule& m,
                                   const std::vector<AvalonNeighbourhood>& nbh,
                                   const std::vector<std::int32_t>* bond_ring_counts) {
  if (m.bonds.empty()) return;
  const std::size_t n_atoms = m.atoms.size();
  const AvalonBondPairs pairs = pair_list(m);
  // The bonds on rings: those of the ring closures, or as counted already
  // (any basis of the cycles covers the same bonds).
  std::vector<std::uint8_t> flags;
  if (bond_ring_counts != nullptr && bond_ring_counts->size() == m.bonds.size()) {
    flags.resize(m.bonds.size());
    for (std::size_t b = 0; b < m.bonds.size(); ++b) flags[b] = (*bond_ring_counts)[b] > 0;
  } else {
    flags = ring_bond_flags(find_avalon_ring_closures(pairs), m.bonds.size());
  }
  if (std::ranges::none_of(flags, [](std::uint8_t flag) { return flag != 0; })) return;

  std::vector<std::uint8_t> candidate(n_atoms + 1, 0);
  for (std::size_t a = 0; a < n_atoms; ++a) {
    if (std::string_view(m.atoms[a].symbol) != "C") candidate[a + 1] = 1;
  }
  for (const AvalonBond& bond : m.bonds) {
    if (bond.bond_type == 2 || bond.bond_type >= 4) {
      candidate[static_cast<std::size_t>(bond.atoms[0])] = 1;
      candidate[static_cast<std::size_t>(bond.atoms[1])] = 1;
    }
  }
  AvalonBondPairs reduced = pairs;
  for (std::size_t b = 0; b < reduced.size(); ++b) {
    auto& [x, y] = reduced[b];
    if (!flags[b]) {
      x = y = 0;
      continue;
    }
    if (!candidate[x]) x = 0;
    if (!candidate[y]) y = 0;
  }
  AvalonRingList r1 = find_avalon_ring_closures(reduced);
  if (r1.empty()) return;
  refine_avalon_rings(r1);
  complete_avalon_rings(r1, reduced);
  const AvalonRingList l = with_envelopes(std::move(r1), n_atoms, reduced);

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

  // The atoms of ring r, ascending: ring_atoms[atom_starts[r] ..
  // atom_starts[r + 1]), the ends of its ring bonds. Only they count
  // electrons for the ring, and neither the list nor the bonds' ends change
  // while bonds turn aromatic.
  std::vector<std::size_t> ring_atoms, atom_starts;
  atom_starts.reserve(list.size() + 1);
  std::vector<std::uint8_t> seen(n_atoms, 0);
  for (const AvalonRing& ring : list) {
    const std::size_t first = ring_atoms.size();
    atom_starts.push_back(first);
    const std::span<const std::uint64_t> words = ring.bonds.words();
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        const std::size_t b = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        if (b >= m.bonds.size() || !flags[b] || !ring.bonds.contains(b)) continue;
        for (const std::int32_t end : m.bonds[b].atoms) {
          const auto a = static_cast<std::size_t>(end - 1);
          if (!seen[a]) seen[a] = 1, ring_atoms.push_back(a);
        }
      }
    }
    std::sort(ring_atoms.begin() + static_cast<std::ptrdiff_t>(first), ring_atoms.end());
    for (std::size_t k = first; k < ring_atoms.size(); ++k) seen[ring_atoms[k]] = 0;
  }
  atom_starts.push_back(ring_atoms.size());

  bool changed = true;
  while (changed) {
    changed = false;
    for (std::size_t r = 0; r < list.size(); ++r) {
      const AvalonRing& ring = list[r];
      bool possible = true;
      std::int64_t electrons = 0;
      for (std::size_t k = atom_starts[r]; k < atom_starts[r + 1]; ++k) {
        const std::size_t a = ring_atoms[k];
        AvalonAtom& atom = m.atoms[a];
        bool in_ring = false, exocyclic_hetero = false;
        std::int32_t aromatic = 0, dbl = 0;
        for (std::uint64_t s = 0; s < nbh[a].count; ++s) {
          const std::uint64_t b = nbh[a].bonds[s];
          const std::int32_t type = m.bonds[b].bond_type;
          if (flags[b] && ring.bonds.contains(b)) {
            in_ring = true;
            if (type == 4) ++aromatic;
            if (type == 2) ++dbl;
          } else if (type == 2 && !flags[b] && std::string_view(atom.symbol) == "C" &&
                     avalon_symbol_among(m.atoms[nbh[a].atoms[s]].symbol, {"O", "S", "P", "N", "L"})) {
            exocyclic_hetero = true;
          }
        }
        if (!in_ring) continue;
        const bool unsaturated_free = atom.charge == 0 && aromatic == 0 && dbl == 0;
        if ((dbl == 1 || aromatic > 0) &&
            (avalon_symbol_among(atom.symbol, {"C", "N", "A", "*"}) ||
             std::string_view(atom.symbol) == "L")) {
          electrons += 1;
          if (atom.charge < 0 && avalon_symbol_among(atom.symbol, {"C", "N"})) possible = false;
        } else if (std::string_view(atom.symbol) == "L" && unsaturated_free && [&] {
                     for (const AvalonAtomList& list_entry : m.atom_lists) {
                       if (list_entry.atom != static_cast<std::int32_t>(a + 1)) continue;
                       return list_entry.is_inclusion_list &&
                              list_entry.symbols.find('C') == std::string::npos;
                     }
                     return false;
                   }()) {
          electrons += 2;
        } else if (unsaturated_free && avalon_symbol_among(atom.symbol, {"N", "S", "O"})) {
          electrons += 2;
          if (std::string_view(atom.symbol) == "N" && nbh[a].count == 2) atom.query_h_count = 2;
        } else if (atom.symbol.size() == 1 && unsaturated_free && exocyclic_hetero) {
          // A ring carbon with an exocyclic C=O, C=S, C=N ... gives no electron.
        } else {
          possible = false;
        }
      }
      if (possible && electrons % 4 == 2 && make_aromatic(m, ring, flags)) changed = true;
    }
  }

  std::vector<std::uint8_t> aromatic_atom(n_atoms + 1, 0);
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
