/*
 * Reads chemical component descriptions, one from a file and the others from short texts, and
 * checks the structure or the typed error that comes back. A component becomes one residue per set
 * of coordinates, with each set a model of its own, so chain, residue and model share an index
 * here. The short texts go through read_component_text, which parses the CIF and hands its blocks
 * to the component reader. The tests then cover missing columns, unknown values, rounding of
 * charges, and which of several faults is reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// ASSERT macros can't be used in a function that returns a value, so a parse failure is recorded
// with EXPECT and an error is returned in place of reading an absent document. That error's text
// equals one expected by FaultsAreTyped, but the recorded failure still fails the test. The
// document is local and gone once the caller looks at the structure, so the structure must hold
// its own data.
std::expected<BioStructure, errors::ChemCompReadError> read_component_text(const std::string& text) {
  auto document = parse_cif(text, "c.cif");
  EXPECT_TRUE(document.has_value()) << text;
  if (!document) return std::unexpected(errors::ChemCompReadError(errors::ChemCompReadError::NotChemComp{}));
  return read_chem_comp_document(document->blocks);
}

// A component file written by hand from the format's description: one
// residue, a model for the model coordinates and one for the ideal ones.
TEST(ChemCompRead, HandWrittenComponentIsOneResidue) {
  const auto read = read_structure_file(testing::test_data_path("bio/ethanol_component.cif").string(),
                                        BioCoordinateFormat::ChemComp);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const BioStructure& s = *read;
  EXPECT_EQ(s.input_format(), BioCoordinateFormat::ChemComp);
  EXPECT_EQ(s.name(), "EOH");
  // Fatal checks on the sizes, as the loops below index the tables directly: 2 models of one
  // residue with 9 atoms each make 18.
  ASSERT_EQ(s.num_models(), 2u);
  ASSERT_EQ(s.chains().size(), 2u);
  ASSERT_EQ(s.residues().size(), 2u);
  ASSERT_EQ(s.num_atoms(), 18u);
  EXPECT_EQ(s.models()[0].source_model_number, 1);
  EXPECT_EQ(s.models()[1].source_model_number, 2);
  for (std::size_t m = 0; m < 2; ++m) {
    const BioResidueRow& residue = s.residues()[m];
    EXPECT_EQ(residue.name.text(), "EOH");
    // Atoms are stored model after model, so the spans start at 0 and 9.
    EXPECT_EQ(residue.atom_span, (BioRowSpan{static_cast<std::uint32_t>(9 * m), 9}));
    EXPECT_EQ(residue.source.seq_id, (PdbSeqId{1, std::nullopt}));
    EXPECT_FALSE(s.chains()[m].source.label_asym_id.has_value());
    EXPECT_EQ(s.chains()[m].kind, ChainKind::Unknown);
  }
  // The order within one model. The second model repeats it, hence the index modulo 9 below.
  const std::string_view names[] = {"C1", "C2", "O", "H11", "H12", "H13", "H21", "H22", "HO"};
  for (std::size_t i = 0; i < 18; ++i) {
    const BioAtomRow& atom = s.atoms()[i];
    EXPECT_EQ(atom.name.text(), names[i % 9]) << i;
    // Atomic numbers by position: the first two atoms are carbon (6), the third is oxygen (8) and
    // the other six are hydrogen (1).
    EXPECT_EQ(atom.element, i % 9 < 2 ? 6 : i % 9 == 2 ? 8 : 1) << i;
    EXPECT_EQ(atom.occupancy, 1.0);
    EXPECT_EQ(atom.b_iso, 20.0);
    EXPECT_EQ(atom.source.serial, 0);
  }
  // Atoms 2 and 11 are the same oxygen (11 = 9 + 2), first with the model coordinates and then
  // with the ideal ones. The comparison is exact, so the decimals must be read without loss.
  EXPECT_EQ(*s.position(2), (Vector3{3.001, 1.441, 0.020}));
  EXPECT_EQ(*s.position(11), (Vector3{1.052, 1.349, 0.000}));
  EXPECT_TRUE(s.connections().empty());

  // Read as mmCIF the same file is a document without atom sites.
  const auto as_mmcif = read_structure_file(testing::test_data_path("bio/ethanol_component.cif").string(),
                                            BioCoordinateFormat::Mmcif);
  ASSERT_TRUE(as_mmcif.has_value()) << as_mmcif.error().message();
  EXPECT_EQ(as_mmcif->num_atoms(), 0u);
  // By content, the text is told to be a component.
  const auto detected = read_structure_file(testing::test_data_path("bio/ethanol_component.cif").string(),
                                            BioCoordinateFormat::Detect);
  ASSERT_TRUE(detected.has_value());
  // The count tells which reader was picked: as plain mmCIF the same file gives 0 atoms.
  EXPECT_EQ(detected->num_atoms(), 18u);
}

// Rows that follow these headers hold six values in this order. In "C1 C 0 0 0 0" the first zero
// is the charge and the other three are coordinates.
constexpr std::string_view kComponentColumns =
    "loop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n_chem_comp_atom.charge\n"
    "_chem_comp_atom.model_Cartn_x\n_chem_comp_atom.model_Cartn_y\n_chem_comp_atom.model_Cartn_z\n";

// Each text leaves out or alters one part of the usual columns, to show what the reader puts in
// its place.
TEST(ChemCompRead, CoordinateSetsNamesAndCharges) {
  // Model coordinates that are all "?" are skipped; the ideal set is model 1.
  const auto ideal_only = read_component_text(
      "data_comp_ABC\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n_chem_comp_atom.model_Cartn_x\n"
      "_chem_comp_atom.model_Cartn_y\n_chem_comp_atom.model_Cartn_z\n_chem_comp_atom.pdbx_model_Cartn_x_ideal\n"
      "_chem_comp_atom.pdbx_model_Cartn_y_ideal\n_chem_comp_atom.pdbx_model_Cartn_z_ideal\n"
      "N1 N ? ? ? 1 2 3\nSE SE ? ? ? 4 5 ?\n");
  ASSERT_TRUE(ideal_only.has_value()) << ideal_only.error().message();
  ASSERT_EQ(ideal_only->num_models(), 1u);
  EXPECT_EQ(ideal_only->models()[0].source_model_number, 1);
  // The block is called "comp_ABC", and the residue name comes out without "comp_". There is no
  // _chem_comp.id here, so the structure's own name stays empty.
  EXPECT_EQ(ideal_only->residues()[0].name.text(), "ABC");
  EXPECT_EQ(ideal_only->name(), "");
  EXPECT_EQ(ideal_only->atoms()[1].element, 34);
  // One unknown coordinate in a set that has known ones does not drop the set or fail the read. It
  // becomes NaN, so callers must be ready for it.
  EXPECT_TRUE(std::isnan((*ideal_only->position(1))[2]));

  const auto plain = read_component_text(
      "data_ATP\n_chem_comp.id 'ATP'\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
      "_chem_comp_atom.charge\n_chem_comp_atom.x\n_chem_comp_atom.y\n_chem_comp_atom.z\n"
      "? O 0.5 0 0 0\nO2 O -0.5 0 0 0\nO3 D ? 0 0 0\n");
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  // The structure's name is the raw CIF value with its quotes, while the residue name has none.
  EXPECT_EQ(plain->name(), "'ATP'");
  EXPECT_EQ(plain->residues()[0].name.text(), "ATP");
  // An unknown atom name is accepted and left empty.
  EXPECT_EQ(plain->atoms()[0].name.text(), "");
  // Fractional charges are rounded with halves going away from zero: 0.5 gives 1 and -0.5 gives
  // -1.
  EXPECT_EQ(plain->atoms()[0].formal_charge, 1);
  EXPECT_EQ(plain->atoms()[1].formal_charge, -1);
  // The symbol D is stored as hydrogen with mass number 2, not as an element of its own.
  EXPECT_EQ(plain->atoms()[2].element, 1);
  EXPECT_EQ(plain->atoms()[2].isotope_mass_number, std::optional<std::uint16_t>(2));

  // No coordinate column: no model; no type_symbol column: a residue without atoms.
  const auto none = read_component_text("data_X\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\nC C\n");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->num_models(), 0u);
  EXPECT_EQ(none->num_atoms(), 0u);
  const auto empty_residue = read_component_text(
      "data_X\nloop_\n_chem_comp_atom.atom_id\n_chem_comp_atom.model_Cartn_x\n_chem_comp_atom.model_Cartn_y\n"
      "_chem_comp_atom.model_Cartn_z\nC 1 2 3\n");
  ASSERT_TRUE(empty_residue.has_value()) << empty_residue.error().message();
  // The coordinate columns alone are enough to create the model and its residue.
  EXPECT_EQ(empty_residue->num_models(), 1u);
  EXPECT_EQ(empty_residue->residues().size(), 1u);
  EXPECT_EQ(empty_residue->num_atoms(), 0u);
}

TEST(ChemCompRead, FaultsAreTyped) {
  // A string_view can't be joined to a literal with +, so the headers are copied into a string
  // first.
  const std::string columns(kComponentColumns);
  // Row numbers count from 0, so a bad name in the second row is row 1. A charge of 128 is one
  // more than a signed byte can hold. Where both the atom name and the residue name are bad, the
  // atom is reported, so rows are checked before the residue name. The quotes count as part of
  // 'ATP' and make it unrepresentable. An _atom_site tag or a pair of blocks without component
  // tags means the text is not taken as a component at all.
  const std::pair<std::string, std::string_view> cases[] = {
      {"data_X\n" + columns + "C1 C 0 0 0 0\nCARBON C 0 0 0 0\n",
       "chemcomp row 1 atom name is not representable: CARBON"},
      {"data_X\n" + columns + "C1 C 128 0 0 0\n", "chemcomp row 0 charge is not representable: 128"},
      {"data_X\n" + columns + "C1 C plus 0 0 0\n", "chemcomp row 0 charge is not representable: plus"},
      {"data_X\n_chem_comp_atom.comp_id 'ATP'\n" + columns + "C1 C 0 0 0 0\n",
       "chemcomp residue name is not representable: 'ATP'"},
      {"data_X\n_chem_comp_atom.comp_id 'ATP'\n" + columns + "CARBON C 0 0 0 0\n",
       "chemcomp row 0 atom name is not representable: CARBON"},
      {"data_X\n_chem_comp_atom.atom_id C1\n_chem_comp_atom.type_symbol C\n_chem_comp_atom.model_Cartn_x 1\n"
       "_chem_comp_atom.model_Cartn_y 1\n_chem_comp_atom.model_Cartn_z 1\n_atom_site.id 1\n",
       "Not a chem_comp format."},
      {"data_a\n_x.y 1\ndata_b\n_x.y 2\n", "Not a chem_comp format."},
  };
  for (const auto& [text, message] : cases) {
    const auto read = read_component_text(text);
    // Fatal, since error() may only be read when there is no value.
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().message(), message) << text;
  }
  // A pairs table is one row whatever the row asked.
  const auto pairs = read_component_text(
      "data_X\n_chem_comp_atom.atom_id C1\n_chem_comp_atom.type_symbol C\n_chem_comp_atom.model_Cartn_x 1\n"
      "_chem_comp_atom.model_Cartn_y 2\n_chem_comp_atom.model_Cartn_z 3\n");
  ASSERT_TRUE(pairs.has_value()) << pairs.error().message();
  // The pairs supply the single atom, and its three coordinates come from three separate tags.
  EXPECT_EQ(*pairs->position(0), (Vector3{1, 2, 3}));
}

}  // namespace
}  // namespace tarvex::bio
