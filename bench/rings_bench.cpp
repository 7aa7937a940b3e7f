// Ring finding speed: molecules per second for the fast search, the SSSR and
// the symmetrized SSSR, over the ring-system skeletons of the core tests and
// over C60 alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "ring_molecules.hpp"

namespace {

using tarvex::core::RingGraphView;
using tarvex::model::TopologyBlock;

enum class Finder { Fast, Sssr, SymmSssr };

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
      }
    }
  }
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

}  // namespace

BENCHMARK_MAIN();
