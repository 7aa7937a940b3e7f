/*
 * Turns reaction roles into printable names and expands the definition macro once for each
 * reaction error type.
 */
#include "errors/reaction_errors.hpp"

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
  // The switch has no default, so a value cast from outside the three enumerators ends here
  // instead of running off the function.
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
