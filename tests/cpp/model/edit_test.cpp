// Topology edit state, row edits and the commit of an edit.
#include "model/edit.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/commit.hpp"
#include "model/query_predicate.hpp"

namespace {

using namespace tarvex::model;
using Edges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
using Map = std::vector<std::optional<std::uint64_t>>;

// The row lists that topology_from_rows takes, kept apart so that a test can change single rows
// before built_block moves them into a block.
struct RowSet {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  std::vector<SubstanceGroup> substance_groups;
  std::vector<StereoGroup> stereo_groups;
};

// Ids equal positions: edge k becomes BondId(k), and all bonds start as Single. The tests rely on
// this when they name rows by number.
RowSet rows(std::size_t atom_count, const Edges& edges) {
  RowSet r;
  for (std::size_t i = 0; i < atom_count; ++i) r.atoms.push_back(Atom{AtomId(i), 6, {}});
  for (std::size_t i = 0; i < edges.size(); ++i) {
    Bond bond;
    bond.id = BondId(i);
    bond.begin = AtomId(edges[i].first);
    bond.end = AtomId(edges[i].second);
    bond.order = BondOrder::Single;
    r.bonds.push_back(std::move(bond));
  }
  return r;
}

// Consumes the rows. Tests that need special rows change the RowSet first and then move it in
// here.
TopologyBlock built_block(RowSet r) {
  auto block = topology_from_rows(std::move(r.atoms), std::move(r.bonds),
                                  std::move(r.substance_groups), std::move(r.stereo_groups));
  EXPECT_TRUE(block) << block.error().message();
  return std::move(*block);
}

TopologyEditState edit_of(std::size_t atom_count, const Edges& edges) {
  return new_topology_edit_state(built_block(rows(atom_count, edges)));
}

SubstanceGroup substance_group(std::uint64_t id, std::vector<AtomId> atoms,
                               std::vector<BondId> bonds = {}) {
  SubstanceGroup g;
  g.id = SubstanceGroupId(id);
  g.atoms = std::move(atoms);
  g.bonds = std::move(bonds);
  return g;
}

// For edits that must succeed; it consumes the state. Tests that expect a failure call
// apply_bond_edit themselves to get at the error.
std::pair<TopologyBlock, TopologyIndexMap> commit(TopologyEditState state) {
  auto result = apply_bond_edit(std::move(state));
  EXPECT_TRUE(result) << result.error().message();
  return std::move(*result);
}

// ---- edit state ------------------------------------------------------------

TEST(AddBondWithOrder, RejectsBadBonds) {
  struct Case {
    const char* name;
    std::uint64_t begin, end;
    const char* message;
  };
  // The self-loop is reported as bond 2, the id it would have received after bond 0-1 and the
  // pending bond. Duplicate messages name the ends in the caller's order, so asking for 1-0
  // reports 1-0 although the row runs 0-1.
  const std::vector<Case> cases = {
      {"self-loop", 0, 0, "invalid edited topology: bond 2 is a self-loop on atom 0"},
      {"existing bond", 1, 0, "bond 1-0 already exists"},
      {"pending bond", 2, 3, "bond 2-3 already exists"},
      {"begin out of range", 9, 0, "atom 9 is out of range for 4 atoms"},
      {"end out of range", 0, 4, "atom 4 is out of range for 4 atoms"},
  };
  for (const auto& c : cases) {
    TopologyEditState state = edit_of(4, {{0, 1}});
    // This bond is known only through the pending lists, not the source adjacency, so the "pending
    // bond" case proves that both are searched, whichever end is given first.
    ASSERT_TRUE(add_bond_with_order(state, AtomId(3), AtomId(2), BondOrder::Single));
    auto added = add_bond_with_order(state, AtomId(c.begin), AtomId(c.end), BondOrder::Double);
    ASSERT_FALSE(added) << c.name;
    EXPECT_EQ(added.error().message(), c.message) << c.name;
    // One source bond and one pending bond: the refused call must not have left a row behind.
    EXPECT_EQ(state.bonds.size(), 2u) << c.name;
  }
  // Pending lists out of step with the atoms.
  TopologyEditState state = edit_of(3, {{0, 1}});
  // There must be one pending list per atom. With two lists for three atoms the state no longer
  // fits together, and the add reports that instead of indexing past the end.
  state.pending_neighbors.pop_back();
  auto added = add_bond_with_order(state, AtomId(1), AtomId(2), BondOrder::Single);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "invalid source topology: adjacency does not match topology");
}

