// The path machinery of the Avalon feature families and the flag pass that
// runs them with its class rewrites.
#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <utility>

#include "fingerprints/avalon/atom_set.hpp"
#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"
#include "fingerprints/avalon/wrapping.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

// Extends the simple paths from the row's source through `current`, whose
// neighbours lie `depth` bonds from the source.
void path_search(const std::uint32_t* start, const std::uint32_t* next, std::uint32_t* row,
                 std::uint8_t* visited, std::uint32_t current, std::uint32_t depth,
                 std::uint32_t longest) {
  for (std::uint32_t k = start[current]; k < start[current + 1]; ++k) {
    const std::uint32_t x = next[k];
    if (visited[x]) continue;
    visited[x] = 1;
    row[x] |= std::uint32_t{1} << depth;
    if (depth < longest) path_search(start, next, row, visited, x, depth + 1, longest);
    visited[x] = 0;
  }
}

void type_bond_classes(AvalonMolecule& m) {
  for (AvalonBond& bond : m.bonds) {
    const std::int32_t t = bond.bond_type;
    bond.bond_class = (t >= 1 && t <= 4) ? t : 0;
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) bond.bond_class = 0;
  }
}

void plain_bond_classes(AvalonMolecule& m) {
  for (AvalonBond& bond : m.bonds) {
    const std::int32_t t = bond.bond_type;
    bond.bond_class = (t >= 1 && t <= 8) ? 5 : 0;
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) bond.bond_class = 0;
  }
}

// Bonds touching a ring atom get class 5, their atoms class 8 or 6 (0 off
// rings); every other bond class 0.
void ring_neighbourhood_classes(AvalonMolecule& m, const AvalonFingerprintState& state) {
  for (AvalonBond& bond : m.bonds) {
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) continue;
    const auto a = static_cast<std::size_t>(bond.atoms[0] - 1);
    const auto b = static_cast<std::size_t>(bond.atoms[1] - 1);
    if (state.atom_ring_bond_counts[a] == 0 && state.atom_ring_bond_counts[b] == 0) {
      bond.bond_class = 0;
      continue;
    }
    bond.bond_class = 5;
    for (std::size_t i : {a, b}) {
      AvalonAtom& atom = m.atoms[i];
      if (atom.atom_class == 0) continue;
      if (atom.atom_class != 6) atom.atom_class = 8;
      if (atom.ring_flags == 0) atom.atom_class = 0;
    }
  }
}

void generic_classes(AvalonMolecule& m) {
  for (AvalonAtom& atom : m.atoms) atom.atom_class = avalon_symbol_code(atom.symbol) == 1 ? 0 : 113;
  type_bond_classes(m);
}

void degree_classes(AvalonFeatureContext& context) {
  AvalonMolecule& m = context.molecule;
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    const std::int32_t z = avalon_symbol_code(m.atoms[i].symbol);
    std::int32_t c = (z >= 2 && z <= 115) ? z : 0;
    if (c != 0) {
      c = substitution_is_fixed(context, i)
              ? static_cast<std::int32_t>(wrap32(u64(z) + 32 * u64(context.state.heavy_degrees[i])))
              : 0;
    }
    m.atoms[i].atom_class = c;
  }
  plain_bond_classes(m);
}

void hetero_classes(AvalonFeatureContext& context) {
  AvalonMolecule& m = context.molecule;
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    AvalonAtom& atom = m.atoms[i];
    const std::string_view s = atom.symbol;
    if (s == "A" || s == "L") {
      atom.atom_class = -1;
    } else if (s == "C") {
      atom.atom_class = context.state.carbon_single_neighbours[i] > 2 ? 19 : 6;
    } else if (s == "D" || s == "H" || s == "T") {
      atom.atom_class = 0;
    } else if (s == "Q") {
      atom.atom_class = 23;
    } else {
      const std::int32_t z = avalon_symbol_code(s);
      atom.atom_class = (z >= 2 && z <= 114) ? 23 : 0;
    }
  }
}

}  // namespace

const AvalonPathLengths& AvalonPassMemory::table_for(const AvalonMolecule& m,
                                                          const AvalonFingerprintState& state) {
  open_atoms.resize(m.atoms.size());
  for (std::size_t i = 0; i < m.atoms.size(); ++i) open_atoms[i] = m.atoms[i].atom_class != 0;
  for (std::size_t k = 0; k < tables_used; ++k) {
    if (tables[k].first == open_atoms) return tables[k].second;
  }
  if (tables_used == tables.size()) tables.emplace_back();
  auto& [atoms, table] = tables[tables_used++];
  atoms.assign(open_atoms.begin(), open_atoms.end());
  table.rebuild(m, state);
  return table;
}

void AvalonPassMemory::mark_changed_bonds(const AvalonMolecule& m,
                                          const AvalonFingerprintState& state) {
  constexpr std::uint8_t kFar = 255;
  const std::size_t n = m.atoms.size();
  changed_bonds.assign(m.bonds.size(), 0);
  near_changed.assign(n, kFar);
  near_queue.clear();
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    if (b < hashed_bond_types.size() && m.bonds[b].bond_type == hashed_bond_types[b]) continue;
    changed_bonds[b] = 1;
    for (const std::int32_t end : m.bonds[b].atoms) {
      const auto atom = static_cast<std::size_t>(end - 1);
      if (atom < n && near_changed[atom] != 0) near_changed[atom] = 0, near_queue.push_back(atom);
    }
  }
  for (std::size_t head = 0; head < near_queue.size(); ++head) {
    const std::uint32_t atom = near_queue[head];
    if (near_changed[atom] >= kFar - 1) continue;
    const AvalonNeighbourhood& here = state.neighbourhoods[atom];
    for (std::uint64_t s = 0; s < here.count; ++s) {
      const std::uint32_t x = here.atoms[s];
      if (near_changed[x] != kFar) continue;
      near_changed[x] = static_cast<std::uint8_t>(near_changed[atom] + 1);
      near_queue.push_back(x);
    }
  }
}

void AvalonPassMemory::reset() {
  changed_bonds.clear();
  near_changed.clear();
  hashed_bond_types.clear();
  pair_classes.clear();
  branch_classes.clear();
  first_pass_hashed = false;
  tables_used = 0;
  ring_systems_done = nullptr;
  aromaticity_free_done = false;
  first_state.reset();
}

void AvalonPassMemory::release_large_rows() {
  release_if_large(hashed_bond_types, open_atoms, changed_bonds, near_changed, near_queue,
                   pair_classes, branch_classes);
  if (std::ranges::any_of(tables, [](const auto& entry) {
        return entry.second.capacity() > kKeptRowEntries;
      })) {
    tables.clear();
  }
}

