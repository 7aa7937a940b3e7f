/*
 * Checks property texts, tagged values and the store that keeps them in insertion order, along
 * with the helpers for computed properties. A store records which of its keys are computed in an
 * ordinary entry under computed_props_key, a string vector of names, so adding, removing and
 * clearing must keep that list and the entries in step. Other tests compare entry addresses to see
 * when stores share memory and when a write gives one its own. The last tests cover reserved keys,
 * property lists carried through row maps, CIP codes and residue equality.
 */
#include "model/property_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/atom.hpp"
#include "model/molecule_properties.hpp"

namespace {

using namespace tarvex::model;

// Reads entries(), which keeps insertion order, unlike values(), which is sorted by bytes. Tests
// of position must use this one.
std::vector<std::string> order_of(const PropertyStore& store) {
  std::vector<std::string> keys;
  for (const auto& entry : store.entries()) keys.push_back(entry.key.str());
  return keys;
}

// A missing list and a list entry of the wrong kind both come back as an empty vector, so a test
// that has to tell them apart also checks contains or the order of keys.
std::vector<PropertyText> computed_list(const PropertyStore& store) {
  const PropertyValue* list = store.get(computed_props_key);
  return list && list->if_string_vector() ? *list->if_string_vector() : std::vector<PropertyText>{};
}

TEST(PropertyText, LibraryKeysShareOneBodyHoweverMade) {
  // Keys the library stores on nearly every row or molecule it reads share a
  // static body; any other text gets a body of its own, and both compare by
  // their bytes alone.
  const struct {
    std::string_view text;
    bool library;
  } cases[] = {{"__computedProps", true},   {"_CIPRank", true},
               {"_MolFileInfo", true},      {"_MolFileComments", true},
               {"_MolFileChiralFlag", true}, {"_MolFileBondType", true},
               {"_MolFileBondStereo", true}, {"_MolFileInfoX", false},
               {"_MolFileBond", false},      {"ID", false}};
  // "_MolFileInfoX" extends a library key and "_MolFileBond" is the start of two, so a match on a
  // prefix alone would fail here.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const PropertyText from_view(c.text);
    const PropertyText from_string{std::string(c.text)};
    EXPECT_EQ(from_view.same_body(from_string), c.library);
    EXPECT_EQ(from_view.library_key_index() >= 0, c.library);
    // A negative index means the text is not a library key, so the cast to an unsigned index is
    // made only on this branch.
    if (c.library) {
      EXPECT_EQ(PropertyText::library_key(static_cast<std::size_t>(from_view.library_key_index())),
                c.text);
    }
    EXPECT_EQ(from_view, from_string);
    EXPECT_EQ(from_view.view(), c.text);
    PropertyStore store;
    // Inserting through one text and overwriting through the other must leave a single entry with
    // the value 2, whether or not the two texts share a body.
    ASSERT_TRUE(store.insert(from_string, PropertyValue::int32(1)));
    ASSERT_TRUE(store.insert(from_view, PropertyValue::int32(2)));
    EXPECT_EQ(store.size(), 1U);
    EXPECT_EQ(*store.get(c.text), PropertyValue::int32(2));
  }
}

TEST(PropertyText, TextsOfEveryLengthKeepTheirBytes) {
  // Lengths around the eight-byte prefix and the sixteen-byte mark, with
  // zero and high bytes; each text against one differing in its last byte.
  for (const std::size_t length : {0U, 1U, 7U, 8U, 9U, 15U, 16U, 17U, 64U, 1000U}) {
    std::string bytes;
    // The bytes run 0, 37, 74, 111, 148 and so on: a zero byte comes first, and values above 127
    // appear from the fifth byte.
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>((i * 37) % 256));
    SCOPED_TRACE(length);
    const PropertyText text{std::string(bytes)};
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.str(), bytes);
    EXPECT_EQ(text.size(), length);
    EXPECT_EQ(text.empty(), length == 0);
    const PropertyText copy = text;
    EXPECT_TRUE(copy.same_body(text));
    EXPECT_EQ(copy, PropertyText(std::string_view(bytes)));
    // An empty text has no last byte to change, and the store refuses an empty key.
    if (length == 0) continue;
    std::string other = bytes;
    other.back() = static_cast<char>(other.back() + 1);
    EXPECT_NE(text, PropertyText(other));
    // Order goes by unsigned bytes. At length 7 the last bytes are 222 and 223, which a plain char
    // may hold as negative numbers, hence the casts.
    EXPECT_EQ(text < PropertyText(other),
              static_cast<unsigned char>(bytes.back()) < static_cast<unsigned char>(other.back()));
    PropertyStore store;
    // Two keys that differ in their last byte alone must stay two entries, including those whose
    // first eight bytes are equal.
    ASSERT_TRUE(store.insert(PropertyText(other), PropertyValue::int32(1)));
    ASSERT_TRUE(store.insert(copy, PropertyValue::string(text)));
    EXPECT_EQ(*store.get(bytes)->if_string(), text);
    EXPECT_EQ(*store.get(other), PropertyValue::int32(1));
  }
}

