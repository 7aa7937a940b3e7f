// Several step-emitting walks of one family from the same start in one
// search. Walks with the same options enter the same simple paths (their
// filters read only the options, the bonds and the atoms on the path), so
// they differ only in their hashes and in the depths they emit at and stop
// at: one search to the deepest of them carries a hash per walk ("lane")
// and lets each lane emit within its own depths. A walk over bonds alone
// enters every path a walk hashing the atoms' classes too enters (that one
// leaves out the atoms of class 0), so the two share a search over bonds in
// which the class lane drops out of each path at an atom of class 0. Walks
// that close rings or that walk only the paths through a changed bond are
// not of this kind.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/wrapping.hpp"

namespace tarvex::fingerprints::avalon {

// One walk of a lane search: its hash at the start and its depths.
struct AvalonLane {
  std::uint64_t h;
  std::uint32_t min_depth;
  std::uint32_t max_depth;
  // The lane hashes the atoms' classes and leaves out atoms of class 0, in
  // a search over bonds alone (without kBondsOnly every lane does).
  bool classes = false;
};

// What `walk_avalon_paths_with<Options>` emits for each lane from `start`
// (marked 1, every other atom unmarked, depth 1, previous none), in one
// search. `Options` emit steps and close no rings.
template <std::uint32_t Options, std::size_t N>
void walk_avalon_lanes(AvalonFeatureContext& context, std::vector<std::int32_t>& marks,
                       std::size_t start, const std::array<AvalonLane, N>& lanes) {
  static_assert((Options & kEmitSteps) != 0 && (Options & kCloseRings) == 0);
  constexpr bool bonds_only = (Options & kBondsOnly) != 0;
  constexpr bool small_classes = (Options & kSmallClasses) != 0;
  constexpr bool no_end_class = (Options & kNoEndClass) != 0;
  constexpr bool no_carbon_ends = (Options & kNoCarbonEnds) != 0 && !no_end_class;
  constexpr bool ring_bonds_only = (Options & kRingBondsOnly) != 0;
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  const AvalonNeighbourhood* const around = context.state.neighbourhoods.data();
  if (around[start].count == 0) return;
  std::uint32_t deepest = 0;
  for (const AvalonLane& lane : lanes) deepest = std::max(deepest, lane.max_depth);
  if (deepest < 1) return;
  const AvalonBond* const bonds = context.molecule.bonds.data();
  const AvalonAtom* const atoms = context.molecule.atoms.data();
  std::int32_t* const mark = marks.data();
  using Hashes = std::array<std::uint64_t, N>;
  // The lanes each path is still walked by, a bit per lane.
  using Lanes = std::uint32_t;
  static_assert(N <= 32);
  Lanes all = 0, classed = 0;
  for (std::size_t j = 0; j < N; ++j) {
    all |= Lanes{1} << j;
    if (!bonds_only || lanes[j].classes) classed |= Lanes{1} << j;
  }
  // One step over slot `s` from the atom reached at `d` bonds: each lane
  // still within its depths hashes the longer path and emits it when it
  // ends on a class it counts. Returns the atom entered, kNone when the
  // step is not taken.
  const auto step = [&](const AvalonNeighbourhood& here, std::uint32_t s, std::uint32_t before,
                        const Hashes& hash, Lanes open, std::uint32_t d, Hashes& out,
                        Lanes& open_x) -> std::uint32_t {
    const std::uint32_t x = here.atoms[s];
    if (x == before) return kNone;
    const AvalonBond& bond = bonds[here.bonds[s]];
    if (ring_bonds_only && bond.ring_flags == 0) return kNone;
    const std::int32_t o = atoms[x].atom_class;
    if (small_classes && !(o < 18 || o == 113)) return kNone;
    const std::int32_t bond_class = bond.bond_class;
    if (bond_class == 0 || (o == 0 && !bonds_only) || mark[x] > 0) return kNone;
    const std::int64_t bond_value = wrap32(16 * u64(bond_class));
    const bool ends = o >= 2 && !(no_carbon_ends && o == 6);
    open_x = o == 0 ? open & ~classed : open;
    for (std::size_t j = 0; j < N; ++j) {
      if (d > lanes[j].max_depth || (open_x >> j & 1) == 0) continue;
      std::uint64_t l = avalon_mix(hash[j], bond_value);
      if ((classed >> j & 1) != 0) l = avalon_mix(l, o);
      out[j] = l;
      if (ends && d >= lanes[j].min_depth) {
        context.emit(no_end_class ? l : avalon_mix(l, wrap32(17 * u64(o))));
      }
    }
    return x;
  };
  // The open steps of the depth-first search, the deepest last; the steps
  // of the last bond are taken in place.
  struct Step {
    const AvalonNeighbourhood* here;
    Hashes h;
    Lanes open;
    std::uint32_t previous;
    std::uint32_t current;
    std::uint32_t slot;
  };
  constexpr std::uint32_t kInlineSteps = 16;
  std::array<Step, kInlineSteps> inline_steps;
  std::vector<Step> more;
  Step* const stack =
      deepest < kInlineSteps ? inline_steps.data() : (more.resize(deepest + 1), more.data());
  Step* top = stack;
  top->here = &around[start];
  for (std::size_t j = 0; j < N; ++j) top->h[j] = lanes[j].h;
  top->open = all;
  top->previous = kNone;
  top->current = static_cast<std::uint32_t>(start);
  top->slot = 0;
  std::uint32_t d = 1;
  Hashes entered{};
  Hashes last{};
  Lanes open_x = 0, open_last = 0;
  while (true) {
    if (top->slot == top->here->count) {
      if (top == stack) break;
      mark[top->current] = 0;
      --top, --d;
      continue;
    }
    const std::uint32_t x =
        step(*top->here, top->slot++, top->previous, top->h, top->open, d, entered, open_x);
    if (x == kNone || d >= deepest || open_x == 0) continue;
    const AvalonNeighbourhood& next = around[x];
    if (next.count == 0 || (next.count == 1 && next.atoms[0] == top->current)) continue;
    mark[x] = static_cast<std::int32_t>(d + 1);
    if (d + 1 == deepest) {
      for (std::uint32_t s = 0; s < next.count; ++s) {
        step(next, s, top->current, entered, open_x, d + 1, last, open_last);
      }
      mark[x] = 0;
      continue;
    }
    const std::uint32_t from = top->current;
    ++top;
    *top = {&next, entered, open_x, from, x, 0};
    ++d;
  }
}

}  // namespace tarvex::fingerprints::avalon
