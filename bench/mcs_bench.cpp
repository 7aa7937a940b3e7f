// Maximum common substructure of drug analogues. Reports the time per search
// and its distribution (median, 90th percentile, maximum) over the set.
//
// The molecules are the first drugs of drugbank_7236.smi with 10 to 40 atoms
// (sanitized, as from Python), from tests/data (or the file named by
// TARVEX_BENCH_SMILES). Analogues are molecules whose Morgan
// fingerprints (radius 2, 2048 bits) have a Tanimoto similarity of at least
// 0.7; every search runs with the default parameters and a 10 s time-out.
//
//   BM_McsAnaloguePairs    up to 200 pairs of analogues, one search each
//   BM_McsAnalogueGroups   up to 30 groups of 10: a molecule and its nine
//                          most similar analogues (similarity at least 0.5)
//   BM_McsHardTimeOut      two cyclic decapeptides with a 1 s time-out: the
//                          wall time of a search that times out
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "fingerprints/fingerprints.hpp"
#include "mcs/mcs.hpp"
#include "ops/mcs_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;


// The three members share one index: smiles[i] is the text of molecules[i], and similarity[i][j]
// compares molecules i and j. The benchmarks hold pointers into molecules, so that vector must not
// grow or move once it is built.
struct Library {
  std::vector<ops::Molecule> molecules;
  std::vector<std::string> smiles;
  std::vector<std::vector<double>> similarity;
};

// Built once, on first use, and const from then on, which keeps the addresses handed out as
// pointers valid for the whole run.
const Library& library() {
  static const Library lib = [] {
    Library out;
    std::vector<fingerprints::Fingerprint> prints;
    fingerprints::MorganFingerprintParams params;
    params.radius = 2;
    for (const auto& text : tarvex::bench::drug_smiles()) {
      // The cap counts accepted molecules, not lines read. It bounds the quadratic work below:
      // 1,500 molecules mean 1500 * 1499 / 2 = 1,124,250 comparisons and a matrix of 2.25 million
      // doubles.
      if (out.molecules.size() >= 1500) break;
      auto parsed = ops::molecule_from_smiles(text, {});
      if (!parsed) continue;
      const std::size_t atoms = parsed->topology().atoms.size();
      if (atoms < 10 || atoms > 40) continue;
      auto print = fingerprints::compute_morgan_fingerprint(*parsed, params);
      if (!print) continue;
      // Nothing is appended until both the parse and the fingerprint have succeeded, so the three
      // vectors stay in step.
      prints.push_back(std::move(*print));
      out.molecules.push_back(std::move(*parsed));
      out.smiles.push_back(text);
    }
    const std::size_t n = out.molecules.size();
    out.similarity.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        auto s = fingerprints::tanimoto_similarity(prints[i], prints[j]);
        // Each pair is computed once and mirrored. A failed comparison counts as 0.0, and the
        // diagonal keeps its initial 0.0, so neither can pass a similarity threshold.
        out.similarity[i][j] = out.similarity[j][i] = s ? *s : 0.0;
      }
    }
    return out;
  }();
  return lib;
}

// Takes the first 200 qualifying pairs in index order, not the most similar ones. One molecule may
// appear in several pairs.
std::vector<std::vector<const ops::Molecule*>> analogue_pairs() {
  const Library& lib = library();
  std::vector<std::vector<const ops::Molecule*>> out;
  for (std::size_t i = 0; i < lib.molecules.size() && out.size() < 200; ++i) {
    for (std::size_t j = i + 1; j < lib.molecules.size() && out.size() < 200; ++j) {
      const double s = lib.similarity[i][j];
      // The upper bound leaves out pairs with identical fingerprints, such as duplicate entries.
      if (s >= 0.7 && s < 1.0) out.push_back({&lib.molecules[i], &lib.molecules[j]});
    }
  }
  return out;
}

// Greedy grouping: each unused molecule in turn is tried as a seed, and a group's ten members are
// marked used, so groups never overlap. Similarity is measured to the seed only; two other members
// may be less alike.
std::vector<std::vector<const ops::Molecule*>> analogue_groups() {
  const Library& lib = library();
  std::vector<std::vector<const ops::Molecule*>> out;
  std::vector<bool> used(lib.molecules.size(), false);
  for (std::size_t i = 0; i < lib.molecules.size() && out.size() < 30; ++i) {
    if (used[i]) continue;
    std::vector<std::size_t> near;
    // Starts from 0 rather than i + 1, because an earlier molecule that failed as a seed is still
    // free to join a later group.
    for (std::size_t j = 0; j < lib.molecules.size(); ++j) {
      if (j != i && !used[j] && lib.similarity[i][j] >= 0.5 && lib.similarity[i][j] < 1.0) near.push_back(j);
    }
    // The seed is not marked used here, so it stays available to others. With 12 candidates
    // instead, the nine best are taken and the other three remain free.
    if (near.size() < 9) continue;
    std::sort(near.begin(), near.end(), [&](std::size_t a, std::size_t b) {
      return lib.similarity[i][a] > lib.similarity[i][b];
    });
    std::vector<const ops::Molecule*> group = {&lib.molecules[i]};
    used[i] = true;
    for (std::size_t k = 0; k < 9; ++k) {
      group.push_back(&lib.molecules[near[k]]);
      used[near[k]] = true;
    }
    out.push_back(std::move(group));
  }
  return out;
}

