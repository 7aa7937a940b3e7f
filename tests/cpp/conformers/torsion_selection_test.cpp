// Experimental torsion selection on small molecules whose torsions can be
// counted by hand, and over drug molecules: one table torsion per bond, the
// earliest matching row, the same choice whatever the atom order.
#include "conformers/torsions/torsion_selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "conformers/bounds/bounds_entry.hpp"
#include "conformers/torsions/torsion_tables.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/rings/ring_finding.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"
#include "search/substruct_search.hpp"
#include "smiles/write.hpp"
#include "test_paths.hpp"

namespace tarvex::conformers {
namespace {

// Parses the SMILES and adds explicit hydrogens. The tests rely on heavy atoms keeping their
// SMILES positions with the hydrogens after them: butane's carbons are 0 to 3 and its hydrogens
// start at 4. Failures are reported with EXPECT, since a function that returns a value cannot use
// ASSERT.
ops::Molecule hydrogenated_molecule(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  EXPECT_TRUE(ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{}).has_value());
  // The value lives inside the expected, so returning it without the move would copy the molecule.
  return std::move(*molecule);
}

// Runs the selection on the molecule's cached valence and ring rows. The details come in by value:
// a caller can preset forced torsions or fixed atoms, gets the filled copy back, and can use its
// own again for another run.
std::expected<EtkdgDetails, errors::TorsionPreferenceError> select_torsions(const ops::Molecule& molecule,
                                                                   const ExperimentalTorsionSettings& settings,
                                                                   EtkdgDetails details = {}) {
  const auto caches = ops::cached_valences(molecule);
  const core::RingInfo* rings = ops::cached_ring_info(molecule);
  EXPECT_TRUE(caches.has_value() && rings != nullptr);
  auto done = find_experimental_torsions(molecule.topology(), *rings, caches->explicit_valence,
                                         caches->implicit_hydrogens, details, settings);
  if (!done) return std::unexpected(done.error());
  return details;
}

// Members that are not named keep their defaults, so each constant switches on only what it lists.
const ExperimentalTorsionSettings kPrefsOnly{.use_exp_torsion_angle_prefs = true};
const ExperimentalTorsionSettings kKnowledgeOnly{.use_basic_knowledge = true};
const ExperimentalTorsionSettings kEverything{.use_exp_torsion_angle_prefs = true,
                                              .use_small_ring_torsions = true,
                                              .use_macrocycle_torsions = true,
                                              .use_basic_knowledge = true};

using Signs = std::array<std::int32_t, 6>;
using Constants = std::array<double, 6>;

// Puts the two middle atoms in ascending order so that a torsion and its reverse name the same
// bond: {2, 1, 3, 4} and {4, 3, 1, 2} both give (1, 3). The return type copies the numbers out of
// the references that minmax yields.
std::pair<std::int32_t, std::int32_t> central_bond(const std::array<std::int32_t, 4>& atoms) {
  return std::minmax(atoms[1], atoms[2]);
}

TEST(TorsionSelection, EmptyMoleculeAndBadRowsAreTypedErrors) {
  const model::TopologyBlock empty;
  const core::RingInfo rings;
  EtkdgDetails details;
  // Even with every setting on and empty valence rows, the missing atoms are what gets reported.
  auto result = find_experimental_torsions(empty, rings, {}, {}, details, kEverything);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Orvane CrystalFF molecule has no atoms");

  const ops::Molecule ethane = hydrogenated_molecule("CC");
  // Experimental torsion preferences are on, so the tables are read and the version has to be
  // valid.
  auto bad_version = select_torsions(ethane, {.use_exp_torsion_angle_prefs = true, .et_version = 5});
  ASSERT_FALSE(bad_version.has_value());
  EXPECT_EQ(bad_version.error().variant_name(), "InvalidExperimentalTorsionVersion");
  // The version matters only when the tables are read.
  EXPECT_TRUE(select_torsions(ethane, {.use_basic_knowledge = true, .et_version = 5}).has_value());

  // A forced path whose middle atoms are not bonded.
  EtkdgDetails forced;
  // Configuration 1 asks for a torsion, so the bond between atoms 1 and 4 has to be looked up.
  forced.forced_torsions.push_back({{0, 1, 4, 5}, 1});
  auto missing = select_torsions(ethane, kKnowledgeOnly, forced);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "Orvane CrystalFF match for SMARTS 'forced amide/ester' did not contain the central bond "
            "between atoms 1 and 4");
  // Valence rows of the wrong length are the prepared target's error.
  const std::vector<std::int32_t> short_rows(2, 0);
  EtkdgDetails scratch;
  auto target = find_experimental_torsions(ethane.topology(), *ops::cached_ring_info(ethane), short_rows,
                                           short_rows, scratch, kPrefsOnly);
  ASSERT_FALSE(target.has_value());
  EXPECT_EQ(target.error().variant_name(), "PreparedTarget");
}

