/*
 * Runs molecules through the steps that lead to hybridization: valence rows are assigned from the
 * topology, conjugation flags per bond are derived from those rows, and both then decide each
 * atom's value. Separate tests cover the orbital count underneath, chiral tags that fix the
 * geometry, and the variant that reads the flags from the bonds and writes its results into the
 * atoms. Malformed rows and flags are passed in directly, past the steps that would normally build
 * them.
 */
#include "core/elements/hybridization.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/aromaticity/conjugation.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::ChiralTag;
using model::Hybridization;
using H = Hybridization;

// Uses EXPECT because ASSERT can only return from a void function. On failure the test is marked
// failed and empty rows go back, so the caller can go on without reading a missing value.
ValenceRows valences_of(const model::TopologyBlock& topology) {
  auto rows = assign_valences_lenient(topology);
  EXPECT_TRUE(rows.has_value()) << rows.error().message();
  return rows ? *rows : ValenceRows{};
}

// The same valence rows feed both steps, so the flags and the orbital counts describe the same
// hydrogens and charges. If conjugation fails, an empty flag list is passed, which has the wrong
// length for a topology with bonds.
std::expected<std::vector<Hybridization>, errors::HybridizationError> perceive(
    const model::TopologyBlock& topology) {
  const ValenceRows valences = valences_of(topology);
  const auto flags = conjugation_from_valence_rows(topology, valences);
  EXPECT_TRUE(flags.has_value()) << flags.error().message();
  return hybridization_from_valence_rows(topology, valences, flags ? *flags : std::vector<bool>{});
}

TEST(HybridizationFromValenceRows, FollowsOrbitalCounts) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::vector<Hybridization> expected;
  };
  // An atom's orbital count is its neighbours, hydrogens included, plus lone pairs and unpaired
  // electrons: 4 gives Sp3, 3 gives Sp2, 2 gives Sp, and 1 or 0 gives S. Water's oxygen has 2 + 2
  // = 4, while the middle carbon of allene has 2 + 0 = 2. Conjugation can lower the result: the
  // hydroxyl oxygen of acetic acid counts 4 but is Sp2.
  const Case cases[] = {
      {"methane", "C", "", {H::Sp3}},
      {"methane with hydrogen atoms",
       "C H H H H",
       "0-1 0-2 0-3 0-4",
       {H::Sp3, H::S, H::S, H::S, H::S}},
      {"ethene", "C C", "0=1", {H::Sp2, H::Sp2}},
      {"ethyne", "C C", "0#1", {H::Sp, H::Sp}},
      {"water", "O", "", {H::Sp3}},
      {"methanol", "C O", "0-1", {H::Sp3, H::Sp3}},
      {"acetic acid: the hydroxyl oxygen is conjugated",
       "C C O O",
       "0-1 1=2 1-3",
       {H::Sp3, H::Sp2, H::Sp2, H::Sp2}},
      {"formamide: the amide nitrogen is planar", "N C O", "0-1 1=2", {H::Sp2, H::Sp2, H::Sp2}},
      {"trimethylamine stays pyramidal",
       "N C C C",
       "0-1 0-2 0-3",
       {H::Sp3, H::Sp3, H::Sp3, H::Sp3}},
      {"benzene",
       "c c c c c c",
       "0:1 1:2 2:3 3:4 4:5 5:0",
       {H::Sp2, H::Sp2, H::Sp2, H::Sp2, H::Sp2, H::Sp2}},
      {"butadiene", "C C C C", "0=1 1-2 2=3", {H::Sp2, H::Sp2, H::Sp2, H::Sp2}},
      {"allene", "C C C", "0=1 1=2", {H::Sp2, H::Sp, H::Sp2}},
      {"acetonitrile", "C C N", "0-1 1#2", {H::Sp3, H::Sp, H::Sp}},
      {"carbon dioxide", "O C O", "0=1 1=2", {H::Sp2, H::Sp, H::Sp2}},
      {"borane", "B", "", {H::Sp2}},
      {"methyl cation", "CH3+!", "", {H::Sp2}},
      {"methyl radical", "CH3!^1", "", {H::Sp3}},
      {"sodium cation", "Na+", "", {H::S}},
      {"uranium hexafluoride takes its degree",
       "U F F F F F F",
       "0-1 0-2 0-3 0-4 0-5 0-6",
       {H::Sp3d2, H::Sp3, H::Sp3, H::Sp3, H::Sp3, H::Sp3, H::Sp3}},
      {"dummy atom", "* C", "0-1", {H::Unspecified, H::Sp3}},
      {"dative bond counts at its acceptor only", "NH3 BH3", "0>1", {H::Sp3, H::Sp3}},
      {"zero-order bond never counts", "C C", "0~1", {H::Sp3, H::Sp3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto values = perceive(core_test::molecule(c.atoms, c.bonds));
    ASSERT_TRUE(values.has_value()) << values.error().message();
    // Expected values follow the order of the atom string, and comparing whole vectors also
    // catches a missing or extra atom.
    EXPECT_EQ(*values, c.expected);
  }
}

TEST(HybridizationFromValenceRows, ChiralTagsFixGeometryForTheirDegree) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    ChiralTag tag;
    Hybridization expected;
  };
  // A tag decides the result when the atom's degree suits it: four neighbours with SquarePlanar
  // give Sp2d, where a plain count of 4 would give Sp3. Otherwise the count decides, so the ethene
  // carbon stays Sp2 and the chlorine, with 1 bond + 3 lone pairs = 4, stays Sp3. The carbon with
  // F, Cl and Br reaches degree 4 through its implicit hydrogen.
  const Case cases[] = {
      {"square-planar platinum", "Pt Cl Cl Cl Cl", "0-1 0-2 0-3 0-4", ChiralTag::SquarePlanar,
       H::Sp2d},
      {"trigonal-bipyramidal phosphorus", "P F F F F F", "0-1 0-2 0-3 0-4 0-5",
       ChiralTag::TrigonalBipyramidal, H::Sp3d},
      {"octahedral sulfur", "S F F F F F F", "0-1 0-2 0-3 0-4 0-5 0-6", ChiralTag::Octahedral,
       H::Sp3d2},
      {"tetrahedral carbon with four substituents", "C F Cl Br", "0-1 0-2 0-3",
       ChiralTag::TetrahedralCw, H::Sp3},
      {"tetrahedral tag on a degree-3 carbon follows the count", "C C", "0=1",
       ChiralTag::Tetrahedral, H::Sp2},
      {"octahedral tag beyond its degree range", "Cl C", "0-1", ChiralTag::Octahedral, H::Sp3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = core_test::rows(c.atoms, c.bonds);
    // The tag is set on the raw rows before the topology is built from them. It goes on atom 0, so
    // each atom string must start with the centre under test.
    rows.atoms[0].body.chiral_tag = c.tag;
    const auto values = perceive(core_test::topology(std::move(rows)));
    ASSERT_TRUE(values.has_value()) << values.error().message();
    EXPECT_EQ(values->front(), c.expected);
  }
}

