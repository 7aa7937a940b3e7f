/*
 * Expands the defining macro once for both MMFF error classes.
 */
#include "errors/error_type_impl.hpp"
#include "forcefield/mmff/mmff_properties.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(MmffParamsError);
TARVEX_DEFINE_ERROR_TYPE(MmffPropertiesError);

}  // namespace tarvex::forcefield
