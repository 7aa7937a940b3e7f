// Warning lines on standard error, one whole line at a time under a
// process-wide lock so that lines of concurrent parses never interleave.
#pragma once

#include <string_view>

namespace tarvex::smarts {

// Writes `text` and a line feed; write failures are ignored.
void write_stderr_line(std::string_view text);
// Writes `text` as it is (it carries its own line feed).
void write_stderr_text(std::string_view text);

}  // namespace tarvex::smarts