// Runs one search per set and times each separately, since the benchmark's own figure covers a
// whole pass over the sets.
void run_searches(benchmark::State& state, const std::vector<std::vector<const ops::Molecule*>>& sets) {
  mcs::McsParameters params;
  params.timeout = 10;
  std::vector<double> times;
  std::size_t unfinished = 0;
  for (auto _ : state) {
    // Cleared on each iteration, so the distribution and the unfinished count describe the last
    // pass only.
    times.clear();
    unfinished = 0;
    for (const auto& set : sets) {
      const auto start = std::chrono::steady_clock::now();
      auto found = ops::find_mcs_for_molecules(set, params);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      // Counts both searches that return an error and those that return a result not marked
      // completed.
      if (!found || !found->completed) ++unfinished;
      // TARVEX_BENCH_SLOW_MS=<ms> lists the inputs of slower searches.
      if (const char* slow = std::getenv("TARVEX_BENCH_SLOW_MS"); slow && times.back() > std::atof(slow)) {
        std::fprintf(stderr, "%.1f ms:", times.back());
        for (const ops::Molecule* molecule : set) {
          // The index is recovered by pointer subtraction, so each pointer in a set must point
          // into library().molecules. The search's time is already recorded, so printing does not
          // enter it, though it does add to the benchmark's overall time.
          const auto index = static_cast<std::size_t>(molecule - library().molecules.data());
          std::fprintf(stderr, " %s", library().smiles[index].c_str());
        }
        std::fprintf(stderr, "\n");
      }
      benchmark::DoNotOptimize(found);
    }
  }
  // The quantile lookup and times.back() as the maximum both rely on ascending order.
  std::sort(times.begin(), times.end());
  // Picks an existing sample, rounding the position down. For 200 times, q = 0.9 gives 0.9 * 199 =
  // 179.1, hence index 179, and the median is index 99.
  const auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))]; };
  state.counters["searches"] = static_cast<double>(sets.size());
  state.counters["median_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
  state.counters["unfinished"] = static_cast<double>(unfinished);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sets.size()));
}

// The sets are built as an argument, before the timing loop starts, so fingerprints and
// similarities are not measured.
void BM_McsAnaloguePairs(benchmark::State& state) { run_searches(state, analogue_pairs()); }
void BM_McsAnalogueGroups(benchmark::State& state) { run_searches(state, analogue_groups()); }

void BM_McsHardTimeOut(benchmark::State& state) {
  const std::vector<ops::Molecule> peptides = {
      *ops::molecule_from_smiles(
          "CC(C)C[C@@H]1NC(=O)[C@H](Cc2ccccc2)NC(=O)[C@@H](CCCN)NC(=O)[C@H](C(C)C)NC(=O)"
          "[C@@H]2CCCN2C(=O)[C@H](CC(C)C)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CCCN)NC(=O)"
          "[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O", {}),
      *ops::molecule_from_smiles(
          "CC[C@H](C)[C@@H]1NC(=O)[C@H](Cc2ccc(O)cc2)NC(=O)[C@@H](CCCCN)NC(=O)[C@H](CC(C)C)"
          "NC(=O)[C@@H]2CCCN2C(=O)[C@H](CCC(N)=O)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CO)NC(=O)"
          "[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O", {})};
  // These point into peptides, which must stay alive and unchanged until the loop ends.
  const std::vector<const ops::Molecule*> pointers = {&peptides[0], &peptides[1]};
  mcs::McsParameters params;
  params.timeout = 1;
  double worst = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto found = ops::find_mcs_for_molecules(pointers, params);
    // Keeps the slowest iteration rather than an average. When the search times out, the amount
    // above 1000 ms is how far it overran its limit.
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(found);
  }
  state.counters["worst_ms"] = worst;
}

// Fixed iteration counts stop the library from choosing its own. Three passes over 200 pairs are
// 600 searches, while the groups get a single pass of at most 30.
BENCHMARK(BM_McsAnaloguePairs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_McsAnalogueGroups)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_McsHardTimeOut)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
