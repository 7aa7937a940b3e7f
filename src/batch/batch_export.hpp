// Batch exports: SD records into one file or one file per record, their
// output file names and their count reports.
//
// - `write_sdf_batch`: the SD text of every molecule is made on the pool
//   (V2000 unless V3000 is asked for, stereo, Kekulé form, the molecule's SD
//   data fields), then written into one file in input order from the calling
//   thread, its missing parent directories created. Under Raise any failure
//   record refuses the call before the file is touched.
// - `write_sdf_files_batch`: the output directory is made first, every
//   record's path chosen (`batch_output_paths`), then each worker writes its
//   records' files; under Raise the call fails after the other files are
//   written, and written files stay.
// - Both return a `BatchExportReport` (every failure in input order, input
//   failures included, the count written and the count failed) and, given a
//   report path (a leading "~" expanded), write it with
//   `write_batch_error_report`; that failure then replaces the report.
// - Whole-call failures (paths, directories, the output file, the name list,
//   the worker count) are one failure record at index 0 whatever the mode.
//
// Output names: "mol_<index>.<extension>" by default; a given name is
// trimmed of white space, must be one plain file name (no separators, no
// "..", no drive, valid UTF-8) and gets the expected extension unless it has
// it already (letters compared without case); a different extension, an
// empty name and a name used twice are refused.
//
// Images (`batch_write_images`): every molecule drawn as PNG or SVG at the
// given size into its own file of the output directory (made first), named
// as above with the format as extension; another format fails every
// molecule record. Under Raise the call fails after the other images are
// written.
//
// The report file holds the two counts only: JSON (`{"written": n,
// "failed": m}` on four lines) unless the file name's extension is "csv" in
// any case ("written,failed" and the counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_results.hpp"
#include "batch/batch_run.hpp"
#include "molfile/mol_write.hpp"

namespace tarvex::batch {

// The outcome of an export: every record not written, in input order, and
// the two counts (`failed` is the length of `errors`).
struct BatchExportReport {
  std::vector<BatchRecordFailure> errors;
  std::uint64_t written = 0;
  std::uint64_t failed = 0;
};

// The call options of the SD exports; unset fields defer to the batch.
struct BatchExportParams {
  molfile::SdfFormat format = molfile::SdfFormat::V2000;
  std::optional<BatchErrorMode> errors;
  std::optional<std::size_t> n_jobs;
  std::optional<bool> progress_bar;
};

// Writes the count report to `path` as it is (no "~" expansion), JSON or
// CSV by its extension; a file that cannot be written is one failure
// record {0, "write error report", the system's text}.
std::expected<void, BatchFailure> write_batch_error_report(std::string_view path,
                                                           const BatchExportReport& report);

// The path of every record: `directory` joined with its name. Failures:
// {i, "batch.output_paths", why} for a bad name at i, or {0,
// "batch.output_paths", "duplicate output filename"}.
std::expected<std::vector<std::filesystem::path>, BatchFailure> batch_output_paths(
    const std::filesystem::path& directory, std::size_t count, std::string_view extension,
    const std::optional<std::vector<std::optional<std::string>>>& names);

std::expected<BatchExportReport, BatchFailure> write_sdf_batch(
    const MoleculeBatch& batch, std::string_view path, const BatchExportParams& params,
    const std::optional<std::string>& report_path);

std::expected<BatchExportReport, BatchFailure> write_sdf_files_batch(
    const MoleculeBatch& batch, std::string_view directory, const BatchExportParams& params,
    const std::optional<std::vector<std::optional<std::string>>>& names,
    const std::optional<std::string>& report_path);

// The options of `batch_write_images`.
struct BatchImageParams {
  BatchParams execution;
  std::string format = "png";  // "png" or "svg", also the files' extension
  std::optional<std::vector<std::optional<std::string>>> filenames;
  std::optional<std::string> report_path;  // used as it is
  std::uint32_t width = 300;
  std::uint32_t height = 300;
};

std::expected<BatchExportReport, BatchFailure> batch_write_images(const MoleculeBatch& batch,
                                                                  std::string_view directory,
                                                                  const BatchImageParams& params);

}  // namespace tarvex::batch
