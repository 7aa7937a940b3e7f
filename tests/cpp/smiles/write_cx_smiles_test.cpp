// The CX-SMILES writer on whole molecules built from rows: block framing,
// field mask, coordinate selection and section order.
#include <gtest/gtest.h>

#include <string>

#include "../core/test_molecules.hpp"
#include "smiles/cx_write.hpp"

namespace {

using tarvex::model::Conformer2D;
using tarvex::model::Conformer3D;
using tarvex::model::CoordinateBlock;
using tarvex::model::MoleculeProperties;
using tarvex::model::PropertyValue;
using tarvex::model::TopologyBlock;
using tarvex::smiles::CxCoordinateSelection;
using tarvex::smiles::CxSmilesFields;
using tarvex::smiles::CxSmilesWriteParams;

// A failure is folded into the returned text behind "error: ", so one string comparison covers
// both results and a test that expects SMILES shows the message when it fails.
std::string write(const TopologyBlock& topology, const CoordinateBlock& coordinates,
                  CxSmilesWriteParams params = {}) {
  const auto result =
      tarvex::smiles::write_cx_smiles(topology, coordinates, MoleculeProperties{}, nullptr, params);
  if (!result) return "error: " + result.error().message();
  return *result;
}

CoordinateBlock flat_ethanol() {
  // Rows match atoms by index, carbon, carbon, oxygen. The id 7 differs from the conformer's index
  // 0, so a lookup by index would be noticed.
  CoordinateBlock block;
  block.conformers_2d.push_back(Conformer2D{7, {{0.0, 0.0}, {1.5, 0.0}, {2.25, 1.299}}, {}});
  return block;
}

Conformer3D space_ethanol() {
  return Conformer3D{3, {{0.0, 0.0, 0.5}, {1.5, 0.0, 0.0}, {2.0, 1.0, -1.0}}, {}, true};
}

CxSmilesWriteParams with(std::uint32_t fields, CxCoordinateSelection selection = {}) {
  CxSmilesWriteParams params;
  params.fields = fields;
  params.coordinate_selection = selection;
  return params;
}

TEST(WriteCxSmiles, PlainMoleculeGivesSmilesAlone) {
  const auto ethanol = core_test::molecule("C C O", "0-1 1-2");
  EXPECT_EQ(write(ethanol, {}), "CCO");
  // Coordinates are present but masked out; with no section left, the space and the bars are
  // omitted as well.
  EXPECT_EQ(write(ethanol, flat_ethanol(), with(CxSmilesFields::NONE)), "CCO");
  EXPECT_EQ(write(ethanol, flat_ethanol(), with(CxSmilesFields::ALL_BUT_COORDS)), "CCO");
}

TEST(WriteCxSmiles, CoordinatesOfTheSelectedConformer) {
  const auto ethanol = core_test::molecule("C C O", "0-1 1-2");
  EXPECT_EQ(write(ethanol, flat_ethanol()), "CCO |(0,0,;1.5,0,;2.25,1.299,)|");

  CoordinateBlock space;
  space.conformers_3d.push_back(space_ethanol());
  // A 3D set still leaves a zero z blank, so the middle atom ends in a bare comma while 0.5 and -1
  // are written.
  EXPECT_EQ(write(ethanol, space), "CCO |(0,0,0.5;1.5,0,;2,1,-1)|");

  CoordinateBlock both = flat_ethanol();
  both.conformers_3d.push_back(space_ethanol());
  both.source_conformer_order = std::vector<std::uint8_t>{0, 1};
  // The selection goes by kind and conformer id: 7 is the flat set and 3 the one in space. Without
  // an explicit selection this same pair is refused as ambiguous.
  EXPECT_EQ(write(ethanol, both, with(CxSmilesFields::ALL, {CxCoordinateSelection::Kind::TwoD, 7})),
            "CCO |(0,0,;1.5,0,;2.25,1.299,)|");
  EXPECT_EQ(
      write(ethanol, both, with(CxSmilesFields::ALL, {CxCoordinateSelection::Kind::ThreeD, 3})),
      "CCO |(0,0,0.5;1.5,0,;2,1,-1)|");
}

TEST(WriteCxSmiles, CoordinateSelectionErrors) {
  const auto ethanol = core_test::molecule("C C O", "0-1 1-2");
  CoordinateBlock both = flat_ethanol();
  both.conformers_3d.push_back(space_ethanol());
  both.source_conformer_order = std::vector<std::uint8_t>{0, 1};
  // The default selection works for a single set and has no preference for 2D or 3D, so one of
  // each is already too many. The message counts both kinds.
  EXPECT_EQ(write(ethanol, both),
            "error: CX coordinate selection is ambiguous (1 2D and 1 3D sets)");
  // With coordinates masked out no set has to be chosen, so the same ambiguous block is accepted.
  EXPECT_EQ(write(ethanol, both, with(CxSmilesFields::ALL_BUT_COORDS)), "CCO");

  CoordinateBlock two_flat = flat_ethanol();
  // The copy has the same id and the same points, yet it still counts as a second set.
  two_flat.conformers_2d.push_back(two_flat.conformers_2d[0]);
  EXPECT_EQ(write(ethanol, two_flat),
            "error: CX coordinate selection is ambiguous (2 2D and 0 3D sets)");

  EXPECT_EQ(write(ethanol, both, with(CxSmilesFields::ALL, {CxCoordinateSelection::Kind::TwoD, 5})),
            "error: requested CX coordinate set TwoD { id: 5 } is unavailable");
  // Id 7 exists, but as a 2D set: kind and id must both match.
  EXPECT_EQ(
      write(ethanol, both, with(CxSmilesFields::ALL, {CxCoordinateSelection::Kind::ThreeD, 7})),
      "error: requested CX coordinate set ThreeD { id: 7 } is unavailable");
  // An explicit request on an empty block is an error, whereas the default selection on an empty
  // block gives the plain SMILES.
  EXPECT_EQ(write(ethanol, {}, with(CxSmilesFields::ALL, {CxCoordinateSelection::Kind::TwoD, 0})),
            "error: requested CX coordinate set TwoD { id: 0 } is unavailable");
}

TEST(WriteCxSmiles, SectionsInBlockOrderAndOutputNumbering) {
  // Written from the oxygen's neighbour chain: positions follow the text.
  auto rows = core_test::rows("O C^1 N", "0-1 1-2");
  ASSERT_TRUE(rows.atoms[2].body.props.insert("atomLabel", PropertyValue::string("Q")).has_value());
  ASSERT_TRUE(rows.atoms[0].body.props.insert("tag", PropertyValue::int32(4)).has_value());
  const auto topology = core_test::topology(rows);
  CxSmilesWriteParams params;
  // Without canonical ordering the atoms come out as O, C, N, so positions equal the row indices.
  params.smiles.canonical = false;
  // Labels come first, between dollar signs, with empty slots for O and C; radicals and atom
  // properties follow. The atomLabel on N is not repeated under atomProp.
  EXPECT_EQ(write(topology, {}, params), "O[CH]N |$;;Q$,^1:1,atomProp:0.tag.4|");
  params.fields = CxSmilesFields::RADICALS;
  EXPECT_EQ(write(topology, {}, params), "O[CH]N |^1:1|");
}

TEST(WriteCxSmiles, SpecialBondListsAfterAtomSections) {
  const auto topology = core_test::molecule("C C O", "0-1 1~2");
  CxSmilesWriteParams params;
  params.smiles.canonical = false;
  const std::string written = write(topology, {}, params);
  // The number is the bond's position, here 1 for the second bond. The SMILES text before the
  // block is not compared.
  EXPECT_TRUE(written.ends_with(" |Z:1|")) << written;
}

TEST(WriteCxSmiles, CallerMoleculeUnchanged) {
  auto rows = core_test::rows("C C O", "0-1 1-2");
  ASSERT_TRUE(
      rows.bonds[0].properties.insert("_MolFileBondCfg", PropertyValue::int32(1)).has_value());
  rows.bonds[0].direction = tarvex::model::BondDirection::BeginWedge;
  const auto topology = core_test::topology(rows);
  // The copy taken before the call lets the final comparison catch changes in any field that
  // equality covers, including the stored wedge and molfile value.
  const TopologyBlock before = topology;
  // Bond 0 is stored as a wedge, yet the block holds coordinates alone with no wedge section.
  EXPECT_EQ(write(topology, flat_ethanol()), "CCO |(0,0,;1.5,0,;2.25,1.299,)|");
  EXPECT_EQ(topology, before);
}

}  // namespace
