/*
 * Generates the out-of-line definitions behind the three SMILES error types, one macro each.
 */
#include "smiles/smiles_error.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::smiles {

TARVEX_DEFINE_ERROR_TYPE(DetachedPreparationError);
TARVEX_DEFINE_ERROR_TYPE(SmilesCodecError);
TARVEX_DEFINE_ERROR_TYPE(FragmentSmilesError);

}  // namespace tarvex::smiles
