#include "batch/batch_sdf_read.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/worker_pool.hpp"
#include "batch/batch_run.hpp"
#include "molfile/files.hpp"
#include "molfile/molecular_io_errors.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::batch {

namespace {

constexpr std::string_view kReadSdf = "read_sdf";
constexpr std::string_view kReadSdfDataset = "batch.read_sdf_dataset";
constexpr std::string_view kReadSdfText = "batch.read_sdf_records_from_str";

BatchRecord sdf_read_failure(std::uint64_t index, std::string_view label, errors::AnyError source) {
  std::string message = source->message();
  return std::unexpected(BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{label, index, std::move(message)}),
      std::move(source)});
}

// A failure before any record is read: one record {0, "read_sdf"}, whatever
// the mode.
BatchFailure whole_input_failure(errors::AnyError source) {
  std::vector<BatchRecordFailure> one;
  BatchRecord failed = sdf_read_failure(0, kReadSdf, std::move(source));
  one.push_back(std::move(failed.error()));
  return batch_validation_error_from_errors(std::move(one));
}

// A parsed record as a batch record: a query-bearing record fails under
// `label`, a molecule that cannot be assembled under "read_sdf".
BatchRecord finish_sdf_batch_entry(molfile::ParsedSdfRecord&& record, std::uint64_t index,
                                   std::string_view label) {
  if (!std::holds_alternative<molfile::MolGraph>(record.graph)) {
    return sdf_read_failure(index, label, errors::MolfileReadError(errors::MolfileReadError::QueryRecord{}));
  }
  auto molecule = ops::molecule_from_sdf_record(std::move(record));
  if (!molecule) return sdf_read_failure(index, kReadSdf, std::move(molecule.error()));
  return std::move(*molecule);
}

// The SD record error of the iterators: a query-bearing record as such,
// every other reader failure as "SDF reading failed: ...".
errors::SdfError sdf_record_error_of(const errors::MolfileReadError& error) {
  if (error.variant_name() == "QueryRecord") return errors::SdfError::QueryRecord{};
  return errors::SdfError::Read{error};
}

BatchRecord sdf_record_into_batch_record(
    std::expected<molfile::ParsedSdfRecord, errors::MolfileReadError>&& read, std::uint64_t index) {
  if (!read) return sdf_read_failure(index, kReadSdf, sdf_record_error_of(read.error()));
  if (!std::holds_alternative<molfile::MolGraph>(read->graph)) {
    return sdf_read_failure(index, kReadSdf, errors::SdfError(errors::SdfError::WrongGraphKind{"molecule", "query_graph"}));
  }
  auto molecule = ops::molecule_from_sdf_record(std::move(*read));
  if (!molecule) return sdf_read_failure(index, kReadSdf, sdf_record_error_of(molecule.error()));
  return std::move(*molecule);
}

// Lets go of what a record holds. A molecule moved from keeps its blocks
// (moving a molecule shares them), so the record is overwritten instead.
void release_record(BatchRecord& record) {
  record = ops::Molecule(std::shared_ptr<const ops::MoleculeBlocks>());
}

std::int32_t pool_jobs(std::optional<std::size_t> n_jobs) {
  const std::size_t wanted = std::max<std::size_t>(n_jobs.value_or(1), 1);
  return static_cast<std::int32_t>(std::min<std::size_t>(wanted, kMaxPoolThreads));
}

// What the pool does with each record of a forward batch: its batch record
// (the molecule, or the failure) is made in the task that parsed it, on the
// thread whose heap holds the record, so that the record is read and freed
// where it was made and the batch costs one pool run. A step that throws is
// noted as a step of a run would be (batch_run.hpp).
//
// The records handed back from earlier batches are shared out over the
// positions of the first reservation (the pieces read on the pool): each
// task releases its share before it parses, so that the release runs on all
// threads beside the parsing instead of on the caller's thread between
// batches.
struct AssemblingSink {
  std::vector<std::optional<BatchRecord>>& slots;
  std::vector<std::uint32_t>& makers;
  std::vector<BatchRecord>& returned;
  run_detail::ThrownStep& thrown;
  std::size_t shares = 0;

  static void reserve(void* context, std::size_t count) {
    auto& sink = *static_cast<AssemblingSink*>(context);
    if (sink.shares == 0) sink.shares = count;
    if (sink.slots.size() < count) {
      sink.slots.resize(count);
      sink.makers.resize(count, 0);
    }
  }

  // A share released twice (a position taken again) releases nothing more.
  void release_share(std::size_t i) {
    if (i >= shares || returned.empty()) return;
    const std::size_t begin = i * returned.size() / shares;
    const std::size_t end = (i + 1) * returned.size() / shares;
    for (std::size_t k = begin; k < end; ++k) release_record(returned[k]);
  }

