/*
 * Runs kekulize_search directly on small ring systems and checks which bonds it makes Double, how
 * many returns it needs and what it leaves behind on failure. The helpers build a topology whose
 * aromatic bonds are already Single, Search::all supplies consistent inputs for it, and a test
 * then alters the one or two inputs it is about before calling run. The search edits the topology
 * in place and reports the rest in its outcome, so the tests look at both. Since run works on the
 * caller's topology, a ring used twice in one test carries the state left by the first run.
 */
#include "core/aromaticity/kekule_search.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "test_molecules.hpp"

namespace {

using namespace tarvex::core;
using tarvex::errors::KekulizeError;
using tarvex::model::BondDirection;
using tarvex::model::BondOrder;
using tarvex::model::TopologyBlock;

// Rows of aromatic bonds already made Single, as the candidate step leaves
// them for the search.
TopologyBlock prepared(core_test::Rows rows) {
  // Only the order is rewritten; the is_aromatic flags stay as the rows set them.
  for (auto& bond : rows.bonds) {
    if (bond.order == BondOrder::Aromatic) bond.order = BondOrder::Single;
  }
  return core_test::topology(std::move(rows));
}

TopologyBlock prepared_ring(std::uint64_t size, const std::string& extra_atoms = "",
                            const std::string& extra_bonds = "") {
  std::string atoms;
  for (std::uint64_t i = 0; i < size; ++i) atoms += "c ";
  // The ring atoms come first, so they hold indices 0 to size - 1 and any extra atoms follow from
  // index size on. Ring bond b joins atoms b and b + 1, and the last one closes the ring: bond 5
  // of a six-ring is 5-0.
  std::string bonds = core_test::ring_bonds(size, ':');
  if (!extra_bonds.empty()) bonds += " " + extra_bonds;
  return prepared(core_test::rows(atoms + extra_atoms, bonds));
}

// Serves both as a list of atom indices and as ranks, where it makes the rank of an atom equal to
// its index.
std::vector<std::uint64_t> iota(std::uint64_t n) {
  std::vector<std::uint64_t> out(n);
  std::iota(out.begin(), out.end(), std::uint64_t{0});
  return out;
}

// Inputs of one search. The system and done vectors list atom indices, candidates and ranks have
// one entry per atom, and doubles has one entry per bond; the search rejects other lengths.
struct Search {
  std::vector<std::uint64_t> system;
  std::vector<std::uint8_t> candidates;
  std::vector<std::uint8_t> doubles;
  std::vector<std::uint64_t> done;
  std::vector<std::uint64_t> ranks;

  // Every atom of the topology in the system, every one a candidate.
  static Search all(const TopologyBlock& topology) {
    const std::uint64_t n = topology.atoms.size();
    // The values are matched to the fields by position. The system, done and ranks fields share a
    // type, so reordering the fields would still compile but feed the search the wrong vectors.
    return {iota(n), std::vector<std::uint8_t>(n, 1),
            std::vector<std::uint8_t>(topology.bonds.size(), 0), {}, iota(n)};
  }

