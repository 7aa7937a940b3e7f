// The wedge section of the CX-SMILES writer: chiral centres get a wedge or a
// hash chosen from the drawing, mirror images the other mark.
#include <gtest/gtest.h>

#include <string>

#include "../core/test_molecules.hpp"
#include "smiles/cx_write.hpp"

namespace {

using tarvex::model::ChiralTag;
using tarvex::model::Conformer2D;
using tarvex::model::CoordinateBlock;
using tarvex::model::MoleculeProperties;

// 2-butanol drawn flat: C0-C1(-O2)-C3-C4.
std::string write_butanol(ChiralTag tag, bool with_coordinates) {
  auto rows = core_test::rows("C C O C C", "0-1 1-2 1-3 3-4");
  rows.atoms[1].body.chiral_tag = tag;
  const auto topology = core_test::topology(std::move(rows));
  CoordinateBlock coordinates;
  if (with_coordinates) {
    coordinates.conformers_2d.push_back(
        Conformer2D{0, {{0, 0}, {1, 0}, {1.5, 0.87}, {1.5, -0.87}, {2.5, -0.87}}, {}});
  }
  tarvex::smiles::CxSmilesWriteParams params;
  const auto written =
      tarvex::smiles::write_cx_smiles(topology, coordinates, MoleculeProperties{}, nullptr, params);
  return written ? *written : "error: " + written.error().message();
}

std::string wedge_section(const std::string& text) {
  const std::size_t at = text.find("w");
  if (at == std::string::npos || text.find('|') == std::string::npos) return "";
  const std::size_t end = text.find_first_of("|", at);
  return text.substr(at, end - at);
}

TEST(CxWedges, CentresGetAMarkFromTheDrawing) {
  const std::string s = write_butanol(ChiralTag::TetrahedralCw, true);
  const std::string r = write_butanol(ChiralTag::TetrahedralCcw, true);
  const std::string ws = wedge_section(s);
  const std::string wr = wedge_section(r);
  ASSERT_FALSE(ws.empty()) << s;
  ASSERT_FALSE(wr.empty()) << r;
  // One mark each, on the same bond, the mirror image with the other label.
  EXPECT_EQ(ws.substr(2), wr.substr(2)) << s << " / " << r;
  EXPECT_NE(ws.substr(0, 2), wr.substr(0, 2)) << s << " / " << r;
  // Without coordinates no wedge is written.
  EXPECT_EQ(wedge_section(write_butanol(ChiralTag::TetrahedralCw, false)), "");
}

}  // namespace
