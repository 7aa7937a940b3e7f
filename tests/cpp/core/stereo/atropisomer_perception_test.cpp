#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "core/stereo/atropisomer.hpp"
#include "core/stereo/atropisomer_legacy_steps.hpp"
#include "core/stereo/chirality_wedges.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/structure_tags.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::BondStereo;

// 2-chloro-2'-methylbiphenyl: ring A atoms 0-5 (C1 = 0, C2 = 1), ring B atoms
// 6-11 (C1' = 6, C2' = 7), Cl on C2 (12), methyl on C2' (13). Bond 0 is
// C1->C2 of ring A, bond 6 the axis C1-C1'.
struct Biaryl {
  model::TopologyBlock topology;
  model::Conformer3D conformer;  // ring A twisted by `tilt` about the axis
  model::Conformer2D drawing;    // the xy projection of the same layout
};

Biaryl biaryl(double tilt_degrees, BondDirection c1_c2_mark) {
  auto rows = core_test::rows(
      "c c c c c c c c c c c c Cl C",
      core_test::ring_bonds(6, ':') + " 0-6 " + core_test::ring_bonds(6, ':', 6) + " 1-12 7-13");
  rows.bonds[0].direction = c1_c2_mark;
  Biaryl out{core_test::topology(std::move(rows)), {}, {}};
  const double tilt = tilt_degrees * std::numbers::pi / 180.0;
  const double r = 1.4;
  std::vector<std::array<double, 3>> xyz(14);
  // Ring A: centre (-1.4, 0, 0), C1 at angle 0, in a plane turned by `tilt`
  // about the x axis.
  const auto ring_a = [&](double angle, double radius) {
    const double ly = radius * std::sin(angle);
    return std::array<double, 3>{-r + radius * std::cos(angle), ly * std::cos(tilt),
                                 ly * std::sin(tilt)};
  };
  for (int k = 0; k < 6; ++k) xyz[k] = ring_a(k * std::numbers::pi / 3.0, r);
  xyz[12] = ring_a(std::numbers::pi / 3.0, 2.1 * r);
  // Ring B: flat, centre (1.5 + 1.4, 0, 0), C1' at angle 180 degrees, going
  // the other way round so that C2' sits above the axis.
  for (int k = 0; k < 6; ++k) {
    const double angle = std::numbers::pi - k * std::numbers::pi / 3.0;
    xyz[6 + k] = {1.5 + r + r * std::cos(angle), r * std::sin(angle), 0.0};
  }
  xyz[6] = {1.5, 0.0, 0.0};  // exactly on the axis line
  xyz[13] = {1.5 + r + 2.1 * r * std::cos(2 * std::numbers::pi / 3.0),
             2.1 * r * std::sin(2 * std::numbers::pi / 3.0), 0.0};
  out.conformer.id = 4;
  out.conformer.coordinates = xyz;
  for (const auto& p : xyz) out.drawing.coordinates.push_back({p[0], p[1]});
  return out;
}

std::vector<AtropisomerAssignment> assignments(const model::TopologyBlock& topology,
                                               const AtropisomerCoordinates& coordinates,
                                               bool reperceive) {
  auto plan = perceive_atropisomers(topology, coordinates, reperceive);
  EXPECT_TRUE(plan.has_value()) << plan.error().message();
  return plan ? plan->assignments : std::vector<AtropisomerAssignment>{};
}

