// The hydrogen operations: adding explicit hydrogen atoms and removing the
// hydrogen atoms the removal rules accept, each as one transaction on a
// molecule with its coordinates, properties and derived facts carried along.
#pragma once

#include <expected>

#include "core/hydrogens/hydrogens.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// The body shared by both addition forms: new topology, coordinates and
// properties, a fresh valence cache, ring facts kept, the rest invalidated
// and computed properties cleared.
std::expected<void, OperationError> add_hydrogens_impl(OperationContext& context,
                                                       const core::AddHsParams& params);

std::expected<Molecule, OperationError> with_hydrogens_op(const Molecule& source,
                                                          const core::AddHsParams& params);
std::expected<void, OperationError> add_hydrogens_in_place_op(Molecule& target,
                                                              const core::AddHsParams& params);

// The body shared by both removal forms: the smaller topology with its
// coordinates and properties, the valence cache and ring information the
// remover produced, ring families dropped and computed properties cleared.
std::expected<void, OperationError> remove_hydrogens_impl(OperationContext& context,
                                                          const core::RemoveHsParams& params);

std::expected<Molecule, OperationError> without_hydrogens_op(const Molecule& source,
                                                             const core::RemoveHsParams& params);
std::expected<void, OperationError> remove_hydrogens_in_place_op(
    Molecule& target, const core::RemoveHsParams& params);

}  // namespace tarvex::ops
