// The hydrogen operations on molecule values: blocks, derived facts,
// computed properties and the in-place forms.
#include "ops/hydrogen_op.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/rings/ring_info.hpp"
#include "molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;
namespace ops = tarvex::ops;

// No "__computedProps" entry lists a key that is still stored.
void expect_no_computed(const model::PropertyStore& store, const std::string& where) {
  // Looks for the two keys themselves, so a value left in the store fails the test whether or not
  // it is still listed as computed.
  EXPECT_FALSE(store.contains("_calc")) << where;
  EXPECT_FALSE(store.contains("numArom")) << where;
}

// Applies the check to the atoms, the bonds and the molecule's own props; conformer props are not
// looked at.
void expect_no_computed(const ops::Molecule& molecule) {
  for (const auto& atom : molecule.topology().atoms) expect_no_computed(atom.body.props, "atom");
  for (const auto& bond : molecule.topology().bonds) expect_no_computed(bond.properties, "bond");
  expect_no_computed(molecule.properties().props, "molecule");
}

// The chain with a ring record and a valence cache in its derived cache.
ops::Molecule chain_with_derived(bool with_valences) {
  const ops::Molecule plain = ops_test::chain(3);
  std::optional<ops::ValenceCache> valences;
  // The second list holds the implicit hydrogens of each atom: 3 on both ends of the chain and 2
  // in the middle, 8 in all.
  if (with_valences) valences = ops::ValenceCache{{1, 2, 1}, {3, 2, 3}};
  // A default record is enough here, because the tests tell this record from another by its
  // pointer.
  auto ring = std::make_shared<const core::RingInfo>();
  auto molecule = ops::assemble_molecule_with_derived(
      plain.topology(), plain.coordinates(), plain.properties(), std::move(valences), ring);
  return molecule;
}

TEST(HydrogenOperations, AddingHydrogensToAChain) {
  // With hint false the source has no valence cache, and the addition must reach the same counts
  // without it: 3 + 8 = 11 atoms and 2 + 8 = 10 bonds.
  for (const bool hint : {true, false}) {
    const ops::Molecule source = chain_with_derived(hint);
    auto result = ops::with_hydrogens_op(source, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const ops::Molecule& out = *result;
    EXPECT_EQ(out.topology().atoms.size(), 11u);
    EXPECT_EQ(out.topology().bonds.size(), 10u);
    for (const auto& conformer : out.coordinates().conformers_3d) {
      // Conformers hold one point per atom, so each must grow along with the topology, as must the
      // per-atom SD list below.
      EXPECT_EQ(conformer.coordinates.size(), 11u);
    }
    EXPECT_EQ(out.coordinates().conformers_2d[0].coordinates.size(), 11u);
    EXPECT_EQ(out.properties().sdf_property_lists[0].values.size(), 11u);
    expect_no_computed(out);
    // Only computed properties are dropped; an ordinary one such as this stays on its atom.
    EXPECT_TRUE(out.topology().atoms[0].body.props.contains("note"));
    // A fresh valence cache; the ring record stays.
    EXPECT_NE(out.derived().validity & ops::derived::valence, 0);
    ASSERT_TRUE(out.derived().valence_cache.has_value());
    EXPECT_EQ(out.derived().valence_cache->implicit_hydrogens.size(), 11u);
    // The three hydrogens that were implicit on atom 0 are now atoms of their own, so none is left
    // to imply.
    EXPECT_EQ(out.derived().valence_cache->implicit_hydrogens[0], 0u);
    // The same record can be kept because an added hydrogen has a single bond partner and so
    // neither opens nor closes a ring.
    EXPECT_EQ(out.derived().ring_info, source.derived().ring_info);
    EXPECT_NE(out.derived().validity & ops::derived::ring_info, 0);
    // The source keeps its value.
    EXPECT_EQ(source.topology().atoms.size(), 3u);
    // The computed property is still on the source, so the clearing was done on a copy of the
    // topology.
    EXPECT_TRUE(source.topology().atoms[0].body.props.contains("_calc"));
  }
}

TEST(HydrogenOperations, UnsetSourceDimensionIsFilledIn) {
  const ops::Molecule chain = ops_test::chain(2);
  model::CoordinateBlock coordinates;
  // The conformer is flagged 3D while the block's source dimension stays unset, so the flag is
  // what the dimension can be derived from.
  coordinates.conformers_3d.push_back({0, {{0, 0, 0}, {1.5, 0, 0}}, {}, true});
  auto blocks = std::make_shared<ops::MoleculeBlocks>();
  blocks->topology = chain.blocks()->topology;
  blocks->coordinates = std::make_shared<const model::CoordinateBlock>(coordinates);
  blocks->properties = chain.blocks()->properties;
  blocks->derived = std::make_shared<const ops::DerivedCache>();
  const ops::Molecule source(std::move(blocks));
  ASSERT_FALSE(source.coordinates().source_coordinate_dim.has_value());
  auto result = ops::with_hydrogens_op(source, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->coordinates().source_coordinate_dim, model::CoordinateDimension::ThreeD);
}

// A block the addition has nothing to grow in stays the source's; the
// chain's conformers and SD list grow, so its blocks are new.
TEST(HydrogenOperations, BlocksWithNothingToGrowStayShared) {
  // Empty coordinates and properties hold no per-atom rows, so the new hydrogens give these blocks
  // nothing to extend.
  const ops::Molecule bare = ops::molecule_from_parts(ops_test::chain(2).topology(), {}, {});
  for (const bool in_place : {false, true}) {
    // The copy starts out sharing its blocks with bare, so the in-place form can be held to the
    // same pointer checks as the other.
    ops::Molecule result = bare;
    if (in_place) {
      ASSERT_TRUE(ops::add_hydrogens_in_place_op(result, {}).has_value());
    } else {
      auto made = ops::with_hydrogens_op(bare, {});
      ASSERT_TRUE(made.has_value()) << made.error().message();
      result = std::move(*made);
    }
    // Two chain atoms with three hydrogens each make 2 + 6 = 8.
    EXPECT_EQ(result.topology().atoms.size(), 8u);
    EXPECT_EQ(result.blocks()->coordinates, bare.blocks()->coordinates);
    EXPECT_EQ(result.blocks()->properties, bare.blocks()->properties);
    expect_no_computed(result);
  }
  const ops::Molecule chain = chain_with_derived(true);
  auto grown = ops::with_hydrogens_op(chain, {});
  ASSERT_TRUE(grown.has_value());
  EXPECT_NE(grown->blocks()->coordinates, chain.blocks()->coordinates);
  EXPECT_NE(grown->blocks()->properties, chain.blocks()->properties);
}

TEST(HydrogenOperations, InPlaceFormsChangeOnlyTheTarget) {
  ops::Molecule target = ops_test::chain(2);
  // This copy shares the target's blocks, so an edit that wrote into them instead of replacing
  // them would show up here.
  const ops::Molecule other = target;
  ASSERT_TRUE(ops::add_hydrogens_in_place_op(target, {}).has_value());
  EXPECT_EQ(target.topology().atoms.size(), 8u);
  EXPECT_EQ(other.topology().atoms.size(), 2u);

  ASSERT_TRUE(ops::remove_hydrogens_in_place_op(target, {}).has_value());
  EXPECT_EQ(target.topology().atoms.size(), 2u);
  // The comparison is by value: removal drops the six hydrogen points and must leave the chain's
  // own points as they were.
  EXPECT_EQ(target.coordinates(), other.coordinates());
}

TEST(HydrogenOperations, FailuresLeaveTheTargetAsItWas) {
  ops::Molecule target = ops_test::chain(2);
  const auto before = ops_test::block_ids(target);
  // The chain has atoms 0 and 1 only, so id 5 makes the whole call fail, and the block ids taken
  // before it must still match.
  auto failed = ops::add_hydrogens_in_place_op(
      target, core::AddHsParams{.only_on_atoms = std::vector<std::uint64_t>{5}});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "Hydrogen");
  EXPECT_EQ(failed.error().message(),
            "hydrogen transformation failed: add_hydrogens received only_on_atoms id 5 outside 2 "
            "atoms");
  EXPECT_EQ(ops_test::block_ids(target), before);
}