TEST(AddBondWithOrder, AromaticBondMarksAtomsAndForgetsSourceValences) {
  TopologyEditState state = edit_of(3, {{0, 1}});
  // Set to something other than -1, -1, so that the reset done by the add can be seen.
  state.atoms[1].body.source_valence_facts = {4, 0};
  auto count = add_bond_with_order(state, AtomId(1), AtomId(2), BondOrder::Aromatic);
  ASSERT_TRUE(count);
  // The value returned is the number of bonds after the add, not the new id, which is 1.
  EXPECT_EQ(*count, 2u);
  const Bond& bond = state.bonds[1];
  EXPECT_EQ(bond.id, BondId(1));
  EXPECT_TRUE(bond.is_aromatic);
  EXPECT_TRUE(state.atoms[1].body.is_aromatic && state.atoms[2].body.is_aromatic);
  EXPECT_FALSE(state.atoms[0].body.is_aromatic);
  EXPECT_EQ(state.atoms[1].body.source_valence_facts, (SourceAtomValenceFacts{-1, -1}));
  // The removal marks grow along with the bond rows, as both are indexed by bond id.
  EXPECT_EQ(state.removed_bonds.size(), 2u);
  // Found through the pending lists from either end.
  EXPECT_EQ(*bond_between(state, AtomId(2), AtomId(1)), BondId(1));
  // The outer result is a success and only the optional inside is empty: two atoms without a bond
  // are not an error.
  EXPECT_EQ(*bond_between(state, AtomId(0), AtomId(2)), std::nullopt);
}

TEST(AddBondWithOrder, BondToRemovedAtomIsBornRemoved) {
  TopologyEditState state = edit_of(3, {{0, 1}});
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(2)));
  // A marked atom keeps its row until the commit, so the add itself succeeds. The new bond must
  // carry the mark from the start, because the removal of atom 2 has already walked over its
  // bonds.
  ASSERT_TRUE(add_bond_with_order(state, AtomId(0), AtomId(2), BondOrder::Single));
  EXPECT_TRUE(state.removed_bonds[1]);
}

TEST(RemovalMarks, DoNotHideBondsUntilCommit) {
  TopologyEditState state = edit_of(3, {{0, 1}, {1, 2}});
  // Without a BondRemovalContext the call only marks the row; with one, as in
  // RemoveBondImmediately below, the row is gone at once.
  ASSERT_TRUE(remove_bond_between(state, AtomId(1), AtomId(0)));
  EXPECT_TRUE(state.removed_bonds[0]);
  EXPECT_EQ(*bond_between(state, AtomId(0), AtomId(1)), BondId(0));
  // Since the marked row still counts, a bond cannot be removed and added again within one edit.
  auto again = add_bond_with_order(state, AtomId(0), AtomId(1), BondOrder::Single);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().get_if<TopologyEditError::DuplicateBond>(), nullptr);
  Bond row = state.bonds[0];
  EXPECT_FALSE(append_bond_row(state, row));
}

TEST(AppendBondRow, TakesTheNextIdAndChangesNoAtom) {
  TopologyEditState state = edit_of(3, {{0, 1}});
  Bond row;
  // A deliberately wrong id: the append replaces it with the row's position, 1.
  row.id = BondId(77);
  row.begin = AtomId(1);
  row.end = AtomId(2);
  row.order = BondOrder::Aromatic;
  ASSERT_EQ(*append_bond_row(state, row), 2u);
  EXPECT_EQ(state.bonds[1].id, BondId(1));
  // Unlike add_bond_with_order, appending a row does not carry its aromatic order over to the end
  // atoms.
  EXPECT_FALSE(state.atoms[1].body.is_aromatic);
  // The rebuild folds the pending bond into the adjacency and empties the pending lists, so atom 2
  // now has its neighbor there.
  rebuild_adjacency_if_dirty(state);
  EXPECT_TRUE(state.pending_neighbors[1].empty());
  EXPECT_EQ(adjacency_neighbors(state.adjacency, AtomId(2)).size(), 1u);
}

TEST(RemoveAtomWithBonds, MarksTheAtomAndItsBonds) {
  TopologyEditState state = edit_of(4, {{0, 1}, {1, 2}, {2, 3}});
  // This becomes bond 3 and is known only through the pending lists. The removal has to mark it
  // together with source bonds 0 and 1; bond 2 joins atoms 2 and 3 and stays.
  ASSERT_TRUE(add_bond_with_order(state, AtomId(3), AtomId(1), BondOrder::Single));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(1)));
  EXPECT_EQ(state.removed_atoms, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(state.removed_bonds, (std::vector<bool>{true, true, false, true}));
  auto bad = remove_atom_with_bonds(state, AtomId(4));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "atom 4 is out of range for 4 atoms");
}

// Atoms 0-4; bonds 1-2, 2-3 (stereo on [1, 4]), 3-4.
TEST(ClearStereoRefsOfBond, DropsReferencesThroughTheBond) {
  // Trans has a meaning only relative to the stereo atoms, so it falls back to None when they go,
  // while E stands without them and is kept.
  for (const BondStereo stereo : {BondStereo::Trans, BondStereo::E}) {
    RowSet r = rows(5, {{1, 2}, {2, 3}, {3, 4}});
    r.bonds[1].order = BondOrder::Double;
    r.bonds[1].stereo = stereo;
    r.bonds[1].stereo_atoms = {AtomId(1), AtomId(4)};
    TopologyBlock block = built_block(std::move(r));
    // Bond 0 joins atoms 1 and 2 and so carries the reference to atom 1. Atom 4 hangs on bond 2,
    // yet its reference goes too: the pair is kept whole or dropped whole.
    clear_stereo_refs_of_bond(block.bonds, BondId(0));
    EXPECT_TRUE(block.bonds[1].stereo_atoms.empty());
    EXPECT_EQ(block.bonds[1].stereo, stereo == BondStereo::Trans ? BondStereo::None : stereo);
  }
}

