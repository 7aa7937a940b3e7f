/*
 * Checks how a bond list becomes one row of neighbours per atom, or an error that names the first
 * faulty bond. build_adjacency fills two lists: offsets marks where each atom's row begins and
 * ends, and entries holds the neighbour and bond of each row place. Hand-written cases fix the
 * layout and the order of faults, and a brute-force reading of the same rules checks random lists.
 * Further tests cover copies, moves and growth of the two lists. They also cover the mark read by
 * built_as_plain_rows, which access through a non-const object withdraws, so reads that must keep
 * it go through const references.
 */
#include "model/adjacency.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "rows.hpp"

namespace {

using namespace tarvex::model;
using model_test::bond;
using model_test::chain;

TEST(Adjacency, RowsFollowBondOrder) {
  auto adjacency = build_adjacency(3, chain({{0, 1}, {1, 2}}));
  ASSERT_TRUE(adjacency);
  // Row i spans offsets[i] up to but not including offsets[i + 1]. Atom 1 owns entries 1 and 2,
  // one for each of its bonds. Every bond is entered at both ends, so 2 bonds give 4 entries.
  EXPECT_EQ(adjacency->offsets, (std::vector<std::uint64_t>{0, 1, 3, 4}));
  const std::vector<AdjacencyEntry> entries = {{AtomId(1), BondId(0)},
                                               {AtomId(0), BondId(0)},
                                               {AtomId(2), BondId(1)},
                                               {AtomId(1), BondId(1)}};
  EXPECT_EQ(adjacency->entries, entries);

  const auto row = adjacency_neighbors(*adjacency, AtomId(1));
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[1], (AdjacencyEntry{AtomId(2), BondId(1)}));
  // With 3 atoms the valid indices are 0 to 2. The largest 64-bit value is included because adding
  // 1 to it wraps to 0, which would defeat a bounds check written as index + 1.
  for (std::uint64_t index : {std::uint64_t{3}, std::uint64_t{4}, ~std::uint64_t{0}}) {
    EXPECT_TRUE(adjacency_neighbors(*adjacency, index).empty()) << index;
  }
}

TEST(Adjacency, EmptyTopology) {
  auto adjacency = build_adjacency(0, {});
  ASSERT_TRUE(adjacency);
  // No atoms still leave one offset, the end of the last row, so offsets has one element more than
  // there are atoms.
  EXPECT_EQ(adjacency->offsets, (std::vector<std::uint64_t>{0}));
  EXPECT_TRUE(adjacency->entries.empty());
  // A default-constructed object equals the built one although only the built one carries the
  // plain-rows mark, so equality does not take the mark into account.
  EXPECT_EQ(Adjacency{}, *adjacency);
}

// Offsets and entries share one block: copies, moves and edits that grow
// either list keep both lists' values, and a copy never shares its source's
// block.
TEST(Adjacency, CopiesMovesAndGrowthKeepBothLists) {
  const std::vector<Bond> lists[] = {
      {}, chain({{0, 1}}), chain({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}})};
  for (const auto& bonds : lists) {
    const auto built = build_adjacency(4, bonds);
    ASSERT_TRUE(built);
    const Adjacency& original = *built;
    // Independent vectors keep the expected values, so later damage to a shared block could not
    // change both sides of a comparison.
    const std::vector<std::uint64_t> offsets(original.offsets.begin(), original.offsets.end());
    const std::vector<AdjacencyEntry> entries(original.entries.begin(), original.entries.end());
    ASSERT_EQ(entries.size(), 2 * bonds.size());

    Adjacency copy = original;
    EXPECT_EQ(copy, original);
    // Writing through the copy must leave the original as it was, which fails if both use one
    // block.
    copy.offsets[1] += 5;
    EXPECT_EQ(original.offsets, offsets);
    const Adjacency& alias = copy;
    // This assigns the object to itself, which must not free the block before reading it. The
    // assignment after it overwrites the edited offset, so the two are equal again.
    copy = alias;
    copy = original;
    EXPECT_EQ(copy, original);

    Adjacency moved = std::move(copy);
    EXPECT_EQ(moved, original);
    EXPECT_EQ(copy, Adjacency{});  // NOLINT(bugprone-use-after-move): the source is left empty.

    // Grow each list in turn, past several doublings of its room; a list
    // may be grown by one of its own elements.
    for (std::uint64_t i = 0; i < 100; ++i) {
      moved.entries.push_back({AtomId(i), BondId(i)});
      moved.offsets.push_back(i);
      // The argument refers to an element inside the list being grown. If the push moves the
      // block, the value has to be read before the old block is released.
      moved.offsets.push_back(moved.offsets.back());
    }
    ASSERT_EQ(moved.offsets.size(), offsets.size() + 200);
    ASSERT_EQ(moved.entries.size(), entries.size() + 100);
    EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), moved.offsets.begin()));
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), moved.entries.begin()));
    for (std::uint64_t i = 0; i < 100; ++i) {
      // Each pass added two offsets and one entry. For i = 3 the offsets sit 6 and 7 places past
      // the old end, and the entry 3 places past it.
      EXPECT_EQ(moved.offsets[offsets.size() + 2 * i], i);
      EXPECT_EQ(moved.offsets[offsets.size() + 2 * i + 1], i);
      EXPECT_EQ(moved.entries[entries.size() + i], (AdjacencyEntry{AtomId(i), BondId(i)}));
    }
    // Shrinking must work as well: two zero offsets and no entries are exactly one atom without
    // bonds.
    moved.offsets = {0, 0};
    moved.entries.assign(0, {});
    EXPECT_EQ(moved, *build_adjacency(1, {}));
  }
}

