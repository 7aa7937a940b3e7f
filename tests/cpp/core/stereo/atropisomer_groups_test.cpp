/*
 * Tests how stereo groups follow atropisomer axes, how the legacy step drops axes and bond marks,
 * and how a perception plan is applied. An axis here is a bond with an AtropCw or AtropCcw code,
 * and its end atoms are what tie it to a group. Small molecules are built from strings, and atom
 * and bond indices follow the order in those strings. Several functions change the topology in
 * place, so the checks after a call read that same object.
 */
#include "core/stereo/atropisomer_groups.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/stereo/atropisomer_legacy_steps.hpp"
#include "core/rings/ring_info.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::AtomId;
using model::BondDirection;
using model::BondId;
using model::BondStereo;
using model::StereoGroup;
using model::StereoGroupKind;

// A biaryl-like skeleton: axis 1-2 (bond 1), 0-1 and 2-3 beside it, 3-4 far.
model::TopologyBlock axis_molecule(BondStereo axis_stereo, std::vector<StereoGroup> groups) {
  auto rows = core_test::rows("C C C C C", "0-1 1-2 2-3 3-4");
  rows.bonds[1].stereo = axis_stereo;
  auto block = model::topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {},
                                         std::move(groups));
  EXPECT_TRUE(block.has_value());
  return std::move(*block);
}

// The ids 7 and 3 differ from what a rebuilt group carries (no id, write id 0), so a test can tell
// a kept group from a rebuilt one.
StereoGroup group(std::vector<AtomId> atoms, std::vector<BondId> bonds = {}) {
  StereoGroup g;
  g.kind = StereoGroupKind::And;
  g.id = 7;
  g.write_id = 3;
  g.atoms = std::move(atoms);
  g.bonds = std::move(bonds);
  return g;
}

TEST(AtropisomerStereoGroups, AtomMembersAtAxisEndsBecomeTheAxis) {
  struct Case {
    const char* name;
    std::vector<AtomId> atoms;
    std::vector<AtomId> kept;
    std::vector<BondId> bonds;
  };
  // Bond 1 joins atoms 1 and 2, so either atom is replaced by that bond. Atoms 2 and 1 together
  // both lead to it, yet it is listed once. Atom 4 touches only bond 3-4, which has no axis code,
  // and stays an atom.
  const Case cases[] = {
      {"one end", {AtomId(1)}, {}, {BondId(1)}},
      {"both ends give one bond", {AtomId(2), AtomId(1)}, {}, {BondId(1)}},
      {"other atoms stay", {AtomId(4), AtomId(2)}, {AtomId(4)}, {BondId(1)}},
  };
  for (const Case& c : cases) {
    const auto topology = axis_molecule(BondStereo::AtropCw, {group(c.atoms)});
    auto groups = rebuild_atropisomer_stereo_groups(topology);
    ASSERT_TRUE(groups.has_value()) << c.name;
    ASSERT_EQ(groups->size(), 1u) << c.name;
    const StereoGroup& g = (*groups)[0];
    EXPECT_EQ(g.atoms, c.kept) << c.name;
    EXPECT_EQ(g.bonds, c.bonds) << c.name;
    EXPECT_EQ(g.kind, StereoGroupKind::And) << c.name;
    // A rebuilt group gets fresh ids.
    EXPECT_FALSE(g.id.has_value()) << c.name;
    EXPECT_EQ(g.write_id, 0u) << c.name;
  }
}

TEST(AtropisomerStereoGroups, GroupsAwayFromAxesStayAsTheyAre) {
  // Atom 1 would turn into bond 1 if that bond had an axis code. Without one the whole group comes
  // back equal, with ids 7 and 3 and bond 3 still in place.
  const StereoGroup original = group({AtomId(1)}, {BondId(3)});
  const auto topology = axis_molecule(BondStereo::None, {original});
  auto groups = rebuild_atropisomer_stereo_groups(topology);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ((*groups)[0], original);
}

