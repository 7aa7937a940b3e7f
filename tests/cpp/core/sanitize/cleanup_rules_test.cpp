#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/sanitize/cleanup.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondOrder;
using O = BondOrder;

std::vector<int> charges(const model::TopologyBlock& topology) {
  std::vector<int> out;
  for (const auto& atom : topology.atoms) out.push_back(atom.body.formal_charge);
  return out;
}

std::vector<BondOrder> orders(const model::TopologyBlock& topology) {
  std::vector<BondOrder> out;
  for (const auto& bond : topology.bonds) out.push_back(bond.order);
  return out;
}

// The plain valence sums of a topology, which must read plainly.
struct Sums {
  std::vector<std::int32_t> half_sums;
  std::vector<std::int32_t> aromatic;
  friend bool operator==(const Sums&, const Sums&) = default;
};

Sums plain_sums(const model::TopologyBlock& topology) {
  Sums sums{std::vector<std::int32_t>(topology.atoms.size()),
            std::vector<std::int32_t>(topology.atoms.size())};
  EXPECT_TRUE(plain_valence_sums(topology.atoms, topology.bonds, topology.adjacency,
                                 sums.half_sums, sums.aromatic));
  return sums;
}

// The rules reading valences from the sums: the sums must be those of the
// result.
model::TopologyBlock cleaned_from_sums(model::TopologyBlock topology, bool standard,
                                       bool organometallic) {
  Sums sums = plain_sums(topology);
  CleanupValenceSums given{.half_sums = sums.half_sums, .aromatic = sums.aromatic};
  bool rewrote = false;
  EXPECT_TRUE(
      sanitize_cleanup_step(topology, standard, organometallic, false, &rewrote, &given));
  if (!rewrote) EXPECT_EQ(sums, plain_sums(topology));
  return topology;
}

TEST(CleanupRules, StandardRulesRewriteChargeSeparatedGroups) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::vector<int> charges;
    std::vector<BondOrder> orders;
  };
  const Case cases[] = {
      // Only the first double-bonded oxygen in adjacency order changes.
      {"nitro", "C N O O", "0-1 1=2 1=3", {0, 1, -1, 0}, {O::Single, O::Single, O::Double}},
      {"nitro already separated",
       "C N+ O O-",
       "0-1 1=2 1-3",
       {0, 1, 0, -1},
       {O::Single, O::Double, O::Single}},
      {"azide", "C N N N", "0-1 1=2 2#3", {0, 0, 1, -1}, {O::Single, O::Double, O::Double}},
      // Both rules hit the same nitrogen; it ends with charge +1.
      {"nitroso and azide on one N", "N O N", "0=1 0#2", {1, -1, -1}, {O::Single, O::Double}},
      {"P=O next to P=C with a substituted carbon",
       "P O C C C C",
       "0=1 0=2 2-3 2-4 0-5",
       {1, -1, 0, 0, 0, 0},
       {O::Single, O::Double, O::Single, O::Single, O::Single}},
      {"P=O next to a terminal P=CH2",
       "P O C C",
       "0=1 0=2 0-3",
       {0, 0, 0, 0},
       {O::Double, O::Double, O::Single}},
      {"P=O next to P=S",
       "P O S C",
       "0=1 0=2 0-3",
       {0, 0, 0, 0},
       {O::Double, O::Double, O::Single}},
      {"perchlorate",
       "Cl O O O O-",
       "0=1 0=2 0=3 0-4",
       {3, -1, -1, -1, -1},
       {O::Single, O::Single, O::Single, O::Single}},
      {"chlorate", "Cl O O O-", "0=1 0=2 0-3", {2, -1, -1, -1}, {O::Single, O::Single, O::Single}},
      // A charged oxygen keeps its double bond and its charge: making it
      // -1 would change the charge of the molecule.
      {"oxo-iodine next to a charged oxygen",
       "I O O+ O",
       "0=1 0=2 0-3",
       {1, -1, 1, 0},
       {O::Single, O::Double, O::Single}},
      {"halogen bonded to carbon",
       "C Cl O O",
       "0-1 1=2 1=3",
       {0, 0, 0, 0},
       {O::Single, O::Double, O::Double}},
      {"DMSO is left alone",
       "C S O C",
       "0-1 1=2 1-3",
       {0, 0, 0, 0},
       {O::Single, O::Double, O::Single}},
      {"phosphate ester is left alone",
       "P O O O O C C",
       "0=1 0-2 0-3 0-4 2-5 4-6",
       {0, 0, 0, 0, 0, 0, 0},
       {O::Double, O::Single, O::Single, O::Single, O::Single, O::Single}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto topology = core_test::molecule(c.atoms, c.bonds);
    const auto adjacency = topology.adjacency;
    const model::TopologyBlock summed = cleaned_from_sums(topology, true, false);
    ASSERT_TRUE(sanitize_cleanup_step(topology, true, false).has_value());
    EXPECT_EQ(charges(topology), c.charges);
    EXPECT_EQ(orders(topology), c.orders);
    EXPECT_EQ(topology.adjacency, adjacency);
    EXPECT_EQ(summed, topology);
  }
}

