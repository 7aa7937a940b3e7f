// Molecule operations end to end over the drug set: construction from
// SMILES (molecules per second, failures counted by error kind), canonical
// SMILES of the molecules built (with their cached ring information, as the
// Python binding writes them), the two in sequence, and an add-hydrogens /
// remove-hydrogens round trip over the molecules that were built. The data file is $TARVEX_BENCH_SMILES, else drugbank_7236.smi of
// tests/data; without it every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/molecule.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/write.hpp"

namespace {

using tarvex::ops::Molecule;


// The SMILES of each line: the text before the first tab or space (the rest
// is the record's name).
const std::vector<std::string>& drug_smiles() {
  static const std::vector<std::string> smiles = [] {
    std::vector<std::string> out;
    out = tarvex::bench::drug_smiles();
    return out;
  }();
  return smiles;
}

bool skip_without_data(benchmark::State& state) {
  if (!drug_smiles().empty()) return false;
  state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path() + "; set TARVEX_BENCH_SMILES").c_str());
  return true;
}

// The kinds along a construction failure's cause chain, e.g.
// "Hydrogen/Sanitize/Kekulize".
std::string failure_kind(const tarvex::Error& error) {
  std::string kind(error.variant_name());
  for (const tarvex::Error* cause = error.source(); cause != nullptr; cause = cause->source()) {
    kind += "/" + std::string(cause->variant_name());
  }
  return kind;
}

const std::vector<Molecule>& drug_molecules() {
  static const std::vector<Molecule> molecules = [] {
    std::vector<Molecule> out;
    const tarvex::smiles::SmilesParseParams params;
    for (const std::string& smiles : drug_smiles()) {
      auto molecule = tarvex::ops::molecule_from_smiles(smiles, params);
      if (molecule) out.push_back(std::move(*molecule));
    }
    return out;
  }();
  return molecules;
}

void BM_FromSmiles(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& lines = drug_smiles();
  const tarvex::smiles::SmilesParseParams params;
  std::map<std::string, std::int64_t> failures;
  std::uint64_t atoms = 0;
  for (auto _ : state) {
    failures.clear();
    atoms = 0;
    for (const std::string& smiles : lines) {
      auto molecule = tarvex::ops::molecule_from_smiles(smiles, params);
      if (!molecule) {
        ++failures[failure_kind(molecule.error())];
        continue;
      }
      atoms += molecule->topology().atoms.size();
      benchmark::DoNotOptimize(molecule);
    }
  }
  const auto processed = static_cast<double>(state.iterations() * lines.size());
  state.counters["molecules/s"] = benchmark::Counter(processed, benchmark::Counter::kIsRate);
  state.counters["atoms/s"] = benchmark::Counter(static_cast<double>(state.iterations() * atoms),
                                                 benchmark::Counter::kIsRate);
  std::int64_t total = 0;
  for (const auto& [kind, count] : failures) {
    state.counters["fail:" + kind] = static_cast<double>(count);
    total += count;
  }
  state.counters["failures"] = static_cast<double>(total);
}
BENCHMARK(BM_FromSmiles)->Unit(benchmark::kMillisecond);

// The canonical SMILES of a molecule value, handing the writer the cached
// ring information while it is current.
bool write_canonical(const Molecule& molecule) {
  const tarvex::ops::DerivedCache& derived = molecule.derived();
  const tarvex::core::RingInfo* rings =
      (derived.validity & tarvex::ops::derived::ring_info) != 0 ? derived.ring_info.get()
                                                                 : nullptr;
  auto text = tarvex::smiles::write_smiles(molecule.topology(), molecule.properties(), rings, {});
  benchmark::DoNotOptimize(text);
  return text.has_value();
}

void BM_ToSmiles(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& molecules = drug_molecules();
  std::int64_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (const Molecule& molecule : molecules) failures += write_canonical(molecule) ? 0 : 1;
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * molecules.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_ToSmiles)->Unit(benchmark::kMillisecond);

void BM_FromSmilesToSmiles(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& lines = drug_smiles();
  const tarvex::smiles::SmilesParseParams params;
  for (auto _ : state) {
    for (const std::string& smiles : lines) {
      auto molecule = tarvex::ops::molecule_from_smiles(smiles, params);
      if (molecule) write_canonical(*molecule);
      benchmark::DoNotOptimize(molecule);
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FromSmilesToSmiles)->Unit(benchmark::kMillisecond);

void BM_HydrogenRoundTrip(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& molecules = drug_molecules();
  const tarvex::core::AddHsParams add;
  const tarvex::core::RemoveHsParams remove;
  std::int64_t add_failures = 0;
  std::int64_t remove_failures = 0;
  std::int64_t changed = 0;
  for (auto _ : state) {
    add_failures = remove_failures = changed = 0;
    for (const Molecule& molecule : molecules) {
      auto with_hs = tarvex::ops::with_hydrogens_op(molecule, add);
      if (!with_hs) {
        ++add_failures;
        continue;
      }
      auto without_hs = tarvex::ops::without_hydrogens_op(*with_hs, remove);
      if (!without_hs) {
        ++remove_failures;
        continue;
      }
      // The round trip should give back the heavy-atom graph.
      if (without_hs->topology().atoms.size() != molecule.topology().atoms.size()) ++changed;
      benchmark::DoNotOptimize(without_hs);
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * molecules.size()), benchmark::Counter::kIsRate);
  state.counters["molecules"] = static_cast<double>(molecules.size());
  state.counters["add_failures"] = static_cast<double>(add_failures);
  state.counters["remove_failures"] = static_cast<double>(remove_failures);
  state.counters["atom_count_changed"] = static_cast<double>(changed);
}
BENCHMARK(BM_HydrogenRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
