// The adapter view: construction from a molecule, conversion back to a
// topology, and the toolkit callbacks.
#include <gtest/gtest.h>

#include "inchi/adapter_view.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

using testing::from_smiles;

// Puts each atom at the same point. Only the 3D rows have a z of 3, so z tells which collection a
// conformer in the view came from.
model::CoordinateBlock coordinates_of(std::size_t atoms, bool with_2d, bool with_3d) {
  model::CoordinateBlock block;
  if (with_2d) block.conformers_2d.push_back({0, std::vector<std::array<double, 2>>(atoms, {1.0, 2.0}), {}});
  if (with_3d) block.conformers_3d.push_back({0, std::vector<std::array<double, 3>>(atoms, {1.0, 2.0, 3.0}), {}, true});
  return block;
}

TEST(AdapterView, ConformerChoice) {
  const ops::Molecule ethanol = from_smiles("CCO");
  const auto& topology = ethanol.topology();
  auto flat = build_adapter_view(topology, coordinates_of(3, true, false), nullptr);
  ASSERT_TRUE(flat.has_value());
  ASSERT_EQ(flat->conformers.size(), 1u);
  // A 2D conformer is widened to three coordinates with z set to 0, while x and y are kept.
  EXPECT_EQ(flat->conformers[0][1][2], 0.0);
  EXPECT_EQ(flat->conformers[0][1][0], 1.0);

  // With both collections filled and no source order, the view cannot tell which conformer comes
  // first, so it refuses instead of picking one.
  auto mixed = build_adapter_view(topology, coordinates_of(3, true, true), nullptr);
  ASSERT_FALSE(mixed.has_value());
  EXPECT_EQ(mixed.error(), "mixed coordinate collections lack their source conformer order");

  auto ordered_block = coordinates_of(3, true, true);
  // One flag per conformer in source order: 1 takes the next 3D conformer and 0 the next 2D one.
  // The first conformer therefore has z = 3.
  ordered_block.source_conformer_order = std::vector<std::uint8_t>{1, 0};
  auto ordered = build_adapter_view(topology, ordered_block, nullptr);
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(ordered->conformers[0][0][2], 3.0);
}

TEST(AdapterView, NeighbourListsFollowBondOrder) {
  auto view = build_adapter_view(from_smiles("CC(O)N").topology(), {}, nullptr);
  ASSERT_TRUE(view.has_value());
  // Atom 1 is the central carbon. Each neighbour entry pairs an atom index with a bond index, so
  // {3, 2} means nitrogen reached through bond 2.
  ASSERT_EQ(view->neighbours[1].size(), 3u);
  EXPECT_EQ(view->neighbours[1][0], (AdapterNeighbour{0, 0}));
  EXPECT_EQ(view->neighbours[1][1], (AdapterNeighbour{2, 1}));
  EXPECT_EQ(view->neighbours[1][2], (AdapterNeighbour{3, 2}));
  EXPECT_EQ(bond_between(view->neighbours, 1, 3), std::optional<std::uint32_t>(2));
  EXPECT_EQ(bond_between(view->neighbours, 0, 3), std::nullopt);
  // Atom 9 lies past the four neighbour lists; the lookup answers with no bond, just as it does
  // for two atoms that are not joined.
  EXPECT_EQ(bond_between(view->neighbours, 9, 3), std::nullopt);
}

TEST(AdapterView, RoundTripsThroughTopology) {
  const ops::Molecule alanine = from_smiles("C[C@@H](C(=O)O)N");
  auto view = build_adapter_view(alanine.topology(), {}, nullptr);
  ASSERT_TRUE(view.has_value());
  // Set before the conversion, so the trip starts from a view in which an atom already carries a
  // rank.
  view->atoms[0].cip_rank = 3;
  auto topology = adapter_view_to_topology(*view);
  ASSERT_TRUE(topology.has_value());
  // Atom 1 is the stereocentre, and its tag must return as the same value, not merely as some
  // chiral tag.
  EXPECT_EQ(topology->atoms[1].body.chiral_tag, alanine.topology().atoms[1].body.chiral_tag);
  auto again = build_adapter_view(*topology, {}, nullptr);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->atoms, view->atoms);
  EXPECT_EQ(again->bonds, view->bonds);

  // 200 does not fit the charge field of the topology, and the conversion must report that instead
  // of wrapping to another charge.
  view->atoms[0].formal_charge = 200;
  auto refused = adapter_view_to_topology(*view);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "out of range integral type conversion attempted");
}

TEST(AdapterView, CallbacksNeedAndFillValences) {
  auto view = build_adapter_view(from_smiles("CC(O)N").topology(), {}, nullptr);
  ASSERT_TRUE(view.has_value());
  // Ranking before the valences are computed must fail. The order is valences first, then ranks.
  auto ranks = compute_adapter_cip_ranks(*view);
  ASSERT_FALSE(ranks.has_value());
  EXPECT_EQ(ranks.error().message, "InChI callback requires the source property cache");
  ASSERT_TRUE(compute_adapter_valences(*view).has_value());
  // The methyl carbon has one bond, so 4 - 1 = 3 hydrogens are implicit. The value is written into
  // the view itself.
  EXPECT_EQ(view->atoms[0].implicit_valence, 3);
  ranks = compute_adapter_cip_ranks(*view);
  ASSERT_TRUE(ranks.has_value());
  EXPECT_EQ(ranks->size(), 4u);
  // Ranks are both returned, one per atom, and stored in the view's atoms.
  EXPECT_TRUE(view->atoms[3].cip_rank.has_value());
  EXPECT_EQ(adapter_total_hydrogens(view->atoms, 0), 3u);
}

TEST(AdapterView, TotalHydrogensAndAtomicNumbers) {
  std::vector<AdapterAtom> atoms(2);
  // With no_implicit set the total is the explicit count alone, so atom 0 gives 2 although its
  // implicit valence is unset.
  atoms[0].no_implicit = true;
  atoms[0].explicit_h_count = 2;
  EXPECT_EQ(adapter_total_hydrogens(atoms, 0), 2u);
  // Atom 1 allows implicit hydrogens but has no valence yet. An unset value is an error and is not
  // read as zero.
  EXPECT_EQ(adapter_total_hydrogens(atoms, 1).error().message,
            "implicit valence is not initialized");
  // A negative count cannot become an unsigned total, so it is refused too.
  atoms[1].implicit_valence = -1;
  EXPECT_EQ(adapter_total_hydrogens(atoms, 1).error().message,
            "out of range integral type conversion attempted");
  EXPECT_EQ(adapter_total_hydrogens(atoms, 2).error().message, "atom index out of range");
  // Both ends of the range are accepted: 0, the number of a dummy atom, and 118. The first number
  // past it is refused.
  EXPECT_EQ(check_atomic_number(0), 0);
  EXPECT_EQ(check_atomic_number(118), 118);
  EXPECT_EQ(check_atomic_number(119).error().message, "invalid atomic number: 119");
}

TEST(AdapterView, BondPastTheAtomsIsAGraphError) {
  // A bond row naming atom 7 of five atoms cannot come from a checked
  // topology; the view refuses it in rows assembled by hand.
  model::TopologyBlock broken = from_smiles("CCCCC").topology();
  // Valid atoms are 0 to 4. The error names the bond row as well as the atom, so the damaged row
  // can be found.
  broken.bonds[2].end = model::AtomId(7);
  auto built = build_adapter_view(broken, {}, nullptr);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "AdapterGraphError { bond_index: 2, atom_index: 7, atom_count: 5 }");
}

}  // namespace
}  // namespace tarvex::inchi
