// Which exception each library error type of this folder becomes: its class,
// its `domain`, the attributes each variant sets and the cause each variant
// chains (attribute rules as in exceptions/exceptions_convert.hpp).
#include "python/src/search/search_registration.hpp"

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py {
namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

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