// ---- immediate removal ------------------------------------------------------

class RecordedError final : public tarvex::Error {
 public:
  std::string_view type_name() const override { return "RecordedError"; }
  std::string_view variant_name() const override { return "Rejected"; }
  std::string message() const override { return "rejected"; }
  std::string debug() const override { return "Rejected"; }
  const Error* source() const override { return nullptr; }
};

// Writes the hierarchy as plain numbers under the "index" and "PARENT" properties. These are
// separate from the group's id and from its typed parent field, which stays unset here.
SubstanceGroup raw_group(std::uint64_t id, std::vector<BondId> bonds, std::optional<int> index,
                         std::optional<int> parent) {
  SubstanceGroup g = substance_group(id, {}, std::move(bonds));
  if (index) (void)g.props.insert("index", PropertyValue::int32(*index));
  if (parent) (void)g.props.insert("PARENT", PropertyValue::int32(*parent));
  return g;
}

TEST(RemoveBondImmediately, RenumbersRowsGroupsAndCallerLists) {
  RowSet r = rows(4, {{0, 1}, {1, 2}, {2, 3}});
  // Group 0 names bond 1 directly; group 2 hangs under it through raw
  // PARENT/index numbers; group 1 survives with its bond moved down.
  r.substance_groups = {raw_group(0, {BondId(1)}, 10, std::nullopt),
                        raw_group(1, {BondId(2)}, 20, std::nullopt),
                        raw_group(2, {BondId(0)}, 30, 10)};
  // A typed parent alone does not pull a group down on this path. Group 1 outlives group 0 and
  // only has its parent cleared, whereas a commit drops such children.
  r.substance_groups[1].parent = SubstanceGroupId(0);
  // The first stereo group has no member but bond 1 and disappears with it. The second loses bond
  // 1 and keeps bond 2 under its new id 1.
  r.stereo_groups = {
      StereoGroup{std::nullopt, 0, StereoGroupKind::Or, {}, {BondId(1)}},
      StereoGroup{std::nullopt, 0, StereoGroupKind::And, {AtomId(0)}, {BondId(1), BondId(2)}}};
  TopologyEditState state = new_topology_edit_state(built_block(std::move(r)));

  // Lists owned by the caller are renumbered as well. The first becomes empty, so its key is
  // erased; in the second, bond 2 turns into bond 1.
  std::map<std::uint32_t, std::vector<BondId>> lists = {{1, {BondId(1)}},
                                                        {2, {BondId(0), BondId(2)}}};
  int hook_calls = 0;
  // The context holds the caller's lists, a hook called for the removed bond, and a reader for the
  // raw group numbers. Each of them may be null, as the tests here and below show.
  BondRemovalContext context{&lists, [&](const TopologyEditState&, BondId) { ++hook_calls; },
                             nullptr};
  ASSERT_TRUE(remove_bond_between(state, AtomId(2), AtomId(1), context));

  EXPECT_EQ(hook_calls, 1);
  // The row is already gone without a commit, and the bond between atoms 2 and 3 has moved from id
  // 2 to id 1.
  ASSERT_EQ(state.bonds.size(), 2u);
  EXPECT_EQ(state.bonds[1].id, BondId(1));
  EXPECT_EQ(state.bonds[1].begin, AtomId(2));
  EXPECT_EQ(lists, (std::map<std::uint32_t, std::vector<BondId>>{{2, {BondId(0), BondId(1)}}}));
  ASSERT_EQ(state.substance_groups.size(), 1u);
  // Old group 1, renumbered because groups 0 and 2 are gone.
  EXPECT_EQ(state.substance_groups[0].id, SubstanceGroupId(0));
  EXPECT_EQ(state.substance_groups[0].bonds, std::vector<BondId>{BondId(1)});
  EXPECT_EQ(state.substance_groups[0].parent, std::nullopt);
  ASSERT_EQ(state.stereo_groups.size(), 1u);
  EXPECT_EQ(state.stereo_groups[0].bonds, std::vector<BondId>{BondId(1)});
  EXPECT_EQ(*bond_between(state, AtomId(2), AtomId(3)), BondId(1));
  // The shortened rows are now the source of the state, so a later commit counts its maps from two
  // bonds, not three.
  EXPECT_EQ(state.source_bond_count, 2u);
  // The rebuilt state still commits into a valid block.
  EXPECT_EQ(commit(std::move(state)).first.bonds.size(), 2u);
}

