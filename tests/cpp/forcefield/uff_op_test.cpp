#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/uff_op.hpp"

namespace tarvex::ops {
namespace {

// Ethanol with its hydrogens and a strained geometry.
const char* const kUffOpEthanolMol2 = R"(@<TRIPOS>MOLECULE
ethanol
 9 8 1 0 0
SMALL
NO_CHARGES
@<TRIPOS>ATOM
 1 C1  0.0000  0.0000  0.0000 C.3 1 MOL 0.0
 2 C2  1.7000  0.2000  0.0000 C.3 1 MOL 0.0
 3 O1  2.1000  1.6000  0.2000 O.3 1 MOL 0.0
 4 H1 -0.4000  1.0000  0.1000 H   1 MOL 0.0
 5 H2 -0.3000 -0.6000  0.9000 H   1 MOL 0.0
 6 H3 -0.4000 -0.5000 -0.8000 H   1 MOL 0.0
 7 H4  2.0000 -0.4000  0.8000 H   1 MOL 0.0
 8 H5  2.1000 -0.3000 -0.9000 H   1 MOL 0.0
 9 H6  3.0000  1.7000  0.4000 H   1 MOL 0.0
@<TRIPOS>BOND
 1 1 2 1
 2 2 3 1
 3 1 4 1
 4 1 5 1
 5 1 6 1
 6 2 7 1
 7 2 8 1
 8 3 9 1
)";

Molecule uff_op_ethanol(bool sanitize = true) {
  molfile::Mol2ReadParams params;
  params.remove_hs = false;
  params.sanitize = sanitize;
  auto molecule = molecule_from_mol2_text(kUffOpEthanolMol2, params);
  EXPECT_TRUE(molecule.has_value()) << molecule.error().message();
  return std::move(*molecule);
}

TEST(UffOperation, OptimisesOneConformerOfANewMolecule) {
  const Molecule source = uff_op_ethanol();
  const auto before = source.coordinates().conformers_3d.front().coordinates;
  auto result = with_uff_optimized_op(source);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->status_code, 0);
  EXPECT_FALSE(result->needs_more);
  EXPECT_EQ(source.coordinates().conformers_3d.front().coordinates, before);
  EXPECT_NE(result->molecule.coordinates().conformers_3d.front().coordinates, before);
  EXPECT_EQ(&result->molecule.topology(), &source.topology());
  EXPECT_EQ(&result->molecule.derived(), &source.derived());
  // No iterations on the result: the same energy, reported as unfinished.
  UffMoleculeOptimizationParams none;
  none.max_iterations = 0;
  auto again = with_uff_optimized_op(result->molecule, none);
  ASSERT_TRUE(again.has_value());
  EXPECT_NEAR(again->energy, result->energy, 1e-9 * std::max(1.0, std::abs(result->energy)));
  EXPECT_EQ(again->status_code, 1);
  EXPECT_TRUE(again->needs_more);
  auto start = with_uff_optimized_op(source, none);
  ASSERT_TRUE(start.has_value());
  EXPECT_LT(result->energy, start->energy);

  // Every conformer, on one thread or two: the same outcome as the single run.
  for (std::int32_t threads : {1, 2}) {
    forcefield::UffConformerOptimizationParams params;
    params.num_threads = threads;
    auto all = with_uff_optimized_conformers_op(source, params);
    ASSERT_TRUE(all.has_value()) << all.error().message();
    ASSERT_EQ(all->conformer_results.size(), 1u);
    EXPECT_EQ(all->conformer_results[0].conformer_id, source.coordinates().conformers_3d.front().id);
    EXPECT_EQ(all->conformer_results[0].status, 0);
    EXPECT_NEAR(all->conformer_results[0].energy, result->energy, 1e-9 * std::max(1.0, std::abs(result->energy)));
    EXPECT_EQ(all->molecule.coordinates().conformers_3d, result->molecule.coordinates().conformers_3d);
  }
}

TEST(UffOperation, FailuresNameWhatIsMissing) {
  const Molecule source = uff_op_ethanol();
  UffMoleculeOptimizationParams seven;
  seven.conformer_id = 7;
  auto missing = with_uff_optimized_op(source, seven);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "UFF optimization failed: no stored 3D conformer for selector Some(7)");

  // A molecule without 3D conformers: the conformer is looked for first.
  auto flat = molecule_from_smiles("CCO", smiles::SmilesParseParams{});
  ASSERT_TRUE(flat.has_value());
  auto none = with_uff_optimized_op(*flat);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "UFF optimization failed: no stored 3D conformer for selector None");
  auto none_all = with_uff_optimized_conformers_op(*flat);
  ASSERT_FALSE(none_all.has_value());
  EXPECT_EQ(none_all.error().message(), "UFF optimization failed: no stored 3D conformer for selector None");

  const Molecule unassigned = uff_op_ethanol(false);
  if (unassigned.derived().valence_cache) GTEST_SKIP() << "the reader assigned valences";
  const std::string expected = "derived cache state `valence` field `assignment` has 0 entries, expected 1";
  auto single = with_uff_optimized_op(unassigned);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(single.error().message(), expected);
  auto all = with_uff_optimized_conformers_op(unassigned);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().message(), expected);

  forcefield::UffConformerOptimizationParams no_threads;
  no_threads.num_threads = 0;
  auto refused = with_uff_optimized_conformers_op(source, no_threads);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("UFF optimization failed: ")) << refused.error().message();
}

}  // namespace
}  // namespace tarvex::ops
