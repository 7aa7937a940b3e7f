// Batches over the drug set on the cached worker pool.
//
//   BM_BatchMorganList/threads       Morgan fingerprint list, 1, 2, 4, 8 and 15 threads
//   BM_BatchAtomPairList/threads     atom-pair fingerprint list, the same counts
//   BM_BatchWithHydrogens/threads    with_hydrogens over the batch, 1, 2, 4, 8, 12 and 15
//   BM_BatchProgressBar/bar          Morgan list on 8 threads without (0) and
//                                    with (1) the bar; the bar draws only when
//                                    standard error is a terminal, so run this
//                                    row under a terminal (tmux, script) to
//                                    measure the drawing
//   BM_BatchStreamedSdf/threads      100,000 SD records (the drug set repeated)
//                                    read as forward batches of 1024 on 8
//                                    (and 1) threads, each batch handed back
//                                    to the iterator for release on the
//                                    pool with the next; reports the resident
//                                    set after the first batch, its highest
//                                    value after any batch, and at the end,
//                                    and the process's CPU time per record
//
// The scaling rows report molecules per second (items_per_second) and the
// process's CPU time per molecule over all threads (cpu_us_per_molecule),
// with the share of it spent releasing the results afterwards on the
// calling thread (release_cpu_us_per_molecule);
// efficiency at n threads is the rate at n over n times the rate at 1.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "batch/batch.hpp"
#include "ops/molfile_op.hpp"

namespace {

using namespace tarvex;


// The drug set as a batch; unreadable texts stay failure records.
const batch::MoleculeBatch& drugs() {
  static const batch::MoleculeBatch made = [] {
    std::vector<std::string> texts;
    texts = tarvex::bench::drug_smiles();
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    auto parsed = batch::batch_from_smiles_list(
        views, {}, batch::BatchParams{8, batch::BatchErrorMode::Keep, std::nullopt});
    return parsed ? std::move(*parsed) : batch::MoleculeBatch{};
  }();
  return made;
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The resident set now, from /proc/self/statm (pages).
double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  double resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

template <class Run>
void run_over_drugs(benchmark::State& state, Run&& run) {
  const batch::MoleculeBatch& batch = drugs();
  if (batch.records.empty()) {
    state.SkipWithError("drug set not found");
    return;
  }
  const double cpu_before = process_cpu_seconds();
  double cpu_releasing = 0;
  for (auto _ : state) {
    auto result = run(batch);
    if (!result) state.SkipWithError("batch call failed");
    benchmark::DoNotOptimize(result);
    // Releasing the results is the caller's, on its one thread: outside the
    // timed call.
    state.PauseTiming();
    const double release_start = process_cpu_seconds();
    result = {};
    cpu_releasing += process_cpu_seconds() - release_start;
    state.ResumeTiming();
  }
  const double cpu = process_cpu_seconds() - cpu_before;
  const auto items = static_cast<std::int64_t>(state.iterations() * batch.records.size());
  state.SetItemsProcessed(items);
  const auto per_molecule = [&](double seconds) {
    return items > 0 ? seconds * 1e6 / static_cast<double>(items) : 0.0;
  };
  state.counters["cpu_us_per_molecule"] = per_molecule(cpu);
  // The part of it spent releasing the results on the calling thread.
  state.counters["release_cpu_us_per_molecule"] = per_molecule(cpu_releasing);
}

void BM_BatchMorganList(benchmark::State& state) {
  const batch::BatchQueryParams call{static_cast<std::size_t>(state.range(0)), nullptr, false};
  run_over_drugs(state, [&](const batch::MoleculeBatch& b) { return batch::batch_fingerprint_morgan(b, {}, call); });
}
BENCHMARK(BM_BatchMorganList)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchAtomPairList(benchmark::State& state) {
  const batch::BatchQueryParams call{static_cast<std::size_t>(state.range(0)), nullptr, false};
  run_over_drugs(state,
                 [&](const batch::MoleculeBatch& b) { return batch::batch_fingerprint_atom_pair(b, {}, call); });
}
BENCHMARK(BM_BatchAtomPairList)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchWithHydrogens(benchmark::State& state) {
  const batch::BatchParams call{static_cast<std::size_t>(state.range(0)), batch::BatchErrorMode::Keep, false};
  run_over_drugs(state, [&](const batch::MoleculeBatch& b) { return batch::batch_with_hydrogens(b, {}, call); });
}
BENCHMARK(BM_BatchWithHydrogens)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchProgressBar(benchmark::State& state) {
  const batch::BatchQueryParams call{8, nullptr, state.range(0) != 0};
  state.counters["drawn"] = state.range(0) != 0 && batch::progress_target_from_environment() ==
                                                      batch::ProgressTarget::StandardError;
  run_over_drugs(state, [&](const batch::MoleculeBatch& b) { return batch::batch_fingerprint_morgan(b, {}, call); });
}
BENCHMARK(BM_BatchProgressBar)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchStreamedSdf(benchmark::State& state) {
  constexpr std::size_t kRecords = 100'000;
  const batch::MoleculeBatch& batch = drugs();
  const auto path = std::filesystem::temp_directory_path() /
                    ("tarvex_batch_bench_" + std::to_string(::getpid()) + ".sdf");
  {
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t i = 0; written < kRecords && !batch.records.empty(); i = (i + 1) % batch.records.size()) {
      if (!batch.records[i]) continue;
      auto record = ops::molecule_to_sdf_2d_record(*batch.records[i], {});
      if (!record) continue;
      out << *record;
      ++written;
    }
  }
  for (auto _ : state) {
    auto stream = molfile::open_sdf_stream(path, {});
    if (!stream) {
      state.SkipWithError("cannot open the SD file");
      break;
    }
    const double cpu_before = process_cpu_seconds();
    batch::SdfReaderBatchIterator iterator{static_cast<std::size_t>(state.range(0)), std::move(*stream),
                                           1024, batch::BatchErrorMode::Keep};
    std::size_t read = 0;
    double after_first = 0;
    double highest = 0;
    while (auto next = batch::next_sdf_reader_batch(iterator)) {
      if (!*next) continue;
      read += (*next)->records.size();
      batch::return_sdf_reader_batch(iterator, std::move(**next));
      const double now = resident_mib();
      if (after_first == 0) after_first = now;
      highest = std::max(highest, now);
    }
    state.counters["records"] = static_cast<double>(read);
    state.counters["cpu_us_per_record"] =
        read > 0 ? (process_cpu_seconds() - cpu_before) * 1e6 / static_cast<double>(read) : 0.0;
    state.counters["rss_after_first_batch_mib"] = after_first;
    state.counters["rss_highest_mib"] = highest;
    state.counters["rss_end_mib"] = resident_mib();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_BatchStreamedSdf)->Arg(8)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
