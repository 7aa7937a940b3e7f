/*
 * Evaluates and minimises UFF energies for the conformers of a molecule, turning failures of the
 * force field layer into OperationError values. Both kinds of work need the valence rows of the
 * derived cache and ring information that is either borrowed from that cache or perceived into a
 * local. The energy and gradient path drives a force field directly on a flat copy of the
 * coordinates. The two minimising paths go through uff_operation, which checks a coordinate block
 * out of an operation context, lets a callback change it and installs it again; status, energies
 * and outcomes leave the callback through captured locals.
 */
#include "ops/uff_op.hpp"

#include <memory>
#include <utility>

#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield_errors.hpp"
#include "ops/context.hpp"
#include "ops/contract.hpp"

namespace tarvex::ops {

namespace {

OperationError uff_failure(AnyError error) { return OperationError::UffOptimization{std::move(error)}; }

// The selector is passed on as given, so an empty one in the error means that no particular id was
// asked for.
OperationError uff_missing_conformer(std::optional<std::int32_t> selector) {
  return uff_failure(AnyError(errors::UffOptimizationError(errors::UffOptimizationError::MissingConformer{selector})));
}

// The valence rows of the derived cache, or the missing-cache error.
std::expected<core::ValenceRows, OperationError> uff_valences(const DerivedCache& cache) {
  // The validity bit and the pointer are both required: a cache that is still held after its bit
  // was cleared is ignored.
  if ((cache.validity & derived::valence) == 0 || !cache.valence_cache) {
    return std::unexpected(OperationError::InvalidDerivedCache{"valence", "assignment", 0, 1});
  }
  core::ValenceRows rows;
  for (std::uint32_t v : cache.valence_cache->explicit_valence) rows.explicit_valence.push_back(static_cast<std::int32_t>(v));
  for (std::uint32_t v : cache.valence_cache->implicit_hydrogens) {
    rows.implicit_hydrogens.push_back(static_cast<std::int32_t>(v));
  }
  return rows;
}

// The cached ring information, or rings perceived into `local` for this call.
std::expected<const core::RingInfo*, OperationError> uff_rings(const DerivedCache& cache,
                                                                const model::TopologyBlock& topology,
                                                                std::optional<core::RingInfo>& local) {
  // The returned pointer refers either to the cache or to the caller's `local`, so both have to
  // outlive its use. Perceived rings are not written back to the cache.
  if ((cache.validity & derived::ring_info) != 0 && cache.ring_info) return cache.ring_info.get();
  auto found = core::symmetrized_sssr_rings(core::ring_graph_view(topology), false);
  if (!found) return std::unexpected(uff_failure(AnyError(errors::UffOptimizationError(errors::UffOptimizationError::Rings{std::move(found.error())}))));
  local = std::move(*found);
  return &*local;
}

// Checks out the coordinates, runs `service` on them with the valences and
// rings, installs them (also after a failure) and records the contract's
// preserved bits; the other blocks stay the source's.
template <class Service>
std::expected<Molecule, OperationError> uff_operation(const Molecule& source, std::string_view name,
                                                      Service&& service) {
  return run_operation(source, require_operation_spec(name),
                       [&](OperationContext& context) -> std::expected<void, OperationError> {
    auto coordinates = context.checkout_coordinates();
    if (!coordinates) return std::unexpected(std::move(coordinates.error()));
    // The outcome is held instead of returned at once, because the coordinates have to go back to
    // the context first. If installing fails too, that error is the one reported.
    std::expected<void, OperationError> ran = service(context, *coordinates);
    if (auto done = context.install_coordinates(std::move(*coordinates)); !done) return done;
    if (!ran) return ran;
    // Reached only after a successful service, so a failed run records neither preserved bits nor
    // the CIP effect.
    if (auto done = context.record_preserved(context.contract().derived_effects.preserve); !done) return done;
    return context.apply_cip_state_effect();
  });
}

OperationError uff_evaluation_failure(AnyError error) {
  return uff_failure(AnyError(errors::UffOptimizationError(errors::UffOptimizationError::Evaluation{std::move(error)})));
}

}  // namespace

std::expected<UffEnergyGradient, OperationError> uff_energy_gradient_op(const Molecule& molecule,
                                                                        const UffEvaluationParams& params) {
  // An entry whose is_3d is false is passed over even when its id matches, and such a request ends
  // as a missing conformer. The comparison is made in signed 64 bits, so a selector of -1 stays -1
  // and does not wrap to a large id.
  const model::Conformer3D* chosen = nullptr;
  for (const model::Conformer3D& conformer : molecule.coordinates().conformers_3d) {
    if (!conformer.is_3d) continue;
    if (!params.conformer_id || static_cast<std::int64_t>(conformer.id) == *params.conformer_id) {
      chosen = &conformer;
      break;
    }
  }
  if (chosen == nullptr) return std::unexpected(uff_missing_conformer(params.conformer_id));
  auto valences = uff_valences(molecule.derived());
  if (!valences) return std::unexpected(std::move(valences.error()));
  std::optional<core::RingInfo> local;
  auto rings = uff_rings(molecule.derived(), molecule.topology(), local);
  if (!rings) return std::unexpected(std::move(rings.error()));
  // Three consecutive values per atom, so atom 2 occupies entries 6, 7 and 8. The buffer is
  // declared before the field and therefore outlives it.
  std::vector<double> xyz;
  xyz.reserve(3 * chosen->coordinates.size());
  for (const auto& row : chosen->coordinates) xyz.insert(xyz.end(), row.begin(), row.end());
  auto field = forcefield::setup_uff_force_field(
      molecule.topology(), chosen->id, forcefield::points_over(xyz),
      forcefield::UffDerivedFacts{valences->explicit_valence, valences->implicit_hydrogens}, **rings, *valences,
      params.vdw_threshold, params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(uff_evaluation_failure(AnyError(std::move(field.error()))));
  // Initialisation, energy and gradient follow in this order, and the first failure ends the call,
  // so an energy is not returned without its gradient.
  if (auto done = forcefield::force_field_initialize_in_place(*field); !done) {
    return std::unexpected(uff_evaluation_failure(AnyError(std::move(done.error()))));
  }
  auto energy = forcefield::force_field_calc_finite_energy(*field);
  if (!energy) return std::unexpected(uff_evaluation_failure(AnyError(std::move(energy.error()))));
  // The gradient is written into storage supplied here, so the vector gets its full length
  // beforehand: 12 zeros for four atoms.
  UffEnergyGradient out{*energy, std::vector<double>(xyz.size(), 0.0)};
  if (auto done = forcefield::force_field_calc_finite_grad(*field, out.gradient, true); !done) {
    return std::unexpected(uff_evaluation_failure(AnyError(std::move(done.error()))));
  }
  return out;
}

std::expected<UffOptimizationResult, OperationError> with_uff_optimized_op(
    const Molecule& source, const UffMoleculeOptimizationParams& params) {
  // The source fills the molecule member until the minimised molecule replaces it after the
  // operation.
  UffOptimizationResult out{source, 0, false, 0.0};
  auto molecule = uff_operation(
      source, "with_uff_optimized_with_params",
      [&](OperationContext& context, model::CoordinateBlock& block) -> std::expected<void, OperationError> {
        const model::Conformer3D* chosen = nullptr;
        for (const model::Conformer3D& conformer : block.conformers_3d) {
          if (!params.conformer_id || static_cast<std::int64_t>(conformer.id) == *params.conformer_id) {
            chosen = &conformer;
            break;
          }
        }
        if (chosen == nullptr) return std::unexpected(uff_missing_conformer(params.conformer_id));
        // The optimiser receives the whole block and is told by this id which conformer to
        // minimise.
        const std::uint64_t id = chosen->id;
        // Topology, valences and rings are read from the source, while the coordinates come from
        // the checked-out block.
        const Molecule& from = context.source();
        auto valences = uff_valences(from.derived());
        if (!valences) return std::unexpected(std::move(valences.error()));
        std::optional<core::RingInfo> local;
        auto rings = uff_rings(from.derived(), from.topology(), local);
        if (!rings) return std::unexpected(std::move(rings.error()));
        const forcefield::UffOptimizationParams options{params.max_iterations, params.vdw_threshold,
                                                        params.ignore_interfragment_interactions};
        auto result = forcefield::uff_optimize_conformer(from.topology(), block, *valences, **rings, id, options);
        if (!result) return std::unexpected(uff_failure(AnyError(std::move(result.error()))));
        out.status_code = result->status;
        out.energy = result->energy;
        return {};
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  out.molecule = std::move(*molecule);
  // Status 1 gives true and status 0 gives false.
  out.needs_more = out.status_code > 0;
  return out;
}

std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers_op(
    const Molecule& source, const forcefield::UffConformerOptimizationParams& params) {
  // Filled inside the callback and moved into the result only once the operation has returned a
  // molecule.
  std::vector<forcefield::UffConformerOutcome> outcomes;
  auto molecule = uff_operation(
      source, "with_uff_optimized_conformers_with_params",
      [&](OperationContext& context, model::CoordinateBlock& block) -> std::expected<void, OperationError> {
        const Molecule& from = context.source();
        auto valences = uff_valences(from.derived());
        if (!valences) return std::unexpected(std::move(valences.error()));
        std::optional<core::RingInfo> local;
        auto rings = uff_rings(from.derived(), from.topology(), local);
        if (!rings) return std::unexpected(std::move(rings.error()));
        // The force field is set up from the first 3D conformer.
        if (block.conformers_3d.empty()) return std::unexpected(uff_missing_conformer(std::nullopt));
        auto result = forcefield::uff_optimize_all_conformers(from.topology(), block, *valences, **rings, params);
        if (!result) return std::unexpected(uff_failure(AnyError(std::move(result.error()))));
        outcomes = std::move(*result);
        return {};
      });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return UffConformerOptimizationResult{std::move(*molecule), std::move(outcomes)};
}

std::expected<bool, UffParameterQueryFailure> uff_has_all_molecule_params_op(const Molecule& molecule) {
  // A molecule without atoms is not rejected for a missing cache: the rows stay empty and the
  // query still runs.
  core::ValenceRows valences;
  if (!molecule.topology().atoms.empty()) {
    auto rows = uff_valences(molecule.derived());
    if (!rows) return std::unexpected(UffParameterQueryFailure(std::move(rows.error())));
    valences = std::move(*rows);
  }
  // Missing parameters are a successful answer of false; a set-up failure becomes the second
  // alternative of the variant, without the UFF wrapping used above.
  auto has = forcefield::uff_has_all_params(molecule.topology(), valences);
  if (!has) return std::unexpected(UffParameterQueryFailure(std::move(has.error())));
  return *has;
}

}  // namespace tarvex::ops
