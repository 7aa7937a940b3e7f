/*
 * Repairs nitrogens by finding a ring of fixed shape around them and then moving double bonds and
 * charges. A table describes each shape as a list of search steps and a closing bond, and one
 * recursive collector can run each row. A rule marks its atom, collects the matches and moves
 * bonds only when there is exactly one. The tuple positions of the table, m0 to m6, are the
 * numbers the rules pass to set_bond, so a table row and its rule must change together.
 */
#include "inchi/marker_patterns.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>

#include "inchi/alternating_paths.hpp"

namespace tarvex::inchi {
namespace {

// The rules below ask whether there is exactly one match, so stopping a search at this cap cannot
// change their answer; it only bounds the work.
constexpr std::size_t kMaxMatches = 1000;
constexpr std::uint8_t kAnyBond = 0xFF;
constexpr std::uint32_t kMarkerNitrogen = 7;

// One search step: pattern atom `atom` is sought among the neighbours of the
// already matched `anchor`, distinct from the atoms of `differ`.
struct Step {
  std::uint8_t atom;
  std::uint8_t anchor;
  std::array<std::int8_t, 5> differ;  // -1 ends the list
  std::uint8_t element;
  std::uint8_t bond;
};

// The steps place the size - 1 atoms beside X. The bond from close_from to close_to must then
// exist with type close_bond, which shuts the ring; for T that is the double bond m4=m0. Entries
// of steps beyond step_count are never read.
struct Pattern {
  std::uint8_t size;     // pattern atoms
  std::uint8_t marker;   // the position of X in the tuple
  std::array<Step, 6> steps;
  std::uint8_t step_count;
  std::uint8_t close_from;
  std::uint8_t close_to;
  std::uint8_t close_bond;
};

constexpr std::uint8_t S = kBondSingle;
constexpr std::uint8_t D = kBondDouble;

// Steps after the first (X itself), in search order.
constexpr Pattern kPatterns[] = {
    // T: m0 C, m1 N, m2 X, m3 N, m4 N
    {5, 2,
     {{{1, 2, {-1, -1, -1, -1, -1}, 7, D},
       {3, 2, {1, -1, -1, -1, -1}, 7, D},
       {0, 1, {3, 2, -1, -1, -1}, 6, S},
       {4, 3, {2, 0, 1, -1, -1}, 7, S}}},
     4, 4, 0, D},
    // A: m0 C, m1 C, m2 X, m3 C, m4 C, m5 N, m6 C
    {7, 2,
     {{{1, 2, {-1, -1, -1, -1, -1}, 6, D},
       {3, 2, {1, -1, -1, -1, -1}, 6, D},
       {6, 2, {1, 3, -1, -1, -1}, 6, S},
       {0, 1, {6, 2, 3, -1, -1}, 6, S},
       {4, 3, {6, 0, 1, 2, -1}, 6, kAnyBond},
       {5, 4, {6, 3, 0, 1, 2}, 7, S}}},
     6, 5, 0, D},
    // B: m0 C, m1 C, m2 X, m3 N, m4 C, m5 O, m6 C
    {7, 2,
     {{{1, 2, {-1, -1, -1, -1, -1}, 6, D},
       {3, 2, {1, -1, -1, -1, -1}, 7, D},
       {6, 2, {1, 3, -1, -1, -1}, 6, S},
       {0, 1, {2, 3, 6, -1, -1}, 6, kAnyBond},
       {4, 3, {0, 1, 2, 6, -1}, 6, S},
       {5, 4, {0, 1, 2, 3, 6}, 8, S}}},
     6, 5, 0, S},
    // C: m0 C, m1 N, m2 C, m3 N, m4 N, m5 X
    {6, 5,
     {{{0, 5, {-1, -1, -1, -1, -1}, 6, D},
       {1, 0, {5, -1, -1, -1, -1}, 7, S},
       {4, 0, {1, 5, -1, -1, -1}, 7, S},
       {2, 1, {0, 4, 5, -1, -1}, 6, D},
       {3, 2, {4, 0, 1, 5, -1}, 7, S}}},
     5, 3, 4, D},
    // D: m0 C, m1 N, m2 N, m3 C, m4 C, m5 X
    {6, 5,
     {{{0, 5, {-1, -1, -1, -1, -1}, 6, D},
       {1, 0, {5, -1, -1, -1, -1}, 7, S},
       {4, 0, {1, 5, -1, -1, -1}, 6, S},
       {2, 1, {0, 4, 5, -1, -1}, 7, D},
       {3, 2, {4, 0, 1, 5, -1}, 6, S}}},
     5, 3, 4, D},
};

struct Collector {
  const AdapterView& view;
  const Pattern& pattern;
  std::array<std::uint32_t, 7> tuple{};
  std::vector<std::vector<std::uint32_t>> matches;
  std::set<std::vector<std::uint32_t>> seen;

