/*
 * Exercises the transaction in which an operation body runs: blocks are checked out of a source
 * molecule, changed, installed again and published by a commit, as a new molecule or into an
 * existing one. Small helper bodies are run through run_operation and run_operation_in_place,
 * while other tests drive a context by hand to see its slot states. Block addresses are the main
 * evidence that untouched blocks stay shared and that a failed body changes nothing. Later tests
 * cover remapping through an atom mapping, clearing computed properties, and sealing a pending
 * molecule.
 */
#include "ops/context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "molecules.hpp"

namespace tarvex::ops {
namespace {

using ops_test::block_ids;
using ops_test::chain;
using ops_test::test_contract;

// Whether the descriptor cache is carried along follows from the contract's CIP policy, so a test
// chooses it through test_contract. The check is EXPECT_TRUE because an ASSERT macro returns void
// and would not compile in a function with a result.
OperationContext open(const Molecule& source, const MoleculeOpSpec& contract) {
  auto context = open_op_context(source, keeps_descriptor_cache(contract.cip_state), contract);
  EXPECT_TRUE(context.has_value());
  return std::move(*context);
}

// Goes through a full checkout and install even when the new name equals the old one, so the
// properties block ends up staged either way; a test below relies on that to stage equal content.
// A refused checkout or install is handed back to the caller.
std::expected<void, OperationError> rename(OperationContext& context, std::string name) {
  auto properties = context.checkout_properties();
  if (!properties) return std::unexpected(properties.error());
  properties->name = model::PropertyText(std::move(name));
  return context.install_properties(std::move(*properties));
}

// Writes to atom 1, so the source needs at least two atoms. A body reports failure through its
// return value, which is why the install result is returned and not dropped.
std::expected<void, OperationError> label_atom(OperationContext& context) {
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(topology.error());
  (void)topology->atoms[1].body.props.insert("label", ops_test::text("x"));
  return context.install_topology(std::move(*topology));
}

// The four blocks of a value by identity, in MoleculeBlocks order.
std::array<const void*, 4> block_array(const Molecule& molecule) {
  const ops_test::BlockIds ids = block_ids(molecule);
  return {ids.topology, ids.coordinates, ids.properties, ids.derived};
}

// Copy on write, block by block: an operation that writes one block, run on
// a value (new-molecule form) or on a copy of it (in place), gives the result
// its own copy of that block only; the other three stay shared, and the value
// it started from keeps every block and every content.
TEST(OperationContext, WritingOneBlockCopiesOnlyThatBlockAndNeverChangesTheSource) {
  struct Case {
    const char* name;
    std::size_t block;  // position in MoleculeBlocks
    std::function<std::expected<void, OperationError>(OperationContext&)> body;
  };
  const std::vector<Case> cases = {
      {"topology", 0, label_atom},
      {"coordinates", 1, [](OperationContext& c) { return c.stage_coordinates({}); }},
      {"properties", 2, [](OperationContext& c) { return rename(c, "renamed"); }},
      {"derived", 3, [](OperationContext& c) { return c.update_derived(0x08); }},
      {"derived staged whole", 3, [](OperationContext& c) { return c.stage_derived_cache({}); }},
  };
  // Built separately instead of copied from source: a copy would share its blocks, and a write
  // that leaked into them would then change both sides of the comparison.
  const Molecule reference = chain();
  const MoleculeOpSpec contract = test_contract();
  for (const Case& c : cases) {
    for (const bool in_place : {false, true}) {
      const Molecule source = chain();
      const auto before = block_array(source);
      // The copy shares its blocks with source, so the in-place run has to separate the written
      // block before changing it, or source would change too.
      Molecule result = source;
      if (in_place) {
        ASSERT_TRUE(run_operation_in_place(result, contract, c.body).has_value()) << c.name;
      } else {
        auto made = run_operation(source, contract, c.body);
        ASSERT_TRUE(made.has_value()) << c.name;
        result = std::move(*made);
      }
      const auto after = block_array(result);
      for (std::size_t b = 0; b < before.size(); ++b) {
        // The same address is expected exactly where b is not the written block. For
        // "coordinates", block is 1, so positions 0, 2 and 3 must match and position 1 must
        // differ.
        EXPECT_EQ(after[b] == before[b], b != c.block) << c.name << " in place " << in_place;
      }
      EXPECT_EQ(block_array(source), before) << c.name;
      EXPECT_EQ(source.topology(), reference.topology()) << c.name;
      EXPECT_EQ(source.coordinates(), reference.coordinates()) << c.name;
      EXPECT_EQ(source.properties(), reference.properties()) << c.name;
      EXPECT_EQ(source.derived().validity, 0) << c.name;
    }
  }
}

// A body that stages every block with changed content and then fails.
std::expected<void, OperationError> stage_everything_then_fail(OperationContext& context) {
  auto topology = context.checkout_topology();
  topology->atoms.clear();
  (void)context.install_topology(std::move(*topology));
  auto coordinates = context.checkout_coordinates();
  coordinates->conformers_3d.clear();
  (void)context.install_coordinates(std::move(*coordinates));
  if (auto renamed = rename(context, "changed"); !renamed) return renamed;
  (void)context.invalidate_derived(derived::all_defined);
  return std::unexpected(OperationError::Algorithm{context.operation(), "failed half way"});
}

TEST(OperationContext, FailureHalfWayLeavesSourceAndTargetAsTheyWere) {
  // ClearComputed is a policy under which success would empty the descriptor cache; the value set
  // on source below must outlive both failed runs.
  const MoleculeOpSpec contract = test_contract(CipStateTransition::ClearComputed);
  Molecule source = chain();
  source.lock_descriptor_cache()->cache().scalars[2] = 4.0;
  const Molecule reference = chain();
  const ops_test::BlockIds before = block_ids(source);

  auto result = run_operation(source, contract, stage_everything_then_fail);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "operation `test_operation` failed: failed half way");
  // Here source itself is the target. The address check that follows shows that nothing staged was
  // published, and the content checks show that the shared blocks were not edited through a
  // checkout.
  auto in_place = run_operation_in_place(source, contract, stage_everything_then_fail);
  ASSERT_FALSE(in_place.has_value());

