// Conformer lookup and the final stereo pass after parsing.
#include <gtest/gtest.h>

#include "smiles/parse_stereo.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

// Checks the steps that follow parsing: conformer lookup, the final stereo pass, and the passes
// that take chirality from 3D coordinates or wedges. Most tests parse a molecule, set directions,
// conformers or request properties by hand, then run one pass. finalize_parsed_stereo is given the
// carrier by move and returns the finished one, filling the caller's valence and ring slots when
// it sanitizes, while apply_3d_chirality and detect_atom_stereo_from_wedges work on the carrier in
// place. The kNeedsDetect properties are requests that the passes remove once handled.
model::Conformer2D two_d(std::uint64_t id) { return model::Conformer2D{id, {}, {}}; }
// Coordinates stay empty, which is enough for lookup by id; tests that need geometry fill them in.
model::Conformer3D three_d(std::uint64_t id, bool flagged) {
  model::Conformer3D conformer;
  conformer.id = id;
  conformer.is_3d = flagged;
  return conformer;
}

TEST(ConformerByIdTest, LooksUpByIdAndReportsMissingOnes) {
  model::CoordinateBlock empty;
  auto none = conformer_by_id(empty, 0);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            "invalid detached model: No conformations available on the molecule");

  model::CoordinateBlock flat;
  // With only one kind of conformer, lookup works by id and needs no source order.
  flat.conformers_2d = {two_d(0), two_d(1), two_d(2)};
  auto found = conformer_by_id(flat, 2);
  ASSERT_TRUE(found.has_value());
  // Comparing addresses shows that the result points into the block and is no copy, so the block
  // must outlive it.
  EXPECT_EQ(found->two_d, &flat.conformers_2d[2]);
  auto missing = conformer_by_id(flat, 3);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "invalid detached model: Can't find conformation with ID: 3");

  model::CoordinateBlock mixed;
  mixed.conformers_2d = {two_d(0)};
  mixed.conformers_3d = {three_d(1, true)};
  // Once both kinds are present without a source order, every lookup is refused with the same
  // error, including ids 0 and 1, which do exist.
  for (std::int32_t id : {-1, 0, 1}) {
    auto result = conformer_by_id(mixed, id);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "invalid CX coordinate state: mixed coordinate collections lack their source "
              "conformer order");
  }
  // One entry per conformer, in source order, makes the mixed block usable. The conformer flagged
  // as 3D is then reported apart from the other one.
  mixed.source_conformer_order =
      std::vector<std::uint8_t>{model::kConformerOrder2D, model::kConformerOrder3D};
  auto ordered = find_stereo_conformers(mixed);
  ASSERT_TRUE(ordered.has_value());
  ASSERT_TRUE(ordered->other && ordered->flagged);
  EXPECT_EQ(ordered->other->two_d, &mixed.conformers_2d[0]);
  EXPECT_EQ(ordered->flagged->three_d, &mixed.conformers_3d[0]);
}

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns a carrier.
ParsedGraphCarrier parsed(const std::string& smiles) {
  auto result = parse_smiles(smiles, {}, false);
  EXPECT_TRUE(result.has_value());
  return std::move(*result);
}

TEST(FinalizeStereoTest, WithoutSanitizeOrRemovalOnlyMarksUnknownBonds) {
  ParsedGraphCarrier carrier = parsed("CC=CC");
  // Bond 0 is the single bond beside the double bond. Its Unknown direction is moved into the
  // _UnknownStereo property and the direction itself is reset.
  carrier.topology.bonds[0].direction = model::BondDirection::Unknown;
  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
  auto done =
      finalize_parsed_stereo(std::move(carrier), false, false, valences, rings, std::nullopt);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->topology.bonds[0].direction, model::BondDirection::None);
  EXPECT_NE(done->topology.bonds[0].properties.get("_UnknownStereo"), nullptr);
  // With both flags false, the pass leaves no done mark and does not fill the two slots.
  EXPECT_EQ(done->properties.props.get(kStereochemDone), nullptr);
  EXPECT_FALSE(valences.has_value());
  EXPECT_FALSE(rings.has_value());
}

TEST(FinalizeStereoTest, SanitizedPassFillsSlotsAndMarksDone) {
  ParsedGraphCarrier carrier = parsed("C1CCCCC1O");
  // The slots start empty, so whatever they hold afterwards was computed by the pass and handed
  // back for reuse.
  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
  auto done =
      finalize_parsed_stereo(std::move(carrier), true, false, valences, rings, std::nullopt);
  ASSERT_TRUE(done.has_value());
  const auto* flag = done->properties.props.get(kStereochemDone);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(*flag->if_int(), 1);
  ASSERT_TRUE(valences.has_value());
  // One row per atom: six ring carbons and the oxygen give 7.
  EXPECT_EQ(valences->implicit_hydrogens.size(), 7u);
  ASSERT_TRUE(rings.has_value());
  EXPECT_EQ(rings->find_type, core::RingFindType::Fast);
  EXPECT_EQ(rings->ring_count(), 1u);
}

