// The token scan under `parse_cif` on its own: how many tokens a CIF text
// holds, or its first token fault (unterminated quotes and text fields,
// bytes outside printable ASCII, invalid unquoted tokens), located as
// `parse_cif` locates it. It builds nothing, so it measures and checks the
// scan alone.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

std::expected<std::uint64_t, errors::CifReadError> count_cif_tokens(std::string_view text,
                                                                    std::string_view source_name);

}  // namespace tarvex::bio
