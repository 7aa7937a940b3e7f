// Re-perceiving a tautomer candidate and the aromatic ring count property.
#include <gtest/gtest.h>

#include "core/hydrogens/tautomer_perception.hpp"
#include "model/property_value.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;

// Everything one refresh call works on. The call takes all four by reference and updates them in
// place, so the tests read its results from here.
struct Candidate {
  model::TopologyBlock topology;
  model::MoleculeProperties properties;
  core::ValenceRows valences;
  core::RingInfo rings;
};

// Only the topology is given. Valences and rings start out default, so whatever they hold after a
// refresh was put there by it.
Candidate candidate(core_test::Rows rows) {
  return Candidate{core_test::topology(std::move(rows)), {}, {}, {}};
}

// A missing key and a value that is not an int both give nullopt, so a comparison with a number
// fails cleanly instead of dereferencing null.
std::optional<std::int32_t> num_arom(const model::MoleculeProperties& properties) {
  const model::PropertyValue* value = properties.prop("numArom");
  if (value == nullptr || value->if_int() == nullptr) return std::nullopt;
  return *value->if_int();
}

TEST(RefreshTautomerCandidate, AromaticRingCountIsRecorded) {
  auto benzene = candidate(core_test::rows("c c c c c c", core_test::ring_bonds(6, ':')));
  ASSERT_TRUE(core::refresh_tautomer_candidate(benzene.topology, benzene.properties,
                                               benzene.valences, benzene.rings));
  EXPECT_EQ(num_arom(benzene.properties), 1);
  EXPECT_EQ(benzene.properties.is_prop_computed("numArom"), true);
  EXPECT_TRUE(benzene.rings.initialized);
  EXPECT_TRUE(benzene.topology.atoms[0].body.is_aromatic);
  EXPECT_EQ(benzene.valences.implicit_hydrogens.size(), 6u);

  // The chain starts with leftovers, a count of 7 and a computed entry on atom 1. The refresh has
  // to replace the first and drop the second.
  auto chain = candidate(core_test::rows("C C C", "0-1 1-2"));
  (void)core::store_num_arom(chain.properties, 7);
  (void)model::add_computed_prop_entry(chain.topology.atoms[1].body.props, "_stale",
                                       model::PropertyValue::int32(1));
  ASSERT_TRUE(core::refresh_tautomer_candidate(chain.topology, chain.properties, chain.valences,
                                               chain.rings));
  // A molecule without aromatic rings gets a stored 0, not an absent key.
  EXPECT_EQ(num_arom(chain.properties), 0);
  EXPECT_FALSE(chain.topology.atoms[1].body.props.contains("_stale"));
}

TEST(RefreshTautomerCandidate, KekulizeFailureStopsBeforeAromaticity) {
  // Five aromatic carbons cannot be paired off into double bonds, since one is left over, so
  // Kekulize has to fail.
  auto broken = candidate(core_test::rows("c c c c c", core_test::ring_bonds(5, ':')));
  (void)core::store_num_arom(broken.properties, 2);
  auto result = core::refresh_tautomer_candidate(broken.topology, broken.properties,
                                                 broken.valences, broken.rings);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("sanitization failed at Kekulize: "))
      << result.error().message();
  // The old count of 2 is gone although the refresh failed: after an error the caller finds no
  // count rather than an outdated one.
  EXPECT_FALSE(num_arom(broken.properties).has_value());
}

TEST(StoreNumArom, ListsTheKeyAsComputed) {
  model::MoleculeProperties properties;
  ASSERT_TRUE(core::store_num_arom(properties, 3));
  // Storing again overwrites 3 with 4 and must not list the key a second time.
  ASSERT_TRUE(core::store_num_arom(properties, 4));
  EXPECT_EQ(num_arom(properties), 4);
  auto names = properties.computed_prop_names();
  ASSERT_TRUE(names.has_value() && names->has_value());
  EXPECT_EQ(names->value(), (std::vector<model::PropertyText>{model::PropertyText("numArom")}));
}

}  // namespace
