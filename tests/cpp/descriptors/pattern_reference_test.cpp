// Pattern counts against the substructure search: the counts of one- and
// two-atom patterns taken atom by atom or bond by bond, and the presence
// tests of tree-shaped patterns taken root by root, must be the search's,
// over every fifth drug of the set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptors/entry.hpp"
#include "descriptors/rooted_match.hpp"
#include "descriptors/rotatable.hpp"
#include "descriptors/smarts_counts.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::descriptors {
namespace {

const char* const kPatterns[] = {
    "[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C([CH3])([CH3])[CH3])&!$([CH3])"
    "&!$([CD3](=[N,O,S])-!@[#7,O,S!D1])&!$([#7,O,S!D1]-!@[CD3]=[N,O,S])&!$([CD3](=[N+])-!@[#7!D1])"
    "&!$([#7!D1]-!@[CD3]=[N+])]-,:;!@[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)"
    "&!$(C([CH3])([CH3])[CH3])&!$([CH3])]",
    "[!$(*#*)&!D1]-,:;!@[!$(*#*)&!D1]",
    "[!$([D1&!#1])]-,:;!@[!$([D1&!#1])]",
    "[$([O,S;H1;v2]-[!$(*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=!@[O,N,P,S])]),"
    "$([nH0X2,o,s;+0])]",
    "[N&!H0&v3,N&!H0&+1&v4,O&H1&+0,S&H1&+0,n&H1&+0]",
    "C(=[O;!R])N",
    "[!#6;!#1]",
    "[$([N;+0;X3;v3]);!$(N[C,S]=O)]",
    "[$([A;R][!a])]",
};

const char* const kTrees[] = {"[S,C](=[O,S])[F,Br,Cl,I]", "[#6]S(=O)(=O)O[#6]",
                              "C(=O)N[NH2]", "[$([CH]),$(CC)]#CC(=O)[#6]", "c1ccccc1"};

TEST(PatternReference, DrugSetAgreesWithTheSearch) {
  for (const char* text : kPatterns) {
    EXPECT_TRUE(RootedPattern::compile(*smarts::parse_smarts_query(text))) << text;
  }
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  search::SubstructMatchParams params;
  std::size_t compared = 0;
  for (std::size_t n = 0; n < lines.size(); n += 5) {
    const std::string text = lines[n].substr(0, lines[n].find('\t'));
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto input = descriptor_input(*molecule, true);
    ASSERT_TRUE(input);
    auto subject = prepare_subject("test", input->topology, input->ring_info, input->valence);
    ASSERT_TRUE(subject);
    for (const char* pattern : kPatterns) {
      auto compiled = cached_smarts_pattern("test", pattern);
      ASSERT_TRUE(compiled);
      auto searched = search::count_compiled_matches(subject->target, **compiled, params,
                                                     subject->prepared);
      auto counted = count_smarts_matches(*subject, "test", pattern);
      ASSERT_TRUE(searched && counted) << text;
      EXPECT_EQ(*counted, *searched) << text << " " << pattern;
    }
    search::SubstructMatchParams one = params;
    one.max_matches = 1;
    for (const char* pattern : kTrees) {
      auto compiled = cached_smarts_pattern("test", pattern);
      ASSERT_TRUE(compiled);
      auto searched =
          search::count_compiled_matches(subject->target, **compiled, one, subject->prepared);
      auto present = qed_has_match(*subject, pattern);
      ASSERT_TRUE(searched && present) << text;
      EXPECT_EQ(*present, *searched > 0) << text << " " << pattern;
    }
    ++compared;
  }
  EXPECT_GT(compared, 1200u);
}

// Strict rotatable bonds are counted bond by bond without the search; the
// count must be the search's count of the strict pattern (kPatterns[0]) on
// every drug and on molecules made to reach each exclusion: CX3, t-butyl,
// methyl, triple bonds, amides, thioamides, esters, amidinium ions, explicit
// hydrogens, aromatic and ring bonds.
TEST(PatternReference, StrictRotatableBondsAreTheSearchCount) {
  std::vector<std::string> texts = {
      "CC(F)(F)F", "CCC(Cl)(Cl)Cl", "CCCC(C)(C)C", "CC#CCC", "CCC(=O)NCC", "CCC(=S)NCC",
      "CCC(=O)OCC", "CCC(=O)SCC", "CCC(=O)[S-]", "CCC(=[NH2+])NCC", "CCC(=[NH2+])N",
      "[H]C([H])([H])CC([H])([H])C", "c1ccccc1-c1ccccc1", "C1CCCCC1CCC1CCCCC1",
      "CN(C)C(=O)c1ccccc1", "NC(=N)NCCC", "OC(=O)CCC(F)(F)Br", "CCC(C)(C)CC"};
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  for (const std::string& line : smiles::testing::read_lines(path)) {
    texts.push_back(line.substr(0, line.find('\t')));
  }
  search::SubstructMatchParams params;
  params.max_recursive_matches = 1000;
  auto compiled = cached_smarts_pattern("test", kPatterns[0]);
  ASSERT_TRUE(compiled);
  std::size_t compared = 0;
  for (const std::string& text : texts) {
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto input = descriptor_input(*molecule, true);
    ASSERT_TRUE(input);
    auto subject = prepare_subject("test", input->topology, input->ring_info, input->valence);
    ASSERT_TRUE(subject);
    auto searched =
        search::count_compiled_matches(subject->target, **compiled, params, subject->prepared);
    auto counted = count_rotatable_bonds(*subject, input->topology.atoms.size(),
                                         RotatableBondsOptions::Strict);
    ASSERT_TRUE(searched && counted) << text;
    EXPECT_EQ(*counted, *searched) << text;
    ++compared;
  }
  EXPECT_GE(compared, 18u);
}

}  // namespace
}  // namespace tarvex::descriptors
