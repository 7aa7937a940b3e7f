// Chiral tags read from a 3D conformer and from a wedged 2D drawing of the
// same molecule agree.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/stereo/chirality_wedges.hpp"
#include "core/stereo/structure_tags.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::ChiralTag;
using Point = std::array<double, 3>;

// The point at `degrees` in the xy plane at distance `radius` from `centre`,
// raised by `z`.
Point around(const Point& centre, double degrees, double radius, double z) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a), centre[2] + z};
}

struct Drawn {
  model::TopologyBlock topology;  // no marks: for the 3D route
  std::vector<Point> xyz;
  std::vector<std::pair<std::size_t, BondDirection>> marks;  // bond, mark for the drawing
};

std::vector<ChiralTag> tags_from_3d(const Drawn& m) {
  model::Conformer3D conformer;
  conformer.id = 1;
  conformer.coordinates = m.xyz;
  auto valences = assign_valences_lenient(m.topology);
  EXPECT_TRUE(valences.has_value());
  auto result = assign_chiral_tags_from_3d(m.topology, std::vector{conformer}, *valences, {});
  EXPECT_TRUE(result.has_value()) << result.error().message();
  std::vector<ChiralTag> tags;
  for (const auto& atom : result->topology.atoms) tags.push_back(atom.body.chiral_tag);
  return tags;
}

std::vector<ChiralTag> tags_from_drawing(const Drawn& m) {
  model::TopologyBlock drawn = m.topology;
  for (const auto& [bond, mark] : m.marks) drawn.bonds[bond].direction = mark;
  model::Conformer2D drawing;
  for (const Point& p : m.xyz) drawing.coordinates.push_back({p[0], p[1]});
  auto result = chiral_tags_from_bond_dirs(drawn, AtropisomerCoordinates::two_d(drawing), true);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  std::vector<ChiralTag> tags;
  for (const auto& atom : result->atoms) tags.push_back(atom.body.chiral_tag);
  return tags;
}

// A centre at the origin whose hydrogen points down (-z) or up (+z) and whose
// three heavy neighbours sit at the given angles on the other side.
std::vector<Point> centre_with_three(std::array<double, 3> angles, bool hydrogen_down) {
  const double z = hydrogen_down ? 0.5 : -0.5;
  std::vector<Point> xyz{{0, 0, 0}};
  for (const double a : angles) xyz.push_back(around({0, 0, 0}, a, 1.45, z));
  return xyz;
}

Drawn chfclbr(bool hydrogen_down, std::size_t marked_bond) {
  Drawn m{core_test::molecule("C F Cl Br", "0-1 0-2 0-3"),
          centre_with_three({210, 330, 90}, hydrogen_down),
          {{marked_bond, hydrogen_down ? BondDirection::BeginWedge : BondDirection::BeginDash}}};
  return m;
}

// L-alanine N-CA(-CB)-C(=O)O, the alpha carbon (atom 1) drawn with its
// hydrogen behind the plane.
Drawn alanine(bool mirror, std::size_t marked_bond) {
  Drawn m{core_test::molecule("N C C C O O", "1-0 1-2 1-3 3=4 3-5"), {}, {}};
  const double s = mirror ? -1.0 : 1.0;
  m.xyz = std::vector<Point>(6);
  const Point ca{0, 0, 0};
  m.xyz[1] = ca;
  m.xyz[0] = around(ca, 90, 1.47, 0.5 * s);
  m.xyz[2] = around(ca, 330, 1.53, 0.5 * s);
  m.xyz[3] = around(ca, 210, 1.52, 0.5 * s);
  m.xyz[4] = around(m.xyz[3], 150, 1.21, 0.0);
  m.xyz[5] = around(m.xyz[3], 270, 1.33, 0.0);
  m.marks = {{marked_bond, mirror ? BondDirection::BeginDash : BondDirection::BeginWedge}};
  return m;
}

// 1,2-dimethylcyclohexane with a flat ring (atoms 0-5) and methyls 6 on C0
// and 7 on C1: C0's methyl up, C1's up (cis) or down (trans).
Drawn dimethylcyclohexane(bool trans) {
  Drawn m{core_test::molecule("C C C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0 0-6 1-7"), {}, {}};
  m.xyz = std::vector<Point>(8);
  const Point centre{0, 0, 0};
  for (int k = 0; k < 6; ++k) m.xyz[k] = around(centre, 60.0 * k, 1.53, 0.0);
  m.xyz[6] = around(m.xyz[0], 0, 1.3, 0.8);
  m.xyz[7] = around(m.xyz[1], 60, 1.3, trans ? -0.8 : 0.8);
  m.marks = {{6, BondDirection::BeginWedge},
             {7, trans ? BondDirection::BeginDash : BondDirection::BeginWedge}};
  return m;
}

TEST(ChiralityAgreement, WedgesAndCoordinatesGiveTheSameTags) {
  struct Case {
    std::string name;
    Drawn molecule;
    std::vector<std::size_t> centres;
  };
  std::vector<Case> cases;
  for (std::size_t bond = 0; bond < 3; ++bond) {
    cases.push_back({"CHFClBr wedge on bond " + std::to_string(bond), chfclbr(true, bond), {0}});
    cases.push_back(
        {"CHFClBr mirror, hash on bond " + std::to_string(bond), chfclbr(false, bond), {0}});
    cases.push_back({"L-alanine wedge on bond " + std::to_string(bond), alanine(false, bond), {1}});
    cases.push_back({"D-alanine hash on bond " + std::to_string(bond), alanine(true, bond), {1}});
  }
  cases.push_back({"trans-1,2-dimethylcyclohexane", dimethylcyclohexane(true), {0, 1}});
  cases.push_back({"cis-1,2-dimethylcyclohexane", dimethylcyclohexane(false), {0, 1}});
  for (const Case& c : cases) {
    const auto from_3d = tags_from_3d(c.molecule);
    const auto from_2d = tags_from_drawing(c.molecule);
    for (const std::size_t centre : c.centres) {
      EXPECT_NE(from_3d[centre], ChiralTag::Unspecified) << c.name << " atom " << centre;
      EXPECT_EQ(from_2d[centre], from_3d[centre]) << c.name << " atom " << centre;
    }
  }
}

TEST(ChiralityAgreement, KnownConfigurations) {
  // L-alanine is N[C@@H](C)C(=O)O: clockwise for the neighbour order N, CB, C.
  EXPECT_EQ(tags_from_3d(alanine(false, 0))[1], ChiralTag::TetrahedralCw);
  EXPECT_EQ(tags_from_3d(alanine(true, 0))[1], ChiralTag::TetrahedralCcw);
  // Mirror images and cis/trans isomers differ where they should.
  EXPECT_NE(tags_from_3d(chfclbr(true, 0))[0], tags_from_3d(chfclbr(false, 0))[0]);
  const auto trans = tags_from_3d(dimethylcyclohexane(true));
  const auto cis = tags_from_3d(dimethylcyclohexane(false));
  EXPECT_EQ(trans[0], cis[0]);
  EXPECT_NE(trans[1], cis[1]);
}

}  // namespace
}  // namespace tarvex::core