TEST(CountHybridOrbitals, CountsLonePairsAndUnpairedElectrons) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::int32_t orbitals;
  };
  // The methyl radical has 3 hydrogens + 1 unpaired electron = 4. The dative donor has 3 hydrogens
  // + 1 lone pair = 4: the bond is not counted on its side, otherwise the shared pair would count
  // twice.
  const Case cases[] = {
      {"water oxygen", "O", "", 4},         {"borane below an octet", "B", "", 3},
      {"methyl radical", "CH3!^1", "", 4},  {"hydrogen with one bond", "H C", "0-1", 1},
      {"bare sodium cation", "Na+", "", 0}, {"dative donor loses the bond", "NH3 BH3", "0>1", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto topology = core_test::molecule(c.atoms, c.bonds);
    const auto count = count_hybrid_orbitals(topology, valences_of(topology), model::AtomId(0));
    ASSERT_TRUE(count.has_value()) << count.error().message();
    EXPECT_EQ(*count, c.orbitals);
  }
}

TEST(SetHybridization, ReadsBondFlagsAndWritesAtoms) {
  // Without the conjugation flag the hydroxyl oxygen of the acid is sp3.
  auto topology = core_test::molecule("C C O O", "0-1 1=2 1-3");
  const ValenceRows valences = valences_of(topology);
  // Conjugation is read from the bonds, not derived here, so is_conjugated has to be set before
  // this call for it to matter.
  ASSERT_TRUE(set_hybridization(topology, valences).has_value());
  EXPECT_EQ(topology.atoms[3].body.hybridization, H::Sp3);
  // Bond 2 is 1-3, the one to the hydroxyl oxygen. The flag leaves the valences as they were, so
  // the same rows serve again, and the second call must overwrite the Sp3 written by the first.
  topology.bonds[2].is_conjugated = true;
  ASSERT_TRUE(set_hybridization(topology, valences).has_value());
  EXPECT_EQ(topology.atoms[3].body.hybridization, H::Sp2);
}

TEST(HybridizationFromValenceRows, RejectsBadInput) {
  const auto topology = core_test::molecule("C C O", "0-1 1=2");
  const ValenceRows good = valences_of(topology);
  // Each bad copy differs from the good rows in one place, so a case can only fail on the check it
  // names.
  ValenceRows short_rows = good;
  short_rows.implicit_hydrogens.pop_back();
  ValenceRows negative = good;
  negative.explicit_valence[2] = -3;
  struct Case {
    const char* name;
    ValenceRows rows;
    std::vector<bool> flags;
    const char* variant;
    const char* message;
  };
  const Case cases[] = {
      {"flags of the wrong length",
       good,
       {false},
       "ConjugatedBondAssignmentLength",
       "conjugated bond assignment has 1 rows; expected 2"},
      {"short row",
       short_rows,
       {false, false},
       "ValenceAssignmentLength",
       "valence assignment field implicit_hydrogens has 2 rows; expected 3"},
      {"negative entry",
       negative,
       {false, false},
       "InvalidValenceRow",
       "invalid valence row for atom 2: explicit_valence=-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called directly, since perceive would compute correct rows and flags itself. The topology
    // has 3 atoms and 2 bonds, hence the expected lengths of 3 and 2.
    const auto values = hybridization_from_valence_rows(topology, c.rows, c.flags);
    ASSERT_FALSE(values.has_value());
    EXPECT_EQ(values.error().variant_name(), c.variant);
    EXPECT_EQ(values.error().message(), c.message);
  }
  // The topology ends at atom 2, so id 7 must produce an error instead of a read past the rows.
  const auto outside = count_hybrid_orbitals(topology, good, model::AtomId(7));
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().variant_name(), "Valence");
}

}  // namespace
}  // namespace tarvex::core