TEST(RemoveBondImmediately, FailuresLeaveTheStateAlone) {
  auto make = [](std::vector<SubstanceGroup> groups) {
    RowSet r = rows(3, {{0, 1}, {1, 2}});
    r.substance_groups = std::move(groups);
    return new_topology_edit_state(built_block(std::move(r)));
  };
  // Groups 1 and 2 name each other as PARENT: a cycle that never reaches the hit group.
  TopologyEditState cyclic = make(
      {raw_group(0, {BondId(0)}, 1, std::nullopt), raw_group(1, {}, 2, 3), raw_group(2, {}, 3, 2)});
  std::map<std::uint32_t, std::vector<BondId>> lists = {{5, {BondId(0)}}};
  BondRemovalContext context{&lists, nullptr, nullptr};
  // Group 1 has index 2 and PARENT 3, and group 2 has index 3 and PARENT 2, so walking up from
  // either returns to it. The error is raised even though neither holds the removed bond.
  auto cycle = remove_bond_between(cyclic, AtomId(0), AtomId(1), context);
  ASSERT_FALSE(cycle);
  // The error is a variant: a TopologyEditError from the edit itself, or the shared error that the
  // caller's reader returned.
  const auto& edit_error = std::get<TopologyEditError>(cycle.error());
  EXPECT_EQ(edit_error.message(),
            "source SubstanceGroup SubstanceGroupId(1) has a cyclic raw PARENT hierarchy");
  EXPECT_EQ(cyclic.bonds.size(), 2u);
  // A successful removal would have erased key 5, so its presence shows that the hierarchy is
  // resolved before the caller's lists are touched.
  EXPECT_EQ(lists.size(), 1u);

  TopologyEditState rejected =
      make({raw_group(0, {BondId(0)}, 1, std::nullopt), raw_group(1, {}, 2, 1)});
  auto reject = std::make_shared<const RecordedError>();
  // This reader refuses every value. Both groups carry raw numbers, so the removal has to ask it
  // and must then stop.
  BondRemovalContext strict{
      nullptr, nullptr, [&](const PropertyValue&) {
        return std::expected<std::int32_t, std::shared_ptr<const tarvex::Error>>(
            std::unexpected(reject));
      }};
  auto failed = remove_bond_between(rejected, AtomId(1), AtomId(0), strict);
  ASSERT_FALSE(failed);
  // Compares pointers: the reader's error has to come back as the same object, neither copied nor
  // wrapped.
  EXPECT_EQ(std::get<std::shared_ptr<const tarvex::Error>>(failed.error()), reject);
  EXPECT_EQ(rejected.bonds.size(), 2u);
  EXPECT_EQ(rejected.substance_groups.size(), 2u);
}

TEST(CloneTopologyForEdit, SourceBlockNeverChanges) {
  const TopologyBlock source = built_block(rows(4, {{0, 1}, {1, 2}, {2, 3}}));
  TopologyEditState state = clone_topology_for_edit(source);
  // An aromatic bond marks its end atoms, so a state that shared its atom rows with the source
  // would show it in source atom 0 below.
  ASSERT_TRUE(add_bond_with_order(state, AtomId(0), AtomId(3), BondOrder::Aromatic));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(1)));
  const auto [block, maps] = commit(std::move(state));
  EXPECT_EQ(block.atoms.size(), 3u);
  EXPECT_EQ(source.atoms.size(), 4u);
  EXPECT_EQ(source.bonds.size(), 3u);
  EXPECT_FALSE(source.atoms[0].body.is_aromatic);
  // Comparing with a freshly built block covers the derived neighbor lists as well as the rows.
  EXPECT_EQ(source.adjacency, built_block(rows(4, {{0, 1}, {1, 2}, {2, 3}})).adjacency);
}

// ---- commit -------------------------------------------------------------------

TEST(ApplyBondEdit, RemovingTheMiddleOfAChain) {
  RowSet r = rows(3, {{0, 1}, {1, 2}});
  // Group 0 goes as a whole when it loses atom 1, although its atom 0 survives. Group 1 keeps its
  // atom, renumbered from 2 to 1.
  r.substance_groups = {substance_group(0, {AtomId(0), AtomId(1)}),
                        substance_group(1, {AtomId(2)})};
  // A removal throws computed properties away even on atoms it does not touch, as "_ring" on atom
  // 0 shows below, while properties set by plain insert stay.
  for (Atom& atom : r.atoms)
    ASSERT_TRUE(add_computed_prop_entry(atom.body.props, "_ring", PropertyValue::boolean(true)));
  ASSERT_TRUE(
      add_computed_prop_entry(r.bonds[0].properties, "_ring", PropertyValue::boolean(true)));
  ASSERT_TRUE(r.atoms[2].body.props.insert("user", PropertyValue::int32(3)));
  TopologyEditState state = new_topology_edit_state(built_block(std::move(r)));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(1)));

  auto [block, maps] = commit(std::move(state));
  ASSERT_EQ(block.atoms.size(), 2u);
  EXPECT_TRUE(block.bonds.empty());
  EXPECT_EQ(block.atoms[1].id, AtomId(1));
  // Both directions are kept: old atom 1 has no new index, and old atom 2 becomes 1, so new atom 1
  // points back to 2.
  EXPECT_EQ(maps.atom_old_to_new, (Map{0, std::nullopt, 1}));
  EXPECT_EQ(maps.atom_new_to_old, (Map{0, 2}));
  EXPECT_EQ(maps.bond_old_to_new, (Map{std::nullopt, std::nullopt}));
  EXPECT_EQ(block.atoms[0].body.props.get("_ring"), nullptr);
  EXPECT_NE(block.atoms[1].body.props.get("user"), nullptr);
  ASSERT_EQ(block.substance_groups.size(), 1u);
  EXPECT_EQ(block.substance_groups[0].atoms, std::vector<AtomId>{AtomId(1)});
}

