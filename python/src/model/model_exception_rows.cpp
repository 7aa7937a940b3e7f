// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/model/model_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// A row holds a variant name, the space-separated attributes it sets and its cause rule. An empty
// attribute string, as for ThreeColumnsForbidden, sets none. The Shape row uses the longer
// name=first|second form for expected_columns.
constexpr VariantRule kCoordinateInput[] = {
    {"UnknownZPolicy", "value", kNone},
    {"RowCount", "dimension expected actual", kNone},
    {"Shape", "dimension row columns expected_columns=expected_columns|expected", kNone},
    {"NonFinite", "dimension row column value", kNone},
    {"NonZeroZ", "row z", kNone},
    {"ThreeColumnsForbidden", "", kNone},
    {"ConformerNotFound", "conformer_id count", kNone},
    {"ConformerIdOverflow", "max_id", kNone},
    {"InvalidCoordinates", "", kNone},
};

// Library type names separated by spaces share one row, so CipLabelerError and CipLabelError both
// become the Python CipLabelerError. kNoRules stands where a type has no per-variant attributes,
// and the optional last field names a make function for rows that need more than the table
// expresses.
constexpr ConverterSpec kModelExceptionRows[] = {
    {"CoordinateInputError", "CoordinateInputError", "coordinate_input", kSharedFirst, true,
     kCoordinateInput, &convert::make_coordinate_input_error},
    {"TemplateAttachmentOrderError", "TemplateAttachmentOrderError", "", kMessageAndCause, true,
     kNoRules},
    {"CipLabelerError CipLabelError", "CipLabelerError", "", kMessageAndCause, true, kNoRules},
    {"PropertyValueError", "PropertyValueError", "property", kSharedFirst, false, kNoRules,
     &convert::make_property_value_error},
    {"UnsupportedKind PropertyTextError PropertyStringError", "PropertyStringError", "properties",
     kSharedFirst, false, kNoRules, &convert::make_property_string_error},
    {"CipPropertyError StoredCipDescriptorError CipDescriptorError", "CipDescriptorError", "cip",
     kSharedFirst, false, kNoRules},
};

}  // namespace

// The table has internal linkage, so other files reach it through this function.
ConverterRows model_exception_rows() { return kModelExceptionRows; }

}  // namespace tarvex::py
