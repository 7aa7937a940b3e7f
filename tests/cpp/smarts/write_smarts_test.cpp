// The SMARTS writer: atom and bond texts from predicate trees, the
// traversal, and the failures of trees SMARTS cannot state.
#include <gtest/gtest.h>

#include <string>

#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::smarts {
namespace {

using model::AtomPredicate;
using model::BondOrder;
using model::BondPredicate;
using model::PredicateNode;

AtomPredicate leaf(model::AtomPredicateLeaf value) { return AtomPredicate::of(std::move(value)); }
AtomPredicate carbon() { return leaf(model::AtomTypeLeaf{6, false}); }

// A one-atom graph with the given predicate.
model::QueryGraph one_atom(AtomPredicate predicate) {
  model::QueryGraph graph;
  model::QueryAtom atom;
  atom.predicate = std::move(predicate);
  graph.atoms.push_back(std::move(atom));
  return graph;
}

std::string atom_smarts(AtomPredicate predicate) {
  auto text = query_graph_to_smarts(one_atom(std::move(predicate)));
  return text ? *text : "error: " + text.error().message();
}

// Two atoms joined by one bond with the given predicate and direction.
std::string bond_smarts(BondPredicate predicate,
                        model::BondDirection direction = model::BondDirection::None,
                        SmartsWriteParams params = {}) {
  model::QueryGraph graph = one_atom(carbon());
  graph.atoms.push_back(graph.atoms.front());
  // The copied atom brings the id of atom 0 along, so it is given id 1 to match its index and the
  // bond's end.
  graph.atoms[1].id = model::AtomId(1);
  model::QueryBond bond;
  bond.bond.begin = model::AtomId(0);
  bond.bond.end = model::AtomId(1);
  // The stored order is Single whatever predicate a test passes, so a text such as C~C or C-,=C
  // shows that the bond symbol is taken from the predicate.
  bond.bond.order = BondOrder::Single;
  bond.bond.direction = direction;
  bond.predicate = std::move(predicate);
  graph.bonds.push_back(std::move(bond));
  auto text = query_graph_to_smarts(graph, params);
  return text ? *text : "error: " + text.error().message();
}

TEST(SmartsWriter, AtomTexts) {
  EXPECT_EQ(atom_smarts(leaf(model::AtomTypeLeaf{6, true})), "c");
  EXPECT_EQ(atom_smarts(leaf(model::AtomTypeLeaf{26, false})), "[Fe]");
  EXPECT_EQ(atom_smarts(AtomPredicate::negate(leaf(model::AtomTypeLeaf{7, false}))), "[!N]");
  EXPECT_EQ(atom_smarts(AtomPredicate::pair(PredicateNode::And, carbon(), leaf(model::HydrogenCountLeaf{3}))),
            "[C&H3]");
  // In SMARTS the comma binds tighter than ";" and looser than "&", and there are no grouping
  // brackets. An OR below an AND therefore needs ";", since [C&H2,H3] would mean (C and H2) or H3.
  EXPECT_EQ(atom_smarts(AtomPredicate::pair(
                PredicateNode::And, carbon(),
                AtomPredicate::pair(PredicateNode::Or, leaf(model::HydrogenCountLeaf{2}),
                                    leaf(model::HydrogenCountLeaf{3})))),
            "[C;H2,H3]");
  // With no brackets to negate a group, the NOT moves down to the leaves and the AND turns into an
  // OR: not (C and H1) is written as !C,!H1.
  EXPECT_EQ(atom_smarts(AtomPredicate::negate(
                AtomPredicate::pair(PredicateNode::And, carbon(), leaf(model::HydrogenCountLeaf{1})))),
            "[!C,!H1]");
  // A charge of minus one drops its digit, while minus two keeps it. NegativeFormalChargeLeaf
  // holds the magnitude, so its 2 gives -2, whereas FormalChargeLeaf holds the signed value and
  // takes -3 to give -3.
  EXPECT_EQ(atom_smarts(leaf(model::NegativeFormalChargeLeaf{1})), "[-]");
  EXPECT_EQ(atom_smarts(leaf(model::NegativeFormalChargeLeaf{2})), "[-2]");
  EXPECT_EQ(atom_smarts(leaf(model::FormalChargeLeaf{0})), "[+0]");
  EXPECT_EQ(atom_smarts(leaf(model::FormalChargeLeaf{-3})), "[-3]");
  EXPECT_EQ(atom_smarts(leaf(model::AtomRangeLeaf{model::RangeQuantity::TotalDegree,
                                                 model::RangeBounds::Both, 2, 4})),
            "[X{2-4}]");
  EXPECT_EQ(atom_smarts(leaf(model::NumAtomRingsLeaf{-1})), "[R]");
  EXPECT_EQ(atom_smarts(leaf(model::HybridizationMatchLeaf{model::Hybridization::Sp3d})), "[^4]");
  EXPECT_EQ(atom_smarts(leaf(model::MassLeaf{12})), "[12*]");
  EXPECT_EQ(atom_smarts(leaf(model::DegreeGreaterEqualLeaf{2})), "[D{-2}]");
  // SMARTS has no single primitive for unsaturation, so the leaf becomes a recursive pattern: an
  // atom with a double, aromatic or triple bond to any atom.
  EXPECT_EQ(atom_smarts(leaf(model::IsUnsaturatedLeaf{})), "[$(*=,:,#*)]");
  // Not(Not(leaf)) under a plain composite carries no "!".
  EXPECT_EQ(atom_smarts(AtomPredicate::pair(
                PredicateNode::And, carbon(),
                AtomPredicate::negate(AtomPredicate::negate(leaf(model::HydrogenCountLeaf{1}))))),
            "[C&H1]");
}

TEST(SmartsWriter, ConcreteRows) {
  model::QueryGraph graph = one_atom(leaf(model::AtomicNumberLeaf{6}));
  model::QueryAtom& atom = graph.atoms[0];
  atom.atomic_number = 6;
  atom.predicate_origin = model::PredicateOrigin::CarrierDerived;
  // The predicate asks for element 6 alone, yet charge, isotope and map show up in the text: with
  // this origin the writer takes them from the atom's own fields. Setting the charge back to 0
  // removes it again.
  atom.body.formal_charge = -1;
  EXPECT_EQ(*query_graph_to_smarts(graph), "[#6-]");
  atom.body.formal_charge = 0;
  atom.body.isotope = 13;
  atom.body.atom_map = 4;
  EXPECT_EQ(*query_graph_to_smarts(graph), "[13#6:4]");
  SmartsWriteParams no_maps;
  no_maps.include_atom_maps = false;
  EXPECT_EQ(*query_graph_to_smarts(graph, no_maps), "[13#6]");
  // The predicate still holds 6, so [13Fe] shows that the element too is read from the atom's own
  // field here. Carbon is written as #6, iron by its symbol.
  atom.atomic_number = 26;
  EXPECT_EQ(*query_graph_to_smarts(graph, no_maps), "[13Fe]");
}

TEST(SmartsWriter, BondTexts) {
  const auto order = [](BondOrder o) { return BondPredicate::of(model::BondOrderLeaf{o}); };
  SmartsWriteParams plain;
  // With this switch off the direction of a hand-built bond is ignored and its single-bond
  // predicate decides, so C/C becomes C-C.
  plain.isomeric_smiles = false;
  EXPECT_EQ(bond_smarts(order(BondOrder::Single), model::BondDirection::EndUpRight), "C/C");
  EXPECT_EQ(bond_smarts(order(BondOrder::Single), model::BondDirection::EndUpRight, plain), "C-C");
  EXPECT_EQ(bond_smarts(order(BondOrder::Zero)), "C~C");
  // The order of the list matters: Single then Double has a text, while the same two reversed are
  // refused below.
  EXPECT_EQ(bond_smarts(BondPredicate::of(model::BondOrderInLeaf{{BondOrder::Single, BondOrder::Double}})),
            "C-,=C");
  EXPECT_EQ(bond_smarts(BondPredicate::of(model::BondOrderInLeaf{{BondOrder::Double, BondOrder::Single}})),
            "error: Can't write smarts for this query bond type: OrderIn([Double, Single])");
  EXPECT_EQ(bond_smarts(BondPredicate::of(model::BondIsConjugatedLeaf{})),
            "error: Can't write smarts for this query bond type: IsConjugated");
  EXPECT_EQ(bond_smarts(BondPredicate::of(model::BondHasStereoLeaf{})),
            "error: Can't write smarts for this query bond type: BondStereo");
  EXPECT_EQ(bond_smarts(BondPredicate::of(model::BondDirectionLeaf{model::BondDirection::EitherDouble})),
            "error: Can't write smarts for this bond dir type: EitherDouble");
  // Three children in one node are refused with the same message a lone child gets for atoms, so a
  // longer chain has to be nested in pairs to be written.
  BondPredicate three = BondPredicate::combine(
      PredicateNode::And, {order(BondOrder::Single), order(BondOrder::Double), order(BondOrder::Triple)});
  EXPECT_EQ(bond_smarts(three), "error: SMARTS bond composite query requires at least two children");
  EXPECT_EQ(bond_smarts(BondPredicate::combine(PredicateNode::Xor, {order(BondOrder::Single),
                                                                    order(BondOrder::Double)})),
            "error: SMARTS writer does not support XOR query composites");
}

TEST(SmartsWriter, UnwritableAtomTrees) {
  // The inner OR under an AND needs ";", which binds loosest, so no outer OR can hold it:
  // N,C;H1,H2 would read as (N or C) and (H1 or H2).
  EXPECT_EQ(atom_smarts(AtomPredicate::pair(
                PredicateNode::Or, leaf(model::AtomTypeLeaf{7, false}),
                AtomPredicate::pair(PredicateNode::And, carbon(),
                                    AtomPredicate::pair(PredicateNode::Or, leaf(model::HydrogenCountLeaf{1}),
                                                        leaf(model::HydrogenCountLeaf{2}))))),
            "error: This is a non-smartable query - OR above and below AND in the binary tree");
  EXPECT_EQ(atom_smarts(leaf(model::ChiralTagMatchLeaf{model::ChiralTag::TetrahedralCw})),
            "error: Can't write smarts for this query atom type: ChiralTagMatch(TetrahedralCw)");
  EXPECT_EQ(atom_smarts(leaf(model::AtomicNumberInLeaf{{6, 7}})),
            "error: Can't write smarts for this query atom type: AtomicNumberIn([6, 7])");
  // The text needs the magnitude, and 2147483648 is one more than the largest 32-bit signed
  // integer, so this value is refused with an error.
  EXPECT_EQ(atom_smarts(leaf(model::FormalChargeLeaf{std::numeric_limits<std::int32_t>::min()})),
            "error: source abs(INT_MIN) is undefined for formal-charge query -2147483648");
  EXPECT_EQ(atom_smarts(leaf(model::RecursiveSmartsLeaf{})),
            "error: recursive SMARTS query has no query molecule");
  EXPECT_EQ(atom_smarts(AtomPredicate::combine(PredicateNode::And, {carbon()})),
            "error: SMARTS atom composite query requires at least two children");
}

TEST(SmartsWriter, TraversalOrderAndRoots) {
  const model::QueryGraph graph = *parse_smarts_query("C.O");
  EXPECT_EQ(*query_graph_to_smarts(graph), "C.O");
  SmartsWriteParams rooted;
  rooted.rooted_at_atom = 1;
  EXPECT_EQ(*query_graph_to_smarts(graph, rooted), "O.C");
  // With two atoms the valid roots are 0 and 1, so 2 is the first one refused. The ASSERT below
  // stops the test before an error is asked of a result that holds a value.
  rooted.rooted_at_atom = 2;
  auto out_of_range = query_graph_to_smarts(graph, rooted);
  ASSERT_FALSE(out_of_range);
  EXPECT_EQ(out_of_range.error().message(), "rooted atom index 2 is out of range");
  EXPECT_EQ(*query_graph_to_smarts(model::QueryGraph{}), "");

  // A tetrahedral centre is not the first atom written when another can be.
  EXPECT_EQ(*query_graph_to_smarts(*parse_smarts_query("[C@](F)(Cl)(Br)I")), "F[C@](Cl)(Br)I");
  // The first neighbour listed becomes the starting atom, and the order around the centre stays
  // Cl, F, Br, I, so the @ is kept unchanged.
  EXPECT_EQ(*query_graph_to_smarts(*parse_smarts_query("[C@](Cl)(F)(Br)I")), "Cl[C@](F)(Br)I");
  // Ten open rings: the tenth is written "%10".
  const std::string cage = *query_graph_to_smarts(*parse_smarts_query(
      "C%10%11%12%13%14%15%16%17%18%19CC%10C%11C%12C%13C%14C%15C%16C%17C%18C%19"));
  EXPECT_NE(cage.find("%10"), std::string::npos);
  SmartsWriteParams flat;
  // Switching this off takes the @ away from the centre, leaving C&H1, while the slashes of the
  // parsed bonds stay, unlike the direction of the hand-built bond in BondTexts.
  flat.isomeric_smiles = false;
  EXPECT_EQ(*query_graph_to_smarts(*parse_smarts_query("F[C@H](Cl)/C=C/F"), flat), "F[C&H1](Cl)/C=C/F");
}

TEST(SmartsWriter, RecursivePatternsAndDirectionsAsRead) {
  // The ";" of the input comes back as "&": neither side holds an OR, so the tighter operator
  // means the same.
  EXPECT_EQ(*query_graph_to_smarts(*parse_smarts_query("[!$(C=O);!$(C#N)]")), "[!$(C=O)&!$(C#N)]");
  EXPECT_EQ(*query_graph_to_smarts(*parse_smarts_query("[!$(C=O),!$(C#N)]")), "[!$(C=O),!$(C#N)]");
  // Written from its other end, a directional bond shows the other symbol.
  SmartsWriteParams rooted;
  // In the first three texts atom 3 is the last fluorine. In the fourth it is a carbon inside the
  // chain, so writing starts in the middle and has to branch.
  rooted.rooted_at_atom = 3;
  for (const char* smarts : {"F/C=C/F", "F/C=C\\F", "C(\\F)=C/F", "F\\C=C/C=C/Cl"}) {
    const model::QueryGraph graph = *parse_smarts_query(smarts);
    const std::string written = *query_graph_to_smarts(graph, rooted);
    const model::QueryGraph back = *parse_smarts_query(written);
    // Writing from another root can renumber the bonds, so a double bond cannot be looked up by
    // its index. The reparsed graph is searched instead for a double bond with the same stereo
    // value.
    for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
      if (graph.bonds[b].bond.order != BondOrder::Double) continue;
      bool found = false;
      for (const model::QueryBond& other : back.bonds) {
        if (other.bond.order == BondOrder::Double && other.bond.stereo == graph.bonds[b].bond.stereo) {
          found = true;
        }
      }
      EXPECT_TRUE(found) << smarts << " written " << written;
    }
  }
}

}  // namespace
}  // namespace tarvex::smarts
