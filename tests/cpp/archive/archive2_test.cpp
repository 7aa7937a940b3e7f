// Archive 2: the bytes the writer produces for chosen molecules, the checks
// it makes before writing, the container and section rules of the reader,
// and the checks that turn decoded records into a molecule.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>

#include "archive_support.hpp"
#include "model/query_predicate.hpp"
#include "wire_fixtures.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// The payload of section `index` (0-based) of an archive written by us.
Bytes section_payload(const Bytes& archive, int index) {
  // The container header takes 14 bytes: the eight-byte magic, then version major, version minor
  // and section count in two bytes each. The first section header therefore starts at offset 14.
  std::size_t pos = 14;
  // The loop has no end condition of its own, so `index` must be below the archive's section
  // count; the header's count is not consulted here.
  for (int i = 0;; ++i) {
    // A section header is ten bytes: id (2), version (2), flags (1), codec (1) and payload length
    // (4), with the low byte first. The length thus starts at offset 6 and the payload at offset
    // 10. For the metadata section the length bytes 1D 00 00 00 give 29.
    const std::uint32_t length = archive[pos + 6] | (archive[pos + 7] << 8) |
                                 (archive[pos + 8] << 16) | (archive[pos + 9] << 24);
    if (i == index) {
      return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(pos + 10),
                   archive.begin() + static_cast<std::ptrdiff_t>(pos + 10 + length));
    }
    // Sections lie back to back with no padding, so the next header starts right after this
    // payload.
    pos += 10 + length;
  }
}

// True when the needle occurs anywhere. It says nothing about which field the bytes belong to, so
// callers include the field key, and often neighbouring fields, to make the match telling.
bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Builds a molecule of one carbon and lets `edit` change it before the topology is made. The edit
// runs after the atomic number is set, so it may replace the element as well. Coordinates and the
// remaining part stay empty, which leaves the atom as the only content of the state section.
ops::Molecule single_atom(const std::function<void(model::Atom&)>& edit) {
  model::Atom atom;
  atom.atomic_number = 6;
  edit(atom);
  auto topology = model::topology_from_rows({atom}, {}, {}, {});
  EXPECT_TRUE(topology.has_value());
  return ops::molecule_from_parts(std::move(*topology), {}, {});
}

TEST(Archive2Writer, EmptyMoleculeBytes) {
  const Bytes bytes = archive_of(ops::Molecule());
  // The 24 bytes are the 14-byte container header, with version 2.0 and three sections, and the
  // ten-byte header of the first section: id 1, version 1, flags 1, codec 3, length 0x1D = 29.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24),
            cat({{'N', 'I', 'V', 'L', 'A', 'R', 0, 0, 2, 0, 0, 0, 3, 0},
                 hex("01 00 01 00 01 03 1D 00 00 00")}));
  EXPECT_EQ(section_payload(bytes, 0), wire_metadata());
  EXPECT_EQ(section_payload(bytes, 0).size(), 29u);
  const Bytes state = section_payload(bytes, 1);
  // A sequence header is 0x80 plus the element count, and a record is a sequence of alternating
  // keys and values. 0x98 means 24 elements, so twelve fields. Small numbers are 0xC0 plus the
  // value, so C0 is key 0, and 80 after it is an empty sequence.
  EXPECT_EQ(Bytes(state.begin(), state.begin() + 9), hex("98 C0 80 C1 80 C2 80 C3 80"));
  // The keys run from C0 to CB, fields 0 to 11, and each value is empty. The writer spells out
  // empty fields rather than dropping them, which the reader relies on: leaving out field 4, for
  // instance, is an error there.
  EXPECT_EQ(state, hex("98 C0 80 C1 80 C2 80 C3 80 C4 80 C5 80 C6 80 C7 80 C8 80 C9 80 CA 80 CB 80"));
  // 0x88 is four fields. Field 0 is the validity number, here zero, so its value is C0 while the
  // three absent caches are 80.
  EXPECT_EQ(section_payload(bytes, 2), hex("88 C0 C0 C1 80 C2 80 C3 80"));
}

TEST(Archive2Writer, AtomFieldBytes) {
  const Bytes plain = section_payload(archive_of(single_atom([](model::Atom&) {})), 1);
  // The atom record starts at offset 3, after the state's record header, key 0 and the header of
  // the one-element atom sequence. Its 41 bytes are one header byte and twenty fields of two bytes
  // each, the shortest an atom gets.
  EXPECT_EQ(Bytes(plain.begin() + 3, plain.begin() + 3 + 41), atom());
  // Charge goes out as an unsigned byte: -2 becomes 254, too large for the short form, so it is
  // the marker FF followed by LEB128 FE 01 (0x7E + 128). Isotope is optional, and a present value
  // is wrapped in a one-element sequence: 13 gives 81 CD, and 235 gives 81 FF EB 01.
  for (const auto& [edit, field] : std::vector<std::pair<std::function<void(model::Atom&)>, const char*>>{
           {[](model::Atom& a) { a.body.formal_charge = -2; }, "C1 FF FE 01"},
           {[](model::Atom& a) { a.body.formal_charge = 2; }, "C1 C2"},
           {[](model::Atom& a) { a.body.isotope = 13; }, "C2 81 CD"},
           {[](model::Atom& a) { a.body.isotope = 235; }, "C2 81 FF EB 01"},
           {[](model::Atom& a) { a.body.chiral_tag = model::ChiralTag::TetrahedralCcw; }, "C3 C2"},
           {[](model::Atom& a) { a.body.hybridization = model::Hybridization::Sp3; }, "CA C4"},
       }) {
    EXPECT_TRUE(contains(section_payload(archive_of(single_atom(edit)), 1), hex(field))) << field;
  }
}

