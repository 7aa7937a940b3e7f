// The clean-up of structures read from InChI, on views made from SMILES
// that draw the library's forms (charge-separated, over-bonded), and its
// primitives: valence evaluation, alternating paths and flips.
#include <gtest/gtest.h>

#include "inchi/alternating_paths.hpp"
#include "inchi/clean_up.hpp"
#include "inchi/marker_patterns.hpp"
#include "inchi_support.hpp"

namespace tarvex::inchi {
namespace {

using testing::raw_view;

// Runs the clean-up on small views and compares charges and bond types afterwards, then calls the
// marker search, valence evaluation, path search and flips on their own. clean_up_inchi_view edits
// the view in place and returns success or an error, so the tests assert has_value() before they
// look at atoms. The atom and bond indices in the expectations follow the order in which the
// SMILES lists them. type_between dereferences the bond lookup unchecked, so the two atoms passed
// to it must be bonded.
std::uint8_t type_between(const AdapterView& view, std::uint32_t a, std::uint32_t b) {
  return view.bonds[*bond_between(view.neighbours, a, b)].bond_type;
}

// A view without atoms counts as success, and neutral acetic acid has to come through with its
// atoms and bonds equal to a copy taken beforehand.
TEST(CleanUp, LeavesOtherElementsAlone) {
  AdapterView empty;
  EXPECT_TRUE(clean_up_inchi_view(empty).has_value());
  AdapterView view = raw_view("CC(=O)O");
  const AdapterView before = view;
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  EXPECT_EQ(view.atoms, before.atoms);
  EXPECT_EQ(view.bonds, before.bonds);
}

TEST(CleanUp, PerchlorateChargesMoveToTheOxygens) {
  AdapterView view = raw_view("O=[Cl-](=O)(=O)=O");
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  // The net charge is kept: chlorine goes from -1 to +3 as four double bonds become single, and
  // the four oxygens take -1 each, so 3 - 4 = -1 as in the input.
  EXPECT_EQ(view.atoms[1].formal_charge, 3);
  for (const std::uint32_t o : {0u, 2u, 3u, 4u}) {
    EXPECT_EQ(view.atoms[o].formal_charge, -1);
    EXPECT_EQ(type_between(view, 1, o), kBondSingle);
  }
}

TEST(CleanUp, SulfonateAnionGetsItsChargeOnOxygen) {
  AdapterView view = raw_view("C[S-](=O)(=O)=O");
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  EXPECT_EQ(view.atoms[1].formal_charge, 0);
  // The three oxygens are equivalent in the input, yet the test pins the choice to the last one,
  // atom 4. A change in search order that picked another oxygen would fail here although the
  // chemistry is the same.
  EXPECT_EQ(view.atoms[4].formal_charge, -1);
  EXPECT_EQ(type_between(view, 1, 4), kBondSingle);
  EXPECT_EQ(type_between(view, 1, 2), kBondDouble);
}

TEST(CleanUp, TetrazoleAnionKeepsTheChargeWithSingleBonds) {
  // X=N-C=N-N=X with X the anionic nitrogen.
  AdapterView view = raw_view("[N-]1=NC=NN=1");
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  // The ring enters as 0=1, 1-2, 2=3, 3-4, 4=0, with two double bonds on the anionic nitrogen. All
  // five bonds change type, which leaves atom 0 with two single bonds and its charge.
  EXPECT_EQ(view.atoms[0].formal_charge, -1);
  // Patterns anchor on atoms whose atomic number is kMarkerElement, so a marker left on this
  // nitrogen would show up here as something other than 7.
  EXPECT_EQ(view.atoms[0].atomic_number, 7u);
  EXPECT_EQ(type_between(view, 0, 1), kBondSingle);
  EXPECT_EQ(type_between(view, 1, 2), kBondDouble);
  EXPECT_EQ(type_between(view, 2, 3), kBondSingle);
  EXPECT_EQ(type_between(view, 3, 4), kBondDouble);
  EXPECT_EQ(type_between(view, 4, 0), kBondSingle);
}

TEST(CleanUp, AnionicNitrogenHandsItsChargeToADoublyBondedNitrogen) {
  AdapterView view = raw_view("C[N-](C)=NC");
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  // The charge moves across the bond that loses its second order: atom 1 ends neutral with three
  // single bonds, atom 3 ends at -1, and the total stays -1.
  EXPECT_EQ(view.atoms[1].formal_charge, 0);
  EXPECT_EQ(view.atoms[3].formal_charge, -1);
  EXPECT_EQ(type_between(view, 1, 3), kBondSingle);
}

TEST(CleanUp, NitroGroupBecomesChargeSeparated) {
  AdapterView view = raw_view("CN(=O)=O");
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  EXPECT_EQ(view.atoms[1].formal_charge, 1);
  // Either oxygen may take the charge, so the test counts the negative ones instead of naming an
  // atom. With nitrogen at +1 and one oxygen at -1 the group stays neutral.
  int negative = 0;
  for (const std::uint32_t o : {2u, 3u}) negative += view.atoms[o].formal_charge == -1 ? 1 : 0;
  EXPECT_EQ(negative, 1);
  // The oxygen has to be balanced by its charge; a hydrogen added to it would also satisfy its
  // valence but would change the formula.
  EXPECT_EQ(view.atoms[2].explicit_h_count + view.atoms[3].explicit_h_count, 0u);
}

// This nitrogen has two double bonds like the nitro input, but one leads to nitrogen, so the nitro
// rewrite must not apply to it.
TEST(CleanUp, NitrogenWithDoubleBondsToNitrogenAndOxygenIsLeftAsIs) {
  AdapterView view = raw_view("CN(=O)=NC");
  const AdapterView before = view;
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  EXPECT_EQ(view.bonds, before.bonds);
  EXPECT_EQ(view.atoms[1].formal_charge, 0);
}

TEST(CleanUp, BromineDoublyBondedToSelenium) {
  AdapterView view = raw_view("[BrH]=[Se]");
  ASSERT_TRUE(clean_up_inchi_view(view).has_value());
  EXPECT_EQ(view.bonds[0].bond_type, kBondSingle);
}

TEST(CleanUp, BondWithoutValenceFailsAtOnce) {
  AdapterView view = raw_view("CN");
  // The order is written straight into the bond so that the valence evaluation inside the clean-up
  // meets a type it has no value for. The error must then come back to the caller with the index
  // and type of that bond.
  view.bonds[0].bond_type = static_cast<std::uint8_t>(model::BondOrder::DativeLeft);
  auto cleaned = clean_up_inchi_view(view);
  ASSERT_FALSE(cleaned.has_value());
  EXPECT_EQ(render(cleaned.error()),
            "Valence(AdapterValenceError { kind: \"ValueErrorException\", message: \"Bad bond "
            "type\", bond_index: 0, bond_type: DativeL })");
}

TEST(CleanUp, PatternsAnchorOnMarkedAtoms) {
  AdapterView view = raw_view("[N-]1=NC=NN=1");
  const auto one = collect_marker_matches(view, MarkerPattern::T);
  EXPECT_TRUE(one.empty());
  // The same ring gives no match while atom 0 is an ordinary nitrogen and exactly one once it
  // carries the marker, so a caller has to mark atoms before it collects matches.
  view.atoms[0].atomic_number = kMarkerElement;
  EXPECT_EQ(collect_marker_matches(view, MarkerPattern::T).size(), 1u);
}

TEST(AlternatingPaths, ExplicitValence) {
  AdapterView view = raw_view("[CH3]");
  // The atom has no bonds, so the 3 comes from its explicit hydrogens alone.
  EXPECT_EQ(adapter_explicit_valence(view, 0), 3);
  view = raw_view("c1ccccc1C");
  // Atom 5 closes the ring and carries the methyl group: two aromatic bonds at 1.5 and one single
  // bond give 1.5 + 1.5 + 1 = 4.
  EXPECT_EQ(adapter_explicit_valence(view, 5), 4);
  view = raw_view("NC");
  view.bonds[0].bond_type = static_cast<std::uint8_t>(model::BondOrder::Dative);
  // A dative bond adds nothing at its first atom and 1 at its second, so the result depends on
  // which end is asked.
  EXPECT_EQ(adapter_explicit_valence(view, 0), 0);
  EXPECT_EQ(adapter_explicit_valence(view, 1), 1);
  // The 9 is planted as a stored value that no calculation here would give. The failed evaluation
  // below must leave it untouched.
  view.atoms[1].explicit_valence = 9;
  view.bonds[0].bond_type = static_cast<std::uint8_t>(model::BondOrder::ThreeCenter);
  EXPECT_FALSE(adapter_explicit_valence(view, 1).has_value());
  EXPECT_EQ(view.atoms[1].explicit_valence, 9);
}

TEST(AlternatingPaths, SearchFollowsTheAlternation) {
  // 0=1-2#3: a triple bond is only a final bond.
  AdapterView view = raw_view("C=CC#N");
  auto direct = find_alternating_path(view, 0, {6, 0, kBondDouble, kBondDouble, 1});
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->end, 1u);
  // The path to the nitrogen uses bonds 0, 1 and 2, and the result lists them from the end back to
  // the start. The same search with 2 as its last field fails, because the nitrogen is three bonds
  // away from atom 0.
  auto through = find_alternating_path(view, 0, {7, 0, kBondDouble, kBondTriple, 3});
  ASSERT_TRUE(through.has_value());
  EXPECT_EQ(through->end, 3u);
  EXPECT_EQ(through->bonds, (std::vector<std::uint32_t>{2, 1, 0}));
  EXPECT_FALSE(find_alternating_path(view, 0, {7, 0, kBondDouble, kBondTriple, 2}).has_value());
}

TEST(AlternatingPaths, Flips) {
  AdapterView view = raw_view("C=CC#Nc1ccccc1");
  // These are bond indices, in turn double, single, triple and aromatic, so one call covers the
  // four types. Bond 3 is left out, which shows that the flip works from the list and does not
  // need the bonds to touch.
  const std::vector<std::uint32_t> path{0, 1, 2, 4};
  const std::uint8_t aromatic = view.bonds[4].bond_type;
  ASSERT_EQ(aromatic, kBondAromatic);
  // flip_path changes its argument, so each variant starts from a fresh copy. Double and single
  // swap in A; A also turns the triple bond into a double and keeps the aromatic one, B makes the
  // aromatic bond double, and C makes both the triple and the aromatic bond single.
  AdapterView a = view;
  flip_path(a, path, Flip::A);
  EXPECT_EQ(a.bonds[0].bond_type, kBondSingle);
  EXPECT_EQ(a.bonds[1].bond_type, kBondDouble);
  EXPECT_EQ(a.bonds[2].bond_type, kBondDouble);
  EXPECT_EQ(a.bonds[4].bond_type, kBondAromatic);
  AdapterView b = view;
  flip_path(b, path, Flip::B);
  EXPECT_EQ(b.bonds[4].bond_type, kBondDouble);
  AdapterView c = view;
  flip_path(c, path, Flip::C);
  EXPECT_EQ(c.bonds[2].bond_type, kBondSingle);
  EXPECT_EQ(c.bonds[4].bond_type, kBondSingle);
}

}  // namespace
}  // namespace tarvex::inchi
