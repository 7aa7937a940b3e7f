// CX-SMARTS: the CX block applied to parsed queries, strictly and leniently.
#include <gtest/gtest.h>

#include <string>

#include "predicate_text.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {
namespace {

using testing::tree_text;

// Parses SMARTS with a CX block behind it and checks what the block leaves in the query graph:
// properties, atom predicates, conformers, bonds, stereo groups and substance groups. Inputs that
// must parse go through query_of, which records a failure and returns an empty graph when they do
// not; inputs that must be refused call parse_smarts_query directly. Reading is strict unless a
// test passes its own parameters.
model::QueryGraph query_of(std::string_view text, SmartsParseParams params = {}) {
  auto graph = parse_smarts_query(text, params);
  EXPECT_TRUE(graph.has_value()) << text << ": " << (graph ? "" : graph.error().message());
  return graph ? std::move(*graph) : model::QueryGraph{};
}

std::string string_prop(const model::PropertyStore& store, std::string_view key) {
  const model::PropertyValue* value = store.get(key);
  return value != nullptr && value->if_string() != nullptr ? value->if_string()->str() : "<none>";
}

TEST(CxSmarts, BlockAndNameAreStored) {
  const model::QueryGraph graph = query_of("CCO |$A;;$| ethanol");
  // The block is stored with both bars, while the name loses the space in front of it. The three
  // label slots belong to the three atoms, and only the first is filled.
  EXPECT_EQ(string_prop(graph.props, "_CXSMILES_Data"), "|$A;;$|");
  EXPECT_EQ(string_prop(graph.props, "_Name"), "ethanol");
  EXPECT_EQ(string_prop(graph.atoms[0].body.props, "atomLabel"), "A");
  EXPECT_EQ(string_prop(query_of("CCO name").props, "_Name"), "name");
  EXPECT_TRUE(query_of("").atoms.empty());
  EXPECT_TRUE(query_of("").props.empty());
  // A line feed does not separate: the pattern stops there.
  const model::QueryGraph cut = query_of("CCO\nname");
  EXPECT_EQ(cut.atoms.size(), 3u);
  EXPECT_FALSE(cut.props.contains("_Name"));
  // Without CX reading a "|" block is part of the name.
  SmartsParseParams no_cx;
  no_cx.allow_cxsmiles = false;
  EXPECT_EQ(string_prop(query_of("CC |$A$| x", no_cx).props, "_Name"), "|$A$| x");
}

TEST(CxSmarts, LenientReadingKeepsWhatApplied) {
  SmartsParseParams lenient;
  lenient.strict_cxsmiles = false;
  // The wedge fails on its atom; the labels before it stay.
  const model::QueryGraph graph = query_of("CCC |$X;;$,wU:0.1| tail", lenient);
  // Bond 1 joins atoms 1 and 2, so a wedge on it that starts at atom 0 cannot be applied.
  EXPECT_EQ(string_prop(graph.atoms[0].body.props, "atomLabel"), "X");
  EXPECT_FALSE(graph.props.contains("_Name"));
  // The stored text ends where reading stopped, before the closing bar; what follows, the name
  // included, is not used.
  EXPECT_EQ(string_prop(graph.props, "_CXSMILES_Data"), "|$X;;$,wU:0.1");
  // An unfinished block fails strictly, and is dropped leniently.
  EXPECT_FALSE(parse_smarts_query("CC |$A$"));
  EXPECT_TRUE(parse_smarts_query("CC |$A$", lenient));
}

TEST(CxSmarts, SpecialLabelsBecomeQueries) {
  // The label stands in the second slot, so it lands on atom 1, the "*", and the expected tree is
  // that atom's whole predicate. An H in the label lets hydrogen in: Q_e excludes 6 and 1 but QH_p
  // only 6, and XH_p adds 1 to the halogens of X_p.
  const std::pair<const char*, const char*> cases[] = {
      {"C* |$;AH_p$|", "Any"},
      {"C* |$;QH_p$|", "Not(AtomicNumber(6))"},
      {"C* |$;Q_e$|", "Not(Or([AtomicNumber(6), AtomicNumber(1)]))"},
      {"C* |$;X_p$|",
       "Or([AtomicNumber(9), AtomicNumber(17), AtomicNumber(35), AtomicNumber(53), AtomicNumber(85)])"},
      {"C* |$;XH_p$|",
       "Or([AtomicNumber(9), AtomicNumber(17), AtomicNumber(35), AtomicNumber(53), AtomicNumber(85), "
       "AtomicNumber(1)])"},
      {"C* |$;A_p$|", "Any"},
  };
  for (const auto& [smarts, expected] : cases) {
    EXPECT_EQ(tree_text(query_of(smarts).atoms[1].predicate), expected) << smarts;
  }
  const model::QueryGraph metal = query_of("C* |$;M_p$|");
  const std::string text = tree_text(metal.atoms[1].predicate);
  // The list for M is long, so only its two ends are compared; hydrogen comes last, after 86, as
  // it does in the shorter lists above.
  EXPECT_TRUE(text.starts_with("Not(Or([AtomicNumber(0), AtomicNumber(2)"));
  EXPECT_TRUE(text.ends_with("AtomicNumber(86), AtomicNumber(1)]))"));
  const model::QueryGraph polymer = query_of("C* |$;Pol_p$|");
  // This label becomes a dummyLabel without its "_p" ending, and no atomLabel stays beside it.
  EXPECT_EQ(string_prop(polymer.atoms[1].body.props, "dummyLabel"), "Pol");
  EXPECT_FALSE(polymer.atoms[1].body.props.contains("atomLabel"));
  EXPECT_FALSE(polymer.props.contains("_cxsmilesLabelsProcessed"));
  // An attachment-point label on a dummy atom with one neighbour.
  const model::QueryGraph point = query_of("C* |$;_AP1$|");
  EXPECT_EQ(point.atoms[1].body.props.get("_fromAttchpt")->if_int() != nullptr, true);
  // Here the dummy atom has two neighbours, so the same label does not make it an attachment
  // point.
  EXPECT_FALSE(query_of("C*C |$;_AP1;$|").atoms[1].body.props.contains("_fromAttchpt"));
}

TEST(CxSmarts, CoordinatesMakeAConformer) {
  const model::QueryGraph partial = query_of("CCC |(1,2,3)|");
  ASSERT_EQ(partial.conformers.conformers_3d.size(), 1u);
  const auto& rows = partial.conformers.conformers_3d[0].coordinates;
  // One point is given for three atoms: the conformer still has a row for each atom, and the rows
  // without a point are zero.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][2], 3.0);
  EXPECT_EQ(rows[2][0], 0.0);
  const model::QueryGraph flat = query_of("CC |(0,0,0;1,0,0.0005)|");
  // A z of 0.0005 is small enough to count as flat, although it is not zero.
  EXPECT_FALSE(flat.conformers.conformers_3d[0].is_3d);
  const model::QueryGraph extra = query_of("C |(0,0,;1,1,;2,2,)|");
  // Points beyond the last atom are dropped: three are given, one atom exists, one row remains.
  EXPECT_EQ(extra.conformers.conformers_3d[0].coordinates.size(), 1u);
}

TEST(CxSmarts, BondsStereoAndGroups) {
  const model::QueryGraph dative = query_of("C[Fe]N |C:2.1|");
  // The entry names atom 2 and bond 1. The bond is written iron first, but a dative bond begins at
  // its donor, so its begin atom becomes the named one, the nitrogen.
  EXPECT_EQ(dative.bonds[1].bond.order, model::BondOrder::Dative);
  EXPECT_EQ(dative.bonds[1].bond.begin.value, 2u);
  // The bonds inside a recursive pattern do not count: CX bond 2 is the
  // pattern's third bond, N to iron.
  const model::QueryGraph after_recursion = query_of("C[$(C=O)]N[Fe] |C:2.2|");
  EXPECT_EQ(after_recursion.bonds[2].bond.order, model::BondOrder::Dative);
  EXPECT_EQ(after_recursion.bonds[1].bond.order, model::BondOrder::Single);
  const model::QueryGraph zero = query_of("C[Fe]N |Z:1|");
  EXPECT_EQ(zero.bonds[1].bond.order, model::BondOrder::Zero);

  const model::QueryGraph groups = query_of("C[C@H](O)C[C@H](O)C |o1:1,o1:4|");
  // Entries with the same kind and number join into one group, here atoms 1 and 4; below, "a" and
  // "&1" differ in kind and stay apart.
  ASSERT_EQ(groups.stereo_groups.size(), 1u);
  EXPECT_EQ(groups.stereo_groups[0].atoms.size(), 2u);
  const model::QueryGraph two = query_of("C[C@H](O)C[C@H](O)C |a:1,&1:4|");
  EXPECT_EQ(two.stereo_groups.size(), 2u);

  const model::QueryGraph link = query_of("CCCO |LN:1:1.3|");
  // The text holds the least and greatest repeat count, the number of bonds, then atom pairs
  // counted from 1. Atom 1 is therefore written as 2, and its neighbours 0 and 2, found from the
  // graph because the entry names none, give the pairs "2 1" and "2 3".
  EXPECT_EQ(string_prop(link.props, "_molLinkNodes"), "1 3 2 2 1 2 3");
  // Atom 1 has three neighbours here, so the two outer atoms cannot be inferred and must be given.
  auto bad_link = parse_smarts_query("CC(C)CO |LN:1:1.3|");
  ASSERT_FALSE(bad_link);
  EXPECT_NE(bad_link.error().message().find("has degree 3"), std::string::npos);
  // Given outer atoms the graph lacks leave the entry out, as a link atom the
  // graph lacks does; the entries beside it stay.
  const model::QueryGraph outside = query_of("CC(C)CO |LN:1:1.3.0.83,3:2.4|");
  // Only the entry for atom 3 is left: repeats 2 to 4, two bonds, and the pairs "4 2" and "4 5"
  // for its neighbours 1 and 4.
  EXPECT_EQ(string_prop(outside.props, "_molLinkNodes"), "2 4 2 4 2 4 5");

  const model::QueryGraph ring = query_of("C1=CCCCCCCCC1 |c:0|");
  EXPECT_EQ(ring.bonds[0].bond.stereo, model::BondStereo::Cis);
  // Cis has a meaning only relative to a reference atom at each end of the double bond, so the two
  // are stored with it.
  EXPECT_EQ(ring.bonds[0].bond.stereo_atoms.size(), 2u);
}

TEST(CxSmarts, SubstanceGroupsAndConstraints) {
  const model::QueryGraph data = query_of("CCCC |SgD:0,1:name:5::::|");
  ASSERT_EQ(data.substance_groups.size(), 1u);
  EXPECT_EQ(data.substance_groups[0].kind.code, model::SubstanceGroupKindCode::Data);
  EXPECT_EQ(data.substance_groups[0].data->values, (std::vector<std::string>{"5"}));
  EXPECT_FALSE(data.substance_groups[0].props.contains("_cxsmilesindex"));

  const model::QueryGraph polymer = query_of("CCCC |Sg:n:1,2::ht:::|");
  ASSERT_EQ(polymer.substance_groups.size(), 1u);
  const model::SubstanceGroup& sru = polymer.substance_groups[0];
  EXPECT_EQ(sru.kind.code, model::SubstanceGroupKindCode::StructuralRepeatUnit);
  EXPECT_EQ(sru.connection->code, model::SGroupConnectionCode::HeadToTail);
  // The block leaves both crossing lists empty, so they are worked out from the atoms: bonds 0 and
  // 2 lead out of atoms 1 and 2, and one of them is the head.
  EXPECT_EQ(sru.head_crossing_bonds.size(), 1u);
  EXPECT_EQ(sru.crossing_bond_correspondence.size(), 2u);

  const model::QueryGraph nested = query_of("CCCC |SgD:0:a:1::::,Sg:n:1,2::ht:::,SgH:1:0|");
  ASSERT_EQ(nested.substance_groups.size(), 2u);
  // SgH:1:0 makes group 1 the parent of group 0; a parent may come later in the list than its
  // child.
  EXPECT_EQ(nested.substance_groups[0].parent, std::optional<model::SubstanceGroupId>(model::SubstanceGroupId(1)));

  // Query features are joined by And to the predicate the atom already has, so the element test
  // stays in force.
  EXPECT_EQ(tree_text(query_of("CCC |u:1|").atoms[1].predicate), "And([AtomType(6, false), IsUnsaturated])");
  EXPECT_EQ(tree_text(query_of("CC1CCC1 |rb:1:2|").atoms[1].predicate),
            "And([AtomType(6, false), RingBondCount(2)])");
  // A substitution count as drawn is the atom's count in the query itself;
  // plain hydrogens do not count.
  EXPECT_EQ(tree_text(query_of("CCC |s:1:*|").atoms[1].predicate),
            "And([AtomType(6, false), NonHydrogenDegree(2)])");
  // Atom 0 has four neighbours: two carbons, a plain hydrogen and a hydrogen with isotope 2. Only
  // the plain one is left out, which gives 3.
  EXPECT_EQ(tree_text(query_of("C(C)([#1])([2#1])C |s:0:*|").atoms[0].predicate),
            "And([AtomType(6, false), NonHydrogenDegree(3)])");
  EXPECT_TRUE(query_of("CCC |s:1:*|").props.contains("_NeedsQueryScan"));
  EXPECT_EQ(query_of("[CH2]C |^1:0|").atoms[0].body.radical_electrons, 1);
  // Dots separate the atom index, the key and the value; the character code 44 is read as a comma
  // within the value.
  EXPECT_EQ(string_prop(query_of("CC |atomProp:1.key.v&#44;w|").atoms[1].body.props, "key"), "v,w");
}

}  // namespace
}  // namespace tarvex::smarts