TEST(FinalizeStereoTest, ChecksHandedInRowsAndConformers) {
  std::optional<core::RingInfo> rings;
  // CCO has three atoms, but the second list has only two rows. Rows handed in are checked against
  // the atom count before use, and the error names the field that is short.
  std::optional<core::ValenceRows> short_rows = core::ValenceRows{{4, 4, 2}, {3, 2}};
  auto bad_rows =
      finalize_parsed_stereo(parsed("CCO"), true, false, short_rows, rings, std::nullopt);
  ASSERT_FALSE(bad_rows.has_value());
  EXPECT_EQ(bad_rows.error().message(),
            "prepared valence field implicit_hydrogens has 2 rows; expected 3");

  ParsedGraphCarrier carrier = parsed("CC=CC");
  ASSERT_TRUE(
      carrier.properties.props.insert(kNeedsDetectBondStereo, model::PropertyValue::int32(1)));
  std::optional<core::ValenceRows> valences;
  // Bond stereo is requested from conformer 7, but the carrier has no conformers. A named id that
  // cannot be found is an error, not a reason to skip the step.
  auto missing = finalize_parsed_stereo(std::move(carrier), true, false, valences, rings, 7);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "source-selected conformer ID 7 was lost during detached transformation");

  ParsedGraphCarrier pending = parsed("CC=CC");
  ASSERT_TRUE(
      pending.properties.props.insert(kNeedsDetectBondStereo, model::PropertyValue::int32(1)));
  std::optional<core::RingInfo> fresh;
  // Here no conformer is named, so there is nothing to detect from, yet the request must still be
  // removed, even without sanitizing.
  auto cleared =
      finalize_parsed_stereo(std::move(pending), false, true, valences, fresh, std::nullopt);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->properties.props.get(kNeedsDetectBondStereo), nullptr);
}

TEST(Apply3dChiralityTest, RunsOnlyWhenEveryConformerIsFlagged3d) {
  ParsedGraphCarrier flagged = parsed("CO");
  model::Conformer3D conformer = three_d(0, true);
  conformer.coordinates = {{0, 0, 0}, {1.4, 0, 0}};
  flagged.coordinates.conformers_3d = {conformer};
  ASSERT_TRUE(apply_3d_chirality(flagged).has_value());
  // The implicit valence serves as the sign that the pass ran: the carbon of CO has one drawn bond
  // and three implicit hydrogens. The value -1 below means it was never computed.
  EXPECT_EQ(flagged.topology.atoms[0].body.source_valence_facts.implicit_valence, 3);

  ParsedGraphCarrier unflagged = parsed("CO");
  // Only the flag changes while the coordinates stay the same, so the different outcome must come
  // from is_3d. Skipping the work still counts as success.
  conformer.is_3d = false;
  unflagged.coordinates.conformers_3d = {conformer};
  ASSERT_TRUE(apply_3d_chirality(unflagged).has_value());
  EXPECT_EQ(unflagged.topology.atoms[0].body.source_valence_facts.implicit_valence, -1);
}

TEST(WedgeStereoTest, ConsumesTheRequestProperty) {
  ParsedGraphCarrier carrier = parsed("CC");
  // Without the request property the call succeeds and needs no conformer.
  ASSERT_TRUE(detect_atom_stereo_from_wedges(carrier).has_value());
  ASSERT_TRUE(
      carrier.properties.props.insert(kNeedsDetectAtomStereo, model::PropertyValue::int32(1)));
  // One row per atom. No bond is wedged, so the request is removed even though there is no centre
  // to find.
  carrier.coordinates.conformers_2d = {model::Conformer2D{0, {{0, 0}, {1, 0}}, {}}};
  ASSERT_TRUE(detect_atom_stereo_from_wedges(carrier).has_value());
  EXPECT_EQ(carrier.properties.props.get(kNeedsDetectAtomStereo), nullptr);
}

TEST(FinishedReadTest, SanitizesInsideTheReader) {
  SmilesParseParams params;
  params.remove_hs = false;
  // Passing true makes the reader finish the molecule itself. Benzene has one aromatic ring, so
  // numArom is 1, and the done mark shows that the stereo pass ran without a separate call.
  auto result = parse_smiles("c1ccccc1", params, true);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const auto* count = result->properties.props.get("numArom");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count->if_int(), 1);
  EXPECT_NE(result->properties.props.get(kStereochemDone), nullptr);
}

}  // namespace
}  // namespace tarvex::smiles