TEST(AtropisomerStereoGroups, WriterRowsAddWedgedAxisEnds) {
  // Bond 0 is written 1-0 so that it begins at atom 1, an end of the axis bond 1. A wedge starts
  // at the atom where its bond begins.
  auto rows = core_test::rows("C C C C C", "1-0 1-2 2-3 3-4");
  rows.bonds[0].direction = BondDirection::BeginWedge;  // wedge from axis end 1
  auto topology = core_test::topology(std::move(rows));
  // The first group already names atom 1, and its row does not repeat it; the second gains atom 1
  // through bond 1. Atom 2, the other axis end, has no wedge starting from it and is left out.
  const std::vector<StereoGroup> groups{group({AtomId(4), AtomId(1)}, {BondId(1)}),
                                        group({AtomId(4)}, {BondId(1)})};
  auto result = build_stereo_group_rows(topology, groups, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, (std::vector<std::vector<std::uint64_t>>{{4, 1}, {4, 1}}));

  // Only an atropisomer choice in the map qualifies the other end.
  std::map<std::uint64_t, WedgeChoice> wedges{{2, WedgeChoice{}}};
  auto centre_choice = build_stereo_group_rows(topology, {groups[1]}, &wedges);
  ASSERT_TRUE(centre_choice.has_value());
  EXPECT_EQ((*centre_choice)[0], (std::vector<std::uint64_t>{4, 1}));
  // Now the choice for bond 2 names axis bond 1 and starts at atom 2, so atom 2 follows atom 1 in
  // the row.
  wedges[2] = WedgeChoice{.kind = 1, .atom = 2, .begin = 2, .end = 3, .axis = 1};
  auto atrop_choice = build_stereo_group_rows(topology, {groups[1]}, &wedges);
  ASSERT_TRUE(atrop_choice.has_value());
  EXPECT_EQ((*atrop_choice)[0], (std::vector<std::uint64_t>{4, 1, 2}));
}

TEST(AtropisomerStereoGroups, FailuresNameTheMember) {
  const auto topology = axis_molecule(BondStereo::AtropCw, {});
  auto atom = build_stereo_group_rows(topology, {group({AtomId(9)})}, nullptr);
  ASSERT_FALSE(atom.has_value());
  EXPECT_EQ(atom.error().message(), "stereo group atom 9 is out of range for 5 atoms");
  auto bond = build_stereo_group_rows(topology, {group({}, {BondId(8)})}, nullptr);
  ASSERT_FALSE(bond.has_value());
  EXPECT_EQ(bond.error().message(), "stereo group bond 8 is out of range for 4 bonds");

  // Bond 1 succeeds when asked for alone further down, but one failing bond fails the whole call.
  auto ends = collect_atrop_bond_ends(topology, {1, 3});
  ASSERT_FALSE(ends.has_value());  // bond 3 (3-4) has no other bond at atom 4
  EXPECT_EQ(ends.error().message(), "source atropisomer precondition failed: bad index");
  auto far = collect_atrop_bond_ends(topology, {6});
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().message(), "atropisomer axial bond 6 is out of range for 4 bonds");
  auto empty = collect_atrop_bond_ends(topology, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  auto one = collect_atrop_bond_ends(topology, {1});
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].bond, 1u);
  EXPECT_EQ((*one)[0].ends[0], (AtropisomerEnd{1, {0}}));
}

// An n-ring 0..n-1 with an AtropCw bond 0-1, an exocyclic AtropCcw bond from
// atom 4 to atom n, and a group holding atoms 0 and 4.
model::TopologyBlock ring_with_axis(std::uint64_t size, RingInfo& info) {
  std::string atoms;
  // The loop includes size itself: one atom more than the ring, for the far end of the exocyclic
  // bond.
  for (std::uint64_t i = 0; i <= size; ++i) atoms += "C ";
  auto rows =
      core_test::rows(atoms, core_test::ring_bonds(size, '-') + " 4-" + std::to_string(size));
  // Ring bonds come first in the string, so bond 0 is 0-1 and the exocyclic bond has index size:
  // with size 8, bond 8 joins atoms 4 and 8.
  rows.bonds[0].stereo = BondStereo::AtropCw;
  rows.bonds[size].stereo = BondStereo::AtropCcw;
  auto block = model::topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {},
                                         {group({AtomId(0), AtomId(4)})});
  EXPECT_TRUE(block.has_value());
  init_ring_info(info, RingFindType::Sssr, size + 1, size + 1);
  std::vector<std::uint64_t> ring;
  for (std::uint64_t i = 0; i < size; ++i) ring.push_back(i);
  // One list serves for both atoms and bonds because ring bond i starts at ring atom i, so both
  // run from 0 to size - 1.
  EXPECT_TRUE(add_ring(info, ring, ring).has_value());
  return std::move(*block);
}

