/*
 * Checks that copies of a molecule share their topology, coordinate, properties and derived blocks
 * until one of them is written. Sharing is seen by comparing the pointers that the block accessors
 * return, and isolation by reading the values back from the untouched copy. A write through a
 * mutable accessor splits off the block concerned if it has another holder, and works in place
 * otherwise.
 */
#include "model/molecule.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace tarvex::model;

// Supplies the starting values the tests look for later: formal charge 0, atom 1 at x = 1.5 and
// the name "ethane".
Molecule ethane_like() {
  std::vector<Atom> atoms = {Atom{AtomId(0), 6, {}}, Atom{AtomId(1), 6, {}}};
  std::vector<Bond> bonds(1);
  bonds[0].begin = AtomId(0);
  bonds[0].end = AtomId(1);
  bonds[0].order = BondOrder::Single;
  CoordinateBlock coordinates;
  coordinates.conformers_3d.push_back(Conformer3D{0, {{0, 0, 0}, {1.5, 0, 0}}, {}, true});
  MoleculeProperties properties;
  properties.name = PropertyText("ethane");
  return Molecule(*topology_from_rows(std::move(atoms), std::move(bonds), {}, {}),
                  std::move(coordinates), std::move(properties));
}

// Compares block pointers, not contents, so blocks that are merely equal do not count as shared.
bool shares_all_blocks(const Molecule& a, const Molecule& b) {
  return a.topology_block() == b.topology_block() && a.coordinate_block() == b.coordinate_block() &&
         a.properties_block() == b.properties_block() && a.derived_block() == b.derived_block();
}

TEST(Molecule, CopiesShareEveryBlock) {
  const Molecule original = ethane_like();
  const Molecule copy = original;  // NOLINT: the copy is the point
  EXPECT_TRUE(shares_all_blocks(original, copy));
  // A default molecule has no atoms, yet its offsets list holds a single 0 and is not empty.
  EXPECT_EQ(Molecule().topology().adjacency.offsets, std::vector<std::uint64_t>{0});
}

// Each write goes through one block's accessor; only that block is copied,
// and only on the side that wrote.
TEST(Molecule, WritingOneCopyNeverChangesTheOther) {
  struct Case {
    const char* name;
    std::function<void(Molecule&)> write;
    std::function<bool(const Molecule&, const Molecule&)> same_block;
  };
  // The derived case changes no value: asking for mutable access is enough to separate the block
  // from the other copy.
  const std::vector<Case> cases = {
      {"topology", [](Molecule& m) { m.mutable_topology().atoms[0].body.formal_charge = 1; },
       [](const Molecule& a, const Molecule& b) {
         return a.topology_block() == b.topology_block();
       }},
      {"coordinates",
       [](Molecule& m) { m.mutable_coordinates().conformers_3d[0].coordinates[1][0] = 9.0; },
       [](const Molecule& a, const Molecule& b) {
         return a.coordinate_block() == b.coordinate_block();
       }},
      {"properties", [](Molecule& m) { m.mutable_properties().name = PropertyText("propane"); },
       [](const Molecule& a, const Molecule& b) {
         return a.properties_block() == b.properties_block();
       }},
      {"derived", [](Molecule& m) { m.mutable_derived(); },
       [](const Molecule& a, const Molecule& b) { return a.derived_block() == b.derived_block(); }},
  };
  for (const auto& c : cases) {
    // A fresh pair for each case starts with four shared blocks, so one write must leave exactly
    // three.
    const Molecule original = ethane_like();
    Molecule copy = original;
    c.write(copy);
    EXPECT_FALSE(c.same_block(original, copy)) << c.name;
    EXPECT_EQ(original.topology().atoms[0].body.formal_charge, 0) << c.name;
    EXPECT_EQ(original.coordinates().conformers_3d[0].coordinates[1][0], 1.5) << c.name;
    EXPECT_EQ(original.properties().name, PropertyText("ethane")) << c.name;
    // The blocks nobody wrote stay shared.
    int shared = (original.topology_block() == copy.topology_block()) +
                 (original.coordinate_block() == copy.coordinate_block()) +
                 (original.properties_block() == copy.properties_block()) +
                 (original.derived_block() == copy.derived_block());
    EXPECT_EQ(shared, 3) << c.name;
  }
}

TEST(Molecule, SoleHolderWritesInPlace) {
  Molecule molecule = ethane_like();
  // A raw pointer is taken on purpose. Keeping the shared handle would add a second holder, and
  // the write below would then copy the block instead of changing it in place.
  const TopologyBlock* before = molecule.topology_block().get();
  molecule.mutable_topology().atoms[1].body.isotope = 13;
  EXPECT_EQ(molecule.topology_block().get(), before);

  // A block kept alive elsewhere is still protected.
  const auto held = molecule.coordinate_block();
  // The held handle is a second owner, so clearing has to work on a new copy: held still sees one
  // conformer while the molecule sees none.
  molecule.mutable_coordinates().conformers_3d.clear();
  EXPECT_EQ(held->conformers_3d.size(), 1u);
  EXPECT_TRUE(molecule.coordinates().conformers_3d.empty());
}

TEST(Molecule, SetReplacesOneBlock) {
  const Molecule original = ethane_like();
  Molecule copy = original;
  // Replaces the whole coordinate block in one copy; the original keeps its conformer, and the
  // topology is still the same block in both.
  copy.set_coordinates(CoordinateBlock{});
  EXPECT_TRUE(copy.coordinates().conformers_3d.empty());
  EXPECT_EQ(original.coordinates().conformers_3d.size(), 1u);
  EXPECT_EQ(original.topology_block(), copy.topology_block());
}

}  // namespace
