// Neighbourhoods, hydrogen counts, ring memberships and ring flags of an
// Avalon record.
#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <string>

#include "base/thread_rows.hpp"
#include "fingerprints/avalon/preprocessing.hpp"
#include "fingerprints/avalon/ring_sets.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

// The first bond with an atom number outside 1 to the atom count.
std::expected<void, std::string> validate_bonds(const AvalonMolecule& m) {
  const auto count = static_cast<std::int64_t>(m.atoms.size());
  for (std::size_t k = 0; k < m.bonds.size(); ++k) {
    for (std::int32_t atom : m.bonds[k].atoms) {
      if (atom < 1 || atom > count) {
        return std::unexpected("Avalon bond " + std::to_string(k + 1) +
                               " references invalid atom " + std::to_string(atom));
      }
    }
  }
  return {};
}

std::int32_t aromatic_term(std::int32_t n) {
  constexpr std::int32_t kSmall[] = {0, 2, 3, 4};
  return n < 4 ? kSmall[n] : n + 1;
}

// The valence table's usable rows (a positive step) of each one-letter
// symbol, in table order: nearly every atom has one, and reading its own
// rows spares comparing its symbol with every row of the table.
struct OneLetterValenceRows {
  static constexpr std::int32_t kNeutralValences = 16;
  std::array<std::vector<const AvalonValenceRow*>, 128> rows;
  // What the rows give a neutral atom of each small bond valence, worked
  // out once: nearly every atom is one.
  std::array<std::array<std::int8_t, kNeutralValences>, 128> neutral{};
  OneLetterValenceRows();
};

// The hydrogens a valence row gives an atom of charge `c` and bond valence
// `s`, nothing when none of its valences is reached.
std::optional<std::int32_t> row_hydrogens(const AvalonValenceRow& row, std::int32_t c,
                                          std::int32_t s) {
  for (std::int32_t v = row.valence_from; v <= row.valence_to; v += row.valence_step) {
    if (c == 0) {
      if (v - s >= 0) return v - s;
    } else if (c > 0) {
      const std::int32_t h = v - s + c;
      if (h >= 0) return row.onium > 0 ? h : 0;
    } else {
      const std::int32_t h = v - s - c;
      if (h >= 0) return row.onium > 0 ? 0 : std::max(0, std::min(h, row.anion_h_limit));
    }
  }
  return std::nullopt;
}

OneLetterValenceRows::OneLetterValenceRows() {
  for (const AvalonValenceRow& row : avalon_valence_table()) {
    if (row.symbol.size() == 1 && static_cast<unsigned char>(row.symbol[0]) < 128 &&
        row.valence_step > 0) {
      rows[static_cast<unsigned char>(row.symbol[0])].push_back(&row);
    }
  }
  for (std::size_t letter = 0; letter < rows.size(); ++letter) {
    for (std::int32_t s = 0; s < kNeutralValences; ++s) {
      std::int32_t h = 0;
      for (const AvalonValenceRow* row : rows[letter]) {
        if (const auto found = row_hydrogens(*row, 0, s)) {
          h = *found;
          break;
        }
      }
      // A count beyond a byte keeps to the rows.
      neutral[letter][static_cast<std::size_t>(s)] = h <= 127 ? static_cast<std::int8_t>(h) : -1;
    }
  }
}

// The hydrogens the valence table gives an atom of bond valence `s`.
std::int32_t table_hydrogens(const AvalonAtom& atom, std::int32_t s) {
  const std::int32_t c = atom.charge;
  if (atom.symbol.size() == 1 && static_cast<unsigned char>(atom.symbol[0]) < 128) {
    static const OneLetterValenceRows kOneLetter;
    const auto letter = static_cast<unsigned char>(atom.symbol[0]);
    if (c == 0 && s >= 0 && s < OneLetterValenceRows::kNeutralValences) {
      const std::int8_t h = kOneLetter.neutral[letter][static_cast<std::size_t>(s)];
      if (h >= 0) return h;
    }
    for (const AvalonValenceRow* row : kOneLetter.rows[letter]) {
      if (const auto h = row_hydrogens(*row, c, s)) return *h;
    }
    return 0;
  }
  for (const AvalonValenceRow& row : avalon_valence_table()) {
    if (row.symbol != atom.symbol || row.valence_step <= 0) continue;
    if (const auto h = row_hydrogens(row, c, s)) return *h;
  }
  return 0;
}

