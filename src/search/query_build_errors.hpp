// The error of a query graph that the search layer built and found invalid.
#pragma once

#include <string>

#include "errors/error_type.hpp"

namespace tarvex::errors {

// An invalid query graph built by the search layer.
class QueryGraphBuildError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidGraph, "query graph is invalid: {0}", std::string);
  using Variant = std::variant<InvalidGraph>;
  TARVEX_ERROR_TYPE(QueryGraphBuildError);
};

}  // namespace tarvex::errors