TEST(ApplyBondEdit, AppendedRowsHaveNoOldIndex) {
  TopologyEditState state = edit_of(3, {{0, 1}});
  ASSERT_TRUE(add_bond_with_order(state, AtomId(1), AtomId(2), BondOrder::Single));
  ASSERT_TRUE(add_computed_prop_entry(state.atoms[0].body.props, "_x", PropertyValue::int32(1)));
  auto [block, maps] = commit(std::move(state));
  // The old-to-new map covers only the one source bond. The appended bond appears just in the
  // other direction, with no old index.
  EXPECT_EQ(maps.bond_old_to_new, (Map{0}));
  EXPECT_EQ(maps.bond_new_to_old, (Map{0, std::nullopt}));
  // Running sums of the neighbor counts: atoms 0, 1 and 2 have 1, 2 and 1 neighbors, which gives
  // 0, 1, 3, 4.
  EXPECT_EQ(block.adjacency.offsets, (std::vector<std::uint64_t>{0, 1, 3, 4}));
  // Nothing was removed, so computed properties stay.
  EXPECT_NE(block.atoms[0].body.props.get("_x"), nullptr);
}

TEST(ApplyBondEdit, SubstanceGroupsFollowTheirParents) {
  RowSet r = rows(4, {{0, 1}, {2, 3}});
  r.substance_groups = {substance_group(0, {AtomId(0), AtomId(1)}), substance_group(1, {AtomId(2)}),
                        substance_group(2, {AtomId(3)}, {BondId(1)})};
  // Parents form the chain 2 to 1 to 0. Removing atom 0 drops group 0, and the loss passes down to
  // groups 1 and 2 although their own atoms 2 and 3 survive. Group 3 has no parent, so it stays
  // and becomes group 0, with atom 3 now numbered 2.
  r.substance_groups[1].parent = SubstanceGroupId(0);
  r.substance_groups[2].parent = SubstanceGroupId(1);
  r.substance_groups.push_back(substance_group(3, {AtomId(3)}));
  TopologyEditState state = new_topology_edit_state(built_block(std::move(r)));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(0)));
  auto [block, maps] = commit(std::move(state));
  ASSERT_EQ(block.substance_groups.size(), 1u);
  EXPECT_EQ(block.substance_groups[0].id, SubstanceGroupId(0));
  EXPECT_EQ(block.substance_groups[0].atoms, std::vector<AtomId>{AtomId(2)});
}

// Chain 0-1=2-3 with 4 on atom 1; the double bond's stereo refers to 0 and 3.
TEST(ApplyBondEdit, StereoAtomsSurviveOnlyWithTheirBonds) {
  auto make = [] {
    RowSet r = rows(5, {{0, 1}, {1, 2}, {2, 3}, {1, 4}});
    r.bonds[1].order = BondOrder::Double;
    r.bonds[1].stereo = BondStereo::Trans;
    r.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
    return new_topology_edit_state(built_block(std::move(r)));
  };
  TopologyEditState far = make();
  // Atom 4 takes only bond 1-4 with it. It is the last atom, so no reference needs a new number
  // and the stereo stays as it was.
  ASSERT_TRUE(remove_atom_with_bonds(far, AtomId(4)));
  auto kept = commit(std::move(far)).first;
  EXPECT_EQ(kept.bonds[1].stereo, BondStereo::Trans);
  EXPECT_EQ(kept.bonds[1].stereo_atoms, (std::vector<AtomId>{AtomId(0), AtomId(3)}));

  TopologyEditState near = make();
  // Atom 0 itself survives, but the bond through which the stereo refers to it does not, so both
  // stereo atoms are dropped and Trans becomes None. The double bond has moved to index 0.
  ASSERT_TRUE(remove_bond_between(near, AtomId(0), AtomId(1)));
  auto dropped = commit(std::move(near)).first;
  EXPECT_TRUE(dropped.bonds[0].stereo_atoms.empty());
  EXPECT_EQ(dropped.bonds[0].stereo, BondStereo::None);
}