TEST(AtropisomerLegacyStep, CleanModeDropsAxesInSmallRings) {
  // Sizes 8 and 9 sit on the two sides of the limit: the ring axis is cleared in the first and
  // stays in the second.
  for (const std::uint64_t size : {8u, 9u}) {
    RingInfo info;
    auto topology = ring_with_axis(size, info);
    std::vector<ValenceUpdate> updates;
    auto done =
        legacy_atropisomer_step(topology, AtropisomerCoordinates::none(), info, true, updates);
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_EQ(topology.bonds[size].stereo, BondStereo::AtropCcw);
    const StereoGroup& g = topology.stereo_groups[0];
    if (size == 8) {
      // Bond 0 has lost its code by the time the groups are rebuilt, so atom 0 is no longer an
      // axis end and stays an atom.
      EXPECT_EQ(topology.bonds[0].stereo, BondStereo::None);
      // The groups were rebuilt: atom 4 moved onto its exocyclic axis.
      EXPECT_EQ(g.atoms, (std::vector<AtomId>{AtomId(0)}));
      EXPECT_EQ(g.bonds, (std::vector<BondId>{BondId(size)}));
      EXPECT_FALSE(g.id.has_value());
    } else {
      // No axis was cleared and the group was not rebuilt: atoms 0 and 4 are both axis ends but
      // stay atoms, and id 7 is kept.
      EXPECT_EQ(topology.bonds[0].stereo, BondStereo::AtropCw);
      EXPECT_EQ(g.atoms, (std::vector<AtomId>{AtomId(0), AtomId(4)}));
      EXPECT_EQ(g.id, 7u);
    }
  }
  // Rings from the fast search leave the stereo alone.
  RingInfo fast;
  auto topology = ring_with_axis(8, fast);
  // This is the same 8-ring that lost its axis above; only the recorded search type differs.
  fast.find_type = RingFindType::Fast;
  std::vector<ValenceUpdate> updates;
  ASSERT_TRUE(legacy_atropisomer_step(topology, AtropisomerCoordinates::none(), fast, true, updates)
                  .has_value());
  EXPECT_EQ(topology.bonds[0].stereo, BondStereo::AtropCw);
}

