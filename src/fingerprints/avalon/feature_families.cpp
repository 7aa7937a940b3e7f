// The Avalon feature families of bits 0 to 14 and 20 to 22. Each reads the
// atom and bond classes the flag pass left for it and emits hashed features.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/path_lanes.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"
#include "fingerprints/avalon/wrapping.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

using Marks = std::vector<std::int32_t>;

std::uint64_t mix0(std::int64_t v) { return avalon_mix(0, v); }

// The pass's one marks array, all zeros (every walk leaves it so, but a
// family starts from a clean one).
Marks& fresh_marks(AvalonFeatureContext& c) {
  c.marks_buffer.assign(c.molecule.atoms.size(), 0);
  return c.marks_buffer;
}

std::int32_t cls(const AvalonFeatureContext& c, std::size_t atom) {
  return c.molecule.atoms[atom].atom_class;
}

// Distances over ring bonds from the atoms marked 1, for walks that only
// close rings onto them.
class ClosureReach {
 public:
  // `closing`: the atoms marked 1 (the walk's start, and for walks from a
  // neighbour that neighbour's atom too).
  ClosureReach(AvalonFeatureContext& c, std::initializer_list<std::size_t> closing,
               std::uint32_t options)
      : c_(c) {
    if ((options & (kCloseRings | kEmitSteps)) != kCloseRings) return;
    std::vector<std::uint8_t>& distance = c.reach_buffer;
    std::vector<std::size_t>& queue = c.reach_queue;
    if (distance.size() != c.molecule.atoms.size()) distance.assign(c.molecule.atoms.size(), 255);
    queue.clear();
    for (std::size_t atom : closing) {
      if (distance[atom] == 255) distance[atom] = 0, queue.push_back(atom);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t atom = queue[head];
      const AvalonNeighbourhood& here = c.state.neighbourhoods[atom];
      for (std::uint64_t s = 0; s < here.count; ++s) {
        const std::size_t x = here.atoms[s];
        if (distance[x] != 255 || c.molecule.bonds[here.bonds[s]].ring_flags == 0) continue;
        distance[x] = static_cast<std::uint8_t>(std::min(254, distance[atom] + 1));
        queue.push_back(x);
      }
    }
    c.reach = &distance;
  }
  // The buffer is left all 255 again for the next walk.
  ~ClosureReach() {
    if (c_.reach == nullptr) return;
    for (std::size_t atom : c_.reach_queue) c_.reach_buffer[atom] = 255;
    c_.reach = nullptr;
  }
  ClosureReach(const ClosureReach&) = delete;
  ClosureReach& operator=(const ClosureReach&) = delete;

 private:
  AvalonFeatureContext& c_;
};

// A walk from `start` (marked 1 for its duration), previous none.
// `as_before`: whether the walk is made in both passes of a molecule with the
// same start and hash, which hold for every walk whose choice and hash
// follow only the atoms' classes, rings, degrees and hydrogens.
template <std::uint32_t Options>
void walk_from(AvalonFeatureContext& c, Marks& marks, std::size_t start, std::uint64_t h,
               std::uint32_t min_depth, std::uint32_t max_depth, bool as_before = true) {
  if constexpr ((Options & (kCloseRings | kEmitSteps)) == kCloseRings) {
    // Only ring bonds lead back to the start, round the cycles listed.
    if (c.state.atom_ring_bond_counts[start] == 0 ||
        close_listed_cycles(c, h, start, max_depth, Options, as_before)) {
      return;
    }
    // The distances pay for themselves only on long walks.
    const ClosureReach reach(c, {start}, max_depth >= 7 ? Options : 0);
    walk_avalon_paths_with<Options>(c, h, marks, 1, min_depth, max_depth, start, -1, as_before);
  } else {
    walk_avalon_paths_with<Options>(c, h, marks, 1, min_depth, max_depth, start, -1, as_before);
  }
}

// The atom-environment walks of a hetero atom's near paths (one or two
// bonds, classes hashed, over atoms of non-zero class, ending off carbon)
// and its far paths (three or four bonds, bonds hashed, closing rings), in
// one walk: both enter only atoms of small classes and never an atom on the
// path, so the near paths are the far paths' first bonds. `near` and `far`:
// the two walks' hashes at the start, marked 1.
class EnvironmentWalk {
 public:
  EnvironmentWalk(AvalonFeatureContext& c, Marks& marks)
      : c_(c), around_(c.state.neighbourhoods.data()), bonds_(c.molecule.bonds.data()),
        atoms_(c.molecule.atoms.data()), mark_(marks.data()) {}

  void from(std::size_t start, std::uint64_t near, std::uint64_t far) {
    step(static_cast<std::uint32_t>(start), kNone, 1, near, true, far);
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kNearest = 2, kFarthest = 4, kFar = 3;

  // The steps from `current`, reached over `d - 1` bonds; `near_open`:
  // the near walk reached it too.
  void step(std::uint32_t current, std::uint32_t before, std::uint32_t d, std::uint64_t near,
            bool near_open, std::uint64_t far) {
    const AvalonNeighbourhood& here = around_[current];
    for (std::uint64_t s = 0; s < here.count; ++s) {
      const std::uint32_t x = here.atoms[s];
      if (x == before) continue;
      const std::int32_t o = atoms_[x].atom_class;
      if (!(o < 18 || o == 113)) continue;
      const std::int32_t bond_class = bonds_[here.bonds[s]].bond_class;
      if (bond_class == 0) continue;
      const std::int64_t bond_value = wrap32(16 * u64(bond_class));
      if (mark_[x] > 0) {
        if (mark_[x] == 1) {
          const std::uint64_t y = avalon_mix(avalon_mix(far, bond_value), 1);
          c_.emit(y);
          c_.emit(avalon_mix(y, 101 * (static_cast<std::int64_t>(d) - 1)));
        }
        continue;
      }
      const std::uint64_t far_x = avalon_mix(far, bond_value);
      if (d >= kFar && o >= 2) c_.emit(avalon_mix(far_x, wrap32(17 * u64(o))));
      const bool near_x = near_open && d <= kNearest && o != 0;
      std::uint64_t near_h = 0;
      if (near_x) {
        near_h = avalon_mix(avalon_mix(near, bond_value), o);
        if (o >= 2 && o != 6) c_.emit(avalon_mix(near_h, wrap32(17 * u64(o))));
      }
      if (d == kFarthest) continue;
      mark_[x] = static_cast<std::int32_t>(d + 1);
      step(x, current, d + 1, near_h, near_x, far_x);
      mark_[x] = 0;
    }
  }

  AvalonFeatureContext& c_;
  const AvalonNeighbourhood* around_;
  const AvalonBond* bonds_;
  const AvalonAtom* atoms_;
  std::int32_t* mark_;
};

// Whether a bond's type is the one the first pass read (always in a first
// pass): a walk chosen by it and hashed with it is then made as before.
bool typed_as_before(const AvalonFeatureContext& c, std::size_t bond) {
  return c.changed_bonds == nullptr || c.changed_bonds[bond] == 0;
}

// A neighbour's class and the class of the bond to it, read once for the
// pairs and triples it takes part in.
struct Slot {
  std::uint64_t atom_class;
  std::uint64_t bond_class;
};

// The atoms a second pass classes otherwise than the first did, for a family
// whose features follow the atoms' classes and the molecule's shape alone: a
// first pass keeps its classes in `before` for the comparison. `any` false:
// the family adds nothing; `fresh` null: every atom counts.
struct Reclassed {
  bool any = true;
  const std::uint8_t* fresh = nullptr;
};

Reclassed reclassed_atoms(AvalonFeatureContext& c, std::vector<std::int32_t>* before) {
  const std::vector<AvalonAtom>& atoms = c.molecule.atoms;
  if (before == nullptr) return {};
  if (c.changed_bonds == nullptr) {
    before->resize(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) (*before)[i] = atoms[i].atom_class;
    return {};
  }
  if (before->size() != atoms.size()) return {};
  std::vector<std::uint8_t>& fresh = c.pair_fresh;
  fresh.assign(atoms.size(), 0);
  bool any = false;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i].atom_class != (*before)[i]) fresh[i] = 1, any = true;
  }
  return {any, fresh.data()};
}

}  // namespace

