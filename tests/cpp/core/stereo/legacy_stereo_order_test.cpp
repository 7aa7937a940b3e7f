// Possible stereo centres from connectivity, and the swap count between two
// orders of a centre's bonds.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/stereo/stereo_order.hpp"
#include "legacy_test_support.hpp"

namespace {

using tarvex::core::count_swaps_to_interconvert;
using tarvex::core::is_possible_stereo_center;
using tarvex::model::Hybridization;

// One molecule and the answer expected for its atom 0. The strings number atoms from 0 in the
// order written, so the atom under test has to come first. The two flags edit atom 0 and bond 0
// after the strings have been read.
struct PossibleCase {
  const char* name;
  const char* atoms;
  const char* bonds;
  bool sp3_first = false;
  bool conjugated_first_bond = false;
  bool expected = false;
};

// A case's molecule with the valences and rings the question reads.
struct CaseMolecule {
  tarvex::model::TopologyBlock topology;
  tarvex::core::ValenceRows valences;
  tarvex::core::RingInfo rings;

  // The edits go into the rows before the topology is built, and valences and rings are then
  // computed from that topology. A flag set any later would come too late for both.
  explicit CaseMolecule(const PossibleCase& c) {
    auto rows = core_test::rows(c.atoms, c.bonds);
    if (c.sp3_first) rows.atoms[0].body.hybridization = Hybridization::Sp3;
    // Bond 0 is the first pair in the bond string; in the conjugated aziridine row that is 0-1, a
    // bond of the nitrogen itself.
    if (c.conjugated_first_bond) rows.bonds[0].is_conjugated = true;
    topology = core_test::topology(rows);
    valences = legacy_test::valences(topology);
    rings = legacy_test::symm_rings(topology);
  }
};

class PossibleCentres : public ::testing::TestWithParam<PossibleCase> {};

TEST_P(PossibleCentres, AtomZero) {
  const PossibleCase& c = GetParam();
  const CaseMolecule m(c);
  // These names bind by position, so they must follow the order in which CaseMolecule declares its
  // members.
  const auto& [topology, valences, rings] = m;
  auto possible = is_possible_stereo_center(topology, valences, rings, 0);
  ASSERT_TRUE(possible.has_value()) << possible.error().message();
  EXPECT_EQ(*possible, c.expected) << c.name;
}

// Several rows differ in one respect that decides the answer. A hydrogen neighbour gives false
// where deuterium gives true. The aziridine nitrogen turns false when bond 1-2 is absent and no
// ring closes, or when its first bond is conjugated. Two bonds are enough on phosphorus but not on
// nitrogen.
const PossibleCase kPossibleCases[] = {
    PossibleCase{"four_carbons", "C C C C C", "0-1 0-2 0-3 0-4", false, false, true},
    PossibleCase{"three_carbons_no_hydrogen", "C! C C C", "0-1 0-2 0-3", false, false, false},
    PossibleCase{"ch_with_hydrogen_atom", "C C C H", "0-1 0-2 0-3", false, false, false},
    PossibleCase{"ch_with_deuterium_atom", "C C C 2H", "0-1 0-2 0-3", false, false, true},
    PossibleCase{"sulfoxide", "S O C C", "0=1 0-2 0-3", false, false, true},
    PossibleCase{"neutral_trivalent_sulfur", "S! C C C", "0-1 0-2 0-3", false, false, false},
    PossibleCase{"sulfonium", "S+ C C C", "0-1 0-2 0-3", false, false, true},
    PossibleCase{"aziridine_nitrogen", "N C C C", "0-1 1-2 2-0 0-3", true, false, true},
    PossibleCase{"open_chain_amine", "N C C C", "0-1 0-2 0-3", true, false, false},
    PossibleCase{"conjugated_aziridine_nitrogen", "N C C C", "0-1 1-2 2-0 0-3", true, true, false},
    PossibleCase{"secondary_phosphine", "P C C", "0-1 0-2", false, false, true},
    PossibleCase{"secondary_amine", "N C C", "0-1 0-2", false, false, false},
};

// The name of each row becomes part of a test name, so googletest needs it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Legacy, PossibleCentres, ::testing::ValuesIn(kPossibleCases),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests run under the prefix Legacy/, so this plain test and the ones below form
// a suite of their own.
TEST(PossibleCentres, MissingImplicitCountIsAValenceError) {
  const auto topology = core_test::molecule("C C C C", "0-1 0-2 0-3");
  // The second list holds the implicit hydrogen counts and stops after atom 2, so asking atom 3
  // reads past its end and must give an error, not a count of zero.
  const tarvex::core::ValenceRows rows{{4, 4, 4, 4}, {1, 3, 3}};
  const auto rings = legacy_test::symm_rings(topology);
  auto possible = is_possible_stereo_center(topology, rows, rings, 3);
  ASSERT_FALSE(possible.has_value());
  EXPECT_EQ(possible.error().message(), "implicit valence is not available for atom 3");
  EXPECT_EQ(possible.error().variant_name(), "Valence");
}

// The pass over all atoms gives every atom of every case the answer asked
// one atom at a time, and leaves answers already known alone.
TEST(PossibleCentres, OnePassAgreesWithAskingEachAtom) {
  for (const PossibleCase& c : kPossibleCases) {
    const CaseMolecule m(c);
    const auto& [topology, valences, rings] = m;
    // Here -1 marks an atom without an answer; the pass writes 0 for no and 1 for yes.
    std::vector<std::int8_t> answers(topology.atoms.size(), -1);
    // The value 7 is none of -1, 0 and 1, so any rewrite of the last atom's entry would show in
    // the final check.
    answers.back() = 7;
    EXPECT_TRUE(tarvex::core::answer_possible_stereo_centers(topology, valences, rings, answers))
        << c.name;
    // The last atom holds the preset 7 and is left out of the comparison.
    for (std::uint64_t atom = 0; atom + 1 < answers.size(); ++atom) {
      auto possible = is_possible_stereo_center(topology, valences, rings, atom);
      ASSERT_TRUE(possible.has_value()) << c.name;
      EXPECT_EQ(answers[atom], *possible ? 1 : 0) << c.name << " atom " << atom;
    }
    EXPECT_EQ(answers.back(), 7) << c.name;
  }
}

// An atom that cannot answer stops the pass: it and every later atom stay
// unanswered, so the failure is reported where a caller asks it.
TEST(PossibleCentres, OnePassStopsAtTheFirstAtomThatCannotAnswer) {
  const auto topology = core_test::molecule("C C C C C", "0-1 0-2 0-3 0-4");
  // Implicit counts exist for atoms 0 to 2 only, so atom 3 is the first that cannot answer.
  const tarvex::core::ValenceRows rows{{4, 4, 4, 4, 4}, {0, 3, 3}};
  const auto rings = legacy_test::symm_rings(topology);
  std::vector<std::int8_t> answers(topology.atoms.size(), -1);
  EXPECT_FALSE(tarvex::core::answer_possible_stereo_centers(topology, rows, rings, answers));
  // Atom 0 has four bonds and answers 1, atoms 1 and 2 answer 0, and atom 4 keeps its -1 because
  // the pass never gets that far.
  EXPECT_EQ(answers, (std::vector<std::int8_t>{1, 0, 0, -1, -1}));
}

// Each way an atom can fail to answer gives its error when the atom is asked
// alone, and stops the pass over all atoms at that atom.
TEST(PossibleCentres, UnreadableAtomsFailAloneAndStopThePass) {
  using tarvex::core::ValenceRows;
  using tarvex::model::TopologyBlock;
  struct FailureCase {
    const char* name;
    const char* atoms;
    const char* bonds;
    // Spoils the molecule's rows so that `atom` cannot answer.
    void (*spoil)(TopologyBlock&, ValenceRows&);
    // Serves both as the atom asked alone and as the index at which the full pass must stop.
    std::uint64_t atom;
    const char* message;
  };
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer in
  // FailureCase.
  const FailureCase cases[] = {
      // Atom 1's row names bond 1 (atom 0 to atom 2) instead of bond 0.
      {"bond_listed_at_an_atom_it_misses", "C C C C C", "0-1 0-2 0-3 0-4",
       [](TopologyBlock& t, ValenceRows&) {
         t.adjacency.entries[t.adjacency.offsets[1]].bond = tarvex::model::BondId(1);
       },
       1, "bond 1 is not incident to stereo center 1"},
      {"missing_implicit_count", "C C C C C", "0-1 0-2 0-3 0-4",
       [](TopologyBlock&, ValenceRows& v) { v.implicit_hydrogens.resize(3); }, 3,
       "implicit valence is not available for atom 3"},
      {"sulfoxide_without_explicit_valence", "S O C C", "0=1 0-2 0-3",
       [](TopologyBlock&, ValenceRows& v) { v.explicit_valence.clear(); }, 0,
       "explicit valence is not available for atom 0"},
  };
  for (const FailureCase& c : cases) {
    auto topology = core_test::molecule(c.atoms, c.bonds);
    auto valences = legacy_test::valences(topology);
    const auto rings = legacy_test::symm_rings(topology);
    // Spoiling comes after the valences and rings have been computed from the intact molecule, so
    // the one altered row is the sole cause of the failure.
    c.spoil(topology, valences);
    auto possible = is_possible_stereo_center(topology, valences, rings, c.atom);
    ASSERT_FALSE(possible.has_value()) << c.name;
    EXPECT_EQ(possible.error().message(), c.message) << c.name;
    std::vector<std::int8_t> answers(topology.atoms.size(), -1);
    EXPECT_FALSE(tarvex::core::answer_possible_stereo_centers(topology, valences, rings, answers))
        << c.name;
    for (std::uint64_t atom = 0; atom < answers.size(); ++atom) {
      // With the failing atom at 3, entries 0 to 2 must be answered and entries 3 and 4 still
      // negative. With it at 0, nothing may be answered.
      EXPECT_EQ(answers[atom] < 0, atom >= c.atom) << c.name << " atom " << atom;
    }
  }
}

TEST(SwapCount, CountsTranspositions) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(count_swaps_to_interconvert(V{1, 2, 3}, V{1, 2, 3}).value(), 0u);
  EXPECT_EQ(count_swaps_to_interconvert(V{1, 2, 3}, V{2, 1, 3}).value(), 1u);
  // All three entries are out of place in one cycle, which takes two swaps, not three.
  EXPECT_EQ(count_swaps_to_interconvert(V{1, 2, 3}, V{2, 3, 1}).value(), 2u);
  EXPECT_EQ(count_swaps_to_interconvert(V{1, 2, 3}, V{1, 2}).error().message(),
            "reference order has 3 entries but probe order has 2");
  // Position 0 already matches; position 1 needs the value 2, which the probe lacks although the
  // lengths agree.
  EXPECT_EQ(count_swaps_to_interconvert(V{1, 2, 3}, V{1, 4, 3}).error().message(),
            "probe order does not contain the value required at reference position 1");
}

