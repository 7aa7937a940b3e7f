/*
 * Checks how many pi electrons an atom can offer and which donor type it gets in its ring. A
 * Kekule structure is built into a topology, its rings and strict valences are derived, and both
 * go with an atom index to the counting and classifying calls. The remaining tests cover the
 * helpers for electronegativity and multiple bonds, the errors for unusable bonds, rows or
 * indices, and the effect of a bond query on the count.
 */
#include "core/aromaticity/electron_donor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "aromaticity_molecules.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {
namespace {

using core_test::build;
using core_test::KekuleMolecule;
using core_test::rings_of;
namespace kekule = core_test::kekule;
using E = ElectronDonorType;

struct Classified {
  std::int32_t electrons;
  E donor;
};

// Runs the count and the classification on the same rows, so that a case can compare both. The
// nullptr arguments mean that no query is given.
Classified classify(const model::TopologyBlock& topology, std::uint64_t atom, bool steal = true) {
  const RingInfo rings = rings_of(topology);
  const auto rows = assign_valences_strict(topology);
  EXPECT_TRUE(rows) << rows.error().message();
  const auto electrons = count_available_pi_electrons(topology, *rows, atom, nullptr);
  const auto donor =
      classify_electron_donor(topology, rings.bond_members, *rows, atom, steal, nullptr);
  EXPECT_TRUE(electrons && donor);
  // No case expects -99, so a failed count cannot pass for a real one. NoElectron is a real answer
  // in some cases, so a failed classification shows through the check above.
  return {electrons.value_or(-99), donor.value_or(E::NoElectron)};
}

TEST(ElectronDonor, ClassifiesRingAtoms) {
  struct Case {
    const char* name;
    KekuleMolecule molecule;
    std::uint64_t atom;
    bool steal;
    std::int32_t electrons;
    E donor;
  };
  const KekuleMolecule cyclohexadienone{"C C C C C C O", "0-1 1=2 2-3 3=4 4-5 5-0 0=6"};
  const KekuleMolecule methylene_ring{"C C C C C C C", "0-1 1=2 2-3 3=4 4-5 5-0 0=6"};
  const KekuleMolecule chlorobenzene{"Cl C C C C C C", "0-1 1=2 2-3 3=4 4-5 5=6 6-1"};
  // The two dummy rings have the same atoms and differ in where the double bonds lie: 0=1 touches
  // the dummy atom, while 1=2 and 3=4 leave it with single bonds.
  const KekuleMolecule dummy_ring_double{"* C C C C", "0=1 1-2 2=3 3-4 4-0"};
  const KekuleMolecule dummy_ring_single{"* C C C C", "0-1 1=2 2-3 3=4 4-0"};
  // The count alone does not fix the donor type. A count of 1 gives OneElectron in benzene but
  // Vacant in tropylium, and pyridine's 3 still gives OneElectron. For the C=O carbon the count
  // stays 1 and the steal argument decides; with C=CH2 stealing changes nothing, as the outer atom
  // is carbon too.
  const Case cases[] = {
      {"benzene carbon", kekule::benzene, 0, true, 1, E::OneElectron},
      {"pyridine nitrogen: 1 + lone pair 2", kekule::pyridine, 0, true, 3, E::OneElectron},
      {"pyrrole N-H", kekule::pyrrole, 0, true, 2, E::TwoElectron},
      {"furan oxygen", kekule::furan, 0, true, 4, E::TwoElectron},
      {"thiophene sulphur", kekule::thiophene, 0, true, 4, E::TwoElectron},
      {"pyridine N-oxide nitrogen", kekule::pyridine_n_oxide, 0, true, 1, E::OneElectron},
      {"tropylium cation carbon", kekule::tropylium, 0, true, 1, E::Vacant},
      {"cyclopentadienyl anion carbon", kekule::cyclopentadienyl_anion, 0, true, 2, E::TwoElectron},
      {"ring CH2", kekule::cyclopentadiene, 0, true, -1, E::NoElectron},
      {"ring carbon with C=O, stealing", cyclohexadienone, 0, true, 1, E::Vacant},
      {"ring carbon with C=O, not stealing", cyclohexadienone, 0, false, 1, E::OneElectron},
      {"ring carbon with C=CH2", methylene_ring, 0, true, 1, E::OneElectron},
      {"ring carbon of a ring triple bond", kekule::benzyne, 0, true, 1, E::OneElectron},
      {"chlorine", chlorobenzene, 0, true, -1, E::NoElectron},
      {"dummy atom with a ring double bond", dummy_ring_double, 0, true, 0, E::OneElectron},
      {"dummy atom without one", dummy_ring_single, 0, true, 0, E::AnyElectron},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Classified got = classify(build(c.molecule), c.atom, c.steal);
    // This looks at the first character of the atom text, so a dummy atom under test must be
    // listed first. The count of 0 in those cases is not compared.
    if (c.molecule.atoms[0] != '*') {
      EXPECT_EQ(got.electrons, c.electrons);
    }
    // Names are compared so that a failure prints the donor type in words.
    EXPECT_EQ(name(got.donor), name(c.donor));
  }
}

TEST(ElectronDonor, MoreElectronegative) {
  struct Case {
    std::uint8_t a, b;
    bool expected;
  };
  // The pairs are atomic numbers, and the question is whether the first is strictly more
  // electronegative: 7 against 7 is false. A higher number is not enough, as silicon (14) loses to
  // carbon (6).
  const Case cases[] = {{7, 7, false}, {8, 6, true}, {6, 8, false}, {6, 14, true}, {14, 6, false}};
  for (const Case& c : cases) {
    const auto got = more_electronegative(c.a, c.b);
    ASSERT_TRUE(got);
    // A std::uint8_t would be streamed as a character, hence the int.
    EXPECT_EQ(*got, c.expected) << int{c.a} << " vs " << int{c.b};
  }
  const auto beyond = more_electronegative(6, 200);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(),
            "periodic-table field electronegativity is unavailable for atomic number 200");
}

