/*
 * Copies the reaction, splits one role's templates by their share of mapped atoms, and returns the
 * reduced copy together with the templates taken out.
 */
#include "reactions/template_removal.hpp"

namespace tarvex::reactions {

ReactionTemplateRemoval remove_unmapped_templates(const Reaction& reaction, ReactionRole role,
                                                  double threshold, bool move_to_agent_templates) {
  ReactionTemplateRemoval result{reaction, {}};
  // Agent templates are where removed ones go, so this role returns the copy unchanged.
  if (role == ReactionRole::Agent) return result;
  std::vector<model::QueryGraph>& graphs = templates_of(result.reaction, role);
  std::vector<model::QueryGraph> kept;
  for (model::QueryGraph& graph : graphs) {
    std::uint64_t mapped = 0;
    std::uint64_t heavy = 0;
    for (const model::QueryAtom& atom : graph.atoms) {
      if (atom.body.atom_map || atom.body.props.contains(kAtomMapKey)) ++mapped;
      if (atom.atomic_number > 1) ++heavy;
    }
    // Testing heavy first avoids dividing by zero; 1 mapped over 5 heavy atoms is 0.2, which meets
    // a 0.2 threshold.
    const bool stays = heavy > 0 && threshold <= static_cast<double>(mapped) /
                                                     static_cast<double>(heavy);
    if (stays) {
      kept.push_back(std::move(graph));
      continue;
    }
    // The copy has to be made before the graph is moved from below.
    if (move_to_agent_templates) {
      result.reaction.agent_templates.push_back(model::copy_query_graph(graph, false));
    }
    result.removed_templates.push_back(std::move(graph));
  }
  graphs = std::move(kept);
  return result;
}

}  // namespace tarvex::reactions
