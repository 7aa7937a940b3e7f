// Bond holders and the keys of the canonical atom comparison.
#include "core/canon/canon_compare.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/canon/bond_holders.hpp"
#include "core/canon/canon_atoms.hpp"
#include "core/canon/canon_refine.hpp"
#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace {

using tarvex::core::BondHolder;
using tarvex::core::CanonAtom;
using tarvex::core::CanonCompareFlags;
using tarvex::core::CanonCompareMode;
using tarvex::model::AtomId;
using tarvex::model::BondOrder;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;
using tarvex::model::TopologyBlock;

// The atom records of a whole molecule, with their storage.
struct Prepared {
  // Declared in dependency order: the valences come from the topology, the context from both, and
  // the records from the context and the storage.
  TopologyBlock topology;
  tarvex::core::ValenceRows valences;
  tarvex::core::CanonRankContext context;
  std::vector<std::uint32_t> storage;
  std::vector<CanonAtom> atoms;
};

// Runs the same steps as ranking but stops before any refinement, so a test can set class indices
// by hand. The result is returned by pointer, so its members keep their addresses when it reaches
// the caller. The topology is moved in first because the later steps read the member; the
// parameter is spent by then.
std::unique_ptr<Prepared> prepare(TopologyBlock topology, bool chirality = true) {
  auto prepared = std::make_unique<Prepared>();
  prepared->topology = std::move(topology);
  prepared->valences = *tarvex::core::assign_valences_lenient(prepared->topology);
  prepared->context = std::move(*tarvex::core::build_canon_atoms(
      prepared->topology, prepared->valences, nullptr, std::nullopt));
  // Two zeroed entries per bond, which is the sum of all atom degrees: C-C-C has 2 bonds and
  // degrees 1 + 2 + 1 = 4.
  prepared->storage.assign(2 * prepared->topology.bonds.size(), 0);
  auto atoms = tarvex::core::build_canon_atom_invariants(prepared->context, std::nullopt, chirality,
                                                         nullptr, nullptr, prepared->storage);
  if (!atoms) throw std::invalid_argument(atoms.error().message());
  prepared->atoms = std::move(*atoms);
  return prepared;
}

// Builds the holder of `bond` as seen from the end opposite `other`. A refusal becomes an
// exception that fails the test, so cases that expect a refusal call make_bond_holder directly.
BondHolder holder(const TopologyBlock& topology, std::uint64_t bond, std::uint64_t other,
                  bool chirality) {
  auto made =
      tarvex::core::make_bond_holder(topology.bonds, topology.adjacency, bond, other, chirality);
  if (!made) throw std::invalid_argument(made.error().message());
  return *made;
}

// But-2-ene with a third substituent on C1: 0 C1, 1 C2, 2 C3(=C2), 3 C4,
// 4 extra methyl on C2... laid out as C0-C1(=C2-C3)-C4.
TopologyBlock cis_butene_with_branch(BondStereo stereo, std::vector<std::uint64_t> stereo_atoms) {
  auto rows = core_test::rows("C C C C C", "0-1 1=2 2-3 1-4");
  // Row 1 is the double bond 1=2. Its begin atom 1 also carries atoms 0 and 4, its end atom 2 only
  // atom 3, so one end has two substituents and the other has one.
  rows.bonds[1].stereo = stereo;
  for (const auto atom : stereo_atoms) rows.bonds[1].stereo_atoms.emplace_back(atom);
  // The checked constructor wants two stereo atoms for cis/trans; build the
  // block by hand so that malformed bonds reach the holder.
  TopologyBlock block;
  block.atoms = rows.atoms;
  block.bonds = rows.bonds;
  // Derived from the bond rows, so it has to come after they are copied.
  block.adjacency = tarvex::model::adjacency_of_valid_topology(block.atoms.size(), block.bonds);
  return block;
}

