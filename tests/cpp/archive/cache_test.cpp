// What the reader and the writer keep per thread to reuse between molecules:
// the store cache finds a list only by bytes equal to those kept, whatever
// follows them, and holds the thousand-odd distinct lists a large set of
// molecules gives its atoms; and a thread that has read and written other
// molecules gives exactly the bytes and molecules a fresh thread gives.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

#include "archive/store_cache.hpp"
#include "archive_support.hpp"
#include "wire_fixtures.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// Lists shaped as the writer writes an atom's computed rank: a long common
// head, the rank near the end.
Bytes rank_list(std::int32_t rank) {
  return seq({property_row("__computedProps", string_value("_CIPRank")),
              property_row("_CIPRank", int_value(rank))});
}

model::PropertyStore store_of(std::int32_t rank) {
  model::PropertyStore store;
  EXPECT_TRUE(store.insert("_CIPRank", model::PropertyValue::int32(rank)));
  return store;
}

// The same list with a key long enough that the list is over a hundred
// bytes, as lists with several computed keys are.
Bytes long_rank_list(std::int32_t rank) {
  return seq({property_row("__computedProps", string_value("_CIPRank")),
              property_row("_CIPRank_of_an_atom_with_a_long_key", int_value(rank))});
}

model::PropertyStore long_store_of(std::int32_t rank) {
  model::PropertyStore store;
  EXPECT_TRUE(
      store.insert("_CIPRank_of_an_atom_with_a_long_key", model::PropertyValue::int32(rank)));
  return store;
}

// A list of a few hundred bytes, as a molecule read from a file carries
// (its file header, comments and flags under long keys).
const std::string kVeryLongKey(150, 'k');
Bytes very_long_list(std::int32_t rank) {
  return seq({property_row("__computedProps", string_value("_CIPRank")),
              property_row(kVeryLongKey, int_value(rank))});
}

model::PropertyStore very_long_store_of(std::int32_t rank) {
  model::PropertyStore store;
  EXPECT_TRUE(store.insert(kVeryLongKey, model::PropertyValue::int32(rank)));
  return store;
}

TEST(StoreCache, FindsExactlyTheBytesKept) {
  using Shape = std::pair<Bytes (*)(std::int32_t), model::PropertyStore (*)(std::int32_t)>;
  const Shape shapes[] = {{rank_list, store_of},
                          {long_rank_list, long_store_of},
                          {very_long_list, very_long_store_of}};
  for (const auto& [list_of, stored] : shapes) {
    StoreCache cache;
    const Bytes seven = list_of(7);
    ASSERT_LE(seven.size(), StoreCache::kLongestList);
    EXPECT_EQ(cache.find(seven.data(), seven.size()).store, nullptr);
    cache.keep(seven, 4, stored(7));
    // The kept bytes followed by anything are found, with their length.
    const Bytes followed = cat({seven, Bytes{0xD1, 0xC0, 0xD2, 0x80}});
    const StoreCache::Hit hit = cache.find(followed.data(), followed.size());
    ASSERT_NE(hit.store, nullptr) << seven.size();
    EXPECT_EQ(hit.length, seven.size());
    EXPECT_EQ(hit.depth, 4);
    EXPECT_TRUE(*hit.store == stored(7));
    // Fewer bytes than the list, or any byte different, find nothing.
    EXPECT_EQ(cache.find(seven.data(), seven.size() - 1).store, nullptr);
    for (std::size_t i = 0; i < seven.size(); ++i) {
      Bytes changed = seven;
      changed[i] ^= 0x01;
      EXPECT_EQ(cache.find(changed.data(), changed.size()).store, nullptr) << i;
    }
    // Lists of another length are found beside it.
    const Bytes long_rank = list_of(100000);
    ASSERT_NE(long_rank.size(), seven.size());
    cache.keep(long_rank, 4, stored(100000));
    EXPECT_TRUE(*cache.find(long_rank.data(), long_rank.size()).store == stored(100000));
    EXPECT_TRUE(*cache.find(seven.data(), seven.size()).store == stored(7));
  }
  // The shapes lie on both sides of the bytes an entry keeps in place, and
  // past the lengths of a rank's list.
  EXPECT_LT(rank_list(7).size(), 96u);
  EXPECT_GT(long_rank_list(7).size(), 96u);
  EXPECT_GT(very_long_list(7).size(), 300u);
}

// Bytes are compared in chunks of eight and sixteen: lists of every length
// up to past two chunks are found only by bytes equal at every position.
TEST(StoreCache, ComparesEveryByteOfListsOfAnyLength) {
  for (std::size_t length = 1; length <= 40; ++length) {
    StoreCache cache;
    Bytes list(length);
    for (std::size_t i = 0; i < length; ++i) list[i] = static_cast<std::uint8_t>(0x80 + 7 * i);
    cache.keep(list, 4, store_of(static_cast<std::int32_t>(length)));
    const StoreCache::Hit hit = cache.find(list.data(), list.size());
    ASSERT_NE(hit.store, nullptr) << length;
    EXPECT_EQ(hit.length, length);
    for (std::size_t i = 0; i < length; ++i) {
      Bytes changed = list;
      changed[i] ^= 0x40;
      EXPECT_EQ(cache.find(changed.data(), changed.size()).store, nullptr) << length << " " << i;
    }
  }
}

