// The SMILES reader: one line of SMILES, with an optional CX block and an
// optional name, into the three blocks of a new molecule.
//
// Steps: split the line, apply textual replacements, read atoms and bonds,
// resolve ring closures and adjust chirality to storage order, read and lower
// the CX block, detect wedge stereo, chirality from 3D conformers, and the
// clean-up of parse-time properties. With `finish` set (the reaction-template
// reader) sanitization (`sanitize_parsed`) and the final stereo pass run
// inside the reader too; otherwise its caller runs the same two steps.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "smiles/parse_carrier.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

std::expected<ParsedGraphCarrier, SmilesError> parse_smiles(std::string_view text,
                                                            const SmilesParseParams& params,
                                                            bool finish);

// The SMILES part after the replacements, keys in ascending order, applied
// until no key occurs. An empty key, or replacements that never settle,
// fail.
std::expected<std::string, SmilesError> apply_smiles_replacements(
    std::string text, const std::map<std::string, std::string>& replacements);

}  // namespace tarvex::smiles
