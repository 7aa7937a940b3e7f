// Adding explicit hydrogens: which atoms gain them, in what order, with what
// rows, and how counts, conformers, properties and residue records follow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"
#include "core/hydrogens/hydrogens_borrowed.hpp"
#include "core/elements/valence.hpp"
#include "model/property_value.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;
using core_test::molecule;

// Valence rows for a test molecule. If assignment fails, the failure is recorded and empty rows
// are returned, so the caller carries on with rows that do not fit its atoms.
core::ValenceRows lenient_rows(const model::TopologyBlock& topology) {
  auto rows = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  EXPECT_TRUE(rows.has_value());
  return rows.value_or(core::ValenceRows{});
}

// The form that reads its topology gives what the taking form gives, field
// by field, and leaves the topology it read as it was.
void expect_same_addition(const core::HydrogenAdditionResult& borrowed,
                          const core::HydrogenAdditionResult& taken) {
  EXPECT_EQ(borrowed.topology, taken.topology);
  // Capacity equal to size shows that the atom rows were allocated once at their final length,
  // with no growth while hydrogens were appended.
  EXPECT_TRUE(borrowed.topology.atoms.capacity() == borrowed.topology.atoms.size());
  EXPECT_EQ(borrowed.coordinates, taken.coordinates);
  EXPECT_EQ(borrowed.properties, taken.properties);
  EXPECT_EQ(borrowed.notices, taken.notices);
  EXPECT_EQ(borrowed.valences.explicit_valence, taken.valences.explicit_valence);
  EXPECT_EQ(borrowed.valences.implicit_hydrogens, taken.valences.implicit_hydrogens);
  EXPECT_EQ(borrowed.additions, taken.additions);
  EXPECT_EQ(borrowed.mapping, taken.mapping);
}

// Runs the same input through three entry points: reading the topology with owned rows, reading it
// with viewed rows, and taking it. Each test that goes through this helper therefore also checks
// that the three agree, and the result of the taking form is what it returns.
core::HydrogenAdditionResult add(model::TopologyBlock topology, core::AddHsParams params = {},
                                 model::CoordinateBlock coordinates = {},
                                 model::MoleculeProperties properties = {}) {
  // The rows must be computed while the topology is still whole, since the taking form below moves
  // it away.
  auto rows = lenient_rows(topology);
  // A copy from before the calls, to prove that the reading form did not change its input.
  const model::TopologyBlock before = topology;
  auto borrowed = core::add_hydrogens_from(topology, coordinates, properties, params, nullptr, rows);
  EXPECT_EQ(topology, before);
  // Rows read in place are copied once, with room for the hydrogens.
  auto viewed = core::add_hydrogens_from(
      topology, coordinates, properties, params,
      core::ValenceRowsView{rows.explicit_valence, rows.implicit_hydrogens}, {});
  // This call has to come last: it moves the topology, coordinates and properties that the two
  // reading forms need intact. The rows are passed by name and stay usable.
  auto result = core::add_hydrogens(std::move(topology), std::move(coordinates),
                                    std::move(properties), params, nullptr, rows);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  // All forms must agree on success or failure; the fields are compared only where both sides hold
  // a result.
  EXPECT_EQ(borrowed.has_value(), result.has_value());
  EXPECT_EQ(viewed.has_value(), result.has_value());
  if (borrowed && result) expect_same_addition(*borrowed, *result);
  if (viewed && result) {
    expect_same_addition(*viewed, *result);
    // Only the viewed form is held to an exact capacity for its valence rows, which it has to copy
    // out of memory it does not own.
    EXPECT_EQ(viewed->valences.implicit_hydrogens.capacity(),
              viewed->valences.implicit_hydrogens.size());
  }
  // On failure the caller gets an empty result, so tests assert the atom count before they index
  // into the rows.
  return result ? std::move(*result) : core::HydrogenAdditionResult{};
}

