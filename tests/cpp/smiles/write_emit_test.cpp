// Text emission: atom tokens, bond symbols, ring-closure labels and the
// cycle flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "smiles/atom_tokens.hpp"
#include "smiles/emit.hpp"

namespace {

using core_test::molecule;
using tarvex::model::BondDirection;
using tarvex::model::BondOrder;
using tarvex::model::ChiralTag;
using tarvex::model::PropertyText;
using tarvex::model::PropertyValue;
using tarvex::model::TopologyBlock;
using tarvex::smiles::EmissionAtomEntry;
using tarvex::smiles::SmilesWriteParams;
using tarvex::smiles::StackElement;
using tarvex::smiles::StackElementKind;
using tarvex::smiles::TraversalStack;

// Checks the pieces of SMILES text without running a whole write. Atom tokens are written for atom
// 0 from valence and hydrogen counts that the caller supplies, so a test can pair any counts with
// any atom. Bond symbols and ring labels come from traversal stacks built by hand, which emit
// turns into text. The cycle flags are read straight from a topology, one per bond.
std::string token(const TopologyBlock& topology, std::int32_t explicit_valence, std::int32_t implicit,
                  SmilesWriteParams params = {}) {
  const auto text = tarvex::smiles::write_atom_token(topology, 0, EmissionAtomEntry{}, explicit_valence,
                                                     implicit, params);
  if (!text) return "error: " + text.error().message();
  return *text;
}

// Works on its own copy, so one base molecule can be given different properties in turn.
TopologyBlock with_property(TopologyBlock topology, const char* key, PropertyValue value) {
  (void)topology.atoms[0].body.props.insert(PropertyText(key), std::move(value));
  return topology;
}

TEST(AtomTokens, BareAndBracketAtoms) {
  EXPECT_EQ(token(molecule("c"), 3, 1), "c");
  EXPECT_EQ(token(molecule("nH"), 3, 0), "[nH]");
  auto mapped = molecule("C");
  // A map number of 0 still counts as a map: it is written as ":0" and forces the brackets that
  // spell out the four hydrogens.
  mapped.atoms[0].body.atom_map = 0;
  EXPECT_EQ(token(mapped, 0, 4), "[CH4:0]");
  EXPECT_EQ(token(molecule("13C"), 0, 4), "[13CH4]");
  SmilesWriteParams flat;
  // Without isomeric output the isotope is dropped, and with it the need for brackets.
  flat.isomeric_smiles = false;
  EXPECT_EQ(token(molecule("13C"), 0, 4, flat), "C");
  EXPECT_EQ(token(molecule("C"), 2, 0), "C");  // no hydrogens at all
  EXPECT_EQ(token(molecule("C"), 1, 2), "[CH2]");  // a radical centre
  // The valence is full at 1 + 3, but the bonded metal still puts the carbon in brackets.
  EXPECT_EQ(token(molecule("C Na", "0-1"), 1, 3), "[CH3]");
  EXPECT_EQ(token(molecule("N+"), 4, 0), "[N+]");
  EXPECT_EQ(token(molecule("O--"), 0, 0), "[O-2]");
  EXPECT_EQ(token(molecule("Fe+3"), 0, 0), "[Fe+3]");
  SmilesWriteParams kekule;
  kekule.kekule = true;
  EXPECT_EQ(token(molecule("c"), 3, 1, kekule), "C");
  // The property replaces the element symbol and is bracketed, while the supplemental label below
  // is appended after the bare token.
  EXPECT_EQ(token(with_property(molecule("C"), "smilesSymbol", PropertyValue::string(PropertyText("R1"))), 0, 0),
            "[R1]");
  EXPECT_EQ(token(with_property(molecule("C"), "_supplementalSmilesLabel",
                                PropertyValue::string(PropertyText("$x"))),
                  4, 0),
            "C$x");
}

TEST(AtomTokens, Chirality) {
  auto chiral = molecule("C");
  chiral.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  EXPECT_EQ(token(chiral, 3, 1), "[C@@H]");
  // The tag is still set on the atom; the property alone suppresses both the mark and the
  // brackets.
  EXPECT_EQ(token(with_property(chiral, "_brokenChirality", PropertyValue::boolean(true)), 3, 1), "C");
  auto planar = molecule("Pt");
  planar.atoms[0].body.chiral_tag = ChiralTag::SquarePlanar;
  EXPECT_EQ(token(planar, 4, 0), "[Pt@SP]");
  EXPECT_EQ(token(with_property(planar, "_chiralPermutation", PropertyValue::int32(2)), 4, 0), "[Pt@SP2]");
  // Square planar centres have permutations 1 to 3. A number outside them, negative ones included,
  // fails the write and is not dropped or clamped.
  EXPECT_EQ(token(with_property(planar, "_chiralPermutation", PropertyValue::int32(4)), 4, 0),
            "error: SMILES writer stereochemistry preparation failed: invalid CHI_SQUAREPLANAR "
            "permutation 4; maximum is 3");
  EXPECT_EQ(token(with_property(planar, "_chiralPermutation", PropertyValue::int32(-1)), 4, 0),
            "error: SMILES writer stereochemistry preparation failed: invalid CHI_SQUAREPLANAR "
            "permutation -1; maximum is 3");
  auto octahedral = molecule("Co");
  octahedral.atoms[0].body.chiral_tag = ChiralTag::Octahedral;
  // The permutation can also come from the atom's own field, with no property set.
  octahedral.atoms[0].body.chiral_permutation = 12;
  EXPECT_EQ(token(octahedral, 6, 0), "[Co@OH12]");
}

StackElement atom(std::size_t index) { return {StackElementKind::Atom, 0, index, 0}; }
// The number only pairs an opening with its closing; the label written is chosen during emission.
StackElement ring(std::uint32_t number) { return {StackElementKind::Ring, number, 0, 0}; }
// The second argument is the atom the bond is walked from, which decides which way a dative arrow
// points.
StackElement bond(std::size_t index, std::size_t from) { return {StackElementKind::Bond, 0, index, from}; }

std::string emit(const TopologyBlock& topology, const TraversalStack& stack, SmilesWriteParams params = {}) {
  // With zero valences and hydrogens the carbons stay bare, so the texts show only bonds and ring
  // labels.
  const std::vector<std::int32_t> valences(topology.atoms.size(), 0);
  const std::vector<EmissionAtomEntry> table(topology.atoms.size());
  const auto text = tarvex::smiles::emit_stack_text(topology, valences, valences, stack, table, params);
  if (!text) return "error: " + text.error().message();
  return *text;
}

TEST(Emission, RingLabels) {
  // Ring 5 opens at atom 0 with label 1 and closes at atom 1. Ring 7 opens there too and gets
  // label 2, giving "C1C12C2".
  const auto topology = molecule("C C C", "0-1 1-2");
  // A label closed at an atom is not reused for a ring opened at that atom.
  EXPECT_EQ(emit(topology, {atom(0), ring(5), atom(1), ring(5), ring(7), atom(2), ring(7)}), "C1C12C2");
  TraversalStack many{atom(0)};
  for (std::uint32_t n = 1; n <= 100; ++n) many.push_back(ring(n));
  const std::string text = emit(topology, many);
  // Labels up to 9 are single digits, 10 to 99 take "%", and 100 needs "%(100)".
  EXPECT_EQ(text.substr(0, 12), "C123456789%1");
  EXPECT_NE(text.find("%10%11"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), "%99%(100)");
  EXPECT_EQ(emit(topology, {}), "");
}

TEST(Emission, BondSymbols) {
  EXPECT_EQ(emit(molecule("N O", "0>1"), {atom(1), bond(0, 1), atom(0)}), "O<-N");
  EXPECT_EQ(emit(molecule("N O", "0>1"), {atom(0), bond(0, 0), atom(1)}), "N->O");
  EXPECT_EQ(emit(molecule("C C", "0~1"), {atom(0), bond(0, 0), atom(1)}), "C~C");
  auto wedged = molecule("c c", "0-1");
  // A wedge has no symbol in the text; the "-" comes only from the explicit-bonds setting.
  wedged.bonds[0].direction = BondDirection::BeginWedge;
  EXPECT_EQ(emit(wedged, {atom(0), bond(0, 0), atom(1)}), "cc");
  SmilesWriteParams explicit_bonds;
  explicit_bonds.all_bonds_explicit = true;
  EXPECT_EQ(emit(wedged, {atom(0), bond(0, 0), atom(1)}, explicit_bonds), "c-c");
  EXPECT_EQ(emit(molecule("C C", "0-1"), {atom(0), bond(0, 1), atom(1)}).substr(0, 6), "CC");
  // Bond 1 joins atoms 1 and 2, so walking it from atom 0 is refused before any text is returned.
  EXPECT_EQ(emit(molecule("C C C", "0-1 1-2"), {atom(0), bond(1, 0), atom(1)}),
            "error: invalid detached model: bond 1 is not incident to atom 0");
}

TEST(CycleFlags, BridgesAndExcludedOrders) {
  // A four-ring with a tail: ring bonds 1, tail 0.
  EXPECT_EQ(tarvex::smiles::cycle_bond_flags(molecule("C C C C C", "0-1 1-2 2-3 3-0 3-4")),
            (std::vector<std::uint8_t>{1, 1, 1, 1, 0}));
  // A hydrogen bond closing the ring counts for nothing.
  auto rows = core_test::rows("O H O C", "0-1 1-2 2-3 3-0");
  // With bond 1 excluded, the other three bonds form the open chain 1-0-3-2, so none of them lies
  // on a cycle.
  rows.bonds[1].order = BondOrder::Hydrogen;
  EXPECT_EQ(tarvex::smiles::cycle_bond_flags(core_test::topology(rows)),
            (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

}  // namespace
