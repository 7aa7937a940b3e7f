// The outputs of MoleculeBatch that draw or write records: the SVG list,
// image files, one SD file and one SD file per record, the writers
// returning a BatchExportReport and, on request, a count report file.
//
// File names are settled for every record before anything is written: the
// default "mol_<index>.<extension>", or a given name that is one plain file
// name with the right extension; names must differ. Files written before a
// failure stay; nothing is rolled back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "base/base.hpp"
#include "molfile/molfile.hpp"
#include "ops/draw_op.hpp"
#include "ops/molfile_op.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/batch/batch_runs.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

namespace fs = std::filesystem;

const MoleculeBatchValue& exported_batch(PyObject* self) {
  return instance_value<MoleculeBatchValue>(self);
}

std::string system_text(int code) { return std::strerror(code); }

// Writes `bytes` to `path`, created or truncated; the system's text on failure.
std::optional<std::string> write_whole_file(const fs::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return system_text(errno);
  std::optional<std::string> failure;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failure = system_text(errno);
  if (std::fclose(file) != 0 && !failure) failure = system_text(errno);
  return failure;
}

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return out;
}

// ---- output names ----------------------------------------------------------------------

RecordFailure naming_failure(std::uint64_t index, std::string message) {
  return record_failure("batch.output_paths", index, std::move(message));
}

// One path per record in `directory`, or the first naming failure.
std::expected<std::vector<fs::path>, RecordFailure> output_paths(
    const fs::path& directory, std::size_t count, std::string_view extension,
    const std::optional<std::vector<std::optional<std::string>>>& names) {
  std::vector<fs::path> paths;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    if (!names || !(*names)[i]) {
      name = "mol_" + std::to_string(i) + "." + std::string(extension);
    } else {
      name = *(*names)[i];
      if (name.empty()) return std::unexpected(naming_failure(i, "filename must not be empty"));
      const fs::path given(name);
      if (given.is_absolute() || name.front() == '/') {
        return std::unexpected(
            naming_failure(i, "filename must be relative to the output directory"));
      }
      if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
          name == "." || name == "..") {
        return std::unexpected(
            naming_failure(i, "filename must not include path separators or '..'"));
      }
      const std::string own = given.extension().string();
      if (own.empty() || own == ".") {
        if (own.empty()) name += ".";
        name += std::string(extension);
      } else if (ascii_lowered(own.substr(1)) != ascii_lowered(extension)) {
        return std::unexpected(naming_failure(i, "filename extension '" + own +
                                                     "' does not match expected '." +
                                                     std::string(extension) + "'"));
      }
    }
    if (!seen.insert(name).second) {
      return std::unexpected(naming_failure(0, "duplicate output filename"));
    }
    paths.push_back(directory / name);
  }
  return paths;
}

// The names of a `filenames` argument, each stripped of white space as
// Python's str.strip does (Unicode white space).
std::optional<std::optional<std::vector<std::optional<std::string>>>> filenames_argument(
    PyObject* given) {
  if (given == nullptr || given == Py_None) return std::optional<std::vector<std::optional<std::string>>>{};
  if (PyUnicode_Check(given)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("filenames");
    return std::nullopt;
  }
  Ref items = Ref::steal(PySequence_Fast(given, "filenames must be a sequence"));
  if (!items) {
    note_argument("filenames");
    return std::nullopt;
  }
  std::vector<std::optional<std::string>> names;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);  // borrowed
    if (item == Py_None) {
      names.emplace_back();
      continue;
    }
    auto text = str_argument(item, "filenames");
    if (!text) return std::nullopt;
    names.emplace_back(std::string(*text));
  }
  return std::optional(std::move(names));
}

// Strips each given name as str.strip does.
bool strip_names(std::optional<std::vector<std::optional<std::string>>>& names) {
  if (!names) return true;
  for (auto& name : *names) {
    if (!name) continue;
    Ref text = to_python(std::string_view(*name));
    if (!text) return false;
    Ref stripped = Ref::steal(PyObject_CallMethod(text.get(), "strip", nullptr));
    if (!stripped) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(stripped.get(), &size);
    if (utf8 == nullptr) return false;
    name = std::string(utf8, static_cast<std::size_t>(size));
  }
  return true;
}

