// Stereo through the reader and back out of the writer: chiral tags that
// cannot hold are cleaned, slash/backslash marks become E/Z, centres get
// their CIP codes, and stereo comes from wedges and from 3D geometry.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/values/property_string.hpp"
#include "smiles/parse_stereo.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace tarvex::smiles {
namespace {

using model::BondStereo;
using model::ChiralTag;

std::string cip_code(const model::Atom& atom) {
  const model::PropertyValue* value = atom.body.props.get("_CIPCode");
  return value ? core::format_property_value(*value) : "";
}

struct RoundTripCase {
  const char* smiles;
  // (atom, tag, CIP code) for every atom that keeps a tag.
  std::vector<std::tuple<std::uint64_t, ChiralTag, const char*>> centres;
  // (bond, stereo) for every bond with stereo.
  std::vector<std::pair<std::uint64_t, BondStereo>> bonds;
  const char* written;
};

TEST(ReadWriteStereoTest, PerceivesCleansAndWritesBack) {
  const std::vector<RoundTripCase> cases{
      // Two equal methyls: the tag cannot describe a centre and is dropped.
      {"C[C@H](C)C", {}, {}, "CC(C)C"},
      {"F/C=C/F", {}, {{1, BondStereo::E}}, "F/C=C/F"},
      {"F/C=C\\F", {}, {{1, BondStereo::Z}}, "F/C=C\\F"},
      // One marked side only says nothing about the double bond.
      {"F/C=CF", {}, {}, "FC=CF"},
      // A hydrogen that fixes a double bond's geometry stays explicit.
      {"F/C=C/[H]", {}, {{1, BondStereo::E}}, "[H]/C=C/F"},
      {"C/C=C/C=C/C", {}, {{1, BondStereo::E}, {3, BondStereo::E}}, "C/C=C/C=C/C"},
      // L-alanine.
      {"N[C@@H](C)C(=O)O", {{1, ChiralTag::TetrahedralCw, "S"}}, {}, "C[C@H](N)C(=O)O"},
      {"N[C@H](C)C(=O)O", {{1, ChiralTag::TetrahedralCcw, "R"}}, {}, "C[C@@H](N)C(=O)O"},
      {"C/C=C/[C@H](O)CC",
       {{3, ChiralTag::TetrahedralCcw, "R"}},
       {{1, BondStereo::E}},
       "C/C=C/[C@H](O)CC"},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.smiles);
    auto read = parse_smiles(c.smiles, {}, true);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const model::TopologyBlock& topology = read->topology;
    std::vector<std::tuple<std::uint64_t, ChiralTag, std::string>> centres;
    for (const model::Atom& atom : topology.atoms) {
      if (atom.body.chiral_tag != ChiralTag::Unspecified)
        centres.emplace_back(atom.id.value, atom.body.chiral_tag, cip_code(atom));
    }
    std::vector<std::tuple<std::uint64_t, ChiralTag, std::string>> expected_centres;
    for (const auto& [atom, tag, code] : c.centres) expected_centres.emplace_back(atom, tag, code);
    EXPECT_EQ(centres, expected_centres);
    std::vector<std::pair<std::uint64_t, BondStereo>> bonds;
    for (const model::Bond& bond : topology.bonds) {
      if (bond.stereo != BondStereo::None) bonds.emplace_back(bond.id.value, bond.stereo);
    }
    EXPECT_EQ(bonds, c.bonds);

    auto written = write_smiles(topology, read->properties, nullptr, {});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(written->text, c.written);
    // Without the recorded perception the writer perceives on its own and
    // agrees.
    auto fresh = write_smiles(topology, {}, nullptr, {});
    ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
    EXPECT_EQ(fresh->text, c.written);
  }
}

std::string canonical(const std::string& smiles) {
  auto read = parse_smiles(smiles, {}, true);
  EXPECT_TRUE(read.has_value()) << smiles;
  if (!read) return {};
  auto written = write_smiles(read->topology, read->properties, nullptr, {});
  EXPECT_TRUE(written.has_value()) << smiles;
  return written ? written->text : std::string{};
}