  bool full() const { return matches.size() >= kMaxMatches; }

  // Depth-first search: each level places one atom and recurses for the next. Tuple entries are
  // overwritten and not cleared on the way back. This works because the anchor and differ
  // positions of a step name only X or atoms placed by earlier steps, a rule that a new table row
  // must keep.
  void extend(std::size_t step_index) {
    if (full()) return;
    if (step_index == pattern.step_count) {
      const auto bond = bond_between(view.neighbours, tuple[pattern.close_from],
                                     tuple[pattern.close_to]);
      if (!bond || view.bonds[*bond].bond_type != pattern.close_bond) return;
      std::vector<std::uint32_t> found(tuple.begin(), tuple.begin() + pattern.size);
      // The sorted copy stands for the atom set, so a second tuple over the same atoms is dropped.
      // The tuple stored is the unsorted one, because the rules find atoms by position.
      std::vector<std::uint32_t> key = found;
      std::sort(key.begin(), key.end());
      if (!seen.insert(std::move(key)).second) return;
      matches.push_back(std::move(found));
      return;
    }
    const Step& step = pattern.steps[step_index];
    const std::uint32_t anchor = tuple[step.anchor];
    for (const AdapterNeighbour& entry : view.neighbours[anchor]) {
      if (full()) return;
      const std::uint32_t candidate = entry.atom;
      bool clash = false;
      for (const std::int8_t other : step.differ) {
        if (other < 0) break;
        if (tuple[static_cast<std::size_t>(other)] == candidate) clash = true;
      }
      if (clash) continue;
      if (view.atoms[candidate].atomic_number != step.element) continue;
      if (step.bond != kAnyBond && view.bonds[entry.bond].bond_type != step.bond) continue;
      tuple[step.atom] = candidate;
      extend(step_index + 1);
    }
  }
};

// Sets the bond between two tuple atoms (looked up from the first).
void set_bond(AdapterView& view, const std::vector<std::uint32_t>& match, std::size_t from,
              std::size_t to, std::uint8_t type) {
  const auto bond = bond_between(view.neighbours, match[from], match[to]);
  if (bond) view.bonds[*bond].bond_type = type;  // the embedding holds the bond
}

// Marks `atom`, collects `pattern` and gives the atom back its element.
std::vector<std::vector<std::uint32_t>> collect_marked(AdapterView& view, std::uint32_t atom,
                                                       MarkerPattern pattern) {
  // The element goes back before the matches are returned, so the rules edit bonds and charges on
  // a view without the marker.
  const std::uint32_t element = view.atoms[atom].atomic_number;
  view.atoms[atom].atomic_number = kMarkerElement;
  auto matches = collect_marker_matches(view, pattern);
  view.atoms[atom].atomic_number = element;
  return matches;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> collect_marker_matches(const AdapterView& view,
                                                               MarkerPattern pattern) {
  // The enum value is the index into the table, so the rows must stay in the order of
  // MarkerPattern.
  const Pattern& shape = kPatterns[static_cast<std::size_t>(pattern)];
  Collector collector{view, shape, {}, {}, {}};
  for (std::uint32_t x = 0; x < view.atoms.size() && !collector.full(); ++x) {
    if (view.atoms[x].atomic_number != kMarkerElement) continue;
    collector.tuple[shape.marker] = x;
    collector.extend(0);
  }
  // A member of a local object is not moved by a plain return, so without the move the matches
  // would be copied.
  return std::move(collector.matches);
}

bool apply_rule_t(AdapterView& view, std::uint32_t atom) {
  view.atoms[atom].formal_charge = 0;
  const auto matches = collect_marked(view, atom, MarkerPattern::T);
  bool applied = false;
  if (matches.size() == 1) {
    // Before the edit m1=X=m3 and m4=m0 are double; after it m0=m1 and m3=m4 are. X drops from
    // bond order 4 to 2, which goes with the charge -1 set below.
    const auto& m = matches.front();
    set_bond(view, m, 0, 1, kBondDouble);
    set_bond(view, m, 1, 2, kBondSingle);
    set_bond(view, m, 2, 3, kBondSingle);
    set_bond(view, m, 3, 4, kBondDouble);
    set_bond(view, m, 4, 0, kBondSingle);
    applied = true;
  }
  // Reached with or without a match: the atom leaves as nitrogen with charge -1 either way, and
  // only the return value tells whether bonds moved.
  view.atoms[atom].atomic_number = kMarkerNitrogen;
  view.atoms[atom].formal_charge = -1;
  return applied;
}

bool apply_rule_a(AdapterView& view, std::uint32_t atom) {
  const auto matches = collect_marked(view, atom, MarkerPattern::A);
  if (matches.size() != 1) return false;
  // X goes from bond order 5 (2 to m1, 2 to m3, 1 to m6) to 4 and so takes +1. The bond m3-m4 may
  // have any type in the pattern and is left alone.
  const auto& m = matches.front();
  set_bond(view, m, 0, 1, kBondDouble);
  set_bond(view, m, 1, 2, kBondSingle);
  set_bond(view, m, 4, 5, kBondDouble);
  set_bond(view, m, 5, 0, kBondSingle);
  view.atoms[atom].formal_charge = 1;
  return true;
}

std::expected<bool, AdapterCleanupError> apply_rule_b(AdapterView& view, std::uint32_t atom) {
  // The path is sought while the atom still has its own element, and the refusals come before the
  // first edit below. The path's bond indices stay good because set_bond changes types, not the
  // bond list.
  const auto path = find_alternating_path(view, atom, {8, 0, kBondDouble, kBondDouble, 5});
  if (!path) return false;
  if (view.atoms[atom].atomic_number == kMarkerNitrogen && view.atoms[atom].formal_charge == 0) {
    auto valence = adapter_explicit_valence(view, atom);
    if (!valence) return std::unexpected(std::move(valence.error()));
    if (*valence != 5) return false;
  }
  const auto matches = collect_marked(view, atom, MarkerPattern::B);
  if (matches.size() != 1) return false;
  set_bond(view, matches.front(), 1, 2, kBondSingle);
  flip_path(view, path->bonds, Flip::B);
  view.atoms[path->end].formal_charge = -1;
  return true;
}

bool apply_rule_c(AdapterView& view, std::uint32_t atom) {
  const auto matches = collect_marked(view, atom, MarkerPattern::C);
  if (matches.size() != 1) return false;
  // The double bonds move from m1=m2, m3=m4 and X=m0 to m2=m3 and m4=m0. Carbon m0 keeps bond
  // order 4, m1 falls from 3 to 2 and takes -1, and X loses one order and takes +1, so the total
  // charge moves by 0.
  const auto& m = matches.front();
  set_bond(view, m, 1, 2, kBondSingle);
  set_bond(view, m, 2, 3, kBondDouble);
  set_bond(view, m, 3, 4, kBondSingle);
  set_bond(view, m, 4, 0, kBondDouble);
  set_bond(view, m, 5, 0, kBondSingle);
  view.atoms[m[1]].formal_charge = -1;
  view.atoms[atom].formal_charge = 1;
  return true;
}

bool apply_rule_d(AdapterView& view, std::uint32_t atom) {
  const auto matches = collect_marked(view, atom, MarkerPattern::D);
  if (matches.size() != 1) return false;
  // Only three bonds change: X=m0 and m1=m2 become single and m0=m1 double, while m3=m4 stays.
  // Here m2 falls from bond order 3 to 2 and carries the -1.
  const auto& m = matches.front();
  set_bond(view, m, 0, 1, kBondDouble);
  set_bond(view, m, 1, 2, kBondSingle);
  set_bond(view, m, 5, 0, kBondSingle);
  view.atoms[m[2]].formal_charge = -1;
  view.atoms[atom].formal_charge = 1;
  return true;
}

}  // namespace tarvex::inchi
