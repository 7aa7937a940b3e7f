// The legacy perception driver: what clean mode removes, what it keeps, ring
// stereo partners, possible centres and the ring information it builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stereo/ring_stereo.hpp"
#include "legacy_test_support.hpp"

namespace {

using namespace legacy_test;
using tarvex::core::RingFindType;
using tarvex::model::BondDirection;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;

// Null means the atom has no such entry, so callers test the pointer before reading it. The
// pointer leads into the topology passed in, which has to outlive it: tests that read the value
// keep the outcome in a local first.
const tarvex::model::PropertyValue* prop(const tarvex::model::TopologyBlock& topology,
                                         std::uint64_t atom, std::string_view key) {
  return topology.atoms[atom].body.props.get(key);
}

// The last argument asks for possible centres to be flagged. With it off, and no tag, direction or
// double bond in ethanol, perception has no use for CIP ranks and leaves the atoms without them.
TEST(LegacyPerception, NothingToPerceiveComputesNoRanks) {
  const auto outcome = perceive(core_test::rows("C C O", "0-1 1-2"), true, false);
  for (std::uint64_t atom = 0; atom < 3; ++atom) {
    EXPECT_EQ(prop(outcome.topology, atom, "_CIPRank"), nullptr);
  }
}

TEST(LegacyPerception, FlagPossibleMarksCentresAndComputesRanks) {
  // 2-butanol without a tag: its centre is possible but gets no code.
  const auto outcome = perceive(core_test::rows("C C O C C", "0-1 1-2 1-3 3-4"), true, true);
  const auto* possible = prop(outcome.topology, 1, "_ChiralityPossible");
  ASSERT_NE(possible, nullptr);
  // The flag is stored as a signed integer, so the kind is checked before the value is read
  // through the pointer.
  ASSERT_NE(possible->if_int(), nullptr);
  EXPECT_EQ(*possible->if_int(), 1);
  // Atom 0 is a methyl carbon with three like hydrogens, so it cannot be a centre. It still gets a
  // rank below, because ranks are written for the whole molecule once something needs them.
  EXPECT_EQ(prop(outcome.topology, 0, "_ChiralityPossible"), nullptr);
  EXPECT_EQ(cip_code(outcome.topology, 1), "");
  EXPECT_NE(prop(outcome.topology, 0, "_CIPRank"), nullptr);
}

TEST(LegacyPerception, CleanModeTurnsEitherDoubleIntoAny) {
  auto rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  // The mark sits on the double bond itself (bond 1), not on a neighbouring single bond. Clean
  // mode moves that meaning into the stereo field as Any, resets the direction and names no
  // reference atoms.
  direct(rows, 1, BondDirection::EitherDouble);
  const auto outcome = perceive(rows);
  const auto& bond = outcome.topology.bonds[1];
  EXPECT_EQ(bond.stereo, BondStereo::Any);
  EXPECT_TRUE(bond.stereo_atoms.empty());
  EXPECT_EQ(bond.direction, BondDirection::None);
}

TEST(LegacyPerception, SmallRingDoubleBondsLoseStereo) {
  // Seven ring atoms: only cis fits, the mark goes. Eight: the bond stays
  // a double bond of unknown geometry.
  auto seven = core_test::rows("C C C C C C C", core_test::ring_bonds(7, '-'));
  // The ring helper is asked for single bonds throughout, so one of them is turned into the double
  // bond here before it is marked.
  seven.bonds[0].order = tarvex::model::BondOrder::Double;
  direct(seven, 0, BondDirection::EitherDouble);
  const auto small = perceive(seven);
  EXPECT_EQ(small.topology.bonds[0].stereo, BondStereo::None);
  EXPECT_EQ(small.topology.bonds[0].direction, BondDirection::None);

  auto eight = core_test::rows("C C C C C C C C", core_test::ring_bonds(8, '-'));
  eight.bonds[0].order = tarvex::model::BondOrder::Double;
  direct(eight, 0, BondDirection::EitherDouble);
  EXPECT_EQ(perceive(eight).topology.bonds[0].stereo, BondStereo::Any);
}

TEST(LegacyPerception, TerminalAnyDoubleBondIsCleared) {
  auto rows = core_test::rows("C C C", "0-1 1=2");
  // Atom 2 ends the chain and carries two like hydrogens, so the bond has no two geometries to
  // tell apart. Any is set straight in the stereo field here, so the clearing does not depend on a
  // direction mark.
  rows.bonds[1].stereo = BondStereo::Any;
  const auto outcome = perceive(rows);
  EXPECT_EQ(outcome.topology.bonds[1].stereo, BondStereo::None);
}

TEST(LegacyPerception, UncodedTagLosesItsCarrierHydrogen) {
  // 2-propanol written with its centre hydrogen stored on the atom.
  auto rows = core_test::rows("C CH O C", "0-1 1-2 1-3");
  // The two methyls tie, so this tag cannot yield a code and clean mode drops it. The stored
  // hydrogen was there to support the tag and is released along with it.
  tag(rows, 1, ChiralTag::TetrahedralCcw);
  rows.atoms[1].body.no_implicit = true;
  const auto outcome = perceive(rows);
  const auto& atom = outcome.topology.atoms[1];
  EXPECT_EQ(atom.body.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(atom.body.explicit_hydrogens, 0);
  EXPECT_FALSE(atom.body.no_implicit);
  ASSERT_EQ(outcome.valence_updates.size(), 1u);
  // Atom 1 now has explicit valence 3, from its three single bonds, and one implicit hydrogen. The
  // hydrogen moved from one count to the other, so the total stays 4; the update lets a caller
  // correct valence rows computed before the run.
  EXPECT_EQ(outcome.valence_updates[0], (tarvex::core::ValenceUpdate{1, 3, 1}));
}

TEST(LegacyPerception, OldCodesSurviveOnlyWithoutCleanMode) {
  // L-alanine is S; a stale "R" stays when not cleaning.
  auto rows = core_test::rows("N C C C O O", "0-1 1-2 1-3 3=4 3-5");
  tag(rows, 1, ChiralTag::TetrahedralCw);
  (void)rows.atoms[1].body.props.insert("_CIPCode", tarvex::model::property_value_from_str("R"));
  // The tag alone would give S, so reading R shows that the stored code was left in place. The
  // clean run on the next line drops it and derives the code afresh.
  EXPECT_EQ(cip_code(perceive(rows, false).topology, 1), "R");
  EXPECT_EQ(cip_code(perceive(rows, true).topology, 1), "S");
}

TEST(LegacyPerception, CleanModeClearsBondCodesFromEveryStoreShape) {
  // Bonds hold copies of a few stores, as a reader gives them: one with a
  // stale code, and more codeless ones than a run remembers, each again
  // after others; a store with the code placed after each of them.
  auto rows = core_test::rows("C C C C C C C C C C C C C C C C C C C C",
                              "0-1 1-2 2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10 10-11 11-12 12-13 13-14 "
                              "14-15 15-16 16-17 17-18 18-19");
  tarvex::model::PropertyStore coded;
  (void)coded.insert("_MolFileBondType", tarvex::model::property_value_from_str("1"));
  (void)coded.insert("_CIPCode", tarvex::model::property_value_from_str("E"));
  std::vector<tarvex::model::PropertyStore> codeless(6);
  for (std::size_t k = 0; k < codeless.size(); ++k) {
    (void)codeless[k].insert("_MolFileBondType",
                             tarvex::model::property_value_from_str(std::to_string(k)));
  }
  // One entry per bond: a number picks that codeless store, and -1 picks the coded one. Bonds 6,
  // 9, 14 and 17 therefore hold the stale code, between runs of stores seen earlier and stores
  // seen for the first time.
  const std::vector<int> shape = {0, 1, 2, 3, 4, 5, -1, 0, 1, -1, 5, 4, 3, 2, -1, 0, 0, -1, 1};
  for (std::size_t b = 0; b < shape.size(); ++b) {
    rows.bonds[b].properties = shape[b] < 0 ? coded : codeless[static_cast<std::size_t>(shape[b])];
  }
  for (const bool clean : {true, false}) {
    const auto outcome = perceive(rows, clean);
    for (std::size_t b = 0; b < shape.size(); ++b) {
      const auto& props = outcome.topology.bonds[b].properties;
      // For bond 6 (shape -1) the code is gone after the clean run and present after the other.
      // For bond 0 (shape 0) it is absent both times.
      EXPECT_EQ(props.contains("_CIPCode"), !clean && shape[b] < 0) << b;
      const auto* type = props.get("_MolFileBondType");
      ASSERT_NE(type, nullptr) << b;
      // Clearing the code must leave the rest of the store alone. A bond handed another bond's
      // store by mistake would show the wrong digit, except that the coded store and codeless
      // store 1 both say "1"; the code check above tells those two apart.
      EXPECT_EQ(type->if_string()->view(),
                shape[b] < 0 ? "1" : std::to_string(shape[b])) << b;
    }
  }
}

// Plain cyclohexane has no stereo, yet the ring information is still built and handed back. Its
// kind depends on the mode: the fast search without cleaning, the symmetrized ring set with it.
TEST(LegacyPerception, RingSlotHoldsTheRingInformationBuilt) {
  auto rows = core_test::rows("C C C C C C", core_test::ring_bonds(6, '-'));
  const auto fast = perceive(rows, false);
  ASSERT_TRUE(fast.built_ring_info.has_value());
  EXPECT_EQ(fast.built_ring_info->find_type, RingFindType::Fast);
  const auto clean = perceive(rows, true);
  ASSERT_TRUE(clean.built_ring_info.has_value());
  EXPECT_EQ(clean.built_ring_info->find_type, RingFindType::SymmSssr);
}

TEST(LegacyPerception, OtherTagAloneIsNoStereo) {
  auto rows = core_test::rows("C C O C C", "0-1 1-2 1-3 3-4");
  // The same untagged skeleton gets ranks when possible centres are asked for. Here they are not,
  // and a tag other than the two tetrahedral ones does not count as stereo to perceive.
  tag(rows, 1, ChiralTag::Other);
  EXPECT_EQ(prop(perceive(rows).topology, 1, "_CIPRank"), nullptr);
}

TEST(LegacyPerception, ConflictingMarksAtOneEndAreCleared) {
  // Both neighbours of C1 point the same way: no stereo, and C1's other
  // bonds lose their marks.
  auto rows = core_test::rows("C C C C Cl", "0-1 1=2 2-3 1-4");
  // Bond 0 ends at C1 and points up, so C0 lies below C1. Bond 3 starts at C1 and points down, so
  // the chlorine lies below it too. Two substituents on one side of the double bond contradict
  // each other.
  direct(rows, 0, BondDirection::EndUpRight);
  direct(rows, 3, BondDirection::EndDownRight);  // 1-4 from C1: opposite of bond 0 seen from C1
  direct(rows, 2, BondDirection::EndUpRight);
  const auto outcome = perceive(rows, false);
  EXPECT_EQ(outcome.topology.bonds[1].stereo, BondStereo::None);
  EXPECT_EQ(outcome.topology.bonds[0].direction, BondDirection::None);
  EXPECT_EQ(outcome.topology.bonds[3].direction, BondDirection::None);
}

TEST(LegacyPerception, WavyNeighbourMakesTheDoubleBondAny) {
  auto rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  direct(rows, 0, BondDirection::EndUpRight);
  direct(rows, 2, BondDirection::EndUpRight);
  // Without this flag the two equal marks would make the bond E, as in the textbook 2-butene case.
  // Unlike a mark on the double bond itself, a wavy neighbour leaves the two reference atoms
  // recorded.
  rows.bonds[2].unknown_stereo = true;
  const auto outcome = perceive(rows, false);
  EXPECT_EQ(outcome.topology.bonds[1].stereo, BondStereo::Any);
  EXPECT_EQ(outcome.topology.bonds[1].stereo_atoms.size(), 2u);
}

// cis- and trans-1,4-dimethylcyclohexane: ring carbons 0..5, methyls 6 on
// C0 and 7 on C3. Neither ring carbon has four different CIP neighbours, yet
// the tags describe a real diastereomer, so they are kept and linked.
core_test::Rows dimethylcyclohexane(ChiralTag first, ChiralTag second) {
  // Stored order at C0 is C1, H, C5, C6 and at C3 it is C2, H, C4, C7. The ring neighbours run in
  // opposite senses, so equal tags put the methyls on opposite faces: the trans isomer.
  auto rows = core_test::rows("C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-6 3-7");
  tag(rows, 0, first);
  tag(rows, 3, second);
  return rows;
}

TEST(LegacyRingStereo, PartnersKeepTheirTagsAndRecordEachOther) {
  const auto same =
      perceive(dimethylcyclohexane(ChiralTag::TetrahedralCw, ChiralTag::TetrahedralCw));
  EXPECT_EQ(same.topology.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(same.topology.atoms[3].body.chiral_tag, ChiralTag::TetrahedralCw);
  const auto* partners = prop(same.topology, 0, "_ringStereoAtoms");
  ASSERT_NE(partners, nullptr);
  ASSERT_NE(partners->if_int_vector(), nullptr);
  // Partners are stored as atom index plus one, so 4 means atom 3 and atom 0 can carry a sign as
  // well. The sign is positive when the two tags are equal and negative when they differ, as in
  // the -4 further down; it does not state cis or trans.
  EXPECT_EQ(*partners->if_int_vector(), std::vector<std::int32_t>{4});
  const auto* back = prop(same.topology, 3, "_ringStereoAtoms");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back->if_int_vector(), std::vector<std::int32_t>{1});
  const auto* candidate = prop(same.topology, 0, "_ringStereochemCand");
  ASSERT_NE(candidate, nullptr);
  ASSERT_NE(candidate->if_bool(), nullptr);
  EXPECT_TRUE(*candidate->if_bool());

  const auto differ =
      perceive(dimethylcyclohexane(ChiralTag::TetrahedralCw, ChiralTag::TetrahedralCcw));
  const auto* opposite = prop(differ.topology, 0, "_ringStereoAtoms");
  ASSERT_NE(opposite, nullptr);
  EXPECT_EQ(*opposite->if_int_vector(), std::vector<std::int32_t>{-4});
}

// C0 sees two identical ring paths, so it gets no CIP code, and with C3 untagged it has no ring
// partner either. Nothing is left to justify the tag.
TEST(LegacyRingStereo, LoneRingCandidateLosesItsTag) {
  const auto outcome =
      perceive(dimethylcyclohexane(ChiralTag::TetrahedralCw, ChiralTag::Unspecified));
  EXPECT_EQ(outcome.topology.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
}

TEST(LegacyRingStereo, ThreePartnersAreLinkedPairwise) {
  // 1,3,5-trimethylcyclohexane: each tagged ring carbon lists the other two.
  auto rows = core_test::rows("C C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-6 2-7 4-8");
  tag(rows, 0, ChiralTag::TetrahedralCw);
  tag(rows, 2, ChiralTag::TetrahedralCw);
  tag(rows, 4, ChiralTag::TetrahedralCcw);
  auto topology = core_test::topology(rows);
  const auto valence_rows = valences(topology);
  const auto rings = symm_rings(topology);
  const std::vector<std::uint32_t> ranks =
      tarvex::core::compute_cip_ranks(topology, valence_rows, nullptr).value();
  auto cases = tarvex::core::find_ring_stereo_special_cases(
      topology, valence_rows.implicit_hydrogens, rings, ranks, true);
  ASSERT_TRUE(cases.has_value()) << cases.error().message();
  // An entry holds an atom, its partner and whether their tags are equal. Atoms 0 and 2 share a
  // tag and atom 4 differs, so 0-2 is true and both pairs with 4 are false. Three atoms with two
  // partners give six entries, ordered by atom and then by partner.
  const std::vector<tarvex::core::RingStereoRelation> expected{
      {0, 2, true}, {0, 4, false}, {2, 0, true}, {2, 4, false}, {4, 0, false}, {4, 2, false}};
  EXPECT_EQ(cases->relations, expected);
  EXPECT_TRUE(cases->special[0]);
  EXPECT_TRUE(cases->special[4]);
  EXPECT_FALSE(cases->special[1]);
}

TEST(LegacyRingStereo, StoredPropertyOfWrongKindIsAnError) {
  auto rows = dimethylcyclohexane(ChiralTag::TetrahedralCw, ChiralTag::TetrahedralCw);
  (void)rows.atoms[0].body.props.insert("_ringStereochemCand",
                                        tarvex::model::PropertyValue::int32(1));
  auto topology = core_test::topology(rows);
  const auto valence_rows = valences(topology);
  // The fault lies in a property already stored on atom 0: an integer where a bool is expected. It
  // is reported rather than converted, and eight zero ranks are enough to reach it.
  auto cases = tarvex::core::find_ring_stereo_special_cases(
      topology, valence_rows.implicit_hydrogens, symm_rings(topology),
      std::vector<std::uint32_t>(8, 0), false);
  ASSERT_FALSE(cases.has_value());
  EXPECT_EQ(cases.error().message(), "atom 0 property _ringStereochemCand has invalid kind Int");
}

}  // namespace

namespace {

TEST(LegacyPerception, MissingValencesAreTypedErrors) {
  auto topology = core_test::molecule("C C O", "0-1 1-2");
  // Both valence rows are empty, and the error names the implicit one at the first atom. Callers
  // can branch on the variant name instead of parsing the message.
  auto outcome = tarvex::core::assign_stereochemistry_legacy(
      topology, tarvex::core::ValenceRows{}, tarvex::core::RingInfo{}, true, false);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().variant_name(), "Valence");
  EXPECT_EQ(outcome.error().message(), "implicit valence is not available for atom 0");
}

TEST(LegacyPerception, FaultsSurfaceWhereTheRunFirstMeetsThem) {
  // 2-butanol's centre (atom 1) is found before the sulfoxide sulfur (atom
  // 5), whose explicit valence is unreadable; atom 0's map number is out of
  // range. The ranks, computed at atom 0 as the atom pass begins, fail
  // first; without the bad map number the sulfur's fault shows.
  for (const bool bad_map : {true, false}) {
    auto topology = core_test::molecule("C C O C C S O C", "0-1 1-2 1-3 3-4 4-5 5=6 5-7");
    if (bad_map) topology.atoms[0].body.atom_map = 2147483648U;
    auto valence_rows = valences(topology);
    // The low byte 0xff reads as -1, which stands for a valence that was not computed.
    valence_rows.explicit_valence[5] = 0xff;
    // Flagging possible centres is switched on because the molecule carries no tags or marks;
    // without it the atom pass would have no reason to compute ranks, and the map number would go
    // unnoticed.
    auto outcome = tarvex::core::assign_stereochemistry_legacy(topology, valence_rows,
                                                               tarvex::core::RingInfo{}, true, true);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().variant_name(), bad_map ? "CipRank" : "Valence");
    EXPECT_EQ(outcome.error().message(),
              bad_map ? "atom map number 2147483648 on atom 0 exceeds the source signed-int range"
                      : "explicit valence is not available for atom 5");
  }
}

TEST(LegacyPerception, EmptyMoleculeIsFine) {
  const auto outcome = legacy_test::perceive(core_test::rows(""), true, true);
  EXPECT_TRUE(outcome.topology.atoms.empty());
}

}  // namespace
