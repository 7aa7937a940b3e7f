// Shared check for the table-driven error tests: each row holds an error
// value, its expected kind and its expected message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tarvex::errors::testing {

template <class E>
struct Case {
  E error;
  std::string_view kind;
  std::string message;
};

template <class E>
void expect_cases(std::string_view type_name, const std::vector<Case<E>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind));
    EXPECT_EQ(c.error.type_name(), type_name);
    EXPECT_EQ(c.error.variant_name(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

}  // namespace tarvex::errors::testing