void emit_element_bond_counts(AvalonFeatureContext& c) {
  const AvalonFingerprintState& st = c.state;
  // The large table serves only fingerprints of more than 2048 bits.
  const bool narrow = c.counters.size() <= 2048;
  std::array<std::int32_t, 128> small{};
  // The entries of the small table counted at all: most stay 0.
  std::uint64_t small_counted[2] = {0, 0};
  std::vector<std::int32_t> large(narrow ? 0 : 16384, 0);
  std::int32_t ch2 = 0, ch = 0, spiro = 0;
  const auto bucket = [](std::uint64_t h) { return static_cast<std::size_t>(128 * (h % 128)); };
  const auto count_small = [&](std::int64_t v) {
    const auto k = static_cast<std::size_t>(((v % 128) + 128) % 128);
    ++small[k];
    small_counted[k / 64] |= std::uint64_t{1} << (k % 64);
  };
  for (std::size_t i = 0; i < c.molecule.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    const std::int32_t rings = st.atom_ring_bond_counts[i];
    const std::int32_t h = c.hydrogens(i);
    if (k == 6) {
      if (rings > 0 && h > 1) ++ch2;
      if (rings > 2 && h > 0) ++ch;
      if (rings > 3) ++spiro;
      continue;
    }
    if (k == 0) continue;
    const std::uint64_t h1 = avalon_mix(mix0(10334), wrap32(u64(k) + 17));
    if (!narrow) ++large[bucket(h1)];
    if ((k == 7 || k == 8) && h <= 0) continue;
    count_small(wrap32(u64(k) + 13));
    const std::uint64_t h2 = avalon_mix(h1, wrap32(u64(k) + 13));
    if (!narrow) ++large[bucket(h2)];
    if (k == 7 || k == 8) continue;
    count_small(wrap32(8 * u64(k) + 117));
    const std::uint64_t h3 = avalon_mix(h2, wrap32(u64(k) + 26));
    if (!narrow) ++large[bucket(h3)];
  }
  struct Row {
    std::int64_t a, b;
    std::int32_t t;
  };
  static constexpr Row kSmallRows[] = {{3, 19, 1}, {5, 23, 2}, {7, 29, 3},
                                       {11, 31, 5}, {13, 37, 9}, {17, 41, 17}};
  static constexpr Row kLargeRows[] = {{3, 19, 1},   {5, 23, 2},  {7, 29, 3},
                                       {71, 29, 4},  {11, 31, 5}, {113, 31, 7},
                                       {13, 37, 9},  {133, 37, 13}, {17, 41, 17}};
  const auto emit_rows = [&](std::span<const Row> rows, std::size_t k, std::int32_t n) {
    for (const Row& row : rows) {
      if (n < row.t) break;
      c.emit(mix0(row.a + row.b * static_cast<std::int64_t>(k)), n);
    }
  };
  if (narrow) {
    for (std::size_t w = 0; w < 2; ++w) {
      for (std::uint64_t bits = small_counted[w]; bits != 0; bits &= bits - 1) {
        const std::size_t k = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
        emit_rows(kSmallRows, k, small[k]);
      }
    }
  } else {
    for (std::size_t k = 0; k < large.size(); ++k) {
      if (large[k] > 0) emit_rows(kLargeRows, k, large[k]);
    }
  }
  struct Threshold {
    std::int64_t key;
    std::int32_t at_least;
  };
  const auto keys = [&](std::int32_t count, std::initializer_list<Threshold> thresholds) {
    for (const Threshold& t : thresholds) {
      if (count >= t.at_least) c.emit(mix0(t.key), count);
    }
  };
  keys(st.aromatic_bond_count, {{372, 10}, {472, 14}, {572, 18}, {672, 22}, {772, 26}});
  keys(st.double_bond_count, {{402, 3}, {502, 5}, {602, 8}});
  keys(ch2, {{442, 6}, {542, 12}, {642, 22}});
  keys(ch, {{452, 2}, {552, 4}});
  keys(spiro, {{353, 1}, {453, 1}, {553, 2}, {653, 2}});
  keys(st.fused_single_bond_count, {{456, 1}, {556, 2}, {656, 3}, {856, 5}});
  const std::int32_t unusual = st.unusual_atom_count;
  const std::uint64_t u = mix0(9832);
  if (unusual >= 1) {
    c.emit(u, unusual);
    c.emit(avalon_mix(u, 101), unusual);
    c.emit(avalon_mix(u, 103), unusual);
  }
  if (unusual >= 2) c.emit(avalon_mix(u, 203), unusual);
  if (unusual >= 4) c.emit(avalon_mix(u, 211), unusual);
}

void emit_atom_environments(AvalonFeatureContext& c) {
  const AvalonFingerprintState& st = c.state;
  Marks& marks = fresh_marks(c);
  // Read once: the walks between do not add atoms.
  const std::size_t n = c.molecule.atoms.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t k = cls(c, i);
    if (k <= 0) continue;
    marks[i] = 1;
    const std::int32_t degree = st.heavy_degrees[i];
    const std::int32_t rings = st.atom_ring_bond_counts[i];
    const std::uint64_t h = mix0(wrap32(u64(k) + 17));
    if (k != 6 && k != 7 && k != 8) c.emit(h);
    if (k != 6 && substitution_is_fixed(c, i)) walk_from<0x06>(c, marks, i, h + 12347, 1, 1);
    const bool near = (k == 6 && degree > 2 && rings > 0) || (k == 7 && degree > 0) ||
                      (k == 8 && degree > 1) || k >= 10;
    const std::uint64_t far = h + u64(wrap32(217 * u64(k)));
    // A second pass walks only the paths through a changed bond, each walk
    // on its own.
    const bool together = near && k >= 7 && c.changed_bonds == nullptr;
    if (together) {
      EnvironmentWalk(c, marks).from(i, h, far);
    } else if (near) {
      walk_from<0x46>(c, marks, i, h, 1, 2);
    }
    if (k >= 7) {
      if (!together) walk_from<0x4b>(c, marks, i, far, 3, 4);
      if (k >= 11 && k <= 18) walk_from<0x4e>(c, marks, i, h + 17, 5, 7);
    }
    // The single bonds to carbon follow the bond types.
    if ((k == 7 || k == 8) && st.carbon_single_neighbours[i] > 2) {
      walk_from<0x52>(c, marks, i, avalon_mix(h, 23 * k), 2, 6, false);
    }
    if (degree > 3 && k != 5 && k < 18) {
      walk_from<0x52>(c, marks, i, avalon_mix(mix0(k + 17), 321), 2, 4);
    }
    if (rings > 3 && k != 5 && k < 18) {
      walk_from<0x5b>(c, marks, i, avalon_mix(mix0(k + 72), 327), 2, 4);
    }
    // Walks go on from the double and triple bonds (an atom without one has
    // no extra bond order).
    const AvalonNeighbourhood& here = st.neighbourhoods[i];
    for (std::uint64_t s = 0; st.extra_bond_orders[i] > 0 && s < here.count; ++s) {
      const std::size_t x = here.atoms[s];
      const AvalonBond& bond = c.molecule.bonds[here.bonds[s]];
      if (bond.bond_class == 0 || (bond.bond_type != 2 && bond.bond_type != 3)) continue;
      const std::uint64_t g =
          avalon_mix(mix0(wrap32(u64(k) + 17)), wrap32(613 * u64(bond.bond_class)));
      const bool as_before = typed_as_before(c, here.bonds[s]);
      if (close_listed_cycles_beside(c, g, x, i, 5, 0x49, as_before)) continue;
      marks[x] = 1;
      walk_avalon_paths_with<0x49>(c, g, marks, 2, 5, 5, x, static_cast<std::int64_t>(i),
                                   as_before);
      marks[x] = 0;
    }
    marks[i] = 0;
  }
}

