// The one place where the molfile reader calls the SMARTS parser: SMARTS
// atom lines ("M  MRV SMA") and SMARTSQ data groups.
//
// A text is parsed exactly as a SMARTS query with default settings (CX
// extensions allowed and strict, a trailing name taken as `_Name`, no
// hydrogen merging, clean-up on). `Unavailable` is kept for builds without
// the SMARTS parser; the callers report it as the missing SMARTS capability
// instead of a parse failure.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "model/query.hpp"
#include "model/query_predicate.hpp"

namespace tarvex::molfile {

enum class SmartsSeamFailure : std::uint8_t {
  Unavailable,  // no SMARTS parser in this build
  Invalid,      // the text is not a valid SMARTS query (or its CX block is not)
};

// The capability name reported while the parser is unavailable.
inline constexpr std::string_view kSmartsCapability = "SMARTS";

std::expected<model::QueryGraph, SmartsSeamFailure> parse_smarts_for_molfile(std::string_view text);

// The payload of a recursive atom query read from `smarts`, keeping its text.
model::RecursiveStructureQuery recursive_smarts_query(std::shared_ptr<const model::QueryGraph> graph,
                                                      std::string_view smarts);

}  // namespace tarvex::molfile
