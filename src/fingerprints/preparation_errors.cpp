/*
 * Instantiates the shared error-type macro for the fingerprint preparation error.
 */
#include "fingerprints/preparation_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(FingerprintPreparationError);

}  // namespace tarvex::errors
