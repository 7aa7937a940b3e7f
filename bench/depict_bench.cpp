// 2D coordinate generation over the drug set: molecules per second
// with the default settings, with ring templates, and with canonical
// orientation (the drawing preparation's settings). Molecules are built from
// SMILES once, outside the timed loop.
//
// BM_LayoutQuality lays out every molecule once and reports the quality
// figures as counters: failures, the share of bonds more than 5% off the
// standard length, the share of molecules with two non-bonded atoms closer
// than 0.3 bond lengths, the share of molecules with a planar graph drawn
// with crossing bonds, stereo double bonds drawn against their
// configuration, and the slowest molecule. The data file is
// $TARVEX_BENCH_SMILES, else drugbank_7236.smi of tests/data.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "../tests/cpp/depict/layout_quality.hpp"
#include "depict/coordinate_generation.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"

namespace {

using tarvex::depict::compute_2d_coords;
using tarvex::depict::Coordinate2DParams;
using tarvex::ops::Molecule;


const std::vector<Molecule>& drugs() {
  static const std::vector<Molecule> molecules = tarvex::bench::drug_molecules();
  return molecules;
}

bool skip_without_data(benchmark::State& state) {
  if (!drugs().empty()) return false;
  state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path() + "; set TARVEX_BENCH_SMILES").c_str());
  return true;
}

void run_layouts(benchmark::State& state, const Coordinate2DParams& params) {
  if (skip_without_data(state)) return;
  const auto& molecules = drugs();
  std::uint64_t atoms = 0;
  for (const Molecule& molecule : molecules) atoms += molecule.topology().atoms.size();
  std::uint64_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const Molecule& molecule : molecules) {
      auto layout = compute_2d_coords(molecule.topology(), molecule.properties(), params);
      if (!layout) ++failures;
      benchmark::DoNotOptimize(layout);
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * molecules.size()), benchmark::Counter::kIsRate);
  state.counters["atoms/s"] = benchmark::Counter(static_cast<double>(state.iterations() * atoms),
                                                 benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}

void BM_LayoutDrugSet(benchmark::State& state) { run_layouts(state, {}); }

void BM_LayoutDrugSetTemplates(benchmark::State& state) {
  Coordinate2DParams params;
  params.use_ring_templates = true;
  run_layouts(state, params);
}

void BM_LayoutDrugSetCanonical(benchmark::State& state) {
  Coordinate2DParams params;
  params.canonical_orientation = true;
  run_layouts(state, params);
}

void layout_quality(benchmark::State& state, bool templates) {
  if (skip_without_data(state)) return;
  Coordinate2DParams params;
  params.use_ring_templates = templates;
  std::uint64_t failures = 0, bonds = 0, bonds_off = 0, close = 0, planar = 0, crossing = 0,
                stereo = 0, stereo_wrong = 0;
  double slowest = 0.0;
  for (auto _ : state) {
    failures = bonds = bonds_off = close = planar = crossing = stereo = stereo_wrong = 0;
    for (const Molecule& molecule : drugs()) {
      const auto start = std::chrono::steady_clock::now();
      auto layout = compute_2d_coords(molecule.topology(), molecule.properties(), params);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      slowest = std::max(slowest, seconds);
      if (!layout) {
        ++failures;
        continue;
      }
      const auto quality =
          tarvex::depict::testing::evaluate_layout(molecule.topology(), layout->coordinates);
      bonds += quality.bonds;
      bonds_off += quality.bonds_off;
      close += quality.close_contact ? 1 : 0;
      if (quality.planar) {
        ++planar;
        crossing += quality.crossing ? 1 : 0;
      }
      stereo += quality.stereo_bonds;
      stereo_wrong += quality.stereo_bonds_wrong;
    }
  }
  const double count = static_cast<double>(drugs().size());
  state.counters["molecules"] = count;
  state.counters["failures"] = static_cast<double>(failures);
  state.counters["bonds_off_%"] = 100.0 * static_cast<double>(bonds_off) / static_cast<double>(bonds);
  state.counters["close_contact_%"] = 100.0 * static_cast<double>(close) / count;
  state.counters["planar_crossing_%"] =
      100.0 * static_cast<double>(crossing) / static_cast<double>(planar);
  state.counters["nonplanar"] = count - static_cast<double>(planar);
  state.counters["stereo_bonds"] = static_cast<double>(stereo);
  state.counters["stereo_wrong"] = static_cast<double>(stereo_wrong);
  state.counters["slowest_ms"] = slowest * 1000.0;
}

void BM_LayoutQuality(benchmark::State& state) { layout_quality(state, false); }
void BM_LayoutQualityTemplates(benchmark::State& state) { layout_quality(state, true); }

BENCHMARK(BM_LayoutDrugSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutDrugSetTemplates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutDrugSetCanonical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutQuality)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutQualityTemplates)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
