/*
 * Checks the Mmff94 aromaticity model, both through the general model call and through
 * perceive_mmff94_aromaticity directly. The reported count is 1 plus the aromatic rings, so 1
 * means that none was found. Perception reads the hybridization of the atoms, so most inputs are
 * built, marked Sp2 and only then passed on with their rings. Further tests cover bond orders,
 * stored hydrogens, aromatic input and missing ring information.
 */
#include "core/aromaticity/aromaticity_mmff.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "aromaticity_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::aromatic_atoms;
using core_test::build;
using core_test::KekuleMolecule;
using core_test::rings_of;
namespace kekule = core_test::kekule;
using Indices = std::vector<std::uint64_t>;

// What sanitization's hybridization step would give the ring atoms.
model::TopologyBlock with_sp2(model::TopologyBlock topology) {
  // The topology is taken by value, so the caller's copy stays unmarked. Saturated ring atoms are
  // marked as well.
  for (auto& atom : topology.atoms) atom.body.hybridization = model::Hybridization::Sp2;
  return topology;
}

TEST(Mmff94Aromaticity, RingCounts) {
  struct Case {
    const char* name;
    KekuleMolecule molecule;
    std::uint64_t count;  // 1 plus the all-aromatic rings
  };
  // Since even the CH2 of cyclopentadiene is marked Sp2, hybridization cannot rule it out; its two
  // double bonds give 4 electrons, which is not 4n + 2. Naphthalene has two aromatic rings, hence
  // 1 + 2 = 3.
  const Case cases[] = {
      {"benzene", kekule::benzene, 2},
      {"pyridine: even ring, no lone pair added", kekule::pyridine, 2},
      {"pyrrole: lone pair of the odd ring", kekule::pyrrole, 2},
      {"furan", kekule::furan, 2},
      {"thiophene", kekule::thiophene, 2},
      {"imidazole", kekule::imidazole, 2},
      {"naphthalene: exocyclic double bonds to the aromatic ring count", kekule::naphthalene, 3},
      {"indole", kekule::indole, 3},
      {"cyclopentadiene: four electrons", kekule::cyclopentadiene, 1},
      {"cyclooctatetraene", kekule::cyclooctatetraene, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::TopologyBlock topology = with_sp2(build(c.molecule));
    const auto result = assign_aromaticity_model(topology, rings_of(topology),
                                                 AromaticityModel::Mmff94, nullptr, nullptr);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->aromatic_ring_count, c.count);
  }
}

TEST(Mmff94Aromaticity, BondsAndHydrogens) {
  const model::TopologyBlock benzene = with_sp2(build(kekule::benzene));
  const auto aromatic = perceive_mmff94_aromaticity(benzene, rings_of(benzene), nullptr, false);
  ASSERT_TRUE(aromatic);
  for (const model::Bond& bond : aromatic->topology.bonds) {
    EXPECT_EQ(bond.order, model::BondOrder::Aromatic);
    EXPECT_TRUE(bond.is_aromatic);
  }
  // Carbons that were never given a hybridization cannot be aromatic.
  const model::TopologyBlock plain = build(kekule::benzene);
  // A missing hybridization is no error: the call succeeds, counts no ring and leaves the Kekule
  // orders alone.
  const auto unperceived = perceive_mmff94_aromaticity(plain, rings_of(plain), nullptr, false);
  ASSERT_TRUE(unperceived);
  EXPECT_EQ(unperceived->aromatic_ring_count, 1u);
  EXPECT_EQ(unperceived->topology.bonds[0].order, model::BondOrder::Double);

  // The pyrrole hydrogen ends up stored on the nitrogen either way.
  for (const char* atoms : {"N C C C C", "NH C C C C"}) {
    // The nitrogen is written without and with its hydrogen. Once the ring bonds are aromatic,
    // their orders no longer tell a pyrrole nitrogen from a pyridine one, so the hydrogen has to
    // be stored.
    SCOPED_TRACE(atoms);
    const model::TopologyBlock pyrrole =
        with_sp2(core_test::molecule(atoms, kekule::pyrrole.bonds));
    const auto result = perceive_mmff94_aromaticity(pyrrole, rings_of(pyrrole), nullptr, false);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->topology.atoms[0].body.explicit_hydrogens, 1);
    EXPECT_EQ(aromatic_atoms(result->topology), (Indices{0, 1, 2, 3, 4}));
  }
}

TEST(Mmff94Aromaticity, AromaticInput) {
  // An aromatic input is kekulized first, unless the caller says it already is.
  const model::TopologyBlock aromatic =
      with_sp2(core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':')));
  const auto kekulized = perceive_mmff94_aromaticity(aromatic, rings_of(aromatic), nullptr, false);
  ASSERT_TRUE(kekulized) << kekulized.error().message();
  EXPECT_EQ(kekulized->aromatic_ring_count, 2u);
  EXPECT_EQ(kekulized->topology.bonds[0].order, model::BondOrder::Aromatic);

  // Trusted flags on a Kekule form: the ring counts through its flags alone.
  model::TopologyBlock flagged = build(kekule::benzene);
  // Only atom flags are set; the bonds keep their Kekule orders and no atom is marked Sp2. The
  // unflagged molecule counted 1 above, so the 2 here comes from trusting the flags.
  for (auto& atom : flagged.atoms) atom.body.is_aromatic = true;
  const auto trusted = perceive_mmff94_aromaticity(flagged, rings_of(flagged), nullptr, true);
  ASSERT_TRUE(trusted) << trusted.error().message();
  EXPECT_EQ(trusted->aromatic_ring_count, 2u);

  // Ring information that was never filled in is an error, and is not taken for a molecule without
  // rings, which would count 1.
  const auto unready = perceive_mmff94_aromaticity(flagged, RingInfo{}, nullptr, true);
  ASSERT_FALSE(unready);
  EXPECT_EQ(unready.error().message(), "ring information is not initialized");
}

}  // namespace
}  // namespace tarvex::core
