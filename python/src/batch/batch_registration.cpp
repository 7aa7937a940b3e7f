/*
 * Holds the constant tables that tell the module which batch classes, exceptions and set-up
 * actions to register, and which Python exception each batch error of the library becomes. Each
 * table stays private to the file and leaves it through a small function, so the caller decides
 * when each group is registered. Class rows carry the address of a cell function, not a type, so
 * building the tables creates no Python class.
 */
#include "python/src/batch/batch_registration.hpp"

#include "python/src/batch/batch_objects.hpp"
#include "python/src/batch/batch_params.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/python_enums.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kBatchImageErrorRows[] = {
    exception_item("BatchImageError"),
};

constexpr RegistrationItem kBatchResultRows[] = {
    class_item("MoleculeBatch", &molecule_batch_cell),
    class_item("BatchError", &batch_error_cell),
    class_item("BatchExportReport", &batch_export_report_cell),
};

constexpr RegistrationItem kBatchErrorModeRows[] = {
    action(&create_batch_validation_error_class),
    action(&add_batch_error_mode),
};

constexpr RegistrationItem kBatchParamsRows[] = {
    class_item("BatchExportParams", &batch_export_params_cell),
    class_item("BatchParams", &batch_params_cell),
    class_item("BatchQueryParams", &batch_query_params_cell),
    class_item("BatchImageParams", &batch_image_params_cell),
};

constexpr RegistrationItem kBatchFingerprintRows[] = {
    class_item("BatchFingerprintOutput", &batch_fingerprint_output_cell),
    class_item("BatchFingerprintAdditionalOutput", &batch_fingerprint_additional_output_cell),
    exception_item("BatchFingerprintOutputError"),
};

}  // namespace

// The arrays have static storage, so the rows handed out here stay valid for the whole life of the
// process.
RegistrationRows batch_image_error_rows() { return kBatchImageErrorRows; }
RegistrationRows batch_result_rows() { return kBatchResultRows; }
RegistrationRows batch_error_mode_rows() { return kBatchErrorModeRows; }
RegistrationRows batch_params_rows() { return kBatchParamsRows; }
RegistrationRows batch_fingerprint_rows() { return kBatchFingerprintRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kBatchImage[] = {
    {"InvalidFormat", "format"},
};

// A row either names its own make function, as the validation and record errors do, or relies on
// variant rules, as the image error does. BatchRecordError surfaces as the built-in ValueError, so
// it needs no class row above.
constexpr ConverterSpec kBatchExceptionRows[] = {
    {"BatchValidationError", "BatchValidationError", "batch", kSharedFirst, true, kNoRules,
     &convert::make_batch_validation_error},
    {"BatchImageError", "BatchImageError", "batch", kSharedFirst, true, kBatchImage},
    {"BatchRecordError", "ValueError", "batch", kSharedFirst, true, kNoRules,
     &convert::make_batch_record_error},
};

}  // namespace

ConverterRows batch_exception_rows() { return kBatchExceptionRows; }

}  // namespace tarvex::py
