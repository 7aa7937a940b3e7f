// Legacy CIP ranks: invariants, refinement by neighbours and hydrogens, and
// the input checks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/stereo/cip_ranks.hpp"
#include "legacy_test_support.hpp"

namespace {

using tarvex::core::compute_cip_ranks;
using tarvex::core::QueryAtomFlags;
using tarvex::core::ValenceRows;
using tarvex::model::PropertyStore;
using tarvex::model::PropertyValue;
using Ranks = std::vector<std::uint32_t>;

Ranks ranks_of(const core_test::Rows& rows, const QueryAtomFlags* query = nullptr) {
  const auto topology = core_test::topology(rows);
  auto ranks = compute_cip_ranks(topology, legacy_test::valences(topology), query);
  EXPECT_TRUE(ranks.has_value()) << (ranks ? "" : ranks.error().message());
  return ranks ? *ranks : Ranks{};
}

std::string error_of(const core_test::Rows& rows, const ValenceRows* given = nullptr) {
  const auto topology = core_test::topology(rows);
  const ValenceRows valences = given ? *given : legacy_test::valences(topology);
  auto ranks = compute_cip_ranks(topology, valences, nullptr);
  return ranks ? "" : ranks.error().message();
}

TEST(CipRanks, EmptyMoleculeHasNoRanks) { EXPECT_EQ(ranks_of(core_test::rows("")), Ranks{}); }

TEST(CipRanks, IsotopeShiftsAroundTheUnlabelledElement) {
  // 12C is carbon's most common mass number: it ranks just above plain C;
  // 11C ranks below it.
  EXPECT_EQ(ranks_of(core_test::rows("12C C")), (Ranks{1, 0}));
  EXPECT_EQ(ranks_of(core_test::rows("11C C")), (Ranks{0, 1}));
}

TEST(CipRanks, AtomMapNumbersWrapAt1024) {
  auto mapped = core_test::rows("C C C");
  mapped.atoms[0].body.atom_map = 0;     // field 1
  mapped.atoms[1].body.atom_map = 1023;  // field 0, as without a map
  EXPECT_EQ(ranks_of(mapped), (Ranks{1, 0, 0}));
}

TEST(CipRanks, NeighboursAndHydrogensSplitClasses) {
  // Ethanol: CH3 < CH2 (it has the oxygen) < O.
  EXPECT_EQ(ranks_of(core_test::rows("C C O", "0-1 1-2")), (Ranks{0, 1, 2}));
  // Benzene stays one class.
  EXPECT_EQ(ranks_of(core_test::rows("c c c c c c", core_test::ring_bonds(6, ':'))),
            (Ranks{0, 0, 0, 0, 0, 0}));
  // 2-butanol: ethyl carbon above methyl carbon, found one sphere out.
  const Ranks butanol = ranks_of(core_test::rows("C C O C C", "0-1 1-2 1-3 3-4"));
  EXPECT_LT(butanol[0], butanol[3]);
}

TEST(CipRanks, DoubleBondWeightDependsOnPhosphorusCoordination) {
  // At four-coordinate P the P=O oxygen weighs 1 and ranks below P-OH;
  // at a three-coordinate carbon the C=O oxygen weighs 4 and ranks above.
  const Ranks phosphinic = ranks_of(core_test::rows("O P O C C", "0=1 1-2 1-3 1-4"));
  EXPECT_LT(phosphinic[0], phosphinic[2]);
  const Ranks acid = ranks_of(core_test::rows("O C O C", "0=1 1-2 1-3"));
  EXPECT_GT(acid[0], acid[2]);
}

TEST(CipRanks, QueryAtomsWithoutConcreteRowsIgnoreHydrogens) {
  // Two carbons that differ only by their stored hydrogens tie when neither
  // row is concrete.
  const auto rows = core_test::rows("C! CH2!");
  EXPECT_EQ(ranks_of(rows), (Ranks{0, 1}));
  const QueryAtomFlags none{{false, false}};
  EXPECT_EQ(ranks_of(rows, &none), (Ranks{0, 0}));
  const QueryAtomFlags concrete{{true, true}};
  EXPECT_EQ(ranks_of(rows, &concrete), (Ranks{0, 1}));
}

TEST(CipRanks, InputErrorsCarryTheirMessages) {
  std::string hydrogens = "C";
  std::string star_bonds;
  for (int i = 1; i <= 16; ++i) {
    hydrogens += " H";
    star_bonds += "0-" + std::to_string(i) + " ";
  }
  EXPECT_EQ(error_of(core_test::rows(hydrogens, star_bonds)),
            "atom 0 has 16 neighbors, but the source CIP feature stride supports at most 15");

  auto other = core_test::rows("C C", "0-1");
  other.bonds[0].order = tarvex::model::BondOrder::Other;
  const ValenceRows carbon_rows{{4, 4}, {3, 3}};
  EXPECT_EQ(error_of(other, &carbon_rows), "bond 0 has unsupported CIP-ranking order Other");

  auto mapped = core_test::rows("C");
  mapped.atoms[0].body.atom_map = 2147483648U;
  EXPECT_EQ(error_of(mapped),
            "atom map number 2147483648 on atom 0 exceeds the source signed-int range");

  const ValenceRows short_rows{{4}, {4, 4}};
  EXPECT_EQ(error_of(core_test::rows("C C"), &short_rows),
            "valence row explicit_valence has length 1, expected 2");
  const ValenceRows negative{{4, 4}, {4, 0x1ff}};  // low byte 0xff is -1
  EXPECT_EQ(error_of(core_test::rows("C C"), &negative),
            "implicit hydrogen value for atom 1 must be nonnegative, got -1");
  // With several faults the hydrogen counts are checked first, whatever
  // the atom order.
  auto mapped_first = core_test::rows("C C");
  mapped_first.atoms[0].body.atom_map = 2147483648U;
  EXPECT_EQ(error_of(mapped_first, &negative),
            "implicit hydrogen value for atom 1 must be nonnegative, got -1");
}

TEST(CipRanks, ZeroBondsCountOnlyTowardsTheNeighbourLimit) {
  // The zero-order bond adds nothing: both carbons keep the same entry.
  auto rows = core_test::rows("C! C!", "0~1");
  EXPECT_EQ(ranks_of(rows), (Ranks{0, 0}));
}

TEST(CipRanks, RankPropertiesAreWrittenAsComputed) {
  auto topology = core_test::molecule("C C O", "0-1 1-2");
  const auto valences = legacy_test::valences(topology);
  auto ranks = tarvex::core::set_cip_rank_properties(topology, valences, nullptr);
  ASSERT_TRUE(ranks.has_value());
  const auto* value = topology.atoms[2].body.props.get("_CIPRank");
  ASSERT_NE(value, nullptr);
  ASSERT_NE(value->if_uint(), nullptr);
  EXPECT_EQ(*value->if_uint(), 2u);
  const auto* computed = topology.atoms[2].body.props.get("__computedProps");
  ASSERT_NE(computed, nullptr);
  ASSERT_NE(computed->if_string_vector(), nullptr);
  EXPECT_EQ(computed->if_string_vector()->size(), 1u);
}

TEST(CipRanks, RankStoresMatchOnesBuiltAtomByAtom) {
  // Bare atoms may share one rank record per value; an atom with properties
  // of its own keeps them. Either way the store is the one written by hand.
  auto topology = core_test::molecule("C C C C O", "0-1 1-2 1-3 1-4");
  ASSERT_TRUE(topology.atoms[0].body.props.insert("note", PropertyValue::uint32(5)).has_value());
  auto ranks = tarvex::core::set_cip_rank_properties(topology, legacy_test::valences(topology),
                                                     nullptr);
  ASSERT_TRUE(ranks.has_value());
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    PropertyStore expected;
    if (i == 0) {
      ASSERT_TRUE(expected.insert("note", PropertyValue::uint32(5)).has_value());
    }
    ASSERT_TRUE(tarvex::model::add_computed_prop_entry(expected, "_CIPRank",
                                                       PropertyValue::uint32((*ranks)[i])));
    EXPECT_EQ(topology.atoms[i].body.props, expected) << "atom " << i;
  }
  // A second run (over stores holding a rank alone, one of them another
  // value of another type) writes the same stores.
  auto again = topology;
  ASSERT_TRUE(again.atoms[4].body.props.insert("_CIPRank", PropertyValue::int32(9)).has_value());
  ASSERT_TRUE(tarvex::core::set_cip_rank_properties(again, legacy_test::valences(again), nullptr));
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    EXPECT_EQ(again.atoms[i].body.props, topology.atoms[i].body.props) << "atom " << i;
  }
  // A write to one methyl leaves its equal-ranked twin and the original alone.
  ASSERT_EQ((*ranks)[2], (*ranks)[3]);
  auto copy = topology;
  ASSERT_TRUE(copy.atoms[2].body.props.insert("note", PropertyValue::uint32(7)).has_value());
  EXPECT_FALSE(topology.atoms[2].body.props.contains("note"));
  EXPECT_FALSE(copy.atoms[3].body.props.contains("note"));
}