TEST(AtropisomerPerception, WedgeNextToBiarylAxisDecidesFrom2DAnd3D) {
  // Ring A tilted so that C2 rises towards the viewer: a wedge C1->C2 in the
  // drawing, and the same configuration in 3D.
  const Biaryl up = biaryl(60.0, BondDirection::BeginWedge);
  const auto from_2d = assignments(up.topology, AtropisomerCoordinates::two_d(up.drawing), false);
  ASSERT_EQ(from_2d.size(), 1u);
  EXPECT_EQ(from_2d[0].bond, 6u);

  const auto from_3d =
      assignments(up.topology, AtropisomerCoordinates::three_d(up.conformer), false);
  ASSERT_EQ(from_3d.size(), 1u);
  EXPECT_EQ(from_3d[0], from_2d[0]);

  // The mirror image: C2 sinks, drawn with a hash.
  const Biaryl down = biaryl(-60.0, BondDirection::BeginDash);
  const auto mirror_2d =
      assignments(down.topology, AtropisomerCoordinates::two_d(down.drawing), false);
  const auto mirror_3d =
      assignments(down.topology, AtropisomerCoordinates::three_d(down.conformer), false);
  ASSERT_EQ(mirror_2d.size(), 1u);
  ASSERT_EQ(mirror_3d.size(), 1u);
  EXPECT_NE(mirror_2d[0].stereo, from_2d[0].stereo);
  EXPECT_EQ(mirror_3d[0], mirror_2d[0]);
}

TEST(AtropisomerPerception, HashInsteadOfWedgeFlipsTheAxis) {
  const Biaryl wedged = biaryl(60.0, BondDirection::BeginWedge);
  const Biaryl hashed = biaryl(60.0, BondDirection::BeginDash);
  for (const bool use_coordinates : {true, false}) {
    const auto coords_w = use_coordinates ? AtropisomerCoordinates::two_d(wedged.drawing)
                                          : AtropisomerCoordinates::none();
    const auto coords_h = use_coordinates ? AtropisomerCoordinates::two_d(hashed.drawing)
                                          : AtropisomerCoordinates::none();
    const auto w = assignments(wedged.topology, coords_w, false);
    const auto h = assignments(hashed.topology, coords_h, false);
    ASSERT_EQ(w.size(), 1u);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NE(w[0].stereo, h[0].stereo) << "coordinates: " << use_coordinates;
  }
}

TEST(AtropisomerPerception, ChiralTagOperationsAgreeOnTheAxis) {
  const Biaryl up = biaryl(60.0, BondDirection::BeginWedge);
  auto from_wedges =
      chiral_tags_from_bond_dirs(up.topology, AtropisomerCoordinates::two_d(up.drawing), true);
  ASSERT_TRUE(from_wedges.has_value()) << from_wedges.error().message();

  // The 3D route needs no wedge when the axis is already marked.
  auto marked_rows = up.topology;
  marked_rows.bonds[0].direction = BondDirection::None;
  marked_rows.bonds[6].stereo = BondStereo::AtropCw;
  auto valences = assign_valences_lenient(marked_rows);
  ASSERT_TRUE(valences.has_value());
  const std::vector<model::Conformer3D> conformers{up.conformer};
  auto from_3d = assign_chiral_tags_from_3d(marked_rows, conformers, *valences, {});
  ASSERT_TRUE(from_3d.has_value()) << from_3d.error().message();
  EXPECT_TRUE(from_3d->perceived);
  EXPECT_EQ(from_3d->conformer_id, 4u);
  EXPECT_NE(from_wedges->bonds[6].stereo, BondStereo::None);
  EXPECT_EQ(from_3d->topology.bonds[6].stereo, from_wedges->bonds[6].stereo);
  // Perception typed the ring atoms on the way.
  EXPECT_EQ(from_wedges->atoms[0].body.hybridization, model::Hybridization::Sp2);
}

TEST(AtropisomerPerception, ReperceiveOn3DClearsAndDecidesMarkedBonds) {
  const Biaryl up = biaryl(60.0, BondDirection::None);
  auto marked = up.topology;
  marked.bonds[6].stereo = BondStereo::AtropCcw;
  auto plan = perceive_atropisomers(marked, AtropisomerCoordinates::three_d(up.conformer), true);
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  ASSERT_EQ(plan->assignments.size(), 2u);
  EXPECT_EQ(plan->assignments[0], (AtropisomerAssignment{BondStereo::None, 6}));
  EXPECT_EQ(plan->assignments[1].bond, 6u);
  EXPECT_TRUE(plan->hybridization.has_value());

  // Without the is_3d flag marked bonds are not candidates.
  model::Conformer3D flat = up.conformer;
  flat.is_3d = false;
  auto plain = perceive_atropisomers(marked, AtropisomerCoordinates::three_d(flat), true);
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->assignments.empty());
}

