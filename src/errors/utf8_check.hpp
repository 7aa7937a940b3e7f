// Checking that text is UTF-8 before it is handed on as text.
#pragma once

#include <optional>
#include <string_view>

#include "errors/platform_errors.hpp"

namespace tarvex::errors {

// The first fault of `bytes` read as UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF are faults), or nothing when all of it is UTF-8.
std::optional<Utf8Error> first_utf8_problem(std::string_view bytes);

}  // namespace tarvex::errors
