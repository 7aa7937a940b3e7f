// The two depth-first passes: ring closures, the stack they write, ring
// numbers and the random order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/emit.hpp"
#include "smiles/stack_stereo.hpp"
#include "smiles/traversal.hpp"

namespace {

using core_test::molecule;
using core_test::ring_bonds;
using tarvex::model::TopologyBlock;
using tarvex::smiles::RingIdRecord;
using tarvex::smiles::StackElementKind;
using tarvex::smiles::TraversalStack;

// The passes over one component from `root`, with identity ranks.
struct Traversal {
  TopologyBlock topology;
  // Each pass has its own colours, one per atom and starting at zero. ring_flags and trcb are kept
  // per bond; trcb holds 1 for a bond the walk used to close a ring.
  std::vector<std::uint8_t> colors1, colors2, ring_flags, trcb;
  tarvex::smiles::RingNumberPool ring_numbers;
  std::vector<std::int32_t> ranks;
  // Both are indexed by atom and hold bond indices. The first pass fills closures and the second
  // reads it.
  std::vector<std::vector<std::size_t>> closures, bond_order;
  std::vector<RingIdRecord> ring_ids;
  TraversalStack stack;

  // The sizes are read from the member, because the parameter has been moved from by the time the
  // body runs.
  explicit Traversal(TopologyBlock t) : topology(std::move(t)) {
    const std::size_t n = topology.atoms.size();
    const std::size_t m = topology.bonds.size();
    colors1.assign(n, 0);
    colors2.assign(n, 0);
    ring_flags = tarvex::smiles::cycle_bond_flags(topology);
    trcb.assign(m, 0);
    // Identity ranks make the walk prefer lower atom indices. A test may replace them after
    // construction, as long as it does so before run().
    for (std::size_t a = 0; a < n; ++a) ranks.push_back(static_cast<std::int32_t>(a));
    closures.assign(n, {});
    bond_order.assign(n, {});
    ring_ids.assign(m, {});
  }

  // The ring closure pass must come first, since the stack pass works from the closures it finds.
  // Colours, closures and stack are not reset here, so a Traversal serves for one run. A null
  // random_state leaves the order to the ranks.
  std::string run(std::size_t root, std::uint32_t* random_state = nullptr) {
    tarvex::smiles::TraversalInputs inputs;
    inputs.topology = &topology;
    inputs.marked_rows = &topology;
    inputs.colors = &colors1;
    inputs.ranks = ranks;
    inputs.ring_info = ring_flags;
    inputs.atom_ring_closures = &closures;
    inputs.random_state = random_state;
    if (auto ok = tarvex::smiles::find_ring_closure_bonds(inputs, root, std::nullopt); !ok) {
      return "error: " + ok.error().message();
    }
    // The first pass has already used colors1, so the second needs the untouched set to begin its
    // own walk.
    inputs.colors = &colors2;
    tarvex::smiles::StackPassState state{&ring_ids, &ring_numbers, &stack, &bond_order, &trcb};
    if (auto ok = tarvex::smiles::build_traversal_stack(inputs, state, root, std::nullopt); !ok) {
      return "error: " + ok.error().message();
    }
    return describe();
  }