TEST(ApplyBondEdit, StereoGroupsLoseRemovedMembers) {
  RowSet r = rows(6, {{0, 1}});
  // A stereo group shrinks where a substance group would be dropped: the first loses atom 5 and
  // keeps atom 2, now numbered 1 as atom 1 is gone too. The second loses its sole member and
  // disappears.
  r.stereo_groups = {StereoGroup{3, 4, StereoGroupKind::Or, {AtomId(2), AtomId(5)}, {}},
                     StereoGroup{std::nullopt, 0, StereoGroupKind::And, {AtomId(4)}, {}}};
  TopologyEditState state = new_topology_edit_state(built_block(std::move(r)));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(5)));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(4)));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(1)));
  auto block = commit(std::move(state)).first;
  ASSERT_EQ(block.stereo_groups.size(), 1u);
  EXPECT_EQ(block.stereo_groups[0], (StereoGroup{3, 4, StereoGroupKind::Or, {AtomId(1)}, {}}));
}

TEST(ApplyBondEdit, TemplateAttachmentTargetsFollowOrFail) {
  auto make = [] {
    RowSet r = rows(3, {{0, 1}});
    r.atoms[0].body.template_attachment_order =
        TemplateAttachmentOrder{{TemplateAttachment{AtomId(2), "a"}}};
    return new_topology_edit_state(built_block(std::move(r)));
  };
  TopologyEditState moved = make();
  // Atom 2 moves down to 1 and the attachment on atom 0 has to follow it.
  ASSERT_TRUE(remove_atom_with_bonds(moved, AtomId(1)));
  auto block = commit(std::move(moved)).first;
  EXPECT_EQ(block.atoms[0].body.template_attachment_order->entries[0].target, AtomId(1));

  TopologyEditState lost = make();
  // A lost attachment target fails the whole commit; the entry is not dropped the way a stereo
  // group member is.
  ASSERT_TRUE(remove_atom_with_bonds(lost, AtomId(2)));
  auto failed = apply_bond_edit(std::move(lost));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "atom 0 template attachment remap failed: template attachment entry 0 loses "
            "referenced atom 2");
}

TEST(ApplyBondEdit, RewritesMolfileEndpoints) {
  // Bond 0 joins atoms 0 and 7, so neither removal below deletes it and its text has to be
  // rewritten. The text is a count followed by atom numbers that start at 1.
  RowSet r = rows(8, {{0, 7}});
  ASSERT_TRUE(r.bonds[0].properties.insert(std::string(molfile_bond_endpoints_key),
                                           PropertyValue::string("(3 1 5 7)")));
  TopologyEditState state = new_topology_edit_state(built_block(std::move(r)));
  // Index 4 is number 5 in the text: it leaves the list and 7 becomes 6, giving (2 1 6). Removing
  // index 1, number 2, then turns 6 into 5.
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(4)));
  ASSERT_TRUE(remove_atom_with_bonds(state, AtomId(1)));
  auto block = commit(std::move(state)).first;
  // 5 leaves the list; 7 moves down once per removed lower atom.
  EXPECT_EQ(*block.bonds[0].properties.get(molfile_bond_endpoints_key),
            PropertyValue::string("(2 1 5)"));

  // Bond 0 keeps both its ends. Removing the unrelated atom 2 is enough to make the commit read
  // the text, and "x" is not a number.
  RowSet bad = rows(3, {{0, 1}});
  ASSERT_TRUE(bad.bonds[0].properties.insert(std::string(molfile_bond_endpoints_key),
                                             PropertyValue::string("(1 x)")));
  TopologyEditState failing = new_topology_edit_state(built_block(std::move(bad)));
  ASSERT_TRUE(remove_atom_with_bonds(failing, AtomId(2)));
  auto failed = apply_bond_edit(std::move(failing));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "ENDPTS token 1 x on bond 0 failed: no decimal prefix was found");
}

