/*
 * Connects the reaction engine to molecule values in two ways. The apply operations edit one
 * molecule inside an operation context, sharing one body that stages the new topology, records the
 * atom and bond map and then lets the other blocks follow it. The product operations build
 * borrowed views of their reactants, let the engine produce sets of raw products, and turn each
 * product into a molecule, keeping the grouping by set. Views hold plain pointers, so the
 * molecules and the converted valence rows behind them must outlive the engine call.
 */
#include "ops/reaction_op.hpp"

#include <memory>
#include <utility>

#include "ops/context.hpp"
#include "ops/contract.hpp"
#include "ops/outputs.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::ops {

namespace {

// Wraps an engine error as the ReactionRun alternative, so the product operations report run
// failures in one form.
OperationError run_failure(errors::ReactionRunError error) {
  return OperationError::ReactionRun{AnyError(std::move(error))};
}

// Returns whether the reaction changed the molecule. The order is fixed: read the blocks, run the
// reaction on them, stage the topology, record the map, remap, and only then clear what no longer
// holds.
std::expected<bool, OperationError> apply_reaction_impl(OperationContext& context,
                                                        reactions::Reaction& reaction,
                                                        bool remove_unmatched_atoms) {
  auto topology = context.read_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  auto coordinates = context.read_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates.error()));
  auto properties = context.read_properties();
  if (!properties) return std::unexpected(std::move(properties.error()));
  auto derived = context.read_derived_cache();
  if (!derived) return std::unexpected(std::move(derived.error()));
  std::optional<core::ValenceRows> valences;
  // Cached valences count only when the validity bit is set and the rows are there; otherwise the
  // engine gets a null pointer.
  if (((*derived)->validity & derived::valence) != 0 && (*derived)->valence_cache) {
    valences = valence_rows_from_cache(*(*derived)->valence_cache);
  }
  const core::RingInfo* rings =
      ((*derived)->validity & derived::ring_info) != 0 ? (*derived)->ring_info.get() : nullptr;
  // The input only borrows: it points at the context's blocks and at the local valences, so it is
  // good for the call below and not beyond it.
  const reactions::ReactantInput input{*topology, *coordinates, *properties, rings,
                                       valences ? &*valences : nullptr};
  auto applied = reactions::apply_reaction_restricted(reaction, input, remove_unmatched_atoms);
  if (!applied) return std::unexpected(OperationError::ReactionApply{AnyError(std::move(applied.error()))});
  // An absent topology means there is nothing to stage. An identity map is recorded in that case,
  // so the remap below has a map to work with on both paths.
  if (applied->topology) {
    if (auto done = context.stage_topology(std::move(*applied->topology)); !done) {
      return std::unexpected(std::move(done.error()));
    }
    context.record_mapping(std::move(applied->index_map));
  } else {
    context.record_mapping(model::identity_atom_bond_maps((*topology)->atoms.size(),
                                                          (*topology)->bonds.size()));
  }
  // Has to come after record_mapping, since the remap works from the recorded map.
  if (auto done = context.auto_remap(); !done) return std::unexpected(std::move(done.error()));
  // Computed properties are cleared only when an atom or bond went away. This follows the remap,
  // so the properties checked out here are the remapped ones.
  if (applied->atom_removed || applied->bond_removed) {
    auto staged = context.checkout_properties();
    if (!staged) return std::unexpected(std::move(staged.error()));
    if (auto cleared = model::clear_computed_props(staged->props); !cleared) {
      return std::unexpected(OperationError::InvalidProperty{std::move(cleared.error())});
    }
    if (auto done = context.install_properties(std::move(*staged)); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // A wider condition than the removal test above: a change that removes nothing, such as an
  // edited bond, keeps the computed properties but still drops the derived facts.
  if (applied->changed) {
    if (auto done = context.invalidate_all_derived(); !done) return std::unexpected(std::move(done.error()));
  }
  if (auto done = context.apply_cip_state_effect(); !done) return std::unexpected(std::move(done.error()));
  return applied->changed;
}

// Takes the product by value so that its blocks can be moved, not copied, into the output parts.
OperationOutputParts product_output(reactions::ReactionProduct product) {
  OperationOutputParts parts;
  parts.topology = std::move(product.topology);
  parts.coordinates = std::move(product.coordinates);
  parts.properties = std::move(product.properties);
  core::ValenceRows rows{std::move(product.explicit_valences), std::move(product.implicit_valences)};
  std::shared_ptr<const core::RingInfo> rings;
  // Ring information is optional in a product; when it is absent the shared pointer stays null and
  // the output carries none.
  if (product.ring_info) rings = std::make_shared<const core::RingInfo>(std::move(*product.ring_info));
  parts.derived = OutputDerivedFacts{std::move(rings), valence_cache_from_rows(rows)};
  return parts;
}

// One entry per set, in order, with 0 for an empty set. Sets of 2, 0 and 1 products give {2, 0,
// 1}.
std::vector<std::uint64_t> set_sizes(const std::vector<reactions::ProductSet>& sets) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(sets.size());
  for (const reactions::ProductSet& set : sets) sizes.push_back(set.size());
  return sizes;
}

