// SMILES reading speed over the drug set: molecules per second for the
// reader alone, then for reading followed by sanitization with every
// operation. Bytes per atom of the parsed topology are reported as a counter.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/sanitize/sanitize.hpp"
#include "drug_set.hpp"
#include "read_data_file.hpp"
#include "smiles/smiles_reader.hpp"

namespace {

using tarvex::smiles::parse_smiles;
using tarvex::smiles::SmilesParseParams;

// Times the reader alone, the reader followed by sanitization, and sanitization alone on the same
// lines. The lines are loaded once, on first use, and shared read-only, so file access stays
// outside the timed loops. Unreadable lines count as failures where parsing is timed, and are left
// out beforehand where only sanitization is.
const std::vector<std::string>& drug_lines() {
  static const std::vector<std::string> lines = [] {
    return tarvex::smiles::testing::read_lines(tarvex::bench::drug_set_path());
  }();
  return lines;
}

// Atoms and bonds are counted by capacity, so spare room left by vector growth is included: 20
// atoms in storage for 32 count as 32. The adjacency arrays are counted by size. Memory that an
// atom or bond itself owns on the heap is not included.
std::size_t topology_bytes(const tarvex::model::TopologyBlock& topology) {
  return topology.atoms.capacity() * sizeof(tarvex::model::Atom) +
         topology.bonds.capacity() * sizeof(tarvex::model::Bond) +
         topology.adjacency.entries.size() * sizeof(tarvex::model::AdjacencyEntry) +
         topology.adjacency.offsets.size() * sizeof(std::uint64_t);
}

void BM_ParseDrugSet(benchmark::State& state) {
  const auto& lines = drug_lines();
  if (lines.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  const SmilesParseParams params;
  std::size_t failures = 0;
  std::size_t atoms = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // All three totals restart with each pass, so the counters describe one pass over the set and
    // do not grow with the iteration count.
    failures = 0;
    atoms = 0;
    bytes = 0;
    for (const std::string& line : lines) {
      auto result = parse_smiles(line, params, false);
      if (!result) {
        ++failures;
        continue;
      }
      // Reached only by lines that were read, so atoms and bytes cover the same molecules.
      atoms += result->topology.atoms.size();
      bytes += topology_bytes(result->topology);
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
  // The total bytes over the total atoms, so large molecules weigh more than in a mean of
  // per-molecule ratios. If nothing was read, the result is 0.0 instead of a division by zero.
  state.counters["bytes_per_atom"] =
      atoms ? static_cast<double>(bytes) / static_cast<double>(atoms) : 0.0;
}
BENCHMARK(BM_ParseDrugSet)->Unit(benchmark::kMillisecond);

void BM_ParseAndSanitizeDrugSet(benchmark::State& state) {
  const auto& lines = drug_lines();
  if (lines.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  const SmilesParseParams params;
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const std::string& line : lines) {
      auto result = parse_smiles(line, params, false);
      if (!result) {
        ++failures;
        continue;
      }
      // The topology is moved out of the parse result, which is not used again, so the caller adds
      // no copy to the timing.
      auto sanitized = tarvex::core::sanitize_topology(std::move(result->topology),
                                                       tarvex::core::sanitize_operations::all);
      // Adds to the parse failures: 2 unreadable lines and 3 failed sanitizations report 5.
      if (!sanitized) ++failures;
      benchmark::DoNotOptimize(sanitized);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_ParseAndSanitizeDrugSet)->Unit(benchmark::kMillisecond);

// The sanitize pipeline alone, with every operation, on topologies parsed once
// beforehand; each iteration works on a copy, as the operations do.
void BM_SanitizeDrugSet(benchmark::State& state) {
  const auto& lines = drug_lines();
  if (lines.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  // Filled before the timed loop, so parsing is not measured.
  std::vector<tarvex::model::TopologyBlock> parsed;
  for (const std::string& line : lines) {
    if (auto result = parse_smiles(line, SmilesParseParams{}, false)) {
      parsed.push_back(std::move(result->topology));
    }
  }
  std::size_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    // The const reference keeps the parsed topologies unchanged, so every pass starts from
    // unsanitized input.
    for (const tarvex::model::TopologyBlock& topology : parsed) {
      auto sanitized =
          tarvex::core::sanitize_topology(topology, tarvex::core::sanitize_operations::all);
      if (!sanitized) ++failures;
      benchmark::DoNotOptimize(sanitized);
    }
  }
  // Uses the number of parsed topologies and not of lines, because unreadable lines never reach
  // this loop.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * parsed.size()));
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * parsed.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_SanitizeDrugSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