void emit_fused_ring_cycles(AvalonFeatureContext& c) {
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < c.molecule.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    if (k <= 0) continue;
    marks[i] = 1;
    if (k >= 6 && k <= 9 && c.state.atom_ring_bond_counts[i] > 2) {
      walk_from<0x41>(c, marks, i, avalon_mix(mix0(k + 13), 61), 3, 8);
    }
    marks[i] = 0;
  }
}

void emit_hetero_ring_paths(AvalonFeatureContext& c) {
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < c.molecule.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    if (k != 8) continue;
    marks[i] = 1;
    walk_from<0x23>(c, marks, i, avalon_mix(mix0(140), k), 3, 4);
    marks[i] = 0;
  }
}

void emit_hetero_ring_closures(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    if (k != 8) continue;
    marks[i] = 1;
    walk_from<0x09>(c, marks, i, avalon_mix(mix0(k + 23), 19 * k + 23), 3, 9);
    marks[i] = 0;
  }
  std::int32_t cx = 0, xx = 0;
  for (std::size_t b = 0; b < m.bonds.size(); ++b) {
    const AvalonBond& bond = m.bonds[b];
    if (c.state.bond_ring_counts[b] == 0 || bond.bond_class == 0 || bond.atoms[0] == 0 ||
        bond.atoms[1] == 0) {
      continue;
    }
    const std::int32_t ca = cls(c, static_cast<std::size_t>(bond.atoms[0] - 1));
    const std::int32_t cb = cls(c, static_cast<std::size_t>(bond.atoms[1] - 1));
    if (ca == 0 || cb == 0 || (ca == 6 && cb == 6)) continue;
    const bool carbon_hetero = ca == 6 || cb == 6;
    (carbon_hetero ? cx : xx) += 1;
    for (std::int32_t s = 0; s <= 5; ++s) {
      if ((bond.ring_flags >> (3 + s)) & 1) c.emit(mix0((carbon_hetero ? 461 : 415) + 8 * s));
    }
  }
  if (xx > 0) {
    std::uint64_t g = 49;
    std::int64_t k = 1;
    do {
      g = avalon_mix(g, 153 * k);
      c.emit(g);
      g = avalon_mix(g, 53);
      if (k == 1) c.emit(g);
      k = static_cast<std::int64_t>(std::floor(1.5 * static_cast<double>(k))) + 1;
    } while (k <= xx);
  }
  if (cx > 0) {
    std::uint64_t g = 74;
    for (std::int64_t k = 1; k <= std::min(cx, 2); ++k) {
      g = avalon_mix(g, 157 * k);
      c.emit(g);
    }
    if (cx >= 3) {
      std::int64_t k = 3;
      do {
        g = avalon_mix(g, 157 * k);
        c.emit(g);
        k = static_cast<std::int64_t>(std::floor(1.8 * static_cast<double>(k)));
      } while (k <= cx);
    }
  }
}

void emit_ring_skeleton_paths(AvalonFeatureContext& c) {
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < c.molecule.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    if (k <= 0 || (k == 6 && (c.molecule.atoms[i].ring_flags & 0xBC) == 0)) continue;
    marks[i] = 1;
    walk_from<0x02>(c, marks, i, mix0(k + 11), 3, 3);
    marks[i] = 0;
  }
}

void emit_neighbour_pairs_triples(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  const std::size_t n = m.atoms.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t k = cls(c, i);
    if (k <= 0 || c.bonds_as_before(i)) continue;
    const std::int32_t d = st.heavy_degrees[i];
    if (st.extra_bond_orders[i] > 1) c.emit(mix0(wrap32(37 * u64(k) + 101)));
    // Pairs need two heavy neighbours and triples three.
    if (d < 2) continue;
    const AvalonNeighbourhood& here = st.neighbourhoods[i];
    Slot slots[kAvalonMaxNeighbours];
    std::size_t n_slots = 0;
    for (std::uint64_t s = 0; s < here.count; ++s) {
      const std::int32_t atom_class = cls(c, here.atoms[s]);
      const std::int32_t bond_class = m.bonds[here.bonds[s]].bond_class;
      if (atom_class != 0 && bond_class != 0) slots[n_slots++] = {u64(atom_class), u64(bond_class)};
    }
    if ((k != 6 || c.hydrogens(i) > 0) && d > 1) {
      const std::uint64_t ha = avalon_mix(mix0(134), k);
      for (std::size_t p = 0; p < n_slots; ++p) {
        for (std::size_t q = p + 1; q < n_slots; ++q) {
          const std::uint64_t c1 = slots[p].atom_class, c2 = slots[q].atom_class;
          const std::uint64_t b1 = slots[p].bond_class, b2 = slots[q].bond_class;
          if (c1 == 6 && c2 == 6) continue;
          const std::uint64_t h =
              avalon_mix(avalon_mix(ha, wrap32(c1 * b1 + c2 * b2)), wrap32(c1 * c2) & 0xfff);
          c.emit(h);
          if (k != 6 && (b1 >= 2 || b2 >= 2) && substitution_is_fixed(c, i)) {
            const std::int64_t multiple = (b1 >= 2 ? 1 : 0) + (b2 >= 2 ? 1 : 0);
            c.emit(avalon_mix(h, wrap32(u64(multiple) + 173 * u64(d))));
          }
        }
      }
    }
    if (d < 3) continue;
    for (std::size_t p = 0; p < n_slots; ++p) {
      for (std::size_t q = p + 1; q < n_slots; ++q) {
        for (std::size_t r = q + 1; r < n_slots; ++r) {
          const Slot* three[] = {&slots[p], &slots[q], &slots[r]};
          std::uint64_t s = 0, t = 1;
          std::int32_t hetero = 0, multiple = 0;
          for (const Slot* slot : three) {
            const std::uint64_t ci = slot->atom_class, bi = slot->bond_class;
            s += bi * ci;
            t *= ci;
            if (ci != 6) ++hetero;
            if (bi == 2 || bi == 3) ++multiple;
          }
          const std::uint64_t h2 = avalon_mix(avalon_mix(mix0(wrap32(u64(k) + 37)), wrap32(s)),
                                              wrap32(t) & 0xfff);
          if (k == 6 && (hetero == 3 || multiple >= 2)) {
            c.emit(h2);
            c.emit(avalon_mix(h2, 73));
          }
          const std::uint64_t h4 = avalon_mix(h2, wrap32(u64(wrap32(s)) * u64(wrap32(t))) & 0xfff);
          c.emit(h4);
          if (multiple >= 2 || k >= 7) c.emit(avalon_mix(h4, 53));
        }
      }
    }
  }
}

