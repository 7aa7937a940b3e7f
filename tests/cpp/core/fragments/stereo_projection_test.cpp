// Double-bond stereo and stereo groups re-expressed for atom subsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/fragments/stereo_projection.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::AtomId;
using model::BondStereo;
using Map = std::vector<std::optional<std::uint64_t>>;

// 0-1=2-3 with a fourth neighbour 4 on atom 1 and 5 on atom 2; the double
// bond (bond 1) carries `stereo` with references 0 and 3.
model::TopologyBlock butene(BondStereo stereo) {
  core_test::Rows rows = core_test::rows("C C C C C C", "0-1 1=2 2-3 1-4 2-5");
  rows.bonds[1].stereo = stereo;
  rows.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  return core_test::topology(rows);
}

// Keeps the listed atoms, numbered in ascending order.
Map keep(std::vector<std::uint64_t> atoms, std::uint64_t count = 6) {
  // Builds an old-to-new index map: dropped atoms stay empty and kept ones are numbered by their
  // old order, whatever the order of the list. Keeping {1, 2, 4, 5} maps these atoms to 0, 1, 2
  // and 3.
  Map map(count);
  std::uint64_t next = 0;
  for (std::uint64_t a = 0; a < count; ++a) {
    if (std::ranges::find(atoms, a) != atoms.end()) map[a] = next++;
  }
  return map;
}

struct ProjectionCase {
  const char* name;
  BondStereo stereo;
  std::vector<std::uint64_t> kept;
  BondStereoRemap expected;
};

TEST(StereoProjectionTest, DoubleBondReferences) {
  const auto with = [](BondStereo s, std::uint64_t a, std::uint64_t b) {
    return BondStereoRemap{s, true, {AtomId(a), AtomId(b)}};
  };
  const BondStereoRemap none{BondStereo::None, false, {}};
  // A lost reference is replaced by the other neighbour on the same end of the double bond, which
  // sits on the opposite side, so each replacement swaps cis and trans. Cis with references 0 and
  // 3, keeping {1, 2, 3, 4}, becomes trans with 4 and 3, renumbered 3 and 2. Replacing both swaps
  // twice and leaves Z as cis.
  const std::vector<ProjectionCase> cases{
      {"kept whole", BondStereo::Trans, {0, 1, 2, 3, 4, 5}, with(BondStereo::Trans, 0, 3)},
      {"E reads as trans", BondStereo::E, {0, 1, 2, 3}, with(BondStereo::Trans, 0, 3)},
      {"Z reads as cis", BondStereo::Z, {0, 1, 2, 3}, with(BondStereo::Cis, 0, 3)},
      {"any stays any", BondStereo::Any, {0, 1, 2, 3}, with(BondStereo::Any, 0, 3)},
      {"first reference replaced", BondStereo::Cis, {1, 2, 3, 4}, with(BondStereo::Trans, 3, 2)},
      {"second reference replaced", BondStereo::E, {0, 1, 2, 5}, with(BondStereo::Cis, 0, 3)},
      {"both replaced", BondStereo::Z, {1, 2, 4, 5}, with(BondStereo::Cis, 2, 3)},
      {"no substitute", BondStereo::Cis, {1, 2, 3}, none},
  };
  for (const ProjectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock topology = butene(c.stereo);
    EXPECT_EQ(remap_bond_stereo_to_subset(topology, topology.bonds[1], keep(c.kept)), c.expected);
  }
}

TEST(StereoProjectionTest, SubstituteNeedsThreeNeighbours) {
  core_test::Rows rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  rows.bonds[1].stereo = BondStereo::Cis;
  rows.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  const model::TopologyBlock topology = core_test::topology(rows);
  // Atom 1 has only atoms 0 and 2 as neighbours, so once reference 0 is dropped nothing can take
  // its place and the stereo is given up.
  EXPECT_EQ(remap_bond_stereo_to_subset(topology, topology.bonds[1], keep({1, 2, 3}, 4)),
            (BondStereoRemap{BondStereo::None, false, {}}));
  // Without two references the code passes through unchanged.
  EXPECT_EQ(remap_bond_stereo_to_subset(topology, topology.bonds[0], keep({0, 1}, 4)),
            (BondStereoRemap{BondStereo::None, false, {}}));
}

TEST(StereoProjectionTest, StereoGroups) {
  model::StereoGroup group{7, 3, model::StereoGroupKind::Or, {AtomId(1), AtomId(4)}, {}};
  auto one_atom = project_stereo_group_to_subset(group, keep({4}), {});
  // The result has two layers: the outer one may hold an error, the inner one is empty when the
  // group is dropped. A group that keeps one of its two atoms survives, with the atom renumbered
  // from 4 to 0.
  ASSERT_TRUE(one_atom && *one_atom);
  EXPECT_EQ((*one_atom)->atoms, (std::vector<AtomId>{AtomId(0)}));
  EXPECT_EQ((*one_atom)->id, 7u);
  EXPECT_EQ((*one_atom)->write_id, 3u);
  EXPECT_EQ((*one_atom)->kind, model::StereoGroupKind::Or);
  EXPECT_FALSE(project_stereo_group_to_subset(group, keep({0, 2}), {}).value());

  // Atoms kept but every bond dropped: the group goes.
  group.bonds = {model::BondId(2)};
  // Map(3) maps bonds 0 to 2 to nothing, so bond 2 is lost; keeping both atoms doesn't save the
  // group.
  EXPECT_FALSE(project_stereo_group_to_subset(group, keep({1, 4}), Map(3)).value());
  // A group with neither atoms nor bonds is kept.
  const model::StereoGroup empty{};
  EXPECT_TRUE(project_stereo_group_to_subset(empty, keep({}), {}).value());
}

}  // namespace
}  // namespace tarvex::core