TEST(Adjacency, FirstFaultyBondInBondOrderDecides) {
  using E = BondListError;
  // Whole error values are compared, so the reported ids, positions and atoms count too. An edge
  // is undirected and reported with its lower atom first: 0-1 followed by 1-0 gives atoms 0 and 1.
  // A repeated id is reported with both list positions, such as 3 and 5. In the last case bonds 3
  // and 4 both repeat bond 1, and the earlier repeat is the one reported.
  const struct {
    const char* name;
    std::uint64_t atom_count;
    std::vector<Bond> bonds;
    BondListError expected;
  } cases[] = {
      {"end out of range", 5, chain({{0, 7}}),
       E::BondAtomOutOfRange{BondId(0), "end", AtomId(7), 5}},
      {"begin before end", 2, chain({{0, 1}, {9, 8}}),
       E::BondAtomOutOfRange{BondId(1), "begin", AtomId(9), 2}},
      {"reversed edge", 2, chain({{0, 1}, {1, 0}}),
       E::DuplicateEdge{BondId(0), BondId(1), AtomId(0), AtomId(1)}},
      {"repeated self-loop", 2, chain({{1, 1}, {1, 1}}),
       E::DuplicateEdge{BondId(0), BondId(1), AtomId(1), AtomId(1)}},
      {"repeated id", 8,
       {bond(0, 0, 1), bond(1, 1, 2), bond(2, 2, 3), bond(3, 3, 4), bond(4, 4, 5), bond(3, 5, 6)},
       E::DuplicateBondId{BondId(3), 3, 5}},
      {"earlier edge beats later range", 3, chain({{0, 1}, {1, 0}, {0, 9}}),
       E::DuplicateEdge{BondId(0), BondId(1), AtomId(0), AtomId(1)}},
      {"earlier range beats later edge", 3, chain({{0, 9}, {0, 1}, {1, 0}}),
       E::BondAtomOutOfRange{BondId(0), "end", AtomId(9), 3}},
      {"id beats edge on one bond", 3, {bond(0, 0, 1), bond(0, 1, 0)},
       E::DuplicateBondId{BondId(0), 0, 1}},
      {"first repeat of a busy edge", 4, chain({{2, 3}, {0, 1}, {0, 2}, {1, 0}, {0, 1}}),
       E::DuplicateEdge{BondId(1), BondId(3), AtomId(0), AtomId(1)}},
  };
  for (const auto& c : cases) {
    auto adjacency = build_adjacency(c.atom_count, c.bonds);
    ASSERT_FALSE(adjacency) << c.name;
    EXPECT_EQ(adjacency.error(), c.expected) << c.name << ": " << adjacency.error().message();
  }
}

