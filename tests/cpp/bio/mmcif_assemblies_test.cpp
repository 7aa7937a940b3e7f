/*
 * Tests how biological assemblies, SIFTS residue mappings and placeholder residue codes are read
 * from mmCIF. Operator expressions are tested first by themselves, then through read_assemblies,
 * which joins the generator, assembly and property tables to a shared operator table. The SIFTS
 * and restoration tests run the whole mmCIF reader, since their results land on residues, entities
 * and annotations. Several tables hold repeated or unusable rows on purpose, and the expected
 * values show which row wins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bio/bio.hpp"
#include "bio/mmcif_read/assemblies.hpp"
#include "bio/mmcif_read/ccd_restoration.hpp"
#include "bio/mmcif_read/sifts.hpp"

namespace tarvex::bio {
namespace {

// Writes parsed items out as the names they stand for, so expectations can be plain lists. A range
// whose first exceeds its last adds nothing. The counter is 64 bits wide, so stepping past an end
// near the 32-bit limit cannot overflow.
std::vector<std::string> spelled_names(const std::vector<OperationItem>& items) {
  std::vector<std::string> names;
  for (const OperationItem& item : items) {
    if (!item.range) {
      names.push_back(item.name);
      continue;
    }
    for (std::int64_t k = item.first; k <= item.last; ++k) names.push_back(std::to_string(k));
  }
  return names;
}

TEST(MmcifAssemblies, OperatorExpressions) {
  using Names = std::vector<std::string>;
  // The cases also fix the odd outcomes. Of two bracketed groups just the first is kept, so
  // (1-5)(6-10) names 1 to 5. Empty text and a trailing comma each give an empty name, and a
  // leading space stays in the name. Range ends are read as numbers, so 01-03 loses its zeros,
  // while an incomplete or reversed range names nothing.
  const std::pair<std::string_view, Names> cases[] = {
      {"1", {"1"}},
      {"1,2,5", {"1", "2", "5"}},
      {"(1-3)", {"1", "2", "3"}},
      {"01-03", {"1", "2", "3"}},
      {"(1,X)(2)", {"1", "X"}},
      {"(1-5)(6-10)", {"1", "2", "3", "4", "5"}},
      {"", {""}},
      {"(1,)", {"1", ""}},
      {" 1", {" 1"}},
      {"2-", {}},
      {"5-3", {}},
      {"2147483640-2147483646", {"2147483640", "2147483641", "2147483642", "2147483643", "2147483644", "2147483645",
                                 "2147483646"}},
  };
  for (const auto& [text, names] : cases) {
    const auto items = parse_operation_expr(text);
    ASSERT_TRUE(items.has_value()) << text;
    EXPECT_EQ(spelled_names(*items), names) << text;
  }
  // The end 2147483647 is itself a valid 32-bit number, but stepping past it is not, so the range
  // is refused and 2147483646 is the largest end accepted. One more, 2147483648, already fails to
  // fit and has its own error.
  EXPECT_EQ(parse_operation_expr("5-2147483647").error().variant_name(), "SourceUndefinedRangeIncrement");
  EXPECT_EQ(parse_operation_expr("1-2147483648").error().variant_name(), "SourceUndefinedIntegerOverflow");
}

// Each row reads as a 3 by 4 matrix, with the vector component after its matrix row. The id 2
// occurs twice with different translations, 10 against 2 in x, so a test can tell which was used.
// The id 01 must stay distinct from 1, and the question mark in the first 2 leaves its z
// translation unknown.
constexpr std::string_view kOperators =
    "loop_\n_pdbx_struct_oper_list.id\n_pdbx_struct_oper_list.type\n"
    "_pdbx_struct_oper_list.matrix[1][1]\n_pdbx_struct_oper_list.matrix[1][2]\n_pdbx_struct_oper_list.matrix[1][3]\n"
    "_pdbx_struct_oper_list.vector[1]\n_pdbx_struct_oper_list.matrix[2][1]\n_pdbx_struct_oper_list.matrix[2][2]\n"
    "_pdbx_struct_oper_list.matrix[2][3]\n_pdbx_struct_oper_list.vector[2]\n_pdbx_struct_oper_list.matrix[3][1]\n"
    "_pdbx_struct_oper_list.matrix[3][2]\n_pdbx_struct_oper_list.matrix[3][3]\n_pdbx_struct_oper_list.vector[3]\n"
    "1 'identity operation' 1 0 0 0 0 1 0 0 0 0 1 0\n"
    "2 'crystal symmetry operation' -1 0 0 10 0 -1 0 20 0 0 1 ? \n"
    "3 'point symmetry operation' 0 1 0 0 1 0 0 0 0 0 -1 5\n"
    "01 'odd name' 1 0 0 1 0 1 0 1 0 0 1 1\n"
    "2 'repeated id' 1 0 0 2 0 1 0 2 0 0 1 2\n";

// Reads the assemblies straight from the block, so the body needs no atoms. The error is returned
// to the caller, because some tests expect one.
std::expected<std::vector<BioAssembly>, errors::MmcifAssemblyError> assemblies_of(const std::string& body) {
  auto document = parse_cif("data_t\n" + body, "t.cif");
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return read_assemblies(document->blocks[0]);
}

// Generator rows are attached by assembly id, so their table may list assembly 2 before 1; the
// result follows the order of the assembly table.
TEST(MmcifAssemblies, AssembliesGatherGeneratorsAndProperties) {
  const auto read = assemblies_of(
      std::string(kOperators) +
      "loop_\n_pdbx_struct_assembly_gen.assembly_id\n_pdbx_struct_assembly_gen.oper_expression\n"
      "_pdbx_struct_assembly_gen.asym_id_list\n2 1 C\n1 '(1-3)' A,B,\n1 2,9,2 ?\n"
      "loop_\n_pdbx_struct_assembly.id\n_pdbx_struct_assembly.details\n_pdbx_struct_assembly.method_details\n"
      "_pdbx_struct_assembly.oligomeric_details\n_pdbx_struct_assembly.oligomeric_count\n"
      "1 software_defined_assembly PISA dimeric 2\n2 ? PISA ? ?\n3 Author_defined_assembly ? ? x\n"
      "4 'complete icosahedral assembly' ? 60-meric 60\n"
      "loop_\n_pdbx_struct_assembly_prop.biol_id\n_pdbx_struct_assembly_prop.type\n"
      "_pdbx_struct_assembly_prop.value\n1 'ABSA (A^2)' 1200\n1 'SSA (A^2)' 9000\n1 MORE -12.5\n"
      "1 'ABSA (A^2)' 1300\n2 'ABSA (A^2)' 5\n2 'ABSA (A^2)' ?\n1 other 1\n");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  // Four assembly rows give three results. Row 3 is left out, and its count x therefore raises no
  // error, so index 2 holds row 4. Having no generator is not the cause, since row 4 has none
  // either.
  ASSERT_EQ(read->size(), 3u);
  const BioAssembly& first = (*read)[0];
  EXPECT_EQ(first.name, "1");
  EXPECT_TRUE(first.software_determined);
  EXPECT_FALSE(first.author_determined);
  EXPECT_EQ(first.software_name, "PISA");
  EXPECT_EQ(first.oligomeric_details, "dimeric");
  EXPECT_EQ(first.oligomeric_count, 2);
  // The property table gives 1200 and later 1300 for this area, and the later row wins. For
  // assembly 2 the later row is a question mark, which turns the earlier 5 into NaN.
  EXPECT_EQ(first.buried_surface_area, 1300);
  EXPECT_EQ(first.surface_area, 9000);
  EXPECT_EQ(first.solvent_free_energy_change, -12.5);
  ASSERT_EQ(first.generators.size(), 2u);
  // The list A,B, ends in a comma, and the empty piece after it is kept as a subchain name. An
  // absent list likewise gives one empty name, as the second generator shows.
  EXPECT_EQ(first.generators[0].subchains, (std::vector<std::string>{"A", "B", ""}));
  // The range 1-3 matches the ids 1, 2 and 3 once each. Neither 01 nor the repeated 2 adds a copy.
  ASSERT_EQ(first.generators[0].operators.size(), 3u);
  EXPECT_EQ(first.generators[0].operators[1].operator_type, std::optional<std::string>("crystal symmetry operation"));
  EXPECT_EQ(first.generators[0].operators[1].transform.translation[0], 10);
  EXPECT_TRUE(std::isnan(first.generators[0].operators[1].transform.translation[2]));
  EXPECT_EQ(first.generators[0].operators[2].transform.matrix[2][2], -1);
  EXPECT_TRUE(first.generators[0].chains.empty());
  // Unknown names are dropped, repeated ones copied again; the first "2" wins.
  ASSERT_EQ(first.generators[1].operators.size(), 2u);
  EXPECT_EQ(first.generators[1].operators[1].transform.translation[0], 10);
  EXPECT_EQ(first.generators[1].subchains, (std::vector<std::string>{""}));
  const BioAssembly& second = (*read)[1];
  EXPECT_FALSE(second.software_determined || second.author_determined);
  // The row names PISA as its method, but its details are absent, so the assembly is not marked as
  // software determined and the name is not taken over.
  EXPECT_EQ(second.software_name, "");
  EXPECT_EQ(second.oligomeric_count, 0);
  EXPECT_TRUE(std::isnan(second.buried_surface_area));
  EXPECT_TRUE(std::isnan(second.surface_area));
  ASSERT_EQ(second.generators.size(), 1u);
  EXPECT_EQ((*read)[2].special_kind, BioAssemblySpecialKind::CompleteIcosahedral);

  // Quotes count as part of the value when the count is read, so '5' is refused although the bare
  // 2 and 60 above are accepted.
  const auto quoted = assemblies_of(
      "loop_\n_pdbx_struct_assembly.id\n_pdbx_struct_assembly.details\n_pdbx_struct_assembly.method_details\n"
      "_pdbx_struct_assembly.oligomeric_details\n_pdbx_struct_assembly.oligomeric_count\n"
      "1 author_defined_assembly ? ? '5'\n");
  ASSERT_FALSE(quoted.has_value());
  EXPECT_NE(quoted.error().message().find("not an integer"), std::string::npos) << quoted.error().message();
}

// Ranges are matched against the operators without spelling them out, and
// copies beyond a million are refused.
TEST(MmcifAssemblies, RangesAreBounded) {
  const std::string assembly =
      "loop_\n_pdbx_struct_assembly.id\n_pdbx_struct_assembly.details\n_pdbx_struct_assembly.method_details\n"
      "_pdbx_struct_assembly.oligomeric_details\n_pdbx_struct_assembly.oligomeric_count\n1 ? ? ? ?\n";
  // The range spans more than two thousand million numbers but names three known operators.
  // Spelling it out would be far too slow, so the operators have to be tested against the bounds
  // instead.
  const auto wide = assemblies_of(std::string(kOperators) + assembly +
                                  "_pdbx_struct_assembly_gen.assembly_id 1\n"
                                  "_pdbx_struct_assembly_gen.oper_expression 0-2147483646\n"
                                  "_pdbx_struct_assembly_gen.asym_id_list A\n");
  ASSERT_TRUE(wide.has_value()) << wide.error().message();
  EXPECT_EQ((*wide)[0].generators[0].operators.size(), 3u);
  std::string many = "loop_\n_pdbx_struct_assembly_gen.assembly_id\n_pdbx_struct_assembly_gen.oper_expression\n"
                     "_pdbx_struct_assembly_gen.asym_id_list\n1 '";
  // Each 1-3 names three operators, so 400000 of them make 1200000 copies, past the limit of a
  // million. No single range is large, so this tests the running total. The final 1 keeps the list
  // from ending in a comma.
  for (int i = 0; i < 400000; ++i) many += "1-3,";
  many += "1' A\n";
  const auto refused = assemblies_of(std::string(kOperators) + assembly + many);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "assembly operation ranges name more than a million operator copies");
}

// In model 1, position 2 has the alternatives SER and THR, which become two residues. That model
// therefore has four residues and model 2 has three, so model 2 begins at index 4.
constexpr std::string_view kSiftsSites =
    "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
    "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "_atom_site.pdbx_PDB_model_num\n"
    "ATOM 1 C CA . ALA A 1 1 0 0 0 1\nATOM 2 C CA A SER A 1 2 0 0 0 1\nATOM 3 C CA B THR A 1 2 0 0 0 1\n"
    "ATOM 4 C CA . GLY A 1 3 0 0 0 1\nATOM 5 C CA . ALA A 1 1 0 0 0 2\nATOM 6 C CA . SER A 1 2 0 0 0 2\n"
    "ATOM 7 C CA . GLY A 1 3 0 0 0 2\n";

constexpr std::string_view kSiftsHeader =
    "_entity.id 1\n_entity.type polymer\n"
    "loop_\n_pdbx_sifts_xref_db.entity_id\n_pdbx_sifts_xref_db.asym_id\n_pdbx_sifts_xref_db.seq_id_ordinal\n"
    "_pdbx_sifts_xref_db.seq_id\n_pdbx_sifts_xref_db.observed\n_pdbx_sifts_xref_db.unp_res\n"
    "_pdbx_sifts_xref_db.unp_num\n_pdbx_sifts_xref_db.unp_acc\n";

// Two of the five mapping rows take effect. The third has ordinal 2 and the fourth is marked as
// not observed, so P3 is never listed and position 3 stays unmapped. The last names an entity that
// does not exist but has no accession, and is passed over before the entity is looked up.
TEST(MmcifAssemblies, SiftsMapsResiduesOfEveryModel) {
  const auto read = read_mmcif_text("data_t\n" + std::string(kSiftsHeader) +
                                    "1 A 1 1 y A 101 P1\n1 A 1 2 y S 102 P2\n1 A 2 2 y X 999 P3\n"
                                    "1 A 1 3 n G 103 P1\n9 A 1 3 y G 103 ?\n" + std::string(kSiftsSites));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  ASSERT_EQ(read->entities().size(), 1u);
  EXPECT_EQ(read->entities()[0].sifts_unp_accessions, (std::vector<std::string>{"P1", "P2"}));
  const auto residues = read->residues();
  ASSERT_EQ(residues.size(), 7u);
  // The middle value is an index into the entity's accession list: 0 is P1 and 1 is P2. Reordering
  // that list would change the meaning of each stored residue.
  const BioSiftsUnpResidue first{static_cast<std::uint8_t>('A'), 0, 101};
  const BioSiftsUnpResidue second{static_cast<std::uint8_t>('S'), 1, 102};
  for (const std::size_t model_start : {std::size_t{0}, std::size_t{4}}) {
    EXPECT_EQ(residues[model_start].sifts_unp, first) << model_start;
    EXPECT_EQ(residues[model_start + 1].sifts_unp, second) << model_start;
  }
  // Both alternatives of position 2 of the first model are mapped.
  EXPECT_EQ(residues[2].sifts_unp, second);
  EXPECT_FALSE(residues[3].sifts_unp.has_value());

  // Identifiers are compared as written, so the quoted '1' does not match entity 1. The numbers
  // 70000 and -1 are refused, not wrapped or cut to fit.
  const std::pair<std::string_view, std::string_view> faults[] = {
      {"'1' A 1 1 y A 101 P1\n", "mmCIF SIFTS UNP mapping failed: _pdbx_sifts_xref_db: entity_id not found: '1'"},
      {"1 Z 1 1 y A 101 P1\n", "mmCIF SIFTS UNP mapping failed: _pdbx_sifts_xref_db: asym_id not found: Z"},
      {"1 A 1 7 y A 101 P1\n", "mmCIF SIFTS UNP mapping failed: _pdbx_sifts_xref_db: seq_id not found: 7"},
      {"1 A 1 1 y A 70000 P1\n", "mmCIF SIFTS UNP mapping failed: _pdbx_sifts_xref_db.unp_num: 70000"},
      {"1 A 1 1 y A -1 P1\n", "mmCIF SIFTS UNP mapping failed: _pdbx_sifts_xref_db.unp_num: -1"},
  };
  for (const auto& [row, message] : faults) {
    const auto failed = read_mmcif_text("data_t\n" + std::string(kSiftsHeader) + std::string(row) + std::string(kSiftsSites));
    ASSERT_FALSE(failed.has_value()) << row;
    EXPECT_EQ(failed.error().message(), message);
  }
}

// The placeholder ~01 stands in the atoms, the polymer sequence, a helix end and a modified
// residue, and has to be replaced in each, or they would no longer name the same residue.
TEST(MmcifAssemblies, PlaceholderCodesAreRestored) {
  const std::string sites =
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
      "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.auth_seq_id\n"
      "HETATM 1 C C1 . ~01 A 1 1 0 0 0 5\nATOM 2 C CA . GLY A 1 2 0 0 0 6\n";
  const std::string annotations =
      "_entity.id 1\n_entity.type polymer\n"
      "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n1 1 ~01\n1 2 GLY\n"
      "_struct_conf.conf_type_id HELX_P\n_struct_conf.beg_auth_asym_id A\n_struct_conf.beg_label_comp_id ~01\n"
      "_struct_conf.beg_auth_seq_id 5\n_struct_conf.end_auth_asym_id A\n_struct_conf.end_label_comp_id GLY\n"
      "_struct_conf.end_auth_seq_id 6\n"
      "_pdbx_struct_mod_residue.auth_asym_id A\n_pdbx_struct_mod_residue.auth_seq_id 5\n"
      "_pdbx_struct_mod_residue.label_comp_id ~01\n";
  // Of the four rows for ~01, the absent code and ~02, itself a placeholder, are passed over. 8ZZ
  // is the first usable one, so the later 7ZTVU is not tried and its five characters do no harm.
  // The ALA row leaves the GLY residue alone.
  const auto read = read_mmcif_text("data_t\n" + annotations +
                                    "loop_\n_chem_comp.id\n_chem_comp.three_letter_code\nALA GLY\n~01 ?\n~01 ~02\n"
                                    "~01 8ZZ\n~01 7ZTVU\n" + sites);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->residues()[0].name.text(), "8ZZ");
  EXPECT_EQ(read->helices()[0].start.residue.name.text(), "8ZZ");
  EXPECT_EQ(read->mod_residues()[0].res_id.name.text(), "8ZZ");
  ASSERT_FALSE(read->entities().empty());
  EXPECT_EQ(read->entities()[0].full_sequence, (std::vector<std::string>{"8ZZ", "GLY"}));
  // The first kept row decides: a code of five bytes fails at the first
  // residue that carries the placeholder.
  const auto wide = read_mmcif_text("data_t\n" + annotations +
                                    "loop_\n_chem_comp.id\n_chem_comp.three_letter_code\n~01 7ZTVU\n" + sites);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().message(), "mmCIF CCD code restoration failed: residue name width 5 exceeds the BIO representation");

  // Whole items between commas are replaced, at both ends of the list too. An item that merely
  // contains the placeholder, such as X~01, is left as it is.
  std::string entry = "~01,GLY,~01";
  replace_comma_item(entry, "~01", "8ZZ");
  EXPECT_EQ(entry, "8ZZ,GLY,8ZZ");
  entry = "X~01";
  replace_comma_item(entry, "~01", "8ZZ");
  EXPECT_EQ(entry, "X~01");
  ResidueAddress address;
  address.name = *pack_ascii4("~01");
  // The pair holds the full code first and the placeholder second. This code is two bytes long and
  // would fit by width, so it is the ASCII check that refuses it, naming the first offending byte.
  const auto accented = restore_residue_name(address, {{"\xc3\xa9", "~01"}});
  EXPECT_EQ(accented.error().message(), "residue name contains non-ASCII byte 0xc3");
}

}  // namespace
}  // namespace tarvex::bio
