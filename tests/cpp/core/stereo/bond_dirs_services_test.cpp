// The double-bond stereo services: wavy marking, controlling slots,
// reference checks, unknown stereo and neighbour directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/stereo/double_stereo.hpp"
#include "legacy_test_support.hpp"

namespace {

using namespace tarvex::core;
using legacy_test::direct;
using tarvex::model::BondDirection;

TEST(DoubleStereoServices, WavyBondsAreMarkedAndDirectionsDropped) {
  auto rows = core_test::rows("C C C C C", "0-1 1=2 2-3 3-4");
  direct(rows, 0, BondDirection::Unknown);
  direct(rows, 2, BondDirection::EndUpRight);
  direct(rows, 3, BondDirection::BeginWedge);
  direct(rows, 1, BondDirection::EitherDouble);
  // `keep` affects just the up and down marks of single bonds. The wavy mark and the wedge go in
  // both rounds. The topology is rebuilt from the rows each time, so the second round does not
  // start from the first one's result.
  for (const bool keep : {true, false}) {
    const auto out = mark_unknown_bond_stereo(core_test::topology(rows), keep);
    const auto* flag = out.bonds[0].properties.get(unknown_stereo_key);
    // The wavy mark moves from the direction into this property, so clearing the direction below
    // does not lose the information that the stereo is unknown.
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag->if_int(), 1);
    EXPECT_EQ(out.bonds[0].direction, BondDirection::None);
    EXPECT_EQ(out.bonds[2].direction, keep ? BondDirection::EndUpRight : BondDirection::None);
    EXPECT_EQ(out.bonds[3].direction, BondDirection::None);
    EXPECT_EQ(out.bonds[1].direction, BondDirection::EitherDouble);  // not single
  }
}

TEST(DoubleStereoServices, ControllingSlots) {
  // Ethylidene end: C1 has C0 and C3 besides the double bond 1=2.
  const auto topology = core_test::molecule("C C C C C C", "0-1 1=2 1-3 2-4 2-5 4-5");
  auto slots = double_bond_end_slots(topology.adjacency, 1, 1, "begin");
  ASSERT_TRUE(slots.has_value());
  // The slots follow the neighbour order of atom 1 and leave out atom 2, the other end of the
  // double bond.
  EXPECT_EQ(slots->slots[0], std::optional<std::uint64_t>(0));
  EXPECT_EQ(slots->slots[1], std::optional<std::uint64_t>(3));
  EXPECT_EQ(slot_of_controlling_atom(*slots, 3, 1, "begin").value(), 1);
  // Atom 5 is a substituent of atom 2, so it is in the molecule but at the wrong end for this
  // lookup.
  EXPECT_EQ(slot_of_controlling_atom(*slots, 5, 1, "begin").error().message(),
            "bond 1 begin controlling atom 5 does not match either slot");

  const auto bare = core_test::molecule("C C", "0=1");
  auto empty = double_bond_end_slots(bare.adjacency, 0, 0, "begin");
  ASSERT_TRUE(empty.has_value());
  // An end without substituents is valid; both slots just stay empty.
  EXPECT_EQ(*empty, ControllingSlots{});

  const auto crowded = core_test::molecule("C C C C C", "0=1 0-2 0-3 0-4");
  // Atom 0 has three neighbours besides the double bond, more than the two slots can hold, so this
  // is an error and none is dropped silently.
  EXPECT_EQ(double_bond_end_slots(crowded.adjacency, 0, 0, "begin").error().message(),
            "bond 0 begin endpoint has invalid degree 4");
}

TEST(DoubleStereoServices, StereoReferencesMustNeighbourTheirEnd) {
  const auto topology = core_test::molecule("C C C C", "0-1 1=2 2-3");
  EXPECT_TRUE(check_stereo_references(topology, 1, 0, 3).has_value());
  // Atom 2 is a neighbour of atom 1, but through the double bond itself, so it gets a message of
  // its own.
  EXPECT_EQ(check_stereo_references(topology, 1, 2, 3).error().message(),
            "bond 1 begin reference 2 is the opposite endpoint");
  EXPECT_EQ(check_stereo_references(topology, 1, 0, 0).error().message(),
            "bond 1 end reference 0 is not an endpoint neighbor");
  // The molecule has atoms 0 to 3. An index beyond them is reported like any atom that is not a
  // neighbour.
  EXPECT_EQ(check_stereo_references(topology, 1, 9, 3).error().message(),
            "bond 1 begin reference 9 is not an endpoint neighbor");
}

