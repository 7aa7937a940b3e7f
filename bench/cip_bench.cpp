// CIP labelling over the drug set: molecules per second, every
// stereo element of every molecule labelled (the default options). Molecules
// are built from SMILES once, outside the timed loop. The counters report
// the labels written and the molecules whose run failed (a digraph over its
// node limit). The data file is $TARVEX_BENCH_SMILES, else drugbank_7236.smi
// of tests/data.
//
// Stereoisomer enumeration over the same set: isomers per second, every
// centre and double bond of each drug flipped (`only_unassigned` off), at
// most 16 isomers per drug, unique by canonical SMILES; once through the
// library alone and once through the operation, which also materialises each
// isomer as a molecule with its valences and rings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "conformers/conformers.hpp"
#include "core/cip/cip.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"
#include "ops/stereoisomers_op.hpp"

namespace {

using tarvex::ops::Molecule;


const std::vector<Molecule>& cip_drugs() {
  static const std::vector<Molecule> molecules = tarvex::bench::drug_molecules();
  return molecules;
}

void BM_CipLabelDrugSet(benchmark::State& state) {
  const auto& molecules = cip_drugs();
  if (molecules.empty()) {
    state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path()).c_str());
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

tarvex::conformers::StereoisomerOptions flip_everything() {
  tarvex::conformers::StereoisomerOptions options;
  options.only_unassigned = false;
  options.max_isomers = 16;
  return options;
}

void BM_StereoisomersDrugSet(benchmark::State& state) {
  const auto& molecules = cip_drugs();
  if (molecules.empty()) {
    state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path()).c_str());
    return;
  }
  const auto options = flip_everything();
  std::int64_t isomers = 0;
  std::int64_t failures = 0;
  for (auto _ : state) {
    isomers = 0;
    failures = 0;
    for (const Molecule& molecule : molecules) {
      auto enumeration = tarvex::conformers::new_stereoisomer_enumeration(
          {molecule.topology(), molecule.coordinates(), molecule.properties()}, options);
      if (!enumeration) {
        ++failures;
        continue;
      }
      for (;;) {
        auto next = tarvex::conformers::next_stereoisomer(*enumeration);
        if (!next) ++failures;
        if (!next || !*next) break;
        ++isomers;
        benchmark::DoNotOptimize(next);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * isomers);
  state.counters["isomers"] = static_cast<double>(isomers);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_StereoisomersDrugSet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StereoisomerOperationDrugSet(benchmark::State& state) {
  const auto& molecules = cip_drugs();
  if (molecules.empty()) {
    state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path()).c_str());
    return;
  }
  const auto options = flip_everything();
  std::int64_t isomers = 0;
  for (auto _ : state) {
    isomers = 0;
    for (const Molecule& molecule : molecules) {
      auto source = tarvex::ops::enumerate_stereoisomers_op(molecule, options);
      if (!source) continue;
      while (auto output = source->next()) {
        if (!*output) break;
        ++isomers;
        benchmark::DoNotOptimize(output);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * isomers);
  state.counters["isomers"] = static_cast<double>(isomers);
}
BENCHMARK(BM_StereoisomerOperationDrugSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