bool is_hydrogen_letter(std::string_view symbol) {
  return symbol == "H" || symbol == "D" || symbol == "T";
}

void derive_query_hydrogens(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh) {
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    AvalonAtom& atom = m.atoms[i];
    if (atom.query_h_count != 0 || atom.charge != 0 || atom.radical != 0) continue;
    std::int32_t n_h = 0, single = 0, dbl = 0, triple = 0, aromatic = 0;
    bool other = false;
    for (std::uint64_t s = 0; s < nbh[i].count; ++s) {
      if (is_hydrogen_letter(m.atoms[nbh[i].atoms[s]].symbol)) ++n_h;
      switch (m.bonds[nbh[i].bonds[s]].bond_type) {
        case 1: ++single; break;
        case 2: ++dbl; break;
        case 3: ++triple; break;
        case 4: ++aromatic; break;
        default: other = true; break;
      }
    }
    if (other) continue;
    if (std::string_view(atom.symbol) == "O") {
      if (triple + aromatic == 0 && atom.substitution_count == -2) {
        atom.query_h_count = n_h - (single + 2 * dbl) + 3;
      }
    } else if (std::string_view(atom.symbol) == "C") {
      if (aromatic != 0 && aromatic != 2) continue;
      if (aromatic == 2) ++single, ++dbl;
      if (atom.substitution_count == -2) {
        atom.query_h_count = n_h - 3 * triple - (single + 2 * dbl) + 5;
      } else if (atom.substitution_count == 0 && single + 3 * triple + 2 * dbl == 4) {
        atom.substitution_count = -2;
      }
    } else if (std::string_view(atom.symbol) == "N") {
      if (aromatic == 0 && atom.substitution_count == -2) {
        atom.query_h_count = n_h - 3 * triple - (single + 2 * dbl) + 4;
      }
    }
  }
}

// The ring bonds around each ring atom, in the order of its neighbourhood
// slots: ring_next[ring_start[a] .. ring_start[a + 1]) holds (neighbour,
// bond). Only ring bonds lie on cycles, so the search walks these alone
// and never looks at a substituent.
struct RingAdjacency {
  std::vector<std::uint32_t> ring_start;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ring_next;
};

// Also gives each atom its ring flag (bit 0), from `ring_bond_counts`; the
// bonds have theirs already.
void fill_ring_adjacency(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh,
                         const std::vector<std::int32_t>& ring_bond_counts,
                         RingAdjacency& adjacency) {
  adjacency.ring_start.resize(m.atoms.size() + 1);
  adjacency.ring_next.clear();
  for (std::size_t a = 0; a < m.atoms.size(); ++a) {
    adjacency.ring_start[a] = static_cast<std::uint32_t>(adjacency.ring_next.size());
    m.atoms[a].ring_flags = ring_bond_counts[a] > 0 ? 1 : 0;
    if (m.atoms[a].ring_flags == 0) continue;
    const AvalonNeighbourhood& here = nbh[a];
    for (std::uint64_t s = 0; s < here.count; ++s) {
      if (m.bonds[here.bonds[s]].ring_flags != 0) {
        adjacency.ring_next.emplace_back(here.atoms[s], here.bonds[s]);
      }
    }
  }
  adjacency.ring_start[m.atoms.size()] = static_cast<std::uint32_t>(adjacency.ring_next.size());
}

// The simple cycles of 3 to 14 atoms over ring atoms and ring bonds, each
// met from its smallest atom in both directions, by a depth-first search
// that keeps its open steps in fixed rows (a path never exceeds 14 atoms).
// A bond that closes a cycle lies on it, so it is a ring bond too.
struct SizeSearch {
  static constexpr std::int32_t kLongest = 14;
  AvalonMolecule& m;
  const RingAdjacency& adjacency;
  std::vector<std::uint8_t>& atom_visited;
  // The path's atoms (the start first) and bonds, and the next ring slot
  // to try at each of its atoms.
  std::uint32_t path_atoms[kLongest + 1] = {};
  std::uint32_t path_bonds[kLongest + 1] = {};
  std::uint32_t next_slot[kLongest + 1] = {};
  AvalonCycles* cycles = nullptr;
  // The entries of `cycles` in use, each listed cycle's offset and size,
  // and a bit per size listed.
  std::size_t listed = 0;
  std::vector<AvalonCycles::Pass>* found = nullptr;
  std::uint32_t sizes_found = 0;