bool substitution_is_fixed(const AvalonFeatureContext& context, std::size_t atom) {
  if (!context.as_query) return true;
  const std::int32_t s = context.molecule.atoms[atom].substitution_count;
  if (s == -2) return true;
  return s != 0 && s != 6 && s == context.state.heavy_degrees[atom];
}

namespace {

// The walk with its options fixed at compile time (kAnyOptions: given at
// run time), so each family's walk tests only the options it has.
constexpr std::uint32_t kAnyOptions = 0xFFFFFFFFu;

// `Changed`: only the paths through a bond the earlier pass typed
// otherwise (the walk's start and hash being those of the earlier pass,
// every other path's features are set already).
template <std::uint32_t Fixed, bool Changed = false>
std::uint64_t walk_with(AvalonFeatureContext& context, std::uint64_t h,
                        std::vector<std::int32_t>& marks, std::uint32_t depth,
                        std::uint32_t min_depth, std::uint32_t max_depth, std::size_t current,
                        std::int64_t previous, std::uint32_t given) {
  const std::uint32_t options = Fixed == kAnyOptions ? given : Fixed;
  const AvalonNeighbourhood* const around = context.state.neighbourhoods.data();
  if (depth > max_depth || around[current].count == 0) return 0;
  const std::uint8_t* const changed = Changed ? context.changed_bonds : nullptr;
  const std::uint8_t* const near = Changed ? context.near_changed : nullptr;
  if (Changed && near[current] + depth > max_depth) return 0;
  const AvalonBond* const bonds = context.molecule.bonds.data();
  const AvalonAtom* const atoms = context.molecule.atoms.data();
  std::int32_t* const mark = marks.data();
  const bool bonds_only = (options & kBondsOnly) != 0;
  const bool closes = (options & kCloseRings) != 0;
  const bool emits = (options & kEmitSteps) != 0;
  const bool small_classes = (options & kSmallClasses) != 0;
  const bool no_end_class = (options & kNoEndClass) != 0;
  const bool no_carbon_ends = (options & kNoCarbonEnds) != 0 && !no_end_class;
  // A walk that only closes rings can leave out chain bonds (no cycle runs
  // through them) and atoms too far from every closing atom.
  const bool closures_only = (options & (kCloseRings | kEmitSteps)) == kCloseRings;
  const bool ring_bonds_only = closures_only || (options & kRingBondsOnly) != 0;
  const std::uint8_t* const reach =
      closures_only && context.reach != nullptr ? context.reach->data() : nullptr;
  std::int32_t* const counters = context.counters.data();
  const std::uint64_t mask = context.mask;
  const std::uint64_t size = context.counters.size();
  std::uint64_t count = 0;
  const auto emit = [&](std::uint64_t y) {
    const std::uint64_t f = avalon_finish(y);
    ++counters[mask != 0 ? (f & mask) : f % size];
  };
  // One step from the atom a path has reached at `d` bonds (hash `hash`,
  // `through` whether a changed bond lies on it) over slot `s`: a closure
  // onto an atom marked 1 or the feature of the longer path. Returns the
  // neighbour and the longer path's hash when the path may go on there,
  // kNone otherwise.
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Entered {
    std::uint32_t atom;
    std::uint64_t h;
    bool through;
  };
  const auto step = [&](const AvalonNeighbourhood& here, std::uint32_t s, std::uint32_t before,
                        std::uint64_t hash, std::uint32_t d, bool through) -> Entered {
    const std::uint32_t x = here.atoms[s];
    if (x == before) return {kNone, 0, false};
    const std::uint32_t b = here.bonds[s];
    const AvalonBond& bond = bonds[b];
    if (ring_bonds_only && bond.ring_flags == 0) return {kNone, 0, false};
    const std::int32_t o = atoms[x].atom_class;
    if (small_classes && !(o < 18 || o == 113)) return {kNone, 0, false};
    const std::int32_t bond_class = bond.bond_class;
    if (bond_class == 0 || (o == 0 && !bonds_only)) return {kNone, 0, false};
    const std::int64_t bond_value = wrap32(16 * u64(bond_class));
    if (mark[x] > 0) {
      if (closes && mark[x] == 1 && (!Changed || through || changed[b] != 0)) {
        std::uint64_t y = avalon_mix(hash, bond_value);
        if (!bonds_only) y = avalon_mix(y, o);
        y = avalon_mix(y, 1);
        emit(y);
        emit(avalon_mix(y, 101 * (static_cast<std::int64_t>(d) - 1)));
        ++count;
      }
      return {kNone, 0, false};
    }
    const bool through_x = Changed && (through || changed[b] != 0);
    std::uint64_t l = avalon_mix(hash, bond_value);
    if (!bonds_only) l = avalon_mix(l, o);
    if (emits && d >= min_depth && o >= 2 && !(no_carbon_ends && o == 6) &&
        (!Changed || through_x)) {
      emit(no_end_class ? l : avalon_mix(l, wrap32(17 * u64(o))));
      ++count;
    }
    return {x, l, through_x};
  };
  // The depth-first search over simple paths keeps its open steps here, the
  // deepest last, rather than in recursive calls: a step is the atom the
  // path has reached, the hash so far, the atom before and the next slot.
  // The steps of the last bond are taken in place: their paths end there.
  struct Step {
    const AvalonNeighbourhood* here;
    std::uint64_t h;
    std::uint32_t previous;
    std::uint32_t current;
    std::uint32_t slot;
    bool through;  // the path to here has a changed bond (`Changed` walks)
  };
  constexpr std::uint32_t kInlineSteps = 16;
  std::array<Step, kInlineSteps> inline_steps;
  std::vector<Step> more;
  Step* const stack = max_depth - depth < kInlineSteps ? inline_steps.data()
                                                       : (more.resize(max_depth - depth + 1), more.data());
  Step* top = stack;
  *top = {&around[current], h,
          previous < 0 ? kNone : static_cast<std::uint32_t>(previous),
          static_cast<std::uint32_t>(current), 0, false};
  std::uint32_t d = depth;
  while (true) {
    if (top->slot == top->here->count) {
      if (top == stack) break;
      mark[top->current] = 0;
      --top, --d;
      continue;
    }
    const Entered in = step(*top->here, top->slot++, top->previous, top->h, d, top->through);
    const std::uint32_t x = in.atom;
    if (x == kNone || d >= max_depth) continue;
    // A path without a changed bond goes on only while one lies in reach.
    if ((reach != nullptr && reach[x] > max_depth - d) ||
        (Changed && !in.through && near[x] + d >= max_depth)) {
      continue;
    }
    const AvalonNeighbourhood& next = around[x];
    // Nothing but the way back: the path ends here.
    if (next.count == 0 || (next.count == 1 && next.atoms[0] == top->current)) continue;
    mark[x] = static_cast<std::int32_t>(d + 1);
    if (d + 1 == max_depth) {
      // The last bond: its steps end their paths, none is pushed.
      for (std::uint32_t s = 0; s < next.count; ++s) step(next, s, top->current, in.h, d + 1, in.through);
      mark[x] = 0;
      continue;
    }
    const std::uint32_t from = top->current;
    *++top = {&next, in.h, from, x, 0, in.through};
    ++d;
  }
  return count;
}

template <bool Changed, std::uint32_t... Known>
std::uint64_t walk_dispatch(std::integer_sequence<std::uint32_t, Known...>,
                            AvalonFeatureContext& context, std::uint64_t h,
                            std::vector<std::int32_t>& marks, std::uint32_t depth,
                            std::uint32_t min_depth, std::uint32_t max_depth, std::size_t current,
                            std::int64_t previous, std::uint32_t options) {
  std::uint64_t count = 0;
  const bool found =
      ((options == Known &&
        (count = walk_with<Known, Changed>(context, h, marks, depth, min_depth, max_depth, current,
                                           previous, options),
         true)) ||
       ...);
  if (found) return count;
  return walk_with<kAnyOptions, Changed>(context, h, marks, depth, min_depth, max_depth, current,
                                         previous, options);
}

}  // namespace

