// Positions of added hydrogens: bond lengths, angles to the parent's other
// neighbours, 2D layouts that do not pile atoms up, and the geometry helpers.
#include "core/hydrogens/hydrogens_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;
using core::Vec3;

double distance(const Vec3& a, const Vec3& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Angle at apex between the directions to a and b. Neither point may coincide with apex, because
// vector_angle gives no value for a zero vector and the result is dereferenced.
double angle_degrees(const Vec3& apex, const Vec3& a, const Vec3& b) {
  const Vec3 u{a[0] - apex[0], a[1] - apex[1], a[2] - apex[2]};
  const Vec3 v{b[0] - apex[0], b[1] - apex[1], b[2] - apex[2]};
  return *core::vector_angle(u, v) * 180.0 / std::numbers::pi;
}

// Adds hydrogens with coordinates to a molecule whose heavy atoms sit at
// `positions` (in a 3D conformer with the given flag, or a 2D conformer).
core::HydrogenAdditionResult place(core_test::Rows rows, const std::vector<Vec3>& positions,
                                   bool three_d, bool is_3d = true) {
  auto topology = core_test::topology(std::move(rows));
  model::CoordinateBlock block;
  // The flag is_3d matters only in this branch. Passing three_d with is_3d false gives a conformer
  // stored with three coordinates but marked as flat.
  if (three_d) {
    block.conformers_3d.push_back({0, positions, {}, is_3d});
  } else {
    model::Conformer2D conformer{0, {}, {}};
    // A 2D conformer stores no z, so the third coordinate of the input is dropped.
    for (const auto& p : positions) conformer.coordinates.push_back({p[0], p[1]});
    block.conformers_2d.push_back(std::move(conformer));
  }
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  EXPECT_TRUE(valences.has_value());
  auto result = core::add_hydrogens(std::move(topology), std::move(block), {},
                                    core::AddHsParams{.add_coords = true}, nullptr, *valences);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  return std::move(*result);
}

// Gives both kinds of conformer as 3D points, with z = 0 for a flat one, so that tests share the
// same distance and angle helpers. A 3D conformer takes precedence if one exists.
std::vector<Vec3> positions_of(const core::HydrogenAdditionResult& result) {
  if (!result.coordinates.conformers_3d.empty())
    return result.coordinates.conformers_3d[0].coordinates;
  std::vector<Vec3> out;
  for (const auto& p : result.coordinates.conformers_2d[0].coordinates)
    out.push_back({p[0], p[1], 0});
  return out;
}

core_test::Rows with_hybridization(core_test::Rows rows, model::Hybridization hybridization) {
  for (auto& atom : rows.atoms) {
    // Sets the hybridization by hand on atoms heavier than hydrogen; hydrogens and dummy atoms
    // with number 0 keep what they had.
    if (atom.atomic_number > 1) atom.body.hybridization = hybridization;
  }
  return rows;
}

TEST(PlaceHydrogens, LoneCarbon) {
  const auto three_d = positions_of(place(core_test::rows("CH!"), {{0, 0, 0}}, true));
  // With no neighbour to orient by, the 3D hydrogen goes straight up the z axis at 1.10, while the
  // flat rules put it on the x axis at 1.0.
  EXPECT_NEAR(three_d[1][2], 1.10, 1e-12);
  EXPECT_EQ(three_d[1][0], 0.0);
  const auto flat = positions_of(place(core_test::rows("CH!"), {{0, 0, 0}}, false));
  EXPECT_EQ(flat[1], (Vec3{1.0, 0.0, 0.0}));
  // A 3D conformer that is really flat uses the 2D rules.
  const auto unflagged = positions_of(place(core_test::rows("CH!"), {{0, 0, 0}}, true, false));
  EXPECT_EQ(unflagged[1], (Vec3{1.0, 0.0, 0.0}));
}

TEST(PlaceHydrogens, Sp3CarbonBesideOneNeighbourIn2D) {
  auto rows = with_hybridization(core_test::rows("CH! C!", "0-1"), model::Hybridization::Sp3);
  const auto p = positions_of(place(std::move(rows), {{0, 0, 0}, {1.5, 0, 0}}, false));
  // About 70.53 degrees. The neighbour lies in direction 0, so the direction away from it is 180;
  // turning on gives 250.53 degrees, which is 109.47 from the neighbour. The hydrogen lands near
  // (-0.333, -0.943).
  const double turn = 1.2309632681390805;
  EXPECT_NEAR(p[2][0], std::cos(std::numbers::pi + turn), 1e-12);
  EXPECT_NEAR(p[2][1], std::sin(std::numbers::pi + turn), 1e-12);
}

// Every hydrogen of a 3D molecule: C-H bond of a sensible length, angles to
// the parent's other neighbours near tetrahedral (sp3) or trigonal (sp2).
TEST(PlaceHydrogens, ThreeDimensionalGeometryIsChemicallySensible) {
  struct Case {
    std::string name;
    core_test::Rows rows;
    std::vector<Vec3> heavy;
    double min_angle;
    double max_angle;
  };
  std::vector<Case> cases;
  // The single carbon has no heavy neighbour, so the angles checked in this case are those between
  // its own hydrogens.
  cases.push_back({"methane",
                   with_hybridization(core_test::rows("C"), model::Hybridization::Sp3),
                   {{0, 0, 0}},
                   100,
                   120});
  cases.push_back({"ethane",
                   with_hybridization(core_test::rows("C C", "0-1"), model::Hybridization::Sp3),
                   {{0, 0, 0}, {1.54, 0, 0}},
                   100,
                   120});
  cases.push_back(
      {"isobutane",
       with_hybridization(core_test::rows("C C C C", "0-1 0-2 0-3"), model::Hybridization::Sp3),
       {{0, 0, 0}, {1.5, 0, 0}, {-0.5, 1.41, 0}, {-0.5, -0.71, 1.23}},
       100,
       120});
  cases.push_back({"ethene",
                   with_hybridization(core_test::rows("C C", "0=1"), model::Hybridization::Sp2),
                   {{0, 0, 0}, {1.33, 0, 0}},
                   115,
                   125});
  // The loop variable is not const because the rows are moved out of each case.
  for (auto& c : cases) {
    const auto result = place(std::move(c.rows), c.heavy, true);
    const auto p = positions_of(result);
    for (const auto& addition : result.additions) {
      const Vec3& h = p[addition.hydrogen];
      const Vec3& parent = p[addition.parent];
      const double length = distance(h, parent);
      EXPECT_GE(length, 1.0) << c.name;
      EXPECT_LE(length, 1.2) << c.name;
      // Neighbours come from the resulting topology, so angles to other added hydrogens are
      // checked as well as those to heavy atoms.
      for (const auto& entry :
           model::adjacency_neighbors(result.topology.adjacency, addition.parent)) {
        // The hydrogen is itself a neighbour of its parent, and comparing it with itself would
        // give an angle of 0.
        if (entry.neighbor.value == addition.hydrogen) continue;
        const double angle = angle_degrees(parent, h, p[entry.neighbor.index()]);
        EXPECT_GE(angle, c.min_angle) << c.name << " H" << addition.hydrogen;
        EXPECT_LE(angle, c.max_angle) << c.name << " H" << addition.hydrogen;
      }
    }
  }
}

TEST(PlaceHydrogens, TwoDimensionalHydrogensDoNotSitOnOtherAtoms) {
  // Propane in a zigzag, with a hydroxyl on the middle carbon.
  auto rows =
      with_hybridization(core_test::rows("C C C O", "0-1 1-2 1-3"), model::Hybridization::Sp3);
  const std::vector<Vec3> heavy = {{0, 0, 0}, {1.3, 0.75, 0}, {2.6, 0, 0}, {1.3, 2.25, 0}};
  const auto result = place(std::move(rows), heavy, false);
  const auto p = positions_of(result);
  for (const auto& addition : result.additions) {
    // Flat layouts use a bond length of 1.0 whatever the element, unlike the 3D lengths.
    EXPECT_NEAR(distance(p[addition.hydrogen], p[addition.parent]), 1.0, 1e-9);
    // Compares against each other atom, including the parent and the hydrogens added before and
    // after this one.
    for (std::size_t other = 0; other < p.size(); ++other) {
      if (other == addition.hydrogen) continue;
      EXPECT_GT(distance(p[addition.hydrogen], p[other]), 0.3)
          << "H" << addition.hydrogen << " on atom " << other;
    }
  }
}

TEST(PlaceHydrogens, FourthMethaneHydrogenIsOppositeTheOthers) {
  auto rows = core_test::rows("CH! H! H! H!", "0-1 0-2 0-3");
  const std::vector<Vec3> heavy = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const auto p = positions_of(place(std::move(rows), heavy, true));
  // The three hydrogens lie on the axes, so their sum points along (1, 1, 1). The fourth goes the
  // opposite way at length 1.10, which makes each coordinate -1.10 / sqrt(3), about -0.635.
  const double s = -1.10 / std::sqrt(3.0);
  EXPECT_NEAR(p[4][0], s, 1e-12);
  EXPECT_NEAR(p[4][1], s, 1e-12);
  EXPECT_NEAR(p[4][2], s, 1e-12);
}

TEST(PlaceHydrogens, DegenerateNeighbourhoods) {
  // A neighbour on top of the parent puts the hydrogen on the parent.
  const auto stacked =
      positions_of(place(core_test::rows("CH! C!", "0-1"), {{2, 3, 4}, {2.001, 3, 4}}, true));
  // The neighbour is only 0.001 away, too close to give a direction. The call still succeeds, and
  // atom 2 is the new hydrogen.
  EXPECT_EQ(stacked[2], (Vec3{2, 3, 4}));
  // Five heavy neighbours leave no room: the origin.
  const auto crowded =
      positions_of(place(core_test::rows("SH! F F F F F", "0-1 0-2 0-3 0-4 0-5"),
                         {{1, 1, 1}, {2, 1, 1}, {0, 1, 1}, {1, 2, 1}, {1, 0, 1}, {1, 1, 2}}, true));
  // The parent is at (1, 1, 1), so a result of zero is the absolute origin and not the parent's
  // position. The new hydrogen has index 6, after six given atoms.
  EXPECT_EQ(crowded[6], (Vec3{0, 0, 0}));
}

TEST(PlaceHydrogens, NonFiniteCoordinatesAreAPlacementError) {
  auto topology = core_test::topology(core_test::rows("CH! C! C!", "0-1 0-2"));
  model::CoordinateBlock block;
  const double nan = std::nan("");
  // Only the first neighbour has a bad coordinate. The conformer id 9 differs from its position in
  // the list, so the message shows that the id is what gets reported.
  block.conformers_3d.push_back({9, {{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, {}, true});
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  // The hydrogen brings the carbon to three neighbours, hence the degree-three wording. The bad
  // value is reported as an error and not carried into the new position.
  auto result = core::add_hydrogens(topology, block, {}, core::AddHsParams{.add_coords = true},
                                    nullptr, *valences);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "cannot place hydrogen addition 0 in 3D conformer 9: degree-three first neighbor "
            "vector is not finite");
}

TEST(PlaceHydrogens, AdditionRowsAreValidated) {
  const auto topology = core_test::topology(core_test::rows("C H C", "0-1 1-2"));
  struct Case {
    core::HydrogenAddition addition;
    std::string reason;
  };
  // Each row gives hydrogen, bond and parent. In turn: hydrogen and parent are both atom 0; atom 5
  // does not exist among three; atom 1 has two bonds where an added hydrogen has one; atom 0 has
  // one bond, but it leads to atom 1 and not to atom 2.
  const std::vector<Case> cases = {
      {{0, 0, 0, true}, "degenerate atoms"},
      {{5, 0, 0, true}, "terminal atom index is out of range"},
      {{1, 0, 0, true}, "bad atom degree"},
      {{0, 1, 2, true}, "no bond between atoms"},
  };
  for (const auto& c : cases) {
    // The 3 is the row number and serves only to name the row in the message.
    auto checked = core::validate_addition_row(topology, c.addition, 3);
    ASSERT_FALSE(checked.has_value()) << c.reason;
    EXPECT_EQ(checked.error().message(), "invalid hydrogen addition row 3: " + c.reason);
  }
}

TEST(PlacementGeometry, Helpers) {
  // A zero vector has no perpendicular direction, so there is no value.
  EXPECT_EQ(core::perpendicular_axis({0, 0, 0}), std::nullopt);
  EXPECT_EQ(*core::perpendicular_axis({0, 0, 5}), (Vec3{1, 0, 0}));
  EXPECT_EQ(*core::perpendicular_axis({3, 0, 0}), (Vec3{0, 1, 0}));
  // The result is a unit vector in the same plane: 3 * 0.8 - 4 * 0.6 = 0.
  const Vec3 xy = *core::perpendicular_axis({3, 4, 0});
  EXPECT_NEAR(xy[0], 0.8, 1e-12);
  EXPECT_NEAR(xy[1], -0.6, 1e-12);

  EXPECT_EQ(core::vector_angle({0, 0, 0}, {1, 0, 0}), std::nullopt);
  // Lengths do not affect the angle: opposite vectors of lengths 1 and 2 give exactly pi.
  EXPECT_DOUBLE_EQ(*core::vector_angle({1, 0, 0}, {-2, 0, 0}), std::numbers::pi);
  EXPECT_DOUBLE_EQ(*core::vector_angle({1, 0, 0}, {0, 3, 0}), std::numbers::pi / 2);

  // The axis has length 2, yet the quarter turn takes x to y without scaling, so callers need not
  // normalise it. A zero axis gives no value.
  const Vec3 turned = *core::rotate_about_axis({1, 0, 0}, std::numbers::pi / 2, {0, 0, 2});
  EXPECT_NEAR(turned[0], 0.0, 1e-12);
  EXPECT_NEAR(turned[1], 1.0, 1e-12);
  EXPECT_EQ(core::rotate_about_axis({1, 0, 0}, 1.0, {0, 0, 0}), std::nullopt);

  // The two vectors add up to (0, 2, 0), which is flipped to the side the first argument points
  // to. The result is not normalised.
  EXPECT_EQ(core::bisect_toward({0, -1, 0}, {1, 1, 0}, {-1, 1, 0}), (Vec3{0, -2, 0}));
  // Here the two vectors cancel out and leave no direction, so the first argument is returned as
  // it is.
  EXPECT_EQ(core::bisect_toward({0, 1, 0}, {1, 0, 0}, {-1, 0, 0}), (Vec3{0, 1, 0}));
}

}  // namespace