// Random bond lists (hubs above and below a few neighbours, self-loops,
// repeated edges and ids, ends out of range) give what a brute-force reading
// of the rules gives: the first faulty bond in bond order with its first
// fault (range, then id, then edge), else every atom's row in bond order.
TEST(Adjacency, AgreesWithBruteForceOnRandomBondLists) {
  // The seed is fixed and the raw generator output is reduced with %, not with a library
  // distribution, so each run draws the same lists and a failing round number can be reproduced.
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    const std::uint64_t atoms = 1 + random() % 14;
    const bool hub = random() % 3 == 0;
    std::vector<Bond> bonds;
    const std::size_t count = random() % 24;
    for (std::size_t p = 0; p < count; ++p) {
      // In a hub round about three in four bonds start at atom 0, which gives one long row and
      // many repeated edges.
      std::uint64_t a = hub && random() % 4 != 0 ? 0 : random() % atoms;
      std::uint64_t b = random() % atoms;
      // One bond in forty ends just past the last atom, at atoms, atoms + 1 or atoms + 2, to probe
      // the edge of the range check.
      if (random() % 40 == 0) b = atoms + random() % 3;
      // Most self-loops are moved to the next atom, with wrap-around: for 5 atoms, 4-4 becomes
      // 4-0. With a single atom the result is 0 again and the loop stays.
      if (random() % 6 != 0 && a == b) b = (b + 1) % atoms;
      std::uint64_t id = p;
      // The new id lies between 0 and p. Ids otherwise equal positions, so the first one that
      // differs from its position repeats an earlier bond's id. A list without faults therefore
      // has every id at its position.
      if (random() % 30 == 0) id = random() % (p + 1);
      bonds.push_back(bond(id, a, b));
    }
    // Brute force.
    std::optional<BondListError> fault;
    for (std::size_t p = 0; p < bonds.size() && !fault; ++p) {
      const Bond& x = bonds[p];
      if (x.begin.value >= atoms || x.end.value >= atoms) {
        const bool begin = x.begin.value >= atoms;
        fault = BondListError::BondAtomOutOfRange{x.id, begin ? "begin" : "end",
                                                  begin ? x.begin : x.end, atoms};
        break;
      }
      // The id scan comes before the edge scan, and the edge scan is skipped once a fault is set.
      // A bond that repeats both an id and an edge is thus reported for its id. Scanning upwards
      // finds the earliest partner.
      for (std::size_t q = 0; q < p && !fault; ++q) {
        if (bonds[q].id == x.id) fault = BondListError::DuplicateBondId{x.id, q, p};
      }
      for (std::size_t q = 0; q < p && !fault; ++q) {
        const Bond& y = bonds[q];
        // Ordering each bond's two ends makes 2-5 and 5-2 compare equal.
        if (std::minmax(y.begin, y.end) == std::minmax(x.begin, x.end)) {
          fault = BondListError::DuplicateEdge{y.id, x.id, std::min(x.begin, x.end),
                                               std::max(x.begin, x.end)};
        }
      }
    }
    auto adjacency = build_adjacency(atoms, bonds);
    if (fault) {
      ASSERT_FALSE(adjacency) << "round " << round;
      EXPECT_EQ(adjacency.error(), *fault) << "round " << round;
      continue;
    }
    ASSERT_TRUE(adjacency) << "round " << round << ": " << adjacency.error().message();
    for (std::uint64_t atom = 0; atom < atoms; ++atom) {
      std::vector<AdjacencyEntry> row;
      for (const Bond& x : bonds) {
        // These are two separate tests, not an either-or, so a self-loop puts two entries into its
        // atom's row.
        if (x.begin.value == atom) row.push_back({x.end, x.id});
        if (x.end.value == atom) row.push_back({x.begin, x.id});
      }
      const auto built = adjacency_neighbors(*adjacency, atom);
      EXPECT_TRUE(std::ranges::equal(built, row)) << "round " << round << " atom " << atom;
    }
    // Plain rows built without the checks are the same rows.
    if (adjacency->built_as_plain_rows()) {
      const Adjacency unchecked = adjacency_of_plain_rows(atoms, bonds);
      EXPECT_EQ(unchecked, *adjacency) << "round " << round;
      EXPECT_TRUE(unchecked.built_as_plain_rows()) << "round " << round;
    }
  }
}

TEST(Adjacency, SelfLoopIsLeftToTheTopologyCheck) {
  auto adjacency = build_adjacency(2, chain({{0, 1}, {1, 1}}));
  ASSERT_TRUE(adjacency);
  // Atom 1 has one entry from bond 0 and two from its self-loop. The builder accepts the loop
  // without an error.
  EXPECT_EQ(adjacency_neighbors(*adjacency, 1).size(), 3u);
}