  void search_from(std::uint32_t start) {
    const std::uint32_t* const ring_start = adjacency.ring_start.data();
    const std::pair<std::uint32_t, std::uint32_t>* const ring_next = adjacency.ring_next.data();
    // A cycle whose smallest atom is the start leaves it by one ring bond
    // and comes back by another, both to larger atoms: with fewer than two
    // such bonds no path from here closes.
    std::uint32_t larger = 0;
    for (std::uint32_t k = ring_start[start]; k < ring_start[start + 1]; ++k) {
      larger += ring_next[k].first > start;
    }
    if (larger < 2) return;
    std::uint8_t* const visited = atom_visited.data();
    visited[start] = 1;
    path_atoms[0] = start;
    // The atom at the path's end and its ring slots still to try stay in
    // registers; the rows keep them only for the atoms behind it.
    std::uint32_t x = start, slot = ring_start[start], end = ring_start[start + 1];
    std::int32_t depth = 1;  // atoms on the path
    while (true) {
      if (slot == end) {
        visited[x] = 0;
        if (--depth == 0) return;
        x = path_atoms[depth - 1];
        slot = next_slot[depth - 1];
        end = ring_start[x + 1];
        continue;
      }
      const auto [y, e] = ring_next[slot++];
      if (y <= start) {
        if (y == start && depth >= 3) {
          close(depth);
          if (cycles != nullptr && depth <= static_cast<std::int32_t>(kAvalonListedCycleAtoms)) {
            list(depth, e);
          }
        }
        continue;
      }
      if (depth >= kLongest || visited[y]) continue;
      visited[y] = 1;
      next_slot[depth - 1] = slot;
      path_bonds[depth - 1] = e;
      path_atoms[depth] = y;
      ++depth;
      x = y;
      slot = ring_start[y];
      end = ring_start[y + 1];
    }
  }

  // A ring system in which every atom has two ring bonds is one simple
  // cycle, the only one through its atoms. Walks round from `start` (the
  // smallest atom of its system not yet settled) and, when it comes back
  // over atoms of two ring bonds alone, flags and lists the cycle as
  // `search_from(start)` would (first the way of its first ring slot, then
  // the other way round) and notes its atoms in `settled`; false, having
  // changed nothing, when the walk meets a branching atom.
  bool trace_single_cycle(std::uint32_t start, std::uint8_t* settled) {
    const std::uint32_t* const ring_start = adjacency.ring_start.data();
    const std::pair<std::uint32_t, std::uint32_t>* const ring_next = adjacency.ring_next.data();
    const auto two_slots = [&](std::uint32_t a) { return ring_start[a + 1] - ring_start[a] == 2; };
    if (!two_slots(start)) return false;
    path_atoms[0] = start;
    auto [x, e] = ring_next[ring_start[start]];
    std::uint32_t size = 1;
    for (; x != start; ++size) {
      if (!two_slots(x)) return false;
      if (size <= static_cast<std::uint32_t>(kLongest)) {
        path_bonds[size - 1] = e;
        path_atoms[size] = x;
      }
      // Leave by the slot not come in by.
      const std::pair<std::uint32_t, std::uint32_t>* here = ring_next + ring_start[x];
      const auto& next = here[0].second == e ? here[1] : here[0];
      x = next.first, e = next.second;
    }
    const std::uint32_t closing = e;
    if (size < 3 || size > static_cast<std::uint32_t>(kLongest)) {
      // Two bonds between the same two atoms, or a cycle too long to flag.
      if (size < 3) return false;
      settle_long_cycle(start, settled);
      return true;
    }
    for (std::uint32_t j = 0; j < size; ++j) settled[path_atoms[j]] = 1;
    const auto d = static_cast<std::int32_t>(size);
    // Met both ways round, the cycle flags its closing bond too.
    close(d);
    m.bonds[closing].ring_flags |= std::int32_t{1} << size;
    if (cycles == nullptr || size > kAvalonListedCycleAtoms) return true;
    list(d, closing);
    // The other way round: the start, then the path's atoms backwards.
    std::uint32_t atoms[kLongest + 1], bonds[kLongest + 1];
    std::copy_n(path_atoms, size, atoms);
    std::copy_n(path_bonds, size - 1, bonds);
    bonds[size - 1] = closing;
    for (std::uint32_t j = 1; j < size; ++j) {
      path_atoms[j] = atoms[size - j];
      path_bonds[j - 1] = bonds[size - j];
    }
    list(d, bonds[0]);
    return true;
  }

