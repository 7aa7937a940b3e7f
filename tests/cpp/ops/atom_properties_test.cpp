/*
 * Checks how a user-named value is written onto one atom, both by the form that returns a new
 * molecule and by the form that changes its target in place. A key is refused when its name is
 * reserved or when the addressed atom's own list of computed properties names it. The tests build
 * on a three-atom chain, compare error texts in full and then look into the atom's property store.
 * A refused write leaves the target's blocks as they were, while an accepted one replaces the
 * topology block and keeps sharing the others.
 */
#include "ops/atom_properties.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "molecules.hpp"

namespace tarvex::ops {
namespace {

using ops_test::block_ids;
using ops_test::chain;
using ops_test::text;

TEST(AtomProperty, KeysAndIndices) {
  struct Case {
    std::uint64_t atom;
    std::string key;
    std::string error;  // empty: accepted
  };
  // Atom 9 does not exist in the three-atom chain, yet both rows with it expect the reserved-key
  // message, so the key is judged before the index. Names are matched whole and with case:
  // "molatommapnumber" and "molAtomMapNumbers" are ordinary keys.
  const Case cases[] = {
      {0, "", " is a reserved atom property, not user metadata"},
      {9, "_Name", "_Name is a reserved atom property, not user metadata"},
      {9, "molAtomMapNumber", "molAtomMapNumber is a reserved atom property, not user metadata"},
      {0, "molatommapnumber", ""},
      {0, "molAtomMapNumbers", ""},
      {0, "note", ""},
      {3, "note", "atom 3 is out of range for 3 atoms"},
  };
  const Molecule source = chain();
  for (const Case& c : cases) {
    auto result = with_atom_property_op(source, c.atom, c.key, text("v"));
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.key << ": " << result.error().message();
      EXPECT_EQ(*result->topology().atoms[c.atom].body.props.get(c.key), text("v"));
    } else {
      ASSERT_FALSE(result.has_value()) << c.key;
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
}

TEST(AtomProperty, ComputedKeysAreRefusedOnlyWhereListed) {
  Molecule source = chain();
  ASSERT_TRUE(set_atom_property_in_place_op(source, 1, "calc", text("x")).has_value());
  // "calc" is a user key everywhere; make atom 0 list it as computed.
  auto listed = with_atom_property_op(source, 0, "calc", text("y"));
  ASSERT_TRUE(listed.has_value());
  model::TopologyBlock topology = listed->topology();
  ASSERT_TRUE(model::add_computed_prop_key(topology.atoms[0].body.props, "calc").has_value());
  const Molecule marked = molecule_from_parts(std::move(topology), {}, {});
  // The list held by the addressed atom decides: "calc" is listed on atom 0 and refused there,
  // while atom 1 holds a "calc" value without listing it and still accepts the write.
  EXPECT_EQ(with_atom_property_op(marked, 0, "calc", text("z")).error().message(),
            "calc is a reserved atom property, not user metadata");
  EXPECT_TRUE(with_atom_property_op(marked, 1, "calc", text("z")).has_value());

  // With an int stored where the list of computed keys belongs, the write cannot tell whether
  // "calc" is computed, so it has to fail instead of treating the list as empty.
  model::TopologyBlock wrong_kind = marked.topology();
  (void)wrong_kind.atoms[2].body.props.insert(model::PropertyText(model::computed_props_key),
                                              model::PropertyValue::int32(1));
  auto refused = with_atom_property_op(molecule_from_parts(std::move(wrong_kind), {}, {}), 2,
                                       "calc", text("z"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "AtomProperty");
  EXPECT_EQ(refused.error().message(),
            "computed property list has the wrong value kind: property value has kind Int, "
            "expected StringVector");
}

TEST(AtomProperty, ReplacingKeepsTheKeyInItsFirstPosition) {
  const Molecule source = chain();
  auto first = with_atom_property_op(source, 0, "mass", model::PropertyValue::int32(1));
  auto second = with_atom_property_op(*first, 0, "mass", model::PropertyValue::float64(2.5));
  ASSERT_TRUE(second.has_value());
  const model::PropertyStore& store = second->topology().atoms[0].body.props;
  // The first write put "mass" after the keys the atom already had. The second changes value and
  // kind, from int 1 to double 2.5, without a second entry in the order.
  EXPECT_EQ(std::ranges::count(store.order(), model::PropertyText("mass")), 1);
  EXPECT_EQ(store.order().back(), model::PropertyText("mass"));
  EXPECT_EQ(*store.get("mass"), model::PropertyValue::float64(2.5));
  EXPECT_EQ(*store.get(model::computed_props_key),
            *source.topology().atoms[0].body.props.get(model::computed_props_key));
}

TEST(AtomProperty, SharesUntouchedBlocksAndKeepsTheTargetOnFailure) {
  Molecule target = chain();
  target.lock_descriptor_cache()->cache().scalars[0] = 1.0;
  const ops_test::BlockIds before = block_ids(target);
  EXPECT_FALSE(set_atom_property_in_place_op(target, 0, "_Name", text("x")).has_value());
  EXPECT_FALSE(set_atom_property_in_place_op(target, 7, "note", text("x")).has_value());
  EXPECT_EQ(block_ids(target), before);

  ASSERT_TRUE(set_atom_property_in_place_op(target, 0, "note", text("changed")).has_value());
  EXPECT_NE(target.blocks()->topology.get(), before.topology);
  EXPECT_EQ(target.blocks()->coordinates.get(), before.coordinates);
  EXPECT_EQ(target.blocks()->properties.get(), before.properties);
  EXPECT_EQ(target.blocks()->derived.get(), before.derived);
  EXPECT_EQ(target.descriptor_cache_snapshot().scalars[0], 1.0);  // cip_state Preserve
}

}  // namespace
}  // namespace tarvex::ops
