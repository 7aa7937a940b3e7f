/*
 * Checks how wedge and hash marks are chosen for an atropisomer axis, both by the planner, which
 * returns choices, claims and warnings, and by the call that writes the result into the molecule.
 * The planning tests build a small molecule from text, label one bond as the axis and go through
 * plan(), which computes the rings first because the planner takes them as input. The tests of
 * refused input and of the in-place call go to the library directly, since they look at errors, at
 * the ring slot or at the changed rows. The geometry helpers behind the marks are checked on their
 * own with degenerate bonds.
 */
#include "core/stereo/atropisomer_wedging.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::BondStereo;

// An axis 0-1 between two three-coordinate atoms with chain substituents:
// 0 carries 2 and 3, 1 carries 4 and 5.
model::TopologyBlock chain_axis(BondStereo label) {
  // Bond ids follow the order of the bond text: 0 is the axis, 1 and 2 are 0-2 and 0-3 at end 0, 3
  // and 4 are 1-4 and 1-5 at end 1. The expected ids in the tests rest on this order.
  auto rows = core_test::rows("C! C! C! C! C! C!", "0-1 0-2 0-3 1-4 1-5");
  rows.bonds[0].stereo = label;
  return core_test::topology(std::move(rows));
}

RingInfo sssr(const model::TopologyBlock& topology) {
  auto rings = new_sssr_ring_info(ring_graph_view(topology));
  EXPECT_TRUE(rings.has_value());
  return std::move(*rings);
}

// Bonds in `excluded` are withheld from the choice by id. A failed plan is reported here and comes
// back as an empty one, so callers assert the number of choices before they index into it.
AtropWedgePlan plan(const model::TopologyBlock& topology, const ConformerView& view,
                    const std::set<std::uint64_t>& excluded = {}) {
  const RingInfo rings = sssr(topology);
  auto planned = plan_atropisomer_wedges(topology, nullptr, &rings, view, excluded);
  // The streamed message is evaluated just when the check fails, so error() is not called on a
  // plan that succeeded.
  EXPECT_TRUE(planned.has_value()) << planned.error().message();
  return planned ? std::move(*planned) : AtropWedgePlan{};
}

TEST(AtropisomerWedging, WithoutCoordinatesTheLabelPicksTheMark) {
  // CW: end 0 position 0 would be a hash, position 1 a wedge; the wedge wins
  // the tie. CCW flips every mark: position 0 is a wedge and stays first.
  const AtropWedgePlan cw = plan(chain_axis(BondStereo::AtropCw), ConformerView::none());
  ASSERT_EQ(cw.choices.size(), 1u);
  // `first` is the id of the marked bond, while `axis` below is the id of the axis bond and
  // `begin` the atom at the narrow end of the mark. Kind 1 is a wedge and kind 2 a hash.
  EXPECT_EQ(cw.choices[0].first, 2u);  // bond 0-3
  EXPECT_EQ(cw.choices[0].second.kind, 1);
  EXPECT_EQ(cw.choices[0].second.begin, 0u);
  EXPECT_EQ(cw.choices[0].second.axis, 0u);
  // A claimed bond is one that carried no mark before and was newly picked for the axis; the
  // choice for a bond that was already marked is not listed here.
  EXPECT_EQ(cw.claimed, std::vector<std::uint64_t>{2});

  const AtropWedgePlan ccw = plan(chain_axis(BondStereo::AtropCcw), ConformerView::none());
  ASSERT_EQ(ccw.choices.size(), 1u);
  EXPECT_EQ(ccw.choices[0].first, 1u);  // bond 0-2
  EXPECT_EQ(ccw.choices[0].second.kind, 1);
  EXPECT_TRUE(ccw.warnings.empty());
}

