// Component ranking for the SMILES writer, stereo-group canonicalization and
// the writer's component extraction.
#include "core/canon/canon_component.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/stereo/canon_stereo_groups.hpp"
#include "core/canon/canon_writer_component.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace {

using tarvex::core::CanonComponentOptionBytes;
using tarvex::model::AtomId;
using tarvex::model::BondId;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;
using tarvex::model::StereoGroup;
using tarvex::model::StereoGroupKind;
using tarvex::model::TopologyBlock;
using Ranks = std::vector<std::uint64_t>;

constexpr CanonComponentOptionBytes kRankBytes{0, 1, 1, 1, 0, 1};
constexpr CanonComponentOptionBytes kWriter{1, 1, 1, 1, 0, 1};

StereoGroup group(StereoGroupKind kind, std::vector<std::uint64_t> atoms,
                  std::vector<std::uint64_t> bonds = {}) {
  std::vector<AtomId> atom_ids;
  for (const auto a : atoms) atom_ids.emplace_back(a);
  std::vector<BondId> bond_ids;
  for (const auto b : bonds) bond_ids.emplace_back(b);
  return *tarvex::model::new_stereo_group(kind, atom_ids, bond_ids);
}

TEST(CanonComponent, RanksOneComponent) {
  // Propane and ethanol, two components.
  const TopologyBlock mixture = core_test::molecule("C C C C C O", "0-1 1-2 3-4 4-5");
  const auto valences = *tarvex::core::assign_valences_lenient(mixture);
  const auto ranked = [&](std::vector<std::uint64_t> atoms,
                          const tarvex::core::RingInfo* rings = nullptr) {
    return tarvex::core::rank_component_atoms(mixture, atoms, kRankBytes, valences, rings);
  };
  EXPECT_EQ(*ranked({0, 1, 2}), (Ranks{0, 2, 0}));
  EXPECT_EQ(*ranked({1, 0, 2}), (Ranks{2, 0, 0}));
  EXPECT_EQ(*ranked({3, 4, 5}), (Ranks{0, 2, 1}));  // degree before element
  // A component is ranked without regard to the rest of the molecule.
  const TopologyBlock propane = core_test::molecule("C C C", "0-1 1-2");
  EXPECT_EQ(
      *tarvex::core::rank_component_atoms(propane, std::vector<std::uint64_t>{0, 1, 2}, kRankBytes,
                                          *tarvex::core::assign_valences_lenient(propane), nullptr),
      *ranked({0, 1, 2}));

  EXPECT_EQ(ranked({0, 6}).error().message(),
            "component atom index 6 is outside topology atom count 6");
  EXPECT_EQ(ranked({0, 1, 0}).error().message(), "component atom index 0 occurs more than once");
  EXPECT_EQ(tarvex::core::rank_component_atoms(mixture, std::vector<std::uint64_t>{9}, kRankBytes,
                                               tarvex::core::ValenceRows{{1}, {1}}, nullptr)
                .error()
                .variant_name(),
            "PreparedValenceLength");
  EXPECT_TRUE(
      tarvex::core::rank_component_atoms(TopologyBlock{}, {}, kRankBytes, {}, nullptr)->empty());

  // The ring information is used only on the whole-molecule path.
  tarvex::core::RingInfo oversized;
  tarvex::core::init_ring_info(oversized, tarvex::core::RingFindType::Fast, 9, 4);
  EXPECT_EQ(ranked({0, 1, 2, 3, 4, 5}, &oversized).error().variant_name(), "PreparedRingLength");
  EXPECT_TRUE(ranked({1, 0, 2, 3, 4, 5}, &oversized).has_value());
}

