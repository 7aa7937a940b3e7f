/*
 * Runs the geometry checks on small hand-made coordinate sets and compares each outcome as text.
 * gc_outcome folds acceptance, rejection and error into one string, so a table of cases can expect
 * any of the three. GcCentre and gc_set share one numbering, the centre as point 0 and its
 * neighbours as 1 to 4. In the last test the inputs and the failure tracker live through all
 * steps, so the counter values expected there are running totals.
 */
#include "conformers/distance_geometry/geometry_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tarvex::conformers {
namespace {

// A centre at the origin with the listed neighbour positions: points 0
// (centre) and 1 to 4.
struct GcCentre {
  std::vector<double> flat;
  // These rows are views into flat, so a later write to flat shows through them. Resizing flat
  // would leave them dangling, and a copied GcCentre would still view the coordinates of the one
  // it was copied from.
  std::vector<std::span<double>> points;
  explicit GcCentre(const std::vector<std::array<double, 3>>& neighbours) {
    flat = {0.0, 0.0, 0.0};
    for (const auto& p : neighbours) flat.insert(flat.end(), p.begin(), p.end());
    points = point_rows(flat, 3);
  }
};

// Passing idx4 = 0 repeats the centre as fourth point, which is how these tests describe a centre
// with three neighbours. The tetrahedral tests pass zero for both volume bounds.
std::shared_ptr<const ChiralSet> gc_set(double lower, double upper, std::uint64_t flags = 0,
                                        std::uint64_t idx4 = 4) {
  auto set = std::make_shared<ChiralSet>();
  set->centre = 0;
  set->idx1 = 1;
  set->idx2 = 2;
  set->idx3 = 3;
  set->idx4 = idx4;
  set->lower_volume_bound = lower;
  set->upper_volume_bound = upper;
  set->flags = flags;
  return set;
}

// Alternate corners of a cube around the origin. Each lies sqrt 3 from the centre, and three of
// the unit directions have a triple product of size 4 / (3 sqrt 3), about 0.77.
const std::vector<std::array<double, 3>> kGcTetrahedron = {
    {1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};

// The bool is read only when the result holds a value; otherwise the error text is the outcome.
std::string gc_outcome(const std::expected<bool, errors::EmbeddingError>& result) {
  return result ? (*result ? "pass" : "reject") : result.error().message();
}

TEST(GeometryChecks, TetrahedralCentresAcceptGoodAndRejectFlatOrInverted) {
  const std::vector<std::shared_ptr<const ChiralSet>> plain = {gc_set(0, 0)};
  // Flag 1 marks the centre as strained, which makes the check accept flatter centres.
  const std::vector<std::shared_ptr<const ChiralSet>> strained = {gc_set(0, 0, 1)};
  struct Case {
    std::string name;
    std::vector<std::array<double, 3>> neighbours;
    std::string plain, strained;
  };
  const std::vector<Case> cases = {
      {"regular tetrahedron", kGcTetrahedron, "pass", "pass"},
      {"planar centre", {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, "reject", "reject"},
      // All four neighbours on one side: the centre lies outside them.
      {"inverted centre", {{1, 1, 1.2}, {1, -1, 0.3}, {-1, 1, 0.3}, {-1, -1, 1.2}}, "reject", "reject"},
      // Flattened so far that the products are about 0.2: only strained centres pass.
      {"flattened centre", {{1, 1, 0.32}, {1, -1, -0.32}, {-1, 1, -0.32}, {-1, -1, 0.32}}, "reject", "pass"},
  };
  for (const Case& c : cases) {
    GcCentre centre(c.neighbours);
    EXPECT_EQ(gc_outcome(check_tetrahedral_centers(centre.points, 5, plain)), c.plain) << c.name;
    EXPECT_EQ(gc_outcome(check_tetrahedral_centers(centre.points, 5, strained)), c.strained) << c.name;
  }
  GcCentre centre(kGcTetrahedron);
  EXPECT_EQ(gc_outcome(check_tetrahedral_centers(centre.points, 5, {})), "pass");
  GcCentre broken(kGcTetrahedron);
  // Entry 4 is the y coordinate of point 1. The not-a-number value reaches the check through the
  // views and must end in a rejection, not slip past a comparison.
  broken.flat[4] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(gc_outcome(check_tetrahedral_centers(broken.points, 5, plain)), "reject");
  // The count argument sets the limit: with 4, index 4 is refused although five rows are present.
  EXPECT_EQ(gc_outcome(check_tetrahedral_centers(centre.points, 4, plain)), "point index out of range");
  // A three-coordinate record names the centre as a neighbour: zero direction.
  const std::vector<std::shared_ptr<const ChiralSet>> three = {gc_set(0, 0, 0, 0)};
  EXPECT_EQ(gc_outcome(check_tetrahedral_centers(centre.points, 5, three)),
            "Cannot normalize a zero length vector");
  std::vector<double> short_point = {0.0, 0.0};
  auto points = centre.points;
  // Only the copied list of views gets the two-coordinate row; centre keeps its own.
  points[2] = short_point;
  EXPECT_EQ(gc_outcome(check_tetrahedral_centers(points, 5, plain)), "point dimension less than three");
}

TEST(GeometryChecks, LinearDoubleBondNeighbourhoods) {
  // The angle is the one at point 1, which sits at the origin, so 180 degrees would be a straight
  // line.
  auto bent = [](double degrees) {
    const double t = degrees * std::numbers::pi / 180.0;
    return std::vector<double>{1.3, 0.0, 0.0, 0.0, 0.0, 0.0, 1.5 * std::cos(t), 1.5 * std::sin(t), 0.0};
  };
  const std::vector<LinearTriple> triple = {{.atoms = {0, 1, 2}}};
  // The limit lies between 175 and 178 degrees, where the cosines are close: -0.9962 against
  // -0.9994.
  for (const auto& [degrees, expected] :
       std::vector<std::pair<double, std::string>>{{178.0, "reject"}, {175.0, "pass"}, {120.0, "pass"}}) {
    std::vector<double> flat = bent(degrees);
    EXPECT_EQ(gc_outcome(check_linear_double_bonds(point_rows(flat, 3), 3, triple)), expected) << degrees;
  }
  std::vector<double> flat = bent(178.0);
  // The geometry rejected above passes when no triples are given.
  EXPECT_EQ(gc_outcome(check_linear_double_bonds(point_rows(flat, 3), 3, std::nullopt)), "pass");
}

TEST(GeometryChecks, DoubleBondStereo) {
  // a-b=c-d with the dihedral a-b-c-d given in degrees.
  auto bond = [](double degrees) {
    const double t = degrees * std::numbers::pi / 180.0;
    return std::vector<double>{0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.3, 0.0, 0.0, 1.3, std::cos(t), std::sin(t)};
  };
  struct Case {
    double degrees;
    std::int32_t sign;
    std::string expected;
  };
  // Sign 1 asks for trans and -1 for cis, so a bond passes when sign times the cosine of the
  // dihedral is negative. At 100 degrees with sign -1 the product is about +0.17 and the bond is
  // rejected; at 80 it is about -0.17 and it passes.
  for (const Case& c : std::vector<Case>{{180, 1, "pass"}, {170, 1, "pass"}, {10, 1, "reject"},
                                         {0, -1, "pass"}, {100, -1, "reject"}, {80, -1, "pass"}}) {
    std::vector<double> flat = bond(c.degrees);
    const std::vector<StereoDoubleBond> bonds = {{.atoms = {0, 1, 2, 3}, .sign = c.sign}};
    EXPECT_EQ(gc_outcome(check_double_bond_stereo(point_rows(flat, 3), 4, bonds)), c.expected)
        << c.degrees << " sign " << c.sign;
  }
  // Collinear a-b-c: the normal is zero, the cosine NaN, and the bond passes.
  std::vector<double> collinear = {-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.3, 0.0, 0.0, 1.3, 1.0, 0.0};
  const std::vector<StereoDoubleBond> cis = {{.atoms = {0, 1, 2, 3}, .sign = -1}};
  EXPECT_EQ(gc_outcome(check_double_bond_stereo(point_rows(collinear, 3), 4, cis)), "pass");
}

TEST(GeometryChecks, FinalChiralChecksCountTheirRejections) {
  EmbeddingInputs inputs;
  inputs.bounds_matrix = *new_bounds_matrix(5);
  init_bounds_matrix(inputs.bounds_matrix);
  EmbedFailureTracker tracker;
  tracker.counters.assign(15, 0);
  // Works on a copy because the rows are mutable views. It captures inputs by reference, so each
  // call sees the chiral sets and bounds as last changed.
  auto run = [&](const std::vector<double>& flat) {
    std::vector<double> copy = flat;
    return gc_outcome(final_chiral_checks(point_rows(copy, 3), 5, inputs, true, tracker));
  };
  // Three-coordinate set (idx4 = centre) with volume a: only the volume is tested.
  auto three = [](double a) {
    return std::vector<double>{0, 0, 0, a, 0, 0, 0, 1, 0, 0, 0, 1, 9, 9, 9};
  };
  inputs.chiral_sets = {gc_set(1.0, 100.0, 0, 0)};
  EXPECT_EQ(run(three(0.85)), "pass");  // within 20% of the lower bound
  // The relaxed limit is 0.8 * 1.0, so 0.85 is accepted and 0.75 is not.
  EXPECT_EQ(run(three(0.75)), "reject");
  EXPECT_EQ(run(three(-0.0)), "reject");  // -0.0 counts as negative
  EXPECT_EQ(tracker.counters[10], 2u);

  GcCentre good(kGcTetrahedron);
  const double v = *chiral_volume(1, 2, 3, 4, good.points, 5);
  // The window is placed on the side of the measured sign, so the test does not depend on the
  // orientation of the tetrahedron. The size of the volume is 16, well inside 5 to 100.
  inputs.chiral_sets = {gc_set(v > 0 ? 5.0 : -100.0, v > 0 ? 100.0 : -5.0)};
  EXPECT_EQ(run(good.flat), "pass");
  // A neighbour far beyond its upper bound (with 10% of slack).
  inputs.bounds_matrix.set_upper(0, 1, 1.5);
  EXPECT_EQ(run(good.flat), "reject");
  EXPECT_EQ(tracker.counters[6], 1u);
  // Undoes the tightened bound; otherwise the next case could be rejected for its distances before
  // the centre test is reached.
  init_bounds_matrix(inputs.bounds_matrix);
  // The centre moved outside its neighbours, the volume unchanged.
  std::vector<double> outside = good.flat;
  outside[0] = outside[1] = outside[2] = 1.2;
  EXPECT_EQ(run(outside), "reject");
  EXPECT_EQ(tracker.counters[7], 1u);
  // Not tracking: nothing counted.
  std::vector<double> copy = three(0.5);
  inputs.chiral_sets = {gc_set(1.0, 100.0, 0, 0)};
  EXPECT_EQ(gc_outcome(final_chiral_checks(point_rows(copy, 3), 5, inputs, false, tracker)), "reject");
  EXPECT_EQ(tracker.counters[10], 2u);

  // gc_set hands out a pointer to const, so the set is copied before its index is changed.
  auto huge = std::make_shared<ChiralSet>(*gc_set(5.0, 100.0));
  huge->idx2 = 9;
  EXPECT_EQ(chiral_volume(1, 9, 3, 4, good.points, 5).error().message(), "chiral point index out of range");
  inputs.chiral_sets = {huge};
  // A bad index comes back as an error, not as a rejected geometry.
  EXPECT_EQ(run(good.flat), "chiral point index out of range");
}

}  // namespace
}  // namespace tarvex::conformers