// Each field at the edge of its one-byte form and each optional field given:
// the record is the one the codec's rules give, field by field.
TEST(Archive2Writer, AtomRecordsAtTheEdgesOfTheShortForm) {
  using Edit = std::function<void(model::Atom&)>;
  using Changes = std::map<unsigned, std::optional<Bytes>>;
  // The short form holds 0 to 62; 63 would be 0xC0 + 63 = 0xFF, the marker of the long form, so 62
  // and 63 straddle the edge. Negative values follow two rules: charge -1 is the byte 255, while
  // parity and inversion flag are zigzag coded, so -1 becomes 1 and 40 becomes 80. An atom map of
  // 0 is still a present value and must not be written as absent.
  const std::vector<std::pair<Edit, Changes>> cases = {
      {[](model::Atom& a) { a.atomic_number = 62; }, {{0, number(62)}}},
      {[](model::Atom& a) { a.atomic_number = 63; }, {{0, number(63)}}},
      {[](model::Atom& a) { a.body.formal_charge = 62; }, {{1, number(62)}}},
      {[](model::Atom& a) { a.body.formal_charge = 63; }, {{1, number(63)}}},
      {[](model::Atom& a) { a.body.formal_charge = -1; }, {{1, number(255)}}},
      {[](model::Atom& a) { a.body.radical_electrons = 62; }, {{8, number(62)}}},
      {[](model::Atom& a) { a.body.radical_electrons = 63; }, {{8, number(63)}}},
      {[](model::Atom& a) { a.body.explicit_hydrogens = 62; }, {{14, number(62)}}},
      {[](model::Atom& a) { a.body.explicit_hydrogens = 200; }, {{14, number(200)}}},
      {[](model::Atom& a) { a.body.chiral_tag = model::ChiralTag::Octahedral; }, {{3, number(8)}}},
      {[](model::Atom& a) { a.body.hybridization = model::Hybridization::Other; },
       {{10, number(8)}}},
      {[](model::Atom& a) {
         a.body.unknown_stereo = true;
         a.body.is_aromatic = true;
         a.body.no_implicit = true;
         a.body.implicit_hydrogen = true;
       },
       {{5, {{0xC1}}}, {9, {{0xC1}}}, {12, {{0xC1}}}, {13, {{0xC1}}}}},
      {[](model::Atom& a) { a.body.isotope = 1; }, {{2, some(number(1))}}},
      {[](model::Atom& a) { a.body.chiral_permutation = 70; }, {{4, some(number(70))}}},
      {[](model::Atom& a) { a.body.mol_parity = -1; }, {{6, some(number(1))}}},
      {[](model::Atom& a) { a.body.mol_inversion_flag = 40; }, {{7, some(number(80))}}},
      {[](model::Atom& a) { a.body.atom_map = 0; }, {{11, some(number(0))}}},
      {[](model::Atom& a) { a.body.tracked_isotopic_hydrogens = {2}; }, {{15, seq({number(2)})}}},
      {[](model::Atom& a) { a.body.temporary_flags = 1ull << 40; }, {{17, number(1ull << 40)}}},
  };
  // Unlike a search for a field's bytes, this compares the whole record at its known offset, so a
  // change that leaks into a neighbouring field fails too. The size is asserted first because the
  // iterators below would otherwise run past the end of a short state.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Bytes state = section_payload(archive_of(single_atom(cases[i].first)), 1);
    const Bytes expected = atom(cases[i].second);
    ASSERT_GE(state.size(), 3 + expected.size()) << "case " << i;
    const auto at = state.begin() + 3;
    EXPECT_EQ(Bytes(at, at + static_cast<std::ptrdiff_t>(expected.size())), expected)
        << "case " << i;
  }
}

// Bonds whose atoms sit at the edge of the one-byte form, with and without
// stereo reference atoms: each record is the one the codec's rules give.
TEST(Archive2Writer, BondRecordsAtTheEdgesOfTheShortForm) {
  // A chain of 66 carbons has atoms 0 to 65, and bond i joins atoms i and i + 1. Bond 61 then has
  // both ends in the one-byte form (61, 62), bond 62 has one on each side (62, 63), and bond 63
  // has both in the long form (63, 64).
  ops::Molecule chain = from_smiles(std::string(66, 'C'));
  model::TopologyBlock topology = chain.topology();
  // The reference atoms straddle the edge as well: 61 takes one byte and 64 needs the long form
  // inside the same pair.
  topology.bonds[62].stereo_atoms = {model::AtomId(61), model::AtomId(64)};
  topology.bonds[63].is_conjugated = true;
  topology.bonds[63].unknown_stereo = true;
  topology.bonds[63].direction = model::BondDirection::EitherDouble;
  const Bytes state = section_payload(
      archive_of(with_blocks(chain, std::make_shared<const model::TopologyBlock>(topology),
                             nullptr, nullptr)),
      1);
  const std::vector<Bytes> expected = {
      bond(61, 62),
      bond(62, 63, {{7, some(seq({number(61), number(64)}))}}),
      bond(63, 64, {{4, number(5)}, {6, Bytes{0xC1}}, {8, Bytes{0xC1}}}),
  };
  // Searching is enough here, because each record opens with its two atom numbers and no two bonds
  // of the chain share both.
  for (const Bytes& record : expected) EXPECT_TRUE(contains(state, record));
}

TEST(Archive2Writer, BondAndCoordinateBytes) {
  ops::Molecule ethene = from_smiles("C/C=C/C");
  const Bytes state = section_payload(archive_of(ethene), 1);
  // 0x96 is 22 elements, so eleven fields. The bytes after it read begin atom 1, end atom 2 and
  // order 2, which picks out the double bond of the four-atom chain.
  EXPECT_TRUE(contains(state, hex("96 C0 C1 C1 C2 C2 C2")));  // two stereo atoms: eleven fields
  model::TopologyBlock topology = ethene.topology();
  topology.bonds[1].stereo = model::BondStereo::None;
  // Three reference atoms do not fit the pair in field 7, so the writer adds a twelfth field,
  // number 11, that holds a list. The record header grows from 96 to 98, and the list appears as
  // CB 81 83 C0 C1 C3.
  topology.bonds[1].stereo_atoms = {model::AtomId(0), model::AtomId(1), model::AtomId(3)};
  topology.bonds[0].order = model::BondOrder::Hydrogen;
  topology.bonds[2].order = model::BondOrder::Dative;
  topology.bonds[0].direction = model::BondDirection::EndUpRight;
  auto rebuilt = model::topology_from_rows(topology.atoms, topology.bonds, {}, {});
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
  model::CoordinateBlock coordinates;
  model::Conformer2D c2;
  // Every conformer needs one coordinate row per atom, hence four rows for the four carbons. The
  // writer refuses a different count.
  c2.coordinates.assign(4, {0.0, 0.0});
  // Inserted as b, then a, and expected in the bytes as a, then b: the output follows key order,
  // so equal properties give equal bytes whatever the order of insertion.
  c2.props.emplace("b", "2");
  c2.props.emplace("a", "1");
  model::Conformer3D c3;
  c3.coordinates.assign(4, {0.0, 0.0, 0.0});
  coordinates.conformers_2d = {c2, c2};
  coordinates.conformers_3d = {c3};
  // Entry 0 stands for a 2D conformer and 1 for a 3D one, and the counts must match the conformers
  // held: two 2D and one 3D. On the wire they become 2 and 3, so the order 0, 1, 0 is written as
  // C2 C3 C2.
  coordinates.source_conformer_order = {0, 1, 0};
  coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  const Bytes edited = section_payload(
      archive_of(ops::molecule_from_parts(std::move(*rebuilt), coordinates, {})), 1);
  EXPECT_TRUE(contains(edited, hex("98 C0 C1 C1 C2 C2 C2")));
  EXPECT_TRUE(contains(edited, hex("CB 81 83 C0 C1 C3")));
  EXPECT_TRUE(contains(edited, hex("C2 D2 C3 C0 C4 C3")));  // HYDROGEN, ENDUPRIGHT is 3
  EXPECT_TRUE(contains(edited, hex("C2 CE")));             // DATIVE
  EXPECT_TRUE(contains(edited, hex("C4 81 C3 C5 81 83 C2 C3 C2")));
  EXPECT_TRUE(contains(edited, cat({hex("C2 82 82"), text("a"), text("1"), hex("82"), text("b")})));
}

