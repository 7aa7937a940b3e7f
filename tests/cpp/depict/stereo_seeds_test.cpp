// Seeds of non-tetrahedral centres and stereo double bonds, and the ligand
// geometry they read.
#include <gtest/gtest.h>

#include "depict/depiction_rank.hpp"
#include "depict/ligand_geometry.hpp"
#include "depict/stereo_seeds.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using model::ChiralTag;
using testing::expect_near;

// A centre (atom 0) with `ligands` chlorine neighbours 1..ligands.
std::unique_ptr<testing::Graph> centre(ChiralTag tag, std::optional<std::uint32_t> permutation,
                                       int ligands) {
  // Two ligands give "Pt Cl Cl" and "0-1 0-2 ", so ligand atom i hangs on bond i - 1. Permutations
  // refer to this order, and the expected positions below depend on it.
  std::string atoms = "Pt";
  std::string bonds;
  for (int i = 1; i <= ligands; ++i) {
    atoms += " Cl";
    bonds += "0-" + std::to_string(i) + " ";
  }
  auto rows = core_test::rows(atoms, bonds);
  rows.atoms[0].body.chiral_tag = tag;
  rows.atoms[0].body.chiral_permutation = permutation;
  return testing::graph_of(core_test::topology(std::move(rows)));
}

std::vector<std::int32_t> ranks(const model::TopologyBlock& topology) {
  std::vector<std::int32_t> out;
  for (std::uint64_t i = 0; i < topology.atoms.size(); ++i) {
    out.push_back(element_degree_rank(topology, i));
  }
  return out;
}

// The centre index is fixed at 0, where centre() puts the platinum. An error is handed on
// unchanged so that tests can read its message.
std::expected<EmbeddedFragment, DepictError> seed(const testing::Graph& graph) {
  return seed_non_tetrahedral_centre(graph.topology, graph.rings, 0, ranks(graph.topology));
}

TEST(LigandGeometry, TransLigandsAndIdealAngles) {
  // Ligands are named by atom index, one more than their position in the permutation's order.
  // Permutation 1 puts 1 opposite 6, 2 opposite 4 and 3 opposite 5.
  auto octahedral = centre(ChiralTag::Octahedral, 1, 6);
  EXPECT_EQ(ideal_ligand_angle(octahedral->topology, 0, 1, 6), 180.0);
  EXPECT_EQ(ideal_ligand_angle(octahedral->topology, 0, 1, 2), 90.0);
  EXPECT_EQ(trans_ligand(octahedral->topology, 0, 2), std::optional<std::uint64_t>(4));
  auto bipyramid = centre(ChiralTag::TrigonalBipyramidal, 1, 5);
  EXPECT_EQ(ideal_ligand_angle(bipyramid->topology, 0, 1, 5), 180.0);
  EXPECT_EQ(ideal_ligand_angle(bipyramid->topology, 0, 1, 3), 90.0);
  EXPECT_EQ(ideal_ligand_angle(bipyramid->topology, 0, 2, 3), 120.0);
  // Permutation 0 names no trans pair, so 1 and 3 get the cis angle of 90; under permutation 1,
  // used in the seed test below, they are opposite.
  auto square = centre(ChiralTag::SquarePlanar, 0, 4);
  EXPECT_EQ(ideal_ligand_angle(square->topology, 0, 1, 3), 90.0);
  // Atoms 1 and 5 are the axial pair under permutation 1; without a permutation they get the
  // equatorial angle of 120 instead of 180.
  auto unknown = centre(ChiralTag::TrigonalBipyramidal, std::nullopt, 5);
  EXPECT_EQ(ideal_ligand_angle(unknown->topology, 0, 1, 5), 120.0);
  // A tetrahedral tag yields 0, which is no real angle, so callers have to treat 0 as "no ideal
  // angle".
  auto tetrahedral = centre(ChiralTag::TetrahedralCw, std::nullopt, 4);
  EXPECT_EQ(ideal_ligand_angle(tetrahedral->topology, 0, 1, 2), 0.0);
  // Seven ligands do not fit an octahedron's six places, so no trans partner is given even though
  // a permutation is set.
  auto crowded = centre(ChiralTag::Octahedral, 1, 7);
  EXPECT_FALSE(trans_ligand(crowded->topology, 0, 1).has_value());
}

TEST(NonTetrahedralSeed, OctahedronWithoutPermutation) {
  // Every pair is at 90 degrees: the first ligand alone on top, the next two
  // upper and lower right; three are left to the growth.
  auto graph = centre(ChiralTag::Octahedral, std::nullopt, 6);
  auto fragment = seed(*graph);
  ASSERT_TRUE(fragment.has_value()) << fragment.error().message();
  // The centre and three ligands.
  EXPECT_EQ(fragment->atoms.size(), 4u);
  // Ligands lie 1.5 from the centre at the origin. The slanted places are 30 degrees above and
  // below the x axis: 1.5 * 0.866025 = 1.2990375 across and 1.5 * 0.5 = 0.75 up or down.
  expect_near(fragment->atoms.at(1).position, {0, 1.5});
  expect_near(fragment->atoms.at(2).position, {1.2990375, 0.75});
  expect_near(fragment->atoms.at(3).position, {1.2990375, -0.75});
  for (const auto& [index, atom] : fragment->atoms) EXPECT_TRUE(atom.fixed);
}