// Flattens the sets, makes a molecule from each product under the given contract, and groups the
// molecules again. Sets of 2 and 1 products become a flat list of three with sizes {2, 1}. The
// first product that fails ends the call, and the molecules made so far are discarded.
std::expected<std::vector<std::vector<Molecule>>, OperationError> materialize_sets(
    const Molecule& source, const MoleculeOpSpec& contract, std::vector<reactions::ProductSet> sets) {
  const std::vector<std::uint64_t> sizes = set_sizes(sets);
  std::vector<Molecule> flat;
  for (reactions::ProductSet& set : sets) {
    for (reactions::ReactionProduct& product : set) {
      auto blocks = materialize_op_output(source, contract, product_output(std::move(product)));
      if (!blocks) return std::unexpected(std::move(blocks.error()));
      flat.emplace_back(std::move(*blocks));
    }
  }
  return group_product_sets(std::move(flat), sizes);
}

}  // namespace

// The returned view points into molecule and into valences, so both must outlive it and valences
// must not be moved or reassigned meanwhile. Pass an empty optional: it is left alone when the
// molecule has no valid cached rows, and rows already in it would be taken for this molecule's.
reactions::ReactantInput reactant_view(const Molecule& molecule,
                                       std::optional<core::ValenceRows>& valences) {
  const DerivedCache& derived = molecule.derived();
  if ((derived.validity & derived::valence) != 0 && derived.valence_cache) {
    valences = valence_rows_from_cache(*derived.valence_cache);
  }
  const core::RingInfo* rings =
      (derived.validity & derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  return {&molecule.topology(), &molecule.coordinates(), &molecule.properties(), rings,
          valences ? &*valences : nullptr};
}

std::expected<ReactionApplyResult, OperationError> apply_reaction_op(const Molecule& source,
                                                                     reactions::Reaction& reaction,
                                                                     bool remove_unmatched_atoms) {
  // The callback can return only success or an error, so the changed flag leaves it through this
  // captured variable.
  bool changed = false;
  auto molecule = run_operation(source, require_operation_spec("apply_reaction_with_params"),
                                [&](OperationContext& context) -> std::expected<void, OperationError> {
                                  auto done = apply_reaction_impl(context, reaction,
                                                                  remove_unmatched_atoms);
                                  if (!done) return std::unexpected(std::move(done.error()));
                                  changed = *done;
                                  return {};
                                });
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return ReactionApplyResult{std::move(*molecule), changed};
}

std::expected<bool, OperationError> apply_reaction_in_place_op(Molecule& target,
                                                               reactions::Reaction& reaction,
                                                               bool remove_unmatched_atoms) {
  // Read only after the run has succeeded; on failure the error is returned and the flag is
  // ignored.
  bool changed = false;
  auto done = run_operation_in_place(
      target, require_operation_spec("apply_reaction_with_params"),
      [&](OperationContext& context) -> std::expected<void, OperationError> {
        auto applied = apply_reaction_impl(context, reaction, remove_unmatched_atoms);
        if (!applied) return std::unexpected(std::move(applied.error()));
        changed = *applied;
        return {};
      });
  if (!done) return std::unexpected(std::move(done.error()));
  return changed;
}

std::expected<std::vector<std::vector<Molecule>>, OperationError> reaction_products_op(
    const Molecule& source, reactions::Reaction& reaction, std::uint64_t reactant_template,
    std::optional<reactions::ReactionCoordinateSelection> selection) {
  // Comes before the template lists are looked at, so a reaction that cannot be initialized fails
  // here even if it has no products.
  if (auto ok = reactions::ensure_reaction_initialized(reaction); !ok) {
    return std::unexpected(run_failure(std::move(ok.error())));
  }
  // Tested before the index, so a reaction without product templates gives an empty list whatever
  // reactant_template is.
  if (reaction.product_templates.empty()) return std::vector<std::vector<Molecule>>{};
  const std::uint64_t count = reaction.reactant_templates.size();
  // Valid indexes are 0 to count - 1: with two reactant templates, 1 passes and 2 is an error. The
  // indexing of slots, selections and combination below depends on this.
  if (reactant_template >= count) {
    return std::unexpected(
        run_failure(errors::ReactionRunError::ReactantTemplateIndex{reactant_template, count}));
  }
  // The other slots hold an empty molecule.
  static const model::TopologyBlock empty_topology{};
  static const model::CoordinateBlock empty_coordinates{};
  static const model::MoleculeProperties empty_properties{};
  std::optional<core::ValenceRows> valences;
  // Each slot starts with pointers to the static empty blocks, which outlive the call, and with no
  // rings or valences. Only the chosen slot is then replaced by the real molecule.
  std::vector<reactions::ReactantInput> slots(
      count, reactions::ReactantInput{&empty_topology, &empty_coordinates, &empty_properties,
                                      nullptr, nullptr});
  slots[reactant_template] = reactant_view(source, valences);
  auto matches = reactions::match_reactant_templates(slots, reaction, 1000, reactant_template);
  if (!matches) return std::unexpected(run_failure(std::move(matches.error())));
  // No match result is an ordinary outcome, reported as an empty list and not as an error.
  if (!*matches) return std::vector<std::vector<Molecule>>{};
  std::vector<reactions::ReactionCoordinateSelection> selections(count);
  if (selection) selections[reactant_template] = *selection;
  std::vector<reactions::ProductSet> sets;
  const std::vector<reactions::TemplateMatch>& found = (**matches)[reactant_template];
  // Each match gives one set, in match order. Only the chosen slot of the combination is filled,
  // the others keep a default match, and c travels along as the set's number: three matches build
  // sets 0, 1 and 2.
  for (std::size_t c = 0; c < found.size(); ++c) {
    std::vector<reactions::TemplateMatch> combination(count);
    combination[reactant_template] = found[c];
    auto set = reactions::build_reaction_products(reaction, slots, combination, selections, c);
    if (!set) return std::unexpected(run_failure(std::move(set.error())));
    for (reactions::ReactionProduct& product : *set) {
      for (auto& origin : product.atom_origins) {
        // The other slots are empty molecules, so a product atom can come only from the chosen
        // slot or have no origin. Anything else breaks that rule and fails the whole run.
        if (origin && origin->first != reactant_template) {
          return std::unexpected(run_failure(errors::ReactionRunError::Product{
              c, 0,
              errors::ReactionProductError::Invariant{"run_Reactant",
                                                      "row came from an unselected empty reagent",
                                                      std::nullopt, std::nullopt, std::nullopt}}));
        }
        if (origin) origin->first = 0;
      }
      for (auto& origin : product.bond_origins) {
        // The same rule for bonds.
        if (origin && origin->first != reactant_template) {
          return std::unexpected(run_failure(errors::ReactionRunError::Product{
              c, 0,
              errors::ReactionProductError::Invariant{"run_Reactant",
                                                      "bond came from an unselected empty reagent",
                                                      std::nullopt, std::nullopt, std::nullopt}}));
        }
        if (origin) origin->first = 0;
      }
    }
    sets.push_back(std::move(*set));
  }
  return materialize_sets(source, require_operation_spec("reaction_products_with_params"),
                          std::move(sets));
}

// The engine reads only the molecules in reactants; source serves as the base for materializing
// the products. The pointers in reactants are dereferenced unchecked, so none may be null.
std::expected<std::vector<std::vector<Molecule>>, OperationError> reaction_products_from_inputs_op(
    const Molecule& source, reactions::Reaction& reaction,
    const std::vector<const Molecule*>& reactants, const reactions::ReactionRunParams& params) {
  // Sized in full before any view is made, because the views point at the elements. Growing this
  // vector inside the loop could move the rows and leave earlier views dangling.
  std::vector<std::optional<core::ValenceRows>> valences(reactants.size());
  std::vector<reactions::ReactantInput> views;
  views.reserve(reactants.size());
  for (std::size_t i = 0; i < reactants.size(); ++i) {
    views.push_back(reactant_view(*reactants[i], valences[i]));
  }
  auto sets = reactions::run_reaction(reaction, views, params);
  if (!sets) return std::unexpected(run_failure(std::move(sets.error())));
  return materialize_sets(source, require_operation_spec("reaction_products_from_inputs"),
                          std::move(*sets));
}

std::expected<std::vector<std::vector<Molecule>>, OperationError> reaction_run_op(
    reactions::Reaction& reaction, const std::vector<const Molecule*>& reactants,
    const reactions::ReactionRunParams& params) {
  // Full size from the start here too, so the addresses kept in the views stay fixed.
  std::vector<std::optional<core::ValenceRows>> valences(reactants.size());
  std::vector<reactions::ReactantInput> views;
  views.reserve(reactants.size());
  for (std::size_t i = 0; i < reactants.size(); ++i) {
    views.push_back(reactant_view(*reactants[i], valences[i]));
  }
  auto sets = reactions::run_reaction(reaction, views, params);
  if (!sets) return std::unexpected(run_failure(std::move(sets.error())));
  const std::vector<std::uint64_t> sizes = set_sizes(*sets);
  std::vector<Molecule> flat;
  for (reactions::ProductSet& set : *sets) {
    for (reactions::ReactionProduct& product : set) {
      // With no source molecule to build on, each product brings everything itself: its blocks are
      // moved out, its valence rows are converted to the cache form, and its rings are shared if
      // present.
      core::ValenceRows rows{std::move(product.explicit_valences),
                             std::move(product.implicit_valences)};
      std::shared_ptr<const core::RingInfo> rings;
      if (product.ring_info) {
        rings = std::make_shared<const core::RingInfo>(std::move(*product.ring_info));
      }
      flat.push_back(assemble_molecule_with_derived(
          std::move(product.topology), std::move(product.coordinates),
          std::move(product.properties), valence_cache_from_rows(rows), std::move(rings)));
    }
  }
  return group_product_sets(std::move(flat), sizes);
}

}  // namespace tarvex::ops