TEST(Archive2Writer, SubstanceGroupBytes) {
  model::SubstanceGroup group;
  // 0xB0 is 48 elements, so 24 fields: 0 to 3 and 5 to 24, since key 4 is not written. The size is
  // 1 + 24 * 2 = 49, plus two because the kind in field 3 takes three bytes (82 C0 80, a code and
  // an empty payload) instead of one, which makes 51.
  const Bytes expected = hex(
      "B0 C0 C0 C1 80 C2 80 C3 82 C0 80 C5 80 C6 80 C7 80 C8 80 C9 80 CA 80 CB 80 CC 80 CD 80 CE 80 "
      "CF 80 D0 80 D1 80 D2 80 D3 80 D4 80 D5 80 D6 80 D7 80 D8 80");
  EXPECT_EQ(expected.size(), 51u);
  auto topology = model::topology_from_rows({}, {}, {group}, {});
  ASSERT_TRUE(topology.has_value());
  const ops::Molecule m = ops::molecule_from_parts(std::move(*topology), {}, {});
  // C6 81 is state field 6 with a sequence of one element, so the match also pins where the group
  // sits in the state.
  EXPECT_TRUE(contains(section_payload(archive_of(m), 1), cat({hex("C6 81"), expected})));
  auto back = molecule_from_archive(archive_of(m));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->topology().substance_groups, m.topology().substance_groups);
  // The generic kind's text is a packed payload.
  model::SubstanceGroup generic;
  // CE is code 14, and 44 opens a packed payload of four bytes: the text length 03 and then the
  // letters 41 42 43.
  generic.kind = {model::SubstanceGroupKindCode::Generic, "ABC"};
  auto with_generic = model::topology_from_rows({}, {}, {generic}, {});
  EXPECT_TRUE(contains(
      section_payload(archive_of(ops::molecule_from_parts(std::move(*with_generic), {}, {})), 1),
      hex("C3 82 CE 44 03 41 42 43")));
}

TEST(Archive2Writer, ChecksBeforeWriting) {
  const ops::Molecule m = from_smiles("CCO");
  // The view points at blocks owned elsewhere, so each replacement block below is a local that
  // outlives the calls using it. The cases share this one view: every step changes some members
  // and keeps the rest, so their order matters.
  MoleculeArchiveView view = archive_view(m);
  // Both forms of the writer refuse alike; the sink gets the bytes of the
  // other form, and nothing when the view is refused.
  struct Sink final : ArchiveSink {
    void take(std::span<const std::uint8_t> bytes) override {
      // `assign` would drop the bytes of an earlier call, so the comparison with the other form
      // holds only together with the count: the archive must arrive whole, in a single call.
      taken.assign(bytes.begin(), bytes.end());
      ++calls;
    }
    Bytes taken;
    int calls = 0;
  };
  // Runs both forms of the writer on the same view and returns "written" or the refusal's message.
  // The two must agree on success, on the bytes and on the message, so each case below checks both
  // forms through one comparison.
  auto refused = [](const MoleculeArchiveView& v) {
    auto bytes = encode_molecule_archive(v);
    Sink sink;
    auto sunk = encode_molecule_archive(v, sink);
    EXPECT_EQ(sunk.has_value(), bytes.has_value());
    EXPECT_EQ(sink.calls, bytes ? 1 : 0);
    if (bytes) {
      EXPECT_EQ(sink.taken, *bytes);
    } else if (!sunk) {
      EXPECT_EQ(sunk.error().message(), bytes.error().message());
    }
    return bytes ? std::string("written") : bytes.error().message();
  };
  // 255 sets the eight validity bits the writer knows, and 256 is the first bit beyond them. The
  // legacy flags are set too, because they have to agree with the native bits.
  view.validity = 255;
  view.legacy_flag_a = view.legacy_flag_b = true;
  EXPECT_EQ(refused(view), "written");
  view.validity = 256;
  EXPECT_EQ(refused(view), "invalid archive: unknown native derived-validity bits");
  // Bit 0x08 is known by itself but needs its legacy counterpart; with both legacy flags false the
  // two descriptions of validity contradict each other.
  view.validity = 0x08;
  view.legacy_flag_a = false;
  view.legacy_flag_b = false;
  EXPECT_EQ(refused(view), "invalid archive: native and legacy validity flags disagree");
  view.validity = m.derived().validity;
  // A copy is shortened so that the molecule's own cache stays whole. It then has two rows for
  // three atoms.
  ops::ValenceCache short_cache = *m.derived().valence_cache;
  short_cache.explicit_valence.pop_back();
  view.valence = &short_cache;
  EXPECT_EQ(refused(view), "invalid archive: valence cache row count differs from topology");
  // A null valence cache means there are no rows to compare, so the writer gets past that check
  // and on to the conformer cases.
  view.valence = nullptr;
  model::CoordinateBlock coordinates;
  model::Conformer2D bad;
  bad.id = 4;
  bad.coordinates.assign(2, {0.0, 0.0});
  coordinates.conformers_2d = {bad};
  view.coordinates = &coordinates;
  view.validity = 256;  // not looked at before the conformers
  EXPECT_EQ(refused(view),
            "invalid molecule state after unpickling: 2D conformer 4 has 2 coordinate rows, "
            "expected 3");
  // With three rows the conformer passes, and the order check becomes the first to fail. Order 0,
  // 1 counts one 2D and one 3D entry, while the block holds one 2D conformer and no 3D one. The
  // view sees the edit because it points at this block.
  coordinates.conformers_2d[0].coordinates.assign(3, {0.0, 0.0});
  coordinates.source_conformer_order = {0, 1};
  EXPECT_EQ(refused(view),
            "invalid molecule state after unpickling: source conformer order contains 1 2D and 1 "
            "3D entries; expected 1 and 0");
  // Coordinates and validity go back to the molecule's own, otherwise one of the earlier checks
  // would answer before the query check.
  view.coordinates = &m.coordinates();
  view.validity = m.derived().validity;
  model::TopologyBlock with_query = m.topology();
  // A query object with nothing set is enough: its presence on a bond, not its content, makes the
  // topology unfit for a concrete molecule archive.
  with_query.bonds[0].query = std::make_shared<const model::BondQuery>();
  view.topology = &with_query;
  EXPECT_EQ(refused(view),
            "invalid molecule state after unpickling: query state in concrete molecule archive");
}

TEST(Archive2Writer, RingSlotsAreWrittenWhateverTheirBits) {
  const ops::Molecule benzene = from_smiles("c1ccccc1");
  auto derived = std::make_shared<ops::DerivedCache>(benzene.derived());
  // Clears only the validity bit and leaves the ring record in place. The writer must store the
  // record and the bit independently, so the reader gives back the rings with the bit still clear.
  derived->validity &= static_cast<ops::DerivedState>(~ops::derived::ring_info);
  const ops::Molecule cleared = with_blocks(benzene, nullptr, nullptr, nullptr, derived);
  auto back = molecule_from_archive(archive_of(cleared));
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(back->derived().ring_info);
  EXPECT_EQ(back->derived().validity & ops::derived::ring_info, 0);
  EXPECT_TRUE(same_ring_info(back->derived().ring_info.get(), benzene.derived().ring_info.get()));
  // A ring record whose extents exceed the topology is refused by the writer.
  core::RingInfo stale = *benzene.derived().ring_info;
  // Benzene has six atoms, so seven rows of atom membership go beyond the topology.
  stale.atom_members.resize(7);
  MoleculeArchiveView view = archive_view(benzene);
  view.primary_rings = &stale;
  EXPECT_EQ(encode_molecule_archive(view).error().message(),
            "invalid archive: ring cache extents exceed topology");
}

