// Atom primitives: the leaf every primitive gives, the row fields it implies,
// the operators' precedence and negation, ranges and recursive patterns.
#include <gtest/gtest.h>

#include <string>

#include "predicate_text.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {
namespace {

using model::ChiralTag;
using testing::tree_text;

// Parses with cleanup skipped and hands back a copy of atom 0, since the graph dies with the
// function. A failed or atomless parse gives a default atom, so callers can read its fields
// without checking. Atom 0 is the first one written: for "F[C@TH1](Cl)(Br)I" that is the fluorine,
// not the centre.
model::QueryAtom first_atom(std::string_view smarts) {
  SmartsParseParams params;
  params.skip_cleanup = true;
  auto graph = parse_smarts_query(smarts, params);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(graph.has_value()) << smarts << ": " << (graph ? "" : graph.error().message());
  if (!graph || graph->atoms.empty()) return model::QueryAtom{};
  return graph->atoms.front();
}

// Shows the predicate tree only. What a primitive stores in the row is invisible here, so "[C@H]"
// prints no trace of its "@".
std::string atom_text(std::string_view smarts) { return tree_text(first_atom(smarts).predicate); }

// Every primitive of the grammar with the leaf it gives.
TEST(SmartsAtoms, GrammarTableOfPrimitives) {
  // Joins nest to the left, so "[CH3+]" is And(And(C, H3), charge). In a range, -1 marks the open
  // end: "{-2}" gives -1, 2 and "{5-}" gives 5, -1. Negative charge ranges hold magnitudes, hence
  // 1 for "[-{1-}]". An isotope goes before its element, except on a bare hydrogen such as "[2H]",
  // where the atomic number leads. A chirality mark adds no leaf, yet negating it once turns the
  // whole predicate into Not(Any), and negating it twice leaves the carbon leaf alone.
  const std::pair<const char*, const char*> cases[] = {
      // organic subset, aromatic symbols and the simple queries
      {"C", "AtomType(6, false)"},
      {"c", "AtomType(6, true)"},
      {"Cl", "AtomType(17, false)"},
      {"Br", "AtomType(35, false)"},
      {"*", "Any"},
      {"A", "IsAromatic(false)"},
      {"a", "IsAromatic(true)"},
      // bracket symbols
      {"[C]", "AtomType(6, false)"},
      {"[c]", "AtomType(6, true)"},
      {"[Cl]", "AtomType(17, false)"},
      {"[Cu]", "AtomicNumber(29)"},
      {"[se]", "AtomType(34, true)"},
      {"[as]", "AtomType(33, true)"},
      {"[si]", "AtomType(14, true)"},
      {"[te]", "AtomType(52, true)"},
      {"[K]", "AtomicNumber(19)"},
      {"[Uut]", "AtomicNumber(113)"},
      {"[Ds]", "AtomicNumber(110)"},
      {"[He]", "AtomicNumber(2)"},
      {"[#6]", "AtomicNumber(6)"},
      {"[#0]", "AtomicNumber(0)"},
      {"[*]", "Any"},
      {"[A]", "IsAromatic(false)"},
      {"[a]", "IsAromatic(true)"},
      // counts and properties
      {"[D]", "ExplicitDegree(1)"},
      {"[D3]", "ExplicitDegree(3)"},
      {"[d2]", "NonHydrogenDegree(2)"},
      {"[X4]", "TotalDegree(4)"},
      {"[v4]", "TotalValence(4)"},
      {"[H2]", "HydrogenCount(2)"},
      {"[h]", "HasImplicitHydrogen"},
      {"[h1]", "ImplicitHydrogenCount(1)"},
      {"[R]", "NumAtomRings(-1)"},
      {"[R2]", "NumAtomRings(2)"},
      {"[r]", "InRing"},
      {"[r6]", "SmallestRingSize(6)"},
      {"[k5]", "InRingOfSize(5)"},
      {"[x]", "HasRingBond"},
      {"[x2]", "RingBondCount(2)"},
      {"[z]", "HasHeteroatomNeighbors"},
      {"[z2]", "NumHeteroatomNeighbors(2)"},
      {"[Z]", "HasAliphaticHeteroatomNeighbors"},
      {"[Z1]", "NumAliphaticHeteroatomNeighbors(1)"},
      {"[^2]", "HybridizationMatch(Sp2)"},
      {"[^5]", "HybridizationMatch(Sp3d2)"},
      {"[+]", "FormalCharge(1)"},
      {"[++]", "FormalCharge(2)"},
      {"[+3]", "FormalCharge(3)"},
      {"[-]", "FormalCharge(-1)"},
      {"[--]", "FormalCharge(-2)"},
      {"[-2]", "FormalCharge(-2)"},
      {"[13C]", "And([Isotope(13), AtomType(6, false)])"},
      {"[13c]", "And([Isotope(13), AtomType(6, true)])"},
      {"[13*]", "Isotope(13)"},
      {"[2#1]", "And([Isotope(2), AtomicNumber(1)])"},
      {"[3He]", "And([Isotope(3), AtomicNumber(2)])"},
      {"[13]", "Isotope(13)"},
      // hydrogen atoms
      {"[H]", "AtomicNumber(1)"},
      {"[2H]", "And([AtomicNumber(1), Isotope(2)])"},
      {"[H+]", "And([AtomicNumber(1), FormalCharge(1)])"},
      {"[2H-]", "And([And([AtomicNumber(1), Isotope(2)]), FormalCharge(-1)])"},
      // ranges
      {"[D{2-4}]", "Range(ExplicitDegree, Both, 2, 4)"},
      {"[R{-2}]", "Range(NumAtomRings, UpperOnly, -1, 2)"},
      {"[k{5-}]", "Range(AtomRingSize, LowerOnly, 5, -1)"},
      {"[+{1-2}]", "Range(FormalCharge, Both, 1, 2)"},
      {"[-{1-}]", "Range(NegativeFormalCharge, LowerOnly, 1, -1)"},
      {"[h{1-2}]", "Range(ImplicitHydrogenCount, Both, 1, 2)"},
      // operators and negation
      {"[CH3+]", "And([And([AtomType(6, false), HydrogenCount(3)]), FormalCharge(1)])"},
      {"[C,N;H1]", "And([Or([AtomType(6, false), AtomType(7, false)]), HydrogenCount(1)])"},
      {"[C&H1,N]", "Or([And([AtomType(6, false), HydrogenCount(1)]), AtomType(7, false)])"},
      {"[!C]", "Not(AtomType(6, false))"},
      {"[!!C]", "AtomType(6, false)"},
      {"[C!@]", "Not(Any)"},
      {"[C!!@]", "AtomType(6, false)"},
      {"[!#6;!#7]", "And([Not(AtomicNumber(6)), Not(AtomicNumber(7))])"},
      {"[C@H]", "And([AtomType(6, false), HydrogenCount(1)])"},
      {"[*,#1]", "Any"},
  };
  // EXPECT lets the loop run on, so one run lists each row that differs, named by its SMARTS.
  for (const auto& [smarts, expected] : cases) EXPECT_EQ(atom_text(smarts), expected) << smarts;
}

TEST(SmartsAtoms, PrimitivesFillTheRow) {
  const model::QueryAtom charged = first_atom("[CH3+]");
  EXPECT_EQ(charged.atomic_number, 6);
  EXPECT_EQ(charged.body.explicit_hydrogens, 3);
  EXPECT_TRUE(charged.body.no_implicit);
  EXPECT_EQ(charged.body.formal_charge, 1);

  // An Or on the element also keeps the hydrogen count out of the row: H1 is still in the
  // predicate, but explicit_hydrogens stays 0.
  const model::QueryAtom either = first_atom("[C,N;H1]");
  EXPECT_EQ(either.atomic_number, 0);
  EXPECT_EQ(either.body.explicit_hydrogens, 0);

  EXPECT_EQ(first_atom("[!C]").atomic_number, 0);
  // The row does not follow the simplified predicate. "[!!C]" reduces to AtomType(6, false) in the
  // table above, yet its atomic number here is 0.
  EXPECT_EQ(first_atom("[!!C]").atomic_number, 0);
  EXPECT_TRUE(first_atom("[c]").body.is_aromatic);
  EXPECT_EQ(first_atom("[13C]").body.isotope, std::optional<std::uint16_t>(13));
  EXPECT_EQ(first_atom("[2H]").body.isotope, std::optional<std::uint16_t>(2));
  // A written isotope of 0 leaves the field empty instead of storing 0.
  EXPECT_FALSE(first_atom("[0C]").body.isotope.has_value());
  EXPECT_EQ(first_atom("[C:5]").body.atom_map, std::optional<std::uint32_t>(5));
  // 4294967295 is the largest 32-bit unsigned value; the error table in the parse error tests
  // refuses 4294967296.
  EXPECT_EQ(first_atom("[C:4294967295]").body.atom_map, std::optional<std::uint32_t>(4294967295u));

  const model::QueryAtom contradictory = first_atom("[C+-]");
  EXPECT_EQ(contradictory.body.formal_charge, 0);
  // Conflicting counts leave 0, which is neither 2, 3 nor their sum 5. The charge case above could
  // not tell a reset from a sum, as +1 and -1 also add up to 0.
  const model::QueryAtom two_counts = first_atom("[CH2H3]");
  EXPECT_EQ(two_counts.body.explicit_hydrogens, 0);
}

TEST(SmartsAtoms, ChiralityGoesToTheRow) {
  EXPECT_EQ(first_atom("[C@]").body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(first_atom("[C@@]").body.chiral_tag, ChiralTag::TetrahedralCw);
  // Negation does not turn the tag round: "!@" and "!!@" both keep the counterclockwise tag of
  // "@". The atomic number also stays 6, although the predicate of "[C!@]" is Not(Any).
  EXPECT_EQ(first_atom("[C!@]").body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(first_atom("[C!@]").atomic_number, 6);
  EXPECT_EQ(first_atom("[C!!@]").body.chiral_tag, ChiralTag::TetrahedralCcw);
  // TH1 and TH2 are "@" and "@@".
  EXPECT_EQ(first_atom("F[C@TH1](Cl)(Br)I").body.chiral_tag, ChiralTag::Unspecified);
  // The centre is atom 1, after the fluorine. It is held by value because the parse result is a
  // temporary that ends with this statement.
  const model::QueryAtom th = parse_smarts_query("F[C@TH1](Cl)(Br)I")->atoms[1];
  EXPECT_EQ(th.body.chiral_tag, ChiralTag::TetrahedralCcw);
  // TH1 is fully expressed by the tag, so no permutation number is kept; the octahedral case below
  // needs one beside its tag.
  EXPECT_FALSE(th.body.chiral_permutation.has_value());
  const model::QueryAtom th2 = parse_smarts_query("F[C@TH2](Cl)(Br)I")->atoms[1];
  EXPECT_EQ(th2.body.chiral_tag, ChiralTag::TetrahedralCw);
  const model::QueryAtom octahedral = parse_smarts_query("[Co@OH1](F)(F)(F)(F)(F)F")->atoms[0];
  EXPECT_EQ(octahedral.body.chiral_tag, ChiralTag::Octahedral);
  EXPECT_TRUE(octahedral.body.chiral_permutation.has_value());
}

TEST(SmartsAtoms, TextOrderBecomesStorageOrder) {
  // Written in storage order: the tag stays.
  EXPECT_EQ(parse_smarts_query("F[C@](Cl)(Br)I")->atoms[1].body.chiral_tag, ChiralTag::TetrahedralCcw);
  // A ring closure written on the centre moves its bond ahead of later neighbours.
  const model::QueryGraph ring = *parse_smarts_query("[C@]1(F)(Cl)CC1");
  // The closure joins atom 4, so the text lists the neighbours as 4, 1, 2, 3. Reaching 1, 2, 3, 4
  // takes three swaps, an odd number, so the written "@" is stored as clockwise.
  EXPECT_EQ(ring.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
  // A leading hydrogen of a component's first atom counts as a ligand.
  const model::QueryGraph leading = *parse_smarts_query("[C@H](F)(Cl)Br");
  // The hydrogen is written before F, Cl and Br. Moving it behind them takes three swaps, which
  // again reverses the tag.
  EXPECT_EQ(leading.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
}

TEST(SmartsAtoms, RecursivePatternsOwnTheirGraphs) {
  const model::QueryGraph graph = *parse_smarts_query("[$(CC),$(CC)]");
  const model::AtomPredicate& top = graph.atoms[0].predicate;
  // ASSERT, because the two children are read next and exist only if the alternatives stayed
  // separate under an Or.
  ASSERT_EQ(top.node, model::PredicateNode::Or);
  const auto& first = std::get<model::RecursiveSmartsLeaf>(top.children[0].leaf);
  const auto& second = std::get<model::RecursiveSmartsLeaf>(top.children[1].leaf);
  EXPECT_EQ(first.query().serial_number, 100u);
  // Equal pattern text shares one serial number, though each alternative has its own leaf.
  EXPECT_EQ(second.query().serial_number, 100u);
  // The stored source leaves out the "_100" that labelling appends.
  EXPECT_EQ(*first.query().source_smarts, "$(CC)");
  ASSERT_TRUE(first.query().query_graph);
  EXPECT_EQ(first.query().query_graph->atoms.size(), 2u);

  const model::QueryGraph serial = *parse_smarts_query("[$(CC)_2]");
  EXPECT_EQ(std::get<model::RecursiveSmartsLeaf>(serial.atoms[0].predicate.leaf).query().serial_number, 2u);
  // Without labelling the serial number is 0.
  auto carrier = parse_labelled_smarts("[$(CC)]");
  ASSERT_TRUE(carrier.has_value());
  EXPECT_EQ(std::get<model::RecursiveSmartsLeaf>(carrier->atoms[0].predicate.leaf).query().serial_number, 0u);

  const model::QueryGraph nested = *parse_smarts_query("[$(C[$(N)])]");
  const auto& outer = std::get<model::RecursiveSmartsLeaf>(nested.atoms[0].predicate.leaf);
  // The inner pattern is complete first and takes 100, leaving 101 for the outer one. The inner
  // leaf sits on atom 1 of the outer pattern's graph, after the plain carbon.
  EXPECT_EQ(outer.query().serial_number, 101u);
  const auto& inner =
      std::get<model::RecursiveSmartsLeaf>(outer.query().query_graph->atoms[1].predicate.leaf);
  EXPECT_EQ(inner.query().serial_number, 100u);
}

// A suffix is added after the closing parenthesis of each "$(...)", numbered from 100, with equal
// patterns sharing a number. A suffix already written is kept. Unbalanced text such as "C)C" comes
// back unchanged, which leaves the complaint to the parser.
TEST(SmartsAtoms, LabelsRecursivePatterns) {
  EXPECT_EQ(label_recursive_patterns("[$(CC),$(CC)]"), "[$(CC)_100,$(CC)_100]");
  EXPECT_EQ(label_recursive_patterns("[$(C[$(N)])]"), "[$(C[$(N)_100])_101]");
  EXPECT_EQ(label_recursive_patterns("[$(CC)_5]"), "[$(CC)_5]");
  EXPECT_EQ(label_recursive_patterns("C)C"), "C)C");
  // Labelling does not look for brackets, so a pattern outside them gets a suffix too.
  EXPECT_EQ(label_recursive_patterns("C$(C)C"), "C$(C)_100C");
}

}  // namespace
}  // namespace tarvex::smarts
