/*
 * Checks that equality of two TopologyBlock values reacts to a change in atoms, bonds, bond
 * queries, adjacency and both kinds of group. populated builds one block, and each case copies it,
 * applies an edit and compares the two in both directions. The two cases that expect equality
 * guard the other side: a copy must equal its source despite the NaNs, and a rebuilt query must
 * equal the one it replaces.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "model/query_predicate.hpp"
#include "model/topology.hpp"
#include "rows.hpp"

namespace {

using namespace tarvex::model;

// Each call allocates a new object, so two queries of the same order have different addresses. The
// rebuilt query case would fail if bonds compared the pointers.
std::shared_ptr<const BondQuery> order_query(BondOrder order) {
  return std::make_shared<const BondQuery>(BondQuery{BondPredicate::of(BondOrderLeaf{order})});
}

// Two atoms and a bond carrying every kind of row content that has its own
// comparison rule: a residue record and a property holding a NaN (both
// compared by bit pattern), a bond query (compared by its tree), and one
// substance group and one stereo group.
TopologyBlock populated() {
  // NaN is unequal to itself under ==, so comparing these fields as plain doubles would make even
  // an untouched copy differ.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Atom> atoms = model_test::atoms(2);
  AtomPdbResidueInfo residue;
  residue.atom_name = "CA";
  residue.temp_factor = nan;
  atoms[0].body.pdb_residue_info = residue;
  (void)atoms[1].body.props.insert("charge", PropertyValue::float64(nan));
  std::vector<Bond> bonds = model_test::chain({{0, 1}});
  // The query's order is independent of the bond's own order, which the cases below change
  // separately.
  bonds[0].query = order_query(BondOrder::Double);
  SubstanceGroup group;
  group.id = SubstanceGroupId(0);
  group.atoms = {AtomId(0), AtomId(1)};
  group.label = "R";
  auto stereo = new_stereo_group(StereoGroupKind::Or, {AtomId(1)}, {});
  auto block = topology_from_rows(std::move(atoms), std::move(bonds), {group}, {*stereo});
  // ASSERT_TRUE contains a bare return, which does not compile in a function that returns a value.
  EXPECT_TRUE(block.has_value());
  return *block;
}

TEST(RowEquality, EveryFieldOfEveryRowTakesPart) {
  struct Case {
    const char* name;
    std::function<void(TopologyBlock&)> edit;
    bool equal;
  };
  // The adjacency case changes an entry and leaves the bonds alone, so equality has to read the
  // adjacency itself and may not treat it as implied by the bonds.
  const std::vector<Case> cases = {
      {"untouched copy", [](TopologyBlock&) {}, true},
      {"query rebuilt equal",
       [](TopologyBlock& t) { t.bonds[0].query = order_query(BondOrder::Double); }, true},
      {"atomic number", [](TopologyBlock& t) { t.atoms[0].atomic_number = 7; }, false},
      {"atom body field", [](TopologyBlock& t) { t.atoms[1].body.no_implicit = true; }, false},
      {"atom temporary flags", [](TopologyBlock& t) { t.atoms[0].body.temporary_flags = 4; },
       false},
      {"atom property zero sign",
       [](TopologyBlock& t) {
         (void)t.atoms[1].body.props.insert("charge", PropertyValue::float64(-0.0));
       },
       false},
      {"residue record",
       [](TopologyBlock& t) { t.atoms[0].body.pdb_residue_info->residue_number = 5; }, false},
      {"residue record dropped", [](TopologyBlock& t) { t.atoms[0].body.pdb_residue_info.reset(); },
       false},
      {"bond order", [](TopologyBlock& t) { t.bonds[0].order = BondOrder::Double; }, false},
      {"bond unknown stereo", [](TopologyBlock& t) { t.bonds[0].unknown_stereo = true; }, false},
      {"bond temporary flags", [](TopologyBlock& t) { t.bonds[0].temporary_flags = 1; }, false},
      {"query differs", [](TopologyBlock& t) { t.bonds[0].query = order_query(BondOrder::Single); },
       false},
      {"query dropped", [](TopologyBlock& t) { t.bonds[0].query.reset(); }, false},
      {"adjacency", [](TopologyBlock& t) { t.adjacency.entries[0].bond = BondId(7); }, false},
      {"substance group", [](TopologyBlock& t) { t.substance_groups[0].component_number = 2; },
       false},
      {"stereo group", [](TopologyBlock& t) { t.stereo_groups[0].kind = StereoGroupKind::And; },
       false},
  };
  const TopologyBlock original = populated();
  for (const Case& c : cases) {
    // A fresh copy keeps edits from piling up. It must also be independent: if the residue record
    // were shared, editing it would change both blocks and they would still compare equal.
    TopologyBlock changed = original;
    c.edit(changed);
    EXPECT_EQ(changed == original, c.equal) << c.name;
    // The swapped operands matter where one side is empty, as with a dropped query or residue
    // record: each side has to cope with being the empty one.
    EXPECT_EQ(original == changed, c.equal) << c.name;
  }
}

}  // namespace
