// UTF-8 checks of the texts an archive carries.
#pragma once

#include <string>
#include <string_view>

namespace tarvex::archive {

// Whether `bytes` is valid UTF-8 (no surrogates, no overlong forms).
bool is_utf8(std::string_view bytes);

// Nothing when `bytes` is valid UTF-8; otherwise the decoder's complaint:
// "invalid utf-8 sequence of {n} bytes from index {i}", or "incomplete utf-8
// byte sequence from index {i}" when the text ends inside a sequence.
std::string utf8_problem(std::string_view bytes);

}  // namespace tarvex::archive
