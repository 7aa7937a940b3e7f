// The V2000 property block: charges, radicals, isotopes, aliases, values,
// skips, atom lists and query counts, R-groups, zero-order bonds, attachment
// points, link nodes and SMARTS atoms.
#include <gtest/gtest.h>

#include "molfile/atom_queries.hpp"
#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

using model::AtomPredicate;

// Every block made by with_lines starts from these three carbons. The first carries charge code 3,
// which the V2000 atom block defines as +1, so atom 1 is the one to watch when a property line
// should replace, clear or leave alone an earlier charge.
std::vector<std::string> three_carbons() {
  return {atom_line("C", 0, 0, 0, 0, 3), atom_line("C", 1.5), atom_line("C", 3.0)};
}

std::vector<std::string> chain_bonds() { return {bond_line(1, 2, 1), bond_line(2, 3, 1)}; }

ReadResult<MolBlockParse> with_lines(const std::vector<std::string>& lines, bool strict = true) {
  return read_block(v2000_block(three_carbons(), chain_bonds(), lines), strict);
}

// `i` counts from 0 while property lines count atoms from 1. The parse is dereferenced unchecked
// and must hold a plain molecule; blocks that gain a query are read through query_of instead. The
// reference points into `parsed`, so a temporary may be passed only if the value is used in the
// same expression.
const model::Atom& atom_of(const ReadResult<MolBlockParse>& parsed, std::size_t i) {
  return molecule_of(*parsed).topology.atoms[i];
}

TEST(PropertyBlock, ChargesRadicalsAndIsotopes) {
  auto charges = with_lines({"M  CHG  1   1  -1", "M  CHG  1   2   1"});
  ASSERT_TRUE(charges);
  // The line replaces the atom block's +1; adding to it would give 0. The second CHG line must not
  // clear charges again, or this -1 would be lost.
  EXPECT_EQ(atom_of(charges, 0).body.formal_charge, -1);
  EXPECT_EQ(atom_of(charges, 1).body.formal_charge, 1);

  // The atom block gave atom 1 a charge of +1; a radical line clears it too.
  auto radical = with_lines({"M  RAD  1   2   2"});
  ASSERT_TRUE(radical);
  EXPECT_EQ(atom_of(radical, 0).body.formal_charge, 0);
  EXPECT_EQ(atom_of(radical, 1).body.radical_electrons, 1);
  EXPECT_EQ(message_of(with_lines({"M  RAD  1   2   4"})),
            "Unrecognized radical value 4 for atom 1 on line 10");
  // 200 fits the three-column field but not a signed 8-bit charge, which ends at 127, so it is
  // refused and not wrapped.
  EXPECT_EQ(message_of(with_lines({"M  CHG  1   2 200"})),
            "unsupported molfile format: V2000 CHG charge outside the detached i8 charge model");
  EXPECT_EQ(message_of(with_lines({"M  CHG  1   4   1"})), "Atom index 4 out of range on line 10");

  auto isotope = with_lines({"M  ISO  1   1  13"});
  EXPECT_EQ(atom_of(isotope, 0).body.isotope, 13);
  EXPECT_EQ(atom_of(with_lines({"M  ISO  1   1  1"}), 0).body.isotope, std::nullopt);
  EXPECT_EQ(atom_of(with_lines({"M  ISO  1   1   0"}), 0).body.isotope, std::nullopt);
}

