// The legacy molecule payload: hand-built payloads of versions 1 to 3 read
// to the expected molecules, computed-property lists come back as the
// payload stated them, the legacy writer reproduces what the reader read,
// and damaged payloads give their errors.
#include <gtest/gtest.h>

#include "archive/legacy_payload.hpp"
#include "archive_support.hpp"
#include "byte_builder.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// Counts the equal leading bytes, so if one payload is the start of the other, the index is the
// shorter size: {1, 2, 3} against {1, 2} gives "sizes 3/2, first difference at 2".
std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i);
}

// The empty molecule of version 1: 36 bytes.
std::vector<std::uint8_t> empty_payload(std::uint8_t version, bool trust = false) {
  ByteBuilder b;
  b.u8(version).u32(0).u32(0).u8(0).u32(0).u8(0);
  // The trust byte lands at offset 15, behind the version, three four-byte fields and two single
  // bytes (1 + 12 + 2). Versions 2 and 3 need it and version 1 has none, so `trust` must fit
  // `version` for a readable payload.
  if (trust) b.u8(2);
  b.u32(0).u32(0).u8(0).u32(0);
  if (version == 3) b.u32(0);
  b.u32(0).u32(0);
  return b.out;
}

// One carbon atom whose text map holds `map` and (version 3) whose computed
// names are `names`.
std::vector<std::uint8_t> one_atom(std::uint8_t version,
                                   const std::vector<std::pair<std::string, std::string>>& map,
                                   const std::vector<std::string>& names) {
  ByteBuilder b;
  b.u8(version).u32(1);
  // These fifteen bytes fill offsets 5 to 19. The damage test patches by offset: 5 is the element,
  // 8 the chiral tag, 15 the hybridization, and 24 the flag after the next four-byte field. A
  // field added or moved here shifts those patches.
  b.u8(6).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(4).u8(0).u8(0).u8(0).u8(0);
  b.u32(0).u8(0);
  b.u32(static_cast<std::uint32_t>(map.size()));
  for (const auto& [key, value] : map) b.text(key).text(value);
  // Versions 1 and 2 have no such field, so `names` is ignored for them. Names go out as given,
  // even repeated or absent from `map`, which the damage test relies on.
  if (version == 3) {
    b.u32(static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names) b.text(name);
  }
  b.u8(0);                          // residue marker
  b.u32(0).u8(0).u32(0).u8(0);      // bonds, 2D, 3D, dimension
  if (version > 1) b.u8(1);         // topology trust
  b.u32(0).u32(0).u8(0).u32(0);     // groups, name, molecule map
  if (version == 3) b.u32(0);
  b.u32(0).u32(0);
  return b.out;
}

TEST(LegacyPayload, EmptyMoleculesOfEveryVersion) {
  EXPECT_EQ(empty_payload(1).size(), 36u);
  EXPECT_EQ(error_of(empty_payload(1)), "accepted");
  // Without the trust byte the payload is one byte short: each later field is read one byte early
  // and the last one runs out of data.
  EXPECT_EQ(error_of(empty_payload(2)), "unexpected end of data while reading pickle");
  EXPECT_EQ(error_of(empty_payload(2, true)), "accepted");
  EXPECT_EQ(error_of(empty_payload(3, true)), "accepted");
  auto trailing = empty_payload(1);
  trailing.push_back(0);
  EXPECT_EQ(error_of(trailing), "invalid archive: trailing raw molecule bytes");
  EXPECT_EQ(error_of({1}), "unexpected end of data while reading pickle");
  EXPECT_EQ(error_of({1, 0, 0, 0, 0}), "unexpected end of data while reading pickle");
  // The version is judged before the length: two more bytes are too few for a payload, yet the
  // version error is expected, not the end of data.
  EXPECT_EQ(error_of({0, 1, 2}), "unsupported pickle version: 0");
  EXPECT_EQ(error_of({5, 1, 2}), "unsupported pickle version: 5");
  auto bad_trust = empty_payload(2, true);
  bad_trust[15] = 3;
  EXPECT_EQ(error_of(bad_trust), "invalid enum value: 3 for legacy TopologyTrust");
}

TEST(LegacyPayload, ComputedPropertiesComeBackAsTheyWereStated) {
  struct Case {
    std::uint8_t version;
    std::vector<std::pair<std::string, std::string>> map;
    std::vector<std::string> names;
    std::vector<std::string> keys;  // store order
    bool computed_list;             // "__computedProps" is a StringVector
  };
  // In version 1 the key "__computedProps" is ordinary text. In version 3 the names become a
  // StringVector under that key: it keeps its place if the map already carried the key, otherwise
  // it goes last. The last case shows that "a", not named as computed, still keeps its place
  // before "b".
  const std::vector<Case> cases = {
      {1, {{"__computedProps", "x"}}, {}, {"__computedProps"}, false},
      {3, {{"__computedProps", "x"}, {"a", "1"}}, {"a"}, {"__computedProps", "a"}, true},
      {3, {{"a", "1"}}, {"a"}, {"a", "__computedProps"}, true},
      {3, {{"a", "1"}, {"b", "2"}}, {"b"}, {"a", "b", "__computedProps"}, true},
  };
  for (const Case& c : cases) {
    const auto payload = one_atom(c.version, c.map, c.names);
    auto read = read_legacy_payload(payload);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const model::PropertyStore& props = read->state.topology.atoms[0].body.props;
    std::vector<std::string> keys;
    for (const auto& key : props.order()) keys.push_back(key.str());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(props.get("__computedProps")->kind() == model::PropertyValueKind::StringVector,
              c.computed_list);
    // Every value is text.
    if (const auto* a = props.get("a")) {
      EXPECT_EQ(*a->if_string(), "1");
    }
    ASSERT_EQ(read->extras.size(), 2u);
    EXPECT_EQ(read->extras[0].label, "raw" + std::to_string(c.version) + " atom 0");
    EXPECT_EQ(read->extras[1].label, "raw" + std::to_string(c.version) + " molecule");
    // The store now holds the name list where the map had the text "x", so the state alone cannot
    // give the payload back. The extras from the same read carry that text and must be passed
    // along with the state.
    auto written = write_legacy_payload(read->state, c.version, read->extras);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, payload) << first_difference(*written, payload);
  }
  const auto with_stored = read_legacy_payload(one_atom(3, {{"__computedProps", "x"}, {"a", "1"}}, {"a"}));
  EXPECT_EQ(*with_stored->extras[0].stored_computed_value->if_string(), "x");
  EXPECT_TRUE(with_stored->extras[0].map_carried_computed_key);
}

