#include "python/src/depict/depict_registration.hpp"

#include "python/src/depict/coordinates_2d_binding.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kCoordinate2dParamsRows[] = {
    class_item("Coordinate2DParams", &coordinate_2d_params_cell),
};

}  // namespace

RegistrationRows coordinate_2d_params_rows() { return kCoordinate2dParamsRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr ConverterSpec kDepictExceptionRows[] = {
    {"Coordinate2DError", "Coordinate2DError", "", kMessageAndCause, true, kNoRules},
    {"Coordinate2DTemplateError", "Coordinate2DTemplateError", "", kMessageAndCause, true,
     kNoRules},
    {"Coordinate2DLayoutError", "Coordinate2DLayoutError", "", kMessageAndCause, true, kNoRules},
};

}  // namespace

ConverterRows depict_exception_rows() { return kDepictExceptionRows; }

}  // namespace tarvex::py