TEST(DoubleStereoServices, UnknownStereoOfAnAtom) {
  auto rows = core_test::rows("C C C");
  rows.atoms[0].body.unknown_stereo = true;
  (void)rows.atoms[1].body.props.insert("_UnknownStereo",
                                        tarvex::model::property_value_from_str("1 "));
  (void)rows.atoms[2].body.props.insert("_UnknownStereo",
                                        tarvex::model::PropertyValue::float64(1.0));
  const auto topology = core_test::topology(rows);
  // Three sources are tried in turn: the atom's own field, a property given as the text "1 " with
  // a trailing blank, and a floating-point property. The first two count as set; the third is an
  // error although its value is 1.0.
  EXPECT_TRUE(atom_has_unknown_stereo(topology.atoms, 0).value());
  EXPECT_TRUE(atom_has_unknown_stereo(topology.atoms, 1).value());
  EXPECT_EQ(atom_has_unknown_stereo(topology.atoms, 2).error().message(),
            "property _UnknownStereo has invalid kind Double at atom Some(AtomId(2)) bond None");
}

TEST(DoubleStereoServices, NeighbourDirections) {
  // C1 carries C0 (bond 0, reversed as seen from C1) and Cl3 (unmarked).
  auto rows = core_test::rows("C C C Cl", "0-1 1=2 1-3");
  // Bond 0 is stored as 0-1, so it ends at the double-bond atom. Read from atom 1 the mark turns
  // round, and up becomes down.
  direct(rows, 0, BondDirection::EndUpRight);
  const auto topology = core_test::topology(rows);
  bool unknown = false;
  const std::vector<std::int32_t> ranks{0, 2, 1, 3};
  auto list = neighbor_directions_at_atom(topology, 1, 1, ranks, unknown);
  ASSERT_TRUE(list.has_value());
  // Cl3 has no mark of its own and gets the opposite of C0's, since two substituents of one
  // double-bond atom lie on different sides.
  const std::vector<NeighborDirection> expected{{0, BondDirection::EndDownRight},
                                                {3, BondDirection::EndUpRight}};
  EXPECT_EQ(*list, expected);
  EXPECT_FALSE(unknown);

  // Equal ranks on the two neighbours: nothing to tell them apart.
  const std::vector<std::int32_t> tied{0, 2, 1, 0};
  EXPECT_TRUE(neighbor_directions_at_atom(topology, 1, 1, tied, unknown)->empty());

  // No mark at all: empty.
  const auto plain = core_test::molecule("C C C Cl", "0-1 1=2 1-3");
  EXPECT_TRUE(neighbor_directions_at_atom(plain, 1, 1, ranks, unknown)->empty());
}

TEST(DoubleStereoServices, NeighbourMaskAndWarnings) {
  const auto topology = core_test::molecule("C C C Cl", "0-1 1=2 1-3");
  // One entry per bond, indexed by bond id. The bonds 0-1 and 1-3 at atom 1 are set; the double
  // bond passed in, bond 1, is left at 0.
  std::vector<std::uint8_t> mask(3, 0);
  mark_neighbor_bonds(topology, 1, 1, mask);
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{1, 0, 1}));
  // The bond number passed along is not part of this text, unlike in the next one.
  EXPECT_EQ(warning_text({CipCodeWarning::Kind::DuplicateRanks, 0}),
            "Warning: duplicate CIP ranks found in findHighestCIPNeighbor()");
  EXPECT_EQ(warning_text({CipCodeWarning::Kind::UnassignableBond, 12}),
            "Unable to assign stereo atoms for bond 12");
}

TEST(DoubleStereoServices, StereoGraphNeighbours) {
  const auto topology = core_test::molecule("C C C", "0-1 1-2");
  // The view takes its neighbours either from the topology's adjacency or from explicit rows, with
  // the other pointer null. It holds plain pointers, so the source has to outlive it.
  const StereoGraphView adjacency{&topology.adjacency, nullptr};
  EXPECT_EQ(stereo_graph_neighbors(adjacency, 1).size(), 2u);
  // Atom 7 does not exist in this three-atom chain; the answer is an empty list.
  EXPECT_TRUE(stereo_graph_neighbors(adjacency, 7).empty());
  const std::vector<std::vector<tarvex::model::AdjacencyEntry>> rows{
      {{tarvex::model::AtomId(1), tarvex::model::BondId(0)}}};
  const StereoGraphView explicit_rows{nullptr, &rows};
  EXPECT_EQ(stereo_graph_neighbors(explicit_rows, 0).size(), 1u);
}

}  // namespace
