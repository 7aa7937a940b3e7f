/*
 * Exercises the free functions that edit a MoleculeBuilderState: atoms, bonds, groups and
 * conformers go in or out, and the tests read the state's blocks directly to see what each call
 * left behind. A rejected bond, group or set of coordinates leaves the state as it was, while an
 * atom with an unusable attachment is kept and makes a later rebuild fail. Ids equal positions, so
 * removing a bond shifts the later ones together with the adjacency and the SD lists. The last
 * test converts a Molecule to a state and back.
 */
#include "ops/molecule_builder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "molecules.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

std::string message_of(const OperationError& error) { return error.message(); }

// Gives count carbons, atomic number 6, with no bonds between them; their ids run from 0 to count
// - 1.
MoleculeBuilderState carbons(std::uint64_t count) {
  MoleculeBuilderState state = empty_builder_state();
  for (std::uint64_t i = 0; i < count; ++i) builder_add_atom(state, 6, {});
  return state;
}

// Nothing is checked here, so a test can describe bonds the builder must refuse, such as 9-9.
model::BondSpec bond(std::uint64_t begin, std::uint64_t end,
                     model::BondOrder order = model::BondOrder::Single) {
  model::BondSpec spec;
  spec.begin = model::AtomId(begin);
  spec.end = model::AtomId(end);
  spec.order = order;
  return spec;
}

TEST(MoleculeBuilder, BondChecksRunInOrderAndLeaveTheBuilderAsItWas) {
  MoleculeBuilderState state = carbons(2);
  ASSERT_EQ(builder_add_bond(state, bond(0, 1)).value(), 0u);
  const model::TopologyBlock before = state.topology;
  // Bond 9-9 breaks three rules: Cis without reference atoms, end atoms out of range and a
  // self-loop. The expected message shows that the stereo rule is checked first.
  model::BondSpec cis = bond(9, 9);
  cis.stereo = model::BondStereo::Cis;
  // This self-loop also names the absent reference atom 7, and the range of the reference atoms is
  // checked before the loop.
  model::BondSpec far_stereo = bond(0, 0);
  far_stereo.stereo_atoms = {model::AtomId(0), model::AtomId(7)};
  // Bond 0 is already stored, so messages that say bond 1 use the id the new bond would have had.
  // The last case repeats bond 0-1 with its ends swapped, which still counts as the same bond.
  const std::pair<model::BondSpec, std::string> cases[] = {
      {cis, "invalid bond: CIS/TRANS bond stereo requires two reference atoms"},
      {bond(5, 0), "atom 5 is out of range for 2 atoms"},
      {bond(0, 5), "atom 5 is out of range for 2 atoms"},
      {far_stereo, "invalid edited topology: bond 1 stereo atoms 0-7 are out of range for 2 atoms"},
      {bond(0, 0), "invalid edited topology: bond 1 is a self-loop on atom 0"},
      {bond(1, 0), "bond 1-0 already exists"},
  };
  for (const auto& [spec, expected] : cases) {
    auto added = builder_add_bond(state, spec);
    ASSERT_FALSE(added.has_value()) << expected;
    EXPECT_EQ(added.error().variant_name(), "InvalidTopologyEdit");
    EXPECT_EQ(message_of(added.error()), expected);
    EXPECT_EQ(state.topology, before);
  }
}

TEST(MoleculeBuilder, AromaticBondsMarkTheirAtomsButOrderChangesDoNot) {
  MoleculeBuilderState state = carbons(3);
  ASSERT_TRUE(builder_add_bond(state, bond(0, 1, model::BondOrder::Aromatic)).has_value());
  ASSERT_TRUE(builder_add_bond(state, bond(1, 2)).has_value());
  EXPECT_TRUE(state.topology.bonds[0].is_aromatic);
  EXPECT_TRUE(state.topology.atoms[0].body.is_aromatic);
  EXPECT_TRUE(state.topology.atoms[1].body.is_aromatic);
  EXPECT_FALSE(state.topology.atoms[2].body.is_aromatic);
  // Changing the order writes the order alone. Bond 1 becomes aromatic by order, but its own flag
  // and that of atom 2 stay false, unlike when a bond is added as aromatic.
  ASSERT_TRUE(builder_set_bond_order(state, 1, model::BondOrder::Aromatic).has_value());
  EXPECT_EQ(state.topology.bonds[1].order, model::BondOrder::Aromatic);
  EXPECT_FALSE(state.topology.bonds[1].is_aromatic);
  EXPECT_FALSE(state.topology.atoms[2].body.is_aromatic);
  EXPECT_EQ(message_of(builder_set_bond_order(state, 7, model::BondOrder::Single).error()),
            "bond 7 is out of range for 2 bonds");
}

