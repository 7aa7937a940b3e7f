/*
 * Exercises the query-side operations on small hand-built rows: copying a graph, merging absolute
 * stereo groups, replacing substance groups, rebuilding query rows after a topology edit, and two
 * unchecked setters. three_atom_graph supplies the C-N-O input for these except the stereo merge,
 * which works on bare groups. The failure tables share one pattern: build valid input, let a
 * lambda spoil one part, then compare the complete error text, so rewording a message breaks a
 * test here. QueryEditFixture keeps the inputs of an edit as members that run reads when called,
 * so a case has to change them before calling run.
 */
#include "model/query.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tarvex::model;
using Map = std::vector<std::optional<std::uint64_t>>;

// The atomic number is stored twice, in the row and as the predicate's leaf, so a test can tell
// whether each of them was carried over.
QueryAtom query_atom(std::uint64_t id, std::uint8_t atomic_number) {
  QueryAtom atom;
  atom.id = AtomId(id);
  atom.atomic_number = atomic_number;
  atom.predicate = AtomPredicate::of(AtomicNumberLeaf{atomic_number});
  return atom;
}

// The predicate repeats the bond's own order. The two bonds of three_atom_graph differ in order,
// so a predicate found after an edit shows which row it came from.
QueryBond query_bond(std::uint64_t id, std::uint64_t begin, std::uint64_t end, BondOrder order) {
  QueryBond bond;
  bond.bond.id = BondId(id);
  bond.bond.begin = AtomId(begin);
  bond.bond.end = AtomId(end);
  bond.bond.order = order;
  bond.predicate = BondPredicate::of(BondOrderLeaf{order});
  bond.predicate_origin = PredicateOrigin::CarrierDerived;
  return bond;
}

// C-N-O as a query graph.
QueryGraph three_atom_graph() {
  QueryGraph graph;
  // Ids equal positions, and bond endpoints name those ids: bond 1 joins atoms 1 and 2, the N and
  // the O.
  graph.atoms = {query_atom(0, 6), query_atom(1, 7), query_atom(2, 8)};
  graph.bonds = {query_bond(0, 0, 1, BondOrder::Single), query_bond(1, 1, 2, BondOrder::Double)};
  return graph;
}

TEST(CopyQueryGraph, FreshPropertiesDropEverythingButAnEmptyComputedList) {
  QueryGraph graph = three_atom_graph();
  // The source needs a property and a conformer of its own, or the checks below could not show
  // that the copy dropped them.
  ASSERT_TRUE(graph.props.insert("_Name", PropertyValue::string("q")));
  graph.conformers.conformers_2d.push_back(Conformer2D{0, {{0, 0}, {1, 0}, {2, 0}}, {}});

  const QueryGraph fresh = copy_query_graph(graph, true);
  // The single entry left is the computed list, present but empty; a surviving _Name would make
  // the size 2.
  ASSERT_EQ(fresh.props.order().size(), 1u);
  EXPECT_EQ(*fresh.props.get(computed_props_key), PropertyValue::string_vector({}));
  EXPECT_EQ(fresh.conformers, CoordinateBlock{});
  ASSERT_EQ(fresh.atoms.size(), 3u);
  EXPECT_EQ(fresh.bonds[1].predicate, graph.bonds[1].predicate);
  EXPECT_EQ(fresh.bonds[1].predicate_origin, PredicateOrigin::CarrierDerived);
}

