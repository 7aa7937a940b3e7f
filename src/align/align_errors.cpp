/*
 * Expands the AlignmentError definitions once, outside the header that declares them.
 */
#include "align/align_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(AlignmentError);

}  // namespace tarvex::errors
