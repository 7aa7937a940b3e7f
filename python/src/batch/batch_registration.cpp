#include "python/src/batch/batch_registration.hpp"

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/python_enums.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kBatchImageErrorRows[] = {
    exception_item("BatchImageError"),
};

constexpr RegistrationItem kBatchResultRows[] = {
    pending_class("MoleculeBatch"),
    pending_class("BatchError"),
    pending_class("BatchExportReport"),
};

constexpr RegistrationItem kBatchErrorModeRows[] = {
    action(&create_batch_validation_error_class),
    action(&add_batch_error_mode),
};

constexpr RegistrationItem kBatchParamsRows[] = {
    pending_class("BatchExportParams"),
    pending_class("BatchParams"),
    pending_class("BatchQueryParams"),
    pending_class("BatchImageParams"),
};

constexpr RegistrationItem kBatchFingerprintRows[] = {
    pending_class("BatchFingerprintOutput"),
    pending_class("BatchFingerprintAdditionalOutput"),
    exception_item("BatchFingerprintOutputError"),
};

}  // namespace

RegistrationRows batch_image_error_rows() { return kBatchImageErrorRows; }
RegistrationRows batch_result_rows() { return kBatchResultRows; }
RegistrationRows batch_error_mode_rows() { return kBatchErrorModeRows; }
RegistrationRows batch_params_rows() { return kBatchParamsRows; }
RegistrationRows batch_fingerprint_rows() { return kBatchFingerprintRows; }

}  // namespace tarvex::py