  EXPECT_EQ(block_ids(source), before);
  EXPECT_EQ(source.topology().atoms.size(), reference.topology().atoms.size());
  EXPECT_EQ(source.coordinates(), reference.coordinates());
  EXPECT_EQ(source.properties(), reference.properties());
  EXPECT_EQ(source.descriptor_cache_snapshot().scalars[2], 4.0);
}

TEST(OperationContext, UnchangedStagedBlocksGoBackToSharing) {
  const Molecule source = chain();
  const MoleculeOpSpec contract = test_contract();
  OperationContext context = open(source, contract);
  ASSERT_TRUE(rename(context, "chain").has_value());  // the same name again
  auto coordinates = context.checkout_coordinates();
  coordinates->conformers_2d.clear();
  ASSERT_TRUE(context.install_coordinates(std::move(*coordinates)).has_value());
  // Compares staged blocks with the source by content: the properties are equal and go back to the
  // shared block, while the coordinates lost their 2D conformers and stay staged. It has to run
  // before the commit, which consumes the context.
  context.unstage_unchanged_blocks();
  auto result = commit_op_context(std::move(context));
  EXPECT_EQ(result->blocks()->properties, source.blocks()->properties);
  EXPECT_NE(result->blocks()->coordinates, source.blocks()->coordinates);
}

TEST(OperationContext, SlotDisciplineErrors) {
  const Molecule source = chain();
  const MoleculeOpSpec contract = test_contract();
  OperationContext context = open(source, contract);
  // The checked-out value is discarded, but the slot stays checked out until an install. Until
  // then a second checkout and a read are both refused, so a body cannot work on two diverging
  // copies of one block.
  ASSERT_TRUE(context.checkout_topology().has_value());
  EXPECT_EQ(context.checkout_topology().error().message(),
            "operation `test_operation` has topology checked out");
  EXPECT_EQ(context.read_topology().error().variant_name(), "BlockCheckedOut");
  EXPECT_EQ(context.install_coordinates({}).error().message(),
            "operation `test_operation` cannot install coordinates without a checkout");
  EXPECT_EQ(context.install_derived_cache({}).error().variant_name(), "BlockNotCheckedOut");
}

TEST(OperationContext, CommitNamesTheFirstBlockStillCheckedOut) {
  struct Case {
    bool topology, coordinates, properties, derived;
    std::string_view expected;
  };
  // Several slots are open at once to pin down the reporting order: topology, coordinates,
  // properties, derived cache. In the second row coordinates and properties are both out, and the
  // message names coordinates.
  const Case cases[] = {
      {true, true, true, true, "topology"},
      {false, true, true, false, "coordinates"},
      {false, false, true, true, "properties"},
      {false, false, false, true, "derived_cache"},
  };
  const Molecule source = chain();
  const MoleculeOpSpec contract = test_contract();
  for (const Case& c : cases) {
    OperationContext context = open(source, contract);
    if (c.topology) (void)context.checkout_topology();
    if (c.coordinates) (void)context.checkout_coordinates();
    if (c.properties) (void)context.checkout_properties();
    if (c.derived) (void)context.checkout_derived_cache();
    auto committed = commit_op_context(std::move(context));
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().message(),
              std::string("operation `test_operation` did not commit ") + std::string(c.expected));
  }
  // open() gives the context no target molecule, so the in-place commit has nowhere to publish and
  // fails although no block is checked out.
  auto no_target = commit_op_context_in_place(open(source, contract));
  EXPECT_EQ(no_target.error().message(),
            "operation `test_operation` did not commit in_place_target");
}

