/*
 * Defines the error-type support of MmffSetupError by expanding a shared macro.
 */
#include "errors/error_type_impl.hpp"
#include "forcefield/mmff_builder.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(MmffSetupError);

}  // namespace tarvex::forcefield