TEST(BondHolders, MadeFromBonds) {
  const TopologyBlock benzene = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  TopologyBlock kekule_flagged = benzene;
  // Only the order changes here. The holder must still report Aromatic, so its bond type does not
  // follow the order alone.
  kekule_flagged.bonds[0].order = BondOrder::Double;
  EXPECT_EQ(holder(kekule_flagged, 0, 1, false).bond_type, BondOrder::Aromatic);

  const TopologyBlock cis = cis_butene_with_branch(BondStereo::Cis, {0, 3});
  // Without chirality the holder drops the orientation and its reference atoms, so a cis bond
  // looks like an unmarked one.
  const BondHolder plain = holder(cis, 1, 2, false);
  EXPECT_EQ(plain.stereo, BondStereo::None);
  EXPECT_EQ(plain.controlling_atoms[0], tarvex::core::kNoControllingAtom);

  // Slots 0 and 1 belong to the begin atom, 2 and 3 to the end atom, each pair led by the stereo
  // atom. With stereo atoms {0, 3} this gives 0, 4, 3 and an empty last slot, as atom 2 has no
  // other neighbour.
  const BondHolder stereo = holder(cis, 1, 2, true);
  EXPECT_EQ(stereo.stereo, BondStereo::Cis);
  EXPECT_EQ(stereo.controlling_atoms[0], 0);
  EXPECT_EQ(stereo.controlling_atoms[1], 4);  // the begin atom's other neighbour
  EXPECT_EQ(stereo.controlling_atoms[2], 3);
  EXPECT_EQ(stereo.controlling_atoms[3], tarvex::core::kNoControllingAtom);

  // A single stereo atom matters only when the orientation is read: the same bond is accepted
  // without chirality and refused with it.
  const TopologyBlock one_reference = cis_butene_with_branch(BondStereo::Trans, {0});
  EXPECT_TRUE(
      tarvex::core::make_bond_holder(one_reference.bonds, one_reference.adjacency, 1, 2, false));
  const auto refused =
      tarvex::core::make_bond_holder(one_reference.bonds, one_reference.adjacency, 1, 2, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().variant_name(), "ProtocolDebt");

  TopologyBlock atropisomer = core_test::molecule("C C C", "0-1 1-2");
  // Bond 1-2 ends the chain, so atom 2 has no further neighbour that could serve as a controlling
  // atom.
  atropisomer.bonds[1].stereo = BondStereo::AtropCw;
  const auto no_far_bond =
      tarvex::core::make_bond_holder(atropisomer.bonds, atropisomer.adjacency, 1, 2, true);
  ASSERT_FALSE(no_far_bond);
  EXPECT_NE(no_far_bond.error().message().find("could not find atropisomer controlling atoms"),
            std::string::npos);
}

TEST(BondHolders, CanonicalCisTransAndOrder) {
  auto prepared = prepare(cis_butene_with_branch(BondStereo::Cis, {0, 3}));
  auto& atoms = prepared->atoms;
  const BondHolder stereo = holder(prepared->topology, 1, 2, true);
  // Slot 1 (atom 4) outranks slot 0 (atom 0) and no slot 3: cis reads as trans.
  atoms[0].index = 0;
  atoms[4].index = 3;
  EXPECT_EQ(tarvex::core::canonical_bond_stereo(stereo, atoms), BondStereo::Trans);
  // With the ranks swapped the stereo atom itself is the highest at its end, so the stored label
  // stands. The outcome follows the ranks, not the atom numbers.
  atoms[4].index = 0;
  atoms[0].index = 3;
  EXPECT_EQ(tarvex::core::canonical_bond_stereo(stereo, atoms), BondStereo::Cis);

  BondHolder x;
  BondHolder y;
  x.stereo = y.stereo = BondStereo::Z;
  EXPECT_EQ(tarvex::core::compare_bond_holders(x, y, atoms, nullptr), 0);
  // All else being equal, the lower neighbour class sorts first.
  y.neighbor_class = 2;
  EXPECT_EQ(tarvex::core::compare_bond_holders(x, y, atoms, nullptr), -1);
  y.bond_type = BondOrder::Double;
  // The class now favours y (9 against 2), yet x still sorts first: the bond type is compared
  // before the neighbour class.
  x.neighbor_class = 9;
  EXPECT_EQ(tarvex::core::compare_bond_holders(x, y, atoms, nullptr), -1);
  // Symbols are looked up by bond index, so x reads "b" and y reads "a". That reverses the
  // previous result, so symbols outweigh the bond type.
  const std::vector<std::string> symbols{"b", "a"};
  x.bond = 0;
  y.bond = 1;
  EXPECT_EQ(tarvex::core::compare_bond_holders(x, y, atoms, &symbols), 1);
}

