/*
 * Ranks the edges of a digraph node under an ordered list of rules. A sort asks
 * compare_under_rules about pairs of edges; that tries growing prefixes of the list, and for each
 * one compare_branches walks both branches in step, ordering children by the whole prefix but
 * judging pairs by its last rule through node_compare. Rules 4b and 5 sort again inside their
 * branches, so the code is recursive. A result of 1 or -1 is an ordinary decision, 2 or -2 a
 * pseudoasymmetric one. Kept results live in the digraph, and using one still charges the budget.
 */
#include "core/cip/sequence_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/interrupt.hpp"

namespace tarvex::core::cip {
namespace {

using errors::CipLabelerError;

template <class T>
std::unexpected<CipLabelerError> cip_failure(T kind) {
  return std::unexpected(CipLabelerError(std::move(kind)));
}

// Indexed by descriptor code, so the order of the names has to follow the numbering of the code
// constants. descriptor_name answers "NONE" for a code beyond the table.
constexpr std::array<std::string_view, 18> kDescriptorNames = {
    "NONE", "UNKNOWN", "ns", "R", "S", "r", "s", "e", "z", "E", "Z", "M", "P", "m", "p",
    "SP_4", "TBPY_5", "OC_6"};

// Only capital Z and E count, in that order; the lower-case e and z score 0 like everything else.
int rule3_score(std::uint8_t code) { return code == kZ ? 2 : (code == kE ? 1 : 0); }

// The tiers do not follow upper and lower case: e and z stand with R, S, M and P, while E and Z
// stand with r, s, m and p. A code outside the three groups is an error rather than a low score,
// so a new descriptor has to be given a tier here.
CipExpected<int> rule4a_score(std::uint8_t code) {
  switch (code) {
    case kR: case kS: case kLowerE: case kLowerZ: case kM: case kP:
      return 2;
    case kLowerR: case kLowerS: case kE: case kZ: case kLowerM: case kLowerP:
      return 1;
    case kNone: case kUnknown: case kNs:
      return 0;
    default:
      return cip_failure(CipLabelerError::InvalidStereoDescriptor{});
  }
}

int pseudo_score(std::uint8_t code) {
  if (code == kLowerR || code == kLowerM) return 2;
  if (code == kLowerS || code == kLowerP) return 1;
  return 0;
}

// The reference class of a descriptor: R or S, 0 for none.
std::uint8_t reduce(std::uint8_t code) {
  // z and M go with R, e and P go with S. The codes r, s, E, Z, m and p have no class, so they add
  // nothing to the descriptor lists of rules 4b and 5.
  switch (code) {
    case kR: case kLowerZ: case kM:
      return kR;
    case kS: case kLowerE: case kP:
      return kS;
    default:
      return kNone;
  }
}

// Compares instead of subtracting, so large products such as those of rule 1a cannot overflow in
// the difference.
int sign(std::int64_t a, std::int64_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// ---- the shared machinery ---------------------------------------------------

CipExpected<int> node_compare(Digraph& graph, IterationBudget& budget, RuleList prefix,
                              std::uint32_t a, std::uint32_t b);
CipExpected<int> compare_branches(Digraph& graph, IterationBudget& budget, RuleList prefix,
                                  std::uint32_t a, std::uint32_t b);

// A stable insertion sort into descending order by `compare`, the up-edge
// always first.
template <class Compare>
CipExpected<SortOutcome> insertion_sort(const Digraph& graph, std::uint32_t node,
                                        std::vector<std::uint32_t>& edges, Compare&& compare) {
  // An edge climbs until the one before it ranks at least as high. For C1, O, C2 under atomic
  // number, O passes C1, then C2 meets C1, ties and stops: the order is O, C1, C2 and `unique`
  // turns false. Equal edges keep their input order, which is why callers care about the order
  // they pass in.
  SortOutcome outcome;
  int pseudo = 0;
  for (std::size_t i = 1; i < edges.size(); ++i) {
    for (std::size_t j = i; j > 0; --j) {
      const std::uint32_t previous = edges[j - 1];
      const std::uint32_t current = edges[j];
      int r;
      const bool previous_up = is_up_edge(graph, node, previous);
      const bool current_up = is_up_edge(graph, node, current);
      if (previous_up && !current_up) {
        r = 1;
      } else if (current_up && !previous_up) {
        r = -1;
      } else {
        auto result = compare(previous, current);
        if (!result) return std::unexpected(result.error());
        r = *result;
        // Counts the comparisons decided by 2 or -2, as rules 5 and 6 can return. The sort is
        // reported as pseudoasymmetric only when there was exactly one; two or more do not count
        // as such. Up-edge decisions never add to it.
        if (r != 0 && r != 1 && r != -1) ++pseudo;
      }
      if (r == 0) outcome.unique = false;
      if (r >= 0) break;
      std::swap(edges[j - 1], edges[j]);
    }
  }
  outcome.pseudo_asymmetric = pseudo == 1;
  return outcome;
}

CipExpected<SortOutcome> sort_by(Digraph& graph, IterationBudget& budget, RuleList rules,
                                 std::uint32_t node, std::vector<std::uint32_t>& edges, bool deep) {
  return insertion_sort(graph, node, edges, [&](std::uint32_t x, std::uint32_t y) {
    return compare_under_rules(graph, budget, rules, node, x, y, deep);
  });
}

// The limits are tested before they are lowered, so a remaining count of 1 still pays for one
// comparison and the next call fails. Both limits are charged for the same comparison, and a
// requested interrupt is noticed here, which keeps long runs stoppable.
CipResult spend(IterationBudget& budget) {
  if ((budget.pass_limit_enabled && budget.pass_limit_remaining <= 0) ||
      (budget.run_limit_enabled && budget.run_limit_remaining <= 0)) {
    return cip_failure(CipLabelerError::MaxIterationsExceeded{});
  }
  if (budget.pass_limit_enabled) --budget.pass_limit_remaining;
  if (budget.run_limit_enabled) --budget.run_limit_remaining;
  ++budget.comparisons;
  if (interrupt_requested()) return cip_failure(CipLabelerError::ControlCCaught{});
  return {};
}

// Charges the comparisons of a kept sort as if it ran again: a limit that
// would have run out on the way fails the same way.
CipResult charge(IterationBudget& budget, std::uint64_t comparisons) {
  if (interrupt_requested()) return cip_failure(CipLabelerError::ControlCCaught{});
  // With 5 left, a charge of 5 succeeds and leaves 0, just as five calls of spend would; a charge
  // of 7 sets the counter to 0 and fails. The narrowing cast further down cannot lose anything,
  // because `comparisons` is by then no larger than `remaining`.
  auto exhausted = [&](bool enabled, std::int32_t& remaining) {
    if (!enabled) return false;
    if (static_cast<std::uint64_t>(std::max(remaining, 0)) < comparisons) {
      remaining = 0;
      return true;
    }
    remaining -= static_cast<std::int32_t>(comparisons);
    return false;
  };
  // Both limits are worked out before either is tested, so that one running out does not leave the
  // other uncharged.
  const bool pass = exhausted(budget.pass_limit_enabled, budget.pass_limit_remaining);
  const bool run = exhausted(budget.run_limit_enabled, budget.run_limit_remaining);
  if (pass || run) return cip_failure(CipLabelerError::MaxIterationsExceeded{});
  budget.comparisons += comparisons;
  return {};
}

constexpr int kNotKept = -1;
// Slots are laid out in tens: 1 to 9 for prefixes of the run's list, 11 to 19 for explorations
// with an R reference and 21 to 29 for S. A six-rule list therefore lands in 6, 16 or 26.
// still_holds decodes the slot with the same base, and the key in kept_comparison has six bits for
// it, so a longer rule list touches all three places.
constexpr std::size_t kRunRules = 9;

// Where the outcomes of comparisons under `prefix` are kept: by rule count
// for a prefix of the run's rule list, and by rule count and reference for
// the lists the explorations of rules 4b and 5 make (the run's rules before
// one of them, then a copy of it reading against an R or S reference), which
// are asked the same questions again and again. kNotKept for any other list.
int memo_slot(const Digraph& graph, RuleList prefix) {
  if (graph.memo_rules == nullptr || prefix.empty() || prefix.size() > kRunRules) return kNotKept;
  const auto* run = static_cast<const SequenceRule* const*>(graph.memo_rules);
  // Prefixes cut from the run's own list share its address, which settles the common case without
  // looking at the rules.
  if (prefix.data() == run) return static_cast<int>(prefix.size());
  const std::size_t last = prefix.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    if (prefix[i] != run[i]) return kNotKept;
  }
  const SequenceRule* rule = prefix[last];
  // A list that was copied but holds the very same rule objects counts as the run's prefix.
  // Otherwise only the last rule may differ, and it is matched by kind and reference, not by
  // address. That lets the short-lived rule objects of separate explorations share one slot.
  if (rule == run[last]) return static_cast<int>(prefix.size());
  if (rule->kind != run[last]->kind || run[last]->reference != kNone) return kNotKept;
  if (rule->reference == kR) return static_cast<int>(prefix.size() + kRunRules + 1);
  if (rule->reference == kS) return static_cast<int>(prefix.size() + 2 * (kRunRules + 1));
  return kNotKept;
}

// Whether answers kept in `slot` still hold for a node now in state `now`:
// the node's branches must be the same, and the auxiliary descriptors and
// the reference atom where the slot's rules read them (rules 3 to 5 and the
// explorations of 4b and 5 read descriptors, rule 6 the reference atom).
bool still_holds(int slot, const MemoState& kept, const MemoState& now) {
  if (kept.node != now.node) return false;
  // Slot 3 survives a change of auxiliary descriptors, slot 4 does not, and slot 13 does not
  // either, because it is an exploration. Only slot 9 depends on the reference atom. This rests on
  // the run's first three rules reading no descriptors and on the reference atom being read by the
  // ninth alone; reordering the rules would make stale answers look valid.
  const auto rule_count = static_cast<std::size_t>(slot) % (kRunRules + 1);
  const bool exploration = static_cast<std::size_t>(slot) > kRunRules;
  if ((exploration || rule_count > 3) && kept.aux != now.aux) return false;
  if (!exploration && rule_count == kRunRules && kept.reference != now.reference) return false;
  return true;
}

// Stricter than still_holds: used around a computation, it tells whether anything in the node's
// state moved while the answer was being worked out.
bool same_state(const MemoState& x, const MemoState& y) {
  return x.node == y.node && x.aux == y.aux && x.reference == y.reference;
}

// The order a node's edges come in to a kept sort: the stable sort's answer
// for ties depends on it.
enum class SortInput : std::uint8_t { Shallow, Original };

// The hierarchical sort of all of `node`'s edges (given in `input` order),
// kept for the digraph's current state when the rules have a memo slot.
CipResult deep_sort_all(Digraph& graph, IterationBudget& budget, RuleList prefix,
                        std::uint32_t node, std::vector<std::uint32_t>& edges, SortInput input) {
  const int slot = memo_slot(graph, prefix);
  const bool kept = slot != kNotKept;
  // Each slot owns two rows, one per input order: slot 16 uses row 32 for Shallow and 33 for
  // Original. For kNotKept the number is meaningless and is not used.
  const std::size_t row_index = static_cast<std::size_t>(slot) * 2 + static_cast<std::size_t>(input);
  if (kept) {
    if (graph.sort_memo.size() <= row_index) graph.sort_memo.resize(row_index + 1);
    auto& row = graph.sort_memo[row_index];
    // Expansion adds nodes as the comparison goes on, so a row made earlier can be too short for
    // this one.
    if (row.size() <= node) row.resize(graph.nodes.size());
    const SortMemo& memo = row[node];
    if (memo.filled && still_holds(slot, memo.state, graph.memo_state(node))) {
      if (auto charged = charge(budget, memo.comparisons); !charged) return charged;
      const auto from = graph.sort_pool.begin() + memo.offset;
      edges.assign(from, from + memo.size);
      return {};
    }
  }
  const std::uint64_t before = budget.comparisons;
  const MemoState state = graph.memo_state(node);
  if (auto sorted = sort_by(graph, budget, prefix, node, edges, true); !sorted) {
    return std::unexpected(sorted.error());
  }
  // An answer is kept only if the state is the same before and after the sort. If it changed on
  // the way, for instance through expansion, parts of the answer may belong to different states,
  // so it is returned but not stored.
  if (kept && same_state(state, graph.memo_state(node))) {
    // The row is looked up again because the nested sorts may have resized the memo, which would
    // leave an earlier reference dangling.
    auto& row = graph.sort_memo[row_index];
    if (row.size() <= node) row.resize(graph.nodes.size());
    SortMemo& memo = row[node];
    // A node has the same number of edges whenever it is sorted: a stale
    // entry's room in the pool is reused.
    if (!memo.filled || memo.size != edges.size()) {
      memo.offset = static_cast<std::uint32_t>(graph.sort_pool.size());
      graph.sort_pool.resize(graph.sort_pool.size() + edges.size());
    }
    std::copy(edges.begin(), edges.end(), graph.sort_pool.begin() + memo.offset);
    memo.filled = true;
    memo.state = state;
    // The difference covers nested comparisons as well, including those charged for kept answers,
    // so replaying this entry costs what the full sort did.
    memo.comparisons = budget.comparisons - before;
    memo.size = static_cast<std::uint32_t>(edges.size());
  }
  return {};
}

// Compares two branches under the last rule of `prefix`, on the understanding that the earlier
// rules have already tied over the whole of both. Each call costs one comparison. The two end
// nodes are judged first; only a tie there starts the walk, which goes outwards level by level and
// stops at the first difference.
CipExpected<int> compare_branches(Digraph& graph, IterationBudget& budget, RuleList prefix,
                                  std::uint32_t a, std::uint32_t b) {
  if (auto spent = spend(budget); !spent) return std::unexpected(spent.error());
  auto first = node_compare(graph, budget, prefix, a, b);
  if (!first || *first != 0) return first;
  // Working lists by nesting depth, so that nested comparisons reuse them.
  struct DepthGuard {
    std::size_t& depth;
    explicit DepthGuard(std::size_t& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } guard(graph.depth);
  // Each nesting level owns one set of lists, and DepthGuard gives the level back on every return,
  // errors included. The references taken below stay in use while nested comparisons grow
  // `graph.scratch`, so they rely on elements that do not move when it grows.
  if (graph.scratch.size() < graph.depth) graph.scratch.resize(graph.depth);
  BranchScratch& scratch = graph.scratch[graph.depth - 1];
  std::vector<std::uint32_t>& queue_a = scratch.queue_a;
  std::vector<std::uint32_t>& queue_b = scratch.queue_b;
  std::vector<std::uint32_t>& list_a = scratch.list_a;
  std::vector<std::uint32_t>& list_b = scratch.list_b;
  queue_a.assign(1, a);
  queue_b.assign(1, b);
  // Edges are queued in pairs, so both queues have the same length and one bound is enough.
  // Indexing is needed because the queues grow inside the loop.
  for (std::size_t position = 0; position < queue_a.size(); ++position) {
    const std::uint32_t node_a = graph.edges[queue_a[position]].to;
    const std::uint32_t node_b = graph.edges[queue_b[position]].to;
    if (auto expanded = digraph_expand(graph, node_a); !expanded) return std::unexpected(expanded.error());
    list_a = graph.nodes[node_a].edges;
    if (auto expanded = digraph_expand(graph, node_b); !expanded) return std::unexpected(expanded.error());
    list_b = graph.nodes[node_b].edges;
    // The first round orders the children by their own nodes alone, which is cheap and often
    // decides. Only if that ties are the lists sorted again by whole branches, compared in that
    // order and queued for the next level. Queuing in the first round would pair up children whose
    // order is not final.
    for (bool deep : {false, true}) {
      if (deep) {
        if (auto sorted = deep_sort_all(graph, budget, prefix, node_a, list_a, SortInput::Shallow);
            !sorted) {
          return std::unexpected(sorted.error());
        }
        if (auto sorted = deep_sort_all(graph, budget, prefix, node_b, list_b, SortInput::Shallow);
            !sorted) {
          return std::unexpected(sorted.error());
        }
      } else {
        if (auto sorted = sort_by(graph, budget, prefix, node_a, list_a, false); !sorted) {
          return std::unexpected(sorted.error());
        }
        if (auto sorted = sort_by(graph, budget, prefix, node_b, list_b, false); !sorted) {
          return std::unexpected(sorted.error());
        }
      }
      const std::size_t shared = std::min(list_a.size(), list_b.size());
      for (std::size_t k = 0; k < shared; ++k) {
        // The sort puts the up-edge first, so in matching lists it stands at the same position in
        // both. It leads back towards the root and is skipped, which keeps the walk from turning
        // round.
        if (is_up_edge(graph, node_a, list_a[k])) {
          if (!is_up_edge(graph, node_b, list_b[k])) {
            return cip_failure(CipLabelerError::UnexpectedUpEdgeOrdering{});
          }
          continue;
        }
        auto r = node_compare(graph, budget, prefix, list_a[k], list_b[k]);
        if (!r || *r != 0) return r;
        if (deep) {
          queue_a.push_back(list_a[k]);
          queue_b.push_back(list_b[k]);
        }
      }
      // The larger set of edges wins, but only after all shared positions have tied: with 4 edges
      // against 3 and three ties the result is 1. The second round needs no such test, since it is
      // reached only with equal sizes.
      if (!deep && list_a.size() != list_b.size()) return list_a.size() > list_b.size() ? 1 : -1;
    }
  }
  return 0;
}

// ---- rules 1a to 4a, 4c and 6: one look at the two nodes -------------------

CipExpected<int> rule1a(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  // Atomic numbers are fractions and are compared by cross-multiplying, without rounding: 13/2
  // against 6/1 becomes 13 against 12, so the first wins. The sign is right only for positive
  // denominators, and the products are formed in 64 bits.
  const Fraction& x = graph.nodes[graph.edges[a].to].atomic_number;
  const Fraction& y = graph.nodes[graph.edges[b].to].atomic_number;
  return sign(std::int64_t{x.numerator} * y.denominator, std::int64_t{y.numerator} * x.denominator);
}

CipExpected<int> rule1b(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  const Node& x = graph.nodes[graph.edges[a].to];
  const Node& y = graph.nodes[graph.edges[b].to];
  const bool x_ring = (x.flags & kNodeRingDuplicate) != 0;
  const bool y_ring = (y.flags & kNodeRingDuplicate) != 0;
  // A ring duplicate beats any other node. Between two of them the one nearer the root wins, hence
  // the swapped arguments: distances 1 and 3 give sign(3, 1), which is 1.
  if (x_ring != y_ring) return x_ring ? 1 : -1;
  if (!x_ring) return 0;
  return sign(y.distance, x.distance);
}

CipExpected<int> rule2(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  const Node& x = graph.nodes[graph.edges[a].to];
  const Node& y = graph.nodes[graph.edges[b].to];
  const auto& atoms = graph.context->topology().atoms;
  // An atom with atomic number 0 ranks below everything else under this rule, whatever its mass.
  // The index check here also covers the isotope lookup below, which reads the same atoms without
  // testing again.
  auto is_zero = [&](const Node& n) -> CipExpected<bool> {
    if (!n.has_atom()) return false;
    if (n.atom >= atoms.size()) {
      return cip_failure(CipLabelerError::AtomIndexOutOfRange{n.atom, atoms.size()});
    }
    return atoms[n.atom].atomic_number == 0;
  };
  auto x_zero = is_zero(x);
  if (!x_zero) return std::unexpected(x_zero.error());
  auto y_zero = is_zero(y);
  if (!y_zero) return std::unexpected(y_zero.error());
  if (*x_zero && *y_zero) return 0;
  if (*x_zero) return -1;
  if (*y_zero) return 1;
  auto isotope = [&](const Node& n) -> std::uint16_t {
    if (!n.has_atom() || n.is_duplicate()) return 0;
    return atoms[n.atom].body.isotope.value_or(0);
  };
  // Masses count only if at least one side carries an isotope label. Without this test, two
  // unlabelled nodes with different masses would be decided here instead of tying. With one label
  // present the heavier node wins, even when that is the unlabelled one.
  if (isotope(x) == 0 && isotope(y) == 0) return 0;
  return x.mass > y.mass ? 1 : (x.mass < y.mass ? -1 : 0);
}

// Reads the descriptor of the end nodes only, whereas rules 4a and 4c look at the descriptor on
// the edge first.
CipExpected<int> rule3(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  return sign(rule3_score(graph.nodes[graph.edges[a].to].aux),
              rule3_score(graph.nodes[graph.edges[b].to].aux));
}

CipExpected<int> rule4a(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  // An edge without a bond scores 0 and its descriptor is not read. The edge scores are settled
  // first, and the nodes are scored only if those tie.
  auto edge_score = [&](std::uint32_t e) -> CipExpected<int> {
    if (graph.edges[e].bond == kNoIndex) return 0;
    return rule4a_score(graph.edges[e].aux);
  };
  auto sa = edge_score(a);
  if (!sa) return sa;
  auto sb = edge_score(b);
  if (!sb) return sb;
  if (*sa != *sb) return *sa < *sb ? -1 : 1;
  auto na = rule4a_score(graph.nodes[graph.edges[a].to].aux);
  if (!na) return na;
  auto nb = rule4a_score(graph.nodes[graph.edges[b].to].aux);
  if (!nb) return nb;
  return sign(*na, *nb);
}

CipExpected<int> rule4c(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  auto edge_score = [&](std::uint32_t e) {
    return graph.edges[e].bond == kNoIndex ? 0 : pseudo_score(graph.edges[e].aux);
  };
  if (int r = sign(edge_score(a), edge_score(b)); r != 0) return r;
  return sign(pseudo_score(graph.nodes[graph.edges[a].to].aux),
              pseudo_score(graph.nodes[graph.edges[b].to].aux));
}

CipExpected<int> rule6(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  if (!graph.reference_atom) return 0;
  auto stands = [&](std::uint32_t e) {
    const Node& n = graph.nodes[graph.edges[e].to];
    return n.has_atom() && n.atom == *graph.reference_atom;
  };
  const bool x = stands(a);
  const bool y = stands(b);
  // Returns 2 rather than 1 so that insertion_sort counts a ranking by the reference atom as
  // pseudoasymmetric.
  if (x && !y) return 2;
  if (y && !x) return -2;
  return 0;
}

// ---- the explorations of rules 4b and 5 -------------------------------------

// The rules before `self` in `prefix` (by identity) followed by `fresh`.
CipExpected<std::vector<const SequenceRule*>> exploration_list(RuleList prefix,
                                                               const SequenceRule* self,
                                                               const SequenceRule* fresh) {
  // `self` is found by address, so another rule object of the same kind does not match. For a
  // prefix p, q, self the result is p, q, fresh. Only the pointer to `fresh` is stored, so that
  // object has to outlive the returned list; the callers keep both as locals of the same function.
  auto at = std::find(prefix.begin(), prefix.end(), self);
  if (at == prefix.end()) {
    if (self->kind == RuleKind::Rule4b) return cip_failure(CipLabelerError::Rule4bInstanceNotInRuleSet{});
    return cip_failure(CipLabelerError::Rule5NewInstanceNotInRuleSet{});
  }
  std::vector<const SequenceRule*> list(prefix.begin(), at);
  list.push_back(fresh);
  return list;
}

// Rule 4b and rule 5 follow only child edges to ordinary nodes that are not
// finished leaves.
bool followed_child(const Digraph& graph, std::uint32_t node, std::uint32_t edge) {
  // The first test drops the up-edge. A node whose only edge is the one to its parent is a leaf,
  // but that shows only after expansion, so a node not yet expanded is followed.
  const Edge& e = graph.edges[edge];
  if (e.from != node) return false;
  const Node& to = graph.nodes[e.to];
  return to.has_path() && (!to.expanded() || to.edges.size() != 1);
}

// Works on a copy, so the node's own edge order stays as it was and the input order is the same on
// each call, as the Original memo row requires.
CipResult sorted_children(Digraph& graph, IterationBudget& budget, RuleList rules,
                          std::uint32_t node, std::vector<std::uint32_t>& out) {
  if (auto expanded = digraph_expand(graph, node); !expanded) return expanded;
  out = graph.nodes[node].edges;
  return deep_sort_all(graph, budget, rules, node, out, SortInput::Original);
}

// Breadth-first, in priority order, the reduced descriptors of the stereo
// nodes of a branch, read against the reference heading `list`.
CipResult fill_descriptor_list(Digraph& graph, IterationBudget& budget, RuleList prefix,
                               const SequenceRule* self, std::uint32_t start,
                               std::vector<std::uint8_t>& list) {
  if (list.empty()) return cip_failure(CipLabelerError::EmptyPairListReference{});
  // `list` must arrive holding its reference as the only element; that element selects the rule
  // and stays at position 0. Children are then sorted so that, when the earlier rules tie, the one
  // like the reference comes first.
  SequenceRule fresh{self->kind, reduce(list.front())};
  auto rules = exploration_list(prefix, self, &fresh);
  if (!rules) return std::unexpected(rules.error());
  std::vector<std::uint32_t> queue{start};
  std::vector<std::uint32_t> edges;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const std::uint32_t node = queue[i];
    // Nodes without a class are left out, not padded, so positions count stereo nodes and not tree
    // nodes. Starting from R and meeting S, r and z, the list becomes R, S, R.
    if (reduce(graph.nodes[node].aux) != kNone) list.push_back(reduce(graph.nodes[node].aux));
    if (auto sorted = sorted_children(graph, budget, *rules, node, edges); !sorted) return sorted;
    for (std::uint32_t edge : edges) {
      if (followed_child(graph, node, edge)) queue.push_back(graph.edges[edge].to);
    }
  }
  return {};
}

// The first position from 1 where exactly one list is like its reference:
// +1 when it is `x`, -1 when `y`, 0 without one.
int like_verdict(const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
  // Each entry is measured against the head of its own list, so what matters is like or unlike,
  // not R or S. For R, S, R against R, S, S position 1 is unlike in both and position 2 is like
  // only in the first, giving 1. The walk ends with the shorter list, so callers check the lengths
  // first.
  for (std::size_t i = 1; i < x.size() && i < y.size(); ++i) {
    const bool x_like = x[i] == x[0];
    const bool y_like = y[i] == y[0];
    if (x_like != y_like) return x_like ? 1 : -1;
  }
  return 0;
}

// Finds the descriptor that rule 4b reads a branch against. A level holds groups of equally ranked
// nodes in priority order, and the first group containing an R or S class decides: two R and one S
// give R, one of each gives both as candidates. An empty result means that the branch has no such
// descriptor at all.
CipExpected<std::vector<std::uint8_t>> find_reference_descriptors(Digraph& graph,
                                                                  IterationBudget& budget,
                                                                  RuleList prefix,
                                                                  const SequenceRule* self,
                                                                  std::uint32_t start) {
  auto at = std::find(prefix.begin(), prefix.end(), self);
  if (at == prefix.end()) return cip_failure(CipLabelerError::Rule4bInstanceNotInRuleSet{});
  // Includes `self`, unlike the exploration lists. Without a reference of its own it ties below
  // the root, so the groups rest on the rules before it.
  RuleList rules(prefix.begin(), at + 1);
  std::vector<std::vector<std::uint32_t>> level{{start}};
  std::vector<std::uint32_t> edges;
  while (true) {
    for (const auto& group : level) {
      int r_like = 0;
      int s_like = 0;
      for (std::uint32_t node : group) {
        const std::uint8_t reduced = reduce(graph.nodes[node].aux);
        if (reduced == kR) ++r_like;
        if (reduced == kS) ++s_like;
      }
      if (r_like != 0 || s_like != 0) {
        if (r_like > s_like) return std::vector<std::uint8_t>{kR};
        if (r_like < s_like) return std::vector<std::uint8_t>{kS};
        return std::vector<std::uint8_t>{kR, kS};
      }
    }
    std::vector<std::vector<std::uint32_t>> next;
    for (const auto& group : level) {
      std::vector<std::vector<std::vector<std::uint32_t>>> per_node;
      for (std::uint32_t node : group) {
        if (auto expanded = digraph_expand(graph, node); !expanded) return std::unexpected(expanded.error());
        if (!graph.nodes[node].expanded()) {
          return cip_failure(CipLabelerError::InvalidInternalState{
              "use CipDigraph::node_edges for Node::getEdges lazy expansion"});
        }
        // The list is filtered before sorting, so it is not the node's full set of edges and the
        // kept sorts of deep_sort_all do not apply; sort_by is called directly.
        edges.clear();
        for (std::uint32_t edge : graph.nodes[node].edges) {
          if (followed_child(graph, node, edge)) edges.push_back(edge);
        }
        if (auto sorted = sort_by(graph, budget, rules, node, edges, true); !sorted) {
          return std::unexpected(sorted.error());
        }
        auto groups = sort_get_groups(graph, budget, rules, edges);
        if (!groups) return std::unexpected(groups.error());
        per_node.push_back(std::move(*groups));
      }
      if (per_node.empty()) continue;
      // The nodes of a group tied under these rules, so their children are expected to fall into
      // the same number of ranks. The merge below indexes every node's groups by the first node's
      // count and depends on this check.
      for (const auto& groups : per_node) {
        if (groups.size() != per_node.front().size()) {
          return cip_failure(CipLabelerError::SomethingUnexpected{});
        }
      }
      // Children of equal rank are pooled across the whole group. Two nodes with ranks {x}, {y, z}
      // each give one group of two and one of four, so the next level counts descriptors over all
      // equivalent places together.
      for (std::size_t k = 0; k < per_node.front().size(); ++k) {
        std::vector<std::uint32_t> merged;
        for (const auto& groups : per_node) {
          for (std::uint32_t edge : groups[k]) merged.push_back(graph.edges[edge].to);
        }
        if (!merged.empty()) next.push_back(std::move(merged));
      }
    }
    if (next.empty()) return std::vector<std::uint8_t>{};
    level = std::move(next);
  }
}

// Used when one reference is enough. Both branches are walked in step, each sorted by its own
// reference, and the first place where only one node is like its reference decides. A node without
// a class is unlike, so it loses to a like one. In contrast to fill_descriptor_list the walk stops
// at the decision and expands no further than needed.
CipExpected<int> compare_by_references(Digraph& graph, IterationBudget& budget, RuleList prefix,
                                       const SequenceRule* self, std::uint32_t node_a,
                                       std::uint8_t ref_a, std::uint32_t node_b,
                                       std::uint8_t ref_b) {
  SequenceRule fresh_a{RuleKind::Rule4b, ref_a};
  SequenceRule fresh_b{RuleKind::Rule4b, ref_b};
  auto rules_a = exploration_list(prefix, self, &fresh_a);
  if (!rules_a) return std::unexpected(rules_a.error());
  auto rules_b = exploration_list(prefix, self, &fresh_b);
  if (!rules_b) return std::unexpected(rules_b.error());
  std::vector<std::uint32_t> queue_a{node_a};
  std::vector<std::uint32_t> queue_b{node_b};
  std::vector<std::uint32_t> edges;
  for (std::size_t k = 0; k < queue_a.size() && k < queue_b.size(); ++k) {
    const bool a_like = reduce(graph.nodes[queue_a[k]].aux) == ref_a;
    const bool b_like = reduce(graph.nodes[queue_b[k]].aux) == ref_b;
    if (a_like && !b_like) return 1;
    if (b_like && !a_like) return -1;
    const std::uint32_t at_a = queue_a[k];
    if (auto sorted = sorted_children(graph, budget, *rules_a, at_a, edges); !sorted) {
      return std::unexpected(sorted.error());
    }
    for (std::uint32_t edge : edges) {
      if (followed_child(graph, at_a, edge)) queue_a.push_back(graph.edges[edge].to);
    }
    const std::uint32_t at_b = queue_b[k];
    if (auto sorted = sorted_children(graph, budget, *rules_b, at_b, edges); !sorted) {
      return std::unexpected(sorted.error());
    }
    for (std::uint32_t edge : edges) {
      if (followed_child(graph, at_b, edge)) queue_b.push_back(graph.edges[edge].to);
    }
  }
  return 0;
}

CipResult sort_pair_lists(std::vector<std::vector<std::uint8_t>>& lists) {
  // Equal lengths are required because like_verdict ignores whatever lies beyond the shorter list,
  // and the sort needs a consistent order. The list with the earliest like entry ends up first.
  for (const auto& list : lists) {
    if (list.size() != lists.front().size()) {
      return cip_failure(CipLabelerError::DescriptorListLengthMismatch{});
    }
  }
  std::stable_sort(lists.begin(), lists.end(),
                   [](const auto& x, const auto& y) { return like_verdict(x, y) > 0; });
  return {};
}

// This is what ends the recursion of rules 4b and 5. A full exploration starts only for two edges
// that leave the root; the sorts inside it compare edges farther out, which get the plain answer
// of reference_like.
bool below_root(const Digraph& graph, std::uint32_t a, std::uint32_t b) {
  return graph.edges[a].from != graph.root || graph.edges[b].from != graph.root;
}

CipExpected<int> reference_like(const Digraph& graph, std::uint8_t reference, std::uint32_t a,
                                std::uint32_t b) {
  if (reference == kNone) return 0;
  const std::uint8_t x = graph.nodes[graph.edges[a].to].aux;
  const std::uint8_t y = graph.nodes[graph.edges[b].to].aux;
  // A missing or kNs descriptor on either side makes a tie. Other codes without a class, such as
  // r, do take part and count as unlike.
  if (x == kNone || x == kNs || y == kNone || y == kNs) return 0;
  const std::uint8_t ref = reduce(reference);
  const bool x_like = reduce(x) == ref;
  const bool y_like = reduce(y) == ref;
  if (x_like && !y_like) return 1;
  if (y_like && !x_like) return -1;
  return 0;
}

CipExpected<int> rule4b(Digraph& graph, IterationBudget& budget, RuleList prefix,
                        const SequenceRule* self, std::uint32_t a, std::uint32_t b) {
  if (below_root(graph, a, b)) return reference_like(graph, self->reference, a, b);
  const std::uint32_t node_a = graph.edges[a].to;
  const std::uint32_t node_b = graph.edges[b].to;
  auto candidates_a = find_reference_descriptors(graph, budget, prefix, self, node_a);
  if (!candidates_a) return std::unexpected(candidates_a.error());
  auto candidates_b = find_reference_descriptors(graph, budget, prefix, self, node_b);
  if (!candidates_b) return std::unexpected(candidates_b.error());
  // The branches are expected to have the same shape once the earlier rules have tied, so a
  // descriptor in just one of them is reported as an error and not ranked.
  if (candidates_a->empty() != candidates_b->empty()) {
    return cip_failure(CipLabelerError::SubstituentsShouldBeTopologicallyEquivalent{});
  }
  if (candidates_a->empty()) return 0;
  if (candidates_a->size() == 1) {
    return compare_by_references(graph, budget, prefix, self, node_a, candidates_a->front(), node_b,
                                 candidates_b->front());
  }
  // With as many R as S in the deciding group neither reference is preferred. Each branch is read
  // once against each of them, its lists are ordered best first, and the best lists of the two
  // branches meet before the second ones.
  std::vector<std::vector<std::uint8_t>> lists_a;
  std::vector<std::vector<std::uint8_t>> lists_b;
  for (std::uint8_t c : *candidates_a) lists_a.push_back({c});
  for (std::uint8_t c : *candidates_b) lists_b.push_back({c});
  for (auto& list : lists_a) {
    if (auto filled = fill_descriptor_list(graph, budget, prefix, self, node_a, list); !filled) {
      return std::unexpected(filled.error());
    }
  }
  for (auto& list : lists_b) {
    if (auto filled = fill_descriptor_list(graph, budget, prefix, self, node_b, list); !filled) {
      return std::unexpected(filled.error());
    }
  }
  if (auto sorted = sort_pair_lists(lists_a); !sorted) return std::unexpected(sorted.error());
  if (auto sorted = sort_pair_lists(lists_b); !sorted) return std::unexpected(sorted.error());
  for (std::size_t k = 0; k < lists_a.size() && k < lists_b.size(); ++k) {
    if (lists_a[k].size() != lists_b[k].size()) {
      return cip_failure(CipLabelerError::DescriptorListLengthMismatch{});
    }
    if (int r = like_verdict(lists_a[k], lists_b[k]); r != 0) return r;
  }
  return 0;
}

CipExpected<int> rule5(Digraph& graph, IterationBudget& budget, RuleList prefix,
                       const SequenceRule* self, std::uint32_t a, std::uint32_t b) {
  if (below_root(graph, a, b)) return reference_like(graph, self->reference, a, b);
  std::vector<std::uint8_t> a_r{kR};
  std::vector<std::uint8_t> a_s{kS};
  std::vector<std::uint8_t> b_r{kR};
  std::vector<std::uint8_t> b_s{kS};
  const std::uint32_t node_a = graph.edges[a].to;
  const std::uint32_t node_b = graph.edges[b].to;
  for (auto [node, list] : {std::pair{node_a, &a_r}, std::pair{node_a, &a_s}, std::pair{node_b, &b_r},
                            std::pair{node_b, &b_s}}) {
    if (auto filled = fill_descriptor_list(graph, budget, prefix, self, node, *list); !filled) {
      return std::unexpected(filled.error());
    }
  }
  if (a_r.size() != b_r.size() || a_s.size() != b_s.size()) {
    return cip_failure(CipLabelerError::DescriptorListLengthMismatch{});
  }
  // For a branch with one R against a branch with one S, the lists read against R are R, R and R,
  // S, so by_r is 1; read against S they are S, R and S, S, so by_s is -1. The preference turns
  // with the reference, and the result is 2, which marks it as pseudoasymmetric. Agreement under
  // both references gives a plain 1 or -1.
  const int by_r = like_verdict(a_r, b_r);
  if (by_r == 0) return 0;
  const int by_s = like_verdict(a_s, b_s);
  return by_s == by_r ? by_r : 2 * by_r;
}

// Applies only the last rule of a prefix that must not be empty. The rest of the prefix is handed
// on to rules 4b and 5, which need it for the sorts inside their explorations.
CipExpected<int> node_compare(Digraph& graph, IterationBudget& budget, RuleList prefix,
                              std::uint32_t a, std::uint32_t b) {
  const SequenceRule* rule = prefix.back();
  switch (rule->kind) {
    case RuleKind::Rule1a:
      return rule1a(graph, a, b);
    case RuleKind::Rule1b:
      return rule1b(graph, a, b);
    case RuleKind::Rule2:
      return rule2(graph, a, b);
    case RuleKind::Rule3:
      return rule3(graph, a, b);
    case RuleKind::Rule4a:
      return rule4a(graph, a, b);
    case RuleKind::Rule4b:
      return rule4b(graph, budget, prefix, rule, a, b);
    case RuleKind::Rule4c:
      return rule4c(graph, a, b);
    case RuleKind::Rule5New:
      return rule5(graph, budget, prefix, rule, a, b);
    case RuleKind::Rule6:
      return rule6(graph, a, b);
  }
  return 0;
}

// A comparison of edges `a` and `b` under the rules of memo slot `slot`
// (kNotKept: not kept), kept for the digraph's current state like the
// sorts. `whole` tells the hierarchical comparison under every rule of the
// list from the comparison of the branches under its last rule.
template <class Compute>
CipExpected<int> kept_comparison(Digraph& graph, IterationBudget& budget, int slot, bool whole,
                                 std::uint32_t node, std::uint32_t a, std::uint32_t b,
                                 Compute&& compute) {
  // The key packs `a` from bit 36 up, `b` in bits 8 to 35 and the tag in the low 8 bits, so
  // indices of 2^28 or more would run into each other and are not kept. Edges 5 and 3 in slot 6
  // for a whole comparison give (5 << 36) | (3 << 8) | 0x46. The pair is ordered: asking for 3 and
  // 5 is a separate entry.
  const bool kept = slot != kNotKept && a < (1u << 28) && b < (1u << 28);
  const std::uint64_t tag = static_cast<std::uint64_t>(slot & 0x3f) | (whole ? 0x40u : 0u);
  const std::uint64_t key = (std::uint64_t{a} << 36) | (std::uint64_t{b} << 8) | tag;
  if (kept) {
    const BranchMemo* found = graph.branch_memo.find(key);
    if (found != nullptr && still_holds(slot, found->state, graph.memo_state(node))) {
      if (auto charged = charge(budget, found->comparisons); !charged) {
        return std::unexpected(charged.error());
      }
      return found->result;
    }
  }
  const std::uint64_t before = budget.comparisons;
  const MemoState state = graph.memo_state(node);
  CipExpected<int> r = compute();
  // Failures are not kept, so a comparison cut short by a limit is worked out again when next
  // asked. As with the sorts, a state that changed on the way rules out storing.
  if (r && kept && same_state(state, graph.memo_state(node))) {
    graph.branch_memo.put(key, {state, *r, budget.comparisons - before});
  }
  return r;
}

CipExpected<int> kept_compare_branches(Digraph& graph, IterationBudget& budget, RuleList prefix,
                                       std::uint32_t node, std::uint32_t a, std::uint32_t b) {
  return kept_comparison(graph, budget, memo_slot(graph, prefix), false, node, a, b,
                         [&] { return compare_branches(graph, budget, prefix, a, b); });
}

// Rules 3 to 5 read only auxiliary descriptors, rule 6 only the reference
// atom and rule 2 only dummy atoms and isotopes: without them every
// comparison of theirs ties, however deep it looks, once the rules before
// them tied. Skipped only where no comparison limit is counting, so that
// budgets run out exactly as they would.
bool rule_cannot_decide(const Digraph& graph, const IterationBudget& budget,
                        const SequenceRule& rule) {
  // Skipping a rule saves its whole walk over the two branches, including the expansion that walk
  // would cause.
  if (budget.pass_limit_enabled || budget.run_limit_enabled) return false;
  switch (rule.kind) {
    case RuleKind::Rule2:
      return !graph.context->masses_can_decide();
    case RuleKind::Rule3:
    case RuleKind::Rule4a:
    case RuleKind::Rule4b:
    case RuleKind::Rule4c:
    case RuleKind::Rule5New:
      return !graph.any_aux && rule.reference == kNone;
    case RuleKind::Rule6:
      return !graph.reference_atom;
    default:
      return false;
  }
}

}  // namespace

std::string_view descriptor_name(std::uint8_t code) {
  return code < kDescriptorNames.size() ? kDescriptorNames[code] : std::string_view("NONE");
}

CipExpected<int> compare_under_rules(Digraph& graph, IterationBudget& budget, RuleList rules,
                                     std::uint32_t node, std::uint32_t a, std::uint32_t b,
                                     bool deep) {
  const bool a_up = is_up_edge(graph, node, a);
  const bool b_up = is_up_edge(graph, node, b);
  if (a_up && !b_up) return 1;
  if (b_up && !a_up) return -1;
  // The shallow form looks at the two end nodes only, rule by rule, and is neither kept nor
  // charged as a comparison of its own.
  if (!deep) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      auto r = node_compare(graph, budget, rules.first(i + 1), a, b);
      if (!r || *r != 0) return r;
    }
    return 0;
  }
  return kept_comparison(graph, budget, memo_slot(graph, rules), true, node, a, b,
                         [&]() -> CipExpected<int> {
    // A rule is exhausted over the full depth of both branches before the next one is tried, so a
    // difference far out under an early rule outranks a nearby one under a later rule. Checking
    // all rules level by level would give another order.
    for (std::size_t i = 0; i < rules.size(); ++i) {
      RuleList prefix = rules.first(i + 1);
      if (rule_cannot_decide(graph, budget, *prefix.back())) continue;
      auto r = kept_compare_branches(graph, budget, prefix, node, a, b);
      if (!r || *r != 0) return r;
    }
    return 0;
  });
}

