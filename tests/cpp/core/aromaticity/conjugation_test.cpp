/*
 * Checks which bonds are marked as conjugated and how bad input is reported. Most tests build a
 * topology from a short atom and bond text, assign lenient valences and pass both to
 * conjugation_from_valence_rows, whose flags are compared as a string of digits. Others enter at
 * one stage: the candidate records per atom, the marking from given records, or set_conjugation,
 * which writes the flags into the topology. Valence rows run parallel to the atoms and flags to
 * the bonds.
 */
#include "core/aromaticity/conjugation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::molecule;

// ASSERT macros return without a value, so they cannot be used in this function. A failed
// assignment is recorded as a test failure and the caller goes on with empty rows.
ValenceRows valences_of(const model::TopologyBlock& topology) {
  auto rows = assign_valences_lenient(topology);
  EXPECT_TRUE(rows.has_value()) << rows.error().message();
  return rows ? *rows : ValenceRows{};
}

// "101": one digit per bond.
std::string flag_text(const std::vector<bool>& flags) {
  std::string out;
  for (const bool flag : flags) out += flag ? '1' : '0';
  return out;
}

TEST(ConjugationFromValenceRows, MarksBondsOfPiSystems) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    const char* conjugated;
  };
  // Digit i stands for bond i of the bond text. Acetic acid, "0-1 1=2 1-3", gives "011": the bond
  // to the methyl carbon stays out, while C=O and the single C-O are both marked. The ether's
  // "110" likewise stops at the oxygen, before its methyl carbon.
  const Case cases[] = {
      {"butadiene", "C C C C", "0=1 1-2 2=3", "111"},
      {"propene: the methyl carbon offers no pi electrons", "C C C", "0=1 1-2", "00"},
      {"ethene alone", "C C", "0=1", "0"},
      {"benzene", "c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0", "111111"},
      {"acrolein", "C C C O", "0=1 1-2 2=3", "111"},
      {"acetic acid", "C C O O", "0-1 1=2 1-3", "011"},
      {"formamide: the amide nitrogen joins", "N C O", "0-1 1=2", "11"},
      {"methyl vinyl ether", "C C O C", "0=1 1-2 2-3", "110"},
      {"acetonitrile", "C C N", "0-1 1#2", "00"},
      {"acrylonitrile", "C C C N", "0=1 1-2 2#3", "111"},
      {"carbon dioxide", "O C O", "0=1 1=2", "11"},
      {"allene", "C C C", "0=1 1=2", "11"},
      {"vinyl thioether: sulfur with two neighbours", "C C S C", "0=1 1-2 2-3", "000"},
      {"vinyl thiol", "C C S", "0=1 1-2", "00"},
      {"vinyl phosphine", "C C P", "0=1 1-2", "00"},
      {"enamine with ammonium: four substituents", "C C N+ C C C", "0=1 1-2 2-3 2-4 2-5", "00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto topology = molecule(c.atoms, c.bonds);
    const auto flags = conjugation_from_valence_rows(topology, valences_of(topology));
    // This must be an ASSERT, since the next line dereferences the result. A failure ends the
    // whole test, so later cases do not run.
    ASSERT_TRUE(flags.has_value()) << flags.error().message();
    EXPECT_EQ(flag_text(*flags), c.conjugated);
  }
}

TEST(ConjugationFromValenceRows, AromaticBondsStartConjugated) {
  auto rows = core_test::rows("C C", "0-1");
  // The flag has to be set on the rows before the topology is built from them. The bond keeps its
  // single order, so the flag alone accounts for the expected "1".
  rows.bonds[0].is_aromatic = true;
  const auto topology = core_test::topology(std::move(rows));
  const auto flags = conjugation_from_valence_rows(topology, valences_of(topology));
  ASSERT_TRUE(flags.has_value());
  EXPECT_EQ(flag_text(*flags), "1");
}

