// SMILES writing over a real drug set: canonical SMILES, non-canonical
// SMILES and random SMILES, each timed on its own over molecules read once
// beforehand. Reports molecules per second. The set is read from
// tests/data/drugbank_7236.smi (or the path in the environment variable
// TARVEX_BENCH_SMILES).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {


// Times three ways of writing SMILES over one shared set of parsed molecules. The set is built on
// first use and then only read, so the benchmarks all work on the same molecules and none of them
// times the parsing. Canonical and non-canonical writing share a loop and differ only in their
// parameters, while random writing has its own loop because it calls another function.
const std::vector<tarvex::smiles::ParsedGraphCarrier>& molecules() {
  static const std::vector<tarvex::smiles::ParsedGraphCarrier> parsed = [] {
    std::vector<tarvex::smiles::ParsedGraphCarrier> out;
    for (const auto& smiles : tarvex::bench::drug_smiles()) {
      auto molecule = tarvex::smiles::parse_smiles(smiles, {}, true);
      // Molecules that fail to parse are left out, so the set can be shorter than the input.
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return parsed;
}

void write_all(benchmark::State& state, const tarvex::smiles::SmilesWriteParams& params) {
  // Fetched before the timed loop, since the first call parses the whole set.
  const auto& set = molecules();
  if (set.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    for (const auto& molecule : set) {
      auto text = tarvex::smiles::write_smiles(molecule.topology, molecule.properties, nullptr, params);
      benchmark::DoNotOptimize(text);
    }
    // Added once per pass, outside the inner loop: 3 passes over 7000 molecules give 21000, which
    // the rate counter divides by the measured time.
    written += set.size();
  }
  state.counters["molecules/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

void BM_CanonicalSmiles(benchmark::State& state) { write_all(state, {}); }

void BM_NonCanonicalSmiles(benchmark::State& state) {
  tarvex::smiles::SmilesWriteParams params;
  params.canonical = false;
  write_all(state, params);
}

void BM_RandomSmiles(benchmark::State& state) {
  const auto& set = molecules();
  if (set.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    for (const auto& molecule : set) {
      // The result is kept in a variable so that DoNotOptimize can stop the compiler from dropping
      // the call.
      auto texts = tarvex::smiles::write_random_smiles(molecule.topology, molecule.properties, nullptr, 1, 0, {});
      benchmark::DoNotOptimize(texts);
    }
    written += set.size();
  }
  state.counters["molecules/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CanonicalSmiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NonCanonicalSmiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSmiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
