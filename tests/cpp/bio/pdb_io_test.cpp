/*
 * Checks the PDB reader and writer against real entries, hand-written records and deliberately
 * damaged text. Small helpers build fixed-column lines, read_pdb turns the text into a structure
 * or a typed error, and the tests compare fields or the exact error message. Writer tests go
 * further: they take a structure apart with into_parts, change single values, rebuild it with
 * from_parts and compare what format_pdb returns column by column. Where written text is read
 * again, the two structures and a second writing must agree, so reader and writer also check each
 * other. The tests share the helpers and the data files but no mutable state.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// Reads in binary mode so that the bytes reach the parser unchanged. A file that cannot be opened
// raises no error here: nothing is inserted into the stream and the result is an empty string,
// which the reader accepts as a structure without atoms. Callers that depend on the content
// therefore have to check for it.
std::string shared_structure_text(const std::string& name) {
  const auto path = testing::data_file("structures/" + name);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An ATOM line with the given fields in their columns.
std::string atom_line(int serial, const char* name, const char* residue, char chain, int number,
                      double x = 1.0, const char* tail = "  1.00 10.00           C  ") {
  // The widths put the serial in columns 7-11, the name in 13-16, the chain in 22, the residue
  // number in 23-26 and the coordinates in 31-54. The 26 characters of the default tail complete
  // 80 columns, so a line with its newline takes 81 bytes. Names need their leading space: " CA"
  // puts the C in column 14. The widths are minimums, so a serial above 99999 would push the later
  // fields right.
  char line[128];
  std::snprintf(line, sizeof line, "ATOM  %5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f%s\n", serial, name,
                residue, chain, number, x, 2.0, 3.0, tail);
  return line;
}

// Folds both outcomes into one string, so a table of expected messages also catches a read that
// unexpectedly succeeds: it compares as "ok". The source name given here reappears inside the
// InputFormat messages, so those expectations depend on it.
std::string read_message(std::string_view text, const BioPdbReadParams& params = {}) {
  auto read = read_pdb(text, "<string>", params);
  return read ? std::string("ok") : read.error().message();
}

TEST(PdbRead, RealEntriesReadCompletely) {
  const std::string crambin = shared_structure_text("1crn.pdb");
  // Separates a missing data file from a parser fault, because an empty text would read
  // successfully and fail later on the atom count.
  ASSERT_FALSE(crambin.empty());
  auto s = read_pdb(crambin, "/data/1crn.pdb");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The structure's name comes from the path with directory and extension removed, hence lower
  // case, while _entry.id below comes from the HEADER record and keeps its upper case.
  EXPECT_EQ(s->name(), "1crn");
  EXPECT_EQ(s->num_atoms(), 327u);
  EXPECT_EQ(s->num_models(), 1u);
  EXPECT_EQ(s->num_residues(), 46u);
  ASSERT_TRUE(s->crystal().has_value());
  EXPECT_EQ(s->crystal()->space_group_hm, "P 1 21 1");
  EXPECT_NEAR(s->crystal()->cell.a, 40.96, 1e-9);
  // The count leaves out the identity: P 1 21 1 has two symmetry operations, which gives 1, and P
  // 43 21 2 further down has eight, which gives 7.
  EXPECT_EQ(s->crystal()->cs_count, 1);
  EXPECT_EQ(s->resolution(), 1.5);
  EXPECT_TRUE(s->source_state().has_origx);
  EXPECT_EQ(s->source_state().info.at("_entry.id"), "1CRN");
  EXPECT_EQ(s->source_state().info.at("_struct_keywords.pdbx_keywords"), "PLANT PROTEIN");
  EXPECT_FALSE(s->source_state().raw_remarks.empty());
  EXPECT_FALSE(s->metadata().authors.empty());
  EXPECT_FALSE(s->source_state().conect_map.empty());
  // The size is asserted before the elements are indexed, since an ASSERT ends the test while an
  // EXPECT would go on to read past an empty vector.
  ASSERT_EQ(s->connections().size(), 3u);
  EXPECT_EQ(s->connections()[0].name, "disulf1");
  EXPECT_EQ(s->connections()[0].kind, BioConnectionKind::Disulf);
  EXPECT_EQ(s->connections()[0].partner1.logical_atom_name, "SG");
  EXPECT_EQ(s->helices().size(), 2u);
  ASSERT_EQ(s->sheets().size(), 1u);
  EXPECT_EQ(s->sheets()[0].strands.size(), 2u);
  ASSERT_EQ(s->num_entities(), 1u);
  EXPECT_EQ(s->entities()[0].full_sequence.size(), 46u);
  // Subchain ids are the chain name, an x and a suffix: p for the polymer, w for waters, and a
  // number for a ligand, as in the Ax1 of a later test.
  EXPECT_EQ(s->entities()[0].subchains, (std::vector<std::string>{"Axp"}));
  EXPECT_EQ(s->chains()[0].entity_id, 0u);
  ASSERT_EQ(s->entities()[0].dbrefs.size(), 1u);

  const std::string capsid = shared_structure_text("1A8O.pdb");
  auto c = read_pdb(capsid, "1A8O.pdb");
  ASSERT_TRUE(c.has_value()) << c.error().message();
  EXPECT_EQ(c->num_atoms(), 644u);
  std::size_t waters = 0, selenomethionines = 0;
  for (const BioResidueRow& residue : c->residues()) {
    // The comparisons yield 0 or 1, so adding them counts the matching residues in a single pass.
    waters += residue.kind == ResidueKind::Water;
    selenomethionines += residue.name.text() == "MSE";
  }
  EXPECT_EQ(waters, 88u);
  EXPECT_GT(selenomethionines, 0u);
  EXPECT_EQ(c->mod_residues().size(), 4u);
  EXPECT_EQ(c->resolution(), 1.70);
  ASSERT_EQ(c->metadata().refinement.size(), 1u);
  const BioRefinementInfo& refinement = c->metadata().refinement[0];
  EXPECT_EQ(refinement.id, "1");
  EXPECT_EQ(refinement.basic.resolution_high, 1.70);
  EXPECT_EQ(refinement.basic.reflection_count, 9254);
  EXPECT_EQ(refinement.basic.r_work, 0.215);
  EXPECT_EQ(refinement.basic.r_free, 0.253);
  EXPECT_EQ(refinement.basic.rfree_set_count, 969);
  EXPECT_EQ(refinement.cross_validation_method, "THROUGHOUT");
  EXPECT_EQ(refinement.bin_count, 6);
  ASSERT_EQ(refinement.bins.size(), 1u);
  EXPECT_EQ(refinement.bins[0].work_set_count, 1320);
  EXPECT_EQ(refinement.bins[0].r_free, 0.3280);
  // Numbers that the entry does not give stay NaN rather than 0. NaN compares unequal to
  // everything, itself included, so these checks need std::isnan where the others use EXPECT_EQ.
  EXPECT_TRUE(std::isnan(refinement.bins[0].r_all));
  ASSERT_EQ(c->metadata().experiments.size(), 1u);
  const BioExperimentInfo& experiment = c->metadata().experiments[0];
  EXPECT_EQ(experiment.method, "X-RAY DIFFRACTION");
  EXPECT_EQ(experiment.unique_reflections, 9307);
  EXPECT_EQ(experiment.reflections.resolution_low, 25.0);
  EXPECT_TRUE(std::isnan(experiment.reflections.redundancy));  // NULL in the file
  ASSERT_EQ(experiment.shells.size(), 1u);
  EXPECT_EQ(experiment.shells[0].resolution_high, 1.70);
  // The at() calls throw on an empty vector, which the test framework reports as a failure, so no
  // separate size check is needed before the nested access.
  const BioDiffractionInfo& diffraction = c->metadata().crystals.at(0).diffractions.at(0);
  EXPECT_EQ(diffraction.source, "SYNCHROTRON");
  EXPECT_EQ(diffraction.source_type, "SSRL BEAMLINE BL1-5");
  EXPECT_EQ(diffraction.temperature, 100.0);
  EXPECT_EQ(diffraction.scattering_type, "x-ray");
  EXPECT_EQ(c->metadata().crystals[0].ph, 8.0);
  ASSERT_GE(c->metadata().software.size(), 2u);
  EXPECT_EQ(c->metadata().software[0].name, "X-PLOR");
  EXPECT_EQ(c->metadata().software[0].version, "3.843");
  EXPECT_EQ(c->metadata().software[0].classification, BioSoftwareClassification::Refinement);
  EXPECT_EQ(c->metadata().software[1].name, "DENZO");
  ASSERT_EQ(c->assemblies().size(), 1u);
  const BioAssembly& assembly = c->assemblies()[0];
  EXPECT_TRUE(assembly.author_determined);
  EXPECT_EQ(assembly.oligomeric_details, "DIMERIC");
  ASSERT_EQ(assembly.generators.size(), 1u);
  EXPECT_EQ(assembly.generators[0].chains, (std::vector<std::string>{"A"}));
  ASSERT_EQ(assembly.generators[0].operators.size(), 2u);
  EXPECT_EQ(assembly.generators[0].operators[1].name, "2");
  // Matrix entries are indexed by row and then column, so [0][1] is the second number of the
  // BIOMT1 row. The translation is kept apart from the matrix, and index 2 is the last number of
  // BIOMT3.
  EXPECT_EQ(assembly.generators[0].operators[1].transform.matrix[0][1], -1.0);
  EXPECT_EQ(assembly.generators[0].operators[1].transform.translation[2], 44.46);
  EXPECT_EQ(c->helices().size(), 5u);
  std::size_t covalent = 0, disulfide = 0;
  for (const BioConnection& connection : c->connections()) {
    covalent += connection.kind == BioConnectionKind::Covale;
    disulfide += connection.kind == BioConnectionKind::Disulf;
  }
  EXPECT_EQ(covalent, 6u);
  EXPECT_EQ(disulfide, 1u);
  EXPECT_EQ(c->crystal()->space_group_hm, "P 43 21 2");
  EXPECT_EQ(c->crystal()->cs_count, 7);
  // The waters after the chain's TER form their own subchain.
  for (const BioResidueRow& residue : c->residues()) {
    if (residue.kind == ResidueKind::Water) {
      EXPECT_EQ(residue.source.subchain_id, "Axw");
      EXPECT_EQ(residue.entity_kind, EntityKind::Water);
    }
  }
}

// Coordinates to the file's precision, B factors, occupancies, serials,
// chain and residue ids and insertion codes survive writing and reading.
void expect_same_atoms(const BioStructure& a, const BioStructure& b) {
  // The counts have to match first because the loops index both structures with the bounds of a. A
  // failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_EQ(a.num_atoms(), b.num_atoms());
  ASSERT_EQ(a.num_residues(), b.num_residues());
  for (std::size_t i = 0; i < a.num_atoms(); ++i) {
    const BioAtomRow& x = a.atoms()[i];
    const BioAtomRow& y = b.atoms()[i];
    EXPECT_EQ(x.name, y.name) << i;
    EXPECT_EQ(x.element, y.element) << i;
    EXPECT_EQ(x.altloc, y.altloc) << i;
    EXPECT_EQ(x.occupancy, y.occupancy) << i;
    EXPECT_EQ(x.b_iso, y.b_iso) << i;
    EXPECT_EQ(x.source.serial, y.source.serial) << i;
    EXPECT_EQ(x.formal_charge, y.formal_charge) << i;
    EXPECT_EQ(x.pdb_coordinate_text, y.pdb_coordinate_text) << i;
    EXPECT_EQ(x.anisou, y.anisou) << i;
    // Exact equality is intended even for floating-point coordinates: both sides were parsed from
    // decimal text with the same digits, so a tolerance would only hide a changed digit.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.position(i)->at(k), b.position(i)->at(k)) << i;
  }
  for (std::size_t r = 0; r < a.num_residues(); ++r) {
    EXPECT_EQ(a.residues()[r].name, b.residues()[r].name);
    EXPECT_EQ(a.residues()[r].source.seq_id, b.residues()[r].source.seq_id);
    // chain_id is an index into the structure's own chain table, so the names behind the indices
    // are compared and not the indices themselves.
    EXPECT_EQ(a.chains()[a.residues()[r].chain_id].source.auth_chain_id,
              b.chains()[b.residues()[r].chain_id].source.auth_chain_id);
  }
}

TEST(PdbWrite, RealEntriesRoundTrip) {
  for (const char* name : {"1crn.pdb", "1A8O.pdb"}) {
    auto first = read_pdb(shared_structure_text(name), name);
    ASSERT_TRUE(first.has_value()) << name;
    BioPdbWriteParams keep;
    // Without this the writer numbers the atoms afresh and gives TER a number of its own, so an
    // atom after a TER could come back with a different serial and the serial comparison would
    // fail.
    keep.preserve_serial = true;
    auto text = format_pdb(*first, keep);
    ASSERT_TRUE(text.has_value()) << text.error().message();
    auto second = read_pdb(*text, name);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    expect_same_atoms(*first, *second);
    // Written again, the text is the same.
    EXPECT_EQ(format_pdb(*second, keep).value(), *text) << name;
  }
}

TEST(PdbRead, ModelsTerAndHierarchy) {
  // Two HETATM lines of residue 501 around one of 502 make one residue 501.
  std::string ligands = "HETATM    1 C1   LIG A 501      1.000   2.000   3.000  1.00 10.00           C\n"
                        "HETATM    2 C1   LIG A 502      1.000   2.000   3.000  1.00 10.00           C\n"
                        "HETATM    3 C2   LIG A 501      1.000   2.000   3.000  1.00 10.00           C\n";
  auto merged = read_pdb(ligands, "<string>");
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->num_residues(), 2u);
  // A residue's atoms form one span, so the atom of the third line has to be counted with that of
  // the first although residue 502 stands between them in the text.
  EXPECT_EQ(merged->residues()[0].atom_span.len, 2u);

  // Chain A, chain B, chain A again: three segments.
  const std::string chains = atom_line(1, " CA", "ALA", 'A', 1) + atom_line(2, " CA", "ALA", 'B', 1) +
                             atom_line(3, " CA", "ALA", 'A', 1);
  EXPECT_EQ(read_pdb(chains, "x")->num_chains(), 3u);

  // TER, then a water and a ligand of the same chain.
  const std::string after_ter = atom_line(1, " CA", "ALA", 'A', 1) + "TER\n" +
                                atom_line(2, " O", "HOH", 'A', 2) + atom_line(3, " C1", "LIG", 'A', 3);
  auto t = read_pdb(after_ter, "x");
  ASSERT_TRUE(t.has_value());
  // The same chain yields three entity kinds. What precedes the TER is polymer; what follows is
  // sorted by residue name, with HOH as water and LIG as non-polymer.
  EXPECT_EQ(t->residues()[0].entity_kind, EntityKind::Polymer);
  EXPECT_EQ(t->residues()[1].entity_kind, EntityKind::Water);
  EXPECT_EQ(t->residues()[2].entity_kind, EntityKind::NonPolymer);
  EXPECT_EQ(t->residues()[0].source.subchain_id, "Axp");
  EXPECT_EQ(t->residues()[2].source.subchain_id, "Ax1");

  // Models: ATOM lines without MODEL make model 1; END stops reading.
  const std::string models = "MODEL        1\n" + atom_line(1, " CA", "ALA", 'A', 1) + "ENDMDL\n" +
                             "MODEL        2\n" + atom_line(1, " CA", "ALA", 'A', 1) + "ENDMDL\n" +
                             "END\ngarbage \xff\n";
  auto m = read_pdb(models, "x");
  ASSERT_TRUE(m.has_value());
  // The byte 0xff in the last line would matter if it were parsed, so this read also shows that
  // END stops the reader before it. Both models use atom serial 1, which is allowed because
  // serials may repeat between models.
  EXPECT_EQ(m->num_models(), 2u);
  EXPECT_EQ(m->models()[1].source_model_number, 2);

  // Empty text is not an error: the result holds one model with no atoms in it.
  EXPECT_EQ(read_pdb("", "x")->num_models(), 1u);
  // The explicit length is needed because the literal starts with a NUL byte; without it the
  // string would end there and be empty. The five bytes are the NUL and ATOM, and a line with that
  // start is not taken as an atom record.
  EXPECT_EQ(read_pdb(std::string("\0ATOM", 5), "x")->num_atoms(), 0u);
}

TEST(PdbRead, FaultsAreTypedErrors) {
  const std::string atom = atom_line(1, " CA", "ALA", 'A', 1);
  const std::pair<std::string, std::string> cases[] = {
      {"HEADER x\n" + atom.substr(0, 40) + "\n",
       "PDB input failed at line 2 during Record: AtomFields(TooShort { len: 41 })"},
      {"MODEL        1\n" + atom + "MODEL        2\n",
       "PDB input failed at line 3 during Record: ModelTransition(ModelWithoutEnd)"},
      {"MODEL        1\n" + atom + "ENDMDL\nMODEL        1\n",
       "PDB input failed at line 4 during Record: ModelTransition(DuplicateModelNumber { number: 1 })"},
      {"MODEL        1\nANISOU    1  CA  ALA A   1      100    100    100      0      0      0\n",
       "PDB input failed at line 2 during Record: ModelTransition(AnisouWithoutAtom)"},
      {atom + "ANISOU    1  CA  ALA A   1      100    100    100      0      0      0\n" +
           "ANISOU    1  CA  ALA A   1      100    100    100      0      0      0\n",
       "PDB input failed at line 3 during Record: ModelTransition(DuplicateAnisou)"},
      {"data_1ABC\n", "PDB input failed at line 1 during Record: InputFormat(Cif { source: \"<string>\" })"},
      {"{\"data_1ABC\": {}}\n",
       "PDB input failed at line 1 during Record: InputFormat(Mmjson { source: \"<string>\" })"},
      {atom.substr(0, 78) + "1*\n",
       "PDB input failed at line 1 during Record: AtomFields(Charge(PdbChargeError { digit: 49, sign: 42 }))"},
      {"CRYST1   10.000   10.000   10.000   0.00  90.00  90.00 P 1           1\n",
       "PDB input failed at line 1 during Record: Crystal(BioStructureData(ImpossibleCrystalAngle))"},
      {"REMARK   2 \xff\n",
       "PDB input failed at line 1 during Record: Remark(TextFieldNotUtf8 { valid_up_to: 11 })"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read_message(text), message) << text;

  auto failed = read_pdb(atom.substr(0, 40) + "\n", "x");
  ASSERT_FALSE(failed.has_value());
  // Besides its message an error carries named, typed fields. The loop picks out record_tag, whose
  // value is the record name without the padding that ATOM has in the file. If no such field is
  // present tag_seen stays false and the check fails.
  const auto fields = failed.error().fields();
  bool tag_seen = false;
  for (const auto& field : fields) {
    if (field.name == "record_tag") tag_seen = std::get<std::string>(field.value) == "ATOM";
  }
  EXPECT_TRUE(tag_seen);

  // A short line limit reads only the start of a line; the next reads normally.
  BioPdbReadParams short_lines;
  // The limit cuts the 80-column atom to 50 bytes, before its coordinates end. The reported length
  // is 50 and not 51, since the newline lies beyond the cut.
  short_lines.max_line_length = 50;
  EXPECT_EQ(read_message(atom, short_lines),
            "PDB input failed at line 1 during Record: AtomFields(TooShort { len: 50 })");
}

TEST(PdbRead, AtomFieldsAndAnisou) {
  // Keeps columns 1-54, where the coordinates end. Everything after them is optional: occupancy
  // falls back to 1, the B-factor to 20, and the element is worked out from the name " CA", giving
  // carbon (6).
  std::string line = atom_line(7, " CA", "ALA", 'A', 1).substr(0, 54) + "\n";
  auto s = read_pdb(line, "x");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->atoms()[0].occupancy, 1.0);
  EXPECT_EQ(s->atoms()[0].b_iso, 20.0);
  EXPECT_EQ(s->atoms()[0].element, 6);
  // One character less is refused, which pins the limit: with the newline counted, 55 bytes are
  // accepted and 54 are too short.
  EXPECT_EQ(read_message(line.substr(0, 53) + "\n"),
            "PDB input failed at line 1 during Record: AtomFields(TooShort { len: 54 })");

  // Digit and sign are accepted in either order. A field that does not start with a digit or a
  // sign, like "x ", reads as charge 0, while a digit followed by a wrong sign character is an
  // error, as the "1*" case among the faults shows.
  const std::pair<const char*, int> charges[] = {{"1-", -1}, {"-1", -1}, {"2+", 2}, {"x ", 0}};
  for (const auto& [text, charge] : charges) {
    auto c = read_pdb(atom_line(1, " CA", "ALA", 'A', 1).substr(0, 78) + text + "\n", "x");
    ASSERT_TRUE(c.has_value()) << text;
    EXPECT_EQ(c->atoms()[0].formal_charge, charge) << text;
  }
  auto aniso = read_pdb(atom_line(1, " CA", "ALA", 'A', 1) +
                            "ANISOU    1  CA  ALA A   1     1234    100    100      0      0      0\n",
                        "x");
  ASSERT_TRUE(aniso.has_value());
  // The file stores the value times 10000, so 1234 stands for 0.1234. The expected number is what
  // 1234 times the single-precision 0.0001 gives in single precision. It lies one step below the
  // float nearest to 0.1234, so an expectation of 0.1234f would fail.
  EXPECT_EQ(aniso->atoms()[0].anisou[0], 0.1233999952673912);

  // Numbers too wide for their columns continue in hybrid-36 notation. After 99999 the five-column
  // serial goes on with A0000, which is 100000, and after 9999 the four-column residue number goes
  // on with A000, which is 10000.
  auto hybrid = read_pdb(
      "ATOM  A0000  CA  ALA AA000       1.000   2.000   3.000  1.00 10.00           C\n", "x");
  ASSERT_TRUE(hybrid.has_value());
  EXPECT_EQ(hybrid->atoms()[0].source.serial, 100000);
  EXPECT_EQ(hybrid->residues()[0].source.seq_id->seq_num, 10000);
}

TEST(PdbRead, HeaderAuthorAndTransforms) {
  const std::string text =
      "HEADER    PLANT PROTEIN                           30-APR-81   1CRN              \n"
      "TITLE     CRYSTAL STRUCTURE OF\n"
      "TITLE    2 LYSOZYME\n"
      "AUTHOR    J.SMITH,A.B.VAN DER\n"
      "AUTHOR   2 WAALS,C.DOE\n"
      "MTRIX1   1  1.000000  0.000000  0.000000        0.00000    1\n"
      "MTRIX2   1  0.000000  1.000000  0.000000        0.00000    1\n"
      "MTRIX3   1  0.000000  0.000000  1.000000        0.00000    1\n"
      "MTRIX1   2  0.000000  1.000000  0.000000        1.00000\n"
      "MTRIX2   2 -1.000000  0.000000  0.000000        0.00000\n"
      "MTRIX3   2  0.000000  0.000000  1.000000        0.00000\n"
      "ORIGX1      1.000000  0.000000  0.000000        0.00000\n";
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  const auto& info = s->source_state().info;
  // The continuation number in "TITLE    2" is dropped and the two pieces are joined by one space.
  EXPECT_EQ(info.at("_struct.title"), "CRYSTAL STRUCTURE OF LYSOZYME");
  // The two-digit year 81 becomes 1981, whereas the 07 in a later test becomes 2007, so the
  // century depends on the year.
  EXPECT_EQ(info.at("_pdbx_database_status.recvd_initial_deposition_date"), "1981-04-30");
  EXPECT_EQ(info.at("_struct_ncs_oper.id"), "1");
  // Authors are split at commas after the continuation lines are joined, which is why "A.B.VAN
  // DER" and "WAALS" end up as one person. The initials, up to the last dot, then move behind the
  // surname: "A.B.VAN DER WAALS" turns into "VAN DER WAALS, A.B.".
  EXPECT_EQ(s->metadata().authors,
            (std::vector<std::string>{"SMITH, J.", "VAN DER WAALS, A.B.", "DOE, C."}));
  // Two operators are in the text but one is listed. Operator 1 is the identity and is flagged as
  // given; it leaves its id in the info map and stays out of the list. Operator 2 has no flag, so
  // given is false.
  ASSERT_EQ(s->ncs_operators().size(), 1u);
  EXPECT_FALSE(s->ncs_operators()[0].given);
  EXPECT_TRUE(s->source_state().has_origx);
}

TEST(PdbWrite, ColumnsSerialsAndTer) {
  // The water's values are chosen for their edge cases. The coordinate -0.0004 rounds to zero and
  // has to be written without a minus sign, and the B-factor 1234.5 is too large for two decimals
  // in six columns and comes out as 999.99.
  std::string text = atom_line(1, " CA", "ALA", 'A', 1) + atom_line(2, " CB", "ALA", 'A', 1) + "TER\n" +
                     "HETATM    3  O   HOH A   2     -0.0004   2.000   3.000  1.00 1234.5           O\n";
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  auto out = format_pdb(*s);
  ASSERT_TRUE(out.has_value());
  std::istringstream lines(*out);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "ATOM      1  CA  ALA A   1       1.000   2.000   3.000  1.00 10.00           C  ");
  // TER takes a serial of its own and repeats the residue name, chain and number of the last
  // polymer residue. That is why the water, number 3 in the input, is written as atom 4.
  EXPECT_EQ(got[2].substr(0, 28), "TER       3      ALA A   1  ");
  EXPECT_EQ(got[3].substr(0, 66),
            "HETATM    4  O   HOH A   2       0.000   2.000   3.000  1.00999.99");
  EXPECT_EQ(got[4], "END" + std::string(77, ' '));
  // Lines are padded with spaces to 80 columns, the closing END included, and later tests use this
  // fixed width to locate an atom's line.
  for (const std::string& l : got) EXPECT_EQ(l.size(), 80u);

  BioStructureParts parts = s->into_parts();
  // Three characters fit the structure's own chain field, so from_parts accepts them and the
  // refusal comes from the writer.
  parts.chains[0].source.auth_chain_id = *pack_ascii4("ABC");
  auto long_chain = format_pdb(*BioStructure::from_parts(parts));
  ASSERT_FALSE(long_chain.has_value());
  EXPECT_EQ(long_chain.error().message(), "chain name too long for the PDB format (3 bytes): ABC");

  // Taken afresh from the unchanged structure, so the long chain name above does not carry over
  // into these cases.
  parts = s->into_parts();
  parts.chains[0].source.auth_chain_id = *pack_ascii4("A");
  parts.atoms[0].source.serial = -5;
  BioPdbWriteParams keep;
  // The serial checks below depend on this setting, because with the default numbering the serials
  // stored in the atoms would not reach the output.
  keep.preserve_serial = true;
  EXPECT_EQ(format_pdb(*BioStructure::from_parts(parts), keep).error().message(),
            "negative atom serial: -5");
  parts.atoms[0].source.serial = 100000;
  parts.residues[0].source.seq_id = PdbSeqId{10000, std::nullopt};
  const std::string hybrid = format_pdb(*BioStructure::from_parts(parts), keep).value();
  EXPECT_EQ(hybrid.substr(6, 5), "A0000");
  EXPECT_EQ(hybrid.substr(22, 4), "A000");
  auto back = read_pdb(hybrid, "x");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->atoms()[0].source.serial, 100000);
  EXPECT_EQ(back->residues()[0].source.seq_id->seq_num, 10000);
  // The first serial that no longer fits: A0000 to ZZZZZ are 26 * 36^4 = 43670016 numbers starting
  // at 100000, so the last one is 43770015.
  parts.atoms[0].source.serial = 43770016;
  EXPECT_FALSE(format_pdb(*BioStructure::from_parts(parts), keep).has_value());
}

TEST(PdbRead, HostileInputNeverCrashes) {
  // Binary garbage, a very long line, deep model counts: typed errors or a
  // structure, never a crash; memory follows the input.
  std::string garbage;
  // A fixed seed gives the same garbage on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the bytes are taken from bit 16 upward because the low
  // bits of such a generator repeat after short periods.
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(state >> 16));
  }
  (void)read_pdb(garbage, "x");
  const std::string long_line = "REMARK " + std::string(5'000'000, 'x') + "\n" + atom_line(1, " CA", "ALA", 'A', 1);
  auto long_read = read_pdb(long_line, "x");
  ASSERT_TRUE(long_read.has_value());
  // Finding the atom shows that the remainder of the overlong REMARK line is skipped up to its
  // newline and that reading then resumes at the next record.
  EXPECT_EQ(long_read->num_atoms(), 1u);
  std::string models;
  // The model numbers have to differ, since a repeated number is an error. Models without atoms
  // are kept and counted.
  for (int i = 1; i <= 100000; ++i) models += "MODEL " + std::to_string(i) + "\nENDMDL\n";
  auto many = read_pdb(models, "x");
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->num_models(), 100000u);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(PdbRead, SequenceSecondaryStructureAndConnectionRecords) {
  // These two atoms are the ends of the first LINK record, and the zinc makes that link a metal
  // contact. The LINK and LINKR records between ALA 1 and GLY 2 name atoms that are not in the
  // text, and their connections are kept all the same.
  const std::string zinc =
      "HETATM    1 ZN    ZN A 101       1.000   2.000   3.000  1.00 10.00          ZN\n";
  const std::string histidine =
      "ATOM      2  NE2 HIS A  10       2.000   2.000   3.000  1.00 10.00           N\n";
  const std::string text =
      "SEQRES   1 A    3  ALA GLY HIS\n"
      "DBREF  1ABC B    1    10  UNP    P12345   TEST_HUMAN       1     10\n"
      "DBREF1 1ABC C    1    10  GB                   XYZ123\n"
      "DBREF2 1ABC C     ACC00012345                 100         109\n"
      "HELIX    1   1 ALA A    1  HIS A   10 11\n"
      "SHEET    1   A 2 ALA A   1  GLY A   2  0\n"
      "SHEET    1   B 2 ALA A   1  GLY A   2  0\n"
      "SHEET    2   A 2 ALA A   3  GLY A   4 -1\n"
      "HETNAM     ABC LONG NAME                                                  ABCDE\n"
      "LINK        ZN    ZN A 101                 NE2 HIS A  10     1555   1555  2.10\n"
      "LINK         C   ALA A   1                 N   GLY A   2     1555   3654  1.33\n"
      "LINKR        C   ALA A   1                 N   GLY A   2                ID1\n"
      "CISPEP   1 ALA A    1    GLY A    2          0        -3.21\n" +
      zinc + histidine;
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The chains A, B and C get an entity each from SEQRES, DBREF and DBREF1, although no atoms
  // exist for B and C. Index 2 is therefore chain C.
  ASSERT_EQ(s->num_entities(), 3u);
  EXPECT_EQ(s->entities()[0].full_sequence, (std::vector<std::string>{"ALA", "GLY", "HIS"}));
  ASSERT_EQ(s->entities()[2].dbrefs.size(), 1u);
  // DBREF1 and DBREF2 together make one reference: the accession code and the database range come
  // from the second line, which is why DBREF2 cannot stand alone.
  EXPECT_EQ(s->entities()[2].dbrefs[0].accession_code, "ACC00012345");
  EXPECT_EQ(s->entities()[2].dbrefs[0].db_begin.seq_num, 100);
  ASSERT_EQ(s->helices().size(), 1u);
  // The helix class in the record is 11, one past the highest class the format defines, and it
  // reads as unknown instead of failing.
  EXPECT_EQ(s->helices()[0].pdb_helix_class, BioHelixClass::UnknownHelix);
  ASSERT_EQ(s->sheets().size(), 2u);
  // The second strand of sheet A comes after a strand of sheet B, so strands are matched to their
  // sheet by its id and not by their position in the text.
  EXPECT_EQ(s->sheets()[0].strands.size(), 2u);
  EXPECT_EQ(s->sheets()[0].strands[1].sense, -1);
  ASSERT_EQ(s->connections().size(), 3u);
  // Names are numbered within their kind, so the second connection is covale1 and not covale2.
  EXPECT_EQ(s->connections()[0].name, "metalc1");
  EXPECT_EQ(s->connections()[0].kind, BioConnectionKind::MetalC);
  EXPECT_EQ(s->connections()[0].asu, BioAsu::Same);
  EXPECT_EQ(s->connections()[0].reported_distance, 2.10);
  EXPECT_EQ(s->connections()[1].name, "covale1");
  EXPECT_EQ(s->connections()[1].asu, BioAsu::Different);
  // The second partner's operator 3654 is split into symmetry operation 3 and the cell shifts 6-5,
  // 5-5 and 4-5, giving 1, 0 and -1. In the zinc link both partners have 1555, operation 1 with no
  // shift, and so count as the same unit.
  EXPECT_EQ(s->connections()[1].reported_sym, (std::array<std::int16_t, 4>{3, 1, 0, -1}));
  EXPECT_EQ(s->connections()[2].link_id, "ID1");
  ASSERT_EQ(s->cispeps().size(), 1u);
  // The record has 0 in its model column, and the field reads 1.
  EXPECT_EQ(s->cispeps()[0].model_num, 1);
  EXPECT_NEAR(s->cispeps()[0].reported_angle, -3.21, 1e-12);

  // The first fault is found while its line is read, so it has a line number. CISPEP records are
  // evaluated after the last line, so that error names the finalization stage instead. The record
  // length of 36 is the 35 characters of the line plus its newline.
  const std::pair<std::string, std::string> faults[] = {
      {"DBREF2 1ABC C     ACC00012345                 100         109\n",
       "PDB input failed at line 1 during Record: DbRef(MissingCurrentDbRef)"},
      {"CISPEP   1 ALA A    1    GLY A    2\n" + zinc,
       "PDB input failed during Finalization: Finalization(Connection(CisPepRecord("
       "RequiredFieldsPastRecord { record_len: 36, required_len: 59 })))"},
  };
  for (const auto& [fault, message] : faults) {
    auto failed = read_pdb(fault, "x");
    ASSERT_FALSE(failed.has_value()) << fault;
    EXPECT_EQ(failed.error().message(), message);
  }
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(PdbRemarks, ResolutionDetailAssembliesAndFaults) {
  const std::string text =
      "REMARK   2 RESOLUTION.    2.50 ANGSTROMS.\n"
      "REMARK   2 RESOLUTION.    3.00 ANGSTROMS.\n"
      "REMARK 300 IGNORED BEFORE THE REMARK KEY\n"
      "REMARK 300 REMARK: FIRST LINE\n"
      "REMARK 300\n"
      "REMARK 300 SECOND\n"
      "REMARK 350 APPLY THE FOLLOWING TO CHAINS: Z                                     \n"
      "REMARK 350 BIOMOLECULE: 1                                                       \n"
      "REMARK 350 SOFTWARE USED: PISA                                                  \n"
      "REMARK 350 APPLY THE FOLLOWING TO CHAINS: A, B, C                               \n"
      "REMARK 350                    AND CHAINS: D                                     \n"
      "REMARK 350   BIOMT1   1  1.000000  0.000000  0.000000        0.00000            \n"
      "REMARK 350   BIOMT2   1  0.000000  1.000000  0.000000        0.00000            \n"
      "REMARK 350   BIOMT3   1  0.000000  0.000000  1.000000        5.00000            \n"
      "REMARK 200 EXPERIMENTAL DETAILS\n"
      "REMARK 200  PH                             : 6.5-7.5\n"
      "REMARK 200  NUMBER OF CRYSTALS USED        : 2 (TWO)\n"
      "REMARK 200  INTENSITY-INTEGRATION SOFTWARE : PROG 5.8.0158 (22-JAN-2016), OTHER (1.10)\n"
      "REMARK 200  REMARK: FIRST\n"
      "REMARK 200  PART\n";
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The first resolution wins; the second REMARK 2 line with 3.00 does not replace it.
  EXPECT_EQ(s->resolution(), 2.5);
  // "REMARK 300" alone is too short to be read at all.
  EXPECT_EQ(s->metadata().remark_300_detail, "FIRST LINE\nSECOND");
  ASSERT_EQ(s->assemblies().size(), 1u);
  EXPECT_EQ(s->assemblies()[0].software_name, "PISA");
  // The list for chain Z stands before any BIOMOLECULE line and has no assembly to join. The "AND
  // CHAINS" line extends the list before it, so D is added to A, B and C in the same generator.
  EXPECT_EQ(s->assemblies()[0].generators[0].chains,
            (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(s->assemblies()[0].generators[0].operators.at(0).transform.translation[2], 5.0);
  const auto& crystal = s->metadata().crystals.at(0);
  // A value with a dash is kept as text in ph_range, since it cannot be stored as a single number.
  EXPECT_EQ(crystal.ph_range, "6.5-7.5");
  EXPECT_EQ(crystal.description, "FIRST PART");
  EXPECT_EQ(s->metadata().experiments.at(0).number_of_crystals, 2);
  ASSERT_EQ(s->metadata().software.size(), 2u);
  // Software entries are separated at the comma. In "5.8.0158 (22-JAN-2016)" the parentheses hold
  // a date, which is stored in ISO form; in "(1.10)" they hold no date, so their content becomes
  // the version.
  EXPECT_EQ(s->metadata().software[0].version, "5.8.0158");
  EXPECT_EQ(s->metadata().software[0].date, "2016-01-22");
  EXPECT_EQ(s->metadata().software[1].version, "1.10");

  BioPdbReadParams skip;
  skip.skip_remarks = true;
  auto skipped = read_pdb(text, "x", skip);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->resolution(), 0.0);
  // Skipping remarks turns off their interpretation only: the raw lines are still stored, while
  // the resolution keeps its default of 0.
  EXPECT_FALSE(skipped->source_state().raw_remarks.empty());

  // Lengths in these errors leave out the newline, unlike those of the record errors: the first
  // line has 23 characters and reports 23. The BIOMT row stops at 60 characters while its
  // translation needs 10 from offset 58, that is 68. The crystal count has eleven digits, more
  // than a 32-bit integer can hold.
  const std::pair<std::string, std::string> faults[] = {
      {"REMARK   2 1.0 ANGSTROM\n",
       "PDB input failed during Finalization: Finalization(Remarks(RemarkMetadata("
       "UndefinedResolutionField { remark_length: 23 })))"},
      {"REMARK 350 BIOMOLECULE: 1\nREMARK 350   BIOMT1   1  1.000000  0.000000  0.000000       \n",
       "PDB input failed during Finalization: Finalization(Remarks(Remark350(SourceUndefinedAccess "
       "{ offset: 58, width: 10, record_length: 60 })))"},
      {"REMARK 200 EXPERIMENTAL DETAILS\nREMARK 200  NUMBER OF CRYSTALS USED        : 99999999999\n",
       "PDB input failed during Finalization: Finalization(Remarks(Remark200("
       "IntegerOutsideSourceDefinedRange)))"},
  };
  for (const auto& [fault, message] : faults) {
    auto failed = read_pdb(fault, "x");
    ASSERT_FALSE(failed.has_value()) << fault;
    EXPECT_EQ(failed.error().message(), message);
  }
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(PdbRemarks, RefinementRestraintsAndTlsGroups) {
  const std::string text =
      "REMARK   3   RESOLUTION RANGE HIGH (ANGSTROMS) : 9.99\n"
      "REMARK   3  DATA USED IN REFINEMENT.\n"
      "REMARK   3   RESOLUTION RANGE HIGH (ANGSTROMS) : 2.10\n"
      "REMARK   3   BOND LENGTHS                   : 2650 ; 2.00 ; HARMONIC\n"
      "REMARK   3   BOND ANGLES                    : 3600\n"
      "REMARK   3   TORSION ANGLES                 : NULL\n"
      "REMARK   3   TLS GROUP : 70000\n"
      "REMARK   3    SET      : CHAIN A AND RESID 1:10\n"
      "REMARK   3           AND NAME CA\n"
      "REMARK   3    RESIDUE RANGE :   A    12A        A    20\n"
      "REMARK   3    RESIDUE RANGE :   A     1         B    20\n"
      "REMARK   3    ORIGIN FOR THE GROUP (A):  1.0000  2.0000  3.0000\n"
      "REMARK   3    T11:   0.1000 T22:   0.2000\n"
      "REMARK   3    S21:  -0.0100 S22:   0.0200\n";
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // The 9.99 stands before the DATA USED IN REFINEMENT line that opens a refinement record, so it
  // is dropped. With no REMARK 2 in the text the resolution is taken from this record.
  EXPECT_EQ(s->resolution(), 2.10);
  const BioRefinementInfo& r = s->metadata().refinement.at(0);
  // Three restraint lines give two entries because a NULL value adds none. The bond angle line has
  // a count but no weight, so that weight is NaN.
  ASSERT_EQ(r.restr_stats.size(), 2u);
  EXPECT_EQ(r.restr_stats[0].name, "t_bond_d");
  EXPECT_EQ(r.restr_stats[0].count, 2650);
  EXPECT_EQ(r.restr_stats[0].weight, 2.0);
  EXPECT_EQ(r.restr_stats[0].function, "HARMONIC");
  EXPECT_TRUE(std::isnan(r.restr_stats[1].weight));
  ASSERT_EQ(r.tls_groups.size(), 1u);
  const BioTlsGroup& g = r.tls_groups[0];
  // Group numbers are kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
  EXPECT_EQ(g.num_id, 4464);
  // One selection comes from the SET text with its continuation line, joined by single spaces, and
  // one from the first residue range. The second range runs from chain A to chain B and yields no
  // selection.
  ASSERT_EQ(g.selections.size(), 2u);
  EXPECT_EQ(g.selections[0].details, "CHAIN A AND RESID 1:10 AND NAME CA");
  EXPECT_EQ(g.selections[1].chain, "A");
  EXPECT_EQ(g.selections[1].res_begin.seq_num, 12);
  // The insertion code of 12A is stored in lower case, so a comparison with 'A' would fail.
  EXPECT_EQ(g.selections[1].res_begin.ins_code, 'a');
  EXPECT_EQ(g.origin, (Vector3{1, 2, 3}));
  // T11 and T22 fill the first two places of t, and the elements not given stay NaN. S is a full
  // matrix indexed by row and then column, so S21 is s[1][0].
  EXPECT_EQ(g.t[0], 0.1);
  EXPECT_EQ(g.t[1], 0.2);
  EXPECT_TRUE(std::isnan(g.t[2]));
  EXPECT_EQ(g.s[1][0], -0.01);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(PdbRead, ReadOptionsChangeTerAndLineHandling) {
  const std::string first = atom_line(1, " CA", "ALA", 'A', 1);
  const std::string second = atom_line(2, " CA", "GLY", 'A', 2);
  const std::string text = first + "TER\n" + second;

  auto plain = read_pdb(text, "x");
  ASSERT_TRUE(plain.has_value());
  // By default a TER marks the end of the polymer without ending the chain, so the residue after
  // it still belongs to chain A. The next option changes exactly this.
  EXPECT_EQ(plain->num_chains(), 1u);
  EXPECT_EQ(plain->ter_status(), 'y');

  BioPdbReadParams split;
  split.split_chain_on_ter = true;
  auto two = read_pdb(text, "x", split);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->num_chains(), 2u);

  BioPdbReadParams ignore;
  ignore.ignore_ter = true;
  auto ignored = read_pdb(text, "x", ignore);
  ASSERT_TRUE(ignored.has_value());
  // With TER ignored the status stays 0, and without a trusted chain end the reader does not call
  // the residue a polymer.
  EXPECT_EQ(ignored->ter_status(), 0);
  EXPECT_EQ(ignored->residues()[0].entity_kind, EntityKind::Unknown);

  // A water before its chain's TER makes the TER records unreliable.
  auto wet = read_pdb(atom_line(1, " O", "HOH", 'A', 1) + "TER\n", "x");
  ASSERT_TRUE(wet.has_value());
  EXPECT_EQ(wet->ter_status(), 'e');
  EXPECT_EQ(wet->residues()[0].entity_kind, EntityKind::Unknown);

  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += (i == 7 || i == 9) ? "JRNL \xc3\xa9\n" : "JRNL\n";
  BioPdbReadParams ascii;
  ascii.check_non_ascii = true;
  EXPECT_EQ(read_pdb(lines, "x", ascii)->source_state().non_ascii_line, 7);
  EXPECT_EQ(read_pdb(lines, "x")->source_state().non_ascii_line, 0);

  BioPdbReadParams wide;
  wide.max_line_length = 200;
  EXPECT_EQ(read_pdb(first, "x", wide)->num_atoms(), 1u);
  // A compression suffix is removed together with the extension before it. For ".pdb" nothing
  // would be left of the name, so it is kept whole.
  EXPECT_EQ(read_pdb(first, "dir/1abc.pdb.gz")->name(), "1abc");
  EXPECT_EQ(read_pdb(first, ".pdb")->name(), ".pdb");
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// Inputs the fuzzer kept (tests/data/fuzz/pdb): occupancies of four to six
// digits written with two decimals pushed the element and charge columns
// right, so the text written was read back with a letter as the charge sign.
// Written again, each reads to the same atoms, and its text is a fixed point.
TEST(PdbWrite, FuzzFindingsReadBackToTheSameAtoms) {
  const auto dir = testing::test_data_path("fuzz/pdb");
  // Needed before the loop, since constructing a directory iterator on a missing directory throws.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  BioPdbWriteParams keep;
  keep.preserve_serial = true;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The order of directory entries is unspecified, so each failure message carries the file name
    // to identify its input.
    const std::string name = entry.path().filename().string();
    auto first = read_pdb(bytes.str(), "<fuzz>");
    ASSERT_TRUE(first.has_value()) << name << ": " << first.error().message();
    auto text = format_pdb(*first, keep);
    ASSERT_TRUE(text.has_value()) << name << ": " << text.error().message();
    auto second = read_pdb(*text, "<fuzz>");
    ASSERT_TRUE(second.has_value()) << name << ": " << second.error().message();
    ASSERT_EQ(first->num_atoms(), second->num_atoms()) << name;
    ASSERT_EQ(first->num_models(), second->num_models()) << name;
    // A shift of the right-hand columns shows up in the element and the charge first, so these are
    // compared atom by atom along with occupancy and serial. The size checks above keep the index
    // valid for both structures.
    for (std::size_t i = 0; i < first->num_atoms(); ++i) {
      const BioAtomRow& x = first->atoms()[i];
      const BioAtomRow& y = second->atoms()[i];
      EXPECT_EQ(x.element, y.element) << name << " atom " << i;
      EXPECT_EQ(x.formal_charge, y.formal_charge) << name << " atom " << i;
      EXPECT_EQ(x.occupancy, y.occupancy) << name << " atom " << i;
      EXPECT_EQ(x.source.serial, y.source.serial) << name << " atom " << i;
    }
    EXPECT_EQ(format_pdb(*second, keep).value(), *text) << name;
  }
}

// A number keeps its columns: fewer decimals where that suffices, else the
// write is refused, since a wider text would move the element and charge.
TEST(PdbWrite, NumbersKeepTheirColumnsOrAreRefused) {
  auto base = read_pdb(atom_line(1, " CA", "ALA", 'A', 1), "x");
  ASSERT_TRUE(base.has_value());
  struct Case {
    // A case is one change to an otherwise ordinary atom. The edit is a plain function pointer,
    // which is enough because the lambdas capture nothing. The third member holds either the
    // expected columns or the refusal message, and no flag says which.
    const char* what;
    void (*edit)(BioStructureParts&);
    const char* columns_31_to_80;  // or the refusal
  };
  // Occupancy and B-factor have six columns: 1555.00 needs seven, so it is written as 1555.0, and
  // 812207 has no decimals at all. Coordinates have eight: 12345.678 loses its last digit without
  // rounding. Values whose whole part is already too wide are refused. The anisotropic value is
  // stored times 10000, so 1000 becomes 10000000. The segment's bytes c3 a9 are one character in
  // two bytes.
  const Case cases[] = {
      {"four-digit occupancy", [](BioStructureParts& p) { p.atoms[0].occupancy = 1555; },
       "   1.000   2.000   3.0001555.0 10.00           C  "},
      {"six-digit occupancy", [](BioStructureParts& p) { p.atoms[0].occupancy = 812207; },
       "   1.000   2.000   3.000812207 10.00           C  "},
      {"negative B-factor", [](BioStructureParts& p) { p.atoms[0].b_iso = -99999; },
       "   1.000   2.000   3.000  1.00-99999           C  "},
      {"five-digit coordinate", [](BioStructureParts& p) { p.coordinates.positions[0][0] = 12345.678; },
       "12345.67   2.000   3.000  1.00 10.00           C  "},
      {"charge", [](BioStructureParts& p) { p.atoms[0].formal_charge = -2; },
       "   1.000   2.000   3.000  1.00 10.00           C2-"},
      {"seven-digit occupancy", [](BioStructureParts& p) { p.atoms[0].occupancy = 1234567; },
       "unrepresentable occupancy: 1234567"},
      {"seven-digit B-factor", [](BioStructureParts& p) { p.atoms[0].b_iso = -1234567; },
       "unrepresentable B-factor: -1234567"},
      {"nine-digit coordinate", [](BioStructureParts& p) { p.coordinates.positions[0][1] = -1e8; },
       "unrepresentable coordinate: -100000000.000"},
      {"two-digit charge", [](BioStructureParts& p) { p.atoms[0].formal_charge = 10; },
       "unrepresentable formal charge: 10"},
      {"wide anisotropic displacement",
       [](BioStructureParts& p) { p.atoms[0].anisou = {1000, 1, 1, 0, 0, 0}; },
       "unrepresentable anisotropic displacement: 10000000"},
      {"segment of several-byte characters",
       [](BioStructureParts& p) { p.residues[0].source.segment_id.bytes = {0xc3, 0xa9, 0, 0}; },
       "unrepresentable segment: \xc3\xa9"},
  };
  for (const Case& c : cases) {
    // A new set of parts per case keeps the edits apart, so a case never sees the change made by
    // the one before it.
    BioStructureParts parts = base->into_parts();
    c.edit(parts);
    auto edited = BioStructure::from_parts(parts);
    ASSERT_TRUE(edited.has_value()) << c.what;
    auto text = format_pdb(*edited);
    // A case that ends the wrong way still fails: an unexpected refusal is compared with column
    // text, and an unexpected success is compared with the message.
    if (!text) {
      EXPECT_EQ(text.error().message(), c.columns_31_to_80) << c.what;
      continue;
    }
    EXPECT_EQ(text->substr(30, 50), c.columns_31_to_80) << c.what;
    // The first newline at offset 80 proves that the atom line is exactly 80 wide; the column
    // check alone would miss extra characters at the end.
    EXPECT_EQ(text->find('\n'), 80u) << c.what;
  }
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// Occupancies and B-factors are written with two decimals rounded from the
// exact binary value, ties to even: the text is std::to_chars' for the same
// number, over random values of every magnitude the columns hold and values
// a hair from a rounding tie.
TEST(PdbWrite, TwoDecimalColumnsMatchCorrectRounding) {
  constexpr int count = 4000;
  std::string text;
  // All the atoms share name and residue and differ in serial only, which the reader accepts, so
  // one atom per test value is available by index.
  for (int i = 0; i < count; ++i) text += atom_line(i + 1, " CA", "ALA", 'A', 1);
  auto base = read_pdb(text, "x");
  ASSERT_TRUE(base.has_value());
  BioStructureParts parts = base->into_parts();
  std::uint64_t state = 88172645463325252ull;
  // A xorshift generator with a fixed seed, so the values are the same on each run. The state must
  // not be zero, because zero would map to itself for ever.
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < count; ++i) {
    const double scale = std::pow(10.0, static_cast<double>(next() % 6) - 2);  // 0.01 to 1000
    // Dropping 11 of the 64 bits leaves 53, the precision of a double, and the factor 2^-53 maps
    // them to the range from 0 up to but not including 1.
    const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
    // Even atoms take values spread over the magnitudes, kept inside six columns: occupancies stay
    // below 999, and B-factors lie between -81 and 900, so the sign has room as well.
    if (i % 2 == 0) {
      parts.atoms[i].occupancy = static_cast<float>(unit * scale * 0.999);
      parts.atoms[i].b_iso = (unit * 1.09 - 0.09) * scale * 0.9;
    } else {
      // k/100 + 0.005, less the offsets the writer adds.
      const double tie = static_cast<double>(next() % 99999) / 100 + 0.005;
      // The writer adds 0.000001 before rounding, so this is taken off beforehand. For k = 123 the
      // tie is 1.235, the stored value about 1.234999, and the sum falls next to 1.235 again,
      // where the binary value decides between 1.23 and 1.24.
      parts.atoms[i].occupancy = tie - 0.000001;
      parts.atoms[i].b_iso = tie / 100 - 0.000005;
    }
  }
  auto structure = BioStructure::from_parts(parts);
  ASSERT_TRUE(structure.has_value());
  auto written = format_pdb(*structure);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  const auto expected = [](double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    std::string text(buffer, end);
    // Pads on the left to six columns. The min keeps the unsigned subtraction from wrapping should
    // a text be longer than six; it would then be compared unpadded and fail as a normal mismatch.
    return std::string(6 - std::min<std::size_t>(6, text.size()), ' ') + text;
  };
  for (int i = 0; i < count; ++i) {
    // The stride is 81 because of the 80 columns and the newline. This holds only while the atoms
    // are the first lines written and none is wider than 80; either change would shift all later
    // lines.
    const std::string_view line = std::string_view(*written).substr(static_cast<std::size_t>(i) * 81, 80);
    const BioAtomRow& atom = parts.atoms[i];
    // The expected text is built from the value as stored in the atom, after any loss of precision
    // on assignment, plus the same offset the writer adds: 0.000001 for occupancies and 0.000005
    // for B-factors.
    EXPECT_EQ(line.substr(54, 6), expected(atom.occupancy + 0.000001)) << i;
    EXPECT_EQ(line.substr(60, 6), expected(atom.b_iso + 0.000005)) << i;
  }
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// The record name has to be six characters long, because it replaces the first six and a shorter
// one would pull the other columns to the left.
std::string with_record(std::string line, const char* record) {
  line.replace(0, 6, record);
  return line;
}

// One hand-written entry holding the record kinds the other tests leave out:
// HEADER with date and id, KEYWDS and EXPDTA continued, CRYST1 with space
// group and Z, ORIGX, SCALE, MODRES, SSBOND and CONECT, a lower-case ter,
// a TERM line and the record kinds that are skipped (some with bytes that
// are not UTF-8), and lines after END that are never read.
TEST(PdbRead, EveryRecordKindOfAHandWrittenEntry) {
  std::string header = "HEADER    HYDROLASE";
  // Fills up to column 50 so that the date starts in column 51 and, after three spaces, the entry
  // id in column 63, where the reader expects them.
  header.resize(50, ' ');
  header += "28-MAR-07   2XYZ\n";
  const std::string text =
      header +
      "KEYWDS    HYDROLASE,\n"
      "KEYWDS   2 ZINC\n"
      "EXPDTA    NEUTRON DIFFRACTION   \n"
      "JRNL        AUTH   A.SMITH\n"
      "COMPND    MOL_ID: 1; \xff\n"
      "SOURCE    MOL_ID: 1;\n"
      "SEQADV 2XYZ MSE A    2  UNP  P12345    MET     2 MODIFIED RESIDUE\n"
      "HET    MSE  A   2       8\n"
      "FORMUL   2  HOH   *1(H2 O) \xfe\n"
      "SITE     1 AC1  1 CYS A   3\n"
      "CRYST1   50.000   60.000   70.000  90.00  90.00  90.00 P 21 21 21    4\n"
      "ORIGX1      1.000000  0.000000  0.000000        0.00000\n"
      "SCALE1      0.020000  0.000000  0.000000        0.00000\n"
      "SCALE2      0.000000  0.016667  0.000000        0.00000\n"
      "SCALE3      0.000000  0.000000  0.014286        0.00000\n"
      "MODRES 2XYZ MSE A    2  MET  SELENOMETHIONINE\n"
      "SSBOND   1 CYS A    3    CYS A    4                          1555   1555  2.04\n" +
      atom_line(1, " CA", "ALA", 'A', 1) +
      with_record(atom_line(2, "SE", "MSE", 'A', 2, 1.0, "  1.00 10.00          SE  "), "HETATM") +
      atom_line(3, " SG", "CYS", 'A', 3, 1.0, "  1.00 10.00           S  ") +
      atom_line(4, " SG", "CYS", 'A', 4, 3.0, "  1.00 10.00           S  ") +
      "ter\n"
      "TERM\n" +
      with_record(atom_line(5, " O", "HOH", 'A', 5, 1.0, "  1.00 10.00           O  "), "HETATM") +
      "CONECT    3    4\n"
      "CONECT    4    3\n"
      "MASTER        0    0    1    0    0    0    0    0    5    0    2    1\n"
      "END\n"
      "ATOM      6  CA\n";
  auto s = read_pdb(text, "2xyz.pdb");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  const auto& info = s->source_state().info;
  EXPECT_EQ(info.at("_struct_keywords.pdbx_keywords"), "HYDROLASE");
  EXPECT_EQ(info.at("_pdbx_database_status.recvd_initial_deposition_date"), "2007-03-28");
  EXPECT_EQ(info.at("_entry.id"), "2XYZ");
  EXPECT_EQ(info.at("_struct_keywords.text"), "HYDROLASE, ZINC");
  EXPECT_EQ(info.at("_exptl.method"), "NEUTRON DIFFRACTION");

  ASSERT_TRUE(s->crystal().has_value());
  EXPECT_EQ(s->crystal()->cell.c, 70.0);
  // The space group and the Z value are separate columns of CRYST1, and Z is kept as text.
  EXPECT_EQ(s->crystal()->space_group_hm, "P 21 21 21");
  EXPECT_EQ(s->crystal()->z_pdb, "4");
  EXPECT_EQ(s->crystal()->cs_count, 3);  // the operations besides the identity
  // SCALE2 gives 0.016667 while the cell gives 1/60 = 0.0166667. They differ by less than the
  // tolerance, so the check holds whichever of the two the matrix comes from.
  EXPECT_NEAR(s->crystal()->fractional.matrix[1][1], 1.0 / 60, 1e-6);
  EXPECT_TRUE(s->source_state().has_origx);

  ASSERT_EQ(s->mod_residues().size(), 1u);
  const BioModRes& modres = s->mod_residues()[0];
  EXPECT_EQ(modres.chain_name, "A");
  EXPECT_EQ(modres.res_id.sequence_number, 2);
  EXPECT_EQ(modres.res_id.name.text(), "MSE");
  EXPECT_EQ(modres.parent_comp_id, "MET");
  EXPECT_EQ(modres.details, "SELENOMETHIONINE");
  EXPECT_EQ(modres.mod_id, "");

  ASSERT_EQ(s->connections().size(), 1u);
  const BioConnection& bridge = s->connections()[0];
  EXPECT_EQ(bridge.name, "disulf1");
  EXPECT_EQ(bridge.kind, BioConnectionKind::Disulf);
  EXPECT_EQ(bridge.partner1.residue.sequence_number, 3);
  EXPECT_EQ(bridge.partner2.residue.sequence_number, 4);
  // The two SG atoms lie 2.0 apart in x, so 2.04 can only come from the SSBOND record and not from
  // the coordinates.
  EXPECT_EQ(bridge.reported_distance, 2.04);
  // The map is keyed by atom serial and holds one direction per CONECT line; the reverse entry is
  // there because the text has a second line for it.
  EXPECT_EQ(s->source_state().conect_map.at(3), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(s->source_state().conect_map.at(4), (std::vector<std::int32_t>{3}));

  // Five atoms: nothing after END is read. The lower-case ter ends the
  // polymer; TERM is not a TER (a second TER would mark them unreliable).
  EXPECT_EQ(s->num_atoms(), 5u);
  EXPECT_EQ(s->ter_status(), 'y');
  EXPECT_EQ(s->residues()[3].entity_kind, EntityKind::Polymer);
  EXPECT_EQ(s->residues()[4].entity_kind, EntityKind::Water);
  // Residue 1 is the MSE written as HETATM. It keeps that mark although it stands inside the
  // polymer.
  EXPECT_EQ(s->residues()[1].het_flag, 'H');
}

std::string remark_value(const char* number, std::string key, const char* value) {
  // Pads short keys so that the colons line up, and max keeps longer ones from being cut. A key of
  // 38 characters such as "METHOD USED TO DETERMINE THE STRUCTURE" pushes its colon to the right
  // and is still read.
  key.resize(std::max<std::size_t>(key.size(), 31), ' ');
  return std::string("REMARK ") + number + "  " + key + ": " + value + "\n";
}

// REMARK 230 (neutron) and 240 (electron) experiments read like REMARK 200:
// each EXPERIMENTAL DETAILS line opens an experiment, a crystal and its
// diffraction; a synchrotron source names its beamline; NULL values and
// keys before the first experiment change nothing.
TEST(PdbRemarks, NeutronAndElectronExperiments) {
  const std::string text =
      remark_value("230", "EXPERIMENT TYPE", "IGNORED BEFORE ANY EXPERIMENT") +
      "REMARK 230 EXPERIMENTAL DETAILS\n" +
      remark_value("230", "EXPERIMENT TYPE", "NEUTRON DIFFRACTION") +
      remark_value("230", "SYNCHROTRON              (Y/N)", "N") +
      remark_value("230", "RADIATION SOURCE", "NUCLEAR REACTOR") +
      remark_value("230", "BEAMLINE", "D19") +
      remark_value("230", "PH", "7.25  ") +
      remark_value("230", "DATA REDUNDANCY", "NULL") +
      remark_value("230", "METHOD USED TO DETERMINE THE STRUCTURE", "MOLECULAR REPLACEMENT") +
      "REMARK 240 EXPERIMENTAL DETAILS\n" +
      remark_value("240", "SYNCHROTRON              (Y/N)", "Y") +
      remark_value("240", "RADIATION SOURCE", "ESRF") +
      remark_value("240", "BEAMLINE", "ID29") +
      remark_value("240", "TEMPERATURE           (KELVIN)", "100") +
      remark_value("240", "PH", "6.5-7.0") +
      "REMARK 240  IN THE HIGHEST RESOLUTION SHELL.\n" +
      remark_value("240", "HIGHEST RESOLUTION SHELL, RANGE HIGH (A)", "2.10");
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  const BioMetadata& m = s->metadata();
  ASSERT_EQ(m.experiments.size(), 2u);
  ASSERT_EQ(m.crystals.size(), 2u);
  EXPECT_EQ(m.crystals[0].id, "1");
  EXPECT_EQ(m.crystals[1].id, "2");
  EXPECT_EQ(m.experiments[0].method, "NEUTRON DIFFRACTION");
  // The second block has no EXPERIMENT TYPE line, and the method of the first experiment does not
  // carry over to it.
  EXPECT_EQ(m.experiments[1].method, "");
  EXPECT_TRUE(std::isnan(m.experiments[0].reflections.redundancy));
  EXPECT_EQ(m.solved_by, "MOLECULAR REPLACEMENT");
  EXPECT_EQ(m.crystals[0].ph, 7.25);
  // A range fills ph_range and leaves the number NaN, while the single value of the first crystal
  // is read as a number in spite of its trailing spaces.
  EXPECT_TRUE(std::isnan(m.crystals[1].ph));
  EXPECT_EQ(m.crystals[1].ph_range, "6.5-7.0");

  const BioDiffractionInfo& neutron = m.crystals[0].diffractions.at(0);
  EXPECT_EQ(neutron.scattering_type, "neutron");
  EXPECT_EQ(neutron.source, "NUCLEAR REACTOR");
  // With the synchrotron answer N the radiation source is stored as the source itself, and the
  // beamline stays a separate field. With Y the source becomes the word SYNCHROTRON, the given
  // name moves to the synchrotron field, and name and beamline are combined in source_type.
  EXPECT_EQ(neutron.synchrotron, "");
  EXPECT_EQ(neutron.beamline, "D19");
  EXPECT_EQ(neutron.source_type, "");
  const BioDiffractionInfo& electron = m.crystals[1].diffractions.at(0);
  EXPECT_EQ(electron.scattering_type, "electron");
  EXPECT_EQ(electron.source, "SYNCHROTRON");
  EXPECT_EQ(electron.synchrotron, "ESRF");
  EXPECT_EQ(electron.source_type, "ESRF BEAMLINE ID29");
  EXPECT_EQ(electron.temperature, 100.0);
  // The HIGHEST RESOLUTION SHELL heading opens the shell that the following RANGE HIGH line fills,
  // so the heading has to come first.
  ASSERT_EQ(m.experiments[1].shells.size(), 1u);
  EXPECT_EQ(m.experiments[1].shells[0].resolution_high, 2.10);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// The 1A8O entry with the record kinds it lacks added before its END: an
// anisotropic atom, a sheet, a cis peptide, an NCS matrix, split database
// references and an assembly.
std::vector<std::string> damaged_input_base_lines() {
  std::vector<std::string> lines;
  std::istringstream entry(shared_structure_text("1A8O.pdb"));
  for (std::string line; std::getline(entry, line);) {
    // Stops at END, because records added after it would never be read. ENDMDL starts with the
    // same three letters and needs the exception. Calling rfind with position 0 tests the start of
    // the line only.
    if (line.rfind("END", 0) == 0 && line.rfind("ENDMDL", 0) != 0) break;
    if (line.rfind("MASTER", 0) != 0) lines.push_back(line);
  }
  // The order matters for some of these lines: ANISOU has to follow its atom, DBREF2 its DBREF1,
  // and the BIOMT rows the lines that open their assembly and chain list.
  const char* extra[] = {
      "HETATM 9001 ZN    ZN B 901      10.000  12.000  14.000  1.00 20.00          ZN2+",
      "ANISOU 9001 ZN    ZN B 901     1234   1100   1000     10    -20     30      ZN2+",
      "SHEET    1   A 2 ALA A 151  GLY A 155  0",
      "SHEET    2   A 2 ALA A 160  GLY A 164 -1",
      "CISPEP   1 ALA A  151    GLY A  152          0        -3.21",
      "MTRIX1   1  0.000000  1.000000  0.000000        1.00000",
      "MTRIX2   1 -1.000000  0.000000  0.000000        0.00000",
      "MTRIX3   1  0.000000  0.000000  1.000000        0.00000",
      "DBREF1 1A8O C    1    10  GB                   XYZ123",
      "DBREF2 1A8O C     ACC00012345                 100         109",
      "REMARK 350 BIOMOLECULE: 2",
      "REMARK 350 APPLY THE FOLLOWING TO CHAINS: B",
      "REMARK 350   BIOMT1   1  1.000000  0.000000  0.000000        0.00000",
      "REMARK 350   BIOMT2   1  0.000000  1.000000  0.000000        0.00000",
      "REMARK 350   BIOMT3   1  0.000000  0.000000  1.000000        0.00000",
  };
  for (std::string line : extra) {
    line.resize(std::max<std::size_t>(line.size(), 80), ' ');  // as entries pad their lines
    lines.push_back(line);
  }
  return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The first line of every record kind (REMARKs by number), cut at every
// length and with its digits made 9s (numbers past every range) or signs:
// each read gives a structure or a typed error that names its stage and,
// for one record, its line.
TEST(PdbRead, DamagedLinesOfEveryRecordKindGiveTypedErrors) {
  std::vector<std::string> lines = damaged_input_base_lines();
  // Guards against a missing entry file, in which case the list would hold just the added lines
  // and the test would say little.
  ASSERT_GT(lines.size(), 1000u);
  auto whole = read_pdb(joined_lines(lines), "x");
  // The undamaged text has to read first, so that any later error can be put down to the one line
  // that was changed.
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  std::set<std::string> kinds;
  std::size_t reads = 0, refused = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string original = lines[i];
    // REMARK lines are told apart by their number, so ten characters are taken, as in "REMARK
    // 350"; other records are known by their first six.
    const std::string kind = original.substr(0, original.rfind("REMARK", 0) == 0 ? 10 : 6);
    if (!kinds.insert(kind).second) continue;
    std::vector<std::string> damaged;
    // The cuts run from an empty line to one character short of the whole. The empty line still
    // ends in a newline once joined, so the numbering of the later lines does not move.
    for (std::size_t cut = 0; cut < original.size(); ++cut) damaged.push_back(original.substr(0, cut));
    for (const char digit_to : {'9', '-'}) {
      std::string changed = original;
      // Starts after the six columns of the record name so that the kind stays the same. For a
      // REMARK the number itself is changed too, since it stands in columns 8-10.
      for (std::size_t k = 6; k < changed.size(); ++k) {
        if (changed[k] >= '0' && changed[k] <= '9') changed[k] = digit_to;
      }
      damaged.push_back(changed);
    }
    for (const std::string& line : damaged) {
      lines[i] = line;
      auto read = read_pdb(joined_lines(lines), "x");
      ++reads;
      if (read) continue;
      ++refused;
      const std::string message = read.error().message();
      // A record error names the damaged line or a later one that leaned
      // on it (a DBREF2 after its DBREF1).
      static constexpr std::string_view at_line = "PDB input failed at line ";
      bool located = message.rfind("PDB input failed during Finalization: ", 0) == 0;
      if (message.rfind(at_line, 0) == 0) {
        const std::size_t number = std::stoul(message.substr(at_line.size()));
        // The index counts from 0 and the message from 1, so i + 1 is the damaged line. An error
        // on an earlier line would mean that the reader blamed an intact record.
        located = number >= i + 1 && message.find(" during Record: ") != std::string::npos;
      }
      EXPECT_TRUE(located) << kind << " as '" << line << "': " << message;
    }
    // Puts the intact line back before the next kind is damaged; without it the damage would add
    // up and errors could no longer be tied to one line.
    lines[i] = original;
  }
  EXPECT_GE(kinds.size(), 35u);
  EXPECT_GT(refused, 0u);
  // Both outcomes have to occur: some damaged lines are refused, and others still give a
  // structure.
  EXPECT_GT(reads, refused);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

std::string remark_line(std::string text) {
  // Fixed-column remarks can fail on a line that ends early, so the text is padded to 80 columns
  // as in real entries. The max prevents resize from cutting a longer text.
  text.resize(std::max<std::size_t>(text.size(), 80), ' ');
  return text + "\n";
}

// REMARK 350 reads fixed columns: rows before the first BIOMOLECULE are
// ignored, an operator takes the rows it is not given from the identity,
// a second operator joins the same generator, and both determination lines
// set their flags. REMARK 3 takes PROGRAM before any refinement record and
// skips restraint values beginning with N.
TEST(PdbRemarks, AssemblyColumnsOperatorsAndRefinementEdges) {
  const std::string text =
      remark_line("REMARK   3   PROGRAM     : REFMAC 5.8.0158") +
      remark_line("REMARK   3   R VALUE            (WORKING SET) : 0.999") +
      remark_line("REMARK   3  DATA USED IN REFINEMENT.") +
      remark_line("REMARK   3   BOND LENGTHS                   : NULL") +
      remark_line("REMARK   3  DATA USED IN REFINEMENT.") +
      remark_line("REMARK   3   TLS GROUP : 40000") +
      remark_line("REMARK   3    ORIGIN FOR THE GROUP (A):  1.0000  2.0000") +
      remark_line("REMARK 350   BIOMT2   1  0.000000  0.000000  1.000000        9.00000") +
      remark_line("REMARK 350 BIOMOLECULE: 1") +
      remark_line("REMARK 350 AUTHOR DETERMINED BIOLOGICAL UNIT: DIMERIC") +
      remark_line("REMARK 350 SOFTWARE DETERMINED QUATERNARY STRUCTURE: TETRAMERIC") +
      remark_line("REMARK 350 TOTAL BURIED SURFACE AREA: 1230 ANGSTROM**2") +
      remark_line("REMARK 350 APPLY THE FOLLOWING TO CHAINS: A, B") +
      remark_line("REMARK 350   BIOMT1   1  1.000000  0.000000  0.000000        0.00000") +
      remark_line("REMARK 350   BIOMT3   1  0.000000  0.000000  1.000000        0.00000") +
      remark_line("REMARK 350   BIOMT1   2 -1.000000  0.000000  0.000000        0.00000") +
      remark_line("REMARK 350   BIOMT2   2  0.000000 -1.000000  0.000000        0.00000") +
      remark_line("REMARK 350   BIOMT3   2  0.000000  0.000000  1.000000        5.00000");
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  ASSERT_EQ(s->assemblies().size(), 1u);
  const BioAssembly& assembly = s->assemblies()[0];
  EXPECT_TRUE(assembly.author_determined);
  EXPECT_TRUE(assembly.software_determined);
  // Both determination lines write to this one field, so the later TETRAMERIC replaces DIMERIC,
  // while the two flags are kept independently of each other.
  EXPECT_EQ(assembly.oligomeric_details, "TETRAMERIC");
  EXPECT_EQ(assembly.buried_surface_area, 1230.0);
  EXPECT_TRUE(std::isnan(assembly.surface_area));
  ASSERT_EQ(assembly.generators.size(), 1u);
  EXPECT_EQ(assembly.generators[0].chains, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(assembly.generators[0].operators.size(), 2u);
  const BioTransform& first = assembly.generators[0].operators[0].transform;
  EXPECT_EQ(first.matrix[1], (Vector3{0, 1, 0}));  // the early BIOMT2 never counted
  EXPECT_EQ(first.translation[1], 0.0);
  // A BIOMT row with a new operator number starts another operator in the same generator, which is
  // why there are two operators and one chain list.
  EXPECT_EQ(assembly.generators[0].operators[1].name, "2");
  EXPECT_EQ(assembly.generators[0].operators[1].transform.matrix[1][1], -1.0);
  EXPECT_EQ(assembly.generators[0].operators[1].transform.translation[2], 5.0);

  const BioMetadata& m = s->metadata();
  // Each DATA USED IN REFINEMENT line opens a record with the next id. The TLS group follows the
  // second one and therefore belongs to refinement[1].
  ASSERT_EQ(m.refinement.size(), 2u);
  EXPECT_EQ(m.refinement[0].id, "1");
  EXPECT_EQ(m.refinement[1].id, "2");
  EXPECT_TRUE(m.refinement[0].restr_stats.empty());
  EXPECT_TRUE(std::isnan(m.refinement[0].basic.r_work));  // read before any record
  ASSERT_EQ(m.software.size(), 1u);
  EXPECT_EQ(m.software[0].name, "REFMAC");
  EXPECT_EQ(m.software[0].version, "5.8.0158");
  EXPECT_EQ(m.software[0].classification, BioSoftwareClassification::Refinement);
  ASSERT_EQ(m.refinement[1].tls_groups.size(), 1u);
  // The 16-bit group number is signed, so 40000 becomes 40000 - 65536 = -25536.
  EXPECT_EQ(m.refinement[1].tls_groups[0].num_id, -25536);
  // The origin line has two numbers where three are needed, so none of them is used and the origin
  // stays at zero.
  EXPECT_EQ(m.refinement[1].tls_groups[0].origin, (Vector3{0, 0, 0}));

  // Both rows end before the column that the reader needs. The software row is 30 characters long
  // and its value is looked for at offset 44; the same row padded to 80 columns reads normally in
  // an earlier test.
  const std::pair<std::string, std::string> faults[] = {
      {"REMARK 350 BIOMOLECULE: 1\nREMARK 350 SOFTWARE USED: PISA\n",
       "PDB input failed during Finalization: Finalization(Remarks(Remark350(SourceUndefinedAccess "
       "{ offset: 44, width: 0, record_length: 30 })))"},
      {"REMARK 350 BIOMOLECULE: 1\nREMARK 350 SHORT\n",
       "PDB input failed during Finalization: Finalization(Remarks(Remark350(SourceUndefinedAccess "
       "{ offset: 22, width: 0, record_length: 16 })))"},
  };
  for (const auto& [fault, message] : faults) {
    auto failed = read_pdb(fault, "x");
    ASSERT_FALSE(failed.has_value()) << fault;
    EXPECT_EQ(failed.error().message(), message);
  }
  // A BIOMT line of 50 bytes is too short to hold a row and is ignored.
  auto short_row = read_pdb(remark_line("REMARK 350 BIOMOLECULE: 1") +
                                remark_line("REMARK 350 APPLY THE FOLLOWING TO CHAINS: A") +
                                "REMARK 350   BIOMT3   1  0.000000  0.000000  1.0000\n",
                            "x");
  ASSERT_TRUE(short_row.has_value()) << short_row.error().message();
  // The chain list alone is enough to create the generator, so indexing it is valid, and the
  // ignored row leaves it without operators.
  EXPECT_TRUE(short_row->assemblies()[0].generators[0].operators.empty());
}

}  // namespace
}  // namespace tarvex::bio