// One carbon becomes five atoms and four bonds. Hydrogen k takes atom index k + 1 and bond index
// k, because new rows are appended after the existing ones, and each bond runs from the parent to
// the hydrogen.
TEST(AddHydrogens, MethaneGainsFourImplicitHydrogensInOrder) {
  const auto result = add(molecule("C"));
  ASSERT_EQ(result.topology.atoms.size(), 5u);
  ASSERT_EQ(result.topology.bonds.size(), 4u);
  for (std::uint64_t k = 0; k < 4; ++k) {
    const auto& h = result.topology.atoms[k + 1];
    EXPECT_EQ(h.atomic_number, 1);
    EXPECT_TRUE(h.body.implicit_hydrogen);
    EXPECT_EQ(h.id.value, k + 1);
    const auto& bond = result.topology.bonds[k];
    EXPECT_EQ(bond.begin.value, 0u);
    EXPECT_EQ(bond.end.value, k + 1);
    EXPECT_EQ(bond.order, model::BondOrder::Single);
    // The fields are the hydrogen's atom index, its bond index, the parent's atom index, and
    // whether the hydrogen came from the implicit count.
    EXPECT_EQ(result.additions[k], (core::HydrogenAddition{k + 1, k, 0, true}));
  }
  // The four hydrogens move from the implicit count to real bonds, so carbon goes from 0 explicit
  // and 4 implicit to 4 and 0, while each hydrogen has a valence of 1 and implies nothing.
  EXPECT_EQ(result.valences.explicit_valence[0], 4);
  EXPECT_EQ(result.valences.implicit_hydrogens[0], 0);
  EXPECT_EQ(result.valences.explicit_valence[1], 1);
  EXPECT_EQ(result.valences.implicit_hydrogens[1], 0);
  // The map keeps the one old atom in place, has no old bonds to keep, and records four added
  // atoms and four added bonds.
  EXPECT_EQ(result.mapping, model::identity_maps_with_additions(1, 0, 4, 4));
}

TEST(AddHydrogens, StoredHydrogensComeFirstAndTheCountIsCleared) {
  // The CH2 carbon stores two hydrogens and implies a third.
  const auto result = add(molecule("CH2 C", "0-1"), core::AddHsParams{.only_on_atoms = {{0}}});
  // The bond to the other carbon uses one of four valences, so 2 stored and 1 implied hydrogen
  // remain. Selecting atom 0 alone keeps the second carbon's three hydrogens out of the count.
  ASSERT_EQ(result.additions.size(), 3u);
  EXPECT_FALSE(result.additions[0].implicit_origin);
  EXPECT_FALSE(result.additions[1].implicit_origin);
  EXPECT_TRUE(result.additions[2].implicit_origin);
  // The stored count has to drop to zero once its hydrogens are atoms of their own, or they would
  // be counted twice.
  EXPECT_EQ(result.topology.atoms[0].body.explicit_hydrogens, 0);
  EXPECT_FALSE(result.topology.atoms[0].body.no_implicit);
}

TEST(AddHydrogens, ExplicitOnlyLeavesTheImplicitCount) {
  const auto result = add(molecule("CH2 C", "0-1"), core::AddHsParams{.explicit_only = true});
  // Only the two stored hydrogens of atom 0 become atoms. The implied ones stay as counts: 1 on
  // the first carbon and 3 on the second.
  EXPECT_EQ(result.additions.size(), 2u);
  EXPECT_EQ(result.valences.implicit_hydrogens[0], 1);
  EXPECT_EQ(result.valences.implicit_hydrogens[1], 3);
}

