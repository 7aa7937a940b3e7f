// Removing hydrogens: which go, what their parents keep, how stereo and
// groups follow, and that adding then removing gives the molecule back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/elements/valence.hpp"
#include "model/property_value.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;
using model::AtomId;
using model::BondDirection;
using model::BondId;
using model::BondStereo;
using model::ChiralTag;
using Notice = core::HydrogenNotice;

// Flattens the chosen atom ids to plain integers in the order the chooser returned them, so the
// comparisons below check order as well as membership. Notices are dropped here; the tests that
// need them call the chooser directly.
std::vector<std::uint64_t> candidates(const model::TopologyBlock& topology,
                                      const core::RemoveHsParams& params = {}) {
  std::vector<std::uint64_t> out;
  for (const AtomId atom : core::choose_hydrogens_to_remove(topology, params, nullptr).candidates) {
    out.push_back(atom.value);
  }
  return out;
}

// Unwraps a removal that is expected to succeed. A failure is recorded without ending the test and
// an empty result comes back, which is why callers that index rows usually assert the row count
// first. Tests that expect an error call core::remove_hydrogens themselves, since this helper
// would record that error as a test failure.
core::HydrogenRemovalResult remove(const model::TopologyBlock& topology,
                                   const core::RemoveHsParams& params = {},
                                   const model::CoordinateBlock& coordinates = {}) {
  auto result = core::remove_hydrogens(topology, coordinates, {}, params, nullptr);
  // The error is read only when there is no value, so a success never touches error().
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  return result ? std::move(*result) : core::HydrogenRemovalResult{};
}

// Each row isolates one rule under default parameters. An empty expected list means the hydrogen
// is held back by that rule, and the name is printed on a mismatch.
TEST(ChooseHydrogens, DefaultRules) {
  struct Case {
    std::string name;
    core_test::Rows rows;
    std::vector<std::uint64_t> expected;
  };
  std::vector<Case> cases;
  // Atoms 2 to 4 sit on carbon 0 and atom 5 on oxygen 1. Each has one heavy neighbour and no
  // special mark, so all four go, in ascending id order.
  cases.push_back(
      {"methanol", core_test::rows("C O H H H H", "0-1 0-2 0-3 0-4 1-5"), {2, 3, 4, 5}});
  // Each hydrogen has only the other as neighbour, so removing them would leave no parent to carry
  // the count.
  cases.push_back({"H2", core_test::rows("H H", "0-1"), {}});
  cases.push_back({"lone H", core_test::rows("H"), {}});
  cases.push_back({"deuterium", core_test::rows("2H C", "0-1"), {}});
  // Atom 2 is bonded to both borons. With two neighbours there is no single parent to take it
  // over, so it stays.
  cases.push_back({"bridging", core_test::rows("B B H", "0-2 1-2"), {}});
  cases.push_back({"hydride", core_test::rows("H- C", "0-1"), {}});
  // An atom map number does not protect a hydrogen by default: atom 1 carries map 3 and is still
  // chosen.
  auto mapped = core_test::rows("C H", "0-1");
  mapped.atoms[1].body.atom_map = 3;
  cases.push_back({"mapped", std::move(mapped), {1}});
  // The hydrogen's only neighbour is the dummy atom, which is enough to keep it.
  auto dummy = core_test::rows("* H", "0-1");
  cases.push_back({"dummy neighbour", std::move(dummy), {}});
  for (auto& c : cases) {
    // The loop variable is a non-const reference because the rows are moved out here. The expected
    // list and the name are separate members and stay readable afterwards.
    EXPECT_EQ(candidates(core_test::topology(std::move(c.rows))), c.expected) << c.name;
  }
}

// Relaxes one parameter at a time on molecules that the default rules leave alone, showing that
// each flag lifts its own test and not the others.
TEST(ChooseHydrogens, FlagsReleaseTheirTests) {
  EXPECT_EQ(
      candidates(core_test::molecule("2H C", "0-1"), core::RemoveHsParams{.remove_isotopes = true}),
      (std::vector<std::uint64_t>{0}));
  // A lone deuterium stays under the degree test whatever the isotope flags.
  EXPECT_EQ(candidates(core_test::molecule("2H"), core::RemoveHsParams{.remove_isotopes = true}),
            std::vector<std::uint64_t>{});
  // With the flag set, neither atom of H2 is spared, so both ids come back and the whole molecule
  // is up for removal.
  EXPECT_EQ(candidates(core_test::molecule("H H", "0-1"),
                       core::RemoveHsParams{.remove_only_h_neighbors = true}),
            (std::vector<std::uint64_t>{0, 1}));
  // The bridging hydrogen, atom 2 with two neighbours, is chosen once the degree limit is lifted.
  EXPECT_EQ(candidates(core_test::molecule("B B H", "0-2 1-2"),
                       core::RemoveHsParams{.remove_higher_degrees = true}),
            (std::vector<std::uint64_t>{2}));
}

