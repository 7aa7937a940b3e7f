/*
 * These tests run the two steps that lead from rings to double bonds: choosing the rings to work
 * on, and marking and pairing the atoms that need a double bond. The selection test calls the
 * first step directly with hand-made masks. The other tests go through mark(), which finds rings,
 * assigns valences, selects rings and then lets the candidate step rewrite bond orders in its own
 * copy of the molecule. Results are read from that rewritten topology and from the outcome
 * returned beside it. A system that cannot be paired gives an outcome with success false, while a
 * missing ring bond or an unsupported bond order gives an error.
 */
#include "core/aromaticity/kekulize_candidates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "test_molecules.hpp"

namespace {

using namespace tarvex::core;
using tarvex::model::BondOrder;
using tarvex::model::TopologyBlock;

// One flag byte per atom or bond, so the length must match the row it masks: ones(n) selects all
// atoms, ones(m) all bonds.
std::vector<std::uint8_t> ones(std::size_t n) { return std::vector<std::uint8_t>(n, 1); }
std::vector<std::uint8_t> zeros(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

TEST(KekulizeCandidates, SelectKeepsSelectedRingsWithWedgedRingsFirst) {
  // Two separate rings: 0-5 and 6-11.
  const TopologyBlock two = core_test::molecule(
      "c c c c c c c c c c c c", core_test::ring_bonds(6, ':') + " " + core_test::ring_bonds(6, ':', 6));
  const IndexRows rings = {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}};
  const RingRows ring_rows(rings);
  const auto n = two.atoms.size();
  const auto m = two.bonds.size();

  const auto all = select_kekulize_rings(two, ring_rows, ones(n), ones(m), zeros(n), zeros(n));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->atoms, rings);
  // Ring bonds are listed in the order of the atom walk, so bond k of the first ring joins atoms k
  // and k + 1, and bond 5 closes the ring back to atom 0.
  EXPECT_EQ(all->bonds, (IndexRows{{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}}));

  auto wedge = zeros(n);
  wedge[9] = 1;
  const auto wedged = select_kekulize_rings(two, ring_rows, ones(n), ones(m), zeros(n), wedge);
  ASSERT_TRUE(wedged.has_value());
  // The wedged ring moves to the front and is also rotated to start at the flagged atom: 6..11
  // becomes 9, 10, 11, 6, 7, 8.
  EXPECT_EQ(wedged->atoms, (IndexRows{{9, 10, 11, 6, 7, 8}, {0, 1, 2, 3, 4, 5}}));
  // The bond row must turn by the same amount as the atom row, or positions in the two would no
  // longer correspond.
  EXPECT_EQ(wedged->bonds.to_nested().front(), (std::vector<std::uint64_t>{9, 10, 11, 6, 7, 8}));

  auto atom_mask = ones(n);
  // A single unselected atom drops the whole ring, and so does a single unselected bond, as bond 8
  // shows for the second ring below.
  atom_mask[2] = 0;
  EXPECT_EQ(select_kekulize_rings(two, ring_rows, atom_mask, ones(m), zeros(n), zeros(n))->atoms,
            IndexRows{rings[1]});
  auto bond_mask = ones(m);
  bond_mask[8] = 0;
  EXPECT_EQ(select_kekulize_rings(two, ring_rows, ones(n), bond_mask, zeros(n), zeros(n))->atoms,
            IndexRows{rings[0]});
  auto dummies = zeros(n);
  // Here all six atoms of the first ring are dummies, and the ring is dropped. One dummy among
  // carbons does not have this effect, as the five-ring with a dummy further down shows.
  for (int a = 0; a < 6; ++a) dummies[a] = 1;
  EXPECT_EQ(select_kekulize_rings(two, ring_rows, ones(n), ones(m), dummies, zeros(n))->atoms,
            IndexRows{rings[1]});

  // Atoms 0 and 1 are bonded but 1 and 3 are not, so the error names the first gap met while
  // walking the ring.
  const auto broken = select_kekulize_rings(two, RingRows{{0, 1, 3}}, ones(n), ones(m), zeros(n), zeros(n));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().variant_name(), "RingFinding");
  EXPECT_EQ(broken.error().message(), "expected bond not found between atom 1 and atom 3");
}

// Pairs the outcome with the topology it refers to, because the bond orders are written into the
// topology and not into the outcome.
struct Marked {
  TopologyBlock topology;
  tarvex::core::CandidateOutcome outcome;
};

// Runs the candidate step over every SSSR ring of the molecule with index
// ranks and lenient valences.
std::expected<Marked, tarvex::errors::KekulizeError> mark(TopologyBlock topology,
                                                          const TopologyBlock* valence_source = nullptr) {
  const auto info = new_sssr_ring_info(ring_graph_view(topology));
  EXPECT_TRUE(info.has_value());
  // A separate source lets a test change a bond order in the molecule without the valence
  // assignment seeing that change.
  const auto valences = assign_valences_lenient(valence_source ? *valence_source : topology);
  EXPECT_TRUE(valences.has_value());
  const auto n = topology.atoms.size();
  const auto m = topology.bonds.size();
  std::vector<std::uint8_t> dummy(n, 0);
  for (std::size_t a = 0; a < n; ++a) dummy[a] = topology.atoms[a].atomic_number == 0;
  auto rings = select_kekulize_rings(topology, info->atom_rings, ones(n), ones(m), dummy, zeros(n));
  if (!rings) return std::unexpected(rings.error());
  std::vector<std::uint64_t> ranks(n);
  for (std::size_t a = 0; a < n; ++a) ranks[a] = a;
  auto outcome = mark_kekulize_candidates(topology, *rings, *info, *valences, ranks, 100);
  if (!outcome) return std::unexpected(outcome.error());
  // The move comes last, after the candidate step has written its bond orders into this local
  // copy.
  return Marked{std::move(topology), std::move(*outcome)};
}

