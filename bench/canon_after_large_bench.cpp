// Canonical SMILES of small symmetric ring systems (naphthalene, decalin,
// adamantane, cubane, anthracene) in a stream, first on a fresh thread and
// then after the same thread has written the canonical SMILES of one large
// molecule (a chain of 10,000 carbons). The working rows a thread keeps
// between calls must not make the small molecules that follow pay for the
// large one: both rows should run at about the same rate. Reports molecules
// per second; the rows run in the order registered, on one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace {

using tarvex::smiles::ParsedGraphCarrier;

ParsedGraphCarrier parsed(const std::string& smiles) {
  auto molecule = tarvex::smiles::parse_smiles(smiles, {}, true);
  if (!molecule) std::abort();
  return std::move(*molecule);
}

const std::vector<ParsedGraphCarrier>& ring_systems() {
  static const std::vector<ParsedGraphCarrier> molecules = [] {
    std::vector<ParsedGraphCarrier> out;
    for (const char* smiles : {"c1ccc2ccccc2c1", "C1CCC2CCCCC2C1", "C1C2CC3CC1CC(C2)C3",
                               "C12C3C4C1C5C2C3C45", "c1ccc2cc3ccccc3cc2c1"}) {
      out.push_back(parsed(smiles));
    }
    return out;
  }();
  return molecules;
}

void write_canonical(const ParsedGraphCarrier& molecule) {
  auto text = tarvex::smiles::write_smiles(molecule.topology, molecule.properties, nullptr, {});
  if (!text) std::abort();
  benchmark::DoNotOptimize(text);
}

void write_stream(benchmark::State& state) {
  const auto& set = ring_systems();
  std::size_t written = 0;
  for (auto _ : state) {
    for (const auto& molecule : set) write_canonical(molecule);
    written += set.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

void BM_SmallRingSystemsFresh(benchmark::State& state) { write_stream(state); }

void BM_SmallRingSystemsAfterLargeChain(benchmark::State& state) {
  write_canonical(parsed(std::string(10000, 'C')));
  write_stream(state);
}

BENCHMARK(BM_SmallRingSystemsFresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallRingSystemsAfterLargeChain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
