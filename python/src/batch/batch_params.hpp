// The execution settings of batch calls: BatchParams, BatchQueryParams,
// BatchImageParams and BatchExportParams. Each field may be unset; the
// operation that receives the settings resolves an unset field against the
// batch (its own mode, worker count and progress flag).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/src/machinery/argument_rules.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

struct BatchParamsRecord {
  std::optional<BatchErrorPolicy> errors;
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress_bar;
  friend bool operator==(const BatchParamsRecord&, const BatchParamsRecord&) = default;
};

struct BatchQueryRecord {
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress_bar;
  Ref progress_callback;  // null when unset
};

struct BatchImageRecord {
  std::string format = "png";
  std::uint32_t width = 300;
  std::uint32_t height = 300;
  BatchParamsRecord execution;
  std::optional<std::vector<std::optional<std::string>>> filenames;
  std::optional<std::string> report_path;
};

struct BatchExportRecord {
  SdfFormatVersion format = SdfFormatVersion::v2000;
  std::optional<BatchErrorPolicy> errors;
  std::optional<std::uint64_t> n_jobs;
  std::optional<bool> progress_bar;
};

ClassTypeCell& batch_params_cell();
ClassTypeCell& batch_query_params_cell();
ClassTypeCell& batch_image_params_cell();
ClassTypeCell& batch_export_params_cell();

// A copy of the record of a parameter argument: the class check and a
// shared borrow, failures noted with `argument`; nothing with the error set.
std::optional<BatchParamsRecord> batch_params_argument(PyObject* object, const char* argument);
std::optional<BatchQueryRecord> batch_query_params_argument(PyObject* object, const char* argument);
std::optional<BatchImageRecord> batch_image_params_argument(PyObject* object, const char* argument);
std::optional<BatchExportRecord> batch_export_params_argument(PyObject* object,
                                                              const char* argument);

// The member of tarvex.BatchErrorMode for a mode, looked up at each call.
Ref batch_error_mode_member(BatchErrorPolicy mode);

}  // namespace tarvex::py