TEST(PropertyStore, InsertKeepsFirstPositionAndRejectsEmptyKey) {
  PropertyStore store;
  ASSERT_TRUE(store.insert("b", PropertyValue::int32(1)));
  ASSERT_TRUE(store.insert("a", PropertyValue::int32(2)));
  // The second insert of "b" replaces both the value and its kind but keeps the key in first
  // place.
  ASSERT_TRUE(store.insert("b", PropertyValue::string("x")));
  EXPECT_EQ(order_of(store), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(*store.get("b"), PropertyValue::string("x"));
  // The canonical map is in byte order.
  EXPECT_EQ(store.values().begin()->first, "a");

  // Taken before the refused insert, to show that the failure leaves no trace in the store.
  const PropertyStore before = store;
  auto failed = store.insert("", PropertyValue::int32(3));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "property key must not be empty");
  EXPECT_EQ(store, before);
}

TEST(PropertyStore, RemoveShiftsLaterKeys) {
  PropertyStore store;
  for (const char* key : {"x", "y", "z"}) {
    ASSERT_TRUE(store.insert(key, PropertyValue::boolean(true)));
  }
  // The removed value comes back as an optional, so the second call, which finds nothing, returns
  // it empty.
  EXPECT_TRUE(store.remove("y").has_value());
  EXPECT_FALSE(store.remove("y").has_value());
  EXPECT_EQ(order_of(store), (std::vector<std::string>{"x", "z"}));
}

TEST(PropertyStore, KeysOrderAsUnsignedBytes) {
  PropertyStore store;
  ASSERT_TRUE(store.insert("\xc3\xa9", PropertyValue::int32(0)));  // é, bytes above 0x7f
  ASSERT_TRUE(store.insert("z", PropertyValue::int32(0)));
  ASSERT_TRUE(store.insert("za", PropertyValue::int32(0)));
  std::vector<std::string> sorted;
  for (const auto& [key, value] : store.values()) sorted.push_back(key.str());
  // As unsigned bytes, 'z' is 0x7a and sorts before 0xc3; as signed chars, 0xc3 would be negative
  // and come first. "z" precedes "za" because a shorter text sorts before its own extensions.
  EXPECT_EQ(sorted, (std::vector<std::string>{"z", "za", "\xc3\xa9"}));
}

