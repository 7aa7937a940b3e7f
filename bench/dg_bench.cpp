// The distance-geometry stages of one embedding attempt on molecule-sized
// bounds: a chain with branches of N atoms laid out at tetrahedral angles
// (bond 1.5 angstrom), bounds [d - 0.05, d + 0.05] within three bonds and
// [min(d, 3) - 0.1, d + 1] beyond, one chiral centre. Each iteration starts
// from fresh random four-dimensional coordinates (a fixed sequence),
// minimises the distance-geometry force field until it converges and
// collapses the fourth dimension, as an attempt does.
//
//   BM_DgMinimisation/N        attempts per second for N atoms; compare with
//                              the embedding rate wanted of the whole
//                              attempt (drug molecules with hydrogens have
//                              40 to 70 atoms)
//   BM_DgFieldEvaluation/N     one energy and one gradient of the field at
//                              random coordinates, per second
//   BM_DgStagesDrugs           every force-field stage and check of one
//                              attempt (first minimisation, tetrahedral
//                              check, fourth-dimension collapse, ETKDGv3
//                              torsion refinement, final checks) from a
//                              random box, on the first 200 drug molecules
//                              of drugbank_7236.smi with hydrogens, their
//                              bounds, stereo constraints and torsions made
//                              beforehand; molecules per second, the share
//                              of attempts that passed and the milliseconds
//                              per attempt of the three minimisations
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <fstream>
#include <sstream>

#include "conformers/bounds/bounds_entry.hpp"
#include "conformers/conformers.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/rings/ring_finding.hpp"
#include "drug_set.hpp"
#include "forcefield/minimizer.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;
using namespace tarvex::conformers;

// The atom count is kept beside the bounds because the callers size their coordinate buffers from
// it, as 4 * n values.
struct DgBenchInputs {
  EmbeddingInputs inputs;
  std::uint64_t n = 0;
};

// Builds the synthetic molecule in four steps: positions, bond counts along the tree, distance
// bounds from both, and one chiral set. The generator's seed is fixed, so the same n gives the
// same input in each run. The chiral set names atoms 0 to 3, so n must be at least 4.
DgBenchInputs dg_bench_inputs(std::uint64_t n) {
  // A zig-zag backbone with every third atom branching off the previous one.
  std::vector<std::array<double, 3>> xyz;
  // Atom 0 is its own parent, which marks the root: walks up the tree stop there.
  std::vector<std::uint64_t> parent;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> twist(-3.14159, 3.14159);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == 0) {
      xyz.push_back({0, 0, 0});
      parent.push_back(0);
      continue;
    }
    // Atom 2 hangs on atom 1, and atom 3 goes back to atom 1 as well; atom 4 continues from 3, and
    // atoms 5 and 6 both hang on 4. A parent always has a lower index than its child, so xyz[p]
    // already exists.
    const std::uint64_t p = (i % 3 == 0 && i >= 2) ? i - 2 : i - 1;
    const double t = twist(rng);
    const auto& base = xyz[p];
    // The factors 0.816 and 0.577 form a direction of length about 1 (0.666 + 0.333 for the
    // squares), so each atom lies about 1.5 from its parent whatever the twist, and x grows by
    // 1.224 per bond.
    const double step = 1.5;
    // Directions spread on a cone keep the chain roughly tetrahedral.
    xyz.push_back({base[0] + step * 0.816, base[1] + step * 0.577 * std::cos(t),
                   base[2] + step * 0.577 * std::sin(t)});
    parent.push_back(p);
  }
  // Bond distances between atoms along the tree.
  std::vector<std::vector<std::uint32_t>> hops(n, std::vector<std::uint32_t>(n, 99));
  for (std::uint64_t i = 0; i < n; ++i) {
    hops[i][i] = 0;
    // Walks from atom i towards the root for at most four bonds and fills only row i. For atom 6
    // the parents are 4, 3, 1 and 0, which get 1, 2, 3 and 4. Entries not reached keep 99, which
    // reads as far away below.
    for (std::uint64_t a = i, h = 0; a != 0 && h < 4; a = parent[a], ++h) hops[i][parent[a]] = h + 1;
  }
  DgBenchInputs out;
  out.n = n;
  out.inputs.bounds_matrix = *new_bounds_matrix(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    for (std::uint64_t j = i + 1; j < n; ++j) {
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += (xyz[i][c] - xyz[j][c]) * (xyz[i][c] - xyz[j][c]);
      const double d = std::sqrt(d2);
      // The walk fills only the row of the descendant, so the smaller of the two entries is the
      // one that holds a count, if there is one.
      const bool near = std::min(hops[i][j], hops[j][i]) <= 3;
      // A bonded pair at 1.5 gets 1.45 to 1.55. A far pair at 6 gets 2.9 to 7, since the lower
      // bound is capped at 3 - 0.1, and a far pair at 2.5 gets 2.4 to 3.5. The bounds come from
      // real positions, so one set of coordinates is known to satisfy them.
      out.inputs.bounds_matrix.set_lower(i, j, near ? d - 0.05 : std::min(d, 3.0) - 0.1);
      out.inputs.bounds_matrix.set_upper(i, j, near ? d + 0.05 : d + 1.0);
    }
  }
  // Atom 1 has just three neighbours in the tree, 0, 2 and 3, so the fourth index repeats the
  // centre itself. A change to the branching rule above must keep these indices in step.
  auto centre = std::make_shared<ChiralSet>();
  centre->centre = 1;
  centre->idx1 = 0;
  centre->idx2 = 2;
  centre->idx3 = 3;
  centre->idx4 = 1;
  centre->lower_volume_bound = 2.0;
  centre->upper_volume_bound = 100.0;
  out.inputs.chiral_sets.push_back(centre);
  return out;
}

