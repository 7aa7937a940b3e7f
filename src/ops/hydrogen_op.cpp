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

// Looked up once: the records live as long as the process, and a batch
// asks for them once per molecule.
const MoleculeOpSpec& add_contract() {
  static const MoleculeOpSpec& spec = require_operation_spec("with_hydrogens_with_params");
  return spec;
}

const MoleculeOpSpec& remove_contract() {
  static const MoleculeOpSpec& spec = require_operation_spec("without_hydrogens_with_params");
  return spec;
}

OperationError hydrogen_error(errors::HydrogenError error) {
  return OperationError::Hydrogen{errors::AnyError(std::move(error))};
}

// An unset source dimension filled in, as installing coordinates does.
model::CoordinateBlock with_source_dimension(model::CoordinateBlock block) {
  fill_source_coordinate_dim(block);
  return block;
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
  // Nothing is checked out: the addition copies the topology's rows once,
  // with room for the hydrogens, and the valence rows once, and each new
  // block is staged whole. A block the addition leaves as it was stays the
  // source's, shared rather than published again.
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto coordinates = context.read_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates.error()));
  auto properties = context.read_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  auto derived = context.read_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  const model::CoordinateBlock& old_coordinates = **coordinates;
  const model::MoleculeProperties& old_properties = **properties;
  const DerivedCache& old_derived = **derived;

  // Nothing reads the mapping or the list of additions: the blocks the
  // mapping would carry over are laid out for the new rows here. The new
  // valence rows are made as the cache keeps them, unsigned.
  core::UnsignedValenceRows made_rows;
  const core::AdditionFacts facts{
      .mapping_unread = true, .additions_unread = true, .unsigned_rows = &made_rows};
  const bool hint = (old_derived.validity & derived::valence) != 0 && old_derived.valence_cache;
  // Without a valid cache the valences are assigned here, so a molecule that
  // was never perceived still gains its hydrogens.
  auto added =
      hint ? core::add_hydrogens_from(**topology, old_coordinates, old_properties, params,
                                      valence_rows_view(*old_derived.valence_cache), facts)
           : core::add_hydrogens_with_valences_from(**topology, old_coordinates, old_properties,
                                                    params);
  if (!added) return std::unexpected(hydrogen_error(std::move(added.error())));

  ValenceCache valences =
      hint ? ValenceCache{std::move(made_rows.explicit_valence), std::move(made_rows.implicit_hydrogens)}
           : valence_cache_from_rows(added->valences);
  DerivedCache cache{old_derived.ring_info, old_derived.ring_families, std::move(valences),
                     old_derived.validity};
  cache.validity |= derived::valence;
  if (auto done = context.stage_derived_cache(std::move(cache)); !done) return done;
  if (auto done = context.update_derived(derived::valence); !done) return done;
  if (auto done = context.stage_topology(std::move(added->topology)); !done) return done;
  // Without conformers there is no row to add, and the block describes the
  // new atoms as it did the old.
  if (!old_coordinates.conformers_2d.empty() || !old_coordinates.conformers_3d.empty()) {
    if (auto done = context.stage_coordinates(with_source_dimension(std::move(added->coordinates)));
        !done) {
      return done;
    }
  }
  if (!(added->properties == old_properties)) {
    if (auto done = context.stage_properties(std::move(added->properties)); !done) return done;
  }
  context.mark_remapped(block::coordinates | block::properties);
  // The addition stripped every row's computed properties and the
  // molecule's, and its new rows hold none.
  context.mark_computed_cleared();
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
