// The CX step of the SMILES reader: the text after the SMILES part is a CX
// block (read and lowered onto the molecule), or a name, or ignored. Strict
// reading fails on a block that does not read or apply; lenient reading
// keeps the molecule and drops what failed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "smiles/parse_carrier.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// `candidate` is the trimmed text after the first blank, not empty. `name`
// receives the molecule name when the text gives one.
std::expected<void, SmilesError> read_cx_block(ParsedGraphCarrier& carrier,
                                               std::string_view candidate,
                                               const SmilesParseParams& params, std::string& name);

}  // namespace tarvex::smiles
