// The compact records of targets and the compiled atom and bond tests read
// over them: on every atom and bond of the drug set (and of molecules whose
// counts and charges reach past the records' caps), a test that decides
// gives the answer of the pair check, and one that does not admits every
// atom the check accepts; the records hold what the predicates read; and
// the existence search answers as the general search does.
#include <bit>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search/compiled_tests.hpp"
#include "search/pair_checks.hpp"
#include "search_support.hpp"

namespace tarvex::search {
namespace {

using testing::mol;
using testing::query;

// Beyond the records' caps: degrees of 18, 20 and 70, a valence of 16,
// twenty stored hydrogens, charges of +20 and -40 and on either side of the
// widest range the records take in one step (-32 to 31), hydrogen atoms kept
// as atoms, and a few ordinary ions.
const char* const kEdgeMolecules[] = {
    "[U](=O)(=O)(=O)(=O)(=O)(=O)(=O)=O",
    "[UH20]",
    "[U](F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)(F)F",
    "*(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)(C)C",
    "[Cl+20].[C-40].[Fe+18]",
    "[Cl+31].[C-32].[Fe+16].[O-17]",
    "[Cl+32]",
    "[C-33]",
    "[2H]C([2H])([H])[H]",
    "[H][H].[H+].[2H]O[2H]",
    "C[N+](C)(C)C.[O-][n+]1ccccc1.[NH4+]",
    "F[S](F)(F)(F)(F)F.[SiH4].[CH3].[C]",
    "OC(=O)c1ccc(Cl)cc1C#N",
};

const std::vector<ops::Molecule>& targets() {
  static const std::vector<ops::Molecule> pool = [] {
    std::vector<ops::Molecule> out;
    for (const char* smiles : kEdgeMolecules) out.push_back(mol(smiles));
    std::string star = "*";
    for (int i = 0; i < 70; ++i) star += "(C)";
    out.push_back(mol(star));
    std::ifstream in(testing::data_file("drugbank_7236.smi"));
    std::string line;
    std::size_t kept = 0;
    // Every seventh drug: about a thousand, every element of the set among them.
    while (std::getline(in, line)) {
      if (kept++ % 7 != 0) continue;
      auto parsed = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
      if (parsed) out.push_back(std::move(*parsed));
    }
    return out;
  }();
  return pool;
}

// Atom expressions: elements, counts at and around the caps, charges beyond
// the kept range, and the node shapes that rewrite or keep their tree.
const char* const kAtomExpressions[] = {
    "C", "c", "#6", "N", "n", "O", "Cl", "*", "a", "A", "#1", "2H", "F,Cl,Br,I", "!#6", "!C",
    "C,N,O", "c,n;H1", "CX3", "CX4", "OX2H1", "NX3;H2,H1", "NX3;H2,H1;!$(NC=O)", "X4", "X0",
    "D1", "D3", "D16", "D18", "D20", "D62", "D63", "D64", "D70", "X62", "X63", "X64", "H0", "H1",
    "H2", "H3", "H4", "h1", "h0", "v4", "v3", "v6", "+", "-", "+0", "-0", "+2", "+18", "+20",
    "+30", "+31", "+32", "-31", "-32", "-33", "-40", "!+0", "O;-", "N;+", "N;+;H0", "!D2",
    "!X2;C", "C,N;X3", "CX4,NX3", "CX4,NX3,OX2,SX2", "CX4,NX3,OX2,SX2,FX1", "!H0", "!H1;!H2",
    "C;!H0;!D1", "#6&!#7", "!*", "C&c", "R", "r6", "x2", "C;R0", "^3", "$(C=O)", "C@", "C@@H",
    "R1", "R2", "R3", "!R", "#7;R", "N,n;!R", "R{2-}",
    "D{2-3}", "X{3-}", "h{-1}", "+{1-2}", "-{1-2}", "#6;X{2-3};H1", "C;z2", "N;Z1", "v{5-}",
    "!CX2", "!X{-2}",
};

model::QueryGraph atom_query(const std::string& expression) {
  return query("[" + expression + "]");
}

TEST(CompiledTests, AtomTestsAgreeWithTheAtomPairCheck) {
  ASSERT_GT(targets().size(), 1000u);
  SubstructMatchParams params;
  std::size_t decided = 0;
  for (const char* expression : kAtomExpressions) {
    const model::QueryGraph graph = atom_query(expression);
    if (graph.atoms.size() != 1) continue;
    const AtomTest test = compile_atom_test(graph.atoms[0]);
    decided += test.decides() ? 1 : 0;
    for (const ops::Molecule& molecule : targets()) {
      const MatchTarget target = ops::match_target_of_molecule(molecule);
      const PreparedTarget prepared = borrowed_prepared_target(target);
      const TargetSummary* summary = prepared.summary();
      ASSERT_TRUE(summary != nullptr && summary->facts_usable);
      const auto facts = prepared.atom_facts();
      for (std::size_t t = 0; t < target.atom_count(); ++t) {
        auto expected = check_atom_pair(graph, target, 0, t, params, nullptr, prepared);
        ASSERT_TRUE(expected) << expression;
        if (test.decides()) {
          ASSERT_EQ(test.holds(facts[t]), *expected) << expression << " atom " << t;
        } else if (*expected) {
          ASSERT_TRUE(test.codes.has(facts[t].code)) << expression << " atom " << t;
        }
      }
    }
  }
  // Most expressions rewrite; those reading rings, recursion, hybridization
  // or chirality keep their tree.
  EXPECT_GT(decided, std::size(kAtomExpressions) * 3 / 4);
}

TEST(CompiledTests, TheRewriteDecidesWhatTheRecordsHold) {
  struct Case {
    const char* expression;
    bool decides;
  };
  const Case cases[] = {
      {"OX2H1", true},  {"CX4,NX3", true}, {"!X2;C", true}, {"!C,N", true}, {"D62", true},   {"D63", false},
      {"X{63-}", true}, {"+30", true},     {"+31", false},   {"-31", true},   {"-32", false},
      {"R", true},      {"R2", true},      {"!R", true},     {"N;R0", true},  {"R62", true},   {"R63", false},
      {"r6", false},    {"$(C=O)", false}, {"^3", false},    {"!*", true},    {"CX4,NX3,OX2,SX2,FX1", false},
  };
  for (const Case& c : cases) {
    const model::QueryGraph graph = atom_query(c.expression);
    ASSERT_EQ(graph.atoms.size(), 1u) << c.expression;
    EXPECT_EQ(compile_atom_test(graph.atoms[0]).decides(), c.decides) << c.expression;
  }
  // Not over two facts (carbon with two connections) keeps its tree.
  model::QueryGraph graph = atom_query("CX2");
  graph.atoms[0].predicate = model::AtomPredicate::negate(graph.atoms[0].predicate);
  EXPECT_FALSE(compile_atom_test(graph.atoms[0]).decides());
}

// A query atom made from a concrete atom compares its element and the
// charge, isotope and radicals it sets.
TEST(CompiledTests, ConcreteAtomTestsAgreeWithTheFieldComparison) {
  SubstructMatchParams params;
  for (const std::uint8_t z : {std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{8}, std::uint8_t{0}}) {
    for (const std::int8_t charge : {std::int8_t{0}, std::int8_t{1}, std::int8_t{-1}, std::int8_t{20}}) {
      for (const bool isotope : {false, true}) {
        model::QueryGraph graph;
        model::QueryAtom atom;
        atom.atomic_number = z;
        atom.body.formal_charge = charge;
        if (isotope) atom.body.isotope = 13;
        atom.predicate_origin = model::PredicateOrigin::CarrierDerived;
        graph.atoms.push_back(atom);
        const AtomTest test = compile_atom_test(graph.atoms[0]);
        EXPECT_EQ(test.decides(), z != 0 && !isotope);
        for (const ops::Molecule& molecule : targets()) {
          const MatchTarget target = ops::match_target_of_molecule(molecule);
          const PreparedTarget prepared = borrowed_prepared_target(target);
          for (std::size_t t = 0; t < target.atom_count(); ++t) {
            auto expected = check_atom_pair(graph, target, 0, t, params, nullptr, prepared);
            ASSERT_TRUE(expected);
            if (test.decides()) {
              ASSERT_EQ(test.holds(prepared.atom_facts()[t]), *expected) << int(z) << " " << int(charge);
            }
          }
        }
      }
    }
  }
}

TEST(CompiledTests, BondTestsAgreeWithTheBondPairCheck) {
  const char* const expressions[] = {"-", "=", "#", ":", "~", "", "-,=", "=,#", "!-", "!:",
                                     "-;!@", "@", "!@", "-&!:", "$", "/", "\\", "-,:", "!~",
                                     "=,:;!-"};
  SubstructMatchParams params;
  for (const char* expression : expressions) {
    const model::QueryGraph graph = query(std::string("[*]") + expression + "[*]");
    ASSERT_EQ(graph.bonds.size(), 1u) << expression;
    const BondTest test = compile_bond_test(graph.bonds[0]);
    for (const ops::Molecule& molecule : targets()) {
      const MatchTarget target = ops::match_target_of_molecule(molecule);
      const PreparedTarget prepared = borrowed_prepared_target(target);
      const auto& bonds = molecule.topology().bonds;
      for (std::size_t b = 0; b < bonds.size(); ++b) {
        auto expected = check_bond_pair(graph, target, 0, b, params, nullptr, prepared);
        ASSERT_TRUE(expected) << expression;
        if (test.decides) {
          ASSERT_EQ(test.holds(bond_fact(bonds[b])), *expected) << expression << " bond " << b;
        }
      }
    }
  }
  // A bond that only restates its order compares orders.
  for (const model::BondOrder order :
       {model::BondOrder::Single, model::BondOrder::Aromatic, model::BondOrder::Unspecified}) {
    model::QueryGraph graph = query("[*][*]");
    graph.bonds[0].bond.order = order;
    graph.bonds[0].predicate_origin = model::PredicateOrigin::CarrierDerived;
    const BondTest test = compile_bond_test(graph.bonds[0]);
    ASSERT_TRUE(test.decides);
    for (const ops::Molecule& molecule : targets()) {
      const MatchTarget target = ops::match_target_of_molecule(molecule);
      const PreparedTarget prepared = borrowed_prepared_target(target);
      const auto& bonds = molecule.topology().bonds;
      for (std::size_t b = 0; b < bonds.size(); ++b) {
        auto expected = check_bond_pair(graph, target, 0, b, params, nullptr, prepared);
        ASSERT_TRUE(expected);
        ASSERT_EQ(test.holds(bond_fact(bonds[b])), *expected);
      }
    }
  }
}

// The records against the quantities worked out from the rows, the
// adjacency and the valence caches.
TEST(CompiledTests, RecordsHoldWhatThePredicatesRead) {
  auto capped = [](std::int64_t value) {
    return static_cast<std::uint8_t>(std::min<std::int64_t>(value, kFactCap));
  };
  for (const ops::Molecule& molecule : targets()) {
    const MatchTarget target = ops::match_target_of_molecule(molecule);
    const PreparedTarget prepared = borrowed_prepared_target(target);
    const auto& atoms = molecule.topology().atoms;
    const auto& adjacency = molecule.topology().adjacency;
    const auto facts = prepared.atom_facts();
    ASSERT_EQ(facts.size(), atoms.size());
    for (std::size_t t = 0; t < atoms.size(); ++t) {
      const model::AtomProperties& body = atoms[t].body;
      const std::int64_t degree = static_cast<std::int64_t>(model::adjacency_neighbors(adjacency, t).size());
      const std::int64_t implicit = body.no_implicit ? 0 : target.valence_caches->implicit_hydrogens[t];
      const std::int64_t valence = target.valence_caches->explicit_valence[t];
      std::int64_t hydrogen_neighbors = 0;
      for (const auto& entry : model::adjacency_neighbors(adjacency, t)) {
        hydrogen_neighbors += atoms[entry.neighbor.value].atomic_number == 1 ? 1 : 0;
      }
      const std::int64_t attached = implicit + body.explicit_hydrogens;
      EXPECT_EQ(facts[t].code, atom_code(atoms[t]));
      EXPECT_EQ(facts[t].degree, capped(degree));
      EXPECT_EQ(facts[t].total_degree, capped(degree + attached));
      EXPECT_EQ(facts[t].hydrogens, capped(attached + hydrogen_neighbors));
      EXPECT_EQ(facts[t].attached_hydrogens, capped(attached));
      EXPECT_EQ(facts[t].total_valence, capped(valence + implicit));
      EXPECT_EQ(facts[t].charge, std::clamp<std::int64_t>(body.formal_charge + kChargeBias, 0, kFactCap));
      const core::RingRows& members = target.ring_info->atom_members;
      EXPECT_EQ(facts[t].rings, capped(t < members.size() ? members[t].size() : 0));
    }
  }
}

// Patterns whose atoms and bonds all rewrite (the existence search answers
// them) and a few that keep trees.
const char* const kPatterns[] = {
    "[CX3](=O)[OX2H1]", "c1ccccc1", "[#6][F,Cl,Br,I]", "[CX3](=O)[#7]", "[OX2H][#6]",
    "[nH]", "C=C", "[#6]~[#7]~[#6]", "*", "[!#6;!#1]", "[!+0]", "[SX4](=O)(=O)N", "C1CCCCC1",
    "[#8]-[#6]=[#8]", "c1ccc2ccccc2c1", "[N;X4;+]", "O=C-N-C=O", "C(F)(F)F", "[Cl,Br,I]c",
    "[CH3][CH2]", "[#6;X4;H0]", "[O-]", "[#7+]", "*~*~*~*", "[#6]=,:[#6]", "C#N", "[Si,P,B]",
    "[2H]", "[CX4,NX3]~[#6]", "[U]~O", "[R2]", "[#6]@[#6]", "[$(C=O)]O", "[C@H](N)C(=O)O",
    "[#7;R]", "[#7;!R]", "[C;R0]=O", "[n;R1]", "[R3]", "c1cc[c;R2]cc1",
};

// A value over new blocks sharing the molecule's: nothing kept, never searched.
ops::Molecule fresh_value(const ops::Molecule& molecule) {
  const ops::MoleculeBlocks& blocks = *molecule.blocks();
  return ops::Molecule(std::make_shared<const ops::MoleculeBlocks>(
      ops::MoleculeBlocks{blocks.topology, blocks.coordinates, blocks.properties, blocks.derived}));
}

// The existence search, over records built for one round and over records a
// molecule keeps, answers as the search that reads the rows (an atom hook
// turns every screen and test off).
TEST(CompiledTests, ExistenceSearchAnswersAsTheRowSearch) {
  std::vector<CompiledQuery> compiled;
  for (const char* pattern : kPatterns) compiled.push_back(compile_query_graph(query(pattern)));
  SubstructMatchParams screen;
  screen.max_matches = 1;
  SubstructMatchParams rows = screen;
  rows.extra_atom_check = std::make_shared<const ExtraAtomCheck>(
      [](const model::QueryGraph&, std::size_t, std::size_t, const MatchTarget&, std::size_t) {
        return true;
      });
  std::size_t hits = 0;
  for (const ops::Molecule& original : targets()) {
    // A fresh value: its first search keeps a summary, the later ones read
    // the same one.
    const ops::Molecule molecule = fresh_value(original);
    const MatchTarget target = ops::match_target_of_molecule(molecule);
    const SearchSummary* first = nullptr;
    for (int round = 0; round < 3; ++round) {
      const PreparedTarget prepared = ops::prepared_target_of_molecule(molecule, target);
      ASSERT_NE(ops::kept_search_summary(molecule), nullptr);
      if (round == 0) first = ops::kept_search_summary(molecule);
      EXPECT_EQ(ops::kept_search_summary(molecule), first);
      for (std::size_t p = 0; p < compiled.size(); ++p) {
        auto answer = count_compiled_matches(target, compiled[p], screen, prepared);
        auto expected = count_compiled_matches(target, compiled[p], rows, prepared);
        ASSERT_TRUE(answer && expected) << kPatterns[p];
        ASSERT_EQ(*answer, *expected) << kPatterns[p] << " round " << round;
        hits += *answer;
      }
    }
  }
  EXPECT_GT(hits, targets().size());
}

// A kept summary holds what a target summarizes for itself, and the target
// reads the bond bytes of every bond off its rows; copies of the value
// share the summary.
TEST(CompiledTests, KeptSummariesHoldTheRecordsOfTheRound) {
  std::size_t kept = 0;
  for (const ops::Molecule& original : targets()) {
    const ops::Molecule molecule = fresh_value(original);
    const MatchTarget target = ops::match_target_of_molecule(molecule);
    // What the target summarizes for itself, against what the value keeps.
    PreparedTarget own = PreparedTarget::borrowing(target.ring_info, target.topology->adjacency,
                                                   target.valence_caches);
    own.summarize(*target.topology);
    const PreparedTarget borrowed = ops::prepared_target_of_molecule(molecule, target);
    const SearchSummary* summary = ops::kept_search_summary(molecule);
    ASSERT_NE(summary, nullptr);
    ++kept;
    const ops::Molecule copy = molecule;
    EXPECT_EQ(ops::kept_search_summary(copy), summary);
    EXPECT_EQ(borrowed.summary(), &summary->header());
    const TargetSummary& a = *own.summary();
    const TargetSummary& b = summary->header();
    EXPECT_EQ(a.codes, b.codes);
    EXPECT_EQ(a.counts.size, b.counts.size);
    EXPECT_EQ(a.counts.overflow, b.counts.overflow);
    EXPECT_EQ(a.counts.code, b.counts.code);
    EXPECT_EQ(a.counts.count, b.counts.count);
    EXPECT_EQ(a.code_atoms_kept, b.code_atoms_kept);
    EXPECT_EQ(a.code_atoms, b.code_atoms);
    EXPECT_EQ(a.complete, b.complete);
    EXPECT_EQ(a.facts_usable, b.facts_usable);
    const auto mine = own.atom_facts();
    const auto theirs = summary->atoms();
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t t = 0; t < mine.size(); ++t) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(mine[t]), std::bit_cast<std::uint64_t>(theirs[t]));
    }
    const auto& bonds = molecule.topology().bonds;
    const BondFacts bond_facts = borrowed.bond_facts(bonds);
    for (std::size_t k = 0; k < bonds.size(); ++k) EXPECT_EQ(bond_facts[k], bond_fact(bonds[k]));
  }
  EXPECT_EQ(kept, targets().size());
  // A molecule without valences keeps nothing.
  const ops::Molecule bare = ops::molecule_from_parts(mol("CCO").topology(), {}, {});
  const MatchTarget target = ops::match_target_of_molecule(bare);
  for (int round = 0; round < 3; ++round) ops::prepared_target_of_molecule(bare, target);
  EXPECT_EQ(ops::kept_search_summary(bare), nullptr);
}

