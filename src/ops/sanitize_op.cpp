/*
 * Runs the sanitize pipeline on a context's topology and stores what it learned next to the
 * result. The topology is installed first, then valences and rings go into the derived cache or
 * are invalidated, then the contract's effects are applied, and the aromatic ring count is written
 * last. Both public forms run the same body and differ only in whether the result is a new
 * molecule or replaces the target.
 */
#include "ops/sanitize_op.hpp"

#include <memory>
#include <utility>

#include "core/rings/ring_info.hpp"
#include "core/hydrogens/tautomer_perception.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

const MoleculeOpSpec& sanitize_contract() { return require_operation_spec("sanitize_with_params"); }

// Without rows the valence fact is invalidated, so that valences from before the run cannot pass
// for current ones. With rows, the cache is installed first and the fact is recorded as updated
// only once that has succeeded.
std::expected<void, OperationError> keep_valences(OperationContext& context,
                                                  const std::optional<core::ValenceRows>& rows) {
  if (!rows) return context.invalidate_derived(derived::valence);
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  derived->valence_cache = valence_cache_from_rows(*rows);
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  return context.update_derived(derived::valence);
}

// Works like keep_valences, for rings. It checks the derived cache out again, so it builds on the
// cache that keep_valences has already installed.
std::expected<void, OperationError> keep_ring_info(OperationContext& context,
                                                   std::optional<core::RingInfo> ring_info) {
  if (!ring_info) return context.invalidate_derived(derived::ring_info);
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  derived->ring_info = std::make_shared<const core::RingInfo>(std::move(*ring_info));
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  return context.update_derived(derived::ring_info);
}

std::expected<void, OperationError> keep_aromatic_ring_count(OperationContext& context,
                                                             std::uint64_t count) {
  // Converted before the properties are checked out, so a count that does not fit fails before
  // they are touched: 2147483647 is accepted, 2147483648 is not.
  auto value = core::num_arom_value(count);
  if (!value) return std::unexpected(OperationError::Sanitize{std::move(value.error())});
  auto properties = context.checkout_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  if (auto stored = core::store_num_arom(*properties, *value); !stored) {
    return std::unexpected(OperationError::InvalidProperty{std::move(stored.error())});
  }
  return context.install_properties(std::move(*properties));
}

}  // namespace

// Leaves the full-sanitization mark to the caller, and any failing step ends it with that step's
// error.
std::expected<void, OperationError> sanitize_impl(OperationContext& context,
                                                  core::SanitizeOperations operations) {
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  // The checked-out block is already the context's own copy.
  auto sanitized = core::sanitize_topology(std::move(*topology), operations, nullptr);
  if (!sanitized) return std::unexpected(OperationError::Sanitize{std::move(sanitized.error())});
  if (auto done = context.install_topology(std::move(sanitized->topology)); !done) return done;

  // Checked valences win when both kinds exist. If neither does, rows refers to an empty optional
  // and keep_valences invalidates the fact. The reference stays good because sanitized lives to
  // the end of the function.
  const std::optional<core::ValenceRows>& rows =
      sanitized->checked_valences ? sanitized->checked_valences : sanitized->unchecked_valences;
  if (auto done = keep_valences(context, rows); !done) return done;
  if (auto done = keep_ring_info(context, std::move(sanitized->ring_info)); !done) return done;

  // The effects come from the contract the context was opened with, not from constants here.
  const DerivedEffects& effects = context.contract().derived_effects;
  if (auto done = context.invalidate_derived(effects.invalidate); !done) return done;
  if (auto done = context.record_preserved(effects.preserve); !done) return done;
  // Computed properties are cleared before "numArom" is written, so it is
  // the only computed molecule property this run leaves.
  if (auto done = context.apply_cip_state_effect(); !done) return done;
  // Absent when the pipeline counted no aromatic rings in this run; a count of 0 is still a value
  // and is stored.
  if (sanitized->aromatic_ring_count) {
    return keep_aromatic_ring_count(context, *sanitized->aromatic_ring_count);
  }
  return {};
}

namespace {

// The operation's body: the sanitisation, recorded as a full one when it
// ran every stage.
std::expected<void, OperationError> sanitize_body(OperationContext& context,
                                                  core::SanitizeOperations operations) {
  // The mark below is reached only after every step has succeeded.
  if (auto done = sanitize_impl(context, operations); !done) return done;
  const std::uint32_t stages = core::sanitize_operations::known_bits;
  // Compares under the mask, so all known stages must be requested while bits outside it make no
  // difference. If the known bits were 0b111, then 0b111 and 0b1111 would count as full and 0b101
  // would not.
  if ((operations.bits & stages) == stages) context.mark_fully_sanitized();
  return {};
}

}  // namespace

std::expected<Molecule, OperationError> sanitize_op(const Molecule& source,
                                                    core::SanitizeOperations operations) {
  return run_operation(source, sanitize_contract(), [&](OperationContext& context) {
    return sanitize_body(context, operations);
  });
}

std::expected<void, OperationError> sanitize_in_place_op(Molecule& target,
                                                         core::SanitizeOperations operations) {
  return run_operation_in_place(target, sanitize_contract(), [&](OperationContext& context) {
    return sanitize_body(context, operations);
  });
}

}  // namespace tarvex::ops
