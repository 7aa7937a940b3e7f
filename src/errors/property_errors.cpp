/*
 * Gives the floating-point reader's error kinds their names and expands the definition macros for
 * the property, isotope, conformer, probe and stereo-group errors. The macro must match the
 * header: a type with a single Record case takes the record macro, one with a Variant alias the
 * plain one.
 */
#include "errors/property_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

std::string_view name(DoubleLexicalErrorKind kind) {
  switch (kind) {
    case DoubleLexicalErrorKind::Syntax:
      return "Syntax";
    case DoubleLexicalErrorKind::TrailingByte:
      return "TrailingByte";
    case DoubleLexicalErrorKind::Overflow:
      return "Overflow";
    case DoubleLexicalErrorKind::FloatingEnvironmentNotModeled:
      return "FloatingEnvironmentNotModeled";
  }
  // Returned for a value that matches no case, so even a bad cast yields printable text.
  return "<invalid>";
}

TARVEX_DEFINE_ERROR_TYPE(DecimalMagnitudeError);
TARVEX_DEFINE_ERROR_TYPE(PropertyI32ReadError);
TARVEX_DEFINE_ERROR_TYPE(PropertyU32ReadError);
TARVEX_DEFINE_ERROR_TYPE(PropertyU64ReadError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(DoubleLexicalReadError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(UnsupportedKind);
TARVEX_DEFINE_ERROR_RECORD_TYPE(MissingPropertyError);
TARVEX_DEFINE_ERROR_TYPE(PropertyLookupError);
TARVEX_DEFINE_ERROR_TYPE(ParsedPropertyError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(UnknownIsotope);
TARVEX_DEFINE_ERROR_RECORD_TYPE(ConformerNotFound);
TARVEX_DEFINE_ERROR_TYPE(ConformerSelectionError);
TARVEX_DEFINE_ERROR_TYPE(ProbeOrderError);
TARVEX_DEFINE_ERROR_TYPE(StereoGroupTrackerError);
TARVEX_DEFINE_ERROR_TYPE(UnsignedStreamArrayError);

}  // namespace tarvex::errors