TEST(AtropisomerPerception, SkipsAndNonCandidates) {
  {  // no wedge anywhere: nothing is a candidate
    const Biaryl plain = biaryl(60.0, BondDirection::None);
    auto plan =
        perceive_atropisomers(plain.topology, AtropisomerCoordinates::two_d(plain.drawing), false);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->assignments.empty());
    EXPECT_TRUE(plan->skips.empty());
    EXPECT_FALSE(plan->hybridization.has_value());
  }
  {  // a wavy bond at an axis end
    Biaryl wavy = biaryl(60.0, BondDirection::BeginWedge);
    wavy.topology.bonds[5].direction = BondDirection::Unknown;  // 5:0 at C1
    auto plan =
        perceive_atropisomers(wavy.topology, AtropisomerCoordinates::two_d(wavy.drawing), false);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->assignments.empty());
    ASSERT_FALSE(plan->skips.empty());
    EXPECT_EQ(plan->skips.back(), (AtropisomerSkipRecord{6, AtropisomerSkip::WavyBond}));
  }
  {  // two wedges of the same kind at one end
    Biaryl twice = biaryl(60.0, BondDirection::BeginWedge);
    auto& other = twice.topology.bonds[5];  // 5:0, begins at atom 5
    std::swap(other.begin, other.end);
    twice.topology.adjacency = model::build_adjacency_checked(twice.topology);
    other.direction = BondDirection::BeginWedge;
    auto plan = perceive_atropisomers(twice.topology, AtropisomerCoordinates::none(), false);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->assignments.empty());
    EXPECT_EQ(plan->skips.back(), (AtropisomerSkipRecord{6, AtropisomerSkip::WedgesUndecided}));
  }
  {  // sp3 ends fail the degree gate: no assignment, nothing typed
    auto rows = core_test::rows("C C C C C", "0-1 1-2 1-3 2-4");
    rows.bonds[0].direction = BondDirection::BeginWedge;  // begins at 0; 0-1 neighbours none
    rows.bonds[1].direction = BondDirection::BeginWedge;  // 1->2; candidates 0-1, 1-3
    auto topology = core_test::topology(std::move(rows));
    auto plan = perceive_atropisomers(topology, AtropisomerCoordinates::none(), false);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->assignments.empty());
    EXPECT_FALSE(plan->hybridization.has_value());
  }
}

TEST(AtropisomerPerception, GeometrySkipsAndFailures) {
  {  // both ring neighbours of C1 pushed to one side of the axis
    Biaryl bent = biaryl(60.0, BondDirection::BeginWedge);
    bent.conformer.coordinates[5] = bent.conformer.coordinates[1];
    bent.conformer.coordinates[5][0] -= 0.3;
    auto plan = perceive_atropisomers(bent.topology,
                                      AtropisomerCoordinates::three_d(bent.conformer), false);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    EXPECT_TRUE(plan->assignments.empty());
    ASSERT_EQ(plan->skips.size(), 1u);
    EXPECT_EQ(plan->skips[0], (AtropisomerSkipRecord{6, AtropisomerSkip::NeighboursSameSide}));
  }
  {  // a conformer not flagged 3D is read like a drawing: a vertical axis fails
    Biaryl upright = biaryl(60.0, BondDirection::BeginWedge);
    for (auto& p : upright.conformer.coordinates) p = {p[1], p[2], p[0]};
    upright.conformer.is_3d = false;
    auto plan = perceive_atropisomers(upright.topology,
                                      AtropisomerCoordinates::three_d(upright.conformer), false);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().message(),
              "source Point3D normalization failed: cannot normalize zero-length vector from atom "
              "0 to atom 6");
    // Flagged 3D, the same geometry decides.
    upright.conformer.is_3d = true;
    auto decided = perceive_atropisomers(upright.topology,
                                         AtropisomerCoordinates::three_d(upright.conformer), false);
    ASSERT_TRUE(decided.has_value()) << decided.error().message();
    EXPECT_EQ(decided->assignments.size(), 1u);
  }
}

