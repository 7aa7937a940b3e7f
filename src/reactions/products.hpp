// Building the products of one combination of template matches.
//
// For every product template, in order, the template becomes the skeleton of
// a product: its atoms (element, charge, hydrogens and isotope from the
// query annotations, map numbers moved to "old_mapno") and bonds. Then each
// reactant, in order, adds what its match brings:
//   1. matched atoms whose template atom has a map number this product uses
//      live on as the product atoms with that number; matched atoms without
//      one are left out, and so is everything reachable only through them
//      (leaving groups);
//   2. product bonds the template left open (any-bond) take the reactant
//      bond's order;
//   3. matched atoms pass on their element (where the product atom is a
//      dummy), bookkeeping ("react_atom_idx", "react_idx") and, with
//      `implicit_properties`, charge, isotope and hydrogens the template did
//      not fix; chirality follows the inversion flag (taken, inverted,
//      retained, removed or fixed by the template);
//   4. a breadth-first walk from every surviving matched atom copies the
//      unmatched atoms and bonds it reaches;
//   5. chiral tags are corrected for the permutation between the reactant's
//      and the product's bond order, double-bond stereo is taken from
//      directions or forwarded from the reactant bond, enhanced stereo groups
//      follow their atoms, the ring stereo partners of copied atoms come
//      to name product atoms (or go with the atoms they named), and the
//      chosen reactant conformer's rows are copied.
// Finally the product template's own stereo groups are laid over those of
// the reactants and valences are assigned.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "reactions/reaction.hpp"
#include "reactions/template_match.hpp"

namespace tarvex::reactions {

using errors::ReactionProductError;

// Which reactant conformer a product's coordinates come from.
struct ReactionCoordinateSelection {
  enum class Kind : std::uint8_t { Auto, TwoD, ThreeD };
  Kind kind = Kind::Auto;
  std::uint64_t conformer_id = 0;
  static ReactionCoordinateSelection automatic() { return {}; }
  static ReactionCoordinateSelection two_d(std::uint64_t id) { return {Kind::TwoD, id}; }
  static ReactionCoordinateSelection three_d(std::uint64_t id) { return {Kind::ThreeD, id}; }
  friend bool operator==(const ReactionCoordinateSelection&,
                         const ReactionCoordinateSelection&) = default;
};

// (reactant index, reactant atom or bond index).
using ReactantOrigin = std::pair<std::uint64_t, std::uint64_t>;

struct ReactionProduct {
  // Symmetrized SSSR rings, built only when the product's double bonds were
  // given directions (some reactant carried directed single bonds).
  std::optional<core::RingInfo> ring_info;
  model::TopologyBlock topology;
  // At most one conformer, id 0, in the 3D list.
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  // None for atoms and bonds that come from the product template.
  std::vector<std::optional<ReactantOrigin>> atom_origins;
  std::vector<std::optional<ReactantOrigin>> bond_origins;
  std::vector<std::int32_t> explicit_valences;
  std::vector<std::int32_t> implicit_valences;
};

using ProductSet = std::vector<ReactionProduct>;

// One product per product template; the combination holds one match per
// reactant, the selections one entry per reactant.
std::expected<ProductSet, errors::ReactionRunError> build_reaction_products(
    const Reaction& reaction, const std::vector<ReactantInput>& reactants,
    const std::vector<TemplateMatch>& combination,
    const std::vector<ReactionCoordinateSelection>& selections, std::uint64_t combination_index);

}  // namespace tarvex::reactions
