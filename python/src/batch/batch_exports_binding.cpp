// The outputs of MoleculeBatch that draw or write records: the SVG list,
// image files, one SD file and one SD file per record, the writers
// returning a BatchExportReport and, on request, a count report file.
//
// The writers convert their arguments and hand the batch to the library's
// exports (batch/batch_export.hpp), which settle every record's file name
// before anything is written (the default "mol_<index>.<extension>", or a
// given name that is one plain file name with the right extension; names
// must differ). Files written before a failure stay; nothing is rolled
// back.
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "base/base.hpp"
#include "batch/batch.hpp"
#include "molfile/molfile.hpp"
#include "ops/draw_op.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/batch/batch_runs.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

namespace fs = std::filesystem;

using Names = std::optional<std::vector<std::optional<std::string>>>;

// The names of a `filenames` argument: any sequence but a str, each item a
// str or None. A name is part of a path, so a NUL in it is refused as in
// any path.
std::optional<Names> filenames_argument(PyObject* given) {
  // Two levels of optional are in play: an engaged result holding an empty Names means no names
  // were given, while an empty result means a Python error is set.
  if (given == nullptr || given == Py_None) return Names{};
  // A str is itself a sequence, so without this test "ab" would be read as the two names "a" and
  // "b".
  if (PyUnicode_Check(given)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("filenames");
    return std::nullopt;
  }
  // A list or tuple comes back as itself and another iterable is copied into a new list. The items
  // read below are borrowed, so this reference has to outlive the loop.
  Ref items = Ref::steal(PySequence_Fast(given, "filenames must be a sequence"));
  if (!items) {
    note_argument("filenames");
    return std::nullopt;
  }
  std::vector<std::optional<std::string>> names;
  // The size is read again on each pass because a list given by the caller is walked directly, not
  // through a copy.
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);  // borrowed
    // None still takes up a position: ["a.sdf", None, "c.sdf"] gives three entries with the middle
    // one empty, so later names keep their index.
    if (item == Py_None) {
      names.emplace_back();
      continue;
    }
    auto name = path_argument(item, "filenames", PathForm::str);
    if (!name) return std::nullopt;
    names.emplace_back(std::move(*name));
  }
  return Names(std::move(names));
}

// An unset mode stays unset instead of turning into Raise, so the library can tell that the caller
// made no choice.
std::optional<batch::BatchErrorMode> library_mode(std::optional<BatchErrorPolicy> mode) {
  if (!mode) return std::nullopt;
  return *mode == BatchErrorPolicy::keep ? batch::BatchErrorMode::Keep : batch::BatchErrorMode::Raise;
}

// The library's report as the Python value.
ExportReportValue report_value(batch::BatchExportReport report) {
  // The braces fill the fields in order: an empty error list first, then the written and failed
  // counts.
  ExportReportValue value{{}, report.written, report.failed};
  value.errors.reserve(report.errors.size());
  // The report was taken by value, so the loop uses a non-const reference and moves each error and
  // its source out instead of copying them.
  for (batch::BatchRecordFailure& failure : report.errors) {
    value.errors.push_back(RecordFailure{std::move(failure.error), std::move(failure.source)});
  }
  return value;
}

// Common ending of the SD writers. A failure becomes a raised exception and a null return, so a
// caller gets either a report object or an error, not both.
PyObject* export_result(std::expected<batch::BatchExportReport, batch::BatchFailure> exported) {
  if (!exported) {
    raise_library_failure(exported.error());
    return nullptr;
  }
  return batch_export_report_object(report_value(std::move(*exported))).release();
}

// ---- SD export -------------------------------------------------------------------------

struct SdfExportCall {
  // One output file for write_sdf_run, but the output directory for write_sdf_files_run.
  std::string path;
  molfile::SdfFormat format = molfile::SdfFormat::V2000;
  // This and the next two settings stay empty when the caller gave nothing, and params() passes
  // the empty state on without putting a default in its place.
  std::optional<BatchErrorPolicy> errors;
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress;
  // Kept out of params(), because the library exports take the report path as a separate argument.
  std::optional<std::string> report_path;
  // An empty outer optional means no list at all; an empty entry means no name for that position.
  // Only write_sdf_files_run hands this to the library.
  Names filenames;

