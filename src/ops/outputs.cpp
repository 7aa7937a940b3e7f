/*
 * Turns one output of a multiple-output algorithm into committed molecule blocks, and regroups a
 * flat product list into sets. Each output gets its own context opened on the source: the mapping
 * is settled first, then differing blocks are staged, derived facts are cleared or installed, the
 * CIP step runs and the context is committed. The first step that fails ends the run with its
 * error, before any commit.
 */
#include "ops/outputs.hpp"

#include <utility>

#include "ops/block_equality.hpp"

namespace tarvex::ops {

namespace {

// A mapping supplied by the algorithm wins under every contract. Without one, None and
// Reconstruction go on with no mapping, while Identity and Required accept the identity map if the
// atom and bond counts match. An output of 4 atoms from a source of 5 therefore fails unless it
// brings its own mapping.
std::expected<std::optional<TopologyMapping>, OperationError> output_mapping(
    const Molecule& source, const MoleculeOpSpec& contract, const OperationOutputParts& output) {
  if (output.mapping) return output.mapping;
  switch (contract.requires_mapping) {
    case MappingRequirement::None:
    case MappingRequirement::Reconstruction:
      return std::nullopt;
    case MappingRequirement::Identity:
    case MappingRequirement::Required:
      break;
  }
  const std::uint64_t atoms = output.topology.atoms.size();
  const std::uint64_t bonds = output.topology.bonds.size();
  if (atoms != source.topology().atoms.size() || bonds != source.topology().bonds.size()) {
    return std::unexpected(OperationError::MappingContract{
        contract.method, contract.requires_mapping,
        "multiple-output tuple has no non-identity mapping evidence"});
  }
  return model::identity_atom_bond_maps(atoms, bonds);
}

}  // namespace

std::expected<std::shared_ptr<const MoleculeBlocks>, OperationError> materialize_op_output(
    const Molecule& source, const MoleculeOpSpec& contract, OperationOutputParts output) {
  // This must run before the stages below, because it reads the row counts of output.topology,
  // which is moved from later.
  auto mapping = output_mapping(source, contract, output);
  if (!mapping) return std::unexpected(std::move(mapping.error()));

  auto opened = open_op_context(source, false, contract);
  if (!opened) return std::unexpected(std::move(opened.error()));
  OperationContext& context = *opened;

  // Only a block that differs is staged; an equal one is left out so that the result goes on
  // sharing the source's.
  if (!topology_block_eq(output.topology, source.topology())) {
    if (auto done = context.stage_topology(std::move(output.topology)); !done)
      return std::unexpected(done.error());
  }
  if (output.coordinates && !coordinate_block_eq(*output.coordinates, source.coordinates())) {
    if (auto done = context.stage_coordinates(std::move(*output.coordinates)); !done) {
      return std::unexpected(done.error());
    }
  }
  if (!molecule_properties_eq(output.properties, source.properties())) {
    if (auto done = context.stage_properties(std::move(output.properties)); !done) {
      return std::unexpected(done.error());
    }
  }
  if (*mapping) context.record_mapping(std::move(**mapping));
  context.mark_remapped(contract.auto_remap);

  const DerivedEffects& effects = contract.derived_effects;
  DerivedState given = 0;
  // Computed here because the ring pointer is moved out further down. Facts with a null ring_info
  // give the valence bit alone.
  if (output.derived)
    given = derived::valence | (output.derived->ring_info ? derived::ring_info : 0);
  // Facts the output brings are taken out of the set to clear. If the contract recomputes valence
  // and ring_info and only valences were given, just ring_info is cleared.
  const auto to_clear = static_cast<DerivedState>(
      (effects.recompute | effects.invalidate | effects.operation_defined) & ~given);
  if (to_clear != 0) {
    if (auto done = context.invalidate_derived(to_clear); !done)
      return std::unexpected(done.error());
  }
  if (output.derived) {
    auto cache = context.checkout_derived_cache();
    if (!cache) return std::unexpected(std::move(cache.error()));
    // A null ring record does not overwrite the one in the checked-out cache; the valence rows are
    // replaced in either case.
    if (output.derived->ring_info) cache->ring_info = std::move(output.derived->ring_info);
    cache->valence_cache = std::move(output.derived->valence_cache);
    if (auto done = context.install_derived_cache(std::move(*cache)); !done)
      return std::unexpected(done.error());
    if (auto done = context.update_derived(given); !done) return std::unexpected(done.error());
  }
  if (auto done = context.apply_cip_state_effect(); !done) return std::unexpected(done.error());
  if (effects.preserve != 0) {
    if (auto done = context.record_preserved(effects.preserve); !done)
      return std::unexpected(done.error());
  }
  auto committed = commit_op_context(std::move(context));
  if (!committed) return std::unexpected(std::move(committed.error()));
  return committed->blocks();
}

// Sizes {2, 1} over three products give {p0, p1} and {p2}, and a size of 0 gives an empty set.
// Sizes {2, 2} fail at the second set, which asks for 2 with 1 left; {2} alone fails with 1
// product ungrouped.
std::expected<std::vector<std::vector<Molecule>>, OperationError> group_product_sets(
    std::vector<Molecule> products, const std::vector<std::uint64_t>& set_sizes) {
  constexpr std::string_view kOperation = "reaction_products";
  std::vector<std::vector<Molecule>> sets;
  sets.reserve(set_sizes.size());
  std::size_t next = 0;
  for (const std::uint64_t size : set_sizes) {
    // Cannot wrap, since next grows only by sizes that passed this check. Testing before the
    // reserve also keeps an oversized length from allocating.
    const std::uint64_t left = products.size() - next;
    if (size > left) {
      return std::unexpected(
          OperationError::InvalidAlgorithmResult{kOperation, "product set length", size, left});
    }
    std::vector<Molecule> set;
    set.reserve(static_cast<std::size_t>(size));
    for (std::uint64_t i = 0; i < size; ++i) set.push_back(std::move(products[next++]));
    sets.push_back(std::move(set));
  }
  if (next != products.size()) {
    return std::unexpected(OperationError::InvalidAlgorithmResult{kOperation, "ungrouped products",
                                                                  products.size() - next, 0});
  }
  return sets;
}

}  // namespace tarvex::ops
