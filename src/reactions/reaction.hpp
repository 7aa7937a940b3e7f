// The reaction record and the map-number rule of its templates.
//
// A reaction holds three ordered lists of query-graph templates (reactants,
// products, agents), the substructure-match settings used to find reactant
// templates in molecules, its own properties and two flags: whether the
// templates still need validating before a run, and whether product atoms
// may inherit properties (charge, isotope, hydrogens) the product template
// leaves open from the reactant atoms they come from. The record is a plain
// value; it owns its templates.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "model/query.hpp"
#include "reactions/reaction_errors.hpp"
#include "search/match_params.hpp"

namespace tarvex::reactions {

using errors::ReactionRole;
using errors::ReactionValidationError;

struct Reaction {
  std::vector<model::QueryGraph> reactant_templates;
  std::vector<model::QueryGraph> product_templates;
  // One template per connected fragment of the agent section.
  std::vector<model::QueryGraph> agent_templates;
  search::SubstructMatchParams match_params;
  model::PropertyStore properties;
  // True until a validation has found no error.
  bool needs_initialization = true;
  bool implicit_properties = false;

  [[nodiscard]] bool is_initialized() const { return !needs_initialization; }
};

inline constexpr std::string_view kAtomMapKey = "molAtomMapNumber";
inline constexpr std::string_view kInversionFlagKey = "molInversionFlag";
inline constexpr std::string_view kChiralPermutationKey = "_chiralPermutation";

// The map number of a template atom: the row's `atom_map` (above 2147483647
// fails with `MapOverflow`), else its "molAtomMapNumber" property read as a
// signed 32-bit integer (`Property` on failure), else none. The role and
// template index name the atom in errors.
std::expected<std::optional<std::int32_t>, ReactionValidationError> template_atom_map_number(
    const model::QueryAtom& atom, ReactionRole role, std::uint64_t template_index);

// Whether the key names a value the row holds: the dedicated fields of
// "_chiralPermutation", "molInversionFlag" and "molAtomMapNumber" when set,
// or any key of the atom's property store.
bool has_atom_property(const model::QueryAtom& atom, std::string_view key);

// The templates of one role.
const std::vector<model::QueryGraph>& templates_of(const Reaction& reaction, ReactionRole role);
std::vector<model::QueryGraph>& templates_of(Reaction& reaction, ReactionRole role);

}  // namespace tarvex::reactions