  // Builds the library's parameters anew from the converted values. It touches no Python object
  // and cannot raise a Python error, so argument failures must have been dealt with before it
  // runs.
  [[nodiscard]] batch::BatchExportParams params() const {
    batch::BatchExportParams out;
    out.format = format;
    out.errors = library_mode(errors);
    if (n_jobs) out.n_jobs = static_cast<std::size_t>(*n_jobs);
    out.progress_bar = progress;
    return out;
  }
};

// The exports stop between two records at a Ctrl-C where it may stop the
// call, decided here while the interpreter lock is held.
PyObject* write_sdf_run(PyObject* self, const SdfExportCall& call) {
  // A named local, so that it lives until the function returns and covers the whole export; an
  // unnamed temporary would be destroyed at the end of this statement.
  const InterruptibleCall decided;
  const batch::MoleculeBatch value = library_batch(instance_value<MoleculeBatchValue>(self));
  return export_result(batch::write_sdf_batch(value, call.path, call.params(), call.report_path));
}

PyObject* write_sdf_files_run(PyObject* self, const SdfExportCall& call) {
  const InterruptibleCall decided;
  // The library batch is a local that outlives the export call, which receives it by name along
  // with the paths held in call.
  const batch::MoleculeBatch value = library_batch(instance_value<MoleculeBatchValue>(self));
  return export_result(batch::write_sdf_files_batch(value, call.path, call.params(),
                                                    call.filenames, call.report_path));
}

// The keyword arguments of the plain SD writers, converted in the order
// the checks report them: types first, then the mode, the format version
// and the worker count's lower bound.
bool plain_sdf_arguments(SdfExportCall& call, PyObject* format, PyObject* errors,
                         PyObject* n_jobs, PyObject* report_path, PyObject* filenames,
                         PyObject* progress) {
  // Only the type is checked here; the text is parsed near the end. With format="bogus" and an
  // n_jobs of the wrong type, the caller therefore hears about n_jobs first.
  std::optional<std::string_view> format_text;
  if (format != nullptr && format != Py_None) {
    format_text = str_argument(format, "format");
    if (!format_text) return false;
  }
  if (n_jobs != nullptr && n_jobs != Py_None) {
    // Zero gets through this conversion and is refused by the last check, after the mode and the
    // format have been parsed.
    auto jobs = to_u64(n_jobs);
    if (!jobs) {
      note_argument("n_jobs");
      return false;
    }
    call.n_jobs = *jobs;
  }
  auto report = optional_path_argument(report_path, "report_path", PathForm::path_like);
  if (!report) return false;
  call.report_path = std::move(*report);
  // Null means the calling method has no such argument, as with write_sdf, which produces a single
  // file; call.filenames then stays empty.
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
    // Parsed after every type conversion but before the format text, so when both the mode and the
    // format are unknown, the mode is the one reported.
    auto mode = parse_batch_errors_mode(errors);
    if (!mode) return false;
    call.errors = *mode;
  }
  // Runs even when no format was given; the parser receives the empty optional and settles which
  // version that means.
  auto version = parse_sdf_format_version(format_text);
  if (!version) return false;
  call.format = *version == SdfFormatVersion::v3000 ? molfile::SdfFormat::V3000
                                                    : molfile::SdfFormat::V2000;
  // An omitted n_jobs skips this test, since a missing value and zero are different things: the
  // first leaves the choice to the library, the second is a ValueError.
  if (call.n_jobs && *call.n_jobs == 0) {
    PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
    return false;
  }
  return true;
}

// Copies the settings of an already converted parameter object. The path, report path and file
// names are left alone because they reach the methods as arguments of their own.
void adopt_export_params(SdfExportCall& call, const BatchExportRecord& params) {
  call.format = params.format == SdfFormatVersion::v3000 ? molfile::SdfFormat::V3000
                                                         : molfile::SdfFormat::V2000;
  call.errors = params.errors;
  call.n_jobs = params.n_jobs;
  call.progress = params.progress_bar;
}

// Only path is required. Omitted arguments leave null slots in given, and plain_sdf_arguments
// treats a null format, errors, n_jobs or progress_bar like None.
PyObject* write_sdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"path",   "format",      "errors",
                                       "n_jobs", "report_path", "progress_bar"};
  PyObject* given[6] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf", kNames, 6, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = path_argument(given[0], "path", PathForm::path_like);
  if (!path) return nullptr;
  call.path = std::move(*path);
  // The parameters do not follow the order of kNames here: the fifth is the unused filenames slot,
  // passed as null, and progress_bar from given[5] comes last.
  if (!plain_sdf_arguments(call, given[1], given[2], given[3], given[4], nullptr, given[5])) {
    return nullptr;
  }
  return write_sdf_run(self, call);
}

