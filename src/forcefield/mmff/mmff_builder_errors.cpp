/*
 * Defines MmffSetupError and the fragment-mapping and torsion-bond error types that it wraps.
 */
#include "errors/error_type_impl.hpp"
#include "forcefield/mmff/mmff_builder.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(FragmentMappingError);
TARVEX_DEFINE_ERROR_TYPE(MmffSetupError);
TARVEX_DEFINE_ERROR_TYPE(TorsionBondQueryError);

}  // namespace tarvex::forcefield