// A selection that is present but empty picks no atom, unlike an unset selection, which lets every
// atom gain hydrogens. Nothing is added here, but the cleanup of computed properties on atoms and
// on the molecule must still run.
TEST(AddHydrogens, EmptySelectionStillClearsComputedProperties) {
  // One property is registered as computed and one is inserted plainly, so the test can tell a
  // selective cleanup from one that wipes the whole property table.
  auto rows = core_test::rows("C O", "0-1");
  (void)model::add_computed_prop_entry(rows.atoms[0].body.props, "_calc",
                                       model::PropertyValue::int32(1));
  (void)rows.atoms[0].body.props.insert("note", model::PropertyValue::int32(2));
  model::MoleculeProperties properties;
  (void)model::add_computed_prop_entry(properties.props, "_mol", model::PropertyValue::int32(3));
  model::CoordinateBlock coordinates;
  // Two positions for two atoms; the conformer must keep exactly two because no atom is added.
  coordinates.conformers_2d.push_back({0, {{0.0, 0.0}, {1.0, 0.0}}, {}});
  const auto result = add(core_test::topology(std::move(rows)),
                          core::AddHsParams{.only_on_atoms = std::vector<std::uint64_t>{}},
                          coordinates, properties);
  EXPECT_EQ(result.topology.atoms.size(), 2u);
  EXPECT_EQ(result.coordinates.conformers_2d[0].coordinates.size(), 2u);
  // The entry registered as computed is gone, the plain one survives, and the computed entry at
  // molecule level goes as well.
  EXPECT_FALSE(result.topology.atoms[0].body.props.contains("_calc"));
  EXPECT_TRUE(result.topology.atoms[0].body.props.contains("note"));
  EXPECT_FALSE(result.properties.props.contains("_mol"));
}

TEST(AddHydrogens, Failures) {
  struct Case {
    std::string name;
    core::AddHsParams params;
    bool with_rows;
    std::string message;
  };
  // The first case selects atom 2 of a molecule whose last atom is 1. The second has no stored
  // hydrogens and asks for explicit ones only, yet missing valence rows still make it fail, at
  // atom 0.
  const std::vector<Case> cases = {
      {"only_on_atoms names the atom count", core::AddHsParams{.only_on_atoms = {{0, 2}}}, true,
       "add_hydrogens received only_on_atoms id 2 outside 2 atoms"},
      {"no valence rows, even with explicit_only", core::AddHsParams{.explicit_only = true}, false,
       "valence assignment failed: implicit valence is not available for atom 0"},
  };
  for (const auto& c : cases) {
    const auto topology = molecule("C O", "0-1");
    // The optional stays empty unless the case asks for rows, which is how missing valence rows
    // reach the call.
    std::optional<core::ValenceRows> rows;
    if (c.with_rows) rows = lenient_rows(topology);
    // The taking form receives a copy of the const topology, so the reading form below sees the
    // same input and must fail with the same message.
    auto result = core::add_hydrogens(topology, {}, {}, c.params, nullptr, rows);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    auto borrowed = core::add_hydrogens_from(topology, {}, {}, c.params, nullptr, rows);
    ASSERT_FALSE(borrowed.has_value()) << c.name;
    EXPECT_EQ(borrowed.error().message(), c.message) << c.name;
  }
  // Rows of the wrong length.
  auto short_rows = core::ValenceRows{{4}, {4, 2}};
  // The explicit row has one entry for two atoms while the implicit row has the right length, so
  // the message must name explicit_valence and both counts.
  for (const bool borrow : {false, true}) {
    const auto topology = molecule("C O", "0-1");
    auto result = borrow ? core::add_hydrogens_from(topology, {}, {}, {}, nullptr, short_rows)
                         : core::add_hydrogens(topology, {}, {}, {}, nullptr, short_rows);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "hydrogen-removal valence field explicit_valence has 1 rows; expected 2");
  }
  // The viewed rows go through the same length check as the owned ones and give the same message.
  auto viewed = core::add_hydrogens_from(
      molecule("C O", "0-1"), {}, {}, {},
      core::ValenceRowsView{short_rows.explicit_valence, short_rows.implicit_hydrogens}, {});
  ASSERT_FALSE(viewed.has_value());
  EXPECT_EQ(viewed.error().message(),
            "hydrogen-removal valence field explicit_valence has 1 rows; expected 2");
}

