/*
 * Checks how chiral tags are derived from 3D coordinates and how sets of ligand directions are
 * classified by shape. The molecule tests build a topology from text with the centre as atom 0,
 * pair it with hand-made points and pass both through one helper, which computes the valence rows
 * and calls the tagging function. What comes back is either a topology with tags and marker
 * properties or an error whose exact message is compared. Square planar tagging also depends on an
 * environment variable, which a scope guard changes and puts back. The classifier, the angle
 * function and the radius lookup are called directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/stereo/nontetrahedral.hpp"
#include "core/stereo/structure_tags.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::ChiralTag;
using Point = std::array<double, 3>;

// The flag is set by the caller and not worked out from the points, so a test can mark kPyramid as
// not 3D although its z values differ.
model::Conformer3D conformer(std::vector<Point> xyz, std::uint64_t id = 1, bool is_3d = true) {
  model::Conformer3D c;
  c.id = id;
  c.coordinates = std::move(xyz);
  c.is_3d = is_3d;
  return c;
}

ValenceRows lenient_valences(const model::TopologyBlock& topology) {
  auto rows = assign_valences_lenient(topology);
  // ASSERT can't be used in a function that returns a value. The streamed text is evaluated only
  // when the check fails, so error() isn't called on a result that holds rows.
  EXPECT_TRUE(rows.has_value()) << rows.error().message();
  return rows ? *rows : ValenceRows{};
}

// The valence rows are computed from the same topology that is passed on, so a test that needs
// rows of the wrong length has to call assign_chiral_tags_from_3d itself.
std::expected<StructureTagResult, errors::StereoGeometryError> run(
    const model::TopologyBlock& topology, std::vector<model::Conformer3D> conformers,
    StructureTagParams params = {}) {
  return assign_chiral_tags_from_3d(topology, conformers, lenient_valences(topology), params);
}

// A pyramidal centre 0 with three neighbours below it.
const std::vector<Point> kPyramid{
    {0, 0, 0}, {1.0, 0, -0.4}, {-0.5, 0.87, -0.4}, {-0.5, -0.87, -0.4}};

TEST(ChiralTagsFrom3D, PreconditionsAndConformerChoice) {
  const auto topology = core_test::molecule("C F Cl Br", "0-1 0-2 0-3");
  {
    // Having no conformer is not an error: the call succeeds, reports that nothing was perceived
    // and leaves the id empty.
    auto none = run(topology, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->perceived);
    EXPECT_FALSE(none->conformer_id.has_value());
  }
  {
    // A conformer that isn't 3D is still chosen and its id reported, but the topology comes back
    // unchanged.
    auto flat = run(topology, {conformer(kPyramid, 6, false)});
    ASSERT_TRUE(flat.has_value());
    EXPECT_FALSE(flat->perceived);
    EXPECT_EQ(flat->conformer_id, 6u);
    EXPECT_EQ(flat->topology, topology);
  }
  {
    // The requested id 3 selects the second conformer. The first one is not 3D, so taking it by
    // position would leave perceived false.
    auto second = run(topology, {conformer(kPyramid, 2, false), conformer(kPyramid, 3)}, {3, true});
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->perceived);
    EXPECT_EQ(second->conformer_id, 3u);
    EXPECT_NE(second->topology.atoms[0].body.chiral_tag, ChiralTag::Unspecified);
  }
  struct Failure {
    std::vector<model::Conformer3D> conformers;
    std::int32_t id;
    const char* message;
  };
  // An id of -1 asks for no particular conformer, and the duplicate ids are still rejected. The
  // last row gives one point for four atoms.
  const Failure failures[] = {
      {{conformer(kPyramid, 5), conformer(kPyramid, 5)}, -1, "duplicate 3D conformer id 5"},
      {{conformer(kPyramid, 5)}, 9, "cannot find conformer with id 9"},
      {{conformer({{0, 0, 0}}, 5)}, -1, "3D conformer 5 has 1 coordinate rows, expected 4"},
  };
  for (const Failure& f : failures) {
    auto result = run(topology, f.conformers, {f.id, true});
    ASSERT_FALSE(result.has_value()) << f.message;
    EXPECT_EQ(result.error().message(), f.message);
  }
  ValenceRows short_rows = lenient_valences(topology);
  // Dropping one entry leaves three hydrogen counts for four atoms, which must be reported as an
  // error and not read past the end.
  short_rows.implicit_hydrogens.pop_back();
  auto rows =
      assign_chiral_tags_from_3d(topology, std::vector{conformer(kPyramid)}, short_rows, {});
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().message(), "valence field implicit_hydrogens has 3 rows, expected 4");
}

TEST(ChiralTagsFrom3D, WhichCentresAreTagged) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    bool tagged;
  };
  // Atom 0 is the centre in each row. Three neighbours are enough for carbon with one hydrogen and
  // for sulfur, but not for the amine nitrogen; two neighbours and two hydrogens are not enough
  // either.
  const Case cases[] = {
      {"carbon with an implicit hydrogen", "C F Cl Br", "0-1 0-2 0-3", true},
      {"sulfoxide sulfur", "S C C O", "0-1 0-2 0=3", true},
      {"amine nitrogen without hydrogen", "N C C C", "0-1 0-2 0-3", false},
      {"carbon with two hydrogens", "C F Cl", "0-1 0-2", false},
  };
  for (const Case& c : cases) {
    const auto topology = core_test::molecule(c.atoms, c.bonds);
    // The coordinate count must equal the atom count, so "C F Cl" takes only the first three
    // points. A case may have at most four atoms, the size of kPyramid.
    std::vector<Point> xyz(kPyramid.begin(), kPyramid.begin() + topology.atoms.size());
    auto result = run(topology, {conformer(xyz)});
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
    const auto& atom = result->topology.atoms[0];
    EXPECT_EQ(atom.body.chiral_tag != ChiralTag::Unspecified, c.tagged) << c.name;
    // The marker goes with the tag: these atoms start untagged, so a tag found from geometry
    // brings the property and an untagged centre has none.
    EXPECT_EQ(atom.body.props.contains("_NonExplicit3DChirality"), c.tagged) << c.name;
  }
}

TEST(ChiralTagsFrom3D, FourthNeighbourDecidesWhenTheFirstThreeAreCoplanar) {
  const auto topology = core_test::molecule("C F Cl Br I", "0-1 0-2 0-3 0-4");
  // The first three directions lie in the plane z = 0, so their triple product is 0 and can't give
  // a handedness. With u4 = (0, 0, 1), u2 x u4 is (0.87, 0.5, 0) and its dot product with u1 is
  // 0.87.
  const std::vector<Point> up{{0, 0, 0}, {1, 0, 0}, {-0.5, 0.87, 0}, {-0.5, -0.87, 0}, {0, 0, 1}};
  std::vector<Point> down = up;
  down[4] = {0, 0, -1};
  auto a = run(topology, {conformer(up)});
  auto b = run(topology, {conformer(down)});
  ASSERT_TRUE(a.has_value() && b.has_value());
  // u1 . (u2 x u4) > 0 with the fourth neighbour up: clockwise.
  EXPECT_EQ(a->topology.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
  // With u4 = (0, 0, -1) the same product is -0.87, and the tag flips.
  EXPECT_EQ(b->topology.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCcw);
}

TEST(ChiralTagsFrom3D, ExistingTagsWedgesAndWavyBonds) {
  auto rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  const auto tagged = core_test::topology(rows);
  auto kept = run(tagged, {conformer(kPyramid)}, {-1, false});
  ASSERT_TRUE(kept.has_value());
  const auto replaced = run(tagged, {conformer(kPyramid)}, {-1, true});
  ASSERT_TRUE(replaced.has_value());
  const ChiralTag geometric = replaced->topology.atoms[0].body.chiral_tag;
  ASSERT_NE(geometric, ChiralTag::Unspecified);
  // Geometry says one thing; without replacing, the stored tag stays.
  auto mirrored = kPyramid;
  // Negating z is a reflection, so the triple product of the three neighbour vectors goes from
  // about -1.04 to +1.04 and the geometry has the other handedness.
  for (auto& p : mirrored) p[2] = -p[2];
  auto kept_mirror = run(tagged, {conformer(mirrored)}, {-1, false});
  ASSERT_TRUE(kept_mirror.has_value());
  EXPECT_EQ(kept_mirror->topology.atoms[0].body.chiral_tag, ChiralTag::TetrahedralCw);
  // An atom that was tagged is explicit: no marker property.
  EXPECT_FALSE(replaced->topology.atoms[0].body.props.contains("_NonExplicit3DChirality"));

  // Three ways of marking bond 0-2 as wavy: its direction, its own flag and a property. Each must
  // leave the centre untagged although the same coordinates give a tag without the mark.
  for (const int variant : {0, 1, 2}) {
    auto wavy_rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
    if (variant == 0) wavy_rows.bonds[1].direction = model::BondDirection::Unknown;
    if (variant == 1) wavy_rows.bonds[1].unknown_stereo = true;
    if (variant == 2) {
      // A string holding "1" is accepted as an integer here, whereas the float64 value further
      // down is an error.
      ASSERT_TRUE(wavy_rows.bonds[1].properties.insert("_UnknownStereo",
                                                       model::PropertyValue::string("1")));
    }
    auto wavy = run(core_test::topology(wavy_rows), {conformer(kPyramid)});
    ASSERT_TRUE(wavy.has_value());
    EXPECT_EQ(wavy->topology.atoms[0].body.chiral_tag, ChiralTag::Unspecified) << variant;
  }
  auto bad_rows = core_test::rows("C F Cl Br", "0-1 0-2 0-3");
  // A value of the wrong type makes the whole call fail; it is not taken as an absent mark.
  ASSERT_TRUE(
      bad_rows.bonds[2].properties.insert("_UnknownStereo", model::PropertyValue::float64(1.0)));
  auto bad = run(core_test::topology(bad_rows), {conformer(kPyramid)});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "bond 2 property _UnknownStereo cannot be read as int: bad_any_cast reading Double as "
            "signed int");
}

// Sets or clears the switch for one scope.
class SwitchScope {
 public:
  explicit SwitchScope(const char* value) {
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv may not stay valid after setenv or unsetenv.
    if (const char* old = std::getenv(nontetrahedral_stereo_switch)) old_ = old;
    if (value)
      setenv(nontetrahedral_stereo_switch, value, 1);
    else
      unsetenv(nontetrahedral_stereo_switch);
  }
  // Runs on each way out of the scope, including continue and the early return of a failed ASSERT,
  // so later tests in the process see the former environment.
  ~SwitchScope() {
    if (old_)
      setenv(nontetrahedral_stereo_switch, old_->c_str(), 1);
    else
      unsetenv(nontetrahedral_stereo_switch);
  }

 private:
  // Empty when the variable was not set on entry, which is kept apart from being set to an empty
  // string: the first is undone with unsetenv, the second with setenv.
  std::optional<std::string> old_;
};

TEST(ChiralTagsFrom3D, SquarePlanarPlatinumFollowsTheSwitch) {
  const auto topology = core_test::molecule("Pt Cl Cl N N", "0-1 0-2 0-3 0-4");
  // cis-platin-like: Cl trans to N.
  const std::vector<Point> xyz{{0, 0, 0}, {2.3, 0, 0}, {0, 2.3, 0}, {-2.0, 0, 0}, {0, -2.0, 0}};
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // deduce. The null entry clears the variable, which must act like "1".
  for (const char* value : {static_cast<const char*>(nullptr), "1", "0"}) {
    SwitchScope scope(value);
    auto result = run(topology, {conformer(xyz)});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const auto& pt = result->topology.atoms[0].body;
    // The null test comes first because a std::string can't be built from a null pointer.
    if (value != nullptr && std::string(value) == "0") {
      EXPECT_EQ(pt.chiral_tag, ChiralTag::Unspecified);
      continue;
    }
    EXPECT_EQ(pt.chiral_tag, ChiralTag::SquarePlanar);
    EXPECT_EQ(pt.chiral_permutation, 1u);  // d0 opposite d2
    const auto* stored = pt.props.get("_chiralPermutation");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, model::PropertyValue::uint32(1));
    EXPECT_EQ(*pt.props.get("_NonExplicit3DChirality"), model::PropertyValue::int32(1));
  }
}

TEST(NontetrahedralClassification, Shapes) {
  // c is -0.5 and s about 0.866, so {c, s, 0} is a unit vector 120 degrees from {1, 0, 0}.
  const double c = std::cos(2.0 * std::numbers::pi / 3.0);
  const double s = std::sin(2.0 * std::numbers::pi / 3.0);
  struct Case {
    const char* name;
    std::vector<LigandDirection> vectors;
    std::optional<NontetrahedralClass> expected;
  };
  // The permutation names the partner of d0: d1 gives 2 and d3 gives 3. In the second T shape d1
  // and d2 are opposite, which leaves d0 facing the empty fourth place, hence 3. The rejected sets
  // are one where d0 is opposite d1 and also about 168 degrees from d2, and one with no opposite
  // pair.
  const Case cases[] = {
      {"T shape, d0 opposite d1",
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
       NontetrahedralClass{ChiralTag::SquarePlanar, 2}},
      {"T shape, d1 opposite d2",
       {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}},
       NontetrahedralClass{ChiralTag::SquarePlanar, 3}},
      {"square, d0 opposite d1",
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
       NontetrahedralClass{ChiralTag::SquarePlanar, 2}},
      {"square, d0 opposite d3",
       {{1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}},
       NontetrahedralClass{ChiralTag::SquarePlanar, 3}},
      {"one vector opposite two", {{1, 0, 0}, {-1, 0, 0}, {-0.98, 0.199, 0}}, std::nullopt},
      {"tetrahedron", {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}, std::nullopt},
  };
  for (const Case& t : cases) {
    std::vector<LigandDirection> unit;
    // The tetrahedron is written with vectors of length sqrt(3), so they are scaled to unit length
    // before classification.
    for (const auto& v : t.vectors) {
      const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      unit.push_back({v[0] / n, v[1] / n, v[2] / n});
    }
    EXPECT_EQ(classify_nontetrahedral(unit), t.expected) << t.name;
  }
  // One opposite pair among four: 90 degrees between the others is part of
  // an octahedron, 120 degrees part of a trigonal bipyramid.
  const auto oct = classify_nontetrahedral(
      std::vector<LigandDirection>{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
  ASSERT_TRUE(oct.has_value());
  EXPECT_EQ(oct->tag, ChiralTag::Octahedral);
  const auto tbp = classify_nontetrahedral(
      std::vector<LigandDirection>{{0, 0, 1}, {1, 0, 0}, {c, s, 0}, {0, 0, -1}});
  ASSERT_TRUE(tbp.has_value());
  EXPECT_EQ(tbp->tag, ChiralTag::TrigonalBipyramidal);
  // Five with two pairs and six with three are octahedral.
  const auto five = classify_nontetrahedral(
      std::vector<LigandDirection>{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}});
  ASSERT_TRUE(five.has_value());
  EXPECT_EQ(five->tag, ChiralTag::Octahedral);
  // The angle doesn't depend on vector length: lengths 2 and 3 still give exactly pi and pi / 2.
  EXPECT_DOUBLE_EQ(ligand_vector_angle({1, 0, 0}, {-2, 0, 0}), std::numbers::pi);
  EXPECT_DOUBLE_EQ(ligand_vector_angle({1, 0, 0}, {0, 3, 0}), std::numbers::pi / 2);
}

TEST(StructureTagsVdwRadius, TableLookup) {
  ASSERT_TRUE(element_vdw_radius(6).has_value());
  EXPECT_GT(*element_vdw_radius(6), 1.0);
  // Elements end at 118, so 119 has no entry and the lookup returns an empty optional.
  EXPECT_FALSE(element_vdw_radius(119).has_value());
}

}  // namespace
}  // namespace tarvex::core