// Lookups agree with a byte-by-byte scan for keys that share their first
// eight bytes, differ only in length, or are the library's own keys however
// their text was made (a literal, an owned string, a view into a buffer).
TEST(PropertyStore, LookupsAgreeWithAByteScan) {
  const std::vector<std::string> keys = {"a",         "abcdefg",    "abcdefgh",  "abcdefghi",
                                         "abcdefghj", "abcdefgz", "_CIPRank",  "_CIPRanks",
                                         "_CIPCode",  "__computedProps", "numArom", "molAtomMapNumber"};
  PropertyStore store;
  // Stores the keys at even positions, with the position as value, so the odd ones start as misses
  // that closely resemble stored keys.
  for (std::size_t i = 0; i < keys.size(); i += 2) {
    ASSERT_TRUE(store.insert(std::string(keys[i]), PropertyValue::int32(static_cast<int>(i))));
  }
  const auto scan = [&](std::string_view key) -> std::optional<int> {
    for (const auto& entry : store.entries()) {
      if (entry.key.view() == key) return *entry.value.if_int();
    }
    return std::nullopt;
  };
  for (const std::string& key : keys) {
    // The leading '#' moves the text by one byte, so the second probe has the same bytes at a
    // different address and alignment.
    const std::string buffer = "#" + key;  // a view whose bytes the store never saw
    for (const std::string_view probe : {std::string_view(key), std::string_view(buffer).substr(1)}) {
      const PropertyValue* got = store.get(probe);
      // Scans the store as it is now, since earlier rounds have appended keys and changed values
      // to 99.
      const auto expected = scan(probe);
      ASSERT_EQ(got != nullptr, expected.has_value()) << key;
      if (got) {
        EXPECT_EQ(*got->if_int(), *expected) << key;
      }
    }
    // Inserting again replaces the value in place.
    ASSERT_TRUE(store.insert(PropertyText(std::string(key)), PropertyValue::int32(99)));
    EXPECT_EQ(*store.get(key)->if_int(), 99) << key;
  }
  EXPECT_EQ(order_of(store).size(), keys.size());
  EXPECT_EQ(order_of(store).front(), "a");
  EXPECT_EQ(order_of(store)[1], "abcdefgh");
  // The six even-position keys were stored first and the six missing ones were appended in turn,
  // so position 12 / 2 = 6 holds the first appended key, "abcdefg".
  EXPECT_EQ(order_of(store)[keys.size() / 2], "abcdefg");
}

TEST(ComputedProps, ListKeyFoundWhateverItsTextWasMadeFrom) {
  PropertyStore store;
  const std::string owned(computed_props_key);
  ASSERT_TRUE(store.insert("a", PropertyValue::int32(1)));
  // The list is put in by hand under a key made from an owned string. add_computed_prop_key must
  // find this entry and extend it, or the list read back would lack one of the two names.
  ASSERT_TRUE(store.insert(PropertyText(owned), PropertyValue::string_vector({"b"})));
  ASSERT_TRUE(store.insert("b", PropertyValue::int32(2)));
  ASSERT_TRUE(add_computed_prop_key(store, std::string("_CIPRank")));
  EXPECT_EQ(computed_list(store), (std::vector<PropertyText>{"b", "_CIPRank"}));
  ASSERT_TRUE(remove_computed_property(store, "b"));
  EXPECT_EQ(computed_list(store), (std::vector<PropertyText>{"_CIPRank"}));
  // The name was listed before it had a value. Clearing must still remove the value stored now,
  // and leave the list empty in its old place.
  ASSERT_TRUE(store.insert(PropertyText(std::string("_CIPRank")), PropertyValue::int32(3)));
  ASSERT_TRUE(clear_computed_props(store));
  EXPECT_EQ(order_of(store), (std::vector<std::string>{"a", "__computedProps"}));
  EXPECT_TRUE(computed_list(store).empty());
}

TEST(ComputedProps, AddListsKeyOnceAndAppendsListEntry) {
  PropertyStore store;
  ASSERT_TRUE(store.insert("user", PropertyValue::int32(1)));
  // The list entry is created ahead of the property itself, which gives the order user, list,
  // "_CIPCode". Listing the same key again below must not repeat the name.
  ASSERT_TRUE(add_computed_prop_entry(store, "_CIPCode", PropertyValue::string("R")));
  ASSERT_TRUE(add_computed_prop_key(store, "_CIPCode"));
  EXPECT_EQ(computed_list(store), (std::vector<PropertyText>{"_CIPCode"}));
  EXPECT_EQ(order_of(store), (std::vector<std::string>{"user", "__computedProps", "_CIPCode"}));
  EXPECT_FALSE(add_computed_prop_key(store, ""));
}