  void settle_long_cycle(std::uint32_t start, std::uint8_t* settled) {
    const std::uint32_t* const ring_start = adjacency.ring_start.data();
    const std::pair<std::uint32_t, std::uint32_t>* const ring_next = adjacency.ring_next.data();
    settled[start] = 1;
    auto [x, e] = ring_next[ring_start[start]];
    while (x != start) {
      settled[x] = 1;
      const std::pair<std::uint32_t, std::uint32_t>* here = ring_next + ring_start[x];
      const auto& next = here[0].second == e ? here[1] : here[0];
      x = next.first, e = next.second;
    }
  }

  // A cycle of `size` atoms: its size bit on every atom and bond of the path.
  void close(std::int32_t size) {
    const std::int32_t bit = std::int32_t{1} << size;
    for (std::int32_t j = 0; j < size; ++j) m.atoms[path_atoms[j]].ring_flags |= bit;
    for (std::int32_t j = 0; j + 1 < size; ++j) m.bonds[path_bonds[j]].ring_flags |= bit;
  }

  // The path of `size` atoms closed by bond `closing`, twice round, at the
  // end of the listed entries: the rows grow by doubling and are cut to
  // what was listed once the search is done, not resized per cycle.
  void list(std::int32_t size, std::uint32_t closing) {
    const auto d = static_cast<std::size_t>(size);
    const std::size_t at = listed;
    if (at + 2 * d > cycles->atoms.size()) {
      const std::size_t room = std::max(at + 2 * d, 2 * cycles->atoms.size());
      cycles->atoms.resize(room);
      cycles->bonds.resize(room);
    }
    std::uint32_t* const atoms = cycles->atoms.data() + at;
    std::uint32_t* const bonds = cycles->bonds.data() + at;
    for (std::size_t j = 0; j < d; ++j) {
      atoms[j] = atoms[j + d] = path_atoms[j];
      bonds[j] = bonds[j + d] = j + 1 < d ? path_bonds[j] : closing;
    }
    listed = at + 2 * d;
    found->push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)});
    sizes_found |= std::uint32_t{1} << size;
  }
};

// The working rows of the ring flags, kept with the thread.
struct RingFlagRows {
  std::vector<AvalonCycles::Pass> found;  // each listed cycle's offset and size
  std::vector<std::uint32_t> fill;
  std::vector<std::uint8_t> visited;
  RingAdjacency adjacency;
  // Ring atoms already known to lie on a ring system that is one cycle.
  std::vector<std::uint8_t> on_single_cycle;
  void release_large_rows() {
    release_if_large(found, fill, visited, adjacency.ring_start, adjacency.ring_next,
                     on_single_cycle);
  }
};

// Each atom's places on the listed cycles `found` (offsets and sizes, in
// the order listed; `sizes` has a bit per size among them).
void index_cycles(AvalonCycles& cycles, std::size_t atom_count, RingFlagRows& rows,
                  std::uint32_t sizes) {
  cycles.starts.assign(atom_count + 1, 0);
  const std::vector<AvalonCycles::Pass>& found = rows.found;
  for (const auto [at, size] : found) {
    for (std::size_t j = 0; j < size; ++j) ++cycles.starts[cycles.atoms[at + j] + 1];
  }
  for (std::size_t a = 0; a < atom_count; ++a) cycles.starts[a + 1] += cycles.starts[a];
  cycles.passes.resize(cycles.starts[atom_count]);
  std::vector<std::uint32_t>& fill = rows.fill;
  fill.assign(cycles.starts.begin(), cycles.starts.end() - 1);
  // Shortest first: a walk reads an atom's places up to its depth. Most
  // records list one or two sizes, and only those need a round.
  for (std::uint32_t length = 3; length <= kAvalonListedCycleAtoms; ++length) {
    if ((sizes >> length & 1u) == 0) continue;
    for (const auto [at, size] : found) {
      if (size != length) continue;
      for (std::uint32_t j = 0; j < size; ++j) {
        cycles.passes[fill[cycles.atoms[at + j]]++] = {at + j, size};
      }
    }
  }
  cycles.listed = true;
}

}  // namespace

