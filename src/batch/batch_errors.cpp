/*
 * Expands the defining macro once for each of the five error types the header declares, in the
 * namespace where that type is declared.
 */
#include "batch/batch_errors.hpp"

#include "draw/draw_errors.hpp"
#include "errors/error_type_impl.hpp"
#include "errors/platform_errors.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_RECORD_TYPE(BatchRecordError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(BatchValidationError);

}  // namespace tarvex::errors

namespace tarvex::batch {

TARVEX_DEFINE_ERROR_TYPE(SmilesWriteError);
TARVEX_DEFINE_ERROR_TYPE(ImageWriteError);
TARVEX_DEFINE_ERROR_TYPE(BatchImageError);

}  // namespace tarvex::batch