// All three arguments must be passed. They are converted from left to right and the first failure
// returns at once, so a bad path is reported before bad params or a bad report_path.
PyObject* write_sdf_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"path", "params", "report_path"};
  PyObject* given[3] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf_with_params", kNames, 3, 3}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = path_argument(given[0], "path", PathForm::path_like);
  if (!path) return nullptr;
  call.path = std::move(*path);
  auto params = batch_export_params_argument(given[1], "params");
  if (!params) return nullptr;
  adopt_export_params(call, *params);
  auto report = optional_path_argument(given[2], "report_path", PathForm::path_like);
  if (!report) return nullptr;
  call.report_path = std::move(*report);
  return write_sdf_run(self, call);
}

// Here the seven slots line up with plain_sdf_arguments, and out_dir is stored in call.path, which
// write_sdf_files_run passes on as the directory.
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
  auto path = path_argument(given[0], "out_dir", PathForm::path_like);
  if (!path) return nullptr;
  call.path = std::move(*path);
  if (!plain_sdf_arguments(call, given[1], given[2], given[3], given[4], given[5], given[6])) {
    return nullptr;
  }
  return write_sdf_files_run(self, call);
}

// All four arguments must be passed; None for filenames is accepted and means no names. Names are
// converted after params and before report_path, which fixes the order in which errors appear.
PyObject* write_sdf_files_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  static const char* const kNames[] = {"directory", "params", "filenames", "report_path"};
  PyObject* given[4] = {};
  if (!bind_arguments({"MoleculeBatch.write_sdf_files_with_params", kNames, 4, 4}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  SdfExportCall call;
  auto path = path_argument(given[0], "directory", PathForm::path_like);
  if (!path) return nullptr;
  call.path = std::move(*path);
  auto params = batch_export_params_argument(given[1], "params");
  if (!params) return nullptr;
  adopt_export_params(call, *params);
  auto names = filenames_argument(given[2]);
  if (!names) return nullptr;
  call.filenames = std::move(*names);
  auto report = optional_path_argument(given[3], "report_path", PathForm::path_like);
  if (!report) return nullptr;
  call.report_path = std::move(*report);
  return write_sdf_files_run(self, call);
}

// ---- drawings --------------------------------------------------------------------------

std::optional<std::uint32_t> size_argument(PyObject* given, const char* argument) {
  // The conversion sets the Python error and note_argument then ties it to the argument, so
  // callers only need to return null.
  auto size = to_u32(given);
  if (!size) note_argument(argument);
  return size;
}

// Shared by both SVG methods. They differ in the query settings and in release, which is false for
// the plain method and true for the one with params; the flag is handed on to run_text_list.
PyObject* svg_list(PyObject* self, PyObject* width_given, PyObject* height_given,
                   const BatchQueryRecord& params, bool release) {
  auto width = size_argument(width_given, "width");
  if (!width) return nullptr;
  auto height = size_argument(height_given, "height");
  if (!height) return nullptr;
  // The callback captures the two sizes by value and works on a library molecule, without using a
  // Python object of its own.
  return run_text_list(
      self, params, release, "Drawing SVG molecules",
      [w = *width, h = *height](std::size_t i, const ops::Molecule& molecule)
          -> std::expected<std::string, RecordFailure> {
        auto svg = ops::molecule_svg_text(molecule, w, h);
        if (svg) return std::move(*svg);
        // The text is taken before the error is moved into AnyError. Function arguments are
        // evaluated in no fixed order, so calling message() inside the call below could read an
        // error that has already been moved from.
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
  // The sizes are converted here only to fix the order of errors, so that a bad width or height is
  // reported before bad params. The results are dropped and svg_list converts the same objects
  // again.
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

// A path of an image export's options: a NUL in it is refused before the
// export touches the file system, as in a path argument.
bool check_option_path(std::string_view path) {
  // The view carries its own length, so a NUL in the middle is found; a search based on C strings
  // would stop there and miss it.
  if (path.find('\0') == std::string_view::npos) return true;
  PyErr_SetString(PyExc_ValueError, "embedded null byte");
  note_argument("options");
  return false;
}

// ValueError "write error report failed: <system error text>" (domain
// "batch", kind "ReportWrite").
PyObject* raise_report_failure(const batch::BatchFailure& failure) {
  // The first record error, when there is one, supplies the reason text; the message of the
  // failure itself is the fallback for an empty list.
  const auto& records = failure.error.record().record_errors;
  const std::string reason = records.empty() ? failure.error.message() : records[0].record().message;
  Ref error = convert::Pending::of_type(PyExc_ValueError, "write error report failed: " + reason)
                  .domain_and_kind("batch", "ReportWrite")
                  .finish();
  // When building the exception failed, error is null and the interpreter's own error is left in
  // place. PyErr_SetObject takes its own references, so the local Ref may be released on return.
  if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  return nullptr;
}

// Shared by both image methods. Options come by value because parts of them are moved into the
// library's parameters. Option paths are checked first, then the directory is expanded, then the
// images are written, and the report file comes last.
PyObject* write_images_run(PyObject* self, const std::string& directory_text,
                           BatchImageRecord options) {
  if (options.report_path && !check_option_path(*options.report_path)) return nullptr;
  if (options.filenames) {
    for (const auto& name : *options.filenames) {
      // An entry without a name is skipped, as it has no text to check.
      if (name && !check_option_path(*name)) return nullptr;
    }
  }
  auto directory = image_path(directory_text);
  if (!directory) return nullptr;
  std::optional<fs::path> report_path;
  const batch::MoleculeBatch value = library_batch(instance_value<MoleculeBatchValue>(self));
  batch::BatchImageParams params;
  if (options.execution.n_jobs) params.execution.n_jobs = static_cast<std::size_t>(*options.execution.n_jobs);
  params.execution.errors = library_mode(options.execution.errors);
  params.execution.progress_bar = options.execution.progress_bar;
  // Format and file names are moved out and must not be read from options afterwards; report_path
  // is not moved, since it is needed once the images are written.
  params.format = std::move(options.format);
  params.filenames = std::move(options.filenames);
  params.width = options.width;
  params.height = options.height;
  // The report is written here, after the images, with its "~" expanded as
  // the directory's is.
  const InterruptibleCall decided;
  auto exported = batch::batch_write_images(value, directory->string(), params);
  // When the export itself fails, the function returns here and no report file is written, even if
  // one was requested.
  if (!exported) {
    raise_library_failure(exported.error());
    return nullptr;
  }
  if (options.report_path) {
    // A "~" that cannot be expanded here raises after the export has run, so the images are on
    // disk although the caller gets an exception and no report object.
    report_path = image_path(*options.report_path);
    if (!report_path) return nullptr;
    // This runs whenever a report path was given, also when no record failed. It reads exported
    // without moving it, because the Python report below is built from the same value.
    if (auto written = batch::write_batch_error_report(report_path->string(), *exported);
        !written) {
      return raise_report_failure(written.error());
    }
  }
  return batch_export_report_object(report_value(std::move(*exported))).release();
}

// Uses PathForm::str, where the SD writers convert their paths with PathForm::path_like.
std::optional<std::string> directory_argument(PyObject* given) {
  return path_argument(given, "directory", PathForm::str);
}

// Passes a default BatchImageRecord, so it follows the same steps as write_images_with_params with
// default options.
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

// The directory is converted before the options, so its error wins when both are bad. Nothing is
// written until both conversions have succeeded.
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

// The argument has to be a string literal, because the text is joined by literal concatenation at
// compile time. Both macros are undefined right after the table.
#define TARVEX_WRITE_DOC(what)                                                                 \
  "Write " what                                                                                \
  " output to the supplied filesystem path/directory using the selected options. This writes " \
  "files rather than returning serialized text. Return a report with success/failure counts "  \
  "and original input errors."
#define TARVEX_SVG_DOC                                                                      \
  "Return SVG results in original input order; retained failed records produce None rather " \
  "than shifting subsequent indices."

// CPython reads the part of each docstring before "--" as the text signature, so it must be kept
// in step with the kNames of the method. The all-null entry ends the table, which is scanned
// without a count.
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

// Method objects made from the table keep pointers to its entries, so it has static storage and
// must not be replaced by a temporary copy.
PyMethodDef* molecule_batch_export_methods() { return kExportMethods; }

}  // namespace tarvex::py
