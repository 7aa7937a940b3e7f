/*
 * Exercises how stereo marks are chosen and drawn. Molecules are built from compact row text,
 * tagged by editing rows, and passed with a ConformerView to three layers: wedge selection and
 * planning, which map bond indices to the centre each bond marks; the direction of one wedged bond
 * from tag and coordinates; and the final mark of a bond, which takes such a map as input. Results
 * carry either a value or an error whose message is compared word for word, so rewording an error
 * breaks tests here. The first test covers the two sorts on their own.
 */
#include "core/stereo/wedge_selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "core/stereo/bond_stereo_marking.hpp"
#include "core/stereo/source_sort.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;

// Selects without coordinates and without ring information. A failure is recorded with its message
// and an empty selection is returned, so the calling test carries on to its own checks instead of
// reading a missing value.
WedgeSelection select(model::TopologyBlock topology) {
  auto selected = wedge_molecule_bonds(topology, ConformerView::none(), std::nullopt);
  EXPECT_TRUE(selected.has_value()) << selected.error().message();
  return selected ? std::move(selected->first) : WedgeSelection{};
}

TEST(SourceOrderSort, SortsLikeTheReferenceAndKeepsShortListsStable) {
  std::mt19937 random(7);
  // 16 and 17 sit on either side of the length up to which ties must keep their input order.
  for (std::size_t n : {0, 1, 2, 5, 16, 17, 40, 300, 2000}) {
    std::vector<std::int32_t> priority(n);
    // Five values, -3 to 1, make ties certain from six atoms on. The subtraction is unsigned and
    // wraps for small remainders; the cast brings it back, so remainder 0 becomes -3.
    for (auto& p : priority) p = static_cast<std::int32_t>(random() % 5) - 3;
    std::vector<std::uint64_t> atoms(n);
    for (std::size_t i = 0; i < n; ++i) atoms[i] = i;
    std::vector<std::uint64_t> expected = atoms;
    std::ranges::stable_sort(expected, [&](auto x, auto y) { return priority[x] < priority[y]; });
    sort_atoms_by_priority(atoms, priority);
    // Short lists must match a stable sort exactly. Longer ones may order equal priorities
    // differently, so there the test asks for ascending priorities and an unchanged set of atoms.
    if (n <= 16) {
      EXPECT_EQ(atoms, expected) << n;
    } else {
      EXPECT_TRUE(std::ranges::is_sorted(atoms, [&](auto x, auto y) {
        return priority[x] < priority[y];
      })) << n;
      // A list that lost one atom and repeated another could still be in order, so the members are
      // also compared with 0 to n-1.
      std::vector<std::uint64_t> members = atoms;
      std::ranges::sort(members);
      std::vector<std::uint64_t> all(n);
      for (std::size_t i = 0; i < n; ++i) all[i] = i;
      EXPECT_EQ(members, all) << n;
    }
  }
  // Sizes 1, 3, 2, 3 become 3, 3, 2, 1, and the two rings of three keep their input order.
  std::vector<std::vector<std::uint64_t>> rings = {{1}, {1, 2, 3}, {1, 2}, {4, 5, 6}};
  sort_rings_by_size_desc(rings);
  EXPECT_EQ(rings, (std::vector<std::vector<std::uint64_t>>{{1, 2, 3}, {4, 5, 6}, {1, 2}, {1}}));
}

// Covers the preference among a centre's bonds and the cases where nothing is chosen. The hydrogen
// is reached by bond 1 (0-1), listed after 0-2, so picking the first bond would not pass.
TEST(WedgeSelection, CentresChooseTheirBonds) {
  // A hydrogen atom wins outright.
  auto with_h = core_test::rows("C H F Cl Br", "0-2 0-1 0-3 0-4");
  with_h.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  const WedgeSelection h = select(core_test::topology(std::move(with_h)));
  ASSERT_EQ(h.wedges.size(), 1u);
  EXPECT_EQ(h.wedges.begin()->first, 1u);
  EXPECT_EQ(h.wedges.begin()->second, (WedgeChoice{WedgeChoice::chiral_center, 0, 0, 0, 0}));

  // An attachment point is avoided; among the rest the lightest neighbour.
  auto attached = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  // Fluorine on bond 0 would win as the lightest neighbour, but it is marked as the attachment
  // point. Chlorine on bond 1 is then the lightest left, ahead of bromine.
  attached.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCcw;
  (void)attached.atoms[1].body.props.insert("_fromAttchpt", model::PropertyValue::int32(1));
  const WedgeSelection a = select(core_test::topology(std::move(attached)));
  ASSERT_EQ(a.wedges.size(), 1u);
  EXPECT_EQ(a.wedges.begin()->first, 1u);  // 0-Cl

  // A centre already drawn with a wedge gets no new choice; no centre, none.
  auto wedged = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  wedged.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  // Bond 2 begins at atom 0, so this dash already starts at the tagged centre.
  wedged.bonds[2].direction = BondDirection::BeginDash;
  EXPECT_TRUE(select(core_test::topology(std::move(wedged))).wedges.empty());
  EXPECT_TRUE(select(core_test::molecule("C F Cl Br", "0-1 0-2 0-3")).wedges.empty());
}

