/*
 * Constant tables list what the search domain adds to the Python module and how its library errors
 * become Python exceptions. Class rows hold the address of a cell function instead of a type, so
 * the tables can be constexpr and no type is needed until a row is used. The accessors return the
 * tables, which live in static storage and stay valid for the whole run.
 */
#include "python/src/search/search_registration.hpp"

#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

constexpr RegistrationItem kQueryClassRows[] = {
    class_item("QueryAtom", &query_atom_cell),
    class_item("QueryGraph", &query_graph_cell),
    class_item("CompiledQuery", &compiled_query_cell),
    class_item("MatchResult", &match_result_cell),
    class_item("SmartsParseParams", &smarts_parse_params_cell),
};

constexpr RegistrationItem kSearchRows[] = {
    class_item("SubstructMatchParams", &substruct_match_params_cell),
    exception_item("SmartsParseError"),
    exception_item("SmartsWriteError"),
    exception_item("SubstructMatchError"),
    exception_item("QueryCompileError"),
    exception_item("MatchError"),
    module_function(&kParseSmartsFunction),
    module_function(&kParseSmartsWithParamsFunction),
    module_function(&kCompileQueryFunction),
    module_function(&kWriteSmartsFunction),
    module_function(&kWriteCxSmartsFunction),
};

// Kept apart from the other classes so that it can be registered in a step of its own.
constexpr RegistrationItem kSdfGraphRows[] = {
    class_item("SdfGraph", &sdf_graph_cell),
};

}  // namespace

RegistrationRows query_class_rows() { return kQueryClassRows; }
RegistrationRows search_rows() { return kSearchRows; }
RegistrationRows sdf_graph_rows() { return kSdfGraphRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

// Each rule pairs a variant name with its attributes, separated by spaces in one string: "ring
// begin_atom end_atom" stands for three attributes. The names are plain text, so the compiler does
// not notice a misspelling.
constexpr VariantRule kSmartsParse[] = {
    {"UnclosedBracket", "position"},
    {"UnexpectedCharacter", "position character:char context"},
    {"InvalidAtomPrimitive", "position detail"},
    {"UnclosedParenthesis", "position"},
    {"UnbalancedRingClosure", "ring"},
    {"SelfRingClosure", "ring atom"},
    {"DuplicateRingBond", "ring begin_atom end_atom"},
    {"UnsupportedFeature", "feature"},
    {"TemplateAttachmentRemap", "carrier"},
};

constexpr VariantRule kSubstructMatch[] = {
    {"Unsupported", "branch orvane_function"},
};

// The first string may name several library error types, again separated by spaces; the third row
// maps three of them to SubstructMatchError. The last row also supplies its own function,
// make_match_error.
constexpr ConverterSpec kSearchExceptionRows[] = {
    {"SmartsParseError", "SmartsParseError", "search", kSharedFirst, true, kSmartsParse},
    {"SmartsWriteError", "SmartsWriteError", "search", kSharedFirst, true, kNoRules},
    {"SubstructMatchError SubstructureMatchError SubstructError", "SubstructMatchError",
     "search", kSharedFirst, true, kSubstructMatch},
    {"SearchError MatchError", "MatchError", "search", kSharedFirst, true, kNoRules,
     &convert::make_match_error},
};

}  // namespace

ConverterRows search_exception_rows() { return kSearchExceptionRows; }

}  // namespace tarvex::py
