// Applying a one-reactant, one-product reaction to a molecule in place.
//
// Instead of building a product from the templates, the application edits
// the molecule's own topology: atoms matched by mapped template atoms keep
// their rows (and so their coordinates and properties) and take the product
// template's element, charge, hydrogen count, isotope and chirality; bonds
// between them take the product's orders, product-only bonds are added and
// reactant-only bonds removed; matched atoms the product does not keep are
// removed, and (with `remove_unmatched_atoms`) so is every atom the match
// did not cover that no path of unmatched atoms joins to a kept mapped atom
// (counter-ions, other fragments). No atom is ever added: every product
// template atom must carry a map number the reactant template has. One
// match is used, the first that touches no "_protected" atom; without one
// the molecule is unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "model/coordinates.hpp"
#include "model/edit.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/template_match.hpp"

namespace tarvex::reactions {

using errors::ReactionApplyError;

// Map number -> template atom, built in row order (later atoms replace
// earlier ones); the reactant map keeps only numbers the product map has.
using ApplyMap = std::map<std::uint32_t, std::uint64_t>;
std::expected<ApplyMap, ReactionProductError> apply_product_map(const model::QueryGraph& product);
std::expected<ApplyMap, ReactionProductError> apply_reactant_map(const model::QueryGraph& reactant,
                                                                 const ApplyMap& product_map);

// Marks (1) the matched atoms of reactant template atoms that the product
// does not keep.
std::expected<void, ReactionProductError> identify_atoms_in_reactant_template_not_product_template(
    const model::QueryGraph& reactant, const TemplateMatch& match, const ApplyMap& reactant_map,
    std::vector<std::uint8_t>& removal_mask);

// Extends the mask with every atom outside the match that no path of
// unmatched atoms joins to a matched, mapped atom that stays.
std::expected<void, ReactionProductError> traverse_to_find_atoms_to_remove(
    const model::TopologyBlock& topology, const model::QueryGraph& reactant,
    const TemplateMatch& match, std::vector<std::uint8_t>& removal_mask);

// The atom and bond updates; true when something changed (the bond update
// also reports whether a bond between two matched atoms was removed).
std::expected<bool, ReactionApplyError> update_atoms_modified_by_reaction(
    model::TopologyEditState& state, const model::TopologyBlock& source,
    const model::QueryGraph& reactant, const model::QueryGraph& product,
    const ApplyMap& product_map, const ApplyMap& reactant_map, const TemplateMatch& match);
struct BondUpdate {
  bool bonds_changed = false;
  bool bond_removed = false;
};
std::expected<BondUpdate, ReactionApplyError> update_bonds_modified_by_reaction(
    model::TopologyEditState& state, const model::QueryGraph& reactant,
    const model::QueryGraph& product, const ApplyMap& product_map, const ApplyMap& reactant_map,
    const TemplateMatch& match);

struct RestrictedApplication {
  bool changed = false;
  // Present when the topology changed: the new rows and how they relate to
  // the molecule's (coordinates and properties follow the atom map).
  std::optional<model::TopologyBlock> topology;
  model::TopologyIndexMap index_map;
  bool atom_removed = false;
  bool bond_removed = false;
};

// The reaction is initialized first when it needs it (its flag is the only
// thing of it that changes).
std::expected<RestrictedApplication, ReactionApplyError> apply_reaction_restricted(
    Reaction& reaction, const ReactantInput& molecule, bool remove_unmatched_atoms);

}  // namespace tarvex::reactions