// For both carbons the other carbon is the lightest neighbour, so both prefer bond 0. Which centre
// gets it is left open.
TEST(WedgeSelection, NeighbouringCentresDoNotShareABond) {
  // Two centres joined by their only cheap bond: the first served takes it,
  // the other falls back on a bond of its own.
  auto rows = core_test::rows("C C I I I I", "0-1 0-2 0-3 1-4 1-5");
  rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCcw;
  const WedgeSelection s = select(core_test::topology(std::move(rows)));
  // The map is keyed by bond, so two entries mean two different bonds.
  ASSERT_EQ(s.wedges.size(), 2u);
  std::vector<std::uint64_t> centres;
  for (const auto& [bond, choice] : s.wedges) centres.push_back(choice.atom);
  // Entries come in bond order, so the centres are sorted before comparing; the check holds
  // whichever centre was served first.
  std::ranges::sort(centres);
  EXPECT_EQ(centres, (std::vector<std::uint64_t>{0, 1}));
}

TEST(WedgeSelection, APlanNoMarkCouldShowIsEmpty) {
  // A centre planned with SSSR rings: nothing without coordinates, its bond
  // with them; a stored wedge elsewhere, or rings still to find, plan as
  // always (and the rings are found for the caller).
  auto centre_rows = [] {
    // Atoms 0 to 3 form the centre; atoms 4 to 6 are a separate three-membered ring on bonds 3 to
    // 5. The ring gives the ring finder something to find and offers a bond far from the centre to
    // edit.
    auto rows = core_test::rows("C F Cl Br C C C", "0-1 0-2 0-3 4-5 5-6 6-4");
    rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
    return rows;
  };
  // Takes the ring information by value, so a plan that refills it changes this copy and the
  // shared sssr stays as it was. The copy's find_type is returned with the wedge count; 99 stands
  // for a failed plan and cannot pass for an expected 0 or 1.
  const auto plan = [](const model::TopologyBlock& topology, const ConformerView& view,
                       RingInfo rings) {
    auto planned = plan_wedge_bonds(topology, view, rings);
    EXPECT_TRUE(planned) << planned.error().message();
    return std::pair{planned ? planned->wedges.size() : 99u, rings.find_type};
  };
  const auto plain = core_test::topology(centre_rows());
  const auto sssr = *new_sssr_ring_info(ring_graph_view(plain));
  // With SSSR rings at hand, no coordinates and no stored mark, the tagged centre gets no wedge in
  // the plan.
  EXPECT_EQ(plan(plain, ConformerView::none(), sssr).first, 0u);
  const std::vector<std::array<double, 2>> drawn = {{0, 0}, {0, 1}, {-0.87, -0.5}, {0.87, -0.5},
                                                    {3, 0},  {4, 0}, {3.5, 0.87}};
  EXPECT_EQ(plan(plain, ConformerView::two_d(drawn), sssr).first, 1u);
  auto stored = centre_rows();
  // Bond 4 (5-6) lies in the ring, away from the centre. Its stored direction alone is enough to
  // bring the centre's wedge back into the plan, even without coordinates.
  stored.bonds[4].direction = BondDirection::Unknown;
  EXPECT_EQ(plan(core_test::topology(std::move(stored)), ConformerView::none(), sssr).first, 1u);
  // The tables fit this molecule, but their kind is Fast, not SSSR. The plan has to find the rings
  // itself, and then it plans the centre's wedge too.
  RingInfo fast;
  init_ring_info(fast, RingFindType::Fast, plain.atoms.size(), plain.bonds.size());
  const auto [count, found] = plan(plain, ConformerView::none(), fast);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(found, RingFindType::Sssr);
}

