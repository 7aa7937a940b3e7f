/*
 * Checks the whole path from mmCIF text to a finished BioStructure. read_mmcif_text parses the
 * text, settles which block holds the coordinates and builds the tables; a failure carries the
 * stage it came from, which the tests read through stage_of or the start of the message. One test
 * holds a real entry against its PDB file, one lays out the same atom rows in several ways, and
 * the others put together small blocks from kSites, kEntities and literal tables.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "bio/bio.hpp"
#include "bio/mmcif_read/mmcif_entities.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

std::string structure_file_text(const std::string& name) {
  std::ifstream in(testing::data_file("structures/" + name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Headers of a twelve-column loop without rows; the rows must come next in the text. A row reads
// group, id, element, atom, alternate location, residue, chain, entity, sequence number, x, y, z,
// so `ATOM 1 O O . HOH A 1 . 0 0 0` is a water of entity 1 with no sequence number.
constexpr std::string_view kSites =
    "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
    "_atom_site.label_entity_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n";

std::expected<BioStructure, errors::BioMmcifReadError> read_block(const std::string& body) {
  return read_mmcif_text("data_t\n" + body);
}

// The entry read as mmCIF and as PDB gives the same atoms, coordinates,
// residues, chains, polymer sequence, cell and header values. (The files
// differ in what they call the selenomethionines: HETATM in the PDB file,
// ATOM in the mmCIF file; and in the atom serials.)
TEST(MmcifRead, RealEntryAgreesWithItsPdbFile) {
  const std::string cif = structure_file_text("1A8O.cif");
  ASSERT_FALSE(cif.empty());
  const auto from_cif = read_mmcif_text(cif);
  ASSERT_TRUE(from_cif.has_value()) << from_cif.error().message();
  const auto from_pdb = read_pdb(structure_file_text("1A8O.pdb"), "1A8O.pdb");
  ASSERT_TRUE(from_pdb.has_value());
  const BioStructure& c = *from_cif;
  const BioStructure& p = *from_pdb;
  EXPECT_EQ(c.input_format(), BioCoordinateFormat::Mmcif);
  EXPECT_EQ(c.name(), "1A8O");
  // Counts are settled first, since the loops below use one index for both structures.
  ASSERT_EQ(c.num_models(), p.num_models());
  ASSERT_EQ(c.num_residues(), p.num_residues());
  ASSERT_EQ(c.num_atoms(), p.num_atoms());
  for (std::size_t r = 0; r < c.num_residues(); ++r) {
    const BioResidueRow& a = c.residues()[r];
    const BioResidueRow& b = p.residues()[r];
    ASSERT_EQ(a.name, b.name) << r;
    ASSERT_EQ(a.source.seq_id, b.source.seq_id) << r;
    ASSERT_EQ(a.atom_span, b.atom_span) << r;
    ASSERT_EQ(a.kind, b.kind) << r;
    // Chain ids are rows of each structure's own chain table, so the chains are compared by author
    // name and not by id.
    EXPECT_EQ(c.chains()[a.chain_id].source.auth_chain_id, p.chains()[b.chain_id].source.auth_chain_id) << r;
  }
  for (std::size_t i = 0; i < c.num_atoms(); ++i) {
    const BioAtomRow& a = c.atoms()[i];
    const BioAtomRow& b = p.atoms()[i];
    ASSERT_EQ(a.name.text(), trimmed_name_text(b.name)) << i;
    ASSERT_EQ(a.element, b.element) << i;
    ASSERT_EQ(a.altloc, b.altloc) << i;
    ASSERT_EQ(*c.position(static_cast<BioAtomId>(i)), *p.position(static_cast<BioAtomId>(i))) << i;
    ASSERT_EQ(a.occupancy, b.occupancy) << i;
    ASSERT_EQ(a.b_iso, b.b_iso) << i;
    // An atom without anisotropic values holds six zeros, not NaN.
    ASSERT_EQ(a.anisou, (std::array<double, 6>{})) << i;
  }
  const auto polymer = [](const BioStructure& s) {
    // Gives the sequence of the first polymer entity, or an empty list when there is none; the
    // non-empty check below keeps two empty lists from passing as equal.
    for (const BioEntityRow& entity : s.entities()) {
      if (entity.kind == EntityKind::Polymer) return entity.full_sequence;
    }
    return std::vector<std::string>{};
  };
  EXPECT_FALSE(polymer(c).empty());
  EXPECT_EQ(polymer(c), polymer(p));
  ASSERT_TRUE(c.crystal() && p.crystal());
  EXPECT_EQ(c.crystal()->cell, p.crystal()->cell);
  EXPECT_EQ(c.crystal()->space_group_hm, p.crystal()->space_group_hm);
  EXPECT_EQ(c.crystal()->cs_count, p.crystal()->cs_count);
  EXPECT_EQ(c.crystal()->symmetry_images, p.crystal()->symmetry_images);
  // The fractional matrix is compared within 1e-6, while the cell, symmetry images and origin
  // matrix must be exactly equal.
  EXPECT_TRUE(c.crystal()->fractional.approx(p.crystal()->fractional, 1e-6));
  EXPECT_TRUE(c.source_state().has_origx && p.source_state().has_origx);
  EXPECT_EQ(c.source_state().origx, p.source_state().origx);
  // The PDB file writes the authors' names in capitals.
  const auto upper = [](std::vector<std::string> names) {
    for (std::string& name : names) {
      // The cast to unsigned char is needed because std::toupper is undefined for negative values
      // other than EOF, which plain char may give for bytes above 127.
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return names;
  };
  EXPECT_FALSE(c.metadata().authors.empty());
  EXPECT_EQ(upper(c.metadata().authors), p.metadata().authors);
  for (const char* key : {"_entry.id", "_pdbx_database_status.recvd_initial_deposition_date"}) {
    EXPECT_EQ(c.source_state().info.at(key), p.source_state().info.at(key)) << key;
  }
  ASSERT_EQ(c.mod_residues().size(), p.mod_residues().size());
  ASSERT_FALSE(c.mod_residues().empty());
  for (std::size_t m = 0; m < c.mod_residues().size(); ++m) {
    EXPECT_EQ(c.mod_residues()[m].chain_name, p.mod_residues()[m].chain_name) << m;
    EXPECT_EQ(c.mod_residues()[m].res_id, p.mod_residues()[m].res_id) << m;
    EXPECT_EQ(c.mod_residues()[m].parent_comp_id, p.mod_residues()[m].parent_comp_id) << m;
  }
  for (const BioEntityRow& entity : c.entities()) EXPECT_TRUE(entity.reflects_microhetero);
  for (const BioChainRow& chain : c.chains()) EXPECT_EQ(chain.kind, ChainKind::Unknown);
}

TEST(MmcifRead, DocumentBlocksCellAndHeaderValues) {
  const std::string sites = std::string(kSites) + "ATOM 1 O O . HOH A 1 . 0 0 0\n";
  // The coordinates have to be in the first block. When a later one has them the document is
  // refused, and the message counts blocks from one: data_b is #2.
  const auto later = read_mmcif_text("data_a\n_x.y 1\ndata_b\n" + sites);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().message(),
            "mmCIF coordinate block selection failed: 2+ blocks are ok if only the first one has "
            "coordinates;\n_atom_site in block #2: <string>");
  EXPECT_TRUE(read_mmcif_text("data_a\n" + sites + "data_dictionary\n_x.y 1\n").has_value());
  // A document without blocks fails at block selection, but an unclosed quote fails earlier, while
  // the CIF text is parsed.
  EXPECT_EQ(stage_of(structure_from_cif_block(CifDocument{}).error()), errors::MmcifStage::CoordinateBlockSelection);
  EXPECT_EQ(stage_of(read_mmcif_text("data_a\n_x 'open\n").error()), errors::MmcifStage::CifDocument);

  const auto header = read_block(
      "_cell.length_a ?\n_cell.length_b 2\n_cell.length_c 3\n_cell.angle_alpha 0\n_cell.angle_beta 0\n"
      "_cell.angle_gamma 0\n_symmetry.space_group_name_H-M 'P 1'\n"
      "_database_PDB_rev.date_original 1998-02-02\n"
      "loop_\n_struct_keywords.text\nfirst\n'second one'\n"
      "loop_\n_exptl.method\n?\n.\n"
      "loop_\n_audit_author.name\n'Doe, J.'\n?\n'Roe, R.'\n" + sites);
  ASSERT_TRUE(header.has_value()) << header.error().message();
  // A null length with zero angles leaves the default cell without an error, and the space group
  // is kept all the same.
  EXPECT_EQ(header->crystal()->cell, BioCrystalCell{});
  EXPECT_EQ(header->crystal()->space_group_hm, std::optional<std::string>("P 1"));
  const auto& info = header->source_state().info;
  // Several rows of one tag are joined with a semicolon and a blank; rows that are all null leave
  // no key at all, as with _exptl.method.
  EXPECT_EQ(info.at("_struct_keywords.text"), "first; second one");
  EXPECT_FALSE(info.contains("_exptl.method"));
  // The original date also shows up under the deposition-date key, a tag the block does not give.
  EXPECT_EQ(info.at("_pdbx_database_status.recvd_initial_deposition_date"), "1998-02-02");
  EXPECT_EQ(info.at("_database_PDB_rev.date_original"), "1998-02-02");
  EXPECT_EQ(header->metadata().authors, (std::vector<std::string>{"Doe, J.", "Roe, R."}));

  // The cell is a single value: a second row is an error, and the first row is not taken in its
  // place.
  const auto two_cells = read_block("loop_\n_cell.length_a\n_cell.length_b\n_cell.length_c\n_cell.angle_alpha\n"
                                    "_cell.angle_beta\n_cell.angle_gamma\n1 1 1 90 90 90\n2 2 2 90 90 90\n");
  ASSERT_FALSE(two_cells.has_value());
  EXPECT_EQ(stage_of(two_cells.error()), errors::MmcifStage::CrystalCell);
  EXPECT_NE(two_cells.error().message().find("Expected one value, found 2"), std::string::npos);
  // With alpha 0 and the other angles 90, the squared volume factor is 1 - 1 - 0 - 0 + 0 = 0, so
  // the cell has no inverse and is refused.
  const auto flat = read_block("_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n_cell.angle_alpha 0\n"
                               "_cell.angle_beta 90\n_cell.angle_gamma 90\n");
  ASSERT_FALSE(flat.has_value());
  EXPECT_EQ(stage_of(flat.error()), errors::MmcifStage::CrystalCell);
  const auto no_sites = read_block("_entry.id X\n");
  ASSERT_TRUE(no_sites.has_value());
  // A block without atom sites is still a structure, with no models. Its name comes from data_t
  // and not from _entry.id, which is X.
  EXPECT_EQ(no_sites->num_models(), 0u);
  EXPECT_EQ(no_sites->name(), "t");
}

TEST(MmcifRead, ChemicalComponentDocumentsAreTold) {
  // The number is the zero-based index of the component's block. A table of component atoms in the
  // first block counts as long as neither a cell nor atom sites stand beside it. Otherwise a block
  // named comp_list, in lower case, points to the one after it. A global_ block takes an index as
  // well, which moves comp_HOH from 1 to 2. No value means the document is not a component
  // document.
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"data_a\nloop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\nHOH O\n", 0},
      {"data_a\n_chem_comp_atom.atom_id O\n_cell.length_a 1\n", std::nullopt},
      {"data_a\n_chem_comp_atom.atom_id O\n_atom_site.id 1\n", std::nullopt},
      {"data_comp_list\n_x.y 1\ndata_comp_HOH\n_x.y 1\n", 1},
      {"data_Comp_list\n_x.y 1\ndata_comp_HOH\n_x.y 1\n", std::nullopt},
      {"global_\n_x.y 1\ndata_comp_list\n_x.y 1\ndata_comp_HOH\n_x.y 1\n", 2},
      {"data_a\n_x.y 1\n", std::nullopt},
  };
  for (const auto& [text, block] : cases) {
    const auto document = parse_cif(text, "t.cif");
    ASSERT_TRUE(document.has_value()) << text;
    EXPECT_EQ(find_chem_comp_block(document->blocks), block) << text;
  }
}

// The entity test counts on the oddities in these rows. Entity 1 has two residues at position 1, a
// gap before 4 and a position 0; one sequence row names entity 9, which does not exist; the type
// of entity 4 has a capital letter; and the same alignment is given twice. An edit here changes
// the values expected there.
constexpr std::string_view kEntities =
    "loop_\n_entity.id\n_entity.type\n1 polymer\n2 non-polymer\n3 water\n4 Polymer\n"
    "loop_\n_entity_poly.entity_id\n_entity_poly.type\n1 'polypeptide(L)'\n2 polyribonucleotide\n"
    "4 'Polypeptide(L)'\n"
    "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n"
    "1 1 MET\n1 1 MSE\n1 2 ALA\n1 4 GLY\n1 0 CYS\n9 1 SER\n2 1 A\n"
    "loop_\n_struct_ref.id\n_struct_ref.entity_id\n_struct_ref.db_name\n_struct_ref.db_code\n"
    "_struct_ref.pdbx_db_accession\n1 1 UNP CA_HV1 P12493\n"
    "loop_\n_struct_ref_seq.ref_id\n_struct_ref_seq.seq_align_beg\n_struct_ref_seq.seq_align_end\n"
    "_struct_ref_seq.db_align_beg\n_struct_ref_seq.db_align_end\n_struct_ref_seq.pdbx_auth_seq_align_beg\n"
    "_struct_ref_seq.pdbx_seq_align_beg_ins_code\n1 1 2 278 279 151 A\n1 1 2 278 279 151 A\n";

TEST(MmcifRead, EntitiesSequencesReferencesAndSubchains) {
  const std::string sites = std::string(kSites) +
                            "ATOM 1 N N . MET A 1 1 0 0 0\nATOM 2 C CA . ALA A 1 2 0 0 0\n"
                            "HETATM 3 O O . HOH B 3 . 0 0 0\nHETATM 4 O O . HOH C . . 0 0 0\n"
                            "HETATM 5 O O . hoh D . . 0 0 0\nHETATM 6 O O . HOH2 D . . 0 0 0\n";
  const auto read = read_block(std::string(kEntities) + sites);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto entities = read->entities();
  ASSERT_EQ(entities.size(), 4u);
  // Two residues numbered 1 share a slot as `MET,MSE`, and ALA follows at 2. GLY at 4 leaves 3
  // open and CYS at 0 lies before the first position, so neither is taken.
  EXPECT_EQ(entities[0].full_sequence, (std::vector<std::string>{"MET,MSE", "ALA"}));
  EXPECT_EQ(entities[0].polymer_kind, PolymerKind::PeptideL);
  // An _entity_poly row sets the polymer type even on a non-polymer entity, but it does not change
  // a kind that was recognised.
  EXPECT_EQ(entities[1].kind, EntityKind::NonPolymer);
  EXPECT_EQ(entities[1].polymer_kind, PolymerKind::Rna);
  EXPECT_EQ(entities[2].kind, EntityKind::Water);
  // "Polymer" is no entity type, but an _entity_poly row makes it one; the
  // polymer type compares with letter case.
  EXPECT_EQ(entities[3].kind, EntityKind::Polymer);
  EXPECT_EQ(entities[3].polymer_kind, PolymerKind::Unknown);
  ASSERT_EQ(entities[0].dbrefs.size(), 1u);
  const BioEntityDbRef& ref = entities[0].dbrefs[0];
  EXPECT_EQ(ref.db_name, "UNP");
  EXPECT_EQ(ref.id_code, "CA_HV1");
  EXPECT_EQ(ref.accession_code, "P12493");
  EXPECT_EQ(ref.label_seq_end, std::optional<std::int32_t>(2));
  EXPECT_EQ(ref.db_end.seq_num, 279);
  EXPECT_EQ(ref.seq_begin, (PdbSeqId{151, 'A'}));
  // Without _struct_asym the subchains come from the first model's runs.
  EXPECT_EQ(entities[0].subchains, (std::vector<std::string>{"A"}));
  // Only B's row names entity 3. C and D have a null entity and so join none, though waters are
  // among them.
  EXPECT_EQ(entities[2].subchains, (std::vector<std::string>{"B"}));
  const auto residues = read->residues();
  // Chain D has no sequence numbers, so its two atoms are told apart by residue name, hoh and
  // HOH2, which gives six residues in all.
  ASSERT_EQ(residues.size(), 6u);
  // A residue without an entity is judged by its name: HOH and hoh are water, HOH2 stays Unknown.
  const EntityKind kinds[] = {EntityKind::Polymer, EntityKind::Polymer, EntityKind::Water,
                              EntityKind::Water,   EntityKind::Water,   EntityKind::Unknown};
  for (std::size_t r = 0; r < residues.size(); ++r) EXPECT_EQ(residues[r].entity_kind, kinds[r]) << r;
  EXPECT_EQ(residues[0].entity_id, std::optional<BioEntityId>(0));
  EXPECT_FALSE(residues[3].entity_id.has_value());
  EXPECT_EQ(residues[2].kind, ResidueKind::Water);
  EXPECT_EQ(residues[2].residue_info_kind, ResidueInfoKind::HOH);
  EXPECT_EQ(residues[5].kind, ResidueKind::Unknown);
  EXPECT_EQ(read->chains()[0].entity_id, std::optional<BioEntityId>(0));
  EXPECT_FALSE(read->chains()[2].entity_id.has_value());

  // A listed subchain decides, even for a residue named HOH.
  const auto listed = read_block(std::string(kEntities) +
                                 "loop_\n_struct_asym.id\n_struct_asym.entity_id\nA 1\nA 3\n" + std::string(kSites) +
                                 "HETATM 1 O O . HOH A 1 . 0 0 0\n");
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  // A is listed under entity 1 and then 3. The first row decides the residue's kind, yet the
  // second still adds A to the subchains of entity 3.
  EXPECT_EQ(listed->residues()[0].entity_kind, EntityKind::Polymer);
  EXPECT_EQ(listed->entities()[2].subchains, (std::vector<std::string>{"A"}));

  // The alignment points to reference 1, but there is no _struct_ref table. That is an error and
  // not a row to skip, unlike the sequence row of entity 9 above.
  const auto no_ref = read_block("loop_\n_entity.id\n1\nloop_\n_struct_ref_seq.ref_id\n_struct_ref_seq.seq_align_beg\n"
                                 "_struct_ref_seq.seq_align_end\n_struct_ref_seq.db_align_beg\n"
                                 "_struct_ref_seq.db_align_end\n1 1 2 3 4\n");
  ASSERT_FALSE(no_ref.has_value());
  EXPECT_EQ(stage_of(no_ref.error()), errors::MmcifStage::EntityAndSequenceMetadata);
  const auto bad_num = read_block("loop_\n_entity.id\n1\nloop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n"
                                  "_entity_poly_seq.mon_id\n1 x ALA\n");
  ASSERT_FALSE(bad_num.has_value());
  EXPECT_EQ(bad_num.error().source()->type_name(), "MmcifEntityError");
}

// Rows of one residue that are not contiguous become one residue whose atom
// rows, and their coordinates, follow residue order.
TEST(MmcifRead, AtomsAreGroupedByResidue) {
  const auto read = read_block(std::string(kSites) +
                               "ATOM 1 N N . ALA A 1 1 1 0 0\nATOM 2 N N . GLY A 1 2 2 0 0\n"
                               "ATOM 3 C CA . ALA A 1 1 3 0 0\n");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  ASSERT_EQ(read->num_residues(), 2u);
  EXPECT_EQ(read->residues()[0].atom_span, (BioRowSpan{0, 2}));
  // The file has x = 1, 2, 3. The third row belongs to ALA 1 and moves up behind the first, so the
  // order becomes 1, 3, 2, and the serial checked below moves with its atom.
  const double xs[] = {1, 3, 2};
  for (BioAtomId a = 0; a < 3; ++a) EXPECT_EQ((*read->position(a))[0], xs[a]) << a;
  EXPECT_EQ(read->atoms()[1].source.serial, std::optional<std::int32_t>(3));
}

// Every table of two structures, row for row, and every coordinate.
void expect_same_tables(const BioStructure& a, const BioStructure& b, const std::string& what) {
  const auto same = [](auto x, auto y) { return std::ranges::equal(x, y); };
  EXPECT_TRUE(same(a.models(), b.models())) << what;
  EXPECT_TRUE(same(a.chains(), b.chains())) << what;
  EXPECT_TRUE(same(a.residues(), b.residues())) << what;
  EXPECT_TRUE(same(a.atoms(), b.atoms())) << what;
  EXPECT_EQ(a.coordinates().positions, b.coordinates().positions) << what;
  EXPECT_TRUE(same(a.entities(), b.entities())) << what;
  EXPECT_TRUE(same(a.connections(), b.connections())) << what;
  EXPECT_TRUE(same(a.cispeps(), b.cispeps())) << what;
  EXPECT_TRUE(same(a.mod_residues(), b.mod_residues())) << what;
  EXPECT_TRUE(same(a.helices(), b.helices())) << what;
  EXPECT_TRUE(same(a.sheets(), b.sheets())) << what;
  // Assemblies and metadata hold NaN for what the file leaves out: their
  // written text stands for them.
  EXPECT_EQ(a.assemblies().size(), b.assemblies().size()) << what;
  EXPECT_EQ(write_mmcif(a).value_or("unwritten"), write_mmcif(b).value_or("unwritten")) << what;
}

// The atom sites of the shared entries laid out every way CIF allows (one
// value to a line, tabs and runs of blanks, comments and CR LF after each
// row) read to the same structure, every field of every row alike: the
// layout reaches the reader only through the tokens.
TEST(MmcifRead, AtomSiteLayoutDoesNotChangeTheStructure) {
  // If either step fails the result is an empty string, which the loop over the entries reports as
  // a failure before reading it.
  const auto pdb_as_mmcif = [](const std::string& name) {
    const auto read = read_pdb(structure_file_text(name), name);
    return read ? write_mmcif(*read).value_or(std::string{}) : std::string{};
  };
  const std::pair<const char*, std::string> entries[] = {{"1A8O.cif", structure_file_text("1A8O.cif")},
                                                         {"1crn.pdb as mmCIF", pdb_as_mmcif("1crn.pdb")}};
  using Layout = std::string (*)(const std::vector<std::string>&);
  const std::pair<const char*, Layout> layouts[] = {
      {"a value to a line",
       [](const std::vector<std::string>& cells) {
         std::string row;
         for (const std::string& cell : cells) row += cell + "\n";
         return row;
       }},
      {"tabs and runs of blanks",
       [](const std::vector<std::string>& cells) {
         std::string row = "   ";
         for (const std::string& cell : cells) row += cell + " \t  ";
         return row + "\n";
       }},
      {"a comment and CR LF after each row",
       [](const std::vector<std::string>& cells) {
         std::string row;
         for (const std::string& cell : cells) row += cell + " ";
         return row + "# the row's end\r\n";
       }},
  };
  for (const auto& [entry, text] : entries) {
    ASSERT_FALSE(text.empty()) << entry;
    const auto plain = read_mmcif_text(text);
    ASSERT_TRUE(plain.has_value()) << entry << ": " << plain.error().message();
    ASSERT_GT(plain->num_atoms(), 300u) << entry;
    for (const auto& [layout, lay_out] : layouts) {
      std::string relaid;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        const bool site = line.starts_with("ATOM") || line.starts_with("HETATM");
        // Rows with a quote, semicolon or # are copied as they are: cutting at blanks would split
        // a quoted value, and a moved ; or # could start a text field or a comment.
        if (!site || line.find_first_of("'\";#") != std::string::npos) {
          relaid += line + "\n";
          continue;
        }
        std::vector<std::string> cells;
        std::istringstream words(line);
        for (std::string word; words >> word;) cells.push_back(word);
        relaid += lay_out(cells);
      }
      const auto read = read_mmcif_text(relaid);
      ASSERT_TRUE(read.has_value()) << entry << ", " << layout << ": " << read.error().message();
      expect_same_tables(*plain, *read, std::string(entry) + ", " + layout);
    }
  }
}

// Anisotropic rows meet atoms by their raw id text alone; the first row of
// an id wins.
TEST(MmcifRead, AnisotropicDisplacementsByRawId) {
  // Row 05 comes first and would give atom 5 six nines if ids were compared as numbers. Id 7
  // appears twice, and id 8 faces an atom whose id is written with quotes.
  const std::string aniso =
      "loop_\n_atom_site_anisotrop.id\n_atom_site_anisotrop.U[1][1]\n_atom_site_anisotrop.U[2][2]\n"
      "_atom_site_anisotrop.U[3][3]\n_atom_site_anisotrop.U[1][2]\n_atom_site_anisotrop.U[1][3]\n"
      "_atom_site_anisotrop.U[2][3]\n05 9 9 9 9 9 9\n5 .1 .2 .3 .4 .5 ?\n7 1 2 3 4 5 6\n7 9 9 9 9 9 9\n8 1 1 1 1 1 1\n";
  const std::string sites = std::string(kSites) +
                            "ATOM 5 N N . ALA A 1 1 0 0 0\nATOM 7 C CA . ALA A 1 1 0 0 0\n"
                            "ATOM '8' C C . ALA A 1 1 0 0 0\nATOM 9 O O . ALA A 1 1 0 0 0\n";
  const auto read = read_block(aniso + sites);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto atoms = read->atoms();
  ASSERT_EQ(atoms.size(), 4u);
  // The values pass through float, so .1 comes back as 0.1f widened to double, which differs from
  // the double 0.1.
  EXPECT_EQ(atoms[0].anisou[0], static_cast<double>(0.1f));
  EXPECT_EQ(atoms[0].anisou[4], static_cast<double>(0.5f));
  EXPECT_TRUE(std::isnan(atoms[0].anisou[5]));
  EXPECT_EQ(atoms[1].anisou, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
  // The raw text '8' includes its quotes and so differs from 8. This atom ends like atom 9, which
  // has no row: with zeros.
  EXPECT_EQ(atoms[2].anisou, (std::array<double, 6>{}));
  EXPECT_EQ(atoms[3].anisou, (std::array<double, 6>{}));
  const std::size_t cut = aniso.find("_atom_site_anisotrop.U[2][3]\n");
  // Both rows lose a cell along with the column, so the loop stays whole. One missing component
  // column leaves the table without effect, even for id 5.
  const std::string partial = aniso.substr(0, cut) + "05 9 9 9 9 9\n5 1 2 3 4 5\n";
  const auto without = read_block(partial + sites);
  ASSERT_TRUE(without.has_value()) << without.error().message();
  EXPECT_EQ(without->atoms()[0].anisou, (std::array<double, 6>{}));
}

TEST(MmcifRead, TransformCategories) {
  std::string ncs = "loop_\n";
  // The tags come out row by row, three matrix entries and then the vector entry, which gives the
  // first twelve cells of the rows below; id and code follow.
  for (const std::string& tag : transform_tag_names("matrix", "vector")) ncs += "_struct_ncs_oper." + tag + "\n";
  ncs += "_struct_ncs_oper.id\n_struct_ncs_oper.code\n";
  // By id, 1 and 4 are the identity and make no operator, and 5 has a null entry and is dropped.
  // Row 6 differs from the identity by 1e-7 and is kept, so a tolerance that wide would break the
  // test. Operators 2, 3 and 6 remain.
  const char* const rows[] = {
      "1 0 0 0 0 1 0 0 0 0 1 0 1 given",    "0 1 0 0 1 0 0 0 0 0 1 5 2 given",
      "0 1 0 0 1 0 0 0 0 0 1 5 3 generate", "1 0 0 0 0 1 0 0 0 0 1 0 4 given",
      "1 0 0 0 0 ? 0 0 0 0 1 0 5 given",    "1.0000001 0 0 0 0 1 0 0 0 0 1 0 6 given",
  };
  for (const char* row : rows) ncs += std::string(row) + "\n";
  std::string fract;
  for (const std::string& tag : transform_tag_names("matrix", "vector")) fract += "_atom_sites.fract_transf_" + tag + " 0.5\n";
  std::string origx;
  for (const std::string& tag : transform_tag_names("origx", "origx_vector")) origx += "_database_PDB_matrix." + tag + " ?\n";
  const auto read = read_block(
      "_cell.length_a 10\n_cell.length_b 10\n_cell.length_c 10\n_cell.angle_alpha 90\n_cell.angle_beta 90\n"
      "_cell.angle_gamma 90\n" + ncs + fract + origx);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto ops = read->ncs_operators();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].id, "2");
  EXPECT_TRUE(ops[0].given);
  EXPECT_EQ(ops[0].transform.translation[2], 5);
  EXPECT_FALSE(ops[1].given);
  EXPECT_EQ(ops[2].id, "6");
  // The id of an identity row is remembered in info; the later one, 4, replaces 1.
  EXPECT_EQ(read->source_state().info.at("_struct_ncs_oper.id"), "4");
  // The cell alone would give 1 / 10 = 0.1 here; the file's own matrix wins and is flagged as
  // explicit.
  EXPECT_EQ(read->crystal()->fractional.matrix[1][1], 0.5);
  EXPECT_TRUE(read->crystal()->explicit_matrices);
  // An origin matrix of nulls still counts as present, with NaN entries, whereas a null in an
  // operator row drops that row.
  EXPECT_TRUE(read->source_state().has_origx);
  EXPECT_TRUE(std::isnan(read->source_state().origx.matrix[0][0]));
  // Without vector[3] the category is absent.
  const std::size_t cut = ncs.find("_struct_ncs_oper.vector[3]\n");
  // Removes the tag's line; the rows are then replaced by one of thirteen cells, to fit the
  // thirteen columns left.
  std::string partial = ncs.substr(0, cut) + ncs.substr(cut + std::string("_struct_ncs_oper.vector[3]\n").size());
  const auto without = read_block(partial.substr(0, partial.find("1 0 0")) + "1 0 0 0 0 1 0 0 0 0 1 1 given\n");
  ASSERT_TRUE(without.has_value()) << without.error().message();
  EXPECT_TRUE(without->ncs_operators().empty());
  EXPECT_FALSE(without->source_state().info.contains("_struct_ncs_oper.id"));
}

TEST(MmcifRead, CisPeptidesAndModifiedResidues) {
  const auto read = read_block(
      "loop_\n_struct_mon_prot_cis.pdbx_PDB_model_num\n_struct_mon_prot_cis.auth_asym_id\n"
      "_struct_mon_prot_cis.auth_seq_id\n_struct_mon_prot_cis.label_comp_id\n_struct_mon_prot_cis.auth_comp_id\n"
      "_struct_mon_prot_cis.pdbx_omega_angle\n? A 12 PRO . -5.3\n2 B 13A GLY GLY ?\n"
      "loop_\n_pdbx_struct_mod_residue.auth_asym_id\n_pdbx_struct_mod_residue.auth_seq_id\n"
      "_pdbx_struct_mod_residue.auth_comp_id\n_pdbx_struct_mod_residue.parent_comp_id\nA 42 MSE MET\nB 7 'MS' .\n");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  const auto cis = read->cispeps();
  ASSERT_EQ(cis.size(), 2u);
  EXPECT_EQ(cis[0].model_num, 0);
  // auth_comp_id is null in this row, so the name comes from label_comp_id.
  EXPECT_EQ(cis[0].partner_c.residue.name.text(), "PRO");
  EXPECT_EQ(cis[0].partner_c.residue.sequence_number, std::optional<std::int32_t>(12));
  EXPECT_EQ(cis[0].reported_angle, -5.3);
  // The columns describe one residue, which becomes partner_c. Nothing names the other side, so
  // partner_n stays empty in chain, number and name.
  EXPECT_TRUE(cis[0].partner_n.chain_name.empty());
  EXPECT_FALSE(cis[0].partner_n.residue.sequence_number.has_value());
  EXPECT_TRUE(cis[0].partner_n.residue.name.empty());
  EXPECT_EQ(cis[1].partner_c.residue.insertion_code, std::optional<std::uint8_t>('A'));
  EXPECT_TRUE(std::isnan(cis[1].reported_angle));
  const auto mods = read->mod_residues();
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].res_id.name.text(), "MSE");
  EXPECT_EQ(mods[0].parent_comp_id, "MET");
  EXPECT_EQ(mods[1].res_id.name.text(), "'MS'");  // as stored, quotes kept
  EXPECT_EQ(mods[1].parent_comp_id, "");
  EXPECT_EQ(mods[1].mod_id, "");

  // Model x is no number, chain ABCDE is too long, and 42A already carries an insertion code, so a
  // separate B beside it is refused. The last body has no residue name column, yet it reads, which
  // its empty message marks.
  const std::pair<std::string, std::string> failures[] = {
      {"loop_\n_struct_mon_prot_cis.pdbx_PDB_model_num\n_struct_mon_prot_cis.auth_asym_id\n"
       "_struct_mon_prot_cis.auth_seq_id\nx A 1\n",
       "mmCIF cis peptides failed: "},
      {"loop_\n_struct_mon_prot_cis.pdbx_PDB_model_num\n_struct_mon_prot_cis.auth_asym_id\n"
       "_struct_mon_prot_cis.auth_seq_id\n1 ABCDE 1\n",
       "mmCIF cis peptides failed: C cis-peptide chain name exceeds the approved BIO representation: \"ABCDE\""},
      {"loop_\n_pdbx_struct_mod_residue.auth_asym_id\n_pdbx_struct_mod_residue.auth_seq_id\n"
       "_pdbx_struct_mod_residue.PDB_ins_code\nA 42A B\n",
       "mmCIF modified residues failed: invalid modified-residue sequence identifier: "},
      {"loop_\n_pdbx_struct_mod_residue.auth_asym_id\n_pdbx_struct_mod_residue.auth_seq_id\nA 1\n", ""},
  };
  for (const auto& [body, message] : failures) {
    const auto failed = read_block(body);
    if (message.empty()) {
      ASSERT_TRUE(failed.has_value());
      // The absent column leaves the CIF null sign as the name, not an empty one.
      EXPECT_EQ(failed->mod_residues()[0].res_id.name.text(), ".");
      continue;
    }
    ASSERT_FALSE(failed.has_value()) << body;
    EXPECT_TRUE(failed.error().message().starts_with(message)) << failed.error().message();
  }
}

}  // namespace
}  // namespace tarvex::bio
