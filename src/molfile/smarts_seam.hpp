// The one place where the molfile reader calls the SMARTS parser: SMARTS
// atom lines ("M  MRV SMA") and SMARTSQ data groups.
//
// A text is parsed exactly as a SMARTS query with default settings (CX
// extensions allowed and strict, a trailing name taken as `_Name`, no
// hydrogen merging, clean-up on). While no SMARTS parser is linked into the
// library the answer is `Unavailable`, which the callers report as the
// missing SMARTS capability instead of a parse failure.
#pragma once

#include <expected>
#include <string_view>

#include "model/query.hpp"

namespace tarvex::molfile {

enum class SmartsSeamFailure : std::uint8_t {
  Unavailable,  // no SMARTS parser in this build
  Invalid,      // the text is not a valid SMARTS query (or its CX block is not)
};

// The capability name reported while the parser is unavailable.
inline constexpr std::string_view kSmartsCapability = "SMARTS";

std::expected<model::QueryGraph, SmartsSeamFailure> parse_smarts_for_molfile(std::string_view text);

}  // namespace tarvex::molfile
