// Alignment and RMSD of drug-sized molecules with made-up conformers
// (random coordinates; the arithmetic does not care whether they are
// chemically sensible).
//
//   BM_BestRmsdPair/0        best_alignment_to_reference of two conformers of
//                            a drug with amides and a carboxylate (a few
//                            symmetric maps, terminal groups symmetrized),
//                            the maps enumerated by each call; pairs per
//                            second
//   BM_BestRmsdPair/1        the same for a drug without conjugated terminal
//                            groups (twelve maps: the six of a
//                            trifluoromethyl group times the flip of a
//                            piperidine ring)
//   BM_BestRmsdPair/2, /3    the two drugs read with explicit hydrogens
//                            (ignored, the default: the search leaves
//                            them out and only checks that they fit)
//   BM_BestRmsdOverMaps      the fit alone over the maps of that molecule
//   BM_AllConformerRmsd/T    all_conformer_best_rmsds of 100 conformers of a
//                            drug (4,950 pairs) on T threads; compare the
//                            rates of T = 1 and T = 8 for the efficiency on
//                            idle cores, and the CPU time per pair of all
//                            threads (cpu_us_per_pair) for the overhead of
//                            the split on cores that others share;
//                            `efficiency` is pairs/s over T times the
//                            one-thread rate of the same process (run the
//                            1-thread case in the same filter)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <random>

#include "align/align.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/substruct_op.hpp"

namespace {

using namespace tarvex;

constexpr const char* kDrugs[] = {"CC(=O)Nc1ccc(OCC(=O)[O-])cc1C(=O)N1CCC(CC1)c1ccncc1",
                                  "CN1CCC(CC1)Oc1ccc(Cl)cc1C(F)(F)F"};

struct Posed {
  ops::Molecule molecule;
  model::CoordinateBlock coordinates;
  [[nodiscard]] align::AlignMolecule view() const {
    return align::AlignMolecule{&molecule.topology(), &coordinates, ops::cached_ring_info(molecule)};
  }
};

// Drugs 2 and 3 are drugs 0 and 1 with explicit hydrogens.
Posed posed(std::size_t conformers, std::uint32_t seed, std::size_t drug = 0) {
  Posed out{*ops::molecule_from_smiles(kDrugs[drug % 2], {}), {}};
  if (drug >= 2) out.molecule = *ops::with_hydrogens_op(out.molecule, {});
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> coordinate(-6.0, 6.0);
  for (std::size_t c = 0; c < conformers; ++c) {
    model::Conformer3D conformer;
    conformer.id = c;
    conformer.coordinates.resize(out.molecule.topology().atoms.size());
    for (auto& row : conformer.coordinates) row = {coordinate(rng), coordinate(rng), coordinate(rng)};
    out.coordinates.conformers_3d.push_back(std::move(conformer));
  }
  return out;
}

void BM_BestRmsdPair(benchmark::State& state) {
  const auto drug = static_cast<std::size_t>(state.range(0));
  const Posed probe = posed(1, 1, drug);
  const Posed reference = posed(1, 2, drug);
  align::BestAlignmentParameters params;
  std::size_t maps = 0;
  for (auto _ : state) {
    auto best = align::best_alignment_to_reference(probe.view(), reference.view(), params);
    benchmark::DoNotOptimize(best);
  }
  auto enumerated = align::enumerate_alignment_atom_maps(probe.view(), reference.view(), std::nullopt, 1000000,
                                                         true, true);
  maps = enumerated ? enumerated->size() : 0;
  state.counters["maps"] = static_cast<double>(maps);
  state.counters["atoms"] = static_cast<double>(probe.molecule.topology().atoms.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_BestRmsdOverMaps(benchmark::State& state) {
  const Posed probe = posed(1, 1);
  const Posed reference = posed(1, 2);
  auto maps = align::enumerate_alignment_atom_maps(probe.view(), reference.view(), std::nullopt, 1000000, true, true);
  for (auto _ : state) {
    auto best = align::best_alignment_over_maps(probe.coordinates.conformers_3d[0].coordinates,
                                                reference.coordinates.conformers_3d[0].coordinates, *maps,
                                                std::nullopt, false, 50, 1);
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// CPU seconds of every thread of the process so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Pairs/s of the one-thread run, which runs first: the runs on more threads
// report their efficiency against it.
double g_one_thread_rate = 0.0;

void BM_AllConformerRmsd(benchmark::State& state) {
  const Posed molecule = posed(100, 3);
  align::AllConformerRmsdParameters params;
  params.num_threads = static_cast<std::int32_t>(state.range(0));
  const double cpu_before = process_cpu_seconds();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto all = align::all_conformer_best_rmsds(molecule.view(), params);
    benchmark::DoNotOptimize(all);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  const double pairs = static_cast<double>(state.iterations()) * 4950.0;
  const double rate = took.count() > 0.0 ? pairs / took.count() : 0.0;
  if (params.num_threads == 1) g_one_thread_rate = rate;
  if (g_one_thread_rate > 0.0) state.counters["efficiency"] = rate / (params.num_threads * g_one_thread_rate);
  // The CPU time all workers spent per pair: equal at every thread count
  // when the work divides without overhead, whatever else the cores run.
  state.counters["cpu_us_per_pair"] = 1e6 * (process_cpu_seconds() - cpu_before) / pairs;
  state.SetItemsProcessed(static_cast<std::int64_t>(pairs));
}

BENCHMARK(BM_BestRmsdPair)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BestRmsdOverMaps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllConformerRmsd)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
