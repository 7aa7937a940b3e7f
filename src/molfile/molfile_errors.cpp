/*
 * Defines the three molfile error types declared in the header, one macro line apiece.
 */
#include "molfile/molfile_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(MolfilePostprocessCause);
TARVEX_DEFINE_ERROR_TYPE(MolfileFinalizeError);
TARVEX_DEFINE_ERROR_TYPE(MolfileReadError);

}  // namespace tarvex::errors
