/*
 * Tests how mmCIF annotation tables become helices, sheets and connections. The first test reads
 * one entry from disk in both mmCIF and PDB form and uses the PDB result as the reference. The
 * others build small documents from a shared loop header plus rows written in the test, then check
 * the parsed values and after them the rows that must fail. Helix and sheet tests hand a parsed
 * block straight to read_helices or read_sheets, while connection tests go through
 * read_mmcif_text, because label identifiers are resolved against the atom table. The header
 * constants fix the column order, so a changed column means changing the rows that follow it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "bio/bio.hpp"
#include "bio/mmcif_read/connections.hpp"
#include "bio/mmcif_read/secondary_structure.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// Opens in binary mode so that line endings reach the parser unchanged. A file that cannot be
// opened yields an empty string here, so the failure shows up later, at the caller's check of the
// parse.
std::string annotation_entry_text(const std::string& name) {
  std::ifstream in(testing::data_file("structures/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts a data block header in front of the body, so callers pass bare loops and items and find
// them in blocks[0]. A body that does not parse is printed with the failure.
CifDocument annotation_document(const std::string& body) {
  auto document = parse_cif("data_t\n" + body, "t.cif");
  EXPECT_TRUE(document.has_value()) << body;
  return document ? std::move(*document) : CifDocument{};
}

// Builds the expected address for a comparison. The chain and residue name are unpacked without a
// check, so both must be texts that pack_ascii4 accepts. Parts that are not passed keep their
// defaults, and altloc has no parameter: a test that expects one sets it on the result.
AtomAddress address_of(std::string_view chain, std::optional<std::int32_t> number, std::string_view name,
                       std::optional<char> code = std::nullopt, std::string_view atom = "") {
  AtomAddress address;
  address.chain_name = *pack_ascii4(chain);
  address.residue.sequence_number = number;
  if (code) address.residue.insertion_code = static_cast<std::uint8_t>(*code);
  address.residue.name = *pack_ascii4(name);
  address.logical_atom_name = std::string(atom);
  return address;
}

// The entry's helices and connections read from mmCIF agree with those of
// its PDB file.
TEST(MmcifAnnotations, EntryAgreesWithItsPdbFile) {
  const auto cif = read_mmcif_text(annotation_entry_text("1A8O.cif"));
  ASSERT_TRUE(cif.has_value()) << cif.error().message();
  const auto pdb = read_pdb(annotation_entry_text("1A8O.pdb"), "1A8O.pdb");
  ASSERT_TRUE(pdb.has_value());
  // The fixed count keeps two empty lists from passing as agreement, and the size check after it
  // must stop the test, because the loop indexes both lists with one counter.
  ASSERT_EQ(cif->helices().size(), 5u);
  ASSERT_EQ(cif->helices().size(), pdb->helices().size());
  for (std::size_t h = 0; h < cif->helices().size(); ++h) {
    const BioHelix& a = cif->helices()[h];
    const BioHelix& b = pdb->helices()[h];
    EXPECT_EQ(a.start.chain_name, b.start.chain_name) << h;
    EXPECT_EQ(a.start.residue.sequence_number, b.start.residue.sequence_number) << h;
    EXPECT_EQ(a.end.residue.sequence_number, b.end.residue.sequence_number) << h;
    // The PDB name is trimmed before the comparison while the mmCIF name is compared as it stands,
    // so padding on the mmCIF side would fail here.
    EXPECT_EQ(a.start.residue.name.text(), trimmed_name_text(b.start.residue.name)) << h;
    EXPECT_EQ(a.pdb_helix_class, b.pdb_helix_class) << h;
    EXPECT_EQ(a.length, b.length) << h;
  }
  // A whole address is compared here, so an unexpected insertion code or atom name on the helix
  // start would also show, which the field comparisons in the loop would miss.
  EXPECT_EQ(cif->helices()[0].start, address_of("A", 161, "PHE"));
  EXPECT_TRUE(cif->sheets().empty());
  ASSERT_EQ(cif->connections().size(), 7u);
  ASSERT_EQ(cif->connections().size(), pdb->connections().size());
  for (std::size_t c = 0; c < cif->connections().size(); ++c) {
    const BioConnection& a = cif->connections()[c];
    const BioConnection& b = pdb->connections()[c];
    EXPECT_EQ(a.kind, b.kind) << c;
    EXPECT_EQ(a.asu, BioAsu::Same) << c;
    // Pairs of pointers let one body check both partners without copying the addresses.
    for (const auto& [x, y] : {std::pair{&a.partner1, &b.partner1}, std::pair{&a.partner2, &b.partner2}}) {
      EXPECT_EQ(x->chain_name, y->chain_name) << c;
      EXPECT_EQ(x->residue.sequence_number, y->residue.sequence_number) << c;
      EXPECT_EQ(x->residue.name.text(), trimmed_name_text(y->residue.name)) << c;
    }
    // PDB files give these distances to two decimals, so rounding alone can differ by up to 0.005:
    // 2.034 against 2.03 is off by 0.004. The tolerance sits just above that limit.
    EXPECT_NEAR(a.reported_distance, b.reported_distance, 0.006) << c;
  }
  // The assembly: the same operators as the PDB file's REMARK 350, applied
  // to subchains A and B (the PDB file names author chains instead).
  ASSERT_EQ(cif->assemblies().size(), 1u);
  ASSERT_EQ(cif->assemblies().size(), pdb->assemblies().size());
  const BioAssembly& assembly = cif->assemblies()[0];
  EXPECT_TRUE(assembly.author_determined);
  EXPECT_EQ(assembly.oligomeric_count, 2);
  ASSERT_EQ(assembly.generators.size(), 1u);
  EXPECT_EQ(assembly.generators[0].subchains, (std::vector<std::string>{"A", "B"}));
  // The operators of the PDB assembly are flattened across its generators, since they need not be
  // grouped as in the single mmCIF generator. Their order still matters, because the lists are
  // compared index by index.
  std::vector<BioTransform> from_pdb;
  for (const BioAssemblyGenerator& generator : pdb->assemblies()[0].generators) {
    for (const BioAssemblyOperator& op : generator.operators) from_pdb.push_back(op.transform);
  }
  ASSERT_EQ(assembly.generators[0].operators.size(), from_pdb.size());
  for (std::size_t k = 0; k < from_pdb.size(); ++k) {
    EXPECT_TRUE(assembly.generators[0].operators[k].transform.approx(from_pdb[k], 1e-6)) << k;
  }
  EXPECT_EQ(cif->connections()[0].name, "disulf1");
  EXPECT_EQ(cif->connections()[0].kind, BioConnectionKind::Disulf);
  EXPECT_EQ(cif->connections()[0].partner1, address_of("A", 198, "CYS", std::nullopt, "SG"));
}

// Ten columns: the type, four for the start, three for the end, then class and length. The end has
// no insertion code column, so an end code could come only from a suffix on its number.
constexpr std::string_view kConf =
    "loop_\n_struct_conf.conf_type_id\n_struct_conf.beg_auth_asym_id\n_struct_conf.beg_label_comp_id\n"
    "_struct_conf.beg_auth_seq_id\n_struct_conf.pdbx_beg_PDB_ins_code\n_struct_conf.end_auth_asym_id\n"
    "_struct_conf.end_label_comp_id\n_struct_conf.end_auth_seq_id\n_struct_conf.pdbx_PDB_helix_class\n"
    "_struct_conf.pdbx_PDB_helix_length\n";

// Five rows give four helices, because the TURN_TY1_P row is skipped; index 2 is therefore the
// HELX_LH_PP_P row. The lower-case helx_p shows that the type is matched without regard to case.
TEST(MmcifAnnotations, HelicesKeepTheirClassLengthAndEnds) {
  const CifDocument document = annotation_document(
      std::string(kConf) +
      "HELX_P A ALA 12A ? A GLY 20 5 9\nhelx_p B SER 1 . B SER 4 0 0\nTURN_TY1_P A ALA 1 ? A ALA 2 1 1\n"
      "HELX_LH_PP_P A PRO 30 ? A PRO 33 11 ?\nHELX_P ? ? ? ? ? ? ? -3 .\n");
  const auto helices = read_helices(document.blocks[0]);
  ASSERT_TRUE(helices.has_value()) << helices.error().message();
  ASSERT_EQ(helices->size(), 4u);
  // The number column holds 12A and the insertion code column a question mark, so the suffix is
  // split off: number 12, code A.
  EXPECT_EQ((*helices)[0].start, address_of("A", 12, "ALA", 'A'));
  EXPECT_EQ((*helices)[0].end, address_of("A", 20, "GLY"));
  EXPECT_EQ((*helices)[0].pdb_helix_class, BioHelixClass::R310);
  EXPECT_EQ((*helices)[0].length, 9);
  // Class 0 falls back to UnknownHelix instead of failing, as do 11 and -3 in the later rows. Text
  // that is no number, such as alpha, is an error instead.
  EXPECT_EQ((*helices)[1].pdb_helix_class, BioHelixClass::UnknownHelix);
  EXPECT_EQ((*helices)[1].length, 0);
  EXPECT_EQ((*helices)[2].pdb_helix_class, BioHelixClass::UnknownHelix);
  // An absent length is read as -1, which keeps it apart from the length 0 written in the row
  // before.
  EXPECT_EQ((*helices)[2].length, -1);
  EXPECT_EQ((*helices)[3].start, AtomAddress{});
  EXPECT_EQ((*helices)[3].pdb_helix_class, BioHelixClass::UnknownHelix);

  // Each row departs from a valid one in a single value, so the message shows which value was
  // refused. In the third row the suffix A in 12A contradicts the B in the insertion code column;
  // either alone would do.
  const std::pair<std::string, std::string_view> faults[] = {
      {"HELX_P ABCDE ALA 1 ? A GLY 2 1 1\n",
       "start helix chain name exceeds the approved BIO representation: \"ABCDE\""},
      {"HELX_P A ALA 1 ? A GLYCINE 2 1 1\n",
       "end helix residue name exceeds the approved BIO representation: \"GLYCINE\""},
      {"HELX_P A ALA 12A B A GLY 2 1 1\n", "invalid start helix sequence identifier: Inconsistent insertion code in 12A"},
      {"HELX_P A ALA 1 ? A GLY 2 alpha 1\n", "invalid mmCIF helix class: "},
      {"HELX_P A ALA 1 ? A GLY 2 1 many\n", "invalid mmCIF helix length: "},
  };
  for (const auto& [row, message] : faults) {
    const CifDocument bad = annotation_document(std::string(kConf) + row);
    const auto read = read_helices(bad.blocks[0]);
    ASSERT_FALSE(read.has_value()) << row;
    EXPECT_TRUE(read.error().message().starts_with(message)) << read.error().message();
  }
  // A table lacking a required column is no helix at all; so is no table.
  EXPECT_TRUE(read_helices(annotation_document("loop_\n_struct_conf.conf_type_id\n_struct_conf.beg_auth_asym_id\n"
                                               "HELX_P A\n")
                               .blocks[0])
                  ->empty());
}

// Four tables meet in one result: the sheet list gives names, ranges give strands, and the order
// and hydrogen bond tables then fill in strands already present. Rows that name an unknown sheet
// or strand, such as the order row for strand 2 of B or the bond row for sheet C, are passed over
// without an error.
TEST(MmcifAnnotations, SheetsGatherStrandsSensesAndRegistration) {
  const CifDocument document = annotation_document(
      "loop_\n_struct_sheet.id\nA\nA\n"
      "loop_\n_struct_sheet_range.sheet_id\n_struct_sheet_range.id\n_struct_sheet_range.beg_auth_asym_id\n"
      "_struct_sheet_range.beg_label_comp_id\n_struct_sheet_range.beg_auth_seq_id\n"
      "_struct_sheet_range.end_auth_asym_id\n_struct_sheet_range.end_label_comp_id\n"
      "_struct_sheet_range.end_auth_seq_id\n"
      "A 1 A VAL 2 A LEU 6\nA 2 A ILE 10 A THR 14\nB 1 B GLY 1 B GLY 3\nA 3 A SER 20 A SER 22\n"
      "loop_\n_struct_sheet_order.sheet_id\n_struct_sheet_order.range_id_1\n_struct_sheet_order.range_id_2\n"
      "_struct_sheet_order.sense\nA 1 2 anti-parallel\nA 2 3 Parallel\nB 1 2 parallel\nA 1 1 ?\n"
      "loop_\n_pdbx_struct_sheet_hbond.sheet_id\n_pdbx_struct_sheet_hbond.range_id_1\n"
      "_pdbx_struct_sheet_hbond.range_id_2\n_pdbx_struct_sheet_hbond.range_1_auth_asym_id\n"
      "_pdbx_struct_sheet_hbond.range_1_label_comp_id\n_pdbx_struct_sheet_hbond.range_1_auth_seq_id\n"
      "_pdbx_struct_sheet_hbond.range_1_label_atom_id\n_pdbx_struct_sheet_hbond.range_2_auth_asym_id\n"
      "_pdbx_struct_sheet_hbond.range_2_label_comp_id\n_pdbx_struct_sheet_hbond.range_2_auth_seq_id\n"
      "_pdbx_struct_sheet_hbond.range_2_label_atom_id\n"
      "A 1 2 A VAL 3 N A ILE 12 O\nA 1 2 A LEU 5 N A ILE 11 O\nC 1 2 A VAL 3 N A ILE 12 O\n");
  const auto sheets = read_sheets(document.blocks[0]);
  ASSERT_TRUE(sheets.has_value()) << sheets.error().message();
  // Sheet A is listed twice and gives two entries, and its strands go to the first of them. B
  // appears in the range table but not in the sheet list, so it is appended: A with three strands,
  // an empty A, then B.
  ASSERT_EQ(sheets->size(), 3u);
  EXPECT_EQ((*sheets)[0].name, "A");
  ASSERT_EQ((*sheets)[0].strands.size(), 3u);
  EXPECT_TRUE((*sheets)[1].strands.empty());
  EXPECT_EQ((*sheets)[2].name, "B");
  const BioStrand& first = (*sheets)[0].strands[0];
  const BioStrand& second = (*sheets)[0].strands[1];
  // A sense belongs to the second strand of an order row. The row 1 2 anti-parallel sets strand 2
  // to -1, and 2 3 Parallel sets strand 3 to 1 despite the capital. Strand 1 is second only in the
  // row 1 1 with an unknown sense, so it stays 0.
  EXPECT_EQ(first.sense, 0);
  EXPECT_EQ(first.start, address_of("A", 2, "VAL"));
  EXPECT_EQ(first.hbond_atom1, AtomAddress{});
  EXPECT_EQ(second.sense, -1);
  EXPECT_EQ((*sheets)[0].strands[2].sense, 1);
  EXPECT_EQ(second.name, "2");
  // Two bond rows name strands 1 and 2 of sheet A, and the later one replaces the earlier: LEU 5 N
  // with ILE 11 O, not VAL 3 N with ILE 12 O. Both atoms are stored on strand 2, which is why
  // strand 1 has an empty hbond_atom1 above.
  EXPECT_EQ(second.hbond_atom1, address_of("A", 5, "LEU", std::nullopt, "N"));
  EXPECT_EQ(second.hbond_atom2, address_of("A", 11, "ILE", std::nullopt, "O"));

  // The bond table leaves out range_id_1 and stands before the range it refers to, and is read all
  // the same. What fails is x12, the number of the second atom, so the message must name
  // hbond_atom2.
  const CifDocument bad = annotation_document(
      "loop_\n_pdbx_struct_sheet_hbond.sheet_id\n_pdbx_struct_sheet_hbond.range_id_2\n"
      "_pdbx_struct_sheet_hbond.range_1_auth_asym_id\n_pdbx_struct_sheet_hbond.range_1_label_comp_id\n"
      "_pdbx_struct_sheet_hbond.range_1_auth_seq_id\n_pdbx_struct_sheet_hbond.range_1_label_atom_id\n"
      "_pdbx_struct_sheet_hbond.range_2_auth_asym_id\n_pdbx_struct_sheet_hbond.range_2_label_comp_id\n"
      "_pdbx_struct_sheet_hbond.range_2_auth_seq_id\n_pdbx_struct_sheet_hbond.range_2_label_atom_id\n"
      "A 1 A VAL 3 N A ILE x12 O\n"
      "_struct_sheet_range.sheet_id A\n_struct_sheet_range.id 1\n_struct_sheet_range.beg_auth_asym_id A\n"
      "_struct_sheet_range.beg_label_comp_id VAL\n_struct_sheet_range.beg_auth_seq_id 1\n"
      "_struct_sheet_range.end_auth_asym_id A\n_struct_sheet_range.end_label_comp_id VAL\n"
      "_struct_sheet_range.end_auth_seq_id 4\n");
  const auto failed = read_sheets(bad.blocks[0]);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("invalid hbond_atom2 sheet sequence identifier: "))
      << failed.error().message();
}

// Partner 1 is given by label identifiers and partner 2 by author ones, so a single row exercises
// both ways of naming a residue. The alternate location column exists for partner 2 alone.
constexpr std::string_view kConnLabels =
    "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_label_asym_id\n"
    "_struct_conn.ptnr1_label_seq_id\n_struct_conn.ptnr1_label_comp_id\n_struct_conn.ptnr1_label_atom_id\n"
    "_struct_conn.ptnr2_auth_asym_id\n_struct_conn.ptnr2_auth_seq_id\n_struct_conn.ptnr2_label_comp_id\n"
    "_struct_conn.ptnr2_label_atom_id\n_struct_conn.pdbx_ptnr2_label_alt_id\n_struct_conn.ptnr1_symmetry\n"
    "_struct_conn.ptnr2_symmetry\n_struct_conn.pdbx_dist_value\n_struct_conn.ccp4_link_id\n";

// These atoms supply the translation from label to author names: subchain C residues 4 and 5 are
// chain B 14 and 15A, and the zinc in subchain D, which has no label number, is B 90.
constexpr std::string_view kConnSites =
    "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.auth_asym_id\n_atom_site.auth_seq_id\n"
    "_atom_site.pdbx_PDB_ins_code\n_atom_site.label_alt_id\n"
    "ATOM 1 C CA GLY C 4 0 0 0 B 14 ? .\nATOM 2 C CA ALA C 5 0 0 0 B 15 A .\nHETATM 3 ZN ZN ZN D . 0 0 0 B 90 ? .\n";

// Each row takes a different route: c1 resolves a label number, c2 a residue without one, c3 a
// number missing from a known subchain, and c4 a subchain that does not exist. Unresolved parts
// are left empty and do not fail the read.
TEST(MmcifAnnotations, ConnectionsResolvePartnersAndSymmetry) {
  const auto read = read_mmcif_text(
      "data_t\n" + std::string(kConnLabels) +
      "c1 covale C 5 ALA CB ? ? CYS SG A 1_555 1_555 2.05 LINK1\n"
      "c2 metalc D . ZN ZN B 7 HIS NE2 ? 1_555 3_654 foo ?\n"
      "c3 COVALE C 9 ALA CB B 7 HIS NE2 . 2_555 3_555 ? .\n"
      "c4 covale_base X 1 ALA CB B 7 HIS NE2 . ? 1_555 . ?\n" +
      std::string(kConnSites));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto connections = read->connections();
  ASSERT_EQ(connections.size(), 4u);
  EXPECT_EQ(connections[0].kind, BioConnectionKind::Covale);
  // Label C 5 becomes B 15 with insertion code A. The atom name CB comes from the connection row
  // itself; the atom table holds just CA for that residue, and the address keeps CB.
  EXPECT_EQ(connections[0].partner1, address_of("B", 15, "ALA", 'A', "CB"));
  AtomAddress sulfur = address_of("", std::nullopt, "CYS", std::nullopt, "SG");
  sulfur.altloc = 'A';
  EXPECT_EQ(connections[0].partner2, sulfur);
  EXPECT_EQ(connections[0].asu, BioAsu::Same);
  EXPECT_EQ(connections[0].reported_distance, 2.05);
  EXPECT_EQ(connections[0].link_id, "LINK1");
  EXPECT_EQ(connections[1].kind, BioConnectionKind::MetalC);
  EXPECT_EQ(connections[1].partner1, address_of("B", 90, "ZN", std::nullopt, "ZN"));
  EXPECT_EQ(connections[1].asu, BioAsu::Different);
  // The operator number comes first, then the three cell digits less 5: 3_654 gives 3, then 6-5=1,
  // 5-5=0 and 4-5=-1. Partner 1 is at 1_555, so the other side is the one reported.
  EXPECT_EQ(connections[1].reported_sym, (std::array<std::int16_t, 4>{3, 1, 0, -1}));
  // Unreadable distance text such as foo becomes NaN, while an absent distance, as in the c3 row,
  // becomes 0.0.
  EXPECT_TRUE(std::isnan(connections[1].reported_distance));
  EXPECT_EQ(connections[1].link_id, "");
  // Label number 9 is not in subchain C: the chain is kept, the number not.
  EXPECT_EQ(connections[2].kind, BioConnectionKind::Unknown);
  EXPECT_EQ(connections[2].partner1, address_of("B", std::nullopt, "ALA", std::nullopt, "CB"));
  // Neither partner is at 1_555 here, as the operators are 2_555 and 3_555, so neither can be
  // reported relative to the other in the way c2 was, and this fixed value results.
  EXPECT_EQ(connections[2].reported_sym, (std::array<std::int16_t, 4>{99, 0, 0, 0}));
  EXPECT_EQ(connections[2].reported_distance, 0.0);
  EXPECT_EQ(connections[3].kind, BioConnectionKind::Unknown);
  EXPECT_EQ(connections[3].partner1, address_of("", std::nullopt, "ALA", std::nullopt, "CB"));
  // With one of the two symmetry fields absent, the partners cannot be called the same or
  // different, so the result is Any.
  EXPECT_EQ(connections[3].asu, BioAsu::Any);

  // The operator 40000 exceeds 32767, the largest value of the 16-bit reported_sym elements. The
  // last case has no atom table either, yet reports the missing partner 2 column, so the columns
  // are checked before the models are.
  const std::pair<std::string, std::string_view> faults[] = {
      {std::string(kConnLabels) + "c1 covale C 5 ALA CB B 7 HIS NE2 . 1_555 40000_555 ? ?\n" + std::string(kConnSites),
       "mmCIF connections failed: _struct_conn symmetry operator 40000 is outside the BIO reported-symmetry "
       "representation"},
      {std::string(kConnLabels) + "c1 covale C 5 ALA CB B 7 HIS NE2 AB ? ? ? ?\n" + std::string(kConnSites),
       "mmCIF connections failed: cif-value:1:1: Not a single character: AB"},
      {std::string(kConnLabels) + "c1 covale C 5 ALA CB B 7 HIS NE2 . ? ? ? ?\n",
       "mmCIF connections failed: no structural models"},
      {std::string(kConnLabels) + "c1 covale C 5 ALA CB BBBBB 7 HIS NE2 . ? ? ? ?\n" + std::string(kConnSites),
       "mmCIF connections failed: _struct_conn partner 2 chain identifier exceeds the approved BIO "
       "representation: \"BBBBB\""},
      {"loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_auth_asym_id\n"
       "_struct_conn.ptnr1_auth_seq_id\n_struct_conn.ptnr2_auth_asym_id\n_struct_conn.ptnr1_label_comp_id\n"
       "_struct_conn.ptnr2_label_comp_id\n_struct_conn.ptnr1_label_atom_id\n_struct_conn.ptnr2_label_atom_id\n"
       "c1 covale A 1 B ALA ALA N C\n",
       "mmCIF connections failed: _struct_conn without either _auth_ or _label_ asym_id+seq_id for partner 2"},
  };
  for (const auto& [body, message] : faults) {
    const auto failed = read_mmcif_text("data_t\n" + body);
    ASSERT_FALSE(failed.has_value()) << body;
    // The stage is checked apart from the text, so an error raised by another step of the read
    // cannot pass on its wording.
    EXPECT_EQ(errors::stage_of(failed.error()), errors::MmcifStage::Connections);
    EXPECT_TRUE(failed.error().message().starts_with(message)) << failed.error().message();
  }
}

}  // namespace
}  // namespace tarvex::bio