  static void take(void* context, std::size_t i, molfile::SdfStreamStep& step) {
    auto& sink = *static_cast<AssemblingSink*>(context);
    sink.release_share(i);
    std::optional<BatchRecord>& slot = sink.slots[i];
    slot.reset();
    sink.makers[i] = pool_thread_tag();
    try {
      if (!step.read) {
        slot.emplace(sdf_read_failure(step.index, kReadSdf, sdf_record_error_of(step.read.error())));
      } else if (*step.read) {
        molfile::ParsedSdfRecord& record = (*step.read)->record;
        slot.emplace(sdf_record_into_batch_record(std::move(record), step.index));
        // What the molecule did not take (ring rows, data field texts) goes
        // here, on the thread that allocated it, rather than with the steps
        // on the caller's thread between batches.
        record = molfile::ParsedSdfRecord{};
      }
    } catch (const std::exception& error) {
      sink.thrown.note(i, error.what());
    } catch (...) {
      sink.thrown.note(i, "unknown exception");
    }
  }
};

// The stream form opens the file once (a FIFO serves); the indexed form
// reads each record again from the path, which only a regular file can
// serve.
std::expected<MoleculeBatch, BatchFailure> read_sdf_stream_batch(const std::filesystem::path& path,
                                                                 const SdfReadParams& params,
                                                                 BatchErrorMode mode) {
  auto file = molfile::open_input_path(path);
  if (!file) return std::unexpected(whole_input_failure(std::move(file.error())));
  molfile::SdfStreamReader stream = molfile::open_sdf_stream(std::move(*file), params);
  std::vector<BatchRecord> records;
  while (true) {
    const std::uint64_t index = stream.records_consumed;
    auto next = molfile::read_next_sdf_record(stream);
    if (!next) {
      records.push_back(sdf_read_failure(index, kReadSdf, std::move(next.error())));
      // A failing file reports without consuming a record: stop there
      // rather than ask it again without end.
      if (stream.finished || stream.records_consumed == index) break;
      continue;
    }
    if (!*next) break;
    records.push_back(finish_sdf_batch_entry(std::move((*next)->record), index, kReadSdf));
  }
  return collect_batch_results(std::move(records), mode);
}

std::expected<MoleculeBatch, BatchFailure> read_sdf_indexed_batch(const std::filesystem::path& path,
                                                                  const SdfReadParams& params,
                                                                  BatchErrorMode mode,
                                                                  std::size_t n_jobs) {
  if (auto refused = molfile::open_for_reading_failure(path, InputReading::positioned)) {
    return std::unexpected(whole_input_failure(std::move(*refused)));
  }
  auto dataset = molfile::index_sdf_file(path);
  if (!dataset) return std::unexpected(whole_input_failure(std::move(dataset.error())));
  const BatchRun run{kReadSdfDataset, "Reading SDF dataset", n_jobs, true, nullptr};
  auto results = run_batch(dataset->entries.size(), run, [&](std::size_t i) -> BatchRecord {
    auto read = molfile::read_indexed_sdf_record(*dataset, i, params);
    if (!read) return sdf_read_failure(i, kReadSdfDataset, std::move(read.error()));
    return finish_sdf_batch_entry(std::move(*read), i, kReadSdfDataset);
  });
  if (!results) return std::unexpected(std::move(results.error()));
  return collect_batch_results(std::move(*results), mode);
}

}  // namespace

std::expected<MoleculeBatch, BatchFailure> read_sdf_batch(std::string_view path,
                                                          const SdfReadParams& params,
                                                          BatchErrorMode mode,
                                                          std::optional<std::size_t> n_jobs,
                                                          bool progress_bar) {
  if (n_jobs && *n_jobs == 0) return std::unexpected(invalid_batch_argument("n_jobs", "n_jobs must be >= 1"));
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) return std::unexpected(whole_input_failure(std::move(expanded.error())));
  if (!progress_bar) return read_sdf_stream_batch(*expanded, params, mode);
  return read_sdf_indexed_batch(*expanded, params, mode, n_jobs.value_or(1));
}

std::expected<MoleculeBatch, BatchFailure> read_sdf_records_from_str(
    std::string_view text, const SdfReadParams& params, BatchErrorMode mode,
    std::optional<std::size_t> n_jobs) {
  const std::vector<std::string> texts = molfile::sdf_record_texts(text);
  const BatchRun run{kReadSdfText, "", n_jobs.value_or(1), false, nullptr};
  auto results = run_batch(texts.size(), run, [&](std::size_t i) -> BatchRecord {
    auto parsed = molfile::parse_sdf_record(texts[i], params);
    if (!parsed) return sdf_read_failure(i, kReadSdfText, std::move(parsed.error()));
    return finish_sdf_batch_entry(std::move(*parsed), i, kReadSdfText);
  });
  if (!results) return std::unexpected(std::move(results.error()));
  return collect_batch_results(std::move(*results), mode);
}

