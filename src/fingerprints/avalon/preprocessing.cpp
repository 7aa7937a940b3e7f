// Preprocessing of an Avalon record into the fingerprint state.
#include "fingerprints/avalon/preprocessing.hpp"

#include <utility>

#include "base/thread_rows.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

const AvalonAtomList* last_list_of(const AvalonMolecule& m, std::int32_t atom_number) {
  const AvalonAtomList* found = nullptr;
  for (const AvalonAtomList& list : m.atom_lists) {
    if (list.atom == atom_number) found = &list;
  }
  return found;
}

// Whether the symbol is the one letter `c` (without building a view to
// compare, which the passes would do for every atom).
bool is_letter(const std::string& symbol, char c) { return symbol.size() == 1 && symbol[0] == c; }

// C, H, O, N, S, P, Cl or F: the elements whose atoms are not unusual.
bool is_common_symbol(const std::string& symbol) {
  if (symbol.size() == 2) return symbol[0] == 'C' && symbol[1] == 'l';
  if (symbol.size() != 1) return false;
  switch (symbol[0]) {
    case 'C': case 'H': case 'O': case 'N': case 'S': case 'P': case 'F': return true;
    default: return false;
  }
}

bool names_common_element(const AvalonAtomList& list) {
  for (const char* symbol : {"C", "H", "O", "N", "Cl", "F"}) {
    if (avalon_symbol_in_list(symbol, list.symbols)) return true;
  }
  return false;
}

// The rows a spent state leaves to the next first pass on its thread.
struct SpareRows {
  std::vector<AvalonNeighbourhood> neighbourhoods;
  std::vector<std::int32_t> saved_bond_types, hydrogen_counts, atom_ring_bond_counts,
      bond_ring_counts, heavy_degrees, carbon_single_neighbours, extra_bond_orders,
      element_classes;
  std::vector<std::uint8_t> has_multiple_bond;
  std::vector<std::uint32_t> cycle_atoms, cycle_bonds, cycle_starts;
  std::vector<AvalonCycles::Pass> cycle_passes;
};

// The thread's spare rows once made, and none again once the thread's
// storage is torn down (a plain pointer outlives it, so a state destroyed
// after that leaves nothing behind).
thread_local SpareRows* spare_rows = nullptr;

// The bonds' end pairs, which ring memberships and the ring-based model share.
struct PairRows {
  AvalonBondPairs pairs;
  void release_large_rows() { release_if_large(pairs); }
};

struct SpareRowsHolder {
  SpareRows rows;
  SpareRowsHolder() { spare_rows = &rows; }
  ~SpareRowsHolder() { spare_rows = nullptr; }
};

SpareRows& thread_spare_rows() {
  thread_local SpareRowsHolder holder;
  return holder.rows;
}

// Calls `f(spare row, state row)` for each row the two share.
template <class F>
void each_spare_row(SpareRows& spare, AvalonFingerprintState& state, F&& f) {
  f(spare.neighbourhoods, state.neighbourhoods);
  f(spare.saved_bond_types, state.saved_bond_types);
  f(spare.hydrogen_counts, state.hydrogen_counts);
  f(spare.atom_ring_bond_counts, state.atom_ring_bond_counts);
  f(spare.bond_ring_counts, state.bond_ring_counts);
  f(spare.heavy_degrees, state.heavy_degrees);
  f(spare.carbon_single_neighbours, state.carbon_single_neighbours);
  f(spare.extra_bond_orders, state.extra_bond_orders);
  f(spare.element_classes, state.element_classes);
  f(spare.has_multiple_bond, state.has_multiple_bond);
  f(spare.cycle_atoms, state.cycles.atoms);
  f(spare.cycle_bonds, state.cycles.bonds);
  f(spare.cycle_starts, state.cycles.starts);
  f(spare.cycle_passes, state.cycles.passes);
}

}  // namespace