TEST(CopyQueryGraph, KeepsPropertiesAndInterleavedConformers) {
  QueryGraph graph = three_atom_graph();
  ASSERT_TRUE(graph.props.insert("b", PropertyValue::int32(1)));
  ASSERT_TRUE(graph.props.insert("a", PropertyValue::int32(2)));
  const std::vector<std::array<double, 2>> rows2d = {{0, 0}, {1, 0}, {2, 0}};
  const std::vector<std::array<double, 3>> rows3d = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  graph.conformers.conformers_2d = {Conformer2D{0, rows2d, {}}, Conformer2D{1, rows2d, {}}};
  graph.conformers.conformers_3d = {Conformer3D{0, rows3d, {}, true}};
  // Each entry picks the collection of the next conformer, 0 for 2D and 1 for 3D, so this reads
  // 2D, 3D, 2D. The two zeros and the single one match the two 2D conformers and one 3D conformer
  // above.
  graph.conformers.source_conformer_order = std::vector<std::uint8_t>{0, 1, 0};

  QueryGraph copy = copy_query_graph(graph, false);
  EXPECT_EQ(copy.props, graph.props);
  EXPECT_EQ(copy.conformers, graph.conformers);
  // Changes the copy and then reads the source. If both shared one predicate, the source would now
  // be negated as well.
  copy.atoms[0].predicate = AtomPredicate::negate(std::move(copy.atoms[0].predicate));
  EXPECT_EQ(graph.atoms[0].predicate, AtomPredicate::of(AtomicNumberLeaf{6}));
}

TEST(CopyQueryGraphDeathTest, OrderNamingAMissingConformerIsADefect) {
  QueryGraph graph = three_atom_graph();
  // The 1 asks for a 3D conformer, but this graph has none. The copy ends the process instead of
  // reporting an error value, so the check needs a death test, which runs the call in a child
  // process.
  graph.conformers.source_conformer_order = std::vector<std::uint8_t>{1};
  EXPECT_DEATH(copy_query_graph(graph, false), "stored conformer order indexes its 3D collection");
}

// Leaves the read id at its default and keeps the atoms in the order given.
StereoGroup group(StereoGroupKind kind, std::vector<std::uint64_t> atoms) {
  StereoGroup g;
  g.kind = kind;
  for (const auto atom : atoms) g.atoms.push_back(AtomId(atom));
  return g;
}

// In the first case the later absolute group's atom 3 comes first, the earlier group's 1 and 2
// follow, and the merged group stands after the Or group. With one absolute group or none, the
// list comes back in its input order.
TEST(MergeAbsoluteStereoGroups, Table) {
  constexpr auto abs = StereoGroupKind::Absolute;
  constexpr auto or_ = StereoGroupKind::Or;
  struct Case {
    const char* name;
    std::vector<StereoGroup> input;
    std::vector<StereoGroup> expected;
  };
  const std::vector<Case> cases = {
      {"two absolute groups",
       {group(abs, {1, 2}), group(or_, {5}), group(abs, {3})},
       {group(or_, {5}), group(abs, {3, 1, 2})}},
      {"one absolute group kept in place",
       {group(abs, {1}), group(or_, {5})},
       {group(abs, {1}), group(or_, {5})}},
      {"no absolute group", {group(or_, {5})}, {group(or_, {5})}},
  };
  for (const auto& c : cases) {
    auto merged = merge_absolute_stereo_groups(c.input);
    ASSERT_TRUE(merged) << c.name;
    EXPECT_EQ(*merged, c.expected) << c.name;
  }
  // Read ids of a lone absolute group survive untouched.
  StereoGroup lone = group(abs, {4});
  // The helper sets no id, so the table above cannot show whether one is kept.
  lone.id = 7;
  EXPECT_EQ(merge_absolute_stereo_groups({lone})->front().id, 7u);

  // Atom 1 is in both absolute groups, so joining them would list it twice. The merge reports this
  // instead of dropping the repeat.
  auto clash = merge_absolute_stereo_groups({group(abs, {1}), group(abs, {1})});
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().message(), "Duplicate atom in StereoGroup");
}

