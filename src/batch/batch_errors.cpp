#include "batch/batch_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_RECORD_TYPE(BatchRecordError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(BatchValidationError);

}  // namespace tarvex::errors

namespace tarvex::batch {

TARVEX_DEFINE_ERROR_TYPE(SmilesWriteError);

}  // namespace tarvex::batch