// The records hold each atom's holders in descending holder order, holders
// that tie in bond order, whichever order the bonds arrive in: lower orders
// first, a double bond with cis/trans orientation among plain ones, and
// aromatic ring bonds around a substituent.
TEST(BondHolders, RecordsHoldTheirHoldersInStableDescendingOrder) {
  std::vector<TopologyBlock> molecules;
  molecules.push_back(core_test::molecule("C C O N C C", "0-1 0=2 0-3 3#4 0-5"));
  molecules.push_back(cis_butene_with_branch(BondStereo::Cis, {0, 3}));
  molecules.push_back(cis_butene_with_branch(BondStereo::Trans, {4, 3}));
  molecules.push_back(
      core_test::molecule("C c c c c c c", "0-1 " + core_test::ring_bonds(6, ':', 1) + " 4=0"));
  for (std::size_t m = 0; m < molecules.size(); ++m) {
    for (const bool chirality : {false, true}) {
      auto prepared = prepare(molecules[m], chirality);
      for (const CanonAtom& atom : prepared->atoms) {
        // Adjacent pairs are enough to prove the whole order. Starting at 1 skips atoms with no
        // holder or just one.
        for (std::size_t k = 1; k < atom.bonds.size(); ++k) {
          const BondHolder& before = atom.bonds[k - 1];
          const BondHolder& after = atom.bonds[k];
          const int compared =
              tarvex::core::compare_bond_holders(before, after, prepared->atoms, nullptr);
          EXPECT_NE(compared, -1) << "molecule " << m << " holder " << k;
          // Equal holders must keep ascending bond indices, which makes the order stable.
          if (compared == 0) EXPECT_LT(before.bond, after.bond) << "molecule " << m;
        }
      }
    }
  }
}

TEST(CanonCompare, ChargeOrderAndSymbols) {
  auto prepared = prepare(core_test::molecule("C! C+! C-!"));
  // One shared class index, so that only the later keys can decide.
  for (CanonAtom& atom : prepared->atoms) atom.index = 0;
  const CanonCompareFlags flags;
  const auto compare = [&](std::uint64_t i, std::uint64_t j) {
    return *tarvex::core::compare_canon_atoms(prepared->atoms, i, j, CanonCompareMode::Basic,
                                              flags);
  };
  // Neutral sorts before +1 and +1 before -1, so charges do not compare as signed numbers.
  EXPECT_EQ(compare(0, 1), -1);
  EXPECT_EQ(compare(1, 2), -1);
  EXPECT_EQ(compare(2, 0), 1);
  // Out of the fragment on both sides: always equal.
  prepared->atoms[0].in_play = prepared->atoms[2].in_play = false;
  EXPECT_EQ(compare(0, 2), 0);

  auto elements = prepare(core_test::molecule("C N"));
  const std::string symbol = "X";
  // Both records point at one local string, which must outlive the comparison. With equal symbols,
  // carbon and nitrogen no longer differ.
  elements->atoms[0].symbol = elements->atoms[1].symbol = &symbol;
  elements->atoms[1].index = 0;  // the same class
  EXPECT_EQ(
      *tarvex::core::compare_canon_atoms(elements->atoms, 0, 1, CanonCompareMode::Basic, flags), 0);
}

