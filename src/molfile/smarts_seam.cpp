#include "molfile/smarts_seam.hpp"

namespace tarvex::molfile {

std::expected<model::QueryGraph, SmartsSeamFailure> parse_smarts_for_molfile(
    std::string_view /*text*/) {
  // To be answered by the SMARTS parser once it is part of the library.
  return std::unexpected(SmartsSeamFailure::Unavailable);
}

}  // namespace tarvex::molfile
