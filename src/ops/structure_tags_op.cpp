/*
 * Sets atom chiral tags from 3D conformers inside an operation context. One implementation serves
 * both entry points, which differ in whether the runner returns a new molecule or updates the
 * target, and both run under the same spec. It checks out the topology, computes tags on fresh
 * valences, installs the result, and then settles the properties and derived state that depend on
 * it.
 */
#include "ops/structure_tags_op.hpp"

#include <string_view>
#include <utility>

#include "core/elements/valence.hpp"

namespace tarvex::ops {
namespace {

constexpr std::string_view kStructureTagOperation = "with_chiral_tags_from_structure_with_params";
// The two masks share no bit and together fill the low eight: 0xd0 | 0x2f = 0xff. A bit taken from
// one has to go into the other to keep that split.
constexpr DerivedState kStructureTagInvalidated = 0xd0;
constexpr DerivedState kStructureTagPreserved = 0x2f;

bool tags_changed(const model::TopologyBlock& before, const model::TopologyBlock& after) {
  // Besides counting as a change, this keeps the loop's index valid for both atom lists.
  if (before.atoms.size() != after.atoms.size()) return true;
  for (std::size_t i = 0; i < before.atoms.size(); ++i) {
    const model::AtomProperties& a = before.atoms[i].body;
    const model::AtomProperties& b = after.atoms[i].body;
    // The permutation counts by itself: an equal tag whose permutation goes from 1 to 2 is a
    // change.
    if (a.chiral_tag != b.chiral_tag || a.chiral_permutation != b.chiral_permutation) return true;
  }
  return false;
}

}  // namespace

std::expected<void, OperationError> assign_chiral_tags_from_structure_impl(
    OperationContext& context, const StructureTagParams& params) {
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto coordinates = context.read_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates.error()));
  auto valences =
      core::assign_valences(topology->atoms, topology->bonds, topology->adjacency, false);
  if (!valences) {
    return std::unexpected(
        OperationError(OperationError::Valence{errors::AnyError(std::move(valences.error()))}));
  }
  auto tagged = core::assign_chiral_tags_from_3d(*topology, (*coordinates)->conformers_3d,
                                                 *valences, params);
  if (!tagged) {
    return std::unexpected(
        OperationError(OperationError::Stereo{errors::AnyError(std::move(tagged.error()))}));
  }
  // Compared before the install, which moves the new topology away.
  const bool changed = tags_changed(*topology, tagged->topology);
  // Installed even when no tag changed; only the property edit below depends on the comparison.
  if (auto installed = context.install_topology(std::move(tagged->topology)); !installed) {
    return installed;
  }
  if (changed) {
    auto properties = context.checkout_properties();
    if (!properties) return std::unexpected(std::move(properties.error()));
    auto removed = model::remove_computed_property(properties->props, "_StereochemDone");
    if (auto installed = context.install_properties(std::move(*properties)); !installed) {
      return installed;
    }
    // Checked after the install, so the checked-out properties are handed back before a removal
    // error is reported. If both fail, the install error wins.
    if (!removed) {
      return std::unexpected(
          OperationError(OperationError::InvalidProperty{std::move(removed.error())}));
    }
  }
  // Invalidation below works on the derived cache, so a cache still checked out at this point is
  // refused with an error naming the operation and the block.
  if (context.slot_state(block::derived_cache) == SlotState::CheckedOut) {
    return std::unexpected(
        OperationError(OperationError::BlockCheckedOut{context.operation(), "derived_cache"}));
  }
  if (auto done = context.invalidate_derived(kStructureTagInvalidated); !done) return done;
  if (auto done = context.record_preserved(kStructureTagPreserved); !done) return done;
  return context.apply_cip_state_effect();
}

std::expected<Molecule, OperationError> with_chiral_tags_from_structure_op(
    const Molecule& source, const StructureTagParams& params) {
  return run_operation(source, require_operation_spec(kStructureTagOperation),
                       [&](OperationContext& context) {
                         return assign_chiral_tags_from_structure_impl(context, params);
                       });
}

std::expected<void, OperationError> assign_chiral_tags_from_structure_in_place_op(
    Molecule& target, const StructureTagParams& params) {
  return run_operation_in_place(target, require_operation_spec(kStructureTagOperation),
                                [&](OperationContext& context) {
                                  return assign_chiral_tags_from_structure_impl(context, params);
                                });
}

}  // namespace tarvex::ops