// ---- shared steps ----------------------------------------------------------------------

struct ExportSettings {
  std::uint64_t jobs = 1;
  bool progress = false;
  BatchErrorPolicy mode = BatchErrorPolicy::raise_errors;
};

std::optional<ExportSettings> export_settings(const MoleculeBatchValue& batch,
                                              std::optional<std::uint64_t> n_jobs,
                                              std::optional<bool> progress,
                                              std::optional<BatchErrorPolicy> errors) {
  auto jobs = batch_resolved_jobs(n_jobs, batch);
  if (!jobs) return std::nullopt;
  return ExportSettings{*jobs, progress.value_or(batch.progress_bar.value_or(false)),
                        errors.value_or(batch.mode)};
}

PyObject* raise_one(std::string_view operation, std::string message) {
  raise_batch_failures({record_failure(operation, 0, std::move(message))});
  return nullptr;
}

// Runs `step(i, molecule)` for every molecule record; the failures of the
// run, old and new, in input order.
template <class Step>
std::optional<std::vector<RecordFailure>> run_writes(const MoleculeBatchValue& batch,
                                                     const ExportSettings& settings,
                                                     std::string_view label, Step&& step) {
  std::vector<std::optional<RecordFailure>> failed(batch.records.size());
  const bool ran = run_batch_positions(
      batch.records.size(), {settings.jobs, settings.progress, label}, [&](std::size_t i) {
        if (const auto* failure = std::get_if<RecordFailure>(&batch.records[i])) {
          failed[i] = *failure;
          return;
        }
        if (auto failure = step(i, std::get<ops::Molecule>(batch.records[i]))) {
          failed[i] = std::move(*failure);
        }
      });
  if (!ran) return std::nullopt;
  std::vector<RecordFailure> failures;
  for (auto& failure : failed) {
    if (failure) failures.push_back(std::move(*failure));
  }
  return failures;
}

// The report of a run whose failures are kept, or BatchValidationError
// under RAISE when any record failed.
PyObject* finish_report(std::vector<RecordFailure> failures, std::size_t total,
                        BatchErrorPolicy mode, const std::optional<std::string>& report_path) {
  if (mode == BatchErrorPolicy::raise_errors && !failures.empty()) {
    raise_batch_failures(failures);
    return nullptr;
  }
  ExportReportValue report{std::move(failures), 0, 0};
  report.failed = report.errors.size();
  report.written = total - report.failed;
  if (report_path) {
    auto expanded = molfile::expand_home_path(*report_path);
    if (!expanded) return raise_one("write error report", expanded.error().message());
    auto written = write_export_report(expanded->string(), report);
    if (!written) {
      raise_batch_failures({std::move(written.error())});
      return nullptr;
    }
  }
  return batch_export_report_object(std::move(report)).release();
}

std::optional<std::string> optional_path(PyObject* given, const char* argument) {
  if (given == nullptr || given == Py_None) return std::string();
  Ref text = Ref::steal(PyOS_FSPath(given));
  if (!text) {
    note_argument(argument);
    return std::nullopt;
  }
  auto path = str_argument(text.get(), argument);
  if (!path) return std::nullopt;
  return std::string(*path);
}

bool create_directories(const fs::path& directory, std::string_view operation) {
  std::error_code code;
  fs::create_directories(directory, code);
  if (code) {
    raise_one(operation, code.message());
    return false;
  }
  return true;
}

// ---- SD export -------------------------------------------------------------------------

struct SdfExportCall {
  std::string path;
  molfile::SdfFormat format = molfile::SdfFormat::V2000;
  std::optional<BatchErrorPolicy> errors;
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress;
  std::optional<std::string> report_path;
  std::optional<std::vector<std::optional<std::string>>> filenames;
};

std::expected<std::string, RecordFailure> sdf_entry(const ops::Molecule& molecule,
                                                    molfile::SdfFormat format, std::size_t index,
                                                    std::string_view operation) {
  molfile::MolBlockWriteParams params;
  params.format = format;
  auto entry = ops::molecule_to_sdf_record(molecule, params);
  if (entry) return std::move(*entry);
  std::string message = entry.error().message();
  return std::unexpected(
      record_failure(operation, index, std::move(message), AnyError(std::move(entry.error()))));
}