// A notice explains why a hydrogen was kept and names the atom, plus the bond where one is
// involved. The size assertions come first because the following line indexes the list.
TEST(ChooseHydrogens, Notices) {
  const auto lone = core::choose_hydrogens_to_remove(core_test::molecule("H"), {}, nullptr);
  ASSERT_EQ(lone.notices.size(), 1u);
  EXPECT_EQ(lone.notices[0], (Notice{Notice::IsolatedHydrogen{AtomId(0)}}));
  // Turning warnings off empties the notice list for the same molecule that gave one notice above.
  const auto quiet = core::choose_hydrogens_to_remove(
      core_test::molecule("H"), core::RemoveHsParams{.show_warnings = false}, nullptr);
  EXPECT_TRUE(quiet.notices.empty());

  // The wedge starts at carbon 0 and ends at hydrogen 1. By default such a hydrogen is still
  // chosen; with remove_with_wedged_bond set to false it stays and a notice names atom 1 and bond
  // 0.
  auto wedged = core_test::rows("C H", "0-1");
  wedged.bonds[0].direction = BondDirection::BeginWedge;
  const auto topology = core_test::topology(std::move(wedged));
  EXPECT_EQ(candidates(topology), (std::vector<std::uint64_t>{1}));
  const auto kept = core::choose_hydrogens_to_remove(
      topology, core::RemoveHsParams{.remove_with_wedged_bond = false}, nullptr);
  EXPECT_TRUE(kept.candidates.empty());
  ASSERT_EQ(kept.notices.size(), 1u);
  EXPECT_EQ(kept.notices[0], (Notice{Notice::WedgedBond{AtomId(1), BondId(0)}}));
}

TEST(ChooseHydrogens, HydrogenDefiningDoubleBondStereo) {
  // H-C(=C/F): the carbon's only other neighbour is across a Cis double bond.
  auto rows = core_test::rows("H C C F", "0-1 1=2 2-3");
  // The stereo atoms are the two references that Cis is measured between, one at each end of bond
  // 1. Carbon 1 has no neighbour besides hydrogen 0 and carbon 2, so without the hydrogen no atom
  // could replace the reference. It is therefore kept unless remove_defining_bond_stereo gives the
  // stereo up.
  rows.bonds[1].stereo = BondStereo::Cis;
  rows.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  const auto topology = core_test::topology(std::move(rows));
  EXPECT_TRUE(candidates(topology).empty());
  EXPECT_EQ(candidates(topology, core::RemoveHsParams{.remove_defining_bond_stereo = true}),
            (std::vector<std::uint64_t>{0}));
}

// Both hydrogens would go on their own merits, but together they are the whole group, and removing
// them would leave it without atoms. The chooser therefore drops both from the candidates.
TEST(ChooseHydrogens, GroupOfOnlyRemovableHydrogensStaysWhole) {
  auto rows = core_test::rows("C H H", "0-1 0-2");
  model::SubstanceGroup group;
  group.atoms = {AtomId(1), AtomId(2)};
  auto topology =
      model::topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {group}, {});
  ASSERT_TRUE(topology.has_value());
  EXPECT_TRUE(candidates(*topology).empty());
}

TEST(RemoveHydrogens, EthanolLosesEveryHydrogen) {
  const auto ethanol = core_test::molecule("C C O H H H H H H", "0-1 1-2 0-3 0-4 0-5 1-6 1-7 2-8");
  model::CoordinateBlock coordinates;
  model::Conformer2D conformer{0, {}, {}};
  // The x value equals the atom's old index, so a surviving row shows which atom it came from.
  for (int i = 0; i < 9; ++i) conformer.coordinates.push_back({double(i), 0.0});
  coordinates.conformers_2d.push_back(conformer);
  const auto result = remove(ethanol, {}, coordinates);
  ASSERT_EQ(result.topology.atoms.size(), 3u);
  EXPECT_EQ(result.topology.bonds.size(), 2u);
  // The removed hydrogens are not stored on their parents. They reappear as implicit counts worked
  // out from valence: 3 on the first carbon, 2 on the second and 1 on the oxygen.
  for (const auto& atom : result.topology.atoms) EXPECT_EQ(atom.body.explicit_hydrogens, 0);
  EXPECT_EQ(result.valences.implicit_hydrogens, (std::vector<std::int32_t>{3, 2, 1}));
  ASSERT_EQ(result.coordinates.conformers_2d[0].coordinates.size(), 3u);
  // The oxygen was atom 2 before and after, so its row must still read x = 2.0.
  EXPECT_EQ(result.coordinates.conformers_2d[0].coordinates[2], (std::array<double, 2>{2.0, 0.0}));
  // The mapping is indexed by old atom id, and a removed atom has no new id.
  EXPECT_EQ(result.mapping.atom_old_to_new[8], std::nullopt);
}

