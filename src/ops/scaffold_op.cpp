/*
 * Runs one of three scaffold steps on a molecule inside an operation context. The wrappers choose
 * a contract name, a step function and a flag for whether that step rebuilds derived facts; a
 * shared body does the rest. It loads the source's cached rings and valences with the checked-out
 * blocks into a ScaffoldState, lets the step edit that state, then installs the pieces and remaps
 * through the step's map.
 */
#include "ops/scaffold_op.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "core/fragments/scaffolds.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/context.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

using ScaffoldStep = std::expected<void, errors::ScaffoldError> (*)(core::ScaffoldState&);

// Needs both the validity bit and the rows themselves, because keep_derived_facts can record the
// valence fact as updated while storing no rows.
std::optional<core::ValenceRows> cached_valence_rows(const DerivedCache& derived) {
  if ((derived.validity & derived::valence) == 0 || !derived.valence_cache) return std::nullopt;
  return valence_rows_from_cache(*derived.valence_cache);
}

// The scaffold state's derived facts become the result's; `finalized` tells
// whether the step rebuilt them.
std::expected<void, OperationError> keep_derived_facts(OperationContext& context,
                                                       core::ScaffoldState& state,
                                                       bool finalized) {
  // A step that did not rebuild its facts leaves rings and valences that may describe the molecule
  // before the edit, so everything derived is dropped.
  if (!finalized) return context.invalidate_all_derived();
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  derived->ring_info = std::move(state.ring_info);
  derived->valence_cache = state.valence_rows
                               ? std::optional(valence_cache_from_rows(*state.valence_rows))
                               : std::nullopt;
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  // Comes after the install, so the facts are recorded only once the cache holds them.
  if (auto done = context.update_derived(derived::ring_info | derived::valence); !done) return done;
  return context.invalidate_for_scaffold();
}

std::expected<void, OperationError> scaffold_impl(OperationContext& context, ScaffoldStep step,
                                                  bool finalized) {
  // Taken from the source before the checkouts. The ring info is shared, not copied, and stays
  // null when its validity bit is unset, so the step never receives outdated rings.
  const DerivedCache& source_derived = context.source().derived();
  std::shared_ptr<const core::RingInfo> ring_info;
  if ((source_derived.validity & derived::ring_info) != 0) ring_info = source_derived.ring_info;
  std::optional<core::ValenceRows> rows = cached_valence_rows(source_derived);
  // A full sanitisation's rings are the symmetrized SSSR of the topology.
  const bool sanitized_rings = context.source().blocks()->fully_sanitized && ring_info &&
                               ring_info->initialized &&
                               ring_info->find_type == core::RingFindType::SymmSssr;

  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto properties = context.checkout_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  core::ScaffoldState state = core::new_scaffold_state(std::move(*topology), std::move(*properties),
                                                       std::move(ring_info), std::move(rows));
  // Worked out before the state was built, because ring_info has been moved into the state by now
  // and can no longer be tested.
  state.sanitized_rings = sanitized_rings;
  // The step edits the state in place; on failure nothing from it is installed.
  if (auto done = step(state); !done) {
    return std::unexpected(OperationError::Scaffold{std::move(done.error())});
  }
  if (auto done = context.install_topology(std::move(state.topology)); !done) return done;
  // The SD property lists already follow the deletions.
  if (auto done = context.install_properties(std::move(state.properties)); !done) return done;
  // The map has to be recorded before auto_remap uses it, and the derived facts are settled after
  // the remap.
  context.record_mapping(std::move(state.mapping));
  if (auto done = context.auto_remap(); !done) return done;
  if (auto done = keep_derived_facts(context, state, finalized); !done) return done;
  return context.apply_cip_state_effect();
}

std::expected<Molecule, OperationError> run_scaffold(const Molecule& source, std::string_view name,
                                                     ScaffoldStep step, bool finalized) {
  return run_operation(source, require_operation_spec(name), [&](OperationContext& context) {
    return scaffold_impl(context, step, finalized);
  });
}

}  // namespace

std::expected<Molecule, OperationError> murcko_scaffold_op(const Molecule& source) {
  return run_scaffold(source, "murcko_scaffold", &core::murcko_scaffold, true);
}

std::expected<Molecule, OperationError> net_scaffold_op(const Molecule& source) {
  return run_scaffold(source, "net_scaffold", &core::net_scaffold, true);
}

// Passes false for finalized, unlike the other two, so the result keeps no cached rings or
// valences.
std::expected<Molecule, OperationError> murcko_decompose_op(const Molecule& source) {
  return run_scaffold(source, "murcko_decompose", &core::murcko_decompose, false);
}

}  // namespace tarvex::ops
