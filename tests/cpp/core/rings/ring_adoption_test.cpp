// Ring information lent between molecules of equal topology.
#include <gtest/gtest.h>

#include "core/rings/ring_adoption.hpp"
#include "core/rings/ring_finding.hpp"
#include "test_molecules.hpp"

namespace {

using tarvex::core::RingFindType;
using tarvex::core::RingInfo;

// Dereferences the result unchecked, so pass only topologies whose ring search succeeds. The false
// leaves dative bonds out.
RingInfo symmetrized(const tarvex::model::TopologyBlock& topology) {
  return *tarvex::core::new_symm_sssr_ring_info(tarvex::core::ring_graph_view(topology), false);
}

TEST(RingAdoption, EqualTopologiesShareSymmetrizedRings) {
  const auto benzene = core_test::molecule("c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0");
  const RingInfo found = symmetrized(benzene);
  RingInfo own;
  // The receiver's topology and record come first, then the lender's. The lender's record is a
  // pointer because there may be none.
  ASSERT_TRUE(tarvex::core::adopt_ring_info_if_same_topology(benzene, own, benzene, &found));
  EXPECT_TRUE(own.initialized);
  EXPECT_EQ(own.find_type, RingFindType::SymmSssr);
  EXPECT_EQ(own.atom_rings, found.atom_rings);

  // Nothing to lend: no rings, or rings found another way.
  RingInfo untouched;
  // True here does not mean that rings were taken: the call also succeeds when there is nothing to
  // lend, and the receiver stays uninitialized.
  ASSERT_TRUE(tarvex::core::adopt_ring_info_if_same_topology(benzene, untouched, benzene, nullptr));
  EXPECT_FALSE(untouched.initialized);
  RingInfo fast = *tarvex::core::find_rings_fast(tarvex::core::ring_graph_view(benzene));
  ASSERT_TRUE(tarvex::core::adopt_ring_info_if_same_topology(benzene, untouched, benzene, &fast));
  EXPECT_FALSE(untouched.initialized);
  // Already holding symmetrized rings: kept as they are.
  RingInfo mine = symmetrized(benzene);
  // Benzene has one relevant cycle, so 99 can only survive if the record was not overwritten.
  mine.relevant_cycle_count = 99;
  ASSERT_TRUE(tarvex::core::adopt_ring_info_if_same_topology(benzene, mine, benzene, &found));
  EXPECT_EQ(mine.relevant_cycle_count, std::optional<std::uint64_t>(99));
}

TEST(RingAdoption, ADifferentPropertyIsADifferentTopology) {
  const auto plain = core_test::molecule("c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0");
  // The copy differs in a single atom property. Its rings would be the same, yet the comparison
  // covers properties too, so the loan is refused and the receiver left alone.
  auto labelled = plain;
  (void)labelled.atoms[2].body.props.insert(tarvex::model::PropertyText("tag"),
                                              tarvex::model::PropertyValue::int32(1));
  const RingInfo found = symmetrized(plain);
  RingInfo own;
  EXPECT_FALSE(tarvex::core::adopt_ring_info_if_same_topology(labelled, own, plain, &found));
  EXPECT_FALSE(own.initialized);
}

}  // namespace
