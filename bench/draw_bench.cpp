// Drawing drugs: SVG documents and PNG images of the molecules of
// drugbank_7236.smi, read from SMILES (so without 2D coordinates: every
// drawing lays its molecule out first), from tests/data (or the file named
// by TARVEX_BENCH_SMILES). One iteration draws every molecule
// once; the rate counter is drawings per second on one thread.
//
//   BM_DrawSvg        300 x 300 SVG text, layout included
//   BM_DrawSvgLaidOut the same molecules with their 2D coordinates stored
//   BM_DrawPng        300 x 300 PNG images, layout included (every tenth drug)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "ops/coords2d_op.hpp"
#include "ops/draw_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;


const std::vector<ops::Molecule>& drugs() {
  static const std::vector<ops::Molecule> molecules = tarvex::bench::drug_molecules();
  return molecules;
}

const std::vector<ops::Molecule>& laid_out_drugs() {
  static const std::vector<ops::Molecule> molecules = [] {
    std::vector<ops::Molecule> out;
    for (const ops::Molecule& molecule : drugs()) {
      auto laid = ops::with_2d_coordinates_op(molecule, {});
      if (laid) out.push_back(std::move(*laid));
    }
    return out;
  }();
  return molecules;
}

void draw_all(benchmark::State& state, const std::vector<ops::Molecule>& molecules) {
  if (molecules.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : molecules) {
      auto svg = ops::molecule_svg_text(molecule, 300, 300);
      if (!svg) {
        state.SkipWithError(svg.error().message().c_str());
        return;
      }
      bytes += svg->size();
    }
  }
  state.counters["drawings_per_s"] = benchmark::Counter(
      static_cast<double>(molecules.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["svg_bytes"] = static_cast<double>(bytes) /
                                static_cast<double>(state.iterations() * molecules.size());
}

void BM_DrawSvg(benchmark::State& state) { draw_all(state, drugs()); }
void BM_DrawSvgLaidOut(benchmark::State& state) { draw_all(state, laid_out_drugs()); }

void BM_DrawPng(benchmark::State& state) {
  std::vector<const ops::Molecule*> sample;
  for (std::size_t k = 0; k < drugs().size(); k += 10) sample.push_back(&drugs()[k]);
  if (sample.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  for (auto _ : state) {
    for (const ops::Molecule* molecule : sample) {
      auto png = ops::molecule_png(*molecule, 300, 300);
      if (!png) {
        state.SkipWithError(png.error().message().c_str());
        return;
      }
      benchmark::DoNotOptimize(png->data());
    }
  }
  state.counters["images_per_s"] = benchmark::Counter(
      static_cast<double>(sample.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DrawSvg)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawSvgLaidOut)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawPng)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
BENCHMARK_MAIN();