TEST(StoreCache, HoldsAThousandListsThatDifferNearTheirEnd) {
  StoreCache cache;
  constexpr int kLists = 1200;
  for (int rank = 0; rank < kLists; ++rank) cache.keep(rank_list(rank), 4, store_of(rank));
  int found = 0;
  for (int rank = 0; rank < kLists; ++rank) {
    const Bytes list = rank_list(rank);
    const StoreCache::Hit hit = cache.find(list.data(), list.size());
    if (hit.store != nullptr) {
      EXPECT_TRUE(*hit.store == store_of(rank)) << rank;
      ++found;
    }
  }
  // Two ways per set: only lists whose set overflows are lost.
  EXPECT_GE(found, kLists * 9 / 10);
}

// Lists of one form kept with their varying bytes (the rank's payload) are
// found by exactly their bytes, ranks of one and two payload bytes alike; a
// list that differs anywhere else finds nothing, and forms past the ones a
// cache follows are kept in its table.
TEST(StoreCache, KeepsListsOfOneFormByTheirVaryingBytes) {
  const auto list_of = [](std::string_view key, std::int32_t rank) {
    return seq({property_row("__computedProps", string_value(key)),
                property_row(key, int_value(rank))});
  };
  const auto varying = [](const Bytes& list, std::int32_t rank) {
    // The payload ends before the key and value of the row's flag.
    const std::size_t width = rank < 64 ? 1 : 2;
    return StoreCache::Varying{list.size() - 2 - width, width};
  };
  const auto stored = [](std::string_view key, std::int32_t rank) {
    model::PropertyStore store;
    EXPECT_TRUE(store.insert(std::string(key), model::PropertyValue::int32(rank)));
    return store;
  };
  StoreCache cache;
  std::map<Bytes, model::PropertyStore> kept;
  const std::vector<std::string> keys = {"_CIPRank", "_A", "_B", "_C", "_D", "_E", "_F"};
  for (const std::string& key : keys) {
    for (std::int32_t rank = 0; rank < 1500; rank += key == "_CIPRank" ? 1 : 97) {
      const Bytes list = list_of(key, rank);
      cache.keep(list, 4, stored(key, rank), varying(list, rank));
      kept.emplace(list, stored(key, rank));
    }
  }
  for (const auto& [list, store] : kept) {
    const Bytes followed = cat({list, Bytes{0xD1, 0xC0}});
    const StoreCache::Hit hit = cache.find(followed.data(), followed.size());
    ASSERT_NE(hit.store, nullptr);
    EXPECT_EQ(hit.length, list.size());
    EXPECT_TRUE(*hit.store == store);
  }
  for (const std::int32_t rank : {5, 700}) {
    const Bytes list = list_of("_CIPRank", rank);
    EXPECT_EQ(cache.find(list.data(), list.size() - 1).store, nullptr);
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (const std::uint8_t flip : {0x01, 0x80}) {
        Bytes changed = list;
        changed[i] ^= flip;
        const StoreCache::Hit hit = cache.find(changed.data(), changed.size());
        const auto same = kept.find(changed);
        if (same == kept.end()) {
          EXPECT_EQ(hit.store, nullptr) << rank << " " << i;
        } else {
          ASSERT_NE(hit.store, nullptr);
          EXPECT_TRUE(*hit.store == same->second);
        }
      }
    }
  }
}

// A chain whose atoms carry rows that differ only in ways a looser equality
// than the model's would miss: the sign of zero, the payload of a NaN, the
// kind of an equal number, a text and its extension, a list and a longer one.
ops::Molecule near_twins(bool reversed) {
  const std::vector<model::PropertyValue> values = {
      model::PropertyValue::float64(0.0),
      model::PropertyValue::float64(-0.0),
      model::PropertyValue::float64(std::nan("1")),
      model::PropertyValue::float64(std::nan("2")),
      model::PropertyValue::int32(5),
      model::PropertyValue::uint32(5),
      model::PropertyValue::string("a"),
      model::PropertyValue::string("a\xC3\xA9"),
      model::PropertyValue::string_vector({"a"}),
      model::PropertyValue::string_vector({"a", ""}),
      model::PropertyValue::int_vector({1}),
      model::PropertyValue::int_vector({1, 0}),
  };
  ops::Molecule chain = from_smiles(std::string(values.size(), 'C'));
  model::TopologyBlock topology = chain.topology();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::size_t value = reversed ? values.size() - 1 - i : i;
    EXPECT_TRUE(topology.atoms[i].body.props.insert("v", values[value]));
    EXPECT_TRUE(topology.bonds[i % topology.bonds.size()].properties.insert(
        std::to_string(i % 2), values[value]));
  }
  return with_blocks(chain, std::make_shared<const model::TopologyBlock>(std::move(topology)),
                     nullptr, nullptr);
}