TEST(AtropisomerWedging, AnExistingMarkKeepsItsBondAndGetsItsDirection) {
  auto rows = core_test::rows("C! C! C! C! C! C!", "0-1 0-2 0-3 1-4 1-5");
  rows.bonds[0].stereo = BondStereo::AtropCw;
  // The old mark fixes which bond is used, not which way it points. Without it this CW axis would
  // take bond 2 as a wedge, as in the test above; with it the plan stays on bond 1, where CW calls
  // for a hash.
  rows.bonds[1].direction = BondDirection::BeginWedge;  // 0-2, position 0 at end 0
  const AtropWedgePlan planned = plan(core_test::topology(std::move(rows)), ConformerView::none());
  ASSERT_EQ(planned.choices.size(), 1u);
  EXPECT_EQ(planned.choices[0].first, 1u);
  EXPECT_EQ(planned.choices[0].second.kind, 2);  // recomputed: a hash
  EXPECT_TRUE(planned.claimed.empty());
}

TEST(AtropisomerWedging, UnmarkableAxesWarn) {
  // Every candidate excluded: warning 7 and its line on standard error.
  auto rows = core_test::rows("C! C! C! C! C! C!", "3-4 3-0 3-1 4-2 4-5");
  // Bond 0 is the axis 3-4 here, so the atom numbers differ from the bond id. That lets the checks
  // tell the two apart: the printed line names atoms 3 and 4, the warning names bond 0.
  rows.bonds[0].stereo = BondStereo::AtropCw;
  const auto topology = core_test::topology(std::move(rows));
  // Capturing has to start before the plan is made, and GetCapturedStderr() ends it, so the text
  // holds what this one call printed.
  testing::internal::CaptureStderr();
  const AtropWedgePlan none = plan(topology, ConformerView::none(), {1, 2, 3, 4});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to find a good bond to set as UP or DOWN for an atropisomer - atoms are: 3 4\n");
  EXPECT_EQ(none.warnings, (std::vector<WedgeWarning>{{0, atrop_warning::no_candidate}}));
  EXPECT_TRUE(none.choices.empty());

  // A wavy bond at an end: warning 1, nothing printed.
  auto wavy = core_test::rows("C! C! C! C! C! C!", "0-1 0-2 0-3 1-4 1-5");
  wavy.bonds[0].stereo = BondStereo::AtropCw;
  // Bond 4 is 1-5. One wavy bond is enough to give up the axis, although 0-2, 0-3 and 1-4 are
  // still free to take a mark.
  wavy.bonds[4].direction = BondDirection::Unknown;
  const AtropWedgePlan warned = plan(core_test::topology(std::move(wavy)), ConformerView::none());
  EXPECT_EQ(warned.warnings, (std::vector<WedgeWarning>{{0, atrop_warning::wavy_bond}}));

  // A four-coordinate end is no axis; a double bond carrying the label neither.
  auto crowded = core_test::rows("C! C! C! C! C! C! C!", "0-1 0-2 0-3 0-6 1-4 1-5");
  crowded.bonds[0].stereo = BondStereo::AtropCw;
  // Atom 0 has the neighbours 1, 2, 3 and 6. Comparing with a default plan shows that the label is
  // passed over silently: no choice, no claim and no warning.
  EXPECT_EQ(plan(core_test::topology(std::move(crowded)), ConformerView::none()), AtropWedgePlan{});
}

