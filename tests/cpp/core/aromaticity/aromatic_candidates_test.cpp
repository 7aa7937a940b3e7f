/*
 * Checks how is_aromaticity_candidate judges one atom from its ring membership, valence rows,
 * electron donor type and switches. A helper derives rings and valences from a built topology, and
 * the table test sends its cases through it. The failure test bypasses the helper and passes
 * valence rows written by hand, which lets it reach the error results. A refused atom gives false,
 * while input that cannot be judged gives an error.
 */
#include "core/aromaticity/aromatic_candidates.hpp"

#include <gtest/gtest.h>

#include "aromaticity_molecules.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {
namespace {

using core_test::build;
using core_test::KekuleMolecule;
using core_test::rings_of;
namespace kekule = core_test::kekule;

// The switches of ring perception and of the Mdl model.
constexpr AromaticCandidateOptions kRing{.allow_third_row = true,
                                         .allow_triple_bonds = true,
                                         .allow_selenium_tellurium = true,
                                         .only_carbon_nitrogen = false,
                                         .allow_exocyclic_multiple_bonds = true};
constexpr AromaticCandidateOptions kMdl{.only_carbon_nitrogen = true};

// The donor type defaults to one electron, so that the atom and the switches decide the outcome.
std::expected<bool, errors::AromaticityError> candidate(
    const model::TopologyBlock& topology, std::uint64_t atom,
    const AromaticCandidateOptions& options,
    ElectronDonorType donor = ElectronDonorType::OneElectron) {
  const RingInfo rings = rings_of(topology);
  const auto rows = assign_valences_lenient(topology);
  EXPECT_TRUE(rows);
  return is_aromaticity_candidate(topology, rings.bond_members, *rows, atom, donor, options);
}

TEST(AromaticCandidates, Table) {
  struct Case {
    const char* name;
    KekuleMolecule molecule;
    std::uint64_t atom;
    AromaticCandidateOptions options;
    bool expected;
  };
  // Each variant copies kRing and turns off one switch. For selenophene, tropone and benzyne the
  // table also judges the same atom under kRing, so the change to false comes from that switch.
  AromaticCandidateOptions no_se_te = kRing;
  no_se_te.allow_selenium_tellurium = false;
  AromaticCandidateOptions second_row = kRing;
  second_row.allow_third_row = false;
  AromaticCandidateOptions no_exocyclic = kRing;
  no_exocyclic.allow_exocyclic_multiple_bonds = false;
  AromaticCandidateOptions no_triple = kRing;
  no_triple.allow_triple_bonds = false;
  const KekuleMolecule silabenzene{"Si C C C C C", "0=1 1-2 2=3 3-4 4=5 5-0"};
  const KekuleMolecule allene{"C C C", "0=1 1=2"};
  // The two radicals share their bonds and differ only in the element of atom 0, so their opposite
  // results come from that element.
  const KekuleMolecule carbon_radical{"C^1 C C C C", "0-1 1=2 2-3 3=4 4-0"};
  const KekuleMolecule nitrogen_radical{"N^1 C C C C", "0-1 1=2 2-3 3=4 4-0"};
  const Case cases[] = {
      {"benzene carbon", kekule::benzene, 0, kRing, true},
      {"pyridine nitrogen", kekule::pyridine, 0, kRing, true},
      {"thiophene sulphur", kekule::thiophene, 0, kRing, true},
      {"thiophene sulphur, carbon and nitrogen only", kekule::thiophene, 0, kMdl, false},
      {"selenophene selenium", kekule::selenophene, 0, kRing, true},
      {"selenophene selenium without Se/Te", kekule::selenophene, 0, no_se_te, false},
      {"silicon without the third row", silabenzene, 0, second_row, false},
      {"allene centre", allene, 1, kRing, false},
      {"tropone C=O carbon", kekule::tropone, 0, kRing, true},
      {"tropone C=O carbon, no exocyclic bonds", kekule::tropone, 0, no_exocyclic, false},
      {"ring triple bond carbon", kekule::benzyne, 0, kRing, true},
      {"ring triple bond carbon, no triple bonds", kekule::benzyne, 0, no_triple, false},
      {"neutral carbon radical", carbon_radical, 0, kRing, true},
      {"nitrogen radical", nitrogen_radical, 0, kRing, false},
      {"pyridinium nitrogen judged as carbon", kekule::pyridinium, 0, kRing, true},
      {"ring CH2 passes (its donor type rejects it)", kekule::cyclopentadiene, 0, kRing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = candidate(build(c.molecule), c.atom, c.options);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.expected);
  }
  // This atom passes with the same switches in the first case, so the donor type alone makes it
  // false. An error would fail the comparison too.
  const auto none = candidate(build(kekule::benzene), 0, kRing, ElectronDonorType::NoElectron);
  EXPECT_EQ(none, false);
}

TEST(AromaticCandidates, Failures) {
  // The charge of a dummy cation leaves the element table.
  const auto dummy = core_test::molecule("*+ C C", "0-1 1=2 2-0");
  const RingInfo rings = rings_of(dummy);
  // The rows fit the bonds: atom 0 has two single bonds, giving 2, and each carbon has a single
  // and a double bond, 1 + 2 = 3, leaving one implicit hydrogen.
  const ValenceRows rows{.explicit_valence = {2, 3, 3}, .implicit_hydrogens = {0, 1, 1}};
  const auto got = is_aromaticity_candidate(dummy, rings.bond_members, rows, 0,
                                            ElectronDonorType::OneElectron, kRing);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Effective atomic number out of range");

  // One hydrogen row stands for three atoms, and atom 2 is the one asked for, so the call has to
  // report the short field by name.
  const ValenceRows short_rows{.explicit_valence = {2, 3, 3}, .implicit_hydrogens = {0}};
  const auto missing = is_aromaticity_candidate(dummy, rings.bond_members, short_rows, 2,
                                                ElectronDonorType::OneElectron, kRing);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "valence assignment field implicit_hydrogens has 1 rows; expected 3");
}

}  // namespace
}  // namespace tarvex::core
