// The force-field stages and checks of an embedding attempt, run one after
// another on real molecules with the bounds, stereo constraints and
// torsions a run derives from their graphs: from random starting
// coordinates, most attempts pass every stage, and those that pass keep
// their bonds within the bounds and their stereo centres as the molecule
// asks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "conformers/bounds/bounds_entry.hpp"
#include "conformers/distance_geometry/dg_force_field.hpp"
#include "conformers/distance_geometry/geometry_checks.hpp"
#include "conformers/stereo_constraints.hpp"
#include "conformers/torsions/torsion_force_field.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/minimizer.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::conformers {
namespace {

// Everything an attempt reads, derived as a run derives it.
struct StagedRun {
  model::TopologyBlock topology;
  core::ValenceRows valences;
  core::RingInfo rings;
  std::vector<model::Hybridization> hybridization;
  // Kept as plain bytes, copied from the conjugation result, because the bounds view takes it
  // together with the other per-atom and per-bond rows.
  std::vector<std::uint8_t> conjugated;
  EmbeddingInputs inputs;
};

// Derives the inputs in order of dependence: hydrogens, topology, valences and rings, conjugation,
// hybridization, then bounds, stereo constraints and torsions. Each step reads results of earlier
// ones, so they cannot be freely reordered.
StagedRun staged_run(const std::string& smiles, const EmbedParams& params) {
  StagedRun run;
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  // Hydrogens go in before the topology is copied, because the atom count taken from it sizes the
  // bounds matrix and the coordinates.
  EXPECT_TRUE(ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{}).has_value());
  run.topology = molecule->topology();
  run.valences = core::assign_valences_strict(run.topology).value();
  run.rings = core::new_symm_sssr_ring_info(core::ring_graph_view(run.topology), false).value();
  const auto conjugated = core::conjugation_from_valence_rows(run.topology, run.valences).value();
  run.hybridization =
      core::hybridization_from_valence_rows(run.topology, run.valences, conjugated).value();
  run.conjugated.assign(conjugated.begin(), conjugated.end());
  const std::uint64_t n = run.topology.atoms.size();
  run.inputs.bounds_matrix = *new_bounds_matrix(n);
  // The fresh matrix is initialised before setup_initial_bounds works on it.
  init_bounds_matrix(run.inputs.bounds_matrix);
  const BoundsMolecule view{run.topology, run.rings, run.valences, run.hybridization, run.conjugated};
  auto bounds = setup_initial_bounds(view, run.inputs.bounds_matrix, nullptr, params,
                                     run.inputs.etkdg_details);
  EXPECT_TRUE(bounds.has_value() && *bounds == InitialBounds::Ready) << smiles;
  auto centres = collect_chiral_centres(run.topology, run.rings, nullptr);
  EXPECT_TRUE(centres.has_value()) << smiles;
  run.inputs.chiral_sets = centres->chiral_sets;
  run.inputs.tetrahedral_centres = centres->tetrahedral_centres;
  EXPECT_TRUE(collect_double_bond_constraints(run.topology, run.inputs.linear_triples,
                                              run.inputs.stereo_double_bonds, nullptr)
                  .has_value());
  // Fills the same details object that setup_initial_bounds was given, so it comes after that
  // call; the torsion stage reads it later.
  EXPECT_TRUE(exp_torsion_details_entry(run.topology, run.rings, run.valences.explicit_valence,
                                        run.valences.implicit_hydrogens, run.inputs.etkdg_details,
                                        params)
                  .has_value());
  return run;
}