TEST(CipRanks, RankStoresPastTheSharedTableMatchOnesBuiltAtomByAtom) {
  // Over 16,384 lone atoms, each of its own element and mass, rank apart: the
  // ranks run past the shared stores, yet every atom ends with the store a
  // plain write leaves.
  std::string atoms;
  for (const char* symbol : {"C", "N", "O", "F", "P", "S", "Cl", "Br", "I", "B", "Si", "Se",
                             "He", "Ne", "Ar", "Kr", "Xe", "Na"}) {
    for (int mass = 1; mass <= 950; ++mass) atoms += std::to_string(mass) + symbol + " ";
  }
  auto topology = core_test::molecule(atoms);
  auto ranks = tarvex::core::set_cip_rank_properties(topology, legacy_test::valences(topology),
                                                     nullptr);
  ASSERT_TRUE(ranks.has_value()) << ranks.error().message();
  EXPECT_EQ(std::set<std::uint32_t>(ranks->begin(), ranks->end()).size(), topology.atoms.size());
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    PropertyStore expected;
    ASSERT_TRUE(tarvex::model::add_computed_prop_entry(expected, "_CIPRank",
                                                       PropertyValue::uint32((*ranks)[i])));
    ASSERT_EQ(topology.atoms[i].body.props, expected) << "atom " << i;
  }
}

