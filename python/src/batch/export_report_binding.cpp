// BatchExportReport: what an export wrote and what failed, with the failures
// themselves, and the small count report it writes on request.
#include <string>
#include <utility>

#include "batch/batch.hpp"
#include "python/src/batch/batch_objects.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

const ExportReportValue& report_of(PyObject* self) {
  return instance_value<ExportReportValue>(self);
}

// The total is computed on each call from the two stored counts, so it cannot drift from them: 7
// written and 2 failed give 9.
PyObject* report_total(PyObject* self, PyObject*) {
  const ExportReportValue& report = report_of(self);
  return to_python(report.written + report.failed).release();
}

PyObject* report_success(PyObject* self, PyObject*) {
  return to_python(report_of(self).written).release();
}

// Reads the stored count, not the length of the error list; the two are separate fields of the
// value.
PyObject* report_failed(PyObject* self, PyObject*) {
  return to_python(report_of(self).failed).release();
}

PyObject* report_errors(PyObject* self, PyObject*) {
  return batch_error_list(report_of(self).errors).release();
}

PyObject* report_repr(PyObject* self) {
  const ExportReportValue& report = report_of(self);
  const std::string text = "BatchExportReport(written=" + std::to_string(report.written) +
                           ", failed=" + std::to_string(report.failed) + ")";
  return to_python(std::string_view(text)).release();
}

// Takes exactly one argument, by position or as `path`. Each step that fails has already set the
// Python error, so the method just returns null; only a failed write still has to be turned into
// an exception here.
PyObject* report_write(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static const char* const kNames[] = {"path"};
  PyObject* given = nullptr;
  if (!bind_arguments({"BatchExportReport.write_report", kNames, 1, 1}, args, nargs, kwnames,
                      {&given, 1})) {
    return nullptr;
  }
  auto path = path_argument(given, "path", PathForm::path_like);
  if (!path) return nullptr;
  auto written = write_export_report(*path, report_of(self));
  if (!written) {
    // The failure is moved into a list of one because raising works on a list of failures, the
    // same route a batch with many failed records takes.
    raise_batch_failures({std::move(written.error())});
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef kReportMethods[] = {
    {"total", TARVEX_NOARGS(report_total), "total($self)\n--\n\nTotal number of processed items."},
    {"success", TARVEX_NOARGS(report_success),
     "success($self)\n--\n\nNumber of successfully processed items."},
    {"failed", TARVEX_NOARGS(report_failed), "failed($self)\n--\n\nNumber of failed items."},
    {"errors", TARVEX_NOARGS(report_errors),
     "errors($self)\n--\n\nErrors retained by this result, including original input positions "
     "when applicable."},
    {"write_report", TARVEX_FASTCALL(report_write),
     "write_report($self, path)\n--\n\nWrite the source-defined count-only JSON/CSV report to a "
     "literal path.\nPath expansion is the caller's language-boundary responsibility."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kReportSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(report_repr)},
    {0, nullptr},
};

// Built once when the library is loaded. The method and slot tables it points to are file-level
// arrays, so they outlive the class made from it.
const ClassDescription kReport = [] {
  ClassItems declared;
  declared.methods = kReportMethods;
  declared.slots = kReportSlots;
  return ClassDescription{
      "BatchExportReport",
      "tarvex",
      "Batch file-export counts and per-input errors. Failed writes remain visible in the report.",
      instance_layout<ExportReportValue, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

}  // namespace

// The function-local static gives every caller the same cell, and so the same Python type, which
// object creation and the registration row both rely on.
ClassTypeCell& batch_export_report_cell() {
  static ClassTypeCell cell(kReport);
  return cell;
}

Ref batch_export_report_object(ExportReportValue value) {
  return create_object(batch_export_report_cell(), std::move(value));
}

std::expected<void, RecordFailure> write_export_report(const std::string& path,
                                                       const ExportReportValue& report) {
  // Only the two counts are copied over; the per-record errors stay behind, since the written
  // report holds counts alone.
  batch::BatchExportReport counts;
  counts.written = report.written;
  counts.failed = report.failed;
  auto written = batch::write_batch_error_report(path, counts);
  if (written) return {};
  const auto& records = written.error().error.record().record_errors;
  // The cause is optional: without sources the failure goes out with its record only. Just the
  // first record and first source are used, as one write has one failure to tell; front() relies
  // on a failed write carrying at least one record error.
  std::optional<AnyError> source;
  if (!written.error().sources.empty()) source = written.error().sources.front();
  return std::unexpected(RecordFailure{records.front(), std::move(source)});
}

}  // namespace tarvex::py