TEST(AddHydrogens, AMappingNobodyReadsIsMadeOnlyForTheSdfLists) {
  const auto topology = molecule("O");
  const auto rows = lenient_rows(topology);
  // The view refers to the vectors inside rows, so rows has to outlive each call that uses the
  // view.
  const core::ValenceRowsView view{rows.explicit_valence, rows.implicit_hydrogens};
  // Tells the call that the caller will not look at the mapping, which allows it to be left out of
  // the result.
  const core::AdditionFacts unread{.mapping_unread = true};
  auto bare = core::add_hydrogens_from(topology, {}, {}, {}, view, unread);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->topology.atoms.size(), 3u);
  // Water still gains its two hydrogens; only the mapping comes back in its default, empty state.
  EXPECT_EQ(bare->mapping, model::TopologyIndexMap{});

  // An atom property list holds one value for each atom, so it must be extended when atoms are
  // added, even though the caller declared the mapping unread.
  model::MoleculeProperties properties;
  properties.sdf_property_lists.push_back({model::SdfPropertyListTarget::Atom,
                                           model::PropertyText("charge"),
                                           {model::PropertyValue::int32(5)}});
  auto listed = core::add_hydrogens_from(topology, {}, properties, {}, view, unread);
  ASSERT_TRUE(listed.has_value());
  const auto& values = listed->properties.sdf_property_lists[0].values;
  // Three atoms need three values: the oxygen keeps its own and the hydrogens get empty entries.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_TRUE(values[0].has_value());
  EXPECT_FALSE(values[2].has_value());
}

TEST(AddHydrogens, WhatTheCallerSaysItDoesNotReadLeavesTheRestAsItWas) {
  // Twice over each molecule: the working rows kept between calls start
  // clean. Unsigned rows hold the signed rows' values as converted.
  struct Case {
    const char* atoms;
    const char* bonds;
  };
  for (int round = 0; round < 2; ++round) {
    // The molecules differ in size, so leftovers in working rows from a larger one would show up
    // in the smaller ones of the second round.
    for (const Case& c : {Case{"O", ""}, Case{"C O", "0-1"}, Case{"N C C O Cl", "0-1 1-2 2-3 3-4"}}) {
      const auto topology = molecule(c.atoms, c.bonds);
      const auto rows = lenient_rows(topology);
      const core::ValenceRowsView view{rows.explicit_valence, rows.implicit_hydrogens};
      auto plain = core::add_hydrogens_from(topology, {}, {}, {}, view, {});
      core::UnsignedValenceRows unsigned_rows;
      // The caller owns unsigned_rows and passes its address, so the object has to exist before
      // the call and stay alive through it.
      auto told = core::add_hydrogens_from(
          topology, {}, {}, {}, view,
          {.mapping_unread = true, .additions_unread = true, .unsigned_rows = &unsigned_rows});
      // Both results are dereferenced below, so a failure of either must end the test here.
      ASSERT_TRUE(plain.has_value() && told.has_value()) << c.atoms;
      EXPECT_EQ(told->topology, plain->topology) << c.atoms;
      EXPECT_EQ(told->coordinates, plain->coordinates) << c.atoms;
      // Shows that the plain call did record additions, so the empty list in the told result comes
      // from the flag and not from a molecule that gained nothing.
      EXPECT_FALSE(plain->additions.empty()) << c.atoms;
      EXPECT_TRUE(told->additions.empty()) << c.atoms;
      // When unsigned rows are requested, the values go there and the signed rows in the result
      // stay empty.
      EXPECT_EQ(told->valences, core::ValenceRows{}) << c.atoms;
      // Converts element by element, so the rows can be compared even though their integer types
      // differ.
      const auto as_unsigned = [](const std::vector<std::int32_t>& row) {
        return std::vector<std::uint32_t>(row.begin(), row.end());
      };
      EXPECT_EQ(unsigned_rows.explicit_valence, as_unsigned(plain->valences.explicit_valence));
      EXPECT_EQ(unsigned_rows.implicit_hydrogens, as_unsigned(plain->valences.implicit_hydrogens));
    }
  }
}