TEST(PropertyBlock, BlankLinesSkipsAndLinkNodes) {
  // Position decides: a blank line after a property line is passed over even in strict mode, but
  // one where the block should begin is an error unless parsing is lenient.
  EXPECT_EQ(message_of(with_lines({"M  CHG  1   1  -1", "", "M  ISO  1   1  13"})), "ok");
  EXPECT_EQ(message_of(with_lines({""})),
            "Problems encountered parsing Mol data, unexpected blank line found at line 10");
  EXPECT_EQ(message_of(with_lines({""}, false)), "ok");
  // The skip also passes over an "M  END" line, which must then come again.
  auto skipped = with_lines({"S  SKP  2", "M  END", "M  CHG  1   1   2", "M  ISO  1   1  13"});
  ASSERT_TRUE(skipped);
  // The two skipped lines are the early "M  END" and the CHG line, so the atom block's +1 stays
  // and is not replaced by 2. The isotope below shows that reading resumes at the third line.
  EXPECT_EQ(atom_of(skipped, 0).body.formal_charge, 1);
  EXPECT_EQ(atom_of(skipped, 0).body.isotope, 13);
  EXPECT_EQ(message_of(with_lines({"S  SKP -1"})), "negative skip value -1 on line 10");
  EXPECT_EQ(message_of(with_lines({"M  CRS  1"})), "Unsupported SGroup subtype 'M  CRS' on line 10");

  auto linked = with_lines({"M  LIN  1   1   2   2   3", "M  LIN  1   3   2   2"});
  ASSERT_TRUE(linked);
  // Only the second LIN line survives, since each line overwrites the property. The text reads as
  // repeats 1 to 2, then 1 bond, then the pair 3 2 (link atom, neighbour).
  EXPECT_EQ(text_prop(linked->properties.props, "_molLinkNodes"), "1 2 1 3 2");
  auto two = with_lines({"M  LIN  1   2   2   1   3"});
  // With two neighbours the pair count becomes 2 and the link atom is repeated in each pair: 2 1
  // and 2 3.
  EXPECT_EQ(text_prop(two->properties.props, "_molLinkNodes"), "1 2 2 2 1 2 3");
  EXPECT_EQ(message_of(with_lines({"M  LIN  1   3   1   2"})),
            "LIN specification: repeat count must be >=2 on line 10");
  EXPECT_EQ(message_of(with_lines({"M  LIN  1   3"})),
            "LIN specification missing repeat count on line 10");
}

