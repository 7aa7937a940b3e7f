// Crippen typing against its plain definition: every row's pattern searched
// over the whole molecule (every match ordering), first row wins, and with
// hydrogens every atom of a hydrogen-complete copy typed the same way. The
// library screens roots, matches tree-shaped rows root by root and types
// only the added hydrogens on the copy; the values must not change. Every
// tenth drug of the set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/graph/ring_tables.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "descriptors/crippen.hpp"
#include "descriptors/entry.hpp"
#include "descriptors/molecule_descriptors.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::descriptors {
namespace {

// Recomputes Crippen logP and MR by direct pattern searches and compares them with the library.
// The table's patterns are compiled once and in table order, so pattern k belongs to row k;
// reference_totals walks both in step and sums what each atom contributes. The first test holds
// these sums against the library, without and with hydrogens. The second compares two of the
// library's own routes for hydrogens.
const std::vector<search::CompiledQuery>& reference_patterns() {
  static const std::vector<search::CompiledQuery> patterns = [] {
    std::vector<search::CompiledQuery> out;
    for (const CrippenRow& row : crippen_table_rows()) {
      out.push_back(search::compile_query_graph(*smarts::parse_smarts_query(row.smarts)));
    }
    return out;
  }();
  return patterns;
}

// The total logP and MR of a topology typed by plain searches.
std::pair<double, double> reference_totals(const model::TopologyBlock& topology,
                                           const core::RingInfo& rings,
                                           const core::ValenceRows& valences) {
  const search::ValenceCachesView caches{valences.explicit_valence, valences.implicit_hydrogens};
  const search::MatchTarget target = search::match_target_of(topology, nullptr, &rings, caches);
  // The prepared target borrows the caller's rings, adjacency and valences, so these must outlive
  // the searches below.
  const search::PreparedTarget prepared =
      search::PreparedTarget::borrowing(&rings, topology.adjacency, caches);
  search::SubstructMatchParams params;
  // Matches over the same atoms in another order must be kept, because only the first atom of a
  // match is typed. A pattern C-C on ethane matches as (0,1) and (1,0); dropping one would leave a
  // carbon untyped.
  params.uniquify = false;
  std::vector<bool> typed(topology.atoms.size(), false);
  std::vector<double> logp(topology.atoms.size(), 0.0);
  std::vector<double> mr(topology.atoms.size(), 0.0);
  const auto& rows = crippen_table_rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    auto maps = search::find_compiled_atom_maps(target, reference_patterns()[k], params, prepared);
    EXPECT_TRUE(maps.has_value());
    // EXPECT_TRUE does not end the function, so a failed search is skipped before its result is
    // read.
    if (!maps) continue;
    for (const auto& match : *maps) {
      // The first matched atom takes the row's values and the others are only its surroundings. An
      // atom typed by an earlier row keeps those values, which makes the table's order its
      // precedence.
      if (typed[match.front()]) continue;
      typed[match.front()] = true;
      logp[match.front()] = rows[k].logp;
      mr[match.front()] = rows[k].mr;
    }
  }
  double total_logp = 0;
  double total_mr = 0;
  // Atoms that no row matched still hold 0.0 and add nothing.
  for (std::size_t i = 0; i < logp.size(); ++i) {
    total_logp += logp[i];
    total_mr += mr[i];
  }
  return {total_logp, total_mr};
}

