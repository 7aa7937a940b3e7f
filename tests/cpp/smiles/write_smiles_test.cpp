// The SMILES writer on molecules built from rows: tokens, bonds, rings,
// components, stereo and the writer settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/write.hpp"

namespace {

using core_test::molecule;
using core_test::ring_bonds;
using tarvex::model::AtomId;
using tarvex::model::BondDirection;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;
using tarvex::model::TopologyBlock;
using tarvex::smiles::SmilesWriteParams;
using tarvex::smiles::write_smiles;

// Molecule properties saying that stereo perception has run, so the writer
// takes the rows' stereo as it stands.
tarvex::model::MoleculeProperties perceived() {
  // Default-constructed properties, without this entry, leave stereo to be perceived on a working
  // copy, as TextAloneIsTheWrittenText does on purpose.
  tarvex::model::MoleculeProperties properties;
  (void)tarvex::model::add_computed_prop_entry(properties.props,
                                               tarvex::model::PropertyText("_StereochemDone"),
                                               tarvex::model::PropertyValue::int32(1));
  return properties;
}

// A failure comes back as text with an "error: " prefix, so a comparison with an expected SMILES
// fails and shows the message instead of reading an absent result. Default params give canonical
// text; tests that need atom order pass plain().
std::string write(const TopologyBlock& topology, SmilesWriteParams params = {}) {
  const auto result = write_smiles(topology, perceived(), nullptr, params);
  if (!result) return "error: " + result.error().message();
  return result->text;
}

SmilesWriteParams plain() {
  SmilesWriteParams params;
  params.canonical = false;
  return params;
}

// Atoms are space-separated tokens and bonds are pairs of zero-based atom indices joined by a
// symbol: - single, = double, # triple, : aromatic, > dative. Atoms that no bond joins become
// separate components, written with a dot between them.
struct WriteCase {
  const char* atoms;
  const char* bonds;
  const char* expected;
};

TEST(WriteSmiles, NonCanonicalTextFollowsAtomOrder) {
  // For "C O O" with "0-1 0=2" the walk starts at atom 0, puts neighbour 1 in a branch and
  // continues the chain with neighbour 2, giving C(O)=O. Two aromatic atoms joined by a single
  // bond need a written "-", since a bare "cc" reads as an aromatic bond.
  const std::vector<WriteCase> cases{
      {"C C O", "0-1 1-2", "CCO"},
      {"C", "", "C"},
      {"c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0", "c1ccccc1"},
      {"C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0", "C1CCCCC1"},
      {"C C N", "0-1 1#2", "CC#N"},
      {"N+ C", "0-1", "[NH3+]C"},
      {"O- Na+", "", "[OH-].[Na+]"},
      {"13C", "", "[13CH4]"},
      {"C O O", "0-1 0=2", "C(O)=O"},
      {"c c", "0-1", "c-c"},
      {"Fe C", "0-1", "[Fe][CH3]"},
      {"N O", "0>1", "N->O"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.atoms);
    EXPECT_EQ(write(molecule(c.atoms, c.bonds), plain()), c.expected);
  }
}

TEST(WriteSmiles, EmptyMoleculeAndRootOutOfRange) {
  EXPECT_EQ(write(TopologyBlock{}), "");
  SmilesWriteParams params;
  // Three atoms have indices 0 to 2, so 3 is the first index past the end.
  params.rooted_at_atom = 3;
  const auto result = write_smiles(molecule("C C O", "0-1 1-2"), {}, nullptr, params);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "root atom index 3 is out of range for 3 atoms");
}

TEST(WriteSmiles, CanonicalTextIgnoresAtomOrder) {
  EXPECT_EQ(write(molecule("C C O", "0-1 1-2")), write(molecule("O C C", "0-1 1-2")));
  // The comparison above would also hold for two equal wrong texts, so this one pins the text
  // itself.
  EXPECT_EQ(write(molecule("O C C", "0-1 1-2")), "CCO");
  // Components sorted by text whatever their atom indices.
  EXPECT_EQ(write(molecule("O C Na+ Cl-", "0-1")), write(molecule("Cl- Na+ C O", "2-3")));
}

