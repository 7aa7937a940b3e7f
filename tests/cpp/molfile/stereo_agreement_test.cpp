// Molecules read from 2D wedge drawings and from 3D coordinates carry the
// same chiral tags and double-bond stereo as the same molecules read from
// isomeric SMILES: the canonical isomeric SMILES agree. The molblocks are
// made by our own embedding and drawing code with the atoms in shuffled
// order, so the comparison also checks that nothing depends on atom order.
#include <gtest/gtest.h>

#include "core/hydrogens/hydrogens.hpp"
#include "drawn_molecules.hpp"
#include "molfile_test_support.hpp"

namespace tarvex::molfile::testing {
namespace {

// Drugs with several stereocentres and E/Z double bonds: statins,
// prostaglandins, vitamin D, macrolides, cephalosporin oximes.
constexpr const char* kDrugs[] = {
    "dbrow_00973", "dbrow_00799", "dbrow_00061", "dbrow_00046", "dbrow_05346", "dbrow_01228",
    "dbrow_04484", "dbrow_03201", "dbrow_05686", "dbrow_02564", "dbrow_04450", "dbrow_01623",
};

struct Case {
  std::string id;
  std::string smiles;
  ops::Molecule molecule;
  std::string expected;
};

std::vector<Case> cases() {
  const auto drugs = drug_smiles();
  std::vector<Case> out;
  for (const char* id : kDrugs) {
    const auto found = drugs.find(id);
    if (found == drugs.end()) continue;
    auto molecule = ops::molecule_from_smiles(found->second, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto expected = canonical_smiles(*molecule);
    if (!expected) continue;
    out.push_back({id, found->second, std::move(*molecule), std::move(*expected)});
  }
  return out;
}

std::string read_back(const std::string& block) {
  auto molecule = ops::molecule_from_sdf_text(block, SdfParseOptions{});
  if (!molecule) return "error: " + molecule.error().message();
  return canonical_smiles(*molecule).value_or("unwritable");
}

TEST(StereoAgreement, DrugSetHasTheCases) {
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  EXPECT_EQ(cases().size(), std::size(kDrugs));
}

TEST(StereoAgreement, WedgeDrawingsReadAsTheSmilesDoes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.id + " " + c.smiles);
    auto kekule = kekule_form(c.molecule.topology());
    ASSERT_TRUE(kekule);
    auto drawing = draw(*kekule, 5);
    EXPECT_TRUE(drawing) << "no drawing";
    if (!drawing) continue;
    for (const bool v3000 : {false, true}) {
      const auto order = shuffled_order(kekule->atoms.size(), v3000 ? 3 : 2);
      const std::string block =
          write_molblock(*kekule, drawing->xy, drawing->wedges, false, order, v3000, c.id, 7);
      EXPECT_EQ(read_back(block), c.expected) << (v3000 ? "V3000" : "V2000") << "\n" << block;
    }
  }
}

TEST(StereoAgreement, ThreeDimensionalCoordinatesReadAsTheSmilesDoes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.id + " " + c.smiles);
    // 3D files carry their hydrogens.
    auto with_h = core::add_hydrogens_with_valences(c.molecule.topology(), c.molecule.coordinates(),
                                                    c.molecule.properties(), core::AddHsParams{});
    ASSERT_TRUE(with_h) << with_h.error().message();
    auto kekule = kekule_form(with_h->topology);
    ASSERT_TRUE(kekule);
    const Embedder embedder(*kekule);
    auto coordinates = embedder.embed(13, 2500, 40);
    EXPECT_TRUE(coordinates) << "no embedding";
    if (!coordinates) continue;
    for (const bool v3000 : {false, true}) {
      const auto order = shuffled_order(kekule->atoms.size(), v3000 ? 9 : 8);
      const std::string block =
          write_molblock(*kekule, *coordinates, {}, true, order, v3000, c.id, 17);
      EXPECT_EQ(read_back(block), c.expected) << (v3000 ? "V3000" : "V2000") << "\n" << block;
    }
  }
}

}  // namespace
}  // namespace tarvex::molfile::testing
