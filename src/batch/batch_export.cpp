/*
 * Writes a batch to disk as one SD file, as one SD file per record or as one image per record,
 * with an optional report of the counts in JSON or CSV. An export resolves its settings against
 * the batch, maps the records through `run_batch`, then sorts the ordered results into successes
 * and failure records. Under Raise any failure record fails the call; under Keep the failures come
 * back inside the report. Where each record has its own file, all names are settled before the run
 * starts, so the tasks share only data they read.
 */
#include "batch/batch_export.hpp"

#include <span>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "base/output_files.hpp"
#include "base/utf8.hpp"
#include "batch/batch_run.hpp"
#include "errors/platform_errors.hpp"
#include "molfile/files.hpp"
#include "draw/draw_errors.hpp"
#include "ops/draw_op.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::batch {

namespace {

// These names enter the failure records as string views, so their text must outlive every record
// made with them; literals do.
constexpr std::string_view kReportOperation = "write error report";
constexpr std::string_view kOutputPaths = "batch.output_paths";
constexpr std::string_view kWriteSdf = "batch.write_sdf";
constexpr std::string_view kWriteSdfFiles = "batch.write_sdf_files";

// `index` is the record's position in the batch; the helpers for failures of a whole call pass 0.
// `source` stays empty when the message says everything, as for a refused file name.
BatchRecordFailure export_failure_record(std::uint64_t index, std::string_view operation,
                                         std::string message, std::optional<errors::AnyError> source) {
  return BatchRecordFailure{
      errors::BatchRecordError(errors::BatchRecordError::Record{operation, index, std::move(message)}),
      std::move(source)};
}

// `cause` gives the text and `source` is kept as the error behind it. Callers pass a copy of the
// same error as `source`, so `cause` is still whole when its message is read.
BatchFailure one_export_failure(std::string_view operation, const Error& cause, errors::AnyError source) {
  std::vector<BatchRecordFailure> one;
  one.push_back(export_failure_record(0, operation, cause.message(), std::move(source)));
  return batch_validation_error_from_errors(std::move(one));
}

BatchFailure io_failure_record(std::string_view operation, errors::IoError error) {
  // The message is taken before the error is moved away. Function arguments are evaluated in no
  // fixed order, so reading it inside the call below could meet a moved-from error. The record
  // tasks further down keep the same order.
  const std::string message = error.message();
  std::vector<BatchRecordFailure> one;
  one.push_back(export_failure_record(0, operation, message, errors::AnyError(std::move(error))));
  return batch_validation_error_from_errors(std::move(one));
}

// Writes the texts one after another into the file just opened, many to a
// system call, and closes it (see base/output_files.hpp: a FIFO that nobody
// reads fails at once, a path ending in a separator names a folder and is
// refused).
std::expected<void, errors::IoError> write_texts(std::expected<OutputFile, int> file,
                                                 std::span<const std::string> texts) {
  // The caller opens the file and hands over the result, so both ways of opening share this error
  // path. The file exists from that moment on, even when `texts` is empty because every record
  // failed under Keep.
  if (!file) return std::unexpected(errors::io_error_from_write(file.error()));
  if (auto wrote = file->write_all(texts); !wrote) {
    return std::unexpected(errors::io_error_from_write(wrote.error()));
  }
  // A close can report a write that failed late, so success is returned only after it.
  if (auto closed = file->close(); !closed) {
    return std::unexpected(errors::io_error_from_write(closed.error()));
  }
  return {};
}

// Creates or truncates `path` and writes the texts into it.
std::expected<void, errors::IoError> write_texts_to_file(const std::filesystem::path& path,
                                                         std::span<const std::string> texts) {
  return write_texts(OutputFile::create(path), texts);
}

std::expected<void, errors::IoError> make_directories(const std::filesystem::path& directory) {
  // With an empty directory nothing needs making: joined to a file name it gives the bare name,
  // relative to the current folder.
  if (directory.empty()) return {};
  std::error_code code;
  std::filesystem::create_directories(directory, code);
  // The error code decides, not the return value: `create_directories` returns false for a folder
  // that already exists, which is no failure here.
  if (code) return std::unexpected(errors::io_error_from_errno(code.value()));
  return {};
}

// Both separators count on every platform, so a backslash in a given name is refused on Linux too.
bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// The last component of a path when it is an ordinary name, else empty.
std::string_view ordinary_file_name(std::string_view path) {
  // Trailing separators are skipped first: for "out/report.csv/" `end` stops after "csv" and
  // `start` after "out/", which gives "report.csv". The result is a view into `path` and lives no
  // longer than its text.
  std::size_t end = path.size();
  while (end > 0 && is_path_separator(path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_path_separator(path[start - 1])) --start;
  const std::string_view name = path.substr(start, end - start);
  if (name.empty() || name == "." || name == "..") return {};
  // The test needs `start == 0`, so "C:" gives no name while the last component of "dir/C:" does.
  if (start == 0 && name.size() == 2 && name[1] == ':') return {};  // a bare drive
  return name;
}

// The text after the last dot of a file name, unless that dot is its first
// character; none without such a dot.
std::optional<std::string_view> file_extension(std::string_view name) {
  // "a.tar.csv" gives "csv" and ".csv" gives none. "a." gives an empty extension, which is not the
  // same as none: `given_output_name` refuses it as a mismatch instead of adding the expected one.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Folds A to Z alone and ignores the locale, so the bytes of characters outside ASCII must match
// exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The byte length of a Unicode White_Space character at the start (or, with
// `at_end`, the end) of `text`, or 0.
std::size_t white_space_length(std::string_view text, bool at_end) {
  static constexpr std::string_view kWide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  // Ends both loops of `trim_white_space` once they have eaten the whole text; `front()` and
  // `back()` on an empty view are undefined.
  if (text.empty()) return 0;
  const char edge = at_end ? text.back() : text.front();
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
  // whose codes lie between them.
  if (edge == ' ' || (edge >= '\t' && edge <= '\r')) return 1;
  for (std::string_view wide : kWide) {
    // An entry matches as a whole byte sequence and its full size is returned, so trimming never
    // cuts a character in half.
    if (at_end ? text.ends_with(wide) : text.starts_with(wide)) return wide.size();
  }
  return 0;
}

// Returns a view into the caller's text. White space inside the text stays, so "my mol" remains
// one name.
std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_length(text, false)) text.remove_prefix(n);
  while (std::size_t n = white_space_length(text, true)) text.remove_suffix(n);
  return text;
}

// Requires a letter before the colon but accepts anything after it, so "C:", "C:a" and "C:/a" all
// count.
bool is_drive_prefix(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The file name a given entry stands for, or why it is refused.
std::expected<std::string, std::string> given_output_name(std::string_view given,
                                                          std::string_view extension) {
  // The checks go from the whole text down to its parts, and the first to fail chooses the
  // message. White space around the name is dropped, not refused.
  const std::string_view trimmed = trim_white_space(given);
  if (trimmed.empty()) return std::unexpected(std::string("filename must not be empty"));
  // Two leading separators, or a drive followed by one, are refused as not relative. "C:a.sdf" and
  // "/a.sdf" pass this test and are refused by the next one, with the separator message.
  const bool unc = trimmed.size() >= 2 && is_path_separator(trimmed[0]) && is_path_separator(trimmed[1]);
  const bool drive_root = is_drive_prefix(trimmed) && trimmed.size() >= 3 && is_path_separator(trimmed[2]);
  if (unc || drive_root) {
    return std::unexpected(std::string("filename must be relative to the output directory"));
  }
  const std::string separators = "filename must not include path separators or '..'";
  // A drive prefix or a root is a component of its own, never a file name.
  if (is_drive_prefix(trimmed) || is_path_separator(trimmed[0])) return std::unexpected(separators);
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Empty pieces are dropped, and so is "." after a first component: "a.sdf/" and "a.sdf/." both
  // come down to "a.sdf". A leading "." is kept, so "./a.sdf" has two components and is refused.
  while (start <= trimmed.size()) {
    std::size_t end = start;
    while (end < trimmed.size() && !is_path_separator(trimmed[end])) ++end;
    const std::string_view piece = trimmed.substr(start, end - start);
    if (!piece.empty() && !(piece == "." && !components.empty())) components.push_back(piece);
    start = end + 1;
  }
  // At least one component is present, because the text is neither empty nor starts with a
  // separator. What is left to refuse is a second component, or "." or ".." standing alone.
  if (components.size() != 1 || components[0] == "." || components[0] == "..") {
    return std::unexpected(separators);
  }
  const std::string_view name = components[0];
  // Tested before the extension is looked at, so the part quoted in the refusal below is
  // well-formed text.
  if (!is_utf8(name)) return std::unexpected(std::string("filename must be valid UTF-8"));
  const std::optional<std::string_view> found = file_extension(name);
  // With "sdf" expected, "a" becomes "a.sdf", ".sdf" becomes ".sdf.sdf" since its leading dot
  // starts no extension, "a.SDF" is kept as given and "a.mol" is refused.
  if (!found) return std::string(name) + "." + std::string(extension);
  if (equal_ignoring_ascii_case(*found, extension)) return std::string(name);
  return std::unexpected("filename extension '." + std::string(*found) + "' does not match expected '." +
                         std::string(extension) + "'");
}

// The export's report, written when a report path is given ("~" expanded).
std::expected<BatchExportReport, BatchFailure> write_export_report_if_requested(
    BatchExportReport report, const std::optional<std::string>& report_path) {
  // The exports call this after their output is written, so a report that cannot be written fails
  // the call but leaves that output in place.
  if (!report_path) return report;
  auto expanded = molfile::expand_home_path(*report_path);
  if (!expanded) {
    const errors::MolecularIoError& cause = expanded.error();
    return std::unexpected(one_export_failure(kReportOperation, cause, errors::AnyError(cause)));
  }
  if (auto written = write_batch_error_report(expanded->string(), report); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return report;
}

// The SD text of one record under the export's fixed write settings.
std::expected<std::string, BatchRecordFailure> sdf_record_text(const BatchRecord& record, std::size_t i,
                                                               molfile::SdfFormat format,
                                                               std::string_view label) {
  // A record that had already failed passes on a copy of its own failure, which keeps the
  // operation and index of the step that first failed.
  if (!record) return std::unexpected(record.error());
  molfile::MolBlockWriteParams settings;
  settings.format = format;
  // Depends on the record: the flag is set when the molecule holds a 2D conformer. The other
  // settings are equal for all records of an export.
  settings.force_2d = !record->coordinates().conformers_2d.empty();
  settings.include_stereo = true;
  settings.kekulize = true;
  settings.precision = 6;
  settings.include_coordinates = true;
  auto text = ops::molecule_to_sdf_record(*record, settings);
  if (!text) {
    std::string message = text.error().message();
    return std::unexpected(export_failure_record(i, label, std::move(message), errors::AnyError(std::move(text.error()))));
  }
  return std::move(*text);
}

// Shared by the two SD exports, so that a thread count or bar setting left out of the call falls
// back to the batch's in the same way.
BatchRun export_run(std::string_view label, std::string_view text, const BatchExportParams& params,
                    const MoleculeBatch& batch) {
  return BatchRun{label, text, resolve_n_jobs(params.n_jobs, batch),
                  resolve_progress_bar(params.progress_bar, batch), nullptr};
}

}  // namespace

std::expected<void, BatchFailure> write_batch_error_report(std::string_view path,
                                                           const BatchExportReport& report) {
  // The last component of the path picks the format: "out/report.CSV" gives CSV, while any other
  // extension, or none, gives JSON.
  const std::string_view name = ordinary_file_name(path);
  const std::optional<std::string_view> extension = file_extension(name);
  const bool csv = extension && is_utf8(*extension) && equal_ignoring_ascii_case(*extension, "csv");
  const std::string written = std::to_string(report.written);
  const std::string failed = std::to_string(report.failed);
  // Only the two counts are written, not the failure records, so nothing needs quoting or
  // escaping. With 3 written and 1 failed the CSV text is the header line and then "3,1".
  const std::string text = csv ? "written,failed\n" + written + "," + failed + "\n"
                               : "{\n  \"written\": " + written + ",\n  \"failed\": " + failed + "\n}\n";
  const std::string texts[] = {text};
  // `path` is used as given. The SD exports expand "~" before they call this; `batch_write_images`
  // passes its report path unchanged.
  auto wrote = write_texts_to_file(std::filesystem::path(std::string(path)), texts);
  if (!wrote) return std::unexpected(io_failure_record(kReportOperation, std::move(wrote.error())));
  return {};
}

// Touches no file. Path i belongs to record i, and the tasks rely on this when they index the
// result. The first refused name ends the call.
std::expected<std::vector<std::filesystem::path>, BatchFailure> batch_output_paths(
    const std::filesystem::path& directory, std::size_t count, std::string_view extension,
    const std::optional<std::vector<std::optional<std::string>>>& names) {
  if (names && names->size() != count) {
    return std::unexpected(invalid_batch_argument(kOutputPaths, "filenames length must match batch length"));
  }
  std::vector<std::filesystem::path> paths;
  paths.reserve(count);
  std::unordered_set<std::string> chosen;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    // Without a list, or for an empty slot in it, the name comes from the position: with "sdf",
    // the entries "a", none and "b" give "a.sdf", "mol_1.sdf" and "b.sdf".
    if (!names || !(*names)[i]) {
      name = "mol_" + std::to_string(i) + "." + std::string(extension);
    } else {
      auto given = given_output_name(*(*names)[i], extension);
      if (!given) {
        std::vector<BatchRecordFailure> one;
        one.push_back(export_failure_record(i, kOutputPaths, std::move(given.error()), std::nullopt));
        return std::unexpected(batch_validation_error_from_errors(std::move(one)));
      }
      name = std::move(*given);
    }
    // Generated names are entered too, so "mol_1" given for record 0 clashes with the default name
    // of record 1. Without this check two tasks could write one file at the same time.
    if (!chosen.insert(name).second) {
      return std::unexpected(invalid_batch_argument(kOutputPaths, "duplicate output filename"));
    }
    paths.push_back(directory / name);
  }
  return paths;
}

std::expected<BatchExportReport, BatchFailure> write_sdf_batch(const MoleculeBatch& batch, std::string_view path,
                                                               const BatchExportParams& params,
                                                               const std::optional<std::string>& report_path) {
  // Done before any record is worked on, so a path that cannot be expanded costs no run.
  auto expanded = molfile::expand_home_path(path);
  if (!expanded) {
    const errors::MolecularIoError& cause = expanded.error();
    return std::unexpected(one_export_failure(kWriteSdf, cause, errors::AnyError(cause)));
  }
  const BatchErrorMode mode = resolve_error_mode(params.errors, batch);
  // The tasks build text in memory and leave the disk alone, so a run that fails or is interrupted
  // leaves an existing file as it was. The price is that the SD text of the whole batch is held at
  // once.
  auto results = run_batch(batch.records.size(), export_run(kWriteSdf, "Writing SDF records", params, batch),
                           [&](std::size_t i) { return sdf_record_text(batch.records[i], i, params.format, kWriteSdf); });
  if (!results) return std::unexpected(std::move(results.error()));
  std::vector<std::string> texts;
  BatchExportReport report;
  // Failed slots drop out and the rest keep input order: if record 1 of 3 fails, the file holds
  // records 0 and 2, with `written` 2 and `failed` 1.
  for (auto& result : *results) {
    if (result) {
      texts.push_back(std::move(*result));
    } else {
      report.errors.push_back(std::move(result.error()));
    }
  }
  // Must come before the file is opened: under Raise, one failed record then leaves the target
  // untouched.
  if (mode == BatchErrorMode::Raise && !report.errors.empty()) {
    return std::unexpected(batch_validation_error_from_errors(std::move(report.errors)));
  }
  // The folders leading to the file are made only now that it is written,
  // and never for a path that names a folder.
  if (auto wrote = write_texts(OutputFile::create_with_folders(*expanded), texts); !wrote) {
    return std::unexpected(io_failure_record(kWriteSdf, std::move(wrote.error())));
  }
  report.written = texts.size();
  report.failed = report.errors.size();
  return write_export_report_if_requested(std::move(report), report_path);
}

std::expected<BatchExportReport, BatchFailure> write_sdf_files_batch(
    const MoleculeBatch& batch, std::string_view directory, const BatchExportParams& params,
    const std::optional<std::vector<std::optional<std::string>>>& names,
    const std::optional<std::string>& report_path) {
  auto expanded = molfile::expand_home_path(directory);
  if (!expanded) {
    const errors::MolecularIoError& cause = expanded.error();
    return std::unexpected(one_export_failure(kWriteSdfFiles, cause, errors::AnyError(cause)));
  }
  const BatchErrorMode mode = resolve_error_mode(params.errors, batch);
  const std::size_t count = batch.records.size();
  // `batch_output_paths` checks the lengths as well, but only after the folder is made. Checking
  // here refuses the call before the disk is touched and lets the message give both counts.
  if (names && names->size() != count) {
    std::vector<BatchRecordFailure> one;
    one.push_back(export_failure_record(0, "filenames",
                                        "filenames length must match batch length: expected " +
                                            std::to_string(count) + ", got " + std::to_string(names->size()),
                                        std::nullopt));
    return std::unexpected(batch_validation_error_from_errors(std::move(one)));
  }
  if (auto made = make_directories(*expanded); !made) {
    return std::unexpected(io_failure_record(kWriteSdfFiles, std::move(made.error())));
  }
  // Comes after the folder is made, so a refused name leaves the folder behind but no record
  // files.
  auto paths = batch_output_paths(*expanded, count, "sdf", names);
  if (!paths) return std::unexpected(std::move(paths.error()));
  auto results = run_batch(count, export_run(kWriteSdfFiles, "Writing SDF files", params, batch),
                           [&](std::size_t i) -> std::expected<void, BatchRecordFailure> {
                             // One task takes a record from text to closed file and then frees the
                             // text, so the texts of the batch are not all held together as in
                             // `write_sdf_batch`.
                             auto text = sdf_record_text(batch.records[i], i, params.format, kWriteSdfFiles);
                             if (!text) return std::unexpected(std::move(text.error()));
                             const std::string texts[] = {std::move(*text)};
                             auto wrote = write_texts_to_file((*paths)[i], texts);
                             // A file that cannot be written is the failure of this record's slot,
                             // not of the whole call.
                             if (!wrote) {
                               std::string message = wrote.error().message();
                               return std::unexpected(export_failure_record(
                                   i, kWriteSdfFiles, std::move(message), errors::AnyError(std::move(wrote.error()))));
                             }
                             return {};
                           });
  if (!results) return std::unexpected(std::move(results.error()));
  BatchExportReport report;
  for (auto& result : *results) {
    if (result) {
      ++report.written;
    } else {
      report.errors.push_back(std::move(result.error()));
    }
  }
  // The files of the good records are on disk by now and stay there, unlike in `write_sdf_batch`,
  // where Raise stops before anything is written.
  if (mode == BatchErrorMode::Raise && !report.errors.empty()) {
    return std::unexpected(batch_validation_error_from_errors(std::move(report.errors)));
  }
  report.failed = report.errors.size();
  return write_export_report_if_requested(std::move(report), report_path);
}

namespace {

// One record's image, drawn and written to `path`.
std::expected<void, BatchImageError> write_record_image(const ops::Molecule& molecule,
                                                        const std::filesystem::path& path,
                                                        const BatchImageParams& params) {
  std::string bytes;
  // The format is compared exactly, so "PNG" is refused as a format, although a given file name
  // may end in ".PNG" when the format is "png".
  if (params.format == "png") {
    auto png = ops::molecule_png(molecule, params.width, params.height);
    // Both wrappers print just the error they hold, so the record's message is the drawing error's
    // own text.
    if (!png) return std::unexpected(BatchImageError::Write{ImageWriteError(ImageWriteError::Drawing{std::move(png.error())})});
    // The image bytes are copied into a string, which may hold zero bytes, so that both formats go
    // through the same file writer.
    bytes.assign(png->begin(), png->end());
  } else if (params.format == "svg") {
    auto svg = ops::molecule_svg_text(molecule, params.width, params.height);
    if (!svg) return std::unexpected(BatchImageError::Write{ImageWriteError(ImageWriteError::Drawing{std::move(svg.error())})});
    bytes = std::move(*svg);
  } else {
    // An unknown format is found here, record by record: with "gif" the default names such as
    // "mol_0.gif" are accepted first, and then each molecule fails without a file being written.
    return std::unexpected(BatchImageError::InvalidFormat{params.format});
  }
  const std::string texts[] = {std::move(bytes)};
  auto wrote = write_texts_to_file(path, texts);
  if (!wrote) {
    return std::unexpected(BatchImageError::Write{
        ImageWriteError(ImageWriteError::Io{path.string(), std::move(wrote.error())})});
  }
  return {};
}

}  // namespace

std::expected<BatchExportReport, BatchFailure> batch_write_images(const MoleculeBatch& batch,
                                                                  std::string_view directory,
                                                                  const BatchImageParams& params) {
  static constexpr std::string_view kLabel = "batch.write_images";
  // Only a count given as 0 is refused, before the folder is made; a count left out falls back to
  // the batch's.
  if (params.execution.n_jobs && *params.execution.n_jobs == 0) {
    return std::unexpected(invalid_batch_argument("n_jobs", "n_jobs must be >= 1"));
  }
  const std::size_t count = batch.records.size();
  if (params.filenames && params.filenames->size() != count) {
    return std::unexpected(invalid_batch_argument("filenames", "filenames length must match batch length"));
  }
  // The directory is used as given; unlike in the SD exports, "~" is not expanded.
  const std::filesystem::path folder{std::string(directory)};
  if (auto made = make_directories(folder); !made) {
    return std::unexpected(io_failure_record(kLabel, std::move(made.error())));
  }
  auto paths = batch_output_paths(folder, count, params.format, params.filenames);
  if (!paths) {
    // The length was checked above, so the cause is a duplicate or a refused name, and the message
    // text tells which. It must match the wording in `batch_output_paths` exactly, and `at(0)`
    // needs the failure to hold a record.
    const bool duplicate = paths.error().error.record().record_errors.at(0).record().message ==
                           "duplicate output filename";
    std::vector<BatchRecordFailure> one;
    // The outer record stands at index 0 with a short message; the original failure, with its own
    // index and reason, is kept as the source.
    one.push_back(export_failure_record(0, kOutputPaths, duplicate ? "duplicate output filename" : "invalid filename",
                                        errors::AnyError(std::move(paths.error().error))));
    return std::unexpected(batch_validation_error_from_errors(std::move(one)));
  }
  const BatchRun run{kLabel, "Writing molecule images", resolve_n_jobs(params.execution.n_jobs, batch),
                     resolve_progress_bar(params.execution.progress_bar, batch), nullptr};
  auto results = run_batch(count, run, [&](std::size_t i) -> std::expected<void, BatchRecordFailure> {
    const BatchRecord& record = batch.records[i];
    if (!record) return std::unexpected(record.error());
    auto written = write_record_image(*record, (*paths)[i], params);
    if (!written) {
      std::string message = written.error().message();
      return std::unexpected(
          export_failure_record(i, kLabel, std::move(message), errors::AnyError(std::move(written.error()))));
    }
    return {};
  });
  if (!results) return std::unexpected(std::move(results.error()));
  BatchExportReport report;
  for (auto& result : *results) {
    if (result) {
      ++report.written;
    } else {
      report.errors.push_back(std::move(result.error()));
    }
  }
  // Tested after the run, so under Raise the images already written stay on disk although the call
  // fails.
  if (resolve_error_mode(params.execution.errors, batch) == BatchErrorMode::Raise && !report.errors.empty()) {
    return std::unexpected(batch_validation_error_from_errors(std::move(report.errors)));
  }
  report.failed = report.errors.size();
  // Reached under Raise only when no record failed, so a nonzero failed count appears in a report
  // file only under Keep.
  if (params.report_path) {
    if (auto wrote = write_batch_error_report(*params.report_path, report); !wrote) {
      return std::unexpected(std::move(wrote.error()));
    }
  }
  return report;
}

}  // namespace tarvex::batch