TEST(Archive2Reader, ContainerAndSectionRules) {
  const Bytes state = molecule_state({});
  const Bytes derived = derived_state();
  const Bytes meta = wire_metadata();
  // A section spec lists id, version, flags, codec and payload. Flag 1 marks a section as
  // required. Codec 3 is the wire form and codec 2 the storage form.
  auto sections = [](std::vector<SectionSpec> specs) { return container("NIVLAR", 2, 0, specs); };
  Bytes trailing = archive2(state, derived);
  trailing.push_back(0);
  ByteBuilder storage_meta;
  // Metadata in the storage form: a field count of 4, then each field as its tag and value. Tag 0
  // is an empty text, tag 1 a text with its length in front (13 for "tx-storage-v1"), and tags 2
  // and 3 hold the number 1. The length byte must be changed along with the name.
  storage_meta.u8(4).u8(0).u8(0).u8(1).u8(13);
  for (const char c : std::string_view("tx-storage-v1")) storage_meta.u8(static_cast<std::uint8_t>(c));
  storage_meta.u8(2).u8(1).u8(3).u8(1);
  Bytes flags_two = container("NIVLAR", 2, 0, {});
  // Byte 12 is the low byte of the section count. The header now promises one section, and the
  // five bytes added next reach only its id, version and flags. The flags error, rather than an
  // end-of-data error, shows that the flags are judged before codec and length are read.
  flags_two[12] = 1;
  for (const std::uint8_t b : {1, 0, 1, 0, 2}) flags_two.push_back(b);
  // The version is judged before any section, and a missing section is reported by its lowest id.
  // Order among sections is free. Unknown sections are skipped if optional, whatever their codec,
  // but refused if required, and a repeated id is refused even when optional. The metadata
  // variants change its header 0x88: 0x8A admits one more field, which is ignored, 0x87 is an odd
  // count and so no list of pairs, and 0x86 with the last pair cut off lacks field 3.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {archive2(state, derived), "accepted"},
      {sections({}), "missing required archive section: 1"},
      {container("NIVLAR", 2, 1, {{9, 1, 1, 3, {}}}), "unsupported archive version: 2.1"},
      {Bytes(trailing.begin(), trailing.begin() + 8), "unexpected end of data while reading pickle"},
      {flags_two, "invalid archive: unknown section flags"},
      {trailing, "invalid archive: trailing bytes after archive sections: 1"},
      {sections({{7, 1, 0, 9, {1}}, {1, 1, 1, 3, meta}, {2, 1, 1, 3, state}, {3, 1, 1, 3, derived}}),
       "accepted"},
      // More sections than a container holds in place.
      {sections({{7, 1, 0, 9, {1}}, {8, 1, 0, 9, {}}, {1, 1, 1, 3, meta}, {9, 1, 0, 9, {}},
                 {2, 1, 1, 3, state}, {3, 1, 1, 3, derived}}),
       "accepted"},
      {sections({{7, 1, 0, 9, {}}, {8, 1, 0, 9, {}}, {9, 1, 0, 9, {}}, {10, 1, 0, 9, {}},
                 {11, 1, 0, 9, {}}, {8, 1, 0, 9, {}}}),
       "duplicate archive section: 8"},
      {sections({{7, 1, 1, 3, {}}}), "unknown required archive section: 7"},
      {sections({{7, 1, 0, 3, {}}, {7, 1, 0, 3, {}}}), "duplicate archive section: 7"},
      {sections({{1, 1, 1, 2, storage_meta.out}, {2, 1, 1, 3, state}}),
       "invalid archive: archive 2 block codec mismatch"},
      {sections({{1, 1, 0, 9, meta}}), "invalid archive: archive 2 required block flag absent"},
      {sections({{1, 1, 1, 4, meta}}), "invalid archive: archive 2 block codec mismatch"},
      {sections({{2, 2, 1, 3, state}}), "unsupported archive section 2 version: 2"},
      {sections({{3, 1, 1, 3, derived}, {2, 1, 1, 3, state}, {1, 1, 1, 3, meta}}), "accepted"},
      {sections({{1, 1, 1, 3, meta}, {3, 1, 1, 3, derived}}), "missing required archive section: 2"},
      {sections({{1, 1, 1, 3, meta}, {2, 1, 1, 3, state}}), "missing required archive section: 3"},
      {archive2(state, derived, wire_metadata("tx-storage-v1")),
       "invalid archive: archive 2 metadata disagrees with block contract"},
      {archive2(state, derived, wire_metadata("tx-wire-v1", 2)),
       "invalid archive: archive 2 metadata disagrees with block contract"},
      {archive2(state, derived, cat({{0x8A}, Bytes(meta.begin() + 1, meta.end()), hex("C9 80")})),
       "accepted"},
      {archive2(state, derived, cat({{0x87}, Bytes(meta.begin() + 1, meta.end())})),
       "invalid archive: archive 2 wire decode: Expected even length for pair sequence, but got 7"},
      {archive2(state, derived, cat({{0x86}, Bytes(meta.begin() + 1, meta.end() - 2)})),
       "invalid archive: archive 2 wire decode: Type Metadata expected tag 3"},
      {archive2(cat({state, {0xC0}}), derived), "invalid archive: archive 2 wire decode: Trailing input"},
      // The bytes of the wire metadata under the storage codec.
      {sections({{1, 1, 1, 2, meta}, {2, 1, 1, 2, state}, {3, 1, 1, 2, derived}}),
       "invalid archive: archive 2 storage decode: Type Metadata is missing invalid field tag 48"},
  };
  // Twice: a reader that has just read one metadata section reads the next
  // as one that has read none.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [input, text] : cases) EXPECT_EQ(error_of(input), text) << pass;
  }
}

