// Potential stereo perception and wedge selection over the drug set
// read from SMILES (sanitized). Potential stereo is timed alone (valence rows
// and symmetrized SSSR prepared beforehand) and as the molecule operation
// (which computes both itself). Wedge selection is timed with the chosen
// marks derived from a 2D drawing, over the molecules with tetrahedral tags
// (drawings made once, by the tests' stress layout), and without coordinates
// over the whole set. CIP ranks and the legacy perception every read ends with
// (clean mode, possible centres flagged) are timed on the same molecules, the
// latter on a copy of the topology. Molecules per second. The data file is
// $TARVEX_BENCH_SMILES, else drugbank_7236.smi of tests/data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/cip_ranks.hpp"
#include "core/stereo/legacy_stereo.hpp"
#include "core/stereo/potential_stereo.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "layout_2d.hpp"
#include "ops/potential_stereo_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;


struct DrugSet {
  std::vector<tarvex::ops::Molecule> molecules;
  std::vector<core::ValenceRows> valences;
  std::vector<core::RingInfo> rings;
  // Molecules with tetrahedral tags.
  std::vector<std::size_t> tagged;
};

const DrugSet& drug_set() {
  static const DrugSet set = [] {
    DrugSet out;
    for (const auto& line : tarvex::bench::drug_smiles()) {
      auto molecule = tarvex::ops::molecule_from_smiles(line, {});
      if (!molecule) continue;
      const model::TopologyBlock& topology = molecule->topology();
      auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
      auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
      if (!valences || !rings) continue;
      bool has_tag = false;
      for (const model::Atom& atom : topology.atoms) {
        has_tag = has_tag || atom.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
                  atom.body.chiral_tag == model::ChiralTag::TetrahedralCcw;
      }
      if (has_tag && topology.atoms.size() <= 120) out.tagged.push_back(out.molecules.size());
      out.molecules.push_back(std::move(*molecule));
      out.valences.push_back(std::move(*valences));
      out.rings.push_back(std::move(*rings));
    }
    return out;
  }();
  return set;
}

// Drawings of the tagged molecules, made on first use.
const std::vector<std::vector<std::array<double, 2>>>& drawings() {
  static const auto made = [] {
    std::vector<std::vector<std::array<double, 2>>> out;
    for (const std::size_t i : drug_set().tagged) {
      out.push_back(stereo_test::layout_2d(drug_set().molecules[i].topology(), 150));
    }
    return out;
  }();
  return made;
}

bool skip_without_data(benchmark::State& state) {
  if (!drug_set().molecules.empty()) return false;
  state.SkipWithError(("no SMILES data at " + tarvex::bench::drug_set_path() + "; set TARVEX_BENCH_SMILES").c_str());
  return true;
}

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

void BM_PotentialStereo(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  core::PotentialStereoParams params;
  params.clean = state.range(0) != 0;
  run_stage(state, set.molecules.size(), [&](std::size_t i) {
    auto result = core::find_potential_stereo(set.molecules[i].topology(), set.valences[i],
                                              set.rings[i], params);
    benchmark::DoNotOptimize(result);
    return result.has_value();
  });
}
BENCHMARK(BM_PotentialStereo)->Arg(0)->Arg(1)->ArgName("clean")->Unit(benchmark::kMillisecond);

void BM_PotentialStereoOperation(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  run_stage(state, set.molecules.size(), [&](std::size_t i) {
    auto result = tarvex::ops::potential_stereo_impl(set.molecules[i], {});
    benchmark::DoNotOptimize(result);
    return result.has_value();
  });
}
BENCHMARK(BM_PotentialStereoOperation)->Unit(benchmark::kMillisecond);

void BM_CipRanks(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  run_stage(state, set.molecules.size(), [&](std::size_t i) {
    auto ranks = core::compute_cip_ranks(set.molecules[i].topology(), set.valences[i], nullptr);
    benchmark::DoNotOptimize(ranks);
    return ranks.has_value();
  });
}
BENCHMARK(BM_CipRanks)->Unit(benchmark::kMillisecond);

void BM_LegacyStereoClean(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  run_stage(state, set.molecules.size(), [&](std::size_t i) {
    auto outcome = core::assign_stereochemistry_legacy_clean(
        set.molecules[i].topology(), set.valences[i], set.rings[i], nullptr,
        core::AtropisomerCoordinates::none(), true);
    benchmark::DoNotOptimize(outcome);
    return outcome.has_value();
  });
}
BENCHMARK(BM_LegacyStereoClean)->Unit(benchmark::kMillisecond);

void BM_WedgeSelection2D(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  run_stage(state, set.tagged.size(), [&](std::size_t k) {
    const model::TopologyBlock& topology = set.molecules[set.tagged[k]].topology();
    const auto view = core::ConformerView::two_d(drawings()[k]);
    auto selected = core::wedge_molecule_bonds(topology, view, std::nullopt);
    if (!selected) return false;
    auto marks = core::wedge_marks(topology, selected->first, view);
    benchmark::DoNotOptimize(marks);
    return marks.has_value();
  });
}
BENCHMARK(BM_WedgeSelection2D)->Unit(benchmark::kMillisecond);

void BM_WedgeSelectionNoCoordinates(benchmark::State& state) {
  if (skip_without_data(state)) return;
  const DrugSet& set = drug_set();
  run_stage(state, set.molecules.size(), [&](std::size_t i) {
    auto selected = core::wedge_molecule_bonds(set.molecules[i].topology(),
                                               core::ConformerView::none(), std::nullopt);
    benchmark::DoNotOptimize(selected);
    return selected.has_value();
  });
}
BENCHMARK(BM_WedgeSelectionNoCoordinates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