namespace {

// Releases the records handed back to `iterator` on its pool, each on the
// thread that made it where that thread takes part.
void release_returned(SdfReaderBatchIterator& iterator) {
  std::vector<BatchRecord> returned = std::move(iterator.returned);
  std::vector<std::uint32_t> makers = std::move(iterator.returned_makers);
  iterator.returned.clear();
  iterator.returned_makers.clear();
  if (makers.size() != returned.size()) makers.assign(returned.size(), 0);
  release_by_maker(makers, pool_jobs(iterator.n_jobs),
                   [&](std::size_t i) { release_record(returned[i]); });
}

}  // namespace

std::optional<std::expected<MoleculeBatch, BatchFailure>> next_sdf_reader_batch(
    SdfReaderBatchIterator& iterator) {
  if (iterator.size == 0 || iterator.stream.finished) {
    release_returned(iterator);
    return std::nullopt;
  }
  const std::int32_t jobs = pool_jobs(iterator.n_jobs);
  std::vector<std::optional<BatchRecord>> slots;
  std::vector<std::uint32_t> makers;
  // Released by the tasks of this read; what no share reached (a batch
  // read one record at a time) goes with it at the end of the call.
  std::vector<BatchRecord> returned = std::move(iterator.returned);
  iterator.returned.clear();
  iterator.returned_makers.clear();
  run_detail::ThrownStep thrown;
  AssemblingSink sink{slots, makers, returned, thrown};
  std::vector<molfile::SdfStreamStep> steps = molfile::read_next_sdf_records(
      iterator.stream, iterator.size, jobs,
      molfile::SdfStepSink{&sink, &AssemblingSink::reserve, &AssemblingSink::take});
  // The steps end at the end of the input (an empty read) if it came.
  if (!steps.empty() && steps.back().read && !*steps.back().read) steps.pop_back();
  if (steps.empty()) {
    iterator.returned = std::move(returned);
    release_returned(iterator);
    return std::nullopt;
  }
  if (iterator.n_jobs && *iterator.n_jobs == 0) {
    return std::unexpected(invalid_batch_argument("n_jobs", "n_jobs must be >= 1"));
  }
  // Positions past the steps belong to pieces that did not count.
  if (thrown.any() && thrown.index() < steps.size()) {
    return std::unexpected(run_detail::worker_failure(kReadSdf, thrown));
  }
  std::vector<BatchRecord> records;
  records.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) records.push_back(std::move(*slots[i]));
  makers.resize(steps.size());
  iterator.last_makers = std::move(makers);
  auto collected = collect_batch_results(std::move(records), iterator.mode);
  if (collected) collected->n_jobs = iterator.n_jobs;
  return collected;
}

void return_sdf_reader_batch(SdfReaderBatchIterator& iterator, MoleculeBatch&& batch) {
  std::vector<BatchRecord> records = std::move(batch.records);
  batch.records.clear();
  // The makers are known when the batch is the last one given, whole.
  const bool known = records.size() == iterator.last_makers.size();
  if (iterator.returned.empty()) {
    iterator.returned = std::move(records);
    iterator.returned_makers = known ? std::move(iterator.last_makers) : std::vector<std::uint32_t>{};
    iterator.last_makers.clear();
    return;
  }
  iterator.returned.insert(iterator.returned.end(), std::make_move_iterator(records.begin()),
                           std::make_move_iterator(records.end()));
  iterator.returned_makers.clear();
}

std::optional<std::expected<MoleculeBatch, BatchFailure>> next_sdf_dataset_batch(
    SdfDatasetBatchIterator& iterator) {
  const std::uint64_t count = iterator.dataset->entries.size();
  if (iterator.cursor >= count) {
    if (iterator.progress) {
      iterator.progress->finish();
      iterator.progress.reset();
    }
    return std::nullopt;
  }
  const std::uint64_t first = iterator.cursor;
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - first;
  const std::uint64_t end = std::min<std::uint64_t>(count, first + std::min<std::uint64_t>(iterator.size, room));
  iterator.cursor = end;
  ProgressBar* progress = iterator.progress.get();
  const BatchRun run{kReadSdf, "", static_cast<std::size_t>(pool_jobs(iterator.n_jobs)), false, nullptr};
  auto records = run_batch(static_cast<std::size_t>(end - first), run, [&](std::size_t k) {
    const std::uint64_t index = first + k;
    BatchRecord record = sdf_record_into_batch_record(
        molfile::read_indexed_sdf_record(*iterator.dataset, index, iterator.params), index);
    if (progress != nullptr) progress->advance();
    return record;
  });
  if (!records) return std::unexpected(std::move(records.error()));
  if (iterator.n_jobs && *iterator.n_jobs == 0) {
    return std::unexpected(invalid_batch_argument("n_jobs", "n_jobs must be >= 1"));
  }
  auto collected = collect_batch_results(std::move(*records), iterator.mode);
  if (collected) collected->n_jobs = iterator.n_jobs;
  return collected;
}

}  // namespace tarvex::batch