TEST(CipRanks, RankStoresMadeOnManyThreadsAreSharedAndOutliveThem) {
  // Lone atoms of distinct element and mass rank apart, so the ranks reach
  // past the first few hundred stores; several threads rank copies at once.
  // Every copy ends with the very stores one thread writes, and they stay
  // whole after the threads that made them end.
  std::string atoms;
  for (const char* symbol : {"C", "N", "O", "F", "P", "S"}) {
    for (int mass = 1; mass <= 120; ++mass) atoms += std::to_string(mass) + symbol + " ";
  }
  const auto topology = core_test::molecule(atoms);
  const auto valences = legacy_test::valences(topology);
  std::vector<tarvex::model::TopologyBlock> ranked(4, topology);
  {
    std::vector<std::thread> threads;
    for (auto& copy : ranked) {
      threads.emplace_back([&copy, &valences] {
        ASSERT_TRUE(tarvex::core::set_cip_rank_properties(copy, valences, nullptr).has_value());
      });
    }
    for (auto& thread : threads) thread.join();
  }
  auto here = topology;
  auto ranks = tarvex::core::set_cip_rank_properties(here, valences, nullptr);
  ASSERT_TRUE(ranks.has_value());
  ASSERT_EQ(std::set<std::uint32_t>(ranks->begin(), ranks->end()).size(), here.atoms.size());
  for (const auto& copy : ranked) {
    for (std::size_t i = 0; i < here.atoms.size(); ++i) {
      PropertyStore expected;
      ASSERT_TRUE(tarvex::model::add_computed_prop_entry(expected, "_CIPRank",
                                                         PropertyValue::uint32((*ranks)[i])));
      ASSERT_EQ(copy.atoms[i].body.props, expected) << "atom " << i;
      ASSERT_EQ(copy.atoms[i].body.props.pairs().data(), here.atoms[i].body.props.pairs().data())
          << "atom " << i;
    }
  }
}

