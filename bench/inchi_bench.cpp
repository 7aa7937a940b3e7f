// InChI speed over the drug set, molecules already read from SMILES:
// InChI plus InChIKey per molecule (the figure to hold: 4,000 molecules per
// second on one core), InChI alone, the key from InChI text alone, and
// InChI text back to a molecule.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "drug_set.hpp"
#include "inchi/from_inchi.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/to_inchi.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"

namespace {

using tarvex::ops::Molecule;

// The function-local static is filled on the first call and shared by the benchmarks that follow.
// They call this before their timing loop, so reading and parsing the set stays out of the
// measured time.
const std::vector<Molecule>& drugs() {
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> out;
    const auto path = tarvex::bench::drug_set_path();
    for (const std::string& line : tarvex::smiles::testing::read_lines(path)) {
      // Only the text before the first tab is parsed. A line without a tab is taken whole, because
      // find then returns npos and substr runs to the end. Lines that fail to parse are dropped,
      // so the set can be smaller than the file.
      auto molecule = tarvex::ops::molecule_from_smiles(line.substr(0, line.find('\t')),
                                                        tarvex::smiles::SmilesParseParams{});
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return molecules;
}

// Built once from drugs(), keeping only the molecules whose InChI succeeds. Positions here
// therefore need not match positions in drugs(), and the text benchmarks must report this vector's
// own size.
const std::vector<std::string>& drug_inchis() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const Molecule& molecule : drugs()) {
      if (auto inchi = tarvex::inchi::molecule_to_inchi(molecule, "")) out.push_back(*inchi);
    }
    return out;
  }();
  return texts;
}

// per_iteration is the number of items one pass of the timing loop handles. kIsRate divides the
// total by the elapsed time: 7,000 molecules over 10 iterations in 14 s give 70,000 / 14 = 5,000
// per second.
void report(benchmark::State& state, std::size_t per_iteration) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
  state.counters["molecules_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * per_iteration), benchmark::Counter::kIsRate);
}

void BM_InchiAndKey(benchmark::State& state) {
  const auto& molecules = drugs();
  if (molecules.empty()) return state.SkipWithError("drugbank_7236.smi not found");
  for (auto _ : state) {
    for (const Molecule& molecule : molecules) {
      auto inchi = tarvex::inchi::molecule_to_inchi(molecule, "");
      // The key is asked for from the molecule, not from the text made just above, so this
      // measures two independent calls per molecule.
      auto key = tarvex::inchi::molecule_to_inchi_key(molecule, "");
      // Without these calls the compiler could discard results that nothing else reads.
      benchmark::DoNotOptimize(inchi);
      benchmark::DoNotOptimize(key);
    }
  }
  report(state, molecules.size());
}
BENCHMARK(BM_InchiAndKey)->Unit(benchmark::kMillisecond);

// The key from the InChI already made, as a caller holding both would.
void BM_InchiThenKeyFromText(benchmark::State& state) {
  const auto& molecules = drugs();
  if (molecules.empty()) return state.SkipWithError("drugbank_7236.smi not found");
  for (auto _ : state) {
    for (const Molecule& molecule : molecules) {
      auto inchi = tarvex::inchi::molecule_to_inchi(molecule, "");
      // A molecule without an InChI has no text to hash and skips the key step, yet it still
      // counts in the total reported below.
      if (inchi) {
        auto key = tarvex::inchi::inchi_to_key(*inchi);
        benchmark::DoNotOptimize(key);
      }
    }
  }
  report(state, molecules.size());
}
BENCHMARK(BM_InchiThenKeyFromText)->Unit(benchmark::kMillisecond);

void BM_Inchi(benchmark::State& state) {
  const auto& molecules = drugs();
  if (molecules.empty()) return state.SkipWithError("drugbank_7236.smi not found");
  for (auto _ : state) {
    for (const Molecule& molecule : molecules) {
      auto inchi = tarvex::inchi::molecule_to_inchi(molecule, "");
      benchmark::DoNotOptimize(inchi);
    }
  }
  report(state, molecules.size());
}
BENCHMARK(BM_Inchi)->Unit(benchmark::kMillisecond);

void BM_KeyFromInchi(benchmark::State& state) {
  // The texts are made here, before the loop, so writing InChI is not part of the figure.
  const auto& texts = drug_inchis();
  if (texts.empty()) return state.SkipWithError("drugbank_7236.smi not found");
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto key = tarvex::inchi::inchi_to_key(text);
      benchmark::DoNotOptimize(key);
    }
  }
  report(state, texts.size());
}
BENCHMARK(BM_KeyFromInchi)->Unit(benchmark::kMillisecond);

void BM_MoleculeFromInchi(benchmark::State& state) {
  const auto& texts = drug_inchis();
  if (texts.empty()) return state.SkipWithError("drugbank_7236.smi not found");
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto molecule = tarvex::inchi::molecule_from_inchi(text, {});
      benchmark::DoNotOptimize(molecule);
    }
  }
  report(state, texts.size());
}
BENCHMARK(BM_MoleculeFromInchi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