PyObject* write_sdf_run(PyObject* self, const SdfExportCall& call) {
  const MoleculeBatchValue& batch = exported_batch(self);
  auto path = molfile::expand_home_path(call.path);
  if (!path) return raise_one("batch.write_sdf", path.error().message());
  auto settings = export_settings(batch, call.n_jobs, call.progress, call.errors);
  if (!settings) return nullptr;
  std::vector<std::optional<std::string>> entries(batch.records.size());
  auto failures = run_writes(batch, *settings, "Writing SDF records",
                             [&](std::size_t i, const ops::Molecule& molecule)
                                 -> std::optional<RecordFailure> {
                               auto entry = sdf_entry(molecule, call.format, i, "batch.write_sdf");
                               if (!entry) return std::move(entry.error());
                               entries[i] = std::move(*entry);
                               return std::nullopt;
                             });
  if (!failures) return nullptr;
  if (settings->mode == BatchErrorPolicy::raise_errors && !failures->empty()) {
    raise_batch_failures(*failures);
    return nullptr;
  }
  std::string text;
  for (const auto& entry : entries) {
    if (entry) text += *entry;
  }
  if (path->has_parent_path() && !create_directories(path->parent_path(), "batch.write_sdf")) {
    return nullptr;
  }
  if (auto failure = write_whole_file(*path, text)) return raise_one("batch.write_sdf", *failure);
  return finish_report(std::move(*failures), batch.records.size(), settings->mode,
                       call.report_path);
}

PyObject* write_sdf_files_run(PyObject* self, SdfExportCall& call) {
  const MoleculeBatchValue& batch = exported_batch(self);
  auto directory = molfile::expand_home_path(call.path);
  if (!directory) return raise_one("batch.write_sdf_files", directory.error().message());
  auto settings = export_settings(batch, call.n_jobs, call.progress, call.errors);
  if (!settings) return nullptr;
  if (call.filenames && call.filenames->size() != batch.records.size()) {
    return raise_one("filenames", "filenames length must match batch length: expected " +
                                      std::to_string(batch.records.size()) + ", got " +
                                      std::to_string(call.filenames->size()));
  }
  if (!create_directories(*directory, "batch.write_sdf_files")) return nullptr;
  if (!strip_names(call.filenames)) return nullptr;
  auto paths = output_paths(*directory, batch.records.size(), "sdf", call.filenames);
  if (!paths) {
    raise_batch_failures({std::move(paths.error())});
    return nullptr;
  }
  auto failures = run_writes(
      batch, *settings, "Writing SDF files",
      [&](std::size_t i, const ops::Molecule& molecule) -> std::optional<RecordFailure> {
        auto entry = sdf_entry(molecule, call.format, i, "batch.write_sdf_files");
        if (!entry) return std::move(entry.error());
        if (auto failure = write_whole_file((*paths)[i], *entry)) {
          return record_failure("batch.write_sdf_files", i, std::move(*failure));
        }
        return std::nullopt;
      });
  if (!failures) return nullptr;
  return finish_report(std::move(*failures), batch.records.size(), settings->mode,
                       call.report_path);
}

