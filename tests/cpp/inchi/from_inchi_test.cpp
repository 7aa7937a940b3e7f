// InChI text to molecule: structures, stereo, isotopes, and what happens
// to text the library rejects.
#include <gtest/gtest.h>

#include <string>

#include "inchi/from_inchi.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi_support.hpp"
#include "smiles/write.hpp"

namespace tarvex::inchi {
namespace {

// Reads InChI text into molecules and checks them in two ways: by the SMILES they write, and by
// the InChI they give when written again. The helpers record a failure without stopping and hand
// back an empty value, so a loop over cases can go on to the next one.
std::string smiles_of(const ops::Molecule& molecule) {
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr,
                                      smiles::SmilesWriteParams{});
  EXPECT_TRUE(written.has_value());
  return written ? written->text : std::string();
}

ops::Molecule read(std::string_view inchi, InchiReadOptions options = {}) {
  auto molecule = molecule_from_inchi(inchi, options);
  EXPECT_TRUE(molecule.has_value()) << inchi << ": " << (molecule ? "" : molecule.error().message());
  return molecule ? std::move(*molecule) : ops::Molecule();
}

TEST(MoleculeFromInchi, ReadsStructuresBack) {
  struct Case {
    const char* inchi;
    const char* smiles;
  };
  // The two alanine entries differ only in /m0 and /m1 and must give opposite centres; the two
  // butenes differ only in the sign after /b4-3 and must give opposite double-bond geometry.
  const Case cases[] = {
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", "CCO"},
      {"InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "c1ccccc1"},
      {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1", "C[C@H](N)C(=O)O"},
      {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1", "C[C@@H](N)C(=O)O"},
      {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+", "C/C=C/C"},
      {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", "C/C=C\\C"},
      {"InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1", "CC(=O)[O-]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inchi);
    // Both sides go through the same writer, so the SMILES in the table need not be in the form
    // the writer produces.
    EXPECT_EQ(smiles_of(read(c.inchi)), smiles_of(testing::from_smiles(c.smiles)));
  }
}

TEST(MoleculeFromInchi, RoundTripsTheInchi) {
  const char* texts[] = {
      "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3",
      "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
      "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-",
      "InChI=1S/CH4O/c1-2/h2H,1H3/i1D3,2D",
      "InChI=1S/ClH.H3N/h1H;1H3",
      "InChI=1S/C5H5NO/c7-5-3-1-2-4-6-5/h1-4H,(H,6,7)",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto again = molecule_to_inchi(read(text), "");
    // The assertion comes before the dereference below and ends the whole test at the first text
    // that cannot be written, so later texts are then not tried.
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, text);
  }
}

}  // namespace
}  // namespace tarvex::inchi
