// Ring finding speed: molecules per second for the fast search, the SSSR and
// the symmetrized SSSR, over the ring-system skeletons of the core tests and
// over C60 alone; and the symmetrized SSSR as sanitization runs it (no
// decomposition kept) over the same and over the molecules of the
// drug set.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "drug_set.hpp"
#include "ops/smiles_op.hpp"
#include "ring_molecules.hpp"

namespace {

using tarvex::core::RingGraphView;
using tarvex::model::TopologyBlock;

// Times ring searches over the test skeletons and over the drug set. run() is registered once for
// each pairing of finder and molecule choice, and its Finder argument picks the search made on
// each view, while BM_SymmetrizedRingsDrugs runs the lean search alone over drug_topologies().
// Both build topologies and views before the timed loop, so parsing and view building stay out of
// the measurement, and both report views searched per second.
enum class Finder { Fast, Sssr, SymmSssr, LeanSymmSssr };

// An empty name selects every skeleton, any other only exact matches. An unknown name gives an
// empty set, and run() then times a loop with no searches.
std::vector<TopologyBlock> molecules(std::string_view only) {
  std::vector<TopologyBlock> out;
  for (const auto& molecule : core_test::ring_molecules()) {
    if (only.empty() || molecule.name == only) out.push_back(core_test::skeleton(molecule));
  }
  return out;
}

void run(benchmark::State& state, Finder finder, std::string_view only) {
  const std::vector<TopologyBlock> set = molecules(only);
  std::vector<RingGraphView> views;
  // The topologies are complete and const before the first view is made, and they outlive the
  // views.
  for (const auto& topology : set) views.push_back(tarvex::core::ring_graph_view(topology));
  for (auto _ : state) {
    for (const RingGraphView& view : views) {
      switch (finder) {
        case Finder::Fast: {
          auto info = tarvex::core::find_rings_fast(view);
          benchmark::DoNotOptimize(info);
          break;
        }
        case Finder::Sssr: {
          auto info = tarvex::core::new_sssr_ring_info(view);
          benchmark::DoNotOptimize(info);
          break;
        }
        case Finder::SymmSssr: {
          auto info = tarvex::core::new_symm_sssr_ring_info(view, false);
          benchmark::DoNotOptimize(info);
          break;
        }
        // Takes the same view and flag as SymmSssr, so the two can be compared directly.
        case Finder::LeanSymmSssr: {
          auto info = tarvex::core::symmetrized_sssr_rings(view, false);
          benchmark::DoNotOptimize(info);
          break;
        }
      }
    }
  }
  // One iteration covers all views, so the rate, unlike the time per iteration, compares across
  // sets: 1,000 iterations over C60 alone in 2 s give 500.
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * views.size()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(run, fast_all, Finder::Fast, "");
BENCHMARK_CAPTURE(run, sssr_all, Finder::Sssr, "");
BENCHMARK_CAPTURE(run, symm_sssr_all, Finder::SymmSssr, "");
BENCHMARK_CAPTURE(run, fast_c60, Finder::Fast, "C60");
BENCHMARK_CAPTURE(run, sssr_c60, Finder::Sssr, "C60");
BENCHMARK_CAPTURE(run, symm_sssr_c60, Finder::SymmSssr, "C60");
BENCHMARK_CAPTURE(run, symm_sssr_naphthalene, Finder::SymmSssr, "naphthalene");
BENCHMARK_CAPTURE(run, lean_symm_sssr_all, Finder::LeanSymmSssr, "");
BENCHMARK_CAPTURE(run, lean_symm_sssr_c60, Finder::LeanSymmSssr, "C60");
BENCHMARK_CAPTURE(run, lean_symm_sssr_naphthalene, Finder::LeanSymmSssr, "naphthalene");

// The drug set's molecules as read from SMILES (sanitized, so as the ring
// step of sanitization sees them).
const std::vector<TopologyBlock>& drug_topologies() {
  static const std::vector<TopologyBlock> set = [] {
    std::vector<TopologyBlock> out;
    // A file that cannot be opened yields no lines, so the set stays empty and the benchmark
    // skips.
    std::ifstream in(tarvex::bench::drug_set_path());
    std::string line;
    while (std::getline(in, line)) {
      // Without a tab, find returns npos and substr takes the whole line; "CCO", a tab and a name
      // give "CCO".
      auto molecule = tarvex::ops::molecule_from_smiles(line.substr(0, line.find('\t')),
                                                        tarvex::smiles::SmilesParseParams{});
      // The topology is copied because the molecule ends with this pass of the loop.
      if (molecule) out.push_back(molecule->topology());
    }
    return out;
  }();
  return set;
}

void BM_SymmetrizedRingsDrugs(benchmark::State& state) {
  const std::vector<TopologyBlock>& set = drug_topologies();
  if (set.empty()) {
    state.SkipWithError("drug set not found");
    return;
  }
  std::vector<RingGraphView> views;
  for (const auto& topology : set) views.push_back(tarvex::core::ring_graph_view(topology));
  for (auto _ : state) {
    for (const RingGraphView& view : views) {
      auto info = tarvex::core::symmetrized_sssr_rings(view, false);
      benchmark::DoNotOptimize(info);
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * views.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SymmetrizedRingsDrugs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
