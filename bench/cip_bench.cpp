// CIP labelling over the shared drug set: molecules per second, every
// stereo element of every molecule labelled (the default options). Molecules
// are built from SMILES once, outside the timed loop. The counters report
// the labels written and the molecules whose run failed (a digraph over its
// node limit). The data file is $TARVEX_BENCH_SMILES, else drugbank_7236.smi
// of the shared data folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cip/cip.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"

namespace {

using tarvex::ops::Molecule;

std::string cip_data_path() {
  if (const char* path = std::getenv("TARVEX_BENCH_SMILES"); path != nullptr && *path != '\0') {
    return path;
  }
  return std::string(TARVEX_BENCH_DATA_DIR) + "/drugbank_7236.smi";
}

const std::vector<Molecule>& cip_drugs() {
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> out;
    std::ifstream in(cip_data_path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      auto molecule = tarvex::ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return molecules;
}

void BM_CipLabelDrugSet(benchmark::State& state) {
  const auto& molecules = cip_drugs();
  if (molecules.empty()) {
    state.SkipWithError(("no SMILES data at " + cip_data_path()).c_str());
    return;
  }
  std::int64_t labels = 0;
  std::int64_t failures = 0;
  for (auto _ : state) {
    labels = 0;
    failures = 0;
    for (const Molecule& molecule : molecules) {
      auto result = tarvex::core::cip::run_cip_labeler(molecule.blocks()->topology,
                                                       molecule.blocks()->properties, {});
      if (!result) {
        ++failures;
        continue;
      }
      for (const auto& atom : result->topology->atoms) labels += atom.body.props.contains("_CIPCode");
      for (const auto& bond : result->topology->bonds) labels += bond.properties.contains("_CIPCode");
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(molecules.size()));
  state.counters["labels"] = static_cast<double>(labels);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_CipLabelDrugSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
