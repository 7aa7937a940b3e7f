/*
 * Runs the MMFF operations on methanol parsed from Mol2 text and checks the molecules, energies,
 * atom types and errors they return. Both tests parse their own source molecule, so neither
 * depends on the other. The optimising operation hands back a new molecule with a status, which is
 * why the tests can keep comparing against the untouched source.
 */
#include <gtest/gtest.h>

#include <string>

#include "ops/mmff_op.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::ops {
namespace {

// Methanol with its hydrogens and a rough geometry.
const char* const kMethanolMol2 = R"(@<TRIPOS>MOLECULE
methanol
 6 5 1 0 0
SMALL
NO_CHARGES
@<TRIPOS>ATOM
 1 C1  0.0000  0.0000  0.0000 C.3 1 MOL 0.0
 2 O1  1.5000  0.1000  0.0000 O.3 1 MOL 0.0
 3 H1 -0.4000  1.0000  0.1000 H   1 MOL 0.0
 4 H2 -0.3000 -0.6000  0.9000 H   1 MOL 0.0
 5 H3 -0.4000 -0.5000 -0.8000 H   1 MOL 0.0
 6 H4  1.8000  0.9000  0.3000 H   1 MOL 0.0
@<TRIPOS>BOND
 1 1 2 1
 2 1 3 1
 3 1 4 1
 4 1 5 1
 5 2 6 1
)";

Molecule op_methanol() {
  molfile::Mol2ReadParams params;
  // The typing check reads atom 5, the hydroxyl hydrogen, which is there only while the hydrogens
  // stay as atoms.
  params.remove_hs = false;
  auto molecule = molecule_from_mol2_text(kMethanolMol2, params);
  EXPECT_TRUE(molecule.has_value()) << molecule.error().message();
  return std::move(*molecule);
}

TEST(MmffOperation, OptimisesANewMoleculeAndMarksItPrepared) {
  const Molecule source = op_methanol();
  // Copied, not referenced, so it still holds the starting geometry for the comparison after the
  // optimisation.
  const auto before = source.coordinates().conformers_3d.front().coordinates;
  auto energy_before = mmff_energy_gradient_op(source);
  // The outer level carries an error and the inner one may be empty, so the energy can be read
  // only when both hold a value.
  ASSERT_TRUE(energy_before.has_value() && energy_before->has_value());
  auto result = with_mmff_optimized_op(source);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->status_code, 0);
  EXPECT_FALSE(result->needs_more);
  EXPECT_EQ(source.coordinates().conformers_3d.front().coordinates, before);
  EXPECT_EQ(source.properties().prop("_MMFFSanitized"), nullptr);
  ASSERT_NE(result->molecule.properties().prop("_MMFFSanitized"), nullptr);
  auto energy_after = mmff_energy_gradient_op(result->molecule);
  ASSERT_TRUE(energy_after.has_value() && energy_after->has_value());
  EXPECT_LT((*energy_after)->energy, (*energy_before)->energy);
  // A second run starts from the prepared molecule and stays converged.
  auto again = with_mmff_optimized_op(result->molecule);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->status_code, 0);

  forcefield::MmffOptimizationParams limited;
  // Too few steps for this geometry: running out of iterations gives status 1 with a molecule
  // still returned, not an error.
  limited.max_iterations = 1;
  auto stopped = with_mmff_optimized_op(source, limited);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->status_code, 1);
  EXPECT_TRUE(stopped->needs_more);
}

TEST(MmffOperation, ConformersAndFailures) {
  const Molecule source = op_methanol();
  forcefield::MmffConformerOptimizationParams params;
  params.num_threads = 2;
  auto all = with_mmff_optimized_conformers_op(source, params);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  ASSERT_EQ(all->conformer_results.size(), 1u);
  EXPECT_EQ(all->conformer_results[0].status, 0);

  forcefield::MmffOptimizationParams missing;
  missing.conformer_id = 42;
  auto refused = with_mmff_optimized_op(source, missing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().variant_name(), "MmffOptimization");
  EXPECT_EQ(refused.error().message(),
            "MMFF optimization failed: MMFF constructForceField requires a 3D conformer when conf_id=42");

  auto typed = mmff_properties_op(source, "MMFF94s");
  ASSERT_TRUE(typed.has_value());
  EXPECT_TRUE(typed->is_valid);
  // Indexes count from 0 in Mol2 order: C1 is an alkyl carbon (1), O1 an alcohol oxygen (6), and
  // H4, bonded to O1, a hydroxyl hydrogen (21).
  EXPECT_EQ(typed->atoms[0].atom_type, 1);
  EXPECT_EQ(typed->atoms[1].atom_type, 6);
  EXPECT_EQ(typed->atoms[5].atom_type, 21);
}

}  // namespace
}  // namespace tarvex::ops
