/*
 * Exercises the in-memory CIF document builder and its serializer first, then the mmCIF writer
 * that turns a structure into text or a file. Structures come from fixture files, from an embedded
 * entry or from hand-filled parts; the text written from them is compared literally or parsed
 * again and queried by tag. Column queries give raw values, with quotes and text-field marks still
 * in place. The round-trip tests also read the text into a second structure, which a shared helper
 * compares with the first. The file tests work in a temporary folder named by process id and
 * remove it as their last step.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// Opened in binary mode so that line ends reach the readers unchanged. A fixture that cannot be
// opened gives an empty string here, so the failure shows up in the test that reads the text.
std::string writer_fixture_text(const std::string& name) {
  std::ifstream in(testing::data_file("structures/" + name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The raw values of `tag` in the first block of `text`.
std::vector<std::string> written_column(const std::string& text, std::string_view tag) {
  // The text is parsed afresh on each call, so a column query also checks that the written text is
  // valid CIF.
  auto document = parse_cif(text, "written");
  // EXPECT is used because ASSERT can return only from a void function. The conditional keeps
  // error() from being called on a good result, and the next line leaves before the document is
  // used.
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
  if (!document) return {};
  std::vector<std::string> values;
  const auto column = find_cif_tag(document->blocks.front(), tag);
  // A missing tag is no failure: it gives an empty vector, which the tests use to assert that a
  // column was not written.
  if (!column) return values;
  // The loop has no row count to go by; it ends at the first row for which there is no value.
  for (std::int64_t row = 0;; ++row) {
    const auto value = cif_column_value(*column, row);
    if (!value) break;
    // The value is copied out as raw source text. An atom name written as "O5'" therefore comes
    // back with its double quotes, and expected values in the tests must hold them too.
    values.emplace_back(value->get().text(document->blocks.front().source));
    // A pair has one value and no rows, so the scan stops after row 0 instead of asking for a
    // further row of it.
    if (std::holds_alternative<CifPair>(document->blocks.front().items[column->item].value)) break;
  }
  return values;
}

// Uses the builder's current document without consuming it, so a test can print the same builder
// many times, between changes and under different styles.
std::string built_text(const CifBuilder& builder, CifWriteStyle style = {}) {
  return write_cif_document(builder.document(), style);
}

// ---- the document builder and serializer ----

TEST(CifBuilder, PairsLoopsAndTheirPlaces) {
  CifBuilder builder;
  builder.set_block_name("1ABC");
  // With no category given, the pair is filed by its tag alone.
  builder.set_pair(std::nullopt, "_entry.id", "1ABC");
  // The category is given here without its trailing dot and the tags without the category; the
  // output below shows them joined as "_audit_author.name". Values go out as given, so the caller
  // supplies the quotes.
  ASSERT_TRUE(builder.write_loop("_audit_author", {"pdbx_ordinal", "name"}, {{"1", "'Author A'"}, {"2", "'Author B'"}}));
  EXPECT_EQ(built_text(builder),
            "data_1ABC\n_entry.id 1ABC\n\nloop_\n_audit_author.pdbx_ordinal\n_audit_author.name\n1 'Author A'\n"
            "2 'Author B'\n");
  // With misuse_hash a "#" line stands where the blank line was, and two more are added: one after
  // the block header and one at the end.
  EXPECT_EQ(built_text(builder, {.misuse_hash = true}),
            "data_1ABC\n#\n_entry.id 1ABC\n#\nloop_\n_audit_author.pdbx_ordinal\n_audit_author.name\n1 'Author A'\n"
            "2 'Author B'\n#\n");
  // Two newlines in a row would be a blank line, so compact output must hold no separator between
  // categories at all.
  EXPECT_EQ(built_text(builder, {.compact = true}).find("\n\n"), std::string::npos);

  // A pair of a category with no items yet goes to the end; a second one
  // follows the first, past categories added in between.
  builder.set_pair("_cell", "_cell.length_a", "10");
  // "_cell" above and "_cell." below name the same category. This pair is put between them so that
  // appending at the end and joining the category give different texts.
  builder.set_pair("_symmetry.", "_symmetry.entry_id", "1ABC");
  builder.set_pair("_cell.", "_cell.length_b", "11");
  EXPECT_NE(built_text(builder).find("_cell.length_a 10\n_cell.length_b 11\n\n_symmetry.entry_id 1ABC\n"),
            std::string::npos);
  // A loop of a category that has only pairs takes the first pair's place.
  const auto loop = builder.init_loop("_cell.", {"length_a"});
  ASSERT_TRUE(loop);
  ASSERT_TRUE(builder.add_row(*loop, {"12"}));
  // Two values for a loop of one tag are refused. The next check matches the loop straight through
  // to the following category, which leaves no room for a half-added row or for the old length_b
  // pair.
  EXPECT_FALSE(builder.add_row(*loop, {"1", "2"}));
  EXPECT_NE(built_text(builder).find("loop_\n_cell.length_a\n12\n\n_symmetry.entry_id"), std::string::npos);
  // A pair over a tag a loop holds replaces the whole loop.
  builder.set_pair("_cell.", "_CELL.LENGTH_A", "13");
  // The replacing tag keeps the spelling it was given, although it matched the loop's tag without
  // regard to case.
  EXPECT_NE(built_text(builder).find("\n_CELL.LENGTH_A 13\n\n_symmetry"), std::string::npos);
  // The lookup is in lower case while the written tag is in upper case, so it checks that reading
  // ignores case as well. One value proves that the loop's old 12 is gone.
  EXPECT_EQ(written_column(built_text(builder), "_cell.length_a"), std::vector<std::string>{"13"});

  // With prefer_pairs a one-row loop is written as pairs; two rows stay a loop.
  EXPECT_NE(built_text(builder, {.prefer_pairs = true}).find("_audit_author.pdbx_ordinal"), std::string::npos);
  // A loop of a single row, next to the two-row author loop, lets one document show both outcomes
  // of prefer_pairs.
  ASSERT_TRUE(builder.write_loop("_exptl.", {"method"}, {{"'X-RAY DIFFRACTION'"}}));
  EXPECT_NE(built_text(builder, {.prefer_pairs = true}).find("_exptl.method 'X-RAY DIFFRACTION'\n"), std::string::npos);
  EXPECT_NE(built_text(builder, {.prefer_pairs = true}).find("loop_\n_audit_author"), std::string::npos);
}

TEST(CifBuilder, FaultsLeaveTheBlockAsItWas) {
  CifBuilder builder;
  ASSERT_TRUE(builder.write_loop("_atom_site.", {"id"}, {{"1"}}));
  // The category's loop is reused with the new tags and no values.
  const auto loop = builder.init_loop("_atom_site.", {"id", "type_symbol"});
  ASSERT_TRUE(loop);
  // The loop now has two tags and no values. Neither the tags nor the old value 1 may appear,
  // since a loop without rows is not valid CIF.
  EXPECT_EQ(built_text(builder), "data_\n");
  CifTokens two, three;
  for (const char* token : {"1", "C"}) two.push(token);
  for (const char* token : {"1", "C", "2"}) three.push(token);
  // Two tokens over two tags make one full row. The resulting text is kept as the state that the
  // faults below must not change.
  ASSERT_TRUE(builder.set_string_values(*loop, two));
  const std::string kept = built_text(builder);
  EXPECT_EQ(kept, "data_\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1 C\n");
  // Three tokens over two tags leave one over (3 % 2 = 1), so the values cannot be cut into whole
  // rows.
  const auto refused = builder.set_string_values(*loop, three);
  ASSERT_FALSE(refused);
  // The fault comes from a call and not from parsed text, and its position is printed as 0:0.
  EXPECT_EQ(refused.error().message(), "cif:0:0: set_string_values(): value count not a multiple of the tag count.");
  // Wrapped in the writer's error type, the builder's message stays whole and only gains a prefix.
  EXPECT_EQ(errors::BioMmcifWriteError{errors::BioMmcifWriteError::Cif{refused.error()}}.message(),
            "mmCIF document error: cif:0:0: set_string_values(): value count not a multiple of the tag count.");
  const auto wrong = builder.add_row(*loop, {"1"});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "cif:0:0: add_row(): wrong row length.");
  // Checked after both faults: neither call may have cleared the old row or stored part of the new
  // one before it was refused.
  EXPECT_EQ(built_text(builder), kept);
  // An empty loop writes nothing of its own; its separator stays.
  ASSERT_TRUE(builder.set_string_values(*loop, CifTokens{}));
  builder.set_pair(std::nullopt, "_entry.id", "E");
  ASSERT_TRUE(builder.write_loop("_exptl.", {"method"}, {{"X"}}));
  // The first blank line belongs to the loop without rows, which still holds its place ahead of
  // _entry.id; the second one separates the two categories that have content.
  EXPECT_EQ(built_text(builder), "data_\n\n_entry.id E\n\nloop_\n_exptl.method\nX\n");
}

TEST(CifBuilder, LayoutOfLongValuesAlignmentAndTextFields) {
  CifBuilder builder;
  // At 110 characters the value is too long to share a line with its tag, so it is expected on the
  // line below it.
  const std::string long_value(110, 'x');
  builder.set_pair(std::nullopt, "_struct.title", long_value);
  // A value with a line break becomes a text field opened and closed by ';' at the start of a
  // line. The CR LF pair is expected in the output as a single LF.
  builder.set_pair(std::nullopt, "_struct.pdbx_descriptor", write_cif_value("two\r\nlines"));
  builder.set_pair(std::nullopt, "_struct.entry_id", "E");
  ASSERT_TRUE(builder.write_loop("_t.", {"a", "b", "c"},
                                 {{"abc", "1", "z"}, {std::string(25, 'y'), "22", "z"}, {"q", ";one\nfield\n;", "z"}}));
  // Both widths are set so that padding, overlong values and text fields meet in one output.
  const std::string text = built_text(builder, {.align_pairs = 20, .align_loops = 10});
  EXPECT_NE(text.find("_struct.title\n" + long_value + "\n"), std::string::npos);
  EXPECT_NE(text.find("_struct.pdbx_descriptor\n;two\nlines\n;\n"), std::string::npos);
  // The tag has 16 characters; it is padded to 20 and followed by one separating blank, which
  // gives the five blanks before E.
  EXPECT_NE(text.find("_struct.entry_id     E\n"), std::string::npos);
  // The 25-character value would widen column a, but align_loops caps the padding at 10, so "abc"
  // gets 7 blanks plus the separator and the long value just runs over. Column b is padded to 2,
  // the width of "22": the 12-character text field does not count. That field must begin on a new
  // line, and the value after it starts on another.
  EXPECT_NE(text.find("\nabc        1  z\n" + std::string(25, 'y') + " 22 z\nq         \n;one\nfield\n;\nz\n"),
            std::string::npos)
      << text;
  // The literal comparisons cover the layout; this one checks that the layout is still CIF, which
  // a text field not starting in the first column would break.
  EXPECT_TRUE(parse_cif(text, "t")) << text;
}

// Values that need quoting read back as the same text, in pairs and in
// loops, under every style.
TEST(CifBuilder, QuotedValuesReadBackTheSame) {
  // Each text is a case that goes wrong if it is written bare: a blank splits the value, a leading
  // '_' reads as a tag, '#' as a comment, a leading ';' can open a text field, '.' and '?' are
  // CIF's null marks, and data_ and loop_ are reserved words. Others mix both quote kinds, hold
  // control characters or bytes outside ASCII.
  const std::vector<std::string> texts = {
      "plain",   "two words",   "O5'",        "say \"hi\"",  "it's \"both\"", "_leading",  ";semi",
      "a;b",     "#hash",       "$dollar",    "[bracket]",   "",              ".",         "?",
      "caf\xc3\xa9", "\xce\xb1-helix", "tab\there", "cr\rinside", "line\nbreak", "x y\nz 'q' \"r\"", "data_block", "loop_",
  };
  // Layout options move values to other columns and lines, which matters for a leading ';' in
  // particular, so the same texts go through four styles.
  for (const CifWriteStyle style : {CifWriteStyle{}, CifWriteStyle{.align_pairs = 40, .align_loops = 30},
                                    CifWriteStyle{.prefer_pairs = true, .compact = true},
                                    CifWriteStyle{.misuse_hash = true}}) {
    CifBuilder builder;
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Every text gets a tag of its own, numbered by its index, because setting a pair again
      // under the same tag would replace the earlier one.
      builder.set_pair("_pair.", "_pair.v" + std::to_string(i), cif_text_value(texts[i]));
      rows.push_back({std::to_string(i), cif_text_value(texts[i])});
    }
    // With 22 rows the loop stays a loop even under prefer_pairs, so each style tests both the
    // pair form and the loop form.
    ASSERT_TRUE(builder.write_loop("_loop.", {"id", "value"}, rows));
    const std::string text = built_text(builder, style);
    auto document = parse_cif(text, "t");
    ASSERT_TRUE(document) << document.error().message() << "\n" << text;
    const CifBlock& block = document->blocks.front();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto pair = find_cif_pair_value(block.items, "_pair.v" + std::to_string(i));
      ASSERT_TRUE(pair) << i;
      // The raw text may be quoted in any valid way; what has to match is the value after the
      // quotes are taken off.
      EXPECT_EQ(unquote_cif_value(pair->get().text(block.source)), texts[i]) << i;
      // The row index equals the index into the texts, so a value that splits in two shifts the
      // later rows and shows up as a mismatch there.
      const auto cell = cif_column_value(*find_cif_tag(block, "_loop.value"), static_cast<std::int64_t>(i));
      ASSERT_TRUE(cell) << i;
      EXPECT_EQ(unquote_cif_value(cell->get().text(block.source)), texts[i]) << i;
    }
  }
}

// ---- the writer ----

void expect_same_structure(const BioStructure& a, const BioStructure& b) {
  // The four counts must agree before the loops, which index both structures with the counts of
  // the first. An ASSERT that fails here leaves this helper only; the calling test goes on.
  ASSERT_EQ(a.num_models(), b.num_models());
  ASSERT_EQ(a.num_chains(), b.num_chains());
  ASSERT_EQ(a.num_residues(), b.num_residues());
  ASSERT_EQ(a.num_atoms(), b.num_atoms());
  for (std::size_t i = 0; i < a.num_models(); ++i) EXPECT_EQ(a.models()[i], b.models()[i]) << i;
  for (std::size_t i = 0; i < a.num_chains(); ++i) EXPECT_EQ(a.chains()[i], b.chains()[i]) << i;
  for (std::size_t i = 0; i < a.num_residues(); ++i) EXPECT_EQ(a.residues()[i], b.residues()[i]) << i;
  for (std::size_t i = 0; i < a.num_atoms(); ++i) {
    // Rows are copied so that the serial numbers can be cleared on both sides without touching the
    // structures, and the remaining fields still compared as a whole.
    BioAtomRow x = a.atoms()[i], y = b.atoms()[i];
    x.source.serial = y.source.serial = std::nullopt;  // numbered afresh
    ASSERT_EQ(x, y) << i;
    // Positions are held apart from the atom rows, so they need a check of their own. It is exact:
    // coordinates must survive the trip through text without rounding.
    ASSERT_EQ(a.position(static_cast<BioAtomId>(i)), b.position(static_cast<BioAtomId>(i))) << i;
  }
  ASSERT_EQ(a.num_entities(), b.num_entities());
  for (std::size_t i = 0; i < a.num_entities(); ++i) EXPECT_EQ(a.entities()[i], b.entities()[i]) << i;
  EXPECT_EQ(a.metadata().authors, b.metadata().authors);
  // The legacy revision date is read into the deposition date, which is
  // what the writer keeps; an identity ORIGX transform is not written.
  auto info = a.source_state().info;
  info.erase("_database_PDB_rev.date_original");
  EXPECT_EQ(info, b.source_state().info);
  // The expected flag is false in two cases: no transform was read, or the one read is the
  // identity. The embedded entry has a shift of 0.5 in its first vector element, so it takes the
  // branch where the transform is written and compared.
  const bool origx = a.source_state().has_origx && !a.source_state().origx.is_identity();
  EXPECT_EQ(origx, b.source_state().has_origx);
  if (origx) EXPECT_EQ(a.source_state().origx, b.source_state().origx);
  EXPECT_EQ(a.name(), b.name());
  // After this both sides have a crystal or neither does, so testing the first one is enough
  // before both are dereferenced below.
  ASSERT_EQ(a.crystal().has_value(), b.crystal().has_value());
  if (a.crystal()) {
    EXPECT_EQ(a.crystal()->cell, b.crystal()->cell);
    EXPECT_EQ(a.crystal()->space_group_hm, b.crystal()->space_group_hm);
    EXPECT_EQ(a.crystal()->z_pdb, b.crystal()->z_pdb);
    EXPECT_EQ(a.crystal()->symmetry_images, b.crystal()->symmetry_images);
    // The fractional transform is compared within a tolerance, unlike the other crystal fields,
    // which must match exactly.
    EXPECT_TRUE(a.crystal()->fractional.approx(b.crystal()->fractional, 1e-12));
  }
  // Equal ranges must agree in length as well as in every element, so no separate count check is
  // needed.
  EXPECT_TRUE(std::ranges::equal(a.ncs_operators(), b.ncs_operators()));
  ASSERT_EQ(a.cispeps().size(), b.cispeps().size());
  for (std::size_t i = 0; i < a.cispeps().size(); ++i) {
    // Cis peptides are compared by these five fields and not as whole rows.
    const BioCisPep &x = a.cispeps()[i], &y = b.cispeps()[i];
    EXPECT_EQ(x.partner_c, y.partner_c);
    EXPECT_EQ(x.partner_n, y.partner_n);
    EXPECT_EQ(x.model_num, y.model_num);
    EXPECT_EQ(x.only_altloc, y.only_altloc);
    EXPECT_EQ(x.reported_angle, y.reported_angle);
  }
  EXPECT_TRUE(std::ranges::equal(a.mod_residues(), b.mod_residues()));
}

std::vector<BioMmcifWriteParams> every_style() {
  // Entry 0 is left untouched and stands for the default style. A new style needs the size raised
  // along with its own index.
  std::vector<BioMmcifWriteParams> styles(6);
  styles[1].prefer_pairs = true;
  styles[2].compact = true;
  styles[3].misuse_hash = true;
  styles[4].align_pairs = 33;
  styles[4].align_loops = 12;
  // This one changes the atom-site columns and not just the layout, and is combined with two
  // layout options to test them together.
  styles[5].auth_all = true;
  styles[5].prefer_pairs = styles[5].misuse_hash = true;
  return styles;
}

// A small entry with the categories the reader reads: transforms, NCS,
// anisotropic displacements, insertion codes, alternate locations, charges,
// two models, entities with references, cis peptides and modified residues.
constexpr std::string_view kReaderCategories = R"(data_2XYZ
_entry.id 2XYZ
_struct.title "A title with 'quotes' and blanks"
_struct_keywords.pdbx_keywords 'TRANSFERASE'
_struct_keywords.text 'transferase; caf)"
                                               "\xc3\xa9"
                                               R"('
_exptl.method 'X-RAY DIFFRACTION'
_pdbx_database_status.recvd_initial_deposition_date 2001-02-03
loop_
_audit_author.name
'Doe, J.'
"O'Brien, P."
_cell.length_a 40.1
_cell.length_b 50.2
_cell.length_c 60.3
_cell.angle_alpha 90
_cell.angle_beta 101.5
_cell.angle_gamma 90
_cell.Z_PDB 4
_symmetry.space_group_name_H-M 'P 1 21 1'
_database_PDB_matrix.origx[1][1] 1
_database_PDB_matrix.origx[1][2] 0
_database_PDB_matrix.origx[1][3] 0
_database_PDB_matrix.origx_vector[1] 0.5
_database_PDB_matrix.origx[2][1] 0
_database_PDB_matrix.origx[2][2] 1
_database_PDB_matrix.origx[2][3] 0
_database_PDB_matrix.origx_vector[2] 0
_database_PDB_matrix.origx[3][1] 0
_database_PDB_matrix.origx[3][2] 0
_database_PDB_matrix.origx[3][3] 1
_database_PDB_matrix.origx_vector[3] 0
loop_
_struct_ncs_oper.id
_struct_ncs_oper.code
_struct_ncs_oper.matrix[1][1]
_struct_ncs_oper.matrix[1][2]
_struct_ncs_oper.matrix[1][3]
_struct_ncs_oper.vector[1]
_struct_ncs_oper.matrix[2][1]
_struct_ncs_oper.matrix[2][2]
_struct_ncs_oper.matrix[2][3]
_struct_ncs_oper.vector[2]
_struct_ncs_oper.matrix[3][1]
_struct_ncs_oper.matrix[3][2]
_struct_ncs_oper.matrix[3][3]
_struct_ncs_oper.vector[3]
1 given 1 0 0 0 0 1 0 0 0 0 1 0
2 generate -1 0 0 10.5 0 -1 0 0.25 0 0 1 -3
loop_
_entity.id
_entity.type
1 polymer
2 non-polymer
3 water
loop_
_entity_poly.entity_id
_entity_poly.type
_entity_poly.pdbx_strand_id
1 polypeptide(L) A
loop_
_entity_poly_seq.entity_id
_entity_poly_seq.num
_entity_poly_seq.mon_id
_entity_poly_seq.hetero
1 1 MET n
1 2 ALA y
1 2 GLY y
1 3 MSE n
loop_
_struct_ref.id
_struct_ref.entity_id
_struct_ref.db_name
_struct_ref.db_code
_struct_ref.pdbx_db_accession
1 1 UNP KINASE_HUMAN P12345
loop_
_struct_ref_seq.align_id
_struct_ref_seq.ref_id
_struct_ref_seq.pdbx_strand_id
_struct_ref_seq.seq_align_beg
_struct_ref_seq.seq_align_end
_struct_ref_seq.db_align_beg
_struct_ref_seq.db_align_end
_struct_ref_seq.pdbx_auth_seq_align_beg
_struct_ref_seq.pdbx_auth_seq_align_end
1 1 A 1 3 20 22 1 3
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.label_entity_id
_atom_site.label_seq_id
_atom_site.pdbx_PDB_ins_code
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.occupancy
_atom_site.B_iso_or_equiv
_atom_site.pdbx_formal_charge
_atom_site.auth_seq_id
_atom_site.auth_asym_id
_atom_site.pdbx_PDB_model_num
ATOM 1 N N . MET A 1 1 ? 1.5 2.25 -3.125 1 12.5 1 10 A 1
ATOM 2 C CA A MET A 1 1 ? 2.5 3.25 -4.125 0.6 13.5 ? 10 A 1
ATOM 3 C CA B MET A 1 1 ? 2.6 3.35 -4.225 0.4 13.75 ? 10 A 1
ATOM 4 N N . ALA A 1 2 B 5.001 6.002 7.003 1 20 ? 10 A 1
ATOM 5 SE SE . MSE A 1 3 ? 8 9 10 1 30 ? 11 A 1
HETATM 6 O "O5'" . NAG B 2 . ? 0 0 0 1 40 -1 101 A 1
HETATM 7 O O . HOH C 3 . ? 1 1 1 1 50 ? 201 A 1
ATOM 8 N N . MET A 1 1 ? 1.5 2.25 -3.125 1 12.5 1 10 A 2
loop_
_atom_site_anisotrop.id
_atom_site_anisotrop.U[1][1]
_atom_site_anisotrop.U[2][2]
_atom_site_anisotrop.U[3][3]
_atom_site_anisotrop.U[1][2]
_atom_site_anisotrop.U[1][3]
_atom_site_anisotrop.U[2][3]
1 0.1 0.2 0.3 0.01 0 -0.02
5 0 0 0 0.05 0 0
loop_
_struct_mon_prot_cis.pdbx_id
_struct_mon_prot_cis.pdbx_PDB_model_num
_struct_mon_prot_cis.auth_asym_id
_struct_mon_prot_cis.auth_seq_id
_struct_mon_prot_cis.label_comp_id
_struct_mon_prot_cis.pdbx_auth_asym_id_2
_struct_mon_prot_cis.pdbx_auth_seq_id_2
_struct_mon_prot_cis.pdbx_label_comp_id_2
_struct_mon_prot_cis.pdbx_omega_angle
1 1 A 10 MET A 11 MSE -4.5
loop_
_pdbx_struct_mod_residue.id
_pdbx_struct_mod_residue.auth_asym_id
_pdbx_struct_mod_residue.auth_seq_id
_pdbx_struct_mod_residue.auth_comp_id
_pdbx_struct_mod_residue.parent_comp_id
_pdbx_struct_mod_residue.details
1 A 11 MSE MET 'modified methionine'
)";

// Read, written under every style and read again: the same structure and
// metadata, and text that parses as CIF.
TEST(MmcifWrite, ReadWriteReadKeepsStructureAndMetadata) {
  // The fixture file brings a real entry; the embedded one brings the rarer categories, such as an
  // ORIGX shift and non-crystallographic operators.
  for (const std::string& source : {writer_fixture_text("1A8O.cif"), std::string(kReaderCategories)}) {
    const auto first = read_mmcif_text(source);
    ASSERT_TRUE(first) << first.error().message();
    for (const BioMmcifWriteParams& params : every_style()) {
      const auto text = write_mmcif(*first, params);
      ASSERT_TRUE(text) << text.error().message();
      // Checked with the plain CIF parser first, so that a syntax fault is told apart from one in
      // how the mmCIF reader understands the text.
      ASSERT_TRUE(parse_cif(*text, "written")) << *text;
      const auto second = read_mmcif_text(*text);
      ASSERT_TRUE(second) << second.error().message() << "\n" << *text;
      // Comparing structures lets the text differ in form from the source. The check after it
      // demands that a second write gives the very same text, which catches values that drift a
      // little with every pass.
      expect_same_structure(*first, *second);
      // Writing the re-read structure gives the same text.
      EXPECT_EQ(*write_mmcif(*second, params), *text);
    }
  }
}

// PDB to mmCIF and back keeps atoms, coordinates and every identifier.
TEST(MmcifWrite, PdbThroughMmcifKeepsAtomsAndIds) {
  for (const char* name : {"1crn.pdb", "1A8O.pdb"}) {
    // The name is passed along with the text, since the reader gets the content and not a path.
    const auto pdb = read_pdb(writer_fixture_text(name), name);
    ASSERT_TRUE(pdb) << name;
    const auto text = write_mmcif(*pdb);
    ASSERT_TRUE(text) << text.error().message();
    const auto cif = read_mmcif_text(*text);
    ASSERT_TRUE(cif) << cif.error().message();
    const BioStructure& p = *pdb;
    const BioStructure& c = *cif;
    ASSERT_EQ(c.num_models(), p.num_models());
    ASSERT_EQ(c.num_chains(), p.num_chains()) << name;
    ASSERT_EQ(c.num_residues(), p.num_residues());
    ASSERT_EQ(c.num_atoms(), p.num_atoms());
    for (std::size_t i = 0; i < p.num_chains(); ++i) {
      // Chains are compared by author id: that is the id a PDB file carries, while label ids
      // belong to mmCIF.
      EXPECT_EQ(c.chains()[i].source.auth_chain_id, p.chains()[i].source.auth_chain_id) << i;
    }
    for (std::size_t r = 0; r < p.num_residues(); ++r) {
      const BioResidueRow& a = p.residues()[r];
      const BioResidueRow& b = c.residues()[r];
      // The PDB side may hold the name with the padding of its fixed columns, so it is turned into
      // plain text by its input format before the comparison.
      EXPECT_EQ(residue_name_text(a.name, p.input_format()), b.name.text()) << r;
      // Both ids must be present before they are dereferenced here and in the lambda below.
      ASSERT_TRUE(a.source.seq_id && b.source.seq_id);
      EXPECT_EQ(a.source.seq_id->seq_num, b.source.seq_id->seq_num) << r;
      // A PDB file can give "no insertion code" as a blank where the mmCIF side has no value. Both
      // become 0 here, while a real code such as 'B' is kept as it is.
      const auto code = [](const BioResidueRow& row) {
        const auto ins = row.source.seq_id->ins_code;
        return ins && *ins != ' ' ? *ins : std::uint8_t{0};
      };
      EXPECT_EQ(code(a), code(b)) << r;
      // Equal spans prove that the atoms are grouped under the same residues in the same order, so
      // the atom loop below can pair them by index.
      EXPECT_EQ(a.atom_span, b.atom_span) << r;
    }
    for (std::size_t i = 0; i < p.num_atoms(); ++i) {
      const BioAtomRow& a = p.atoms()[i];
      const BioAtomRow& b = c.atoms()[i];
      // PDB names are padded to four columns, for example " CA ", and the mmCIF side holds "CA";
      // trimming the first makes them comparable.
      ASSERT_EQ(trimmed_name_text(a.name), b.name.text()) << i;
      ASSERT_EQ(a.element, b.element) << i;
      ASSERT_EQ(a.altloc, b.altloc) << i;
      ASSERT_EQ(a.formal_charge, b.formal_charge) << i;
      ASSERT_EQ(*p.position(static_cast<BioAtomId>(i)), *c.position(static_cast<BioAtomId>(i))) << i;
      // Occupancies and B factors are written from their single-precision value with 6 significant
      // digits, so the doubles may differ in the last places while the floats agree.
      ASSERT_EQ(static_cast<float>(a.occupancy), static_cast<float>(b.occupancy)) << i;
      ASSERT_EQ(static_cast<float>(a.b_iso), static_cast<float>(b.b_iso)) << i;
      for (std::size_t k = 0; k < 6; ++k) ASSERT_EQ(static_cast<float>(a.anisou[k]), static_cast<float>(b.anisou[k]));
    }
    // And back to PDB: the coordinate records are the original ones.
    const auto again = format_pdb(c);
    // Both texts come from the same formatter, so a difference can only stem from what the trip
    // through mmCIF changed and not from the layout of the source file.
    const auto original = format_pdb(p);
    ASSERT_TRUE(again && original);
    const auto atom_lines = [](const std::string& text) {
      std::vector<std::string> lines;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) {
        // Other records, such as headers and TER lines, are left out of the comparison. ANISOU
        // lines are kept, which checks the displacement values in their PDB form too.
        if (line.starts_with("ATOM") || line.starts_with("HETATM") || line.starts_with("ANISOU")) lines.push_back(line);
      }
      return lines;
    };
    EXPECT_EQ(atom_lines(*again), atom_lines(*original)) << name;
  }
}

TEST(MmcifWrite, EmptyStructuresAndGroupFlags) {
  // A default-constructed structure has no models and no name; it must still give a valid document
  // instead of an error.
  const BioStructure empty;
  EXPECT_EQ(*write_mmcif(empty), "data_\n");
  BioMmcifWriteParams hashes;
  hashes.misuse_hash = true;
  // With no categories the opening and the closing "#" line both remain, one after the other.
  EXPECT_EQ(*write_mmcif(empty, hashes), "data_\n#\n#\n");

  const auto structure = read_mmcif_text(kReaderCategories);
  ASSERT_TRUE(structure);
  BioMmcifWriteParams only_cell;
  only_cell.prefer_pairs = true;
  // This clears the group flags and leaves layout options alone, so prefer_pairs, set just before,
  // must still hold. One group can then be turned back on by itself.
  only_cell.set_all_groups(false);
  EXPECT_FALSE(only_cell.all_groups());
  EXPECT_TRUE(only_cell.prefer_pairs);
  only_cell.cell = true;
  // The block name is a group as well, so the header is bare, yet _cell.entry_id still holds the
  // id: turning off the name or the entry group does not remove it from other categories.
  EXPECT_EQ(*write_mmcif(*structure, only_cell),
            "data_\n_cell.entry_id 2XYZ\n_cell.length_a 40.1\n_cell.length_b 50.2\n_cell.length_c 60.3\n"
            "_cell.angle_alpha 90\n_cell.angle_beta 101.5\n_cell.angle_gamma 90\n_cell.Z_PDB 4\n");
  BioMmcifWriteParams all;
  EXPECT_TRUE(all.all_groups());
  // Turning off the block name changes the header line alone; _entry.id keeps its value.
  all.block_name = false;
  const std::string text = *write_mmcif(*structure, all);
  EXPECT_TRUE(text.starts_with("data_\n_entry.id 2XYZ\n"));
}

// The atom-site columns and their values on the reader fixture.
TEST(MmcifWrite, AtomSiteColumnsAndValues) {
  const auto structure = read_mmcif_text(kReaderCategories);
  ASSERT_TRUE(structure);
  const std::string text = *write_mmcif(*structure);
  // Written ids count from 1 across models, so the single atom of model 2 is number 8.
  EXPECT_EQ(written_column(text, "_atom_site.id"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(written_column(text, "_atom_site.group_PDB"),
            (std::vector<std::string>{"ATOM", "ATOM", "ATOM", "ATOM", "ATOM", "HETATM", "HETATM", "ATOM"}));
  // Indexes into a column are atom positions from 0: row 0 is the N with charge +1 and row 5 the
  // NAG oxygen with charge -1.
  EXPECT_EQ(written_column(text, "_atom_site.pdbx_formal_charge")[0], "1");
  EXPECT_EQ(written_column(text, "_atom_site.pdbx_formal_charge")[5], "-1");
  EXPECT_EQ(written_column(text, "_atom_site.pdbx_PDB_ins_code")[3], "B");
  // The apostrophe in the name calls for double quotes, and the raw column value shows them.
  EXPECT_EQ(written_column(text, "_atom_site.label_atom_id")[5], "\"O5'\"");
  EXPECT_EQ(written_column(text, "_atom_site.type_symbol")[4], "SE");
  EXPECT_EQ(written_column(text, "_atom_site.occupancy")[1], "0.6");
  EXPECT_EQ(written_column(text, "_atom_site.pdbx_PDB_model_num").back(), "2");
  // The author atom name is not among the default columns; the last checks of this test cover
  // auth_all, which adds author columns.
  EXPECT_TRUE(written_column(text, "_atom_site.auth_atom_id").empty());
  // Atoms without a displacement tensor get no row. Atom 5 has a zero diagonal and one
  // off-diagonal value, 0.05, so the test for "has a tensor" must look at all six numbers.
  EXPECT_EQ(written_column(text, "_atom_site_anisotrop.id"), (std::vector<std::string>{"1", "5"}));
  EXPECT_EQ(written_column(text, "_atom_site_anisotrop.U[2][3]")[0], "-0.02");
  EXPECT_EQ(written_column(text, "_atom_site_anisotrop.pdbx_PDB_model_num").size(), 2u);
  // Each element is listed once and in order of atomic number: 6, 7, 8, 34.
  EXPECT_EQ(written_column(text, "_atom_type.symbol"), (std::vector<std::string>{"C", "N", "O", "SE"}));
  // Position 2 of the sequence lists both ALA and GLY, so both of its rows are marked "y".
  EXPECT_EQ(written_column(text, "_entity_poly_seq.hetero"), (std::vector<std::string>{"n", "y", "y", "n"}));
  // At position 2 the first alternative, ALA, gives the letter. MSE has no letter of its own and
  // is put in parentheses.
  EXPECT_EQ(written_column(text, "_entity_poly.pdbx_seq_one_letter_code"), std::vector<std::string>{"MA(MSE)"});
  // All atoms share author chain A; the rows follow the label ids instead, and A is not repeated
  // for model 2.
  EXPECT_EQ(written_column(text, "_struct_asym.id"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(written_column(text, "_struct_ncs_oper.code"), (std::vector<std::string>{"given", "generate"}));
  EXPECT_EQ(written_column(text, "_database_PDB_matrix.origx_vector[1]"), std::vector<std::string>{"0.5"});
  EXPECT_EQ(written_column(text, "_atom_sites.fract_transf_matrix[1][1]").size(), 1u);
  EXPECT_EQ(written_column(text, "_struct_ref_seq.pdbx_auth_seq_align_end"), std::vector<std::string>{"3"});
  // Sorted by name. GLY is missing because it occurs only as the second alternative of a sequence
  // position and in no residue with atoms.
  EXPECT_EQ(written_column(text, "_chem_comp.id"), (std::vector<std::string>{"ALA", "HOH", "MET", "MSE", "NAG"}));
  BioMmcifWriteParams plain;
  plain.group_pdb = false;
  plain.auth_all = true;
  const std::string other = *write_mmcif(*structure, plain);
  EXPECT_TRUE(written_column(other, "_atom_site.group_PDB").empty());
  EXPECT_EQ(written_column(other, "_atom_site.auth_comp_id")[5], "NAG");
}

// Numbers in the atom sites are the general form of the stored values:
// 9 significant digits for coordinates, 6 of the single-precision value
// for occupancies and B factors, on real data and on awkward values.
TEST(MmcifWrite, AtomSiteNumbersAreTheGeneralForm) {
  // The values cover signed zero, NaN, infinity, sums and fractions without an exact decimal form,
  // and sizes on both sides of the point where general format changes to an exponent.
  const std::vector<double> awkward = {0.0,        -0.0,      0.001,       -0.0005,   1e-7,      0.1 + 0.2,
                                       12.345678,  -999.999,  999.9995,    123456.789, 999999.999, 1e6,
                                       -1234567.5, 2.5e-4,    1.0 / 3.0,   -17.25,     NAN,        INFINITY,
                                       0.57,       99.99,     1000.0,      12.3456789, 65.4321,    -0.125};
  BioStructureParts parts;
  // The inner pair is the chain span, first index and count, followed by the model number.
  parts.models.push_back({{0, 1}, 1});
  BioChainRow chain;
  chain.residue_span = {0, 1};
  parts.chains.push_back(chain);
  BioResidueRow residue;
  residue.name = *pack_ascii4("HOH");
  residue.atom_span = {0, static_cast<std::uint32_t>(awkward.size())};
  parts.residues.push_back(residue);
  for (std::size_t i = 0; i < awkward.size(); ++i) {
    BioAtomRow atom;
    atom.name = *pack_ascii4("O");
    atom.element = 8;
    atom.occupancy = awkward[i];
    // Occupancies run through the list forwards and B factors backwards, so both columns see every
    // value but a mix-up of the two would show. Atom 0 has occupancy 0.0 and B factor -0.125.
    atom.b_iso = awkward[awkward.size() - 1 - i];
    parts.atoms.push_back(atom);
    // The three axes get different values for the same reason: atom 0 has x = 0.0, y = -0.0 and z
    // = 0.1 + 0.2, the entry five places on.
    parts.coordinates.positions.push_back({awkward[i], -awkward[i], awkward[(i + 5) % awkward.size()]});
  }
  const auto built = BioStructure::from_parts(std::move(parts));
  ASSERT_TRUE(built);
  const auto real = read_mmcif_text(writer_fixture_text("1A8O.cif"));
  ASSERT_TRUE(real);
  for (const BioStructure* structure : {&*built, &*real}) {
    const std::string text = *write_mmcif(*structure);
    const auto xs = written_column(text, "_atom_site.Cartn_x"), ys = written_column(text, "_atom_site.Cartn_y");
    const auto zs = written_column(text, "_atom_site.Cartn_z");
    const auto occupancies = written_column(text, "_atom_site.occupancy");
    const auto bs = written_column(text, "_atom_site.B_iso_or_equiv");
    // The row count is checked before the columns are indexed by atom.
    ASSERT_EQ(xs.size(), structure->num_atoms());
    for (std::size_t i = 0; i < structure->num_atoms(); ++i) {
      const Vector3 p = *structure->position(static_cast<BioAtomId>(i));
      EXPECT_EQ(xs[i], format_cif_general_number(p[0], 9)) << i;
      EXPECT_EQ(ys[i], format_cif_general_number(p[1], 9)) << i;
      EXPECT_EQ(zs[i], format_cif_general_number(p[2], 9)) << i;
      const BioAtomRow& atom = structure->atoms()[i];
      // The cast comes before formatting because digits are taken from the single-precision value:
      // 12.3456789 gives 12.3457 here, while as a coordinate it keeps all nine digits.
      EXPECT_EQ(occupancies[i], format_cif_general_number(static_cast<float>(atom.occupancy), 6)) << i;
      EXPECT_EQ(bs[i], format_cif_general_number(static_cast<float>(atom.b_iso), 6)) << i;
    }
  }
}

// Parts of three residues of chain A: ALA 1, CYS 2, CYS 3 (N, CA, SG each
// for the cysteines), with the annotation records of the categories the
// reader does not read yet.
BioStructureParts annotated_parts() {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::Mmcif;
  parts.source_state.name = "1ABC";
  parts.models.push_back({{0, 1}, 1});
  BioChainRow chain;
  chain.residue_span = {0, 3};
  chain.source.auth_chain_id = *pack_ascii4("A");
  parts.chains.push_back(chain);
  const char* names[] = {"ALA", "CYS", "CYS"};
  // Running index of the next atom over all residues. It gives each residue the start of its span,
  // so the spans become {0, 2}, {2, 3} and {5, 3}.
  std::uint32_t atom = 0;
  for (std::uint32_t r = 0; r < 3; ++r) {
    BioResidueRow residue;
    residue.name = *pack_ascii4(names[r]);
    residue.entity_kind = EntityKind::Polymer;
    // Author and label numbers are the same, 1 to 3. Tests that turn author ranges into label
    // ranges therefore work with an offset of 0.
    residue.source.seq_id = PdbSeqId{static_cast<std::int32_t>(r + 1), std::nullopt};
    residue.source.label_seq_id = static_cast<std::int32_t>(r + 1);
    residue.source.subchain_id = "A";
    const std::vector<const char*> atoms = r == 0 ? std::vector<const char*>{"N", "CA"}
                                                  : std::vector<const char*>{"N", "CA", "SG"};
    residue.atom_span = {atom, static_cast<std::uint32_t>(atoms.size())};
    for (const char* name : atoms) {
      BioAtomRow row;
      row.residue_id = r;
      row.name = *pack_ascii4(name);
      // The first letter is enough for the names used here: S for sulfur, N for nitrogen,
      // otherwise carbon.
      row.element = name[0] == 'S' ? 16 : name[0] == 'N' ? 7 : 6;
      parts.atoms.push_back(row);
      // Atoms lie on the x axis at their own index, so a distance is the difference of two
      // indexes.
      parts.coordinates.positions.push_back({double(atom), 0.0, 0.0});
      ++atom;
    }
    parts.residues.push_back(residue);
  }
  BioEntityRow entity;
  entity.kind = EntityKind::Polymer;
  entity.polymer_kind = PolymerKind::PeptideL;
  entity.full_sequence = {"ALA", "CYS", "CYS"};
  entity.subchains = {"A"};
  entity.source.source_entity_id = "1";
  parts.entities.push_back(entity);
  // Builds an address on chain A. It does not check that the residue exists, so the same helper
  // also makes the addresses that must fail to resolve.
  const auto address = [](std::int32_t number, const char* residue, const char* atom) {
    AtomAddress a;
    a.chain_name = *pack_ascii4("A");
    a.residue.sequence_number = number;
    a.residue.name = *pack_ascii4(residue);
    a.logical_atom_name = atom;
    return a;
  };
  BioConnection disulfide;
  disulfide.name = "disulf1";
  disulfide.kind = BioConnectionKind::Disulf;
  disulfide.asu = BioAsu::Any;
  disulfide.partner1 = address(2, "CYS", "SG");
  disulfide.partner2 = address(3, "CYS", "SG");
  BioConnection missing = disulfide;
  // There is no residue 9, so this partner cannot be found.
  missing.partner2 = address(9, "CYS", "SG");
  BioConnection different = disulfide;
  different.name = "";
  different.kind = BioConnectionKind::Unknown;
  // Asks for the partner's nearest copy in another asymmetric unit, which cannot be worked out
  // because these parts define no crystal.
  different.asu = BioAsu::Different;
  parts.connections = {disulfide, missing, different};
  parts.helices.push_back({address(1, "ALA", ""), address(3, "CYS", ""), BioHelixClass::RAlpha, 3});
  // The end residue, GLY 7, does not exist. This helix stands between two good ones to show
  // whether a skipped helix uses up a number.
  parts.helices.push_back({address(1, "ALA", ""), address(7, "GLY", ""), BioHelixClass::RAlpha, -1});
  parts.helices.push_back({address(2, "CYS", ""), address(3, "CYS", ""), BioHelixClass::R310, -1});
  BioSheet sheet;
  sheet.name = "S1";
  // The number before the name is the strand's sense relative to the one before: 0 for the first
  // strand, -1 for antiparallel and 1 for parallel.
  sheet.strands.push_back({address(1, "ALA", ""), address(1, "ALA", ""), {}, {}, 0, "1"});
  sheet.strands.push_back({address(2, "CYS", ""), address(2, "CYS", ""), address(2, "CYS", "N"), address(1, "ALA", "CA"), -1, "2"});
  // Residues 8 and 9 do not exist, yet the strand has a sense, so it can be counted and ordered
  // without having a range.
  sheet.strands.push_back({address(8, "GLY", ""), address(9, "GLY", ""), {}, {}, 1, "3"});
  parts.sheets.push_back(sheet);
  BioAssembly assembly;
  assembly.name = "1";
  assembly.author_determined = true;
  assembly.oligomeric_details = "Dimeric";
  // NAN marks an unknown quantity throughout these parts. Of the three numbers this assembly could
  // report, only the buried area is known, so it should give one property row.
  assembly.buried_surface_area = 1250.5;
  assembly.surface_area = NAN;
  assembly.solvent_free_energy_change = NAN;
  BioAssemblyOperator identity;
  BioAssemblyOperator turn;
  turn.transform.matrix = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  BioAssemblyOperator near_turn = turn;
  // The shift is far below any meaningful distance. The operator must be taken for the same one as
  // the exact turn and not added to the list a second time.
  near_turn.transform.translation[0] = 1e-12;
  assembly.generators.push_back({{}, {"A"}, {identity, turn}});
  BioAssembly second = assembly;
  second.name = "2";
  second.author_determined = false;
  second.oligomeric_details = "24-meric";
  second.buried_surface_area = NAN;
  // The operators come in the opposite order to the first assembly, which shows that the written
  // expression follows the generator and not the pooled list. The chain is also named in the
  // generator's first list here, where the first assembly uses the second.
  second.generators = {{{"A"}, {}, {near_turn, identity}}};
  parts.assemblies = {assembly, second};
  parts.metadata.remark_300_detail = "two lines\nof detail";
  BioRefinementInfo refinement;
  refinement.id = "X-RAY DIFFRACTION";
  // Filled by position, so the order of the fields matters. An unknown count is -1 and an unknown
  // number is NAN.
  refinement.basic = {1.8, 30, 99.2, 45000, -1, 2250, NAN, 0.19, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
  refinement.mean_b = NAN;
  // One unknown element makes the tensor unusable, even though the other five are known.
  refinement.aniso_b = {NAN, 1, 1, 1, 1, 1};
  refinement.luzzati_error = NAN;
  refinement.dpi_blow_r = refinement.dpi_blow_rfree = refinement.dpi_cruickshank_r = NAN;
  refinement.dpi_cruickshank_rfree = NAN;
  refinement.restr_stats.push_back({"f_bond_d", -1, NAN, "", 0.012});
  // This shell lacks the count of observed reflections but has 4000 for work and 200 for free, so
  // the missing one can be derived.
  BioBasicRefinementInfo shell{1.8, NAN, 98.0, -1, 4000, 200, NAN, 0.3, 0.35, NAN, NAN, NAN, NAN, NAN, NAN};
  refinement.bins.push_back(shell);
  BioTlsGroup group;
  group.id = "1";
  group.origin = {1, 2, 3};
  group.t = {NAN, NAN, NAN, NAN, NAN, NAN};
  // The end of this range carries an insertion code and its start does not, so the two columns can
  // be told apart.
  group.selections.push_back({"B", {10, std::nullopt}, {45, 'A'}, ""});
  group.selections.push_back({"A", {1, std::nullopt}, {3, std::nullopt}, "all"});
  refinement.tls_groups.push_back(group);
  BioRefinementInfo free_only = refinement;
  free_only.id = "";
  // The reverse of the first refinement: the observed count is unknown while work and free counts
  // are given, and the free R factor is the known one.
  free_only.basic = {NAN, NAN, NAN, -1, 40000, 2000, NAN, NAN, 0.22, NAN, NAN, NAN, NAN, NAN, NAN};
  free_only.bins.clear();
  free_only.restr_stats.clear();
  free_only.tls_groups = {group};
  free_only.tls_groups[0].id = "";
  // Keeps the first of the two selections, so the two refinements hold three selections in total.
  free_only.tls_groups[0].selections.resize(1);
  parts.metadata.refinement = {refinement, free_only};
  parts.metadata.software.push_back({"REFMAC", "5.8", "", "", "", "", BioSoftwareClassification::Refinement});
  parts.metadata.software.push_back({"XDS", "", "2020-01-01", "", "", "", BioSoftwareClassification::Unspecified});
  BioExperimentInfo experiment;
  experiment.method = "X-RAY DIFFRACTION";
  experiment.number_of_crystals = 1;
  experiment.unique_reflections = -1;
  experiment.reflections = {1.8, 30, NAN, 4.1, NAN, NAN, 12.5};
  experiment.shells.push_back({1.8, 1.9, 95, NAN, NAN, NAN, NAN});
  parts.metadata.experiments.push_back(experiment);
  BioExperimentalCrystalInfo crystal;
  crystal.id = "1";
  crystal.ph = NAN;
  BioExperimentalCrystalInfo grown = crystal;
  grown.id = "2";
  // One crystal of two has a pH. That is enough to bring in the growth category, which must then
  // list both.
  grown.ph = 7.5;
  BioDiffractionInfo diffraction;
  diffraction.id = "1";
  diffraction.temperature = 100;
  diffraction.mono_or_laue = 'M';
  diffraction.beamline = "ID 23";
  // Attached to the second crystal, so a writer that always used the first crystal's id would be
  // caught.
  grown.diffractions.push_back(diffraction);
  parts.metadata.crystals = {crystal, grown};
  return parts;
}

// The layout of the categories the reader does not read yet, on a
// hand-built structure.
TEST(MmcifWrite, AnnotationCategoriesOfAHandBuiltStructure) {
  const auto structure = BioStructure::from_parts(annotated_parts());
  ASSERT_TRUE(structure) << structure.error().message();
  const auto written = write_mmcif(*structure);
  ASSERT_TRUE(written) << written.error().message();
  const std::string& text = *written;
  // Run before the column checks, so that invalid text stops the test once instead of failing in
  // every one of them.
  ASSERT_TRUE(parse_cif(text, "t")) << text;
  const auto column = [&](std::string_view tag) { return written_column(text, tag); };
  using Texts = std::vector<std::string>;
  // Connections: the missing partner drops its row; the measured distance
  // and symmetry code; no image in another unit without a crystal.
  EXPECT_EQ(column("_struct_conn.id"), (Texts{"disulf1", "?"}));
  EXPECT_EQ(column("_struct_conn.conn_type_id"), (Texts{"disulf", "."}));
  EXPECT_EQ(column("_struct_conn.ptnr2_symmetry"), (Texts{"1_555", "1_555"}));
  // The SG atoms are atoms 4 and 7 and lie at x = 4 and x = 7, hence 3.0000. The second connection
  // has no image to measure to, and its distance is written as Inf.
  EXPECT_EQ(column("_struct_conn.pdbx_dist_value"), (Texts{"3.0000", "Inf"}));
  EXPECT_EQ(column("_struct_conn.ptnr1_label_atom_id"), (Texts{"SG", "SG"}));
  // The connection of unknown kind adds no type row.
  EXPECT_EQ(column("_struct_conn_type.id"), Texts{"disulf"});
  EXPECT_TRUE(column("_struct_conn.ccp4_link_id").empty());
  // Helices: the one whose end is missing is skipped without using a number.
  EXPECT_EQ(column("_struct_conf.id"), (Texts{"H1", "H2"}));
  // The first length is the one stored in the helix; the stored -1 of the other means unknown. It
  // is not computed from the residues, which would give 2 for residues 2 to 3.
  EXPECT_EQ(column("_struct_conf.pdbx_PDB_helix_length"), (Texts{"3", "?"}));
  EXPECT_EQ(column("_struct_conf.pdbx_PDB_helix_class"), (Texts{"1", "5"}));
  EXPECT_EQ(column("_struct_conf_type.id"), Texts{"HELX_P"});
  // Sheets: order rows for strands with a sense; a strand naming no residue
  // keeps its number but has no range row.
  EXPECT_EQ(column("_struct_sheet.number_strands"), Texts{"3"});
  EXPECT_EQ(column("_struct_sheet_order.sense"), (Texts{"anti-parallel", "parallel"}));
  // Each order row links a strand to the one before it: 1 to 2 and 2 to 3. Strand 3 is named here
  // although it has no range row.
  EXPECT_EQ(column("_struct_sheet_order.range_id_2"), (Texts{"2", "3"}));
  EXPECT_EQ(column("_struct_sheet_range.id"), (Texts{"1", "2"}));
  // Range 1 is the previous strand's atom, CA of residue 1, and range 2 the strand's own, N of
  // residue 2. In the strand they are stored the other way round.
  EXPECT_EQ(column("_pdbx_struct_sheet_hbond.range_1_label_atom_id"), Texts{"CA"});
  EXPECT_EQ(column("_pdbx_struct_sheet_hbond.range_2_label_atom_id"), Texts{"N"});
  // Assemblies: pooled operators, derived counts, one property row.
  EXPECT_EQ(column("_pdbx_struct_assembly.details"), (Texts{"author_defined_assembly", "?"}));
  EXPECT_EQ(column("_pdbx_struct_assembly.oligomeric_details"), (Texts{"dimeric", "24-meric"}));
  // The count is derived from the wording: "Dimeric" gives 2, and the number in front of "-meric"
  // is taken as it is.
  EXPECT_EQ(column("_pdbx_struct_assembly.oligomeric_count"), (Texts{"2", "24"}));
  EXPECT_EQ(column("_pdbx_struct_assembly_prop.type"), Texts{"'ABSA (A^2)'"});
  // The list is shared by both assemblies: the identity is 1 and the turn is 2. The second
  // assembly finds both already there, its nearly equal turn included, and refers to them as 2,1.
  EXPECT_EQ(column("_pdbx_struct_assembly_gen.oper_expression"), (Texts{"1,2", "2,1"}));
  EXPECT_EQ(column("_pdbx_struct_assembly_gen.asym_id_list"), (Texts{"A", "A"}));
  EXPECT_EQ(column("_pdbx_struct_oper_list.type"), (Texts{"'identity operation'", "'crystal symmetry operation'"}));
  // The biological description as a text field.
  EXPECT_EQ(column("_struct_biol.details"), Texts{";two lines\nof detail\n;"});
  // Refinement: the observed and work counts derived, optional columns.
  EXPECT_EQ(column("_refine.ls_number_reflns_obs"), (Texts{"45000", "42000"}));
  // Of the observed, work and free counts the missing one follows from the others. The first
  // refinement has 45000 observed and 2250 free, so 42750 remain for work; the second has 40000 +
  // 2000 = 42000 observed.
  EXPECT_EQ(column("_refine.ls_number_reflns_R_work"), (Texts{"42750", "40000"}));
  EXPECT_EQ(column("_refine.ls_number_reflns_R_free"), (Texts{"2250", "2000"}));
  // Unknown values are not all marked alike: this column uses "?" and the resolution limit below
  // uses ".". The comparisons are on raw text, so the difference counts.
  EXPECT_EQ(column("_refine.ls_R_factor_R_free"), (Texts{"?", "0.22"}));
  EXPECT_EQ(column("_refine.ls_d_res_high"), (Texts{"1.8", "."}));
  EXPECT_EQ(column("_refine.pdbx_refine_id"), (Texts{"'X-RAY DIFFRACTION'", "''"}));
  // No refinement has a complete tensor, so the column is left out instead of being filled with
  // null marks. The mean B factor below is treated in the same way.
  EXPECT_TRUE(column("_refine.aniso_B[1][1]").empty());
  EXPECT_TRUE(column("_refine.B_iso_mean").empty());
  EXPECT_TRUE(column("_refine_analyze.entry_id").empty());
  EXPECT_EQ(column("_refine_ls_restr.number"), Texts{"?"});
  EXPECT_EQ(column("_refine_ls_shell.d_res_low"), Texts{"?"});
  // The sum of the shell's work and free counts, 4000 + 200.
  EXPECT_EQ(column("_refine_ls_shell.number_reflns_obs"), Texts{"4200"});
  EXPECT_TRUE(column("_refine_ls_shell.pdbx_fsc_work").empty());
  // TLS: groups, selection rows numbered across refinements.
  EXPECT_EQ(column("_pdbx_refine_tls.id"), (Texts{"1", "."}));
  EXPECT_EQ(column("_pdbx_refine_tls.T[1][1]"), (Texts{"?", "?"}));
  // The numbering does not start again at the second refinement: two selections in the first and
  // one in the second give 1, 2, 3.
  EXPECT_EQ(column("_pdbx_refine_tls_group.id"), (Texts{"1", "2", "3"}));
  EXPECT_EQ(column("_pdbx_refine_tls_group.end_auth_seq_id")[0], "45");
  EXPECT_EQ(column("_pdbx_refine_tls_group.end_PDB_ins_code")[0], "A");
  EXPECT_EQ(column("_pdbx_refine_tls_group.beg_PDB_ins_code")[0], "?");
  // Software: a date adds four columns to every row.
  EXPECT_EQ(column("_software.classification"), (Texts{"refinement", "''"}));
  EXPECT_EQ(column("_software.version"), (Texts{"5.8", "."}));
  EXPECT_EQ(column("_software.date"), (Texts{"?", "2020-01-01"}));
  // Experiment, crystal growth for every crystal once one has a pH,
  // diffraction and reflection statistics.
  EXPECT_EQ(column("_exptl.crystals_number"), Texts{"1"});
  EXPECT_EQ(column("_exptl_crystal_grow.pH"), (Texts{"?", "7.5"}));
  // The id of the crystal that holds the diffraction data, which is the second one.
  EXPECT_EQ(column("_diffrn.crystal_id"), Texts{"2"});
  EXPECT_EQ(column("_diffrn_radiation.pdbx_monochromatic_or_laue_m_l"), Texts{"M"});
  EXPECT_EQ(column("_diffrn_source.pdbx_synchrotron_beamline"), Texts{"'ID 23'"});
  // The experiment names no diffraction set, so the link stays a null mark even though a set
  // exists under the second crystal.
  EXPECT_EQ(column("_reflns.pdbx_diffrn_id"), Texts{"."});
  EXPECT_EQ(column("_reflns.percent_possible_obs"), Texts{"?"});
  EXPECT_EQ(column("_reflns_shell.d_res_low"), Texts{"1.9"});
  // Header: the block name, the one-letter sequence and the reference-free
  // entity leave the reference loops empty.
  EXPECT_TRUE(text.starts_with("data_1ABC\n_entry.id 1ABC\n"));
  EXPECT_EQ(column("_entity_poly.pdbx_seq_one_letter_code"), Texts{"ACC"});
  EXPECT_TRUE(column("_struct_ref.id").empty());
  EXPECT_EQ(column("_symmetry.space_group_name_H-M"), Texts{"''"});
  // These parts define no crystal; the cell category is still written, with an edge of 1.
  EXPECT_EQ(column("_cell.length_a"), Texts{"1"});
  // Category order follows the writer's fixed sequence.
  std::size_t last = 0;
  // The dot at the end of a category keeps "_entity." from matching "_entity_poly.", and the
  // newline put in front limits the search to the start of a line. Each category must begin after
  // the one before it.
  for (const char* tag : {"_entry.id", "_cell.", "_symmetry.", "_entity.", "_entity_poly.", "_chem_comp.", "_exptl.",
                          "_exptl_crystal.", "_diffrn.", "_reflns.", "_refine.", "_refine_ls_restr.",
                          "_refine_ls_shell.", "_struct_asym.", "_struct_conf.", "_struct_conf_type.",
                          "_struct_sheet.", "_struct_sheet_order.", "_struct_biol.", "_pdbx_struct_assembly.",
                          "_pdbx_struct_oper_list.", "_struct_conn.", "_struct_conn_type.", "_atom_type.",
                          "_entity_poly_seq.", "_atom_site.", "_pdbx_refine_tls.", "_software."}) {
    const std::size_t at = text.find(std::string("\n") + tag);
    ASSERT_NE(at, std::string::npos) << tag;
    EXPECT_GT(at, last) << tag;
    last = at;
  }
}

// Each group flag turned off alone, under every style, still gives valid
// CIF that holds no category the default text lacks, and the structure
// reads back whenever the atom sites are written.
TEST(MmcifWrite, EveryGroupFlagAloneAndEveryStyleGiveValidText) {
  const auto annotated = BioStructure::from_parts(annotated_parts());
  const auto entry = read_mmcif_text(kReaderCategories);
  ASSERT_TRUE(annotated && entry);
  // Pointers to members let one loop switch off each flag in turn. The list is kept by hand, so a
  // new group flag is tested here only once it is added.
  bool BioMmcifWriteParams::*const kFlags[] = {
      &BioMmcifWriteParams::atoms,       &BioMmcifWriteParams::block_name,   &BioMmcifWriteParams::entry,
      &BioMmcifWriteParams::author,      &BioMmcifWriteParams::cell,         &BioMmcifWriteParams::entity,
      &BioMmcifWriteParams::entity_poly, &BioMmcifWriteParams::struct_ref,   &BioMmcifWriteParams::exptl,
      &BioMmcifWriteParams::refine,      &BioMmcifWriteParams::struct_asym,  &BioMmcifWriteParams::struct_conf,
      &BioMmcifWriteParams::assembly,    &BioMmcifWriteParams::conn,         &BioMmcifWriteParams::scale,
      &BioMmcifWriteParams::tls,         &BioMmcifWriteParams::group_pdb,    &BioMmcifWriteParams::software};
  for (const BioStructure* structure : {&*annotated, &*entry}) {
    // The text with default parameters is the reference for which categories a structure can give
    // at all.
    const std::string full = *write_mmcif(*structure);
    for (const BioMmcifWriteParams& style : every_style()) {
      for (bool BioMmcifWriteParams::*flag : kFlags) {
        BioMmcifWriteParams params = style;
        params.*flag = false;
        const auto text = write_mmcif(*structure, params);
        ASSERT_TRUE(text) << text.error().message();
        const auto document = parse_cif(*text, "written");
        ASSERT_TRUE(document) << document.error().message() << "\n" << *text;
        for (const CifItem& item : document->blocks.front().items) {
          const auto* pair = std::get_if<CifPair>(&item.value);
          const auto* loop = std::get_if<CifLoop>(&item.value);
          // A written block is expected to hold pairs and loops only, so an item that is not a
          // pair is taken as a loop, and its first tag names the category.
          const std::string tag = pair ? pair->tag : loop->tags.front();
          // Cuts the tag after its dot: "_cell.length_a" becomes "_cell.". Items may change form
          // with the style, so the category is looked for and not the whole tag or layout.
          EXPECT_NE(full.find(tag.substr(0, tag.find('.') + 1)), std::string::npos) << tag;
        }
        // Without atom sites there is no coordinate data to read back, so the structure check is
        // left out for that flag.
        if (params.atoms) {
          const auto again = read_mmcif_text(*text);
          ASSERT_TRUE(again) << again.error().message();
          EXPECT_EQ(again->num_atoms(), structure->num_atoms());
        }
      }
    }
  }
}

// Header, entity and symmetry categories of variations of the hand-built
// structure.
TEST(MmcifWrite, HeaderEntityAndSymmetryCategories) {
  using Texts = std::vector<std::string>;
  // Takes the parts by value so that each case can alter its own copy and move it in. Failures are
  // reported with EXPECT because the lambda returns the text.
  const auto write_parts = [](BioStructureParts parts) {
    const auto structure = BioStructure::from_parts(std::move(parts));
    EXPECT_TRUE(structure) << structure.error().message();
    const auto text = write_mmcif(*structure);
    EXPECT_TRUE(text) << text.error().message();
    return *text;
  };
  {
    // Sequences in one-letter form by the polymer's own residue kind; a
    // polymer of unknown kind and a non-polymer get no row; two subchains
    // on chains A and B; references with label ends from author numbers.
    BioStructureParts parts = annotated_parts();
    // The blank cannot be part of a block name, so the header falls back to "data_model". The
    // entry id is set apart from it in the next line, which shows that the two have different
    // sources.
    parts.source_state.name = "1 ABC";
    parts.source_state.info["_entry.id"] = "ENTRY";
    // Two methods in one text, parted by a semicolon, must come out as two rows.
    parts.source_state.info["_exptl.method"] = "X-RAY DIFFRACTION; NEUTRON DIFFRACTION";
    // Keys of this map are matched exactly, so the upper-case form does not count as a title.
    parts.source_state.info["_STRUCT.TITLE"] = "capitals";
    parts.source_state.info["_struct_keywords.text"] = "kinase";
    // With the experiments gone, the method rows have to come from the text above.
    parts.metadata.experiments.clear();
    // Splits the chain by copying it: the first keeps residues 0 and 1 and the second gets residue
    // 2. The spans, the residue's chain_id and the model's chain span are changed together because
    // they describe the same tree.
    parts.chains.push_back(parts.chains[0]);
    parts.chains[0].residue_span = {0, 2};
    parts.chains[1].residue_span = {2, 1};
    parts.chains[1].source.auth_chain_id = *pack_ascii4("B");
    parts.residues[2].chain_id = 1;
    parts.residues[2].source.subchain_id = "B";
    parts.models[0].chain_span = {0, 2};
    parts.entities[0].subchains = {"A", "B"};
    // One position of each kind: a standard residue, two alternatives, an unknown residue and a
    // name without a letter. The alternatives make five sequence rows out of four positions, while
    // the one-letter form uses just the first of them.
    parts.entities[0].full_sequence = {"ALA", "MSE,MET", "UNK", "XYZ"};
    BioEntityDbRef ref;
    ref.db_name = "UNP";
    ref.accession_code = "P12345";
    // Only author numbers are given, so the label ends have to be derived. The database end is
    // left unset to show that it is not guessed from the length.
    ref.seq_begin = PdbSeqId{1, std::nullopt};
    ref.seq_end = PdbSeqId{2, std::nullopt};
    ref.db_begin = PdbSeqId{20, std::nullopt};
    parts.entities[0].dbrefs.push_back(ref);
    // Further entities, each for one outcome: DNA letters, a DNA residue in an RNA chain, an
    // unknown polymer kind, a non-polymer and a polymer without a sequence.
    for (const auto& [id, kind, polymer, sequence] :
         std::vector<std::tuple<std::string, EntityKind, PolymerKind, std::vector<std::string>>>{
             {"2", EntityKind::Polymer, PolymerKind::Dna, {"DA", "DT"}},
             {"3", EntityKind::Polymer, PolymerKind::Rna, {"DA"}},
             {"4", EntityKind::Polymer, PolymerKind::Unknown, {"ALA"}},
             {"5", EntityKind::NonPolymer, PolymerKind::Unknown, {"HEM"}},
             {"6", EntityKind::Polymer, PolymerKind::PeptideL, {}}}) {
      BioEntityRow entity;
      entity.source.source_entity_id = id;
      entity.kind = kind;
      entity.polymer_kind = polymer;
      entity.full_sequence = sequence;
      parts.entities.push_back(entity);
    }
    // The flag tells whether the coordinates of the copy are already present: false is written as
    // "generate" and true as "given".
    parts.ncs_operators.push_back({"1", false, {}});
    parts.ncs_operators.push_back({"2", true, {}});
    // An id kept from the source for the leading operator row, which is written ahead of the two
    // operators above.
    parts.source_state.info["_struct_ncs_oper.id"] = "9";
    const std::string text = write_parts(std::move(parts));
    EXPECT_TRUE(text.starts_with("data_model\n_entry.id ENTRY\n")) << text;
    EXPECT_EQ(written_column(text, "_cell.entry_id"), Texts{"ENTRY"});
    EXPECT_EQ(written_column(text, "_entity_poly.entity_id"), (Texts{"1", "2", "3", "6"}));
    // MSE and XYZ have no letter and UNK is X. DA is a plain A in the DNA entity, but in the RNA
    // entity it is foreign and stays in parentheses. The entity without a sequence gets "?".
    EXPECT_EQ(written_column(text, "_entity_poly.pdbx_seq_one_letter_code"), (Texts{"A(MSE)X(XYZ)", "AT", "(DA)", "?"}));
    EXPECT_EQ(written_column(text, "_entity_poly.pdbx_strand_id"), (Texts{"A,B", "?", "?", "?"}));
    EXPECT_EQ(written_column(text, "_entity_poly.type")[1], "polydeoxyribonucleotide");
    EXPECT_EQ(written_column(text, "_struct_ref.db_code"), Texts{"."});
    EXPECT_EQ(written_column(text, "_struct_ref_seq.pdbx_strand_id"), (Texts{"A", "B"}));
    // Chain B holds only residue 3: its label ends follow by the same offset.
    EXPECT_EQ(written_column(text, "_struct_ref_seq.seq_align_beg"), (Texts{"1", "1"}));
    // Author and label numbers differ by 0 in this structure, so author range 1 to 2 is label
    // range 1 to 2 for both chains.
    EXPECT_EQ(written_column(text, "_struct_ref_seq.seq_align_end"), (Texts{"2", "2"}));
    EXPECT_EQ(written_column(text, "_struct_ref_seq.db_align_beg"), (Texts{"20", "20"}));
    EXPECT_EQ(written_column(text, "_struct_ref_seq.db_align_end"), (Texts{"?", "?"}));
    EXPECT_EQ(written_column(text, "_struct_ref_seq.pdbx_seq_align_beg_ins_code"), (Texts{"?", "?"}));
    EXPECT_EQ(written_column(text, "_struct_asym.id"), (Texts{"A", "B"}));
    EXPECT_EQ(written_column(text, "_exptl.method"), (Texts{"'X-RAY DIFFRACTION'", "'NEUTRON DIFFRACTION'"}));
    EXPECT_EQ(written_column(text, "_exptl.entry_id"), (Texts{"ENTRY", "ENTRY"}));
    EXPECT_TRUE(written_column(text, "_struct.title").empty());
    EXPECT_EQ(written_column(text, "_struct_keywords.text"), Texts{"kinase"});
    EXPECT_TRUE(written_column(text, "_struct_keywords.pdbx_keywords").empty());
    EXPECT_EQ(written_column(text, "_struct_ncs_oper.id"), (Texts{"9", "1", "2"}));
    EXPECT_EQ(written_column(text, "_struct_ncs_oper.code"), (Texts{"given", "generate", "given"}));
    // Every polymer entity with a sequence, of unknown polymer kind too.
    EXPECT_EQ(written_column(text, "_entity_poly_seq.mon_id").size(), 5u + 2 + 1 + 1);
    // Names from residues with atoms and from sequences are merged. CYS comes from the residues;
    // MET is absent because it is only the second alternative of a position.
    EXPECT_EQ(written_column(text, "_chem_comp.id"), (Texts{"ALA", "CYS", "DA", "DT", "HEM", "MSE", "UNK", "XYZ"}));
  }
  {
    // Subchains A, A, B, A give three asymmetric units; element types in
    // atomic-number order with deuterium last; an empty title is quoted.
    BioStructureParts parts = annotated_parts();
    parts.source_state.info["_struct.title"] = "";
    parts.residues[0].source.subchain_id = "A";
    // Breaks the run of subchain A in two. Units follow runs of residues and are not merged by id,
    // so A is listed twice; the entity does not list B, so that unit has no entity id.
    parts.residues[1].source.subchain_id = "B";
    parts.residues[2].source.subchain_id = "A";
    // Overrides the elements of atoms 0 to 3 with iron, deuterium, unknown and plain hydrogen.
    // Atoms 4 to 7 keep S, N, C and S.
    parts.atoms[0].element = 26;
    parts.atoms[1].element = 1;
    parts.atoms[1].isotope_mass_number = 2;
    parts.atoms[2].element = 0;
    parts.atoms[3].element = 1;
    const std::string text = write_parts(std::move(parts));
    EXPECT_EQ(written_column(text, "_struct_asym.id"), (Texts{"A", "B", "A"}));
    EXPECT_EQ(written_column(text, "_struct_asym.entity_id"), (Texts{"1", "?", "1"}));
    EXPECT_EQ(written_column(text, "_atom_type.symbol"), (Texts{"X", "H", "C", "N", "S", "FE", "D"}));
    // Deuterium has a row of its own in the type list but is written as H in the atom sites. An
    // unknown element also differs between the two: X in the list and "*" here.
    EXPECT_EQ(written_column(text, "_atom_site.type_symbol")[1], "H");
    EXPECT_EQ(written_column(text, "_atom_site.type_symbol")[2], "*");
    EXPECT_EQ(written_column(text, "_struct.title"), Texts{"''"});
    EXPECT_EQ(written_column(text, "_struct.entry_id"), Texts{"1ABC"});
  }
}

// Bad input: text that cannot leave as UTF-8 and paths that cannot be
// written give typed errors and leave no file behind.
TEST(MmcifWrite, FailuresLeaveNoFile) {
  // The process id keeps test runs at the same time from sharing a folder, which the file listing
  // at the end depends on.
  const auto dir = std::filesystem::temp_directory_path() / ("tarvex_mmcif_write_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto structure = read_mmcif_text(kReaderCategories);
  ASSERT_TRUE(structure);
  // The parent folder does not exist, and the writer is expected to report that and not to create
  // it.
  const std::string missing_dir = (dir / "no_such_dir" / "out.cif").string();
  const auto refused = write_mmcif_file(*structure, {}, missing_dir);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant_name(), "FileWrite");
  EXPECT_EQ(refused.error().message(), "failed to write mmCIF file " + missing_dir + ": No such file or directory");

  // A folder in the way is refused and left as it was.
  const auto in_the_way = dir / "taken.cif";
  // The inner folder makes this one non-empty, so it could not be cleared away by a plain remove.
  std::filesystem::create_directories(in_the_way / "inner");
  EXPECT_FALSE(write_mmcif_file(*structure, {}, in_the_way.string()));

  // A title with a Latin-1 byte cannot be written as UTF-8 text; the
  // existing file keeps its contents.
  BioStructureParts latin_parts = annotated_parts();
  // In UTF-8 the byte E9 opens a three-byte sequence, and here nothing follows it, so the title is
  // not valid text.
  latin_parts.source_state.info["_struct.title"] = "CAF\xe9";
  const auto latin = BioStructure::from_parts(std::move(latin_parts));
  // Building the structure accepts the bytes; the fault is expected from the writer.
  ASSERT_TRUE(latin);
  const auto text = write_mmcif(*latin);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().variant_name(), "Io");
  const auto kept = dir / "kept.cif";
  ASSERT_TRUE(write_mmcif_file(*structure, {}, kept.string()));
  const std::string before = [&] {
    std::ifstream in(kept);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(before, *write_mmcif(*structure));
  // The same structure now aims at a file that exists. As files are written in place, the text
  // must be complete and checked before the file is opened, or the old contents would be lost.
  EXPECT_FALSE(write_mmcif_file(*latin, {}, kept.string()));
  std::ifstream in(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  // A multi-line text with a line starting with ';' has no CIF form: a
  // typed error, not a document that reads back otherwise.
  BioStructureParts semicolon_parts = annotated_parts();
  // In CIF a line that starts with ';' closes a text field, so the second line would end the value
  // early.
  semicolon_parts.metadata.remark_300_detail = "first line\n; second line";
  const auto semicolon = BioStructure::from_parts(std::move(semicolon_parts));
  ASSERT_TRUE(semicolon);
  const auto unwritable = write_mmcif(*semicolon);
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().message(),
            "mmCIF document error: cif:0:0: a multi-line text with a line starting with ';' cannot be written as a "
            "CIF value");
  EXPECT_FALSE(write_mmcif_file(*semicolon, {}, (dir / "semicolon.cif").string()));
  std::vector<std::string> left;
  // Lists what the refused writes left behind, temporary files included. The order of a directory
  // listing is not defined, so the names are sorted first.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"kept.cif", "taken.cif"}));
  std::filesystem::remove_all(dir);
}

// The file is written in place: a link is written through to the file it
// names, an existing file keeps its permission bits and its second name, a
// name as long as the system takes is written, and a path ending in "/"
// names a folder, refused with nothing made.
TEST(MmcifWrite, FilesAreWrittenInPlace) {
  namespace fs = std::filesystem;
  const auto dir =
      fs::temp_directory_path() / ("tarvex_mmcif_in_place_" + std::to_string(::getpid()));
  // Process ids are reused, so a folder left by a run that stopped early is cleared first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto structure = read_mmcif_text(kReaderCategories);
  ASSERT_TRUE(structure);
  const std::string text = *write_mmcif(*structure);
  const auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto put = [](const fs::path& path, std::string_view bytes) {
    std::ofstream(path) << bytes;
  };

  put(dir / "named.cif", "old");
  // The target is relative, so it is resolved from the folder of the link and not from the working
  // directory.
  fs::create_symlink("named.cif", dir / "link.cif");
  ASSERT_TRUE(write_mmcif_file(*structure, {}, (dir / "link.cif").string()));
  // A writer that renamed a new file over the path would turn the link into a regular file and
  // leave named.cif with its old contents.
  EXPECT_TRUE(fs::is_symlink(dir / "link.cif"));
  EXPECT_EQ(contents(dir / "named.cif"), text);

  put(dir / "kept.cif", "old");
  // Mode 0640 differs from what new files usually get, so replacing the file would show in its
  // permissions.
  fs::permissions(dir / "kept.cif", fs::perms(0640));
  fs::create_hard_link(dir / "kept.cif", dir / "second.cif");
  ASSERT_TRUE(write_mmcif_file(*structure, {}, (dir / "kept.cif").string()));
  EXPECT_EQ(fs::status(dir / "kept.cif").permissions(), fs::perms(0640));
  // Both names belong to one file. The new text appears under the second name only if that very
  // file was written and not replaced.
  EXPECT_EQ(contents(dir / "second.cif"), text);

  // 251 + 4 = 255 bytes, the usual limit for a file name on Linux. A temporary name made by adding
  // a suffix to this one would be too long.
  const fs::path longest = dir / (std::string(251, 'x') + ".cif");
  ASSERT_TRUE(write_mmcif_file(*structure, {}, longest.string()));
  EXPECT_EQ(contents(longest), text);

  // The slash is added to the string, since it is this last character that makes the path name a
  // folder.
  const std::string folder_form = (dir / "absent.cif").string() + "/";
  const auto refused = write_mmcif_file(*structure, {}, folder_form);
  ASSERT_FALSE(refused);
  // The error speaks of a directory although nothing exists at that path; the form of the path
  // decides. The check below makes sure that no file was made under the name without the slash.
  EXPECT_EQ(refused.error().message(),
            "failed to write mmCIF file " + folder_form + ": Is a directory");
  EXPECT_FALSE(fs::exists(dir / "absent.cif"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvex::bio
