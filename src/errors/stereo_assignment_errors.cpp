/*
 * Expands the definition macro once for each stereo, CIP-ranking and wedge error type in the
 * header.
 */
#include "errors/stereo_assignment_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(PotentialStereoError);
TARVEX_DEFINE_ERROR_TYPE(CipRankError);
TARVEX_DEFINE_ERROR_TYPE(StereoError);
TARVEX_DEFINE_ERROR_TYPE(WedgeError);

}  // namespace tarvex::errors