// Inputs at the byte limit, in zero pages the reader never touches beyond
// the header: the limit is judged before anything else is read.
TEST(Archive2Reader, ByteLimit) {
  // 256 MiB. The limit is inclusive: an input of exactly this size is parsed, and one byte more is
  // refused.
  constexpr std::size_t limit = 268'435'456;
  // An anonymous mapping starts as zeros and takes up memory only for pages that are touched, so a
  // quarter of a gigabyte of input costs little. One extra byte is mapped for the second call.
  void* pages = mmap(nullptr, limit + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* bytes = static_cast<std::uint8_t*>(pages);
  // A header that announces no sections ends the archive after 14 bytes. All the remaining bytes
  // count as trailing, which gives limit - 14 in the message and proves the size check was passed.
  const Bytes header = container("NIVLAR", 2, 0, {});
  std::copy(header.begin(), header.end(), bytes);
  auto at_limit = molecule_from_archive(std::span<const std::uint8_t>(bytes, limit));
  EXPECT_EQ(at_limit.error().message(),
            "invalid archive: trailing bytes after archive sections: " + std::to_string(limit - 14));
  auto beyond = molecule_from_archive(std::span<const std::uint8_t>(bytes, limit + 1));
  // Header and content are the same as before, so only the length can cause the different answer.
  EXPECT_EQ(beyond.error().message(), "invalid archive: archive 2 byte limit exceeded");
  munmap(pages, limit + 1);
}

TEST(Archive2Reader, StorageCodecSections) {
  ByteBuilder meta;
  // Same layout as the storage metadata above, but with the three-byte text "abc" in tag 0. The
  // reader accepts it, so that field may hold text or be empty.
  meta.u8(4).u8(0).u8(3).raw(hex("61 62 63")).u8(1).u8(13);
  for (const char c : std::string_view("tx-storage-v1")) meta.u8(static_cast<std::uint8_t>(c));
  meta.u8(2).u8(1).u8(3).u8(1);
  // The storage form starts a record with its plain field count and puts a plain tag before each
  // value. 0B is eleven fields: tags 0 to 11 without 5, which may be left out.
  const Bytes empty_state = hex("0B 00 00 01 00 02 00 03 00 04 00 06 00 07 00 08 00 09 00 0A 00 0B 00");
  const Bytes no_derived = hex("04 00 00 01 00 02 00 03 00");
  EXPECT_EQ(error_of(archive2(empty_state, no_derived, meta.out, 2)), "accepted");
  // Two carbons and a bond, a property and an uninitialised ring record.
  Bytes carbon = hex("14 00 06 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00 0B 00 0C 00 "
                     "0D 00 0E 00 0F 00 10 00 11 00 12 00 13 00");
  // Eleven fields, where begin atom is 0, end atom 1 and order 1, a single bond.
  const Bytes bond = hex("0B 00 00 01 01 02 01 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00");
  // Tag 0 is the key "a", tag 1 a value of variant 1, the integer, and tag 2 the computed flag.
  // Integers are zigzag coded, so the byte 04 reads back as 2.
  const Bytes property = hex("03 00 01 61 01 01 04 02 00");
  // 0C counts twelve fields, because field 5 is given this time. Tag 8 holds the name as a
  // presence byte, a length of 2 and the letters "hi".
  const Bytes state = cat({hex("0C 00 02"), carbon, carbon, hex("01 01"), bond,
                           hex("02 00 03 00 04 00 05 00 06 00 07 00 08 01 02 68 69 09 01"), property,
                           hex("0A 00 0B 00")});
  const Bytes ring = hex("01 0B 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00");
  const Bytes derived = cat({hex("04 00 01 01"), ring, hex("02 00 03 00")});
  auto molecule = molecule_from_archive(archive2(state, derived, meta.out, 2));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  EXPECT_EQ(molecule->topology().atoms.size(), 2u);
  EXPECT_EQ(molecule->topology().bonds[0].order, model::BondOrder::Single);
  EXPECT_EQ(molecule->properties().name->view(), "hi");
  EXPECT_EQ(*molecule->properties().props.get("a")->if_int(), 2);
  EXPECT_FALSE(molecule->derived().ring_info->initialized);
  // Fields the storage codec cannot skip, and a record without a field.
  auto storage_error = [&](const Bytes& s) { return error_of(archive2(s, no_derived, meta.out, 2)); };
  // Twelve fields again, but tag 5 is left out and the unknown tag 12 takes its place, so the
  // count alone is right. Storage values carry no self-describing header, and the decoder must
  // know a field to get past it.
  EXPECT_EQ(storage_error(cat({hex("0C 00 01"), carbon, hex("01 00 02 00 03 00 04 00 06 00 07 00 "
                                                              "08 00 09 00 0A 00 0B 00 0C 00")})),
            "invalid archive: archive 2 storage decode: Type MoleculeState is missing invalid field "
            "tag 12");
  Bytes with_field_20 = carbon;
  // 0x15 raises the count from 20 to 21 to cover the pair appended below. Without it the decoder
  // would stop before tag 20 and read those bytes as part of the state.
  with_field_20[0] = 0x15;
  with_field_20.push_back(0x14);
  with_field_20.push_back(0x00);
  EXPECT_EQ(storage_error(cat({hex("0B 00 01"), with_field_20,
                               hex("01 00 02 00 03 00 04 00 06 00 07 00 08 00 09 00 0A 00 0B 00")})),
            "invalid archive: archive 2 storage decode: Type AtomRecord is missing invalid field "
            "tag 20");
  EXPECT_EQ(storage_error(hex("0A 00 00 01 00 02 00 03 00 06 00 07 00 08 00 09 00 0A 00 0B 00")),
            "invalid archive: archive 2 storage decode: Type MoleculeState expected tag 4");
  EXPECT_EQ(storage_error(hex("0B 00 00 01 00 02 00 03 00 04 01 01 06 00 07 00 08 00 09 00 0A 00 0B 00")),
            "invalid archive: archive 2 storage decode: Type DimensionRecord received invalid variant "
            "tag 1");
  // Well-formed storage metadata that names the wire contract. The name has to match the codec the
  // sections are stored in, so decoding succeeds and the comparison afterwards refuses it.
  ByteBuilder wire_named;
  wire_named.u8(4).u8(0).u8(0).u8(1).u8(10);
  for (const char c : std::string_view("tx-wire-v1")) wire_named.u8(static_cast<std::uint8_t>(c));
  wire_named.u8(2).u8(1).u8(3).u8(1);
  EXPECT_EQ(error_of(archive2(empty_state, no_derived, wire_named.out, 2)),
            "invalid archive: archive 2 metadata disagrees with block contract");
  // The same extra tag 9 that wire metadata may carry is an error in the storage form. The count
  // goes up to 5 so that the decoder really reaches it.
  Bytes meta_extra = meta.out;
  meta_extra[0] = 5;
  meta_extra.push_back(9);
  meta_extra.push_back(0);
  EXPECT_EQ(error_of(archive2(empty_state, no_derived, meta_extra, 2)),
            "invalid archive: archive 2 storage decode: Type Metadata is missing invalid field tag 9");
}

// Packs a state and a derived section in the wire form and returns the reader's message, or
// "accepted". In `changes` a value sets the field of the state record with that number, adding it
// if it is unknown, and an empty optional takes the field out.
std::string state_error(const StateFields& fields,
                        const std::map<unsigned, std::optional<Bytes>>& changes = {},
                        const Bytes& derived = derived_state()) {
  return error_of(archive2(molecule_state(fields, changes), derived));
}

TEST(Archive2Reader, RecordDecodingRules) {
  // A field the record requires must be present even when its value may be empty, and of several
  // missing fields the lowest tag is reported: without 5 and 19 the message names 5. State field 5
  // may be absent. Unknown fields such as 20 or 40 are skipped. Booleans have only the one-byte
  // forms C0 and C1, so FF 01, a long-form 1, is refused. Enum values outside the known variants
  // are refused rather than mapped to a default.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {state_error({{atom({{3, number(9)}})}}),
       "invalid archive: archive 2 wire decode: Type ChiralRecord received invalid variant tag 9"},
      {state_error({{atom({{10, number(12)}})}}),
       "invalid archive: archive 2 wire decode: Type HybridRecord received invalid variant tag 12"},
      {state_error({{atom({{7, std::nullopt}})}}),
       "invalid archive: archive 2 wire decode: Type AtomRecord expected tag 7"},
      {state_error({{atom({{5, std::nullopt}, {19, std::nullopt}})}}),
       "invalid archive: archive 2 wire decode: Type AtomRecord expected tag 5"},
      {state_error({{atom({{20, seq({number(1)})}})}}), "accepted"},
      {state_error({{atom({{19, some(seq({record({})}))}})}}),
       "invalid archive: archive 2 wire decode: Type Attachment expected tag 0"},
      {state_error({{atom({{19, some(seq({record({{0, number(0)}})}))}})}}),
       "invalid archive: archive 2 wire decode: Type Attachment expected tag 1"},
      {state_error({{atom({{18, some(hex("99"))}})}}),
       "invalid archive: archive 2 wire decode: Expected even length for pair sequence, but got 25"},
      {state_error({{atom(), atom()}, {bond(0, 1, {{2, number(22)}})}}),
       "invalid archive: archive 2 wire decode: Type BondOrderRecord received invalid variant tag 22"},
      {state_error({{atom(), atom()}, {bond(0, 1, {{8, std::nullopt}})}}),
       "invalid archive: archive 2 wire decode: Type BondRecord expected tag 8"},
      {state_error({{atom(), atom()}, {bond(0, 1, {{5, hex("FF 01")}})}}),
       "invalid archive: archive 2 wire decode: Bad boolean tag Tag { kind: Continuation, data: None }"},
      {state_error({}, {{4, std::nullopt}}),
       "invalid archive: archive 2 wire decode: Type MoleculeState expected tag 4"},
      {state_error({}, {{0, std::nullopt}, {1, std::nullopt}, {4, std::nullopt}}),
       "invalid archive: archive 2 wire decode: Type MoleculeState expected tag 0"},
      {state_error({}, {{5, std::nullopt}}), "accepted"},
      {state_error({}, {{4, hex("81 C1")}}),
       "invalid archive: archive 2 wire decode: Type DimensionRecord received invalid variant tag 1"},
      {state_error({}, {{7, seq({record({{0, kNone}, {1, number(0)}, {2, number(3)}, {3, seq({})},
                                         {4, seq({})}})})}}),
       "invalid archive: archive 2 wire decode: Type StereoGroupKindRecord received invalid "
       "variant tag 3"},
      {state_error({}, {{11, seq({record({{0, number(2)}, {1, text("x")}, {2, seq({})}})})}}),
       "invalid archive: archive 2 wire decode: Type PropertyTargetRecord received invalid "
       "variant tag 2"},
      {state_error({}, {{40, seq({seq({number(1)})})}}), "accepted"},
      // An unknown field nested far deeper than any record is skipped
      // without recursion.
      {state_error({}, {{40, cat({Bytes(200000, 0x81), number(1)})}}), "accepted"},
      {state_error({}, {{10, seq({seq({text("a")})})}}),
       "invalid archive: archive 2 wire decode: No more tuple elements to decode"},
      {state_error({.properties = {record({{0, text("a")}, {1, int_value(1)}})}}),
       "invalid archive: archive 2 wire decode: Type Property expected tag 2"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // A field given twice keeps its last value.
  const Bytes oxygen = atom({{0, number(8)}});
  // AA is 42 elements, 21 pairs: key 0 with value 6, then the oxygen record's own twenty pairs
  // without its header byte. Key 0 comes twice, first 6 and then 8, and the atom must read as 8.
  auto twice = molecule_from_archive(archive2(
      molecule_state({{cat({hex("AA C0 C6"), Bytes(oxygen.begin() + 1, oxygen.end())})}}),
      derived_state()));
  ASSERT_TRUE(twice.has_value()) << twice.error().message();
  EXPECT_EQ(twice->topology().atoms[0].atomic_number, 8);
}

TEST(Archive2Reader, ConversionChecks) {
  // The pair of field 7 and the list of field 11 get the same two atoms on purpose: giving both
  // forms is refused even when they agree.
  const Bytes pair = some(seq({number(0), number(1)}));
  const Bytes list = some(seq({number(0), number(1)}));
  // These inputs decode without fault and fail only when the records are turned into a molecule.
  // Some lie at an exact edge: 118 is the last element, and validity 256 is the first unknown bit.
  // An attachment order that is present but empty differs from an absent one and is refused. Ring
  // and valence records are measured against the one-atom topology, and a ring record marked
  // uninitialized must not carry data.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {state_error({{atom({{0, number(119)}})}}), "invalid enum value: 119 for Element"},
      {state_error({{atom({{0, number(118)}})}}), "accepted"},
      {state_error({{atom({{16, seq({property_row("x", int_value(1), true),
                                      property_row("x", int_value(2))})}})}}),
       "invalid archive: duplicate property key"},
      {state_error({{atom({{16, seq({property_row("", int_value(1))})}})}}),
       "invalid molecule state after unpickling: atom property key cannot be empty"},
      {state_error({{atom({{16, seq({property_row("__computedProps", string_value("s")),
                                      property_row("a", int_value(1), true)})}})}}),
       "invalid molecule state after unpickling: computed property list has the wrong value "
       "kind: property value has kind String, expected StringVector"},
      {state_error({{atom({{19, some(seq({}))}})}}),
       "invalid molecule state after unpickling: template attachment order must contain at least "
       "one entry"},
      {state_error({{atom(), atom()}, {bond(0, 1, {{7, pair}, {11, list}})}}),
       "invalid molecule state after unpickling: conflicting bond stereo reference "
       "representations"},
      {state_error({{atom(), atom()}, {bond(0, 1, {{9, seq({property_row("", int_value(1))})}})}}),
       "invalid molecule state after unpickling: bond property key cannot be empty"},
      {state_error({{atom()}, {}, {record({{0, number(3)}, {1, seq({})}, {2, seq({})}})}}),
       "data length mismatch: expected 1, got 0"},
      {state_error({{atom()},
                    {},
                    {record({{0, number(0)},
                             {1, seq({seq({number(0), number(0)})})},
                             {2, seq({seq({text("a"), text("1")}), seq({text("a"), text("2")})})}})}}),
       "invalid archive: duplicate text property key"},
      {state_error({.properties = {property_row("p", int_value(1)), property_row("p", int_value(1), true)}}),
       "invalid archive: duplicate molecule property"},
      {state_error({}, {}, derived_state(256)),
       "invalid archive: invalid native derived-validity metadata"},
      {state_error({{atom()}}, {}, derived_state(0, kNone, kNone, some(record({{0, seq({})}, {1, seq({})}})))),
       "invalid archive: valence cache row count differs from topology"},
      {state_error({{atom()}}, {},
                   derived_state(0, some(record({{0, {0xC0}}, {1, {0xC0}}, {2, number(2)}, {3, {0xC0}},
                                                 {4, seq({})}, {5, seq({})}, {6, seq({})}, {7, seq({})},
                                                 {8, kNone}, {9, seq({})}, {10, seq({})}})))),
       "invalid archive: ring cache extents exceed topology"},
      {state_error({{atom()}}, {},
                   derived_state(0, some(record({{0, {0xC0}}, {1, {0xC2}}, {2, number(1)}, {3, {0xC0}},
                                                 {4, seq({})}, {5, seq({})}, {6, seq({})}, {7, seq({})},
                                                 {8, kNone}, {9, seq({})}, {10, seq({})}})))),
       "invalid molecule state after unpickling: uninitialized ring state contains materialized "
       "data"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);

  // Two computed atom properties list their keys before the first of them.
  auto computed = molecule_from_archive(archive2(
      molecule_state({{atom({{16, seq({property_row("a", int_value(1), true),
                                        property_row("b", int_value(2), true)})},
                             {2, some(number(0))}})}}),
      derived_state()));
  ASSERT_TRUE(computed.has_value()) << computed.error().message();
  const model::AtomProperties& body = computed->topology().atoms[0].body;
  // The record gives the isotope as a present 0, and the reader turns that into no isotope.
  EXPECT_FALSE(body.isotope.has_value());
  // The archive holds only rows a and b with their computed flags. The reader builds the key list
  // from those flags and puts it in front, with the names in the order of the rows.
  EXPECT_EQ(body.props.order().front(), "__computedProps");
  EXPECT_EQ(*body.props.get("__computedProps")->if_string_vector(),
            (std::vector<model::PropertyText>{"a", "b"}));
  // A stereo pair becomes the bond's two stereo atoms.
  auto paired = molecule_from_archive(
      archive2(molecule_state({{atom(), atom(), atom(), atom()},
                               {bond(0, 1), bond(1, 2, {{7, some(seq({number(0), number(3)}))}}),
                                bond(2, 3)}}),
               derived_state()));
  ASSERT_TRUE(paired.has_value()) << paired.error().message();
  EXPECT_EQ(paired->topology().bonds[1].stereo_atoms,
            (std::vector<model::AtomId>{model::AtomId(0), model::AtomId(3)}));
}

// A substance group record in the writer's layout, fields 0 to 24 without 4. Field 3 is a kind
// with code 0 and an empty payload, and the fields set to a sequence are lists. `changes` is
// applied last, so it can replace any default, remove a field or bring in field 4.
Bytes sgroup(const std::map<unsigned, std::optional<Bytes>>& changes) {
  Fields f;
  for (unsigned k = 0; k < 25; ++k) f[k] = kNone;
  f.erase(4);
  f[0] = number(0);
  f[3] = hex("82 C0 80");
  for (const unsigned k : {5u, 6u, 7u, 8u, 19u, 20u, 21u, 22u, 23u, 24u}) f[k] = seq({});
  return record(with(f, changes));
}

// A record with its entries in the order given, keys and values as given.
Bytes raw_record(const std::vector<std::pair<Bytes, Bytes>>& entries, const Bytes& header = {}) {
  Bytes out = header;
  if (out.empty()) WireWriter(out).record(entries.size());
  for (const auto& [key, value] : entries) out = cat({out, key, value});
  return out;
}

// The entries of a record in field order, from default fields and changes.
std::vector<std::pair<Bytes, Bytes>> entries_of(const Fields& fields) {
  std::vector<std::pair<Bytes, Bytes>> out;
  for (const auto& [key, value] : fields) out.emplace_back(number(key), value);
  return out;
}

// Atom and bond records `a` and `b` in the writer's form and in every other
// form the codec allows (long numbers, fields in another order or repeated,
// unknown fields, a long header) read to the same rows; a record that leaves
// the writer's form at any field reads on from there by the general rules.
void expect_forms_read_alike(const Fields& a, const Fields& b) {
  // `a` goes in twice, which gives the bond its two end atoms and makes the reader start a second
  // atom record right after one in an unusual form. If the first ended at the wrong byte, the
  // second would not decode.
  const auto read = [](const Bytes& atom_record, const Bytes& bond_record) {
    auto m = molecule_from_archive(archive2(
        molecule_state({{atom_record, atom_record}, {bond_record}}), derived_state()));
    EXPECT_TRUE(m.has_value()) << m.error().message();
    return m ? std::optional<model::TopologyBlock>(m->topology()) : std::nullopt;
  };
  // The writer's own form sets the standard that each other form is compared with.
  const auto reference = read(record(a), record(b));
  ASSERT_TRUE(reference.has_value());
  // Both records passed in are expected to carry two atom properties, so the comparisons below
  // also cover the property rows.
  ASSERT_EQ(reference->atoms[0].body.props.size(), 2u);

  // A value of each atom field other than the one above.
  const std::vector<Bytes> other_value = {
      number(8), number(1), kNone,       number(1), kNone,       {0xC0},    kNone,
      kNone,     number(2), {0xC1},      number(3), kNone,       {0xC1},    {0xC0},
      number(1), seq({number(2)}), seq({}), number(5), kNone,    kNone};
  std::vector<std::pair<std::string, std::pair<Bytes, Bytes>>> forms;
  // Taking each field k in turn moves the point where the record leaves the writer's form across
  // the whole record. Fields before k still arrive in the usual order.
  for (unsigned k = 0; k < 20; ++k) {
    // The entries from field k on in reverse order.
    auto entries = entries_of(a);
    std::reverse(entries.begin() + k, entries.end());
    forms.push_back({"atom reversed from " + std::to_string(k), {raw_record(entries), record(b)}});
    // Field k given first as another field's value, then as its own.
    entries = entries_of(a);
    // Both insertions are made at position k, so the later one ends up in front: the unknown field
    // 25, then field k with the other value, then field k with its own value. The last one counts,
    // so the result must equal the reference.
    entries.insert(entries.begin() + k, {number(k), other_value[k]});
    entries.insert(entries.begin() + k, {number(25), seq({text("x")})});
    // BF is the long form of a sequence header with the count after it: 0x2C = 44 elements, for
    // the twenty fields and the two added entries.
    forms.push_back({"atom field " + std::to_string(k) + " repeated",
                     {raw_record(entries, hex("BF 2C")), record(b)}});
  }
  for (unsigned k = 0; k < 11; ++k) {
    auto entries = entries_of(b);
    std::reverse(entries.begin() + k, entries.end());
    forms.push_back({"bond reversed from " + std::to_string(k), {record(a), raw_record(entries)}});
  }
  // Every number in its long form (0xFF and the value as LEB128).
  const auto long_number = [](const Bytes& short_number) {
    Bytes out{0xFF};
    // A short number keeps its value in the low six bits, so C6 becomes FF 06. A number that
    // begins with FF is long already, and its LEB128 bytes are copied as they stand.
    if (short_number[0] != 0xFF) {
      append_leb128(out, short_number[0] & 0x3F);
    } else {
      out.insert(out.end(), short_number.begin() + 1, short_number.end());
    }
    return out;
  };
  const auto long_value = [&](const Bytes& value) {
    // Three shapes occur: a bare number, an optional holding a number (81 and then the number),
    // and an absent optional (80), which has no number to rewrite and is returned unchanged.
    if (value[0] >= 0xC0) return long_number(value);
    if (value[0] == 0x81 && value[1] >= 0xC0) {
      return some(long_number(Bytes(value.begin() + 1, value.end())));
    }
    return value;
  };
  Fields long_atom = a;
  // Only the number fields are listed. The booleans 5, 9, 12 and 13 must stay out, because the
  // reader accepts no long form for them.
  for (const unsigned k : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 10u, 11u, 14u, 17u}) {
    long_atom[k] = long_value(a.at(k));
  }
  forms.push_back({"atom long numbers", {record(long_atom), record(b)}});
  Fields long_bond = b;
  // Fields 5, 6 and 8 are flags, and 7 and 9 are sequences, so they keep their form.
  for (const unsigned k : {0u, 1u, 2u, 3u, 4u, 10u}) long_bond[k] = long_value(b.at(k));
  forms.push_back({"bond long numbers", {record(a), record(long_bond)}});
  // The count follows in a byte of its own: 0x28 = 40 for twenty atom fields, and 0x16 = 22 for
  // eleven bond fields.
  forms.push_back({"long headers", {raw_record(entries_of(a), hex("BF 28")),
                                    raw_record(entries_of(b), hex("BF 16"))}});

  for (const auto& [name, records] : forms) {
    const auto topology = read(records.first, records.second);
    ASSERT_TRUE(topology.has_value()) << name;
    EXPECT_TRUE(topology->atoms == reference->atoms) << name;
    EXPECT_TRUE(topology->bonds == reference->bonds) << name;
  }
}