// A chiral tag is read against the order of the centre's bonds. Taking the hydrogen out acts like
// first moving its bond to the end, one swap for each bond behind it, and an odd number of swaps
// flips the tag.
TEST(RemoveHydrogens, ChiralParentKeepsTheHydrogenAndItsParity) {
  struct Case {
    std::string bonds;
    ChiralTag expected;
  };
  // The hydrogen's bond third of four: one swap. Second of four: two swaps.
  const std::vector<Case> cases = {{"0-1 0-2 0-3 0-4", ChiralTag::TetrahedralCcw},
                                   {"0-1 0-3 0-2 0-4", ChiralTag::TetrahedralCw}};
  for (const auto& c : cases) {
    auto rows = core_test::rows("C F Cl H Br", c.bonds);
    rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
    const auto result = remove(core_test::topology(std::move(rows)));
    ASSERT_EQ(result.topology.atoms.size(), 4u) << c.bonds;
    EXPECT_EQ(result.topology.atoms[0].body.chiral_tag, c.expected) << c.bonds;
    // Unlike the ethanol parents, which end with a stored count of 0, the chiral centre keeps its
    // hydrogen as an explicit count of 1.
    EXPECT_EQ(result.topology.atoms[0].body.explicit_hydrogens, 1) << c.bonds;
  }
}

// Here the handedness lives in a numbered permutation rather than in a Cw or Ccw tag. The
// hydrogen's bond is third of four, so there is one swap and permutation 1 becomes 2.
TEST(RemoveHydrogens, PermutationOfANonTetrahedralCentreIsInverted) {
  auto rows = core_test::rows("C F Cl H Br", "0-1 0-2 0-3 0-4");
  rows.atoms[0].body.chiral_tag = ChiralTag::Tetrahedral;
  rows.atoms[0].body.chiral_permutation = 1;
  (void)rows.atoms[0].body.props.insert("_chiralPermutation", model::PropertyValue::string("1"));
  const auto result = remove(core_test::topology(std::move(rows)));
  const auto& body = result.topology.atoms[0].body;
  EXPECT_EQ(body.chiral_permutation, std::optional<std::uint32_t>(2));
  // The raw property went in as the string "1" and comes back as an unsigned integer 2. Both
  // stores are updated together so that they keep agreeing.
  EXPECT_EQ(*body.props.get("_chiralPermutation"), model::PropertyValue::uint32(2));

  // The typed field says 1 and the raw property says 2. Removal cannot tell which to invert, so it
  // fails and the message quotes both values.
  auto conflicting = core_test::rows("C F Cl H Br", "0-1 0-2 0-3 0-4");
  conflicting.atoms[0].body.chiral_tag = ChiralTag::Tetrahedral;
  conflicting.atoms[0].body.chiral_permutation = 1;
  (void)conflicting.atoms[0].body.props.insert("_chiralPermutation",
                                               model::PropertyValue::uint32(2));
  auto failed =
      core::remove_hydrogens(core_test::topology(std::move(conflicting)), {}, {}, {}, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "hydrogen-removal stereo order failed: atom 0 has conflicting typed (1) and raw (2) "
            "chiral permutation projections");
}

// When the hydrogen is a stereo reference and its carbon has another substituent, that substituent
// takes over as reference. It lies on the opposite side of the double bond, so the label must flip
// to describe the same geometry.
TEST(RemoveHydrogens, DoubleBondReferenceMovesToAnotherNeighbour) {
  // F/C(H)=C/F with the hydrogen as the reference of the left carbon.
  auto rows = core_test::rows("H C C F Cl", "0-1 1=2 2-3 1-4");
  rows.bonds[1].stereo = BondStereo::Cis;
  rows.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  const auto result = remove(core_test::topology(std::move(rows)));
  ASSERT_EQ(result.topology.atoms.size(), 4u);
  // Atoms renumber: C 0, C 1, F 2, Cl 3.
  const auto& bond = result.topology.bonds[0];
  // Hydrogen 0 was cis to fluorine 3. Chlorine sits across from that hydrogen, so chlorine and
  // fluorine are trans. The new references are chlorine, now atom 3, and fluorine, now atom 2,
  // still in the order of the bond's two ends.
  EXPECT_EQ(bond.stereo, BondStereo::Trans);
  EXPECT_EQ(bond.stereo_atoms, (std::vector<AtomId>{AtomId(3), AtomId(2)}));
}

