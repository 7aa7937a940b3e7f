/*
 * Runs MMFF optimisation on molecule values and answers energy, gradient, type and charge queries.
 * The two optimisers share one transaction template: it checks blocks out of a context, lets a
 * small callback run the force field on them, puts them back and commits a new molecule. What the
 * force field reports besides the geometry leaves through variables the callback captures. The
 * queries open no context and read the molecule's blocks directly.
 */
#include "ops/mmff_op.hpp"

#include <memory>
#include <utility>

#include "model/property_value.hpp"
#include "ops/context.hpp"
#include "ops/contract.hpp"

namespace tarvex::ops {

namespace {

// Gives a borrowed pointer that lives no longer than the cache's hold on the rings. A filled slot
// whose validity bit is clear counts as missing and gives null.
const core::RingInfo* mmff_cached_rings(const DerivedCache& cache) {
  if ((cache.validity & derived::ring_info) != 0 && cache.ring_info) return cache.ring_info.get();
  return nullptr;
}

OperationError mmff_failure(forcefield::MmffOptimizationError error) {
  return OperationError::MmffOptimization{AnyError(std::move(error))};
}

// Checks out the four blocks, runs `service` on them, marks the result as
// prepared, installs the blocks, applies the contract's derived effects and
// commits; unchanged blocks go back to being shared with the source.
template <class Service>
std::expected<Molecule, OperationError> mmff_operation(const Molecule& source, std::string_view name,
                                                       Service&& service) {
  // The name selects the contract, and the derived facts to recompute, invalidate and preserve
  // further down all come from it.
  const MoleculeOpSpec& contract = require_operation_spec(name);
  auto context = open_op_context(source, keeps_descriptor_cache(contract.cip_state), contract);
  if (!context) return std::unexpected(std::move(context.error()));
  auto topology = context->checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto coordinates = context->checkout_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates.error()));
  auto properties = context->checkout_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  auto cache = context->checkout_derived_cache();
  if (!cache) return std::unexpected(std::move(cache.error()));

  // The callback edits the checked-out topology and conformers in place. The ring pointer comes
  // from the checked-out cache, so that cache must not be moved away until the callback has
  // returned.
  std::expected<void, OperationError> ran =
      service(*topology, coordinates->conformers_3d, *properties, mmff_cached_rings(*cache));
  // The marker is added after a successful run and only if it is missing, so an existing value
  // stays as it was. A failure to add it is stored in ran instead of returned, so that the blocks
  // are still installed first.
  if (ran && properties->prop("_MMFFSanitized") == nullptr) {
    if (auto added = model::add_computed_prop_entry(properties->props, "_MMFFSanitized",
                                                    model::PropertyValue(std::int32_t{1}));
        !added) {
      ran = std::unexpected(OperationError::InvalidProperty{std::move(added.error())});
    }
  }
  // The blocks go back before ran is examined, so a failed run also returns what it checked out.
  // If an install fails as well, its error is the one reported.
  if (auto done = context->install_topology(std::move(*topology)); !done) return std::unexpected(done.error());
  if (auto done = context->install_coordinates(std::move(*coordinates)); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = context->install_properties(std::move(*properties)); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = context->install_derived_cache(std::move(*cache)); !done) {
    return std::unexpected(done.error());
  }
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (auto done = context->update_derived(contract.derived_effects.recompute); !done) {
    return std::unexpected(done.error());
  }
  if (auto done = context->invalidate_derived(contract.derived_effects.invalidate); !done) {
    return std::unexpected(done.error());
  }
  // A source that already has the marker gains no property here, so its properties block can come
  // out equal and remain shared. This has to follow the installs, which are what put the blocks
  // back into the context.
  context->unstage_unchanged_blocks();
  if (auto done = context->record_preserved(contract.derived_effects.preserve); !done) {
    return std::unexpected(done.error());
  }
  return commit_op_context(std::move(*context));
}

}  // namespace

std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized_op(
    const Molecule& source, const forcefield::MmffOptimizationParams& params) {
  // The template returns just the molecule, so the callback leaves the status here; it has run by
  // the time the template returns.
  std::int32_t status = 0;
  auto molecule = mmff_operation(
      source, "with_mmff_optimized_with_params",
      [&](model::TopologyBlock& topology, std::vector<model::Conformer3D>& conformers,
          const model::MoleculeProperties& properties,
          const core::RingInfo* rings) -> std::expected<void, OperationError> {
        auto result = forcefield::mmff_optimize_conformer(topology, conformers, properties, params, rings);
        if (!result) return std::unexpected(mmff_failure(std::move(result.error())));
        status = result->status;
        return {};
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  // More iterations are called for only by a positive status: 1 gives true, while 0 and -1 give
  // false. A status of -1 is thus still a successful result with a molecule.
  return MmffOptimizeMoleculeResult{std::move(*molecule), status, status > 0};
}

std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers_op(
    const Molecule& source, const forcefield::MmffConformerOptimizationParams& params) {
  // Filled by the callback when the run succeeds. If a later step of the transaction fails, the
  // results are dropped along with the molecule.
  std::vector<forcefield::ConformerResult> results;
  auto molecule = mmff_operation(
      source, "with_mmff_optimized_conformers_with_params",
      [&](model::TopologyBlock& topology, std::vector<model::Conformer3D>& conformers,
          const model::MoleculeProperties& properties,
          const core::RingInfo* rings) -> std::expected<void, OperationError> {
        auto result =
            forcefield::mmff_optimize_all_conformers(topology, conformers, properties, params, rings);
        if (!result) return std::unexpected(mmff_failure(std::move(result.error())));
        results = std::move(result->results);
        return {};
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return MmffOptimizeMoleculeConfsResult{std::move(*molecule), std::move(results)};
}

std::expected<std::optional<forcefield::MmffEnergyGradient>, OperationError> mmff_energy_gradient_op(
    const Molecule& molecule, const forcefield::MmffEvaluationParams& params) {
  // An empty optional from the evaluation is passed on as a success, so callers have to test for
  // the error and for the missing value separately.
  auto result = forcefield::mmff_energy_and_gradient(molecule.topology(),
                                                     molecule.coordinates().conformers_3d,
                                                     molecule.properties(), params,
                                                     mmff_cached_rings(molecule.derived()));
  if (!result) return std::unexpected(mmff_failure(std::move(result.error())));
  return std::move(*result);
}

std::expected<forcefield::MmffMolProperties, forcefield::MmffPropertiesError> mmff_properties_op(
    const Molecule& molecule, std::string_view variant) {
  // The presence of the marker counts, not its value. It is the same property that the optimisers
  // above leave on their results.
  const bool prepared = molecule.properties().prop("_MMFFSanitized") != nullptr;
  return forcefield::mmff_mol_properties(molecule.topology(), prepared, variant,
                                         mmff_cached_rings(molecule.derived()));
}

}  // namespace tarvex::ops
