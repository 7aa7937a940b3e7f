/*
 * Expands the definition macro once for each of the three search error types.
 */
#include "search/search_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::search {

TARVEX_DEFINE_ERROR_TYPE(MatchTargetError);
TARVEX_DEFINE_ERROR_TYPE(SubstructError);
TARVEX_DEFINE_ERROR_TYPE(SearchError);

}  // namespace tarvex::search
