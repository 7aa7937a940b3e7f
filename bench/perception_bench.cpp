// Perception stages, each timed alone, over the drug set read from
// SMILES (sanitized, so aromatic): strict valence assignment, ring finding
// (fast, SSSR, symmetrized SSSR), kekulization of the aromatic forms and
// aromaticity perception (default model) on the Kekule forms; and the whole
// sanitization (every operation) of the Kekule forms. Molecules per
// second per stage; a stage's failures are counted, not timed apart. The data
// file is $TARVEX_BENCH_SMILES, else drugbank_7236.smi of tests/data;
// without it every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "core/aromaticity/aromaticity.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "core/sanitize/sanitize.hpp"
#include "ops/smiles_op.hpp"

namespace {

namespace core = tarvex::core;
using tarvex::model::TopologyBlock;


struct DrugSet {
  std::vector<TopologyBlock> aromatic;  // as read from SMILES
  // Kekule forms with their symmetrized SSSR, for the aromaticity stage.
  std::vector<TopologyBlock> kekule;
  std::vector<core::RingInfo> kekule_rings;
  std::size_t unreadable = 0;
};

const DrugSet& drug_set() {
  static const DrugSet set = [] {
    DrugSet out;
    const tarvex::smiles::SmilesParseParams params;
    for (const auto& line : tarvex::bench::drug_smiles()) {
      auto molecule = tarvex::ops::molecule_from_smiles(line, params);
      if (!molecule) {
        ++out.unreadable;
        continue;
      }
      out.aromatic.push_back(molecule->topology());
      auto kekule = core::kekulize_all_bonds(molecule->topology(), {}, nullptr);
      if (!kekule) continue;
      auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(kekule->topology), false);
      if (!rings) continue;
      out.kekule.push_back(std::move(kekule->topology));
      out.kekule_rings.push_back(std::move(*rings));
    }
    return out;
  }();
  return set;
}

bool skip_without_data(benchmark::State& state) {
  if (!drug_set().aromatic.empty()) return false;
  state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path() + "; set TARVEX_BENCH_SMILES").c_str());
  return true;
}

// Runs `stage` over every molecule per iteration; it returns whether the
// molecule passed.
template <class Stage>
void run_stage(benchmark::State& state, std::size_t count, Stage stage) {
  std::int64_t failures = 0;
  for (auto _ : state) {
    failures = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!stage(i)) ++failures;
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate);
  state.counters["molecules"] = static_cast<double>(count);
  state.counters["failures"] = static_cast<double>(failures);
}

void BM_StrictValence(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& set = drug_set().aromatic;
  run_stage(state, set.size(), [&](std::size_t i) {
    auto rows = core::assign_valences_strict(set[i]);
    benchmark::DoNotOptimize(rows);
    return rows.has_value();
  });
}
BENCHMARK(BM_StrictValence)->Unit(benchmark::kMillisecond);

void BM_RingsFast(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& set = drug_set().aromatic;
  run_stage(state, set.size(), [&](std::size_t i) {
    auto info = core::find_rings_fast(core::ring_graph_view(set[i]));
    benchmark::DoNotOptimize(info);
    return info.has_value();
  });
}
BENCHMARK(BM_RingsFast)->Unit(benchmark::kMillisecond);

void BM_RingsSssr(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& set = drug_set().aromatic;
  run_stage(state, set.size(), [&](std::size_t i) {
    auto info = core::new_sssr_ring_info(core::ring_graph_view(set[i]));
    benchmark::DoNotOptimize(info);
    return info.has_value();
  });
}
BENCHMARK(BM_RingsSssr)->Unit(benchmark::kMillisecond);

void BM_RingsSymmSssr(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& set = drug_set().aromatic;
  run_stage(state, set.size(), [&](std::size_t i) {
    auto info = core::new_symm_sssr_ring_info(core::ring_graph_view(set[i]), false);
    benchmark::DoNotOptimize(info);
    return info.has_value();
  });
}
BENCHMARK(BM_RingsSymmSssr)->Unit(benchmark::kMillisecond);

void BM_Kekulize(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& set = drug_set().aromatic;
  const core::KekulizeParams params;
  run_stage(state, set.size(), [&](std::size_t i) {
    auto kekule = core::kekulize_all_bonds(set[i], params, nullptr);
    benchmark::DoNotOptimize(kekule);
    return kekule.has_value();
  });
}
BENCHMARK(BM_Kekulize)->Unit(benchmark::kMillisecond);

void BM_AromaticityDefaultModel(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  run_stage(state, set.kekule.size(), [&](std::size_t i) {
    auto result = core::assign_aromaticity_model(set.kekule[i], set.kekule_rings[i],
                                                 core::AromaticityModel::Orvane, nullptr, nullptr);
    benchmark::DoNotOptimize(result);
    return result.has_value();
  });
}
BENCHMARK(BM_AromaticityDefaultModel)->Unit(benchmark::kMillisecond);

void BM_SanitizeKekuleForms(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const auto& set = drug_set().kekule;
  run_stage(state, set.size(), [&](std::size_t i) {
    auto result = core::sanitize_working_copy(set[i], core::sanitize_operations::all);
    benchmark::DoNotOptimize(result);
    return result.has_value();
  });
}
BENCHMARK(BM_SanitizeKekuleForms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