TEST(ComputedProps, SecondListedKeyAppendsAndLibraryPairsShareOneList) {
  const struct {
    std::string first;
    std::string second;
    bool shared;  // both are the library's own keys
  } cases[] = {{"_StereochemDone", "numArom", true},
               {"numArom", "_StereochemDone", true},
               {"_CIPRank", "_CIPCode", true},
               {"_CIPRank", "mine", false},
               {"mine", "_CIPRank", false},
               {"mine", "yours", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.second);
    PropertyStore one;
    PropertyStore two;
    // Two stores go through the same steps so that the addresses of their lists can be compared
    // afterwards.
    for (PropertyStore* store : {&one, &two}) {
      ASSERT_TRUE(store->insert("user", PropertyValue::int32(1)));
      ASSERT_TRUE(add_computed_prop_key(*store, c.first));
      ASSERT_TRUE(add_computed_prop_key(*store, c.second));
      ASSERT_TRUE(add_computed_prop_key(*store, c.first));
      EXPECT_EQ(computed_list(*store), (std::vector<PropertyText>{c.first, c.second}));
      // Listing a key stores no value for it: the store holds "user" and the list, nothing more.
      EXPECT_EQ(order_of(*store), (std::vector<std::string>{"user", "__computedProps"}));
    }
    const auto* list_one = one.get(computed_props_key)->if_string_vector();
    const auto* list_two = two.get(computed_props_key)->if_string_vector();
    // Compares the addresses of the vectors, not their contents, and does so before the writes
    // below, which may replace a list.
    EXPECT_EQ(list_one == list_two, c.shared);
    // A third key gives the store a list of its own.
    ASSERT_TRUE(add_computed_prop_key(two, "_CIPRank"));
    ASSERT_TRUE(add_computed_prop_key(two, "third"));
    EXPECT_EQ(computed_list(one), (std::vector<PropertyText>{c.first, c.second}));
    // "third" is new in every case, while "_CIPRank" adds a name only if the pair lacks it: 2 + 1
    // = 3 when it is already listed, 2 + 2 = 4 otherwise.
    EXPECT_EQ(computed_list(two).size(), c.first == "_CIPRank" || c.second == "_CIPRank" ? 3U : 4U);
    // The key has no value in the store, only a place in the list; removal still succeeds and
    // drops the name.
    ASSERT_TRUE(remove_computed_property(one, c.first));
    EXPECT_EQ(computed_list(one), (std::vector<PropertyText>{c.second}));
  }
}

TEST(ComputedProps, ClearRemovesListedKeysAndKeepsEmptyListInPlace) {
  PropertyStore none;
  ASSERT_TRUE(none.insert("a", PropertyValue::int32(1)));
  // Without a list there is nothing to clear, and the call must not create an empty one.
  ASSERT_TRUE(clear_computed_props(none));
  EXPECT_FALSE(none.contains(computed_props_key));

  PropertyStore store;
  ASSERT_TRUE(store.insert("a", PropertyValue::int32(1)));
  // "ghost" is listed but has no entry, which clearing has to tolerate. The list sits second,
  // before the keys it names, and must keep that place when "b" and "c" go.
  ASSERT_TRUE(store.insert(computed_props_key,
                           PropertyValue::string_vector({"ghost", "b", "c"})));
  ASSERT_TRUE(store.insert("b", PropertyValue::int32(2)));
  ASSERT_TRUE(store.insert("c", PropertyValue::int32(3)));
  ASSERT_TRUE(store.insert("d", PropertyValue::int32(4)));
  ASSERT_TRUE(clear_computed_props(store));
  EXPECT_EQ(order_of(store), (std::vector<std::string>{"a", "__computedProps", "d"}));
  EXPECT_TRUE(computed_list(store).empty());
}