void emit_branch_bond_environments(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  struct PairValue {
    std::int64_t first, second;
  };
  // At most one value per two of the 20 neighbour slots.
  struct PairValues {
    PairValue values[kAvalonMaxNeighbours * (kAvalonMaxNeighbours - 1) / 2];
    std::size_t size = 0;
    [[nodiscard]] bool empty() const { return size == 0; }
    void push_back(const PairValue& value) { values[size++] = value; }
    [[nodiscard]] const PairValue* begin() const { return values; }
    [[nodiscard]] const PairValue* end() const { return values + size; }
  };
  PairValues xs, ys;
  const auto pairs_of = [&](std::size_t atom, std::size_t bond, PairValues& values) {
    values.size = 0;
    const AvalonNeighbourhood& here = st.neighbourhoods[atom];
    for (std::uint64_t p = 0; p < here.count; ++p) {
      for (std::uint64_t q = p + 1; q < here.count; ++q) {
        if (here.bonds[p] == bond || here.bonds[q] == bond) continue;
        const std::uint64_t cp = u64(cls(c, here.atoms[p])), cq = u64(cls(c, here.atoms[q]));
        const std::uint64_t bp = u64(m.bonds[here.bonds[p]].bond_class);
        const std::uint64_t bq = u64(m.bonds[here.bonds[q]].bond_class);
        if (cp == 0 || cq == 0 || bp == 0 || bq == 0) continue;
        values.push_back({wrap32(bp * cp + bq * cq) & 0xfff,
                          wrap32((bp + cp) * (bq + cq)) & 0xfff});
      }
    }
  };
  for (std::size_t j = 0; j < m.bonds.size(); ++j) {
    const AvalonBond& bond = m.bonds[j];
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) continue;
    const auto a = static_cast<std::size_t>(bond.atoms[0] - 1);
    const auto b = static_cast<std::size_t>(bond.atoms[1] - 1);
    if (st.heavy_degrees[a] < 3 || st.heavy_degrees[b] < 3) continue;
    if (c.bonds_as_before(a) && c.bonds_as_before(b)) continue;
    const std::uint64_t hb = mix0(wrap32(u64(bond.bond_class) + 61));
    pairs_of(a, j, xs);
    if (xs.empty()) continue;
    pairs_of(b, j, ys);
    for (const PairValue& x : xs) {
      for (const PairValue& y : ys) {
        c.emit(avalon_mix(avalon_mix(hb, x.second + y.second), x.first * y.first));
      }
    }
  }
}

void emit_hydrogen_count_pairs(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  // The hashes begin with the counts (ia, ib) alone, at 4 ia + ib.
  static const std::array<std::uint64_t, 16> starts = [] {
    std::array<std::uint64_t, 16> out{};
    for (std::int64_t ia = 0; ia < 4; ++ia) {
      for (std::int64_t ib = 0; ib < 4; ++ib) {
        out[4 * ia + ib] = avalon_mix(mix0(7 * (ia + 1) * (ib + 1) + 47), 53 * (ia + ib));
      }
    }
    return out;
  }();
  for (const AvalonBond& bond : m.bonds) {
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) continue;
    const auto a = static_cast<std::size_t>(bond.atoms[0] - 1);
    const auto b = static_cast<std::size_t>(bond.atoms[1] - 1);
    if (c.bonds_as_before(a) && c.bonds_as_before(b)) continue;
    const std::int64_t ca = cls(c, a), cb = cls(c, b);
    const std::int32_t ha = c.hydrogens(a), hb = c.hydrogens(b);
    const std::int64_t bc = bond.bond_class;
    if ((ha == 0 && hb == 0) || ca == 0 || cb == 0 || (ca == 6 && cb == 6 && bc == 1) || ha < 0 ||
        hb < 0) {
      continue;
    }
    const bool multi = st.has_multiple_bond[a] != 0 || st.has_multiple_bond[b] != 0;
    // The pairs of hydrogen counts of sum 1 to 3.
    for (std::int64_t ia = 0; ia <= std::min<std::int64_t>(ha, 3); ++ia) {
      for (std::int64_t ib = ia == 0 ? 1 : 0; ib <= std::min<std::int64_t>(hb, 3 - ia); ++ib) {
        const std::int64_t sum = ia + ib;
        if (!(multi || (ia >= 1 && ib >= 1) || bc >= 2)) continue;
        const std::uint64_t h =
            avalon_mix(avalon_mix(avalon_mix(starts[4 * ia + ib], bc), wrap32(u64(ca) + u64(cb))),
                       wrap32(u64(ca) * u64(cb)));
        c.emit(h);
        if (bc < 2) continue;
        const std::uint64_t h83 = avalon_mix(h, 83);
        c.emit(h83);
        if (sum == 1 && !(ca == 6 && cb == 6) && bc <= 3) {
          const std::uint64_t h91 = avalon_mix(h83, 91);
          const std::uint64_t h97 = avalon_mix(h91, 97);
          c.emit(h91);
          c.emit(h97);
          c.emit(avalon_mix(h97, 103));
        }
      }
    }
  }
}

void emit_hydrogen_atom_paths(AvalonFeatureContext& c) {
  const AvalonFingerprintState& st = c.state;
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < c.molecule.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    const std::int32_t hydrogens = c.hydrogens(i);
    const std::int32_t degree = st.heavy_degrees[i];
    if (k <= 0 || hydrogens == 0 || (k == 6 && hydrogens < 3 && degree < 3)) continue;
    const std::uint64_t h = mix0(wrap32(u64(k) + 41));
    marks[i] = 1;
    // A first pass walks both paths of a hetero atom in one search (a
    // carbon's two walks need three heavy neighbours and three hydrogens).
    const bool both = c.changed_bonds == nullptr;
    if (k == 6) {
      if (degree > 2) walk_from<0x0e>(c, marks, i, avalon_mix(h, 103), 2, 5);
      if (hydrogens >= 3) walk_from<0x0e>(c, marks, i, avalon_mix(h, 1105), 3, 6);
    } else if (both && hydrogens >= 2) {
      walk_avalon_lanes<0x0a>(c, marks, i,
                              std::array{AvalonLane{h, 2, 5},
                                         AvalonLane{avalon_mix(mix0(154), k), 1, 5}});
    } else {
      walk_from<0x0a>(c, marks, i, h, 2, 5);
    }
    marks[i] = 0;
    if (k != 6 && hydrogens >= 2) {
      if (!both) {
        marks[i] = 1;
        walk_from<0x0a>(c, marks, i, avalon_mix(mix0(154), k), 1, 5);
        marks[i] = 0;
      }
      std::uint64_t g = 41;
      for (std::int64_t n = 1; n <= hydrogens - 1; ++n) {
        g = avalon_mix(avalon_mix(g, 61 * n), k);
        c.emit(g);
      }
    }
  }
}

