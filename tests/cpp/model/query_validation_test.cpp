/*
 * Tests three steps from query rows towards a concrete topology: a graph that is consistent in
 * itself, rows that line up with a given topology, and a single row that converts to an atom. Both
 * tables take a fresh small_graph, apply one edit and expect one exact message. Some edits break
 * two rules at once, and the message then shows which check comes first.
 */
#include "model/query_validation.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"

namespace {

using namespace tarvex::model;

// The predicate stays at its default, and the tests below still accept such rows.
QueryAtom query_atom(std::uint64_t id) {
  QueryAtom row;
  row.id = AtomId(id);
  row.atomic_number = 6;
  return row;
}

QueryBond query_bond(std::uint64_t id, std::uint64_t begin, std::uint64_t end) {
  return QueryBond{model_test::bond(id, begin, end), {}, PredicateOrigin::Explicit};
}

// Three atoms, bonds 0-1 and 1-2.
QueryGraph small_graph() {
  // Ids are given in position order, as both validators require; the id cases in the tables break
  // exactly this.
  QueryGraph graph;
  for (std::uint64_t i = 0; i < 3; ++i) graph.atoms.push_back(query_atom(i));
  graph.bonds = {query_bond(0, 0, 1), query_bond(1, 1, 2)};
  return graph;
}

TEST(ValidateQueryGraph, FirstViolationInCheckOrder) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the edit lambdas capture nothing.
    void (*edit)(QueryGraph&);
    std::string message;
  };
  const Case cases[] = {
      {"atom id", [](QueryGraph& g) { g.atoms[2].id = AtomId(4); },
       "query atom at position 2 has id 4, expected 2"},
      {"attachment target",
       [](QueryGraph& g) {
         // Valid ids end at 2, so 3 is the first one out of range. The message names the owning
         // atom first and then the position of the entry within its order.
         g.atoms[0].body.template_attachment_order = TemplateAttachmentOrder{{{AtomId(3), "x"}}};
       },
       "query atom 0 has invalid template attachment order: template attachment entry 0 "
       "references atom 3, out of range for 3 atoms"},
      {"bond id", [](QueryGraph& g) { g.bonds[1].bond.id = BondId(0); },
       "query bond at position 1 has id 0, expected 1"},
      {"endpoint", [](QueryGraph& g) { g.bonds[1].bond.end = AtomId(3); },
       "query bond 1 has an invalid atom endpoint"},
      {"stereo pair",
       [](QueryGraph& g) { g.bonds[0].bond.stereo_atoms = {AtomId(2), AtomId(5)}; },
       "query bond 0 has stereo atom references 2-5 outside 3 atoms"},
      {"3D rows",
       [](QueryGraph& g) { g.conformers.conformers_3d.push_back({4, {{0, 0, 0}}, {}, true}); },
       "query graph coordinate validation failed: 3D conformer 4 has 1 coordinate rows, "
       "expected 3"},
      {"substance group parent",
       [](QueryGraph& g) {
         // The default group already reports id 0, matching its position, so the failure comes
         // from the parent: 1 is out of range in a list of one.
         g.substance_groups.resize(1);
         g.substance_groups[0].parent = SubstanceGroupId(1);
       },
       "query substance group SubstanceGroupId(0) has parent SubstanceGroupId(1) out of range"},
      {"stereo group duplicate",
       [](QueryGraph& g) {
         // Bond 1 exists in the graph, so the repetition is what fails, not the range.
         g.stereo_groups = {
             StereoGroup{std::nullopt, 0, StereoGroupKind::Or, {}, {BondId(1), BondId(1)}}};
       },
       "Duplicate bond in StereoGroup"},
  };
  for (const Case& c : cases) {
    QueryGraph graph = small_graph();
    c.edit(graph);
    auto result = validate_query_graph(graph);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

// Passing this validation does not make a graph fit for a topology. Compare the stereo pair case
// above: with two stereo atoms the ids are checked and 5 is refused, while the lone 7 here is let
// through.
TEST(ValidateQueryGraph, AcceptsWhatOnlyATopologyRejects) {
  QueryGraph graph = small_graph();
  // Id 2 matches the position and atom 2 exists, so the id and endpoint checks have nothing to
  // refuse.
  graph.bonds.push_back(query_bond(2, 2, 2));  // a self-loop
  graph.bonds[0].bond.stereo = BondStereo::Cis;  // without stereo atoms
  graph.bonds[1].bond.stereo_atoms = {AtomId(7)};  // not a pair: not checked
  EXPECT_TRUE(validate_query_graph(graph));
}

TEST(ValidateQueryAtomRows, AlignmentWithTopology) {
  auto topology =
      topology_from_rows(model_test::atoms(3), model_test::chain({{0, 1}, {1, 2}}), {}, {});
  // Stops the test here on failure, because the topology is dereferenced below and in each case of
  // the table.
  ASSERT_TRUE(topology);
  const QueryGraph aligned = small_graph();
  auto rows = validate_query_atom_rows(aligned.atoms, aligned.bonds, *topology);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->atoms.size(), 3u);

  struct Case {
    const char* name;
    void (*edit)(QueryGraph&);
    std::string message;
  };
  // The last case swaps begin and end of one bond, so direction counts: (2, 1) does not match the
  // topology's (1, 2) although both join the same atoms.
  const Case cases[] = {
      {"atom count", [](QueryGraph& g) { g.atoms.pop_back(); },
       "query atom state has 2 rows, expected 3"},
      {"bond count", [](QueryGraph& g) { g.bonds.clear(); },
       "query bond state has 0 rows, expected 2"},
      {"non-element before ids",
       [](QueryGraph& g) {
         // Two violations in different rows: row 0 has a wrong id and row 1 is not an element. The
         // error names row 1, so the element check reaches it before the id of row 0 is compared.
         g.atoms[0].id = AtomId(9);
         g.atoms[1].non_element = true;
         g.atoms[1].atomic_number = 200;
       },
       "query atom row 1 (id 1) has non-Element atomic number 200, which cannot align with "
       "concrete topology"},
      {"atom id", [](QueryGraph& g) { g.atoms[2].id = AtomId(4); },
       "query atom row 2 has id AtomId(4), expected AtomId(2)"},
      {"bond id", [](QueryGraph& g) { g.bonds[1].bond.id = BondId(3); },
       "query bond row 1 has id BondId(3), expected BondId(1)"},
      {"endpoints", [](QueryGraph& g) { std::swap(g.bonds[1].bond.begin, g.bonds[1].bond.end); },
       "query bond row 1 has endpoints (AtomId(2), AtomId(1)), expected topology endpoints "
       "(AtomId(1), AtomId(2))"},
  };
  for (const Case& c : cases) {
    QueryGraph graph = small_graph();
    c.edit(graph);
    auto result = validate_query_atom_rows(graph.atoms, graph.bonds, *topology);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

TEST(QueryAtomToAtom, ElementsOnly) {
  QueryAtom row = query_atom(1);
  // A value in the body, so the conversion can be seen to carry the body along with the id.
  row.body.formal_charge = -1;
  auto atom = query_atom_to_atom(row);
  ASSERT_TRUE(atom);
  EXPECT_EQ(atom->id, AtomId(1));
  EXPECT_EQ(atom->body.formal_charge, -1);

  // Reuses the row that has just converted, so the refusal comes from the flag and number set
  // here.
  row.non_element = true;
  row.atomic_number = 201;
  auto rejected = query_atom_to_atom(row);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().message(), "query atom 1 has non-Element atomic number 201");
}

}  // namespace
