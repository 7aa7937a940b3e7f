/*
 * Checks four kinds of lookup: residue numbers between label and author numbering, atoms and
 * entities within a structure, properties in the residue dictionary, and long component codes
 * restored on reading. The structures come from inline PDB text passed through read_pdb. That
 * format goes by column, so the spacing inside those strings is part of the test data.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

BioResidueRow numbered_residue(std::int32_t label, std::int32_t author, std::optional<std::uint8_t> code = {}) {
  BioResidueRow residue;
  residue.source.label_seq_id = label;
  residue.source.seq_id = PdbSeqId{author, code};
  return residue;
}

// A number without a residue is extrapolated from a neighbour, one step per residue. Label 4 is
// nearest to label 5, author 20, and gives 19; label 3 is nearest to label 2, author 11, and gives
// 12. An exact match also returns the insertion code.
TEST(SourceLookups, NumberingsConvertByNearestNeighbour) {
  const std::vector<BioResidueRow> residues = {numbered_residue(1, 10), numbered_residue(2, 11),
                                               numbered_residue(5, 20, 'B')};
  EXPECT_EQ(label_seq_id_to_auth(residues, 4)->value().seq_num, 19);
  EXPECT_EQ(label_seq_id_to_auth(residues, 3)->value().seq_num, 12);
  EXPECT_EQ(label_seq_id_to_auth(residues, 5)->value(), (PdbSeqId{20, 'B'}));
  EXPECT_EQ(auth_seq_id_to_label(residues, PdbSeqId{11, std::nullopt})->value(), 2);
  // 13 falls before 20: label 5 minus the 7 numbers between.
  EXPECT_EQ(auth_seq_id_to_label(residues, PdbSeqId{13, std::nullopt})->value(), -2);
  // 5 comes before the first author number, 10, so the label is 1 - 5 = -4.
  EXPECT_EQ(auth_seq_id_to_label(residues, PdbSeqId{5, std::nullopt})->value(), -4);
  // No author id is a valid question with an empty answer, while an empty list of residues is an
  // error.
  EXPECT_FALSE(auth_seq_id_to_label(residues, std::nullopt)->has_value());
  EXPECT_EQ(auth_seq_id_to_label({}, PdbSeqId{1, std::nullopt}).error().message(),
            "EmptyResidueSpan { operation: \"auth_seq_id_to_label\" }");
  EXPECT_EQ(label_seq_id_to_auth({}, 1).error().message(),
            "EmptyResidueSpan { operation: \"label_seq_id_to_auth\" }");
}

TEST(SourceLookups, AtomsByAddressAndEntitiesBySubchain) {
  // Two CB atoms differ only in their alternate location, A or B, so the address has to tell them
  // apart. The MTRIX records form an identity operator with serial 1, the id expected at the end
  // of the test.
  const std::string text =
      "SEQRES   1 A    1  ALA\n"
      "ATOM      1  CA  ALA A   5       1.000   2.000   3.000  1.00 10.00           C\n"
      "ATOM      2  CB AALA A   5       1.000   2.000   3.000  0.50 10.00           C\n"
      "ATOM      3  CB BALA A   5       1.000   2.000   3.000  0.50 10.00           C\n"
      "TER\n"
      "MTRIX1   1  1.000000  0.000000  0.000000        0.00000    1\n"
      "MTRIX2   1  0.000000  1.000000  0.000000        0.00000    1\n"
      "MTRIX3   1  0.000000  0.000000  1.000000        0.00000    1\n";
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  AtomAddress address;
  address.chain_name = *pack_ascii4("A");
  address.residue = ResidueAddress{5, std::nullopt, {}, *pack_ascii4("ALA")};
  address.logical_atom_name = "CB";
  address.altloc = 'B';
  auto found = find_atom_by_address(*s, 0, address, false);
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->has_value());
  // Atom rows count from 0, so the CB of location B, the third atom, is row 2.
  EXPECT_EQ((*found)->atom, 2u);
  // '*' accepts any alternate location, and the first match, row 1, is returned.
  address.altloc = '*';
  EXPECT_EQ((*find_atom_by_address(*s, 0, address, false))->atom, 1u);
  address.residue.sequence_number = 6;
  // A residue that does not exist is a successful search without an atom. A model index past the
  // table, as in the next check, is an error.
  EXPECT_FALSE(find_atom_by_address(*s, 0, address, false)->has_value());
  EXPECT_EQ(find_atom_by_address(*s, 3, address, false).error().message(),
            "RowReferenceOutOfBounds { table: \"models\", index: 3, table_len: 1 }");

  const auto entity = find_entity_of_subchain(*s, "Axp");
  ASSERT_TRUE(entity.has_value());
  EXPECT_EQ(entity->id, 0u);
  EXPECT_FALSE(find_entity_of_subchain(*s, "").has_value());
  EXPECT_EQ(ncs_oper_identity_id(*s), "1");
}

TEST(ResidueDictionary, DerivedPropertiesAndOneLetterNames) {
  // MSE is not standard, so its FASTA code is X, while the canonical code M comes from its parent
  // MET.
  const ResidueInfo& mse = residue_info(lookup_residue_info("MSE"));
  EXPECT_TRUE(mse.is_modified_amino_acid());
  EXPECT_EQ(mse.fasta_code(), 'X');
  EXPECT_EQ(mse.canonical_one_letter_code(), 'M');
  EXPECT_EQ(mse.parent_standard_code(), lookup_residue_info("MET"));
  // The parent here is present and equal to 0, which differs from the absent parent of 3FG below.
  EXPECT_EQ(residue_info(lookup_residue_info("DAL")).parent_standard_code(), 0);
  const ResidueInfo& f3g = residue_info(lookup_residue_info("3FG"));
  EXPECT_TRUE(f3g.is_modified_amino_acid());
  EXPECT_FALSE(f3g.canonical_one_letter_code().has_value());
  EXPECT_FALSE(f3g.parent_standard_code().has_value());
  const ResidueInfo& gdp = residue_info(lookup_residue_info("GDP"));
  EXPECT_TRUE(gdp.is_na_linking());
  EXPECT_FALSE(gdp.canonical_one_letter_code().has_value());
  // kResidueNotFound may be passed on to residue_info, which answers with a non-standard entry of
  // code X.
  const ResidueInfo& none = residue_info(kResidueNotFound);
  EXPECT_EQ(none.fasta_code(), 'X');
  EXPECT_FALSE(none.is_standard());

  // The letter has to exist for the requested kind, so T has no RNA name. Lower case is accepted,
  // as the a and w cases show.
  EXPECT_FALSE(residue_name_for_one_letter('J', ResidueInfoKind::AA).has_value());
  EXPECT_FALSE(residue_name_for_one_letter('T', ResidueInfoKind::RNA).has_value());
  EXPECT_FALSE(residue_name_for_one_letter('X', ResidueInfoKind::DNA).has_value());
  EXPECT_EQ(residue_name_for_one_letter('a', ResidueInfoKind::DNA), "DA");
  EXPECT_EQ(residue_name_for_one_letter('w', ResidueInfoKind::AA), "TRP");
  EXPECT_EQ(first_alternative_name("ALA,GLY"), "ALA");
  EXPECT_EQ(first_alternative_name("GLY"), "GLY");
  // The name ends at the first comma, so a leading comma gives an empty one.
  EXPECT_EQ(first_alternative_name(",GLY"), "");
}

// The residue name columns hold only ABC, and the HETNAM record supplies the full code ABCD. It
// has to replace the short form in the residue and in the SEQRES sequence alike, or the two would
// no longer match.
TEST(PdbRead, ShortenedComponentCodesAreRestored) {
  const std::string ligand =
      "HETATM    1  C1  ABC A   1       1.000   2.000   3.000  1.00 10.00           C\n";
  const std::string text = "SEQRES   1 A    2  ALA ABC\n"
                           "HETNAM     ABC SOME LONG COMPONENT                                     ABCD\n" +
                           ligand;
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(s->residues()[0].name.text(), "ABCD");
  EXPECT_EQ(s->entities()[0].full_sequence, (std::vector<std::string>{"ALA", "ABCD"}));
  // Five characters exceed the width of a residue name, so the read fails in its finalization step
  // and the code is not cut short.
  const std::string too_wide = "HETNAM     ABC SOME LONG COMPONENT                                     ABCDE\n" + ligand;
  auto failed = read_pdb(too_wide, "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "PDB input failed during Finalization: Finalization(Ccd(ResidueNameTooWide { width: 5 }))");
}

}  // namespace
}  // namespace tarvex::bio
