/*
 * Checks that radical electron counts come out the same by three routes: returned in a result,
 * written into the atoms, and worked out from bond sums the caller supplies. The molecules are
 * built from short atom and bond strings, and the table test builds a fresh topology for each
 * route so that one cannot feed the next. A charge larger than the outer electron count gives a
 * notice beside the counts, not an error. Faulty rows give an error, and the returning and
 * in-place calls must agree on its message.
 */
#include "core/elements/radicals.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using core_test::molecule;
using model::AtomId;
using Counts = std::vector<std::uint8_t>;

TEST(AssignRadicals, CountsUnpairedElectronsOfAtomsWithoutImplicitHydrogens) {
  struct Case {
    const char* name;
    const char* atoms;
    const char* bonds;
    Counts radicals;
  };
  // An atom marked with ! takes no implicit hydrogens, so the electrons its bonds and stored
  // hydrogens leave over are counted. Carbon starts from four: bare C! gives 4, CH2! gives 4 - 2 =
  // 2, and three single bonds give 1. Sulfur with five bonds is measured against six and gives 1.
  // An unmarked atom, or a dummy, keeps the count written after ^.
  const Case cases[] = {
      {"methyl radical", "C! H H H", "0-1 0-2 0-3", {1, 0, 0, 0}},
      {"methyl radical with stored hydrogens", "CH3!", "", {1}},
      {"atomic carbon", "C!", "", {4}},
      {"carbene", "CH2!", "", {2}},
      {"methoxy radical", "O! C", "0-1", {1, 0}},
      {"hydroxyl radical", "OH!", "", {1}},
      {"closed-shell methanol", "OH! CH3!", "0-1", {0, 0}},
      {"nitroxide", "O! N C C", "0-1 1-2 1-3", {1, 0, 0, 0}},
      {"sulfur with five bonds", "S! F F F F F", "0-1 0-2 0-3 0-4 0-5", {1, 0, 0, 0, 0, 0}},
      {"hydrogen atom", "H!", "", {1}},
      {"proton", "H+!", "", {0}},
      {"methyl cation has no radical", "C+! H H H", "0-1 0-2 0-3", {0, 0, 0, 0}},
      {"aromatic carbon with three aromatic bonds", "c! c c c", "0:1 0:2 0:3", {0, 0, 0, 0}},
      {"iron", "Fe!", "", {0}},
      {"copper", "Cu!", "", {1}},
      {"bonded metal is closed-shell", "Fe!^2 C", "0-1", {0, 0}},
      {"dummy atoms are skipped", "*!^3", "", {3}},
      {"atoms taking implicit hydrogens keep their count", "C^2 C^1 C", "0-1 1-2", {2, 1, 0}},
      {"dative bond to the metal", "N! C C C Cu!", "0-1 0-2 0-3 0>4", {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = assign_radicals(molecule(c.atoms, c.bonds));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->radical_electrons, c.radicals);
    // The proton is the boundary case here: its charge of 1 uses up its one outer electron
    // exactly, which gives 0 radicals and still no notice.
    EXPECT_TRUE(result->charge_notices.empty());
    // Written into the atoms, the counts are the same.
    model::TopologyBlock in_place = molecule(c.atoms, c.bonds);
    ASSERT_TRUE(assign_radicals_in_place(in_place));
    Counts written;
    for (const model::Atom& atom : in_place.atoms) written.push_back(atom.body.radical_electrons);
    EXPECT_EQ(written, c.radicals);
    // Read from bond sums found before, for every atom or only for those not
    // marked as changed, the counts are the same.
    model::TopologyBlock summed = molecule(c.atoms, c.bonds);
    std::vector<std::int32_t> sums(summed.atoms.size());
    std::vector<std::int32_t> aromatic(summed.atoms.size());
    // A molecule for which no plain sums are given has nothing to feed the last route, so only the
    // first two are compared for it.
    if (!plain_valence_sums(summed.atoms, summed.bonds, summed.adjacency, sums, aromatic)) continue;
    // The sums count two units for a stored hydrogen, and the in-place call wants the share of the
    // bonds alone. For CH3! this takes away 2 * 3 = 6; left in, the hydrogens would be counted
    // twice.
    for (std::size_t i = 0; i < sums.size(); ++i) {
      sums[i] -= 2 * std::int32_t{summed.atoms[i].body.explicit_hydrogens};
    }
    // With 0 the supplied sums are used, with 1 the atoms count as changed and their sums are not
    // relied on. The second round starts from atoms that already hold the first round's counts, so
    // counting again must not alter them.
    for (const std::uint8_t changed : {0, 1}) {
      const std::vector<std::uint8_t> changed_atoms(summed.atoms.size(), changed);
      ASSERT_TRUE(assign_radicals_in_place(summed, sums, changed_atoms));
      Counts from_sums;
      for (const model::Atom& atom : summed.atoms) from_sums.push_back(atom.body.radical_electrons);
      EXPECT_EQ(from_sums, c.radicals);
    }
  }
}

TEST(AssignRadicals, ChargeBeyondTheOuterElectronsIsNoticed) {
  // Scandium has three outer electrons.
  const auto result = assign_radicals(molecule("Sc+5! Sc+2! Cu+!"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->radical_electrons, (Counts{0, 1, 0}));
  EXPECT_EQ(result->charge_notices,
            (std::vector<RadicalChargeNotice>{{AtomId(0), 21, 5}}));
}

TEST(AssignRadicals, Errors) {
  core_test::Rows three_center = core_test::rows("B! H B!", "0-1 1-2");
  // Bond 1 ends at atom 2, which is marked with ! and so has its bonds summed; that is where the
  // order without a valence value is met.
  three_center.bonds[1].order = model::BondOrder::ThreeCenter;
  const auto bad_bond = assign_radicals(core_test::topology(three_center));
  ASSERT_FALSE(bad_bond);
  EXPECT_EQ(bad_bond.error().variant_name(), "Valence");
  EXPECT_EQ(bad_bond.error().message(), "Bad bond type");

  core_test::Rows unknown = core_test::rows("C C!");
  unknown.atoms[1].atomic_number = 130;
  model::TopologyBlock t;
  t.atoms = unknown.atoms;
  // The adjacency is made for two atoms and no bonds, so the element lookup is the only thing that
  // can fail.
  t.adjacency = model::adjacency_of_valid_topology(2, {});
  const auto lookup = assign_radicals(t);
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().message(),
            "periodic-table field valences is unavailable for atomic number 130");

  // A hand-built block whose adjacency lost a bond.
  model::TopologyBlock broken = molecule("C! C!", "0-1");
  broken.bonds.clear();
  const auto walk = assign_radicals(broken);
  ASSERT_FALSE(walk);
  EXPECT_EQ(walk.error().message(),
            "adjacency for atom 0 references bond 0, out of range for 0 bonds");

  // Counting in place reports the same first error.
  for (model::TopologyBlock faulty : {core_test::topology(three_center), t, broken}) {
    const auto reference = assign_radicals(faulty);
    const auto in_place = assign_radicals_in_place(faulty);
    ASSERT_FALSE(in_place);
    EXPECT_EQ(in_place.error().message(), reference.error().message());
  }
}

}  // namespace
}  // namespace tarvex::core
