/*
 * Checks how torsion details and a distance bounds matrix become a force field, and how the stage
 * that minimises with that field moves points and judges planarity. The helpers build uniform
 * bounds, a fixed five-point chain and a plain summary of a built field, so the tests can compare
 * kinds, counts and constants without walking the contribution types. The first tests inspect the
 * field as built. The later ones run the stage on rows over a flat coordinate vector and read the
 * result back from that vector, and the last compares the driver's entry with a direct call to
 * torsion selection.
 */
#include "conformers/torsions/torsion_force_field.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "conformers/torsions/fourier_torsion.hpp"
#include "forcefield/constraints.hpp"
#include "forcefield/mmff/mmff_terms.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"

namespace tarvex::conformers {
namespace {

using forcefield::AngleConstraintTerms;
using forcefield::DistanceConstraint;
using forcefield::DistanceConstraintTerms;

// Bounds [1, 9] for every pair of n points.
DistanceBoundsMatrix tf_loose_bounds(std::uint64_t n, double lower = 1.0, double upper = 9.0) {
  auto bounds = *new_bounds_matrix(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Starting at i + 1 writes each unordered pair once and leaves the diagonal as
    // new_bounds_matrix made it.
    for (std::uint64_t j = i + 1; j < n; ++j) {
      bounds.set_lower(i, j, lower);
      bounds.set_upper(i, j, upper);
    }
  }
  return bounds;
}

// The distance restraints of every distance contribution, in order, and
// the kinds of the contributions.
struct TfContents {
  std::vector<std::string> kinds;
  // Indexed by distance contribution, not by position in kinds: with kinds torsions, impropers,
  // distances, angles, distances, the second distance group is distances[1], not distances[4].
  std::vector<std::vector<DistanceConstraint>> distances;
  std::vector<forcefield::AngleConstraint> angles;
  std::vector<forcefield::UffInversion> impropers;
  std::size_t torsions = 0;
};

// Tries the known contribution types in turn by dynamic_cast. A type it does not know is still
// recorded, as "other", so an unexpected contribution breaks the comparison of kinds instead of
// going unseen.
TfContents tf_contents(const forcefield::ForceField& field) {
  TfContents out;
  for (const auto& c : field.contributions) {
    if (auto* d = dynamic_cast<const DistanceConstraintTerms*>(c.get())) {
      out.kinds.push_back("distances");
      out.distances.push_back(d->constraints);
    } else if (auto* a = dynamic_cast<const AngleConstraintTerms*>(c.get())) {
      out.kinds.push_back("angles");
      // Angles from several contributions are joined into one list, whereas torsions and impropers
      // below are assigned, so a second contribution of those kinds would replace the first one's
      // data.
      out.angles.insert(out.angles.end(), a->constraints.begin(), a->constraints.end());
    } else if (auto* t = dynamic_cast<const CrystalTorsionContribution*>(c.get())) {
      out.kinds.push_back("torsions");
      out.torsions = t->terms.size();
    } else if (auto* i = dynamic_cast<const forcefield::UffTermList<forcefield::UffInversion>*>(c.get())) {
      out.kinds.push_back("impropers");
      out.impropers = i->terms;
    } else if (dynamic_cast<const forcefield::MmffElectrostaticTerms*>(c.get()) != nullptr) {
      out.kinds.push_back("electrostatics");
    } else {
      out.kinds.push_back("other");
    }
  }
  return out;
}

// A zig-zag chain of five points.
std::vector<double> tf_chain() {
  // Flat x, y, z triples; points 0 and 1 lie exactly 1.5 apart, which the bond restraint check
  // relies on.
  return {0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 2.0, 1.4, 0.0, 3.5, 1.4, 0.3, 4.0, 2.8, 0.6};
}

TEST(TorsionForceField, TermsOfEachKindAndTheirMarks) {
  const DistanceBoundsMatrix bounds = tf_loose_bounds(5);
  std::vector<double> xyz = tf_chain();
  EtkdgDetails details;
  // Nothing selected: a bounds restraint (force constant 10) for every pair.
  auto bare = build_exp_torsion_force_field(bounds, xyz, details, true);
  ASSERT_TRUE(bare.has_value());
  TfContents contents = tf_contents(*bare);
  ASSERT_EQ(contents.kinds, (std::vector<std::string>{"distances"}));
  // Five points give 5 * 4 / 2 = 10 pairs. The larger index comes first in each restraint, so the
  // first pair is (1, 0).
  ASSERT_EQ(contents.distances[0].size(), 10u);
  EXPECT_EQ(contents.distances[0][0].atom1, 1u);
  EXPECT_EQ(contents.distances[0][0].atom2, 0u);
  EXPECT_DOUBLE_EQ(contents.distances[0][0].force_constant, 10.0);

  details.bonds = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  details.angles = {{0, 1, 2, 0}, {1, 2, 3, 0}, {2, 3, 4, 1}};  // the last one linear
  details.exp_torsion_atoms = {{0, 1, 2, 3}, {4, 2, 1, 0}};     // both about 1-2
  // Both torsions get the same signs and constants, so the count of one below can only come from
  // their sharing a central bond.
  details.exp_torsion_angles.assign(2, {{1, 1, 1, 1, 1, 1}, {0, 0, 5, 0, 0, 0}});
  // The centre is the second atom, here 2; the fifth entry is the atomic number and the sixth
  // flags a carbon bound to oxygen.
  details.improper_atoms = {{1, 2, 3, 0, 6, 1}};
  auto full = build_exp_torsion_force_field(bounds, xyz, details, true);
  ASSERT_TRUE(full.has_value()) << full.error().message();
  contents = tf_contents(*full);
  // The order matters for the indices used below: distances[0] holds the bonds, distances[1] the
  // 1-3 pairs and distances[2] all remaining pairs.
  EXPECT_EQ(contents.kinds, (std::vector<std::string>{"torsions", "impropers", "distances", "angles",
                                                      "distances", "distances"}));
  EXPECT_EQ(contents.torsions, 1u);
  // An sp2 carbon bound to oxygen: K = 50/3 x 10 per term, three terms.
  ASSERT_EQ(contents.impropers.size(), 3u);
  EXPECT_DOUBLE_EQ(contents.impropers[0].K, 50.0 / 3.0 * 10.0);
  EXPECT_EQ(contents.impropers[2].centre, 2u);
  // Bonds held at their length.
  ASSERT_EQ(contents.distances[0].size(), 4u);
  // Points 0 and 1 are 1.5 apart in the chain, so the window is 1.5 +/- 0.01 and does not come
  // from the [1, 9] bounds.
  EXPECT_NEAR(contents.distances[0][0].min_distance, 1.49, 1e-12);
  EXPECT_NEAR(contents.distances[0][0].max_distance, 1.51, 1e-12);
  // The linear angle: 179-180 degrees, force constant 1, no 1-3 distance.
  ASSERT_EQ(contents.angles.size(), 1u);
  EXPECT_EQ(contents.angles[0].min_angle, 179.0);
  EXPECT_EQ(contents.angles[0].force_constant, 1.0);
  // 1-3 pairs: (0, 2) held at its distance; (1, 3) spans the improper centre 2
  // and keeps its bounds with force constant 100.
  ASSERT_EQ(contents.distances[1].size(), 2u);
  // A width of 0.02 shows that the pair is held around its current distance; the loose bounds
  // would give a width of 8.
  EXPECT_NEAR(contents.distances[1][0].max_distance - contents.distances[1][0].min_distance, 0.02, 1e-12);
  EXPECT_EQ(contents.distances[1][1].min_distance, 1.0);
  EXPECT_EQ(contents.distances[1][1].force_constant, 100.0);
  // Remaining pairs: all but the 4 bonds, the three 1-3 pairs and the
  // first torsion's ends (0, 3); the dropped torsion's ends (0, 4) remain.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rest;
  for (const auto& c : contents.distances[2]) rest.push_back({c.atom1, c.atom2});
  // Of the 10 pairs, 4 are bonds, 3 are 1-3 pairs and 1 joins the ends of the kept torsion, which
  // leaves two. The linear angle's pair (2, 4) is left out here although it has no distance
  // restraint of its own.
  EXPECT_EQ(rest, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 0}, {4, 1}}));

  // Without basic knowledge: no impropers, the linear angle held as a 1-3 distance.
  auto plain = build_exp_torsion_force_field(bounds, xyz, details, false);
  ASSERT_TRUE(plain.has_value());
  contents = tf_contents(*plain);
  EXPECT_EQ(contents.kinds, (std::vector<std::string>{"torsions", "distances", "distances", "distances"}));
  // Pair (2, 4) of the linear angle joins (0, 2) and (1, 3), so the group grows from two to three.
  EXPECT_EQ(contents.distances[1].size(), 3u);
}

