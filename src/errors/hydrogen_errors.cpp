/*
 * Supplies the definitions behind the error classes of the header: one enum name, one message
 * written by hand, and one macro line per class. A class added to the header needs its own line
 * here.
 */
#include "errors/hydrogen_errors.hpp"

#include <string>

#include "errors/error_type_impl.hpp"

namespace tarvex::model {

std::string_view name(SdfPropertyListTarget target) {
  return target == SdfPropertyListTarget::Bond ? "Bond" : "Atom";
}

}  // namespace tarvex::model

namespace tarvex::errors {

// Tests whether a row is present, not its value, so row 0 still prints as "row 0".
void HydrogenError::InvalidAdditionPlan::write_message(std::string& out) const {
  if (addition) {
    out += "invalid hydrogen addition row ";
    out += std::to_string(*addition);
  } else {
    out += "invalid hydrogen addition plan";
  }
  out += ": ";
  out += reason;
}

TARVEX_DEFINE_ERROR_TYPE(HydrogenError);
TARVEX_DEFINE_ERROR_TYPE(CoordinateInputError);
TARVEX_DEFINE_ERROR_TYPE(GeometryTransformError);
TARVEX_DEFINE_ERROR_TYPE(ThreadCountError);
TARVEX_DEFINE_ERROR_TYPE(AttachmentError);

}  // namespace tarvex::errors
