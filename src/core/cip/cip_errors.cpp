/*
 * Holds the definition macro for each of the two error types.
 */
#include "core/cip/cip_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(CipLabelerError);
TARVEX_DEFINE_ERROR_TYPE(StereoReadError);

}  // namespace tarvex::errors