// A direction mark on the hydrogen's bond would vanish with it, so it passes to the other single
// bond on the same carbon. The two substituents lie on opposite sides. If both bonds start at atom
// 1 the mark is therefore inverted; if the other bond ends at atom 1, its reversed reading cancels
// that and the mark stays.
TEST(RemoveHydrogens, BondDirectionPassesToTheOtherSingleBond) {
  struct Case {
    std::string bonds;
    BondDirection expected;
  };
  // H on atom 1; the other single bond 1-2 or 2-1.
  const std::vector<Case> cases = {{"1-0 2-1 1=3", BondDirection::EndUpRight},
                                   {"1-0 1-2 1=3", BondDirection::EndDownRight}};
  for (const auto& c : cases) {
    auto rows = core_test::rows("H C C C", c.bonds);
    rows.bonds[0].direction = BondDirection::EndUpRight;
    const auto result = remove(core_test::topology(std::move(rows)));
    ASSERT_EQ(result.topology.bonds.size(), 2u) << c.bonds;
    // Bond 0 here is the former bond 1, moved up when the hydrogen's bond was dropped.
    EXPECT_EQ(result.topology.bonds[0].direction, c.expected) << c.bonds;
  }
}

TEST(RemoveHydrogens, StoredCounts) {
  // update_explicit_count stores every removed hydrogen.
  const auto counted = remove(core_test::molecule("C H H O H", "0-1 0-2 0-3 3-4"),
                              core::RemoveHsParams{.update_explicit_count = true});
  // Carbon loses atoms 1 and 2 and stores 2. The oxygen, formerly atom 3, is now atom 1 and stores
  // its single hydrogen.
  EXPECT_EQ(counted.topology.atoms[0].body.explicit_hydrogens, 2);
  EXPECT_EQ(counted.topology.atoms[1].body.explicit_hydrogens, 1);
  // Sulfur at valence 4 keeps its hydrogen stored; a plain carbon does not.
  const auto sulfur = remove(core_test::molecule("S O H C", "0=1 0-2 0-3"));
  // The double bond to oxygen counts 2, and the hydrogen and carbon 1 each, which makes the
  // valence 4.
  EXPECT_EQ(sulfur.topology.atoms[0].body.explicit_hydrogens, 1);
  // The stored count is one byte: a 256th hydrogen is refused.
  auto full = core_test::rows("CH! H", "0-1");
  // 255 is the largest value one byte holds, so one more would wrap round to 0. Removal reports an
  // error naming the atom and its count instead.
  full.atoms[0].body.explicit_hydrogens = 255;
  auto overflow = core::remove_hydrogens(core_test::topology(std::move(full)), {}, {}, {}, nullptr);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error().message(),
            "removing hydrogen would overflow atom 0 explicit-H count 255");
}

// Tracking lets the deuterium go as well, which the default rules would keep, and notes its mass
// number on the parent. Only the carbon is left.
TEST(RemoveHydrogens, TrackedIsotopesInTwoPasses) {
  const auto result = remove(core_test::molecule("C 2H H H H", "0-1 0-2 0-3 0-4"),
                             core::RemoveHsParams{.remove_and_track_isotopes = true});
  ASSERT_EQ(result.topology.atoms.size(), 1u);
  EXPECT_EQ(result.topology.atoms[0].body.tracked_isotopic_hydrogens,
            (std::vector<std::uint16_t>{2}));
  // Both passes are folded into a single mapping in terms of the input ids: five entries, with
  // carbon at 0 and the four others gone.
  EXPECT_EQ(result.mapping.atom_old_to_new,
            (std::vector<std::optional<std::uint64_t>>{0, std::nullopt, std::nullopt, std::nullopt,
                                                       std::nullopt}));
}