// Removing atoms straight from a block gives what the edit state gives for
// the same removals, rows, maps and first error alike, over blocks that
// carry every reference a removal has to follow.
TEST(CommitAtomRemoval, AgreesWithTheEditState) {
  // Each kind carries stereo atoms, a bond direction and a computed property. Kind 1 adds
  // substance and stereo groups; kind 2 adds endpoint text and a template attachment. The block is
  // built anew for each use, because both paths consume it.
  const auto block = [](int kind) {
    RowSet r = rows(7, {{0, 1}, {1, 2}, {2, 3}, {1, 4}, {3, 5}, {5, 6}});
    r.bonds[1].order = BondOrder::Double;
    r.bonds[1].stereo = BondStereo::Trans;
    r.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
    r.bonds[4].direction = BondDirection::EndUpRight;
    EXPECT_TRUE(r.atoms[2].body.props.insert(std::string("__computedProps"),
                                             PropertyValue::string_vector({"x"})));
    EXPECT_TRUE(r.atoms[2].body.props.insert(std::string("x"), PropertyValue::int32(1)));
    if (kind == 1) {
      r.substance_groups = {substance_group(0, {AtomId(5), AtomId(6)}, {BondId(5)}),
                            substance_group(1, {AtomId(2)})};
      r.stereo_groups = {StereoGroup{1, 2, StereoGroupKind::Or, {AtomId(2), AtomId(4)}, {}}};
    }
    if (kind == 2) {
      EXPECT_TRUE(r.bonds[0].properties.insert(std::string(molfile_bond_endpoints_key),
                                               PropertyValue::string("(2 5 7)")));
      // Removing atom 6 while atom 0 stays loses this target, so kind 2 also compares commits that
      // fail.
      r.atoms[0].body.template_attachment_order =
          TemplateAttachmentOrder{{TemplateAttachment{AtomId(6), "a"}}};
    }
    return built_block(std::move(r));
  };
  // Covers no removal, the first and last atoms, a repeated atom, an unsorted list, and an index
  // out of range both alone and after a valid one.
  const std::vector<std::vector<std::uint64_t>> removals = {
      {}, {4}, {0}, {6}, {0, 4}, {4, 4}, {1, 5}, {6, 0, 3}, {2, 9}, {9}};
  for (int kind = 0; kind < 3; ++kind) {
    for (const auto& removal : removals) {
      std::vector<AtomId> atoms;
      for (const std::uint64_t a : removal) atoms.push_back(AtomId(a));
      TopologyEditState state = new_topology_edit_state(block(kind));
      // The edit state can fail while marking or later in the commit, whereas the direct call does
      // both in one step. The first marking error is kept to stand for the whole run.
      std::optional<TopologyEditError> marking;
      for (const AtomId atom : atoms) {
        if (auto done = remove_atom_with_bonds(state, atom); !done) {
          marking = done.error();
          break;
        }
      }
      using Committed = std::expected<std::pair<TopologyBlock, TopologyIndexMap>, TopologyEditError>;
      const Committed general =
          marking ? Committed(std::unexpected(*marking)) : apply_bond_edit(std::move(state));
      const auto direct = commit_atom_removal(block(kind), atoms);
      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", " << removal.size() << " atoms");
      ASSERT_EQ(direct.has_value(), general.has_value());
      if (!general) {
        EXPECT_EQ(direct.error().message(), general.error().message());
        continue;
      }
      // Compares the complete blocks, so any row, group or adjacency that differs between the two
      // paths is caught.
      EXPECT_EQ(direct->first, general->first);
      EXPECT_EQ(direct->second, general->second);
    }
  }
}

TEST(CommitAtomRemoval, FindsAnEdgeRepeatedAfterTheBlockWasBuilt) {
  // Bond 2 is redrawn as a second 0-1 bond after the adjacency was built.
  TopologyBlock block = built_block(rows(4, {{0, 1}, {1, 2}, {2, 3}}));
  // The rows now disagree with the adjacency, which still shows bond 2 between atoms 2 and 3. A
  // duplicate search that trusted the adjacency alone would miss the second 0-1 bond.
  block.bonds[2].begin = AtomId(1);
  block.bonds[2].end = AtomId(0);
  // The repeated edge is reported even when nothing is removed. Removing atom 3 or 2 leaves both
  // 0-1 bonds in place, but removing atom 0 takes both away and leaves just bond 1-2, so that
  // commit succeeds.
  const std::vector<std::pair<std::vector<AtomId>, bool>> cases = {
      {{}, false}, {{AtomId(3)}, false}, {{AtomId(2)}, false}, {{AtomId(0)}, true}};
  for (const auto& [atoms, commits] : cases) {
    const auto committed = commit_atom_removal(block, atoms);
    ASSERT_EQ(committed.has_value(), commits) << atoms.size() << " atoms";
    if (commits) {
      EXPECT_EQ(committed->first.bonds.size(), 1u);
    } else {
      EXPECT_NE(committed.error().get_if<TopologyEditError::InvalidResult>(), nullptr);
    }
  }
}

TEST(RemapMolfileBondEndpoints, Table) {
  struct Case {
    const char* text;
    std::uint64_t removed;
    std::optional<const char*> expected;  // nullopt: both keys removed
  };
  // The removed atom counts from 0 and the text from 1. Removing 4 deletes number 5 and turns 7
  // into 6, while removing 1 deletes nothing listed and lowers 5 and 7 to 4 and 6. A list left
  // empty, or one with a count of 0, removes the property. Text without both parentheses stays as
  // it is, and an index beyond all listed numbers changes nothing.
  const std::vector<Case> cases = {
      {"(3 1 5 7)", 4, "(2 1 6)"},
      {"(3 1 5 7)", 1, "(3 1 4 6)"},
      {"(1 3)", 2, std::nullopt},
      {"3 1 5", 0, "3 1 5"},
      {"(", 0, "("},
      {"(0 4)", 1, std::nullopt},
      {"(2 1 9)", 1ull << 40, "(2 1 9)"},
  };
  for (const auto& c : cases) {
    Bond bond;
    ASSERT_TRUE(bond.properties.insert(std::string(molfile_bond_endpoints_key),
                                       PropertyValue::string(c.text)));
    ASSERT_TRUE(
        bond.properties.insert(std::string(molfile_bond_attach_key), PropertyValue::string("ALL")));
    // Registered as computed so that dropping the attach key must also take it off the list of
    // computed keys.
    ASSERT_TRUE(add_computed_prop_key(bond.properties, molfile_bond_attach_key));
    ASSERT_TRUE(remap_molfile_bond_endpoints(bond, c.removed, c.text)) << c.text;
    const PropertyValue* value = bond.properties.get(molfile_bond_endpoints_key);
    if (c.expected) {
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_EQ(*value, PropertyValue::string(*c.expected)) << c.text;
    } else {
      EXPECT_EQ(value, nullptr) << c.text;
      EXPECT_EQ(bond.properties.get(molfile_bond_attach_key), nullptr) << c.text;
      // The list of computed keys stays in the store as an empty list; just the entry for the
      // attach key is gone.
      EXPECT_EQ(*bond.properties.get(computed_props_key), PropertyValue::string_vector({}));
    }
  }
}