  // Being const, it leaves the inputs as they are; the topology is the argument that changes.
  auto run(TopologyBlock& topology, std::uint32_t max_backtracks = 100) const {
    return kekulize_search(topology, system, candidates, doubles, done, ranks, max_backtracks);
  }
};

// Counts both ends of each double bond, so a full pairing gives 1 for every atom, an unpaired atom
// gives 0, and an atom wrongly used twice gives 2.
std::vector<int> double_bonds_per_atom(const TopologyBlock& topology) {
  std::vector<int> count(topology.atoms.size(), 0);
  for (const auto& bond : topology.bonds) {
    if (bond.order != BondOrder::Double) continue;
    ++count[bond.begin.index()];
    ++count[bond.end.index()];
  }
  return count;
}

TEST(KekuleSearch, BenzenePairsEveryAtomOnceStartingFromTheLowestRank) {
  TopologyBlock benzene = prepared_ring(6);
  const Search search = Search::all(benzene);
  const auto outcome = search.run(benzene);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->backtracks, 0u);
  EXPECT_TRUE(outcome->open_candidates.empty());
  // Either of the two Kekule structures of benzene would pass this check; the bond checks after it
  // settle which one was chosen.
  EXPECT_EQ(double_bonds_per_atom(benzene), std::vector<int>(6, 1));
  // Atom 0 starts and takes its lowest-ranked neighbour, atom 1.
  EXPECT_EQ(benzene.bonds[0].order, BondOrder::Double);
  // One entry per bond: 0-1, 2-3 and 4-5 became double. Pairing an atom also clears its candidate
  // flag, so none is left.
  EXPECT_EQ(outcome->double_bonds_added, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(outcome->candidate_flags, std::vector<std::uint8_t>(6, 0));

  // Reversed ranks start at atom 5, which pairs with atom 4.
  TopologyBlock reversed = prepared_ring(6);
  Search by_rank = Search::all(reversed);
  // Atom 5 now has rank 0. Of its neighbours, atom 4 has rank 1 and atom 0 has rank 5, so bond 4,
  // which is 4-5, becomes double.
  by_rank.ranks = {5, 4, 3, 2, 1, 0};
  ASSERT_TRUE(by_rank.run(reversed).has_value());
  EXPECT_EQ(reversed.bonds[4].order, BondOrder::Double);
}

TEST(KekuleSearch, NaphthaleneReachesTheFusionAtomsThroughTheQueue) {
  // Atoms 4 and 9 are the fusion atoms, with three neighbours each. Ten atoms need five double
  // bonds among the eleven bonds, and a fusion atom must not be paired from both rings.
  TopologyBlock naphthalene = prepared(core_test::rows(
      "c c c c c c c c c c", "0:1 1:2 2:3 3:4 4:9 9:0 4:5 5:6 6:7 7:8 8:9"));
  const auto outcome = Search::all(naphthalene).run(naphthalene);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(double_bonds_per_atom(naphthalene), std::vector<int>(10, 1));
}

TEST(KekuleSearch, OddRingFailsWithinTheBacktrackBoundAndRestoresSingleBonds) {
  // Two pairs cover four of the five atoms, so no bound can help. The bound is an upper limit
  // here, because a small ring may run out of choices before reaching 100.
  for (const std::uint32_t bound : {0u, 1u, 100u}) {
    TopologyBlock ring = prepared_ring(5);
    const auto outcome = Search::all(ring).run(ring, bound);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->success);
    EXPECT_LE(outcome->backtracks, bound);
    if (bound == 0) EXPECT_EQ(outcome->backtracks, 0u);
    // Pairs made during the walk must be undone before the failure is reported, so the caller gets
    // its Single bonds back.
    for (const auto& bond : ring.bonds) EXPECT_EQ(bond.order, BondOrder::Single);
    EXPECT_FALSE(outcome->open_candidates.empty());
    for (const std::uint64_t atom : outcome->open_candidates) {
      EXPECT_EQ(outcome->candidate_flags[atom], 1);
    }
  }
}

// A large system without a perfect matching: the bound keeps the search
// linear in the number of returns.
TEST(KekuleSearch, LargeUnpairableSystemStopsAtTheBound) {
  // A brick-wall honeycomb of 9 x 21 atoms: an odd atom count.
  const std::uint64_t rows_count = 9;
  // 9 x 21 gives 189 atoms, so at least one is left over whatever the pairing.
  const std::uint64_t columns = 21;
  std::string atoms;
  std::string bonds;
  const auto id = [&](std::uint64_t r, std::uint64_t c) { return std::to_string(r * columns + c); };
  for (std::uint64_t r = 0; r < rows_count; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      atoms += "c ";
      if (c + 1 < columns) bonds += id(r, c) + ":" + id(r, c + 1) + " ";
      // Atoms with an even r + c bond downwards and those with an odd sum upwards, which keeps
      // every atom at three neighbours or fewer.
      if (r + 1 < rows_count && (r + c) % 2 == 0) bonds += id(r, c) + ":" + id(r + 1, c) + " ";
    }
  }
  TopologyBlock patch = prepared(core_test::rows(atoms, bonds));
  const auto outcome = Search::all(patch).run(patch, 100);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->success);
  // Exactly the bound: the search uses up its returns and stops there.
  EXPECT_EQ(outcome->backtracks, 100u);
}

TEST(KekuleSearch, DummyCandidateMayStayWithoutPartner) {
  // The walk starts at atom 2 and reaches the dummy atom 0 last, when both
  // its neighbours are paired.
  TopologyBlock ring = prepared(core_test::rows("* c c c c", core_test::ring_bonds(5, ':')));
  Search search = Search::all(ring);
  // Atom 2 has rank 0 and takes atom 1 (rank 1) over atom 3 (rank 2). Atoms 3 and 4 then pair,
  // which leaves the dummy alone. The bound of 0 shows that this needs no return.
  search.ranks = {4, 1, 0, 2, 3};
  const auto outcome = search.run(ring, 0);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(double_bonds_per_atom(ring), (std::vector<int>{0, 1, 1, 1, 1}));
}