TEST(WriteSmiles, RingLabelsAreReusedAfterClosing) {
  // Two separate rings joined by a chain: both get label 1.
  const auto topology = molecule("C C C C C C C C", "0-1 1-2 2-0 2-3 3-4 4-5 5-6 6-7 7-5");
  // The first ring opens at atom 0 and closes at atom 2, which frees label 1 before atom 5 opens
  // the second ring. Labels that kept rising would end the text in C2CC2.
  EXPECT_EQ(write(topology, plain()), "C1CC1CCC1CC1");
}

TEST(WriteSmiles, TransAndCisDoubleBonds) {
  auto rows = core_test::rows("C C C C", "0-1 1=2 2-3");
  rows.bonds[1].stereo = BondStereo::Trans;
  // The pair names one reference neighbour for either end of the bond 1=2: atom 0 hangs on atom 1
  // and atom 3 on atom 2. Trans and cis are relative to this pair, so it still holds when the tag
  // alone changes below.
  rows.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
  EXPECT_EQ(write(core_test::topology(rows), plain()), "C/C=C/C");
  rows.bonds[1].stereo = BondStereo::Cis;
  EXPECT_EQ(write(core_test::topology(rows), plain()), "C/C=C\\C");
  SmilesWriteParams flat = plain();
  flat.isomeric_smiles = false;
  EXPECT_EQ(write(core_test::topology(rows), flat), "CC=CC");
}

TEST(WriteSmiles, ChiralCentreFollowsOutputOrder) {
  // F-C(Cl)(Br)-H with the centre stored counter-clockwise for F, Cl, Br.
  auto rows = core_test::rows("F C Cl Br", "0-1 1-2 1-3");
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCcw;
  EXPECT_EQ(write(core_test::topology(rows), plain()), "F[C@H](Cl)Br");
  SmilesWriteParams rooted = plain();
  // From fluorine the written order round the centre is F, H, Cl, Br; from the centre it is H, F,
  // Cl, Br. That is one swap, an odd permutation, so the same stored tag must turn from @ to @@.
  rooted.rooted_at_atom = 1;
  // Written first, the centre's hydrogen precedes every neighbour.
  EXPECT_EQ(write(core_test::topology(rows), rooted), "[C@@H](F)(Cl)Br");
}

TEST(WriteSmiles, UnsupportedStereoIsRefused) {
  auto rows = core_test::rows("C C C", "0=1 1=2");
  rows.atoms[1].body.chiral_tag = ChiralTag::Allene;
  SmilesWriteParams flat;
  // Switching stereo output off does not bypass the check: the allene tag is refused even though
  // flat text would not show it.
  flat.isomeric_smiles = false;
  const auto result = write_smiles(core_test::topology(rows), {}, nullptr, flat);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().variant_name(), "UnsupportedWriter");

  auto atropisomer = core_test::rows("C C", "0-1");
  atropisomer.bonds[0].stereo = BondStereo::AtropCw;
  const auto refused = write_smiles(core_test::topology(atropisomer), {}, nullptr, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "unsupported SMILES writer branch: unknown, atropisomeric, or non-directional bond "
            "stereochemistry is not modeled by the detached writer");
}

TEST(WriteSmiles, DrawingMarksAreDroppedFromPlainText) {
  // The centre's tag states what its wedge drew; a "/" beside the wedge stays.
  auto rows = core_test::rows("C C O C C C", "0-1 1-2 1-3 3=4 4-5");
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCcw;
  rows.atoms[1].body.explicit_hydrogens = 1;
  rows.bonds[3].stereo = BondStereo::Trans;
  // Bond 3 is 3=4, so its reference neighbours are the centre, atom 1, on one side and atom 5 on
  // the other. Its "/" marks therefore fall on bonds 2 and 4, which the loop below leaves undrawn.
  rows.bonds[3].stereo_atoms = {AtomId(1), AtomId(5)};
  const std::string expected = write(core_test::topology(rows), plain());
  for (const BondDirection direction :
       {BondDirection::BeginWedge, BondDirection::BeginDash, BondDirection::Unknown}) {
    // A fresh copy for each direction keeps marks from one round out of the next.
    auto drawn = rows;
    drawn.bonds[1].direction = direction;
    drawn.bonds[0].direction = direction;
    EXPECT_EQ(write(core_test::topology(drawn), plain()), expected);
  }
  // The loop proves only that drawn and undrawn rows agree; this pins what they agree on, with
  // both the centre and the double bond marked.
  EXPECT_EQ(expected, "C[C@H](O)/C=C/C");
}