// Each recursive pattern is compiled with its query (a nested one with the
// pattern holding it), and searching through the compiled forms finds what
// searching the graphs does.
TEST(CompiledTests, RecursivePatternsAreCompiledWithTheirQuery) {
  struct Case {
    const char* smarts;
    std::size_t patterns;
    std::size_t nested;
  };
  const Case cases[] = {
      {"CCO", 0, 0},
      {"[$(C=O)]O", 1, 0},
      {"[$(C=O),$(C=S)]", 2, 0},
      {"[$([C;$(C=O)])]N", 1, 1},
      {"[NX3;H2,H1;!$(NC=O)]", 1, 0},
      {"[$(c[OH]),$([#6][$(N=O)])]~*", 2, 1},
  };
  SubstructMatchParams all;
  all.max_matches = 0;
  for (const Case& c : cases) {
    const CompiledQuery compiled = compile_query_graph(query(c.smarts));
    ASSERT_EQ(compiled.recursive_patterns.size(), c.patterns) << c.smarts;
    std::size_t nested = 0;
    for (const CompiledPattern& pattern : compiled.recursive_patterns) {
      nested += pattern.compiled->recursive_patterns.size();
    }
    EXPECT_EQ(nested, c.nested) << c.smarts;
    for (const ops::Molecule& molecule : targets()) {
      const MatchTarget target = ops::match_target_of_molecule(molecule);
      const PreparedTarget prepared = borrowed_prepared_target(target);
      auto counted = count_compiled_matches(target, compiled, all, prepared);
      auto listed = find_substruct_matches_prepared(target, compiled.query, all, prepared);
      ASSERT_TRUE(counted && listed) << c.smarts;
      ASSERT_EQ(*counted, listed->size()) << c.smarts;
    }
  }
}

}  // namespace
}  // namespace tarvex::search
