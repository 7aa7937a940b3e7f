// Archives 1.0 to 1.3: hand-built archives read to the expected molecules,
// every companion is checked against what was decoded, and each section
// rule refuses what it should with its error.
#include <gtest/gtest.h>

#include "archive/archive1_reader.hpp"
#include "archive/canonical_state.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/raw4.hpp"
#include "archive_support.hpp"
#include "byte_builder.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// The name is length-prefixed, so the leading 6 must match the six letters after it. The last
// number is the version the manifest gives for section 2: the cases below that raise it to 65535
// are refused with that section's version error.
const std::vector<std::uint8_t> kManifest = {6, 't', 'a', 'r', 'v', 'e', 'x', 1, 1};

// Wraps a state payload as encoding byte, version byte, payload length and payload. The version
// has to match the payload's own first byte, which is why callers pass 1 with a legacy payload and
// 4 with a raw4 one.
std::vector<std::uint8_t> envelope(std::uint8_t version, const std::vector<std::uint8_t>& payload,
                                   std::uint8_t encoding = 0) {
  std::vector<std::uint8_t> out{encoding, version};
  std::size_t length = payload.size();
  // The length goes out as a varint, low seven bits first, with the high bit set while more
  // follow; the cast drops the higher bits. A length of 300 becomes 0xAC, 0x02. A length below
  // 0x80, zero included, skips the loop and takes one byte.
  while (length >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The smallest legacy payload: version byte 1, then zero counts and flags in the same order as
// carbon_legacy. The zeros can't be dropped, because the reader walks the fields by position.
std::vector<std::uint8_t> empty_legacy() {
  ByteBuilder b;
  b.u8(1).u32(0).u32(0).u8(0).u32(0).u8(0).u32(0).u32(0).u8(0).u32(0).u32(0).u32(0);
  return b.out;
}

// Five presence or flag bytes, all zero, so no optional block follows any of them. A section
// holding these bytes still counts as present, which archives from 1.1 on require.
const std::vector<std::uint8_t> kNoDerived = {0, 0, 0, 0, 0};

// Fixes the major version at 1; the 0.9 case calls container directly to get around that.
std::vector<std::uint8_t> archive(std::uint16_t minor, const std::vector<SectionSpec>& sections) {
  return container("NVLARPKL", 1, minor, sections);
}

// SectionSpec takes section id, section version, flags, codec and payload, in that order. Flag 1
// marks the section as required. The manifest is the one known section accepted here with the flag
// cleared in any version tested, while state must carry it.
SectionSpec manifest(std::uint8_t flags = 1) { return {1, 1, flags, 1, kManifest}; }
SectionSpec state(const std::vector<std::uint8_t>& payload, std::uint8_t flags = 1) {
  return {2, 1, flags, 1, payload};
}
SectionSpec derived(const std::vector<std::uint8_t>& payload, std::uint8_t flags = 1) {
  return {3, 1, flags, 0, payload};
}
// The version depends on the archive's minor version: 1.2 takes 1 or 2, and 1.3 takes 3, whose
// payload is a raw4 body without its leading version byte.
SectionSpec canonical(std::uint16_t version, const std::vector<std::uint8_t>& payload) {
  return {4, version, 1, 0, payload};
}

// One carbon atom with the text property a = "1" and a 2D point; version 1.
std::vector<std::uint8_t> carbon_legacy() {
  // Other tests depend on this layout: CompanionsMustAgree finds the 2D point by its distance from
  // the end, so a field added or resized after the point moves that offset.
  ByteBuilder b;
  b.u8(1).u32(1);
  b.u8(6).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(4).u8(0).u8(0).u8(0).u8(0);
  b.u32(0).u8(0).u32(1).text("a").text("1").u8(0);
  b.u32(0);                           // bonds
  b.u8(1).u32(1).f64(1.5).f64(-2.0);  // 2D point
  b.u32(0).u8(1);                     // 3D conformers, dimension 2D
  b.u32(0).u32(0).u8(0).u32(0).u32(0).u32(0);
  return b.out;
}

// Its canonical state: "a" as a computed Int, temporary flags 5, the 2D
// conformer with id 7 and a text property.
std::vector<std::uint8_t> carbon_canonical(std::uint16_t version) {
  // CanonicalStateChecksAgainstTheState patches this by offset: the atom count starts at byte 2
  // and the type tag of "a" is byte 15 (2 + 4 + 4 bytes, then 5 for the name). Keep those offsets
  // in step with changes here.
  ByteBuilder b;
  b.u16(0);                                          // validity bits
  b.u32(1).u32(1).text("a").u8(1).u32(1).u8(1);      // atom: property list
  b.u64(5).u8(0).u8(0);                              // temporary flags, no residue or order
  b.u32(0);                                          // bonds
  b.u32(1).u64(7).u32(1).f64(1.5).f64(-2.0);         // one 2D conformer
  b.u32(1).text("note").text("x");
  b.u32(0);                                          // 3D conformers
  b.u32(0).u32(0).u32(0);                            // groups, stereo groups, SD lists
  if (version == 2) b.u8(1).u32(1).u8(2);            // source conformer order
  return b.out;
}

TEST(Archive1, HandBuiltArchivesOfEachVersion) {
  // Manifest and state are enough for 1.0; derived becomes mandatory in 1.1 and canonical in 1.3.
  auto v10 = molecule_from_archive(archive(0, {manifest(), state(envelope(1, empty_legacy()))}));
  ASSERT_TRUE(v10.has_value()) << v10.error().message();
  EXPECT_TRUE(v10->topology().atoms.empty());

  // Byte 2 announces a valence cache, followed by two zero row counts of four bytes each, which
  // suit a molecule without atoms. The next 1 is the legacy flag and the last 0 an absent item.
  const std::vector<std::uint8_t> valence_and_flag = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  auto v11 = molecule_from_archive(archive(
      1, {manifest(), state(envelope(1, empty_legacy())), derived(valence_and_flag)}));
  ASSERT_TRUE(v11.has_value()) << v11.error().message();
  // 0x0C is 0x04 plus 0x08, two validity bits for the two items set in the derived bytes.
  EXPECT_EQ(v11->derived().validity, 0x0C);
  EXPECT_TRUE(v11->derived().valence_cache.has_value());

  // Both canonical versions carry the same molecule; only version 2 adds the source conformer
  // order.
  for (const std::uint16_t version : {1, 2}) {
    auto v12 = molecule_from_archive(archive(2, {manifest(), state(envelope(1, carbon_legacy())),
                                                 derived(kNoDerived),
                                                 canonical(version, carbon_canonical(version))}));
    ASSERT_TRUE(v12.has_value()) << v12.error().message();
    const model::Atom& atom = v12->topology().atoms.at(0);
    // The legacy payload stores "a" as the text "1" and the canonical state as the Int 1. Reading
    // it back as an Int shows that the canonical value wins, and that this difference in type does
    // not count as a disagreement between the two.
    EXPECT_EQ(*atom.body.props.get("a")->if_int(), 1);
    // The computed mark on "a" comes back as an entry in this list property.
    EXPECT_EQ(*atom.body.props.get("__computedProps")->if_string_vector(),
              std::vector<model::PropertyText>{"a"});
    EXPECT_EQ(atom.body.temporary_flags, 5u);
    const model::CoordinateBlock& coordinates = v12->coordinates();
    ASSERT_EQ(coordinates.conformers_2d.size(), 1u);
    // Id 7 and the "note" property exist only in the canonical state, so they show that its
    // conformer data reaches the molecule.
    EXPECT_EQ(coordinates.conformers_2d[0].id, 7u);
    EXPECT_EQ(coordinates.conformers_2d[0].props.at("note").view(), "x");
    EXPECT_EQ(coordinates.source_conformer_order.has_value(), version == 2);
    EXPECT_EQ(v12->derived().validity, 0);
  }

  // 1.3: a drug's raw4 state with its derived1 companion.
  const ops::Molecule drug = from_smiles("OC(=O)c1ccccc1O");
  // The ring info and valence cache are copied over because derived1 is written from this state
  // and has to agree with the raw4 body encoded from it.
  DecodedMoleculeState drug_state;
  drug_state.topology = drug.topology();
  drug_state.properties = drug.properties();
  drug_state.derived.primary_rings = *drug.derived().ring_info;
  drug_state.derived.valence = drug.derived().valence_cache;
  const auto body = *encode_raw4_from_decoded(drug_state);
  const auto derived1 = *write_derived1(drug_state);
  // The envelope payload needs the version byte 4 in front of the body, while the canonical
  // section carries the body alone. Both come from one encoding, so they match byte for byte.
  std::vector<std::uint8_t> raw4{4};
  raw4.insert(raw4.end(), body.begin(), body.end());
  auto v13 = molecule_from_archive(
      archive(3, {manifest(), state(envelope(4, raw4)), derived(derived1), canonical(3, body)}));
  ASSERT_TRUE(v13.has_value()) << v13.error().message();
  EXPECT_EQ(canonical_smiles(*v13), canonical_smiles(drug));
  EXPECT_EQ(v13->derived().ring_info->atom_rings, drug.derived().ring_info->atom_rings);
}

// Most inputs break one rule of an otherwise valid archive. Where an input has several faults, the
// expected text also pins which check comes first: version 1.4 is refused although no sections are
// present, and a wrong canonical version is reported before its empty payload is read.
TEST(Archive1, SectionAndEnvelopeRules) {
  const auto legacy = envelope(1, empty_legacy());
  struct Case {
    std::vector<std::uint8_t> input;
    std::string text;
  };
  // Worked numbers for the manifest cases: 0xFF 0xFF 0x03 is 127 + 127 * 128 + 3 * 16384 = 65535,
  // the largest 16-bit value, so it decodes and fails as a version. With 0x04 the sum is 81919,
  // too large for 16 bits, so the varint itself is refused. In the state bytes 0, 1, 5, 1 the
  // length promises five bytes and one follows. Section 9 is unknown: it is skipped when optional,
  // even with codec 7, and refused when flagged as required.
  const std::vector<Case> cases = {
      {archive(0, {manifest(0), state(legacy)}), "accepted"},
      {archive(0, {manifest(), state(legacy, 0)}),
       "invalid archive: required section missing required flag"},
      {archive(0, {manifest(), state(legacy), derived(kNoDerived, 0)}), "accepted"},
      {archive(1, {manifest(), state(legacy), derived(kNoDerived, 0)}),
       "invalid archive: required section missing required flag"},
      {archive(1, {manifest(), state(legacy)}), "missing required archive section: 3"},
      {archive(0, {manifest(), state(legacy), canonical(1, {})}),
       "unsupported archive section 4 version: 1"},
      {archive(2, {manifest(), state(legacy), derived(kNoDerived), canonical(3, {})}),
       "unsupported archive section 4 version: 3"},
      {archive(3, {manifest(), state(legacy), derived(kNoDerived), canonical(2, {})}),
       "unsupported archive section 4 version: 2"},
      {archive(4, {}), "unsupported archive version: 1.4"},
      {container("NVLARPKL", 0, 9, {}), "unsupported archive version: 0.9"},
      {archive(0, {{1, 1, 1, 1, {6, 't', 'a', 'r', 'v', 'e', 'x', 1, 1, 0}}, state(legacy)}),
       "invalid archive: manifest decode failed: The original data was not well encoded"},
      {archive(0, {{1, 1, 1, 1, {0, 1, 0xFF, 0xFF, 0x04}}, state(legacy)}),
       "invalid archive: manifest decode failed: Found a varint that didn't terminate. Is the "
       "usize too big for this platform?"},
      {archive(0, {{1, 1, 1, 1, {0, 1, 0xFF, 0xFF, 0x03}}, state(legacy)}),
       "unsupported archive section 2 version: 65535"},
      {archive(0, {{1, 1, 1, 1, {1, 0xFF, 1, 1}}, state(legacy)}),
       "invalid archive: manifest decode failed: Tried to parse invalid utf-8"},
      {archive(0, {{1, 1, 1, 0, kManifest}, state(legacy)}),
       "invalid archive: manifest uses unsupported codec 0"},
      {archive(0, {manifest(), {2, 1, 1, 0, legacy}}),
       "invalid archive: molecule state uses unsupported codec 0"},
      {archive(0, {manifest(), state(envelope(0, {0}))}), "unsupported pickle version: 0"},
      {archive(0, {manifest(), state(envelope(2, {3}))}),
       "invalid archive: payload version disagrees with envelope"},
      {archive(0, {manifest(), state(envelope(1, empty_legacy(), 1))}),
       "invalid archive: molecule state declares unsupported encoding 1"},
      {archive(0, {manifest(), state({0, 1, 5, 1})}),
       "invalid archive: molecule state decode failed: Hit the end of buffer, expected more data"},
      {archive(2, {manifest(), state(envelope(4, {4})), derived(kNoDerived), canonical(1, {})}),
       "invalid archive: old archive cannot contain raw4"},
      {archive(3, {manifest(), state(legacy), derived(kNoDerived), canonical(3, {})}),
       "invalid archive: archive1.3 requires raw4"},
      {archive(0, {manifest(), state(legacy), {9, 1, 0, 7, {1, 2, 3}}}), "accepted"},
      {archive(0, {manifest(), state(legacy), {9, 1, 1, 7, {}}}),
       "unknown required archive section: 9"},
      {archive(0, {manifest(), state(legacy), state(legacy)}), "duplicate archive section: 2"},
      {archive(0, {state(legacy)}), "missing required archive section: 1"},
  };
  // error_of gives "accepted" for an archive that reads, so successes and refusals share one
  // table.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.input), c.text);
}

// Archives that hold the same state twice are refused when the copies differ, even if one copy
// could be used alone.
TEST(Archive1, CompanionsMustAgree) {
  const auto body = *encode_raw4_from_decoded(DecodedMoleculeState{});
  std::vector<std::uint8_t> raw4{4};
  raw4.insert(raw4.end(), body.begin(), body.end());
  // An empty derived section gives a disagreement here, not the end-of-data error that
  // read_derived1 gives for the same bytes.
  EXPECT_EQ(error_of(archive(3, {manifest(), state(envelope(4, raw4)), derived({}),
                                 canonical(3, body)})),
            "invalid archive: NativeStateV2 disagrees with derived1 companion");
  // The extra byte goes into the state section only, so the canonical body is still the correct
  // encoding and just the match between the two fails.
  auto other = raw4;
  other.push_back(0);
  EXPECT_EQ(error_of(archive(3, {manifest(), state(envelope(4, other)), derived(kNoDerived),
                                 canonical(3, body)})),
            "invalid archive: canonical state disagrees with raw4 companion");
  EXPECT_EQ(error_of(archive(3, {manifest(), state(envelope(4, raw4)), derived(kNoDerived)})),
            "missing required archive section: 4");
  // A legacy payload whose 2D point differs from the canonical state's.
  auto moved = carbon_legacy();
  ByteBuilder point;
  point.f64(9.0);
  // Overwrites x = 1.5 with 9.0. From the start of x to the end there are 16 bytes of point, 5 for
  // the 3D count and dimension, and 21 of trailing counts and flags: 42.
  std::copy(point.out.begin(), point.out.end(), moved.end() - 42);
  EXPECT_EQ(error_of(archive(2, {manifest(), state(envelope(1, moved)), derived(kNoDerived),
                                 canonical(1, carbon_canonical(1))})),
            "invalid archive: canonical state disagrees with legacy companion");
  // A version 1 canonical state with the version 2 order appended.
  EXPECT_EQ(error_of(archive(2, {manifest(), state(envelope(1, carbon_legacy())),
                                 derived(kNoDerived), canonical(1, carbon_canonical(2))})),
            "invalid archive: trailing canonical state bytes");
}

// Covers derived1 in both directions: the reader's refusals first, then the exact bytes written
// and the writer's own check on row counts.
TEST(Archive1, Derived1Layout) {
  auto none = read_derived1(kNoDerived, 0, 0);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->primary_rings || none->valence || none->legacy_flag_a);
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint64_t atoms;
    std::string text;
  };
  // The count has no rows behind it, yet the error names the count and not the end of data, so the
  // limit is checked before any row is read.
  ByteBuilder huge;
  huge.u8(0).u8(0).u8(1).u32(1000001);
  // Three rows are announced and two are given, so the count suits the three atoms but the data
  // runs out.
  ByteBuilder short_rows;
  short_rows.u8(0).u8(0).u8(1).u32(3).u32(1).u32(2);
  // Both announced rows are there, but two rows can't describe three atoms. The input stops before
  // the second row list, so the mismatch has to be found before that list is read.
  ByteBuilder few_rows;
  few_rows.u8(0).u8(0).u8(1).u32(2).u32(1).u32(2);
  const std::vector<Case> cases = {
      {{}, 0, "unexpected end of data while reading pickle"},
      {{2, 0, 0, 0, 0}, 0, "invalid enum value: 2 for bool"},
      {{0, 0, 0, 0, 0, 0}, 0, "invalid archive: trailing bytes after derived state: 1"},
      {huge.out, 3, "invalid archive: invalid bounded count: 1000001"},
      {short_rows.out, 3, "unexpected end of data while reading pickle"},
      {few_rows.out, 3, "invalid archive: explicit valence rows 2 do not match atom count 3"},
  };
  for (const Case& c : cases) {
    auto read = read_derived1(c.bytes, c.atoms, 0);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.text);
  }
  DecodedMoleculeState two_atoms;
  two_atoms.topology.atoms.resize(2);
  two_atoms.derived.valence = ops::ValenceCache{{4, 3}, {0, 1}};
  two_atoms.derived.legacy_flag_a = true;
  // Two absent items, then the valence cache as two lists, each a little-endian count of 2 and its
  // values (4, 3 and 0, 1), then the legacy flag and a last absent item.
  EXPECT_EQ(*write_derived1(two_atoms),
            hex("00 00 01 02000000 04000000 03000000 02000000 00000000 01000000 01 00"));
  // Three explicit rows for two atoms: the writer must refuse what the reader would not take back.
  two_atoms.derived.valence->explicit_valence.push_back(1);
  EXPECT_EQ(write_derived1(two_atoms).error().message(),
            "invalid molecule state after unpickling: valence cache row count does not match atom "
            "count");
}