// Handing over the topology, coordinates and properties gives what the
// copying form gives, including the two passes of isotope tracking, whatever
// true facts the caller passes on (lenient valences cannot fail here, and no
// store holds a computed property), with and without a drawing.
TEST(RemoveHydrogens, HandedOverRowsGiveTheSameResult) {
  struct Case {
    model::TopologyBlock topology;
    core::RemoveHsParams params;
  };
  // The rows cover ordinary removal, the two isotope passes, an aromatic ring without hydrogen
  // atoms, removal without sanitizing, and a small molecule with nothing to remove.
  const std::vector<Case> cases = {
      {core_test::molecule("C O H H", "0-1 0-2 1-3"), {}},
      {core_test::molecule("C 2H H H H", "0-1 0-2 0-3 0-4"),
       core::RemoveHsParams{.remove_and_track_isotopes = true}},
      {core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':')), {}},
      {core_test::molecule("C H", "0-1"), core::RemoveHsParams{.sanitize = false}},
      {core_test::molecule("C O", "0-1"), {}},
  };
  // Facts are promises from the caller that may save work. Each is tried alone and then all
  // together, and none may change the outcome apart from the mapping exception checked below.
  const std::vector<core::RemovalFacts> all_facts = {
      {},
      {.valences_cannot_fail = true},
      {.computed_props_cleared = true},
      {.identity_mapping_unread = true},
      {.valences_cannot_fail = true, .computed_props_cleared = true, .identity_mapping_unread = true}};
  for (const Case& c : cases) {
    // One ordinary entry and one computed entry are stored, so the comparison covers a property
    // that survives and one that does not.
    model::MoleculeProperties properties;
    properties.name = model::PropertyText("named");
    (void)properties.props.insert("note", model::PropertyValue::int32(7));
    (void)model::add_computed_prop_entry(properties.props, "_mol", model::PropertyValue::int32(3));
    model::CoordinateBlock drawn;
    model::Conformer2D flat;
    for (std::size_t i = 0; i < c.topology.atoms.size(); ++i) {
      // Each atom gets one row, and no two rows are equal, so a misplaced row would show.
      flat.coordinates.push_back({static_cast<double>(i), 0.5 * static_cast<double>(i)});
    }
    drawn.conformers_2d.push_back(flat);
    drawn.source_coordinate_dim = model::CoordinateDimension::TwoD;
    // Checks that the valences_cannot_fail promise made below is true for this molecule before any
    // call relies on it.
    ASSERT_TRUE(core::lenient_valences_cannot_fail(c.topology));
    for (const model::CoordinateBlock& coordinates : {model::CoordinateBlock{}, drawn}) {
      auto copied = core::remove_hydrogens(c.topology, coordinates, properties, c.params, nullptr);
      ASSERT_TRUE(copied);
      for (const core::RemovalFacts& facts : all_facts) {
        // Explicit copies are made and handed over as temporaries. The originals must stay intact
        // because they serve the next set of facts and the next drawing.
        auto handed = core::remove_hydrogens(
            model::TopologyBlock(c.topology), model::CoordinateBlock(coordinates),
            model::MoleculeProperties(properties), c.params, nullptr, facts);
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->topology, copied->topology);
        EXPECT_EQ(handed->coordinates, copied->coordinates);
        EXPECT_EQ(handed->properties, copied->properties);
        // The computed entry must be gone under each set of facts, computed_props_cleared
        // included.
        EXPECT_FALSE(handed->properties.props.contains("_mol"));
        // A caller that does not read the mapping may get none when no atom
        // went.
        const bool kept_all = handed->topology.atoms.size() == c.topology.atoms.size();
        if (!facts.identity_mapping_unread || !kept_all) {
          EXPECT_EQ(handed->mapping, copied->mapping);
        }
        // The valences are compared field by field, since they are returned beside the topology
        // and its equality does not cover them.
        EXPECT_EQ(handed->valences.explicit_valence, copied->valences.explicit_valence);
        EXPECT_EQ(handed->valences.implicit_hydrogens, copied->valences.implicit_hydrogens);
      }
    }
  }
}

// Without an atom to remove, coordinates that an identity remap would refuse
// or reshape (a row short, a stored order naming a missing conformer) are
// still refused as the remap refuses them.
TEST(RemoveHydrogens, HandedOverCoordinatesThatDoNotFitAreRefused) {
  // There is no hydrogen atom here, so nothing is removed and the coordinates could otherwise pass
  // through unchecked.
  const model::TopologyBlock topology = core_test::molecule("C O", "0-1");
  model::CoordinateBlock short_rows;
  // One coordinate row for a molecule of two atoms.
  short_rows.conformers_2d.push_back(model::Conformer2D{0, {{0.0, 0.0}}, {}});
  // Starts from the short block and adds the second row, so the row count now fits. What remains
  // wrong is the stored order, which names a 3D conformer although the block holds none.
  model::CoordinateBlock bad_order = short_rows;
  bad_order.conformers_2d.front().coordinates.push_back({1.0, 0.0});
  bad_order.source_conformer_order = std::vector<std::uint8_t>{model::kConformerOrder3D};
  for (const model::CoordinateBlock& coordinates : {short_rows, bad_order}) {
    auto copied = core::remove_hydrogens(topology, coordinates, {}, {}, nullptr);
    auto handed = core::remove_hydrogens(model::TopologyBlock(topology),
                                         model::CoordinateBlock(coordinates), {}, {}, nullptr,
                                         {.computed_props_cleared = true});
    ASSERT_FALSE(copied);
    ASSERT_FALSE(handed);
    // The two messages are compared with each other rather than with fixed text, so the
    // handed-over form has to refuse for the same reason as the copying form.
    EXPECT_EQ(handed.error().message(), copied.error().message());
  }
}