TEST(AtropisomerPerception, CoordinateRowsMustCoverEveryAtom) {
  Biaryl short_rows = biaryl(60.0, BondDirection::BeginWedge);
  short_rows.drawing.coordinates.pop_back();
  short_rows.drawing.id = 2;
  auto plan = perceive_atropisomers(short_rows.topology,
                                    AtropisomerCoordinates::two_d(short_rows.drawing), false);
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message(),
            "invalid coordinates: 2D conformer 2 has 13 coordinate rows, expected 14");
}

TEST(AtropisomerBondEnds, OrdersTwoBondsByFarAtom) {
  const auto topology = core_test::molecule("C C C C C", "0-1 1-4 1-2 0-3");
  auto ends = atropisomer_bond_ends(topology, 0);
  ASSERT_TRUE(ends.has_value());
  ASSERT_TRUE(ends->has_value());
  EXPECT_EQ((**ends)[0], (AtropisomerEnd{0, {3}}));
  EXPECT_EQ((**ends)[1], (AtropisomerEnd{1, {2, 1}}));  // far atoms 2 then 4
  // An end without other bonds gives nothing; an index out of range fails.
  auto none = atropisomer_bond_ends(core_test::molecule("C C C", "0-1 1-2"), 0);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto bad = atropisomer_bond_ends(topology, 9);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "source atropisomer precondition failed: bad index");
}

