// Tautomers of drug molecules with the default catalogue and settings.
// Reports molecules per second over the drug set (drugbank_7236.smi, read
// and sanitized as from Python, looked for in $TARVEX_SHARED_DATA or the
// shared folder beside the checkout); every molecule that reads is used.
//
//   BM_CanonicalTautomerDrugs   the canonical tautomer of each molecule
//   BM_EnumerateTautomersDrugs  the enumeration alone, as molecule values
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ops/smiles_op.hpp"
#include "ops/tautomer_op.hpp"

namespace {

using namespace tarvex;

std::string drug_path() {
  std::vector<std::filesystem::path> candidates;
  if (const char* env = std::getenv("TARVEX_SHARED_DATA")) candidates.emplace_back(env);
  candidates.emplace_back(TARVEX_SHARED_DATA_DIR);
  for (const auto& folder : candidates) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(folder / "drugbank_7236.smi", ignored)) {
      return (folder / "drugbank_7236.smi").string();
    }
  }
  return {};
}

const std::vector<ops::Molecule>& drugs() {
  static const std::vector<ops::Molecule> molecules = [] {
    std::vector<ops::Molecule> out;
    std::ifstream in(drug_path());
    std::string line;
    while (std::getline(in, line)) {
      auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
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