// The group holds carbon and oxygen besides the hydrogen, so it does not hold the hydrogen back.
// Atom 2 leaves the atom list, and bond 1, which joined it to carbon, leaves the bond list.
TEST(RemoveHydrogens, SubstanceGroupsForgetRemovedHydrogens) {
  auto rows = core_test::rows("C O H", "0-1 0-2");
  model::SubstanceGroup group;
  group.atoms = {AtomId(0), AtomId(1), AtomId(2)};
  group.bonds = {BondId(1)};
  group.bond_roles[BondId(1)] = model::SGroupBondRole::Contained;
  auto topology =
      model::topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {group}, {});
  ASSERT_TRUE(topology.has_value());
  const auto result = remove(*topology);
  ASSERT_EQ(result.topology.substance_groups.size(), 1u);
  EXPECT_EQ(result.topology.substance_groups[0].atoms, (std::vector<AtomId>{AtomId(0), AtomId(1)}));
  EXPECT_TRUE(result.topology.substance_groups[0].bonds.empty());
}

// A group of removable hydrogens only is kept whole; a group judged later sees
// the hydrogens an earlier group kept.
TEST(RemoveHydrogens, GroupsOfRemovableHydrogensOnlyStayWhole) {
  struct Case {
    std::vector<std::vector<AtomId>> groups;
    std::vector<std::uint64_t> expected;
  };
  // With carbon 0 in the group, hydrogen 1 still goes. A group of just atom 2 keeps it. In the
  // fourth row the first group keeps atom 2, so the second group retains a member and atom 3 may
  // go. In the last row id 9 names no atom of this four-atom molecule, and the group does not
  // protect atom 1.
  const std::vector<Case> cases = {
      {{}, {1, 2, 3}},
      {{{AtomId(0), AtomId(1)}}, {1, 2, 3}},
      {{{AtomId(2)}}, {1, 3}},
      {{{AtomId(2)}, {AtomId(2), AtomId(3)}}, {1, 3}},
      {{{AtomId(1), AtomId(9)}}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    std::vector<model::SubstanceGroup> groups;
    for (const auto& atoms : c.groups) {
      model::SubstanceGroup group;
      group.atoms = atoms;
      groups.push_back(std::move(group));
    }
    auto rows = core_test::rows("C H H H", "0-1 0-2 0-3");
    model::TopologyBlock topology = core_test::topology(std::move(rows));
    // The groups are set after the topology is built, so the row builder does not see them and the
    // chooser gets the out-of-range id 9 as it stands.
    topology.substance_groups = std::move(groups);
    EXPECT_EQ(candidates(topology), c.expected) << c.groups.size();
  }
}

// With no hydrogen atom to take out, removal still clears computed entries on both the atom and
// the molecule, and still returns valences: 3 implicit hydrogens on carbon and 1 on oxygen.
TEST(RemoveHydrogens, ComputedPropertiesAreClearedEvenWithoutCandidates) {
  auto rows = core_test::rows("C O", "0-1");
  (void)model::add_computed_prop_entry(rows.atoms[0].body.props, "_calc",
                                       model::PropertyValue::int32(1));
  model::MoleculeProperties properties;
  (void)model::add_computed_prop_entry(properties.props, "_mol", model::PropertyValue::int32(3));
  auto result =
      core::remove_hydrogens(core_test::topology(std::move(rows)), {}, properties, {}, nullptr);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->topology.atoms[0].body.props.contains("_calc"));
  EXPECT_FALSE(result->properties.props.contains("_mol"));
  EXPECT_EQ(result->valences.implicit_hydrogens, (std::vector<std::int32_t>{3, 1}));
}