TEST(CanonComponent, CopiesStereoAndGroups) {
  // trans-but-2-ene next to a lone chlorine; the stereo atoms stay inside.
  auto rows = core_test::rows("C C C C Cl", "0-1 1=2 2-3");
  rows.bonds[1].stereo = BondStereo::Trans;
  rows.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  auto butene = tarvex::model::topology_from_rows(rows.atoms, rows.bonds, {},
                                                  {group(StereoGroupKind::And, {1, 4})});
  ASSERT_TRUE(butene.has_value());
  const auto valences = *tarvex::core::assign_valences_lenient(*butene);
  const auto ranks = tarvex::core::rank_component_atoms(
      *butene, std::vector<std::uint64_t>{3, 2, 1, 0}, kWriter, valences, nullptr);
  ASSERT_TRUE(ranks.has_value()) << ranks.error().message();
  EXPECT_EQ(ranks->size(), 4u);

  // Restricting groups: a group across components keeps its part, a group
  // elsewhere is dropped, an empty group stays empty.
  const std::vector<std::optional<std::uint64_t>> atom_map{std::nullopt, 1, 0, std::nullopt};
  const std::vector<std::optional<std::uint64_t>> bond_map{std::nullopt, 0};
  StereoGroup across = group(StereoGroupKind::Or, {0, 2, 1});
  across.id = 4;
  across.write_id = 7;
  const auto kept = tarvex::core::map_component_stereo_group(across, atom_map, bond_map);
  ASSERT_TRUE(kept.has_value() && kept->has_value());
  EXPECT_EQ((*kept)->atoms, (std::vector<AtomId>{AtomId(0), AtomId(1)}));
  EXPECT_EQ((*kept)->id, 4u);
  EXPECT_EQ((*kept)->write_id, 7u);
  EXPECT_FALSE(
      tarvex::core::map_component_stereo_group(group(StereoGroupKind::And, {3}), atom_map, bond_map)
          ->has_value());
  EXPECT_FALSE(tarvex::core::map_component_stereo_group(group(StereoGroupKind::And, {1}, {0}),
                                                        atom_map, bond_map)
                   ->has_value());
  const auto empty = tarvex::core::map_component_stereo_group(StereoGroup{}, atom_map, bond_map);
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->atoms.empty());
}