TEST(TorsionSelection, MethylAcetateTakesTheThirdEsterRowOnce) {
  // Atoms: C0 C1(=O2) O3 C4.
  const ops::Molecule ester = hydrogenated_molecule("CC(=O)OC");
  // Both table versions must give the same row for this bond.
  for (const std::int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    auto details = select_torsions(ester, {.use_exp_torsion_angle_prefs = true, .et_version = version});
    ASSERT_TRUE(details.has_value()) << details.error().message();
    int on_ester_bond = 0;
    for (std::size_t t = 0; t < details->exp_torsion_atoms.size(); ++t) {
      // Torsions on the bonds to the methyl groups are skipped; only the ester bond between C1 and
      // O3 is of interest.
      if (central_bond(details->exp_torsion_atoms[t]) != std::pair{1, 3}) continue;
      ++on_ester_bond;
      // The path starts at the carbonyl oxygen, not at C0. With sign -1 the one-fold term has its
      // minimum at 0 degrees, which puts O2 and C4 on the same side.
      EXPECT_EQ(details->exp_torsion_atoms[t], (std::array<std::int32_t, 4>{2, 1, 3, 4}));
      EXPECT_EQ(details->exp_torsion_angles[t].first, (Signs{-1, 1, 1, 1, 1, 1}));
      EXPECT_EQ(details->exp_torsion_angles[t].second, (Constants{100.0, 0, 0, 0, 0, 0}));
    }
    // Exactly one: once a row has given the bond its torsion, later rows that match it add none.
    EXPECT_EQ(on_ester_bond, 1);
    EXPECT_TRUE(details->improper_atoms.empty());
  }
}

