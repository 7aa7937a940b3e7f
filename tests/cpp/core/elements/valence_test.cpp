/*
 * Checks explicit valences and implicit hydrogens on small molecules written as text, for whole
 * topologies under strict and lenient rules and for single atoms. Whole assignments return two
 * rows or the first error, single-atom calls return a value or a typed error, and several tests
 * put both to the same topology to see that they agree. Faults are made by altering rows or
 * adjacency built from valid text. The later tests compare two routes to one answer: plain rows
 * against a walk forced by a bond query, and a quick scan for possible failure against the lenient
 * assignment itself.
 */
#include "core/elements/valence.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/element.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::molecule;
using model::AtomId;
using model::AtomValenceError;
using model::BondOrder;
using model::TopologyBlock;
using model::ValencePhase;
using Row = std::vector<std::int32_t>;

// Joining the variant name to the message lets one string comparison tell apart errors of
// different kinds that share a text.
std::string describe(const AtomValenceError& error) {
  return std::string(error.variant_name()) + ": " + error.message();
}

// Strict assignment of whole molecules: the numbers a chemist expects.
TEST(AssignValences, CommonMolecules) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    Row explicit_valence;
    Row implicit_hydrogens;
  };
  // These strings are named variables because the table stores only pointers into them; they must
  // live until the loop has finished.
  const std::string benzene = core_test::ring_bonds(6, ':');
  const std::string pyrrole = core_test::ring_bonds(5, ':');
  const std::string methylpyrrole = pyrrole + " 0-5";
  // The second ring runs from atom 5 through 6 to 9 and back to 0, sharing the bond between 5 and
  // 0. Those two atoms therefore have three aromatic bonds, 3 * 1.5 = 4.5, which counts as 4 and
  // leaves no room for a hydrogen.
  const std::string naphthalene = core_test::ring_bonds(6, ':') + " 5:6 6:7 7:8 8:9 9:0";
  // A charged main-group atom is judged as the element with the same number of electrons: N+ as
  // carbon gives 4 hydrogens, O- as fluorine gives 1, and both C+ and C- give 3. Radical electrons
  // take up places too, so C^2 has 4 - 2 = 2. Where an element has several valences the lowest
  // that fits is filled: phosphorus with one bond gets 3 - 1 = 2 hydrogens, and the sulfur of
  // DMSO, with a bond sum of 4, gets none.
  const Case cases[] = {
      {"methane", "C", "", {0}, {4}},
      {"methane with hydrogen atoms", "C H H H H", "0-1 0-2 0-3 0-4", {4, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      {"methane with stored hydrogens", "CH4", "", {4}, {0}},
      {"ammonium", "N+", "", {0}, {4}},
      {"ammonium with hydrogen atoms", "N+ H H H H", "0-1 0-2 0-3 0-4", {4, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      {"water", "O", "", {0}, {2}},
      {"hydroxide", "O-", "", {0}, {1}},
      {"hydronium", "O+", "", {0}, {3}},
      {"ethanol", "C C O", "0-1 1-2", {1, 2, 1}, {3, 2, 1}},
      {"acetic acid", "C C O O", "0-1 1=2 1-3", {1, 4, 2, 1}, {3, 0, 0, 1}},
      {"charge-separated nitromethane", "C N+ O- O", "0-1 1-2 1=3", {1, 4, 1, 2}, {3, 0, 0, 0}},
      {"DMSO", "C S C O", "0-1 1-2 1=3", {1, 4, 1, 2}, {3, 0, 3, 0}},
      {"sulfate", "O- S O- O O", "0-1 1-2 1=3 1=4", {1, 6, 1, 2, 2}, {0, 0, 0, 0, 0}},
      {"sulfuric acid", "O S O O O", "0-1 1-2 1=3 1=4", {1, 6, 1, 2, 2}, {1, 0, 1, 0, 0}},
      {"hydrogen sulfide", "S", "", {0}, {2}},
      {"S- with five bonds", "S- F F F F F", "0-1 0-2 0-3 0-4 0-5", {5, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}},
      {"phosphate", "O- P O- O- O", "0-1 1-2 1-3 1=4", {1, 5, 1, 1, 2}, {0, 0, 0, 0, 0}},
      {"phosphine", "P", "", {0}, {3}},
      {"phosphorus pentachloride", "P Cl Cl Cl Cl Cl", "0-1 0-2 0-3 0-4 0-5", {5, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}},
      {"methylphosphine (P takes its lowest valence)", "P C", "0-1", {1, 1}, {2, 3}},
      {"borane", "B", "", {0}, {3}},
      {"borohydride", "B-", "", {0}, {4}},
      {"tetrafluoroborate", "B- F F F F", "0-1 0-2 0-3 0-4", {4, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      {"carbocation", "C+", "", {0}, {3}},
      {"carbanion", "C-", "", {0}, {3}},
      {"methyl radical", "C^1", "", {0}, {3}},
      {"carbene", "C^2", "", {0}, {2}},
      {"chloride", "Cl-", "", {0}, {0}},
      {"iron", "Fe", "", {0}, {0}},
      {"iron(II)", "Fe+2", "", {0}, {0}},
      {"ferrocene-like iron with six bonds", "Fe C C C C C C", "0-1 0-2 0-3 0-4 0-5 0-6",
       {6, 1, 1, 1, 1, 1, 1}, {0, 3, 3, 3, 3, 3, 3}},
      {"sodium hydride", "Na", "", {0}, {1}},
      {"sodium cation", "Na+", "", {0}, {0}},
      {"lithium with two bonds", "Li C C", "0-1 0-2", {2, 1, 1}, {0, 3, 3}},
      {"dummy atom", "*", "", {0}, {0}},
      {"dummy attachment", "* C", "0-1", {1, 1}, {0, 3}},
      {"carbon-13 methane", "13C", "", {0}, {4}},
      {"bare hydrogen", "H", "", {0}, {1}},
      {"proton", "H+", "", {0}, {0}},
      {"hydride", "H-", "", {0}, {0}},
      {"deuterium gas", "2H 2H", "0-1", {1, 1}, {0, 0}},
      {"no implicit hydrogens", "C! CH2!", "", {0, 2}, {0, 0}},
      {"dative N to metal", "N C C C Cu", "0-1 0-2 0-3 0>4", {3, 1, 1, 1, 1}, {0, 3, 3, 3, 0}},
      {"ionic and zero bonds count nothing", "Na+ Cl- C C", "0~1 2-3", {0, 0, 1, 1}, {0, 0, 3, 3}},
      {"benzene", "c c c c c c", benzene.c_str(), Row(6, 3), Row(6, 1)},
      {"pyridine", "n c c c c c", benzene.c_str(), Row(6, 3), {0, 1, 1, 1, 1, 1}},
      {"pyridinium", "n+ c c c c c", benzene.c_str(), Row(6, 3), {1, 1, 1, 1, 1, 1}},
      {"pyrrole with stored H", "nH c c c c", pyrrole.c_str(), Row(5, 3), {0, 1, 1, 1, 1}},
      {"N-methylpyrrole", "n c c c c C", methylpyrrole.c_str(), {3, 3, 3, 3, 3, 1},
       {0, 1, 1, 1, 1, 3}},
      {"thiophene", "s c c c c", pyrrole.c_str(), {2, 3, 3, 3, 3}, {0, 1, 1, 1, 1}},
      {"aromatic bonds on unflagged atoms", "C C C C C C", benzene.c_str(), Row(6, 3), Row(6, 1)},
      {"naphthalene", "c c c c c c c c c c", naphthalene.c_str(), {4, 3, 3, 3, 3, 4, 3, 3, 3, 3},
       {0, 1, 1, 1, 1, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopologyBlock topology = molecule(c.atoms, c.bonds);
    const auto rows = assign_valences_strict(topology);
    ASSERT_TRUE(rows) << describe(rows.error());
    EXPECT_EQ(rows->explicit_valence, c.explicit_valence);
    EXPECT_EQ(rows->implicit_hydrogens, c.implicit_hydrogens);
    // Valid molecules come out the same without the violation checks.
    EXPECT_EQ(assign_valences_lenient(topology), rows);
  }
}

TEST(AssignValences, EmptyTopologyGivesEmptyRows) {
  const auto rows = assign_valences_strict(molecule(""));
  ASSERT_TRUE(rows);
  // No atoms is a valid input: the answer is a pair of empty rows and not an error.
  EXPECT_EQ(*rows, ValenceRows{});
}

// Violations: typed errors under strict, -1 with the violation check, the
// raw value with neither; lenient assignment never fails on them.
TEST(AssignValences, ViolationsAreTypedErrors) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    std::uint64_t atom;
    ValencePhase phase;
    // This is the number carried by the error, which in the implicit phase can differ from the
    // explicit valence. A radical carbon with four bonds has explicit valence 4, but the error
    // says 5 because the unpaired electron is added.
    std::int32_t calculated;
    const char* message;
    Row lenient_explicit;
    Row lenient_implicit;
  };
  // The phase tells which step objects. Five bonds on carbon already fail the explicit step, while
  // a hydride with two bonds passes it and is caught when hydrogens are worked out. Aromatic
  // nitrogen with a double bond outside the ring sums to 1.5 + 1.5 + 2 = 5, too far above 3 to be
  // lowered to it. The radical carbon at the ring fusion counts 4.5 as 4 and reaches 5 with its
  // electron.
  const Case cases[] = {
      {"pentavalent carbon", "C C C C C C", "0-1 0-2 0-3 0-4 0-5", 0, ValencePhase::Explicit, 5,
       "Explicit valence for atom # 0 C, 5, is greater than permitted", {5, 1, 1, 1, 1, 1},
       {0, 3, 3, 3, 3, 3}},
      {"four-valent neutral oxygen", "C O C C C", "0-1 1-2 1-3 1-4", 1, ValencePhase::Explicit, 4,
       "Explicit valence for atom # 1 O, 4, is greater than permitted", {1, 4, 1, 1, 1},
       {3, 0, 3, 3, 3}},
      {"nitro group with pentavalent nitrogen", "C N O O", "0-1 1=2 1=3", 1, ValencePhase::Explicit,
       5, "Explicit valence for atom # 1 N, 5, is greater than permitted", {1, 5, 2, 2},
       {3, 0, 0, 0}},
      {"S- with six bonds", "S- F F F F F F", "0-1 0-2 0-3 0-4 0-5 0-6", 0, ValencePhase::Explicit,
       6, "Explicit valence for atom # 0 S, 6, is greater than permitted", {6, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0, 0}},
      {"aromatic nitrogen with an exocyclic double bond", "n c c O", "0:1 0:2 0=3", 0,
       ValencePhase::Explicit, 5, "Explicit valence for atom # 0 N, 5, is greater than permitted",
       {5, 2, 2, 2}, {0, 2, 2, 0}},
      {"bridging hydride", "H- C C", "0-1 0-2", 0, ValencePhase::Implicit, 2,
       "Explicit valence for atom # 0 H greater than permitted", {2, 1, 1}, {0, 3, 3}},
      {"radical carbon with four bonds", "C^1 C C C C", "0-1 0-2 0-3 0-4", 0,
       ValencePhase::Implicit, 5, "Explicit valence for atom # 0 C greater than permitted",
       {4, 1, 1, 1, 1}, {0, 3, 3, 3, 3}},
      {"doubly charged hydrogen", "C H+2", "", 1, ValencePhase::Implicit, 0,
       "Unreasonable formal charge on atom # 1.", {0, 0}, {4, 0}},
      {"aromatic radical carbon at a ring fusion", "c^1 c c c", "0:1 0:2 0:3", 0,
       ValencePhase::Implicit, 5,
       "Explicit valence for aromatic atom # 0 not equal to any accepted valence\n", {4, 2, 2, 2},
       {0, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopologyBlock t = molecule(c.atoms, c.bonds);
    const auto strict = assign_valences_strict(t);
    ASSERT_FALSE(strict);
    // An error of another kind gives a null pointer here, so the assertion has to come before the
    // fields are read.
    const auto* invalid = strict.error().get_if<AtomValenceError::InvalidValence>();
    ASSERT_NE(invalid, nullptr) << describe(strict.error());
    EXPECT_EQ(strict.error().message(), c.message);
    EXPECT_EQ(strict.error().variant_name(), "InvalidValence");
    EXPECT_EQ(invalid->atom, AtomId(c.atom));
    EXPECT_EQ(invalid->phase, c.phase);
    EXPECT_EQ(invalid->calculated, c.calculated);
    EXPECT_EQ(invalid->atomic_number, t.atoms[c.atom].atomic_number);
    EXPECT_EQ(invalid->formal_charge, t.atoms[c.atom].body.formal_charge);

    // The lenient rows keep the raw explicit valence and give the offending atom 0 hydrogens,
    // while its neighbours are filled as usual.
    const auto lenient = assign_valences_lenient(t);
    ASSERT_TRUE(lenient) << describe(lenient.error());
    EXPECT_EQ(lenient->explicit_valence, c.lenient_explicit);
    EXPECT_EQ(lenient->implicit_hydrogens, c.lenient_implicit);

    // The violation check as a caller asking "is this atom valid?" runs it;
    // there a charge beyond the element's electrons is itself an error.
    const AtomId atom(c.atom);
    // The two flags are strict and check: here a violation comes back as the value -1, not as an
    // error.
    const auto explicit_checked = calc_explicit_valence(t.atoms, t.bonds, t.adjacency, atom, false, true);
    // Of these cases only H+2 gets here: 1 - 2 is below zero, so the checked call fails outright
    // and there is no value to pass on to the implicit step.
    if (t.atoms[c.atom].body.formal_charge > t.atoms[c.atom].atomic_number) {
      ASSERT_FALSE(explicit_checked);
      EXPECT_EQ(explicit_checked.error().get_if<AtomValenceError::InvalidValence>()->phase,
                ValencePhase::EffectiveAtomicNumber);
      continue;
    }
    ASSERT_TRUE(explicit_checked);
    const auto implicit_checked =
        calc_implicit_valence(t.atoms, t.bonds, t.adjacency, atom, *explicit_checked, false, true);
    ASSERT_TRUE(implicit_checked);
    EXPECT_TRUE(*explicit_checked == -1 || *implicit_checked == -1);
    // An explicit result of -1 must appear exactly for the cases whose strict error came from the
    // explicit phase. For the others the -1 has to come from the implicit step.
    EXPECT_EQ(*explicit_checked == -1, c.phase == ValencePhase::Explicit);
  }
}

TEST(AssignValences, StoredHydrogensCountTowardsViolations) {
  // Three stored hydrogens and two single bonds make 3 + 2 = 5, one more than carbon allows,
  // although the bonds alone would be fine.
  const TopologyBlock t = molecule("CH3 C C", "0-1 0-2");
  const auto strict = assign_valences_strict(t);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message(), "Explicit valence for atom # 0 C, 5, is greater than permitted");
  // An atom with no_implicit still gets its explicit valence checked.
  EXPECT_FALSE(assign_valences_strict(molecule("O! C C C", "0-1 0-2 0-3")));
}

TEST(EffectiveAtomicNumber, OutOfRangeIsAnErrorOnlyWhenChecked) {
  // For the hydrogen the effective number is 1 - 5 = -4, below the table. Iron has a far larger
  // charge but is a metal, so its number stays 26 and the checked call succeeds.
  const TopologyBlock t = molecule("H+5 Fe+100");
  const auto checked = calc_explicit_valence(t.atoms, t.bonds, t.adjacency, AtomId(0), false, true);
  ASSERT_FALSE(checked);
  const auto* invalid = checked.error().get_if<AtomValenceError::InvalidValence>();
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(checked.error().message(), "Effective atomic number out of range");
  EXPECT_EQ(invalid->phase, ValencePhase::EffectiveAtomicNumber);
  EXPECT_EQ(invalid->calculated, -4);
  EXPECT_EQ(invalid->reason, "effective atomic number out of range");
  // The same atom gives 0 when the range is not checked and an error when it is; the second
  // argument makes the choice.
  EXPECT_EQ(clamped_effective_atomic_number(t.atoms[0], false), std::uint8_t{0});
  EXPECT_FALSE(clamped_effective_atomic_number(t.atoms[0], true));
  // Clamped when not checked; metals keep their own number whatever the charge.
  EXPECT_TRUE(assign_valences_lenient(t));
  EXPECT_TRUE(calc_explicit_valence(t.atoms, t.bonds, t.adjacency, AtomId(1), false, true));
  EXPECT_EQ(effective_atomic_number(26, 100), std::uint8_t{26});
  EXPECT_EQ(effective_atomic_number(7, 1), std::uint8_t{6});
  // A negative charge adds electrons: 1 + 120 = 121 is brought down to 118, the top of the table.
  // An element that is itself past the table has no value to clamp, so the next line expects none.
  EXPECT_EQ(effective_atomic_number(1, -120), std::uint8_t{118});
  EXPECT_EQ(effective_atomic_number(119, 0), std::nullopt);
}

TEST(ValenceContribution, EveryBondOrder) {
  struct Case {
    // An empty optional stands for an order that has no valence value at all, which is different
    // from an order that adds 0. The two columns differ only for the dative orders, which count 1
    // at the end atom and 0 at the beginning.
    BondOrder order;
    std::optional<double> at_begin;
    std::optional<double> at_end;
  };
  const Case cases[] = {
      {BondOrder::Unspecified, 0, 0},     {BondOrder::Single, 1, 1},
      {BondOrder::Double, 2, 2},          {BondOrder::Triple, 3, 3},
      {BondOrder::Quadruple, 4, 4},       {BondOrder::Quintuple, 5, 5},
      {BondOrder::Hextuple, 6, 6},        {BondOrder::OneAndHalf, 1.5, 1.5},
      {BondOrder::TwoAndHalf, 2.5, 2.5},  {BondOrder::ThreeAndHalf, 3.5, 3.5},
      {BondOrder::FourAndHalf, 4.5, 4.5}, {BondOrder::FiveAndHalf, 5.5, 5.5},
      {BondOrder::Aromatic, 1.5, 1.5},    {BondOrder::Ionic, 0, 0},
      {BondOrder::Hydrogen, 0, 0},        {BondOrder::ThreeCenter, {}, {}},
      {BondOrder::DativeOne, 0, 1},       {BondOrder::Dative, 0, 1},
      {BondOrder::DativeLeft, {}, {}},    {BondOrder::DativeRight, {}, {}},
      {BondOrder::Other, {}, {}},         {BondOrder::Zero, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(model::name(c.order)));
    model::Bond bond;
    // The two ends need different ids, because the contribution of a dative bond depends on which
    // end is asked about. No atom rows are involved: the bond alone decides.
    bond.begin = AtomId(3);
    bond.end = AtomId(7);
    bond.order = c.order;
    EXPECT_EQ(valence_contribution(bond, AtomId(3)), c.at_begin);
    EXPECT_EQ(valence_contribution(bond, AtomId(7)), c.at_end);
  }
}

TEST(AssignValences, BondsWithoutValenceStopTheAssignment) {
  for (const BondOrder order : {BondOrder::ThreeCenter, BondOrder::DativeLeft, BondOrder::Other}) {
    SCOPED_TRACE(std::string(model::name(order)));
    core_test::Rows rows = core_test::rows("B H B C", "0-1 1-2 2-3");
    // Bond 1 joins atoms 1 and 2, so the whole assignment stops at atom 1, and asking for either
    // end alone must give the same error.
    rows.bonds[1].order = order;
    const TopologyBlock t = core_test::topology(rows);
    const AtomValenceError expected =
        AtomValenceError::BadBondType{.bond = model::BondId(1), .order = order};
    EXPECT_EQ(assign_valences_lenient(t).error(), expected);
    EXPECT_EQ(assign_valences_strict(t).error(), expected);
    EXPECT_EQ(expected.message(), "Bad bond type");
    for (const std::uint64_t atom : {1, 2}) {
      EXPECT_EQ(calc_explicit_valence(t.atoms, t.bonds, t.adjacency, AtomId(atom), false, false).error(),
                expected);
    }
    // The implicit count of a given explicit valence does not sum bonds.
    EXPECT_EQ(calc_implicit_valence(t.atoms, t.bonds, t.adjacency, AtomId(2), 3, true, false), 0);
  }
}

TEST(CalcImplicitValence, MinusOneComputesTheExplicitValenceFirst) {
  const TopologyBlock t = molecule("C C O", "0-1 1=2");
  // The bond sums are 1, 3 and 2, so the hydrogens are 3, 1 and 0. Passing -1 must lead to the
  // same counts as calc_atom_valence, which works out both numbers together.
  for (const std::uint64_t atom : {0, 1, 2}) {
    const auto both = calc_atom_valence(t.atoms, t.bonds, t.adjacency, AtomId(atom), true);
    ASSERT_TRUE(both);
    EXPECT_EQ(calc_implicit_valence(t.atoms, t.bonds, t.adjacency, AtomId(atom), -1, true, false),
              both->implicit_hydrogens);
  }
  // A supplied explicit valence is taken as given.
  EXPECT_EQ(calc_implicit_valence(t.atoms, t.bonds, t.adjacency, AtomId(0), 2, true, false), 2);
}

TEST(IsAromaticAtom, FlagOrAromaticBond) {
  // Atom 0 has the flag and no bonds, and atom 1 has neither a flag nor an aromatic bond, which
  // makes it the one false entry. Atoms 2 and 3 share the bond with the aromatic order, and atoms
  // 3 and 4 the one with the flag.
  core_test::Rows rows = core_test::rows("c C C C C", "1-2 2:3 3-4");
  rows.bonds[1].is_aromatic = false;  // the order alone
  rows.bonds[2].is_aromatic = true;   // the flag alone
  const TopologyBlock t = core_test::topology(rows);
  const bool expected[] = {true, false, true, true, true};
  for (std::uint64_t atom = 0; atom < 5; ++atom) {
    EXPECT_EQ(is_aromatic_atom(t.atoms, t.bonds, t.adjacency, AtomId(atom)), expected[atom]) << atom;
  }
}

// Hand-built rows whose adjacency does not fit them: each check names the
// first faulty entry instead of reading past the rows.
TEST(AdjacencyWalk, FaultyRowsAreReported) {
  // Each adjacency below is a copy of this one with a single fault. Entry 0 is the only entry of
  // atom 0 and leads to atom 1 through bond 0, so faults placed there show up at the first atom.
  const TopologyBlock good = molecule("C C O", "0-1 1-2");
  struct Case {
    const char* name;
    model::Adjacency adjacency;
    std::uint64_t atom;
    const char* message;
  };
  model::Adjacency neighbor_out = good.adjacency;
  neighbor_out.entries[0].neighbor = AtomId(9);
  model::Adjacency bond_out = good.adjacency;
  bond_out.entries[0].bond = model::BondId(5);
  model::Adjacency mismatch = good.adjacency;
  // Atom 1 and bond 1 both exist, so range checks alone would accept this entry. The fault shows
  // only when the ends of the bond, 1 and 2, are compared with the atom that owns the row.
  mismatch.entries[0].bond = model::BondId(1);
  model::Adjacency short_offsets = good.adjacency;
  // Two offsets describe the row of atom 0 alone and leave atoms 1 and 2 without one.
  short_offsets.offsets.resize(2);
  model::Adjacency broken_offsets = good.adjacency;
  // Atom 0 would now own entries 0 to 8, though there are only four.
  broken_offsets.offsets = {0, 9, 2, 4};
  const Case cases[] = {
      {"atom out of range", good.adjacency, 3, "atom 3 is out of range for 3 atoms"},
      {"neighbour out of range", neighbor_out, 0,
       "adjacency for atom 0 references neighbor atom row 9, out of range for 3 atoms"},
      {"bond out of range", bond_out, 0,
       "adjacency for atom 0 references bond 5, out of range for 2 bonds"},
      {"bond joins other atoms", mismatch, 0,
       "adjacency for atom 0 references neighbor row 1 through bond 1, but that bond has "
       "endpoints 1-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AtomId atom(c.atom);
    const auto explicit_valence =
        calc_explicit_valence(good.atoms, good.bonds, c.adjacency, atom, false, false);
    ASSERT_FALSE(explicit_valence);
    EXPECT_EQ(explicit_valence.error().message(), c.message);
    // Supplying the explicit valence 1 does not skip the adjacency checks: the same error is
    // expected as from the explicit calculation.
    EXPECT_EQ(calc_implicit_valence(good.atoms, good.bonds, c.adjacency, atom, 1, false, false).error(),
              explicit_valence.error());
    EXPECT_EQ(is_aromatic_atom(good.atoms, good.bonds, c.adjacency, atom).error(),
              explicit_valence.error());
    // The whole assignment visits existing atoms only, so it cannot meet the request for atom 3 of
    // 3 and is compared just for the other cases.
    if (c.atom < good.atoms.size()) {
      EXPECT_EQ(assign_valences(good.atoms, good.bonds, c.adjacency, false).error(),
                explicit_valence.error());
    }
  }
  // An atom without an adjacency row has no neighbours.
  EXPECT_EQ(calc_explicit_valence(good.atoms, good.bonds, short_offsets, AtomId(2), true, true), 0);
  // A row whose offsets reach beyond the entries is read as empty too, so atom 0 has no bonds to
  // sum and gives 0.
  EXPECT_EQ(calc_explicit_valence(good.atoms, good.bonds, broken_offsets, AtomId(0), true, true), 0);
}

TEST(AssignValences, UnknownElementIsAPeriodicTableError) {
  core_test::Rows rows = core_test::rows("C C", "0-1");
  rows.atoms[1].atomic_number = 150;
  // Only hand-built rows carry an atomic number beyond the table.
  const model::Adjacency adjacency = model::adjacency_of_valid_topology(2, rows.bonds);
  // Carbon at atom 0 is accepted, so the error comes from the lookup for atom 1 and carries its
  // atomic number.
  const auto result = assign_valences(rows.atoms, rows.bonds, adjacency, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "periodic-table field valences is unavailable for atomic number 150");
}

// These small builders keep the nested predicates in the table readable as single expressions.
model::BondPredicate order(BondOrder value) {
  return model::BondPredicate::of(model::BondOrderLeaf{value});
}
model::BondPredicate any_bond() { return model::BondPredicate::of(model::BondAnyLeaf{}); }
// The members are taken by value and moved on into the combined predicate, so a nested list can be
// passed in directly as a temporary.
model::BondPredicate list(model::PredicateNode node, std::vector<model::BondPredicate> members) {
  return model::BondPredicate::combine(node, std::move(members));
}

TEST(ComplexBondOrderQuery, OnlyOpenOrdersAreComplex) {
  using model::PredicateNode;
  struct Case {
    const char* name;
    model::BondPredicate predicate;
    bool complex;
  };
  // A lone order test is closed, and it stays closed beside tests that say nothing about order. A
  // set of orders is open even with one member, and so is a negated order, even when a second
  // negation cancels the first. In a list, two order tests make it open whether they are joined by
  // And or Or, and the second may sit in a nested list.
  const Case cases[] = {
      {"single order", order(BondOrder::Single), false},
      {"any bond", any_bond(), false},
      {"order set", model::BondPredicate::of(model::BondOrderInLeaf{{BondOrder::Single}}), true},
      {"negated order", model::BondPredicate::negate(order(BondOrder::Double)), true},
      {"doubly negated order",
       model::BondPredicate::negate(model::BondPredicate::negate(order(BondOrder::Double))), true},
      {"single or double", list(PredicateNode::Or, {order(BondOrder::Single), order(BondOrder::Double)}),
       true},
      {"single and double", list(PredicateNode::And, {order(BondOrder::Single), order(BondOrder::Double)}),
       true},
      {"order with another test", list(PredicateNode::And, {any_bond(), order(BondOrder::Single)}), false},
      {"negated order in a list",
       list(PredicateNode::Xor, {model::BondPredicate::negate(order(BondOrder::Single)), any_bond()}),
       true},
      {"order in a nested list after an order",
       list(PredicateNode::Or, {order(BondOrder::Single),
                                list(PredicateNode::And, {any_bond(), order(BondOrder::Double)})}),
       true},
      {"order before a nested list without orders",
       list(PredicateNode::Or, {order(BondOrder::Single), list(PredicateNode::And, {any_bond()})}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_complex_bond_order_query(c.predicate), c.complex) << c.name;
  }
}

TEST(ComplexBondOrderQuery, OpenOrderBondsGiveNoImplicitHydrogens) {
  // Without queries the chain would take 3, 2 and 3 hydrogens. The open order on bond 0 sets both
  // of its ends to 0, while atom 2 touches only bond 1, whose query is a plain single order, and
  // keeps its 3.
  core_test::Rows rows = core_test::rows("C C C", "0-1 1-2");
  rows.bonds[0].query = std::make_shared<const model::BondQuery>(model::BondQuery{
      list(model::PredicateNode::Or, {order(BondOrder::Single), order(BondOrder::Double)})});
  rows.bonds[1].query =
      std::make_shared<const model::BondQuery>(model::BondQuery{order(BondOrder::Single)});
  const auto result = assign_valences_strict(core_test::topology(rows));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->implicit_hydrogens, (Row{0, 0, 3}));
}

// Plain rows are judged through tables the rules fill once for neutral
// atoms; a bond carrying a plain single-order query sends the same atom
// through the checked walk and the rules themselves. Both must give the same
// rows and the same first error for every element, charge, aromatic flag,
// radical count and bond sum, including sums past the tables' reach.
TEST(AssignValences, PlainRowsAgreeWithTheCheckedWalk) {
  // Values and errors are both turned into text, so one comparison covers a pair that succeeds, a
  // pair that fails, and a pair that disagrees about failing.
  const auto text = [](const auto& result) -> std::string {
    if (!result) return describe(result.error());
    std::string out;
    for (std::size_t i = 0; i < result->explicit_valence.size(); ++i) {
      out += std::to_string(result->explicit_valence[i]) + "/" +
             std::to_string(result->implicit_hydrogens[i]) + " ";
    }
    return out;
  };
  // A single-atom result holds two numbers and not two rows, so it needs its own conversion.
  const auto atom_text = [](const auto& result) -> std::string {
    if (!result) return describe(result.error());
    return std::to_string(result->explicit_valence) + "/" +
           std::to_string(result->implicit_hydrogens);
  };
  // The range takes in the dummy atom at 0 and the last element of the table.
  for (int z = 0; z <= model::Element::max_atomic_number; ++z) {
    for (const int charge : {-2, -1, 0, 1, 2}) {
      for (const bool aromatic : {false, true}) {
        for (const std::uint8_t radicals : {0, 1, 2}) {
          // The single bond adds 1 to the stored hydrogens, so the sums tried run from 1 to 18
          // without needing that many neighbour atoms.
          for (std::uint8_t hydrogens = 0; hydrogens <= 17; ++hydrogens) {
            // Atom 0 is rewritten below to the element under test. Its neighbour stays a dummy,
            // which accepts the single bond and takes no hydrogens, so differences come from atom
            // 0.
            core_test::Rows rows = core_test::rows("* *", "0-1");
            model::Atom& atom = rows.atoms[0];
            atom.atomic_number = static_cast<std::uint8_t>(z);
            atom.body.formal_charge = static_cast<std::int8_t>(charge);
            atom.body.is_aromatic = aromatic;
            atom.body.radical_electrons = radicals;
            atom.body.explicit_hydrogens = hydrogens;
            // The plain topology has to be built before the query is put on the bond, because both
            // are made from the same rows.
            const TopologyBlock plain = core_test::topology(rows);
            // A single-order query is not an open order, so it changes how the atom is judged but
            // must not change its hydrogens.
            rows.bonds[0].query =
                std::make_shared<const model::BondQuery>(model::BondQuery{order(BondOrder::Single)});
            const TopologyBlock walked = core_test::topology(rows);
            SCOPED_TRACE("z " + std::to_string(z) + " charge " + std::to_string(charge) +
                         " aromatic " + std::to_string(aromatic) + " radicals " +
                         std::to_string(radicals) + " hydrogens " + std::to_string(hydrogens));
            EXPECT_EQ(text(assign_valences_strict(plain)), text(assign_valences_strict(walked)));
            EXPECT_EQ(text(assign_valences_lenient(plain)), text(assign_valences_lenient(walked)));
            // The call for one atom is held to the same agreement as the whole assignment, since
            // it is a separate entry point.
            EXPECT_EQ(atom_text(calc_lenient_atom_valence(plain.atoms, plain.bonds,
                                                          plain.adjacency, AtomId(0))),
                      atom_text(calc_lenient_atom_valence(walked.atoms, walked.bonds,
                                                          walked.adjacency, AtomId(0))));
            // Storing writes into the atoms, so it works on copies and leaves the two topologies
            // as they were.
            TopologyBlock stored_plain = plain;
            TopologyBlock stored_walked = walked;
            ASSERT_TRUE(store_source_explicit_valences(stored_plain));
            ASSERT_TRUE(store_source_explicit_valences(stored_walked));
            EXPECT_EQ(stored_plain.atoms[0].body.source_valence_facts.explicit_valence,
                      stored_walked.atoms[0].body.source_valence_facts.explicit_valence);
          }
        }
      }
    }
  }
}

}  // namespace
// The scan that lets callers skip lenient valences they would discard: it
// may only answer yes where the lenient assignment succeeds, and must answer
// no for each way that assignment fails.
TEST(LenientValencesCannotFail, AgreesWithTheAssignment) {
  const TopologyBlock good = molecule("C C O", "0-1 1-2");
  EXPECT_TRUE(lenient_valences_cannot_fail(good));
  EXPECT_TRUE(assign_valences_lenient(good));
  // Orders that add nothing, or add at one end only, are read from both.
  for (const BondOrder order : {BondOrder::Dative, BondOrder::DativeOne, BondOrder::Zero,
                                BondOrder::Hydrogen, BondOrder::Ionic}) {
    SCOPED_TRACE(std::string(model::name(order)));
    // The text supplies valid single bonds and the order under test then replaces the first. With
    // a dative order the nitrogen gets 0 and the boron 1 from it, so both ends still have a value.
    core_test::Rows rows = core_test::rows("N B C", "0-1 1-2");
    rows.bonds[0].order = order;
    const TopologyBlock t = core_test::topology(rows);
    EXPECT_TRUE(assign_valences_lenient(t));
    EXPECT_TRUE(lenient_valences_cannot_fail(t));
  }

  // Each entry is a topology with one fault and the name shown when its checks fail. The faults
  // cover orders without a valence value, adjacency that does not fit the rows, and an element
  // past the table.
  std::vector<std::pair<std::string, TopologyBlock>> failing;
  for (const BondOrder order : {BondOrder::ThreeCenter, BondOrder::DativeRight, BondOrder::Other}) {
    core_test::Rows rows = core_test::rows("B H B C", "0-1 1-2 2-3");
    rows.bonds[1].order = order;
    failing.emplace_back(std::string(model::name(order)), core_test::topology(rows));
  }
  // Every fault is set on a new copy of the good topology, so no entry can be refused because of
  // an earlier one.
  TopologyBlock neighbor_out = good;
  neighbor_out.adjacency.entries[0].neighbor = AtomId(9);
  failing.emplace_back("neighbour out of range", neighbor_out);
  TopologyBlock bond_out = good;
  bond_out.adjacency.entries[0].bond = model::BondId(5);
  failing.emplace_back("bond out of range", bond_out);
  TopologyBlock mismatch = good;
  mismatch.adjacency.entries[0].bond = model::BondId(1);
  failing.emplace_back("bond joins other atoms", mismatch);
  TopologyBlock unknown = good;
  unknown.atoms[1].atomic_number = 150;
  failing.emplace_back("unknown element", unknown);
  for (const auto& [name, t] : failing) {
    SCOPED_TRACE(name);
    // The assignment is run as well to show that the topology really fails; a refusal by the scan
    // alone could be mere caution.
    EXPECT_FALSE(assign_valences_lenient(t));
    EXPECT_FALSE(lenient_valences_cannot_fail(t));
  }

  // Rows the walk reads as empty are no failure.
  TopologyBlock short_offsets = good;
  // Only atom 0 still has a row. The other two are read as having no bonds, which the assignment
  // accepts, so the scan has to answer yes here as well.
  short_offsets.adjacency.offsets.resize(2);
  EXPECT_TRUE(assign_valences_lenient(short_offsets));
  EXPECT_TRUE(lenient_valences_cannot_fail(short_offsets));
}

}  // namespace tarvex::core
