/*
 * Expands the defining macro once for each of the five stereo error classes, after including their
 * declarations.
 */
#include "errors/stereo_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(StereoOrderError);
TARVEX_DEFINE_ERROR_TYPE(DoubleBondStereoError);
TARVEX_DEFINE_ERROR_TYPE(AtropisomerError);
TARVEX_DEFINE_ERROR_TYPE(StereoGeometryError);
TARVEX_DEFINE_ERROR_TYPE(StereoStateError);

}  // namespace tarvex::errors