// The message has two forms. With a row number it names that row, as in row 4; without one it
// speaks of the plan as a whole.
TEST(AddHydrogens, PlanFailureMessages) {
  namespace errors = tarvex::errors;
  EXPECT_EQ(errors::HydrogenError(errors::HydrogenError::InvalidAdditionPlan{4, "bad atom degree"})
                .message(),
            "invalid hydrogen addition row 4: bad atom degree");
  EXPECT_EQ(errors::HydrogenError(
                errors::HydrogenError::InvalidAdditionPlan{std::nullopt,
                                                           "PDB hydrogen serial exceeds the typed "
                                                           "integer range"})
                .message(),
            "invalid hydrogen addition plan: PDB hydrogen serial exceeds the typed integer range");
}

TEST(AddHydrogens, TrackedIsotopesGoToTheFirstHydrogens) {
  auto rows = core_test::rows("C");
  // Two isotopes are tracked on a carbon that gains four hydrogens. They are handed out in order:
  // atom 1 gets 2, atom 2 gets 3, and the remaining hydrogens have no isotope set.
  rows.atoms[0].body.tracked_isotopic_hydrogens = {2, 3};
  const auto result = add(core_test::topology(std::move(rows)));
  ASSERT_EQ(result.topology.atoms.size(), 5u);
  EXPECT_EQ(result.topology.atoms[1].body.isotope, std::optional<std::uint16_t>(2));
  EXPECT_EQ(result.topology.atoms[2].body.isotope, std::optional<std::uint16_t>(3));
  EXPECT_FALSE(result.topology.atoms[3].body.isotope.has_value());
  // Once the isotopes sit on real atoms the parent's list must be empty, or a later addition would
  // hand them out again.
  EXPECT_TRUE(result.topology.atoms[0].body.tracked_isotopic_hydrogens.empty());
  // Four hydrogens are enough for two isotopes, so there is nothing to report.
  EXPECT_TRUE(result.notices.empty());

  // One hydrogen for two tracked isotopes: one surplus.
  auto water = core_test::rows("O C", "0-1");
  // The oxygen is bonded to a carbon and gains one hydrogen, so of its two tracked isotopes one
  // finds no place.
  water.atoms[0].body.tracked_isotopic_hydrogens = {2, 2};
  const auto methanol =
      add(core_test::topology(std::move(water)), core::AddHsParams{.only_on_atoms = {{0}}});
  // A surplus is a notice, not an error: the addition succeeds, and the notice carries the parent
  // atom and how many isotopes were left over, here 2 - 1 = 1.
  ASSERT_EQ(methanol.notices.size(), 1u);
  EXPECT_EQ(
      methanol.notices[0],
      (core::HydrogenNotice{core::HydrogenNotice::ExtraTrackedIsotopes{model::AtomId(0), 1}}));
}

// Coordinates are not requested here, so the new atoms get zero positions in both kinds of
// conformer. The rows still have to grow from one to three, because positions are matched to atoms
// by index.
TEST(AddHydrogens, ConformersAndSdfListsGrowWithTheAtoms) {
  model::CoordinateBlock coordinates;
  coordinates.conformers_2d.push_back({0, {{1.0, 2.0}}, {}});
  coordinates.conformers_3d.push_back({3, {{1.0, 2.0, 3.0}}, {}, true});
  model::MoleculeProperties properties;
  properties.sdf_property_lists.push_back({model::SdfPropertyListTarget::Atom,
                                           model::PropertyText("charge"),
                                           {model::PropertyValue::int32(5)}});
  const auto result = add(molecule("O"), {}, coordinates, properties);
  ASSERT_EQ(result.topology.atoms.size(), 3u);
  const auto& two_d = result.coordinates.conformers_2d[0].coordinates;
  ASSERT_EQ(two_d.size(), 3u);
  // The oxygen keeps its position at index 0, since hydrogens are appended after it.
  EXPECT_EQ(two_d[0], (std::array<double, 2>{1.0, 2.0}));
  EXPECT_EQ(two_d[2], (std::array<double, 2>{0.0, 0.0}));
  EXPECT_EQ(result.coordinates.conformers_3d[0].coordinates[1],
            (std::array<double, 3>{0.0, 0.0, 0.0}));
  const auto& list = result.properties.sdf_property_lists[0].values;
  ASSERT_EQ(list.size(), 3u);
  // A hydrogen has no value of its own in the list, so its entry is empty instead of a copy of the
  // oxygen's 5.
  EXPECT_TRUE(list[0].has_value());
  EXPECT_FALSE(list[1].has_value());
}