TEST(OperationContext, InvalidationCopiesTheDerivedCacheOnlyWhenABitIsSet) {
  const MoleculeOpSpec contract = test_contract();
  const Molecule plain = chain();
  OperationContext untouched = open(plain, contract);
  // The chain's derived block has validity 0, so clearing 0xd8 finds no set bit and the block
  // stays shared, yet the mask still records the request.
  ASSERT_TRUE(untouched.invalidate_derived(0xd8).has_value());
  EXPECT_EQ(untouched.invalidated_mask(), 0xd8);
  auto shared = commit_op_context(std::move(untouched));
  EXPECT_EQ(shared->blocks()->derived, plain.blocks()->derived);

  // A filled valence cache gives the invalidation something to clear. The result then needs its
  // own derived block with validity 0 and no cached valences, while valued keeps its cache.
  const Molecule valued =
      assemble_molecule_with_derived({}, {}, {}, ValenceCache{{2}, {1}}, nullptr);
  OperationContext cleared = open(valued, contract);
  ASSERT_TRUE(cleared.invalidate_derived(derived::valence).has_value());
  auto result = commit_op_context(std::move(cleared));
  EXPECT_NE(result->blocks()->derived, valued.blocks()->derived);
  EXPECT_EQ(result->derived().validity, 0);
  EXPECT_FALSE(result->derived().valence_cache.has_value());
  EXPECT_TRUE(valued.derived().valence_cache.has_value());

  OperationContext all = open(valued, contract);
  ASSERT_TRUE(all.invalidate_all_derived().has_value());
  EXPECT_EQ(all.invalidated_mask(), 0xff);
}

// Removes atom 0 (and bond 0) of a three-atom chain, or appends one atom.
TopologyMapping removal_of_first_atom() {
  TopologyMapping mapping;
  // Old atoms 1 and 2 become 0 and 1, and old bond 1 becomes 0. Both directions must describe the
  // same relation: old-to-new has one entry per old row, with nullopt for a removed one, and
  // new-to-old has one entry per remaining row.
  mapping.atom_old_to_new = {std::nullopt, 0, 1};
  mapping.atom_new_to_old = {1, 2};
  mapping.bond_old_to_new = {std::nullopt, 0};
  mapping.bond_new_to_old = {1};
  return mapping;
}

std::expected<void, OperationError> remove_first_atom(OperationContext& context) {
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(topology.error());
  auto atoms = std::move(topology->atoms);
  atoms.erase(atoms.begin());
  // Ids are kept equal to row positions, so old atoms 1 and 2 are renumbered to 0 and 1. The
  // remaining bond joined those two atoms, and its id and both ends are rewritten below to match
  // before the block is rebuilt.
  for (std::size_t i = 0; i < atoms.size(); ++i) atoms[i].id = model::AtomId(i);
  auto bonds = std::move(topology->bonds);
  bonds.erase(bonds.begin());
  bonds[0].id = model::BondId(0);
  bonds[0].begin = model::AtomId(0);
  bonds[0].end = model::AtomId(1);
  auto rebuilt = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(rebuilt.has_value());
  if (auto done = context.install_topology(std::move(*rebuilt)); !done) return done;
  // The mapping has to be recorded before auto_remap, which fails without one. This body does not
  // touch coordinates or properties itself; the remap brings them in line with the two remaining
  // atoms.
  context.record_mapping(removal_of_first_atom());
  return context.auto_remap();
}