void emit_generic_ring_paths(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  Marks& marks = fresh_marks(c);
  // Every ring atom closes from the same hash over bonds alone.
  const bool closed = close_listed_cycles_once(c, mix0(64), 6, 0x29, true);
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    if (cls(c, i) <= 0) continue;
    marks[i] = 1;
    const std::int32_t rings = st.atom_ring_bond_counts[i];
    if (st.heavy_degrees[i] > 2 && rings > 1) {
      const bool bonds_too = (m.atoms[i].ring_flags & 0xBC) != 0;
      // A first pass walks the paths over classed atoms in the search over
      // bonds.
      if (bonds_too && c.changed_bonds == nullptr) {
        walk_avalon_lanes<0x0a>(c, marks, i,
                                std::array{AvalonLane{53, 4, 4, true}, AvalonLane{mix0(270), 5, 5}});
      } else {
        walk_from<0x02>(c, marks, i, 53, 4, 4);
        if (bonds_too) walk_from<0x0a>(c, marks, i, mix0(270), 5, 5);
      }
    }
    if (rings > 0 && !closed) {
      walk_from<0x29>(c, marks, i, mix0(64), 4, 6);
    }
    // Walks go on from the double and triple bonds, as above.
    const AvalonNeighbourhood& here = st.neighbourhoods[i];
    for (std::uint64_t s = 0; st.extra_bond_orders[i] > 0 && s < here.count; ++s) {
      const std::size_t x = here.atoms[s];
      const AvalonBond& bond = m.bonds[here.bonds[s]];
      const std::int32_t type = bond.bond_type;
      if (bond.bond_class == 0 || (type != 2 && type != 3) || !(type == 3 || rings > 0)) continue;
      marks[x] = 1;
      walk_avalon_paths_with<0x0b>(c, mix0(wrap32(413 * u64(bond.bond_class) + 53)), marks, 2, 4,
                                   5, x, static_cast<std::int64_t>(i),
                                   typed_as_before(c, here.bonds[s]));
      marks[x] = 0;
    }
    marks[i] = 0;
  }
}

void emit_hydrogen_class_paths(AvalonFeatureContext& c) {
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < c.molecule.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    const std::int32_t hydrogens = c.hydrogens(i);
    if (k <= 0 || hydrogens == 0 || (k == 6 && hydrogens <= 1)) continue;
    const std::uint64_t h = mix0(wrap32(u64(k) + 43));
    marks[i] = 1;
    if (k == 6) {
      walk_from<0x06>(c, marks, i, h, 2, 4);
    } else {
      walk_from<0x0e>(c, marks, i, h, 2, 5);
    }
    marks[i] = 0;
  }
}

void emit_ring_size_statistics(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  // The bonds on cycles of each size, and the bonds joining an atom on a
  // cycle of size r1 to one on a cycle of another size r2 (either way
  // round, 3 <= r1 < r2 <= 8: the only sizes the pair features read).
  std::int32_t on_size[10] = {};
  std::int32_t pairs[9][9] = {};
  constexpr std::int32_t kPairSizes = 0x1F8;  // bits 3 to 8
  for (const AvalonBond& bond : m.bonds) {
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) continue;
    for (auto sizes = static_cast<std::uint32_t>(bond.ring_flags) & 0x3F8u; sizes != 0;
         sizes &= sizes - 1) {
      ++on_size[std::countr_zero(sizes)];
    }
    const std::int32_t fa =
        m.atoms[static_cast<std::size_t>(bond.atoms[0] - 1)].ring_flags & kPairSizes;
    const std::int32_t fb =
        m.atoms[static_cast<std::size_t>(bond.atoms[1] - 1)].ring_flags & kPairSizes;
    // Ends on cycles of one size alone make no pair.
    if (fa == 0 || fb == 0 || ((fa | fb) & ((fa | fb) - 1)) == 0) continue;
    for (std::uint32_t a = static_cast<std::uint32_t>(fa); a != 0; a &= a - 1) {
      const int r1 = std::countr_zero(a);
      for (std::uint32_t b = static_cast<std::uint32_t>(fb); b != 0; b &= b - 1) {
        const int r2 = std::countr_zero(b);
        if (r1 != r2) ++pairs[std::min(r1, r2)][std::max(r1, r2)];
      }
    }
  }
  for (std::int64_t r = 3; r <= 9; ++r) {
    const std::int32_t n = on_size[r];
    std::uint64_t h = mix0(13 * r + 67);
    for (std::int64_t e = 1; e <= 64; e *= 2) {
      if (n < e * r) break;
      h = avalon_mix(h, e);
      if (r == 5 || r == 6) {
        if (n > e * r) c.emit(h, n);
      } else {
        c.emit(h, n);
        h = avalon_mix(h, 17);
        c.emit(h, n);
      }
    }
  }
  for (std::int64_t r1 = 3; r1 <= 8; ++r1) {
    for (std::int64_t r2 = r1 + 1; r2 <= 8; ++r2) {
      const std::int32_t n = pairs[r1][r2];
      if (n <= 0) continue;
      c.emit(avalon_mix(avalon_mix(mix0(134 + 11 * (r1 + r2)), 13 * r1 * r2), 19));
      if (n >= 2 && r1 != 6 && r2 != 6) {
        c.emit(avalon_mix(avalon_mix(mix0(157 + 11 * (r1 + r2)), 13 * r1 * r2), 19));
      }
    }
  }
}

void emit_degree_coded_paths(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  Marks& marks = fresh_marks(c);
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    const std::int32_t degree = st.heavy_degrees[i];
    const std::int32_t rings = st.atom_ring_bond_counts[i];
    if (k <= 0) continue;
    const bool selected = degree >= 4 ||
                          (degree == 1 && std::string_view(m.atoms[i].symbol) == "C") ||
                          (degree != 1 && rings > 2);
    if (!selected) continue;
    marks[i] = 1;
    const std::uint64_t h = mix0(wrap32(u64(k) + 71));
    if (rings > 2 && c.hydrogens(i) > 0 && c.changed_bonds == nullptr) {
      walk_avalon_lanes<0x0a>(c, marks, i,
                              std::array{AvalonLane{h, 2, 4}, AvalonLane{avalon_mix(h, 219), 2, 5}});
    } else {
      walk_from<0x0a>(c, marks, i, h, 2, 4);
      if (rings > 2 && c.hydrogens(i) > 0) walk_from<0x0a>(c, marks, i, avalon_mix(h, 219), 2, 5);
    }
    marks[i] = 0;
  }
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    const std::int32_t z = avalon_symbol_code(m.atoms[i].symbol);
    if (z < 10 || z > 114) continue;
    marks[i] = 1;
    walk_from<0x02>(c, marks, i, mix0(z + 71), 2, 2);
    marks[i] = 0;
  }
}