TEST(AtropisomerWedging, RingBondsWinWithCoordinatesAndChainBondsWithout) {
  // Axis 0-6 from a six-ring atom to a chain atom carrying 7 and 8.
  auto rows = core_test::rows("C! C! C! C! C! C! C! C! C!",
                              "0-1 1-2 2-3 3-4 4-5 5-0 0-6 6-7 6-8");
  // Bonds 0 to 5 form the ring, 6 is the axis, 7 and 8 are the chain bonds. An id below 6
  // therefore means a ring bond and one above 6 a chain bond in the checks below.
  rows.bonds[6].stereo = BondStereo::AtropCw;
  const auto topology = core_test::topology(std::move(rows));
  // A regular hexagon of side 1.5 with atom 0 at the origin; the axis runs along +x to atom 6, and
  // atoms 7 and 8 lie symmetrically above and below it.
  const std::vector<std::array<double, 2>> xy = {{0, 0},     {-0.75, 1.3}, {-2.25, 1.3},
                                                 {-3, 0},    {-2.25, -1.3}, {-0.75, -1.3},
                                                 {1.5, 0},   {2.25, 1.3},  {2.25, -1.3}};
  const AtropWedgePlan flat = plan(topology, ConformerView::two_d(xy));
  ASSERT_EQ(flat.choices.size(), 1u);
  EXPECT_LT(flat.choices[0].first, 6u) << "a ring bond of atom 0";
  // The narrow end is the axis atom. The ring bonds at atom 0 are 0-1 and 5-0, and the second is
  // stored with atom 5 first, so `begin` need not be the first atom of the bond row.
  EXPECT_EQ(flat.choices[0].second.begin, 0u);
  const AtropWedgePlan bare = plan(topology, ConformerView::none());
  ASSERT_EQ(bare.choices.size(), 1u);
  EXPECT_GT(bare.choices[0].first, 6u) << "a chain bond of atom 6";
  EXPECT_EQ(bare.choices[0].second.begin, 6u);

  // In 2D the label flips every computed mark, so the other ring bond is now
  // the wedge; in 3D the height alone decides.
  auto flipped_rows = core_test::rows("C! C! C! C! C! C! C! C! C!",
                                      "0-1 1-2 2-3 3-4 4-5 5-0 0-6 6-7 6-8");
  flipped_rows.bonds[6].stereo = BondStereo::AtropCcw;
  const auto flipped = core_test::topology(std::move(flipped_rows));
  const AtropWedgePlan other = plan(flipped, ConformerView::two_d(xy));
  ASSERT_EQ(other.choices.size(), 1u);
  EXPECT_LT(other.choices[0].first, 6u);
  // Both plans choose a wedge over a hash. Flipping the label turns the wedge on one ring bond
  // into a hash and the hash on the other into a wedge, so the choice moves to the other bond
  // while the kind stays 1.
  EXPECT_NE(other.choices[0].first, flat.choices[0].first);
  EXPECT_EQ(other.choices[0].second.kind, 1);
  EXPECT_EQ(flat.choices[0].second.kind, 1);

  std::vector<std::array<double, 3>> xyz;
  // All heights start at zero, so raising atom 1 afterwards leaves 0-1 as the one bond at atom 0
  // with a height difference.
  for (const auto& p : xy) xyz.push_back({p[0], p[1], 0.0});
  xyz[1][2] = 0.5;  // above atom 0
  // The two molecules differ just in the label. Bond 0 must come out as a wedge for both, which
  // shows that the label does not flip marks read from heights.
  for (const auto* molecule : {&topology, &flipped}) {
    const AtropWedgePlan deep = plan(*molecule, ConformerView::three_d(xyz, true));
    ASSERT_EQ(deep.claimed, std::vector<std::uint64_t>{0});
    EXPECT_EQ(deep.choices[0].second.kind, 1) << "the bond to the raised atom is a wedge";
  }
}