std::expected<std::vector<AvalonNeighbourhood>, std::string> build_avalon_neighbourhoods(
    const AvalonMolecule& m) {
  std::vector<AvalonNeighbourhood> nbh;
  if (auto ok = fill_avalon_neighbourhoods(m, nbh); !ok) return std::unexpected(ok.error());
  return nbh;
}

std::expected<void, std::string> fill_avalon_neighbourhoods(const AvalonMolecule& m,
                                                            std::vector<AvalonNeighbourhood>& nbh) {
  nbh.clear();
  nbh.resize(m.atoms.size());
  // The atom numbers are checked as the slots are filled; a bad one
  // anywhere in the table comes before a full neighbourhood, so either
  // error looks at the whole table first.
  const auto count = static_cast<std::int64_t>(m.atoms.size());
  for (std::size_t k = 0; k < m.bonds.size(); ++k) {
    const std::int32_t a = m.bonds[k].atoms[0], b = m.bonds[k].atoms[1];
    if (a < 1 || a > count || b < 1 || b > count) return validate_bonds(m);
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      AvalonNeighbourhood& n = nbh[static_cast<std::size_t>(from - 1)];
      if (n.count == kAvalonMaxNeighbours) {
        if (auto ok = validate_bonds(m); !ok) return ok;
        return std::unexpected("Avalon neighbourhood capacity exceeded at atom " +
                               std::to_string(from));
      }
      n.atoms[n.count] = static_cast<std::uint32_t>(to - 1);
      n.bonds[n.count] = static_cast<std::uint32_t>(k);
      ++n.count;
    }
  }
  return {};
}

std::expected<std::vector<std::int32_t>, std::string> count_avalon_hydrogens(
    AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh, bool is_query) {
  if (auto ok = validate_bonds(m); !ok) return std::unexpected(ok.error());
  std::vector<std::int32_t> counts;
  fill_avalon_hydrogens(m, nbh, is_query, counts);
  return counts;
}

void fill_avalon_hydrogens(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh,
                           bool is_query, std::vector<std::int32_t>& counts) {
  const std::size_t n = m.atoms.size();
  counts.assign(n + 1, 0);
  const auto is_drawn_hydrogen = [](const AvalonAtom& atom) {
    return atom.symbol.size() == 1 && atom.symbol[0] == 'H';
  };
  bool drawn_hydrogens = false;
  if (!is_query) {
    // Each bond end counts one single, double, triple or aromatic bond at
    // its atom (a neighbourhood holds one slot per bond end): a byte each,
    // packed into the atom's count row until the hydrogens replace them
    // (a neighbourhood holds at most 20 slots).
    for (const AvalonBond& bond : m.bonds) {
      const std::int32_t t = bond.bond_type;
      const std::uint32_t one = std::uint32_t{1} << (t == 2 ? 8 : t == 3 ? 16 : t == 4 ? 24 : 0);
      for (const std::int32_t end : bond.atoms) {
        std::int32_t& packed = counts[static_cast<std::size_t>(end)];
        packed = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed) + one);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const AvalonAtom& atom = m.atoms[i];
      const auto orders = static_cast<std::uint32_t>(counts[i + 1]);
      const auto order = [&](int k) {
        return static_cast<std::int32_t>((orders >> (8 * k)) & 0xFFu);
      };
      const std::int32_t s = order(0) + 2 * order(1) + 3 * order(2) + aromatic_term(order(3)) +
                             (atom.radical == 2 ? 1 : 0);
      counts[i + 1] = table_hydrogens(atom, s);
      drawn_hydrogens = drawn_hydrogens || is_drawn_hydrogen(atom);
    }
  } else {
    drawn_hydrogens = std::ranges::any_of(m.atoms, is_drawn_hydrogen);
  }
  // Drawn hydrogens add to their neighbour's count; a record written from a
  // molecule mostly has none, and then no bond needs a look.
  for (const AvalonBond& bond : drawn_hydrogens ? std::span<const AvalonBond>(m.bonds)
                                                : std::span<const AvalonBond>()) {
    const auto is_h = [&](std::int32_t atom) {
      const std::string& symbol = m.atoms[static_cast<std::size_t>(atom - 1)].symbol;
      return symbol.size() == 1 && symbol[0] == 'H';
    };
    if (is_h(bond.atoms[0])) {
      ++counts[static_cast<std::size_t>(bond.atoms[1])];
    } else if (is_h(bond.atoms[1])) {
      ++counts[static_cast<std::size_t>(bond.atoms[0])];
    }
  }
  if (is_query) {
    derive_query_hydrogens(m, nbh);
    for (std::size_t i = 0; i < n; ++i) {
      if (m.atoms[i].query_h_count != 0) counts[i + 1] = m.atoms[i].query_h_count - 1;
    }
  }
}

