/*
 * Tries to label the selected stereo configurations in two passes that share one IterationBudget.
 * The first runs the short rule set under a small comparison cap, which settles the cheap cases;
 * what stays unlabelled goes through the full rule set. If that also ends in kUnknown, the other
 * stereo elements in the same digraph are given auxiliary descriptors and the configuration is
 * labelled once more with them visible. Digraphs are expanded and rerooted on the way, so their
 * state carries over from one step to the next.
 */
#include <algorithm>
#include <limits>
#include <map>

#include "core/cip/configurations.hpp"

namespace tarvex::core::cip {
namespace {

using errors::CipLabelerError;

constexpr std::int32_t kFirstPassComparisons = 2000;

// Labels a configuration as seen from its own centre. Auxiliary labelling can leave the digraph
// rooted at another node, hence the reroot to node 0 before anything is compared. `reference_use`
// reaches only the tetrahedral labeller.
CipExpected<std::uint8_t> label_configuration(
    Configuration& configuration, RuleList rules, IterationBudget& budget,
    ReferenceAtomUse reference_use = ReferenceAtomUse::Allowed) {
  Digraph& graph = *configuration.digraph;
  if (graph.root != 0) {
    if (auto rerooted = reroot(graph, 0); !rerooted) return std::unexpected(rerooted.error());
  }
  switch (configuration.kind) {
    case ConfigurationKind::Tetrahedral:
      return label_tetrahedral(graph, 0, configuration.foci.front(), configuration.carriers, rules,
                               budget, configuration.neighbour_order, reference_use);
    case ConfigurationKind::Sp2Bond:
      return label_double_bond(graph, 0, configuration.foci, configuration.carriers,
                               configuration.stereo, rules, budget, configuration.neighbour_order);
    case ConfigurationKind::AtropisomerBond:
      return label_atropisomer(graph, 0, configuration.foci, configuration.carriers,
                               configuration.stereo, rules, budget, configuration.neighbour_order);
  }
  return kUnknown;
}

// A node where another configuration sits. An atom can stand at several nodes, so one
// configuration may give several entries, each with its own distance.
struct AuxiliaryEntry {
  std::uint32_t node;
  std::size_t configuration;
  std::int32_t distance;
};

// Labels the other stereo elements met in the digraph of configuration
// `self`, from the outside in: the elements at one distance from the root
// are labelled seeing only those farther out, and become visible together.
CipResult assign_auxiliary_descriptors(std::vector<Configuration>& configurations, std::size_t self,
                                       RuleList rules, IterationBudget& budget) {
  Digraph& graph = *configurations[self].digraph;
  const std::uint32_t atom_count = graph.context->atom_count();
  std::vector<std::uint8_t> present(atom_count, 0);
  auto mark_present = [&] {
    std::fill(present.begin(), present.end(), 0);
    for (const Node& node : graph.nodes) {
      if (node.has_atom() && node.atom < atom_count) present[node.atom] = 1;
    }
  };
  mark_present();
  std::vector<std::uint32_t> reached;
  bool walked = false;
  std::vector<AuxiliaryEntry> entries;
  for (std::size_t j = 0; j < configurations.size(); ++j) {
    if (j == self) continue;
    const Configuration& other = configurations[j];
    bool held = false;
    for (std::uint32_t focus : other.foci) held = held || (focus < atom_count && present[focus]);
    if (!held) continue;
    const std::uint32_t f0 = other.foci.front();
    if (f0 >= atom_count) {
      return std::unexpected(CipLabelerError(CipLabelerError::AtomIndexOutOfRange{f0, atom_count}));
    }
    // Expanding the digraph to its ends is costly, so it happens at most once, and only if another
    // element has a focus among the nodes built so far. The flags are refreshed afterwards because
    // the walk can add nodes for atoms not seen before.
    if (!walked) {
      walked = true;
      std::vector<std::uint32_t> queue{graph.root};
      for (std::size_t i = 0; i < queue.size(); ++i) {
        const std::uint32_t node = queue[i];
        if (auto expanded = digraph_expand(graph, node); !expanded) return expanded;
        for (std::uint32_t edge : graph.nodes[node].edges) {
          if (graph.edges[edge].from == node) queue.push_back(graph.edges[edge].to);
        }
      }
      reached = std::move(queue);
      mark_present();
    }
    for (std::uint32_t collected : reached) {
      if (!graph.nodes[collected].has_atom() || graph.nodes[collected].atom != f0) continue;
      if (graph.nodes[collected].is_duplicate()) continue;
      std::uint32_t node = collected;
      // The entry of a bond goes to the end nearer the root. With the first focus at distance 3
      // and the second at distance 2, it moves to the second and is sorted as distance 2; with the
      // distances swapped it stays where it was found.
      if (other.kind != ConfigurationKind::Tetrahedral && other.foci.size() > 1) {
        const std::uint32_t f1 = other.foci[1];
        if (auto expanded = digraph_expand(graph, collected); !expanded) return expanded;
        for (std::uint32_t edge : graph.nodes[collected].edges) {
          const Edge& e = graph.edges[edge];
          if (graph.nodes[e.to].is_duplicate()) continue;
          const bool touches = (graph.nodes[e.from].has_atom() && graph.nodes[e.from].atom == f1) ||
                               (graph.nodes[e.to].has_atom() && graph.nodes[e.to].atom == f1);
          if (!touches) continue;
          const std::uint32_t far = e.from == collected ? e.to : e.from;
          if (graph.nodes[far].distance < graph.nodes[collected].distance) node = far;
        }
        if (graph.nodes[node].is_duplicate()) continue;
      }
      entries.push_back({node, j, graph.nodes[node].distance});
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AuxiliaryEntry& x, const AuxiliaryEntry& y) { return x.distance > y.distance; });
  // Codes wait here until their whole distance group is done, since writing one at once would let
  // a later element of the same distance see it. If two entries of a group share a node, the later
  // code replaces the earlier.
  std::map<std::uint32_t, std::uint8_t> pending;
  auto flush = [&] {
    for (const auto& [node, code] : pending) {
      graph.set_aux(node, code);
      if (code != kNone) graph.any_aux = true;
    }
    pending.clear();
  };
  std::int32_t group_distance = std::numeric_limits<std::int32_t>::max();
  std::vector<std::uint32_t> scratch;
  for (const AuxiliaryEntry& entry : entries) {
    // With distances 4, 4, 2 the first entry flushes nothing, the second is labelled without
    // seeing the first, and reaching 2 publishes both. The flush after the loop publishes the last
    // group.
    if (entry.distance < group_distance) {
      flush();
      group_distance = entry.distance;
    }
    const Configuration& other = configurations[entry.configuration];
    CipExpected<std::uint8_t> code;
    switch (other.kind) {
      case ConfigurationKind::Tetrahedral:
        if (auto rerooted = reroot(graph, entry.node); !rerooted) return rerooted;
        code = label_tetrahedral(graph, entry.node, other.foci.front(), other.carriers, rules,
                                 budget, scratch);
        break;
      case ConfigurationKind::Sp2Bond:
        code = label_double_bond(graph, entry.node, other.foci, other.carriers, other.stereo, rules,
                                 budget, scratch);
        break;
      case ConfigurationKind::AtropisomerBond:
        code = label_atropisomer(graph, entry.node, other.foci, other.carriers, other.stereo, rules,
                                 budget, scratch);
        break;
    }
    if (!code) return std::unexpected(code.error());
    pending[entry.node] = *code;
  }
  flush();
  return {};
}

}  // namespace

CipResult label_configurations(std::vector<Configuration>& configurations,
                               std::uint32_t max_recursive_iterations) {
  RuleSets sets;
  IterationBudget budget;
  // Kept results are recognised by comparing rule lists with this one, so it has to be set before
  // the first comparison; while it is null nothing is kept.
  for (Configuration& configuration : configurations) configuration.digraph->memo_rules = sets.order;
  // Zero means no run limit. Large values are clamped because the counter is a signed 32-bit
  // number.
  budget.run_limit_enabled = max_recursive_iterations != 0;
  budget.run_limit_remaining =
      static_cast<std::int32_t>(std::min<std::uint32_t>(max_recursive_iterations, 0x7fffffffu));
  for (Configuration& configuration : configurations) {
    if (!configuration.selected) continue;
    budget.pass_limit_enabled = true;
    budget.pass_limit_remaining = kFirstPassComparisons;
    auto code = label_configuration(configuration, sets.short_set(), budget);
    budget.pass_limit_enabled = false;
    if (!code) {
      // Running out is no failure here. If the run limit was the cause rather than the cap, the
      // second pass meets it at its next charged comparison and returns it.
      if (code.error().get_if<CipLabelerError::MaxIterationsExceeded>() != nullptr) continue;
      return std::unexpected(code.error());
    }
    if (*code == kUnknown) continue;
    if (auto stored = store_descriptor(configuration, *code); !stored) return stored;
  }
  for (std::size_t c = 0; c < configurations.size(); ++c) {
    Configuration& configuration = configurations[c];
    // Unselected configurations get no descriptor of their own, yet assign_auxiliary_descriptors
    // still considers them as neighbours.
    if (!configuration.selected || configuration.label) continue;
    // Rule 6 comes after rules 3 to 5: a centre whose neighbours still tie
    // is ranked by a reference atom only once the descriptors of the other
    // stereo elements of its digraph are known, never ahead of them.
    auto code =
        label_configuration(configuration, sets.full_set(), budget, ReferenceAtomUse::Deferred);
    if (!code) return std::unexpected(code.error());
    if (*code == kUnknown) {
      if (auto aux = assign_auxiliary_descriptors(configurations, c, sets.full_set(), budget); !aux) {
        return aux;
      }
      // The reference atom is allowed this time, so rule 6 can break ties that the auxiliary
      // descriptors left. A result that is still unknown leaves the configuration unlabelled and
      // is not an error.
      code = label_configuration(configuration, sets.full_set(), budget);
      if (!code) return std::unexpected(code.error());
      if (*code == kUnknown) continue;
    }
    if (auto stored = store_descriptor(configuration, *code); !stored) return stored;
  }
  return {};
}

}  // namespace tarvex::core::cip
