/*
 * Expands the shared error-type macro for `PickleError` in one translation unit.
 */
#include "archive/pickle_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(PickleError);

}  // namespace tarvex::errors