TEST(AddHydrogens, ConformerOfTheWrongLengthIsRefused) {
  model::CoordinateBlock coordinates;
  // One position for a molecule of two atoms: the conformer is already inconsistent before any
  // hydrogen is added.
  coordinates.conformers_3d.push_back({7, {{0.0, 0.0, 0.0}}, {}, true});
  auto topology = molecule("C O", "0-1");
  auto rows = lenient_rows(topology);
  // Calls the library directly because the add helper records a test failure when the addition
  // does not succeed.
  auto result = core::add_hydrogens(topology, coordinates, {}, {}, nullptr, rows);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().variant_name(), "InvalidCoordinates");
}

TEST(AddHydrogens, SkipQueriesLeavesAtomsWithExplicitPredicates) {
  auto topology = molecule("C O", "0-1");
  // The query state runs parallel to the topology, so it gets two atom rows and one bond row.
  model::QueryState query;
  query.atoms.resize(2);
  // Only the origin of the predicate differs between the atoms. The carbon's was derived from the
  // atom itself, so it may still gain hydrogens; the oxygen's was given explicitly, so it is
  // skipped.
  query.atoms[0].predicate_origin = model::PredicateOrigin::CarrierDerived;
  query.atoms[1].predicate_origin = model::PredicateOrigin::Explicit;
  query.bonds.resize(1);
  query.bonds[0].predicate_origin = model::PredicateOrigin::CarrierDerived;
  auto rows = lenient_rows(topology);
  auto result =
      core::add_hydrogens(topology, {}, {}, core::AddHsParams{.skip_queries = true}, &query, rows);
  ASSERT_TRUE(result.has_value());
  // Carbon gains three. The oxygen would have brought a fourth, so both the count and the parent
  // of each addition show that it was left out.
  ASSERT_EQ(result->additions.size(), 3u);
  for (const auto& addition : result->additions) EXPECT_EQ(addition.parent, 0u);
}

// Builds a record in which only the residue number and the serial vary. The other fields are fixed
// so that tests can see whether a new hydrogen inherits them from its parent.
model::AtomPdbResidueInfo residue(std::int32_t number, std::int32_t serial) {
  model::AtomPdbResidueInfo info;
  info.atom_name = " CA ";
  info.serial_number = serial;
  info.residue_name = "ALA";
  info.residue_number = number;
  info.chain_id = "A";
  info.is_hetero_atom = true;
  return info;
}

