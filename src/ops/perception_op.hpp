// Perception operations: valences, Kekule forms, aromaticity, radicals,
// rings and ring families, each as a new molecule or in place.
//
// They store what perception finds either in the derived cache (valences,
// ring information, ring families) or in the atom and bond rows (Kekule bond
// orders, aromatic flags, radical counts), and keep every derived fact that
// the change cannot affect, so repeated perception does not search again.
#pragma once

#include <cstdint>
#include <expected>

#include "core/aromaticity/kekulize.hpp"
#include "errors/aromaticity_model.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// Valence assignment: `strict` makes an explicit valence above every allowed
// valence of the element a failure.
struct ValenceParams {
  bool strict = true;
  friend bool operator==(const ValenceParams&, const ValenceParams&) = default;
};

using KekulizeParams = core::KekulizeParams;

struct AromaticityParams {
  errors::AromaticityModel model = errors::AromaticityModel::Orvane;
  friend bool operator==(const AromaticityParams&, const AromaticityParams&) = default;
};

// Which non-covalent bonds count as ring edges when ring families are found.
struct RingSearchParams {
  bool include_dative_bonds = false;
  bool include_hydrogen_bonds = false;
  friend bool operator==(const RingSearchParams&, const RingSearchParams&) = default;
};

// ---- bodies -------------------------------------------------------------------

std::expected<void, OperationError> assign_valence_impl(OperationContext& context, bool strict);
std::expected<void, OperationError> kekulize_bonds_impl(OperationContext& context,
                                                        const KekulizeParams& params);
std::expected<void, OperationError> assign_aromaticity_impl(OperationContext& context,
                                                            errors::AromaticityModel model);
std::expected<void, OperationError> assign_radicals_impl(OperationContext& context);
std::expected<void, OperationError> assign_rings_impl(OperationContext& context);
std::expected<void, OperationError> assign_ring_families_impl(OperationContext& context,
                                                              const RingSearchParams& params);

// ---- the two forms of each operation ---------------------------------------------

std::expected<Molecule, OperationError> with_assigned_valence_op(const Molecule& source,
                                                                 const ValenceParams& params);
std::expected<void, OperationError> assign_valence_in_place_op(Molecule& target,
                                                               const ValenceParams& params);

std::expected<Molecule, OperationError> with_kekulized_bonds_op(const Molecule& source,
                                                                const KekulizeParams& params);
std::expected<void, OperationError> kekulize_bonds_in_place_op(Molecule& target,
                                                               const KekulizeParams& params);

std::expected<Molecule, OperationError> with_assigned_aromaticity_op(
    const Molecule& source, const AromaticityParams& params);
std::expected<void, OperationError> assign_aromaticity_in_place_op(Molecule& target,
                                                                   const AromaticityParams& params);

std::expected<Molecule, OperationError> with_assigned_radicals_op(const Molecule& source);
std::expected<void, OperationError> assign_radicals_in_place_op(Molecule& target);

std::expected<Molecule, OperationError> with_assigned_rings_op(const Molecule& source);
std::expected<void, OperationError> assign_rings_in_place_op(Molecule& target);

std::expected<Molecule, OperationError> with_assigned_ring_families_op(
    const Molecule& source, const RingSearchParams& params);
std::expected<void, OperationError> assign_ring_families_in_place_op(
    Molecule& target, const RingSearchParams& params);

}  // namespace tarvex::ops