TEST(ComputedProps, ClearingAStoreOfListedKeysOnlyLeavesTheEmptyListAlone) {
  // Rows of perceived marks only end as the same one-entry store, whichever
  // order the list and its keys were stored in, and a later write to one of
  // them leaves the others as they are.
  PropertyStore list_first;
  // This store ends up as list, "p", "q", while keys_first has "p" ahead of its list and also
  // names a key that does not exist.
  ASSERT_TRUE(add_computed_prop_entry(list_first, "p", PropertyValue::int32(1)));
  ASSERT_TRUE(add_computed_prop_entry(list_first, "q", PropertyValue::int32(2)));
  PropertyStore keys_first;
  ASSERT_TRUE(keys_first.insert("p", PropertyValue::int32(1)));
  ASSERT_TRUE(keys_first.insert(computed_props_key, PropertyValue::string_vector({"p", "ghost"})));
  PropertyStore expected;
  ASSERT_TRUE(expected.insert(computed_props_key, PropertyValue::string_vector({})));
  for (PropertyStore* store : {&list_first, &keys_first}) {
    ASSERT_TRUE(clear_computed_props(*store));
    EXPECT_EQ(*store, expected);
    EXPECT_EQ(order_of(*store), (std::vector<std::string>{"__computedProps"}));
  }
  // If both cleared stores share one empty list in memory, this write has to separate them first;
  // the check on keys_first would fail otherwise.
  ASSERT_TRUE(list_first.insert("user", PropertyValue::int32(3)));
  EXPECT_EQ(order_of(list_first), (std::vector<std::string>{"__computedProps", "user"}));
  EXPECT_EQ(keys_first, expected);
}

TEST(ComputedProps, RemoveOneDropsItsName) {
  PropertyStore store;
  ASSERT_TRUE(add_computed_prop_entry(store, "p", PropertyValue::int32(1)));
  ASSERT_TRUE(add_computed_prop_entry(store, "q", PropertyValue::int32(2)));
  ASSERT_TRUE(store.insert("user", PropertyValue::int32(3)));
  ASSERT_TRUE(remove_computed_property(store, "p"));
  EXPECT_EQ(computed_list(store), (std::vector<PropertyText>{"q"}));
  EXPECT_FALSE(store.contains("p"));
  // A key that is not listed is removed and the list stays as it was.
  ASSERT_TRUE(remove_computed_property(store, "user"));
  EXPECT_FALSE(store.contains("user"));
  EXPECT_EQ(computed_list(store), (std::vector<PropertyText>{"q"}));
  // What remains is the list and "q", which it names. Neither is reported, so the result is empty:
  // the list key counts as computed too.
  auto keys = property_keys_without_computed(store);
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
}

TEST(ComputedProps, WrongListKindFailsEveryOperationAndChangesNothing) {
  PropertyStore store;
  ASSERT_TRUE(store.insert(computed_props_key, PropertyValue::string("oops")));
  ASSERT_TRUE(store.insert("a", PropertyValue::int32(1)));
  // Compared once after four failed calls. Adding "b" must therefore check the list before storing
  // the value, and removing "a" must check it before erasing.
  const PropertyStore before = store;
  const std::string expected =
      "computed property list has the wrong value kind: property value has kind String, "
      "expected StringVector";
  std::vector<std::expected<void, PropertyStoreError>> results;
  results.push_back(add_computed_prop_key(store, "a"));
  results.push_back(add_computed_prop_entry(store, "b", PropertyValue::int32(2)));
  results.push_back(clear_computed_props(store));
  results.push_back(remove_computed_property(store, "a"));
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), expected);
  }
  EXPECT_EQ(store, before);
  auto keys = property_keys_without_computed(store);
  ASSERT_FALSE(keys);
  // The reading function passes on the inner message as it is; the four modifying ones put their
  // own text in front of it.
  EXPECT_EQ(keys.error().message(), "property value has kind String, expected StringVector");
}

TEST(PropertyValue, EqualityComparesDoublesByBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    PropertyValue a, b;
    bool equal;
  } cases[] = {
      {PropertyValue::float64(0.0), PropertyValue::float64(-0.0), false},
      {PropertyValue::float64(nan), PropertyValue::float64(nan), true},
      {PropertyValue::float64(1.5), PropertyValue::float64(1.5), true},
      {PropertyValue::int32(1), PropertyValue::uint32(1), false},
      {PropertyValue::int_vector({1, 2}), PropertyValue::int_vector({1, 2}), true},
      {PropertyValue::int_vector({1, 2}), PropertyValue::int_vector({2, 1}), false},
      {PropertyValue::string_vector({"a"}), PropertyValue::string_vector({"a", "b"}), false},
      {PropertyValue::string("ab"), property_value_from_str("ab"), true},
      {PropertyValue::boolean(true), PropertyValue::boolean(false), false},
  };
  // Comparing bits makes a NaN equal to itself and keeps 0.0 apart from -0.0, which differ in the
  // sign bit; the == of double gives the opposite in both cases. The kind counts as well, so int32
  // 1 is not uint32 1.
  for (const auto& c : cases) {
    EXPECT_EQ(property_value_eq(c.a, c.b), c.equal)
        << debug_string(c.a) << " vs " << debug_string(c.b);
  }
  EXPECT_FALSE(property_as_string_list(PropertyValue::int32(1)));
  // Text is printed as decimal byte values: 'a' is 97 and 'b' is 98.
  EXPECT_EQ(debug_string(PropertyValue::string("ab")), "String(PropertyText([97, 98]))");
}