TEST(KekuleSearch, WedgeEndStartsAndWedgedBondsAreTakenLast) {
  // Atom 6 wedges onto ring atom 5: atom 5 starts although its rank is the
  // highest, and pairs with its lowest-ranked neighbour 0.
  {
    core_test::Rows rows = core_test::rows("c c c c c c C", core_test::ring_bonds(6, ':') + " 6-5");
    rows.bonds[6].direction = BondDirection::BeginWedge;
    TopologyBlock topology = prepared(std::move(rows));
    Search search = Search::all(topology);
    search.system = iota(6);
    // The substituent is neither in the system nor a candidate, so it acts on the search only
    // through its wedge.
    search.candidates[6] = 0;
    ASSERT_TRUE(search.run(topology).has_value());
    // Without the wedge, atom 0 would start and take atom 1, leaving 5-0 single.
    EXPECT_EQ(topology.bonds[5].order, BondOrder::Double);  // 5-0
  }
  // The ring bond 0-1 is wedged: atom 1 starts and prefers atom 2 over the
  // wedged bond, which keeps its wedge.
  {
    core_test::Rows rows = core_test::rows("c c c c c c", core_test::ring_bonds(6, ':'));
    rows.bonds[0].direction = BondDirection::BeginWedge;
    TopologyBlock topology = prepared(std::move(rows));
    ASSERT_TRUE(Search::all(topology).run(topology).has_value());
    EXPECT_EQ(topology.bonds[0].order, BondOrder::Single);
    EXPECT_EQ(topology.bonds[0].direction, BondDirection::BeginWedge);
    EXPECT_EQ(topology.bonds[1].order, BondOrder::Double);
  }
  // A wedge on the only possible partner bond is taken and dropped.
  {
    core_test::Rows rows = core_test::rows("c c", "0:1");
    rows.bonds[0].direction = BondDirection::BeginDash;
    TopologyBlock topology = prepared(std::move(rows));
    ASSERT_TRUE(Search::all(topology).run(topology)->success);
    EXPECT_EQ(topology.bonds[0].order, BondOrder::Double);
    EXPECT_EQ(topology.bonds[0].direction, BondDirection::None);
  }
}

TEST(KekuleSearch, DoneAtomsAndEmptySystems) {
  TopologyBlock ring = prepared_ring(6);
  Search empty = Search::all(ring);
  empty.system.clear();
  const auto nothing = empty.run(ring);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->success);
  EXPECT_TRUE(nothing->done.empty());

  // Atoms already done are never paired.
  Search partial = Search::all(ring);
  // The ring is the one the empty run was given, so the counts below also require that run to have
  // left its bonds Single.
  partial.done = {0, 1};
  partial.candidates[0] = partial.candidates[1] = 0;
  const auto paired = partial.run(ring);
  ASSERT_TRUE(paired.has_value());
  EXPECT_TRUE(paired->success);
  EXPECT_EQ(double_bonds_per_atom(ring), (std::vector<int>{0, 0, 1, 1, 1, 1}));
}

TEST(KekuleSearch, InconsistentInputsFailBeforeAnyBondChanges) {
  struct Case {
    std::string name;
    void (*spoil)(Search&);
    std::string message;
  };
  // Each case spoils one input of an otherwise valid six-ring search, so the message can come only
  // from the check for that input.
  const std::vector<Case> cases = {
      {"candidates", [](Search& s) { s.candidates.pop_back(); },
       "double-bond candidates length 5 does not match expected length 6"},
      {"doubles", [](Search& s) { s.doubles.push_back(0); },
       "double bonds added length 7 does not match expected length 6"},
      {"ranks", [](Search& s) { s.ranks.pop_back(); },
       "atom ranks length 5 does not match expected length 6"},
      {"system range", [](Search& s) { s.system.push_back(9); },
       "candidate atom 9 is outside 6 topology atoms"},
      {"system twice", [](Search& s) { s.system.push_back(2); },
       "candidate atom 2 occurs more than once"},
      {"done range", [](Search& s) { s.done = {6}; }, "candidate atom 6 is outside 6 topology atoms"},
      {"done twice", [](Search& s) { s.done = {1, 1}; },
       "matching state contains duplicate done atom 1"},
  };
  for (const Case& c : cases) {
    TopologyBlock ring = prepared_ring(6);
    Search search = Search::all(ring);
    c.spoil(search);
    const auto outcome = search.run(ring);
    ASSERT_FALSE(outcome.has_value()) << c.name;
    EXPECT_EQ(outcome.error().message(), c.message) << c.name;
    for (const auto& bond : ring.bonds) EXPECT_EQ(bond.order, BondOrder::Single) << c.name;
  }
}

TEST(KekuleSearch, HelpersOrderByRankThenIndex) {
  std::vector<std::uint64_t> atoms = {4, 0, 3, 1, 2};
  // Atom 3 has rank 0, atoms 1 and 2 rank 1, atoms 0 and 4 rank 2. Atom 4 stands before atom 0 in
  // the input, so a stable sort by rank alone would give 4, 0 at the end; the index must break the
  // tie.
  sort_by_rank(atoms, std::vector<std::uint64_t>{2, 1, 1, 0, 2});
  EXPECT_EQ(atoms, (std::vector<std::uint64_t>{3, 1, 2, 0, 4}));
  const std::vector<std::uint64_t> system = {5, 1, 3};
  // Flags are set for atoms 1 and 5, and the result keeps the order of the system, 5 before 1, not
  // index order.
  EXPECT_EQ(collect_open_candidates(system, std::vector<std::uint8_t>{0, 1, 0, 0, 0, 1}),
            (std::vector<std::uint64_t>{5, 1}));
}

}  // namespace
