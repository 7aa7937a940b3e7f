// The CIP sequence rules and the ranking of a digraph's branches.
//
// Branches are compared sphere by sphere (breadth first): at each sphere the
// nodes met on both sides are put in priority order and compared pair by
// pair, the side with more nodes wins when one runs out, and only tied pairs
// are followed outward. Rules are tried in order, a later one only where
// every earlier one tied, and while exploring for rule i the branches are
// ordered by rules 1 to i. The nine rules of the full set:
//   1a  higher atomic number (fractions for the duplicates of mancude rings)
//   1b  ring-closure duplicates first, nearer closures before farther ones
//   2   higher mass, looked at only where an isotope is given
//   3   Z before E
//   4a  chirality units (R, S, ...) before pseudo-asymmetric ones (r, s, ...)
//   4b  like descriptor pairs before unlike ones
//   4c  r before s (and m before p)
//   5   R before S against a reference (pseudo-asymmetric decisions)
//   6   the branch of a chosen reference atom (pseudo-asymmetric decisions)
// The short set (1a, 1b, 2) decides most centres at little cost; the full
// set runs only where it does not.
//
// Comparisons answer positive when the first branch ranks higher, 0 for a
// tie, and magnitude 2 for a decision on pseudo-asymmetric ground. Every
// hierarchical comparison costs one unit of the `IterationBudget` and polls
// the keyboard interrupt.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/cip/digraph.hpp"

namespace tarvex::core::cip {

// Descriptor codes: the same byte labels nodes, edges and configurations.
enum Descriptor : std::uint8_t {
  kNone = 0,
  kUnknown = 1,
  kNs = 2,
  kR = 3,
  kS = 4,
  kLowerR = 5,
  kLowerS = 6,
  kLowerE = 7,
  kLowerZ = 8,
  kE = 9,
  kZ = 10,
  kM = 11,
  kP = 12,
  kLowerM = 13,
  kLowerP = 14,
  kSp4 = 15,
  kTbpy5 = 16,
  kOc6 = 17,
};

std::string_view descriptor_name(std::uint8_t code);

enum class RuleKind : std::uint8_t { Rule1a, Rule1b, Rule2, Rule3, Rule4a, Rule4b, Rule4c, Rule5New, Rule6 };

struct SequenceRule {
  RuleKind kind;
  // Rule4b and Rule5New: the reference descriptor of an exploration, 0 for none.
  std::uint8_t reference = 0;
};

// An ordered list of rules; a rule's node comparison may look at the rules
// before it (Rule4b and Rule5New explore the digraph ordered by them).
using RuleList = std::span<const SequenceRule* const>;

struct IterationBudget {
  bool pass_limit_enabled = false;
  std::int32_t pass_limit_remaining = 0;
  std::int32_t run_limit_remaining = 0;
  bool run_limit_enabled = false;
  // Hierarchical comparisons made so far.
  std::uint64_t comparisons = 0;
};

struct SortOutcome {
  bool unique = true;
  bool pseudo_asymmetric = false;
};

// The rule objects of one labelling run.
struct RuleSets {
  SequenceRule rules[9] = {{RuleKind::Rule1a}, {RuleKind::Rule1b},  {RuleKind::Rule2},
                           {RuleKind::Rule3},  {RuleKind::Rule4a},  {RuleKind::Rule4b},
                           {RuleKind::Rule4c}, {RuleKind::Rule5New}, {RuleKind::Rule6}};
  const SequenceRule* order[9] = {&rules[0], &rules[1], &rules[2], &rules[3], &rules[4],
                                  &rules[5], &rules[6], &rules[7], &rules[8]};
  [[nodiscard]] RuleList short_set() const { return RuleList(order, 3); }
  [[nodiscard]] RuleList full_set() const { return RuleList(order, 9); }
};

// Compares edges `a` and `b` of `node` under `rules`: the up-edge first, then
// each rule in turn (hierarchically when `deep`), the first non-zero answer.
CipExpected<int> compare_under_rules(Digraph& graph, IterationBudget& budget, RuleList rules,
                                     std::uint32_t node, std::uint32_t a, std::uint32_t b, bool deep);

// Sorts `edges` of `node` into descending priority by `rules` (a stable
// insertion sort, hierarchical comparisons).
CipExpected<SortOutcome> sort_edges(Digraph& graph, IterationBudget& budget, RuleList rules,
                                    std::uint32_t node, std::vector<std::uint32_t>& edges);

// Splits an already sorted edge list into groups of ties.
CipExpected<std::vector<std::vector<std::uint32_t>>> sort_get_groups(
    Digraph& graph, IterationBudget& budget, RuleList rules, std::span<const std::uint32_t> edges);

}  // namespace tarvex::core::cip