TEST(PropertyBlock, AliasesAndValuesFixture) {
  auto parsed = read_block(fixture("radical_alias.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& atoms = molecule_of(*parsed).topology.atoms;
  EXPECT_EQ(text_prop(atoms[0].body.props, "molFileAlias"), "Et");
  EXPECT_EQ(text_prop(atoms[1].body.props, "molFileValue"), "terminal carbon");
  EXPECT_EQ(atoms[1].body.radical_electrons, 1);
  // The alias text belongs on the line after "A    1", so input that ends there fails even though
  // the atom itself was complete.
  EXPECT_EQ(message_of(read_block("a\nb\nc\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" +
                                  atom_line("C") + "\nA    1\n")),
            "EOF hit while reading atom alias line");
}

TEST(PropertyBlock, AtomListsFixture) {
  auto parsed = read_block(fixture("atom_list.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const model::QueryGraph& graph = query_of(*parsed);
  // Old-style line: atom 1 is N or P, drawn as its first element.
  EXPECT_EQ(graph.atoms[0].atomic_number, 7);
  EXPECT_EQ(graph.atoms[0].predicate, AtomPredicate::of(model::AtomicNumberInLeaf{{7, 15}}));
  // "M  ALS" with T: neither N nor O; the carbon test is replaced.
  EXPECT_EQ(graph.atoms[3].atomic_number, 0);
  EXPECT_EQ(graph.atoms[3].predicate, AtomPredicate::of(model::AtomicNumberNotInLeaf{{7, 8}}));
  EXPECT_EQ(text_prop(graph.atoms[3].body.props, "_MolFileAtomQuery"), "1");
  // An atom that no list line names keeps its own derived predicate, although the whole graph has
  // become a query graph.
  EXPECT_EQ(graph.atoms[1].predicate_origin, model::PredicateOrigin::CarrierDerived);
}

TEST(PropertyBlock, AtomListLines) {
  auto single = with_lines({"M  ALS   2  1 F O   "});
  ASSERT_TRUE(single);
  EXPECT_EQ(query_of(*single).atoms[1].atomic_number, 8);
  // Symbols sit in four-column fields and must start at the first column. Here "Cl" begins two
  // columns late, so the symbol is read as empty.
  EXPECT_EQ(message_of(with_lines({"M  ALS   2  1 F   Cl"})),
            "Element '' not found in atom list on line 10");
  EXPECT_EQ(message_of(with_lines({"M  ALS   2  1 Z C   "})),
            "Unrecognized atom-list query modifier: 'Z' on line 10");
  // On an atom with a charge test, T negates the list and the charge test.
  auto negated = with_lines({"M  ALS   1  2 T N   O   "});
  ASSERT_TRUE(negated);
  const AtomPredicate& predicate = query_of(*negated).atoms[0].predicate;
  // Atom 1's +1 becomes a charge test joined to the list before the negation. The result is not
  // "neither N nor O": a neutral nitrogen matches, because the charge half fails, while N+ does
  // not.
  EXPECT_EQ(predicate.node, model::PredicateNode::Not);
  EXPECT_EQ(predicate.children[0],
            and_atom_predicates(AtomPredicate::of(model::AtomicNumberInLeaf{{7, 8}}),
                                AtomPredicate::of(model::FormalChargeLeaf{static_cast<decltype(model::FormalChargeLeaf::value)>(1)})));
}

TEST(PropertyBlock, QueryCountLines) {
  auto ring = with_lines({"M  RBC  2   2   4   3  -2"});
  ASSERT_TRUE(ring);
  const auto& atoms = query_of(*ring).atoms;
  EXPECT_EQ(atoms[1].predicate.children[1], AtomPredicate::of(model::RingBondCountLessEqualLeaf{static_cast<decltype(model::RingBondCountLessEqualLeaf::value)>(4)}));
  EXPECT_EQ(atoms[2].predicate.children[1], AtomPredicate::of(model::RingBondCountLeaf{static_cast<decltype(model::RingBondCountLeaf::value)>(0xDEADBEEF)}));
  EXPECT_EQ(text_prop(ring->properties.props, "_NeedsQueryScan"), "1");
  EXPECT_EQ(message_of(with_lines({"M  RBC  1   2   5"})),
            "Value 5 is not supported as a ring-bond count query. line: 10");
  // A blank value field adds nothing.
  auto blank = with_lines({"M  RBC  1   2    "});
  ASSERT_TRUE(blank);
  // The graph changes to a query graph only when a line really adds a test, so callers cannot
  // infer the graph type from the presence of an RBC line.
  EXPECT_TRUE(std::holds_alternative<MolGraph>(blank->graph));

  auto substituted = with_lines({"M  SUB  1   2  -2"});
  ASSERT_TRUE(substituted);
  // The value -2 means "as drawn": atom 2 has the bonds 1-2 and 2-3, so its required degree is 2.
  // The test is the second child, added beside what the atom already had.
  EXPECT_EQ(query_of(*substituted).atoms[1].predicate.children[1],
            AtomPredicate::of(model::ExplicitDegreeLeaf{static_cast<decltype(model::ExplicitDegreeLeaf::value)>(2)}));
  EXPECT_EQ(message_of(with_lines({"M  SUB  1   2   7"})),
            "Value 7 is not supported as a degree query. line: 10");
  auto unsaturated = with_lines({"M  UNS  1   3   1"});
  EXPECT_EQ(query_of(*unsaturated).atoms[2].predicate.children[1],
            AtomPredicate::of(model::IsUnsaturatedLeaf{}));
  EXPECT_EQ(message_of(with_lines({"M  UNS  1   3   2"})),
            "Value 2 is not supported as an unsaturation query (only 0 and 1 are allowed). line: 10");
}

TEST(PropertyBlock, RGroupsAndAttachmentPoints) {
  auto parsed = read_block(fixture("rgroup.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const model::QueryAtom& r = query_of(*parsed).atoms[2];
  EXPECT_EQ(text_prop(r.body.props, "_MolFileRLabel"), "1");
  EXPECT_EQ(text_prop(r.body.props, "dummyLabel"), "R1");
  EXPECT_EQ(r.body.isotope, 1);
  EXPECT_EQ(r.predicate, AtomPredicate::of(model::AtomAnyLeaf{}));
  EXPECT_EQ(text_prop(query_of(*parsed).atoms[1].body.props, "molAttachPoint"), "-1");

  auto large = with_lines({"M  RGP  1   2 999"});
  ASSERT_TRUE(large);
  // R1 above also stores its number as the isotope, but label 999 leaves the isotope unset, so the
  // isotope cannot stand in for the R label.
  EXPECT_EQ(query_of(*large).atoms[1].body.isotope, std::nullopt);

  EXPECT_EQ(message_of(with_lines({"M  APO  1   1   4"})),
            "Value 4 from APO specification on line 10 is invalid");
  // The repeat is reported at the second line, 11, where the clash appears. Lenient parsing keeps
  // the first value, 1, and drops the later one.
  EXPECT_EQ(message_of(with_lines({"M  APO  1   1   1", "M  APO  1   1   2"})),
            "Multiple ATTCHPT values for atom 1 on line 11");
  auto lenient = with_lines({"M  APO  1   1   1", "M  APO  1   1   2"}, false);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(text_prop(atom_of(lenient, 0).body.props, "molAttachPoint"), "1");
}

TEST(PropertyBlock, ZeroOrderLines) {
  auto parsed = read_block(fixture("zero_order_dative.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const model::TopologyBlock& t = molecule_of(*parsed).topology;
  EXPECT_EQ(t.bonds[0].order, model::BondOrder::Dative);
  EXPECT_EQ(t.bonds[1].order, model::BondOrder::Zero);
  EXPECT_EQ(t.atoms[2].body.formal_charge, 1);
  EXPECT_EQ(t.atoms[3].body.formal_charge, -1);
  EXPECT_EQ(t.atoms[0].body.explicit_hydrogens, 3);
  EXPECT_EQ(text_prop(t.atoms[0].body.props, "_ZBO_H"), "1");

  EXPECT_EQ(message_of(with_lines({"M  ZBO  1   1  22"})),
            "unsupported molfile format: V2000 ZBO bond type outside the detached BondOrder model");
  // Bond numbers start at 1, so 0 names no bond.
  EXPECT_EQ(message_of(with_lines({"M  ZBO  1   0   0"})), "Bad ZBO specification on line 10");
  // A ZCH entry without a value counts as charge 0 and still overrides the atom block's +1.
  EXPECT_EQ(atom_of(with_lines({"M  ZCH  1   1"}), 0).body.formal_charge, 0);
  auto no_count = with_lines({"M  HYD  1   1"});
  // A HYD entry without a count sets zero hydrogens but leaves no "_ZBO_H" mark, unlike the
  // fixture's first atom, which has both.
  EXPECT_EQ(atom_of(no_count, 0).body.explicit_hydrogens, 0);
  EXPECT_EQ(text_prop(atom_of(no_count, 0).body.props, "_ZBO_H"), "<absent>");

  // The finished molecule: ammine borane with a dative bond, Na+ Cl- joined
  // by a zero-order bond.
  auto molecule = ops::molecule_from_sdf_text(fixture("zero_order_dative.mol"), SdfParseOptions{});
  ASSERT_TRUE(molecule) << molecule.error().message();
  EXPECT_EQ(canonical_smiles(*molecule), "B<-N.[Na+]~[Cl-]");
}

TEST(PropertyBlock, SmartsAtomLinesReadThroughTheSmartsParser) {
  EXPECT_EQ(message_of(with_lines({"M  MRV SMA   1 [#6,#7]"})), "ok");
  // The message quotes the SMARTS text as read, without its closing bracket, so the failure comes
  // from the pattern and not from the line's layout.
  EXPECT_EQ(message_of(with_lines({"M  MRV SMA   1 [#6,#7"})),
            "Cannot parse smarts: '[#6,#7' on line 10");
  // An MRV line of another kind is ignored, even in strict mode.
  EXPECT_EQ(message_of(with_lines({"M  MRV XYZ   1 [#6,#7]"})), "ok");
}

}  // namespace
}  // namespace tarvex::molfile::testing
