// Descriptors of the drug set. Reports molecules per second.
//
// The molecules are the drug set read from drugbank_7236.smi (sanitized, as
// from Python; TARVEX_BENCH_SMILES names another file), from tests/data.
// Every molecule is shared into a value with an
// empty descriptor cache before each computation, so that nothing comes
// from the cache.
//
//   BM_Profile        weight, formula, TPSA, Crippen logP and MR (hydrogens
//                     included), donors and acceptors by pattern, strict
//                     rotatable bonds, three ring counts
//   BM_<descriptor>   each of the above alone, and QED, Labute ASA, the VSA
//                     bins, chi_3_v and MQN
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "descriptors/molecule_descriptors.hpp"
#include "descriptors/mqn.hpp"
#include "descriptors/qed.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;
namespace ds = tarvex::descriptors;


// The static is filled by the first call, which run makes before its timed loop, so reading and
// parsing the file is in no figure. Later benchmarks in the same process share this one vector,
// and the references handed out stay valid because nothing changes it.
const std::vector<ops::Molecule>& molecules() {
  static const std::vector<ops::Molecule> out = tarvex::bench::drug_molecules();
  return out;
}

// Work takes a const Molecule& and returns whether the descriptor could be computed. An iteration
// is one pass over the whole set, so the reported time is per set and not per molecule.
template <class Work>
void run(benchmark::State& state, Work work) {
  const auto& mols = molecules();
  if (mols.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  std::size_t done = 0;
  std::size_t failures = 0;
  for (auto _ : state) {
    for (const ops::Molecule& molecule : mols) {
      // The sharing happens inside the timed loop, so its cost is part of each rate and weighs
      // most on the cheapest descriptors. The value lives for one call of work, so the next pass
      // starts again without cached results.
      const ops::Molecule fresh = *molecule.share(false);
      // Failures add up over all iterations: 2 failing molecules in 10 iterations are reported as
      // 20. Counting them also uses the result of each call.
      failures += work(fresh) ? 0 : 1;
    }
    // Counted once per pass to keep the inner loop lean: 7,000 molecules over 5 iterations give
    // 35,000, which kIsRate then divides by the measured time.
    done += mols.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}

// The results are joined with &= and not &&, so all ten descriptors are computed even after one
// has failed, and the work per molecule stays the same. A molecule counts as one failure however
// many of its descriptors fail. The ten calls share one molecule value, so this figure need not
// equal the sum of the single benchmarks.
bool profile(const ops::Molecule& m) {
  bool ok = ds::molecule_molecular_weight(m, false).has_value();
  ok &= ds::molecule_molecular_formula(m, false, false).has_value();
  ok &= ds::molecule_tpsa(m, false, false).has_value();
  ok &= ds::molecule_crippen_descriptors(m, true, false).has_value();
  ok &= ds::molecule_count(m, ds::AtomCount::Hbd).has_value();
  ok &= ds::molecule_count(m, ds::AtomCount::Hba).has_value();
  ok &= ds::molecule_num_rotatable_bonds(m, ds::RotatableBondsOptions::Default).has_value();
  ok &= ds::molecule_count(m, ds::AtomCount::Rings).has_value();
  ok &= ds::molecule_ring_class(m, ds::RingClass::AromaticRings).has_value();
  ok &= ds::molecule_ring_class(m, ds::RingClass::AliphaticRings).has_value();
  return ok;
}

void BM_Profile(benchmark::State& state) { run(state, profile); }
void BM_Weight(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) { return ds::molecule_molecular_weight(m, false).has_value(); });
}
void BM_Formula(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) {
    return ds::molecule_molecular_formula(m, false, false).has_value();
  });
}
void BM_Tpsa(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) { return ds::molecule_tpsa(m, false, false).has_value(); });
}
void BM_CrippenWithHydrogens(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) {
    return ds::molecule_crippen_descriptors(m, true, false).has_value();
  });
}
void BM_CrippenWithoutHydrogens(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) {
    return ds::molecule_crippen_descriptors(m, false, false).has_value();
  });
}
void BM_Hbd(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) { return ds::molecule_count(m, ds::AtomCount::Hbd).has_value(); });
}
void BM_Hba(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) { return ds::molecule_count(m, ds::AtomCount::Hba).has_value(); });
}
void BM_RotatableBonds(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) {
    return ds::molecule_num_rotatable_bonds(m, ds::RotatableBondsOptions::Default).has_value();
  });
}
void BM_Qed(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) { return ds::compute_qed(m).has_value(); });
}
void BM_LabuteAndVsa(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) {
    // Here && stops at the first failure, unlike profile, so a molecule whose surface area fails
    // costs less than one that succeeds.
    return ds::molecule_labute_asa(m, true, false).has_value() &&
           ds::molecule_slogp_vsa(m, std::nullopt, false).has_value() &&
           ds::molecule_smr_vsa(m, std::nullopt, false).has_value();
  });
}
void BM_Chi3V(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) {
    // The family, the order 3 and the text chi_3_v describe the same descriptor, so change them
    // together.
    return ds::molecule_chi(m, ds::ChiFamily::V, 3, false, false, "chi_3_v").has_value();
  });
}
void BM_Mqn(benchmark::State& state) {
  run(state, [](const ops::Molecule& m) { return ds::compute_mqns(m).has_value(); });
}

BENCHMARK(BM_Profile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Weight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formula)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tpsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrippenWithHydrogens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrippenWithoutHydrogens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hbd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotatableBonds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabuteAndVsa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chi3V)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mqn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