TEST(ReadDecimalPrefixU32, Table) {
  struct Case {
    const char* token;
    std::optional<std::uint32_t> value;
    const char* error;
  };
  // The longest decimal prefix is read as a floating-point number and then truncated, so "1e3"
  // gives 1000 and "-0.5" gives 0. An unfinished exponent is ignored, and "0x1" stops after the 0.
  // The u32 range is checked after truncation: "-1" fails there, while "1e400" already fails as a
  // binary64.
  const std::vector<Case> cases = {
      {"2.9", 2, ""},
      {"5x", 5, ""},
      {" \t7", 7, ""},
      {"+3", 3, ""},
      {"1e3", 1000, ""},
      {"1e", 1, ""},
      {"-0.5", 0, ""},
      {"4294967295", 4294967295u, ""},
      {"abc", std::nullopt, "no decimal prefix was found"},
      {"", std::nullopt, "no decimal prefix was found"},
      {"-", std::nullopt, "no decimal prefix was found"},
      {"0x1", 0, ""},
      {"inf", std::nullopt, "no decimal prefix was found"},
      {"1e400", std::nullopt, "decimal value is outside the binary64 range"},
      {"4294967296", std::nullopt, "truncated decimal value is outside the u32 range"},
      {"-1", std::nullopt, "truncated decimal value is outside the u32 range"},
  };
  for (const auto& c : cases) {
    auto value = read_decimal_prefix_u32(c.token);
    if (c.value) {
      ASSERT_TRUE(value) << c.token;
      EXPECT_EQ(*value, *c.value) << c.token;
    } else {
      ASSERT_FALSE(value) << c.token;
      EXPECT_EQ(value.error().message(), c.error) << c.token;
    }
  }
}

// ---- small row edits ------------------------------------------------------------

TEST(RowEdits, SpecQueriesAndUserProperties) {
  BondSpec spec;
  spec.begin = AtomId(1);
  spec.end = AtomId(2);
  spec.order = BondOrder::Double;
  spec.is_conjugated = true;
  const BondQuery query{BondPredicate::of(BondOrderLeaf{BondOrder::Double})};
  // The spec is moved through and comes back with the query attached; its other fields have to
  // arrive in the row unchanged.
  spec = bond_spec_with_query(std::move(spec), query);
  const Bond bond = bond_row_from_spec(std::move(spec), BondId(4));
  EXPECT_EQ(bond.id, BondId(4));
  EXPECT_TRUE(bond.is_conjugated);
  EXPECT_EQ(bond.temporary_flags, 0u);
  ASSERT_NE(bond.query, nullptr);
  // The row holds its query behind a pointer, so the contents are compared, not the addresses.
  EXPECT_EQ(*bond.query, query);

  // Replaces the id, both ends and the stereo atoms, and takes the rest from the given bond, such
  // as its Double order.
  const Bond moved = bond_with_endpoints(bond, BondId(0), AtomId(5), AtomId(6), {AtomId(7)});
  EXPECT_EQ(moved.begin, AtomId(5));
  EXPECT_EQ(moved.stereo_atoms, std::vector<AtomId>{AtomId(7)});
  EXPECT_EQ(moved.order, BondOrder::Double);

  Atom atom{AtomId(0), 8, {}};
  ASSERT_TRUE(atom.body.props.insert("b", PropertyValue::int32(1)));
  ASSERT_TRUE(add_computed_prop_entry(atom.body.props, "c", PropertyValue::int32(2)));
  ASSERT_TRUE(atom.body.props.insert("a", PropertyValue::int32(3)));
  auto user = atom_user_properties(atom);
  ASSERT_TRUE(user);
  // The store holds four entries, but the computed "c" and the list naming it are left out. The
  // other two come in insertion order, "b" before "a", not sorted.
  ASSERT_EQ(user->size(), 2u);
  EXPECT_EQ((*user)[0].key.str(), "b");
  EXPECT_EQ((*user)[1].key.str(), "a");
  // Overwrites the list of computed keys with an integer. Computed and user properties can then no
  // longer be told apart, so the call reports an error instead of returning a guess.
  ASSERT_TRUE(atom.body.props.insert(std::string(computed_props_key), PropertyValue::int32(0)));
  EXPECT_FALSE(atom_user_properties(atom));
}

}  // namespace