// Runs the planner and the full selection on the same input and compares the outcomes, failures
// included, so a shortcut in the planner cannot drift from the full result for these rows.
TEST(WedgeSelection, APlanWithoutCentresAgreesWithTheFullRoad) {
  // No tetrahedral centre and no coordinates: whatever else the rows hold (an
  // atropisomer axis, stored wedges, ids that are not their indices), the
  // plan is the one the full road makes.
  const auto with = [](auto edit) {
    // The edit is applied to the finished block, after topology_from_rows has checked it, so it
    // can leave ids that differ from their indices. In the last case atom 4 gets id 9 while bond 3
    // still ends at id 4.
    auto topology = core_test::molecule("C! C! C! C! C! C!", "0-1 0-2 0-3 1-4 1-5");
    edit(topology);
    return topology;
  };
  const std::vector<model::TopologyBlock> cases = {
      with([](auto&) {}),
      with([](auto& rows) { rows.bonds[0].stereo = BondStereo::AtropCw; }),
      with([](auto& rows) { rows.bonds[2].direction = BondDirection::BeginWedge; }),
      with([](auto& rows) {
        rows.bonds[0].stereo = BondStereo::AtropCcw;
        rows.bonds[1].direction = BondDirection::BeginDash;
      }),
      with([](auto& rows) { rows.bonds[3].id = model::BondId(7); }),
      with([](auto& rows) { rows.atoms[4].id = model::AtomId(9); }),
  };
  // Flattens a selection into text such as "2:-1 0": each bond with its choice's kind, then the
  // number of warnings. Map order makes the text the same for equal selections.
  const auto summary = [](const WedgeSelection& selection) {
    std::string out;
    for (const auto& [bond, choice] : selection.wedges) {
      out += std::to_string(bond) + ":" + std::to_string(choice.kind) + " ";
    }
    return out + std::to_string(selection.warnings.size());
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto sssr = *new_sssr_ring_info(ring_graph_view(cases[k]));
    // The planner may write to its ring information, so it gets a copy and both calls start from
    // the same rings.
    RingInfo rings = sssr;
    auto planned = plan_wedge_bonds(cases[k], ConformerView::none(), rings);
    auto full = wedge_molecule_bonds(cases[k], ConformerView::none(), sssr);
    // A refusal counts as agreement when both sides give the same message, so no case is required
    // to succeed.
    EXPECT_EQ(planned ? summary(*planned) : planned.error().message(),
              full ? summary(full->first) : full.error().message())
        << "case " << k;
  }
}

TEST(WedgeSelection, MismatchedRingInformationIsRefused) {
  const auto topology = core_test::molecule("C C C", "0-1 1-2 2-0");
  // Rings found for a two-atom molecule are handed to one with three atoms; the atom counts, 2 and
  // 3, appear in the message.
  auto rings = new_sssr_ring_info(ring_graph_view(core_test::molecule("C C", "0-1")));
  ASSERT_TRUE(rings.has_value());
  auto refused = wedge_molecule_bonds(topology, ConformerView::none(), *rings);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "ring atom membership has 2 rows; expected 3");
}

// A centre 0 with neighbours at 90, 210 and 330 degrees and an implicit H.
model::TopologyBlock three_coordinate(ChiralTag tag) {
  auto rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  rows.atoms[0].body.chiral_tag = tag;
  return core_test::topology(std::move(rows));
}
// One position per atom of three_coordinate, centre first. 0.87 and 0.5 are the rounded cosine and
// sine of 30 degrees, so neighbours lie 120 degrees apart.
const std::vector<std::array<double, 2>> kThree2D = {{0, 0}, {0, 1}, {-0.87, -0.5}, {0.87, -0.5}};

// After the topology come the bond index and the centre atom. The two tags are compared with each
// other, not with named directions.
TEST(WedgeDirection, TheTagDecidesWedgeOrHash) {
  const auto view = ConformerView::two_d(kThree2D);
  auto cw = bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCw), 0, 0, view);
  auto ccw = bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCcw), 0, 0, view);
  ASSERT_TRUE(cw && ccw);
  EXPECT_NE(*cw, *ccw);
  // A 3D conformer reads as its projection.
  std::vector<std::array<double, 3>> lifted;
  // Each atom is lifted by the same 0.7, so x and y, and with them the expected mark, stay as in
  // the flat drawing.
  for (const auto& p : kThree2D) lifted.push_back({p[0], p[1], 0.7});
  EXPECT_EQ(bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCw), 0, 0,
                                 ConformerView::three_d(lifted, true)),
            cw);
  // Without coordinates, or on a degenerate drawing, the stored direction.
  EXPECT_EQ(bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCw), 0, 0,
                                 ConformerView::none()),
            BondDirection::None);
  // Atom 1 lies on the centre, so bond 0 has no length and no angle to judge by.
  const std::vector<std::array<double, 2>> collapsed = {{0, 0}, {0, 0}, {-1, 0}, {1, 0}};
  EXPECT_EQ(bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCw), 0, 0,
                                 ConformerView::two_d(collapsed)),
            BondDirection::None);
}

