// The SMARTS grammar: chains, branches, components, ring closures and bond
// expressions, read through the whole parse with the clean-up skipped so the
// parse-time bookkeeping stays visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "predicate_text.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {
namespace {

using model::BondDirection;
using model::BondOrder;
using testing::tree_text;

// Skips the clean-up so that start marks, ring closures and source bond numbers can still be read
// from the graph. A failed parse is reported and gives an empty graph.
model::QueryGraph parse_raw(std::string_view text) {
  SmartsParseParams params;
  params.skip_cleanup = true;
  auto graph = parse_smarts_query(text, params);
  EXPECT_TRUE(graph.has_value()) << text << ": " << (graph ? "" : graph.error().message());
  return graph ? std::move(*graph) : model::QueryGraph{};
}

// An index past the last bond gives a marker text, so the comparison fails with a readable value
// instead of reading beyond the list.
std::string bond_text(std::string_view smarts, std::size_t bond = 0) {
  const model::QueryGraph graph = parse_raw(smarts);
  if (bond >= graph.bonds.size()) return "<no bond>";
  return tree_text(graph.bonds[bond].predicate);
}

// A missing property and one of another type both give an empty list.
std::vector<std::int32_t> ring_closures(const model::QueryAtom& atom) {
  const model::PropertyValue* value = atom.body.props.get("_RingClosures");
  return value != nullptr && value->if_int_vector() != nullptr ? *value->if_int_vector()
                                                               : std::vector<std::int32_t>{};
}

// Reads the property without checking for it, so it only suits bonds of a graph parsed with the
// clean-up skipped.
std::uint32_t source_number(const model::QueryBond& bond) {
  return *bond.bond.properties.get("_cxsmilesBondIdx")->if_uint();
}

TEST(SmartsGrammar, ImplicitBondsAreSingleOrAromatic) {
  for (const auto& [smarts, order] :
       {std::pair{"CC", BondOrder::Single}, std::pair{"cc", BondOrder::Aromatic},
        std::pair{"Cc", BondOrder::Single}}) {
    const model::QueryGraph graph = parse_raw(smarts);
    ASSERT_EQ(graph.bonds.size(), 1u) << smarts;
    // The stored order depends on the two atoms, aromatic only when both are; the predicate
    // accepts single or aromatic in all three cases.
    EXPECT_EQ(graph.bonds[0].bond.order, order) << smarts;
    EXPECT_EQ(tree_text(graph.bonds[0].predicate), "OrderIn([Single, Aromatic])") << smarts;
    EXPECT_TRUE(graph.bonds[0].bond.properties.contains("_unspecifiedOrder")) << smarts;
    EXPECT_EQ(source_number(graph.bonds[0]), 0u);
  }
}

TEST(SmartsGrammar, ComponentsMarkTheirStartAtoms) {
  const model::QueryGraph graph = parse_raw("C.C");
  ASSERT_EQ(graph.atoms.size(), 2u);
  EXPECT_TRUE(graph.bonds.empty());
  EXPECT_TRUE(graph.atoms[0].body.props.contains("_SmilesStart"));
  EXPECT_TRUE(graph.atoms[1].body.props.contains("_SmilesStart"));
  EXPECT_FALSE(graph.atoms[0].body.props.contains("__computedProps"));
  // Only the atom that opens the second component carries this property; the first atom of the
  // pattern does not.
  EXPECT_TRUE(graph.atoms[1].body.props.contains("__computedProps"));
}

TEST(SmartsGrammar, RingClosuresBecomeBondsAfterTheChain) {
  const model::QueryGraph ring = parse_raw("C1CC1");
  ASSERT_EQ(ring.bonds.size(), 3u);
  // With no symbol at either digit the ring bond runs from the closing atom 2 back to the opening
  // atom 0.
  EXPECT_EQ(ring.bonds[2].bond.begin.value, 2u);
  EXPECT_EQ(ring.bonds[2].bond.end.value, 0u);
  EXPECT_EQ(ring.bonds[2].bond.order, BondOrder::Single);
  EXPECT_EQ(source_number(ring.bonds[2]), 2u);
  // Both ring atoms hold 2, which is the index of the ring bond and not the digit 1 used in the
  // text.
  EXPECT_EQ(ring_closures(ring.atoms[0]), std::vector<std::int32_t>{2});
  EXPECT_EQ(ring_closures(ring.atoms[2]), std::vector<std::int32_t>{2});

  const model::QueryGraph opened = parse_raw("C=1CC1");
  EXPECT_EQ(opened.bonds[2].bond.order, BondOrder::Double);
  // A symbol at the opening digit makes the bond start at the opening atom, the reverse of the
  // plain case above.
  EXPECT_EQ(opened.bonds[2].bond.begin.value, 0u);
  EXPECT_EQ(opened.bonds[2].bond.end.value, 2u);
  // Source numbers are not bond indexes. With a symbol at the opening digit the first chain bond
  // is numbered 1 and the ring bond 3, although their indexes are 0 and 2.
  EXPECT_EQ(source_number(opened.bonds[0]), 1u);
  EXPECT_EQ(source_number(opened.bonds[2]), 3u);

  const model::QueryGraph closed = parse_raw("C1CC=1");
  EXPECT_EQ(closed.bonds[2].bond.order, BondOrder::Double);
  EXPECT_EQ(closed.bonds[2].bond.begin.value, 2u);
  EXPECT_EQ(closed.bonds[2].bond.end.value, 0u);
  // A symbol at the closing digit shifts nothing: the ring bond keeps number 2.
  EXPECT_EQ(source_number(closed.bonds[2]), 2u);

  // A digit is free again once its ring is closed. Seven atoms give six chain bonds, and the digit
  // pairs add 0-2 and 4-6, eight in all.
  EXPECT_EQ(parse_raw("C1CC1CC1CC1").bonds.size(), 8u);
  EXPECT_EQ(parse_raw("C%12CC%12").bonds.size(), 3u);
  EXPECT_EQ(parse_raw("C%(123)CC%(123)").bonds.size(), 3u);
}

TEST(SmartsGrammar, BondExpressionsFoldByPrecedence) {
  // "&" binds tighter than ",", and ";" is the loosest; equal operators nest to the left.
  // Neighbouring symbols without an operator are joined by And. Double negation cancels, and "any
  // bond" vanishes from an And, as its negation does from an Or.
  const std::pair<const char*, const char*> cases[] = {
      {"C-,=C", "Or([Order(Single), Order(Double)])"},
      {"C!-C", "Not(Order(Single))"},
      {"C!!-C", "Order(Single)"},
      {"C-;=;#C", "And([And([Order(Single), Order(Double)]), Order(Triple)])"},
      {"C-;=&:C", "And([Order(Single), And([Order(Double), Order(Aromatic)])])"},
      {"C~&-C", "Order(Single)"},
      {"C!~,-C", "Order(Single)"},
      {"C@C", "IsInRing(true)"},
      {"C~C", "Any"},
      {"C$C", "Order(Quadruple)"},
      {"C-@C", "And([Order(Single), IsInRing(true)])"},
      {"C/C", "OrderIn([Single, Aromatic])"},
  };
  for (const auto& [smarts, expected] : cases) EXPECT_EQ(bond_text(smarts), expected) << smarts;
  // The stored order can contradict the predicate: this bond refuses single bonds yet is stored as
  // Single. What the pattern accepts is told by the predicate alone.
  EXPECT_EQ(parse_raw("C!-C").bonds[0].bond.order, BondOrder::Single);
  EXPECT_EQ(parse_raw("C-,=C").bonds[0].bond.order, BondOrder::Single);
}

TEST(SmartsGrammar, DirectionsComeFromTheFirstBondSymbol) {
  EXPECT_EQ(parse_raw("C/C").bonds[0].bond.direction, BondDirection::EndUpRight);
  // Negation neither removes nor flips the direction.
  EXPECT_EQ(parse_raw("C!/C").bonds[0].bond.direction, BondDirection::EndUpRight);
  EXPECT_EQ(parse_raw("C\\C").bonds[0].bond.direction, BondDirection::EndDownRight);
  // The first symbol is "-", so the slash after it sets no direction.
  EXPECT_EQ(parse_raw("C-/C").bonds[0].bond.direction, BondDirection::None);
}

TEST(SmartsGrammar, DativeBondsRunFromDonorToAcceptor) {
  const model::QueryGraph right = parse_raw("N->C");
  EXPECT_EQ(right.bonds[0].bond.begin.value, 0u);
  EXPECT_EQ(right.bonds[0].bond.order, BondOrder::Dative);
  EXPECT_EQ(tree_text(right.bonds[0].predicate), "Order(Dative)");
  const model::QueryGraph left = parse_raw("N<-C");
  // The left arrow swaps the bond's ends and not the atoms: nitrogen is still atom 0, and the bond
  // begins at the donor, carbon 1.
  EXPECT_EQ(left.bonds[0].bond.begin.value, 1u);
  EXPECT_EQ(left.bonds[0].bond.end.value, 0u);

  const model::QueryGraph ring_right = parse_raw("N->1CC1");
  // At a ring digit the arrow is read from the atom that carries it, so "->" runs from opening
  // atom 0 to closing atom 2, and "<-" below runs the other way.
  EXPECT_EQ(ring_right.bonds[2].bond.begin.value, 0u);
  EXPECT_EQ(ring_right.bonds[2].bond.end.value, 2u);
  EXPECT_EQ(ring_right.bonds[2].bond.order, BondOrder::Dative);
  EXPECT_EQ(tree_text(ring_right.bonds[2].predicate), "Order(Dative)");
  const model::QueryGraph ring_left = parse_raw("N<-1CC1");
  EXPECT_EQ(ring_left.bonds[2].bond.begin.value, 2u);
  EXPECT_EQ(ring_left.bonds[2].bond.end.value, 0u);
  EXPECT_EQ(tree_text(ring_left.bonds[2].predicate), "Order(Dative)");
}

TEST(SmartsGrammar, BranchesReturnToTheirBranchPoint) {
  const model::QueryGraph graph = parse_raw("C(O)(N)C");
  ASSERT_EQ(graph.bonds.size(), 3u);
  for (const model::QueryBond& bond : graph.bonds) EXPECT_EQ(bond.bond.begin.value, 0u);
  const model::QueryGraph nested = parse_raw("C(C(C(C)O)N)S");
  // The sulfur is atom 6. After three nested branches have closed, its bond must start at atom 0
  // again and not at an inner branch point.
  EXPECT_EQ(nested.bonds.back().bond.begin.value, 0u);
  EXPECT_EQ(nested.bonds.back().bond.end.value, 6u);
}

}  // namespace
}  // namespace tarvex::smarts
