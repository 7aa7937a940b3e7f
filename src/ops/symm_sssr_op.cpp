/*
 * Puts ring records into a molecule's derived cache through an operation context. The two entry
 * points differ in where the record comes from: one has it filled by a search over the topology,
 * the other receives it from the caller. From there the path is the same: validate, install, then
 * apply the CIP state effect. Validation comes first, so a rejected record returns its error
 * before the derived cache is checked out.
 */
#include "ops/symm_sssr_op.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/rings/ring_finding.hpp"
#include "errors/ring_errors.hpp"

namespace tarvex::ops {

namespace {

constexpr std::string_view kAssignName = "with_assigned_symm_sssr";
constexpr std::string_view kInstallName = "with_installed_tautomer_score_cache";

// Derived facts the new rings cannot affect.
constexpr DerivedState kSymmSssrPreserved = 0xfc;

// Reports a failed check as the named field with the value found and the value wanted. Yes-or-no
// checks pass 0 and 1, so an uninitialised record reads as actual 0, expected 1.
std::unexpected<OperationError> symm_sssr_invalid_result(const OperationContext& context,
                                               std::string_view field, std::uint64_t actual,
                                               std::uint64_t expected) {
  return std::unexpected(
      OperationError(OperationError::InvalidAlgorithmResult{context.operation(), field, actual,
                                                            expected}));
}

// Checks run from general to specific, and the first mismatch is the one reported. A ring is a
// closed cycle, so it has as many bonds as atoms: a six-atom ring listed with five bonds fails as
// "ring-bond", actual 5, expected 6. A record with no rings passes.
std::expected<void, OperationError> validate(const OperationContext& context,
                                             const core::RingInfo& info) {
  if (!info.initialized) return symm_sssr_invalid_result(context, "initialized-ring-info", 0, 1);
  if (info.find_type != core::RingFindType::SymmSssr) {
    return symm_sssr_invalid_result(context, "symm-sssr-ring-info", 0, 1);
  }
  const std::size_t rings = std::min(info.atom_rings.size(), info.bond_rings.size());
  for (std::size_t i = 0; i < rings; ++i) {
    if (info.bond_rings[i].size() != info.atom_rings[i].size()) {
      return symm_sssr_invalid_result(context, "ring-bond", info.bond_rings[i].size(),
                            info.atom_rings[i].size());
    }
  }
  return {};
}

// Takes the record by value and moves it into the cache. The steps build on each other, and the
// first that fails ends the sequence with its error.
std::expected<void, OperationError> install(OperationContext& context, core::RingInfo info) {
  auto derived = context.checkout_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  // Only this member of the checked-out cache is replaced, so the other members go back as they
  // came. The new record is a separate const object; whoever still shares the old one sees no
  // change.
  derived->ring_info = std::make_shared<const core::RingInfo>(std::move(info));
  if (auto done = context.install_derived_cache(std::move(*derived)); !done) return done;
  if (auto done = context.invalidate_derived(derived::ring_families); !done) return done;
  if (auto done = context.update_derived(derived::ring_info); !done) return done;
  return context.record_preserved(kSymmSssrPreserved);
}

template <class Body>
std::expected<void, OperationError> run_symm_sssr_in_place(Molecule& target, std::string_view name,
                                                 Body body) {
  return run_operation_in_place(target, require_operation_spec(name), std::move(body));
}

}  // namespace

std::expected<void, OperationError> assign_symm_sssr_impl(OperationContext& context) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  core::RingInfo info;
  // Sizes the record for this topology's atom and bond counts before the search fills it. The kind
  // starts as NotSearched, so validation below passes only if the search has set it to SymmSssr.
  core::init_ring_info(info, core::RingFindType::NotSearched, (*topology)->atoms.size(),
                       (*topology)->bonds.size());
  auto found = core::find_symmetrized_sssr(core::ring_graph_view(**topology), info, true, false);
  if (!found) {
    return std::unexpected(
        OperationError(OperationError::Rings{errors::AnyError(std::move(found.error()))}));
  }
  if (auto checked = validate(context, info); !checked) return checked;
  if (auto done = install(context, std::move(info)); !done) return done;
  return context.apply_cip_state_effect();
}

// The record is moved into the cache only after validation has read it by reference.
std::expected<void, OperationError> install_tautomer_score_cache_impl(OperationContext& context,
                                                                      core::RingInfo ring_info) {
  if (auto checked = validate(context, ring_info); !checked) return checked;
  if (auto done = install(context, std::move(ring_info)); !done) return done;
  return context.apply_cip_state_effect();
}

std::expected<void, OperationError> with_assigned_symm_sssr(Molecule& target) {
  return run_symm_sssr_in_place(target, kAssignName,
                      [](OperationContext& context) { return assign_symm_sssr_impl(context); });
}

std::expected<void, OperationError> install_tautomer_score_cache(Molecule& target,
                                                                 core::RingInfo ring_info) {
  // The body captures the parameter by reference and moves out of it, so it can deliver the record
  // once; a second run of the same body would find a moved-from record.
  return run_symm_sssr_in_place(target, kInstallName, [&](OperationContext& context) {
    return install_tautomer_score_cache_impl(context, std::move(ring_info));
  });
}

}  // namespace tarvex::ops