TEST(NonTetrahedralSeed, OctahedronWithPermutation) {
  // Permutation 1: trans pairs (0,5), (1,3), (2,4) by position.
  auto graph = centre(ChiralTag::Octahedral, 1, 6);
  auto fragment = seed(*graph);
  ASSERT_TRUE(fragment.has_value());
  EXPECT_EQ(fragment->atoms.size(), 7u);
  // Trans partners are drawn through the centre, so each has the other's coordinates negated: 1
  // with 6, 2 with 4, 3 with 5. All six ligands are placed and none is left to the growth.
  expect_near(fragment->atoms.at(1).position, {0, 1.5});
  expect_near(fragment->atoms.at(6).position, {0, -1.5});
  expect_near(fragment->atoms.at(2).position, {1.2990375, 0.75});
  expect_near(fragment->atoms.at(4).position, {-1.2990375, -0.75});
  expect_near(fragment->atoms.at(3).position, {1.2990375, -0.75});
  expect_near(fragment->atoms.at(5).position, {-1.2990375, 0.75});
}

TEST(NonTetrahedralSeed, TrigonalBipyramid) {
  auto graph = centre(ChiralTag::TrigonalBipyramidal, 1, 5);
  auto fragment = seed(*graph);
  ASSERT_TRUE(fragment.has_value());
  // The axial pair 1 and 5 takes top and bottom. The equatorial ligands are not drawn at their
  // ideal 120 degrees: 2 and 3 sit 60 degrees apart on the left and 4 lies alone on the right.
  expect_near(fragment->atoms.at(1).position, {0, 1.5});
  expect_near(fragment->atoms.at(5).position, {0, -1.5});
  expect_near(fragment->atoms.at(2).position, {-1.2990375, 0.75});
  expect_near(fragment->atoms.at(3).position, {-1.2990375, -0.75});
  expect_near(fragment->atoms.at(4).position, {1.5, 0});
  // With no axial pair known, five ligands are an error here, whereas the octahedron without a
  // permutation places three and leaves the rest.
  auto unknown = centre(ChiralTag::TrigonalBipyramidal, std::nullopt, 5);
  EXPECT_EQ(seed(*unknown).error().message(), "non-tetrahedral center 0 has too many ligands");
}

TEST(NonTetrahedralSeed, SquarePlanar) {
  auto known = centre(ChiralTag::SquarePlanar, 1, 4);  // 1 trans to 3
  auto fragment = seed(*known);
  ASSERT_TRUE(fragment.has_value());
  // The corners lie on the diagonals, 1.5 * 0.707107 = 1.0606605 along each axis, and the ligands
  // run clockwise from the upper right.
  expect_near(fragment->atoms.at(1).position, {1.0606605, 1.0606605});
  expect_near(fragment->atoms.at(2).position, {1.0606605, -1.0606605});
  expect_near(fragment->atoms.at(3).position, {-1.0606605, -1.0606605});
  expect_near(fragment->atoms.at(4).position, {-1.0606605, 1.0606605});
  // Without a permutation every pair is cis: the later ligands share S3.
  auto unknown = centre(ChiralTag::SquarePlanar, std::nullopt, 4);
  auto shared = seed(*unknown);
  ASSERT_TRUE(shared.has_value());
  expect_near(shared->atoms.at(3).position, shared->atoms.at(4).position);
  // A centre without ligands is an error even with a permutation, not a fragment holding the
  // centre alone.
  auto bare = centre(ChiralTag::SquarePlanar, 1, 0);
  EXPECT_EQ(seed(*bare).error().message(), "non-tetrahedral center 0 has no ligand");
}

TEST(DoubleBondSeed, NormalsEncodeTheConfiguration) {
  for (const auto& [smiles, cis] :
       std::vector<std::pair<std::string, bool>>{{"C/C=C\\C", true}, {"C/C=C/C", false}}) {
    auto graph = testing::smiles(smiles);
    // The scan has no end check and relies on both SMILES holding a double bond.
    std::uint64_t bond = 0;
    while (graph->topology.bonds[bond].order != model::BondOrder::Double) ++bond;
    auto fragment = seed_stereo_double_bond(graph->topology, graph->rings, bond);
    // Two layers: the outer result says the call did not fail, the inner one that the bond earned
    // a seed.
    ASSERT_TRUE(fragment.has_value());
    ASSERT_TRUE(fragment->has_value()) << smiles;
    const model::Bond& row = graph->topology.bonds[bond];
    const EmbeddedAtom& begin = (*fragment)->atoms.at(row.begin.value);
    const EmbeddedAtom& end = (*fragment)->atoms.at(row.end.value);
    expect_near(begin.position, {0, 0});
    expect_near(end.position, {1.5, 0});
    // The begin atom's normal points down in both cases, so the end atom's carries the
    // configuration: down and clockwise for cis, up and anticlockwise for trans.
    expect_near(begin.normal, {0, -1});
    EXPECT_FALSE(begin.clockwise);
    expect_near(end.normal, {0, cis ? -1.0 : 1.0});
    EXPECT_EQ(end.clockwise, cis);
    // The begin atom remembers its stereo ligand, while the end atom takes the begin atom as its
    // first neighbour.
    EXPECT_EQ(begin.stereo_neighbour, std::optional<std::uint64_t>(row.stereo_atoms[0].value));
    EXPECT_EQ(end.first_neighbour, std::optional<std::uint64_t>(row.begin.value));
  }
  // Ring bonds, unknown stereo and plain double bonds get no seed.
  for (const char* smiles : {"C1CC/C=C\\CC1", "CC=CC"}) {
    auto graph = testing::smiles(smiles);
    // Every bond is tried, single bonds included. A bond that gets no seed must give an empty
    // optional and not an error.
    for (std::uint64_t bond = 0; bond < graph->topology.bonds.size(); ++bond) {
      auto fragment = seed_stereo_double_bond(graph->topology, graph->rings, bond);
      ASSERT_TRUE(fragment.has_value());
      EXPECT_FALSE(fragment->has_value()) << smiles;
    }
  }
}

}  // namespace
}  // namespace tarvex::depict