std::uint64_t walk_avalon_paths(AvalonFeatureContext& context, std::uint64_t h,
                                std::vector<std::int32_t>& marks, std::uint32_t depth,
                                std::uint32_t min_depth, std::uint32_t max_depth,
                                std::size_t current, std::int64_t previous, std::uint32_t options,
                                bool as_before) {
  // The option sets the families walk with.
  using Families = std::integer_sequence<std::uint32_t, 0x02, 0x06, 0x09, 0x0a, 0x0b, 0x0e, 0x23,
                                         0x29, 0x41, 0x46, 0x49, 0x4b, 0x4e, 0x52, 0x5b>;
  if (as_before && context.changed_bonds != nullptr) {
    return walk_dispatch<true>(Families{}, context, h, marks, depth, min_depth, max_depth,
                               current, previous, options);
  }
  return walk_dispatch<false>(Families{}, context, h, marks, depth, min_depth, max_depth, current,
                              previous, options);
}

template <std::uint32_t Options>
std::uint64_t walk_avalon_paths_with(AvalonFeatureContext& context, std::uint64_t h,
                                     std::vector<std::int32_t>& marks, std::uint32_t depth,
                                     std::uint32_t min_depth, std::uint32_t max_depth,
                                     std::size_t current, std::int64_t previous, bool as_before) {
  if (as_before && context.changed_bonds != nullptr) {
    return walk_with<Options, true>(context, h, marks, depth, min_depth, max_depth, current,
                                    previous, Options);
  }
  return walk_with<Options, false>(context, h, marks, depth, min_depth, max_depth, current,
                                   previous, Options);
}

#define TARVEX_AVALON_WALK(options)                                                              \
  template std::uint64_t walk_avalon_paths_with<options>(                                       \
      AvalonFeatureContext&, std::uint64_t, std::vector<std::int32_t>&, std::uint32_t,           \
      std::uint32_t, std::uint32_t, std::size_t, std::int64_t, bool);
TARVEX_AVALON_WALK(0x02)
TARVEX_AVALON_WALK(0x06)
TARVEX_AVALON_WALK(0x09)
TARVEX_AVALON_WALK(0x0a)
TARVEX_AVALON_WALK(0x0b)
TARVEX_AVALON_WALK(0x0e)
TARVEX_AVALON_WALK(0x23)
TARVEX_AVALON_WALK(0x29)
TARVEX_AVALON_WALK(0x41)
TARVEX_AVALON_WALK(0x46)
TARVEX_AVALON_WALK(0x49)
TARVEX_AVALON_WALK(0x4b)
TARVEX_AVALON_WALK(0x4e)
TARVEX_AVALON_WALK(0x52)
TARVEX_AVALON_WALK(0x5b)
#undef TARVEX_AVALON_WALK

namespace {

// The atom a walk from its start at depth 1 entered the start from.
constexpr std::uint32_t kNoAtom = 0xFFFFFFFFu;

// The listed closures from `start` with the class tests fixed at compile
// time: a walk over bonds only reads an atom's class for the small-class
// filter alone. `before`: the atom the walk entered the start from (marked
// 1 too, at depth 2), kNoAtom for a walk from the start at depth 1.
template <bool BondsOnly, bool SmallClasses>
void close_cycles_with(AvalonFeatureContext& context, std::uint64_t h, std::size_t start,
                       std::uint32_t before, std::uint32_t max_depth,
                       const std::uint8_t* changed) {
  const AvalonCycles& cycles = context.state.cycles;
  const AvalonBond* const bonds = context.molecule.bonds.data();
  const AvalonAtom* const atoms = context.molecule.atoms.data();
  const std::uint32_t* const cycle_atoms = cycles.atoms.data();
  const std::uint32_t* const cycle_bonds = cycles.bonds.data();
  for (std::uint32_t k = cycles.starts[start]; k < cycles.starts[start + 1]; ++k) {
    const auto [at, size] = cycles.passes[k];
    if (size > max_depth) break;  // the longer ones follow
    // The bonds the walk steps over and the depth of the closing step. From
    // a start entered from `before`, a cycle closes onto `before` when it
    // returns over the bond it came by (that bond not walked), onto the
    // start one step deeper when `before` is off it, and not at all when the
    // walk meets `before` earlier.
    std::uint32_t steps = size, depth = size;
    if (before != kNoAtom) {
      std::uint32_t on = 1;
      while (on < size && cycle_atoms[at + on] != before) ++on;
      if (on == size - 1) {
        steps = size - 1;
      } else if (on < size || size + 1 > max_depth) {
        continue;
      } else {
        depth = size + 1;
      }
    }
    // The steps of the walk round the cycle; the last one closes it.
    std::uint64_t y = h;
    std::uint32_t j = 0;
    bool through = changed == nullptr;
    for (; j < steps; ++j) {
      const std::uint32_t b = cycle_bonds[at + j];
      const std::int32_t bond_class = bonds[b].bond_class;
      if (bond_class == 0) break;
      if (changed != nullptr) through |= changed[b] != 0;
      y = avalon_mix(y, wrap32(16 * u64(bond_class)));
      if constexpr (!BondsOnly || SmallClasses) {
        const std::int32_t o = atoms[cycle_atoms[at + j + 1]].atom_class;
        if ((!BondsOnly && o == 0) || (SmallClasses && !(o < 18 || o == 113))) break;
        if constexpr (!BondsOnly) y = avalon_mix(y, o);
      }
    }
    if (j < steps || !through) continue;
    y = avalon_mix(y, 1);
    context.emit(y);
    context.emit(avalon_mix(y, 101 * (static_cast<std::int64_t>(depth) - 1)));
  }
}

void close_cycles(AvalonFeatureContext& context, std::uint64_t h, std::size_t start,
                  std::uint32_t before, std::uint32_t max_depth, std::uint32_t options,
                  const std::uint8_t* changed) {
  const bool bonds_only = (options & kBondsOnly) != 0;
  const bool small_classes = (options & kSmallClasses) != 0;
  if (bonds_only && small_classes) {
    close_cycles_with<true, true>(context, h, start, before, max_depth, changed);
  } else if (bonds_only) {
    close_cycles_with<true, false>(context, h, start, before, max_depth, changed);
  } else if (small_classes) {
    close_cycles_with<false, true>(context, h, start, before, max_depth, changed);
  } else {
    close_cycles_with<false, false>(context, h, start, before, max_depth, changed);
  }
}

}  // namespace