TEST(Archive2Reader, WrittenAndOtherRecordFormsReadAlike) {
  // The first row is the list of computed keys, which names the second. Its value is variant 6
  // with a packed payload of ten bytes (4A): one entry, its length 8, and the eight letters of
  // "_CIPRank".
  const Bytes props =
      seq({property_row("__computedProps", hex("82 C6 4A 01 08 5F 43 49 50 52 61 6E 6B")),
           property_row("_CIPRank", int_value(4))});
  // Every field holds a value of its own, so that a field read into the
  // wrong place shows: optional fields given, then the plain form the writer
  // gives most atoms and bonds (small numbers, optional fields absent).
  Fields a = carbon_fields();
  // 255 is charge -1 as an unsigned byte. Like 300 in field 17 it needs the long form, so this
  // atom mixes short and long numbers.
  a[1] = number(255);
  a[2] = some(number(13));
  a[3] = number(2);
  a[4] = some(number(3));
  a[5] = {0xC1};
  a[6] = some(number(zigzag32(-1)));
  a[7] = some(number(zigzag32(2)));
  a[8] = number(1);
  a[10] = number(4);
  a[11] = some(number(7));
  a[13] = {0xC1};
  a[14] = number(3);
  a[16] = props;
  a[17] = number(300);
  Fields b;
  // C0 serves as number 0 and as false. The lines below replace it wherever a field needs another
  // value or another type, such as the sequences in 7 and 9.
  for (unsigned k = 0; k < 11; ++k) b[k] = {0xC0};
  b[1] = number(1);
  b[2] = number(12);
  b[5] = {0xC1};
  b[7] = some(seq({number(0), number(1)}));
  b[9] = seq({property_row("w", int_value(-1))});
  expect_forms_read_alike(a, b);

  // Starts afresh from the carbon defaults, so the optional fields set in `a` are absent again and
  // the numbers below all fit in one byte.
  Fields plain_atom = carbon_fields();
  plain_atom[0] = number(7);
  plain_atom[1] = number(1);
  plain_atom[3] = number(2);
  plain_atom[5] = {0xC1};
  plain_atom[8] = number(2);
  plain_atom[9] = {0xC1};
  plain_atom[10] = number(3);
  plain_atom[12] = {0xC1};
  plain_atom[14] = number(3);
  plain_atom[16] = props;
  plain_atom[17] = number(5);
  Fields plain_bond = b;
  plain_bond[3] = number(2);
  plain_bond[4] = number(6);
  plain_bond[7] = kNone;
  plain_bond[8] = {0xC1};
  plain_bond[10] = number(9);
  expect_forms_read_alike(plain_atom, plain_bond);
  // The three flags of a bond, each apart from the others.
  plain_bond[5] = {0xC0};
  // Over the three bonds used, flag 5 is set alone, then 5 together with 8, then 6 alone. No two
  // of the flags share the same pattern, so swapping any pair of them would show.
  plain_bond[6] = {0xC1};
  plain_bond[8] = {0xC0};
  expect_forms_read_alike(plain_atom, plain_bond);
  // The largest temporary flags a plain atom record holds in one byte.
  plain_atom[17] = number(62);
  expect_forms_read_alike(plain_atom, plain_bond);
}

