// SD data read into batches: a whole file, SD text held in memory, the next
// batch of a forward reader, and the next numbered slice of an indexed
// dataset. One record per SD record, at the record's 0-based position in its
// input (the file, the text, the stream since it was opened, the dataset); a
// record that cannot be read is a failure record in its slot, and the error
// mode decides at the end. The batches carry no worker count or bar of their
// own, except those of the two iterators, which carry the iterator's worker
// count.
//
// - `read_sdf_batch`: without a bar, a forward read on the calling thread
//   (failures "read_sdf"); with a bar, the file is indexed once and every
//   record read again by its offset on the pool (failures
//   "batch.read_sdf_dataset", bar text "Reading SDF dataset"). A path that
//   cannot be expanded or opened fails the call with one record {0,
//   "read_sdf", the error's text} under either mode; a worker count of 0 fails
//   before the file is touched.
// - `read_sdf_records_from_str`: the text is cut into records as every SD
//   reader cuts them (`molfile::sdf_record_texts`; carriage-return line ends
//   become line feeds), then parsed on the pool (failures
//   "batch.read_sdf_records_from_str"), no bar.
// - A record holding query features fails with the query-bearing message in
//   these two; a molecule that cannot be assembled fails as "read_sdf".
// - The iterators (`next_sdf_reader_batch`, `next_sdf_dataset_batch`) read up
//   to their size per call, parsing on the pool of their worker count, and
//   give nothing once the input is exhausted; their failures are "read_sdf"
//   with the SD record error's text ("SDF reading failed: ..."). The dataset
//   iterator's bar, if any, advances per record and is finished by the call
//   that finds the dataset exhausted.
// - A forward batch the caller is done with can be handed back to its
//   iterator (`return_sdf_reader_batch`): its records are then released by
//   the pool's tasks while the next batch is parsed, and what is left when
//   the input is exhausted on the pool by the threads that made it, rather
//   than one by one on the caller's thread while the pool waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "batch/batch_results.hpp"
#include "batch/progress_bar.hpp"
#include "molfile/read_options.hpp"
#include "molfile/sdf.hpp"

namespace tarvex::batch {

// The six SD reading settings (sanitize, remove_hs, strict_parsing,
// expand_attachment_points, process_property_lists, coordinate_mode) as the
// reader takes them; the batch readers always finish records.
using SdfReadParams = molfile::SdfParseOptions;

std::expected<MoleculeBatch, BatchFailure> read_sdf_batch(std::string_view path,
                                                          const SdfReadParams& params,
                                                          BatchErrorMode mode,
                                                          std::optional<std::size_t> n_jobs,
                                                          bool progress_bar);

std::expected<MoleculeBatch, BatchFailure> read_sdf_records_from_str(
    std::string_view text, const SdfReadParams& params, BatchErrorMode mode,
    std::optional<std::size_t> n_jobs);

// A forward reader's batches.
struct SdfReaderBatchIterator {
  std::optional<std::size_t> n_jobs;
  molfile::SdfStreamReader stream;
  std::size_t size = 1024;
  BatchErrorMode mode = BatchErrorMode::Raise;
  // Records of batches handed back, waiting to be released, with the
  // `pool_thread_tag` of the thread that made each (0: not known).
  std::vector<BatchRecord> returned{};
  std::vector<std::uint32_t> returned_makers{};
  // The makers of the records of the last batch given, in order.
  std::vector<std::uint32_t> last_makers{};
};

// An indexed dataset's batches, from record `cursor` on.
struct SdfDatasetBatchIterator {
  std::optional<std::size_t> n_jobs;
  std::shared_ptr<const molfile::SdfDataset> dataset;
  SdfReadParams params;
  std::uint64_t cursor = 0;
  std::size_t size = 1024;
  std::unique_ptr<ProgressBar> progress;  // length: the dataset's record count
  BatchErrorMode mode = BatchErrorMode::Raise;
};

// The next batch, or nothing once the input is exhausted.
std::optional<std::expected<MoleculeBatch, BatchFailure>> next_sdf_reader_batch(
    SdfReaderBatchIterator& iterator);
std::optional<std::expected<MoleculeBatch, BatchFailure>> next_sdf_dataset_batch(
    SdfDatasetBatchIterator& iterator);

// Hands a batch of `iterator` back for release (see above).
void return_sdf_reader_batch(SdfReaderBatchIterator& iterator, MoleculeBatch&& batch);

}  // namespace tarvex::batch