// Many copies of a molecule in one get the table torsions of one copy
// times their number, past the 1000 matches a row's search would stop at
// by default (each copy's chain bonds match their rows in both directions).
TEST(TorsionSelection, ManyCopiesGetTheTorsionsOfOneEach) {
  // Large enough that a row matching one bond per copy in both directions gives 2 * 600 = 1200
  // matches, more than 1000.
  constexpr std::size_t kCopies = 600;
  const std::string one_smiles = "CCCCOC(C)=O";
  std::string all_smiles = one_smiles;
  // The dot separates fragments, so the copies share no bonds and do not influence one another's
  // matches.
  for (std::size_t c = 1; c < kCopies; ++c) all_smiles += "." + one_smiles;
  auto one = select_torsions(hydrogenated_molecule(one_smiles), kPrefsOnly);
  auto all = select_torsions(hydrogenated_molecule(all_smiles), kPrefsOnly);
  ASSERT_TRUE(one.has_value() && all.has_value());
  // Without torsions in the single copy, the product below would hold trivially as 0 = 600 * 0.
  ASSERT_GT(one->exp_torsion_atoms.size(), 1u);
  ASSERT_EQ(all->exp_torsion_atoms.size(), kCopies * one->exp_torsion_atoms.size());
  // Already holds the first copy's angles, so the loop adds the other 599.
  auto expected = one->exp_torsion_angles;
  auto found = all->exp_torsion_angles;
  for (std::size_t c = 1; c < kCopies; ++c) {
    expected.insert(expected.end(), one->exp_torsion_angles.begin(), one->exp_torsion_angles.end());
  }
  // The order in which the copies' torsions come out is not part of the check, so both lists are
  // compared as sorted collections.
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

TEST(TorsionSelection, BenzeneIsHeldFlatOnlyWithBasicKnowledge) {
  const ops::Molecule benzene = hydrogenated_molecule("c1ccccc1");
  auto knowledge = select_torsions(benzene, kKnowledgeOnly);
  ASSERT_TRUE(knowledge.has_value());
  // One record for each ring carbon, since the hydrogens are no improper centres.
  ASSERT_EQ(knowledge->improper_atoms.size(), 6u);
  for (const auto& record : knowledge->improper_atoms) {
    // The fifth entry is the centre's atomic number and the sixth the flag for a carbon bound to
    // oxygen, which is unset in benzene.
    EXPECT_EQ(record[4], 6);
    EXPECT_EQ(record[5], 0);
  }
  ASSERT_EQ(knowledge->exp_torsion_atoms.size(), 6u);
  std::set<std::pair<std::int32_t, std::int32_t>> bonds;
  for (std::size_t t = 0; t < 6; ++t) {
    bonds.insert(central_bond(knowledge->exp_torsion_atoms[t]));
    // Only the two-fold term has a constant. Its sign of -1 puts the minima at 0 and 180 degrees,
    // which keeps the ring flat.
    EXPECT_EQ(knowledge->exp_torsion_angles[t].first, (Signs{1, -1, 1, 1, 1, 1}));
    EXPECT_EQ(knowledge->exp_torsion_angles[t].second, (Constants{0, 100.0, 0, 0, 0, 0}));
  }
  // Six torsions with six distinct central bonds mean one for each ring bond.
  EXPECT_EQ(bonds.size(), 6u);
  auto prefs = select_torsions(benzene, kPrefsOnly);
  ASSERT_TRUE(prefs.has_value());
  // With preferences alone no table row takes the aromatic ring bonds, and the flat-ring terms and
  // impropers come only with basic knowledge.
  EXPECT_TRUE(prefs->exp_torsion_atoms.empty());
  EXPECT_TRUE(prefs->improper_atoms.empty());
}

TEST(TorsionSelection, ImproperFlagMarksCarbonylCarbonsOnly) {
  // Acetone's carbonyl carbon; N-methylpyrrole's trigonal nitrogen.
  const struct {
    const char* smiles;
    // These match entries 1, 4 and 5 of an improper record.
    std::int32_t centre, element, flag;
  } cases[] = {{"CC(C)=O", 1, 6, 1}, {"Cn1cccc1", 1, 7, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smiles);
    auto details = select_torsions(hydrogenated_molecule(c.smiles), kKnowledgeOnly);
    ASSERT_TRUE(details.has_value());
    // Looks the record up by its centre, so the test does not depend on the order of the records.
    const auto record = std::find_if(details->improper_atoms.begin(), details->improper_atoms.end(),
                                     [&](const auto& r) { return r[1] == c.centre; });
    ASSERT_NE(record, details->improper_atoms.end());
    EXPECT_EQ((*record)[4], c.element);
    EXPECT_EQ((*record)[5], c.flag);
  }
}

TEST(TorsionSelection, ForcedAmideComesFirstAndATableRowMayFollowOnItsBond) {
  // N-methylacetamide: C0 C1(=O2) N3 C4.
  const ops::Molecule amide = hydrogenated_molecule("CC(=O)NC");
  EtkdgDetails details;
  // The number after each path is its configuration: 1 gives a torsion with sign +1, 0 one with
  // sign -1, and 2 gives none. Three paths therefore make two torsions.
  details.forced_torsions = {{{0, 1, 3, 4}, 1}, {{2, 1, 3, 4}, 2}, {{0, 1, 3, 4}, 0}};
  auto knowledge = select_torsions(amide, kKnowledgeOnly, details);
  ASSERT_TRUE(knowledge.has_value());
  ASSERT_GE(knowledge->exp_torsion_atoms.size(), 2u);
  EXPECT_EQ(knowledge->exp_torsion_atoms[0], (std::array<std::int32_t, 4>{0, 1, 3, 4}));
  EXPECT_EQ(knowledge->exp_torsion_angles[0].first, (Signs{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(knowledge->exp_torsion_angles[0].second, (Constants{75.0, 0, 0, 0, 0, 0}));
  // The path with configuration 2 left no gap, so the third path's torsion comes second.
  EXPECT_EQ(knowledge->exp_torsion_angles[1].first, (Signs{-1, 1, 1, 1, 1, 1}));

  // The same details serve again because select_torsions worked on a copy, so the torsions of the
  // first run are not in them.
  auto both = select_torsions(amide, kEverything, details);
  ASSERT_TRUE(both.has_value());
  int on_amide_bond = 0;
  for (const auto& atoms : both->exp_torsion_atoms) on_amide_bond += central_bond(atoms) == std::pair{1, 3} ? 1 : 0;
  // A forced torsion does not mark its bond as done, which is why the table can still add one
  // there.
  EXPECT_EQ(on_amide_bond, 3);  // two forced, then the table's own
  EXPECT_EQ(central_bond(both->exp_torsion_atoms[2]), (std::pair{1, 3}));
}

TEST(TorsionSelection, TheBoundsStepsForcedPathsBecomeTheFirstTorsions) {
  // N-methylacetamide and methyl acetate through the run's bounds step with
  // the ETKDGv3 settings: the amide and ester paths it forces trans come
  // first, with a one-fold term of 75, ahead of every table torsion.
  for (const char* smiles : {"CC(=O)NC", "CC(=O)OC"}) {
    SCOPED_TRACE(smiles);
    const ops::Molecule molecule = hydrogenated_molecule(smiles);
    const model::TopologyBlock& topology = molecule.topology();
    // Each step feeds the next: conjugation needs the valences, and hybridization needs both. A
    // failing step throws from value() and ends the test.
    const auto valences = core::assign_valences_strict(topology).value();
    const auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false).value();
    const auto conjugated = core::conjugation_from_valence_rows(topology, valences).value();
    const auto hybridization = core::hybridization_from_valence_rows(topology, valences, conjugated).value();
    // The bounds view takes the conjugation flags as bytes, so they are copied into a byte vector.
    const std::vector<std::uint8_t> conjugated_bytes(conjugated.begin(), conjugated.end());
    const BoundsMolecule view{topology, rings, valences, hybridization, conjugated_bytes};
    auto matrix = new_bounds_matrix(topology.atoms.size()).value();
    init_bounds_matrix(matrix);
    const EmbedParams params = etkdg_v3_params();
    EtkdgDetails details;
    // This call writes the forced paths into details, and the selection below reads them from the
    // same object, so it has to come first.
    ASSERT_TRUE(setup_initial_bounds(view, matrix, nullptr, params, details).has_value());
    std::size_t forced = 0;
    // Configuration 2 paths get no torsion and are left out of the count.
    for (const auto& path : details.forced_torsions) forced += path.configuration != 2 ? 1 : 0;
    // With no forced path the loop below would check nothing and still pass.
    ASSERT_GT(forced, 0u);
    auto chosen = find_experimental_torsions(
        topology, rings, valences.explicit_valence, valences.implicit_hydrogens, details,
        {.use_exp_torsion_angle_prefs = params.use_exp_torsion_angle_prefs,
         .use_small_ring_torsions = params.use_small_ring_torsions,
         .use_macrocycle_torsions = params.use_macrocycle_torsions,
         .use_basic_knowledge = params.use_basic_knowledge,
         .et_version = static_cast<std::int32_t>(params.et_version)});
    ASSERT_TRUE(chosen.has_value()) << chosen.error().message();
    // More torsions than forced paths means that table torsions follow the forced ones.
    ASSERT_GT(details.exp_torsion_atoms.size(), forced);
    std::size_t t = 0;
    for (const auto& path : details.forced_torsions) {
      // Skipping without advancing t keeps path and torsion in step: configurations 1, 2, 0 would
      // use torsions 0 and 1.
      if (path.configuration == 2) continue;
      const auto& atoms = details.exp_torsion_atoms[t];
      EXPECT_EQ(atoms, (std::array<std::int32_t, 4>{static_cast<std::int32_t>(path.atoms[0]),
                                                    static_cast<std::int32_t>(path.atoms[1]),
                                                    static_cast<std::int32_t>(path.atoms[2]),
                                                    static_cast<std::int32_t>(path.atoms[3])}));
      EXPECT_EQ(central_bond(atoms), (std::pair{1, 3}));
      // Configuration 1 gives +1, whose one-fold term has its minimum at 180 degrees; any other
      // that remains gives -1 with the minimum at 0.
      EXPECT_EQ(details.exp_torsion_angles[t].first[0], path.configuration == 1 ? 1 : -1);
      EXPECT_EQ(details.exp_torsion_angles[t].second[0], 75.0);
      ++t;
    }
    // The carbonyl carbon is held planar, its improper flag set.
    const auto carbonyl = std::find_if(details.improper_atoms.begin(), details.improper_atoms.end(),
                                       [](const auto& r) { return r[1] == 1; });
    ASSERT_NE(carbonyl, details.improper_atoms.end());
    EXPECT_EQ((*carbonyl)[5], 1);
  }
}

TEST(TorsionSelection, FixedAtomsPassAMatchOverAndLeaveTheBondOpen) {
  // Butane: the heavy-atom torsion 0-1-2-3 is fixed; a later row gives the
  // middle bond a torsion through hydrogens instead.
  const ops::Molecule butane = hydrogenated_molecule("CCCC");
  EtkdgDetails details;
  // One entry for each atom, hydrogens included, which is 14 for butane; only the four carbons are
  // then set.
  details.constrained_atoms.assign(butane.topology().atoms.size(), 0);
  for (std::size_t a = 0; a < 4; ++a) details.constrained_atoms[a] = 1;
  auto fixed = select_torsions(butane, kPrefsOnly, details);
  ASSERT_TRUE(fixed.has_value());
  int middle = 0;
  for (const auto& atoms : fixed->exp_torsion_atoms) {
    if (central_bond(atoms) != std::pair{1, 2}) continue;
    ++middle;
    // An index of 4 or more is a hydrogen, so at least one end must differ from the fixed path
    // 0-1-2-3.
    EXPECT_TRUE(atoms[0] >= 4 || atoms[3] >= 4);
  }
  // The passed-over match did not use up the bond, and the row that took it later did so once.
  EXPECT_EQ(middle, 1);
}

TEST(TorsionSelection, BridgedRingSystemsGetNoTableTorsion) {
  // Norbornane's rings share two bonds; the bicyclo[2.2.2] cage's three.
  for (const char* smiles : {"C1CC2CCC1C2", "C1CC2CCC1CC2"}) {
    SCOPED_TRACE(smiles);
    const ops::Molecule cage = hydrogenated_molecule(smiles);
    // All tables are on, including the small-ring and macrocycle rows, so a missing torsion cannot
    // be due to a table left out.
    auto details = select_torsions(cage, kEverything);
    ASSERT_TRUE(details.has_value()) << details.error().message();
    const auto& topology = cage.topology();
    for (const auto& atoms : details->exp_torsion_atoms) {
      // Only bonds to hydrogen lie outside the cage.
      EXPECT_TRUE(topology.atoms[atoms[1]].atomic_number == 1 || topology.atoms[atoms[2]].atomic_number == 1)
          << atoms[1] << "-" << atoms[2];
    }
  }
}

TEST(TorsionSelection, RingBondsTakeTheRowsOfTheirRingSize) {
  // The row a bond takes, by its pattern (empty: no table torsion).
  const struct {
    const char* smiles;
    ExperimentalTorsionSettings settings;
    // The middle atoms of the bond by SMILES position, in either order, since the comparison sorts
    // them.
    std::int32_t b, c;
    const char* row;
  } cases[] = {
      {"C1CCCCC1", {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true}, 0, 1,
       "[C;r6:1]@[CX4;r6:2]@;-[CX4;r6:3]@[C;r6:4]"},
      {"C1CCCCC1", kPrefsOnly, 0, 1, ""},
      {"C1CCCCCCC1", {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true}, 0, 1,
       "[C;r8:1]@[CX4;r8:2]@;-[CX4;r8:3]@[C;r8:4]"},
      // A 12-membered lactam: its amide bond, then a plain ring C-C bond.
      {"O=C1CCCCCCCCCCN1", {.use_exp_torsion_angle_prefs = true, .use_macrocycle_torsions = true}, 1, 12,
       "[O:1]=[C;r{9-}:2]@;-[NX3H1;r{9-}:3][C:4]"},
      {"O=C1CCCCCCCCCCN1", {.use_exp_torsion_angle_prefs = true, .use_macrocycle_torsions = true}, 5, 6,
       "[CX4:1][CX4H2;r{9-}:2]@;-[CX4H2;r{9-}:3][CX4:4]"},
      {"O=C1CCCCCCCCCCN1", {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true}, 5, 6, ""},
      // A saturated five-ring bond with a heteroatom has a row of its own; a
      // ring amide bond takes the row that holds six- and seven-ring bonds
      // without one (no terms) before the generic six-fold row can.
      {"C1CCNC1", {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true}, 2, 3,
       "[!#1;r5:1]@[CX4;r5:2]@;-[NX3;r5:3]@[!#1;r5:4]"},
      {"O=C1CCCCN1", {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true}, 1, 6,
       "[!#1;r{6-7}:1]@;~[A;r{6-7}:2]@;-[A,a;r{6-7}:3]@;~[!#1;r{6-7}:4]"},
      {"CCCC", kEverything, 1, 2, "[CX4:1][CX4H2:2]!@;-[CX4H2:3][CX4:4]"},
      {"c1ccc(cc1)-c1ccccc1", kPrefsOnly, 3, 6, "[c:1][c:2]!@;-[c:3][c:4]"},
      {"Cc1ccccc1-c1ccccc1", kPrefsOnly, 6, 7, "[c;$(c-[CX4,F,Cl,Br,I]):1][c:2]!@;-[c:3][c:4]"},
  };
  // Loaded with the small-ring and macrocycle rows so that every pattern named above can be looked
  // up. The selection itself still runs with each case's own settings.
  const auto table = torsion_preference_table(*assemble_torsion_preference_text(2, true, true));
  ASSERT_TRUE(table.has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.smiles) + " " + c.row);
    auto details = select_torsions(hydrogenated_molecule(c.smiles), c.settings);
    ASSERT_TRUE(details.has_value()) << details.error().message();
    const TorsionPreference* expected = nullptr;
    for (const auto& row : (*table)->rows) {
      // A pattern can occur in more than one row, so the loop keeps the first and ignores repeats.
      if (row.smarts == c.row && expected == nullptr) expected = &row;  // the first wins
    }
    // Catches a pattern that is missing from the table: a named row must be found, and only an
    // empty name may leave expected null.
    ASSERT_EQ(expected == nullptr, std::string(c.row).empty());
    int found = 0;
    for (std::size_t t = 0; t < details->exp_torsion_atoms.size(); ++t) {
      // The explicit pair type turns minmax's references into values, which then compare with
      // central_bond's result.
      if (central_bond(details->exp_torsion_atoms[t]) != std::pair<std::int32_t, std::int32_t>(std::minmax(c.b, c.c))) {
        continue;
      }
      ++found;
      // Comes before the reads through expected, and is where a torsion on a bond that should have
      // none is reported.
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(details->exp_torsion_angles[t].first, expected->signs);
      EXPECT_EQ(details->exp_torsion_angles[t].second, expected->force_constants);
    }
    // The count also catches a named row that was not used, which the loop alone would pass over.
    EXPECT_EQ(found, expected == nullptr ? 0 : 1);
  }
}

TEST(TorsionSelection, TraceSwitchesWriteTheirLinesForTheirAtomCount) {
  const auto table = torsion_preference_table(*assemble_torsion_preference_text(2, false, false));
  ASSERT_TRUE(table.has_value());
  const TorsionPreference* butane_row = nullptr;
  for (const auto& row : (*table)->rows) {
    // Points into the table's rows, so the table has to stay alive for the rest of the test.
    if (row.smarts == "[CX4:1][CX4H2:2]!@;-[CX4H2:3][CX4:4]") butane_row = &row;
  }
  ASSERT_NE(butane_row, nullptr);
  // Butane without hydrogen atoms has four atoms; octane with them 26.
  auto butane = ops::molecule_from_smiles("CCCC", smiles::SmilesParseParams{});
  ASSERT_TRUE(butane.has_value());
  const ops::Molecule octane = hydrogenated_molecule("CCCCCCCC");
  ASSERT_EQ(octane.topology().atoms.size(), 26u);

  // Sets the variable only around one selection and returns what that run wrote to stderr. It is
  // unset before returning, so one check does not switch on the trace for the next.
  const auto stderr_of = [&](const char* variable, const char* value, const ops::Molecule& molecule) {
    ::setenv(variable, value, 1);
    ::testing::internal::CaptureStderr();
    // Being non-fatal, a failure here still lets the lambda unset the variable and end the
    // capture.
    EXPECT_TRUE(select_torsions(molecule, kEverything).has_value());
    ::unsetenv(variable);
    return ::testing::internal::GetCapturedStderr();
  };
  // Without hydrogens the middle bond of butane has index 1 and its only heavy-atom path is
  // 0-1-2-3, so the line can be written out up to the signs.
  std::string expected = "row16_torsion_match bond_idx=1 atoms=[0, 1, 2, 3] torsion_idx=" +
                         std::to_string(butane_row->torsion_idx) + " smarts=" + butane_row->smarts +
                         " signs=[";
  // A search from the back limited to position 0 tests for a prefix: it returns 0 if the output
  // starts with the expected text and npos otherwise.
  EXPECT_EQ(stderr_of("TARVEX_ROW16_TORSION_TRACE", "1", *butane).rfind(expected, 0), 0u);
  // Another value, or another atom count, writes nothing.
  EXPECT_EQ(stderr_of("TARVEX_ROW16_TORSION_TRACE", "yes", *butane), "");
  // Octane has 26 atoms and this trace writes for the four of butane, so the output stays empty
  // even with the value that switches it on.
  EXPECT_EQ(stderr_of("TARVEX_ROW16_TORSION_TRACE", "1", octane), "");

  const std::string lines = stderr_of("ORVANE_ROW61_TRACE", "1", octane);
  EXPECT_NE(lines.find("row61_torsion_match bond_idx="), std::string::npos);
  EXPECT_NE(lines.find(" excluded=false already_done=false\n"), std::string::npos);
  const auto details = lines.find(" row61_details exp_torsion_atoms=[[");
  ASSERT_NE(details, std::string::npos);
  // Searching from the start of the details line makes sure that the angles and impropers belong
  // to it and not to an earlier match line.
  EXPECT_NE(lines.find("exp_torsion_angles=[([", details), std::string::npos);
  EXPECT_NE(lines.find("improper_atoms=[]\n", details), std::string::npos);
  // Force constants print as numbers that read back, whole ones with ".0".
  EXPECT_NE(lines.find(".0, "), std::string::npos);
}

// Over drug molecules: the table torsions, keyed by their central bond in
// the first molecule's numbering.
using Chosen = std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<Signs, Constants>>;

// Entry i of to_first is the first molecule's index for atom i of the molecule the details belong
// to. An entry list {2, 0, 1} turns a central bond 0-1 into (0, 2).
Chosen table_torsions(const EtkdgDetails& details, const std::vector<std::uint64_t>& to_first,
                      std::size_t heavy_atoms) {
  Chosen chosen;
  for (std::size_t t = 0; t < details.exp_torsion_atoms.size(); ++t) {
    const auto& atoms = details.exp_torsion_atoms[t];
    const auto b = static_cast<std::uint64_t>(atoms[1]);
    const auto c = static_cast<std::uint64_t>(atoms[2]);
    // Has to precede the lookup, since to_first covers heavy atoms only and a hydrogen's index
    // would run past its end.
    if (b >= heavy_atoms || c >= heavy_atoms) continue;  // a bond to hydrogen
    // The key holds references into to_first, which outlives the loop body; emplace copies the
    // values into the map.
    const auto key = std::minmax(to_first[b], to_first[c]);
    // For a bond already present, emplace keeps the old entry and returns false, so a second
    // torsion on one bond is reported here.
    EXPECT_TRUE(chosen.emplace(key, details.exp_torsion_angles[t]).second)
        << "bond " << key.first << "-" << key.second << " chosen twice";
  }
  return chosen;
}

TEST(TorsionSelection, DrugsGetOneEarliestRowPerBondWhateverTheAtomOrder) {
  std::ifstream in(tarvex::testing::data_file("drugbank_7236.smi"));
  ASSERT_TRUE(in.good());
  const auto table = torsion_preference_table(*assemble_torsion_preference_text(2, true, true));
  ASSERT_TRUE(table.has_value());
  std::string line;
  std::size_t checked = 0;
  std::size_t torsions = 0;
  // A fixed start value makes the shuffled atom orders the same in every run.
  std::uint32_t random_state = 12345;
  for (std::size_t row = 0; std::getline(in, line) && checked < 150; ++row) {
    // Takes every 23rd line, which spreads the sample over the file instead of using only its
    // beginning.
    if (row % 23 != 0) continue;
    // The SMILES ends at the first blank or tab; without one, find_first_of gives npos and the
    // whole line is taken.
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    auto heavy = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    // Lines that do not parse and molecules of more than 80 heavy atoms are passed over and do not
    // count as checked.
    if (!heavy || heavy->topology().atoms.size() > 80) continue;
    SCOPED_TRACE(smiles);
    smiles::SmilesWriteParams write;
    // Canonical order would undo the shuffling, so it is switched off for the random one.
    write.canonical = false;
    auto shuffled = smiles::write_smiles(heavy->topology(), heavy->properties(), ops::cached_ring_info(*heavy),
                                         write, false, &random_state);
    ASSERT_TRUE(shuffled.has_value());
    const std::size_t heavy_atoms = heavy->topology().atoms.size();
    ASSERT_EQ(shuffled->atom_order.size(), heavy_atoms);
    const ops::Molecule first = hydrogenated_molecule(smiles);
    const ops::Molecule second = hydrogenated_molecule(shuffled->text);

    auto a = select_torsions(first, kEverything);
    auto b = select_torsions(second, kEverything);
    ASSERT_TRUE(a.has_value() && b.has_value());
    std::vector<std::uint64_t> identity(heavy_atoms);
    // The first molecule is its own reference, so its atoms map to themselves.
    for (std::size_t i = 0; i < heavy_atoms; ++i) identity[i] = i;
    const Chosen in_first = table_torsions(*a, identity, heavy_atoms);
    // atom_order lists, for each written atom, its index in the original molecule. The shuffled
    // text is parsed in that order, so it serves directly as the map back.
    const Chosen in_second = table_torsions(*b, shuffled->atom_order, heavy_atoms);
    EXPECT_EQ(in_first, in_second);
    torsions += in_first.size();
    // Only the sizes are compared, because these records still carry each molecule's own atom
    // numbers.
    EXPECT_EQ(a->improper_atoms.size(), b->improper_atoms.size());
    EXPECT_EQ(a->exp_torsion_atoms.size(), b->exp_torsion_atoms.size());

    // Brute force: the earliest row with a match on a bond is the row the
    // bond took (bonds of bridged systems and of four rings excepted, and
    // flat-ring terms, which only bonds without a table row receive).
    auto prefs = select_torsions(first, {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true,
                                .use_macrocycle_torsions = true});
    ASSERT_TRUE(prefs.has_value());
    const Chosen chosen = table_torsions(*prefs, identity, heavy_atoms);
    std::map<std::pair<std::uint64_t, std::uint64_t>, const TorsionPreference*> earliest;
    search::SubstructMatchParams params;
    // Matches on the same atoms would otherwise be merged. In a four-membered ring, 0-1-2-3 and
    // 1-2-3-0 use the same atoms but have the central bonds 1-2 and 2-3.
    params.uniquify = false;
    for (const TorsionPreference& preference : (*table)->rows) {
      auto matches = ops::compiled_matches_op(first, *preference.query, params);
      ASSERT_TRUE(matches.has_value());
      for (const auto& match : *matches) {
        // Positions 1 and 2 are the pattern's atoms mapped :2 and :3, the ends of the central
        // bond; the pattern may list its atoms in another order.
        const auto b2 = match.atom_mapping[preference.mapped_atom_positions[1]];
        const auto b3 = match.atom_mapping[preference.mapped_atom_positions[2]];
        // The rows are visited in table order and emplace does not overwrite, so the first row to
        // match a bond stays recorded.
        if (b2 < heavy_atoms && b3 < heavy_atoms) earliest.emplace(std::minmax(b2, b3), &preference);
      }
    }
    for (const auto& [bond, angles] : chosen) {
      // Must hold before the lookups below, because operator[] would insert a null pointer for a
      // bond without a match.
      ASSERT_TRUE(earliest.contains(bond));
      EXPECT_EQ(angles.first, earliest[bond]->signs) << earliest[bond]->smarts;
      EXPECT_EQ(angles.second, earliest[bond]->force_constants) << earliest[bond]->smarts;
    }
    // Every matched bond got its torsion unless it is barred.
    const core::RingInfo* rings = ops::cached_ring_info(first);
    for (const auto& [bond, preference] : earliest) {
      if (chosen.contains(bond)) continue;
      std::uint64_t index = 0;
      // Finds the bond's index by walking the neighbours of its first atom, since the ring
      // information is kept by bond index.
      for (const auto& entry : model::adjacency_neighbors(first.topology().adjacency, bond.first)) {
        if (entry.neighbor.value == bond.second) index = entry.bond.value;
      }
      // A matched bond without a torsion has to lie in a ring; a chain bond left out would fail
      // here.
      EXPECT_FALSE(rings->bond_members[index].empty()) << preference->smarts;  // a bridged or many-ring bond
    }
    ++checked;
  }
  // A file with too few usable lines would otherwise let the test pass after checking little.
  EXPECT_GE(checked, 100u);
  EXPECT_GT(torsions, 5 * checked);  // drug molecules have many rotatable and ring bonds
}

}  // namespace
}  // namespace tarvex::conformers