  // "A0 B0 A1 R1 ( ) ": one token per element.
  std::string describe() const {
    // Atoms and bonds show their row index, but a ring element shows its ring number, so the
    // opening and closing of one ring read the same. The trailing space after each token is part
    // of the expected strings.
    std::string out;
    for (const auto& e : stack) {
      switch (e.kind) {
        case StackElementKind::Atom: out += "A" + std::to_string(e.index); break;
        case StackElementKind::Bond: out += "B" + std::to_string(e.index); break;
        case StackElementKind::Ring: out += "R" + std::to_string(e.number); break;
        case StackElementKind::BranchOpen: out += "("; break;
        case StackElementKind::BranchClose: out += ")"; break;
      }
      out += ' ';
    }
    return out;
  }
};

TEST(Traversal, SingleAtomAndChain) {
  EXPECT_EQ(Traversal(molecule("C")).run(0), "A0 ");
  EXPECT_EQ(Traversal(molecule("C C O", "0-1 1-2")).run(0), "A0 B0 A1 B1 A2 ");
}

TEST(Traversal, SixRingClosesFromTheLastAtom) {
  Traversal t(molecule("C C C C C C", ring_bonds(6, '-')));
  // Bond 5 joins atoms 5 and 0. At atom 0 the opening leaves only R1; the bond itself appears at
  // atom 5, just before the R1 that closes the ring.
  EXPECT_EQ(t.run(0), "A0 R1 B0 A1 B1 A2 B2 A3 B3 A4 B4 A5 B5 R1 ");
  EXPECT_EQ(t.closures[0], std::vector<std::size_t>{5});
  EXPECT_EQ(t.trcb[5], 1);
}

TEST(Traversal, BranchesFollowRankAndNeighboursWithEqualKeysAdjacencyOrder) {
  // Atom 0 with three neighbours of equal rank: visited in adjacency order,
  // the last one continuing the chain.
  Traversal t(molecule("C C C C", "0-1 0-2 0-3"));
  t.ranks = {0, 5, 5, 5};
  // With the ranks tied, atoms 1 and 2 become branches in parentheses and atom 3, the last,
  // follows without any.
  EXPECT_EQ(t.run(0), "A0 ( B0 A1 ) ( B1 A2 ) B2 A3 ");
}

TEST(Traversal, ClosingAndOpeningAtOneAtomUseDifferentNumbers) {
  // Two fused three-rings sharing the bond 1-2, walked from atom 0.
  Traversal t(molecule("C C C C", "0-1 1-2 2-0 1-3 3-2"));
  // Five bonds on four atoms leave 5 - 4 + 1 = 2 ring closures. The exact stack is not pinned,
  // just that the walk succeeds and needs a second number.
  const std::string stack = t.run(0);
  EXPECT_EQ(stack.find("error"), std::string::npos) << stack;
  // Ring numbers 1 and 2 are both used: one closes where the other opens.
  EXPECT_NE(stack.find("R2"), std::string::npos) << stack;
}

// The first chain atom is reached along its hub bond, so a chain of n atoms opens n - 1 rings:
// 1025, 99999 and 100000 for the three lengths. The last is the one refused.
TEST(Traversal, TooManyOpenRings) {
  // A hub bonded to a chain at every chain atom: walking the chain from the
  // hub opens a ring at the hub for every later chain atom. Every number the
  // reader takes (%(99999)) can be open at once; one more is refused.
  for (const std::size_t chain : {std::size_t{1026}, std::size_t{100000}, std::size_t{100001}}) {
    std::string atoms = "C";
    std::string bonds;
    for (std::size_t i = 1; i <= chain; ++i) {
      atoms += " C";
      bonds += " 0-" + std::to_string(i);
      if (i > 1) bonds += " " + std::to_string(i - 1) + "-" + std::to_string(i);
    }
    Traversal t(molecule(atoms, bonds));
    const std::string stack = t.run(0);
    if (chain - 1 <= tarvex::smiles::ring_number_capacity) {
      EXPECT_EQ(stack.find("error"), std::string::npos) << chain;
    } else {
      EXPECT_EQ(stack, "error: Too many rings open at once. SMILES cannot be generated.");
    }
  }
}

TEST(Traversal, RandomStateReproducesItsStack) {
  const auto topology = molecule("C C C C C C O N", ring_bonds(6, '-') + " 0-6 3-7");
  // Each run advances the state it is given, so the two walks need separate variables holding the
  // same seed.
  std::uint32_t first_state = 1234;
  std::uint32_t second_state = 1234;
  Traversal first(topology);
  Traversal second(topology);
  EXPECT_EQ(first.run(2, &first_state), second.run(2, &second_state));
  EXPECT_EQ(first_state, second_state);
  // Without this, two walks that ignored the state and followed the ranks would pass the checks
  // above.
  EXPECT_NE(first_state, 1234u);
}

TEST(FragmentStack, ChiralAtomWithABondOutsideTheFragmentLosesItsChirality) {
  auto rows = core_test::rows("F C Cl Br I", "0-1 1-2 1-3 1-4");
  rows.atoms[1].body.chiral_tag = tarvex::model::ChiralTag::TetrahedralCw;
  Traversal t(core_test::topology(std::move(rows)));
  // This run also fills the stack, bond order and ring closure flags that the inputs below point
  // to, so it has to succeed first.
  ASSERT_EQ(t.run(0).find("error"), std::string::npos);
  const tarvex::core::ValenceRows valences{{1, 4, 1, 1, 1}, {0, 0, 0, 0, 0}};
  tarvex::smiles::StackStereoInputs inputs;
  inputs.topology = &t.topology;
  inputs.valences = &valences;
  inputs.stack = &t.stack;
  inputs.atom_traversal_bond_order = &t.bond_order;
  inputs.traversal_ring_closure_bonds = t.trcb;
  // The masks drop iodine, atom 4, and its bond, number 3. The stack was still built over the
  // whole molecule, so the centre has a neighbour in the rows that the fragment lacks.
  const std::vector<std::uint8_t> atom_mask{1, 1, 1, 1, 0};
  const std::vector<std::uint8_t> bond_mask{1, 1, 1, 0};
  const auto table = tarvex::smiles::prepare_fragment_stack(inputs, atom_mask, &bond_mask);
  ASSERT_TRUE(table);
  // The table has an entry for each of the molecule's five atoms, not just the four in the
  // fragment.
  EXPECT_EQ(table->size(), 5u);
  // The loss is recorded as a property on the atom, while the stored tag keeps its value.
  EXPECT_TRUE(t.topology.atoms[1].body.props.contains("_brokenChirality"));
  EXPECT_EQ(t.topology.atoms[1].body.chiral_tag, tarvex::model::ChiralTag::TetrahedralCw);

  // An empty stack is refused.
  tarvex::smiles::TraversalStack empty;
  inputs.stack = &empty;
  const auto refused = tarvex::smiles::prepare_fragment_stack(inputs, atom_mask, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "source canonicalization invariant failed: Empty or corrupted stack. First element "
            "should be an atom.");
}

}  // namespace