bool close_listed_cycles(AvalonFeatureContext& context, std::uint64_t h, std::size_t start,
                         std::uint32_t max_depth, std::uint32_t options, bool as_before) {
  const AvalonCycles& cycles = context.state.cycles;
  if (!cycles.listed || max_depth > kAvalonListedCycleAtoms || start + 1 >= cycles.starts.size()) {
    return false;
  }
  const std::uint8_t* const changed = as_before ? context.changed_bonds : nullptr;
  // Every cycle through the start has its bonds within half its size.
  if (changed != nullptr && context.near_changed[start] >= max_depth) return true;
  close_cycles(context, h, start, kNoAtom, max_depth, options, changed);
  return true;
}

bool close_listed_cycles_beside(AvalonFeatureContext& context, std::uint64_t h,
                                std::size_t start, std::size_t before, std::uint32_t max_depth,
                                std::uint32_t options, bool as_before) {
  const AvalonCycles& cycles = context.state.cycles;
  if (!cycles.listed || max_depth > kAvalonListedCycleAtoms || start + 1 >= cycles.starts.size() ||
      before + 1 >= cycles.starts.size()) {
    return false;
  }
  const std::uint8_t* const changed = as_before ? context.changed_bonds : nullptr;
  // A changed bond on a closing path lies within max_depth - 2 bonds.
  if (changed != nullptr && context.near_changed[start] + 2u > max_depth) return true;
  close_cycles(context, h, start, static_cast<std::uint32_t>(before), max_depth, options, changed);
  return true;
}

bool close_listed_cycles_once(AvalonFeatureContext& context, std::uint64_t h,
                              std::uint32_t max_depth, std::uint32_t options, bool as_before) {
  const AvalonCycles& cycles = context.state.cycles;
  const std::size_t n = context.molecule.atoms.size();
  if (!cycles.listed || max_depth > kAvalonListedCycleAtoms || cycles.starts.size() != n + 1 ||
      (options & (kBondsOnly | kSmallClasses)) != kBondsOnly ||
      (options & (kCloseRings | kEmitSteps)) != kCloseRings) {
    return false;
  }
  const std::uint8_t* const changed = as_before ? context.changed_bonds : nullptr;
  const AvalonBond* const bonds = context.molecule.bonds.data();
  const AvalonAtom* const atoms = context.molecule.atoms.data();
  const std::int32_t* const rings = context.state.atom_ring_bond_counts.data();
  const std::uint32_t* const cycle_atoms = cycles.atoms.data();
  const std::uint32_t* const cycle_bonds = cycles.bonds.data();
  const auto starts_from = [&](std::uint32_t atom) {
    return atoms[atom].atom_class > 0 && rings[atom] > 0;
  };
  // Each directed cycle is listed once, its atoms twice round from its
  // least: rotation j is the pass from atoms[at + j].
  for (std::size_t at = 0; at < cycles.atoms.size();) {
    std::uint32_t size = 1;
    while (cycle_atoms[at + size] != cycle_atoms[at]) ++size;
    const std::size_t here = at;
    at += 2 * size;
    if (size > max_depth) continue;
    // A bond of class 0 stops every pass round the cycle; in a second pass
    // only a cycle through a changed bond closes anew. The classes run
    // round twice, as the atoms do.
    std::int32_t classes[2 * kAvalonListedCycleAtoms];
    bool through = changed == nullptr, alike = true, open = true;
    for (std::uint32_t j = 0; j < size; ++j) {
      const std::uint32_t b = cycle_bonds[here + j];
      classes[j] = classes[j + size] = bonds[b].bond_class;
      open &= classes[j] != 0;
      alike &= classes[j] == classes[0];
      if (changed != nullptr) through |= changed[b] != 0;
    }
    if (!open || !through) continue;
    const auto close_from = [&](std::uint32_t j) {
      std::uint64_t y = h;
      for (std::uint32_t k = 0; k < size; ++k) {
        y = avalon_mix(y, wrap32(16 * u64(classes[j + k])));
      }
      y = avalon_mix(y, 1);
      context.emit(y);
      context.emit(avalon_mix(y, 101 * (static_cast<std::int64_t>(size) - 1)));
    };
    if (alike) {
      // Every rotation gives the same features: the least atom of non-zero
      // class closes the cycle.
      std::uint32_t least = 0xFFFFFFFFu;
      for (std::uint32_t j = 0; j < size; ++j) {
        const std::uint32_t atom = cycle_atoms[here + j];
        if (atoms[atom].atom_class > 0) least = std::min(least, atom);
      }
      if (least != 0xFFFFFFFFu && starts_from(least)) close_from(0);
      continue;
    }
    for (std::uint32_t j = 0; j < size; ++j) {
      if (starts_from(cycle_atoms[here + j])) close_from(j);
    }
  }
  return true;
}

AvalonPathLengths::AvalonPathLengths(const AvalonMolecule& m, const AvalonFingerprintState& state) {
  rebuild(m, state);
}

void AvalonPathLengths::rebuild(const AvalonMolecule& m, const AvalonFingerprintState& state) {
  n_ = m.atoms.size();
  if (masks_capacity_ < n_ * n_) {
    masks_ = std::make_unique_for_overwrite<std::uint32_t[]>(n_ * n_);
    masks_capacity_ = n_ * n_;
  }
  searched_.assign(n_, 0);
  visited_.assign(n_, 0);
  first_two_.clear();
  first_two_set_.clear();
  open_.resize(n_);
  for (std::size_t a = 0; a < n_; ++a) open_[a] = m.atoms[a].atom_class != 0;
  // Every neighbour is written and only those paths may enter are kept.
  std::size_t listed = 0;
  for (std::size_t a = 0; a < n_; ++a) listed += state.neighbourhoods[a].count;
  start_.resize(n_ + 1);
  next_.resize(listed);
  std::uint32_t* const next = next_.data();
  std::uint32_t kept = 0;
  for (std::size_t a = 0; a < n_; ++a) {
    start_[a] = kept;
    const AvalonNeighbourhood& here = state.neighbourhoods[a];
    for (std::uint64_t s = 0; s < here.count; ++s) {
      const std::uint32_t x = here.atoms[s];
      next[kept] = x;
      kept += open_[x];
    }
  }
  start_[n_] = kept;
  next_.resize(kept);
}

