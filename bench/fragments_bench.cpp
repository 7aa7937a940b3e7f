// Fragment splitting and Murcko scaffolds over the drug set, as
// molecules per second: the core split (labelling, part building and the
// final sanitisation of every part), the labelling and part building alone,
// the fragment and largest-fragment operations, and the three scaffold
// operations with the core scaffold steps beside them; the copy of a
// molecule's topology and properties, which every edit starts with, gives
// the floor. The split is measured both re-sanitising every part and with
// the source's own sanitisation facts handed over. The data file is
// $TARVEX_BENCH_SMILES, else drugbank_7236.smi of tests/data.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "core/fragments/fragments.hpp"
#include "core/fragments/scaffolds.hpp"
#include "core/graph/components.hpp"
#include "ops/fragments_op.hpp"
#include "ops/molecule.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/smiles_op.hpp"
#include "ops/valence_cache.hpp"

namespace {

using tarvex::ops::Molecule;
namespace core = tarvex::core;
namespace ops = tarvex::ops;
namespace model = tarvex::model;


// The sanitised drugs (those that sanitise).
const std::vector<Molecule>& drug_molecules() {
  static const std::vector<Molecule> molecules = tarvex::bench::drug_molecules();
  return molecules;
}

template <class Run>
void over_drugs(benchmark::State& state, Run run) {
  const std::vector<Molecule>& molecules = drug_molecules();
  if (molecules.empty()) {
    state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path()).c_str());
    return;
  }
  std::uint64_t failures = 0;
  for (auto _ : state) {
    for (const Molecule& molecule : molecules) failures += run(molecule) ? 0 : 1;
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * molecules.size()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures / state.iterations());
}

// The floor of every operation that edits a molecule: copying its topology
// and properties.
void BM_CopyTopologyAndProperties(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    model::TopologyBlock topology = m.topology();
    model::MoleculeProperties properties = m.properties();
    benchmark::DoNotOptimize(topology);
    benchmark::DoNotOptimize(properties);
    return true;
  });
}
BENCHMARK(BM_CopyTopologyAndProperties)->Unit(benchmark::kMillisecond);

void BM_SplitIntoFragments(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    auto outputs = core::split_into_fragments_from_blocks(m.topology(), m.coordinates(),
                                                          m.properties());
    benchmark::DoNotOptimize(outputs);
    return outputs.has_value();
  });
}
BENCHMARK(BM_SplitIntoFragments)->Unit(benchmark::kMillisecond);

// The split of a sanitised molecule told so, with its sanitisation's
// valences and rings (the conversion of the molecule's valence cache
// included): metal-free parts holding every ring take them over.
void BM_SplitSanitizedIntoFragments(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    const core::ValenceRows valences = ops::valence_rows_from_cache(*m.derived().valence_cache);
    const core::SanitizedSource sanitized{valences, m.derived().ring_info};
    auto outputs = core::split_into_fragments_from_blocks(m.topology(), m.coordinates(),
                                                          m.properties(), &sanitized);
    benchmark::DoNotOptimize(outputs);
    return outputs.has_value();
  });
}
BENCHMARK(BM_SplitSanitizedIntoFragments)->Unit(benchmark::kMillisecond);

void BM_LabelAndBuildParts(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    const core::FragmentIds labels = core::atom_fragment_ids(m.topology());
    auto parts = core::build_fragment_parts(m.topology(), core::coordinate_view(m.coordinates()),
                                            m.properties(), labels);
    benchmark::DoNotOptimize(parts);
    return parts.has_value();
  });
}
BENCHMARK(BM_LabelAndBuildParts)->Unit(benchmark::kMillisecond);

void BM_FragmentsOp(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    auto fragments = ops::fragments_op(m);
    benchmark::DoNotOptimize(fragments);
    return fragments.has_value();
  });
}
BENCHMARK(BM_FragmentsOp)->Unit(benchmark::kMillisecond);

void BM_LargestFragmentOp(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    auto largest = ops::largest_fragment_op(m);
    benchmark::DoNotOptimize(largest);
    return largest.has_value();
  });
}
BENCHMARK(BM_LargestFragmentOp)->Unit(benchmark::kMillisecond);

// The core step on a fresh state per molecule (the state's copy included).
template <auto Step>
void scaffold_core(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    std::optional<core::ValenceRows> rows;
    if (m.derived().valence_cache) {
      rows.emplace();
      for (auto v : m.derived().valence_cache->explicit_valence) rows->explicit_valence.push_back(v);
      for (auto v : m.derived().valence_cache->implicit_hydrogens) {
        rows->implicit_hydrogens.push_back(v);
      }
    }
    core::ScaffoldState scaffold =
        core::new_scaffold_state(m.topology(), m.properties(), m.derived().ring_info, rows);
    // As the operations say it: a fully sanitised molecule's record is its
    // symmetrized SSSR.
    scaffold.sanitized_rings = m.blocks()->fully_sanitized && m.derived().ring_info &&
                               m.derived().ring_info->find_type == core::RingFindType::SymmSssr;
    auto done = Step(scaffold);
    benchmark::DoNotOptimize(scaffold);
    return done.has_value();
  });
}

void BM_MurckoScaffoldCore(benchmark::State& state) { scaffold_core<&core::murcko_scaffold>(state); }
BENCHMARK(BM_MurckoScaffoldCore)->Unit(benchmark::kMillisecond);

void BM_NetScaffoldCore(benchmark::State& state) { scaffold_core<&core::net_scaffold>(state); }
BENCHMARK(BM_NetScaffoldCore)->Unit(benchmark::kMillisecond);

void BM_MurckoDecomposeCore(benchmark::State& state) {
  scaffold_core<&core::murcko_decompose>(state);
}
BENCHMARK(BM_MurckoDecomposeCore)->Unit(benchmark::kMillisecond);

template <auto Op>
void scaffold_op(benchmark::State& state) {
  over_drugs(state, [](const Molecule& m) {
    auto result = Op(m);
    benchmark::DoNotOptimize(result);
    return result.has_value();
  });
}

void BM_MurckoScaffoldOp(benchmark::State& state) { scaffold_op<&ops::murcko_scaffold_op>(state); }
BENCHMARK(BM_MurckoScaffoldOp)->Unit(benchmark::kMillisecond);

void BM_NetScaffoldOp(benchmark::State& state) { scaffold_op<&ops::net_scaffold_op>(state); }
BENCHMARK(BM_NetScaffoldOp)->Unit(benchmark::kMillisecond);

void BM_MurckoDecomposeOp(benchmark::State& state) {
  scaffold_op<&ops::murcko_decompose_op>(state);
}
BENCHMARK(BM_MurckoDecomposeOp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
