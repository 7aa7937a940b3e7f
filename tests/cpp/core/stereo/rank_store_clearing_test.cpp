// Clearing the computed facts of atoms that hold the shared rank stores:
// each shape clears to what clearing a store of the atom's own leaves, and
// every atom holding one shared store ends on one shared cleared store,
// whichever molecule it is in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ops/smiles_op.hpp"

namespace {

using tarvex::model::PropertyStore;
using tarvex::model::PropertyValue;

struct Shapes {
  std::size_t rank = 0;      // the rank alone
  std::size_t possible = 0;  // with the possible-centre flag
  std::size_t coded = 0;     // with a code as well
};

// The same entries in a block of the store's own.
PropertyStore own_copy(const PropertyStore& store) {
  PropertyStore own;
  for (const auto& [key, value] : store.pairs()) EXPECT_TRUE(own.insert(key, value).has_value());
  return own;
}

TEST(RankStoreClearing, EveryShapeClearsAsAStoreOfItsOwnAndToOneSharedStore) {
  // Centres coded R and S, unassigned possible centres, ring atoms and
  // plain chains: every shape the ranking shares, some in several molecules.
  const std::vector<std::string> texts = {
      "C[C@H](N)C(=O)O",
      "C[C@@H](N)C(=O)O",
      "CC(O)CC",
      "OC[C@H]1OC(O)[C@H](O)[C@@H](O)[C@@H]1O",
      "c1ccccc1CCN",
      "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
  };
  Shapes seen;
  // The entries of each shared store met, and of its cleared form.
  std::map<const void*, const void*> cleared_of;
  for (const std::string& text : texts) {
    auto molecule = tarvex::ops::molecule_from_smiles(text, {});
    ASSERT_TRUE(molecule.has_value()) << text;
    for (const auto& atom : molecule->topology().atoms) {
      const PropertyStore& store = atom.body.props;
      if (store.size() < 2 || store.pairs()[1].first.view() != "_CIPRank") continue;
      PropertyStore cleared = store;
      ASSERT_TRUE(tarvex::model::clear_computed_props(cleared).has_value());
      PropertyStore own = own_copy(store);
      ASSERT_TRUE(tarvex::model::clear_computed_props(own).has_value());
      EXPECT_EQ(cleared, own) << text << " atom " << atom.id.value;
      // A store of its own clears into a block of its own (or the one
      // emptied store every row shares).
      const auto [at, fresh] = cleared_of.emplace(store.pairs().data(), cleared.pairs().data());
      if (!fresh) {
        EXPECT_EQ(at->second, cleared.pairs().data()) << text << " atom " << atom.id.value;
      }
      // Clearing the cleared store again changes nothing.
      PropertyStore again = cleared;
      ASSERT_TRUE(tarvex::model::clear_computed_props(again).has_value());
      EXPECT_EQ(again.pairs().data(), cleared.pairs().data());
      (store.size() == 2 ? seen.rank : store.size() == 3 ? seen.possible : seen.coded) += 1;
    }
  }
  EXPECT_GT(seen.rank, 0U);
  EXPECT_GT(seen.possible, 0U);
  EXPECT_GE(seen.coded, 6U);
  // Atoms of several molecules shared stores, so the check above ran.
  std::size_t atoms = seen.rank + seen.possible + seen.coded;
  EXPECT_LT(cleared_of.size(), atoms);
}

TEST(RankStoreClearing, StoresOfTheirOwnAndChangedCopiesClearOnTheirOwn) {
  auto molecule = tarvex::ops::molecule_from_smiles("C[C@H](N)C(=O)O", {});
  ASSERT_TRUE(molecule.has_value());
  const PropertyStore& shared = molecule->topology().atoms[1].body.props;
  PropertyStore from_shared = shared;
  ASSERT_TRUE(tarvex::model::clear_computed_props(from_shared).has_value());
  PropertyStore second = shared;
  ASSERT_TRUE(tarvex::model::clear_computed_props(second).has_value());
  ASSERT_EQ(second.pairs().data(), from_shared.pairs().data());

  // The same entries in a store of its own, and a changed copy, give equal
  // or matching entries of their own, never the shared cleared store.
  PropertyStore own = own_copy(shared);
  ASSERT_EQ(own, shared);
  ASSERT_TRUE(tarvex::model::clear_computed_props(own).has_value());
  EXPECT_EQ(own, from_shared);
  EXPECT_NE(own.pairs().data(), from_shared.pairs().data());
  PropertyStore changed = shared;
  ASSERT_TRUE(changed.insert("_CIPRank", PropertyValue::uint32(1000)).has_value());
  ASSERT_TRUE(tarvex::model::clear_computed_props(changed).has_value());
  EXPECT_EQ(changed, from_shared);
  EXPECT_NE(changed.pairs().data(), from_shared.pairs().data());
}

}  // namespace
