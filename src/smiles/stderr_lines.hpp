// Warning and diagnostic lines on standard error. Every writer of the
// library takes one process-wide lock for a whole line, so lines of
// concurrent readers and writers never interleave; failed writes are ignored.
#pragma once

#include <string_view>

namespace tarvex::smiles {

// Writes `text` and a line feed.
void write_stderr_line(std::string_view text);
// Writes `text` as it is (it carries its own line feed).
void write_stderr_text(std::string_view text);

}  // namespace tarvex::smiles