// Every order of up to twelve bonds (short and long rows alike) takes as
// many swaps as it has entries less cycles, the fewest that do it.
TEST(SwapCount, EqualsEntriesLessCyclesForShortAndLongRows) {
  // The fixed seed repeats the same orders on each run with a given standard library.
  std::mt19937 random(7);
  for (std::size_t size = 1; size <= 12; ++size) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::uint64_t> reference(size);
      // Gives 3, 13, 23 and so on: distinct values that never equal their own position, so mixing
      // up values and indices shows.
      for (std::size_t i = 0; i < size; ++i) reference[i] = 10 * i + 3;
      std::vector<std::size_t> position(size);
      std::iota(position.begin(), position.end(), std::size_t{0});
      std::shuffle(position.begin(), position.end(), random);
      std::vector<std::uint64_t> probe(size);
      for (std::size_t i = 0; i < size; ++i) probe[i] = reference[position[i]];
      std::vector<bool> seen(size, false);
      std::uint32_t cycles = 0;
      // Each unseen start opens one cycle, and following position marks its members. For position
      // {1, 2, 0} the walk goes 0, 1, 2 and closes, giving one cycle and 3 - 1 = 2 swaps. An entry
      // already in place is a cycle of its own and costs nothing.
      for (std::size_t i = 0; i < size; ++i) {
        if (seen[i]) continue;
        ++cycles;
        for (std::size_t j = i; !seen[j]; j = position[j]) seen[j] = true;
      }
      EXPECT_EQ(count_swaps_to_interconvert(reference, probe).value(), size - cycles)
          << "size " << size << " trial " << trial;
    }
  }
}

TEST(SwapCount, RankedNeighboursSortByRankThenBond) {
  // The two entries of rank 1 arrive with bond 5 before bond 2, so a stable sort by rank alone
  // would fail. Bond 9 has the lowest rank and must still come first.
  std::vector<tarvex::core::RankedNeighbor> neighbors{{3, 0}, {1, 5}, {1, 2}, {0, 9}};
  tarvex::core::sort_ranked_neighbors(neighbors);
  const std::vector<tarvex::core::RankedNeighbor> expected{{0, 9}, {1, 2}, {1, 5}, {3, 0}};
  EXPECT_EQ(neighbors, expected);
}

}  // namespace
