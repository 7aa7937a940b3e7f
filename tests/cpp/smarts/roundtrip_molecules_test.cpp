// Molecules written as SMARTS: every drug of the drug set is written,
// read back as a query and compared with the molecule atom by atom and bond
// by bond (element, charge, isotope, bond order, tetrahedral parity), and
// the query read back writes and reads back to itself.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "graph_compare.hpp"
#include "data_files.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smarts {
namespace {

// Keeps the text before the first tab of each line, or the whole line when it has no tab. A file
// that cannot be opened gives an empty list, which the size check in the test catches.
std::vector<std::string> drug_smiles() {
  std::ifstream in(testing::data_file("drugbank_7236.smi"));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line.substr(0, line.find('\t')));
  return out;
}

// The first difference between the molecule and the query read from its
// SMARTS, with query atom i being molecule atom order[i].
std::string molecule_difference(const model::TopologyBlock& molecule, const model::QueryGraph& query,
                                const std::vector<std::uint64_t>& order) {
  // The counts are compared first because the loops below index the molecule through the query's
  // atoms and the order list.
  if (molecule.atoms.size() != query.atoms.size()) return "atom count";
  if (molecule.bonds.size() != query.bonds.size()) return "bond count";
  for (std::size_t i = 0; i < query.atoms.size(); ++i) {
    const model::Atom& atom = molecule.atoms[order[i]];
    const std::string text = testing::tree_text(query.atoms[i].predicate);
    // The closing parenthesis is part of the search text, so element 6 is not found inside
    // "AtomicNumber(60)".
    if (text.find("AtomicNumber(" + std::to_string(atom.atomic_number) + ")") == std::string::npos) {
      return "atom " + std::to_string(i) + " element: " + text;
    }
    // Only a non-zero charge has to appear in the query; for a neutral atom nothing is checked.
    if (atom.body.formal_charge != 0 &&
        text.find("FormalCharge(" + std::to_string(atom.body.formal_charge) + ")") == std::string::npos) {
      return "atom " + std::to_string(i) + " charge: " + text;
    }
    // An unset isotope and isotope 0 are treated alike. Past this test the value is known to be
    // set, so it can be dereferenced.
    if (atom.body.isotope.value_or(0) != 0 &&
        text.find("Isotope(" + std::to_string(*atom.body.isotope) + ")") == std::string::npos) {
      return "atom " + std::to_string(i) + " isotope: " + text;
    }
  }
  // Bonds are keyed by their smaller and larger atom index, so it does not matter in which
  // direction the query wrote them.
  std::map<std::pair<std::uint64_t, std::uint64_t>, const model::Bond*> by_ends;
  for (const model::Bond& bond : molecule.bonds) {
    by_ends[{std::min(bond.begin.value, bond.end.value), std::max(bond.begin.value, bond.end.value)}] = &bond;
  }
  for (const model::QueryBond& row : query.bonds) {
    // The query's bond ends are positions in the written text; the order list turns them into
    // molecule atoms before the lookup.
    const std::uint64_t u = order[row.bond.begin.value];
    const std::uint64_t v = order[row.bond.end.value];
    const auto found = by_ends.find({std::min(u, v), std::max(u, v)});
    if (found == by_ends.end()) return "bond between " + std::to_string(u) + " and " + std::to_string(v);
    // The aromatic flag takes precedence over the stored order, because the query reads such bonds
    // back as Aromatic.
    const model::BondOrder expected = found->second->is_aromatic ? model::BondOrder::Aromatic : found->second->order;
    if (row.bond.order != expected) return "bond order " + std::string(model::name(row.bond.order));
  }
  // An empty text means that no difference was found.
  return {};
}