void AvalonPathLengths::search(std::size_t s, std::uint32_t longest) const {
  longest = std::clamp(longest, 1u, kLongest);
  searched_[s] = static_cast<std::uint8_t>(longest);
  visited_[s] = 1;
  std::uint32_t* const row = masks_.get() + s * n_;
  std::fill(row, row + n_, 0u);
  path_search(start_.data(), next_.data(), row, visited_.data(),
              static_cast<std::uint32_t>(s), 1, longest);
  visited_[s] = 0;
}

const std::uint8_t* AvalonPathLengths::first_two(std::size_t s) const {
  if (first_two_.size() != n_) first_two_.assign(n_, 0), first_two_set_.clear();
  for (const std::uint32_t t : first_two_set_) first_two_[t] = 0;
  first_two_set_.clear();
  for (std::uint32_t k = start_[s]; k < start_[s + 1]; ++k) {
    const std::uint32_t j = next_[k];
    first_two_[j] |= 2;
    first_two_set_.push_back(j);
    for (std::uint32_t l = start_[j]; l < start_[j + 1]; ++l) {
      const std::uint32_t t = next_[l];
      if (t == s) continue;
      first_two_[t] |= 4;
      first_two_set_.push_back(t);
    }
  }
  return first_two_.data();
}

AvalonPathLengths build_avalon_path_lengths(const AvalonMolecule& m,
                                            const AvalonFingerprintState& state) {
  return AvalonPathLengths(m, state);
}

void count_avalon_branch_paths(const AvalonMolecule& m, const AvalonFingerprintState& state,
                               std::vector<std::int32_t>& marks, std::int32_t depth,
                               std::size_t current, std::int32_t (&ends19)[8],
                               std::int32_t (&ends23)[8]) {
  // A path ends after six bonds: a step to the seventh would count nothing.
  constexpr std::int32_t kLongest = 7;
  if (depth < 0 || depth >= kLongest) return;
  const AvalonNeighbourhood* const around = state.neighbourhoods.data();
  const AvalonAtom* const atoms = m.atoms.data();
  std::int32_t* const mark = marks.data();
  // The depth-first search keeps its open steps here: the atom a path has
  // reached and its next slot, the deepest last.
  struct Step {
    const AvalonNeighbourhood* here;
    std::uint64_t slot;
    std::size_t atom;
  };
  Step stack[kLongest + 1];
  Step* top = stack;
  *top = {&around[current], 0, current};
  std::int32_t d = depth;
  while (true) {
    if (top->slot == top->here->count) {
      if (top == stack) break;
      mark[top->atom] = 0;
      --top, --d;
      continue;
    }
    const std::size_t x = top->here->atoms[top->slot++];
    const std::int32_t c = atoms[x].atom_class;
    if (mark[x] != 0 || c <= 0) continue;
    if (c == 19) {
      ++ends19[d];
    } else if (c == 23) {
      ++ends23[d];
      if (d >= 2) continue;
    }
    // Nothing but the way back leads on from an atom of one neighbour.
    if (d + 1 == kLongest || around[x].count < 2) continue;
    mark[x] = 1;
    *++top = {&around[x], 0, x};
    ++d;
  }
}

