// Finding reactant templates in molecules, and the reactant as a run sees it.
//
// A reactant is borrowed for the whole run: its topology, coordinates and
// properties, and, when the molecule has them cached, its ring information
// and valence rows (computed per search otherwise). Template matches come
// from the substructure search with the reaction's settings, except that
// the number of matches is the caller's limit and matches are not
// uniquified (symmetric matches of the same atoms all count). A match that
// covers an atom carrying "_protected" is dropped, so marked atoms are never
// changed by a reaction.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"
#include "reactions/reaction_errors.hpp"
#include "search/match_params.hpp"

namespace tarvex::reactions {

using errors::ReactionRunError;

struct ReactantInput {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::MoleculeProperties* properties = nullptr;
  // Cached derived state, or null.
  const core::RingInfo* ring_info = nullptr;
  const core::ValenceRows* valences = nullptr;
};

inline constexpr std::string_view kProtectedKey = "_protected";

// One reactant atom per template atom, in template atom order.
using TemplateMatch = std::vector<std::uint64_t>;

// The kept matches in search order; the indices name the reactant and the
// template in errors.
std::expected<std::vector<TemplateMatch>, ReactionRunError> find_reactant_template_matches(
    const ReactantInput& reactant, const model::QueryGraph& reactant_template,
    std::uint32_t max_matches, const search::SubstructMatchParams& params,
    std::uint64_t reactant_index, std::uint64_t template_index);

}  // namespace tarvex::reactions