// The keyword arguments of the plain SD writers, converted in the order
// the checks report them: types first, then the mode, the format version
// and the worker count's lower bound.
bool plain_sdf_arguments(SdfExportCall& call, PyObject* format, PyObject* errors,
                         PyObject* n_jobs, PyObject* report_path, PyObject* filenames,
                         PyObject* progress) {
  std::optional<std::string_view> format_text;
  if (format != nullptr && format != Py_None) {
    format_text = str_argument(format, "format");
    if (!format_text) return false;
  }
  if (n_jobs != nullptr && n_jobs != Py_None) {
    auto jobs = to_u64(n_jobs);
    if (!jobs) {
      note_argument("n_jobs");
      return false;
    }
    call.n_jobs = *jobs;
  }
  if (report_path != nullptr && report_path != Py_None) {
    auto path = optional_path(report_path, "report_path");
    if (!path) return false;
    call.report_path = std::move(*path);
  }
  if (filenames != nullptr) {
    auto names = filenames_argument(filenames);
    if (!names) return false;
    call.filenames = std::move(*names);
  }
  if (progress != nullptr && progress != Py_None) {
    auto flag = to_flag(progress);
    if (!flag) {
      note_argument("progress_bar");
      return false;
    }
    call.progress = *flag;
  }
  if (errors != nullptr && errors != Py_None) {
    auto mode = parse_batch_errors_mode(errors);
    if (!mode) return false;
    call.errors = *mode;
  }
  auto version = parse_sdf_format_version(format_text);
  if (!version) return false;
  call.format = *version == SdfFormatVersion::v3000 ? molfile::SdfFormat::V3000
                                                    : molfile::SdfFormat::V2000;
  if (call.n_jobs && *call.n_jobs == 0) {
    PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
    return false;
  }
  return true;
}

void adopt_export_params(SdfExportCall& call, const BatchExportRecord& params) {
  call.format = params.format == SdfFormatVersion::v3000 ? molfile::SdfFormat::V3000
                                                         : molfile::SdfFormat::V2000;
  call.errors = params.errors;
  call.n_jobs = params.n_jobs;
  call.progress = params.progress_bar;
}

PyObject* write_sdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path",   "format",      "errors",
                                       "n_jobs", "report_path", "progress_bar"};
  PyObject* given[6] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf", kNames, 6, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = optional_path(given[0], "path");
  if (!path) return nullptr;
  call.path = std::move(*path);
  if (!plain_sdf_arguments(call, given[1], given[2], given[3], given[4], nullptr, given[5])) {
    return nullptr;
  }
  return write_sdf_run(self, call);
}

PyObject* write_sdf_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"path", "params", "report_path"};
  PyObject* given[3] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf_with_params", kNames, 3, 3}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = optional_path(given[0], "path");
  if (!path) return nullptr;
  call.path = std::move(*path);
  auto params = batch_export_params_argument(given[1], "params");
  if (!params) return nullptr;
  adopt_export_params(call, *params);
  if (given[2] != Py_None) {
    auto report = optional_path(given[2], "report_path");
    if (!report) return nullptr;
    call.report_path = std::move(*report);
  }
  return write_sdf_run(self, call);
}

PyObject* write_sdf_files(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static const char* const kNames[] = {"out_dir",     "format",    "errors",      "n_jobs",
                                       "report_path", "filenames", "progress_bar"};
  PyObject* given[7] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf_files", kNames, 7, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = optional_path(given[0], "out_dir");
  if (!path) return nullptr;
  call.path = std::move(*path);
  if (!plain_sdf_arguments(call, given[1], given[2], given[3], given[4], given[5], given[6])) {
    return nullptr;
  }
  return write_sdf_files_run(self, call);
}

PyObject* write_sdf_files_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  static const char* const kNames[] = {"directory", "params", "filenames", "report_path"};
  PyObject* given[4] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf_files_with_params", kNames, 4, 4}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = optional_path(given[0], "directory");
  if (!path) return nullptr;
  call.path = std::move(*path);
  auto params = batch_export_params_argument(given[1], "params");
  if (!params) return nullptr;
  adopt_export_params(call, *params);
  auto names = filenames_argument(given[2]);
  if (!names) return nullptr;
  call.filenames = std::move(*names);
  if (given[3] != Py_None) {
    auto report = optional_path(given[3], "report_path");
    if (!report) return nullptr;
    call.report_path = std::move(*report);
  }
  return write_sdf_files_run(self, call);
}

// ---- drawings --------------------------------------------------------------------------

std::optional<std::uint32_t> size_argument(PyObject* given, const char* argument) {
  auto size = to_u32(given);
  if (!size) note_argument(argument);
  return size;
}

