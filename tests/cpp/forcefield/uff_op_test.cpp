/*
 * Checks the molecule-level UFF operations: minimising one conformer, minimising all conformers,
 * and evaluating energy and gradient. Each test starts from the ethanol text below, turned into a
 * molecule by one helper, and treats that source as read-only, so results are compared with
 * coordinates copied before the call. Results feed later calls: a minimised molecule goes back in
 * with no iterations, or into the gradient operation, to show that the operations agree on its
 * energy. Failing calls are compared by message text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"
#include "core/elements/valence.hpp"
#include "forcefield/forcefield.hpp"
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

// Hydrogens are kept, so the molecule has all nine atoms of the text and nine coordinate rows.
// Passing false for `sanitize` is how the failure test obtains a molecule whose valence cache may
// be empty. The check is an EXPECT because a fatal gtest assertion needs a function returning
// void.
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
  // This is a copy, not a reference. A reference would follow the stored conformer, and the later
  // comparison could not notice an operation writing into its source.
  const auto before = source.coordinates().conformers_3d.front().coordinates;
  auto result = with_uff_optimized_op(source);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->status_code, 0);
  EXPECT_FALSE(result->needs_more);
  EXPECT_EQ(source.coordinates().conformers_3d.front().coordinates, before);
  EXPECT_NE(result->molecule.coordinates().conformers_3d.front().coordinates, before);
  // Addresses are compared, not contents: the result must share the topology and derived blocks
  // with the source, since only coordinates change. An equal but duplicated block would fail here.
  EXPECT_EQ(&result->molecule.topology(), &source.topology());
  EXPECT_EQ(&result->molecule.derived(), &source.derived());
  // No iterations on the result: the same energy, reported as unfinished.
  UffMoleculeOptimizationParams none;
  none.max_iterations = 0;
  auto again = with_uff_optimized_op(result->molecule, none);
  ASSERT_TRUE(again.has_value());
  // The tolerance is relative with a floor of one unit: an energy of 50 allows 5e-8, and an energy
  // near zero still allows 1e-9.
  EXPECT_NEAR(again->energy, result->energy, 1e-9 * std::max(1.0, std::abs(result->energy)));
  EXPECT_EQ(again->status_code, 1);
  EXPECT_TRUE(again->needs_more);
  // With zero iterations the operation acts as an energy evaluation of the strained start, which
  // gives the upper bound for the minimised energy.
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
    // Results carry the id of the stored conformer, not its position in the list.
    EXPECT_EQ(all->conformer_results[0].conformer_id, source.coordinates().conformers_3d.front().id);
    EXPECT_EQ(all->conformer_results[0].status, 0);
    EXPECT_NEAR(all->conformer_results[0].energy, result->energy, 1e-9 * std::max(1.0, std::abs(result->energy)));
    // Exact equality: neither the thread count nor the choice of operation may change a single bit
    // of the coordinates.
    EXPECT_EQ(all->molecule.coordinates().conformers_3d, result->molecule.coordinates().conformers_3d);
  }
}

// The energy and raw gradient at a stored conformer are a persistent field's
// at the same coordinates; at the minimised conformer the gradient vanishes;
// an isolated atom feels no force. The molecule never changes.
TEST(UffOperation, EnergyAndGradientAtAStoredConformer) {
  const Molecule source = uff_op_ethanol();
  const auto before = source.coordinates().conformers_3d.front().coordinates;
  auto evaluated = uff_energy_gradient_op(source);
  ASSERT_TRUE(evaluated.has_value()) << evaluated.error().message();
  EXPECT_EQ(source.coordinates().conformers_3d.front().coordinates, before);
  // The gradient is one flat row, three values per atom, so nine atoms give 27. Axis d of atom a
  // sits at 3 * a + d; the z value of the last atom is 3 * 8 + 2 = 26.
  ASSERT_EQ(evaluated->gradient.size(), 3 * before.size());
  // The field builder takes signed counts, so the cached ones are converted one by one, keeping
  // atom order. Both rows need one entry per atom.
  core::ValenceRows valences;
  for (std::uint32_t v : source.derived().valence_cache->explicit_valence) {
    valences.explicit_valence.push_back(static_cast<std::int32_t>(v));
  }
  for (std::uint32_t v : source.derived().valence_cache->implicit_hydrogens) {
    valences.implicit_hydrogens.push_back(static_cast<std::int32_t>(v));
  }
  auto field = forcefield::PersistentForceField::build_uff(source.topology(), source.coordinates().conformers_3d,
                                                           &valences, nullptr, {});
  ASSERT_TRUE(field.has_value()) << field.error().message();
  auto expected = field->energy_and_gradient();
  ASSERT_TRUE(expected.has_value());
  // Purely relative, without a floor, which works because the strained start has an energy well
  // away from zero.
  EXPECT_NEAR(evaluated->energy, expected->energy, 1e-12 * std::abs(expected->energy));
  for (std::size_t a = 0; a < before.size(); ++a) {
    for (std::size_t d = 0; d < 3; ++d) {
      EXPECT_NEAR(evaluated->gradient[3 * a + d], expected->gradient[a][d], 1e-10);
    }
  }

  UffMoleculeOptimizationParams tight;
  // The high cap lets the run end by convergence; the gradient bound below needs a nearly
  // stationary geometry.
  tight.max_iterations = 10000;
  auto minimised = with_uff_optimized_op(source, tight);
  ASSERT_TRUE(minimised.has_value());
  auto at_minimum = uff_energy_gradient_op(minimised->molecule);
  ASSERT_TRUE(at_minimum.has_value());
  EXPECT_NEAR(at_minimum->energy, minimised->energy, 1e-9 * std::max(1.0, std::abs(minimised->energy)));
  EXPECT_LT(at_minimum->energy, evaluated->energy);
  // The minimiser stops at a tolerance, so components are small but not exactly zero.
  for (double g : at_minimum->gradient) EXPECT_LT(std::abs(g), 0.05);

  // One atom and no bonds leave no bond, angle or pair term to add up. Energy and gradient
  // therefore stay at exactly 0.0, and the checks need no tolerance.
  auto atom = molecule_from_mol2_text(R"(@<TRIPOS>MOLECULE
argon
 1 0 1 0 0
SMALL
NO_CHARGES
@<TRIPOS>ATOM
 1 Ar1 0.5000 -1.2500 2.0000 Ar 1 MOL 0.0
)",
                                      molfile::Mol2ReadParams{});
  ASSERT_TRUE(atom.has_value()) << atom.error().message();
  auto lone = uff_energy_gradient_op(*atom);
  ASSERT_TRUE(lone.has_value()) << lone.error().message();
  EXPECT_EQ(lone->energy, 0.0);
  EXPECT_EQ(lone->gradient, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(UffOperation, FailuresNameWhatIsMissing) {
  const Molecule source = uff_op_ethanol();
  UffMoleculeOptimizationParams seven;
  // The selector is a conformer id. The message shows it as Some(7), while a call without a
  // selector reports None.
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
  auto none_energy = uff_energy_gradient_op(*flat, UffEvaluationParams{.conformer_id = 2});
  ASSERT_FALSE(none_energy.has_value());
  EXPECT_EQ(none_energy.error().message(), "UFF optimization failed: no stored 3D conformer for selector Some(2)");
  auto none_all = with_uff_optimized_conformers_op(*flat);
  ASSERT_FALSE(none_all.has_value());
  EXPECT_EQ(none_all.error().message(), "UFF optimization failed: no stored 3D conformer for selector None");

  const Molecule unassigned = uff_op_ethanol(false);
  // GTEST_SKIP returns from the test body, so everything below, including the thread-count check,
  // runs only when the cache is empty.
  if (unassigned.derived().valence_cache) GTEST_SKIP() << "the reader assigned valences";
  // All three operations must report the empty cache with the same text, without the prefix that
  // conformer failures carry.
  const std::string expected = "derived cache state `valence` field `assignment` has 0 entries, expected 1";
  auto single = with_uff_optimized_op(unassigned);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(single.error().message(), expected);
  auto all = with_uff_optimized_conformers_op(unassigned);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().message(), expected);
  auto energy = uff_energy_gradient_op(unassigned);
  ASSERT_FALSE(energy.has_value());
  EXPECT_EQ(energy.error().message(), expected);

  forcefield::UffConformerOptimizationParams no_threads;
  // Zero is not a usable thread count. Only the prefix is compared; the full reason goes to the
  // failure output.
  no_threads.num_threads = 0;
  auto refused = with_uff_optimized_conformers_op(source, no_threads);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("UFF optimization failed: ")) << refused.error().message();
}

}  // namespace
}  // namespace tarvex::ops