TEST(TorsionForceField, ConstrainedAtomsScalingAndImproperConstants) {
  const DistanceBoundsMatrix bounds = tf_loose_bounds(3);
  std::vector<double> xyz = {0, 0, 0, 2, 0, 0, 0, 3, 0};
  EtkdgDetails details;
  // One byte per atom, nonzero for a fixed atom. Atoms 0 and 1 are fixed and lie 2 apart, while
  // atom 2 is free, so the three pairs cover both cases.
  details.constrained_atoms = {1, 1, 0};
  details.bounds_mat_force_scaling = 0.0;
  auto field = build_exp_torsion_force_field(bounds, xyz, details, true);
  ASSERT_TRUE(field.has_value());
  // Taken by value, because the summary is a temporary that is gone after this statement and a
  // reference into it would dangle.
  const auto pairs = tf_contents(*field).distances.at(0);
  ASSERT_EQ(pairs.size(), 3u);
  // (1, 0): both atoms fixed by the map, held at 2 +/- 0.01 with force 100.
  EXPECT_NEAR(pairs[0].min_distance, 1.99, 1e-12);
  EXPECT_EQ(pairs[0].force_constant, 100.0);
  // Pairs with one fixed atom keep their bounds, weightless at scaling 0.
  EXPECT_EQ(pairs[1].min_distance, 1.0);
  EXPECT_EQ(pairs[1].force_constant, 0.0);
  EXPECT_EQ(pairs[2].force_constant, 0.0);

  // One zeroed byte per atom; improper_terms marks the atoms that are improper centres in it.
  std::vector<std::uint8_t> centres(3, 0);
  // The same four places with two elements, nitrogen (7) and phosphorus (15). Each record yields
  // three terms, so the nitrogen's are 0 to 2 and the phosphorus's start at 3.
  details.improper_atoms = {{0, 1, 2, 0, 7, 0}, {0, 1, 2, 0, 15, 0}};
  auto terms = improper_terms(details, 3, centres);
  ASSERT_TRUE(terms.has_value());
  EXPECT_DOUBLE_EQ((*terms)[0].K, 20.0);  // sp2 nitrogen: 6/3 x 10
  // Phosphorus: the energy form has its minimum at the ideal angle 84.4339 degrees.
  const auto& p = (*terms)[3];
  EXPECT_DOUBLE_EQ(p.C2, 1.0);
  const double w0 = 84.4339 * std::numbers::pi / 180.0;
  EXPECT_NEAR(p.C1 * std::cos(w0) + p.C2 * std::cos(2 * w0) + p.C0, 0.0, 1e-12);
  // At angle zero both cosines are 1, so the energy is K * (C0 + C1 + C2). Each of the three terms
  // carries a third of 22, times 10, or about 73.33.
  EXPECT_NEAR(p.K * (p.C0 + p.C1 + p.C2), 22.0 / 3.0 * 10.0, 1e-9);
  // Both records have atom 1 as their centre; marking it twice leaves a single 1.
  EXPECT_EQ(centres, (std::vector<std::uint8_t>{0, 1, 0}));
  details.improper_atoms = {{0, 1, 5, 0, 6, 0}};
  // The third atom is 5 while only 0 to 2 exist, and the error names the place of the bad atom in
  // the record.
  EXPECT_EQ(improper_terms(details, 3, centres).error().message(),
            "IndexOutOfRange { argument: Third, index: 5, upper_bound: 3 }");
}

