// Fingerprints of pre-parsed drug molecules, one core. Reports molecules per
// second (items_per_second).
//
// The molecules are the drug set read from drugbank_7236.smi (sanitized, as
// from Python; TARVEX_BENCH_SMILES names another file), from tests/data.
//
//   BM_Morgan2_2048          Morgan radius 2, 2048 bits, parameter entry point
//   BM_MorganGenerator       the same through a shared generator
//   BM_AtomPair              atom pairs, 2048 bits with count simulation
//   BM_TopologicalTorsion    torsions, 2048 bits with count simulation
//   BM_Path                  topological path fingerprint, defaults (7 bonds, branched)
//   BM_Layered               layered fingerprint, defaults
//   BM_Pattern               pattern fingerprint, 2048 bits
//   BM_Maccs                 the 166 MACCS keys
//   BM_MolecularHash         the 64-bit molecular hash
//   BM_Avalon/bits           the Avalon fingerprint at 512 and 1024 bits, the
//                            molblock round trip (MOL writer, Avalon reader)
//                            included; BM_AvalonMolBlock/bits the same from
//                            MOL text written beforehand
//   BM_MorganBulk/threads    Morgan bulk through a generator on 1 to 15 threads
//   BM_TorsionBulk/threads   torsion bulk through a generator on 1 to 8 threads
//
// The bulk benchmarks also report the process's CPU time per molecule over
// all threads (cpu_us_per_molecule): on a machine other work shares, its
// growth with the thread count is the cost of contention between the
// workers, which the wall-clock rate cannot separate from the sharing.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "fingerprints/avalon/avalon.hpp"
#include "fingerprints/fingerprints.hpp"
#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;
using namespace tarvex::fingerprints;


const std::vector<ops::Molecule>& molecules() {
  static const std::vector<ops::Molecule> out = tarvex::bench::drug_molecules();
  return out;
}

// User and system CPU time of the whole process, in seconds.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `bulk()` over the drug set for each iteration and reports molecules
// per second and the CPU time per molecule.
template <class Bulk>
void run_bulk(benchmark::State& state, std::size_t molecule_count, Bulk&& bulk) {
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    auto result = bulk();
    benchmark::DoNotOptimize(result);
  }
  const double cpu = process_cpu_seconds() - cpu_before;
  const auto items = static_cast<std::int64_t>(state.iterations() * molecule_count);
  state.SetItemsProcessed(items);
  state.counters["cpu_us_per_molecule"] = items > 0 ? cpu * 1e6 / static_cast<double>(items) : 0.0;
}

template <class Compute>
void run_over_molecules(benchmark::State& state, Compute&& compute) {
  const auto& mols = molecules();
  if (mols.empty()) {
    state.SkipWithError("no molecules");
    return;
  }
  std::size_t failures = 0;
  for (auto _ : state) {
    for (const ops::Molecule& m : mols) {
      auto result = compute(m);
      if (!result) ++failures;
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mols.size()));
  state.counters["failures"] = static_cast<double>(failures / std::max<std::size_t>(state.iterations(), 1));
}

void BM_Morgan2_2048(benchmark::State& state) {
  MorganFingerprintParams params;
  params.radius = 2;
  run_over_molecules(state, [&](const ops::Molecule& m) { return compute_morgan_fingerprint(m, params); });
}
BENCHMARK(BM_Morgan2_2048)->Unit(benchmark::kMillisecond);

void BM_AtomPair(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) { return compute_atom_pair_fingerprint(m); });
}
BENCHMARK(BM_AtomPair)->Unit(benchmark::kMillisecond);

void BM_TopologicalTorsion(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) { return compute_topological_torsion_fingerprint(m); });
}
BENCHMARK(BM_TopologicalTorsion)->Unit(benchmark::kMillisecond);

void BM_Path(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) { return topological_path_fingerprint(&m.topology()); });
}
BENCHMARK(BM_Path)->Unit(benchmark::kMillisecond);

void BM_Layered(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) {
    const ops::DerivedCache& derived = m.derived();
    return layered_fingerprint(&m.topology(), derived.ring_info.get());
  });
}
BENCHMARK(BM_Layered)->Unit(benchmark::kMillisecond);

void BM_Pattern(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) {
    return pattern_fingerprint(&m.topology(), m.derived().ring_info.get());
  });
}
BENCHMARK(BM_Pattern)->Unit(benchmark::kMillisecond);

void BM_Maccs(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) { return maccs_fingerprint(m); });
}
BENCHMARK(BM_Maccs)->Unit(benchmark::kMillisecond);

void BM_MolecularHash(benchmark::State& state) {
  run_over_molecules(state, [](const ops::Molecule& m) { return molecular_hash(m); });
}
BENCHMARK(BM_MolecularHash)->Unit(benchmark::kMillisecond);

void BM_Avalon(benchmark::State& state) {
  const avalon::AvalonFingerprintParams params{static_cast<std::uint32_t>(state.range(0)),
                                               avalon::kAvalonDefinedFlags, false};
  run_over_molecules(state, [&](const ops::Molecule& m) {
    return avalon::avalon_fingerprint_of_molecule(m, params);
  });
}
BENCHMARK(BM_Avalon)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_AvalonMolBlock(benchmark::State& state) {
  static const std::vector<std::string> blocks = [] {
    std::vector<std::string> out;
    for (const ops::Molecule& m : molecules()) {
      if (auto text = ops::molecule_to_mol_block(m, {})) out.push_back(std::move(*text));
    }
    return out;
  }();
  const avalon::AvalonFingerprintParams params{static_cast<std::uint32_t>(state.range(0)),
                                               avalon::kAvalonDefinedFlags, false};
  for (auto _ : state) {
    for (const std::string& block : blocks) {
      auto result = avalon::avalon_fingerprint_of_mol_block(block, params);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * blocks.size()));
}
BENCHMARK(BM_AvalonMolBlock)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_MorganGenerator(benchmark::State& state) {
  auto generator = *new_morgan_generator(MorganParams{.radius = 2});
  run_over_molecules(state, [&](const ops::Molecule& m) { return fingerprint_morgan_with_generator(m, generator); });
}
BENCHMARK(BM_MorganGenerator)->Unit(benchmark::kMillisecond);

// The whole drug set through one bulk call on `threads` worker threads; the
// per-core efficiency is the rate divided by threads times the one-thread rate.
void BM_MorganBulk(benchmark::State& state) {
  const auto& mols = molecules();
  std::vector<const ops::Molecule*> pointers;
  for (const auto& m : mols) pointers.push_back(&m);
  auto generator = *new_morgan_generator(MorganParams{.radius = 2});
  const auto threads = static_cast<std::int32_t>(state.range(0));
  run_bulk(state, mols.size(), [&] { return morgan_fingerprints(generator, pointers, threads); });
}
BENCHMARK(BM_MorganBulk)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TorsionBulk(benchmark::State& state) {
  const auto& mols = molecules();
  std::vector<const ops::Molecule*> pointers;
  for (const auto& m : mols) pointers.push_back(&m);
  auto generator = *new_torsion_generator();
  const auto threads = static_cast<std::int32_t>(state.range(0));
  run_bulk(state, mols.size(), [&] { return torsion_fingerprints(generator, pointers, threads); });
}
BENCHMARK(BM_TorsionBulk)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