void emit_branch_carbon_distances(AvalonFeatureContext& c) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  if (!reclassed_atoms(c, c.branch_classes_before).any) return;
  Marks& marks = fresh_marks(c);
  // A carbon of class 6 counts only the paths that also end on a branch
  // carbon (19): with none in the molecule it adds nothing.
  const bool branches = std::ranges::any_of(m.atoms, [](const AvalonAtom& a) {
    return a.atom_class == 19;
  });
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    const std::int32_t k = cls(c, i);
    if (st.heavy_degrees[i] < 3 || (k != 19 && k != 6) || (k == 6 && !branches)) continue;
    // The count leaves the marks as it found them.
    marks[i] = 1;
    std::int32_t e19[8] = {}, e23[8] = {};
    count_avalon_branch_paths(m, st, marks, 1, i, e19, e23);
    marks[i] = 0;
    // The hetero end pairs by the sum of their lengths, counted once for
    // every length at which a path ends on a branch carbon.
    std::int32_t pairs[15] = {};
    bool paired = false;
    for (std::int64_t len = 1; len <= 7; ++len) {
      if (e19[len] == 0) continue;
      if (!paired) {
        paired = true;
        for (std::int64_t j1 = 1; j1 <= 7; ++j1) {
          if (e23[j1] <= 0) continue;
          for (std::int64_t j2 = j1; j2 <= 7; ++j2) pairs[j1 + j2] += e23[j2] - (j2 == j1 ? 1 : 0) > 0;
        }
      }
      const std::uint64_t h = avalon_mix(avalon_mix(mix0(127), 209), len);
      for (std::int64_t sum = 2; sum <= 14; ++sum) {
        if (pairs[sum] != 0) c.emit(avalon_mix(h, sum), pairs[sum]);
      }
    }
    if (k != 19) continue;
    for (std::int64_t j1 = 1; j1 <= 7; ++j1) {
      if (e23[j1] == 0) continue;
      for (std::int64_t j2 = j1; j2 <= 7; ++j2) {
        if (e23[j2] - (j2 == j1 ? 1 : 0) <= 0) continue;
        for (std::int64_t j3 = j2; j3 <= 7; ++j3) {
          if (e23[j3] - (j3 == j1 ? 1 : 0) - (j3 == j2 ? 1 : 0) <= 0) continue;
          const std::uint64_t g = avalon_mix(mix0(130187), j1 * j2 * j3);
          c.emit(g);
          if (st.heavy_degrees[i] >= 4) c.emit(avalon_mix(g, 501));
        }
      }
    }
  }
}

void emit_class_pair_distances(AvalonFeatureContext& c, const AvalonPathLengths& table) {
  AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    AvalonAtom& atom = m.atoms[i];
    const std::string_view s = atom.symbol;
    std::int32_t bits = 0;
    if (s == "C") bits = 1;
    else if (s == "O") bits = 2;
    else if (s == "N") bits = 3;
    else if (s == "S") bits = 4;
    else if (s == "P") bits = 5;
    else if (avalon_symbol_among(s, {"F", "Cl", "Br", "I", "At"})) bits = 6;
    if (atom.atom_class == 23) bits |= 0x100;
    if (st.carbon_single_neighbours[i] >= 3) bits |= 0x800;
    if (st.heavy_degrees[i] >= 4) bits |= 0x400;
    if (st.heavy_degrees[i] >= 3 && st.atom_ring_bond_counts[i] > 0) {
      bits |= 0x200;
      if ((atom.ring_flags & 0xBC) != 0) bits |= 0x1000;
    }
    atom.atom_class = bits;
  }
  const Reclassed reclassed = reclassed_atoms(c, c.pair_classes_before);
  if (!reclassed.any) return;
  emit_avalon_pair_lengths(c, 0x200, 0x200, 5, 7, table, 2237, reclassed.fresh);
  emit_avalon_pair_lengths(c, 0x400, 0x100, 1, 8, table, 4237, reclassed.fresh);
  emit_avalon_pair_lengths(c, 0x400, 0x200, 1, 6, table, 5237, reclassed.fresh);
  emit_avalon_pair_lengths(c, 6, 0x800, 1, 1, table, 15237, reclassed.fresh);
}

namespace {

// The working rows of the rounds over a word type, by position.
template <class Word>
struct RoundRows {
  std::vector<Word> here, next, base;
  void release_large_rows() { release_if_large(here, next, base); }
};

// The ring systems of a record (ring atoms joined by ring bonds), laid out
// one after another: each ring atom has a position, system s holds the
// positions ends[s - 1] .. ends[s] (from 0 for the first), and the
// neighbours of position p over ring bonds (the other end of a ring bond is
// a ring atom) are the positions neighbours[start[p] .. start[p + 1]). With
// the working rows of the ring-system families, kept with the thread.
struct RingSystemRows {
  std::vector<std::uint32_t> atoms, ends, start, neighbours, position, widest, slots;
  // By position: the values the rounds start from and those they end with.
  std::vector<std::uint32_t> first_a, first_e, last_a, last_e;
  // By atom, of the ring atoms: the least refined value of the atom's
  // system, and the atom's own.
  std::vector<std::int32_t> a, b;
  std::vector<std::uint32_t> linked_atoms;
  RoundRows<std::uint32_t> narrow;
  RoundRows<std::uint64_t> wide;
  // The rounds of systems whose atoms are all alike, by the value and ring
  // bonds they start from: the drugs' rings repeat a few (benzene's most).
  struct Uniform {
    std::uint32_t value = 0;
    std::int32_t ring_bonds = -1;
    std::uint32_t refined = 0;
  };
  std::array<Uniform, 16> uniform;
  void release_large_rows() {
    release_if_large(atoms, ends, start, neighbours, position, widest, slots);
    release_if_large(first_a, first_e, last_a, last_e, linked_atoms);
    release_if_large(a, b);
    narrow.release_large_rows();
    wide.release_large_rows();
  }
};

// Room for `size` entries; a row kept with the thread never shrinks, so
// that it is filled only where it grows.
template <class T>
T* at_least(std::vector<T>& row, std::size_t size) {
  if (row.size() < size) row.resize(size);
  return row.data();
}

constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

// Lays the ring systems out (atoms, ends, start, neighbours, position, and
// each system's largest number of ring neighbours) in one breadth-first
// pass; returns the number of ring atoms.
std::uint32_t lay_out_ring_systems(const AvalonFingerprintState& st, RingSystemRows& rows) {
  const std::size_t n = st.atom_ring_bond_counts.size();
  std::uint32_t* position = at_least(rows.position, n);
  std::size_t slots = 0;
  for (std::size_t i = 0; i < n; ++i) {
    position[i] = kNoPosition;
    if (st.atom_ring_bond_counts[i] > 0) slots += st.neighbourhoods[i].count;
  }
  std::uint32_t* atoms = at_least(rows.atoms, n);
  std::uint32_t* start = at_least(rows.start, n + 1);
  std::uint32_t* neighbours = at_least(rows.neighbours, slots);
  rows.ends.clear();
  rows.widest.clear();
  std::uint32_t r = 0, m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (st.atom_ring_bond_counts[i] <= 0 || position[i] != kNoPosition) continue;
    position[i] = r;
    atoms[r++] = static_cast<std::uint32_t>(i);
    std::uint32_t widest = 0;
    for (std::uint32_t p = rows.ends.empty() ? 0 : rows.ends.back(); p < r; ++p) {
      start[p] = m;
      const AvalonNeighbourhood& here = st.neighbourhoods[atoms[p]];
      for (std::uint64_t s = 0; s < here.count; ++s) {
        if (st.bond_ring_counts[here.bonds[s]] <= 0) continue;
        const std::uint32_t x = here.atoms[s];
        if (position[x] == kNoPosition) position[x] = r, atoms[r++] = x;
        neighbours[m++] = position[x];
      }
      widest = std::max(widest, m - start[p]);
    }
    rows.ends.push_back(r);
    rows.widest.push_back(widest);
  }
  start[r] = m;
  return r;
}

