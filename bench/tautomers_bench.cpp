// Tautomers of drug molecules with the default catalogue and settings.
// Reports molecules per second over the drug set (drugbank_7236.smi, read
// and sanitized as from Python, from tests/data or the file named by
// TARVEX_BENCH_SMILES); every molecule that reads is used.
//
//   BM_CanonicalTautomerDrugs   the canonical tautomer of each molecule
//   BM_EnumerateTautomersDrugs  the enumeration alone, as molecule values
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "ops/smiles_op.hpp"
#include "ops/tautomer_op.hpp"

namespace {

using namespace tarvex;


const std::vector<ops::Molecule>& drugs() {
  static const std::vector<ops::Molecule> molecules = tarvex::bench::drug_molecules();
  return molecules;
}

template <class Run>
void over_drugs(benchmark::State& state, Run run) {
  const auto& molecules = drugs();
  if (molecules.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  std::size_t failed = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : molecules) failed += !run(molecule);
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(molecules.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failed"] = static_cast<double>(failed / state.iterations());
}

void BM_CanonicalTautomerDrugs(benchmark::State& state) {
  const tautomers::TautomerParams params;
  over_drugs(state, [&](const ops::Molecule& m) {
    return ops::canonical_tautomer(m, params).has_value();
  });
}
BENCHMARK(BM_CanonicalTautomerDrugs)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EnumerateTautomersDrugs(benchmark::State& state) {
  const tautomers::TautomerParams params;
  over_drugs(state, [&](const ops::Molecule& m) {
    return ops::enumerate_tautomers(m, params).has_value();
  });
}
BENCHMARK(BM_EnumerateTautomersDrugs)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