PyObject* svg_list(PyObject* self, PyObject* width_given, PyObject* height_given,
                   const BatchQueryRecord& params, bool release) {
  auto width = size_argument(width_given, "width");
  if (!width) return nullptr;
  auto height = size_argument(height_given, "height");
  if (!height) return nullptr;
  return run_text_list(
      self, params, release, "Drawing SVG molecules",
      [w = *width, h = *height](std::size_t i, const ops::Molecule& molecule)
          -> std::expected<std::string, RecordFailure> {
        auto svg = ops::molecule_svg_text(molecule, w, h);
        if (svg) return std::move(*svg);
        std::string message = svg.error().message();
        return std::unexpected(
            record_failure("batch.to_svg", i, std::move(message), AnyError(std::move(svg.error()))));
      });
}

PyObject* to_svg_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"width", "height"};
  PyObject* given[2] = {};
  if (!bind_arguments({"MoleculeBatch.to_svg_list", kNames, 2, 2}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  return svg_list(self, given[0], given[1], BatchQueryRecord{}, false);
}

PyObject* to_svg_list_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static const char* const kNames[] = {"width", "height", "params"};
  PyObject* given[3] = {};
  if (!bind_arguments({"MoleculeBatch.to_svg_list_with_params", kNames, 3, 3}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  auto width = size_argument(given[0], "width");
  if (!width) return nullptr;
  auto height = size_argument(given[1], "height");
  if (!height) return nullptr;
  auto params = batch_query_params_argument(given[2], "params");
  if (!params) return nullptr;
  return svg_list(self, given[0], given[1], *params, true);
}

// A "~" the image writers cannot expand is a plain ValueError.
std::optional<fs::path> image_path(const std::string& text) {
  auto expanded = molfile::expand_home_path(text);
  if (!expanded) {
    PyErr_SetString(PyExc_ValueError, "cannot expand '~': HOME is not set");
    return std::nullopt;
  }
  return std::move(*expanded);
}

PyObject* write_images_run(PyObject* self, const std::string& directory_text,
                           BatchImageRecord options) {
  const MoleculeBatchValue& batch = exported_batch(self);
  auto directory = image_path(directory_text);
  if (!directory) return nullptr;
  auto settings = export_settings(batch, options.execution.n_jobs, options.execution.progress_bar,
                                  options.execution.errors);
  if (!settings) return nullptr;
  if (options.filenames && options.filenames->size() != batch.records.size()) {
    return raise_one("filenames", "filenames length must match batch length");
  }
  if (!create_directories(*directory, "batch.write_images")) return nullptr;
  if (!strip_names(options.filenames)) return nullptr;
  auto paths = output_paths(*directory, batch.records.size(), options.format, options.filenames);
  if (!paths) {
    const bool repeated = paths.error().error.record().message == "duplicate output filename";
    const std::string detail = paths.error().error.record().message;
    raise_batch_failures({record_failure(
        "batch.output_paths", 0, repeated ? "duplicate output filename" : "invalid filename",
        AnyError(TextError("BatchOutputPathError", "Naming", detail)))});
    return nullptr;
  }
  const std::string& format = options.format;
  auto failures = run_writes(
      batch, *settings, "Writing molecule images",
      [&](std::size_t i, const ops::Molecule& molecule) -> std::optional<RecordFailure> {
        const fs::path& path = (*paths)[i];
        if (format == "png") {
          auto png = ops::molecule_png(molecule, options.width, options.height);
          if (!png) return record_failure("batch.write_images", i, png.error().message());
          auto written = ops::write_drawing_file(
              path.string(), std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
          if (!written) return record_failure("batch.write_images", i, written.error().message());
          return std::nullopt;
        }
        if (format == "svg") {
          auto svg = ops::molecule_svg_text(molecule, options.width, options.height);
          if (!svg) return record_failure("batch.write_images", i, svg.error().message());
          if (auto failure = write_whole_file(path, *svg)) {
            return record_failure("batch.write_images", i,
                                  "drawing file " + path.string() + ": " + *failure);
          }
          return std::nullopt;
        }
        return record_failure("batch.write_images", i,
                              "unsupported image format '" + format + "', expected 'png' or 'svg'");
      });
  if (!failures) return nullptr;
  if (settings->mode == BatchErrorPolicy::raise_errors && !failures->empty()) {
    raise_batch_failures(*failures);
    return nullptr;
  }
  ExportReportValue report{std::move(*failures), 0, 0};
  report.failed = report.errors.size();
  report.written = batch.records.size() - report.failed;
  if (options.report_path) {
    auto report_path = image_path(*options.report_path);
    if (!report_path) return nullptr;
    auto written = write_export_report(report_path->string(), report);
    if (!written) {
      Ref error = convert::Pending::of_type(PyExc_ValueError,
                                            "write error report failed: " +
                                                written.error().error.record().message)
                      .domain_and_kind("batch", "ReportWrite")
                      .finish();
      if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
      return nullptr;
    }
  }
  return batch_export_report_object(std::move(report)).release();
}

std::optional<std::string> directory_argument(PyObject* given) {
  auto text = str_argument(given, "directory");
  if (!text) return std::nullopt;
  return std::string(*text);
}

PyObject* write_images(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static const char* const kNames[] = {"directory"};
  PyObject* given = nullptr;
  if (!bind_arguments({"MoleculeBatch.write_images", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  auto directory = directory_argument(given);
  if (!directory) return nullptr;
  return write_images_run(self, *directory, BatchImageRecord{});
}

PyObject* write_images_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  static const char* const kNames[] = {"directory", "options"};
  PyObject* given[2] = {};
  if (!bind_arguments({"MoleculeBatch.write_images_with_params", kNames, 2, 2}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  auto directory = directory_argument(given[0]);
  if (!directory) return nullptr;
  auto options = batch_image_params_argument(given[1], "options");
  if (!options) return nullptr;
  return write_images_run(self, *directory, std::move(*options));
}

#define TARVEX_WRITE_DOC(what)                                                                 \
  "Write " what                                                                                \
  " output to the supplied filesystem path/directory using the selected options. This writes " \
  "files rather than returning serialized text. Return a report with success/failure counts "  \
  "and original input errors."
#define TARVEX_SVG_DOC                                                                      \
  "Return SVG results in original input order; retained failed records produce None rather " \
  "than shifting subsequent indices."

PyMethodDef kExportMethods[] = {
    {"to_svg_list", TARVEX_FASTCALL(to_svg_list),
     "to_svg_list($self, width, height)\n--\n\n" TARVEX_SVG_DOC},
    {"to_svg_list_with_params", TARVEX_FASTCALL(to_svg_list_with_params),
     "to_svg_list_with_params($self, width, height, params)\n--\n\n" TARVEX_SVG_DOC},
    {"write_images", TARVEX_FASTCALL(write_images),
     "write_images($self, directory)\n--\n\n" TARVEX_WRITE_DOC("IMAGES")},
    {"write_images_with_params", TARVEX_FASTCALL(write_images_with_params),
     "write_images_with_params($self, directory, options)\n--\n\n" TARVEX_WRITE_DOC("IMAGES")},
    {"write_sdf", TARVEX_FASTCALL(write_sdf),
     "write_sdf($self, path, format=None, errors=None, n_jobs=None, report_path=None, "
     "progress_bar=None)\n--\n\n" TARVEX_WRITE_DOC("SDF")},
    {"write_sdf_with_params", TARVEX_FASTCALL(write_sdf_with_params),
     "write_sdf_with_params($self, path, params, report_path)\n--\n\n" TARVEX_WRITE_DOC("SDF")},
    {"write_sdf_files", TARVEX_FASTCALL(write_sdf_files),
     "write_sdf_files($self, out_dir, format=None, errors=None, n_jobs=None, report_path=None, "
     "filenames=None, progress_bar=None)\n--\n\n" TARVEX_WRITE_DOC("SDF FILES")},
    {"write_sdf_files_with_params", TARVEX_FASTCALL(write_sdf_files_with_params),
     "write_sdf_files_with_params($self, directory, params, filenames, report_path)\n--\n\n"
     TARVEX_WRITE_DOC("SDF FILES")},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_WRITE_DOC
#undef TARVEX_SVG_DOC

}  // namespace

PyMethodDef* molecule_batch_export_methods() { return kExportMethods; }

}  // namespace tarvex::py
