// Cis/trans stereo written as "/" and "\" in text order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

using tarvex::model::AtomId;
using tarvex::model::BondStereo;
using tarvex::smiles::SmilesWriteParams;

struct StereoBond {
  std::size_t bond;
  BondStereo stereo;
  std::uint64_t first;
  std::uint64_t second;
};

// Writes the rows with the given double-bond stereo, perception taken as done.
std::string write(const char* atoms, const char* bonds, const std::vector<StereoBond>& stereo,
                  bool canonical = false) {
  auto rows = core_test::rows(atoms, bonds);
  for (const auto& s : stereo) {
    rows.bonds[s.bond].stereo = s.stereo;
    rows.bonds[s.bond].stereo_atoms = {AtomId(s.first), AtomId(s.second)};
  }
  tarvex::model::MoleculeProperties properties;
  (void)tarvex::model::add_computed_prop_entry(properties.props,
                                               tarvex::model::PropertyText("_StereochemDone"),
                                               tarvex::model::PropertyValue::int32(1));
  SmilesWriteParams params;
  params.canonical = canonical;
  const auto written = tarvex::smiles::write_smiles(core_test::topology(rows), properties, nullptr, params);
  if (!written) return "error: " + written.error().message();
  return written->text;
}

TEST(BondDirections, SingleDoubleBond) {
  EXPECT_EQ(write("C C C C", "0-1 1=2 2-3", {{1, BondStereo::Trans, 0, 3}}), "C/C=C/C");
  EXPECT_EQ(write("C C C C", "0-1 1=2 2-3", {{1, BondStereo::Cis, 0, 3}}), "C/C=C\\C");
  // E/Z with reference atoms that are not the written neighbours.
  EXPECT_EQ(write("C C C C F", "0-1 1=2 2-3 2-4", {{1, BondStereo::Trans, 0, 4}}), "C/C=C(\\C)F");
  // Stereo atoms not both written (here: no reference) leave no directions.
  EXPECT_EQ(write("C C C C", "0-1 1=2 2-3", {}), "CC=CC");
}

TEST(BondDirections, ConjugatedDienesShareTheMiddleBond) {
  const char* atoms = "C C C C C C";
  const char* bonds = "0-1 1=2 2-3 3=4 4-5";
  EXPECT_EQ(write(atoms, bonds, {{1, BondStereo::Trans, 0, 3}, {3, BondStereo::Trans, 2, 5}}),
            "C/C=C/C=C/C");
  EXPECT_EQ(write(atoms, bonds, {{1, BondStereo::Trans, 0, 3}, {3, BondStereo::Cis, 2, 5}}),
            "C/C=C/C=C\\C");
}

TEST(BondDirections, DoubleBondWithoutStereoBetweenStereoBondsGetsNoMarks) {
  // Octatriene: the outer double bonds trans, the middle one without stereo.
  const std::string text = write("C C C C C C C C", "0-1 1=2 2-3 3=4 4-5 5=6 6-7",
                                 {{1, BondStereo::Trans, 0, 3}, {5, BondStereo::Trans, 4, 7}});
  const auto parsed = tarvex::smiles::parse_smiles(text, {}, true);
  ASSERT_TRUE(parsed) << text;
  const auto again = tarvex::smiles::write_smiles(parsed->topology, {}, nullptr, {});
  ASSERT_TRUE(again);
  // Reading the text back keeps both outer bonds trans and the middle one plain.
  EXPECT_EQ(again->text, "C/C=C/C=C/C=C/C") << text;
}

TEST(BondDirections, RingClosureBondCarriesTheMark) {
  // A trans double bond in a ten-ring whose neighbour is a ring-closure bond.
  const std::string text = write("C C C C C C C C C C", "0=1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-0",
                                 {{0, BondStereo::Trans, 9, 2}});
  const auto parsed = tarvex::smiles::parse_smiles(text, {}, true);
  ASSERT_TRUE(parsed) << text;
  const auto direct = tarvex::smiles::parse_smiles("C1=C/CCCCCCCC/1", {}, true);
  ASSERT_TRUE(direct);
  const auto a = tarvex::smiles::write_smiles(parsed->topology, {}, nullptr, {});
  const auto b = tarvex::smiles::write_smiles(direct->topology, {}, nullptr, {});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text, b->text) << text;
}

}  // namespace
