// The torsion-preference step of embedding. Reports molecules per second on
// one thread.
//
// Input: the first 500 molecules of the drug set (drugbank_7236.smi) that
// parse, with explicit hydrogens as embedding sees them.
//
//   BM_ParseTables/<text>   parsing an assembled table text with its SMARTS
//                           (once per process in use): 0 version 2 alone,
//                           1 version 2 with the small-ring and macrocycle
//                           tables
//   BM_SelectTorsions/<s>   `find_experimental_torsions` per molecule, the
//                           table already cached: s 0 version 2 with both
//                           ring tables and basic knowledge (the settings of
//                           the current default preset), 1 the torsion
//                           preferences of version 1 alone, 2 basic
//                           knowledge alone
//
//   taskset -c 0 build/release/bench/torsions_bench
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "conformers/conformers.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"

namespace {

using namespace tarvex;

const std::vector<ops::Molecule>& drugs() {
  static const std::vector<ops::Molecule> molecules = [] {
    std::vector<ops::Molecule> out;
    for (const auto& smiles : tarvex::bench::drug_smiles()) {
      if (out.size() >= 500) break;
      auto molecule = ops::molecule_from_smiles(smiles, {});
      if (!molecule || !ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{})) continue;
      if (!ops::cached_valences(*molecule) || ops::cached_ring_info(*molecule) == nullptr) continue;
      out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return molecules;
}

void BM_ParseTables(benchmark::State& state) {
  const bool with_rings = state.range(0) == 1;
  const auto text = conformers::assemble_torsion_preference_text(2, with_rings, with_rings);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto table = conformers::parse_torsion_preference_text(*text);
    rows = table->rows.size();
    benchmark::DoNotOptimize(table);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ParseTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SelectTorsions(benchmark::State& state) {
  const conformers::ExperimentalTorsionSettings settings[] = {
      {.use_exp_torsion_angle_prefs = true, .use_small_ring_torsions = true,
       .use_macrocycle_torsions = true, .use_basic_knowledge = true, .et_version = 2},
      {.use_exp_torsion_angle_prefs = true, .et_version = 1},
      {.use_basic_knowledge = true},
  };
  const auto& chosen = settings[state.range(0)];
  const auto& molecules = drugs();
  std::size_t torsions = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : molecules) {
      const auto caches = ops::cached_valences(molecule);
      conformers::EtkdgDetails details;
      auto done = conformers::find_experimental_torsions(molecule.topology(), *ops::cached_ring_info(molecule),
                                                         caches->explicit_valence, caches->implicit_hydrogens,
                                                         details, chosen);
      if (!done) state.SkipWithError(done.error().message().c_str());
      torsions += details.exp_torsion_atoms.size();
    }
  }
  state.counters["molecules_per_s"] =
      benchmark::Counter(static_cast<double>(molecules.size() * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["torsions_per_molecule"] =
      static_cast<double>(torsions) / static_cast<double>(molecules.size() * state.iterations());
}
BENCHMARK(BM_SelectTorsions)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
