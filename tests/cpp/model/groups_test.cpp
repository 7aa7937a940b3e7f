/*
 * Checks how substance groups and stereo groups are trimmed, renumbered or refused when a
 * molecule's atoms and bonds change. The maps are vectors indexed by the old row number: the value
 * is the new number, and nullopt marks a row that is gone. The two kinds of group treat a lost
 * member differently: a substance group is refused whole, while a stereo group goes on with the
 * members it has left and disappears when there are none. Groups are filled in by hand from short
 * id lists, so no molecule is built here.
 */
#include "model/groups.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tarvex::model;
using Map = std::vector<std::optional<std::uint64_t>>;

// Lets a test write plain numbers where the API takes a distinct id type; emplace_back constructs
// the AtomId in place from the number.
std::vector<AtomId> atom_ids(std::initializer_list<std::uint64_t> ids) {
  std::vector<AtomId> out;
  for (auto id : ids) out.emplace_back(id);
  return out;
}

std::vector<BondId> bond_ids(std::initializer_list<std::uint64_t> ids) {
  std::vector<BondId> out;
  for (auto id : ids) out.emplace_back(id);
  return out;
}

TEST(SubstanceGroup, WithBondsDropsRolesOfUnlistedBonds) {
  SubstanceGroup group;
  group.bond_roles = {{BondId(4), SGroupBondRole::Crossing},
                      {BondId(5), SGroupBondRole::Contained},
                      {BondId(7), SGroupBondRole::Contained}};
  // The group is moved in and the return value assigned back, so the result is what gets checked.
  // Its bond list starts empty and must come out as {4, 7}, which shows that the argument sets the
  // list; bond 5 is not in it, so its role has to go.
  group = sgroup_with_bonds(std::move(group), bond_ids({4, 7}));
  const std::map<BondId, SGroupBondRole> expected = {{BondId(4), SGroupBondRole::Crossing},
                                                     {BondId(7), SGroupBondRole::Contained}};
  EXPECT_EQ(group.bond_roles, expected);
  EXPECT_EQ(group.bonds, bond_ids({4, 7}));
}

TEST(SubstanceGroup, RemapDropsWholeGroupOnAnyLostReference) {
  // Old atoms 0..3, atom 1 removed; old bonds 0..2, bond 0 removed.
  const Map atom_map = {0, std::nullopt, 1, 2};
  const Map bond_map = {std::nullopt, 0, 1};
  const Map group_map = {0, std::nullopt};

  SubstanceGroup base;
  // Atoms 0 and 2 both survive the map, as 0 and 1, so a refusal in the loop below comes from the
  // one edit made to this base.
  base.atoms = atom_ids({0, 2});
  const struct {
    const char* name;
    void (*edit)(SubstanceGroup&);
  } losing[] = {
      {"member atom", [](SubstanceGroup& g) { g.atoms = atom_ids({0, 1, 2}); }},
      {"parent atom", [](SubstanceGroup& g) { g.parent_atoms = atom_ids({1}); }},
      {"bond", [](SubstanceGroup& g) { g.bonds = bond_ids({0}); }},
      {"head crossing bond", [](SubstanceGroup& g) { g.head_crossing_bonds = bond_ids({0}); }},
      {"attach point", [](SubstanceGroup& g) { g.attach_points = {{AtomId(1), {}, "", 0}}; }},
      {"leaving atom",
       [](SubstanceGroup& g) { g.attach_points = {{AtomId(0), AtomId(1), "", 0}}; }},
      {"cstate", [](SubstanceGroup& g) { g.cstates = {{BondId(0), {}}}; }},
      {"atom beyond the map", [](SubstanceGroup& g) { g.atoms = atom_ids({9}); }},
      {"dropped parent group", [](SubstanceGroup& g) { g.parent = SubstanceGroupId(1); }},
  };
  // The "atom beyond the map" case uses atom 9 with a map of four entries: an index past the end
  // has to count as lost, not be read.
  for (const auto& c : losing) {
    SubstanceGroup group = base;
    c.edit(group);
    EXPECT_FALSE(remap_substance_group_through_index_maps(group, SubstanceGroupId(0), atom_map,
                                                          bond_map, group_map))
        << c.name;
    // substance_group_survives takes no group map, so it cannot notice a dropped parent group, and
    // that case is left out. The string_view makes this a comparison of text; two const char
    // pointers would be compared by address.
    if (std::string_view(c.name) != "dropped parent group") {
      EXPECT_FALSE(substance_group_survives(group, atom_map, bond_map)) << c.name;
    }
  }
  // The unedited base must survive, or the loop above would also pass for code that refuses
  // whatever it is given.
  EXPECT_TRUE(substance_group_survives(base, atom_map, bond_map));
}

