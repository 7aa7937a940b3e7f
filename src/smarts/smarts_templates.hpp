// Queries written once as SMARTS templates with named placeholders, filled
// in and parsed on first use, and kept for the life of the process.
//
// The terminal-atom pattern finds a singly connected O or N that sits on
// either end of an X-Y=X' or X=Y-X' unit (carboxylates, nitro groups,
// amidines...), together with its neighbour.
#pragma once

#include <expected>
#include <string>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::smarts {

// The template with its placeholders replaced.
std::string filled_terminal_atom_template();

// Parsed on the first call (concurrent first callers wait for it).
const std::expected<model::QueryGraph, SmartsParseError>& terminal_atom_pattern();

}  // namespace tarvex::smarts
