// Generic groups, query-versus-query predicates and query-graph fragments.
#include <string>

#include "search/cx_templates.hpp"
#include "search/generic_groups.hpp"
#include "search/query_compatibility.hpp"
#include "search/query_cx_composition.hpp"
#include "search/query_fragments.hpp"
#include "search_support.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_write.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::search {
namespace {

using testing::mol;
using testing::query;

// "*C(=O)O" with its first atom standing for the group `label`.
model::QueryGraph acid_on(const char* label) {
  // The label goes in as a property of atom 0 and the atom's predicate stays "*", so a search that
  // does not read the label takes any atom there.
  model::QueryGraph graph = query("*C(=O)O");
  EXPECT_TRUE(graph.atoms[0].body.props.insert(model::PropertyText(std::string(kGenericLabelProperty)),
                                               model::PropertyValue::string(label)));
  return graph;
}

// Counts unique matches without a limit. A failed search is reported here and then counted as 0,
// so where 0 is expected only this report shows the failure.
std::size_t acid_matches(const char* smiles, const char* label, bool generic) {
  SubstructMatchParams params;
  params.use_generic_matchers = generic;
  params.max_matches = 0;
  auto found = ops::substruct_matches_op(mol(smiles), acid_on(label), params);
  EXPECT_TRUE(found) << smiles << " " << label;
  return found ? found->size() : 0;
}

TEST(GenericGroups, TheSubstituentDecidesTheMatch) {
  struct Case {
    const char* smiles;
    const char* label;
    std::size_t matches;
  };
  // The group is judged on what hangs from the acid carbon. In OCC(=O)O that is an open chain
  // holding an oxygen, so Acyclic accepts it and Carboacyclic does not.
  const Case cases[] = {
      {"CCC(=O)O", "Alkyl", 1},          {"c1ccccc1C(=O)O", "Alkyl", 0},
      {"c1ccccc1C(=O)O", "Carboaryl", 1}, {"c1ccccc1C(=O)O", "ARY", 1},
      {"c1ccncc1C(=O)O", "Carboaryl", 0}, {"c1ccncc1C(=O)O", "Heteroaryl", 1},
      {"C=CC(=O)O", "Alkenyl", 1},        {"C=CC(=O)O", "Alkyl", 0},
      {"C1CCCCC1C(=O)O", "Carbocycloalkyl", 1}, {"CCOC(=O)O", "Alkoxy", 1},
      {"OCC(=O)O", "Carboacyclic", 0},    {"OCC(=O)O", "Acyclic", 1},
      // A label outside the vocabulary imposes nothing.
      {"c1ccccc1C(=O)O", "NoSuchGroup", 1},
  };
  for (const Case& c : cases) {
    // In CCOC(=O)O the "*" and the last O can trade the two single-bonded oxygens, but both
    // mappings cover the same four atoms, so uniquifying leaves 1.
    EXPECT_EQ(acid_matches(c.smiles, c.label, true), c.matches) << c.smiles << " " << c.label;
    // Without generic matching the label is ignored.
    EXPECT_EQ(acid_matches(c.smiles, c.label, false), 1u) << c.smiles << " " << c.label;
  }
  // The lookup is case sensitive, and a name it does not know gives a null pointer.
  EXPECT_NE(generic_group_routine("Heteroaryl"), nullptr);
  EXPECT_EQ(generic_group_routine("heteroaryl"), nullptr);
}

TEST(QueryCompatibility, PredicatesComparedAsQueries) {
  // The predicate is returned by value, so it outlives the temporary graph it is read from.
  const auto atom = [](const char* smarts) { return query(smarts).atoms[0].predicate; };
  struct Case {
    const char* query;
    const char* target;
    bool compatible;
  };
  // A wildcard on either side is compatible, and one fitting alternative of a list is enough. A
  // condition that the target does not state, such as + against a plain [#6], makes the pair
  // incompatible.
  const Case cases[] = {
      {"[#6]", "[#6]", true},      {"[#6]", "[#7]", false},   {"*", "[#7]", true},
      {"[#7]", "*", true},         {"[!#6]", "[#7]", true},   {"[!#6]", "[#6]", false},
      {"[#6,#7]", "[#7]", true},   {"[#6;R]", "[#6;R]", true}, {"[#6;R]", "[#6;!R]", false},
      {"[#6;+]", "[#6]", false},   {"[$(C=O)]", "[#6]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atom_predicates_compatible(atom(c.query), atom(c.target)), c.compatible)
        << c.query << " vs " << c.target;
  }
  const auto bond = [](const char* smarts) { return query(smarts).bonds[0].predicate; };
  EXPECT_TRUE(bond_predicates_compatible(bond("C-C"), bond("C-C")));
  EXPECT_FALSE(bond_predicates_compatible(bond("C-C"), bond("C=C")));
  EXPECT_TRUE(bond_predicates_compatible(bond("C~C"), bond("C=C")));
}

TEST(QueryFragments, ComponentsInOrderOfTheirSmallestAtom) {
  const model::QueryGraph graph = query("CC.O.[N+]C=O");
  const QueryFragments ids = query_fragment_ids(graph);
  // Atoms 0 and 1 are CC, atom 2 is the lone O, and atoms 3 to 5 are [N+]C=O.
  EXPECT_EQ(ids.component_of, (std::vector<std::uint64_t>{0, 0, 1, 2, 2, 2}));
  auto parts = query_graph_fragments(graph);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].atoms.size(), 2u);
  EXPECT_EQ((*parts)[1].atoms.size(), 1u);
  ASSERT_EQ((*parts)[2].atoms.size(), 3u);
  EXPECT_EQ((*parts)[2].bonds.size(), 2u);
  // Atom 3 of the whole graph is atom 0 of the third fragment, and its charge must come along with
  // it.
  EXPECT_EQ((*parts)[2].atoms[0].body.formal_charge, 1);
  // Each bond's ends are renumbered into its fragment.
  for (const model::QueryGraph& part : *parts) {
    // In the whole graph the third fragment's bonds join atoms 3, 4 and 5. Left as they were,
    // those indices would run past its three atoms.
    for (const model::QueryBond& b : part.bonds) {
      EXPECT_LT(b.bond.begin.value, part.atoms.size());
      EXPECT_LT(b.bond.end.value, part.atoms.size());
    }
  }
  // A connected graph comes back as a single fragment with all of its atoms.
  auto single = query_graph_fragments(query("CCO"));
  ASSERT_TRUE(single);
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ((*single)[0].atoms.size(), 3u);
}

}  // namespace
}  // namespace tarvex::search