// The payload keeps only whether an atom had residue information.
DecodedMoleculeState without_residues(DecodedMoleculeState state) {
  for (model::Atom& atom : state.topology.atoms) atom.body.pdb_residue_info.reset();
  return state;
}

TEST(LegacyPayload, DrugStatesWriteAndReadBack) {
  const auto& drugs = drug_set();
  for (std::size_t i = 0; i < drugs.size(); i += 9) {
    // Steps of 9 tested against 18 alternate the input: drugs 0, 18, 36 are enriched, while 9, 27,
    // 45 are taken as they are.
    const ops::Molecule m = i % 18 == 0 ? enriched(drugs[i].molecule) : drugs[i].molecule;
    for (const std::uint8_t version : {1, 2, 3}) {
      // A state that did not come from a payload has no extras, so the first write gets an empty
      // list; the second write uses those the read produced.
      auto payload = write_legacy_payload(without_residues(decoded_from(m)), version, {});
      ASSERT_TRUE(payload.has_value()) << payload.error().message();
      auto read = read_legacy_payload(*payload);
      ASSERT_TRUE(read.has_value()) << drugs[i].smiles << ": " << read.error().message();
      auto again = write_legacy_payload(read->state, version, read->extras);
      ASSERT_TRUE(again.has_value()) << again.error().message();
      EXPECT_EQ(*again, *payload) << drugs[i].smiles << " " << first_difference(*again, *payload);
      ASSERT_EQ(read->state.topology.bonds.size(), m.topology().bonds.size());
      for (std::size_t b = 0; b < m.topology().bonds.size(); ++b) {
        EXPECT_EQ(read->state.topology.bonds[b].order, m.topology().bonds[b].order);
      }
      for (std::size_t a = 0; a < m.topology().atoms.size(); ++a) {
        const model::Atom& x = m.topology().atoms[a];
        const model::Atom& y = read->state.topology.atoms[a];
        EXPECT_EQ(x.atomic_number, y.atomic_number);
        EXPECT_EQ(x.body.chiral_tag, y.body.chiral_tag);
        EXPECT_EQ(x.body.formal_charge, y.body.formal_charge);
      }
    }
  }
}

TEST(LegacyPayload, DamagedPayloadsGiveTheirErrors) {
  struct Case {
    std::vector<std::uint8_t> payload;
    std::string text;
  };
  auto atom = one_atom(1, {}, {});
  auto patched = [&](std::size_t at, std::uint8_t value) {
    // Works on a copy, so each case carries just its own damage.
    auto payload = atom;
    payload[at] = value;
    return payload;
  };
  // Offset 24 fails in two ways: 2 is no bool at all, while 1 decodes but marks query state, which
  // a concrete molecule may not hold. The computed names must each have a value in the map ("z"
  // has none) and must not repeat.
  const std::vector<Case> cases = {
      {patched(5, 119), "invalid enum value: 119 for Element"},
      {patched(8, 9), "invalid enum value: 9 for ChiralTag"},
      {patched(15, 9), "invalid enum value: 9 for Hybridization"},
      {patched(24, 1), "invalid molecule state after unpickling: query state in concrete molecule payload"},
      {patched(24, 2), "invalid enum value: 2 for bool"},
      {one_atom(1, {{"", "1"}}, {}),
       "invalid molecule state after unpickling: atom property key cannot be empty"},
      {one_atom(3, {{"a", "1"}}, {"z"}), "invalid archive: computed property name without value"},
      {one_atom(3, {{"a", "1"}}, {"a", "a"}), "invalid archive: duplicate computed property name"},
      {one_atom(1, {{"a", "1"}, {"a", "1"}}, {}), "invalid archive: duplicate property name"},
      {one_atom(1, {{"a", "\xff"}}, {}), "invalid molecule state after unpickling: invalid UTF-8 in pickle string"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.payload), c.text);
  ByteBuilder huge;
  // The padding is longer than the claimed count, 1100000 bytes for 1000001 atoms, so a check of
  // one byte per atom would let it pass; the limit on the count itself must refuse it.
  huge.u8(1).u32(1000001).zeros(1100000);
  EXPECT_EQ(error_of(huge.out), "invalid archive: invalid bounded count: 1000001");
  ByteBuilder long_text;
  long_text.u8(1).u32(1);
  long_text.u8(6).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  // One map entry is announced, then a key length of 10000001 with no bytes behind it. The
  // expected error shows that the length is checked before the text is read.
  long_text.u32(0).u8(0).u32(1).u32(10000001);
  EXPECT_EQ(error_of(long_text.out), "string too long: 10000001");
}

}  // namespace
}  // namespace tarvex::archive
