#include "python/src/tautomers/tautomers_registration.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kTautomerRows[] = {
    exception_item("TautomerRunError"),
    exception_item("TautomerCatalogError"),
    enum_like_class(EnumLike::TautomerEnumerationStatus),
    pending_class("TautomerScoreTerm"),
    pending_class("TautomerScoreParams"),
    pending_class("TautomerScore"),
    pending_class("TautomerParams"),
    pending_class("TautomerEnumeration"),
    pending_class("TautomerMoleculeView"),
    pending_class("TautomerProgress"),
    pending_function("default_tautomer_score_terms"),
    pending_function("canonical_tautomer_from_molecules"),
    pending_function("canonical_tautomer_from_molecules_with_params"),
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

constexpr ConverterSpec kTautomersExceptionRows[] = {
    {"TautomerCatalogError", "TautomerCatalogError", "tautomer_catalog", kSharedFirst, false,
     kNoRules},
    {"TautomerError TautomerRunError", "TautomerRunError", "tautomer", kSharedFirst, false,
     kNoRules},
};

}  // namespace

ConverterRows tautomers_exception_rows() { return kTautomersExceptionRows; }

}  // namespace tarvex::py