namespace tarvex::search {
namespace {

// The records of one reaction-wide CX block go to the templates whose atoms
// they name, and composing the templates' CX gives the block back.
TEST(ReactionTemplateCx, LoweredPerTemplateAndComposedBack) {
  // Indices in the block run over all templates: atoms 0 and 1 are in the first, 2 in the second,
  // 3 and 4 in the third. The label _AP1 sits in the fifth slot, atom 4, and ^1 puts one radical
  // electron on atoms 1 and 4.
  const std::string block = "|$;;;;_AP1$,^1:1,4|";
  const smiles::CxExtensions read = smiles::parse_cx_extensions(block, std::nullopt);
  ASSERT_TRUE(read.complete);
  std::vector<model::QueryGraph> templates = {query("[C:1][C:2]"), query("[O:3]"),
                                              query("[N:4]=[C:5]")};
  // Offsets of the current template in the reaction-wide numbering. They advance only after a
  // template is lowered, so the atoms start at 0, 2 and 3 and the bonds at 0, 1 and 1.
  std::uint64_t first_atom = 0;
  std::uint64_t first_bond = 0;
  for (model::QueryGraph& graph : templates) {
    auto lowered = lower_cx_onto_reaction_template(graph, read.records, first_atom, first_bond);
    ASSERT_TRUE(lowered) << lowered.error().message();
    first_atom += graph.atoms.size();
    first_bond += graph.bonds.size();
  }
  // Atom 1 is local atom 1 of the first template, and atom 4 less the offset 3 is local atom 1 of
  // the third.
  EXPECT_EQ(templates[0].atoms[1].body.radical_electrons, 1);
  EXPECT_EQ(templates[1].atoms[0].body.radical_electrons, 0);
  EXPECT_EQ(templates[2].atoms[0].body.radical_electrons, 0);
  EXPECT_EQ(templates[2].atoms[1].body.radical_electrons, 1);

  std::vector<TemplateSmartsOutput> outputs;
  for (const model::QueryGraph& graph : templates) {
    auto written = smarts::write_query_graph_smarts(graph, {});
    ASSERT_TRUE(written);
    outputs.push_back({written->text, written->atom_output_order, written->bond_output_order, true});
  }
  // The inputs hold pointers into templates and outputs, so they are built only once both vectors
  // are full; a later push_back could move the elements and leave the pointers dangling.
  std::vector<TemplateCxInput> inputs;
  for (std::size_t i = 0; i < templates.size(); ++i) inputs.emplace_back(&templates[i], &outputs[i]);
  auto composed = compose_template_cx(inputs, smarts::kCxAllFields);
  ASSERT_TRUE(composed) << composed.error().message();
  // The composed graph joins the templates: 2 + 1 + 2 atoms and 1 + 0 + 1 bonds.
  EXPECT_EQ(composed->graph.atoms.size(), 5u);
  EXPECT_EQ(composed->graph.bonds.size(), 2u);
  EXPECT_EQ(composed->cx, block);
}

}  // namespace
}  // namespace tarvex::search