TEST(AtropisomerWedging, GeometryEdges) {
  // Points 0 and 2 coincide, so the pair 0-2 has no direction to build a frame from.
  const std::vector<std::array<double, 2>> flat = {{0, 0}, {2, 0}, {0, 0}};
  auto frame = bond_frame_of_reference(0, 1, ConformerView::two_d(flat));
  // The result has two layers: the outer one says whether the call succeeded, the inner one
  // whether a frame exists. A bond of zero length is a success without a frame, not an error.
  ASSERT_TRUE(frame && *frame);
  EXPECT_EQ((*frame)->y, (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ((*frame)->z, (std::array<double, 3>{0, 0, 1}));
  auto none = bond_frame_of_reference(0, 2, ConformerView::two_d(flat));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  const std::vector<std::array<double, 3>> up = {{0, 0, 0}, {0, 0, 1.5}, {0, 0, 1e-8}};
  auto vertical = bond_frame_of_reference(0, 1, ConformerView::three_d(up, true));
  ASSERT_TRUE(vertical && *vertical);
  // The bond runs along +z here. The axes stay right-handed: (0, 0, 1) x (0, -1, 0) = (1, 0, 0),
  // which is the expected z axis.
  EXPECT_EQ((*vertical)->y, (std::array<double, 3>{0, -1, 0}));
  EXPECT_EQ((*vertical)->z, (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(z_wedge_direction(0, 1, ConformerView::three_d(up, true)), BondDirection::BeginWedge);
  // A rise of 1.5 gives a wedge, but one of 1e-8 counts as no rise and gives a dash. A bond that
  // is level within the tolerance thus still gets a direction.
  EXPECT_EQ(z_wedge_direction(0, 2, ConformerView::three_d(up, true)), BondDirection::BeginDash);
}

TEST(AtropisomerWedging, BadInputIsRefused) {
  const auto topology = chain_axis(BondStereo::AtropCw);
  RingInfo fast;
  init_ring_info(fast, RingFindType::Fast, topology.atoms.size(), topology.bonds.size());
  auto refused = plan_atropisomer_wedges(topology, nullptr, &fast, ConformerView::none(), {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "ring information must be SSSR or better");
  std::optional<RingInfo> slot;
  // With a slot to fill, the same fast rings are no obstacle: the planner works out SSSR rings
  // itself and leaves them in the slot for the caller.
  EXPECT_TRUE(plan_atropisomer_wedges(topology, &slot, &fast, ConformerView::none(), {}));
  EXPECT_TRUE(slot && slot->find_type == RingFindType::Sssr);

  const std::vector<std::array<double, 2>> short_rows = {{0, 0}, {1, 0}};
  const RingInfo rings = sssr(topology);
  auto wrong_size = plan_atropisomer_wedges(topology, nullptr, &rings,
                                            ConformerView::two_d(short_rows), {});
  ASSERT_FALSE(wrong_size.has_value());
  EXPECT_EQ(wrong_size.error().message(),
            "invalid coordinates: 2D conformer 0 has 2 coordinate rows, expected 6");

  // The ligand count of an axis end needs its implicit hydrogen count.
  auto uncached = core_test::rows("C C! C! C! C! C!", "0-1 0-2 0-3 1-4 1-5");
  uncached.bonds[0].stereo = BondStereo::AtropCw;
  const auto missing = core_test::topology(std::move(uncached));
  auto failed = plan_atropisomer_wedges(missing, nullptr, &rings, ConformerView::none(), {});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "source atropisomer cache/getter failed: implicit valence is not available for atom 0");
}

TEST(AtropisomerWedging, InPlaceWritesTheRowsAndTheSelection) {
  auto topology = chain_axis(BondStereo::AtropCw);
  RingInfo rings;
  WedgeSelection selection;
  // Bond 2 is the one a CW axis takes when all bonds are free. Reserving it forces the choice on
  // to the remaining three.
  selection.wedges[2] = WedgeChoice{};  // bond 0-3 taken by a chiral centre
  ASSERT_TRUE(wedge_atropisomer_bonds_in_place(topology, rings, ConformerView::none(), selection));
  // The hash at end 0 position 0 (0-2) loses to the wedge at end 1 (1-4).
  ASSERT_EQ(selection.wedges.size(), 2u);
  // The earlier entry for bond 2 stays and the new one joins it under bond 3. Checking the key
  // first keeps at() below from throwing.
  ASSERT_TRUE(selection.wedges.contains(3));
  const WedgeChoice& choice = selection.wedges.at(3);
  EXPECT_EQ(topology.bonds[3].direction, BondDirection::BeginWedge);
  EXPECT_EQ(choice.kind, 1);
  EXPECT_EQ(choice.begin, 1u);
  EXPECT_EQ(choice.axis, 0u);
  // The ring information was passed in empty and is filled by the call, so the caller can go on
  // using it.
  EXPECT_EQ(rings.find_type, RingFindType::Sssr);
}

}  // namespace
}  // namespace tarvex::core