TEST(SubstanceGroup, RemapRenumbersAndKeepsContainedRolesOnly) {
  const Map atom_map = {0, std::nullopt, 1, 2};
  const Map bond_map = {std::nullopt, std::nullopt, std::nullopt, 1, 2};
  const Map group_map = {std::nullopt, 0};
  SubstanceGroup group;
  // The new id comes from the argument, 1, not from group_map: id 2 is not even inside that
  // two-entry map. The map serves the parent, which goes from 1 to 0.
  group.id = SubstanceGroupId(2);
  group.label = "Ph";
  group.atoms = atom_ids({2, 3});
  group.bonds = bond_ids({3, 4});
  // Bond 3 itself survives as bond 1, yet its Crossing role is not carried over; the Contained
  // role of bond 4 moves to bond 2.
  group.bond_roles = {{BondId(3), SGroupBondRole::Crossing},
                      {BondId(4), SGroupBondRole::Contained}};
  group.parent = SubstanceGroupId(1);
  group.attach_points = {{AtomId(3), AtomId(0), "1", 1}};
  group.cstates = {{BondId(4), {1.0, 0.0, 0.0}}};
  auto remapped = remap_substance_group_through_index_maps(group, SubstanceGroupId(1), atom_map,
                                                           bond_map, group_map);
  ASSERT_TRUE(remapped);
  EXPECT_EQ(remapped->id, SubstanceGroupId(1));
  EXPECT_EQ(remapped->atoms, atom_ids({1, 2}));
  EXPECT_EQ(remapped->bonds, bond_ids({1, 2}));
  const std::map<BondId, SGroupBondRole> roles = {{BondId(2), SGroupBondRole::Contained}};
  EXPECT_EQ(remapped->bond_roles, roles);
  EXPECT_EQ(remapped->parent, SubstanceGroupId(0));
  EXPECT_EQ(remapped->attach_points[0].atom, AtomId(2));
  EXPECT_EQ(remapped->attach_points[0].leaving_atom, AtomId(0));
  EXPECT_EQ(remapped->cstates[0].bond, BondId(2));
  EXPECT_EQ(remapped->label, "Ph");
}

TEST(StereoGroup, NewRejectsRepeatedMembersAtomsFirst) {
  // The third case repeats both an atom and a bond and expects the atom error, which fixes the
  // order of the two checks.
  const struct {
    std::vector<AtomId> atoms;
    std::vector<BondId> bonds;
    std::optional<StereoGroupMemberError> error;
  } cases[] = {
      {atom_ids({1, 2, 1}), {}, StereoGroupMemberError::DuplicateAtom{}},
      {atom_ids({1, 2}), bond_ids({3, 3}), StereoGroupMemberError::DuplicateBond{}},
      {atom_ids({1, 1}), bond_ids({3, 3}), StereoGroupMemberError::DuplicateAtom{}},
      {atom_ids({1, 2}), bond_ids({3}), std::nullopt},
  };
  // A long group is checked as well as a short one.
  std::vector<AtomId> long_atoms;
  // Atoms 0 to 39 are distinct and accepted; appending a second 17 must then be found among 41
  // members.
  for (std::uint64_t i = 0; i < 40; ++i) long_atoms.emplace_back(i);
  EXPECT_TRUE(new_stereo_group(StereoGroupKind::And, long_atoms, {}));
  long_atoms.emplace_back(17);
  EXPECT_FALSE(new_stereo_group(StereoGroupKind::And, long_atoms, {}));

  for (const auto& c : cases) {
    auto group = new_stereo_group(StereoGroupKind::Or, c.atoms, c.bonds);
    if (c.error) {
      ASSERT_FALSE(group);
      EXPECT_EQ(group.error(), *c.error);
    } else {
      ASSERT_TRUE(group);
      EXPECT_EQ(group->id, std::nullopt);
      EXPECT_EQ(group->write_id, 0u);
      EXPECT_EQ(group->kind, StereoGroupKind::Or);
    }
  }
}

TEST(StereoGroup, RemoveBondTakesFirstOccurrence) {
  StereoGroup group{std::nullopt, 0, StereoGroupKind::And, {}, bond_ids({2, 5, 2})};
  // From {2, 5, 2} the first 2 goes and the later one stays, leaving {5, 2} in order. Bond 9 is
  // not a member, so removing it below changes nothing.
  remove_bond_from_stereo_group(group, BondId(2));
  EXPECT_EQ(group.bonds, bond_ids({5, 2}));
  remove_bond_from_stereo_group(group, BondId(9));
  EXPECT_EQ(group.bonds, bond_ids({5, 2}));
}

TEST(StereoGroup, RemapKeepsSurvivorsAndIds) {
  // Atoms 0..5 with atom 5 removed; atoms 2 and 4 become 1 and 3.
  const bool removed_atoms[] = {false, true, false, false, false, true};
  const Map atom_map = {0, std::nullopt, 1, 2, 3, std::nullopt};
  const bool removed_bonds[] = {false};
  const Map bond_map = {0};

  StereoGroup group{7, 3, StereoGroupKind::Or, atom_ids({2, 5}), {}};
  // The result has two layers: the outer one reports an error, the inner one says whether a group
  // is left. Atom 5 is removed and atom 2 becomes 1, so {2, 5} turns into {1}.
  auto kept = remap_stereo_group(group, removed_atoms, removed_bonds, atom_map, bond_map);
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->has_value());
  EXPECT_EQ((*kept)->atoms, atom_ids({1}));
  EXPECT_EQ((*kept)->id, 7u);
  EXPECT_EQ((*kept)->write_id, 3u);

  StereoGroup emptied{1, 0, StereoGroupKind::Absolute, atom_ids({1, 5}), {}};
  auto gone = remap_stereo_group(emptied, removed_atoms, removed_bonds, atom_map, bond_map);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());

  // Two old atoms mapped onto one new index is a repeated member.
  const Map merging = {0, 0, 1, 2, 3, std::nullopt};
  StereoGroup pair{std::nullopt, 0, StereoGroupKind::And, atom_ids({0, 1}), {}};
  const bool none_removed[6] = {};
  // No row is flagged as removed, so atoms 0 and 1 both go through the map and both become 0. The
  // repeat is reported as an error, not folded into one member.
  auto repeated = remap_stereo_group(pair, none_removed, removed_bonds, merging, bond_map);
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), "Duplicate atom in StereoGroup");
}

}  // namespace