template <class Work>
auto on_fresh_thread(Work work) {
  decltype(work()) out;
  std::thread([&] { out = work(); }).join();
  return out;
}

TEST(ThreadReuse, WarmThreadsWriteAndReadAsFreshOnes) {
  std::vector<ops::Molecule> molecules = {near_twins(false), near_twins(true)};
  for (const Drug& drug : load_drug_set(400)) molecules.push_back(drug.molecule);
  for (const ops::Molecule& m : molecules) {
    const Bytes fresh = on_fresh_thread([&] { return archive_of(m); });
    EXPECT_EQ(archive_of(m), fresh);
    const auto read_fresh = on_fresh_thread([&] { return molecule_from_archive(fresh); });
    auto read_warm = molecule_from_archive(fresh);
    ASSERT_TRUE(read_fresh.has_value() && read_warm.has_value());
    expect_same_molecule(*read_fresh, *read_warm);
    EXPECT_EQ(archive_of(*read_warm), fresh);
  }
}

// The atoms a thread reads share the stores its cache keeps, uncounted:
// the molecules outlive the thread and its cache, read and write as they
// did, and an atom changed afterwards gets a store of its own while every
// other atom, of this molecule or another, keeps what it read.
TEST(ThreadReuse, ReadMoleculesOutliveTheirThread) {
  std::vector<Bytes> archives;
  for (const Drug& drug : load_drug_set(50)) archives.push_back(archive_of(drug.molecule));
  ASSERT_FALSE(archives.empty()) << "drug set absent";
  const auto read = on_fresh_thread([&] {
    std::vector<ops::Molecule> out;
    for (const Bytes& bytes : archives) out.push_back(*molecule_from_archive(bytes));
    return out;
  });
  ASSERT_EQ(read.size(), archives.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(archive_of(read[i]), archives[i]);
  for (std::size_t i = 0; i < read.size(); ++i) {
    const ops::Molecule& m = read[i];
    if (m.topology().atoms.empty()) continue;
    model::TopologyBlock topology = m.topology();
    const model::PropertyStore before = topology.atoms[0].body.props;
    EXPECT_TRUE(topology.atoms[0].body.props.insert("changed", model::PropertyValue::int32(1)));
    EXPECT_FALSE(topology.atoms[0].body.props == before);
    EXPECT_TRUE(m.topology().atoms[0].body.props == before);
    const ops::Molecule changed =
        with_blocks(m, std::make_shared<const model::TopologyBlock>(std::move(topology)), nullptr,
                    nullptr);
    EXPECT_NE(archive_of(changed), archives[i]);
  }
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(archive_of(read[i]), archives[i]);
}

// Property rows of the same bytes on an atom and on the molecule give the
// same store whichever is read first, on a warm thread or a fresh one.
TEST(ThreadReuse, AtomAndMoleculeRowsOfTheSameBytes) {
  const std::vector<Bytes> rows = {property_row("x", int_value(1), true),
                                   property_row("y", string_value("v"))};
  const Bytes both = archive2(
      molecule_state({.atoms = {atom({{16, seq(rows)}})}, .properties = rows}), derived_state());
  const Bytes molecule_only =
      archive2(molecule_state({.atoms = {atom()}, .properties = rows}), derived_state());
  const auto fresh = on_fresh_thread([&] { return molecule_from_archive(molecule_only); });
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  for (int pass = 0; pass < 2; ++pass) {
    auto m = molecule_from_archive(both);
    ASSERT_TRUE(m.has_value()) << m.error().message();
    EXPECT_TRUE(m->properties().props == m->topology().atoms[0].body.props);
    EXPECT_TRUE(m->properties().props == fresh->properties().props);
    auto alone = molecule_from_archive(molecule_only);
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(alone->properties().props == fresh->properties().props);
  }
  // Rows that repeat a key are refused with the atom's text on an atom and
  // with the molecule's on the molecule, whichever was read first.
  const std::vector<Bytes> repeated = {property_row("x", int_value(1)),
                                       property_row("x", int_value(1))};
  for (int pass = 0; pass < 2; ++pass) {
    auto on_atom = molecule_from_archive(
        archive2(molecule_state({.atoms = {atom({{16, seq(repeated)}})}}), derived_state()));
    ASSERT_FALSE(on_atom.has_value());
    EXPECT_EQ(on_atom.error().message(), "invalid archive: duplicate property key");
    auto on_molecule = molecule_from_archive(
        archive2(molecule_state({.atoms = {atom()}, .properties = repeated}), derived_state()));
    ASSERT_FALSE(on_molecule.has_value());
    EXPECT_EQ(on_molecule.error().message(), "invalid archive: duplicate molecule property");
  }
}

}  // namespace
}  // namespace tarvex::archive
