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
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "conformers/conformers.hpp"
#include "forcefield/minimizer.hpp"

namespace {

using namespace tarvex;
using namespace tarvex::conformers;

struct DgBenchInputs {
  EmbeddingInputs inputs;
  std::uint64_t n = 0;
};

DgBenchInputs dg_bench_inputs(std::uint64_t n) {
  // A zig-zag backbone with every third atom branching off the previous one.
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::uint64_t> parent;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> twist(-3.14159, 3.14159);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i == 0) {
      xyz.push_back({0, 0, 0});
      parent.push_back(0);
      continue;
    }
    const std::uint64_t p = (i % 3 == 0 && i >= 2) ? i - 2 : i - 1;
    const double t = twist(rng);
    const auto& base = xyz[p];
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
      const bool near = std::min(hops[i][j], hops[j][i]) <= 3;
      out.inputs.bounds_matrix.set_lower(i, j, near ? d - 0.05 : std::min(d, 3.0) - 0.1);
      out.inputs.bounds_matrix.set_upper(i, j, near ? d + 0.05 : d + 1.0);
    }
  }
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
  const std::vector<std::span<double>> points = point_rows(flat, 4);
  for (auto _ : state) {
    for (double& value : flat) value = coordinate(rng);
    auto field = build_distance_geometry_force_field(bench.inputs.bounds_matrix, points,
                                                     bench.inputs.chiral_sets, dg_bench_first_options());
    if (!field) state.SkipWithError("field not built");
    for (int pass = 0; pass < 100; ++pass) {
      auto done = forcefield::force_field_minimize_bfgs(*field, 400, params.optimizer_force_tol);
      if (!done || done->status == 0) break;
    }
    auto collapsed = minimize_fourth_dimension(points, bench.n, bench.inputs, params, std::nullopt, 5.0);
    benchmark::DoNotOptimize(collapsed);
  }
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
  auto field = build_distance_geometry_force_field(bench.inputs.bounds_matrix, points,
                                                   bench.inputs.chiral_sets, dg_bench_first_options());
  std::vector<double> grad(flat.size());
  for (auto _ : state) {
    auto energy = forcefield::force_field_calc_energy_at(*field, flat);
    auto scale = forcefield::force_field_calc_grad_at(*field, flat, grad);
    benchmark::DoNotOptimize(energy);
    benchmark::DoNotOptimize(scale);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DgFieldEvaluation)->Arg(20)->Arg(40)->Arg(70)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
