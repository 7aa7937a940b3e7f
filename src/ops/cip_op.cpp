/*
 * Computes stereo labels for a molecule and commits them through an operation context, either as a
 * new molecule or into the given one. Both entry points run the same body under the same contract
 * row. The body hands the context a borrowed or an owned candidate for topology and for
 * properties, then records the derived effects and finishes with the CIP-state step.
 */
#include "ops/cip_op.hpp"

#include <string_view>
#include <utility>

namespace tarvex::ops {
namespace {

constexpr std::string_view kCipOperation = "with_cip_labels_with_options";
// Derived facts that stereo labels can change.
constexpr DerivedState kCipInvalidated = 0xd0;
// Shares no bit with the mask above; 0xd0 | 0x2f is 0xff, so each of the eight low bits is either
// invalidated or preserved.
constexpr DerivedState kCipPreserved = 0x2f;

}  // namespace

std::expected<void, OperationError> assign_cip_labels_impl(OperationContext& context,
                                                           const CipLabelOptions& options) {
  if (auto ready = context.check_conditional_assignment(); !ready) return ready;
  // invalidate_derived would refuse a checked-out cache too, but by then the new blocks would
  // already be staged.
  if (context.slot_state(block::derived_cache) == SlotState::CheckedOut) {
    return std::unexpected(
        OperationError(OperationError::BlockCheckedOut{context.operation(), "derived_cache"}));
  }
  const MoleculeBlocks& source = *context.source().blocks();
  auto labelled = core::cip::run_cip_labeler(source.topology, source.properties, options);
  if (!labelled) {
    return std::unexpected(
        OperationError(OperationError::CipLabeler{errors::AnyError(std::move(labelled.error()))}));
  }
  // Starts as a borrowed pointer to the source's block. The context accepts a borrowed candidate
  // by address, so an unchanged result must stay this very pointer; a different block is copied
  // into an owned candidate instead.
  BlockCandidate<model::TopologyBlock> topology = &context.source().topology();
  if (labelled->topology.get() != &context.source().topology()) {
    topology = model::TopologyBlock(*labelled->topology);
  }
  BlockCandidate<model::MoleculeProperties> properties = &context.source().properties();
  if (labelled->properties.get() != &context.source().properties()) {
    properties = model::MoleculeProperties(*labelled->properties);
  }
  if (auto applied = context.apply_conditional_assignment(std::move(topology), std::move(properties));
      !applied) {
    return applied;
  }
  if (auto done = context.invalidate_derived(kCipInvalidated); !done) return done;
  if (auto done = context.record_preserved(kCipPreserved); !done) return done;
  return context.apply_cip_state_effect();
}

std::expected<Molecule, OperationError> with_cip_labels_op(const Molecule& source,
                                                           const CipLabelOptions& options) {
  return run_operation(source, require_operation_spec(kCipOperation),
                       [&](OperationContext& context) { return assign_cip_labels_impl(context, options); });
}

std::expected<void, OperationError> assign_cip_labels_in_place_op(Molecule& target,
                                                                  const CipLabelOptions& options) {
  return run_operation_in_place(target, require_operation_spec(kCipOperation),
                                [&](OperationContext& context) {
                                  return assign_cip_labels_impl(context, options);
                                });
}

}  // namespace tarvex::ops
