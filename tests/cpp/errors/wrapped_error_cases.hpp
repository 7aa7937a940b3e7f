// Errors of the SMILES, SMARTS and search layers that the domains' error
// vocabularies wrap, as the tables of their tests use them.
#pragma once

#include "error_cases.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx_read.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::errors::testing {

// "query atom iteration requires initialized recursive queries".
inline const search::SubstructError match_failure(
    search::SubstructError::UninitializedRecursiveQuery{});
inline constexpr std::string_view match_text =
    "query atom iteration requires initialized recursive queries";
// "unclosed parenthesis at position 4".
inline const smarts::SmartsParseError smarts_failure(
    smarts::SmartsParseError::UnclosedParenthesis{4});
// "unclosed ring index 1".
inline const smiles::SmilesError smiles_failure(smiles::SmilesCodecError::UnclosedRing{1});
// "No conformations available on the molecule".
inline const smarts::SmartsWriteError smarts_write_failure(
    smarts::SmartsWriteError::CxMissingConformer{});

}  // namespace tarvex::errors::testing
