/*
 * Expands the defining macro once for each of the four error classes in the header.
 */
#include "errors/core_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(MatrixError);
TARVEX_DEFINE_ERROR_TYPE(CoreOperationError);
TARVEX_DEFINE_ERROR_TYPE(ScaffoldError);
TARVEX_DEFINE_ERROR_TYPE(PolymerGroupError);

}  // namespace tarvex::errors
