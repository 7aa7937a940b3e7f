#include "ops/hydrogen_op.hpp"

#include <optional>
#include <utility>

#include "core/hydrogens/hydrogens_borrowed.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

constexpr DerivedState kAddInvalidated = 0xd8;
constexpr DerivedState kRemoveInvalidated = 0xda;

const MoleculeOpSpec& add_contract() {
  return require_operation_spec("with_hydrogens_with_params");
}

const MoleculeOpSpec& remove_contract() {
  return require_operation_spec("without_hydrogens_with_params");
}

OperationError hydrogen_error(errors::HydrogenError error) {
  return OperationError::Hydrogen{errors::AnyError(std::move(error))};
}

// The three blocks that adding and removing hydrogens rewrite.
struct StructureBlocks {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

std::expected<StructureBlocks, OperationError> checkout_structure(OperationContext& context) {
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto coordinates = context.checkout_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates.error()));
  auto properties = context.checkout_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  return StructureBlocks{std::move(*topology), std::move(*coordinates), std::move(*properties)};
}

}  // namespace

std::expected<void, OperationError> add_hydrogens_impl(OperationContext& context,
                                                       const core::AddHsParams& params) {
  // The topology is read, not checked out: the addition copies its rows
  // once, with room for the hydrogens, and the new block is staged whole.
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto coordinates = context.checkout_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates.error()));
  auto properties = context.checkout_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));

  std::optional<core::ValenceRows> hint;
  if ((derived->validity & derived::valence) != 0 && derived->valence_cache) {
    hint = valence_rows_from_cache(*derived->valence_cache);
  }
  // Without a valid cache the valences are assigned here, so a molecule that
  // was never perceived still gains its hydrogens.
  auto added =
      hint ? core::add_hydrogens_from(**topology, std::move(*coordinates), std::move(*properties), params,
                                      nullptr, std::move(hint))
           : core::add_hydrogens_with_valences_from(**topology, std::move(*coordinates),
                                                    std::move(*properties), params);
  if (!added) return std::unexpected(hydrogen_error(std::move(added.error())));

  derived->valence_cache = valence_cache_from_rows(added->valences);
  derived->validity |= derived::valence;
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  if (auto done = context.update_derived(derived::valence); !done) return done;
  if (auto done = context.stage_topology(std::move(added->topology)); !done) return done;
  if (auto done = context.install_coordinates(std::move(added->coordinates)); !done) return done;
  if (auto done = context.install_properties(std::move(added->properties)); !done) return done;
  context.record_mapping(std::move(added->mapping));
  if (auto done = context.auto_remap(); !done) return done;
  if (auto done = context.invalidate_derived(kAddInvalidated); !done) return done;
  if (auto done = context.record_preserved(derived::ring_info | derived::ring_families); !done) {
    return done;
  }
  return context.apply_cip_state_effect();
}

std::expected<Molecule, OperationError> with_hydrogens_op(const Molecule& source,
                                                          const core::AddHsParams& params) {
  return run_operation(source, add_contract(), [&](OperationContext& context) {
    return add_hydrogens_impl(context, params);
  });
}

std::expected<void, OperationError> add_hydrogens_in_place_op(Molecule& target,
                                                              const core::AddHsParams& params) {
  return run_operation_in_place(target, add_contract(), [&](OperationContext& context) {
    return add_hydrogens_impl(context, params);
  });
}

std::expected<void, OperationError> remove_hydrogens_impl(OperationContext& context,
                                                          const core::RemoveHsParams& params) {
  auto blocks = checkout_structure(context);
  if (!blocks) return std::unexpected(std::move(blocks.error()));

  auto removed = core::remove_hydrogens(blocks->topology, blocks->coordinates, blocks->properties, params, nullptr);
  if (!removed) return std::unexpected(hydrogen_error(std::move(removed.error())));

  if (auto done = context.install_topology(std::move(removed->topology)); !done) return done;
  if (auto done = context.install_coordinates(std::move(removed->coordinates)); !done) return done;
  if (auto done = context.install_properties(std::move(removed->properties)); !done) return done;
  context.record_mapping(std::move(removed->mapping));
  if (auto done = context.auto_remap(); !done) return done;

  {
    auto derived = context.checkout_derived_cache();
    if (!derived) return std::unexpected(std::move(derived.error()));
    derived->valence_cache = valence_cache_from_rows(removed->valences);
    if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
    if (auto done = context.update_derived(derived::valence); !done) return done;
  }
  if (removed->ring_info) {
    auto derived = context.checkout_derived_cache();
    if (!derived) return std::unexpected(std::move(derived.error()));
    derived->ring_info = std::move(removed->ring_info);
    if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
    if (auto done = context.update_derived(derived::ring_info); !done) return done;
  } else if (auto done = context.invalidate_derived(derived::ring_info); !done) {
    return done;
  }
  if (auto done = context.invalidate_derived(kRemoveInvalidated); !done) return done;
  return context.apply_cip_state_effect();
}

std::expected<Molecule, OperationError> without_hydrogens_op(const Molecule& source,
                                                             const core::RemoveHsParams& params) {
  return run_operation(source, remove_contract(), [&](OperationContext& context) {
    return remove_hydrogens_impl(context, params);
  });
}

std::expected<void, OperationError> remove_hydrogens_in_place_op(
    Molecule& target, const core::RemoveHsParams& params) {
  return run_operation_in_place(target, remove_contract(), [&](OperationContext& context) {
    return remove_hydrogens_impl(context, params);
  });
}

}  // namespace tarvex::ops
