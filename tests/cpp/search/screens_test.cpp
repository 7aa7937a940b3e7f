// The screens that skip a search before it starts (element codes and their
// counts) and the counting entry's own order: the counts they give are those
// of a search that uses neither (an atom hook turns both off).
#include <memory>
#include <string>

#include "search_support.hpp"

namespace tarvex::search {
namespace {

using testing::mol;
using testing::query;

struct Counted {
  std::uint64_t screened = 0;
  std::uint64_t unscreened = 0;
};

Counted counts(const char* smiles, const char* smarts, std::uint64_t max_matches) {
  const ops::Molecule molecule = mol(smiles);
  const MatchTarget target = ops::match_target_of_molecule(molecule);
  auto prepared =
      prepare_match_target(molecule.topology(), *target.ring_info, target.valence_caches);
  EXPECT_TRUE(prepared) << smiles;
  if (!prepared) return {};
  const CompiledQuery compiled = compile_query_graph(query(smarts));
  SubstructMatchParams params;
  params.max_matches = max_matches;
  auto screened = count_compiled_matches(target, compiled, params, *prepared);
  params.extra_atom_check = std::make_shared<const ExtraAtomCheck>(
      [](const model::QueryGraph&, std::size_t, std::size_t, const MatchTarget&, std::size_t) {
        return true;
      });
  auto unscreened = count_compiled_matches(target, compiled, params, *prepared);
  EXPECT_TRUE(screened && unscreened) << smarts << " in " << smiles;
  if (!screened || !unscreened) return {};
  return {*screened, *unscreened};
}

TEST(Screens, CountsAgreeWithTheUnscreenedSearch) {
  struct Case {
    const char* smiles;
    const char* smarts;
    std::uint64_t expected;  // unique matches, no limit
  };
  // Longer than the atom keys a prepared target holds in place: the keys of
  // the atoms past them (the second chlorine) are read as well.
  static const std::string long_chain = "Clc1ccccc1" + std::string(120, 'C') + "Cl";
  const Case cases[] = {
      {long_chain.c_str(), "[#6][F,Cl,Br,I]", 2},
      {long_chain.c_str(), "c1ccccc1", 1},
      {long_chain.c_str(), "CCl", 1},
      // Five aromatic carbons cannot hold a benzene ring.
      {"c1ccncc1", "c1ccccc1", 0},
      {"Cc1ccccc1", "c1ccccc1", 1},
      {"c1ccc2ccccc2c1", "c1ccccc1", 2},
      // Carbon or nitrogen: pyridine's five carbons and one nitrogen.
      {"c1ccncc1", "[c,n]1[c,n][c,n][c,n][c,n][c,n]1", 1},
      {"c1ccncc1", "[c,n]1[c,n][c,n][c,n][c,n]c1", 1},
      {"c1ccncc1", "[c,n]1[c,n][c,n][c,n]cc1", 1},
      // Enough carbons, but not side by side.
      {"c1ncncn1", "[c,n]1[c,n][c,n][c,n]cc1", 0},
      // Two chlorines wanted, one or two present (disconnected query).
      {"CCl", "Cl.Cl", 0},
      {"ClCCl", "Cl.Cl", 1},
      {"ClCCl", "[Cl]C[Cl]", 1},
      {"CC(=O)O", "[CX3](=O)[OX2H1]", 1},
      {"CC(=O)OC", "[CX3](=O)[OX2H1]", 0},
      {"OC(=O)CC(=O)O", "[CX3](=O)[OX2H1]", 2},
      // Degrees: a carbon of four heavy neighbours.
      {"CC(C)(C)C", "C(C)(C)(C)C", 1},
      {"CC(C)CC", "C(C)(C)(C)C", 0},
      {"FC(F)(F)c1ccccc1", "[#6][F,Cl,Br,I]", 3},
      // Recursive patterns are screened by their own atoms.
      {"NCC(=O)N", "[NX3;H2,H1;!$(NC=O)]", 1},
  };
  for (const Case& c : cases) {
    const Counted all = counts(c.smiles, c.smarts, 0);
    EXPECT_EQ(all.screened, c.expected) << c.smarts << " in " << c.smiles;
    EXPECT_EQ(all.unscreened, c.expected) << c.smarts << " in " << c.smiles;
    const Counted one = counts(c.smiles, c.smarts, 1);
    EXPECT_EQ(one.screened, std::min<std::uint64_t>(c.expected, 1)) << c.smarts << " in " << c.smiles;
    EXPECT_EQ(one.unscreened, one.screened) << c.smarts << " in " << c.smiles;
  }
}

TEST(Screens, TargetRecordsHoldTheCodeAndDegreeOfEveryAtom) {
  for (const std::size_t chain :
       {std::size_t{3}, FactRows::kInPlace, FactRows::kInPlace + 40}) {
    const ops::Molecule molecule = mol("c1ccccc1" + std::string(chain, 'C') + "Cl");
    const MatchTarget target = ops::match_target_of_molecule(molecule);
    PreparedTarget prepared = borrowed_prepared_target(target);
    // Moved, as callers keep it.
    const PreparedTarget moved = std::move(prepared);
    const auto facts = moved.atom_facts();
    const auto& atoms = molecule.topology().atoms;
    ASSERT_EQ(facts.size(), atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      EXPECT_EQ(facts[i].code, atom_code(atoms[i])) << chain << " atom " << i;
      EXPECT_EQ(facts[i].degree,
                model::adjacency_neighbors(molecule.topology().adjacency, i).size())
          << chain << " atom " << i;
    }
  }
}

TEST(Screens, DemandsCountEveryQueryAtomInsideEachSet) {
  ElementCodes carbon;
  carbon.add(2 * 6 + 1);
  ElementCodes carbon_or_nitrogen = carbon;
  carbon_or_nitrogen.add(2 * 7 + 1);
  const std::vector<ElementCodes> atoms{carbon, carbon_or_nitrogen, carbon, ElementCodes::all()};
  const std::vector<CodeDemand> demands = code_demands(atoms);
  ASSERT_EQ(demands.size(), 2u);
  EXPECT_EQ(demands[0].atoms, 2u);  // the carbons
  EXPECT_EQ(demands[1].atoms, 3u);  // the carbons and the carbon-or-nitrogen atom

  CodeCounts target;
  target.add(2 * 6 + 1);
  target.add(2 * 6 + 1);
  EXPECT_TRUE(demands_unmet(demands, target));  // two carbons, no third atom
  target.add(2 * 7 + 1);
  EXPECT_FALSE(demands_unmet(demands, target));
  // Beyond the kept codes the counts decide nothing.
  CodeCounts crowded;
  for (std::uint32_t code = 0; code <= CodeCounts::kSlots; ++code) crowded.add(2 * (code + 20));
  EXPECT_TRUE(crowded.overflow);
  EXPECT_FALSE(demands_unmet(demands, crowded));
}

}  // namespace
}  // namespace tarvex::search
