// Directions around double bonds from cis/trans codes and from conformers.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/stereo/bond_dirs.hpp"
#include "legacy_test_support.hpp"

namespace {

using namespace legacy_test;
using tarvex::core::DoubleBondConformer;
using tarvex::core::set_double_bond_neighbor_directions;
using tarvex::model::BondDirection;
using tarvex::model::BondStereo;
using Point = std::array<double, 3>;

// Builds the topology from the rows, runs the direction setter and hands back its result. Without
// a conformer the stereo codes in the rows are the source; with one, its coordinates are.
tarvex::core::DoubleBondDirections directions(const core_test::Rows& rows,
                                              const DoubleBondConformer* conformer = nullptr) {
  auto topology = core_test::topology(rows);
  // The rings have to be read before the topology is moved into the setter below.
  const auto rings = symm_rings(topology);
  auto out = set_double_bond_neighbor_directions(std::move(topology), rings, conformer);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
  return out ? std::move(*out) : tarvex::core::DoubleBondDirections{};
}

// Legacy perception of the directed molecule in clean mode, which drops the
// stored code and derives Z/E from the directions alone.
BondStereo perceived(tarvex::model::TopologyBlock topology, std::uint64_t bond) {
  // The valences are computed in a statement of their own because the next call moves the topology
  // away. The parameter is taken by value, so a test can ask about several bonds of the same
  // result.
  const auto valence_rows = valences(topology);
  auto outcome = tarvex::core::assign_stereochemistry_legacy(std::move(topology), valence_rows,
                                                             tarvex::core::RingInfo{}, true, false);
  EXPECT_TRUE(outcome.has_value());
  // A failed perception yields None, which also fails a comparison with E or Z at the caller.
  return outcome ? outcome->topology.bonds[bond].stereo : BondStereo::None;
}

TEST(BondDirs, NoCandidateLeavesTheTopologyAlone) {
  const auto rows = core_test::rows("C C C O", "0-1 1-2 2=3");
  const auto out = directions(rows);
  // The comparison covers the whole topology against a fresh build from the same rows, so a stray
  // direction or a changed stereo field on any bond would show.
  EXPECT_EQ(out.topology, core_test::topology(rows));
  EXPECT_FALSE(out.marked_any);
}

TEST(BondDirs, CodesGiveTheStatedDirections) {
  // Both single bonds begin at their double-bond atom.
  auto trans = core_test::rows("C C C C", "1=2 1-0 2-3");
  // Atoms 0 and 3 are the references the code speaks about: they lie on opposite sides of the
  // double bond 1=2.
  stereo(trans, 0, BondStereo::Trans, 0, 3);
  const auto t = directions(trans);
  // Both marks are read outward from the double bond, so opposite marks put the substituents on
  // opposite sides, which is trans, and equal marks mean cis. Had a bond been stored from the far
  // atom, as 0-1, the same geometry would need the other mark on it.
  EXPECT_EQ(t.topology.bonds[1].direction, BondDirection::EndDownRight);
  EXPECT_EQ(t.topology.bonds[2].direction, BondDirection::EndUpRight);

  auto cis = core_test::rows("C C C C", "1=2 1-0 2-3");
  stereo(cis, 0, BondStereo::Cis, 0, 3);
  const auto c = directions(cis);
  // The first bond gets the same mark as in the trans case and just the second one changes. What
  // carries the geometry is the relation between the two marks, not either mark alone.
  EXPECT_EQ(c.topology.bonds[1].direction, BondDirection::EndDownRight);
  EXPECT_EQ(c.topology.bonds[2].direction, BondDirection::EndDownRight);
}

TEST(BondDirs, SecondSubstituentGetsTheOppositeMark) {
  // C1 carries C0 and Cl4; both bonds begin at C1. C0 trans to C3 puts the
  // higher-ranked chlorine cis to C3: Z.
  auto rows = core_test::rows("C C C C Cl", "1=2 1-0 2-3 1-4");
  stereo(rows, 0, BondStereo::Trans, 0, 3);
  const auto out = directions(rows);
  const auto& bonds = out.topology.bonds;
  // Neither mark may be None before the two are compared; otherwise one marked and one unmarked
  // bond would also count as different.
  ASSERT_NE(bonds[1].direction, BondDirection::None);
  EXPECT_NE(bonds[3].direction, BondDirection::None);
  EXPECT_NE(bonds[1].direction, bonds[3].direction);
  EXPECT_EQ(perceived(out.topology, 0), BondStereo::Z);
}

TEST(BondDirs, RingSizeDecidesWhetherARingDoubleBondIsOriented) {
  // Both sizes get the same cis code on the same bond, so the ring size is the only thing that can
  // change the outcome: 7 stays without directions, 8 gets them.
  for (const std::uint64_t size : {7u, 8u}) {
    std::string atoms;
    for (std::uint64_t i = 0; i < size; ++i) atoms += "C ";
    auto rows = core_test::rows(atoms, core_test::ring_bonds(size, '-'));
    rows.bonds[0].order = tarvex::model::BondOrder::Double;
    // The references are the ring neighbours of the double bond 0=1: atom 2 beside atom 1, and the
    // last atom beside atom 0, which is 7 in the ring of eight.
    stereo(rows, 0, BondStereo::Cis, size - 1, 2);
    const auto out = directions(rows);
    const bool oriented = out.topology.bonds[1].direction != BondDirection::None;
    // The size is streamed so that a failure tells which of the two rings it came from.
    EXPECT_EQ(oriented, size == 8) << size;
  }
}

TEST(BondDirs, ConjugatedChainSharesOneDirection) {
  // (2E,4E)-hexa-2,4-diene from codes: the middle single bond serves both
  // double bonds, and perception finds both E again.
  auto rows = core_test::rows("C C C C C C", "0-1 1=2 2-3 3=4 4-5");
  // Bond 2 (2-3) is a neighbour of both double bonds and can hold one mark. Once the first double
  // bond has fixed it, the second has to fit the mark on 4-5 to it; marking each double bond on
  // its own could overwrite the shared one and turn the other's E into Z.
  stereo(rows, 1, BondStereo::Trans, 0, 3);
  stereo(rows, 3, BondStereo::Trans, 2, 5);
  const auto out = directions(rows);
  EXPECT_EQ(perceived(out.topology, 1), BondStereo::E);
  EXPECT_EQ(perceived(out.topology, 3), BondStereo::E);

  auto mixed = core_test::rows("C C C C C C", "0-1 1=2 2-3 3=4 4-5");
  stereo(mixed, 1, BondStereo::Trans, 0, 3);
  // The code on bond 3 is the one change from the case above. Bond 1 must stay E, so the new
  // geometry cannot be reached by turning the shared mark alone. Each double-bond atom has a
  // single heavy substituent, so trans reads as E and cis as Z.
  stereo(mixed, 3, BondStereo::Cis, 2, 5);
  const auto m = directions(mixed);
  EXPECT_EQ(perceived(m.topology, 1), BondStereo::E);
  EXPECT_EQ(perceived(m.topology, 3), BondStereo::Z);
}

TEST(BondDirs, WavyNeighbourRemovesOrMarksTheDoubleBond) {
  // A wavy bond beginning at the double-bond atom and flagged unknown takes
  // the double bond off the work list.
  auto off = core_test::rows("C C C C", "1=2 1-0 2-3");
  stereo(off, 0, BondStereo::Trans, 0, 3);
  direct(off, 1, BondDirection::Unknown);
  (void)off.bonds[1].properties.insert("_UnknownStereo", tarvex::model::PropertyValue::int32(1));
  const auto removed = directions(off);
  // The trans code alone would give bond 2 a mark, as in CodesGiveTheStatedDirections. Its absence
  // shows that the double bond was skipped and not just left half done.
  EXPECT_EQ(removed.topology.bonds[2].direction, BondDirection::None);
  EXPECT_FALSE(removed.marked_any);

  // Met while orienting (it begins at the far atom), it marks the bond Any.
  auto met = core_test::rows("C C C C", "1=2 0-1 2-3");
  stereo(met, 0, BondStereo::Trans, 0, 3);
  direct(met, 1, BondDirection::Unknown);
  const auto marked = directions(met);
  EXPECT_TRUE(marked.marked_any);
  EXPECT_EQ(marked.topology.bonds[0].stereo, BondStereo::Any);
  // The code becomes Any, but the two reference atoms stay as they were set.
  EXPECT_EQ(
      marked.topology.bonds[0].stereo_atoms,
      (std::vector<tarvex::model::AtomId>{tarvex::model::AtomId(0), tarvex::model::AtomId(3)}));
}

TEST(BondDirs, ConformerGeometryDecides) {
  const auto rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  // Atoms 1 and 2 hold the double bond along x. In the first set the substituents have y = -1 and
  // y = 1, on opposite sides; the second set changes just the sign of the first y and brings both
  // to the same side. The rows carry no stereo code, so the E and Z below come from the
  // coordinates.
  const std::vector<Point> trans{{-0.7, -1.0, 0.0}, {0, 0, 0}, {1.3, 0, 0}, {2.0, 1.0, 0.0}};
  const std::vector<Point> cis{{-0.7, 1.0, 0.0}, {0, 0, 0}, {1.3, 0, 0}, {2.0, 1.0, 0.0}};
  const DoubleBondConformer t{0, "3D", trans};
  const DoubleBondConformer c{0, "3D", cis};
  EXPECT_EQ(perceived(directions(rows, &t).topology, 1), BondStereo::E);
  EXPECT_EQ(perceived(directions(rows, &c).topology, 1), BondStereo::Z);

  // A substituent in line with the double bond and alone on its atom.
  const std::vector<Point> linear{{-1.5, 0, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.0, 1.0, 0.0}};
  const DoubleBondConformer l{0, "3D", linear};
  const auto out = directions(rows, &l);
  EXPECT_TRUE(out.marked_any);
  EXPECT_EQ(out.topology.bonds[1].stereo, BondStereo::Any);
}

TEST(BondDirs, EntryChecksFailBeforeAnyBondIsTouched) {
  auto topology = core_test::molecule("C C C C", "0-1 1=2 2-3");
  const auto rings = symm_rings(topology);
  const std::vector<Point> short_rows{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // The id 7 and the label "3D" come back in the message, so a caller can tell which conformer did
  // not match the four atoms.
  const DoubleBondConformer wrong{7, "3D", short_rows};
  auto rows_error = set_double_bond_neighbor_directions(topology, rings, &wrong);
  ASSERT_FALSE(rows_error.has_value());
  EXPECT_EQ(rows_error.error().message(),
            "invalid conformer: 3D conformer 7 has 3 coordinate rows, expected 4");

  auto uninitialised =
      set_double_bond_neighbor_directions(topology, tarvex::core::RingInfo{}, nullptr);
  ASSERT_FALSE(uninitialised.has_value());
  EXPECT_EQ(uninitialised.error().message(), "ring information is not initialized");

  // The change is made on a copy because the intact rings are needed again for the last check.
  auto stale = rings;
  stale.atom_members.resize(2);
  stale.decomposition.reset();
  auto mismatch = set_double_bond_neighbor_directions(topology, stale, nullptr);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "ring atom rows have length 2, expected 4");

  auto rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  // Z is set without naming reference atoms. The code cannot be turned into directions then, as
  // nothing says which substituents it refers to.
  rows.bonds[1].stereo = BondStereo::Z;
  auto missing = set_double_bond_neighbor_directions(core_test::topology(rows), rings, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "bond 1 stereo Z requires two stereo references");
}

TEST(BondDirs, RingInformationMayPredateAddedHydrogens) {
  // Rings of the heavy atoms still hold after hydrogens were appended.
  auto heavy = core_test::molecule("C C C", core_test::ring_bonds(3, '-'));
  auto rings = tarvex::core::find_rings_fast(tarvex::core::ring_graph_view(heavy)).value();
  auto with_h = core_test::molecule("C C C H", core_test::ring_bonds(3, '-') + " 0-3");
  // The rings list three atoms while the molecule has four. That is accepted when the extra atom
  // is a hydrogen, but not for a carbon, even though this carbon hangs on a single bond and leaves
  // the ring as it was.
  EXPECT_TRUE(tarvex::core::ring_info_fits_added_hydrogens(with_h, rings));
  auto with_c = core_test::molecule("C C C C", core_test::ring_bonds(3, '-') + " 0-3");
  EXPECT_FALSE(tarvex::core::ring_info_fits_added_hydrogens(with_c, rings));
  EXPECT_TRUE(tarvex::core::check_double_bond_ring_info(with_h, rings).has_value());
  EXPECT_EQ(tarvex::core::check_double_bond_ring_info(with_c, rings).error().message(),
            "ring atom rows have length 3, expected 4");
}

TEST(BondDirs, Geometry) {
  // The second vector is off the exact opposite by about 0.6 degrees here and by about 5.7 degrees
  // in the next check, so the tolerance lies between the two.
  EXPECT_TRUE(tarvex::core::nearly_antiparallel({1, 0, 0}, {-1, 0.01, 0}));
  EXPECT_FALSE(tarvex::core::nearly_antiparallel({1, 0, 0}, {-1, 0.1, 0}));
  // A vector of zero length has no direction and is treated like a substituent in line with the
  // bond, one that gives no side.
  EXPECT_TRUE(tarvex::core::nearly_antiparallel({0, 0, 0}, {1, 0, 0}));
  // Seen along the middle bond on x, the first point lies at +y and the last at -y, half a turn
  // apart. In the next check the last point lies at +z, a quarter turn away.
  EXPECT_NEAR(tarvex::core::dihedral_angle({0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, -1, 0}),
              3.141592653589793, 1e-12);
  EXPECT_NEAR(tarvex::core::dihedral_angle({0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}),
              1.5707963267948966, 1e-12);
}

}  // namespace
