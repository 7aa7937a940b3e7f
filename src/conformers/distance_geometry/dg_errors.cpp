/*
 * Expands the out-of-line definitions of `DistanceGeometryError`, once for the program.
 */
#include "conformers/distance_geometry/dg_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::conformers {

TARVEX_DEFINE_ERROR_TYPE(DistanceGeometryError);

}  // namespace tarvex::conformers