TEST(OperationContext, AutoRemapCarriesCoordinatesAndPropertyListsThroughTheMapping) {
  const Molecule source = chain();
  const MoleculeOpSpec contract =
      test_contract(CipStateTransition::Preserve, 0x6, MappingRequirement::Required);
  auto result = run_operation(source, contract, remove_first_atom);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto& three_d = result->coordinates().conformers_3d.at(0);
  ASSERT_EQ(three_d.coordinates.size(), 2u);
  // New atom 0 is old atom 1, hence 1.0, and the 2D check below finds 2.0 for new atom 1, which
  // was old atom 2. The conformer's id and props do not depend on the atom count and pass through
  // unchanged.
  EXPECT_EQ(three_d.coordinates[0][0], 1.0);
  EXPECT_EQ(three_d.id, 4u);
  EXPECT_EQ(three_d.props.at("origin"), "test");
  EXPECT_EQ(result->coordinates().conformers_2d.at(0).coordinates[1][0], 2.0);
  const auto& list = result->properties().sdf_property_lists.at(0).values;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(*list[0], model::PropertyValue::int32(1));
  EXPECT_EQ(source.coordinates().conformers_3d.at(0).coordinates.size(), 3u);
}

TEST(OperationContext, AutoRemapRefusals) {
  const Molecule source = chain();
  struct Case {
    BlockSet auto_remap;
    bool record_mapping;
    bool added_atom;
    bool twice;
    std::string message;
  };
  const Case cases[] = {
      {0x1, true, false, false,
       "operation `test_operation` cannot auto-remap non-dependent-state: only coordinates and "
       "properties support "
       "generic topology remap"},
      {0x6, false, false, false,
       "operation `test_operation` violates mapping requirement Required: auto-remap requires a "
       "recorded mapping"},
      {0x2, true, true, false,
       "operation `test_operation` appends atoms to populated conformers without complete "
       "coordinates"},
      {0x2, true, false, true,
       "operation `test_operation` cannot auto-remap coordinates: remap was already applied"},
  };
  for (const Case& c : cases) {
    const MoleculeOpSpec contract =
        test_contract(CipStateTransition::Preserve, c.auto_remap, MappingRequirement::Required);
    OperationContext context = open(source, contract);
    if (c.record_mapping) {
      TopologyMapping mapping = model::identity_atom_bond_maps(3, 2);
      // There are still three new atoms, but nullopt marks atom 2 as having no old counterpart.
      // The chain has conformers and no position is known for that atom, so the remap is refused.
      if (c.added_atom) mapping.atom_new_to_old[2] = std::nullopt;
      context.record_mapping(mapping);
    }
    auto first = context.auto_remap();
    if (c.twice) {
      // The first remap has to succeed, so that what stops the second call is the rule that a
      // block is remapped once. Even an identity mapping does not lift that rule.
      ASSERT_TRUE(first.has_value());
      first = context.auto_remap();
    }
    ASSERT_FALSE(first.has_value()) << c.message;
    EXPECT_EQ(first.error().message(), c.message);
  }
}

TEST(OperationContext, IdentityRemapMovesNothing) {
  const Molecule source = chain();
  const MoleculeOpSpec contract =
      test_contract(CipStateTransition::Preserve, 0x6, MappingRequirement::Required);
  OperationContext context = open(source, contract);
  context.record_mapping(model::identity_atom_bond_maps(3, 2));
  ASSERT_TRUE(context.auto_remap().has_value());
  // The mask records that the remap ran, which is separate from staging: an identity mapping
  // changes nothing, so both slots stay unstaged and can go on being shared.
  EXPECT_EQ(context.remapped_blocks(), 0x6);
  EXPECT_EQ(context.slot_state(block::coordinates), SlotState::Unstaged);
  EXPECT_EQ(context.slot_state(block::properties), SlotState::Unstaged);
}

