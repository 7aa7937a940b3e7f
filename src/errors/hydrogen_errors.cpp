#include "errors/hydrogen_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

std::string_view name(model::SdfPropertyListTarget target) {
  return target == model::SdfPropertyListTarget::Bond ? "Bond" : "Atom";
}

TARVEX_DEFINE_ERROR_TYPE(HydrogenError);
TARVEX_DEFINE_ERROR_TYPE(CoordinateInputError);
TARVEX_DEFINE_ERROR_TYPE(GeometryTransformError);
TARVEX_DEFINE_ERROR_TYPE(ThreadCountError);
TARVEX_DEFINE_ERROR_TYPE(AttachmentError);

}  // namespace tarvex::errors
