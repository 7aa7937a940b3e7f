// Removing reactant or product templates with too few mapped atoms.
//
// A template stays when it has heavy atoms (atomic number above 1) and the
// share of its atoms that carry a map number, over its heavy atoms, is at
// least the threshold (hydrogens count as mapped but not as heavy, so the
// share can exceed 1). The others are removed from a copy of the reaction,
// and optionally appended to its agent templates; the source reaction is
// not changed.
#pragma once

#include <vector>

#include "model/query.hpp"
#include "reactions/reaction.hpp"

namespace tarvex::reactions {

struct ReactionTemplateRemovalParams {
  double threshold_unmapped_atoms = 0.2;
  bool move_to_agent_templates = true;
};

struct ReactionTemplateRemoval {
  Reaction reaction;
  // In their former order.
  std::vector<model::QueryGraph> removed_templates;
};

ReactionTemplateRemoval remove_unmapped_templates(const Reaction& reaction, ReactionRole role,
                                                  double threshold, bool move_to_agent_templates);

}  // namespace tarvex::reactions