AvalonFingerprintState::~AvalonFingerprintState() {
  SpareRows* spare = spare_rows;
  if (spare == nullptr) return;
  // Into an empty spare row only; a row grown for a very large record is
  // freed instead.
  each_spare_row(*spare, *this, [](auto& kept, auto& row) {
    if (row.capacity() == 0 || kept.capacity() != 0 || row.capacity() > kKeptRowEntries) return;
    kept = std::move(row);
  });
}

std::uint64_t avalon_label_hash(std::string_view text) {
  std::uint64_t h = 1001;
  for (char c : text) {
    const auto byte = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(c)));
    h = (h + byte) * 1025;
    h ^= h >> 6;
  }
  return h;
}

std::expected<AvalonFingerprintState, std::string> preprocess_avalon_molecule(
    AvalonMolecule& m, std::uint32_t bit_flags, bool is_query, std::uint32_t model,
    AvalonFingerprintState* earlier) {
  // A second pass reads the record the first one checked.
  for (std::size_t i = 0; i < m.atoms.size() && earlier == nullptr; ++i) {
    if (is_letter(m.atoms[i].symbol, 'L') &&
        last_list_of(m, static_cast<std::int32_t>(i + 1)) == nullptr) {
      return std::unexpected("Avalon L atom " + std::to_string(i + 1) +
                             " has no matching symbol list");
    }
  }
  AvalonFingerprintState state;
  if (earlier != nullptr) {
    state.neighbourhoods = std::move(earlier->neighbourhoods);
    state.saved_bond_types = std::move(earlier->saved_bond_types);
    state.hydrogen_counts = std::move(earlier->hydrogen_counts);
    state.atom_ring_bond_counts = std::move(earlier->atom_ring_bond_counts);
    state.bond_ring_counts = std::move(earlier->bond_ring_counts);
    state.cycles = std::move(earlier->cycles);
    state.model_rings = std::move(earlier->model_rings);
    if ((model & 1u) == 0) {
      perceive_avalon_aromaticity(m);
    } else {
      perceive_daylight_aromaticity(m, state.neighbourhoods, &state.bond_ring_counts,
                                    &state.model_rings);
    }
  } else {
    each_spare_row(thread_spare_rows(), state, [](auto& kept, auto& row) {
      row = std::move(kept);
      row.clear();
    });
    // The neighbourhoods check every bond's atom numbers, which the later
    // steps then take as checked.
    if (auto ok = fill_avalon_neighbourhoods(m, state.neighbourhoods); !ok) {
      return std::unexpected(ok.error());
    }
    state.saved_bond_types.reserve(m.bonds.size());
    for (const AvalonBond& bond : m.bonds) state.saved_bond_types.push_back(bond.bond_type);
    fill_avalon_hydrogens(m, state.neighbourhoods, is_query, state.hydrogen_counts);
    // Ring memberships follow the bonds as read, which aromaticity leaves
    // alone; the ring-based model starts from the same refined rings and
    // end pairs.
    AvalonRingList refined;
    AvalonRingMemberships memberships{std::move(state.atom_ring_bond_counts),
                                      std::move(state.bond_ring_counts)};
    const ThreadRows<PairRows> pairs;
    fill_avalon_ring_memberships(m, memberships, pairs->pairs, &refined);
    if ((model & 1u) == 0) {
      perceive_avalon_aromaticity(m, &refined, &pairs->pairs, &state.model_rings);
    } else {
      perceive_daylight_aromaticity(m, state.neighbourhoods, &memberships.bond_ring_counts);
    }
    set_avalon_ring_flags(m, state.neighbourhoods, memberships, &state.cycles);
    state.atom_ring_bond_counts = std::move(memberships.atom_ring_bond_counts);
    state.bond_ring_counts = std::move(memberships.bond_ring_counts);
    state.bond_ring_counts.resize(m.bonds.size(), 0);
  }

  const std::size_t n = m.atoms.size();
  // The element classes follow the symbols alone: a second pass takes them.
  const bool taken = earlier != nullptr && earlier->element_classes.size() == n;
  if (taken) {
    state.element_classes = std::move(earlier->element_classes);
    state.unusual_atom_count = earlier->unusual_atom_count;
    for (std::size_t i = 0; i < n; ++i) m.atoms[i].atom_class = state.element_classes[i];
  }
  for (std::size_t i = 0; i < n && !taken; ++i) {
    AvalonAtom& atom = m.atoms[i];
    const std::int32_t z = avalon_symbol_code(atom.symbol);
    std::int32_t c = z < 2 ? 0 : (z >= 116 ? -1 : z);
    if (is_letter(atom.symbol, 'A')) {
      c = -1;
    } else if (is_letter(atom.symbol, 'L')) {
      const AvalonAtomList* list = last_list_of(m, static_cast<std::int32_t>(i + 1));
      if (list->is_inclusion_list && !names_common_element(*list)) ++state.unusual_atom_count;
      c = -1;
    } else if (c > 0 && !is_common_symbol(atom.symbol)) {
      ++state.unusual_atom_count;
    }
    if ((bit_flags & 0x800000u) != 0 && is_letter(atom.symbol, 'R') &&
        !atom.atom_text.empty()) {
      c = static_cast<std::int32_t>((avalon_label_hash(atom.atom_text) & 0xFFFF00u) | 0x77u);
    }
    atom.atom_class = c;
  }
  if (!taken) {
    state.element_classes.resize(n);
    for (std::size_t i = 0; i < n; ++i) state.element_classes[i] = m.atoms[i].atom_class;
  }

  if (earlier != nullptr) {
    // Counted again below (the bond types differ), in the earlier rows.
    state.heavy_degrees = std::move(earlier->heavy_degrees);
    state.carbon_single_neighbours = std::move(earlier->carbon_single_neighbours);
    state.has_multiple_bond = std::move(earlier->has_multiple_bond);
    state.extra_bond_orders = std::move(earlier->extra_bond_orders);
  }
  // The heavy degrees follow the classes alone, which a second pass takes.
  const bool degrees_taken = taken && state.heavy_degrees.size() == n;
  if (!degrees_taken) state.heavy_degrees.assign(n, 0);
  state.carbon_single_neighbours.assign(n, 0);
  state.has_multiple_bond.assign(n, 0);
  state.extra_bond_orders.assign(n, 0);
  for (AvalonBond& bond : m.bonds) {
    const std::int32_t t = bond.bond_type;
    const auto a = static_cast<std::size_t>(bond.atoms[0] - 1);
    const auto b = static_cast<std::size_t>(bond.atoms[1] - 1);
    const std::int32_t ca = m.atoms[a].atom_class, cb = m.atoms[b].atom_class;
    bond.bond_class = (t >= 1 && t <= 4) ? t : 0;
    if (t == 2) ++state.double_bond_count;
    if (t == 4) ++state.aromatic_bond_count;
    if (t == 2 || t == 3 || t == 4) state.has_multiple_bond[a] = state.has_multiple_bond[b] = 1;
    if (!degrees_taken && ca != 0 && cb != 0) ++state.heavy_degrees[a], ++state.heavy_degrees[b];
    const std::int32_t extra = t == 2 ? 1 : (t == 3 ? 2 : 0);
    state.extra_bond_orders[a] += extra;
    state.extra_bond_orders[b] += extra;
    if (t == 1) {
      if (ca != 0 && cb == 6) ++state.carbon_single_neighbours[a];
      if (cb != 0 && ca == 6) ++state.carbon_single_neighbours[b];
      if (state.atom_ring_bond_counts[a] > 2 && state.atom_ring_bond_counts[b] >= 3) {
        ++state.fused_single_bond_count;
      }
    }
  }
  for (AvalonAtom& atom : m.atoms) {
    if (atom.atom_class < 0) atom.atom_class = 0;
  }
  return state;
}

}  // namespace tarvex::fingerprints::avalon