// The 32 rounds over the values `w.here` of one ring system's positions
// [from, to), those of its neighbours read at `slots` (three a position, a
// missing one at a position whose value stays 0) or, without them, over the
// laid-out neighbours. A round's value is
//   ((191 * s + d) mod 2^16) << 8 | (d >> 16) mod 2^8,  d = 3 * ring bonds + 15 * value,
// s the sum of the neighbours' values, all mod 2^32. `Word` holds one value
// (`lane` 1) or two, in the 32-bit halves of a 64-bit word (`lane`
// 2^32 + 1): the low 16 bits of 191 * s depend only on those of s, and while
// values stay below 2^24 (rounds keep them there) no half carries into the
// other. The rounds leave the values in `w.here`. Kept out of line: the
// loop then holds its masks in registers.
template <class Word>
[[gnu::noinline]] void refine_rounds(const RingSystemRows& rows, std::uint32_t from,
                                     std::uint32_t to, const std::uint32_t* slots,
                                     RoundRows<Word>& w, Word lane) {
  Word* here = w.here.data();
  Word* next = w.next.data();
  const Word* base = w.base.data();
  const Word low16 = 0xFFFFu * lane, low8 = 0xFFu * lane;
  const auto value = [&](std::uint32_t p, Word s) {
    const Word d = base[p] + 15 * here[p];
    return static_cast<Word>((((191 * (s & low16) + d) & low16) << 8) | ((d >> 16) & low8));
  };
  static_assert(32 % 2 == 0, "an even number of rounds ends in `here`");
  if (slots != nullptr) {
    for (int iteration = 0; iteration < 32; ++iteration) {
      const std::uint32_t* slot = slots + 3 * std::size_t{from};
#pragma GCC unroll 2
      for (std::uint32_t p = from; p < to; ++p, slot += 3) {
        next[p] = value(p, here[slot[0]] + here[slot[1]] + here[slot[2]]);
      }
      std::swap(here, next);
    }
    return;
  }
  const std::uint32_t* start = rows.start.data();
  const std::uint32_t* neighbours = rows.neighbours.data();
  for (int iteration = 0; iteration < 32; ++iteration) {
    for (std::uint32_t p = from; p < to; ++p) {
      Word s = 0;
      for (std::uint32_t k = start[p]; k < start[p + 1]; ++k) s += here[neighbours[k]];
      next[p] = value(p, s);
    }
    std::swap(here, next);
  }
}

// What the rounds give every atom of a system whose atoms all have the same
// number of ring bonds and the same value (a benzene or cyclohexane ring):
// every round keeps them equal, s = ring bonds * value.
std::uint32_t uniform_rounds(RingSystemRows& rows, std::uint32_t v, std::int32_t ring_bonds) {
  RingSystemRows::Uniform& seen =
      rows.uniform[((v ^ static_cast<std::uint32_t>(ring_bonds) << 24) * 0x9E3779B1u) >> 28];
  if (seen.value == v && seen.ring_bonds == ring_bonds) return seen.refined;
  seen.value = v;
  seen.ring_bonds = ring_bonds;
  const auto bonds = static_cast<std::uint32_t>(ring_bonds);
  const auto base = static_cast<std::uint32_t>(3 * u64(ring_bonds));
  for (int iteration = 0; iteration < 32; ++iteration) {
    const std::uint32_t d = base + 15 * v;
    v = (((191 * (bonds * v & 0xFFFFu) + d) & 0xFFFFu) << 8) | ((d >> 16) & 0xFFu);
  }
  seen.refined = v;
  return v;
}

// The element-coded value the last ring-system family starts from.
std::int32_t ring_element_code(std::string_view s) {
  if (s.size() == 1) {
    switch (s[0]) {
      case 'C': return 101;
      case 'N': return 401;
      case 'O': return 301;
      case 'P': return 701;
      case 'S': return 601;
      case 'F':
      case 'I': return 901;
      default: return 0;
    }
  }
  return s == "Cl" || s == "Br" || s == "At" ? 901 : 0;
}

// Refines the values `first_a` (and with `elements` those of `first_e`)
// into `last_a` (`last_e`) over the ring systems, each on its own: rounds
// read ring neighbours only.
void refine_ring_invariants(const AvalonFingerprintState& st, RingSystemRows& rows,
                            std::uint32_t r, bool elements) {
  const std::uint32_t* atoms = rows.atoms.data();
  const std::uint32_t* first_a = rows.first_a.data();
  const std::uint32_t* first_e = rows.first_e.data();
  std::uint32_t* last_a = at_least(rows.last_a, r);
  std::uint32_t* last_e = at_least(rows.last_e, elements ? r : 0);
  // Position r is the missing neighbour of the slots, its value 0.
  std::uint32_t* slots = at_least(rows.slots, 3 * std::size_t{r});
  const auto ready = [r](auto& w) {
    at_least(w.here, r + 1)[r] = 0;
    at_least(w.next, r + 1)[r] = 0;
    at_least(w.base, r + 1);
  };
  ready(rows.narrow);
  ready(rows.wide);
  const auto ring_bonds = [&](std::uint32_t p) { return st.atom_ring_bond_counts[atoms[p]]; };
  std::uint32_t from = 0;
  for (std::size_t system = 0; system < rows.ends.size(); ++system) {
    const std::uint32_t to = rows.ends[system];
    bool uniform = true, narrow = true;
    for (std::uint32_t p = from; p < to; ++p) {
      uniform = uniform && ring_bonds(p) == ring_bonds(from) && first_a[p] == first_a[from] &&
                (!elements || first_e[p] == first_e[from]);
      narrow = narrow && first_a[p] < (1u << 24) && (!elements || first_e[p] < (1u << 24));
    }
    if (uniform) {
      const std::int32_t bonds = ring_bonds(from);
      const std::uint32_t va = uniform_rounds(rows, first_a[from], bonds);
      const std::uint32_t ve = elements ? uniform_rounds(rows, first_e[from], bonds) : 0;
      for (std::uint32_t p = from; p < to; ++p) {
        last_a[p] = va;
        if (elements) last_e[p] = ve;
      }
      from = to;
      continue;
    }
    const std::uint32_t* three = nullptr;
    if (rows.widest[system] <= 3) {
      for (std::uint32_t p = from; p < to; ++p) {
        std::uint32_t* slot = slots + 3 * std::size_t{p};
        slot[0] = slot[1] = slot[2] = r;
        for (std::uint32_t k = rows.start[p]; k < rows.start[p + 1]; ++k) {
          *slot++ = rows.neighbours[k];
        }
      }
      three = slots;
    }
    if (elements && narrow) {
      RoundRows<std::uint64_t>& w = rows.wide;
      constexpr std::uint64_t kLanes = (std::uint64_t{1} << 32) | 1;
      for (std::uint32_t p = from; p < to; ++p) {
        w.here[p] = first_a[p] | (std::uint64_t{first_e[p]} << 32);
        w.base[p] = static_cast<std::uint32_t>(3 * u64(ring_bonds(p))) * kLanes;
      }
      refine_rounds<std::uint64_t>(rows, from, to, three, w, kLanes);
      for (std::uint32_t p = from; p < to; ++p) {
        last_a[p] = static_cast<std::uint32_t>(w.here[p]);
        last_e[p] = static_cast<std::uint32_t>(w.here[p] >> 32);
      }
    } else {
      RoundRows<std::uint32_t>& w = rows.narrow;
      for (std::uint32_t p = from; p < to; ++p) {
        w.base[p] = static_cast<std::uint32_t>(3 * u64(ring_bonds(p)));
      }
      const auto lane = [&](const std::uint32_t* first, std::uint32_t* last) {
        std::copy(first + from, first + to, w.here.data() + from);
        refine_rounds<std::uint32_t>(rows, from, to, three, w, 1);
        std::copy(w.here.data() + from, w.here.data() + to, last + from);
      };
      lane(first_a, last_a);
      if (elements) lane(first_e, last_e);
    }
    from = to;
  }
}