TEST(ElectronDonor, MultipleBondTests) {
  const auto tropone = build(kekule::tropone);
  const RingInfo rings = rings_of(tropone);
  const auto rows = assign_valences_strict(tropone);
  ASSERT_TRUE(rows);
  // Carbon 0 has only an exocyclic double bond; carbon 1 a ring one.
  EXPECT_EQ(has_ring_multiple_bond(tropone, rings.bond_members, 0), false);
  EXPECT_EQ(has_ring_multiple_bond(tropone, rings.bond_members, 1), true);
  // Unlike the ring test above, this one also counts the double bond that leaves the ring, so
  // carbon 0 now gives true.
  EXPECT_EQ(has_incident_multiple_bond(tropone, *rows, 0), true);
  const auto tropylium = build(kekule::tropylium);
  const auto cation_rows = assign_valences_strict(tropylium);
  ASSERT_TRUE(cation_rows);
  EXPECT_EQ(has_incident_multiple_bond(tropylium, *cation_rows, 0), false);
}

TEST(ElectronDonor, Failures) {
  // A left dative bond has no valence meaning: the count stops.
  auto rows = core_test::rows("C C C C C C N", "0=1 1-2 2=3 3-4 4=5 5-0 0-6");
  rows.bonds[6].order = model::BondOrder::DativeLeft;
  const auto dative = core_test::topology(std::move(rows));
  const RingInfo rings = rings_of(dative);
  // One row for each of the seven atoms, so the lengths are in order. Atom 0 has 2 + 1 + 1 = 4 and
  // no hydrogens.
  const ValenceRows valences{.explicit_valence = {4, 3, 3, 3, 3, 3, 0},
                             .implicit_hydrogens = {0, 1, 1, 1, 1, 1, 0}};
  const auto bad = classify_electron_donor(dative, rings.bond_members, valences, 0, true, nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "Bad bond type");

  const auto benzene = build(kekule::benzene);
  const ValenceRows short_rows{.explicit_valence = {3, 3}, .implicit_hydrogens = {1, 1}};
  // The expected length follows from the atom asked for, not from the size of the ring: atom 4
  // needs 5 rows, though benzene has 6 atoms.
  const auto missing = count_available_pi_electrons(benzene, short_rows, 4, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "valence assignment field explicit_valence has 2 rows; expected 5");
  // Index 6 is one past the last atom. The ring members are empty and the rows too short as well,
  // yet the error has to name the atom.
  const auto outside = classify_electron_donor(benzene, {}, short_rows, 6, true, nullptr);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "atom 6 is outside 6 topology atoms");
}

TEST(ElectronDonor, QueryFixedOrderKeepsNeighbour) {
  // A zero-order bond is no neighbour, unless an explicit query pins its
  // order: then the carbon has four neighbours and hydrogens and no pi share.
  const auto topology = core_test::molecule("C C C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0 0~6");
  const auto rows = assign_valences_strict(topology);
  ASSERT_TRUE(rows);
  model::QueryState query;
  // Query bonds are matched to topology bonds by index, so entry 6 is the bond 0~6. The steps
  // below change this one query in turn, and their order matters.
  query.bonds.resize(topology.bonds.size());
  // An error never compares equal to a number, so these checks also fail when the count does.
  EXPECT_EQ(count_available_pi_electrons(topology, *rows, 0, &query), 1);
  query.bonds[6].predicate =
      model::BondPredicate::of(model::BondOrderLeaf{model::BondOrder::Single});
  EXPECT_EQ(count_available_pi_electrons(topology, *rows, 0, &query), -1);
  // The predicate set above stays in place and only its origin changes. It no longer counts as an
  // explicit query, so the zero-order bond drops out and the count returns to 1.
  query.bonds[6].predicate_origin = model::PredicateOrigin::CarrierDerived;
  EXPECT_EQ(count_available_pi_electrons(topology, *rows, 0, &query), 1);
}

}  // namespace
}  // namespace tarvex::core
