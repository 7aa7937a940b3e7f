/*
 * Gives the readers' error records their text forms. A JsonError supplies its own message for
 * display and as a field value, while the debug form spells out its fields; the mmJSON kinds get
 * fixed names, and a parse failure is written with its source and line. The macro list at the end
 * is expanded once per error type, so a new type of this family needs its own entry there.
 */
#include "bio/mmcif_read/reader_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::bio {

void write_error_display(std::string& out, const JsonError& error) { out += error.message(); }

void write_error_debug(std::string& out, const JsonError& error) {
  out += "JsonError { kind: ";
  out += std::to_string(static_cast<int>(error.kind));
  out += ", byte_offset: " + std::to_string(error.byte_offset);
  out += ", line: " + std::to_string(error.line);
  out += ", column: " + std::to_string(error.column);
  out += ", argument: ";
  // An absent argument prints as None and a present one as, for example, Some(5), so an argument
  // of 0 can be told from no argument.
  out += error.argument ? "Some(" + std::to_string(*error.argument) + ")" : std::string("None");
  out += " }";
}

std::string error_field_value(const JsonError& error) { return error.message(); }

}  // namespace tarvex::bio

namespace tarvex::errors {

std::string_view name(MmjsonValueKind kind) {
  switch (kind) {
    case MmjsonValueKind::Null:
      return "<null>";
    case MmjsonValueKind::False:
      return "<false>";
    case MmjsonValueKind::True:
      return "<true>";
    case MmjsonValueKind::Array:
      return "<array>";
    case MmjsonValueKind::Object:
      return "<object>";
  }
  // Reached when the enum holds a value outside its named kinds.
  return "<invalid>";
}

// The line only: the column and offset stay in the record.
void MmjsonReadError::Parse::write_message(std::string& out) const {
  out += source_name;
  out += ':';
  out += std::to_string(error.line);
  out += " error: ";
  out += error.message();
}

TARVEX_DEFINE_ERROR_TYPE(MmjsonTextError);
TARVEX_DEFINE_ERROR_TYPE(MmjsonError);
TARVEX_DEFINE_ERROR_TYPE(MmjsonReadError);
TARVEX_DEFINE_ERROR_TYPE(ChemCompAtomError);
TARVEX_DEFINE_ERROR_TYPE(ChemCompReadError);
TARVEX_DEFINE_ERROR_TYPE(MmcifHelixError);
TARVEX_DEFINE_ERROR_TYPE(MmcifSheetError);
TARVEX_DEFINE_ERROR_TYPE(MmcifLabelAddressError);
TARVEX_DEFINE_ERROR_TYPE(MmcifStructConnError);
TARVEX_DEFINE_ERROR_TYPE(OperationExprError);
TARVEX_DEFINE_ERROR_TYPE(MmcifAssemblyError);
TARVEX_DEFINE_ERROR_TYPE(MmcifSiftsError);

}  // namespace tarvex::errors