bool has_key(const model::PropertyStore& store, std::string_view key) {
  return store.contains(key);
}

TEST(OperationContext, ClearComputedStripsEveryComputedPropertyAndTheDescriptorCache) {
  Molecule source = chain();
  source.lock_descriptor_cache()->cache().scalars[0] = 3.0;
  const MoleculeOpSpec contract = test_contract(CipStateTransition::ClearComputed);
  auto result = run_operation(source, contract,
                              [](OperationContext& c) { return c.apply_cip_state_effect(); });
  ASSERT_TRUE(result.has_value());
  // Collects the molecule-level store and those of the atoms and bonds, so that the same checks
  // run on each. The pointers refer into result, which has to stay alive and unchanged during the
  // loop.
  auto stores = std::vector<const model::PropertyStore*>{&result->properties().props};
  for (const auto& atom : result->topology().atoms) stores.push_back(&atom.body.props);
  for (const auto& bond : result->topology().bonds) stores.push_back(&bond.properties);
  for (const model::PropertyStore* store : stores) {
    EXPECT_FALSE(has_key(*store, "_calc"));
    EXPECT_TRUE(has_key(*store, "note"));
    // The list of computed keys is emptied, not removed, so a reader still finds a string vector
    // under its key.
    EXPECT_EQ(*store->get(model::computed_props_key), model::PropertyValue::string_vector({}));
  }
  EXPECT_TRUE(has_key(source.topology().atoms[0].body.props, "_calc"));
  EXPECT_EQ(result->descriptor_cache_snapshot(), DescriptorQueryCache{});
  EXPECT_EQ(result->blocks()->coordinates, source.blocks()->coordinates);

  // A body that stripped the properties itself says so: the step then
  // leaves every block to the body.
  auto left = run_operation(source, contract, [](OperationContext& c) {
    c.mark_computed_cleared();
    return c.apply_cip_state_effect();
  });
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(block_ids(*left), block_ids(source));

  // Nothing to clear still publishes new blocks with equal content.
  const Molecule bare = molecule_from_parts({}, {}, {});
  auto republished =
      run_operation(bare, contract, [](OperationContext& c) { return c.apply_cip_state_effect(); });
  EXPECT_NE(republished->blocks()->topology, bare.blocks()->topology);
  EXPECT_NE(republished->blocks()->properties, bare.blocks()->properties);
}