TEST(SetSubstanceGroups, ChecksBeforeReplacing) {
  // Atom 0 exists in the test graph, so a group from here is valid when its id matches its
  // position; spoil then adds the violation.
  auto base = [](std::uint64_t id) {
    SubstanceGroup g;
    g.id = SubstanceGroupId(id);
    g.atoms = {AtomId(0)};
    return g;
  };
  struct Case {
    const char* name;
    std::function<void(SubstanceGroup&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"id", [](SubstanceGroup& g) { g.id = SubstanceGroupId(1); },
       "query substance group at position 0 has id SubstanceGroupId(1), expected 0"},
      {"parent atom", [](SubstanceGroup& g) { g.parent_atoms = {AtomId(9)}; },
       "query substance group SubstanceGroupId(0) references atom 9, out of range for 3 atoms"},
      {"leaving atom",
       [](SubstanceGroup& g) {
         // Atom 1 is in range and atom 3 is one past the last id, so the message naming 3 shows
         // that the second reference is checked too.
         g.attach_points = {SGroupAttachPoint{AtomId(1), AtomId(3), "", 0}};
       },
       "query substance group SubstanceGroupId(0) references atom 3, out of range for 3 atoms"},
      {"cstate bond",
       [](SubstanceGroup& g) {
         // Bond ids run from 0 to 1, which makes 2 the first value out of range.
         g.cstates = {SGroupCState{BondId(2), {}}};
       },
       "query substance group SubstanceGroupId(0) references bond 2, out of range for 2 bonds"},
      {"parent", [](SubstanceGroup& g) { g.parent = SubstanceGroupId(1); },
       "query substance group SubstanceGroupId(0) has parent SubstanceGroupId(1) out of range"},
  };
  for (const auto& c : cases) {
    QueryGraph graph = three_atom_graph();
    // The graph starts with two groups and the replacement list has one, so a size still at 2
    // shows that nothing was written. It also matters for the parent case: group 1 exists in the
    // graph but not in the new list, and the reference is refused, so parents are looked up in the
    // incoming list.
    graph.substance_groups = {base(0), base(1)};
    SubstanceGroup bad = base(0);
    c.spoil(bad);
    auto result = set_substance_groups(graph, {bad});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    EXPECT_EQ(graph.substance_groups.size(), 2u) << c.name;
  }
  QueryGraph graph = three_atom_graph();
  // Id 1 matches position 1 in the new list, and parent 0 is the group before it, so both checks
  // pass.
  SubstanceGroup child = base(1);
  child.parent = SubstanceGroupId(0);
  ASSERT_TRUE(set_substance_groups(graph, {base(0), child}));
  EXPECT_EQ(graph.substance_groups.size(), 2u);
}

// The old query rows of C-N-O; the edit drops C and appends F on O.
struct QueryEditFixture {
  QueryState old_rows;
  TopologyBlock edited;
  // Appended rows already use the numbering of the edited topology: this atom is row 2, and the
  // bond below joins new atoms 1 and 2.
  std::vector<QueryAtom> appended_atoms = {query_atom(2, 9)};
  std::vector<QueryBond> appended_bonds = {query_bond(1, 1, 2, BondOrder::Triple)};
  // The index is the new row, the value is the old row, and an empty slot takes the next appended
  // row. New atom 0 is old atom 1 (N), new atom 1 is old atom 2 (O), and new atom 2 is the
  // appended F. Old atom 0 is dropped because no slot refers to it.
  Map atom_map = {1, 2, std::nullopt};
  Map bond_map = {1, std::nullopt};

  QueryEditFixture() {
    QueryGraph graph = three_atom_graph();
    old_rows = QueryState{graph.atoms, graph.bonds};
    std::vector<Atom> atoms = {Atom{AtomId(0), 7, {}}, Atom{AtomId(1), 8, {}},
                               Atom{AtomId(2), 9, {}}};
    // Set only on the topology, so finding it in the result shows that atom bodies come from
    // there.
    atoms[1].body.formal_charge = -1;
    std::vector<Bond> bonds(2);
    for (std::uint64_t i = 0; i < 2; ++i) {
      bonds[i].id = BondId(i);
      bonds[i].begin = AtomId(i);
      bonds[i].end = AtomId(i + 1);
    }
    edited = *topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
  }

  std::expected<QueryState, QueryStateError> run() const {
    return query_state_to_rows(
        QueryStateEdit{old_rows, appended_atoms, appended_bonds, atom_map, bond_map}, edited);
  }
};