TEST(TorsionForceField, StageBiasesTorsionsAndChecksPlanarity) {
  // Butane-like chain at a gauche dihedral; a torsion preferring trans
  // (V1 = 10, s1 = +1: minimum at 180 degrees) and loose bounds.
  const double phi = 60.0 * std::numbers::pi / 180.0;
  // Seen along the middle bond, the end atoms point along (1, 0) and (cos 60, sin 60), so the
  // dihedral starts at 60 degrees, with the ends about 1.80 apart.
  std::vector<double> flat = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.5, 0.0, 0.0,
                              1.5, std::cos(phi), std::sin(phi)};
  auto points = point_rows(flat, 3);
  // The upper bound of 3.0 leaves room for trans, where the ends of this chain with right angles
  // lie 2.5 apart, so the bounds do not block the turn.
  const DistanceBoundsMatrix bounds = tf_loose_bounds(4, 0.9, 3.0);
  EtkdgDetails details;
  details.bonds = {{0, 1}, {1, 2}, {2, 3}};
  details.angles = {{0, 1, 2, 0}, {1, 2, 3, 0}};
  details.exp_torsion_atoms = {{0, 1, 2, 3}};
  details.exp_torsion_angles = {{{1, 1, 1, 1, 1, 1}, {10, 0, 0, 0, 0, 0}}};
  EmbedParams params;
  params.use_exp_torsion_angle_prefs = true;
  auto passed = minimize_with_exp_torsions(points, 4, bounds, &details, params);
  ASSERT_TRUE(passed.has_value()) << passed.error().message();
  EXPECT_TRUE(*passed);
  // Reads flat by reference at the time of the call, so it measures the minimised points. For the
  // starting coordinates it would give cos 60 = 0.5.
  auto dihedral_cos = [&] {
    auto v = [&](int a, int b) {
      return std::array<double, 3>{flat[3 * a] - flat[3 * b], flat[3 * a + 1] - flat[3 * b + 1],
                                   flat[3 * a + 2] - flat[3 * b + 2]};
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                   a[0] * b[1] - a[1] * b[0]};
    };
    // The normals of the planes 0-1-2 and 1-2-3, with the vectors ordered so that the cosine is +1
    // when the ends are cis and -1 when they are trans.
    const auto t1 = cross(v(0, 1), v(2, 1));
    const auto t2 = cross(v(1, 2), v(3, 2));
    const double dot = t1[0] * t2[0] + t1[1] * t2[1] + t1[2] * t2[2];
    return dot / std::sqrt((t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]) *
                           (t2[0] * t2[0] + t2[1] * t2[1] + t2[2] * t2[2]));
  };
  // A cosine under -0.95 puts the dihedral within about 18 degrees of 180.
  EXPECT_LT(dihedral_cos(), -0.95);  // near trans

  // Planarity: the 1-3 bounds around the improper centre decide whether
  // the centre can flatten. Short ones keep it pyramidal (rejected), long
  // ones let it flatten (passed); the points are written back either way.
  auto centre_bounds = [](double across) {
    // Every pair first gets the across window; the loop then overwrites the three pairs of centre
    // 0 with a bond window around 1.0. The order matters, since the first step also covers those
    // pairs.
    DistanceBoundsMatrix b = tf_loose_bounds(4, across - 0.05, across + 0.05);
    for (std::uint64_t k = 1; k < 4; ++k) {
      b.set_lower(0, k, 0.95);
      b.set_upper(0, k, 1.05);
    }
    return b;
  };
  EtkdgDetails planar;
  planar.improper_atoms = {{1, 0, 2, 3, 6, 0}};
  planar.bonds = {{0, 1}, {0, 2}, {0, 3}};
  // All three angles meet at the improper centre, so their 1-3 pairs keep the matrix bounds
  // instead of being held at the starting distances. That is why the across value decides the
  // outcome.
  planar.angles = {{1, 0, 2, 0}, {1, 0, 3, 0}, {2, 0, 3, 0}};
  EmbedParams basic;
  basic.use_basic_knowledge = true;
  basic.cpci = std::map<std::pair<std::int32_t, std::int32_t>, double>{};  // empty: no change
  // A flat centre needs neighbours sqrt(3) times the bond length apart, at least 0.95 * 1.732 =
  // 1.645. The window 1.20 to 1.30 rules that out, while 1.65 to 1.75 allows it.
  for (const auto& [across, expected] : std::vector<std::pair<double, bool>>{{1.25, false}, {1.7, true}}) {
    std::vector<double> centre = {0.0, 0.0, 0.5, 0.85, 0.0, 0.0, -0.43, 0.74, 0.0, -0.43, -0.74, 0.0};
    const std::vector<double> start = centre;
    auto centre_points = point_rows(centre, 3);
    auto outcome = minimize_with_exp_torsions(centre_points, 4, centre_bounds(across), &planar, basic);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(*outcome, expected) << across;
    EXPECT_NE(centre, start);
    EtkdgDetails no_impropers = planar;
    no_impropers.improper_atoms.clear();
    // Without improper records there is nothing to hold planar.
    auto bare = minimize_with_exp_torsions(centre_points, 4, centre_bounds(across), &no_impropers, basic);
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(*bare);
  }
}

