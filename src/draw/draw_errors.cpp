/*
 * Expands the definition macro once for each drawing error type.
 */
#include "draw/draw_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(DrawingError);
TARVEX_DEFINE_ERROR_TYPE(DrawingWriteError);

}  // namespace tarvex::errors
