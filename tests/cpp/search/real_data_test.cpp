// Searches over the drug set: functional-group counts checked by hand on a
// few drugs and unchanged by the molecule's atom order for every drug, and
// every drug matching its own SMARTS.
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search_support.hpp"
#include "smarts/smarts_write.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::search {
namespace {

using testing::mol;
using testing::query;

struct Group {
  const char* name;
  const char* smarts;
};

// Written over element numbers where aromaticity perception could move an
// atom between the aromatic and aliphatic forms.
const Group kGroups[] = {
    {"carboxylic acid", "[#6X3](=[OX1])[OX2H1]"},
    {"ester", "[#6][#6X3](=[OX1])[OX2H0][#6]"},
    {"amide", "[#7X3][#6X3]=[OX1]"},
    {"carbonyl", "[#6X3]=[OX1]"},
    {"primary amine", "[NX3;H2;!$(N[#6]=[#8,#16,#7])]"},
    {"alcohol", "[OX2H][CX4]"},
    {"phenol", "[OX2H]c"},
    {"benzene ring", "c1ccccc1"},
    {"halogen", "[F,Cl,Br,I]"},
    {"thioether", "[#16X2]([#6])[#6]"},
    {"thiol", "[#16X2H1]"},
    {"N-methyl", "[CH3][#7]"},
    {"beta-lactam", "[#8]=[#6]1[#6][#6][#7]1"},
    {"steroid nucleus",
     "[#6]1~[#6]~[#6]~[#6]2~[#6](~[#6]~1)~[#6]~[#6]~[#6]1~[#6]~2~[#6]~[#6]~[#6]2~[#6]~[#6]~[#6]~"
     "[#6]~1~2"},
};
// Queries, counts and totals below are all indexed by a group's position in kGroups, so adding or
// moving a group means changing each drug's row of counts too.
constexpr std::size_t kGroupCount = std::size(kGroups);

// Keeps the order of kGroups, so queries[g] belongs to kGroups[g].
std::vector<model::QueryGraph> group_queries() {
  std::vector<model::QueryGraph> out;
  for (const Group& group : kGroups) out.push_back(query(group.smarts));
  return out;
}

// Unique matches of every group (no limit).
std::vector<std::size_t> group_counts(const ops::Molecule& molecule,
                                      const std::vector<model::QueryGraph>& queries) {
  SubstructMatchParams params;
  params.max_matches = 0;
  std::vector<std::size_t> out;
  for (const model::QueryGraph& graph : queries) {
    auto found = ops::substruct_matches_op(molecule, graph, params);
    // A failed search still takes its slot, as the largest size_t, so later groups keep their
    // index. No real count reaches that value, but two failures would compare equal, so callers
    // comparing two such lists must test for it.
    out.push_back(found ? found->size() : static_cast<std::size_t>(-1));
  }
  return out;
}

TEST(RealData, FunctionalGroupCountsOfDrugsCheckedByHand) {
  // Counts in the order of kGroups, worked out on the structures.
  struct Drug {
    const char* name;
    const char* smiles;
    // One entry per group. The check loop indexes up to kGroupCount without looking at the length,
    // so a shorter row would be read past its end.
    std::vector<std::size_t> counts;
  };
  // Groups may overlap. In aspirin the acid and the ester carbon each count again as a carbonyl,
  // giving 2, while the acid OH is no alcohol because its carbon has three connections and the
  // pattern asks for four.
  const Drug drugs[] = {
      // acid, ester, amide, carbonyl, amine, alcohol, phenol, benzene, halogen,
      // thioether, thiol, N-methyl, beta-lactam, steroid
      {"aspirin", "CC(=O)Oc1ccccc1C(=O)O", {1, 1, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      // Two carbonyls; C2 sits between two ring nitrogens, C6 next to one.
      {"caffeine", "Cn1c(=O)c2c(ncn2C)n(C)c1=O", {0, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}},
      {"penicillin G", "CC1(C)S[C@@H]2[C@H](NC(=O)Cc3ccccc3)C(=O)N2[C@H]1C(=O)O",
       {1, 0, 2, 3, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0}},
      {"amoxicillin", "CC1(C)S[C@@H]2[C@H](NC(=O)[C@H](N)c3ccc(O)cc3)C(=O)N2[C@H]1C(=O)O",
       {1, 0, 2, 3, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0}},
      {"testosterone", "C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]43C)[C@@H]1CC[C@@H]2O",
       {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"estradiol", "C[C@]12CC[C@@H]3c4ccc(O)cc4CC[C@H]3[C@@H]1CC[C@@H]2O",
       {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1}},
      // A tripeptide: two peptide bonds, two acids, the free amine, a thiol.
      {"glutathione", "N[C@@H](CCC(=O)N[C@@H](CS)C(=O)NCC(=O)O)C(=O)O",
       {2, 0, 2, 4, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"dexamethasone",
       "C[C@@H]1C[C@H]2[C@@H]3CCC4=CC(=O)C=C[C@]4(C)[C@@]3(F)[C@@H](O)C[C@]2(C)[C@@]1(O)C(=O)CO",
       {0, 0, 0, 2, 0, 3, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  const auto queries = group_queries();
  for (const Drug& drug : drugs) {
    const auto counts = group_counts(mol(drug.smiles), queries);
    for (std::size_t g = 0; g < kGroupCount; ++g) {
      EXPECT_EQ(counts[g], drug.counts[g]) << drug.name << ": " << kGroups[g].name;
    }
  }
}

// Each drug is written as a SMILES in random atom order and parsed again, then both molecules are
// counted with the same queries. A count that differs means that the parse or the search depends
// on the order of the atoms.
TEST(RealData, FunctionalGroupCountsIgnoreTheAtomOrder) {
  std::ifstream in(testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "drug set not found";
  const auto queries = group_queries();
  std::size_t drugs = 0;
  // Summed over the set because a pattern that never matches gives 0 in both orders and would pass
  // the comparison unnoticed.
  std::vector<std::size_t> totals(kGroupCount, 0);
  std::string line;
  // Starts from a fixed value and advances with each drug that parses, so every drug gets its own
  // seed and the sequence is the same on each run.
  std::int32_t seed = 1;
  while (std::getline(in, line)) {
    // On a line without a tab, find gives npos and substr takes the whole line.
    const std::string smiles = line.substr(0, line.find('\t'));
    auto parsed = ops::molecule_from_smiles(smiles, {});
    // Lines that do not parse are skipped; the lower bound on drugs after the loop keeps the test
    // from passing on a set that is mostly skipped or empty.
    if (!parsed) continue;
    ++drugs;
    auto shuffled = smiles::write_random_smiles(parsed->topology(), parsed->properties(),
                                                ops::cached_ring_info(*parsed), 1, seed++, {});
    ASSERT_TRUE(shuffled) << smiles;
    auto reordered = ops::molecule_from_smiles(shuffled->front(), {});
    ASSERT_TRUE(reordered) << smiles << " as " << shuffled->front();
    const auto counts = group_counts(*parsed, queries);
    const auto again = group_counts(*reordered, queries);
    for (std::size_t g = 0; g < kGroupCount; ++g) {
      // Testing one side is enough: if only the reordered search failed, its marker would differ
      // from a real count in the next check.
      ASSERT_NE(counts[g], static_cast<std::size_t>(-1)) << smiles << ": " << kGroups[g].name;
      EXPECT_EQ(counts[g], again[g]) << smiles << " as " << shuffled->front() << ": "
                                     << kGroups[g].name;
      totals[g] += counts[g];
    }
  }
  EXPECT_GT(drugs, 7000u);
  // Every group occurs somewhere in the set.
  for (std::size_t g = 0; g < kGroupCount; ++g) EXPECT_GT(totals[g], 0u) << kGroups[g].name;
}

TEST(RealData, CompiledCountsAgreeWithTheMatchListsOnEveryDrug) {
  // The counting entry screens targets by their element counts and searches
  // in its own order; the match lists do neither.
  std::ifstream in(testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "drug set not found";
  const auto queries = group_queries();
  std::vector<CompiledQuery> compiled;
  for (const model::QueryGraph& graph : queries) compiled.push_back(compile_query_graph(graph));
  SubstructMatchParams all;
  all.max_matches = 0;
  // With a limit of 1 the count only says whether there is a match. Caffeine has three amide
  // matches, so the unlimited count is 3 and this one is 1, the smaller of 3 and 1.
  SubstructMatchParams first;
  first.max_matches = 1;
  std::size_t drugs = 0;
  std::string line;
  while (std::getline(in, line)) {
    const std::string smiles = line.substr(0, line.find('\t'));
    auto parsed = ops::molecule_from_smiles(smiles, {});
    if (!parsed) continue;
    ++drugs;
    const auto counts = group_counts(*parsed, queries);
    const MatchTarget target = ops::match_target_of_molecule(*parsed);
    // Prepared once per drug and shared by all the searches below, two for each group.
    auto prepared = prepare_match_target(parsed->topology(), *target.ring_info,
                                         target.valence_caches);
    ASSERT_TRUE(prepared) << smiles;
    for (std::size_t g = 0; g < kGroupCount; ++g) {
      auto counted = count_compiled_matches(target, compiled[g], all, *prepared);
      auto any = count_compiled_matches(target, compiled[g], first, *prepared);
      ASSERT_TRUE(counted && any) << smiles << ": " << kGroups[g].name;
      EXPECT_EQ(*counted, counts[g]) << smiles << ": " << kGroups[g].name;
      EXPECT_EQ(*any, std::min<std::size_t>(counts[g], 1)) << smiles << ": " << kGroups[g].name;
    }
  }
  EXPECT_GT(drugs, 7000u);
}

TEST(RealData, CompiledMoleculeSearchesAgreeWithTheGraphSearches) {
  // The compiled searches of a molecule check its tables once and then trust
  // the check; the second round below runs on the trusted tables.
  std::ifstream in(testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "drug set not found";
  const auto queries = group_queries();
  std::vector<CompiledQuery> compiled;
  for (const model::QueryGraph& graph : queries) compiled.push_back(compile_query_graph(graph));
  std::size_t drugs = 0;
  std::string line;
  for (std::size_t n = 0; std::getline(in, line); ++n) {
    if (n % 8 != 0) continue;
    auto parsed = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
    if (!parsed) continue;
    ++drugs;
    // Both rounds use the same molecule object; parsing it again for the second round would start
    // from a value that has not been searched.
    for (int round = 0; round < 2; ++round) {
      for (std::size_t g = 0; g < kGroupCount; ++g) {
        auto all = ops::substruct_matches_op(*parsed, queries[g], SubstructMatchParams{});
        auto first = ops::substruct_match_op(*parsed, queries[g]);
        // Finding no match is a success holding an empty optional, so this stops only on an error.
        ASSERT_TRUE(all && first) << line;
        auto compiled_all = ops::compiled_matches_op(*parsed, compiled[g], SubstructMatchParams{});
        auto compiled_first = ops::compiled_match_op(*parsed, compiled[g]);
        ASSERT_TRUE(compiled_all && compiled_first) << line;
        // Whole results are compared, not just their sizes, so the compiled search must return the
        // same atom mappings as the graph search.
        EXPECT_EQ(*compiled_all, *all) << line << ": " << kGroups[g].name;
        EXPECT_EQ(*compiled_first, *first) << line;
        EXPECT_EQ(ops::compiled_match_exists_op(*parsed, compiled[g]), first->has_value()) << line;
      }
    }
  }
  EXPECT_GT(drugs, 800u);
}

TEST(RealData, CompiledMoleculeSearchesRefuseUnsoundRingTablesEveryTime) {
  const ops::Molecule sound = testing::mol("c1ccccc1CC1CC1");
  // A copy is changed, so the tables kept by the sound molecule stay as they are for the last
  // check.
  core::RingInfo rings = *ops::cached_ring_info(sound);
  rings.initialized = false;
  // Topology, coordinates, properties and valences are those of the sound molecule; the cleared
  // flag on the ring tables is the only difference between the two.
  const ops::Molecule unsound = ops::assemble_molecule_with_derived(
      sound.topology(), sound.coordinates(), sound.properties(), sound.derived().valence_cache,
      std::make_shared<const core::RingInfo>(std::move(rings)));
  const model::QueryGraph graph = query("c1ccccc1");
  const CompiledQuery compiled = compile_query_graph(graph);
  // The graph search must refuse this molecule as well, and its message is the one the compiled
  // searches have to give.
  auto expected = ops::substruct_match_op(unsound, graph);
  ASSERT_FALSE(expected);
  // The second round shows that a refusal is not remembered as a passed check: the same molecule
  // must fail again with the same message.
  for (int round = 0; round < 2; ++round) {
    auto exists = ops::compiled_match_exists_op(unsound, compiled);
    auto first = ops::compiled_match_op(unsound, compiled);
    ASSERT_FALSE(exists);
    ASSERT_FALSE(first);
    EXPECT_EQ(exists.error().message(), expected.error().message());
    EXPECT_EQ(first.error().message(), expected.error().message());
  }
  // The same compiled query succeeds on the sound molecule, so the refusals above come from the
  // ring tables and not from the query.
  EXPECT_EQ(ops::compiled_match_exists_op(sound, compiled), true);
}

// A round trip through text: the drug is written as SMARTS, the SMARTS is parsed into a query, and
// the query is searched in the drug it came from. Each stage has its own assertion, so a failure
// shows where the trip broke.
TEST(RealData, EveryDrugMatchesItsOwnSmarts) {
  std::ifstream in(testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in) << "drug set not found";
  SubstructMatchParams params;
  // One match is enough to prove the point, and the limit spares symmetric drugs the search
  // through their equivalent mappings.
  params.max_matches = 1;
  std::size_t drugs = 0;
  std::string line;
  while (std::getline(in, line)) {
    const std::string smiles = line.substr(0, line.find('\t'));
    auto parsed = ops::molecule_from_smiles(smiles, {});
    if (!parsed) continue;
    ++drugs;
    auto written = smarts::molecule_to_smarts(parsed->topology(), parsed->coordinates(),
                                              parsed->properties(), {}, false);
    ASSERT_TRUE(written) << smiles << ": " << written.error().message();
    auto graph = smarts::parse_smarts_query(*written);
    ASSERT_TRUE(graph) << smiles << " as " << *written << ": " << graph.error().message();
    auto found = ops::substruct_matches_op(*parsed, *graph, params);
    ASSERT_TRUE(found) << smiles << ": " << found.error().message();
    EXPECT_EQ(found->size(), 1u) << smiles << " as " << *written;
  }
  EXPECT_GT(drugs, 7000u);
}

}  // namespace
}  // namespace tarvex::search
