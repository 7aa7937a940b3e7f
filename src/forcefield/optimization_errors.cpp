#include "errors/error_type_impl.hpp"
#include "forcefield/conformer_lanes.hpp"
#include "forcefield/mmff/mmff_optimization.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(OptimizationPhaseError);
TARVEX_DEFINE_ERROR_TYPE(MultiConformerOptimizationError);
TARVEX_DEFINE_ERROR_TYPE(MmffOptimizationError);

}  // namespace tarvex::forcefield