TEST(AtropisomerBondEnds, CandidateMaskFollowsTheFlags) {
  auto rows = core_test::rows("C C C C", "0-1 1-2 1-3");
  rows.bonds[0].direction = BondDirection::BeginWedge;  // begins at 0: no other bond there
  rows.bonds[1].direction = BondDirection::BeginDash;   // begins at 1: 0-1 and 1-3
  rows.bonds[2].stereo = BondStereo::AtropCw;
  const auto topology = core_test::topology(std::move(rows));
  EXPECT_EQ(atropisomer_candidate_mask(topology, false, false),
            (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(atropisomer_candidate_mask(topology, false, true),
            (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(atropisomer_candidate_mask(topology, true, false),
            (std::vector<std::uint8_t>{1, 0, 1}));
}

// A clean run that finds its symmetrized SSSR only when a last step reads it
// gives what the run that always finds it gives: on molecules whose steps
// read no rings, on an uncoded tag outside and inside rings, on ring stereo
// partners, and on an atropisomer axis free or held in a six-membered ring
// (which loses its stereo). The caller hands fast-search rings, as the
// scaffold operations do.
TEST(AtropisomerPerception, CleanRunReadsItsRingsOnlyWhenAStepNeedsThem) {
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    std::optional<model::Conformer2D> drawing;
    bool rings_read;
  };
  const auto tagged = [](const char* atoms, const char* bonds,
                         std::vector<std::pair<std::uint64_t, model::ChiralTag>> tags) {
    auto rows = core_test::rows(atoms, bonds);
    for (const auto& [atom, tag] : tags) rows.atoms[atom].body.chiral_tag = tag;
    return core_test::topology(std::move(rows));
  };
  using model::ChiralTag;
  const Biaryl free_axis = biaryl(60.0, BondDirection::BeginWedge);
  Biaryl held_axis = biaryl(60.0, BondDirection::BeginWedge);
  {
    // The chlorine becomes a carbon tied to the methyl: C1-C2-C-C-C2'-C1'.
    auto rows = core_test::rows("c c c c c c c c c c c c C C",
                                core_test::ring_bonds(6, ':') + " 0-6 " +
                                    core_test::ring_bonds(6, ':', 6) + " 1-12 7-13 12-13");
    rows.bonds[0].direction = BondDirection::BeginWedge;
    held_axis.topology = core_test::topology(std::move(rows));
  }
  std::vector<Case> cases;
  cases.push_back({"no stereo", tagged("C C O C", "0-1 1-2 1-3", {}), std::nullopt, false});
  cases.push_back({"a centre with its code",
                   tagged("C C O C C", "0-1 1-2 1-3 3-4", {{1, ChiralTag::TetrahedralCw}}),
                   std::nullopt, false});
  cases.push_back({"an uncoded tag off the rings",
                   tagged("C C O C", "0-1 1-2 1-3", {{1, ChiralTag::TetrahedralCcw}}),
                   std::nullopt, true});
  cases.push_back({"an uncoded tag in a ring",
                   tagged("C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0", {{0, ChiralTag::TetrahedralCw}}),
                   std::nullopt, true});
  cases.push_back({"ring stereo partners",
                   tagged("C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-6 3-7",
                          {{0, ChiralTag::TetrahedralCw}, {3, ChiralTag::TetrahedralCcw}}),
                   std::nullopt, true});
  cases.push_back({"a free atropisomer axis", free_axis.topology, free_axis.drawing, true});
  cases.push_back({"an axis held in a ring", held_axis.topology, held_axis.drawing, true});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto valences = assign_valences_lenient(c.topology);
    ASSERT_TRUE(valences.has_value());
    auto fast = find_rings_fast(ring_graph_view(c.topology));
    ASSERT_TRUE(fast.has_value());
    const AtropisomerCoordinates coordinates =
        c.drawing ? AtropisomerCoordinates::two_d(*c.drawing) : AtropisomerCoordinates::none();
    auto kept = assign_stereochemistry_legacy_clean(c.topology, *valences, *fast, nullptr,
                                                    coordinates, false, CleanRings::Kept);
    auto lazy = assign_stereochemistry_legacy_clean(c.topology, *valences, *fast, nullptr,
                                                    coordinates, false, CleanRings::OnlyWhenRead);
    ASSERT_TRUE(kept.has_value()) << kept.error().message();
    ASSERT_TRUE(lazy.has_value()) << lazy.error().message();
    EXPECT_TRUE(lazy->topology == kept->topology);
    EXPECT_EQ(lazy->valence_updates, kept->valence_updates);
    ASSERT_TRUE(kept->built_ring_info.has_value());
    EXPECT_EQ(lazy->built_ring_info.has_value(), c.rings_read);
    if (lazy->built_ring_info) {
      EXPECT_EQ(lazy->built_ring_info->atom_rings, kept->built_ring_info->atom_rings);
      EXPECT_EQ(lazy->built_ring_info->bond_rings, kept->built_ring_info->bond_rings);
    }
  }
  // The axis held in a ring cannot turn: it loses its stereo; the free one keeps it.
  const auto axis_stereo = [&](const Biaryl& b) {
    auto valences = assign_valences_lenient(b.topology).value();
    auto fast = find_rings_fast(ring_graph_view(b.topology)).value();
    auto run = assign_stereochemistry_legacy_clean(b.topology, valences, fast, nullptr,
                                                   AtropisomerCoordinates::two_d(b.drawing), false,
                                                   CleanRings::OnlyWhenRead);
    EXPECT_TRUE(run.has_value());
    return run ? run->topology.bonds[6].stereo : BondStereo::None;
  };
  EXPECT_TRUE(axis_stereo(free_axis) == BondStereo::AtropCw ||
              axis_stereo(free_axis) == BondStereo::AtropCcw);
  EXPECT_EQ(axis_stereo(held_axis), BondStereo::None);
}

}  // namespace
}  // namespace tarvex::core