namespace {

// The pair lengths between atoms of one side (sources and targets alike),
// all of which paths may enter, so a path joins its pair both ways round.
// A pair's feature follows only the low bytes of the two classes (the
// atoms' kinds) and the length: one pair of two kinds joined at a length
// settles that feature for every other such pair. The atoms are searched
// one at a time, the rarer kinds first, each over the simple paths to the
// atoms not searched yet (the pairs with a searched one are settled): a
// path goes on only while it can still reach, within the lengths left, an
// atom of a kind with an open length. Once every atom of a kind has been
// searched, its lengths with every kind are settled; an atom whose kind has
// nothing open is never searched. `add(s, t, d)` takes the kinds' pairs
// first met at d bonds, both ways round.
struct OneSideSetRows {
  std::vector<AvalonAtomSet> around, balls;
  std::vector<std::uint32_t> longest;
  void release_large_rows() { release_if_large(around, balls); }
};

template <bool Sets, class Add>
void search_one_side_with(AvalonFeatureContext& context, const AvalonPathLengths& table,
                          std::span<const std::uint32_t> side, std::uint32_t lengths,
                          const std::uint8_t* fresh, Add&& add) {
  const AvalonMolecule& m = context.molecule;
  const std::size_t n = m.atoms.size();
  AvalonFeatureRows& rows = *context.rows;
  std::vector<std::uint8_t>& kind = rows.pair_kinds;
  kind.assign(n, 255);
  std::uint8_t kind_of[256];
  std::fill(std::begin(kind_of), std::end(kind_of), std::uint8_t{255});
  std::vector<std::uint32_t>& left = rows.pair_left;  // each kind's atoms not searched yet
  left.clear();
  for (const std::uint32_t a : side) {
    const std::uint32_t low = static_cast<std::uint32_t>(m.atoms[a].atom_class) & 0xffu;
    if (kind_of[low] == 255) {
      kind_of[low] = static_cast<std::uint8_t>(left.size());
      left.push_back(0);
    }
    kind[a] = kind_of[low];
    ++left[kind[a]];
  }
  const std::size_t kinds = left.size();
  // The side's atoms by (atoms of their kind, kind), each kind's in side
  // order: the few kinds are ranked, then their atoms laid out in turn.
  std::uint32_t ranked[256];
  for (std::uint32_t k = 0; k < kinds; ++k) {
    std::uint32_t at = k;
    for (; at > 0 && std::pair{left[ranked[at - 1]], ranked[at - 1]} > std::pair{left[k], k}; --at) {
      ranked[at] = ranked[at - 1];
    }
    ranked[at] = k;
  }
  std::uint32_t first_of[256];
  for (std::uint32_t k = 0, from = 0; k < kinds; from += left[ranked[k]], ++k) first_of[ranked[k]] = from;
  std::vector<std::uint32_t>& order = rows.pair_order;
  order.resize(side.size());
  for (const std::uint32_t a : side) order[first_of[kind[a]]++] = a;
  std::vector<std::uint32_t>& need = rows.pair_need;
  need.assign(kinds * kinds, lengths);
  const std::uint32_t top = static_cast<std::uint32_t>(std::bit_width(lengths)) - 1;
  std::vector<std::uint8_t>& waiting = rows.pair_waiting;  // on the side, not searched yet
  waiting.assign(n, 0);
  for (const std::uint32_t a : side) waiting[a] = 1;
  std::vector<std::uint8_t>& distance = rows.pair_distances;
  std::vector<std::uint32_t>& reach = rows.pair_reach;
  std::vector<std::uint32_t>& queue = rows.pair_queue;
  std::vector<std::uint8_t>& visited = rows.pair_visited;
  visited.assign(n, 0);
  // With the atoms as sets, each atom's neighbours paths may enter.
  const ThreadRows<OneSideSetRows> set_rows;
  std::vector<AvalonAtomSet>& around = set_rows->around;
  // Per kind: the atoms within each radius of its waiting atoms, and its
  // longest open length (0: none, or no waiting atom to reach).
  constexpr std::size_t kRadii = AvalonPathLengths::kLongest + 1;
  std::vector<AvalonAtomSet>& balls = set_rows->balls;
  std::vector<std::uint32_t>& longest_open = set_rows->longest;
  if constexpr (Sets) {
    balls.resize(kinds * kRadii);
    longest_open.resize(kinds);
    around.assign(n, AvalonAtomSet{});
    for (std::size_t x = 0; x < n; ++x) {
      for (const std::uint32_t y : table.neighbours(x)) around[x].add(y);
    }
  } else {
    distance.resize(n);
    reach.resize(n);
  }
  // onward[d]: the atoms past which a path of d bonds can still reach, within
  // an open length, a waiting atom of that length's kind (atom sets).
  std::array<AvalonAtomSet, AvalonPathLengths::kLongest + 1> onward;
  const auto gather_onward = [&] {
    onward.fill(AvalonAtomSet{});
    for (std::size_t j = 0; j < kinds; ++j) {
      for (std::uint32_t d = 1; d < longest_open[j]; ++d) onward[d] |= balls[j * kRadii + longest_open[j] - d];
    }
  };
  struct Step {
    const std::uint32_t* at;
    const std::uint32_t* end;
  };
  Step stack[AvalonPathLengths::kLongest + 1];
  std::uint32_t on_path[AvalonPathLengths::kLongest + 1];
  for (const std::uint32_t r : order) {
    const std::size_t i = kind[r];
    waiting[r] = 0;
    const bool fresh_root = fresh == nullptr || fresh[r] != 0;
    // Bit b of reach[x]: an open length of b bonds more than a path needs to
    // reach a waiting atom of that kind past x. As sets: a path of d bonds
    // goes on past x while, for some kind, x lies within (its longest open
    // length - d) bonds of one of its waiting atoms.
    if constexpr (Sets) {
      std::fill(longest_open.begin(), longest_open.end(), 0u);
    } else {
      std::fill(reach.begin(), reach.end(), 0u);
    }
    bool any = false;
    // The kinds a path from r may still settle a length with.
    std::size_t live = 0;
    for (std::size_t j = 0; j < kinds; ++j) {
      const std::uint32_t open = need[i * kinds + j];
      if (open == 0) continue;
      if constexpr (Sets) {
        AvalonAtomSet ball;
        for (const std::uint32_t f : side) {
          if (waiting[f] != 0 && kind[f] == j && (fresh_root || fresh[f] != 0)) ball.add(f);
        }
        if (ball.empty()) continue;
        any = true;
        ++live;
        const std::uint32_t longest = static_cast<std::uint32_t>(std::bit_width(open)) - 1;
        longest_open[j] = longest;
        AvalonAtomSet frontier = ball;
        for (std::uint32_t radius = 1; radius < longest; ++radius) {
          AvalonAtomSet grown = ball;
          frontier.for_each([&](std::uint32_t x) { grown |= around[x]; });
          frontier = grown.minus(ball);
          ball = grown;
          balls[j * kRadii + radius] = ball;
        }
      } else {
        queue.clear();
        std::fill(distance.begin(), distance.end(), std::uint8_t{255});
        for (const std::uint32_t f : side) {
          if (waiting[f] != 0 && kind[f] == j && (fresh_root || fresh[f] != 0)) {
            distance[f] = 0;
            queue.push_back(f);
          }
        }
        if (queue.empty()) continue;
        any = true;
        for (std::size_t head = 0; head < queue.size(); ++head) {
          const std::uint32_t x = queue[head];
          if (distance[x] >= top) continue;
          for (const std::uint32_t y : table.neighbours(x)) {
            if (distance[y] != 255) continue;
            distance[y] = static_cast<std::uint8_t>(distance[x] + 1);
            queue.push_back(y);
          }
        }
        for (std::size_t x = 0; x < n; ++x) {
          const std::uint32_t past = std::max<std::uint32_t>(distance[x], 1);
          if (past <= top) reach[x] |= open >> past;
        }
      }
    }
    if (any) {
      if constexpr (Sets) gather_onward();
      std::uint32_t* const open = need.data() + i * kinds;
      on_path[0] = r;
      visited[r] = 1;
      const std::span<const std::uint32_t> first = table.neighbours(r);
      stack[1] = {first.data(), first.data() + first.size()};
      std::uint32_t d = 1;
      while (true) {
        Step& step = stack[d];
        if (step.at == step.end) {
          if (--d == 0) break;
          visited[on_path[d]] = 0;
          continue;
        }
        const std::uint32_t x = *step.at++;
        if (visited[x] != 0) continue;
        if (waiting[x] != 0) {
          const std::size_t j = kind[x];
          if (((open[j] >> d) & 1) != 0 && (fresh_root || fresh[x] != 0)) {
            open[j] &= ~(std::uint32_t{1} << d);
            need[j * kinds + i] &= ~(std::uint32_t{1} << d);
            add(r, x, d);
            // A kind whose longest open length is settled narrows the bound;
            // with nothing left to settle the search from r ends.
            if constexpr (Sets) {
              const std::uint32_t now = open[j] == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(open[j])) - 1;
              if (now < longest_open[j]) {
                longest_open[j] = now;
                if (now == 0 && --live == 0) {
                  for (std::uint32_t k = 1; k < d; ++k) visited[on_path[k]] = 0;
                  break;
                }
                gather_onward();
              }
            }
          }
        }
        if (d == top) continue;
        if constexpr (Sets) {
          if (!onward[d].has(x)) continue;
        } else {
          if ((reach[x] >> d) == 0) continue;
        }
        visited[x] = 1;
        on_path[d] = x;
        const std::span<const std::uint32_t> next = table.neighbours(x);
        stack[++d] = {next.data(), next.data() + next.size()};
      }
      visited[r] = 0;
    }
    if (--left[i] == 0) {
      for (std::size_t j = 0; j < kinds; ++j) need[i * kinds + j] = need[j * kinds + i] = 0;
    }
  }
}

