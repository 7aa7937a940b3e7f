#include "smarts/stderr_lines.hpp"

#include "smiles/stderr_lines.hpp"

namespace tarvex::smarts {

// One lock for the whole library: the SMILES reader and writers take it too.
void write_stderr_line(std::string_view text) { smiles::write_stderr_line(text); }

void write_stderr_text(std::string_view text) { smiles::write_stderr_text(text); }

}  // namespace tarvex::smarts