TEST(MoleculeBuilder, RemovingABondRenumbersTheLaterOnesAndTheirSdLists) {
  MoleculeBuilderState state = carbons(4);
  // Bonds 0-1, 1-2 and 2-3 get ids 0, 1 and 2.
  for (std::uint64_t i = 0; i < 3; ++i) ASSERT_TRUE(builder_add_bond(state, bond(i, i + 1)));
  model::SdfPropertyList list;
  list.target = model::SdfPropertyListTarget::Bond;
  // Bond i carries the value i, so the values still tell which bond a row belonged to after
  // renumbering.
  for (std::int32_t i = 0; i < 3; ++i) list.values.emplace_back(model::PropertyValue::int32(i));
  state.properties.sdf_property_lists.push_back(list);

  // Valid atoms without a bond between them, or the same atom twice, give false and not an error.
  // The removal below finds the stored bond 0-1 although it asks for 1-0.
  EXPECT_FALSE(builder_remove_bond_between_atoms(state, 0, 2).value());
  EXPECT_FALSE(builder_remove_bond_between_atoms(state, 1, 1).value());
  EXPECT_TRUE(builder_remove_bond_between_atoms(state, 1, 0).value());
  ASSERT_EQ(state.topology.bonds.size(), 2u);
  // Bond 1-2 moves from id 1 to id 0, which keeps ids equal to positions.
  EXPECT_EQ(state.topology.bonds[0].id.value, 0u);
  EXPECT_EQ(state.topology.bonds[0].begin.value, 1u);
  const auto& values = state.properties.sdf_property_lists[0].values;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(*values[0], model::PropertyValue::int32(1));
  EXPECT_EQ(*values[1], model::PropertyValue::int32(2));
  EXPECT_EQ(builder_degree(state, 0).value(), 0u);
  // Atom 2 now lists bonds 0 and 1, formerly 1 and 2, so the adjacency follows the renumbering.
  EXPECT_EQ(builder_neighbor_bonds(state, 2).value(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(message_of(builder_remove_bond_between_atoms(state, 4, 0).error()),
            "atom 4 is out of range for 4 atoms");

  // A new atom and a new bond each gain an absent entry in their lists.
  builder_add_atom(state, 8, {});
  ASSERT_TRUE(builder_add_bond(state, bond(3, 4)));
  // The list grows from 2 entries to 3: the new bond adds one, and the new atom adds none to a
  // list that targets bonds.
  EXPECT_EQ(state.properties.sdf_property_lists[0].values.size(), 3u);
  EXPECT_FALSE(state.properties.sdf_property_lists[0].values[2].has_value());
}

TEST(MoleculeBuilder, RebuiltEditsCheckGroupsAndKeepEverythingElse) {
  MoleculeBuilderState state = carbons(2);
  model::SubstanceGroup group;
  // No group is stored yet, so the first one must have id 0; id 3 is refused and nothing is added.
  group.id = model::SubstanceGroupId(3);
  const auto refused = builder_add_substance_group(state, group);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "InvalidTopology");
  EXPECT_TRUE(state.topology.substance_groups.empty());
  group.id = model::SubstanceGroupId(0);
  group.atoms = {model::AtomId(1)};
  EXPECT_EQ(builder_add_substance_group(state, group).value(), 0u);

  model::StereoGroup stereo;
  stereo.atoms = {model::AtomId(0), model::AtomId(0)};
  EXPECT_EQ(message_of(builder_add_stereo_group(state, stereo).error()),
            "Duplicate atom in StereoGroup");
  stereo.atoms = {model::AtomId(0)};
  EXPECT_EQ(builder_add_stereo_group(state, stereo).value(), 0u);

  // Set directly on the state to show that the charge edit, which rebuilds the topology, carries
  // the other atom fields over.
  state.topology.atoms[0].body.radical_electrons = 1;
  ASSERT_TRUE(builder_set_atom_formal_charge(state, 0, -1));
  EXPECT_EQ(state.topology.atoms[0].body.formal_charge, -1);
  EXPECT_EQ(state.topology.atoms[0].body.radical_electrons, 1);
  EXPECT_EQ(state.topology.substance_groups.size(), 1u);
  EXPECT_EQ(state.topology.stereo_groups.size(), 1u);
}

TEST(MoleculeBuilder, AnAtomWhoseAttachmentsFailIsKeptWithAnEmptyAdjacencyRow) {
  MoleculeBuilderState state = carbons(1);
  model::AtomProperties body;
  body.template_attachment_order =
      model::TemplateAttachmentOrder{{model::TemplateAttachment{model::AtomId(9), "R"}}};
  EXPECT_EQ(builder_add_atom(state, 6, body), 1u);
  EXPECT_EQ(state.topology.atoms.size(), 2u);
  // Two atoms need three offsets, so the new atom does have an adjacency row, and its degree can
  // be asked for.
  EXPECT_EQ(state.topology.adjacency.offsets.size(), 3u);
  EXPECT_EQ(builder_degree(state, 1).value(), 0u);
  // The next rebuild checks the row again.
  EXPECT_EQ(builder_set_atom_formal_charge(state, 0, 1).error().variant_name(), "InvalidTopology");
}

TEST(MoleculeBuilder, TwoDCoordinatesReplaceEvery2DConformer) {
  MoleculeBuilderState state = carbons(2);
  ASSERT_EQ(builder_add_conformer(state, BuilderPoints3D{{0, 0, 0}, {1, 0, 0}}).value(), 0u);
  // The first 2D conformer gets id 0 although a 3D one already has it, since each kind is numbered
  // separately.
  ASSERT_EQ(builder_add_conformer(state, BuilderPoints2D{{0, 0}, {1, 0}}).value(), 0u);
  ASSERT_EQ(builder_add_conformer(state, BuilderPoints2D{{0, 0}, {1, 0}}).value(), 1u);
  // The order was 3D, 2D, 2D. Both 2D conformers give way to one with id 0, so a single 2D byte
  // remains after the 3D one.
  ASSERT_TRUE(builder_set_2d_coordinates(state, {{5, 5}, {6, 6}}));
  ASSERT_EQ(state.coordinates.conformers_2d.size(), 1u);
  EXPECT_EQ(state.coordinates.conformers_2d[0].id, 0u);
  EXPECT_EQ(state.coordinates.source_conformer_order,
            (std::vector<std::uint8_t>{model::kConformerOrder3D, model::kConformerOrder2D}));
  EXPECT_EQ(builder_add_conformer(state, BuilderPoints2D{{0, 0}, {1, 0}}).value(), 1u);

  auto three_columns = builder_set_2d_coordinates(state, {{1, 2, 3}, {1, 2, 3}});
  ASSERT_FALSE(three_columns.has_value());
  EXPECT_EQ(std::get<errors::CoordinateInputError>(three_columns.error()).message(),
            "2D coordinates must have shape (num_atoms, 2); row 0 has 3 columns");
  // In IEEE arithmetic 1.0 / 0.0 is infinity. Wrong shapes and non-finite values come back as
  // different error types, so each is taken out of the variant by its own type.
  auto infinite = builder_set_2d_coordinates(state, {{1, 2}, {1, 1.0 / 0.0}});
  ASSERT_FALSE(infinite.has_value());
  EXPECT_EQ(std::get<OperationError>(infinite.error()).message(),
            "2D conformer 0 atom row 1 has a non-finite y coordinate");
  // These are the replacement and the one appended after it; neither failed call changed them.
  EXPECT_EQ(state.coordinates.conformers_2d.size(), 2u);
}

TEST(MoleculeBuilder, ARoundTripThroughABuilderRebuildsTheSameBlocks) {
  const Molecule source = ops_test::chain(4);
  const MoleculeBuilderState state = builder_state_from_molecule(source);
  const Molecule built = build_molecule_from_builder(state);
  EXPECT_EQ(built.topology(), source.topology());
  EXPECT_EQ(built.coordinates(), source.coordinates());
  EXPECT_EQ(built.properties(), source.properties());
  // The built molecule starts with no derived facts marked valid.
  EXPECT_EQ(built.derived().validity, 0);
}

}  // namespace
}  // namespace tarvex::ops