TEST(TorsionForceField, MalformedInputIsRefusedAndLeavesPointsAlone) {
  std::vector<double> flat = tf_chain();
  // Keeps the first four points. The resize must come before point_rows, since the rows refer to
  // this vector's storage.
  flat.resize(12);
  auto points = point_rows(flat, 3);
  const std::vector<double> before = flat;
  const DistanceBoundsMatrix bounds = tf_loose_bounds(4);
  EmbedParams params;
  // Turns the three outcomes, passed, rejected and refused, into one string each. It captures
  // params by reference, so later changes to them take effect.
  auto text = [&](const EtkdgDetails* details, const DistanceBoundsMatrix& b) {
    auto result = minimize_with_exp_torsions(points, 4, b, details, params);
    return result ? std::string(*result ? "pass" : "reject") : result.error().message();
  };
  EXPECT_EQ(text(nullptr, bounds), "bogus etkdgDetails pointer");
  EtkdgDetails details;
  EXPECT_EQ(text(&details, tf_loose_bounds(5)), "Wrong size metric matrix");
  details.exp_torsion_atoms = {{0, 1, 2, 3}};
  EXPECT_EQ(text(&details, bounds), "torsion atom/angle size mismatch");
  // Each defect is repaired or cleared before the next is set, so the expected message can only
  // belong to the newest one.
  details.exp_torsion_angles = {{{1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0}}};
  details.exp_torsion_atoms = {{0, 1, 2, 4}};
  EXPECT_EQ(text(&details, bounds), "point index out of range");
  details.exp_torsion_atoms = {{0, 1, 2, 3}};
  details.angles = {{0, -1, 2, 0}};
  EXPECT_EQ(text(&details, bounds), "point index out of range");
  details.angles.clear();
  details.constrained_atoms = {1, 1};
  EXPECT_EQ(text(&details, bounds), "bad constrained atom bitset");
  details.constrained_atoms.clear();
  DistanceBoundsMatrix inverted = bounds;
  // Pair (0, 3) stays ordered at [5, 9]; pair (0, 2) ends up with its lower bound 1.0 above its
  // upper bound 0.5.
  inverted.set_lower(0, 3, 5.0);
  inverted.set_upper(0, 2, 0.5);
  EXPECT_EQ(text(&details, inverted), "BadBounds");
  params.use_basic_knowledge = true;
  params.cpci = std::map<std::pair<std::int32_t, std::int32_t>, double>{{{0, -1}, 1.0}};
  // The index -1 is reported as an unsigned 32-bit number, 4294967295.
  EXPECT_EQ(text(&details, bounds), "BondIndexOutOfRange { argument: Second, index: 4294967295, upper_bound: 4 }");
  // One comparison covers all the refused calls above, which worked on the same rows.
  EXPECT_EQ(flat, before);
  // A NaN coordinate is rejected, not passed on (nor minimised).
  params = EmbedParams{};
  details = EtkdgDetails{};
  // The y coordinate of point 1; the rows made earlier see the change.
  flat[4] = std::numeric_limits<double>::quiet_NaN();
  auto nan = minimize_with_exp_torsions(points, 4, bounds, &details, params);
  ASSERT_TRUE(nan.has_value());
  EXPECT_FALSE(*nan);
  // Eight values in rows of two still make four points, so the point count fits and only the
  // dimension is short.
  std::vector<double> short_flat(8, 0.0);
  auto short_points = point_rows(short_flat, 2);
  EXPECT_EQ(minimize_with_exp_torsions(short_points, 4, bounds, &details, params).error().message(),
            "point dimension less than three");
}