// A three-neighbour centre's fourth ligand, a bracket hydrogen or a lone
// pair, stands where the atom is written: each pair below writes one
// configuration in two atom orders (by hand from that rule), so both must
// read to the same molecule, and flipping one tag must give the other
// enantiomer. Ring closures at the centre, a centre that starts the text and
// a sulfoxide's double bond are the cases where the two ligand kinds could
// be told apart by mistake.
TEST(ReadWriteStereoTest, ImplicitLigandStandsWhereTheAtomIsWritten) {
  const std::vector<std::pair<std::string, std::string>> same{
      {"CC[C@H]1CCCC1C", "C1CC(C)[C@@H](CC)C1"},
      {"CC[P@]1CCCC1C", "C1CC(C)[P@@](CC)C1"},
      {"C1CCC(C)[P@]1CC", "C1CC(C)[P@@](CC)C1"},
      {"CC[S@+]1CCCC1C", "C1CC(C)[S@@+](CC)C1"},
      {"[P@]1(CC)CCCC1C", "C1CC(C)[P@@](CC)C1"},
      {"[P@](C)(CC)CCC", "C[P@@](CC)CCC"},
      {"[C@H](C)(CC)CCC", "C[C@@H](CC)CCC"},
      {"[S@](=O)(C)CC", "C[S@](=O)CC"},
      {"C[S@](=O)CC", "CC[S@@](=O)C"},
  };
  const auto flipped = [](std::string text) {
    const auto at = text.find('@');
    if (text[at + 1] == '@') text.erase(at, 1);
    else text.insert(at, "@");
    return text;
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(a + " / " + b);
    const std::string ca = canonical(a);
    EXPECT_EQ(ca, canonical(b));
    EXPECT_NE(ca, canonical(flipped(b)));
    // Written and read again, the centre keeps its configuration.
    EXPECT_EQ(canonical(ca), ca);
  }
}

// A ring stereo group keeps its drawn sense when inverting it gives the
// enantiomer (chiral cages), and keeps one text when it inverts into itself
// (a 1,4-disubstituted cyclohexane, bridgeheads); a nitrogen of a fused
// three-membered ring is a centre of the writer too.
TEST(ReadWriteStereoTest, RingStereoGroupsKeepTheirSense) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"[C@H]12C[C@H]2[C@@H]3C[C@@H]13", false},
      {"C1[C@H]2[C@@H]3C[C@H]3[C@@H]12", false},
      {"C1[C@H]2[C@@]13[C@H]1C[C@]123", false},
      {"C[N@]1[C@@H]2CC[C@@]21C", false},
      {"C[C@H]1CC[C@@H](C)CC1", true},
      {"C1C[C@H]2C[C@@H]1C2", true},
  };
  const auto mirrored = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '@') {
        out += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '@') {
        out += '@';
        ++i;
      } else {
        out += "@@";
      }
    }
    return out;
  };
  for (const auto& [text, mirror_is_same] : cases) {
    SCOPED_TRACE(text);
    const std::string written = canonical(text);
    EXPECT_EQ(canonical(written), written);
    EXPECT_EQ(canonical(mirrored(text)) == written, mirror_is_same);
    EXPECT_EQ(canonical(mirrored(written)) == written, mirror_is_same);
  }
}

ParsedGraphCarrier unfinished(const std::string& smiles) {
  auto result = parse_smiles(smiles, {}, false);
  EXPECT_TRUE(result.has_value());
  return std::move(*result);
}

ParsedGraphCarrier finished(ParsedGraphCarrier carrier, std::optional<std::uint64_t> conformer) {
  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
  auto done = finalize_parsed_stereo(std::move(carrier), true, false, valences, rings, conformer);
  EXPECT_TRUE(done.has_value()) << done.error().message();
  return std::move(*done);
}

model::Conformer3D conformer_3d(std::vector<std::array<double, 3>> rows) {
  model::Conformer3D conformer;
  conformer.coordinates = std::move(rows);
  return conformer;
}