TEST(AddHydrogens, ResidueRecordsAreNumberedWithinEachResidue) {
  auto rows = core_test::rows("C! C! CH2! C! CH2!", "0-1 1-2 2-3 3-4");
  // Atoms 0 to 2 belong to residue 1 and atoms 3 and 4 to residue 2. The hydrogen-bearing atoms 2
  // and 4 are thus in different residues.
  for (std::int32_t i = 0; i < 5; ++i) {
    rows.atoms[i].body.pdb_residue_info = residue(i < 3 ? 1 : 2, i + 1);
  }
  auto result =
      add(core_test::topology(std::move(rows)), core::AddHsParams{.add_residue_info = true});
  // Two stored hydrogens on each of atoms 2 and 4 make four new atoms, at indices 5 to 8 in parent
  // order.
  ASSERT_EQ(result.topology.atoms.size(), 9u);
  // Names start again at H1 in the second residue, while the serials run on across the boundary
  // between residues.
  const std::vector<std::string> names = {" H1 ", " H2 ", " H1 ", " H2 "};
  const std::vector<std::int32_t> serials = {5, 6, 7, 8};
  const std::vector<std::int32_t> residues = {1, 1, 2, 2};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& info = result.topology.atoms[5 + k].body.pdb_residue_info;
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->atom_name, names[k]);
    EXPECT_EQ(info->serial_number, serials[k]);
    EXPECT_EQ(info->residue_number, residues[k]);
    EXPECT_EQ(info->residue_name, "ALA");
    EXPECT_EQ(info->chain_id, "A");
    EXPECT_TRUE(info->is_hetero_atom);
    // The helper that builds the parents' records sets no occupancy, temperature factor or
    // alternate location, so these values do not come from an explicit setting on the parent.
    EXPECT_EQ(info->occupancy, 1.0);
    EXPECT_EQ(info->temp_factor, 0.0);
    EXPECT_TRUE(info->alt_loc.empty());
  }
  // Without the flag no record is made.
  const auto plain = add(molecule("C"));
  EXPECT_FALSE(plain.topology.atoms[1].body.pdb_residue_info.has_value());
}

TEST(AddHydrogens, HydrogenWithARecordKeepsItAndUsesUpANumber) {
  auto rows = core_test::rows("CH2! H!", "0-1");
  rows.atoms[0].body.pdb_residue_info = residue(1, 1);
  // The hydrogen already in the molecule shares the carbon's residue but has a distinct name, so
  // an overwritten record would be noticed.
  auto named = residue(1, 2);
  named.atom_name = " HX ";
  rows.atoms[1].body.pdb_residue_info = named;
  const auto result =
      add(core_test::topology(std::move(rows)), core::AddHsParams{.add_residue_info = true});
  // Two atoms plus the carbon's two stored hydrogens make four; the new ones sit at indices 2 and
  // 3.
  ASSERT_EQ(result.topology.atoms.size(), 4u);
  EXPECT_EQ(result.topology.atoms[1].body.pdb_residue_info->atom_name, " HX ");
  EXPECT_EQ(result.topology.atoms[2].body.pdb_residue_info->atom_name, " H1 ");
  EXPECT_EQ(result.topology.atoms[3].body.pdb_residue_info->atom_name, " H2 ");
}

TEST(MakeHydrogenCountsExplicit, FoldsImplicitCountsIntoStoredOnes) {
  auto topology = molecule("C O", "0-1");
  const auto rows = lenient_rows(topology);
  // Works on the topology in place and reads the implicit counts from the rows, which are passed
  // by pointer.
  ASSERT_TRUE(core::make_hydrogen_counts_explicit(topology, &rows).has_value());
  // Carbon stores 0 and implies 3, giving 3; oxygen stores 0 and implies 1, giving 1. No atom is
  // added, only the counts move.
  EXPECT_EQ(topology.atoms[0].body.explicit_hydrogens, 3);
  EXPECT_EQ(topology.atoms[1].body.explicit_hydrogens, 1);
  // With the implied hydrogens now stored, the atom is marked so that no further ones are inferred
  // for it.
  EXPECT_TRUE(topology.atoms[0].body.no_implicit);
  // The facts follow the new counts: one bond plus three stored hydrogens give 4 explicit, with 0
  // left implicit.
  EXPECT_EQ(topology.atoms[0].body.source_valence_facts, (model::SourceAtomValenceFacts{4, 0}));

  auto bare = molecule("C");
  // Null rows make the call fail, and the unchanged flag below shows that the atom was not marked
  // before the failure.
  auto failed = core::make_hydrogen_counts_explicit(bare, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(bare.atoms[0].body.no_implicit);
}

}  // namespace
