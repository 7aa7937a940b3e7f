/*
 * Expands the definition macro once for each ring and perception error type that the header
 * declares.
 */
#include "errors/ring_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(RingInfoError);
TARVEX_DEFINE_ERROR_TYPE(HybridizationError);
TARVEX_DEFINE_ERROR_TYPE(RadicalError);
TARVEX_DEFINE_ERROR_TYPE(HydrogenAdjustmentError);
TARVEX_DEFINE_ERROR_TYPE(PropertyCacheError);

}  // namespace tarvex::errors
