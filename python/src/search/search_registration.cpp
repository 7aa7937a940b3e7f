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

constexpr RegistrationItem kSdfGraphRows[] = {
    class_item("SdfGraph", &sdf_graph_cell),
};

}  // namespace

RegistrationRows query_class_rows() { return kQueryClassRows; }
RegistrationRows search_rows() { return kSearchRows; }
RegistrationRows sdf_graph_rows() { return kSdfGraphRows; }

}  // namespace tarvex::py