TEST(Archive2Reader, SubstanceGroupRecords) {
  const std::vector<Bytes> two_atoms = {atom(), atom()};
  const std::vector<Bytes> one_bond = {bond(0, 1)};
  // The group sits in a molecule with two atoms and one bond, so index 0 is the only bond it can
  // refer to.
  auto group_error = [&](const std::map<unsigned, std::optional<Bytes>>& changes) {
    return state_error({two_atoms, one_bond, {}, {}, {sgroup(changes)}});
  };
  const Bytes bonds = seq({number(0)});
  // A role entry is a bond index followed by a role code: bond 0 with role 1.
  const Bytes role = seq({number(0), number(1)});
  // A role must belong to a bond listed in field 6, and each bond may have one role; elements
  // after the second are ignored. A generic kind needs a packed payload that its text fills
  // exactly: 45 with text length 3 leaves a byte over, and 43 ends one byte early. Arrays of three
  // are strict in both directions, with one message for too few elements and another for too many.
  // Field 4, which the writer leaves out, is allowed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {group_error({}), "accepted"},
      {group_error({{4, kNone}, {30, kNone}}), "accepted"},
      {group_error({{20, std::nullopt}}),
       "invalid archive: archive 2 wire decode: Type SGroup expected tag 20"},
      {group_error({{3, hex("82 CF 80")}}),
       "invalid archive: archive 2 wire decode: Type SGroupKindRecord received invalid variant tag 15"},
      {group_error({{3, hex("82 CE 44 03 41 42 43")}}), "accepted"},
      {group_error({{3, hex("82 CE 45 03 41 42 43 44")}}),
       "invalid archive: archive 2 wire decode: Caller did not decode all available map entries"},
      {group_error({{3, hex("82 CE 43 03 41 42")}}),
       "invalid archive: archive 2 wire decode: Reader out of bounds"},
      {group_error({{3, hex("82 CE 80")}}),
       "invalid archive: archive 2 wire decode: Expected length prefix for pack, but got Sequence"},
      {group_error({{6, bonds}, {7, seq({role, role})}}),
       "invalid archive: invalid or duplicate SGroup role"},
      {group_error({{7, seq({role})}}), "invalid archive: invalid or duplicate SGroup role"},
      {group_error({{6, bonds}, {7, seq({seq({number(0), number(1), number(9)})})}}), "accepted"},
      {group_error({{6, bonds}, {7, seq({seq({number(0), number(2)})})}}),
       "invalid archive: archive 2 wire decode: Type BondRoleRecord received invalid variant tag 2"},
      {group_error({{17, some(record({{0, seq({seq({seq({number(0), number(0), number(0)}),
                                                    seq({number(0), number(0), number(0)})})})},
                                      {1, kNone},
                                      {2, kNone}}))}}),
       "invalid archive: archive 2 wire decode: Array with length 2 does not have the expected 3 "
       "number of elements"},
      {group_error({{20, seq({record({{0, number(0)},
                                      {1, seq({number(0), number(0), number(0), number(0)})}})})}}),
       "invalid archive: archive 2 wire decode: Out of capacity when constructing array"},
      {group_error({{21, seq({seq({text(""), int_value(1)})})}}),
       "invalid molecule state after unpickling: property key must not be empty"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  auto read = [&](const std::map<unsigned, std::optional<Bytes>>& changes) {
    auto m = molecule_from_archive(
        archive2(molecule_state({two_atoms, one_bond, {}, {}, {sgroup(changes)}}), derived_state()));
    EXPECT_TRUE(m.has_value()) << m.error().message();
    return m->topology().substance_groups.at(0);
  };
  // A key given twice in a group's properties keeps the last value, unlike atom and molecule
  // properties, where a repeated key is refused.
  EXPECT_EQ(read({{21, seq({seq({text("x"), int_value(1)}), seq({text("x"), int_value(2)})})}})
                .props.get("x")
                ->if_int()[0],
            2);
  EXPECT_NE(read({{13, some(hex("82 C2 80"))}}).bracket_style, std::nullopt);
  EXPECT_EQ(read({{13, kNone}}).bracket_style, std::nullopt);
  const auto generic = read({{3, hex("82 CE 44 03 41 42 43")}});
  EXPECT_EQ(generic.kind.code, model::SubstanceGroupKindCode::Generic);
  EXPECT_EQ(generic.kind.generic_text, "ABC");
  // Vector components travel as the 64-bit patterns of doubles, written as plain numbers.
  const auto state = read({{20, seq({record({{0, number(0)},
                                             {1, seq({number(std::bit_cast<std::uint64_t>(-0.0)),
                                                      number(std::bit_cast<std::uint64_t>(std::nan(""))),
                                                      number(std::bit_cast<std::uint64_t>(1.5))})}})})}});
  // The bits are compared because comparing doubles would prove nothing: -0.0 equals 0.0, and a
  // NaN does not equal itself.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(state.cstates[0].vector[0]), std::bit_cast<std::uint64_t>(-0.0));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(state.cstates[0].vector[1]),
            std::bit_cast<std::uint64_t>(std::nan("")));
}

}  // namespace
}  // namespace tarvex::archive