TEST(CleanupRules, OrganometallicRuleMakesDativeBondsToMetals) {
  // A four-connected amine nitrogen bonded to iron donates to it.
  auto amine = core_test::molecule("N C C C Fe", "0-1 0-2 0-3 0-4");
  const model::TopologyBlock summed = cleaned_from_sums(amine, false, true);
  ASSERT_TRUE(sanitize_cleanup_step(amine, false, true).has_value());
  EXPECT_EQ(summed, amine);
  EXPECT_EQ(amine.bonds[3].order, O::Dative);
  EXPECT_EQ(amine.bonds[3].begin.value, 0u);
  EXPECT_EQ(amine.bonds[3].end.value, 4u);

  // The bond keeps its direction when the metal was written first.
  auto reversed = core_test::molecule("Fe N C C C", "0-1 1-2 1-3 1-4");
  ASSERT_TRUE(sanitize_cleanup_step(reversed, false, true).has_value());
  EXPECT_EQ(reversed.bonds[0].order, O::Dative);
  EXPECT_EQ(reversed.bonds[0].begin.value, 1u);
  EXPECT_EQ(reversed.bonds[0].end.value, 0u);
  EXPECT_EQ(reversed.adjacency, model::build_adjacency_checked(reversed));

  // Three bonds are a normal amine: nothing changes.
  auto normal = core_test::molecule("N C C Fe", "0-1 0-2 0-3");
  ASSERT_TRUE(sanitize_cleanup_step(normal, false, true).has_value());
  EXPECT_EQ(normal.bonds[2].order, O::Single);

  // The standard switch alone never touches metal bonds.
  auto standard_only = core_test::molecule("N C C C Fe", "0-1 0-2 0-3 0-4");
  ASSERT_TRUE(sanitize_cleanup_step(standard_only, true, false).has_value());
  EXPECT_EQ(standard_only.bonds[3].order, O::Single);
}

// Uncharged atoms are judged by element alone before the scan; charged
// ones element by element. Over every element, bonded to a four-connected
// nitrogen with and without a charge on it, the bond becomes dative exactly
// when the element is a metal.
TEST(CleanupRules, OrganometallicRuleJudgesEveryElementAlike) {
  std::size_t judged = 0;
  for (int z = 1; z <= 118; ++z) {
    for (const std::int8_t charge : {0, 1, -1}) {
      SCOPED_TRACE("element " + std::to_string(z) + " charge " + std::to_string(charge));
      auto rows = core_test::rows("N C C C C", "0-1 0-2 0-3 0-4");
      rows.atoms[4].atomic_number = static_cast<std::uint8_t>(z);
      rows.atoms[4].body.formal_charge = charge;
      auto topology = core_test::topology(std::move(rows));
      const auto done = sanitize_cleanup_step(topology, false, true);
      if (!done) continue;
      const bool metal = !is_cleanup_nonmetal(static_cast<std::uint8_t>(z));
      EXPECT_EQ(topology.bonds[3].order, metal ? O::Dative : O::Single);
      ++judged;
    }
  }
  EXPECT_GT(judged, 300u);
}

TEST(CleanupRules, OrganometallicRulePrefersTheLessEngagedMetal) {
  // N0 binds Fe (no dative bond) and Co (already accepting one from N5).
  auto topology = core_test::molecule("N C C Fe Co N C C C", "0-1 0-2 0-3 0-4 5>4 5-6 5-7 5-8");
  ASSERT_TRUE(sanitize_cleanup_step(topology, false, true).has_value());
  EXPECT_EQ(topology.bonds[2].order, O::Dative);  // N0-Fe
  EXPECT_EQ(topology.bonds[3].order, O::Single);  // N0-Co
}

TEST(CleanupRules, HypervalentNonmetal) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::uint64_t atom;
    bool expected;
  };
  const Case cases[] = {
      {"ammonium-like N with four bonds", "N C C C C", "0-1 0-2 0-3 0-4", 0, true},
      {"amine", "N C C C", "0-1 0-2 0-3", 0, false},
      {"charged ammonium", "N+ C C C C", "0-1 0-2 0-3 0-4", 0, false},
      {"metal", "Fe C", "0-1", 0, false},
      {"carbon", "C C", "0-1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto topology = core_test::molecule(c.atoms, c.bonds);
    const auto result = is_hypervalent_nonmetal(topology, model::AtomId(c.atom));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, c.expected);
  }
}

TEST(CleanupRules, NonmetalSet) {
  for (const std::uint8_t z :
       {0, 1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86}) {
    EXPECT_TRUE(is_cleanup_nonmetal(z)) << int(z);
  }
  for (const std::uint8_t z : {3, 4, 11, 12, 13, 19, 26, 32, 51, 84, 87, 118, 200}) {
    EXPECT_FALSE(is_cleanup_nonmetal(z)) << int(z);
  }
}

}  // namespace
}  // namespace tarvex::core