std::expected<AvalonRingMemberships, std::string> count_avalon_ring_memberships(
    const AvalonMolecule& m, AvalonRingList* refined) {
  if (auto ok = validate_bonds(m); !ok) return std::unexpected(ok.error());
  AvalonRingMemberships result;
  AvalonBondPairs pairs;
  fill_avalon_ring_memberships(m, result, pairs, refined);
  return result;
}

void fill_avalon_ring_memberships(const AvalonMolecule& m, AvalonRingMemberships& result,
                                  AvalonBondPairs& pairs, AvalonRingList* refined) {
  result.atom_ring_bond_counts.assign(m.atoms.size(), 0);
  result.bond_ring_counts.clear();
  pairs.clear();
  if (m.bonds.empty()) return;
  pairs.reserve(m.bonds.size());
  for (const AvalonBond& bond : m.bonds) {
    pairs.emplace_back(static_cast<std::uint64_t>(bond.atoms[0]),
                       static_cast<std::uint64_t>(bond.atoms[1]));
  }
  AvalonRingList rings = find_avalon_ring_closures(pairs);
  refine_avalon_rings(rings);
  result.bond_ring_counts.assign(m.bonds.size(), 0);
  for (const AvalonRing& ring : rings) {
    const std::span<const std::uint64_t> words = ring.bonds.words();
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        const std::size_t b = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        if (b < m.bonds.size()) ++result.bond_ring_counts[b];
      }
    }
  }
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    if (result.bond_ring_counts[b] <= 0) continue;
    for (std::int32_t atom : m.bonds[b].atoms) {
      ++result.atom_ring_bond_counts[static_cast<std::size_t>(atom - 1)];
    }
  }
  if (refined != nullptr) *refined = std::move(rings);
}

void set_avalon_ring_flags(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh,
                           const AvalonRingMemberships& memberships, AvalonCycles* cycles) {
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    m.bonds[b].ring_flags =
        b < memberships.bond_ring_counts.size() && memberships.bond_ring_counts[b] > 0 ? 1 : 0;
  }
  const ThreadRows<RingFlagRows> kept;
  RingFlagRows& rows = *kept;
  fill_ring_adjacency(m, nbh, memberships.atom_ring_bond_counts, rows.adjacency);
  rows.visited.assign(m.atoms.size(), 0);
  rows.on_single_cycle.assign(m.atoms.size(), 0);
  SizeSearch search{m, rows.adjacency, rows.visited};
  search.cycles = cycles;
  search.found = &rows.found;
  rows.found.clear();
  if (cycles != nullptr) {
    // Room for the cycles of a drug's few rings at once.
    constexpr std::size_t kCycleRoom = 128;
    cycles->atoms.clear(), cycles->bonds.clear();
    cycles->atoms.resize(kCycleRoom), cycles->bonds.resize(kCycleRoom);
  }
  for (std::size_t a = 0; a < m.atoms.size(); ++a) {
    if (m.atoms[a].ring_flags == 0 || rows.on_single_cycle[a]) continue;
    const auto start = static_cast<std::uint32_t>(a);
    if (!search.trace_single_cycle(start, rows.on_single_cycle.data())) search.search_from(start);
  }
  if (cycles != nullptr) {
    cycles->atoms.resize(search.listed), cycles->bonds.resize(search.listed);
    index_cycles(*cycles, m.atoms.size(), rows, search.sizes_found);
  }
}

}  // namespace tarvex::fingerprints::avalon