TEST(OperationContext, PreserveAndAssignKeepTheDescriptorCacheAndShareBlocks) {
  // Neither policy clears anything, so the effect step must not give the result a new block: even
  // the addresses equal those of the source.
  for (const CipStateTransition policy :
       {CipStateTransition::Preserve, CipStateTransition::Assign}) {
    Molecule source = chain();
    source.lock_descriptor_cache()->cache().lists[0] = std::vector<double>{1.0};
    const MoleculeOpSpec contract = test_contract(policy);
    auto result = run_operation(source, contract,
                                [](OperationContext& c) { return c.apply_cip_state_effect(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(block_ids(*result), block_ids(source));
    EXPECT_EQ(result->descriptor_cache_snapshot().lists[0], std::vector<double>{1.0});
  }
}

TEST(OperationContext, ComputedListOfTheWrongKindFailsTheClear) {
  model::TopologyBlock topology;
  topology.atoms.resize(1);
  (void)topology.atoms[0].body.props.insert(model::PropertyText(model::computed_props_key),
                                            model::PropertyValue::int32(1));
  topology.adjacency.offsets = {0, 0};
  const Molecule source = molecule_from_parts(std::move(topology), {}, {});
  const MoleculeOpSpec contract = test_contract(CipStateTransition::ClearComputed);
  OperationContext context = open(source, contract);
  auto cleared = context.apply_cip_state_effect();
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error().variant_name(), "AtomProperty");
  EXPECT_EQ(cleared.error().message(),
            "computed property list has the wrong value kind: property value has kind Int, "
            "expected StringVector");
  // The failed step does not count as applied, and the topology is back in its slot as staged
  // instead of being left checked out.
  EXPECT_FALSE(context.cip_state_applied());
  EXPECT_EQ(context.slot_state(block::topology), SlotState::Staged);
}

TEST(OperationContext, SealedContextAcceptsOnlyItsOwnFinalisation) {
  const Molecule source = chain();
  const MoleculeOpSpec contract = test_contract();
  OperationContext context = open(source, contract);
  ASSERT_TRUE(rename(context, "sealed").has_value());
  auto pending = context.seal_pending_molecule();
  ASSERT_TRUE(pending.has_value());
  const std::string sealed =
      "operation `test_operation` did not commit transaction already sealed as pending molecule";
  // Once sealed, the context refuses these four calls with one and the same text. The checkout
  // after them is refused too, but as BlockCheckedOut, so a caller cannot recognise a sealed
  // context by the error variant alone.
  EXPECT_EQ(context.seal_pending_molecule().error().message(), sealed);
  EXPECT_EQ(context.record_preserved(0x1).error().message(), sealed);
  EXPECT_EQ(context.apply_cip_state_effect().error().message(), sealed);
  EXPECT_EQ(context.install_topology({}).error().message(), sealed);
  EXPECT_EQ(context.checkout_topology().error().variant_name(), "BlockCheckedOut");

  OperationContext other = open(source, contract);
  ASSERT_TRUE(other.seal_pending_molecule().has_value());
  std::optional<PendingMolecule> from_first(std::move(*pending));
  auto refused = finalize_pending_molecule(std::move(other), from_first);
  EXPECT_EQ(refused.error().message(),
            "operation `test_operation` did not commit foreign pending molecule");
  // The refused call above already emptied the optional, so a retry with a fresh context finds
  // nothing to finalise. A pending molecule gets one attempt, even if that attempt is made with
  // the wrong context.
  EXPECT_EQ(finalize_pending_molecule(open(source, contract), from_first).error().message(),
            "operation `test_operation` did not commit pending molecule already finalized");
}

TEST(OperationContext, FinalisedPendingMoleculeCommits) {
  const Molecule source = chain();
  const MoleculeOpSpec contract = test_contract();
  OperationContext context = open(source, contract);
  ASSERT_TRUE(rename(context, "pending").has_value());
  // The optional is handed over by reference and emptied when it is used, which is what makes a
  // second use detectable.
  std::optional<PendingMolecule> pending(std::move(*context.seal_pending_molecule()));
  auto committed = finalize_pending_molecule(std::move(context), pending);
  ASSERT_TRUE(committed.has_value());
  EXPECT_EQ(committed->properties().name->view(), "pending");
  EXPECT_EQ(committed->blocks()->topology, source.blocks()->topology);
  EXPECT_FALSE(pending.has_value());
}

TEST(OperationContext, ConditionalAssignmentSharesBorrowedBlocks) {
  const Molecule source = chain();
  const MoleculeOpSpec contract = test_contract();
  OperationContext context = open(source, contract);
  ASSERT_TRUE(context.check_conditional_assignment().has_value());
  model::MoleculeProperties changed = source.properties();
  changed.name = model::PropertyText("labelled");
  // Topology is passed as a pointer to the source's own block and the properties as a new value.
  // The borrowed block counts as unchanged and stays shared after the commit; the value is
  // published in its place.
  ASSERT_TRUE(
      context.apply_conditional_assignment(&source.topology(), std::move(changed)).has_value());
  auto result = commit_op_context(std::move(context));
  EXPECT_EQ(result->blocks()->topology, source.blocks()->topology);
  EXPECT_EQ(result->properties().name->view(), "labelled");

  // A borrowed topology has to be the source's own block. This one lives outside the molecule, so
  // it is refused even though the properties pointer does refer to the source.
  const model::TopologyBlock stranger;
  OperationContext foreign = open(source, contract);
  EXPECT_EQ(foreign.apply_conditional_assignment(&stranger, &source.properties()).error().message(),
            "operation `test_operation` did not commit foreign borrowed topology candidate");
  OperationContext staged = open(source, contract);
  // With the properties already staged, a conditional assignment could overwrite the body's own
  // change, so the check refuses before anything is applied.
  ASSERT_TRUE(rename(staged, "x").has_value());
  EXPECT_EQ(staged.check_conditional_assignment().error().message(),
            "operation `test_operation` did not commit conditional assignment requires unstaged "
            "topology and "
            "properties");
}

}  // namespace
}  // namespace tarvex::ops