TEST(TorsionForceField, DriverEntryPassesTheRunSettingsToTorsionSelection) {
  auto molecule = ops::molecule_from_smiles("CC(=O)N[C@@H](C)c1ccccc1", smiles::SmilesParseParams{});
  ASSERT_TRUE(molecule.has_value());
  // Hydrogens go in before the caches are read, because the valence and ring rows must match the
  // final atoms.
  ASSERT_TRUE(ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{}).has_value());
  const auto caches = ops::cached_valences(*molecule);
  const core::RingInfo* rings = ops::cached_ring_info(*molecule);
  ASSERT_TRUE(caches.has_value() && rings != nullptr);
  auto entry = [&](const EmbedParams& params) {
    EtkdgDetails details;
    // An ASSERT would not compile here, since it returns without a value and this lambda returns
    // details.
    EXPECT_TRUE(exp_torsion_details_entry(molecule->topology(), *rings, caches->explicit_valence,
                                          caches->implicit_hydrogens, details, params)
                    .has_value());
    return details;
  };
  const EmbedParams v3 = etkdg_v3_params();
  EtkdgDetails direct;
  ASSERT_TRUE(find_experimental_torsions(
                  molecule->topology(), *rings, caches->explicit_valence, caches->implicit_hydrogens,
                  direct,
                  {.use_exp_torsion_angle_prefs = v3.use_exp_torsion_angle_prefs,
                   .use_small_ring_torsions = v3.use_small_ring_torsions,
                   .use_macrocycle_torsions = v3.use_macrocycle_torsions,
                   .use_basic_knowledge = v3.use_basic_knowledge,
                   .et_version = static_cast<std::int32_t>(v3.et_version)})
                  .has_value());
  const EtkdgDetails selected = entry(v3);
  EXPECT_EQ(selected, direct);
  // Two empty results would also compare equal, so these checks make the comparison above mean
  // something.
  EXPECT_FALSE(selected.exp_torsion_atoms.empty());
  EXPECT_FALSE(selected.improper_atoms.empty());
  // Plain distance geometry asks for no torsions and no impropers.
  const EtkdgDetails none = entry(dg_params());
  EXPECT_TRUE(none.exp_torsion_atoms.empty());
  EXPECT_TRUE(none.improper_atoms.empty());
}

}  // namespace
}  // namespace tarvex::conformers
