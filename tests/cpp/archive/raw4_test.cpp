// The raw4 native state: hand-built bodies read to the expected molecules,
// every drug's state written by the canonical writer reads back and writes
// the same bytes again, and bodies not in canonical form are refused.
#include <gtest/gtest.h>

#include "archive/raw4.hpp"
#include "archive_support.hpp"
#include "byte_builder.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

std::vector<std::uint8_t> with_marker(const std::vector<std::uint8_t>& body) {
  ByteBuilder input;
  input.u8(4).raw(body);
  return input.out;
}

// The body of the empty molecule: 49 bytes.
std::vector<std::uint8_t> empty_body() {
  ByteBuilder b;
  b.u32(0).u32(0).u32(0).u32(0).u32(0);  // atoms, bonds, adjacency, 2D, 3D
  b.u8(0).u8(0);                          // dimension, conformer order
  b.u32(0).u32(0);                        // substance and stereo groups
  b.u8(0).u32(0).u32(0).u32(0);           // name, properties, SD fields, SD lists
  b.u8(0).u8(0).u8(0).u8(0);              // validity, two ring slots, valence
  b.u8(0).u8(0);                          // legacy flags
  return b.out;
}

void atom_body(ByteBuilder& b, std::uint64_t id, std::uint8_t element, std::uint8_t hybrid) {
  b.u64(id).u8(element).u8(0).u8(0).u8(0);  // charge, no isotope, chiral tag
  b.u8(0).u8(0).u8(0).u8(0);                // permutation, unknown, parity, inversion
  b.u8(0).u8(0).u8(hybrid).u8(0);           // radicals, aromatic, hybridization, map
  b.u8(0).u8(0).u8(0);                      // no implicit, implicit, explicit hydrogens
  b.u32(0);                                 // tracked isotopic hydrogens
  b.u8(1).u8(3);                            // source implicit valence 3
  b.u64(0);                                 // temporary flags
}

// Methanol's heavy atoms with a 3D conformer, a property, a name, a stereo
// group, a ring record without rings and a valence cache.
std::vector<std::uint8_t> methanol_body() {
  ByteBuilder b;
  b.u32(2);
  atom_body(b, 0, 6, 4);
  b.u32(1).text("tag").u8(0).text("C1");  // one String property
  b.u8(0).u8(0);                          // no residue, no template order
  atom_body(b, 1, 8, 4);
  b.u32(0).u8(0).u8(0);
  b.u32(1);
  b.u64(0).u64(0).u64(1).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u64(0).u32(0);
  b.u32(2).u32(1).u64(1).u64(0).u32(1).u64(0).u64(0);  // adjacency
  b.u32(0);                                            // no 2D conformer
  b.u32(1).u64(0).u32(2).f64(0).f64(0).f64(0).f64(1.43).f64(0).f64(0).u8(1);
  b.u32(1).text("energy").text("-1");
  b.u8(1).u8(1);                                       // source dimension 3D
  b.u8(0);                                             // no conformer order
  b.u32(0);                                            // substance groups
  b.u32(1).u8(1).u32(5).u32(7).u8(1).u32(1).u64(0).u32(0);  // stereo group
  b.u8(1).text("methanol");
  b.u32(1).text("weight").u8(4).f64(32.04);
  b.u32(1).text("ID").text("7");
  b.u32(0);
  b.u8(1).u16(0x0D);                                   // validity: rings, valence, flag A
  b.u8(1).u32(2).u32(1).u8(1).u8(1);                   // primary ring record, fast search
  b.u32(0).u32(0).u32(0).u32(0).u8(1).u32(0).u32(0).u32(0);
  b.u8(0);                                             // no secondary
  b.u8(1).u32(2).u32(1).u32(1).u32(2).u32(3).u32(1);   // valence cache
  b.u8(1).u8(0);                                       // legacy flags
  return b.out;
}

TEST(Raw4, EmptyBodyReadsAsAnEmptyMolecule) {
  auto molecule = molecule_from_archive(with_marker(empty_body()));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  EXPECT_TRUE(molecule->topology().atoms.empty());
  EXPECT_EQ(molecule->derived().validity, 0);
  EXPECT_EQ(empty_body().size(), 49u);
}

TEST(Raw4, HandBuiltBodyReadsToTheExpectedMolecule) {
  const auto body = methanol_body();
  auto molecule = molecule_from_archive(with_marker(body));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  const model::TopologyBlock& topology = molecule->topology();
  ASSERT_EQ(topology.atoms.size(), 2u);
  EXPECT_EQ(topology.atoms[1].atomic_number, 8);
  EXPECT_EQ(topology.atoms[0].body.hybridization, model::Hybridization::Sp3);
  EXPECT_EQ(topology.atoms[0].body.source_valence_facts.implicit_valence, 3);
  EXPECT_EQ(*topology.atoms[0].body.props.get("tag")->if_string(), "C1");
  ASSERT_EQ(topology.bonds.size(), 1u);
  EXPECT_EQ(topology.bonds[0].order, model::BondOrder::Single);
  ASSERT_EQ(topology.stereo_groups.size(), 1u);
  EXPECT_EQ(topology.stereo_groups[0].id, 5u);
  EXPECT_EQ(topology.stereo_groups[0].write_id, 7u);
  EXPECT_EQ(topology.stereo_groups[0].kind, model::StereoGroupKind::Or);
  const model::CoordinateBlock& coordinates = molecule->coordinates();
  ASSERT_EQ(coordinates.conformers_3d.size(), 1u);
  EXPECT_EQ(coordinates.conformers_3d[0].coordinates[1][0], 1.43);
  EXPECT_EQ(coordinates.source_coordinate_dim, model::CoordinateDimension::ThreeD);
  EXPECT_EQ(molecule->properties().name->view(), "methanol");
  EXPECT_EQ(*molecule->properties().props.get("weight")->if_double(), 32.04);
  const ops::DerivedCache& derived = molecule->derived();
  EXPECT_EQ(derived.validity, 0x0D);
  ASSERT_TRUE(derived.ring_info);
  EXPECT_TRUE(derived.ring_info->initialized);
  EXPECT_EQ(derived.ring_info->atom_members.size(), 2u);
  EXPECT_FALSE(derived.ring_families);
  ASSERT_TRUE(derived.valence_cache);
  EXPECT_EQ(derived.valence_cache->explicit_valence, (std::vector<std::uint32_t>{1, 1}));
}