// One attempt from random coordinates; "passed" or the first failed stage.
std::string staged_attempt(const StagedRun& run, const EmbedParams& params, std::vector<double>& flat,
                           std::mt19937& rng) {
  const std::uint64_t n = run.topology.atoms.size();
  std::uniform_real_distribution<double> coordinate(-0.5, 0.5);
  flat.assign(4 * n, 0.0);
  // Scales the draw to plus or minus the cube root of n, so the box volume grows with the atom
  // count and the density stays alike. Alanine with its 13 atoms gets coordinates between about
  // -2.35 and 2.35.
  for (double& value : flat) value = coordinate(rng) * 2.0 * std::cbrt(static_cast<double>(n));
  // The rows point into the caller's vector, which is how the final coordinates get back to the
  // test.
  const auto points = point_rows(flat, 4);
  DgForceFieldOptions first;
  // The first stage weights chirality fully and the fourth coordinate lightly, so atoms can still
  // pass around each other through the extra dimension while the stereo centres settle.
  first.weight_chiral = 1.0;
  first.weight_fourth_dim = 0.1;
  first.basin_size_tolerance = params.basin_thresh;
  auto field = build_distance_geometry_force_field(run.inputs.bounds_matrix, points,
                                                   run.inputs.chiral_sets, first);
  EXPECT_TRUE(field.has_value());
  for (int pass = 0; pass < 50; ++pass) {
    auto done = forcefield::force_field_minimize_bfgs(*field, 400, params.optimizer_force_tol);
    EXPECT_TRUE(done.has_value());
    // A failed EXPECT does not leave the function, so the missing result is tested before its
    // status is read.
    if (!done || done->status == 0) break;
  }
  // The limit is per atom: 13 atoms may keep a total energy just under 0.65. Written as a negated
  // less-than so that a NaN energy counts as a failure too.
  if (!(*forcefield::force_field_calc_energy(*field) / static_cast<double>(n) < 0.05)) return "first";
  if (!check_tetrahedral_centers(points, n, run.inputs.tetrahedral_centres).value()) return "tetrahedral";
  auto collapsed = minimize_fourth_dimension(points, n, run.inputs, params, std::nullopt, params.basin_thresh);
  EXPECT_TRUE(collapsed.has_value());
  // An error counts as a failed stage here; the EXPECT above has already recorded it.
  if (!collapsed.value_or(false)) return "fourth";
  // Runs after the fourth coordinate has been collapsed, so that the torsions act on what is by
  // then a three-dimensional structure.
  auto refined = minimize_with_exp_torsions(points, n, run.inputs.bounds_matrix,
                                            &run.inputs.etkdg_details, params);
  EXPECT_TRUE(refined.has_value()) << refined.error().message();
  if (!refined.value_or(false)) return "torsions";
  // The remaining checks only read the refined coordinates. Their order decides which name is
  // reported when several would fail.
  if (!check_linear_double_bonds(points, n, run.inputs.linear_triples).value()) return "linear";
  EmbedFailureTracker tracker;
  if (!final_chiral_checks(points, n, run.inputs, false, tracker).value()) return "chiral";
  if (!check_double_bond_stereo(points, n, run.inputs.stereo_double_bonds).value()) return "stereo";
  return "passed";
}

TEST(DgStages, RandomStartsOfRealMoleculesPassAndKeepTheirGeometry) {
  const EmbedParams params = etkdg_v3_params();
  const std::vector<std::string> molecules = {
      "C[C@H](N)C(=O)O",          // alanine: one tagged centre
      "C[C@@H](O)[C@H](C)CC",     // two tagged centres
      "C/C=C/C(=O)N(C)C",         // E double bond, amide
      "O=C1CC[C@H](C)CC1",        // ring with a centre
      "CC(=O)Nc1ccc(O)cc1",       // paracetamol: planar amide and ring
      "C1CC2CCC1C2",              // bridged bicycle: bridgehead centres
  };
  // All molecules share one generator, so inserting a molecule changes the starting points of
  // those listed after it.
  std::mt19937 rng(2026);
  for (const std::string& smiles : molecules) {
    SCOPED_TRACE(smiles);
    // The inputs are derived once per molecule and stay const, so attempts differ only in their
    // starting coordinates.
    const StagedRun run = staged_run(smiles, params);
    const std::uint64_t n = run.topology.atoms.size();
    int passed = 0;
    std::string failures;
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::vector<double> flat;
      const std::string outcome = staged_attempt(run, params, flat, rng);
      if (outcome != "passed") {
        // Collects the names of the failed stages, so a low pass count shows where attempts were
        // lost.
        failures += outcome + " ";
        continue;
      }
      ++passed;
      const auto points = point_rows(flat, 4);
      // Includes the bonds to hydrogen, since the topology was taken after they were added.
      for (const auto& bond : run.topology.bonds) {
        const std::uint64_t a = bond.begin.value;
        const std::uint64_t b = bond.end.value;
        double d2 = 0.0;
        for (int c = 0; c < 3; ++c) d2 += std::pow(points[a][c] - points[b][c], 2);
        // Compares with the middle of the bounds and allows 10 percent: bounds of 1.50 and 1.54
        // give 1.52 and a tolerance of 0.152.
        const double middle = 0.5 * (run.inputs.bounds_matrix.lower(a, b) + run.inputs.bounds_matrix.upper(a, b));
        EXPECT_NEAR(std::sqrt(d2), middle, 0.1 * middle) << "bond " << a << "-" << b;
      }
      for (const auto& set : run.inputs.chiral_sets) {
        const double v = chiral_volume(set->idx1, set->idx2, set->idx3, set->idx4, points, n).value();
        // Only the signs are compared. A lower bound of 5 needs a positive volume, and one of -100
        // a negative one, as -100 times -6 is positive. The bound must not be zero, or no volume
        // could pass.
        EXPECT_GT(v * set->lower_volume_bound, 0.0) << "centre " << set->centre;
      }
    }
    // Random boxes are a rougher start than the metric matrix; the attempt
    // loop retries the rest.
    EXPECT_GE(passed, 8) << "failed stages: " << failures;
  }
}

}  // namespace
}  // namespace tarvex::conformers