TEST(HydrogenOperations, RemovingHydrogensAfterAddingThem) {
  const ops::Molecule source = chain_with_derived(true);
  auto added = ops::with_hydrogens_op(source, {});
  ASSERT_TRUE(added.has_value());
  auto removed = ops::without_hydrogens_op(*added, {});
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  const ops::Molecule& out = *removed;
  EXPECT_EQ(out.topology().atoms.size(), 3u);
  // Exact equality of the floating-point values: the chain's points have to come through the round
  // trip unchanged.
  EXPECT_EQ(out.coordinates().conformers_3d[0].coordinates,
            source.coordinates().conformers_3d[0].coordinates);
  EXPECT_EQ(out.properties().sdf_property_lists, source.properties().sdf_property_lists);
  expect_no_computed(out);
  // Valences and the ring record come from the remover's sanitization,
  // replacing the source's record; ring families never survive.
  EXPECT_NE(out.derived().validity & ops::derived::valence, 0);
  // The eight removed atoms are counted as implicit again, which gives back the rows
  // chain_with_derived started from.
  EXPECT_EQ(out.derived().valence_cache->implicit_hydrogens, (std::vector<std::uint32_t>{3, 2, 3}));
  EXPECT_NE(out.derived().validity & ops::derived::ring_info, 0);
  ASSERT_NE(out.derived().ring_info, nullptr);
  EXPECT_NE(out.derived().ring_info, source.derived().ring_info);
  EXPECT_TRUE(out.derived().ring_info->initialized);
  EXPECT_EQ(out.derived().validity & ops::derived::ring_families, 0);

  // Without sanitizing no ring record comes back and the bit is cleared.
  auto unsanitized = ops::without_hydrogens_op(*added, core::RemoveHsParams{.sanitize = false});
  ASSERT_TRUE(unsanitized.has_value());
  EXPECT_EQ(unsanitized->derived().validity & ops::derived::ring_info, 0);
  EXPECT_EQ(unsanitized->derived().ring_info, nullptr);
}

}  // namespace
