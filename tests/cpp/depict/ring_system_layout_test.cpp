// Ring systems laid out as fragments, ring by ring or from templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "depict/ring_system_layout.hpp"
#include "depict/ring_templates.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

const RingTemplateLibrary kNone;

std::vector<EmbeddedFragment> systems(const testing::Graph& graph, bool templates = false,
                                      const CoordinateMap& map = {}) {
  const RingTemplateLibrary* library = &kNone;
  if (templates) library = *load_ring_templates();
  auto fragments =
      build_ring_system_fragments(graph.topology, graph.rings, map, templates, *library);
  EXPECT_TRUE(fragments.has_value()) << fragments.error().message();
  return fragments ? std::move(*fragments) : std::vector<EmbeddedFragment>{};
}

TEST(RingSystemLayout, NoRingsNoFragments) {
  EXPECT_TRUE(systems(*testing::smiles("CCO")).empty());
}

TEST(RingSystemLayout, BenzeneIsARegularHexagon) {
  auto graph = testing::smiles("c1ccccc1");
  const auto fragments = systems(*graph);
  ASSERT_EQ(fragments.size(), 1u);
  const auto& ring = graph->rings.atom_rings[0];
  testing::expect_near(fragments[0].atoms.at(ring[0]).position, {1.5, 0});
  for (std::size_t i = 0; i < 6; ++i) {
    const EmbeddedAtom& atom = fragments[0].atoms.at(ring[i]);
    EXPECT_NEAR(atom.angle, 2 * std::numbers::pi / 3, 1e-12);
    EXPECT_NEAR(testing::distance(atom.position, fragments[0].atoms.at(ring[(i + 1) % 6]).position),
                1.5, 1e-12);
    // Counter-clockwise from the positive x axis.
    EXPECT_NEAR(std::atan2(atom.position.y, atom.position.x),
                std::remainder(i * std::numbers::pi / 3, 2 * std::numbers::pi), 1e-9);
  }
}

TEST(RingSystemLayout, NaphthaleneJoinsOnTheFusionBond) {
  auto graph = testing::smiles("c1ccc2ccccc2c1");
  const auto fragments = systems(*graph);
  ASSERT_EQ(fragments.size(), 1u);
  const EmbeddedFragment& fragment = fragments[0];
  ASSERT_EQ(fragment.atoms.size(), 10u);
  // Fusion atoms 3 and 8 span two interior angles, bounded by their
  // non-fusion neighbours.
  for (const std::uint64_t fusion : {3u, 8u}) {
    const EmbeddedAtom& atom = fragment.atoms.at(fusion);
    EXPECT_NEAR(atom.angle, 4 * std::numbers::pi / 3, 1e-9);
    const std::set<std::uint64_t> bounds{*atom.first_neighbour, *atom.second_neighbour};
    const std::set<std::uint64_t> expected =
        fusion == 3 ? std::set<std::uint64_t>{2, 4} : std::set<std::uint64_t>{7, 9};
    EXPECT_EQ(bounds, expected);
  }
  // No atoms of the two rings overlap.
  for (const auto& [i, a] : fragment.atoms) {
    for (const auto& [j, b] : fragment.atoms) {
      if (i < j) {
        EXPECT_GT(testing::distance(a.position, b.position), 1.4);
      }
    }
  }
}

TEST(RingSystemLayout, SpiroAndSeparateSystems) {
  // Spiro[4.5]decane: the six-membered ring is laid first, the other joined
  // on the spiro atom. Then a separate benzene: a second fragment.
  auto graph = testing::smiles("C1CCC2(C1)CCCCC2.c1ccccc1");
  const auto fragments = systems(*graph);
  ASSERT_EQ(fragments.size(), 2u);
  EXPECT_EQ(fragments[0].atoms.size(), 10u);
  EXPECT_EQ(fragments[1].atoms.size(), 6u);
  const EmbeddedFragment& spiro = fragments[0];
  for (const auto& [i, a] : spiro.atoms) {
    for (const auto& [j, b] : spiro.atoms) {
      if (i < j) {
        EXPECT_GT(testing::distance(a.position, b.position), 1.2);
      }
    }
  }
}

TEST(RingSystemLayout, TemplatesOnlyWhereAllowed) {
  // An eight-membered ring never goes to the templates; a nine-membered
  // one does (its atoms are then fixed).
  auto first_fixed = [](const std::vector<EmbeddedFragment>& fragments) {
    return !fragments.empty() && fragments[0].atoms.begin()->second.fixed;
  };
  EXPECT_FALSE(first_fixed(systems(*testing::smiles("C1CCCCCCC1"), true)));
  EXPECT_TRUE(first_fixed(systems(*testing::smiles("C1CCCCCCCC1"), true)));
  // Two caller-fixed atoms in the system keep the templates away; one does
  // not.
  auto graph = testing::smiles("C1CCCCCCCC1");
  EXPECT_FALSE(first_fixed(systems(*graph, true, {{0, {0, 0}}, {1, {1.5, 0}}})));
  EXPECT_TRUE(first_fixed(systems(*graph, true, {{0, {0, 0}}})));
}