TEST(WriteSmiles, CxOutputWritesDativeAndHydrogenBondsAsSingleBonds) {
  auto rows = core_test::rows("N Pt O H O C", "0>1 2-3 3-4 4-5");
  // The bond between atoms 3 and 4 is entered as a single bond and turned into a hydrogen bond
  // here. It is the "~" in the plain text below.
  rows.bonds[2].order = tarvex::model::BondOrder::Hydrogen;
  SmilesWriteParams params = plain();
  // The last argument selects CX output. Both calls share the same params, so the differing bond
  // symbols come from that argument alone.
  const auto cx = write_smiles(core_test::topology(rows), perceived(), nullptr, params, true);
  ASSERT_TRUE(cx);
  // The donor and the hydrogen-bond atoms keep the hydrogens they had.
  EXPECT_EQ(cx->text, "[NH3][Pt].O[H]OC");
  EXPECT_EQ(write(core_test::topology(rows), params), "[NH3]->[Pt].O[H]~OC");
}

TEST(WriteSmiles, OrdersOfNonCanonicalComponentsFollowLowestAtoms) {
  const auto result = write_smiles(molecule("O C N C", "0-1 2-3"), perceived(), nullptr, plain());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, "OC.NC");
  // Both orders run on across components using whole-molecule indices: the second component adds
  // atoms 2 and 3 and bond 1, rather than starting again from 0.
  EXPECT_EQ(result->atom_order, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(result->bond_order, (std::vector<std::uint64_t>{0, 1}));
}

TEST(WriteSmiles, TextAloneIsTheWrittenText) {
  // Rows written in place (stereo done) and on a working copy (stereo to
  // perceive, or a centre to turn), one and several components, equal
  // component texts among them, canonical or in atom order.
  auto chiral = core_test::rows("F C Cl Br", "0-1 1-2 1-3");
  chiral.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCcw;
  const std::vector<TopologyBlock> topologies{
      molecule("C C O", "0-1 1-2"),
      molecule("c c c c c c O", "0:1 1:2 2:3 3:4 4:5 5:0 0-6"),
      molecule("Cl- Na+ Cl- Na+ C O", "4-5"),
      molecule("C C C C C C C C", "0-1 1-2 2-0 2-3 3-4 4-5 5-6 6-7 7-5"),
      core_test::topology(chiral),
      TopologyBlock{},
  };
  // Two settings, two property sets and six molecules give 24 comparisons. The text-only call is
  // held against the full result instead of fixed strings, so the two entry points cannot drift
  // apart unnoticed.
  for (const SmilesWriteParams& params : {SmilesWriteParams{}, plain()}) {
    for (const auto& properties : {perceived(), tarvex::model::MoleculeProperties{}}) {
      for (const TopologyBlock& topology : topologies) {
        const auto full = write_smiles(topology, properties, nullptr, params);
        const auto text = tarvex::smiles::write_smiles_text(topology, properties, nullptr, params);
        ASSERT_TRUE(full);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, full->text);
      }
    }
  }
  // The text-only call must also fail in the same way, with the message write_smiles gives for
  // this root.
  SmilesWriteParams rooted;
  rooted.rooted_at_atom = 3;
  const auto refused = tarvex::smiles::write_smiles_text(molecule("C C O", "0-1 1-2"), {}, nullptr, rooted);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "root atom index 3 is out of range for 3 atoms");
}

}  // namespace
