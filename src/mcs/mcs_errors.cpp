/*
 * Instantiates the shared error definition macro for both MCS error classes.
 */
#include "mcs/mcs_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::mcs {

TARVEX_DEFINE_ERROR_TYPE(McsStateError);
TARVEX_DEFINE_ERROR_TYPE(McsError);

}  // namespace tarvex::mcs
