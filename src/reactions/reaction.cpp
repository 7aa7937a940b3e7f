/*
 * Answers questions about a reaction record: which map number a template atom carries, whether an
 * atom holds a given property, and which template list belongs to a role. The two atom lookups ask
 * the dedicated row fields before the property store, under the same keys.
 */
#include "reactions/reaction.hpp"

#include <limits>

#include "core/values/property_i32.hpp"

namespace tarvex::reactions {

std::expected<std::optional<std::int32_t>, ReactionValidationError> template_atom_map_number(
    const model::QueryAtom& atom, ReactionRole role, std::uint64_t template_index) {
  if (atom.body.atom_map) {
    const std::uint32_t value = *atom.body.atom_map;
    // 2147483647 passes and 2147483648 fails; unchecked, the cast below would turn the latter
    // negative.
    if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::unexpected(ReactionValidationError::MapOverflow{
          role, template_index, atom.id, kAtomMapKey, value});
    }
    return static_cast<std::int32_t>(value);
  }
  const model::PropertyValue* stored = atom.body.props.get(kAtomMapKey);
  // A missing property is a success with no number, while an unreadable one is an error.
  if (stored == nullptr) return std::nullopt;
  auto value = core::property_value_as_i32(*stored);
  if (!value) {
    return std::unexpected(ReactionValidationError::Property{role, template_index, atom.id,
                                                             kAtomMapKey, std::move(value.error())});
  }
  return *value;
}

bool has_atom_property(const model::QueryAtom& atom, std::string_view key) {
  if (key == kChiralPermutationKey && atom.body.chiral_permutation) return true;
  if (key == kInversionFlagKey && atom.body.mol_inversion_flag) return true;
  if (key == kAtomMapKey && atom.body.atom_map) return true;
  return atom.body.props.contains(key);
}

const std::vector<model::QueryGraph>& templates_of(const Reaction& reaction, ReactionRole role) {
  switch (role) {
    case ReactionRole::Reactant:
      return reaction.reactant_templates;
    case ReactionRole::Product:
      return reaction.product_templates;
    case ReactionRole::Agent:
      break;
  }
  return reaction.agent_templates;
}

std::vector<model::QueryGraph>& templates_of(Reaction& reaction, ReactionRole role) {
  const Reaction& view = reaction;
  // The reaction came in non-const, so const may be cast away again. Going through `view` picks
  // the const overload; passing `reaction` itself would recurse without end.
  return const_cast<std::vector<model::QueryGraph>&>(templates_of(view, role));
}

}  // namespace tarvex::reactions
