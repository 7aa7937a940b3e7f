/*
 * Checks that a TextError returns the texts it was built from, quotes its message in the debug
 * form, and can carry another error as its source.
 */
#include "base/text_error.hpp"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(TextError, CarriesItsTextsAndSource) {
  const TextError plain("UffError", "MissingParameters", "missing \"UFF\" parameters");
  EXPECT_EQ(plain.type_name(), "UffError");
  EXPECT_EQ(plain.variant_name(), "MissingParameters");
  EXPECT_EQ(plain.message(), "missing \"UFF\" parameters");
  EXPECT_EQ(plain.debug(), "MissingParameters(\"missing \\\"UFF\\\" parameters\")");
  EXPECT_EQ(plain.source(), nullptr);

  const TextError wrapped("PdbReaderError", "Record", "bad record", AnyError(plain));
  ASSERT_NE(wrapped.source(), nullptr);
  EXPECT_EQ(wrapped.source()->type_name(), "UffError");
  EXPECT_EQ(wrapped, TextError("PdbReaderError", "Record", "bad record", AnyError(plain)));
  // The three texts match here, so only the missing source makes the errors differ: equality takes
  // the source into account.
  EXPECT_NE(wrapped, TextError("PdbReaderError", "Record", "bad record"));
}

}  // namespace
}  // namespace tarvex
