/*
 * Spells the two bounds enums as text and expands the out-of-line definitions once for each error
 * class that the header declares; a class added there needs its line here too.
 */
#include "conformers/conformer_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

// Any value other than `Upper` reads as "Lower".
std::string_view name(BoundSide side) { return side == BoundSide::Upper ? "Upper" : "Lower"; }
std::string_view name(BoundsAxis axis) { return axis == BoundsAxis::Column ? "Column" : "Row"; }

TARVEX_DEFINE_ERROR_TYPE(BoundsArrayError);
TARVEX_DEFINE_ERROR_TYPE(DistanceBoundsError);
TARVEX_DEFINE_ERROR_TYPE(DgBoundsError);
TARVEX_DEFINE_ERROR_TYPE(TorsionPreferenceError);
TARVEX_DEFINE_ERROR_TYPE(PruningError);
TARVEX_DEFINE_ERROR_TYPE(SeedError);
TARVEX_DEFINE_ERROR_TYPE(GenerationError);
TARVEX_DEFINE_ERROR_TYPE(EmbeddingNumericError);
TARVEX_DEFINE_ERROR_TYPE(EmbeddingError);

}  // namespace tarvex::errors