TEST(Raw4, DrugStatesWriteCanonicallyAndReadBack) {
  const auto& drugs = drug_set();
  for (std::size_t i = 0; i < drugs.size(); i += 5) {
    const ops::Molecule m = i % 10 == 0 ? enriched(drugs[i].molecule) : drugs[i].molecule;
    DecodedMoleculeState state = decoded_from(m);
    auto body = encode_raw4_from_decoded(state);
    ASSERT_TRUE(body.has_value()) << body.error().message();
    auto back = read_canonical_raw4(*body, "mismatch");
    ASSERT_TRUE(back.has_value()) << drugs[i].smiles << ": " << back.error().message();
    auto again = encode_raw4_from_decoded(*back);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *body) << drugs[i].smiles;
    EXPECT_TRUE(back->coordinates == m.coordinates()) << drugs[i].smiles;
    EXPECT_TRUE(back->properties == m.properties()) << drugs[i].smiles;
    EXPECT_EQ(back->topology.bonds, m.topology().bonds) << drugs[i].smiles;
    EXPECT_EQ(back->topology.substance_groups, m.topology().substance_groups);
    EXPECT_EQ(back->topology.stereo_groups, m.topology().stereo_groups);
    const core::RingInfo* rings = m.derived().ring_info.get();
    ASSERT_EQ(back->derived.primary_rings.has_value(), rings != nullptr);
    if (rings != nullptr) {
      EXPECT_EQ(back->derived.primary_rings->atom_rings, rings->atom_rings);
      EXPECT_EQ(back->derived.primary_rings->atom_members, rings->atom_members);
    }
  }
}

TEST(Raw4, NonCanonicalBodiesAreRefused) {
  const std::string mismatch = "invalid archive: raw4 disagrees with validated native state";
  auto body = methanol_body();
  // An absent source valence written with a nonzero value byte.
  auto with_stray_byte = body;
  with_stray_byte[4 + 27] = 0;  // presence flag of atom 0's source valence
  EXPECT_EQ(error_of(with_marker(with_stray_byte)), mismatch);
  // An isotope marked present with the value 0.
  ByteBuilder b;
  b.u32(1).u64(0).u8(6).u8(0).u8(1).u16(0).u8(0);
  b.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u32(0).u8(0).u8(0).u64(0);
  b.u32(0).u8(0).u8(0);
  b.u32(0).u32(1).u32(0);
  auto tail = empty_body();
  b.raw(std::span(tail).subspan(12));
  EXPECT_EQ(error_of(with_marker(b.out)), mismatch);
}

TEST(Raw4, DamagedBodiesGiveTheirErrors) {
  const auto empty = empty_body();
  struct Case {
    std::vector<std::uint8_t> body;
    std::string text;
  };
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    auto body = empty;
    std::copy(bytes.begin(), bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    return body;
  };
  auto appended = empty;
  appended.push_back(0);
  const std::vector<Case> cases = {
      {{}, "unexpected end of data while reading pickle"},
      {patched(0, {0x41, 0x42, 0x0F, 0x00}), "invalid archive: invalid bounded count: 1000001"},
      {patched(0, {0x00, 0x00, 0x01, 0}), "invalid archive: invalid bounded count: 65536"},
      {patched(0, {0x02, 0, 0, 0}), "unexpected end of data while reading pickle"},
      {appended, "invalid archive: trailing NativeStateV2 bytes"},
      {patched(20, {2}), "invalid enum value: 2 for bool"},
      {patched(20, {1, 2}), "invalid enum value: 2 for CoordinateDimension"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(with_marker(c.body)), c.text);
  // Validity bits 0x100 fail the final check.
  std::vector<std::uint8_t> bits(empty.begin(), empty.begin() + 43);
  for (const std::uint8_t b : {1, 0x00, 0x01, 0, 0, 0, 0, 0}) bits.push_back(b);
  EXPECT_EQ(error_of(with_marker(bits)), "invalid archive: invalid native derived-validity metadata");
}

TEST(Raw4, AdjacencyAndRolesMustMatchTheValidatedTopology) {
  ByteBuilder b;
  b.u32(2);
  atom_body(b, 0, 6, 4);
  b.u32(0).u8(0).u8(0);
  atom_body(b, 1, 8, 4);
  b.u32(0).u8(0).u8(0);
  b.u32(1);
  b.u64(0).u64(0).u64(1).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u64(0).u32(0);
  auto tail = empty_body();
  ByteBuilder wrong = b;
  wrong.u32(2).u32(1).u64(1).u64(0).u32(1).u64(1).u64(0);  // atom 1's neighbour named wrong
  wrong.raw(std::span(tail).subspan(12));
  EXPECT_EQ(error_of(with_marker(wrong.out)),
            "invalid archive: native adjacency disagrees with validated topology");
  ByteBuilder short_rows = b;
  short_rows.u32(1).u32(1).u64(1).u64(0);
  short_rows.raw(std::span(tail).subspan(12));
  EXPECT_EQ(error_of(with_marker(short_rows.out)),
            "invalid archive: native adjacency row count disagreement");
}

}  // namespace
}  // namespace tarvex::archive
