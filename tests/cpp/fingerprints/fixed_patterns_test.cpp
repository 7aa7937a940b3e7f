// The fixed-pattern counter against the general substructure search: the
// same number of distinct matches, for every limit, for every MACCS pattern,
// the plain alternatives of the recursive ones and a few other bond tests, over a sample of the drug
// set and a few hand-picked molecules; and the patterns it leaves to the
// general search.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fingerprint_support.hpp"
#include "fingerprints/fixed_patterns.hpp"
#include "fingerprints/search_support.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_parse.hpp"
#include "test_paths.hpp"

namespace tarvex::embedded {
extern const std::string_view maccs_keys_tsv;
}  // namespace tarvex::embedded

namespace tarvex::fingerprints {
namespace {

using testing::mol;
using testing::query;

// Every pattern of the MACCS table, a recursive [$(A),$(B)] one split into A, B.
std::vector<std::string> maccs_smarts() {
  std::vector<std::string> out;
  std::string_view text = embedded::maccs_keys_tsv;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    std::string_view smarts = line.substr(line.find('\t') + 1);
    if (!smarts.starts_with("[$(")) {
      out.emplace_back(smarts);
      continue;
    }
    smarts = smarts.substr(3, smarts.size() - 5);
    for (std::size_t cut = smarts.find("),$("); ; cut = smarts.find("),$(")) {
      out.emplace_back(smarts.substr(0, cut));
      if (cut == std::string_view::npos) break;
      smarts = smarts.substr(cut + 4);
    }
  }
  return out;
}

std::vector<ops::Molecule> molecules(std::size_t stride) {
  std::vector<ops::Molecule> out;
  for (std::string_view smiles : {"C1CC2CCC1CC2", "c1ccc2ccccc2c1", "OC(=O)CC[NH3+]", "C[S](=O)(=O)N", "[2H]C(Cl)Br",
                                  "C1CCCCCCCCCCC1", "N#CC=CO", "C.O.[Na+].[Cl-]"}) {
    out.push_back(mol(smiles));
  }
  const auto path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::string line;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % stride != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
    if (molecule) out.push_back(std::move(*molecule));
  }
  return out;
}

TEST(FixedPatternTest, CountsAgreeWithTheGeneralSearch) {
  FixedPatternSet set;
  std::vector<std::pair<std::size_t, search::CompiledQuery>> patterns;
  // Bond tests beyond the MACCS ones that mix order, aromaticity and ring
  // membership, answered once per kind of bond.
  std::vector<std::string> all = maccs_smarts();
  for (const char* extra : {"*-,:*", "[#6]!=*", "*@;:*", "*!@;-[#7]", "*=;!@*", "*!-;!:;@*", "[#7]~*-;@*"}) {
    all.emplace_back(extra);
  }
  for (const std::string& smarts : all) {
    model::QueryGraph graph = query(smarts);
    const auto index = set.add(graph);
    ASSERT_TRUE(index) << smarts;
    patterns.emplace_back(*index, search::compile_query_graph(std::move(graph)));
  }
  ASSERT_GT(patterns.size(), 150u);
  std::size_t differing = 0;
  std::size_t matched = 0;
  for (const ops::Molecule& m : molecules(8)) {
    MoleculeView view;
    view.topology = &m.topology();
    view.ring_info = m.derived().ring_info.get();
    view.valences = m.derived().valence_cache ? &*m.derived().valence_cache : nullptr;
    ASSERT_NE(view.ring_info, nullptr);
    auto target = FingerprintMatchTarget::make(view);
    ASSERT_TRUE(target);
    FixedPatternCounter counter(set, target->target, *target->prepared);
    ASSERT_TRUE(counter.usable());
    for (const auto& [index, compiled] : patterns) {
      for (std::uint64_t limit : {1u, 2u, 4u, 0u}) {
        search::SubstructMatchParams params;
        params.max_matches = limit;
        auto expected = search::count_compiled_matches(target->target, compiled, params, *target->prepared);
        auto fixed = counter.count(index, limit);
        ASSERT_TRUE(expected && fixed);
        if (*expected != *fixed) {
          ++differing;
          ADD_FAILURE() << "pattern " << index << " limit " << limit << ": " << *fixed << " instead of "
                        << *expected << " on " << m.topology().atoms.size() << " atoms";
        }
        matched += *expected > 0;
      }
    }
  }
  EXPECT_EQ(differing, 0u);
  // Enough matches that the comparison means something: the hand-picked
  // molecules alone give a few hundred, the drug sample over a thousand.
  const bool drugs = !tarvex::testing::data_file("drugbank_7236.smi").empty();
  EXPECT_GT(matched, drugs ? 1000u : 200u);
}

TEST(FixedPatternTest, PatternsLeftToTheGeneralSearch) {
  FixedPatternSet set;
  for (std::string_view smarts : {"[$(*~[CH2]~[CH2]~*)]", "C.C", "[C;$(C=O)]O"}) {
    EXPECT_FALSE(set.add(query(smarts))) << smarts;
  }
  EXPECT_EQ(set.add(query("C1CC1")), std::optional<std::size_t>(0));
  EXPECT_EQ(set.add(query("[#6]~[#7]")), std::optional<std::size_t>(1));
}

}  // namespace
}  // namespace tarvex::fingerprints