// The word that the rows are as built: given only for bonds at their id
// positions without self-loops, kept by copies, handed over by moves, and
// withdrawn by every access to the rows that could write.
TEST(Adjacency, BuiltRowsAreVouchedForUntilTheyCouldChange) {
  const auto built = [](std::uint64_t atom_count, const std::vector<Bond>& bonds) {
    auto adjacency = build_adjacency(atom_count, bonds);
    EXPECT_TRUE(adjacency);
    // A failed build is recorded and gives a default object, which has no mark, so the
    // expectations of a mark below fail as well.
    return adjacency ? std::move(*adjacency) : Adjacency{};
  };
  const std::vector<Bond> ring = chain({{0, 1}, {1, 2}, {2, 0}});
  EXPECT_TRUE(built(3, ring).built_as_plain_rows());
  EXPECT_TRUE(built(0, {}).built_as_plain_rows());
  // The list is valid, but its ids 1 and 0 do not match positions 0 and 1, so the rows are built
  // without the mark.
  EXPECT_FALSE(built(3, {bond(1, 0, 1), bond(0, 1, 2)}).built_as_plain_rows());
  EXPECT_FALSE(built(2, chain({{0, 1}, {1, 1}})).built_as_plain_rows());
  EXPECT_FALSE(Adjacency{}.built_as_plain_rows());

  // Each function takes a non-const object. Obtaining a writable pointer, reference, iterator or
  // span is enough to lose the mark, even if nothing is written through it, because later writes
  // could not be noticed. Resizing to the same size counts too.
  const std::vector<void (*)(Adjacency&)> writes = {
      [](Adjacency& a) { (void)a.offsets.data(); },
      [](Adjacency& a) { (void)a.entries[0]; },
      [](Adjacency& a) { (void)a.entries.begin(); },
      [](Adjacency& a) { (void)a.entries.end(); },
      [](Adjacency& a) { (void)a.offsets.front(); },
      [](Adjacency& a) { (void)a.offsets.back(); },
      [](Adjacency& a) { a.entries.resize(a.entries.size()); },
      [](Adjacency& a) { a.entries.resize_for_overwrite(a.entries.size()); },
      [](Adjacency& a) { a.offsets.assign(4, 0); },
      [](Adjacency& a) { a.entries.push_back(a.entries.back()); },
      [](Adjacency& a) { a.offsets = {0, 0, 0, 0}; },
      [](Adjacency& a) { (void)std::span<AdjacencyEntry>(a.entries); },
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // A fresh object is built for each access, since the one before has already lost its mark.
    Adjacency adjacency = built(3, ring);
    // Reads through the const reference must leave the mark in place. This is asserted before the
    // writing access, so a loss can be blamed on that access.
    const Adjacency& reader = adjacency;
    EXPECT_EQ(reader.entries[0], (AdjacencyEntry{AtomId(1), BondId(0)}));
    (void)std::span<const AdjacencyEntry>(reader.entries);
    ASSERT_TRUE(adjacency.built_as_plain_rows()) << i;
    writes[i](adjacency);
    EXPECT_FALSE(adjacency.built_as_plain_rows()) << i;
  }

  Adjacency original = built(3, ring);
  Adjacency copy = original;
  EXPECT_TRUE(copy.built_as_plain_rows());
  Adjacency moved = std::move(original);
  EXPECT_TRUE(moved.built_as_plain_rows());
  EXPECT_FALSE(original.built_as_plain_rows());  // NOLINT(bugprone-use-after-move)
  (void)copy.entries.data();
  Adjacency assigned = built(3, ring);
  assigned = copy;
  // The data() call on copy withdrew its mark. Assignment takes over the source's state, so the
  // target loses the mark that it had from its own build.
  EXPECT_FALSE(assigned.built_as_plain_rows());
  assigned = moved;
  // It works the other way too: assigning from a marked source gives the mark back.
  EXPECT_TRUE(assigned.built_as_plain_rows());
}

TEST(Adjacency, StarWithManyNeighboursBuilds) {
  // A hub with tens of thousands of neighbours: repeated edges are found
  // without comparing every pair of the hub's bonds.
  const std::uint64_t leaves = 50000;
  std::vector<Bond> bonds;
  for (std::uint64_t i = 0; i < leaves; ++i) bonds.push_back(bond(i, 0, i + 1));
  auto adjacency = build_adjacency(leaves + 1, bonds);
  ASSERT_TRUE(adjacency);
  EXPECT_EQ(adjacency_neighbors(*adjacency, 0).size(), leaves);

  // This bond runs from atom 50000 to 0 and repeats bond 49999, the last spoke, in reverse. The
  // repeat comes at the very end of the list, after every other bond of the hub.
  bonds.push_back(bond(leaves, leaves, 0));
  auto repeated = build_adjacency(leaves + 1, bonds);
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().message(), "bonds 49999 and 50000 repeat edge 0-50000");
}

}  // namespace
