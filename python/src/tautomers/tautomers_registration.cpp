/*
 * Holds the two constant tables through which the tautomer classes, functions and exceptions reach
 * the Python module: one lists what is registered, the other says which exception a library error
 * becomes. Each has a small accessor that hands it out, and nothing is registered or converted
 * here.
 */
#include "python/src/tautomers/tautomers_registration.hpp"

#include "python/src/tautomers/tautomer_classes.hpp"

namespace tarvex::py {
namespace {

// Class rows store the address of a cell function, not a cell, so the table can be constexpr and a
// cell such as the view's is built only when its function is called.
constexpr RegistrationItem kTautomerRows[] = {
    exception_item("TautomerRunError"),
    exception_item("TautomerCatalogError"),
    enum_like_class(EnumLike::TautomerEnumerationStatus),
    class_item("TautomerScoreTerm", &tautomer_score_term_cell),
    class_item("TautomerScoreParams", &tautomer_score_params_cell),
    class_item("TautomerScore", &tautomer_score_cell),
    class_item("TautomerParams", &tautomer_params_cell),
    class_item("TautomerEnumeration", &tautomer_enumeration_cell),
    class_item("TautomerMoleculeView", &tautomer_molecule_view_cell),
    class_item("TautomerProgress", &tautomer_progress_cell),
    module_function(&kDefaultTautomerScoreTermsFunction),
    module_function(&kCanonicalTautomerFromMoleculesFunction),
    module_function(&kCanonicalTautomerFromMoleculesWithParamsFunction),
};

}  // namespace

RegistrationRows tautomer_rows() { return kTautomerRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Neither row has rules for single variants.
constexpr ConverterSpec kTautomersExceptionRows[] = {
    {"TautomerCatalogError", "TautomerCatalogError", "tautomer_catalog", kSharedFirst, false,
     kNoRules},
    {"TautomerError TautomerRunError", "TautomerRunError", "tautomer", kSharedFirst, false,
     kNoRules},
};

}  // namespace

ConverterRows tautomers_exception_rows() { return kTautomersExceptionRows; }

}  // namespace tarvex::py