// Always sorts by whole branches. In contrast to deep_sort_all it reports whether the ranking was
// unique and pseudoasymmetric, and it keeps only the single comparisons, not the sorted list.
CipExpected<SortOutcome> sort_edges(Digraph& graph, IterationBudget& budget, RuleList rules,
                                    std::uint32_t node, std::vector<std::uint32_t>& edges) {
  return sort_by(graph, budget, rules, node, edges, true);
}

// Splits an already sorted list into runs of equal rank by comparing neighbours only: a, b, c, d
// with b and c tied gives {a}, {b, c}, {d}. On an unsorted list equal edges could end up in
// separate groups. Empty input gives no groups.
CipExpected<std::vector<std::vector<std::uint32_t>>> sort_get_groups(
    Digraph& graph, IterationBudget& budget, RuleList rules, std::span<const std::uint32_t> edges) {
  std::vector<std::vector<std::uint32_t>> groups;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i == 0) {
      groups.emplace_back();
    } else {
      // The node is taken from the previous edge, so the list is expected to hold child edges of a
      // single node; an up-edge would name the parent here instead.
      const std::uint32_t from = graph.edges[edges[i - 1]].from;
      auto r = compare_under_rules(graph, budget, rules, from, edges[i - 1], edges[i], true);
      if (!r) return std::unexpected(r.error());
      if (*r != 0) groups.emplace_back();
    }
    groups.back().push_back(edges[i]);
  }
  return groups;
}

}  // namespace tarvex::core::cip
