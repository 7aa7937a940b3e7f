// The reaction operations on molecule values.
//
// - Applying a one-reactant, one-product reaction (`apply_reaction_op`, and
//   its in-place twin): the molecule's own atoms are edited and removed,
//   never added (reactions/restricted_apply.hpp); coordinates and properties
//   follow the atom map, every derived entry is invalidated when something
//   changed.
// - Products of one molecule standing in for one reactant template
//   (`reaction_products_op`): every match of that template (at most 1000)
//   gives one product set.
// - Products of an explicit reactant list (`reaction_products_from_inputs_op`
//   through the source molecule's contract, `reaction_run_op` assembled
//   directly): product sets in enumeration order, each product with its ring
//   information and valences.
// The reactants and the source molecule are never changed; only the
// reaction's initialization flag may be cleared by its first run.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"
#include "reactions/reactions.hpp"

namespace tarvex::ops {

struct ReactionApplyResult {
  Molecule molecule;
  bool changed = false;
};

std::expected<ReactionApplyResult, OperationError> apply_reaction_op(
    const Molecule& source, reactions::Reaction& reaction, bool remove_unmatched_atoms = true);
std::expected<bool, OperationError> apply_reaction_in_place_op(Molecule& target,
                                                               reactions::Reaction& reaction,
                                                               bool remove_unmatched_atoms = true);

std::expected<std::vector<std::vector<Molecule>>, OperationError> reaction_products_op(
    const Molecule& source, reactions::Reaction& reaction, std::uint64_t reactant_template,
    std::optional<reactions::ReactionCoordinateSelection> selection = std::nullopt);

std::expected<std::vector<std::vector<Molecule>>, OperationError> reaction_products_from_inputs_op(
    const Molecule& source, reactions::Reaction& reaction,
    const std::vector<const Molecule*>& reactants, const reactions::ReactionRunParams& params);

std::expected<std::vector<std::vector<Molecule>>, OperationError> reaction_run_op(
    reactions::Reaction& reaction, const std::vector<const Molecule*>& reactants,
    const reactions::ReactionRunParams& params);

// The view of a molecule a run reads: its blocks and its installed ring
// information and valences (`valences` receives the converted rows).
reactions::ReactantInput reactant_view(const Molecule& molecule,
                                       std::optional<core::ValenceRows>& valences);

}  // namespace tarvex::ops
