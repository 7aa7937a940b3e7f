// 0D stereo records to chiral tags, double-bond stereo and direction flags.
#include <gtest/gtest.h>

#include "inchi/inchi_stereo.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

using testing::raw_view;

// Applies hand-made stereo records to small views and checks the tags, stereo atoms and directions
// they leave, then calls the swap count and the direction assignment directly. A record names
// atoms by InChI index, and a separate mapping turns these into rows of the view; identity
// supplies the mapping in which both agree. Double-bond records also use the ranks, which choose
// the reference neighbour at each end.
std::vector<std::uint32_t> identity(std::size_t n) {
  std::vector<std::uint32_t> rows(n);
  for (std::size_t i = 0; i < n; ++i) rows[i] = static_cast<std::uint32_t>(i);
  return rows;
}

TEST(InchiStereo, DoubleBondGetsStereoAtomsAndDirections) {
  AdapterView view = raw_view("FC=CF");
  const std::vector<std::int32_t> ranks{3, 1, 1, 3};
  // The middle two entries are the double-bonded atoms and the outer two their neighbours. Each
  // fluorine outranks the carbon across the bond, so parity 2 needs no correction and gives E.
  const InchiStereoRecord trans{{0, 1, 2, 3}, 0, kStereoTypeDoubleBond, 2};
  ASSERT_TRUE(apply_inchi_stereo(view, {&trans, 1}, identity(4), ranks).has_value());
  EXPECT_EQ(view.bonds[1].stereo, kStereoE);
  EXPECT_EQ(view.bonds[1].stereo_atoms, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(view.bonds[0].direction, kEndUpRight);
  // The test requires a direction on the second single bond without fixing which one.
  EXPECT_NE(view.bonds[2].direction, kDirectionNone);

  AdapterView unknown = raw_view("FC=CF");
  // Parity 3 marks the bond as kStereoAny, and the neighbouring single bond checked below gets no
  // direction.
  const InchiStereoRecord either{{0, 1, 2, 3}, 0, kStereoTypeDoubleBond, 3};
  ASSERT_TRUE(apply_inchi_stereo(unknown, {&either, 1}, identity(4), ranks).has_value());
  EXPECT_EQ(unknown.bonds[1].stereo, kStereoAny);
  EXPECT_EQ(unknown.bonds[0].direction, kDirectionNone);
}

TEST(InchiStereo, ParityFollowsTheRankedNeighbours) {
  // X is not the best-ranked neighbour of A but Y is that of B: odd becomes E.
  AdapterView view = raw_view("CC(F)=CF");
  // At atom 1 the record names atom 0 with rank 1, but fluorine 2 has rank 4 and replaces it. At
  // atom 3 the record already names fluorine 4. One replacement turns parity 1 into 2, hence E
  // with stereo atoms 2 and 4.
  const std::vector<std::int32_t> ranks{1, 2, 4, 2, 4};
  const InchiStereoRecord record{{0, 1, 3, 4}, 0, kStereoTypeDoubleBond, 1};
  ASSERT_TRUE(apply_inchi_stereo(view, {&record, 1}, identity(5), ranks).has_value());
  EXPECT_EQ(view.bonds[2].stereo, kStereoE);
  EXPECT_EQ(view.bonds[2].stereo_atoms, (std::vector<std::uint32_t>{2, 4}));
}

TEST(InchiStereo, UnbondedDoubleBondAtomsAreSkipped) {
  AdapterView view = raw_view("FCCF");
  const std::vector<std::int32_t> ranks{3, 1, 1, 3};
  // The middle pair is 1 and 3, which have atom 2 between them. The record is dropped, the call
  // still succeeds, and no bond gets stereo.
  const InchiStereoRecord record{{0, 1, 3, 2}, 0, kStereoTypeDoubleBond, 1};
  ASSERT_TRUE(apply_inchi_stereo(view, {&record, 1}, identity(4), ranks).has_value());
  for (const AdapterBond& bond : view.bonds) EXPECT_EQ(bond.stereo, kStereoNone);
}

TEST(InchiStereo, TetrahedralParity) {
  struct Case {
    std::array<std::uint16_t, 4> neighbours;
    std::int8_t parity;
    std::uint8_t tag;
  };
  // Centre 1 of FC(Cl)(Br)I: bonds in list order reach 0, 2, 3, 4.
  const Case cases[] = {
      {{0, 2, 3, 4}, 1, kChiralCcw},
      {{0, 2, 3, 4}, 2, kChiralCw},
      {{2, 0, 3, 4}, 1, kChiralCw},
      {{0, 2, 3, 4}, 4, 0},
  };
  for (const Case& c : cases) {
    AdapterView view = raw_view("FC(Cl)(Br)I");
    const InchiStereoRecord record{c.neighbours, 1, kStereoTypeTetrahedral, c.parity};
    ASSERT_TRUE(apply_inchi_stereo(view, {&record, 1}, identity(5), {}).has_value());
    EXPECT_EQ(view.atoms[1].chiral_tag, c.tag);
  }
  // The centre listed first stands for its hydrogen: one more swap.
  AdapterView view = raw_view("FC(Cl)Br");
  // The other entries 0, 2 and 3 are already in bond order, so the swap for the hydrogen is what
  // turns parity 1 from kChiralCcw into kChiralCw.
  const InchiStereoRecord implicit{{1, 0, 2, 3}, 1, kStereoTypeTetrahedral, 1};
  ASSERT_TRUE(apply_inchi_stereo(view, {&implicit, 1}, identity(4), {}).has_value());
  EXPECT_EQ(view.atoms[1].chiral_tag, kChiralCw);
}

TEST(InchiStereo, RecordsOutsideTheAtomsFail) {
  AdapterView view = raw_view("FC(Cl)Br");
  // Neighbour 9 has no entry in the four-atom mapping. Unlike an unbonded double-bond pair, this
  // is reported as an error and not skipped.
  const InchiStereoRecord record{{0, 2, 3, 9}, 1, kStereoTypeTetrahedral, 1};
  auto applied = apply_inchi_stereo(view, {&record, 1}, identity(4), {});
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(stereo_failure_text(applied.error()), "tetrahedral neighbor is outside atom mapping");
}

TEST(InchiStereo, BondOrderSwaps) {
  AdapterView view = raw_view("FC(Cl)(Br)I");
  const std::vector<std::uint32_t> same{0, 1, 2, 3};
  // The lists hold bond indices of atom 1, not atoms. Exchanging bonds 0 and 1 costs one swap; a
  // list of two for an atom with four bonds is refused.
  const std::vector<std::uint32_t> swapped{1, 0, 2, 3};
  EXPECT_EQ(count_bond_order_swaps(view.neighbours, 1, same), 0u);
  EXPECT_EQ(count_bond_order_swaps(view.neighbours, 1, swapped), 1u);
  EXPECT_EQ(count_bond_order_swaps(view.neighbours, 1, std::vector<std::uint32_t>{0, 1}).error(),
            "tetrahedral bond ordering size mismatch");
  EXPECT_EQ(count_bond_order_swaps(view.neighbours, 9, same).error(),
            "tetrahedral central atom index is outside molecule");
}

TEST(InchiStereo, DirectionConflictsStopQuietly) {
  std::vector<AdapterBond> bonds(3);
  // Bonds 0, 1 and 2 must all agree by the first list, while the second wants 0 and 2 opposite, so
  // no assignment fits. That comes back as a false value, not as an error, and bond 0 keeps the
  // direction it was given.
  const BondPairs same{{0, 1}, {1, 2}};
  const BondPairs opposite{{0, 2}};
  auto assigned = assign_bond_directions(bonds, same, opposite);
  ASSERT_TRUE(assigned.has_value());
  EXPECT_FALSE(*assigned);
  EXPECT_EQ(bonds[0].direction, kEndUpRight);

  std::vector<AdapterBond> two(2);
  // An index beyond the bonds is a real error, in contrast to a conflict: 5 is reported against
  // the count of 2.
  auto out_of_range = assign_bond_directions(two, BondPairs{{0, 5}}, {});
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(render(out_of_range.error()),
            "BondIndexRangeError { kind: \"Range Error\", expression: \"idx\", index: 5, "
            "upper_bound: 2 }");
}

}  // namespace
}  // namespace tarvex::inchi