TEST(ConjugationCandidates, ChargedAtomSkipsTheDefaultValenceTest) {
  // The nitrogen of an iminium has four bonds, above its default valence 3,
  // yet stays a candidate because it is charged.
  const auto topology = molecule("C N+ C C", "0=1 1-2 1-3");
  const auto candidates = conjugation_candidates(topology, valences_of(topology));
  ASSERT_TRUE(candidates.has_value()) << candidates.error().message();
  EXPECT_EQ((*candidates)[0], (ConjugationCandidate{.substituents = 3, .candidate = true}));
  EXPECT_FALSE((*candidates)[2].candidate);  // a methyl carbon
}

TEST(SetConjugation, ResetsStaleFlagsAndWritesMarks) {
  auto rows = core_test::rows("C C C C C", "0=1 1-2 2=3 3-4");
  // Bond 3-4 ends in a methyl carbon and earns no mark of its own. Without the reset the result
  // would read "1111".
  rows.bonds[3].is_conjugated = true;  // stale
  auto topology = core_test::topology(std::move(rows));
  ASSERT_TRUE(set_conjugation(topology, valences_of(topology)).has_value());
  std::vector<bool> written;
  for (const model::Bond& bond : topology.bonds) written.push_back(bond.is_conjugated);
  EXPECT_EQ(flag_text(written), "1110");
}

TEST(ConjugationFromValenceRows, RejectsBadInput) {
  const auto topology = molecule("C C O", "0-1 1=2");
  const ValenceRows good = valences_of(topology);
  struct Case {
    const char* name;
    ValenceRows rows;
    const char* variant;
    const char* message;
  };
  ValenceRows short_rows = good;
  short_rows.explicit_valence.pop_back();
  ValenceRows negative = good;
  // Only the middle atom is spoiled, so the message has to name atom 1 and the field at fault.
  negative.implicit_hydrogens[1] = -1;
  const Case cases[] = {
      {"short row", short_rows, "ValenceAssignmentLength",
       "valence assignment field explicit_valence has 2 rows; expected 3"},
      {"negative entry", negative, "InvalidValenceRow",
       "invalid valence row for atom 1: implicit_hydrogens=-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto flags = conjugation_from_valence_rows(topology, c.rows);
    ASSERT_FALSE(flags.has_value());
    EXPECT_EQ(flags.error().variant_name(), c.variant);
    EXPECT_EQ(flags.error().message(), c.message);
  }
}

TEST(ConjugationFromValenceRows, ThreeCenterBondStopsTheComputation) {
  auto rows = core_test::rows("C C C", "0=1 1-2");
  rows.bonds[1].order = model::BondOrder::ThreeCenter;
  const auto topology = core_test::topology(std::move(rows));
  // Written by hand so that no valence assignment has to read the three-center bond first; the
  // error then comes from the conjugation call itself.
  const ValenceRows valences{.explicit_valence = {2, 3, 1}, .implicit_hydrogens = {2, 0, 3}};
  const auto flags = conjugation_from_valence_rows(topology, valences);
  ASSERT_FALSE(flags.has_value());
  EXPECT_EQ(flags.error().variant_name(), "Aromaticity");
}

TEST(MarkConjugatedBonds, ThreeCenterBondOnCandidateIsBadBondType) {
  // The candidate records are given, so the marking meets the bond itself.
  auto rows = core_test::rows("C C C", "0=1 1-2");
  rows.bonds[1].order = model::BondOrder::ThreeCenter;
  const auto topology = core_test::topology(std::move(rows));
  const std::vector<ConjugationCandidate> candidates(3, {.substituents = 3, .candidate = true});
  // The caller sizes the flags, one per bond. They must still be "00" after the error, even for
  // bond 0, an ordinary double bond between two candidates.
  std::vector<bool> flags(2, false);
  const auto marked = mark_conjugated_bonds(topology, candidates, flags);
  ASSERT_FALSE(marked.has_value());
  EXPECT_EQ(marked.error().variant_name(), "Valence");
  EXPECT_EQ(flag_text(flags), "00");
}

}  // namespace
}  // namespace tarvex::core