TEST(SmartsOfMolecules, DrugSetWritesAndReadsBack) {
  ASSERT_FALSE(testing::data_file("drugbank_7236.smi").empty()) << "drugbank_7236.smi not found";
  const std::vector<std::string> drugs = drug_smiles();
  ASSERT_GT(drugs.size(), 7000u);
  smiles::SmilesParseParams params;
  std::size_t written = 0;
  for (const std::string& smiles_text : drugs) {
    auto molecule = smiles::parse_smiles(smiles_text, params, false);
    // A SMILES that does not parse is skipped and not counted. The final check on the number
    // written keeps such skips from emptying the test.
    if (!molecule) continue;
    SCOPED_TRACE(smiles_text);
    // The molecule is turned into a query graph once, so that the writer's text and atom order can
    // be compared with the direct route below.
    const model::QueryGraph lowered =
        *query_graph_from_topology(molecule->topology, nullptr, molecule->properties);
    auto state = write_query_graph_smarts(lowered, SmartsWriteParams{});
    ASSERT_TRUE(state.has_value()) << state.error().message();
    auto direct = molecule_to_smarts(molecule->topology, molecule->coordinates, molecule->properties,
                                     SmartsWriteParams{}, false);
    ASSERT_TRUE(direct.has_value());
    // Both routes, by way of the query graph and straight from the molecule, must give the same
    // text.
    EXPECT_EQ(*direct, state->text);
    auto query = parse_smarts_query(state->text);
    ASSERT_TRUE(query.has_value()) << state->text << ": " << query.error().message();
    // The reader numbers atoms in text order, so entry i of the writer's output order is the
    // molecule atom behind query atom i.
    EXPECT_EQ(molecule_difference(molecule->topology, *query, state->atom_output_order), "") << state->text;
    // Stereo is compared query to query: the molecule's own tags are read
    // the same way.
    EXPECT_EQ(testing::graph_difference(lowered, *query, state->atom_output_order).find("chirality"),
              std::string::npos)
        << state->text;
    // The concrete form writes "[#6@H]", which as SMARTS also asks for one
    // hydrogen; from the query on, the text is stable.
    auto again = write_query_graph_smarts(*query, SmartsWriteParams{});
    ASSERT_TRUE(again.has_value());
    auto reread = parse_smarts_query(again->text);
    ASSERT_TRUE(reread.has_value()) << again->text;
    // From this point the comparison is strict: the query and its reread form may not differ in
    // anything that is compared.
    EXPECT_EQ(testing::graph_difference(*query, *reread, again->atom_output_order), "") << again->text;
    // Writing once more must repeat the text exactly, which shows that the written form has
    // settled.
    EXPECT_EQ(*query_graph_to_smarts(*reread), again->text);
    ++written;
  }
  EXPECT_GT(written, 7000u);
}

TEST(SmartsOfMolecules, EmptyAndRootedMolecules) {
  const model::TopologyBlock empty;
  EXPECT_EQ(*molecule_to_smarts(empty, {}, {}, SmartsWriteParams{}, false), "");
  SmartsWriteParams rooted;
  rooted.rooted_at_atom = 5;
  // A molecule without atoms gives an empty text before the root is looked at, so root 5 is no
  // error here.
  EXPECT_EQ(*molecule_to_smarts(empty, {}, {}, rooted, true), "");
  auto ethanol = smiles::parse_smiles("CCO", smiles::SmilesParseParams{}, false);
  // Ethanol's heavy atoms are numbered 0 to 2, so 3 is the first index out of range.
  rooted.rooted_at_atom = 3;
  auto failed = molecule_to_smarts(ethanol->topology, ethanol->coordinates, ethanol->properties, rooted, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "rooted atom index 3 is out of range");
  rooted.rooted_at_atom = 2;
  // Starting from atom 2, the oxygen, turns the chain round, so the text begins with "[#8]".
  EXPECT_EQ(*molecule_to_smarts(ethanol->topology, ethanol->coordinates, ethanol->properties, rooted, false),
            "[#8]-[#6]-[#6]");
}

TEST(SmartsOfMolecules, DativeBondsGoToTheCxBlock) {
  auto complex = smiles::parse_smiles("N->[Fe]", smiles::SmilesParseParams{}, false);
  ASSERT_TRUE(complex.has_value());
  // With the last argument false there is no CX block, so the arrow itself has to carry the dative
  // bond.
  EXPECT_EQ(*molecule_to_smarts(complex->topology, complex->coordinates, complex->properties,
                                SmartsWriteParams{}, false),
            "[#7]->[Fe]");
  // With the CX block the body shows a plain single bond, and "C:0.0" names atom 0 and bond 0 as
  // the coordinate bond. The body alone would lose the dative order.
  EXPECT_EQ(*molecule_to_smarts(complex->topology, complex->coordinates, complex->properties,
                                SmartsWriteParams{}, true),
            "[#7]-[Fe] |C:0.0|");
}

}  // namespace
}  // namespace tarvex::smarts
