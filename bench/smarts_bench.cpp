// SMARTS reading and writing. Reports patterns (or molecules) per second.
//
// The filter patterns are the functional-group, reactive-group and recursive
// patterns of tests/data/smarts/roundtrip_patterns.smarts (the lines before
// its grammar-coverage section); the molecules are the drug set read from
// drugbank_7236.smi of tests/data (TARVEX_BENCH_SMILES names another file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"
#include "smiles/smiles_reader.hpp"

namespace {

// The table's patterns; `filters_only` stops at the grammar-coverage section.
std::vector<std::string> patterns(bool filters_only) {
  // If the file cannot be opened, the first getline fails and the list comes back empty.
  std::ifstream in(std::string(TARVEX_TEST_DATA_DIR) + "/smarts/roundtrip_patterns.smarts");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    // This test has to come before the comment skip below: the marker line itself starts with '#',
    // so it would otherwise be passed over and the grammar section read as well.
    if (line.starts_with("# --- grammar") && filters_only) break;
    if (line.empty() || line[0] == '#') continue;
    // The pattern ends at the first tab, so "[#6]<tab>carbon" gives "[#6]". Without a tab, find
    // returns npos and substr keeps the whole line.
    out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

void parse_all(benchmark::State& state, const std::vector<std::string>& texts) {
  std::size_t parsed = 0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto graph = tarvex::smarts::parse_smarts_query(text);
      benchmark::DoNotOptimize(graph);
    }
    // Counted once per pass, outside the inner loop: 50 texts over 10 iterations give 500. A text
    // that fails to parse counts too, since the result is not looked at.
    parsed += texts.size();
  }
  state.counters["patterns/s"] = benchmark::Counter(static_cast<double>(parsed), benchmark::Counter::kIsRate);
}

void BM_ParseFilterPatterns(benchmark::State& state) {
  // The static is filled on the first call, before the timed loop, and kept when the library calls
  // the function again with another iteration count.
  static const std::vector<std::string> texts = patterns(true);
  parse_all(state, texts);
}

void BM_ParseWholeTable(benchmark::State& state) {
  static const std::vector<std::string> texts = patterns(false);
  parse_all(state, texts);
}

void BM_WriteFilterPatterns(benchmark::State& state) {
  // Parsing happens once in this initializer, so the loop times writing alone. Each result is
  // dereferenced directly, which requires every filter pattern to parse.
  static const std::vector<tarvex::model::QueryGraph> graphs = [] {
    std::vector<tarvex::model::QueryGraph> out;
    for (const std::string& text : patterns(true)) out.push_back(*tarvex::smarts::parse_smarts_query(text));
    return out;
  }();
  std::size_t written = 0;
  for (auto _ : state) {
    for (const auto& graph : graphs) {
      auto text = tarvex::smarts::query_graph_to_smarts(graph);
      benchmark::DoNotOptimize(text);
    }
    written += graphs.size();
  }
  state.counters["patterns/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}


void BM_MoleculeToSmarts(benchmark::State& state) {
  static const std::vector<tarvex::smiles::ParsedGraphCarrier> molecules = [] {
    std::vector<tarvex::smiles::ParsedGraphCarrier> out;
    for (const auto& smiles : tarvex::bench::drug_smiles()) {
      auto molecule = tarvex::smiles::parse_smiles(smiles, {}, false);
      // Strings the reader refuses are dropped, so the rate covers only molecules that are really
      // written.
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
  // Returns before the timed loop, which must not be entered once the benchmark is marked as
  // skipped.
  if (molecules.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    for (const auto& molecule : molecules) {
      auto text = tarvex::smarts::molecule_to_smarts(molecule.topology, molecule.coordinates,
                                                     molecule.properties, {}, false);
      benchmark::DoNotOptimize(text);
    }
    written += molecules.size();
  }
  state.counters["molecules/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

// One iteration is a pass over the whole set, hence milliseconds; the counters give the rate per
// item.
BENCHMARK(BM_ParseFilterPatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWholeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFilterPatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoleculeToSmarts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