TEST(CrippenReference, DrugSetAgreesWithPlainSearches) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::size_t compared = 0;
  for (std::size_t n = 0; n < lines.size(); n += 10) {
    // A line without a tab is taken whole, since find then returns npos.
    const std::string text = lines[n].substr(0, lines[n].find('\t'));
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto input = descriptor_input(*molecule, true);
    ASSERT_TRUE(input);
    core::ValenceRows own;
    own.explicit_valence.assign(input->valence.explicit_valence.begin(),
                                input->valence.explicit_valence.end());
    own.implicit_hydrogens.assign(input->valence.implicit_hydrogens.begin(),
                                  input->valence.implicit_hydrogens.end());
    const auto plain = reference_totals(molecule->topology(), *input->ring_info, own);
    // The first flag leaves hydrogens out, so the counterpart is the reference on the topology as
    // parsed; the call with true further down is held against the hydrogen-complete copy.
    const auto without = molecule_crippen_descriptors(*molecule, false, true);
    ASSERT_TRUE(without) << text;
    EXPECT_NEAR(without->logp, plain.first, 1e-9) << text;
    EXPECT_NEAR(without->mr, plain.second, 1e-9) << text;

    auto added = core::add_hydrogens_with_valences(molecule->topology(), molecule->coordinates(),
                                                   molecule->properties(), core::AddHsParams{});
    ASSERT_TRUE(added) << text;
    const auto& topology = added->topology;
    // Added hydrogens close no ring, so the parent's rings are reused with the copy's larger atom
    // and bond counts. This needs the parent's atoms and bonds to keep their indices in the copy.
    auto rings = core::ring_info_from_rings(topology.atoms.size(), topology.bonds.size(),
                                            input->ring_info->atom_rings.to_nested(),
                                            input->ring_info->bond_rings.to_nested());
    ASSERT_TRUE(rings);
    // Valences cannot be carried over like the rings: the copy has more atoms, and hydrogens that
    // were implicit are now atoms of their own.
    auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    ASSERT_TRUE(valences);
    const auto complete = reference_totals(topology, *rings, *valences);
    const auto with = molecule_crippen_descriptors(*molecule, true, true);
    ASSERT_TRUE(with) << text;
    EXPECT_NEAR(with->logp, complete.first, 1e-9) << text;
    EXPECT_NEAR(with->mr, complete.second, 1e-9) << text;
    ++compared;
  }
  // Unreadable SMILES are skipped, so this bound keeps the test from passing with little or
  // nothing compared.
  EXPECT_GT(compared, 600u);
}

// Hydrogens typed from their parents against hydrogens typed on the
// hydrogen-complete copy: identical totals (not merely close) for every drug,
// and for small molecules whose hydrogens see other hydrogens or unusual
// parents (water, hydrides, peroxides, acids, ions, explicit hydrogen atoms).
TEST(CrippenReference, HydrogensFromParentsAgreeWithTheCopy) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  std::vector<std::string> texts = {
      "O",          "[OH-]",       "[OH3+]",    "OO",         "[H][H]",     "[HH]",
      "[2H]O",      "[H]O[H]",     "[NaH]",     "[LiH]",      "B",          "[BH4-]",
      "[SiH4]",     "P",           "S",         "[SH-]",      "OS(=O)(=O)O", "OB(O)O",
      "OC(=O)C",    "OC=C",        "OC=N",      "ON",         "OS",         "OO[H]",
      "O[Si](C)(C)C", "O=[N+]([O-])O", "N",     "[NH4+]",     "C",          "c1ccccc1O",
      "OC1CCCCC1",  "[OH2+]C",     "[O-]O",     "OI(=O)=O",   "O[Se]",      "[Cl-].[NH4+]",
      "CC(=O)[OH2+]", "[CH2]O",    "OC#N",      "OC(=O)C=C",  "O[Fe]",      "[OH]c1ccncc1"};
  // Without the data file the small molecules above are still compared.
  if (!path.empty()) {
    for (const std::string& line : smiles::testing::read_lines(path)) {
      texts.push_back(line.substr(0, line.find('\t')));
    }
  }
  std::size_t compared = 0;
  for (const std::string& text : texts) {
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto input = descriptor_input(*molecule, true);
    if (!input) continue;
    const auto copy = crippen_totals_on_hydrogen_copy(*input);
    const auto with = molecule_crippen_descriptors(*molecule, true, true);
    // Both routes must succeed or fail together; values are compared only when both exist.
    ASSERT_EQ(copy.has_value(), with.has_value()) << text;
    if (!copy) continue;
    // Exact equality also depends on the order of summation, as adding the same doubles in another
    // order can change the last bits.
    EXPECT_EQ(with->logp, copy->logp) << text;
    EXPECT_EQ(with->mr, copy->mr) << text;
    ++compared;
  }
  // The list above holds 42 molecules, so without the data file at most one may be skipped.
  EXPECT_GT(compared, 40u);
}

}  // namespace
}  // namespace tarvex::descriptors
