#include "reactions/reaction_errors.hpp"

#include <string>

#include "base/error_type.hpp"

// A CX parse failure of the SMILES reader is a plain record, not an error
// type: inside a reaction error it prints as the reader shows it.
namespace tarvex::smiles {

void write_error_display(std::string& out, const CxParseError& error) { out += error.display(); }
void write_error_debug(std::string& out, const CxParseError& error) { out += error.display(); }
ErrorFieldValue error_field_value(const CxParseError& error) { return ErrorFieldValue{error.display()}; }

}  // namespace tarvex::smiles

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

std::string_view name(ReactionRole role) {
  switch (role) {
    case ReactionRole::Reactant:
      return "Reactant";
    case ReactionRole::Product:
      return "Product";
    case ReactionRole::Agent:
      return "Agent";
  }
  return "<invalid>";
}

TARVEX_DEFINE_ERROR_TYPE(ReactionValidationError);
TARVEX_DEFINE_ERROR_TYPE(ReactionParseError);
TARVEX_DEFINE_ERROR_TYPE(ReactionInitializationError);
TARVEX_DEFINE_ERROR_TYPE(ReactionModelError);
TARVEX_DEFINE_ERROR_TYPE(ReactionWriteError);
TARVEX_DEFINE_ERROR_TYPE(ReactionProductError);
TARVEX_DEFINE_ERROR_TYPE(ReactionRunError);
TARVEX_DEFINE_ERROR_TYPE(ReactionApplyError);

}  // namespace tarvex::errors
