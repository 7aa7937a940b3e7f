// Sanitization speed: molecules per second through the whole pipeline (every
// operation) on a working copy, and atoms per second, over a small set of
// molecules built from rows: aromatic rings and fused systems, charge
// separated groups that the clean-up rewrites, a metal complex and plain
// chains.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/sanitize/sanitize.hpp"
#include "test_molecules.hpp"

namespace {

using tarvex::model::TopologyBlock;

std::vector<TopologyBlock> molecule_set() {
  std::vector<TopologyBlock> out;
  // Benzene, naphthalene, pyridine, nitrobenzene (pentavalent form),
  // an azide, perchlorate, DMSO, a phosphate ester, an amine on iron, a
  // zwitterion and a long alkane.
  out.push_back(core_test::molecule("c c c c c c", core_test::ring_bonds(6, ':')));
  out.push_back(
      core_test::molecule("c c c c c c c c c c", "0:1 1:2 2:3 3:4 4:5 5:0 4:6 6:7 7:8 8:9 9:5"));
  out.push_back(core_test::molecule("c c c c c n", core_test::ring_bonds(6, ':')));
  out.push_back(
      core_test::molecule("c c c c c c N O O", core_test::ring_bonds(6, ':') + " 0-6 6=7 6=8"));
  out.push_back(core_test::molecule("C N N N", "0-1 1=2 2#3"));
  out.push_back(core_test::molecule("Cl O O O O-", "0=1 0=2 0=3 0-4"));
  out.push_back(core_test::molecule("C S O C", "0-1 1=2 1-3"));
  out.push_back(core_test::molecule("P O O O O C C", "0=1 0-2 0-3 0-4 2-5 4-6"));
  out.push_back(core_test::molecule("N C C C Fe", "0-1 0-2 0-3 0-4"));
  out.push_back(core_test::molecule("N+ C C O O-", "0-1 1-2 2=3 2-4"));
  std::string chain_atoms;
  std::string chain_bonds;
  for (int i = 0; i < 30; ++i) {
    chain_atoms += "C ";
    if (i > 0) chain_bonds += std::to_string(i - 1) + "-" + std::to_string(i) + " ";
  }
  out.push_back(core_test::molecule(chain_atoms, chain_bonds));
  return out;
}

void BM_SanitizeAll(benchmark::State& state) {
  const std::vector<TopologyBlock> set = molecule_set();
  std::uint64_t atoms = 0;
  for (const auto& topology : set) atoms += topology.atoms.size();
  for (auto _ : state) {
    for (const TopologyBlock& topology : set) {
      auto result =
          tarvex::core::sanitize_working_copy(topology, tarvex::core::sanitize_operations::all);
      if (!result) state.SkipWithError(result.error().message().c_str());
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * set.size()), benchmark::Counter::kIsRate);
  state.counters["atoms/s"] = benchmark::Counter(static_cast<double>(state.iterations() * atoms),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SanitizeAll);

}  // namespace

BENCHMARK_MAIN();
