// The compact storage of rows: out-of-line optional fields, compact id
// lists, shared property texts and values, and copy-on-write property stores.
// Copies must behave as independent values.
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/out_of_line.hpp"
#include "model/property_value.hpp"

namespace {

using namespace tarvex::model;

TEST(OutOfLine, ReadsAndWritesLikeAnOptional) {
  OutOfLine<TemplateAttachmentOrder> field;
  EXPECT_FALSE(field.has_value());
  EXPECT_TRUE(field == std::nullopt);
  const TemplateAttachmentOrder order{{{AtomId(2), "R1"}}};
  field = order;
  ASSERT_TRUE(field);
  EXPECT_EQ(field->entries.size(), 1u);
  EXPECT_TRUE(field == order);
  EXPECT_TRUE(field == std::optional<TemplateAttachmentOrder>(order));

  OutOfLine<TemplateAttachmentOrder> copy = field;
  // Writing through the copy must not reach the field it came from: each holder owns its own body.
  copy->entries[0].label = "R2";
  EXPECT_EQ(field->entries[0].label, "R1");
  EXPECT_FALSE(copy == field);

  const std::optional<TemplateAttachmentOrder> back = copy;
  EXPECT_EQ(back->entries[0].label, "R2");
  copy = std::optional<TemplateAttachmentOrder>();
  EXPECT_FALSE(copy.has_value());
  EXPECT_THROW((void)copy.value(), std::bad_optional_access);
  copy.emplace(order);
  EXPECT_TRUE(copy == field);
  copy.reset();
  EXPECT_TRUE(copy == OutOfLine<TemplateAttachmentOrder>());
}

TEST(CompactVector, ReadsAndWritesLikeAVector) {
  CompactVector<AtomId> ids;
  EXPECT_TRUE(ids.empty());
  // Two ids here and forty from the loop make 42, and the last one pushed is 39.
  ids = {AtomId(3), AtomId(1)};
  EXPECT_EQ(ids, (std::vector<AtomId>{AtomId(3), AtomId(1)}));
  for (int i = 0; i < 40; ++i) ids.push_back(AtomId(i));
  EXPECT_EQ(ids.size(), 42u);
  EXPECT_EQ(ids.back(), AtomId(39));
  // The argument may refer into the storage that push_back is about to replace, so the value has
  // to survive a growth of the list.
  ids.push_back(ids[0]);  // an element of the list itself
  EXPECT_EQ(ids.back(), AtomId(3));

  CompactVector<AtomId> copy = ids;
  copy[0] = AtomId(9);
  EXPECT_EQ(ids[0], AtomId(3));
  // The copy holds 43 ids. Erasing the first 41 leaves positions 41 and 42, which are 39 from the
  // loop and the 3 pushed after it.
  copy.erase(copy.begin(), copy.begin() + 41);
  EXPECT_EQ(copy, (std::vector<AtomId>{AtomId(39), AtomId(3)}));
  copy.insert(copy.begin() + 1, AtomId(7));
  const std::vector<AtomId> as_vector = copy;
  EXPECT_EQ(as_vector, (std::vector<AtomId>{AtomId(39), AtomId(7), AtomId(3)}));
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.begin(), copy.end());
}

TEST(PropertyValue, CopiesShareTextsAndListsAsValues) {
  const PropertyValue list = PropertyValue::string_vector({"a", "bb"});
  PropertyValue copy = list;
  EXPECT_EQ(copy, list);
  // Assigning a new value to the copy lets go of the shared list without touching it, so the
  // original still reads both texts.
  copy = PropertyValue::int32(4);
  EXPECT_EQ(*list.if_string_vector(), (std::vector<PropertyText>{"a", "bb"}));
  EXPECT_EQ(*copy.if_int(), 4);
  EXPECT_EQ(PropertyValue::string_vector({}).if_string_vector()->size(), 0u);
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(PropertyValue::int_vector({1, 2}).payload()),
            (std::vector<std::int32_t>{1, 2}));
  // Library keys and other texts compare by content whatever their body.
  EXPECT_EQ(PropertyText("_CIPRank"), PropertyText(std::string("_CIPRank")));
  // One text is a prefix of the other, so a comparison that stopped at the shorter length would
  // fail here.
  EXPECT_NE(PropertyText("_CIPRank"), PropertyText("_CIPRanks"));
  EXPECT_TRUE(PropertyText().empty());
}

TEST(PropertyStore, CopiesAreIndependentValues) {
  PropertyStore store;
  ASSERT_TRUE(store.insert("b", PropertyValue::int32(1)));
  // Besides the value, this records the key in a list of computed keys that is itself a property.
  // The store therefore ends up with three entries, not two.
  ASSERT_TRUE(add_computed_prop_entry(store, "_CIPRank", PropertyValue::uint32(4)));
  PropertyStore copy = store;
  EXPECT_EQ(copy, store);
  // Inserting under a present key replaces its value and keeps its place, which is why "b" is
  // still first in order() below.
  ASSERT_TRUE(copy.insert("b", PropertyValue::int32(2)));
  EXPECT_EQ(*store.get("b")->if_int(), 1);
  EXPECT_EQ(*copy.get("b")->if_int(), 2);
  EXPECT_FALSE(copy == store);
  copy.remove("_CIPRank");
  EXPECT_TRUE(store.contains("_CIPRank"));
  EXPECT_FALSE(copy.contains("_CIPRank"));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(copy.insert(PropertyText("k" + std::to_string(i)), PropertyValue::boolean(true)));
  }
  // The copy had three entries, lost "_CIPRank" and gained twenty. The 22 also shows that removing
  // a computed key leaves the list of computed keys in place.
  EXPECT_EQ(copy.size(), 22u);
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(copy.order()[0], PropertyText("b"));
  EXPECT_EQ(copy.values().find("k7")->first, PropertyText("k7"));
  EXPECT_EQ(copy.values().find("absent"), copy.values().end());
}

// Rows copied to other threads and changed there never disturb each other
// (the shared bodies are counted atomically).
TEST(PropertyStore, CopiesChangeIndependentlyAcrossThreads) {
  Atom atom;
  ASSERT_TRUE(add_computed_prop_entry(atom.body.props, "_CIPRank", PropertyValue::uint32(1)));
  ASSERT_TRUE(atom.body.props.insert("name", PropertyValue::string("shared text")));
  std::vector<std::thread> threads;
  // Sized before the threads use it, and each thread writes only its own slot, so neither the
  // vector nor its elements need a lock.
  std::vector<Atom> results(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        Atom copy = atom;
        (void)copy.body.props.insert("round", PropertyValue::int32(round));
        // The last round, 1999, is odd, so the final copies keep "name". The earlier even rounds
        // drop the shared text over and over while other threads still read it.
        if (round % 2 == 0) copy.body.props.remove("name");
        results[t] = copy;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The three entries are "_CIPRank", the list of computed keys and "name". A "round" entry
  // leaking in from a thread would make it four.
  EXPECT_EQ(atom.body.props.size(), 3u);
  EXPECT_EQ(*atom.body.props.get("name")->if_string(), PropertyText("shared text"));
  for (const Atom& result : results) EXPECT_EQ(*result.body.props.get("round")->if_int(), 1999);
}

}  // namespace