TEST(ReadWriteStereoTest, ChiralityFromThreeDimensionalGeometry) {
  // Br, Cl, F run clockwise seen from the side away from the hydrogen: R;
  // the mirror image (x negated) is S.
  const std::vector<std::array<double, 3>> rows{
      {0, 0, 1.5}, {0, 0, 0}, {1.4, 0, -0.5}, {-0.7, 1.2, -0.5}};
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirror image" : "as drawn");
    ParsedGraphCarrier carrier = unfinished("FC(Cl)Br");
    auto points = rows;
    if (mirrored) {
      for (auto& point : points) point[0] = -point[0];
    }
    carrier.coordinates.conformers_3d = {conformer_3d(points)};
    ASSERT_TRUE(apply_3d_chirality(carrier).has_value());
    EXPECT_EQ(carrier.topology.atoms[1].body.chiral_tag,
              mirrored ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw);
    ParsedGraphCarrier done = finished(std::move(carrier), std::nullopt);
    EXPECT_EQ(cip_code(done.topology.atoms[1]), mirrored ? "S" : "R");
  }
}

TEST(ReadWriteStereoTest, ChiralityFromWedges) {
  // F wedged towards the viewer, Cl lower right, Br lower left: Br, Cl, F
  // run anticlockwise with the hydrogen behind the page (S); a hash puts
  // F behind and the hydrogen in front (R).
  for (const auto& [direction, code] : {std::pair{model::BondDirection::BeginWedge, "S"},
                                        std::pair{model::BondDirection::BeginDash, "R"}}) {
    SCOPED_TRACE(code);
    ParsedGraphCarrier carrier = unfinished("C(F)(Cl)Br");
    carrier.topology.bonds[0].direction = direction;
    carrier.coordinates.conformers_2d = {
        model::Conformer2D{0, {{0, 0}, {0, 1}, {0.87, -0.5}, {-0.87, -0.5}}, {}}};
    ASSERT_TRUE(
        carrier.properties.props.insert(kNeedsDetectAtomStereo, model::PropertyValue::int32(1)));
    ASSERT_TRUE(detect_atom_stereo_from_wedges(carrier).has_value());
    EXPECT_NE(carrier.topology.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
    ParsedGraphCarrier done = finished(std::move(carrier), std::nullopt);
    EXPECT_EQ(cip_code(done.topology.atoms[0]), code);
  }
}

TEST(ReadWriteStereoTest, DoubleBondStereoFromCoordinates) {
  for (const auto& [end_y, stereo] :
       {std::pair{-1.0, BondStereo::E}, std::pair{1.0, BondStereo::Z}}) {
    SCOPED_TRACE(end_y);
    ParsedGraphCarrier carrier = unfinished("FC=CF");
    carrier.coordinates.conformers_3d = {
        conformer_3d({{-1, 1, 0}, {0, 0, 0}, {1.3, 0, 0}, {2.3, end_y, 0}})};
    ASSERT_TRUE(
        carrier.properties.props.insert(kNeedsDetectBondStereo, model::PropertyValue::int32(1)));
    ParsedGraphCarrier done = finished(std::move(carrier), 0);
    EXPECT_EQ(done.topology.bonds[1].stereo, stereo);
  }
}

}  // namespace
}  // namespace tarvex::smiles

namespace tarvex::smiles {
namespace {

TEST(ReadWriteStereoTest, ConformersThatDoNotFitAreReported) {
  const std::vector<std::array<double, 3>> short_rows{{0, 0, 0}, {1.3, 0, 0}};

  ParsedGraphCarrier bonds = unfinished("FC=CF");
  bonds.coordinates.conformers_3d = {conformer_3d(short_rows)};
  ASSERT_TRUE(
      bonds.properties.props.insert(kNeedsDetectBondStereo, model::PropertyValue::int32(1)));
  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
  auto refused = finalize_parsed_stereo(std::move(bonds), true, false, valences, rings, 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "Directions");
  EXPECT_EQ(refused.error().message(),
            "invalid conformer: 3D conformer 0 has 2 coordinate rows, expected 4");

  ParsedGraphCarrier atoms = unfinished("FC(Cl)Br");
  atoms.coordinates.conformers_3d = {conformer_3d(short_rows)};
  auto failed = apply_3d_chirality(atoms);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "SMILES writer stereochemistry preparation failed: 3D conformer 0 has 2 coordinate "
            "rows, expected 4");
}

}  // namespace
}  // namespace tarvex::smiles