TEST(PropertyStore, CopyReplacesOrMerges) {
  PropertyStore source;
  ASSERT_TRUE(source.insert("b", PropertyValue::int32(1)));
  ASSERT_TRUE(source.insert("c", PropertyValue::int32(2)));
  PropertyStore target;
  ASSERT_TRUE(target.insert("a", PropertyValue::int32(0)));
  ASSERT_TRUE(target.insert("c", PropertyValue::int32(9)));

  PropertyStore merged = target;
  // With true the source is merged in: "c" keeps its place but goes from 9 to 2, and "b" is
  // appended. With false, further down, the target becomes equal to the source and "a" is lost.
  copy_property_store(merged, source, true);
  EXPECT_EQ(order_of(merged), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(*merged.get("c"), PropertyValue::int32(2));

  PropertyStore replaced = target;
  copy_property_store(replaced, source, false);
  EXPECT_EQ(replaced, source);
}

TEST(PropertyStore, CopiedAtomOwnsItsStore) {
  Atom atom;
  Atom copy = atom;
  // Writing to the copied atom's store must not show in the atom it was copied from.
  ASSERT_TRUE(copy.body.props.insert("k", PropertyValue::int32(1)));
  EXPECT_FALSE(atom.body.props.contains("k"));
}

TEST(PropertyStore, LastingStoreIsSharedAndCopiedOnWrite) {
  PropertyStore empty;
  empty.make_lasting();
  EXPECT_TRUE(empty.empty());

  PropertyStore lasting;
  ASSERT_TRUE(lasting.insert("a", PropertyValue::int32(1)));
  ASSERT_TRUE(add_computed_prop_entry(lasting, "_r", PropertyValue::uint32(4)));
  const PropertyStore before = lasting;  // shared when made lasting: keeps its own entries
  lasting.make_lasting();
  // A second call on a store that is already lasting must leave its entries as they are.
  lasting.make_lasting();
  EXPECT_EQ(lasting, before);
  // The contents are equal but the addresses differ: the copy made earlier does not share memory
  // with the lasting store.
  EXPECT_NE(lasting.pairs().data(), before.pairs().data());

  // Copies share the entries, and survive the lasting store and each other,
  // from any thread.
  std::vector<PropertyStore> held;
  {
    const PropertyStore source = lasting;
    std::vector<std::thread> threads;
    // Sized before the threads start, because they keep references to its rows and a growing
    // vector would move them. A thread writes to its own row only, so no lock is needed.
    std::vector<std::vector<PropertyStore>> kept(4);
    for (auto& rows : kept) {
      threads.emplace_back([&source, &rows] {
        for (int i = 0; i < 2000; ++i) {
          PropertyStore copy = source;
          PropertyStore other;
          // Assigns over an existing store, so copy construction, copy assignment and destruction
          // all run concurrently on the same shared entries.
          other = copy;
          if (i % 100 == 0) rows.push_back(std::move(other));
        }
      });
    }
    // Joining comes before the rows are read and before source goes out of scope, since the
    // threads use both by reference.
    for (auto& thread : threads) thread.join();
    for (auto& rows : kept) held.insert(held.end(), rows.begin(), rows.end());
  }
  // Four threads keep one copy in a hundred out of 2000: 4 * 20 = 80.
  ASSERT_EQ(held.size(), 80U);
  for (const PropertyStore& copy : held) {
    EXPECT_EQ(copy.pairs().data(), lasting.pairs().data());
    EXPECT_EQ(copy, before);
  }

  // A change to one copy gives it entries of its own.
  PropertyStore changed = held.front();
  ASSERT_TRUE(changed.insert("b", PropertyValue::boolean(true)));
  ASSERT_TRUE(clear_computed_props(changed));
  ASSERT_TRUE(changed.remove("a"));
  // The copy starts as "a", list, "_r". Inserting puts "b" at the end, clearing takes out "_r",
  // and removing "a" leaves the list and "b".
  EXPECT_EQ(order_of(changed), (std::vector<std::string>{"__computedProps", "b"}));
  EXPECT_EQ(held.back(), before);
  EXPECT_EQ(lasting, before);
  EXPECT_EQ(*lasting.get("_r"), PropertyValue::uint32(4));
  // Dropping the copies must not free the entries, as the lasting store still reads them on the
  // next line.
  held.clear();
  EXPECT_EQ(lasting, before);
}

TEST(PropertyStore, LastingStoreClearsToOneLastingStoreOnEveryThread) {
  // A kept name beside the computed ones (cleared by removal) and a store of
  // nothing but computed names (cleared to the one emptied store).
  PropertyStore mixed;
  ASSERT_TRUE(mixed.insert("a", PropertyValue::int32(1)));
  ASSERT_TRUE(add_computed_prop_entry(mixed, "_r", PropertyValue::uint32(4)));
  PropertyStore listed;
  ASSERT_TRUE(add_computed_prop_entry(listed, "_r", PropertyValue::uint32(5)));
  for (PropertyStore* source : {&mixed, &listed}) {
    // An ordinary copy, cleared before the source is made lasting, supplies the expected contents
    // for the cleared stores below.
    PropertyStore own = *source;
    ASSERT_TRUE(clear_computed_props(own));
    source->make_lasting();

    std::vector<std::vector<PropertyStore>> cleared(4);
    std::vector<std::thread> threads;
    for (auto& rows : cleared) {
      threads.emplace_back([source, &rows] {
        for (int i = 0; i < 200; ++i) {
          PropertyStore copy = *source;
          // Inside a thread's lambda a failed ASSERT returns from that lambda alone, so the other
          // threads carry on and are still joined.
          ASSERT_TRUE(clear_computed_props(copy));
          rows.push_back(std::move(copy));
        }
      });
    }
    for (auto& thread : threads) thread.join();
    const PropertyStore first = cleared.front().front();
    EXPECT_EQ(first, own);
    EXPECT_NE(first.pairs().data(), source->pairs().data());
    for (const auto& rows : cleared) {
      // The same address in all rows means the four threads ended up with one cleared store
      // between them, although they may have asked for it at the same moment.
      for (const PropertyStore& row : rows) EXPECT_EQ(row.pairs().data(), first.pairs().data());
    }
    // The cleared store is lasting too: clearing it again keeps it, and a
    // change gives the changed copy entries of its own.
    PropertyStore again = first;
    ASSERT_TRUE(clear_computed_props(again));
    EXPECT_EQ(again.pairs().data(), first.pairs().data());
    PropertyStore changed = first;
    ASSERT_TRUE(add_computed_prop_entry(changed, "_s", PropertyValue::int32(2)));
    EXPECT_NE(changed.pairs().data(), first.pairs().data());
    // Having its own entries, this copy is cleared the ordinary way; the result is compared with
    // own by contents, not by address.
    ASSERT_TRUE(clear_computed_props(changed));
    EXPECT_EQ(changed, own);
    EXPECT_EQ(first, own);
  }
  // The lasting sources are unchanged by all of it.
  EXPECT_EQ(*mixed.get("_r"), PropertyValue::uint32(4));
  EXPECT_EQ(*listed.get("_r"), PropertyValue::uint32(5));
}

TEST(ReservedKeys, ExactNamesAndUnderscorePrefix) {
  // An empty key or a leading underscore is enough to be reserved. Other names must match in full,
  // so a trailing "X" makes the key free again.
  const struct {
    std::string_view key;
    bool reserved;
  } cases[] = {{"", true},
               {"_Name", true},
               {"_", true},
               {"molAtomMapNumber", true},
               {"react_atom_idx", true},
               {"molAtomMapNumberX", false},
               {"MolParity", false},
               {"molparity", false},
               {"name", false}};
  for (const auto& c : cases) EXPECT_EQ(is_reserved_property_key(c.key), c.reserved) << c.key;
}

TEST(MoleculeProperties, RemapSdfPropertyListsThroughRowMaps) {
  MoleculeProperties properties;
  properties.sdf_property_lists.push_back(
      {SdfPropertyListTarget::Atom, "charge",
       {PropertyValue::int32(10), PropertyValue::int32(11), PropertyValue::int32(12)}});
  properties.sdf_property_lists.push_back(
      {SdfPropertyListTarget::Bond, "flag", {std::nullopt, PropertyValue::boolean(true)}});
  // This map runs from new row to old row, so its length sets the length of the new list. Old row
  // 0 moves to row 1, old row 2 is copied to rows 3 and 4, row 7 is beyond the three values and
  // gives nullopt, and the value 11 is dropped because nothing refers to it.
  const std::vector<std::optional<std::uint64_t>> atom_map = {std::nullopt, 0, 7, 2, 2};
  const std::vector<std::optional<std::uint64_t>> bond_map = {1, 0};
  remap_sdf_property_lists(properties, atom_map, bond_map);
  const std::vector<std::optional<PropertyValue>> atoms = {
      std::nullopt, PropertyValue::int32(10), std::nullopt, PropertyValue::int32(12),
      PropertyValue::int32(12)};
  EXPECT_EQ(properties.sdf_property_lists[0].values, atoms);
  const std::vector<std::optional<PropertyValue>> bonds = {PropertyValue::boolean(true),
                                                           std::nullopt};
  EXPECT_EQ(properties.sdf_property_lists[1].values, bonds);
  EXPECT_EQ(properties.sdf_property_lists[1].name, "flag");
}

TEST(MoleculeProperties, ComputedNames) {
  MoleculeProperties properties;
  // There are three outcomes to tell apart: an error, no list at all (success with an empty
  // optional) and a list of names.
  auto absent = properties.computed_prop_names();
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
  ASSERT_TRUE(add_computed_prop_entry(properties.props, "numArom", PropertyValue::uint32(2)));
  EXPECT_EQ(properties.is_prop_computed("numArom"), true);
  EXPECT_EQ(properties.is_prop_computed("other"), false);
  ASSERT_TRUE(properties.props.insert(computed_props_key, PropertyValue::int32(0)));
  // The list now holds an int32, so this checks that the call reports an error; it does not check
  // for the answer false, as the comparison on "other" does.
  EXPECT_FALSE(properties.is_prop_computed("numArom"));
  EXPECT_FALSE(properties.computed_prop_names());
}

TEST(CipCode, OneLetterCodesOnly) {
  // The letters stand in the order of the enum's values, since position i must equal the parsed
  // code's number. Reordering the enumerators would break this test. Case matters: 'R' and 'r' are
  // different codes.
  const std::string_view codes = "RSrsEZezMPmp";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    auto parsed = parse_cip_code(codes.substr(i, 1));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(static_cast<std::size_t>(*parsed), i);
  }
  // "r " shows that the text is not trimmed, and "Rs" that two valid letters do not make a code.
  // The error must carry the rejected text unchanged.
  for (std::string_view bad : {"Rs", "x", "", "r "}) {
    auto parsed = parse_cip_code(bad);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(),
              (CipDescriptorError{CipDescriptorError::UnrecognizedText{PropertyText(bad)}}));
  }
}

TEST(ResidueInfo, EqualityComparesBits) {
  AtomPdbResidueInfo a;
  a.atom_name = "CA";
  a.occupancy = 0.0;
  AtomPdbResidueInfo b = a;
  EXPECT_TRUE(pdb_residue_info_eq(a, b));
  // 0.0 and -0.0 are equal under ==, so this check fails unless occupancy is compared by its bits.
  b.occupancy = -0.0;
  EXPECT_FALSE(pdb_residue_info_eq(a, b));
  // Restores equality first, so that the monomer class is the only difference in the last check.
  b = a;
  b.monomer_class = "x";
  EXPECT_FALSE(pdb_residue_info_eq(a, b));
}

}  // namespace