// The least of a system's values.
std::int32_t least_of(const std::uint32_t* values, std::uint32_t from, std::uint32_t to) {
  std::int32_t least = static_cast<std::int32_t>(values[from]);
  for (std::uint32_t p = from + 1; p < to; ++p) {
    least = std::min(least, static_cast<std::int32_t>(values[p]));
  }
  return least;
}

}  // namespace

void emit_ring_system_features(AvalonFeatureContext& c, std::uint32_t bit_flags,
                               const AvalonPathLengths& table) {
  const AvalonMolecule& m = c.molecule;
  const AvalonFingerprintState& st = c.state;
  const std::size_t n = m.atoms.size();
  const ThreadRows<RingSystemRows> kept;
  RingSystemRows& rows = *kept;
  const std::uint32_t r = lay_out_ring_systems(st, rows);
  // The ring flags start the refinement; the last family refines
  // element-coded values beside them (the two are independent).
  const bool elements = (bit_flags & 0x200000u) != 0;
  std::uint32_t* first_a = at_least(rows.first_a, r);
  std::uint32_t* first_e = at_least(rows.first_e, elements ? r : 0);
  for (std::uint32_t p = 0; p < r; ++p) {
    const AvalonAtom& atom = m.atoms[rows.atoms[p]];
    first_a[p] = static_cast<std::uint32_t>(atom.ring_flags);
    if (elements) {
      first_e[p] = static_cast<std::uint32_t>(
          wrap32(u64(ring_element_code(atom.symbol)) + u64(atom.ring_flags)));
    }
  }
  refine_ring_invariants(st, rows, r, elements);
  // Every ring atom takes the least value of its ring system; the pairs
  // below read the atom's own value beside it. An atom on no ring has value
  // 0 in the last family.
  std::vector<std::int32_t>& a = rows.a;
  std::vector<std::int32_t>& b = rows.b;
  at_least(a, n);
  at_least(b, n);
  std::uint32_t from = 0;
  for (const std::uint32_t to : rows.ends) {
    const std::int32_t least = least_of(rows.last_a.data(), from, to);
    for (std::uint32_t p = from; p < to; ++p) {
      a[rows.atoms[p]] = least;
      b[rows.atoms[p]] = static_cast<std::int32_t>(rows.last_a[p]);
    }
    const auto atoms = static_cast<std::int32_t>(to - from);
    if ((bit_flags & 0x100000u) != 0) c.emit(avalon_mix(179, wrap32(10013 * u64(least))), atoms);
    if (elements) {
      const std::int32_t least_e = least_of(rows.last_e.data(), from, to);
      c.emit(avalon_mix(mix0(183), wrap32(3013 * u64(least_e))), atoms);
    }
    from = to;
  }
  if (elements && n > r) c.emit(avalon_mix(mix0(183), 0), static_cast<std::int32_t>(n - r));
  if ((bit_flags & 0x400000u) == 0) return;
  const auto linked = [&](std::size_t i) {
    return st.atom_ring_bond_counts[i] > 0 && st.atom_ring_bond_counts[i] < st.heavy_degrees[i];
  };
  std::vector<std::uint32_t>& linked_atoms = rows.linked_atoms;
  linked_atoms.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (linked(i)) linked_atoms.push_back(static_cast<std::uint32_t>(i));
  }
  // Whether the one or two bonds that join i to k (`two`: 2 for one, 4 for
  // two) lie on no ring: then no other path joins them, in the whole record
  // or among the atoms paths may enter, and the entry is `two` without a
  // search.
  const auto on_no_ring = [&](std::uint32_t bond) { return st.bond_ring_counts[bond] <= 0; };
  const auto bond_to = [&](std::size_t from, std::size_t to) -> std::int64_t {
    const AvalonNeighbourhood& here = st.neighbourhoods[from];
    for (std::uint64_t s = 0; s < here.count; ++s) {
      if (here.atoms[s] == to) return here.bonds[s];
    }
    return -1;
  };
  const auto only_path = [&](std::size_t i, std::size_t k, std::uint32_t two) {
    if (two == 2) {
      const std::int64_t bond = bond_to(i, k);
      return bond >= 0 && on_no_ring(static_cast<std::uint32_t>(bond));
    }
    const AvalonNeighbourhood& here = st.neighbourhoods[i];
    for (std::uint64_t s = 0; s < here.count; ++s) {
      const std::size_t j = here.atoms[s];
      if (j == k || !table.open(j)) continue;
      const std::int64_t second = bond_to(j, k);
      if (second < 0) continue;
      // A second such j would put both bonds on a ring of four.
      return on_no_ring(here.bonds[s]) && on_no_ring(static_cast<std::uint32_t>(second));
    }
    return false;
  };
  // Whether a listed cycle of atoms paths may enter holds i and k other than
  // as the two far corners of a four-ring: then it joins them by a path of a
  // length other than one or two bonds (at most eight), besides any of one or
  // two, and the pair is none of the family's.
  const AvalonCycles& cycles = st.cycles;
  const auto on_open_cycle = [&](std::size_t i, std::size_t k) {
    if (!cycles.listed || i + 1 >= cycles.starts.size()) return false;
    for (std::uint32_t p = cycles.starts[i]; p < cycles.starts[i + 1]; ++p) {
      const auto [at, size] = cycles.passes[p];
      std::uint32_t place = 0;
      bool open = true;
      for (std::uint32_t j = 0; j < size && open; ++j) {
        const std::uint32_t atom = cycles.atoms[at + j];
        open = table.open(atom);
        if (atom == k) place = j;
      }
      if (open && place != 0 && (size != 4 || place != 2)) return true;
    }
    return false;
  };
  for (const std::size_t i : linked_atoms) {
    const std::uint8_t* const two = table.first_two(i);
    for (const std::size_t k : linked_atoms) {
      if (k == i) continue;
      // A pair joined by neither one bond nor two is never one; the paths
      // of up to eight bonds (as far as the class pairs searched) rule out
      // most of the rest, and only a pair they leave joined by one or two
      // bonds alone needs the longer paths. Rows of earlier atoms are
      // searched already.
      if (two[k] != 2 && two[k] != 4) continue;
      std::uint32_t mask = two[k];
      if (!only_path(i, k, mask)) {
        if (on_open_cycle(i, k)) continue;
        const auto entry = [&](std::uint32_t longest) {
          return k < i ? table.at_from(k, i, longest) : table.at(i, k, longest);
        };
        if (const std::uint32_t shorter = entry(8); shorter != 2 && shorter != 4) continue;
        mask = entry(AvalonPathLengths::kLongest);
        if (mask != 2 && mask != 4) continue;
      }
      const std::int64_t t = mask == 2 ? 1 : 2;
      const std::uint64_t ai = u64(a[i]), ak = u64(a[k]), bi = u64(b[i]), bk = u64(b[k]);
      c.emit(avalon_mix(mix0(3 * t + 179), wrap32(1013 * ai + 2003 * ak)));
      c.emit(avalon_mix(mix0(5 * t + 179), wrap32(2013 * bi + 1003 * ak)));
      c.emit(avalon_mix(mix0(5 * t + 179), wrap32(2013 * ai + 1003 * bk)));
      c.emit(avalon_mix(mix0(7 * t + 179), wrap32(3013 * bi + 3003 * bk)));
    }
  }
}

}  // namespace tarvex::fingerprints::avalon
