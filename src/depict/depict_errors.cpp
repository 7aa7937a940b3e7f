/*
 * Expands the definition macro once for each of the three depiction error classes.
 */
#include "depict/depict_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(Coordinate2DLayoutError);
TARVEX_DEFINE_ERROR_TYPE(Coordinate2DTemplateError);
TARVEX_DEFINE_ERROR_TYPE(Coordinate2DError);

}  // namespace tarvex::errors
