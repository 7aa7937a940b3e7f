// Whether a query matches a target at all, decided from the target's
// compact records (target_summary.hpp) and the query's compiled tests
// (compiled_tests.hpp) alone: the question a screen asks of every molecule
// of a library (a count with max_matches 1).
//
// The query is a screening query (compiled_query.hpp), whose atoms follow
// one another through their neighbours. Its plan, made once, gives per atom
// its parent (its first lower-index neighbour, whose image's neighbours are
// its candidates), the bond to the parent, and its other bonds to lower
// atoms (ring closures). The search places atom i at depth i, as the
// counting search does, and stops at the first complete mapping: when every
// atom and bond test decides, and nothing else takes part in the search
// (no chirality, hooks, property keys, recursive patterns or generic groups),
// a complete mapping is a match, and whether one exists does not depend on
// the order in which mappings are tried.
//
// On a target of at most 64 atoms whose records keep each code's atoms as
// bits, the search first works out the atoms of the codes each query atom
// admits, answers no match when some atom has none, and then passes over
// the atoms outside them with one bit. Every candidate's records are tested.
//
// The search allocates nothing: it serves queries of up to `kMostAtoms`
// atoms and targets of up to `kMostTargetAtoms` atoms, and says it cannot
// answer beyond them. It polls the interrupt scope every few hundred
// candidates.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/interrupt.hpp"
#include "model/adjacency.hpp"
#include "search/compiled_tests.hpp"
#include "search/target_summary.hpp"

namespace tarvex::search {

struct ScreenStep {
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
  std::uint32_t parent = kNoParent;
  std::uint32_t parent_bond = 0;
  // The closures of this atom: closures[closure_begin .. closure_end).
  std::uint32_t closure_begin = 0;
  std::uint32_t closure_end = 0;
  // The first atom (this one or an earlier) with the same test and degree,
  // and so the same candidates.
  std::uint32_t candidates_of = 0;
  // The atom's degree in the query, capped as the records cap degrees.
  std::uint8_t degree = 0;
};

struct ScreenClosure {
  std::uint32_t atom = 0;
  std::uint32_t bond = 0;
};

struct ScreenPlan {
  static constexpr std::size_t kMostAtoms = 64;
  static constexpr std::size_t kMostTargetAtoms = 4096;
  std::vector<ScreenStep> steps;
  std::vector<ScreenClosure> closures;
  // Every atom and bond test decides.
  bool decided = false;
};

// The plan of a query whose atoms are numbered as the screening query's,
// over its neighbour rows and its tests.
ScreenPlan screen_plan(const model::Adjacency& rows, std::span<const AtomTest> atom_tests,
                       std::span<const BondTest> bond_tests);

enum class ScreenAnswer : std::uint8_t { no_match, match, interrupted, cannot_answer };

// The search above over a target's summary, records and adjacency. The
// tests must be those of the plan's query.
ScreenAnswer screen_for_match(const ScreenPlan& plan, const AtomTest* atom_tests,
                              const BondTest* bond_tests, const TargetSummary& summary,
                              std::span<const AtomFacts> atoms, BondFacts bonds,
                              const model::Adjacency& adjacency, LazyInterruptScope& interrupt);

}  // namespace tarvex::search