TEST(QueryStateToRows, CarriesPredicatesOntoTheEditedRows) {
  QueryEditFixture f;
  // Old row 1 becomes new row 0, which is why the flag is checked on atoms[0] below.
  f.old_rows.atoms[1].non_element = true;  // cleared: the edited topology holds an element
  auto rows = f.run();
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->atoms.size(), 3u);
  EXPECT_EQ(rows->atoms[0].predicate, AtomPredicate::of(AtomicNumberLeaf{7}));
  EXPECT_FALSE(rows->atoms[0].non_element);
  EXPECT_EQ(rows->atoms[1].body.formal_charge, -1);
  EXPECT_EQ(rows->atoms[2].predicate, AtomPredicate::of(AtomicNumberLeaf{9}));
  EXPECT_EQ(rows->atoms[2].atomic_number, 9);
  ASSERT_EQ(rows->bonds.size(), 2u);
  EXPECT_EQ(rows->bonds[0].predicate, BondPredicate::of(BondOrderLeaf{BondOrder::Double}));
  // The same bond began at atom 1 in the old rows; its endpoints now follow the new numbering.
  EXPECT_EQ(rows->bonds[0].bond.begin, AtomId(0));
  EXPECT_EQ(rows->bonds[1].predicate, BondPredicate::of(BondOrderLeaf{BondOrder::Triple}));
}

// One appended atom is expected because atom_map has one empty slot. Clearing the appended bonds
// leaves the empty slot in bond_map with nothing to fill it.
TEST(QueryStateToRows, Failures) {
  struct Case {
    const char* name;
    std::function<void(QueryEditFixture&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"leftover appended atom", [](auto& f) { f.appended_atoms.push_back(query_atom(3, 6)); },
       "query-state mapping supplied 2 appended atom rows, expected 1"},
      {"missing appended bond", [](auto& f) { f.appended_bonds.clear(); },
       "query-state mapping appends bond row 1, which has no source query row"},
      {"appended atom id", [](auto& f) { f.appended_atoms[0].id = AtomId(4); },
       "query atom row 2 has id AtomId(4), expected AtomId(2)"},
      {"appended non-element",
       [](auto& f) {
         f.appended_atoms[0].non_element = true;
         f.appended_atoms[0].atomic_number = 200;
       },
       "query atom row 2 (id 2) has non-Element atomic number 200, which cannot align with "
       "concrete topology"},
      {"appended bond endpoints", [](auto& f) { f.appended_bonds[0].bond.begin = AtomId(0); },
       "query bond row 1 has endpoints (AtomId(0), AtomId(2)), expected topology endpoints "
       "(AtomId(1), AtomId(2))"},
      {"mapping length", [](auto& f) { f.atom_map.pop_back(); },
       "query-state mapping is invalid: atom new-to-old mapping has 2 rows, expected 3"},
      {"mapping beyond the old rows", [](auto& f) { f.bond_map[0] = 5; },
       "query-state mapping is invalid: bond new-to-old mapping row 0 refers to 5, outside 2 "
       "rows"},
  };
  for (const auto& c : cases) {
    QueryEditFixture f;
    c.spoil(f);
    auto rows = f.run();
    ASSERT_FALSE(rows) << c.name;
    EXPECT_EQ(rows.error().message(), c.message) << c.name;
  }
}

TEST(RowSetters, ReplaceWithoutChecks) {
  QueryGraph graph = three_atom_graph();
  // The graph has atoms 0 to 2, so neither id exists. The setter receives only the bond and has no
  // atom count to compare with.
  set_bond_stereo_atoms(graph.bonds[0].bond, {AtomId(9), AtomId(8)});
  EXPECT_EQ(graph.bonds[0].bond.stereo_atoms, (std::vector<AtomId>{AtomId(9), AtomId(8)}));
  set_template_attachment_order(graph.atoms[0].body,
                                TemplateAttachmentOrder{{TemplateAttachment{AtomId(1), "1"}}});
  ASSERT_TRUE(graph.atoms[0].body.template_attachment_order);
  // An empty optional removes the stored order.
  set_template_attachment_order(graph.atoms[0].body, std::nullopt);
  EXPECT_FALSE(graph.atoms[0].body.template_attachment_order);
}

}  // namespace
