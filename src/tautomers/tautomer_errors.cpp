/*
 * Instantiates the shared error-type definition macro once for each tautomer error class.
 */
#include "tautomers/tautomer_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::tautomers {

TARVEX_DEFINE_ERROR_TYPE(TautomerTransformError);
TARVEX_DEFINE_ERROR_TYPE(TautomerCatalogError);
TARVEX_DEFINE_ERROR_TYPE(TautomerRunError);

}  // namespace tarvex::tautomers