TEST(AtropisomerCleanBondDirections, KeepsOnlyMarksThatPointAtStereo) {
  // Wedges: 0->1 from an untagged atom with an atropisomer bond 0-2; 3->4
  // between untagged atoms; 5->6 towards a tagged atom.
  auto rows = core_test::rows("C C C C C C C", "0-1 0-2 3-4 5-6");
  rows.bonds[0].direction = BondDirection::BeginWedge;
  rows.bonds[1].stereo = BondStereo::AtropCcw;
  rows.bonds[2].direction = BondDirection::BeginDash;
  rows.bonds[3].direction = BondDirection::BeginWedge;
  rows.atoms[6].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  auto topology = core_test::topology(std::move(rows));
  // The return value tells whether an atropisomer code is present, not whether a mark was cleared:
  // the chain below loses a slash and still gives false.
  EXPECT_TRUE(clean_legacy_bond_directions(topology));  // an atropisomer code is left
  EXPECT_EQ(topology.bonds[0].direction, BondDirection::BeginWedge);
  EXPECT_EQ(topology.bonds[2].direction, BondDirection::None);
  EXPECT_EQ(topology.bonds[3].direction, BondDirection::BeginWedge);

  // Hexatriene-like chain 0=1-2=3-4=5 with a slash on 1-2 and 3-4: the first
  // double bond has no stereo, the second does, the third not.
  auto chain = core_test::rows("C C C C C C C", "0=1 1-2 2=3 3-4 4=5 5-6");
  chain.bonds[1].direction = BondDirection::EndUpRight;
  chain.bonds[3].direction = BondDirection::EndDownRight;
  chain.bonds[5].direction = BondDirection::EndUpRight;
  chain.bonds[2].stereo = BondStereo::E;
  auto diene = core_test::topology(std::move(chain));
  EXPECT_FALSE(clean_legacy_bond_directions(diene));
  // Stereo at one end of the slash is enough: atom 1 touches 0=1, which has none, but atom 2
  // touches 2=3, which is E.
  EXPECT_EQ(diene.bonds[1].direction, BondDirection::EndUpRight);    // leads to 2=3
  EXPECT_EQ(diene.bonds[3].direction, BondDirection::EndDownRight);  // leads to 2=3
  EXPECT_EQ(diene.bonds[5].direction, BondDirection::None);          // leads nowhere

  // A double bond drawn as a wedge is cleaned both ways: its own wedge goes,
  // and so does the slash next to it that leads to no stereo.
  auto wedged = core_test::rows("C C C C", "0=1 1-2 2-3");
  wedged.bonds[0].direction = BondDirection::BeginWedge;
  wedged.bonds[1].direction = BondDirection::EndUpRight;
  auto drawn = core_test::topology(std::move(wedged));
  clean_legacy_bond_directions(drawn);
  EXPECT_EQ(drawn.bonds[0].direction, BondDirection::None);
  EXPECT_EQ(drawn.bonds[1].direction, BondDirection::None);

  // Without a drawn bond nothing is cleared, but an atropisomer code is
  // still told.
  for (const BondStereo stereo : {BondStereo::None, BondStereo::AtropCw}) {
    auto plain = core_test::rows("C C C", "0=1 1-2");
    plain.bonds[1].stereo = stereo;
    auto undrawn = core_test::topology(std::move(plain));
    EXPECT_EQ(clean_legacy_bond_directions(undrawn), stereo == BondStereo::AtropCw);
    EXPECT_EQ(undrawn.bonds[1].stereo, stereo);
  }
}

TEST(AtropisomerLegacyServices, DegreesAndValenceRefresh) {
  auto topology = core_test::molecule("C C O", "0-1 1-2");
  // Degrees are asked past the end of a three-atom molecule. The two extra places read 0 and do
  // not fail, whereas the valence refresh below rejects atom 3.
  EXPECT_EQ(atom_degrees(topology.adjacency, 0, 5), (std::vector<std::uint64_t>{1, 2, 1, 0, 0}));
  ASSERT_TRUE(recompute_atom_valence(topology, 1).has_value());
  EXPECT_EQ(topology.atoms[1].body.source_valence_facts, (model::SourceAtomValenceFacts{2, 2}));
  auto bad = recompute_atom_valence(topology, 3);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "atom 3 is out of range for 3 atoms");
}

TEST(AtropisomerPlanApply, CisTransNeedsReferenceAtoms) {
  auto topology = core_test::molecule("C C C", "0-1 1-2");
  AtropisomerPlan plan;
  plan.valence_updates = {{0, 1, 3}};
  plan.hybridization = std::vector<model::Hybridization>{model::Hybridization::Sp3};
  // Assignments run in order: bond 0 takes its code, then Cis on bond 1 is refused for lack of
  // reference atoms.
  plan.assignments = {{BondStereo::AtropCw, 0}, {BondStereo::Cis, 1}};
  auto applied = apply_atropisomer_perception(topology, plan);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().message(),
            "failed to clear atropisomer stereo from bond 1: CIS/TRANS bond stereo requires two "
            "reference atoms");
  // An error does not roll the plan back. The valence update, the hybridization and the code on
  // bond 0 were written before bond 1 failed, so the topology is left partly changed.
  EXPECT_EQ(topology.atoms[0].body.source_valence_facts, (model::SourceAtomValenceFacts{1, 3}));
  EXPECT_EQ(topology.atoms[0].body.hybridization, model::Hybridization::Sp3);
  EXPECT_EQ(topology.bonds[0].stereo, BondStereo::AtropCw);
}

}  // namespace
}  // namespace tarvex::core