TEST(CanonCompare, ChiralityKeys) {
  // A CW centre with four distinct neighbours.
  auto prepared = prepare(core_test::molecule("C F Cl Br I", "0-1 0-2 0-3 0-4"));
  auto& atoms = prepared->atoms;
  atoms[0].chiral_tag = ChiralTag::TetrahedralCw;
  const auto set_ranks = [&](std::vector<std::int32_t> ranks) {
    // Atom 0 is the centre, so ranks[k] goes to neighbour k + 1.
    for (std::size_t k = 0; k < ranks.size(); ++k) atoms[k + 1].index = ranks[k];
  };
  set_ranks({0, 1, 2, 3});
  // Ranks 0, 1, 2, 3 need no swap and CW gives 2; ranks 1, 0, 2, 3 need one swap and give 1. Two
  // neighbours of equal rank leave the parity undefined, which gives 0.
  EXPECT_EQ(tarvex::core::chirality_parity_code(atoms, 0), 2);
  set_ranks({1, 0, 2, 3});
  EXPECT_EQ(tarvex::core::chirality_parity_code(atoms, 0), 1);
  set_ranks({1, 1, 2, 3});
  EXPECT_EQ(tarvex::core::chirality_parity_code(atoms, 0), 0);

  // Two members of one AND group compare equal whatever their tags.
  auto pair = prepare(core_test::molecule("C C"));
  pair->atoms[0].chiral_tag = ChiralTag::TetrahedralCw;
  pair->atoms[0].stereo_group = pair->atoms[1].stereo_group = 1;
  pair->atoms[0].stereo_group_kind = pair->atoms[1].stereo_group_kind = 2;
  EXPECT_EQ(tarvex::core::compare_chirality(pair->atoms, 0, 1), 0);
  // Once atom 1 leaves the group the exemption ends, and the tagged atom 0 sorts higher.
  pair->atoms[1].stereo_group = 0;
  EXPECT_EQ(tarvex::core::compare_chirality(pair->atoms, 0, 1), 1);

  // Ring neighbour code: one ring-stereo neighbour of rank 3.
  TopologyBlock ring_stereo = core_test::molecule("C C C", "0-1 1-2");
  // Tag and property go on the topology before prepare, which derives has_ring_nbr from them.
  ring_stereo.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCcw;
  ASSERT_TRUE(ring_stereo.atoms[1].body.props.insert(
      "_ringStereoAtoms", tarvex::model::PropertyValue::int_vector({3})));
  auto coded = prepare(std::move(ring_stereo));
  coded->atoms[1].index = 3;
  EXPECT_TRUE(coded->atoms[0].has_ring_nbr);
  EXPECT_EQ(tarvex::core::ring_neighbor_code(coded->atoms, 0), 30001);
  // The code is built from neighbours, not from the atom itself: atom 1 has the ring stereo, but
  // atoms 0 and 2 have none.
  EXPECT_EQ(tarvex::core::ring_neighbor_code(coded->atoms, 1), 0);
}

TEST(CanonRefine, ScratchMustHoldEveryAtom) {
  auto prepared = prepare(core_test::molecule("C C C", "0-1 1-2"));
  tarvex::core::CanonWork work;
  // One class of three atoms: its count sits in the slot where the class starts, and the other
  // slots stay 0.
  work.order = {0, 1, 2};
  work.count = {3, 0, 0};
  work.next = {-2, -2, -2};
  work.changed = {1, 1, 1};
  work.touched = {0, 0, 0};
  for (CanonAtom& atom : prepared->atoms) atom.index = 0;
  std::vector<std::int32_t> short_scratch(2);
  // The class starting at 0 becomes the only entry of the active list: the head points to it and
  // -1 ends the chain, while -2 marks classes not on the list.
  work.next[0] = -1;
  work.active_head = 0;
  // Two scratch entries for three atoms are refused. The next call reuses `work` without a reset,
  // so the refusal has to leave it usable.
  const auto refused = tarvex::core::refine_partitions(prepared->atoms, CanonCompareMode::Basic,
                                                       CanonCompareFlags{}, work, &short_scratch);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "hanoi scratch is too small");
  // With room, the class splits: the two ends before the middle carbon.
  ASSERT_TRUE(tarvex::core::refine_partitions(prepared->atoms, CanonCompareMode::Basic,
                                              CanonCompareFlags{}, work, nullptr));
  // A class index is the position of its first member: the ends fill positions 0 and 1 and share
  // 0, so the middle carbon gets 2.
  EXPECT_EQ(prepared->atoms[0].index, 0);
  EXPECT_EQ(prepared->atoms[2].index, 0);
  EXPECT_EQ(prepared->atoms[1].index, 2);
}

}  // namespace