TEST(CanonStereoGroups, InvertsToCounterClockwise) {
  auto rows = core_test::rows("C C C C C", "0-1 1-2 2-3 3-4");
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[2].body.chiral_tag = ChiralTag::TetrahedralCcw;
  rows.atoms[3].body.chiral_tag = ChiralTag::TetrahedralCcw;
  StereoGroup absolute = group(StereoGroupKind::Absolute, {3});
  absolute.id = 2;
  absolute.write_id = 5;
  StereoGroup both = group(StereoGroupKind::And, {2, 1});
  both.write_id = 9;
  auto topology = *tarvex::model::topology_from_rows(rows.atoms, rows.bonds, {}, {absolute, both});
  // Atom 1 ranks below atom 2: it is CW, so the whole group flips.
  const Ranks ranks{0, 1, 2, 3, 4};
  const auto map = tarvex::core::canonicalize_stereo_groups(topology, ranks);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(topology.atoms[1].body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(topology.atoms[2].body.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(topology.atoms[3].body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(topology.stereo_groups[0], absolute);
  EXPECT_EQ(topology.stereo_groups[1].atoms, (std::vector<AtomId>{AtomId(1), AtomId(2)}));
  EXPECT_EQ(topology.stereo_groups[1].write_id, 0u);
  EXPECT_EQ(*map, (tarvex::core::StereoGroupMap{{1, 1}}));

  // Already counter-clockwise: only re-sorted; a second call changes nothing.
  const TopologyBlock once = topology;
  ASSERT_TRUE(tarvex::core::canonicalize_stereo_groups(topology, ranks).has_value());
  EXPECT_EQ(topology, once);

  // Atropisomer bonds only: the first (by end ranks) decides.
  auto bonds_only = core_test::molecule("C C C C", "0-1 1-2 2-3");
  bonds_only.bonds[1].stereo = BondStereo::AtropCw;
  bonds_only.bonds[2].stereo = BondStereo::AtropCcw;
  bonds_only.stereo_groups = {group(StereoGroupKind::Or, {}, {2, 1})};
  ASSERT_TRUE(tarvex::core::canonicalize_stereo_groups(bonds_only, Ranks{0, 1, 2, 3}).has_value());
  EXPECT_EQ(bonds_only.bonds[1].stereo, BondStereo::AtropCcw);
  EXPECT_EQ(bonds_only.bonds[2].stereo, BondStereo::AtropCw);
  EXPECT_EQ(bonds_only.stereo_groups[0].bonds, (std::vector<BondId>{BondId(1), BondId(2)}));

  // Permutation-coded tags are inverted through their tables.
  auto octahedral = core_test::molecule("S C", "0-1");
  octahedral.atoms[0].body.chiral_tag = ChiralTag::Octahedral;
  octahedral.atoms[0].body.chiral_permutation = 3;
  octahedral.stereo_groups = {group(StereoGroupKind::And, {0})};
  ASSERT_TRUE(tarvex::core::canonicalize_stereo_groups(octahedral, Ranks{0, 1}).has_value());
  EXPECT_EQ(octahedral.atoms[0].body.chiral_permutation, 16u);
}

// A group sharing a ring system with a centre outside it stays as drawn and
// out of the map; a centre elsewhere in the molecule does not hold it back.
TEST(CanonStereoGroups, GroupSharingARingWithAnotherCentreStaysAsDrawn) {
  // Two fused rings on atoms 0..5 (bridge 0-3), a chain 5-6-7 beyond them.
  auto rows = core_test::rows("C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-3 5-6 6-7");
  rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[3].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[6].body.chiral_tag = ChiralTag::TetrahedralCw;
  const Ranks ranks{0, 1, 2, 3, 4, 5, 6, 7};
  const struct {
    std::vector<std::uint64_t> members;
    bool inverted;
  } cases[] = {{{0}, false}, {{3}, false}, {{0, 3}, true}, {{6}, true}, {{0, 3, 6}, true}};
  for (const auto& c : cases) {
    auto topology = *tarvex::model::topology_from_rows(
        rows.atoms, rows.bonds, {}, {group(StereoGroupKind::Or, c.members)});
    const auto map = tarvex::core::canonicalize_stereo_groups(topology, ranks);
    ASSERT_TRUE(map.has_value());
    const ChiralTag expected = c.inverted ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
    for (const std::uint64_t atom : c.members) {
      EXPECT_EQ(topology.atoms[atom].body.chiral_tag, expected) << atom;
    }
    EXPECT_EQ(map->size(), c.inverted ? 1u : 0u);
  }
}

// The groups the writer may turn over are the ones canonicalization orients:
// AND and OR groups that share no ring system with a centre outside them;
// turning one over inverts its members and nothing else.
TEST(CanonStereoGroups, InvertibleGroupsAreTheOrientedOnes) {
  auto rows = core_test::rows("C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-3 5-6 6-7");
  rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[3].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[6].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.bonds[7].stereo = BondStereo::AtropCw;
  auto topology = *tarvex::model::topology_from_rows(
      rows.atoms, rows.bonds, {},
      {group(StereoGroupKind::Absolute, {6}), group(StereoGroupKind::Or, {0}),
       group(StereoGroupKind::Or, {0, 3}), group(StereoGroupKind::And, {6}, {7})});
  EXPECT_EQ(tarvex::core::invertible_stereo_groups(topology), (std::vector<std::uint64_t>{2, 3}));

  const StereoGroup turned = topology.stereo_groups[3];
  ASSERT_TRUE(tarvex::core::invert_stereo_group_members(topology, turned).has_value());
  EXPECT_EQ(topology.atoms[6].body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(topology.bonds[7].stereo, BondStereo::AtropCcw);
  EXPECT_EQ(topology.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(topology.atoms[3].body.chiral_tag, ChiralTag::TetrahedralCw);
}

// Ring stereo atoms get their written tags from their partner relations, so
// a group is oriented on its lowest-ranked other atom, keeps a group of ring
// stereo atoms alone as drawn, and inverting one end of a relation flips it.
TEST(CanonStereoGroups, RingStereoAtomsDoNotOrientTheirGroup) {
  // A ring 0..5 whose atoms 0 and 3 are ring stereo partners of opposite
  // tags; a centre 7 on a chain from atom 3.
  auto rows = core_test::rows("C C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 3-6 6-7 7-8");
  const auto relate = [&](std::uint64_t atom, std::int32_t entry) {
    ASSERT_TRUE(rows.atoms[atom]
                    .body.props
                    .insert(tarvex::model::PropertyText("_ringStereoAtoms"),
                            tarvex::model::PropertyValue::int_vector({entry}))
                    .has_value());
  };
  relate(0, -4);
  relate(3, -1);
  rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[3].body.chiral_tag = ChiralTag::TetrahedralCcw;
  rows.atoms[7].body.chiral_tag = ChiralTag::TetrahedralCw;
  const Ranks ranks{0, 1, 2, 3, 4, 5, 6, 7, 8};
  const auto relation = [](const TopologyBlock& topology, std::uint64_t atom) {
    return *topology.atoms[atom].body.props.get("_ringStereoAtoms")->if_int_vector();
  };

  // Atom 0 ranks lowest but atom 7 decides: it is CW, so all three flip and
  // the relation between the two inverted partners stays.
  auto whole = *tarvex::model::topology_from_rows(rows.atoms, rows.bonds, {},
                                                  {group(StereoGroupKind::Or, {7, 3, 0})});
  const auto map = tarvex::core::canonicalize_stereo_groups(whole, ranks);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(*map, (tarvex::core::StereoGroupMap{{7, 0}}));
  EXPECT_EQ(whole.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(whole.atoms[3].body.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(whole.atoms[7].body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(relation(whole, 0), std::vector<std::int32_t>{-4});
  EXPECT_EQ(relation(whole, 3), std::vector<std::int32_t>{-1});

  // Ring stereo atoms alone: as drawn, out of the map.
  auto ring_only = *tarvex::model::topology_from_rows(rows.atoms, rows.bonds, {},
                                                      {group(StereoGroupKind::And, {0, 3})});
  const auto none = tarvex::core::canonicalize_stereo_groups(ring_only, ranks);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(ring_only.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);

  // One end inverted alone: both lists flip that relation.
  auto single = *tarvex::model::topology_from_rows(rows.atoms, rows.bonds, {}, {});
  ASSERT_TRUE(tarvex::core::invert_ring_stereo_relations(single, 0).has_value());
  EXPECT_EQ(relation(single, 0), std::vector<std::int32_t>{4});
  EXPECT_EQ(relation(single, 3), std::vector<std::int32_t>{1});
  ASSERT_TRUE(tarvex::core::invert_ring_stereo_relations(single, 8).has_value());
}

TEST(CanonWriterComponent, ExtractsComponents) {
  auto rows = core_test::rows("C C O C N", "0-1 1-2 3-4");
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCw;
  tarvex::model::SubstanceGroup inside;
  inside.id = tarvex::model::SubstanceGroupId(0);
  inside.atoms = {AtomId(1), AtomId(2)};
  tarvex::model::SubstanceGroup across;
  across.id = tarvex::model::SubstanceGroupId(1);
  across.atoms = {AtomId(2), AtomId(3)};
  auto topology = tarvex::model::topology_from_rows(
      rows.atoms, rows.bonds, {inside, across},
      {group(StereoGroupKind::Or, {1, 4}), group(StereoGroupKind::And, {}, {2})});
  ASSERT_TRUE(topology.has_value()) << topology.error().message();

  const auto ethanol =
      tarvex::core::extract_writer_component(*topology, std::vector<std::uint64_t>{0, 1, 2});
  ASSERT_TRUE(ethanol.has_value()) << ethanol.error().message();
  EXPECT_EQ(ethanol->atom_new_to_old, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(ethanol->bond_new_to_old, (std::vector<std::uint64_t>{0, 1}));
  ASSERT_EQ(ethanol->topology.substance_groups.size(), 1u);
  ASSERT_EQ(ethanol->topology.stereo_groups.size(), 1u);
  EXPECT_EQ(ethanol->topology.stereo_groups[0].atoms, (std::vector<AtomId>{AtomId(1)}));

  const auto amine =
      tarvex::core::extract_writer_component(*topology, std::vector<std::uint64_t>{3, 4});
  ASSERT_TRUE(amine.has_value());
  EXPECT_EQ(amine->atom_new_to_old, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(amine->topology.atoms[1].id, AtomId(1));
  EXPECT_EQ(amine->topology.stereo_groups.size(), 2u);  // the OR part and the bond group
  EXPECT_TRUE(amine->topology.substance_groups.empty());

  // One atom: id 0, no bonds; a group with a member bond is left out.
  const auto nitrogen =
      tarvex::core::extract_writer_component(*topology, std::vector<std::uint64_t>{4});
  ASSERT_TRUE(nitrogen.has_value());
  EXPECT_EQ(nitrogen->topology.atoms.size(), 1u);
  EXPECT_EQ(nitrogen->topology.atoms[0].atomic_number, 7);
  EXPECT_EQ(nitrogen->atom_new_to_old, (std::vector<std::uint64_t>{4}));
  EXPECT_TRUE(nitrogen->bond_new_to_old.empty());
  ASSERT_EQ(nitrogen->topology.stereo_groups.size(), 1u);
  EXPECT_EQ(nitrogen->topology.stereo_groups[0].atoms, (std::vector<AtomId>{AtomId(0)}));

  // Two unbonded atoms: atoms come only as bond ends.
  const auto nothing =
      tarvex::core::extract_writer_component(*topology, std::vector<std::uint64_t>{0, 4});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->topology.atoms.empty());
}

}  // namespace
