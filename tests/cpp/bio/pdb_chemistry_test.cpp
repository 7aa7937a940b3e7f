/*
 * Turns small tables of atoms into PDB text, reads that text and checks the molecule perceived
 * from it: which atoms stay, which bonds form and with what order, and the charges and chiral
 * tags. The helpers form a chain from ChemAtom rows through text and structure to
 * PdbMoleculeParts. Bonds are mostly looked up by serial number, because atom indices shift when
 * atoms are filtered or hydrogens removed. Real entries check the same rules at full size, and the
 * later tests also run the conversions in ops and the caches they leave behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "bio/bio.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/valence.hpp"
#include "ops/bio_op.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

using model::BondOrder;
using model::ChiralTag;

// One ATOM or HETATM line; `name` is the four-column atom name as in files.
struct ChemAtom {
  int serial;
  // The alignment inside the four columns carries meaning: " CA " and "CA  " are different names.
  const char* name;
  const char* residue;
  int residue_number;
  std::array<double, 3> at;
  const char* element;
  bool het = false;
  char altloc = ' ';
  // Two columns, digit before sign, such as "2+" or "1-"; blanks mean no charge is given.
  const char* charge = "  ";
  char chain = 'A';
};

// The widths in the format put the fields in their PDB columns, so a value wider than its field
// would shift what follows. Insertion code, occupancy (1.00) and B-factor (10.00) are fixed, and
// the residue record test relies on them.
std::string chem_line(const ChemAtom& a) {
  // A line whose fields fit their widths takes 81 characters with its newline, and snprintf cuts
  // off what would pass the buffer.
  char line[128];
  std::snprintf(line, sizeof line,
                "%-6s%5d %-4s%c%3s %c%4d    %8.3f%8.3f%8.3f  1.00 10.00          %2s%2s\n",
                a.het ? "HETATM" : "ATOM", a.serial, a.name, a.altloc, a.residue, a.chain,
                a.residue_number, a.at[0], a.at[1], a.at[2], a.element, a.charge);
  return line;
}

// The extra lines, CONECT records in these tests, follow the atoms in the order given, and END
// closes the text.
std::string chem_text(const std::vector<ChemAtom>& atoms, const std::vector<std::string>& extra = {}) {
  std::string text;
  for (const ChemAtom& a : atoms) text += chem_line(a);
  for (const std::string& line : extra) text += line + "\n";
  return text + "END\n";
}

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test then goes on with an empty structure, so callers should assert their counts
// before indexing.
BioStructure chem_structure(const std::string& text) {
  auto structure = read_pdb(text, "<string>");
  EXPECT_TRUE(structure.has_value()) << (structure ? "" : structure.error().message());
  return structure ? *structure : BioStructure{};
}

// Without sanitising, the bonds, orders and charges are seen as perceived, and hydrogens remain as
// atoms of their own. Proximity bonding keeps its default, which is on.
constexpr BioMoleculeParams kRawBonds{.sanitize = false, .remove_hs = false};

// Like chem_structure, this records a failure and returns empty parts, so an ASSERT on the atom or
// bond count belongs before an index.
PdbMoleculeParts chem_parts(const std::string& text, const BioMoleculeParams& params = kRawBonds) {
  auto parts = perceive_pdb_chemistry(chem_structure(text), params);
  EXPECT_TRUE(parts.has_value()) << (parts ? "" : parts.error().message());
  return parts ? std::move(*parts) : PdbMoleculeParts{};
}

// Returns an index into topology.atoms. Atoms without a residue record are passed over, and with
// duplicate serials the first one wins.
std::optional<std::size_t> atom_with_serial(const model::TopologyBlock& topology, int serial) {
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    const auto& info = topology.atoms[i].body.pdb_residue_info;
    if (info && info->serial_number == serial) return i;
  }
  return std::nullopt;
}

// The order of the bond joining the atoms of two serials, if any.
std::optional<BondOrder> order_between(const model::TopologyBlock& topology, int a, int b) {
  const auto ia = atom_with_serial(topology, a);
  const auto ib = atom_with_serial(topology, b);
  if (!ia || !ib) return std::nullopt;
  for (const model::Bond& bond : topology.bonds) {
    if ((bond.begin.value == *ia && bond.end.value == *ib) ||
        (bond.begin.value == *ib && bond.end.value == *ia)) {
      return bond.order;
    }
  }
  return std::nullopt;
}

TEST(PdbChemistry, ProximityBondsFollowDistanceElementAndResidueRules) {
  struct Row {
    const char* what;
    ChemAtom first;
    ChemAtom second;
    bool bonded;
  };
  // Several rows share their geometry and differ in one condition. Zinc and sulphur 2.3 A apart
  // bond inside ZNS 101, but not when the sulphur belongs to CYS 10. C and N of neighbouring
  // residues do bond at 1.33 A, so a residue border alone does not prevent a bond.
  const std::vector<Row> rows = {
      {"carbons 1.5 A apart", {1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
       {2, " C2 ", "LIG", 1, {1.5, 0, 1}, "C", true}, true},
      {"carbons 2.0 A apart", {1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
       {2, " C2 ", "LIG", 1, {2.0, 0, 1}, "C", true}, false},
      {"atoms closer than 0.4 A", {1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
       {2, " C2 ", "LIG", 1, {0.3, 0, 1}, "C", true}, false},
      {"two hydrogens", {1, " H1 ", "LIG", 1, {0, 0, 1}, "H", true},
       {2, " H2 ", "LIG", 1, {0.74, 0, 1}, "H", true}, false},
      {"water next to a protein nitrogen", {1, " N  ", "ALA", 1, {0, 0, 1}, "N"},
       {2, " O  ", "HOH", 2, {1.0, 0, 1}, "O", true}, false},
      {"zinc next to a sulphur of another residue", {1, " SG ", "CYS", 10, {0, 0, 1}, "S"},
       {2, "ZN  ", " ZN", 101, {2.3, 0, 1}, "ZN", true}, false},
      {"zinc next to a sulphur of its own residue", {1, " S1 ", "ZNS", 101, {0, 0, 1}, "S", true},
       {2, "ZN1 ", "ZNS", 101, {2.3, 0, 1}, "ZN", true}, true},
      {"peptide bond across residues", {1, " C  ", "ALA", 1, {0, 0, 1}, "C"},
       {2, " N  ", "GLY", 2, {1.33, 0, 1}, "N"}, true},
      {"chlorine of another residue", {1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
       {2, "CL  ", " CL", 2, {1.7, 0, 1}, "CL", true}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PdbMoleculeParts parts = chem_parts(chem_text({row.first, row.second}));
    ASSERT_EQ(parts.topology.atoms.size(), 2u);
    // The two atoms are the whole molecule, so the bond count alone tells whether the pair was
    // joined.
    EXPECT_EQ(parts.topology.bonds.size(), row.bonded ? 1u : 0u);
    if (row.bonded) {
      EXPECT_EQ(order_between(parts.topology, 1, 2), BondOrder::Single);
    }
  }
}

TEST(PdbChemistry, ProximityBondingAgreesWithAllPairsOnARealEntry) {
  std::ifstream in(testing::data_file("structures/1crn.pdb"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const PdbMoleculeParts parts = chem_parts(text.str());
  ASSERT_EQ(parts.topology.atoms.size(), 327u);
  // Brute force over every pair with the same rules (crambin has no
  // hydrogens, metals or waters, and its CONECT bonds are the disulfides).
  const auto& atoms = parts.topology.atoms;
  // Coordinates run parallel to topology.atoms, so one index serves for both.
  const auto& xyz = parts.coordinates.conformers_3d.at(0).coordinates;
  std::size_t expected = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // Stopping at j < i visits each pair once and never pairs an atom with itself.
    for (std::size_t j = 0; j < i; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) {
        // Positions and radii are rounded to float before the arithmetic is done in double.
        // Leaving out the rounding could move a pair close to a limit to the other side and change
        // the count.
        const double d = static_cast<double>(static_cast<float>(xyz[i][k])) -
                         static_cast<double>(static_cast<float>(xyz[j][k]));
        s += d * d;
      }
      const double reach = static_cast<double>(static_cast<float>(
                               *core::element_covalent_radius(atoms[i].atomic_number))) +
                           static_cast<double>(static_cast<float>(
                               *core::element_covalent_radius(atoms[j].atomic_number))) +
                           0.45;
      // The limits are on squared distances: 0.16 is 0.4 squared and 29.7025 is 5.45 squared. The
      // third test is the pair's own reach, the two covalent radii plus 0.45.
      if (s >= 0.16 && s <= 29.7025 && s <= reach * reach) ++expected;
    }
  }
  // A disulfide counts once in the brute force, so the totals agree only if a bond found both by
  // distance and by CONECT is stored once.
  EXPECT_EQ(parts.topology.bonds.size(), expected);
  std::size_t disulfides = 0;
  for (const model::Bond& bond : parts.topology.bonds) {
    // The comparison adds 1 when both ends are sulphur and 0 otherwise.
    disulfides += atoms[bond.begin.value].atomic_number == 16 &&
                  atoms[bond.end.value].atomic_number == 16;
  }
  EXPECT_EQ(disulfides, 3u);
}

// A Ctrl-C fails the conversion between its steps, with no part of a
// molecule, for the raw bonds as for a sanitised molecule; afterwards the
// conversion gives what it gave before.
TEST(PdbChemistry, AnInterruptFailsTheConversion) {
  const std::string text = chem_text({{1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
                                      {2, " C2 ", "LIG", 1, {1.5, 0, 1}, "C", true},
                                      {3, " O1 ", "LIG", 1, {2.2, 1.2, 1}, "O", true}});
  // The structure is read before any interrupt is requested, so the request can only meet the
  // conversion.
  const BioStructure structure = chem_structure(text);
  const PdbMoleculeParts whole = chem_parts(text, BioMoleculeParams{});
  ASSERT_EQ(whole.topology.bonds.size(), 2u);
  for (const BioMoleculeParams& params : {kRawBonds, BioMoleculeParams{}}) {
    // The scope lives for one round of the loop and covers both the request and the conversion.
    // After the loop no request may be left, or the last conversion would fail as well.
    const InterruptScope scope;
    request_interrupt();
    auto failed = perceive_pdb_chemistry(structure, params);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "conversion to a molecule was interrupted");
  }
  EXPECT_FALSE(interrupt_requested());
  EXPECT_EQ(chem_parts(text, BioMoleculeParams{}).topology.bonds.size(), 2u);
}

// The hydrogen lies 1.01 A from N and 2.31 - 1.01 = 1.30 A from O. Both are candidates, and the
// nearer one keeps the bond although the oxygen comes first in the file.
TEST(PdbChemistry, HydrogenKeepsOnlyItsNearestNeighbour) {
  const PdbMoleculeParts parts = chem_parts(chem_text({
      {1, " O1 ", "LIG", 1, {2.31, 0, 1}, "O", true},
      {2, " H1 ", "LIG", 1, {1.01, 0, 1}, "H", true},
      {3, " N1 ", "LIG", 1, {0, 0, 1}, "N", true},
  }));
  ASSERT_EQ(parts.topology.bonds.size(), 1u);
  EXPECT_EQ(order_between(parts.topology, 2, 3), BondOrder::Single);
  // The surviving bond is numbered by its place in the final list, so dropping the other one
  // leaves no gap in the ids.
  EXPECT_EQ(parts.topology.bonds[0].id.value, 0u);
}

TEST(PdbChemistry, StandardResiduesGetTheirTemplateDoubleBonds) {
  // CONECT bonds only, far apart, so the templates alone set the orders.
  const std::string asp = chem_text(
      {{1, " CG ", "ASP", 5, {0, 0, 0}, "C"},
       {2, " OD1", "ASP", 5, {10, 0, 0}, "O"},
       {3, " OD2", "ASP", 5, {0, 10, 0}, "O"},
       {4, " C6 ", " DA", 6, {0, 0, 10}, "C"},
       {5, " N1 ", " DA", 6, {20, 0, 0}, "N"},
       {6, " C1 ", "ASP", 7, {0, 20, 0}, "C", true},
       {7, " O1 ", "ASP", 7, {0, 0, 20}, "O", true}},
      {"CONECT    1    2    3", "CONECT    4    5", "CONECT    6    7"});
  // With proximity bonding off, the flavor bit is what asks for the templates. The last case of
  // this test drops the bit too, and CG-OD1 then stays Single.
  const BioMoleculeParams templates_only{
      .sanitize = false, .remove_hs = false, .flavor = kBioFlavorResidueBondOrders,
      .proximity_bonding = false};
  const PdbMoleculeParts parts = chem_parts(asp, templates_only);
  // The two oxygens of the same carboxylate differ by name alone: the template makes OD1 the
  // double bond and leaves OD2 single.
  EXPECT_EQ(order_between(parts.topology, 1, 2), BondOrder::Double);
  EXPECT_EQ(order_between(parts.topology, 1, 3), BondOrder::Single);
  EXPECT_EQ(order_between(parts.topology, 4, 5), BondOrder::Double);
  // A HETATM residue is no template residue.
  EXPECT_EQ(order_between(parts.topology, 6, 7), BondOrder::Single);
  // Neither proximity bonding nor the flavor bit: no template.
  const PdbMoleculeParts plain =
      chem_parts(asp, {.sanitize = false, .remove_hs = false, .proximity_bonding = false});
  EXPECT_EQ(order_between(plain.topology, 1, 2), BondOrder::Single);
}

TEST(PdbChemistry, ConectListingsCountIntoBondOrders) {
  struct Row {
    int from_lower;
    int from_higher;
    BondOrder order;
  };
  // Repeats from the lower serial set the order, with four or more giving Quadruple. Listings from
  // the higher serial count when the lower has none. When both list the bond the lower one
  // decides: 2 and 3 give Double, neither the sum nor the larger number.
  const std::vector<Row> rows = {{1, 0, BondOrder::Single},    {2, 0, BondOrder::Double},
                                 {3, 0, BondOrder::Triple},    {4, 0, BondOrder::Quadruple},
                                 {6, 0, BondOrder::Quadruple}, {0, 1, BondOrder::Single},
                                 {0, 2, BondOrder::Double},    {0, 3, BondOrder::Triple},
                                 {2, 3, BondOrder::Double}};
  // At 9 A the atoms are far beyond bonding distance, so the bond comes from the CONECT lines
  // alone even though proximity bonding is on.
  const std::vector<ChemAtom> atoms = {{1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
                                       {2, " C2 ", "LIG", 1, {9, 0, 1}, "C", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from_lower) + " from the lower serial, " +
                 std::to_string(row.from_higher) + " from the higher");
    std::vector<std::string> conect;
    for (int i = 0; i < row.from_lower; ++i) conect.push_back("CONECT    1    2");
    for (int i = 0; i < row.from_higher; ++i) conect.push_back("CONECT    2    1");
    const PdbMoleculeParts parts = chem_parts(chem_text(atoms, conect), kRawBonds);
    ASSERT_EQ(parts.topology.bonds.size(), 1u);
    EXPECT_EQ(order_between(parts.topology, 1, 2), row.order);
  }
}

TEST(PdbChemistry, ConectAcrossAMetalResidueGivesAZeroBondThatNeverRises) {
  // Zinc lists the sulphur three times over the two records, which between ordinary atoms would
  // give Triple. Since the bond leaves the metal's residue it starts at Zero and stays there. O1
  // shares residue 101 with the zinc, so its single listing gives a plain Single.
  const PdbMoleculeParts parts = chem_parts(chem_text(
      {{1, "ZN  ", " ZN", 101, {0, 0, 1}, "ZN", true},
       {2, " SG ", "CYS", 10, {2.3, 0, 1}, "S"},
       {3, " O1 ", " ZN", 101, {0, 2.0, 1}, "O", true}},
      {"CONECT    1    2    2    3", "CONECT    1    2"}));
  EXPECT_EQ(order_between(parts.topology, 1, 2), BondOrder::Zero);
  EXPECT_EQ(order_between(parts.topology, 1, 3), BondOrder::Single);
  EXPECT_EQ(parts.topology.bonds.size(), 2u);
}

TEST(PdbChemistry, AtomsAreFilteredUnlessEveryAtomIsKept) {
  // Four atoms each break one rule: the B copy of an alternate location, coordinates of 9999, a
  // name beginning with Q, and the residue name DUM. Serials 1 and 6 are left.
  const std::string text = chem_text({
      {1, " CA ", "ALA", 1, {0, 0, 1}, "C", false, 'A'},
      {2, " CA ", "ALA", 1, {0.1, 0, 1}, "C", false, 'B'},
      {3, " CB ", "ALA", 1, {9999, 9999, 9999}, "C"},
      {4, " Q1 ", "ALA", 1, {5, 5, 5}, "C"},
      {5, " C1 ", "DUM", 2, {8, 8, 8}, "C", true},
      {6, " N  ", "ALA", 1, {-8, 0, 1}, "N"},
  });
  const PdbMoleculeParts filtered = chem_parts(text);
  ASSERT_EQ(filtered.topology.atoms.size(), 2u);
  EXPECT_EQ(filtered.topology.atoms[0].body.pdb_residue_info->serial_number, 1);
  EXPECT_EQ(filtered.topology.atoms[0].body.pdb_residue_info->alt_loc, "A");
  // Indices close up after filtering, so serial 6 now sits at index 1.
  EXPECT_EQ(filtered.topology.atoms[1].body.pdb_residue_info->serial_number, 6);
  const PdbMoleculeParts all = chem_parts(
      text, {.sanitize = false, .remove_hs = false, .flavor = kBioFlavorKeepAllAtoms});
  EXPECT_EQ(all.topology.atoms.size(), 6u);

  // When no atom survives the result is still a success, with no conformer at all rather than one
  // without coordinates.
  const PdbMoleculeParts none = chem_parts(chem_text({{1, " C1 ", "DUM", 1, {1, 2, 3}, "C", true}}));
  EXPECT_TRUE(none.topology.atoms.empty());
  EXPECT_TRUE(none.coordinates.conformers_3d.empty());
}

TEST(PdbChemistry, AtomsCarryTheirPdbResidueRecord) {
  const PdbMoleculeParts parts = chem_parts(
      chem_text({{7, " OXT", "GLY", 42, {1, 2, 3}, "O", false, 'A', "1-", 'B'}}));
  ASSERT_EQ(parts.topology.atoms.size(), 1u);
  const model::Atom& atom = parts.topology.atoms[0];
  EXPECT_EQ(atom.atomic_number, 8);
  EXPECT_EQ(atom.body.formal_charge, -1);
  const model::AtomPdbResidueInfo& info = *atom.body.pdb_residue_info;
  // The name keeps its four columns, leading blank included. Code that compares atom names, as the
  // carbonyl count further down does, has to include the padding.
  EXPECT_EQ(info.atom_name, " OXT");
  EXPECT_EQ(info.serial_number, 7);
  EXPECT_EQ(info.alt_loc, "A");
  EXPECT_EQ(info.residue_name, "GLY");
  EXPECT_EQ(info.residue_number, 42);
  EXPECT_EQ(info.chain_id, "B");
  // A missing insertion code is one blank, not an empty string.
  EXPECT_EQ(info.insertion_code, " ");
  EXPECT_EQ(info.occupancy, 1.0);
  EXPECT_EQ(info.temp_factor, 10.0);
  EXPECT_FALSE(info.is_hetero_atom);
  ASSERT_EQ(parts.coordinates.conformers_3d.size(), 1u);
  EXPECT_TRUE(parts.coordinates.conformers_3d[0].is_3d);
  EXPECT_EQ(parts.coordinates.conformers_3d[0].coordinates[0], (std::array<double, 3>{1, 2, 3}));

  // With z = 0 for its one atom the conformer counts as flat; the atom above, at z = 3, makes a 3D
  // one.
  const PdbMoleculeParts flat = chem_parts(chem_text({{1, " C1 ", "LIG", 1, {1, 2, 0}, "C", true}}));
  EXPECT_FALSE(flat.coordinates.conformers_3d.at(0).is_3d);
}

TEST(PdbChemistry, DuplicateSerialsMakeConectNameTheLastAtom) {
  const PdbMoleculeParts parts = chem_parts(chem_text(
      {{1, " C1 ", "LIG", 1, {0, 0, 1}, "C", true},
       {2, " C2 ", "LIG", 1, {9, 0, 1}, "C", true},
       {2, " O1 ", "LIG", 1, {0, 9, 1}, "O", true}},
      {"CONECT    1    2"}),
      {.sanitize = false, .remove_hs = false, .proximity_bonding = false});
  // Serial 2 belongs to indices 1 and 2, and the bond must end at index 2. The check uses indices
  // directly because atom_with_serial would return the first of the two.
  ASSERT_EQ(parts.topology.bonds.size(), 1u);
  EXPECT_EQ(parts.topology.bonds[0].begin.value, 0u);
  EXPECT_EQ(parts.topology.bonds[0].end.value, 2u);
}

// A lysine amine with its three hydrogens.
std::vector<ChemAtom> lysine_amine() {
  // Directions are corners of a cube with coordinates of 1 or -1 and length sqrt(3), so
  // multiplying by 1/sqrt(3) makes them unit vectors.
  const double r3 = 1.0 / std::sqrt(3.0);
  // Places a point at the given distance from the nitrogen, which sits at (0, 0, 1). Length 0
  // gives the nitrogen itself, and the four corners used give an ideal tetrahedron.
  const auto along = [r3](double length, double x, double y, double z) {
    return std::array<double, 3>{length * x * r3, length * y * r3, 1.0 + length * z * r3};
  };
  return {{1, " CE ", "LYS", 3, along(1.49, 1, 1, 1), "C"},
          {2, " NZ ", "LYS", 3, along(0, 0, 0, 0), "N"},
          {3, " HZ1", "LYS", 3, along(1.01, 1, -1, -1), "H"},
          {4, " HZ2", "LYS", 3, along(1.01, -1, 1, -1), "H"},
          {5, " HZ3", "LYS", 3, along(1.01, -1, -1, 1), "H"}};
}

TEST(PdbChemistry, FourBondedNeutralNitrogenBecomesACation) {
  const PdbMoleculeParts raw = chem_parts(chem_text(lysine_amine()));
  EXPECT_EQ(raw.topology.bonds.size(), 4u);
  // The input gives no charge. The four bonds found by distance, one to CE and three to hydrogens,
  // are what make the nitrogen +1, even without sanitising.
  EXPECT_EQ(raw.topology.atoms[*atom_with_serial(raw.topology, 2)].body.formal_charge, 1);

  const PdbMoleculeParts kept =
      chem_parts(chem_text(lysine_amine()), {.sanitize = false, .remove_hs = true});
  EXPECT_EQ(kept.topology.atoms.size(), 5u) << "remove_hs acts only with sanitize";

  // Default parameters sanitise and remove the hydrogens. The charge must outlive them, and the
  // coordinates must shrink together with the atoms, from 5 to 2.
  const PdbMoleculeParts sanitized = chem_parts(chem_text(lysine_amine()), {});
  ASSERT_EQ(sanitized.topology.atoms.size(), 2u);
  EXPECT_EQ(sanitized.topology.atoms[1].body.formal_charge, 1);
  EXPECT_EQ(sanitized.coordinates.conformers_3d.at(0).coordinates.size(), 2u);
}

TEST(PdbChemistry, ChiralityIsKeptOnlyOnStandardStereocentresAndLigands) {
  struct Row {
    const char* residue;
    const char* centre;
    bool het;
    bool keeps;
  };
  // The geometry is the same in all four rows, so only the residue, the atom name and the record
  // type can decide whether the tag stays.
  const std::vector<Row> rows = {{"THR", " CB ", false, true},
                                 {"ALA", " CA ", false, true},
                                 {"LEU", " CG ", false, false},
                                 {"LIG", " C1 ", true, true}};
  // Scales the cube corners to 1.5 A. N, O, F and Cl are four different neighbours, which makes
  // the centre a true stereocentre in each row, the one that loses its tag included.
  const double r3 = 1.5 / std::sqrt(3.0);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.residue) + row.centre);
    const std::string text = chem_text({
        {1, row.centre, row.residue, 1, {0, 0, 0}, "C", row.het},
        {2, " N1 ", row.residue, 1, {r3, r3, r3}, "N", row.het},
        {3, " O1 ", row.residue, 1, {r3, -r3, -r3}, "O", row.het},
        {4, " F1 ", row.residue, 1, {-r3, r3, -r3}, "F", row.het},
        {5, "CL1 ", row.residue, 1, {-r3, -r3, r3}, "CL", row.het},
    });
    const PdbMoleculeParts parts = chem_parts(text, {});
    ASSERT_EQ(parts.topology.bonds.size(), 4u);
    const ChiralTag tag = parts.topology.atoms[0].body.chiral_tag;
    // Only the presence of a tag is checked, not which hand it names.
    EXPECT_EQ(tag != ChiralTag::Unspecified, row.keeps);
  }
}

TEST(PdbChemistry, ProteinLigandComplexSanitisesWithLigandBondsAndCharges) {
  // An acetate whose C=O the CONECT records give twice, a zinc ion beside it
  // and a water: the ion and the water stay unbonded and keep their charge.
  std::vector<ChemAtom> atoms = lysine_amine();
  const std::vector<ChemAtom> ligand = {
      {11, " C1 ", "ACT", 201, {10, 0, 1}, "C", true},
      {12, " C2 ", "ACT", 201, {11.52, 0, 1}, "C", true},
      {13, " O1 ", "ACT", 201, {12.2, 1.1, 1}, "O", true},
      {14, " O2 ", "ACT", 201, {12.2, -1.1, 1}, "O", true, ' ', "1-"},
      {15, "ZN  ", " ZN", 301, {14.1, -1.1, 1}, "ZN", true, ' ', "2+"},
      {16, " O  ", "HOH", 401, {12.2, -2.2, 1}, "O", true},
  };
  atoms.insert(atoms.end(), ligand.begin(), ligand.end());
  const std::string text =
      chem_text(atoms, {"CONECT   11   12", "CONECT   12   11   13   13   14", "CONECT   15   14"});
  auto molecule = ops::bio_structure_to_molecule(chem_structure(text));
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  const model::TopologyBlock& topology = molecule->topology();
  // Two lysine atoms are left once the three hydrogens are gone, plus the six others, so the water
  // is present when its missing bond is checked below.
  EXPECT_EQ(topology.atoms.size(), 8u);
  EXPECT_EQ(order_between(topology, 12, 13), BondOrder::Double);
  EXPECT_EQ(order_between(topology, 12, 14), BondOrder::Single);
  EXPECT_EQ(order_between(topology, 14, 15), BondOrder::Zero);
  // The water oxygen is only 1.1 A from O2, so distance would allow a bond; the rule for waters
  // prevents it.
  EXPECT_EQ(order_between(topology, 14, 16), std::nullopt);
  // The Zero bond between oxygen and zinc must not alter the charges that were read from the file.
  EXPECT_EQ(topology.atoms[*atom_with_serial(topology, 14)].body.formal_charge, -1);
  EXPECT_EQ(topology.atoms[*atom_with_serial(topology, 15)].body.formal_charge, 2);
  EXPECT_EQ(topology.atoms[*atom_with_serial(topology, 2)].body.formal_charge, 1);

  // The real entry with its selenomethionines (HETATM with CONECT records).
  std::ifstream in(testing::data_file("structures/1A8O.pdb"), std::ios::binary);
  std::stringstream entry;
  entry << in.rdbuf();
  const BioStructure structure = chem_structure(entry.str());
  ASSERT_GT(structure.num_atoms(), 600u);
  auto converted = ops::bio_structure_to_molecule(structure);
  ASSERT_TRUE(converted.has_value()) << converted.error().message();
  const model::TopologyBlock& protein = converted->topology();
  std::size_t selenium_bonds = 0;
  std::size_t carbonyls = 0;
  for (const model::Bond& bond : protein.bonds) {
    const auto& a = *protein.atoms[bond.begin.value].body.pdb_residue_info;
    const auto& b = *protein.atoms[bond.end.value].body.pdb_residue_info;
    selenium_bonds += protein.atoms[bond.begin.value].atomic_number == 34 ||
                      protein.atoms[bond.end.value].atomic_number == 34;
    // A backbone C=O is recognised by its padded atom names, in either bond direction.
    carbonyls += bond.order == BondOrder::Double &&
                 ((a.atom_name == " C  " && b.atom_name == " O  ") ||
                  (a.atom_name == " O  " && b.atom_name == " C  "));
  }
  std::size_t selenomethionines = 0;
  std::size_t standard_residues = 0;
  for (const BioResidueRow& residue : structure.residues()) {
    selenomethionines += residue.name.text() == "MSE";
    // The flag 'A' marks residues from ATOM records. Selenomethionines are HETATM here and get no
    // template, so their carbonyls are missing from both counts and the equality below holds.
    standard_residues += residue.het_flag == std::optional<std::uint8_t>('A');
  }
  // The protein view converts its own structure: the waters are gone.
  auto view = protein_from_structure(structure);
  ASSERT_TRUE(view.has_value()) << view.error().message();
  auto protein_molecule = ops::protein_to_molecule(*view);
  ASSERT_TRUE(protein_molecule.has_value()) << protein_molecule.error().message();
  for (const model::Atom& atom : protein_molecule->topology().atoms) {
    EXPECT_NE(atom.body.pdb_residue_info->residue_name, "HOH");
  }
  EXPECT_LT(protein_molecule->topology().atoms.size(), protein.atoms.size());
  EXPECT_GT(selenomethionines, 0u);
  // Selenium in selenomethionine joins two carbons, hence two bonds per residue. Fewer would mean
  // a lost CONECT or distance bond, more a false contact.
  EXPECT_EQ(selenium_bonds, 2 * selenomethionines);
  EXPECT_EQ(carbonyls, standard_residues);
}

TEST(PdbChemistry, SanitisedMoleculesCarryTheirValencesAndRings) {
  // Searches, descriptors and fingerprints read the valences and rings that
  // sanitising found; an unsanitised molecule has neither, as one read from
  // a file without sanitising.
  std::ifstream in(testing::data_file("structures/1A8O.pdb"), std::ios::binary);
  std::stringstream entry;
  entry << in.rdbuf();
  const BioStructure structure = chem_structure(entry.str());
  // The sets cover sanitising with and without hydrogen removal, sanitising on CONECT and template
  // bonds alone, and no sanitising at all.
  const std::vector<BioMoleculeParams> cases = {
      {}, {.remove_hs = false}, {.remove_hs = false, .proximity_bonding = false}, kRawBonds};
  for (const BioMoleculeParams& params : cases) {
    SCOPED_TRACE(::testing::Message() << "sanitize " << params.sanitize << " remove_hs "
                                    << params.remove_hs << " proximity "
                                    << params.proximity_bonding);
    auto molecule = ops::bio_structure_to_molecule(structure, params);
    ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
    const ops::DerivedCache& derived = molecule->derived();
    const model::TopologyBlock& topology = molecule->topology();
    // The validity bit must be set exactly when the molecule was sanitised, so a reader can rely
    // on it before using a cache.
    ASSERT_EQ((derived.validity & ops::derived::valence) != 0, params.sanitize);
    ASSERT_EQ((derived.validity & ops::derived::ring_info) != 0, params.sanitize);
    // Without sanitising there are no caches to compare, and the optional below must not be
    // dereferenced.
    if (!params.sanitize) continue;
    // Valences are computed again from the finished topology. Cached values left over from before
    // the hydrogens were removed would have the wrong length or disagree with these.
    auto fresh = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    ASSERT_TRUE(fresh.has_value());
    ASSERT_TRUE(derived.valence_cache.has_value());
    ASSERT_EQ(derived.valence_cache->explicit_valence.size(), topology.atoms.size());
    for (std::size_t atom = 0; atom < topology.atoms.size(); ++atom) {
      EXPECT_EQ(derived.valence_cache->explicit_valence[atom],
                static_cast<std::uint32_t>(fresh->explicit_valence[atom]));
      EXPECT_EQ(derived.valence_cache->implicit_hydrogens[atom],
                static_cast<std::uint32_t>(fresh->implicit_hydrogens[atom]));
    }
    ASSERT_NE(derived.ring_info, nullptr);
    // Ring membership is stored per atom and per bond, so both lists must match the final
    // topology, also for atoms that lie in no ring.
    EXPECT_EQ(derived.ring_info->atom_members.size(), topology.atoms.size());
    EXPECT_EQ(derived.ring_info->bond_members.size(), topology.bonds.size());
  }
}

TEST(PdbChemistry, ConversionIsTheSameUnderChainOrder) {
  // Swapping two residues of different chains permutes the atoms only.
  const std::vector<ChemAtom> first = lysine_amine();
  std::vector<ChemAtom> second = {{11, " C1 ", "ACT", 201, {10, 0, 1}, "C", true},
                                  {12, " C2 ", "ACT", 201, {11.52, 0, 1}, "C", true},
                                  {13, " O1 ", "ACT", 201, {12.2, 1.1, 1}, "O", true}};
  // The acetate moves to chain B, and its serials stay distinct from the lysine's, so atoms can be
  // matched by serial in both orders.
  for (ChemAtom& atom : second) atom.chain = 'B';
  std::vector<ChemAtom> forward = first;
  forward.insert(forward.end(), second.begin(), second.end());
  std::vector<ChemAtom> backward = second;
  backward.insert(backward.end(), first.begin(), first.end());
  const PdbMoleculeParts a = chem_parts(chem_text(forward), {});
  const PdbMoleculeParts b = chem_parts(chem_text(backward), {});
  // Equal counts, together with each bond of the first molecule being found in the second with the
  // same order, mean the two bond sets are the same.
  ASSERT_EQ(a.topology.bonds.size(), b.topology.bonds.size());
  for (const model::Bond& bond : a.topology.bonds) {
    const int sa = a.topology.atoms[bond.begin.value].body.pdb_residue_info->serial_number;
    const int sb = a.topology.atoms[bond.end.value].body.pdb_residue_info->serial_number;
    EXPECT_EQ(order_between(b.topology, sa, sb), bond.order);
  }
}

}  // namespace
}  // namespace tarvex::bio