template <class Add>
void search_one_side(AvalonFeatureContext& context, const AvalonPathLengths& table,
                     std::span<const std::uint32_t> side, std::uint32_t lengths,
                     const std::uint8_t* fresh, Add&& add) {
  if (context.molecule.atoms.size() <= AvalonAtomSet::kAtoms) {
    search_one_side_with<true>(context, table, side, lengths, fresh, add);
  } else {
    search_one_side_with<false>(context, table, side, lengths, fresh, add);
  }
}

}  // namespace

std::uint64_t emit_avalon_pair_lengths(AvalonFeatureContext& context, std::int32_t source_bits,
                                       std::int32_t target_bits, std::uint32_t shortest,
                                       std::uint32_t longest, const AvalonPathLengths& table,
                                       std::uint64_t seed, const std::uint8_t* fresh) {
  const AvalonMolecule& m = context.molecule;
  const std::uint64_t slots = 4 * context.counters.size();
  const std::uint64_t slot_mask = (slots & (slots - 1)) == 0 ? slots - 1 : 0;
  // The local slots that gained an increment; each distinct one is one
  // feature, so only which slots were hit matters: `seen` marks them.
  std::vector<std::uint64_t>& hit = context.pair_hits;
  hit.clear();
  // Room for a drug's hits at once, not grown step by step in every pass.
  if (hit.capacity() < 1024) hit.reserve(1024);
  std::vector<std::uint64_t>& seen = context.pair_seen;
  if (seen.size() < slots / 64 + 1) seen.assign(slots / 64 + 1, 0);
  std::uint64_t count = 0;
  // The targets first (most atoms are none), and the sources counted in the
  // same scan of the atoms.
  const AvalonAtom* const atoms = m.atoms.data();
  const std::size_t n = m.atoms.size();
  // The row only grows: a record's targets are its first entries.
  if (context.pair_targets.size() < n) context.pair_targets.resize(n);
  std::uint32_t* const target = context.pair_targets.data();
  std::size_t target_count = 0, sources = 0;
  for (std::size_t t = 0; t < n; ++t) {
    const std::int32_t ct = atoms[t].atom_class;
    const bool classed = (ct & 0xff) != 0;
    target[target_count] = static_cast<std::uint32_t>(t);
    target_count += (ct & target_bits) != 0 && classed;
    sources += (ct & source_bits) != 0 && classed;
  }
  const std::span<const std::uint32_t> targets(target, target_count);
  if (targets.empty()) return 0;
  // The path lengths asked for, as bits of a table entry.
  const std::uint64_t wide = ((std::uint64_t{2} << std::min(longest, 31u)) - 1) &
                             ~((std::uint64_t{1} << std::min(shortest, 32u)) - 1);
  const auto lengths = static_cast<std::uint32_t>(longest < shortest ? 0 : wide);
  const auto add = [&](std::uint64_t g, std::uint32_t k) {
    const std::uint64_t slot = g + 19 * k;
    const std::uint64_t u = slot_mask != 0 ? (slot & slot_mask) : slot % slots;
    const std::uint64_t bit = std::uint64_t{1} << (u & 63);
    if ((seen[u >> 6] & bit) != 0) return;
    seen[u >> 6] |= bit;
    hit.push_back(u);
  };
  const auto emit_hits = [&] {
    for (std::uint64_t u : hit) {
      context.emit(u);
      seen[u >> 6] = 0;
    }
    return hit.size();
  };
  // Between atoms of one side, past one bond (where the table's neighbour
  // lists answer at once), the kinds' pairs are searched for.
  const std::uint32_t table_lengths = lengths & (((std::uint32_t{2} << AvalonPathLengths::kLongest) - 1) & ~1u);
  if (source_bits == target_bits && table_lengths > 2 &&
      std::ranges::all_of(targets, [&](std::uint32_t t) { return table.open(t); })) {
    search_one_side(context, table, targets, table_lengths, fresh,
                    [&](std::uint32_t a, std::uint32_t b, std::uint32_t k) {
                      const std::uint64_t ea = m.atoms[a].atom_class & 0xff;
                      const std::uint64_t eb = m.atoms[b].atom_class & 0xff;
                      add(avalon_mix(avalon_mix(seed, ea), eb), k);
                      add(avalon_mix(avalon_mix(seed, eb), ea), k);
                    });
    return emit_hits();
  }
  // One bond alone: an entry's only bit is whether the target is among the
  // source's neighbours paths may enter, read off the neighbour lists
  // without a row (a neighbour listed twice is one entry).
  if (lengths == 2) {
    for (std::size_t s = 0; s < n; ++s) {
      const std::int32_t cs = atoms[s].atom_class;
      if ((cs & source_bits) == 0 || (cs & 0xff) == 0) continue;
      const std::uint64_t e = avalon_mix(seed, cs & 0xff);
      const bool fresh_source = fresh == nullptr || fresh[s] != 0;
      const std::span<const std::uint32_t> next = table.neighbours(s);
      for (std::size_t k = 0; k < next.size(); ++k) {
        const std::uint32_t t = next[k];
        const std::int32_t ct = atoms[t].atom_class;
        if ((ct & target_bits) == 0 || (ct & 0xff) == 0 || t == s) continue;
        if ((!fresh_source && fresh[t] == 0) || std::find(next.begin(), next.begin() + k, t) != next.begin() + k) continue;
        ++count;
        add(avalon_mix(e, ct & 0xff), 1);
      }
    }
    return count + emit_hits();
  }
  // Search the rows of the smaller side.
  const bool by_target = targets.size() < sources;
  for (std::size_t s = 0; s < n; ++s) {
    const std::int32_t cs = atoms[s].atom_class;
    if ((cs & source_bits) == 0 || (cs & 0xff) == 0) continue;
    const std::uint64_t e = avalon_mix(seed, cs & 0xff);
    const bool fresh_source = fresh == nullptr || fresh[s] != 0;
    for (const std::uint32_t t : targets) {
      // No path returns to its start: a source that is its only target
      // needs no row.
      if (t == s || (!fresh_source && fresh[t] == 0)) continue;
      const std::int32_t ct = atoms[t].atom_class;
      std::uint32_t mask =
          (by_target ? table.at_from(t, s, longest) : table.at(s, t, longest)) & lengths;
      if (mask == 0) continue;
      const std::uint64_t g = avalon_mix(e, ct & 0xff);
      for (; mask != 0; mask &= mask - 1) {
        const auto k = static_cast<std::uint32_t>(std::countr_zero(mask));
        const std::uint64_t slot = g + 19 * k;
        const std::uint64_t u = slot_mask != 0 ? (slot & slot_mask) : slot % slots;
        const std::uint64_t bit = std::uint64_t{1} << (u & 63);
        ++count;
        if ((seen[u >> 6] & bit) != 0) continue;
        seen[u >> 6] |= bit;
        hit.push_back(u);
      }
    }
  }
  for (std::uint64_t u : hit) {
    context.emit(u);
    seen[u >> 6] = 0;
  }
  return count + hit.size();
}

