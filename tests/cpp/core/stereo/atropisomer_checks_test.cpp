// Input checks before atropisomer wedging, and the hybridization lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/stereo/atropisomer_checks.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;

// Benzene with a hand-made SSSR record.
struct Fixture {
  model::TopologyBlock topology = core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':'));
  core::RingInfo rings;
  Fixture() {
    rings.initialized = true;
    rings.find_type = core::RingFindType::Sssr;
    // Each row lists the rings its atom or bond belongs to, here only ring 0. The number of atom
    // rows is compared with the topology, so it must equal the six atoms.
    rings.atom_members.assign(6, {0});
    rings.bond_members.assign(6, {0});
    rings.atom_rings = {{0, 1, 2, 3, 4, 5}};
    rings.bond_rings = {{0, 1, 2, 3, 4, 5}};
  }
};

// Folds the result into one string, so success and the exact failure message are compared in the
// same way.
std::string failure(const Fixture& f, const core::SelectedConformer& conformer = {},
                    const std::set<std::uint64_t>& bonds = {}) {
  auto checked = core::check_atropisomer_wedge_inputs(f.topology, f.rings, conformer, bonds);
  return checked ? "ok" : checked.error().message();
}

TEST(AtropisomerChecks, RingInformationAndInputs) {
  Fixture f;
  EXPECT_EQ(failure(f), "ok");
  f.rings.find_type = core::RingFindType::SymmSssr;
  EXPECT_EQ(failure(f), "ok");
  f.rings.find_type = core::RingFindType::Fast;
  EXPECT_EQ(failure(f), "ring information must be SSSR or better");
  f.rings.find_type = core::RingFindType::Sssr;
  f.rings.initialized = false;
  EXPECT_EQ(failure(f), "ring information must be SSSR or better");
  f.rings.initialized = true;

  model::Conformer3D short_conformer{2, std::vector<std::array<double, 3>>(5), {}, true};
  Fixture rows;
  // Ring rows and coordinate rows are both one short here. The ring message comes back, so ring
  // membership is checked before the conformer.
  rows.rings.atom_members.resize(5);
  EXPECT_EQ(failure(rows, &short_conformer), "ring atom membership has 5 rows; expected 6");

  Fixture atoms;
  // The row counts stay right; one entry inside ring 0 points past the last atom, so only a check
  // of the ring's own members can catch it.
  atoms.rings.atom_rings.set(0, 3, 9);
  EXPECT_EQ(failure(atoms), "ring atom 9 is out of range for 6 atoms");

  EXPECT_EQ(failure(f, &short_conformer),
            "invalid coordinates: 3D conformer 2 has 5 coordinate rows, expected 6");
  EXPECT_EQ(failure(f, std::monostate{}), "ok");
  // The set is ordered: 3 is a valid bond, 12 is the first index above 5 and is the one reported,
  // and 15 is not named.
  EXPECT_EQ(failure(f, {}, {3, 12, 15}),
            "atropisomer assignment bond 12 is out of range for 6 bonds");
}

TEST(AtropisomerChecks, WedgingRunsOnlyAfterTheChecks) {
  Fixture f;
  auto wedged = core::wedge_atropisomer_bonds_with_ring_info(f.topology, f.rings, {}, {});
  ASSERT_TRUE(wedged.has_value());
  f.rings.find_type = core::RingFindType::Fast;
  EXPECT_FALSE(core::wedge_atropisomer_bonds_with_ring_info(f.topology, f.rings, {}, {}));
}

TEST(AtropisomerChecks, HybridizationLookup) {
  auto rows = core_test::rows("C C");
  rows.atoms[1].body.hybridization = model::Hybridization::Sp3;
  const std::vector<model::Hybridization> list = {model::Hybridization::Sp3,
                                                  model::Hybridization::Sp2};
  // An entry in the list wins over the atom's own value: list[1] is Sp2 while atom 1 stores Sp3.
  // With no list the stored value is returned.
  EXPECT_EQ(core::atropisomer_atom_hybridization(std::span(list), rows.atoms, 1),
            model::Hybridization::Sp2);
  EXPECT_EQ(core::atropisomer_atom_hybridization(std::nullopt, rows.atoms, 1),
            model::Hybridization::Sp3);
}

}  // namespace