TEST(CipRanks, StoringARankOrAPossibleCentreMatchesAPlainInsertion) {
  // Stores of every shape a re-ranking or the atom pass meets: empty, the
  // rank alone (shared or not, same or other value, other value type, past
  // the shared table), the rank beside other entries or under a computed
  // list naming more. Each ends as inserting the rank, the
  // "_ChiralityPossible" flag or a code would leave it, and a copy taken
  // before is left alone.
  const auto rank_alone = [](PropertyValue value) {
    PropertyStore store;
    EXPECT_TRUE(tarvex::model::add_computed_prop_entry(store, "_CIPRank", std::move(value)));
    return store;
  };
  auto topology = core_test::molecule("C C O", "0-1 1-2");
  ASSERT_TRUE(tarvex::core::set_cip_rank_properties(topology, legacy_test::valences(topology),
                                                    nullptr));
  PropertyStore with_code = rank_alone(PropertyValue::uint32(1));
  ASSERT_TRUE(with_code.insert("_CIPCode", PropertyValue::int32(0)).has_value());
  PropertyStore flagged_rank = rank_alone(PropertyValue::uint32(1));
  ASSERT_TRUE(flagged_rank.insert("_ChiralityPossible", PropertyValue::int32(1)).has_value());
  PropertyStore flagged_other = rank_alone(PropertyValue::uint32(1));
  ASSERT_TRUE(flagged_other.insert("_ChiralityPossible", PropertyValue::uint32(1)).has_value());
  PropertyStore listing_more = rank_alone(PropertyValue::uint32(1));
  ASSERT_TRUE(tarvex::model::add_computed_prop_key(listing_more, "_Other"));
  const std::vector<PropertyStore> stores = {
      PropertyStore{},
      topology.atoms[1].body.props,
      rank_alone(PropertyValue::uint32(1)),
      rank_alone(PropertyValue::uint32(4)),
      rank_alone(PropertyValue::uint32(1u << 20)),
      rank_alone(PropertyValue::int32(1)),
      with_code,
      flagged_rank,
      flagged_other,
      listing_more,
  };
  for (std::size_t s = 0; s < stores.size(); ++s) {
    for (const std::uint32_t rank : {0u, 1u, 7u, 1u << 20}) {
      PropertyStore expected = stores[s];
      ASSERT_TRUE(expected.insert("_CIPRank", PropertyValue::uint32(rank)).has_value());
      PropertyStore stored = stores[s];
      const PropertyStore before = stored;
      ASSERT_TRUE(tarvex::core::store_cip_rank(stored, rank).has_value());
      EXPECT_EQ(stored, expected) << "store " << s << " rank " << rank;
      EXPECT_EQ(before, stores[s]) << "store " << s << " rank " << rank;
    }
    PropertyStore expected = stores[s];
    ASSERT_TRUE(expected.insert("_ChiralityPossible", PropertyValue::int32(1)).has_value());
    for (int repeat = 0; repeat < 2; ++repeat) {
      PropertyStore flagged = repeat == 0 ? stores[s] : expected;
      ASSERT_TRUE(tarvex::core::store_chirality_possible(flagged).has_value());
      EXPECT_EQ(flagged, expected) << "store " << s;
    }
    // A write to a flagged store copies it first.
    PropertyStore flagged = stores[s];
    ASSERT_TRUE(tarvex::core::store_chirality_possible(flagged).has_value());
    PropertyStore other = flagged;
    ASSERT_TRUE(other.insert("_CIPCode", PropertyValue::int32(2)).has_value());
    EXPECT_EQ(flagged, expected) << "store " << s;
    // A code, on the store and on it flagged (where a rank and the flag
    // alone take a shared store).
    for (const bool is_s : {false, true}) {
      for (const PropertyStore& base : {stores[s], flagged}) {
        PropertyStore expected_code = base;
        ASSERT_TRUE(expected_code
                        .insert("_CIPCode", tarvex::model::property_value_from_str(is_s ? "S" : "R"))
                        .has_value());
        PropertyStore coded = base;
        const PropertyStore before = coded;
        ASSERT_TRUE(tarvex::core::store_cip_code(coded, "_CIPCode", is_s).has_value());
        EXPECT_EQ(coded, expected_code) << "store " << s << (is_s ? " S" : " R");
        EXPECT_EQ(before, base) << "store " << s;
      }
    }
  }
}

}  // namespace