TEST(RingSystemLayout, TransRingDoubleBondFoldsACorner) {
  // In a twelve-membered ring a trans double bond whose reference atoms
  // are both ring atoms gets them on opposite sides; cis keeps the polygon.
  for (const bool trans : {true, false}) {
    auto graph = testing::smiles(trans ? "C1CCCC/C=C/CCCCC1" : "C1CCCC/C=C\\CCCCC1");
    const auto fragments = systems(*graph);
    ASSERT_EQ(fragments.size(), 1u);
    const model::Bond* bond = nullptr;
    for (const auto& row : graph->topology.bonds) {
      if (row.order == model::BondOrder::Double) bond = &row;
    }
    ASSERT_NE(bond, nullptr);
    ASSERT_EQ(bond->stereo_atoms.size(), 2u);
    const auto& atoms = fragments[0].atoms;
    const Point2D b = atoms.at(bond->begin.value).position;
    const Point2D e = atoms.at(bond->end.value).position;
    const Point2D sb = atoms.at(bond->stereo_atoms[0].value).position;
    const Point2D se = atoms.at(bond->stereo_atoms[1].value).position;
    const bool same_side = cross(e - b, sb - b) * cross(e - b, se - b) > 0;
    const bool cis = bond->stereo == model::BondStereo::Z || bond->stereo == model::BondStereo::Cis;
    EXPECT_EQ(same_side, cis) << trans;
  }
}

// The ring systems as a plain depth-first walk finds them: from the lowest
// ring not yet listed, through the rings sharing an atom, lowest first.
std::vector<std::vector<std::uint64_t>> plain_ring_systems(const core::RingInfo& info) {
  const std::size_t count = info.atom_rings.size();
  auto overlapping = [&](std::uint64_t ring) {
    std::set<std::uint64_t> found;
    for (std::uint64_t other = 0; other < count; ++other) {
      for (const std::uint64_t atom : info.atom_rings[ring]) {
        const auto& row = info.atom_rings[other];
        if (other != ring && std::find(row.begin(), row.end(), atom) != row.end()) found.insert(other);
      }
    }
    return std::vector<std::uint64_t>(found.begin(), found.end());
  };
  std::vector<std::vector<std::uint64_t>> systems;
  std::vector<bool> visited(count, false);
  std::function<void(std::uint64_t, std::vector<std::uint64_t>&)> visit =
      [&](std::uint64_t ring, std::vector<std::uint64_t>& system) {
        visited[ring] = true;
        system.push_back(ring);
        for (const std::uint64_t other : overlapping(ring)) {
          if (!visited[other]) visit(other, system);
        }
      };
  for (std::uint64_t root = 0; root < count; ++root) {
    if (visited[root]) continue;
    visit(root, systems.emplace_back());
  }
  return systems;
}

TEST(RingSystems, MatchAPlainDepthFirstWalk) {
  // Fused, spiro, bridged and caged systems, a cyclodextrin whose macrocycle
  // gives hundreds of relevant cycles through every glucose, and separate
  // systems side by side; then every drug-set molecule with two or more
  // rings in a sample.
  std::vector<std::string> cases = {
      "c1ccc2ccccc2c1",
      "C1CCC2(C1)CCCCC2.c1ccccc1C1CC1",
      "C1C2CC3CC1CC(C2)C3",
      "C12C3C4C1C5C2C3C45",
      "OC[C@H]1O[C@H]2O[C@@H]3[C@H](CO)O[C@H](O[C@@H]4[C@H](CO)O[C@@H](O[C@@H]5[C@H](CO)O"
      "[C@@H](O[C@@H]6[C@H](CO)O[C@@H](O[C@@H]7[C@H](CO)O[C@@H](O[C@@H]8[C@H](CO)O[C@@H]"
      "(O[C@H]1[C@H](O)[C@H]2O)[C@H](O)[C@H]8O)[C@H](O)[C@H]7O)[C@H](O)[C@H]6O)[C@H](O)"
      "[C@H]5O)[C@H](O)[C@H]4O)[C@H](O)[C@H]3O",
  };
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  for (std::size_t i = 0; i < lines.size(); i += 7) cases.push_back(lines[i]);
  std::size_t compared = 0;
  for (const std::string& text : cases) {
    auto molecule = ops::molecule_from_smiles(text, {});
    if (!molecule) continue;
    auto graph = testing::graph_of(molecule->topology());
    if (graph->rings.atom_rings.size() < 2) continue;
    EXPECT_EQ(find_ring_systems(graph->rings), plain_ring_systems(graph->rings)) << text;
    ++compared;
  }
  EXPECT_GE(compared, 5u);
}

}  // namespace
}  // namespace tarvex::depict
