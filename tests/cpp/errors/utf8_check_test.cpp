#include "errors/utf8_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::errors {
namespace {

// Each sequence placed at every offset of ASCII text, so that it falls
// before, inside and after the 32- and eight-byte steps of the ASCII scan,
// and at the very end where a sequence may be cut short.
TEST(Utf8Check, FaultsAreFoundAtEveryOffset) {
  struct Sequence {
    std::string bytes;
    std::string fault;  // "" when the sequence is valid; {at} stands for its offset
  };
  const Sequence sequences[] = {
      {"\xc3\xa9", ""},
      {"\xf0\x9f\x98\x80", ""},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index {at}"},
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index {at}"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index {at}"},
      {"\xe2\x82", "incomplete utf-8 byte sequence from index {at}"},
      {"\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index {at}"},
  };
  for (const Sequence& sequence : sequences) {
    for (std::size_t at = 0; at <= 70; ++at) {
      const bool at_end = sequence.fault.find("incomplete") != std::string::npos;
      const std::string text =
          std::string(at, 'a') + sequence.bytes + (at_end ? "" : std::string(70 - at, 'b'));
      const auto problem = first_utf8_problem(text);
      std::string expected = sequence.fault;
      if (const auto pos = expected.find("{at}"); pos != std::string::npos) {
        expected.replace(pos, 4, std::to_string(at));
      }
      SCOPED_TRACE(::testing::Message() << "offset " << at << ", expected '" << expected << "'");
      if (expected.empty()) {
        EXPECT_FALSE(problem.has_value());
      } else {
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->message(), expected);
      }
    }
  }
  EXPECT_FALSE(first_utf8_problem("").has_value());
  EXPECT_FALSE(first_utf8_problem(std::string(4096, 'x')).has_value());
}

}  // namespace
}  // namespace tarvex::errors