// Bond 0 points along x in both drawings and the neighbours keep their counterclockwise order. In
// the opposed drawing the gaps are 90, 180 and 90 degrees, in the spread one 120 each; the wide
// gap alone changes the mark.
TEST(WedgeDirection, OpposedNeighboursLeaveTheHydrogenBetween) {
  // The same cyclic order, the other two neighbours 180 degrees apart: the
  // implicit hydrogen then sits between them and the mark flips.
  const std::vector<std::array<double, 2>> opposed = {{0, 0}, {1, 0}, {0, 1}, {0, -1}};
  const std::vector<std::array<double, 2>> spread = {{0, 0}, {1, 0}, {-0.5, 0.87}, {-0.5, -0.87}};
  const auto topology = three_coordinate(ChiralTag::TetrahedralCw);
  auto a = bond_wedge_direction(topology, 0, 0, ConformerView::two_d(opposed));
  auto b = bond_wedge_direction(topology, 0, 0, ConformerView::two_d(spread));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST(WedgeDirection, BadInputGivesTypedErrors) {
  const auto view = ConformerView::two_d(kThree2D);
  // Success reads as "ok", so an input that is wrongly accepted shows up as a text mismatch.
  const auto message = [](const auto& result) {
    return result ? std::string("ok") : result.error().message();
  };
  EXPECT_EQ(message(bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCw), 9, 0, view)),
            "bond 9 is out of range for 3 bonds");
  EXPECT_EQ(message(bond_wedge_direction(three_coordinate(ChiralTag::Unspecified), 0, 0, view)),
            "wedge center 0 has unsupported chiral tag Unspecified");
  // Two positions for four atoms: bond 1 (0-2) needs position 2, the first one missing.
  const std::vector<std::array<double, 2>> short_rows = {{0, 0}, {0, 1}};
  EXPECT_EQ(message(bond_wedge_direction(three_coordinate(ChiralTag::TetrahedralCw), 1, 0,
                                         ConformerView::two_d(short_rows))),
            "source wedge conformer position index 2 is outside 2 entries");
  // Atom 0 was given no tag here either, so the expected message also fixes that the bond order is
  // checked before the tag.
  EXPECT_EQ(message(bond_wedge_direction(core_test::molecule("C C C C", "0=1 0-2 0-3"), 0, 0, view)),
            "bond 0 is not single and cannot be wedged");
}

// C(2,3)=C(4,5): each end with two substituents, no implicit hydrogens.
struct DoubleBondCase {
  model::TopologyBlock topology;
  ValenceRows valences;
  RingInfo rings;
  // The context is built from the addresses of this object's members, so the case must outlive it
  // and must not be replaced while it is in use.
  BondStereoMarkingContext context() const { return {&topology, &valences, &rings, false}; }
};

