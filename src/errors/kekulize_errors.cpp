/*
 * Gives the aromaticity models their printable names and expands the definition macro once for
 * each error type of kekulization, ranking, aromaticity and conjugation.
 */
#include "errors/kekulize_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

std::string_view name(AromaticityModel model) {
  switch (model) {
    case AromaticityModel::Orvane:
      return "Orvane";
    case AromaticityModel::Simple:
      return "Simple";
    case AromaticityModel::Mdl:
      return "Mdl";
    case AromaticityModel::Mmff94:
      return "Mmff94";
    case AromaticityModel::Custom:
      return "Custom";
  }
  // Reached by a value that matches no case, such as one cast from an integer.
  return "<invalid>";
}

TARVEX_DEFINE_ERROR_TYPE(CanonicalRankError);
TARVEX_DEFINE_ERROR_TYPE(KekulizeError);
TARVEX_DEFINE_ERROR_TYPE(KekulizeValenceError);
TARVEX_DEFINE_ERROR_TYPE(AromaticityError);
TARVEX_DEFINE_ERROR_TYPE(ValenceRankError);
TARVEX_DEFINE_ERROR_TYPE(ConjugationError);

}  // namespace tarvex::errors
