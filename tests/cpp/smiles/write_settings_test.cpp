// The writer settings, on molecules read from SMILES.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

using tarvex::smiles::parse_smiles;
using tarvex::smiles::SmilesWriteParams;
using tarvex::smiles::write_smiles;

// Flags: k kekule, n not canonical, i not isomeric, b all bonds explicit,
// h all hydrogens explicit, d no dative bonds, m ignore atom maps, r root 2.
SmilesWriteParams params_of(const std::string& flags) {
  SmilesWriteParams params;
  params.kekule = flags.find('k') != std::string::npos;
  // The letters n, i and d switch a setting off, so their tests are inverted: an empty string
  // leaves canonical, isomeric and dative output on.
  params.canonical = flags.find('n') == std::string::npos;
  params.isomeric_smiles = flags.find('i') == std::string::npos;
  params.all_bonds_explicit = flags.find('b') != std::string::npos;
  params.all_hydrogens_explicit = flags.find('h') != std::string::npos;
  params.include_dative_bonds = flags.find('d') == std::string::npos;
  params.ignore_atom_map_numbers = flags.find('m') != std::string::npos;
  // Atom indices start at 0, so root 2 is the oxygen of "CCO". Without the letter the field keeps
  // its default.
  if (flags.find('r') != std::string::npos) params.rooted_at_atom = 2;
  return params;
}

std::string write(const std::string& smiles, const std::string& flags) {
  const auto parsed = parse_smiles(smiles, {}, true);
  // Read and write failures get different prefixes, so a failed row shows which step broke.
  if (!parsed) return "read error: " + parsed.error().message();
  const auto written = write_smiles(parsed->topology, {}, nullptr, params_of(flags));
  if (!written) return "write error: " + written.error().message();
  return written->text;
}

struct Case {
  const char* smiles;
  const char* flags;
  const char* expected;
};

TEST(WriteSettings, Table) {
  // In "CCO.CN" rooted at atom 2, the first component is written as "OCC" either way. Canonical
  // output then sorts the components into "CN.OCC", while "rn" keeps the input order, "OCC.CN".
  const std::vector<Case> cases{
      {"c1ccccc1C(=O)O", "", "O=C(O)c1ccccc1"},
      {"c1ccccc1C(=O)O", "k", "O=C(O)C1=CC=CC=C1"},
      {"c1ccccc1.c1ccncc1", "k", "C1=CC=CC=C1.C1=CC=NC=C1"},
      {"CC(=O)O", "b", "C-C(=O)-O"},
      {"CC(=O)O", "h", "[CH3][C](=[O])[OH]"},
      // Without dative bonds the donor keeps the hydrogens it had.
      {"N->[Pt](Cl)Cl", "", "[NH3]->[Pt]([Cl])[Cl]"},
      {"N->[Pt](Cl)Cl", "d", "[NH3][Pt]([Cl])[Cl]"},
      {"[CH3:3]C[OH:1]", "m", "[CH3:3]C[OH:1]"},
      {"[CH3:1]C[OH:3]", "m", "[CH3:1]C[OH:3]"},
      {"C/C=C/[C@H](F)Cl", "i", "CC=CC(F)Cl"},
      {"[13CH4]", "i", "C"},
      {"[13CH4]", "", "[13CH4]"},
      // The root starts its own component; the others start as before.
      {"CCO.CN", "r", "CN.OCC"},
      {"CCO.CN", "rn", "OCC.CN"},
      {"CCO.CN", "n", "CCO.CN"},
      {"[O-]C.[Na+]", "", "C[O-].[Na+]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(c.smiles, c.flags), c.expected) << c.smiles << " with '" << c.flags << "'";
  }
}

TEST(WriteSettings, IgnoredAtomMapsDoNotChangeTheOutputOrder) {
  // The two inputs differ only in their map numbers, whose order is swapped: 1 below 7 here, 9
  // above 2 in the second. Ranking by map would therefore pull the two outputs apart.
  const auto first = parse_smiles("[CH3:1]C(O)[NH2:7]", {}, true);
  const auto second = parse_smiles("[CH3:9]C(O)[NH2:2]", {}, true);
  ASSERT_TRUE(first && second);
  const auto a = write_smiles(first->topology, {}, nullptr, params_of("m"));
  const auto b = write_smiles(second->topology, {}, nullptr, params_of("m"));
  ASSERT_TRUE(a && b);
  // The orders are compared because the texts cannot match: ignored maps are left out of the
  // ranking but still written, as the next check shows.
  EXPECT_EQ(a->atom_order, b->atom_order);
  EXPECT_EQ(a->text, "[CH3:1]C([NH2:7])O");
}

TEST(WriteSettings, OutputOrdersListEveryAtomAndBondOnce) {
  // Seven atoms and six bonds: three in the ring, one to the acid carbon and two to its oxygens.
  // The sodium adds an atom but no bond.
  const auto parsed = parse_smiles("C1CC1C(=O)O.[Na+]", {}, true);
  ASSERT_TRUE(parsed);
  const auto written = write_smiles(parsed->topology, {}, nullptr, {});
  ASSERT_TRUE(written);
  auto atoms = written->atom_order;
  auto bonds = written->bond_order;
  // Sorting removes the output order, so the comparison fails only on a missing, repeated or
  // foreign index.
  std::sort(atoms.begin(), atoms.end());
  std::sort(bonds.begin(), bonds.end());
  EXPECT_EQ(atoms, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6}));
  // The ring-closure bond is listed where it closes.
  EXPECT_EQ(bonds, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