// Shared by the synthetic and the drug benchmarks. The fourth dimension has a small weight beside
// the chiral term, so atoms can still move through it while the distances settle; a later stage
// collapses it. dg_drug_attempt replaces the basin tolerance with the one from its parameters.
DgForceFieldOptions dg_bench_first_options() {
  DgForceFieldOptions options;
  options.weight_chiral = 1.0;
  options.weight_fourth_dim = 0.1;
  options.basin_size_tolerance = 5.0;
  return options;
}

void BM_DgMinimisation(benchmark::State& state) {
  const DgBenchInputs bench = dg_bench_inputs(static_cast<std::uint64_t>(state.range(0)));
  const EmbedParams params = etkdg_v3_params();
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  std::vector<double> flat(bench.n * 4);
  // The rows are spans over flat, so refilling flat in the loop changes the points without
  // rebuilding them. Resizing flat after this line could leave them dangling.
  const std::vector<std::span<double>> points = point_rows(flat, 4);
  for (auto _ : state) {
    // The generator is not reseeded between iterations, so each one starts elsewhere. The refill
    // and the building of the field are timed along with the minimisation.
    for (double& value : flat) value = coordinate(rng);
    auto field = build_distance_geometry_force_field(bench.inputs.bounds_matrix, points,
                                                     bench.inputs.chiral_sets, dg_bench_first_options());
    if (!field) state.SkipWithError("field not built");
    // Status 0 ends the passes, and so does an error. Reaching the cap of 100 is not treated as a
    // failure: the collapse then starts from the coordinates reached so far.
    for (int pass = 0; pass < 100; ++pass) {
      auto done = forcefield::force_field_minimize_bfgs(*field, 400, params.optimizer_force_tol);
      if (!done || done->status == 0) break;
    }
    auto collapsed = minimize_fourth_dimension(points, bench.n, bench.inputs, params, std::nullopt, 5.0);
    benchmark::DoNotOptimize(collapsed);
  }
  // One item is one attempt, whether or not the collapse succeeded, so items per second are
  // attempts per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DgMinimisation)->Arg(20)->Arg(40)->Arg(70)->Unit(benchmark::kMicrosecond);

void BM_DgFieldEvaluation(benchmark::State& state) {
  const DgBenchInputs bench = dg_bench_inputs(static_cast<std::uint64_t>(state.range(0)));
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  std::vector<double> flat(bench.n * 4);
  for (double& value : flat) value = coordinate(rng);
  const std::vector<std::span<double>> points = point_rows(flat, 4);
  // Built once, outside the loop, so that only the evaluations are timed; the coordinates also
  // stay the same throughout.
  auto field = build_distance_geometry_force_field(bench.inputs.bounds_matrix, points,
                                                   bench.inputs.chiral_sets, dg_bench_first_options());
  // One component for each coordinate, the fourth dimension included: 20 atoms need 80.
  std::vector<double> grad(flat.size());
  for (auto _ : state) {
    auto energy = forcefield::force_field_calc_energy_at(*field, flat);
    auto scale = forcefield::force_field_calc_grad_at(*field, flat, grad);
    benchmark::DoNotOptimize(energy);
    benchmark::DoNotOptimize(scale);
  }
  // One item is an energy and a gradient together.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DgFieldEvaluation)->Arg(20)->Arg(40)->Arg(70)->Unit(benchmark::kMicrosecond);

struct DgDrugRun {
  std::uint64_t n = 0;
  EmbeddingInputs inputs;
};

// Prepares up to count molecules, in file order. A line that fails at any step is skipped and does
// not count towards the limit, so reading goes on until enough have passed or the file ends. A
// file that cannot be opened gives an empty vector.
std::vector<DgDrugRun> dg_drug_runs(std::size_t count, const EmbedParams& params) {
  std::vector<DgDrugRun> runs;
  std::ifstream in(tarvex::bench::drug_set_path());
  std::string line;
  while (runs.size() < count && std::getline(in, line)) {
    std::istringstream fields(line);
    std::string smiles;
    fields >> smiles;
    auto molecule = ops::molecule_from_smiles(smiles, {});
    if (!molecule || !ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{})) continue;
    // Taken after the hydrogens are added, so the size limits, the bounds and the coordinates all
    // count them.
    const model::TopologyBlock& topology = molecule->topology();
    if (topology.atoms.size() < 4 || topology.atoms.size() > 150) continue;
    // The order is fixed by the data: conjugation needs the valences, and hybridization needs
    // both.
    auto valences = core::assign_valences_strict(topology);
    auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
    if (!valences || !rings) continue;
    auto conjugated = core::conjugation_from_valence_rows(topology, *valences);
    if (!conjugated) continue;
    auto hybridization = core::hybridization_from_valence_rows(topology, *valences, *conjugated);
    if (!hybridization) continue;
    const std::vector<std::uint8_t> conjugated_bytes(conjugated->begin(), conjugated->end());
    DgDrugRun run;
    run.n = topology.atoms.size();
    run.inputs.bounds_matrix = *new_bounds_matrix(run.n);
    init_bounds_matrix(run.inputs.bounds_matrix);
    const BoundsMolecule view{topology, *rings, *valences, *hybridization, conjugated_bytes};
    // Fills the bounds matrix and also writes to etkdg_details, which exp_torsion_details_entry
    // receives further down, so this call comes first. A call that succeeds with an outcome other
    // than Ready drops the molecule too.
    auto bounds = setup_initial_bounds(view, run.inputs.bounds_matrix, nullptr, params,
                                       run.inputs.etkdg_details);
    if (!bounds || *bounds != InitialBounds::Ready) continue;
    auto centres = collect_chiral_centres(topology, *rings, nullptr);
    if (!centres) continue;
    run.inputs.chiral_sets = centres->chiral_sets;
    run.inputs.tetrahedral_centres = centres->tetrahedral_centres;
    if (!collect_double_bond_constraints(topology, run.inputs.linear_triples,
                                         run.inputs.stereo_double_bonds, nullptr) ||
        !exp_torsion_details_entry(topology, *rings, valences->explicit_valence,
                                   valences->implicit_hydrogens, run.inputs.etkdg_details, params)) {
      continue;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

// Seconds spent in the first minimisation, the fourth-dimension collapse
// and the torsion refinement.
struct DgStageTimes {
  // These are sums in seconds over all attempts; BM_DgStagesDrugs turns them into means. An
  // attempt that ends early adds nothing to the stages it did not reach.
  double first = 0.0;
  double fourth = 0.0;
  double torsions = 0.0;
};

double dg_seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One attempt's stages; whether it passed them all.
bool dg_drug_attempt(const DgDrugRun& run, const EmbedParams& params, std::vector<double>& flat,
                     std::mt19937& rng, DgStageTimes& times) {
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  // The buffer is reused from one attempt to the next, and molecules differ in size. The resize
  // must come before point_rows, since it may move the storage that the spans refer to.
  flat.resize(4 * run.n);
  // The half-width grows with the cube root of the atom count, so the density in three dimensions
  // stays the same: 27 atoms start within -3 to 3, and 64 within -4 to 4.
  const double side = std::cbrt(static_cast<double>(run.n));
  for (double& value : flat) value = coordinate(rng) * side;
  const auto points = point_rows(flat, 4);
  DgForceFieldOptions first = dg_bench_first_options();
  first.basin_size_tolerance = params.basin_thresh;
  auto start = std::chrono::steady_clock::now();
  auto field = build_distance_geometry_force_field(run.inputs.bounds_matrix, points,
                                                   run.inputs.chiral_sets, first);
  if (!field) return false;
  for (int pass = 0; pass < 100; ++pass) {
    auto done = forcefield::force_field_minimize_bfgs(*field, 400, params.optimizer_force_tol);
    if (!done || done->status == 0) break;
  }
  // Includes building the field, as the clock started before it.
  times.first += dg_seconds_since(start);
  auto energy = forcefield::force_field_calc_energy(*field);
  // The limit is per atom: 40 atoms must end below 2.0 in total. Writing it as a negated "less
  // than" also rejects a NaN energy, which "greater or equal" would let through.
  if (!energy || !(*energy / static_cast<double>(run.n) < 0.05)) return false;
  // An error from a check counts as a failed check, here and in the stages below.
  if (!check_tetrahedral_centers(points, run.n, run.inputs.tetrahedral_centres).value_or(false)) {
    return false;
  }
  start = std::chrono::steady_clock::now();
  const bool collapsed =
      minimize_fourth_dimension(points, run.n, run.inputs, params, std::nullopt, params.basin_thresh)
          .value_or(false);
  // Added before the result is tested, so collapses that fail are in the time as well.
  times.fourth += dg_seconds_since(start);
  if (!collapsed) return false;
  start = std::chrono::steady_clock::now();
  const bool refined = minimize_with_exp_torsions(points, run.n, run.inputs.bounds_matrix,
                                                  &run.inputs.etkdg_details, params)
                           .value_or(false);
  times.torsions += dg_seconds_since(start);
  if (!refined) return false;
  EmbedFailureTracker tracker;
  // These checks, like the energy and tetrahedral checks above, lie outside the three timers, so
  // the stage times add up to less than the whole attempt. The first one to fail ends the chain.
  return check_linear_double_bonds(points, run.n, run.inputs.linear_triples).value_or(false) &&
         final_chiral_checks(points, run.n, run.inputs, false, tracker).value_or(false) &&
         check_double_bond_stereo(points, run.n, run.inputs.stereo_double_bonds).value_or(false);
}

void BM_DgStagesDrugs(benchmark::State& state) {
  const EmbedParams params = etkdg_v3_params();
  const std::vector<DgDrugRun> runs = dg_drug_runs(200, params);
  // Also guards the loop, which would otherwise index an empty vector and take a remainder by
  // zero.
  if (runs.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  std::mt19937 rng(9);
  std::vector<double> flat;
  std::size_t next = 0;
  std::int64_t passed = 0;
  DgStageTimes times;
  for (auto _ : state) {
    // One iteration is one attempt on one molecule, in turn. With 200 molecules, 500 iterations
    // visit the first 100 three times and the rest twice, from new coordinates each time because
    // the generator runs on.
    passed += dg_drug_attempt(runs[next], params, flat, rng, times) ? 1 : 0;
    next = (next + 1) % runs.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["passed"] = benchmark::Counter(static_cast<double>(passed) /
                                                static_cast<double>(state.iterations()));
  state.counters["molecules"] = static_cast<double>(runs.size());
  // Turns seconds into milliseconds per attempt: 0.5 s over 250 iterations gives 2 ms. The divisor
  // counts all attempts, so a later stage's mean is lowered by those that never reached it.
  const double per_attempt = 1e3 / static_cast<double>(state.iterations());
  state.counters["first_ms"] = times.first * per_attempt;
  state.counters["fourth_ms"] = times.fourth * per_attempt;
  state.counters["torsions_ms"] = times.torsions * per_attempt;
}
// Since an iteration covers a single molecule, the longer minimum time spreads the averages over
// more of the set.
BENCHMARK(BM_DgStagesDrugs)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
