// UTF-8 checks of texts that come from outside: archives, files, and the
// InChI library's buffers.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// Whether `bytes` is valid UTF-8 (no surrogates, no overlong forms).
bool is_utf8(std::string_view bytes);

// Whether every byte of `bytes` is ASCII (below 0x80), a wide block at a time.
bool is_ascii(std::string_view bytes);

// Nothing when `bytes` is valid UTF-8; otherwise the decoder's complaint:
// "invalid utf-8 sequence of {n} bytes from index {i}", or "incomplete utf-8
// byte sequence from index {i}" when the text ends inside a sequence.
std::string utf8_problem(std::string_view bytes);

// The text with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the text as a message shows it: its characters as they are, and
// the bytes of control characters (below U+0020, U+007F to U+009F) and each
// byte outside a valid UTF-8 sequence as "\xNN" in lowercase hex, so that
// the message stays readable, printable UTF-8 whatever bytes the text holds.
void append_readable_text(std::string& out, std::string_view bytes);
std::string readable_text(std::string_view bytes);

}  // namespace tarvex