void classify_avalon_atoms(AvalonMolecule& m) {
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    AvalonAtom& atom = m.atoms[i];
    const std::string_view s = atom.symbol;
    if (s == "A" || s == "D" || s == "H" || s == "T") {
      atom.atom_class = 0;
    } else if (s == "C") {
      atom.atom_class = 6;
    } else if (s == "N" || s == "O" || s == "Q" || s == "S") {
      atom.atom_class = 8;
    } else if (s == "L") {
      std::int32_t c = 0;
      for (const AvalonAtomList& list : m.atom_lists) {
        if (list.atom != static_cast<std::int32_t>(i + 1)) continue;
        if (!list.is_inclusion_list) {
          c = 0;
          break;
        }
        std::int32_t bits = 0;
        std::string_view rest = list.symbols;
        while (true) {
          const std::size_t comma = rest.find(',');
          const std::string_view token = rest.substr(0, comma);
          if (token == "C") bits |= 2;
          else if (token == "H") bits |= 1;
          else if (token == "N" || token == "O" || token == "S") bits |= 4;
          else if (!token.empty()) bits |= 8;
          if (comma == std::string_view::npos) break;
          rest = rest.substr(comma + 1);
        }
        c = bits == 2 ? 6 : ((bits == 4 || bits == 8) ? 8 : 0);
      }
      atom.atom_class = c;
    } else {
      const std::int32_t z = avalon_symbol_code(s);
      atom.atom_class = (z >= 2 && z <= 114) ? 8 : 0;
    }
  }
}

void restrict_avalon_to_rings(AvalonMolecule& m, const AvalonFingerprintState& state) {
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    if (state.atom_ring_bond_counts[i] < 1) m.atoms[i].atom_class = 0;
  }
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    AvalonBond& bond = m.bonds[b];
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) {
      bond.bond_class = 0;
      continue;
    }
    if (state.bond_ring_counts[b] < 1 &&
        state.atom_ring_bond_counts[static_cast<std::size_t>(bond.atoms[0] - 1)] == 0 &&
        state.atom_ring_bond_counts[static_cast<std::size_t>(bond.atoms[1] - 1)] == 0) {
      bond.bond_class = 0;
    }
  }
}

std::uint64_t apply_avalon_feature_flags(std::span<std::int32_t> counters, std::uint32_t bit_flags,
                                         bool as_query, AvalonMolecule& m,
                                         const AvalonFingerprintState& state,
                                         AvalonPassMemory* tables) {
  AvalonFeatureContext context{m, state, counters, as_query};
  AvalonPassMemory local;
  AvalonPassMemory& cache = tables != nullptr ? *tables : local;
  const auto on = [&](std::uint32_t bit) { return (bit_flags & bit) != 0; };
  const bool repeated = cache.aromaticity_free_done;
  if (repeated && !as_query && cache.changed_bonds.size() == m.bonds.size() &&
      cache.near_changed.size() == m.atoms.size()) {
    context.changed_bonds = cache.changed_bonds.data();
    context.near_changed = cache.near_changed.data();
  }
  if (tables != nullptr && !as_query && (!repeated || context.changed_bonds != nullptr)) {
    context.pair_classes_before = &cache.pair_classes;
    context.branch_classes_before = &cache.branch_classes;
  }
  const auto fresh = [&](std::uint32_t bit) { return on(bit) && !repeated; };
  std::vector<std::int32_t>& atom_classes = context.rows->saved_atom_classes;
  std::vector<std::int32_t>& bond_classes = context.rows->saved_bond_classes;
  atom_classes.clear();
  bond_classes.clear();
  for (const AvalonAtom& atom : m.atoms) atom_classes.push_back(atom.atom_class);
  for (const AvalonBond& bond : m.bonds) bond_classes.push_back(bond.bond_class);

  if (on(0x10)) emit_element_bond_counts(context);
  if (on(0x4)) emit_atom_environments(context);
  restrict_avalon_to_rings(m, state);
  if (on(0x2)) emit_fused_ring_cycles(context);
  type_bond_classes(m);
  classify_avalon_atoms(m);
  if (on(0x8)) emit_hetero_ring_paths(context);
  plain_bond_classes(m);
  if (fresh(0x8)) emit_hetero_ring_closures(context);
  ring_neighbourhood_classes(m, state);
  if (fresh(0x1)) emit_ring_skeleton_paths(context);
  for (std::size_t i = 0; i < m.atoms.size(); ++i) m.atoms[i].atom_class = atom_classes[i];
  for (std::size_t b = 0; b < m.bonds.size(); ++b) m.bonds[b].bond_class = bond_classes[b];

  if (on(0x20)) emit_neighbour_pairs_triples(context);
  if (on(0x400)) emit_branch_bond_environments(context);
  if (on(0x100)) emit_hydrogen_count_pairs(context);
  if (on(0x40)) emit_hydrogen_atom_paths(context);
  generic_classes(m);
  if (on(0x200)) emit_generic_ring_paths(context);
  classify_avalon_atoms(m);
  if (on(0x80)) emit_hydrogen_class_paths(context);
  if (fresh(0x800)) emit_ring_size_statistics(context);
  degree_classes(context);
  if (fresh(0x1000)) emit_degree_coded_paths(context);
  if (on(0x2000) || on(0x4000)) {
    const AvalonPathLengths& t1 = cache.table_for(m, state);
    hetero_classes(context);
    if (on(0x2000)) emit_branch_carbon_distances(context);
    if (on(0x4000)) emit_class_pair_distances(context, t1);
  }
  // The ring-system families describe the molecule, not its substructures:
  // a query pass leaves them out (and so needs no second path table).
  if ((bit_flags & 0xF00000u) != 0 && !as_query) {
    const AvalonPathLengths& t2 = cache.table_for(m, state);
    if (cache.ring_systems_done != &t2) {
      emit_ring_system_features(context, bit_flags, t2);
      cache.ring_systems_done = &t2;
    }
  }
  if (!as_query) cache.aromaticity_free_done = true;
  return 0;
}

}  // namespace tarvex::fingerprints::avalon
