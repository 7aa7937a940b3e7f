// Drawing ring systems from templates.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "depict/template_placement.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

// A one-template library: a ten-membered ring drawn with atoms 0 and 3 on
// the same side of the bond 1-2 (as a regular polygon draws them).
RingTemplateLibrary decagon_library(bool mark_atom_5) {
  std::string line = "[!#200]1";
  for (int i = 1; i < 10; ++i) line += (i == 5 && mark_atom_5) ? "~[!#200&D2]" : "~[!#200]";
  line += "~1 |(";
  const double radius = 1.5 / (2 * std::sin(std::numbers::pi / 10));
  for (int i = 0; i < 10; ++i) {
    const double angle = 2 * std::numbers::pi * i / 10;
    line += std::to_string(radius * std::cos(angle)) + "," + std::to_string(radius * std::sin(angle)) +
            ",;";
  }
  line.back() = ')';
  line += "|\n";
  auto library = load_ring_templates_from_text(line);
  EXPECT_TRUE(library.has_value());
  return library ? *library : RingTemplateLibrary{};
}

std::vector<std::uint64_t> iota(std::uint64_t n) {
  std::vector<std::uint64_t> out(n);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

TEST(RingSystemAtoms, FirstAppearanceOrder) {
  const std::vector<std::vector<std::uint64_t>> rings{{0, 1, 2}, {2, 3, 0}};
  EXPECT_EQ(ring_system_atoms(rings), (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST(TemplatePlacement, MatchesAndFixesTheSystem) {
  auto graph = testing::smiles("C1CCCCCCCCC1CO");
  EmbeddedFragment fragment = graph->fragment();
  auto placed = place_ring_system_from_template(fragment, iota(10), decagon_library(true));
  ASSERT_TRUE(placed.has_value()) << placed.error().message();
  ASSERT_TRUE(*placed);
  ASSERT_EQ(fragment.atoms.size(), 10u);
  for (const auto& [index, atom] : fragment.atoms) EXPECT_TRUE(atom.fixed);
  // The substituted atom 9 cannot take the marked position, and every bond
  // of the ring is a side of the decagon.
  EXPECT_EQ(fragment.attach_points, (std::vector<std::uint64_t>{9}));
  for (std::uint64_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(testing::distance(fragment.atoms[i].position, fragment.atoms[(i + 1) % 10].position),
                1.5, 1e-5);
  }
}

TEST(TemplatePlacement, NoTemplateOfTheSizeOrNoMatch) {
  auto graph = testing::smiles("C1CCCCCCCC1");
  EmbeddedFragment fragment = graph->fragment();
  auto placed = place_ring_system_from_template(fragment, iota(9), decagon_library(false));
  ASSERT_TRUE(placed.has_value());
  EXPECT_FALSE(*placed);
  EXPECT_TRUE(fragment.atoms.empty());
  auto out_of_range = place_ring_system_from_template(
      fragment, std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, decagon_library(false));
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message(), "atom 9 is out of range for 9 atoms");
  // Every atom of a ten-ring substituted: the marked template cannot match.
  auto crowded = testing::smiles("CC1C(C)C(C)C(C)C(C)C(C)C(C)C(C)C(C)C1C");
  EmbeddedFragment other = crowded->fragment();
  std::vector<std::uint64_t> ring;
  for (const auto row : crowded->rings.atom_rings) ring.assign(row.begin(), row.end());
  auto unmatched = place_ring_system_from_template(other, ring, decagon_library(true));
  ASSERT_TRUE(unmatched.has_value());
  EXPECT_FALSE(*unmatched);
}

TEST(TemplatePlacement, StereoDoubleBondsDecideTheTemplate) {
  // A cis double bond in a ten-membered ring: its ring neighbours lie on the
  // same side in a regular decagon, so the template fits; trans does not.
  for (const auto& [smiles, fits] : std::vector<std::pair<std::string, bool>>{
           {"C1CCCC/C=C\\CCC1", true}, {"C1CCCC/C=C/CCC1", false}}) {
    auto graph = testing::smiles(smiles);
    bool stereo = false;
    for (const auto& bond : graph->topology.bonds) {
      stereo = stereo || static_cast<int>(bond.stereo) > 1;
    }
    ASSERT_TRUE(stereo) << smiles;
    EmbeddedFragment fragment = graph->fragment();
    auto placed = place_ring_system_from_template(fragment, iota(10), decagon_library(false));
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, fits) << smiles;
  }
  // A stereo double bond outside the ring system rejects every template.
  auto outside = testing::smiles("C1CCCCCCCCC1/C=C/C");
  EmbeddedFragment fragment = outside->fragment();
  auto placed = place_ring_system_from_template(fragment, iota(10), decagon_library(false));
  ASSERT_TRUE(placed.has_value());
  EXPECT_FALSE(*placed);
}

}  // namespace
}  // namespace tarvex::depict
