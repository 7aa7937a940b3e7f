/*
 * Checks that an InvalidGraph error carries its variant name and puts the given detail after a
 * fixed prefix in its message.
 */
#include "search/query_build_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"

namespace tarvex::errors {
namespace {

TEST(QueryBuildErrors, InvalidGraphMessage) {
  testing::expect_cases<QueryGraphBuildError>(
      "QueryGraphBuildError", {{QueryGraphBuildError::InvalidGraph{"bond 0 has no atoms"},
                                "InvalidGraph", "query graph is invalid: bond 0 has no atoms"}});
}

}  // namespace
}  // namespace tarvex::errors
