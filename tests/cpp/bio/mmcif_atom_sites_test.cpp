/*
 * Checks how the rows of an `_atom_site` loop are staged into models, chains, residues and atoms.
 * Small CIF texts built by site_block go through staged, which parses them, finds the table and
 * reads it. The tests then compare the tree as shape prints it, single fields, or the variant and
 * message of a refusal. The last test sends a real entry down the same path and holds it against
 * the PDB reader's result. A row's cells must follow the order of the columns it was built with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "bio/bio.hpp"
#include "bio/mmcif_read/mmcif_atom_sites.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// Rows built on with() list their cells in this order, so a reordering here would shift them.
// Cartn_z sits at index 10, where the grouping test erases it by position.
const char* const kSiteColumns[] = {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id",
                                    "label_comp_id", "label_asym_id", "label_seq_id", "Cartn_x",
                                    "Cartn_y", "Cartn_z"};

// A block whose `_atom_site` loop has `columns` and `rows` (whitespace-separated cells).
std::string site_block(const std::vector<std::string>& columns, const std::vector<std::string>& rows) {
  std::string text = "data_t\nloop_\n";
  for (const std::string& column : columns) text += "_atom_site." + column + "\n";
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Extra columns go after the fixed eleven, so their cells come last in a row:
// with({"auth_asym_id"}) makes X the twelfth cell of a row ending in `0 0 0 X`.
std::vector<std::string> with(std::vector<std::string> extra) {
  std::vector<std::string> columns(std::begin(kSiteColumns), std::end(kSiteColumns));
  columns.insert(columns.end(), extra.begin(), extra.end());
  return columns;
}

std::expected<StagedAtomSites, errors::MmcifAtomSiteError> staged(const std::string& text) {
  auto document = parse_cif(text, "t.cif");
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
  auto table = find_atom_site_table(document->blocks.at(0));
  EXPECT_TRUE(table.has_value());
  return read_atom_sites(*table, has_deuterium_fraction_column(*table));
}

// The tree as text: models "number:" then chains "name(residues)" with each
// residue's atom rows, e.g. "1:A(0,1 2)B(3)".
std::string shape(const StagedAtomSites& sites) {
  std::string out;
  for (const StagedModel& model : sites.models) {
    out += (out.empty() ? "" : " ") + std::to_string(model.number) + ":";
    for (const StagedChain& chain : model.chains) {
      out += chain.name + "(";
      for (std::size_t r = 0; r < chain.residues.size(); ++r) {
        if (r) out += " ";
        for (std::size_t a = 0; a < chain.residues[r].atoms.size(); ++a) {
          // The numbers are zero-based rows of the table, not serials: `ATOM 1` in the first row
          // prints as 0.
          out += (a ? "," : "") + std::to_string(chain.residues[r].atoms[a]);
        }
      }
      out += ")";
    }
  }
  return out;
}

TEST(MmcifAtomSites, RowsGroupIntoModelsChainsAndResidues) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    std::vector<std::string> rows;
    const char* shape;
  };
  // A chain ends when the next row names another chain or its model text changes, and it is not
  // reopened: A, B, A gives three chains, and 1 then 01 gives two under one model number. Residues
  // are looser: within a chain a later row rejoins its residue, so row 5 (ALA 10, after GLY 11)
  // lands in the first one as `0,1,2,5`.
  const Case cases[] = {
      {"no model column: one model numbered 1", {},
       {"ATOM 1 N N . ALA A 1 0 0 0", "ATOM 2 C CA . ALA A 1 0 0 0"}, "1:A(0,1)"},
      {"a null model number is model 0", {"pdbx_PDB_model_num"},
       {"ATOM 1 N N . ALA A 1 0 0 0 ?"}, "0:A(0)"},
      {"1 then 01: one model, a second chain", {"pdbx_PDB_model_num"},
       {"ATOM 1 N N . ALA A 1 0 0 0 1", "ATOM 2 C CA . ALA A 1 0 0 0 01"}, "1:A(0)A(1)"},
      {"models come back by number", {"pdbx_PDB_model_num"},
       {"ATOM 1 N N . ALA A 1 0 0 0 1", "ATOM 2 N N . ALA A 1 0 0 0 2", "ATOM 3 N N . ALA A 1 0 0 0 1"},
       "1:A(0)A(2) 2:A(1)"},
      {"A, B, A give three chains", {},
       {"ATOM 1 N N . ALA A 1 0 0 0", "ATOM 2 N N . ALA B 1 0 0 0", "ATOM 3 N N . ALA A 1 0 0 0"},
       "1:A(0)B(1)A(2)"},
      {"a residue interrupted in its chain is merged", {},
       {"ATOM 1 N N . ALA A 10 0 0 0", "ATOM 2 C CA . ALA A 10 0 0 0", "ATOM 3 C C . ALA A 10 0 0 0",
        "ATOM 4 N N . GLY A 11 0 0 0", "ATOM 5 C CA . GLY A 11 0 0 0", "ATOM 6 O O . ALA A 10 0 0 0"},
       "1:A(0,1,2,5 3,4)"},
      {"insertion codes A and a are one residue", {"pdbx_PDB_ins_code"},
       {"ATOM 1 N N . ALA A 1 0 0 0 A", "ATOM 2 C CA . ALA A 1 0 0 0 a"}, "1:A(0,1)"},
      {"author chain preferred, label chain its fallback", {"auth_asym_id"},
       {"ATOM 1 N N . ALA A 1 0 0 0 X", "ATOM 2 N N . ALA B 2 0 0 0 ."}, "1:X(0)B(1)"},
      {"no Cartn_z: an empty table", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> columns = with(c.extra);
    std::vector<std::string> rows = c.rows;
    if (std::string(c.shape).empty()) {
      // Index 10 is Cartn_z. The row is cut to ten cells with it, so the loop stays well formed
      // and the missing column alone empties the result.
      columns.erase(columns.begin() + 10);
      rows = {"ATOM 1 N N . ALA A 1 0 0"};
    }
    const auto sites = staged(site_block(columns, rows));
    ASSERT_TRUE(sites.has_value()) << sites.error().message();
    EXPECT_EQ(shape(*sites), c.shape);
  }
  const auto sites = staged(site_block(with({"auth_asym_id"}), {"ATOM 1 N N . ALA B 1 0 0 0 ."}));
  ASSERT_TRUE(sites.has_value());
  // A null author chain stays absent on the staged chain, even though the chain's name was filled
  // from the label chain.
  EXPECT_FALSE(sites->models[0].chains[0].auth_chain_id.has_value());
  EXPECT_EQ(sites->models[0].chains[0].label_asym_id, "B");
}

TEST(MmcifAtomSites, CellsReadWithTheirDefaultsAndRules) {
  const auto sites = staged(site_block(
      with({"occupancy", "B_iso_or_equiv", "pdbx_formal_charge", "calc_flag", "pdbx_tls_group_id",
            "label_entity_id"}),
      {"ATOM   12abc N  N   A ALA A 1  1.5 -2  3   ?   ?   300 dum  x   1",
       "HETATM abc   SE SE  . MSE A 2  0.25 0  0   abc 5.5 -1  d    7x  .",
       "ATOM   3     D  D   . HOH A 3  0   0   0   0.5 7   ?   calc 70000 2",
       "ATOM   4     C  C   . HOH A 3  0   0   0   0.5 7   ?   D    ?   2"}));
  ASSERT_TRUE(sites.has_value()) << sites.error().message();
  const auto& atoms = sites->atoms;
  ASSERT_EQ(atoms.size(), 4u);
  // An id is read by its leading digits, so 12abc gives 12 and abc gives 0, while id_text keeps
  // the whole cell.
  EXPECT_EQ(atoms[0].serial, 12);
  EXPECT_EQ(atoms[1].serial, 0);
  EXPECT_EQ(atoms[0].id_text, "12abc");
  EXPECT_EQ(atoms[0].altloc, std::optional<std::uint8_t>('A'));
  EXPECT_FALSE(atoms[1].altloc.has_value());
  // A null cell takes the default (occupancy 1, B 20); text that is no number, as abc in the
  // second row, gives NaN instead.
  EXPECT_EQ(atoms[0].occupancy, 1.0f);
  EXPECT_EQ(atoms[0].b_iso, 20.0f);
  EXPECT_TRUE(std::isnan(atoms[1].occupancy));
  EXPECT_EQ(atoms[0].position, (Vector3{1.5, -2, 3}));
  // 300 does not fit in eight bits and wraps: 300 - 256 = 44.
  EXPECT_EQ(atoms[0].formal_charge, 44);
  EXPECT_EQ(atoms[1].formal_charge, -1);
  // The flags compare with letter case: d is Determined, but D in the last row sets nothing.
  const BioCalcFlag flags[] = {BioCalcFlag::Dummy, BioCalcFlag::Determined, BioCalcFlag::Calculated,
                               BioCalcFlag::NotSet};
  // Leading digits count here too, so 7x gives 7; x and a null give -1, and 70000 wraps in sixteen
  // bits to 70000 - 65536 = 4464.
  const std::int16_t tls[] = {-1, 7, 4464, -1};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(atoms[i].calc_flag, flags[i]) << i;
    EXPECT_EQ(atoms[i].tls_group_id, tls[i]) << i;
  }
  EXPECT_EQ(atoms[1].element, 34);
  EXPECT_EQ(atoms[2].element, 1);
  EXPECT_EQ(atoms[2].isotope_mass_number, std::optional<std::uint16_t>(2));
  EXPECT_EQ(atoms[1].name.text(), "SE");
  const auto& residues = sites->models[0].chains[0].residues;
  ASSERT_EQ(residues.size(), 3u);
  EXPECT_EQ(residues[0].het_flag, std::optional<std::uint8_t>('A'));
  EXPECT_EQ(residues[1].het_flag, std::optional<std::uint8_t>('H'));
  EXPECT_EQ(residues[0].label_entity_id, std::optional<std::string>("1"));
  EXPECT_FALSE(residues[1].label_entity_id.has_value());
  EXPECT_EQ(residues[0].label_seq_id, std::optional<std::int32_t>(1));
  EXPECT_EQ(residues[2].subchain_id, "A");
}

TEST(MmcifAtomSites, BadRowsGiveTheirVariants) {
  // Five characters are too many for a residue or chain name, six for an atom name. 2147483648 is
  // 2^31, one above the largest signed 32-bit integer. The alternate location holds one character,
  // and 1x2 is neither a number nor a number with one insertion letter. The last table has no
  // residue name column at all.
  const std::pair<std::string, const char*> cases[] = {
      {site_block(with({}), {"ATOM 1 N N . ABCDE A 1 0 0 0"}), "ResidueNameNotRepresentable"},
      {site_block(with({"auth_asym_id"}), {"ATOM 1 N N . ALA A 1 0 0 0 ABCDE"}), "AuthorChainIdNotRepresentable"},
      {site_block(with({}), {"ATOM 1 N CALPHA . ALA A 1 0 0 0"}), "AtomNameNotRepresentable"},
      {site_block(with({}), {"ATOM 2147483648 N N . ALA A 1 0 0 0"}), "AtomScalar"},
      {site_block(with({}), {"ATOM 1 N N ab ALA A 1 0 0 0"}), "AtomScalar"},
      {site_block(with({"pdbx_PDB_model_num"}), {"ATOM 1 N N . ALA A 1 0 0 0 x"}), "ModelNumber"},
      {site_block(with({}), {"ATOM 1 N N . ALA A 1x2 0 0 0"}), "SequenceId"},
      {site_block({"id", "type_symbol", "label_alt_id", "label_asym_id", "label_atom_id", "label_seq_id",
                   "Cartn_x", "Cartn_y", "Cartn_z"},
                  {"1 N . A N 1 0 0 0"}),
       "IdentityField"},
  };
  for (const auto& [text, variant] : cases) {
    const auto sites = staged(text);
    ASSERT_FALSE(sites.has_value()) << variant;
    EXPECT_EQ(sites.error().variant_name(), variant) << sites.error().message();
  }
  // Index 7 is the table without a residue name column; a case put in before it would shift this
  // index.
  const auto missing = staged(cases[7].first);
  EXPECT_EQ(missing.error().message(), "Neither _atom_site.label_comp_id nor auth_comp_id found");
}

// A coordinate cell that reads as no finite number refuses the row, naming
// the row, the atom id, the field and the text as written.
TEST(MmcifAtomSites, NonFiniteCoordinatesAreRefused) {
  // Nulls, words, spelled-out nan and inf, and values beyond double's range (1e999, -1e400) are
  // refused alike. The bad row comes second, so the message's row 1 is counted from zero, while 7
  // is its id cell.
  const std::pair<const char*, const char*> cases[] = {
      {"? 0 0", "atom-site row 1 (id \"7\") has a non-finite Cartn_x: \"?\""},
      {"0 . 0", "atom-site row 1 (id \"7\") has a non-finite Cartn_y: \".\""},
      {"0 0 abc", "atom-site row 1 (id \"7\") has a non-finite Cartn_z: \"abc\""},
      {"nan 0 0", "atom-site row 1 (id \"7\") has a non-finite Cartn_x: \"nan\""},
      {"0 inf 0", "atom-site row 1 (id \"7\") has a non-finite Cartn_y: \"inf\""},
      {"0 0 1e999", "atom-site row 1 (id \"7\") has a non-finite Cartn_z: \"1e999\""},
      {"0 0 -1e400", "atom-site row 1 (id \"7\") has a non-finite Cartn_z: \"-1e400\""},
  };
  for (const auto& [xyz, message] : cases) {
    const auto sites =
        staged(site_block(with({}), {"ATOM 1 N N . ALA A 1 0 0 0", std::string("ATOM 7 C CA . ALA A 1 ") + xyz}));
    ASSERT_FALSE(sites.has_value()) << xyz;
    EXPECT_EQ(sites.error().variant_name(), "NonFiniteCoordinate");
    EXPECT_EQ(sites.error().message(), message);
  }
  // The largest finite double and the smallest subnormal still read.
  const auto edge = staged(site_block(with({}), {"ATOM 1 N N . ALA A 1 1.7976931348623157e308 4.9e-324 -0"}));
  ASSERT_TRUE(edge.has_value()) << edge.error().message();
}

// The shared entry's atom sites hold the atoms its PDB file holds, in the
// same order and at the same coordinates (the PDB file numbers its serials
// its own way).
TEST(MmcifAtomSites, RealEntryAgreesWithItsPdbFile) {
  const auto read_text = [](const std::string& name) {
    std::ifstream in(testing::data_file("structures/" + name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string cif = read_text("1A8O.cif");
  ASSERT_FALSE(cif.empty());
  const auto sites = staged(cif);
  ASSERT_TRUE(sites.has_value()) << sites.error().message();
  const auto pdb = read_pdb(read_text("1A8O.pdb"), "1A8O.pdb");
  ASSERT_TRUE(pdb.has_value());
  // Equal sizes are required first because the loop below indexes both atom tables with one
  // counter.
  ASSERT_EQ(sites->atoms.size(), pdb->num_atoms());
  ASSERT_EQ(sites->models.size(), pdb->num_models());
  std::size_t residues = 0;
  // Only the first model is summed, which matches num_residues for an entry of one model.
  for (const StagedChain& chain : sites->models[0].chains) residues += chain.residues.size();
  EXPECT_EQ(residues, pdb->num_residues());
  for (std::size_t i = 0; i < sites->atoms.size(); ++i) {
    const StagedAtom& atom = sites->atoms[i];
    const BioAtomRow& row = pdb->atoms()[i];
    ASSERT_EQ(atom.position, *pdb->position(static_cast<BioAtomId>(i))) << i;
    ASSERT_EQ(atom.element, row.element) << i;
    ASSERT_EQ(atom.name.text(), trimmed_name_text(row.name)) << i;
    // The staged value is a float, so the PDB row's value is narrowed the same way and exact
    // comparison holds.
    ASSERT_EQ(atom.occupancy, static_cast<float>(row.occupancy)) << i;
    ASSERT_EQ(atom.b_iso, static_cast<float>(row.b_iso)) << i;
  }
}

}  // namespace
}  // namespace tarvex::bio