DoubleBondCase double_bond(std::array<std::int32_t, 4> ranks, model::BondStereo stereo) {
  auto rows = core_test::rows("C! C! F! Cl! Br! I!", "0=1 0-2 0-3 1-4 1-5");
  rows.bonds[0].stereo = stereo;
  // ranks[0] and ranks[1] go to atoms 2 and 3 on one end of the double bond, ranks[2] and ranks[3]
  // to atoms 4 and 5 on the other. Equal ranks within a pair make that end symmetric.
  for (std::size_t k = 0; k < 4; ++k) {
    (void)rows.atoms[k + 2].body.props.insert("_ChiralAtomRank",
                                               model::PropertyValue::int32(ranks[k]));
  }
  DoubleBondCase c{core_test::topology(std::move(rows)), {{4, 4, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}, {}};
  c.rings = *new_sssr_ring_info(ring_graph_view(c.topology));
  return c;
}

// With unspecified stereo the double bond is crossed when both ends have distinct ranks: 1, 2 and
// 3, 4 qualify, while 1, 1 does not. An explicit Any crosses it even with the tie, and bond 1, a
// single bond, stays plain.
TEST(BondStereoMarking, DoubleBondsAreCrossedWhenTheirStereoIsOpen) {
  const std::map<std::uint64_t, WedgeChoice> none;
  const auto mark = [&](const DoubleBondCase& c, std::uint64_t bond) {
    auto marked = bond_stereo_marking(c.context(), none, bond, ConformerView::none());
    EXPECT_TRUE(marked.has_value()) << marked.error().message();
    // The fallback equals the plain marking several cases expect, so it is the check above that
    // reveals a failure.
    return marked.value_or(BondStereoMarking{});
  };
  const BondStereoMarking crossed{BondDirection::EitherDouble, 3, false};
  EXPECT_EQ(mark(double_bond({1, 2, 3, 4}, model::BondStereo::None), 0), crossed);
  EXPECT_EQ(mark(double_bond({1, 1, 3, 4}, model::BondStereo::None), 0), BondStereoMarking{});
  EXPECT_EQ(mark(double_bond({1, 1, 3, 4}, model::BondStereo::Any), 0), crossed);
  EXPECT_EQ(mark(double_bond({1, 2, 3, 4}, model::BondStereo::None), 1), BondStereoMarking{});

  DoubleBondCase slashed = double_bond({1, 2, 3, 4}, model::BondStereo::None);
  // A slanted single bond next to the double bond already expresses a geometry, so no cross is
  // drawn.
  slashed.topology.bonds[1].direction = BondDirection::EndUpRight;
  EXPECT_EQ(mark(slashed, 0), BondStereoMarking{});
  DoubleBondCase wavy = double_bond({1, 2, 3, 4}, model::BondStereo::Any);
  // A wavy neighbour already says the stereo is open: the double bond stays plain even for Any,
  // and the wavy bond carries the mark itself.
  wavy.topology.bonds[1].direction = BondDirection::Unknown;
  EXPECT_EQ(mark(wavy, 0), BondStereoMarking{});
  EXPECT_EQ(mark(wavy, 1), (BondStereoMarking{BondDirection::Unknown, 4, false}));

  // Atom 2's integer rank is replaced by a floating-point 1. The stored type is what counts, so
  // even a whole number is refused.
  DoubleBondCase odd = double_bond({1, 2, 3, 4}, model::BondStereo::None);
  (void)odd.topology.atoms[2].body.props.insert("_ChiralAtomRank", model::PropertyValue::float64(1));
  auto failed = bond_stereo_marking(odd.context(), none, 0, ConformerView::none());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "atom 2 property _ChiralAtomRank has Double value, expected an integer stereo rank");
  // The same faulty rank is still in place, yet the range error is reported: the bond index is
  // checked before ranks are read.
  auto outside = bond_stereo_marking(odd.context(), none, 9, ConformerView::none());
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message(), "bond 9 is out of range for 5 bonds");
}

// Bond 0 runs from fluorine to the centre, atom 1. Since a wedge starts at the begin atom, the
// bond must be written with its ends swapped, which reverse reports.
TEST(BondStereoMarking, ACentreChoiceAtTheEndAtomIsWrittenReversed) {
  auto rows = core_test::rows("F C Cl Br", "0-1 1-2 1-3");
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCw;
  const auto topology = core_test::topology(std::move(rows));
  // The centre has three single bonds and one implicit hydrogen, which completes its four
  // neighbours.
  const ValenceRows valences{{1, 3, 1, 1}, {0, 1, 0, 0}};
  RingInfo rings;
  const BondStereoMarkingContext context{&topology, &valences, &rings, false};
  const std::map<std::uint64_t, WedgeChoice> wedges{{0, WedgeChoice{-1, 1, 0, 0, 0}}};
  const std::vector<std::array<double, 2>> xy = {{0, 1}, {0, 0}, {-0.87, -0.5}, {0.87, -0.5}};
  auto marked = bond_stereo_marking(context, wedges, 0, ConformerView::two_d(xy));
  ASSERT_TRUE(marked.has_value()) << marked.error().message();
  // Either code is accepted, as this test is about the reversal and not about which mark the tag
  // gives.
  EXPECT_TRUE(marked->mol_code == 1 || marked->mol_code == 6);
  EXPECT_TRUE(marked->reverse);
  // With an empty map no centre has claimed bond 1, so it is written plain although its begin atom
  // is tagged.
  auto plain = bond_stereo_marking(context, {}, 1, ConformerView::two_d(xy));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, BondStereoMarking{});
}

}  // namespace
}  // namespace tarvex::core