// A canonical state is read on top of a decoded legacy state, so its counts must fit the one atom
// already there.
TEST(Archive1, CanonicalStateChecksAgainstTheState) {
  auto legacy = read_legacy_payload(carbon_legacy());
  ASSERT_TRUE(legacy.has_value());
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  // Takes the bytes by value, so the shared good input stays intact. It overwrites in place and
  // never grows the vector, so the patch must fit inside it.
  auto replaced = [](std::vector<std::uint8_t> bytes, std::size_t at, std::vector<std::uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  const auto good = carbon_canonical(1);
  // One atom with two properties both named "a". Type and value are valid, which leaves the
  // repeated name as the cause, and the input can end there because the read stops at it.
  ByteBuilder duplicate;
  duplicate.u16(0).u32(1).u32(2).text("a").u8(1).u32(1).u8(0).text("a").u8(1).u32(1).u8(0);
  const std::vector<Case> cases = {
      {{0}, "unexpected end of data while reading pickle"},
      {{0, 0}, "unexpected end of data while reading pickle"},
      {replaced(good, 2, {2, 0, 0, 0}), "data length mismatch: expected 1, got 2"},
      {replaced(good, 2, {0xFF, 0, 0, 0}), "invalid archive: invalid bounded count: 255"},
      {duplicate.out, "invalid archive: empty or duplicate ordered property name"},
      {replaced(good, 15, {6}), "invalid enum value: 6 for PropertyValue"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, because the reader works on the state it is given and a failed
    // read must not affect the next case.
    DecodedMoleculeState state = legacy->state;
    auto read = read_canonical_state(c.bytes, 1, state);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message(), c.text);
  }
}

}  // namespace
}  // namespace tarvex::archive
