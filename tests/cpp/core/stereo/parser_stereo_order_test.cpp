/*
 * Checks how the permutation number of a square planar, trigonal bipyramidal or octahedral centre
 * changes when its ligands are reordered. The exchange functions are tested first for one pair of
 * positions, then parser_chiral_permutation is tested for whole orders, in both directions between
 * notation and stored bonds. Orders with fewer bonds than ligands are padded by
 * grow_stereo_order_slots before conversion. The last test compares the exchange functions with
 * the numbers classify_nontetrahedral assigns to actual directions. The tests share only the
 * constant geometry table.
 */
#include "core/stereo/parser_stereo_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/stereo/nontetrahedral.hpp"

namespace tarvex::core {
namespace {

using model::ChiralTag;

// The valid permutation numbers of a shape run from 1 to numbers, and 0 stands for no number. The
// swap function takes a number and two ligand positions counted from 0.
struct Geometry {
  ChiralTag tag;
  std::uint64_t ligands;
  std::uint32_t numbers;
  std::uint32_t (*swap)(std::uint32_t, std::uint64_t, std::uint64_t);
};

// The counts are the orders that rotation cannot turn into each other: 4!/8 = 3 for the square,
// 5!/6 = 20 for the bipyramid and 6!/24 = 30 for the octahedron.
// ExchangeTablesMatchGeometryClassification pairs its shapes with these entries by index, so the
// order matters.
constexpr std::array<Geometry, 3> kGeometries{{
    {ChiralTag::SquarePlanar, 4, 3, &square_planar_permutation_after_swap},
    {ChiralTag::TrigonalBipyramidal, 5, 20, &tbp_permutation_after_swap},
    {ChiralTag::Octahedral, 6, 30, &octahedral_permutation_after_swap},
}};

TEST(ParserStereoOrder, EveryExchangeIsAnInvolutionOnValidNumbers) {
  for (const Geometry& g : kGeometries) {
    for (std::uint32_t p = 1; p <= g.numbers; ++p) {
      for (std::uint64_t a = 0; a < g.ligands; ++a) {
        for (std::uint64_t b = a + 1; b < g.ligands; ++b) {
          // Exchanging the same two positions again must restore p, and naming them in the other
          // order must change nothing. The result q is allowed to equal p.
          const std::uint32_t q = g.swap(p, a, b);
          EXPECT_GE(q, 1u);
          EXPECT_LE(q, g.numbers);
          EXPECT_EQ(g.swap(q, a, b), p) << name(g.tag) << " " << p << " (" << a << "," << b << ")";
          EXPECT_EQ(g.swap(p, b, a), q);
        }
      }
    }
  }
}

TEST(ParserStereoOrder, LookupEdges) {
  EXPECT_EQ(square_planar_permutation_after_swap(1, 0, 1), 3u);
  EXPECT_EQ(square_planar_permutation_after_swap(2, 2, 2), 2u);
  // Positions run from 0 to 3 on a square, so position 4 gives 0, as do the numbers below that lie
  // outside their shape's range.
  EXPECT_EQ(square_planar_permutation_after_swap(1, 0, 4), 0u);
  EXPECT_EQ(tbp_permutation_after_swap(21, 0, 1), 0u);
  EXPECT_EQ(octahedral_permutation_after_swap(31, 0, 1), 0u);
  EXPECT_EQ(octahedral_permutation_after_swap(0, 0, 1), 0u);
}

// Text order -> stored order -> text order gives every number back, for a
// scrambled notation order with and without implicit slots.
TEST(ParserStereoOrder, PermutationsRoundTripThroughTheStoredOrder) {
  // Above the largest bond index used, 11, so that no probe fails the range check.
  const std::uint64_t bond_count = 12;
  for (const Geometry& g : kGeometries) {
    std::vector<std::uint64_t> incident{3, 7, 1, 9, 4, 11};
    // Keeps the first four, five or six bonds to match the shape; the square gets 3, 7, 1 and 9.
    incident.resize(g.ligands);
    struct Probe {
      const char* name;
      std::vector<StereoOrderSlot> slots;
      std::vector<std::uint64_t> incident;
    };
    // Reversing twice restores an order, but rotating twice does not, so for the rotated probe the
    // way back is a different reordering from the way out.
    std::vector<StereoOrderSlot> reversed(incident.rbegin(), incident.rend());
    std::vector<StereoOrderSlot> rotated(incident.begin() + 1, incident.end());
    rotated.push_back(incident.front());
    // One ligand implicit (a hydrogen): the centre has one bond fewer. (Two
    // implicit slots are interchangeable, so their pairing, and with it the
    // number, need not survive a round trip.)
    std::vector<std::uint64_t> fewer(incident.begin(), incident.end() - 1);
    // For the square, fewer is {3, 7, 1}, and moving its last bond to the front gives {1, 3, 7}.
    // Growing then puts the implicit slot after the first entry, giving four slots for three
    // bonds.
    std::vector<StereoOrderSlot> with_implicit{fewer.back()};
    for (auto it = fewer.begin(); it + 1 != fewer.end(); ++it) with_implicit.push_back(*it);
    grow_stereo_order_slots(with_implicit, g.tag, false);
    const Probe probes[] = {{"reversed", reversed, incident},
                            {"rotated", rotated, incident},
                            {"implicit", with_implicit, fewer}};
    for (const Probe& probe : probes) {
      ASSERT_EQ(probe.slots.size(), g.ligands);
      for (std::uint32_t p = 1; p <= g.numbers; ++p) {
        // The last argument picks the direction: true goes from text order to stored order, and
        // false goes back.
        auto stored =
            parser_chiral_permutation(p, g.tag, bond_count, probe.incident, probe.slots, true);
        ASSERT_TRUE(stored.has_value()) << stored.error().message();
        EXPECT_GE(*stored, 1u);
        EXPECT_LE(*stored, g.numbers);
        auto back = parser_chiral_permutation(*stored, g.tag, bond_count, probe.incident,
                                              probe.slots, false);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, p) << name(g.tag) << p << " " << probe.name;
      }
    }
  }
}

TEST(ParserStereoOrder, SimpleConversions) {
  const std::vector<std::uint64_t> incident{0, 1, 2, 3};
  const std::vector<StereoOrderSlot> same{0, 1, 2, 3};
  const std::vector<StereoOrderSlot> first_two_swapped{1, 0, 2, 3};
  EXPECT_EQ(parser_chiral_permutation(2, ChiralTag::SquarePlanar, 4, incident, same, true), 2u);
  // The orders differ by one exchange of positions 0 and 1, which turns number 1 into 3 as in
  // LookupEdges.
  EXPECT_EQ(
      parser_chiral_permutation(1, ChiralTag::SquarePlanar, 4, incident, first_two_swapped, true),
      3u);
  // Number 0 stays 0, and a tetrahedral tag also gives 0, since neither has a permutation number
  // to convert.
  EXPECT_EQ(parser_chiral_permutation(0, ChiralTag::SquarePlanar, 4, incident, same, true), 0u);
  EXPECT_EQ(parser_chiral_permutation(1, ChiralTag::TetrahedralCw, 4, incident, same, true), 0u);
  // One slot more than the square has ligands gives 0, whereas fewer slots than bonds is an error.
  const std::vector<StereoOrderSlot> five{0, 1, 2, 3, StereoOrderSlot()};
  EXPECT_EQ(parser_chiral_permutation(1, ChiralTag::SquarePlanar, 4, incident, five, true), 0u);
  // An unknown number maps to 0 at the first exchange.
  const std::vector<std::uint64_t> tb_incident{0, 1, 2, 3, 4};
  // The first two entries are out of order so that an exchange takes place; 20 is the last valid
  // number here.
  const std::vector<StereoOrderSlot> tb_probe{1, 0, 2, 3, 4};
  EXPECT_EQ(
      parser_chiral_permutation(21, ChiralTag::TrigonalBipyramidal, 5, tb_incident, tb_probe, true),
      0u);
}

TEST(ParserStereoOrder, Failures) {
  const std::vector<std::uint64_t> incident{0, 1, 2, 3};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> incident;
    std::vector<StereoOrderSlot> probe;
    const char* message;
  };
  // The bond count passed below is 6, so valid indices are 0 to 5. Bond 5 in the last case
  // therefore passes the range check and is rejected only because the centre lacks it.
  const Case cases[] = {
      {"incident bond beyond the molecule",
       {0, 1, 2, 8},
       {0, 1, 2, 3},
       "bond index 8 is out of bounds for bond count 6"},
      {"probe bond beyond the molecule",
       incident,
       {0, 1, 2, 6},
       "bond index 6 is out of bounds for bond count 6"},
      {"fewer slots than bonds",
       incident,
       {0, 1, 2},
       "probe vector length 3 does not match incident-bond length 4"},
      {"a bond not at the centre",
       incident,
       {5, 1, 2, 3},
       "probe entry at position 0 is missing from the incident-bond order"},
  };
  for (const Case& c : cases) {
    auto result =
        parser_chiral_permutation(1, ChiralTag::SquarePlanar, 6, c.incident, c.probe, true);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

TEST(GrowStereoOrderSlots, PadsWithImplicitSlots) {
  const StereoOrderSlot none;
  std::vector<StereoOrderSlot> after_first{5, 6, 7};
  // With false the padding goes behind the first entry, and with true it goes in front of all of
  // them.
  grow_stereo_order_slots(after_first, ChiralTag::TrigonalBipyramidal, false);
  EXPECT_EQ(after_first, (std::vector<StereoOrderSlot>{5, none, none, 6, 7}));
  std::vector<StereoOrderSlot> in_front{5, 6, 7};
  grow_stereo_order_slots(in_front, ChiralTag::TrigonalBipyramidal, true);
  EXPECT_EQ(in_front, (std::vector<StereoOrderSlot>{none, none, 5, 6, 7}));
  // There is no first entry to pad behind, yet the list must still reach full length.
  std::vector<StereoOrderSlot> empty;
  grow_stereo_order_slots(empty, ChiralTag::SquarePlanar, false);
  EXPECT_EQ(empty.size(), 4u);
  // A tetrahedral tag leaves the list as it is, even when it is short.
  std::vector<StereoOrderSlot> tetrahedral{5};
  grow_stereo_order_slots(tetrahedral, ChiralTag::TetrahedralCw, false);
  EXPECT_EQ(tetrahedral.size(), 1u);
}

// The classification of ideal geometries and the exchange tables describe the
// same numbering: exchanging two neighbour directions changes the classified
// number exactly as the table says.
TEST(ParserStereoOrder, ExchangeTablesMatchGeometryClassification) {
  // The sine of 120 degrees, which puts the three equatorial directions at unit length: 0.25 +
  // 0.75 = 1.
  const double s = std::sqrt(0.75);
  const std::vector<LigandDirection> square{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  const std::vector<LigandDirection> bipyramid{
      {0, 0, 1}, {1, 0, 0}, {-0.5, s, 0}, {-0.5, -s, 0}, {0, 0, -1}};
  const std::vector<LigandDirection> octahedron{{0, 0, 1},  {1, 0, 0},  {0, 1, 0},
                                                {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const std::array<const std::vector<LigandDirection>*, 3> shapes{&square, &bipyramid, &octahedron};
  for (std::size_t k = 0; k < 3; ++k) {
    const Geometry& g = kGeometries[k];
    std::vector<LigandDirection> base = *shapes[k];
    // Walk through several orders of the same shape.
    std::vector<std::size_t> order(base.size());
    std::iota(order.begin(), order.end(), 0);
    // At most 40 orders are tried per shape. The square has only 24, so there the walk ends when
    // next_permutation runs out.
    int walked = 0;
    do {
      std::vector<LigandDirection> dirs;
      for (const std::size_t i : order) dirs.push_back(base[i]);
      const auto here = classify_nontetrahedral(dirs);
      ASSERT_TRUE(here.has_value());
      // Numbers are comparable only within one shape, so a wrong tag ends the test before any
      // exchange is tried.
      ASSERT_EQ(here->tag, g.tag);
      for (std::uint64_t a = 0; a < g.ligands; ++a) {
        for (std::uint64_t b = a + 1; b < g.ligands; ++b) {
          auto swapped = dirs;
          std::swap(swapped[a], swapped[b]);
          const auto there = classify_nontetrahedral(swapped);
          ASSERT_TRUE(there.has_value());
          EXPECT_EQ(there->permutation, g.swap(here->permutation, a, b))
              << name(g.tag) << here->permutation << " exchange (" << a << "," << b << ")";
        }
      }
    } while (std::next_permutation(order.begin(), order.end()) && ++walked < 40);
  }
}

}  // namespace
}  // namespace tarvex::core