// Each double bond adds both its ends and duplicates are kept, so an atom with two double bonds
// appears twice. Comparing with a list of distinct atoms therefore also proves that no atom got
// more than one.
std::vector<std::uint64_t> double_bond_atoms(const TopologyBlock& topology) {
  std::vector<std::uint64_t> atoms;
  for (const auto& bond : topology.bonds) {
    if (bond.order != BondOrder::Double) continue;
    atoms.push_back(bond.begin.value);
    atoms.push_back(bond.end.value);
  }
  std::sort(atoms.begin(), atoms.end());
  return atoms;
}

TEST(KekulizeCandidates, ValenceDecidesWhichAtomsNeedADoubleBond) {
  struct Case {
    std::string name;
    std::string atoms;
    std::string bonds;
    std::vector<std::uint64_t> paired;  // atoms given a double bond, ascending
  };
  // An atom is left out when its single bonds, hydrogens and charge already fill its valence. The
  // NH of pyrrole has two ring bonds and a hydrogen, which makes three, so only carbons 1 to 4
  // pair. Pyridine nitrogen has just two ring bonds and needs a third, so it joins in. Charged
  // carbon with one hydrogen is full at three, whereas negative boron counts like carbon and still
  // needs its fourth.
  const std::vector<Case> cases = {
      // The saturated ring fused to benzene stays as it is.
      {"tetralin", "c c c c c c C C C C", "0:1 1:2 2:3 3:4 4:5 5:0 4-6 6-7 7-8 8-9 9-5",
       {0, 1, 2, 3, 4, 5}},
      {"pyrrole N donates", "nH c c c c", core_test::ring_bonds(5, ':'), {1, 2, 3, 4}},
      {"pyridine N pairs", "n c c c c c", core_test::ring_bonds(6, ':'), {0, 1, 2, 3, 4, 5}},
      {"boratabenzene", "bH- c c c c c", core_test::ring_bonds(6, ':'), {0, 1, 2, 3, 4, 5}},
      {"tropylium", "cH+ c c c c c c", core_test::ring_bonds(7, ':'), {1, 2, 3, 4, 5, 6}},
      {"cyclopentadienide", "cH- c c c c", core_test::ring_bonds(5, ':'), {1, 2, 3, 4}},
      // Two five-rings sharing only the sp3 spiro atom form two systems.
      {"spiro", "C c c c c c c c c", "0-1 1:2 2:3 3:4 4-0 0-5 5:6 6:7 7:8 8-0", {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto marked = mark(core_test::molecule(c.atoms, c.bonds));
    ASSERT_TRUE(marked.has_value()) << marked.error().message();
    EXPECT_TRUE(marked->outcome.success);
    EXPECT_EQ(double_bond_atoms(marked->topology), c.paired);
  }
}

TEST(KekulizeCandidates, FailureNamesTheCandidatesOfTheFailingSystem) {
  // The five-ring of aromatic CH (first by ring size) cannot be kekulized;
  // processing stops there and the benzene ring is left untouched.
  const auto marked = mark(core_test::molecule(
      "c c c c c c c c c c c", core_test::ring_bonds(6, ':') + " " + core_test::ring_bonds(5, ':', 6)));
  // An unpairable system is still a value, so callers have to check success as well as
  // has_value().
  ASSERT_TRUE(marked.has_value());
  EXPECT_FALSE(marked->outcome.success);
  std::vector<std::uint64_t> problems;
  for (const auto atom : marked->outcome.problem_atoms) problems.push_back(atom.value);
  EXPECT_EQ(problems, (std::vector<std::uint64_t>{6, 7, 8, 9, 10}));
  for (std::size_t b = 0; b < 11; ++b) {
    // Bonds 6 to 10 are Single although the search failed, so a failed run does not hand back the
    // topology it was given.
    EXPECT_EQ(marked->topology.bonds[b].order, b < 6 ? BondOrder::Aromatic : BondOrder::Single) << b;
  }
}

TEST(KekulizeCandidates, DummyQuestionIsReleasedWhenTheSearchFails) {
  // A dummy in a five-ring: the search pairs it greedily and fails; the
  // retry without it pairs the four carbons.
  const auto marked = mark(core_test::molecule("* c c c c", core_test::ring_bonds(5, ':')));
  ASSERT_TRUE(marked.has_value());
  EXPECT_TRUE(marked->outcome.success);
  // With dummy 0 paired to atom 1, the three carbons 2, 3 and 4 remain and one of them has no
  // partner. Without the dummy, 1 pairs with 2 and 3 with 4.
  EXPECT_EQ(double_bond_atoms(marked->topology), (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(KekulizeCandidates, UnsupportedBondOrderAtAnAromaticAtom) {
  core_test::Rows rows = core_test::rows("c c c c c c C", core_test::ring_bonds(6, ':') + " 0-6");
  // Built before the order is changed, so the valences come from an ordinary single bond and the
  // error has to arise in a later step.
  const TopologyBlock plain = core_test::topology(rows);
  // Bond 6 follows the six ring bonds and joins aromatic atom 0 to the methyl carbon. It lies
  // outside the ring, yet it is still examined because one of its ends is a ring atom.
  rows.bonds[6].order = BondOrder::ThreeCenter;
  const auto marked = mark(core_test::topology(std::move(rows)), &plain);
  ASSERT_FALSE(marked.has_value());
  EXPECT_EQ(marked.error().variant_name(), "Valence");
  EXPECT_EQ(marked.error().message(), "Bad bond type");
}

}  // namespace