// The list must hold ids in range, strictly ascending and naming hydrogens. The message gives the
// position in the list as the row and the id found there. A repeated id also breaks strict order
// but is reported as a duplicate.
TEST(RemoveHydrogens, CandidateListChecks) {
  const auto topology = core_test::molecule("C H H", "0-1 0-2");
  struct Case {
    std::vector<AtomId> list;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{AtomId(1), AtomId(7)},
       "invalid hydrogen removal candidate row 1 (atom 7): atom id is out of range"},
      {{AtomId(1), AtomId(1)},
       "invalid hydrogen removal candidate row 1 (atom 1): candidate id is duplicated"},
      {{AtomId(2), AtomId(1)},
       "invalid hydrogen removal candidate row 1 (atom 1): candidate ids are not in strict source "
       "order"},
      {{AtomId(0)}, "invalid hydrogen removal candidate row 0 (atom 0): candidate is not hydrogen"},
  };
  for (const auto& c : cases) {
    // The check is called on its own, so a bad list is reported without any removal being
    // attempted.
    auto checked = core::validate_removal_candidates(topology, c.list);
    ASSERT_FALSE(checked.has_value()) << c.message;
    EXPECT_EQ(checked.error().message(), c.message);
  }
}

// Adding then removing hydrogens gives back the same rows, stereo and
// properties; hydrogens that must stay (isotopic, bridging) do.
TEST(HydrogenRoundTrip, AddThenRemoveRestoresTheMolecule) {
  struct Case {
    std::string name;
    core_test::Rows rows;
    // The default member values let simple cases give only a name and rows.
    std::vector<model::SubstanceGroup> substance_groups = {};
    std::vector<model::StereoGroup> stereo_groups = {};
    // Whether removal sanitizes (a hydrogen bridge fails the strict valence
    // check of sanitization, so that case is compared unsanitized).
    bool sanitize = true;
  };
  std::vector<Case> cases;
  cases.push_back({"ethanol", core_test::rows("C C O", "0-1 1-2")});
  {
    // Bond 3 joins atoms 3 and 4, which the substance group holds, while the stereo group points
    // at centre 0. Both must come back with the same ids after hydrogens were added and taken
    // away.
    auto rows = core_test::rows("CH! F Cl C O", "0-1 0-2 0-3 3-4");
    rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
    model::StereoGroup stereo{std::nullopt, 1, model::StereoGroupKind::Or, {AtomId(0)}, {}};
    model::SubstanceGroup group;
    group.atoms = {AtomId(3), AtomId(4)};
    group.bonds = {BondId(3)};
    group.bond_roles[BondId(3)] = model::SGroupBondRole::Contained;
    cases.push_back({"groups", std::move(rows), {group}, {stereo}});
  }
  auto centre = core_test::rows("CH! F Cl C", "0-1 0-2 0-3");
  // The opposite tag to the previous case, so a parity that always came back as one value would
  // fail one of the two.
  centre.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCcw;
  cases.push_back({"stereocentre", std::move(centre), {}, {}});
  // Both references are fluorines and both single bonds carry a direction. The hydrogens added to
  // the carbons must not take over a reference, nor overwrite a direction when they go.
  auto alkene = core_test::rows("F C C F", "0-1 1=2 2-3");
  alkene.bonds[1].stereo = BondStereo::Trans;
  alkene.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  alkene.bonds[0].direction = BondDirection::EndUpRight;
  alkene.bonds[2].direction = BondDirection::EndUpRight;
  cases.push_back({"E alkene", std::move(alkene), {}, {}});
  // The deuterium is part of the input and must stay, while the hydrogens added to the carbon must
  // go.
  cases.push_back({"deuterated methane", core_test::rows("2H C", "0-1")});
  cases.push_back({"ammonium and hydroxide", core_test::rows("NH4+! O-")});
  // Atoms 2 and 3 each bridge the two borons. The degree test keeps them, so only the added
  // hydrogens are removed.
  cases.push_back(
      {"diborane", core_test::rows("BH2! BH2! H! H!", "0-2 2-1 0-3 3-1"), {}, {}, false});
  cases.push_back({"benzene", core_test::rows("c c c c c c", core_test::ring_bonds(6, ':'))});
  cases.push_back({"pyrrole", core_test::rows("nH! c c c c", core_test::ring_bonds(5, ':'))});
  // An ordinary property, unlike a computed one, has to survive both steps.
  auto with_props = core_test::rows("C O", "0-1");
  (void)with_props.atoms[1].body.props.insert("note", model::PropertyValue::int32(4));
  cases.push_back({"user property", std::move(with_props), {}, {}});

  for (auto& c : cases) {
    auto built =
        model::topology_from_rows(std::move(c.rows.atoms), std::move(c.rows.bonds),
                                  std::move(c.substance_groups), std::move(c.stereo_groups));
    ASSERT_TRUE(built.has_value()) << c.name;
    // Removal sanitizes its result, so the molecule to come back is the
    // sanitized one, as a reader would hand it over.
    model::TopologyBlock original = std::move(*built);
    if (c.sanitize) {
      auto sanitized = core::sanitize_topology(std::move(original), core::sanitize_operations::all);
      ASSERT_TRUE(sanitized.has_value()) << c.name << ": " << sanitized.error().message();
      original = std::move(sanitized->topology);
    }
    model::CoordinateBlock coordinates;
    model::Conformer2D conformer{0, {}, {}};
    for (std::size_t i = 0; i < original.atoms.size(); ++i) {
      conformer.coordinates.push_back({double(i) * 1.5, double(i % 2)});
    }
    coordinates.conformers_2d.push_back(conformer);
    model::Conformer3D three_d{1, {}, {}, true};
    for (std::size_t i = 0; i < original.atoms.size(); ++i) {
      // The three axes vary with different periods, so a swapped row or axis shows. Atom 4, for
      // example, gets 5.6, 0.0 and 0.3.
      three_d.coordinates.push_back({double(i) * 1.4, double(i % 2) * 0.8, double(i % 3) * 0.3});
    }
    coordinates.conformers_3d.push_back(three_d);
    // There is one entry for each of the two conformers, and the order must come back unchanged.
    coordinates.source_conformer_order = std::vector<std::uint8_t>{0, 1};
    model::MoleculeProperties properties;
    properties.name = model::PropertyText("sample");
    model::SdfPropertyList list{
        model::SdfPropertyListTarget::Atom, model::PropertyText("mass"), {}};
    for (std::size_t i = 0; i < original.atoms.size(); ++i) {
      // Value i belongs to atom i, so a value that ends up on another atom breaks the final
      // comparison.
      list.values.emplace_back(model::PropertyValue::int32(static_cast<std::int32_t>(i)));
    }
    properties.sdf_property_lists.push_back(list);

    // Positions are requested for the new hydrogens too, so the conformers gain rows that removal
    // then has to drop.
    auto added = core::add_hydrogens_with_valences(original, coordinates, properties,
                                                   core::AddHsParams{.add_coords = true});
    ASSERT_TRUE(added.has_value()) << c.name << ": " << added.error().message();
    // Guards against an empty round trip: if nothing had been added, the comparisons below would
    // prove little.
    EXPECT_GT(added->topology.atoms.size(), original.atoms.size()) << c.name;
    auto removed = core::remove_hydrogens(added->topology, added->coordinates, added->properties,
                                          core::RemoveHsParams{.sanitize = c.sanitize}, nullptr);
    ASSERT_TRUE(removed.has_value()) << c.name << ": " << removed.error().message();
    // A fatal check, because the loop below indexes both lists by the original size.
    ASSERT_EQ(removed->topology.atoms.size(), original.atoms.size()) << c.name;
    // Comparing row by row first prints the atom that differs. The whole-topology comparison
    // further down also covers what the rows leave out, such as the groups.
    for (std::size_t i = 0; i < original.atoms.size(); ++i) {
      EXPECT_EQ(removed->topology.atoms[i], original.atoms[i])
          << c.name << "\n"
          << model::debug_string(removed->topology.atoms[i]) << "\n"
          << model::debug_string(original.atoms[i]);
    }
    ASSERT_EQ(removed->topology.bonds.size(), original.bonds.size()) << c.name;
    for (std::size_t i = 0; i < original.bonds.size(); ++i) {
      EXPECT_EQ(removed->topology.bonds[i], original.bonds[i])
          << c.name << "\n"
          << model::debug_string(removed->topology.bonds[i]) << "\n"
          << model::debug_string(original.bonds[i]);
    }
    EXPECT_EQ(removed->topology, original) << c.name;
    // The comparison is exact although the values are floating point, so surviving rows must come
    // back without being recalculated.
    EXPECT_EQ(removed->coordinates, coordinates) << c.name;
    // Sanitizing records the aromatic ring count as a computed property.
    model::MoleculeProperties kept = removed->properties;
    // Clearing works on a copy. The bookkeeping key is removed as well, because the properties
    // compared against never held one.
    ASSERT_TRUE(model::clear_computed_props(kept.props).has_value());
    kept.props.remove(model::computed_props_key);
    EXPECT_EQ(kept, properties) << c.name;
  }
}

}  // namespace
