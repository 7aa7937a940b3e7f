/*
 * Emits the definitions for QueryGraphBuildError through the shared error-type macro.
 */
#include "search/query_build_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(QueryGraphBuildError);

}  // namespace tarvex::errors
