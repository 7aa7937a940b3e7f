// The cleared twins of the shared rank stores: what clearing computed facts
// leaves of each shape, shared, and nothing for stores that only look alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stereo/cleared_rank_stores.hpp"
#include "ops/smiles_op.hpp"

namespace {

using tarvex::core::cleared_shared_rank_store;
using tarvex::model::PropertyStore;
using tarvex::model::PropertyValue;

struct Shapes {
  std::size_t rank = 0;      // the rank alone
  std::size_t possible = 0;  // with the possible-centre flag
  std::size_t coded = 0;     // with a code as well
};

TEST(ClearedRankStores, LeaveWhatClearingACopyLeavesForEveryShape) {
  // Centres coded R and S, unassigned possible centres, ring atoms and
  // plain chains: every shape the ranking shares.
  const std::vector<std::string> texts = {
      "C[C@H](N)C(=O)O",
      "C[C@@H](N)C(=O)O",
      "CC(O)CC",
      "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O",
      "c1ccccc1CCN",
      "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
  };
  Shapes seen;
  for (const std::string& text : texts) {
    auto molecule = tarvex::ops::molecule_from_smiles(text, {});
    ASSERT_TRUE(molecule.has_value()) << text;
    for (const auto& atom : molecule->topology().atoms) {
      const PropertyStore& store = atom.body.props;
      const PropertyStore* cleared = cleared_shared_rank_store(store);
      if (cleared == nullptr) continue;
      PropertyStore copy = store;
      ASSERT_TRUE(tarvex::model::clear_computed_props(copy).has_value());
      EXPECT_EQ(*cleared, copy) << text << " atom " << atom.id.value;
      // One twin per shared store, whichever atom asks.
      EXPECT_EQ(cleared_shared_rank_store(PropertyStore(store)), cleared) << text;
      (store.size() == 2 ? seen.rank : store.size() == 3 ? seen.possible : seen.coded) += 1;
    }
  }
  EXPECT_GT(seen.rank, 0U);
  EXPECT_GT(seen.possible, 0U);
  EXPECT_GE(seen.coded, 6U);
}

TEST(ClearedRankStores, NoTwinForStoresOfTheirOwn) {
  auto molecule = tarvex::ops::molecule_from_smiles("C[C@H](N)C(=O)O", {});
  ASSERT_TRUE(molecule.has_value());
  const PropertyStore& shared = molecule->topology().atoms[1].body.props;
  ASSERT_NE(cleared_shared_rank_store(shared), nullptr);
  // The same entries in a store of its own, and that store after any
  // further change, are cleared by the caller.
  PropertyStore own;
  for (const auto& [key, value] : shared.pairs()) ASSERT_TRUE(own.insert(key, value).has_value());
  ASSERT_EQ(own, shared);
  EXPECT_EQ(cleared_shared_rank_store(own), nullptr);
  PropertyStore changed = shared;
  ASSERT_TRUE(changed.insert("_CIPRank", PropertyValue::uint32(1000)).has_value());
  EXPECT_EQ(cleared_shared_rank_store(changed), nullptr);
  EXPECT_EQ(cleared_shared_rank_store(PropertyStore()), nullptr);
}

}  // namespace
