// Writing a structure as PDB coordinate text: one fixed-column ATOM or
// HETATM line per atom with its ANISOU line, TER lines after polymer runs,
// MODEL and ENDMDL brackets when there are several models, and END. No
// header, crystal, remark, sequence or connection records are written.
// Serials past 99999 and residue numbers past 9999 take the upper-case
// hybrid-36 form the reader decodes; a value neither form can hold fails
// instead of being written as text that would read back differently.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "bio/structure.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

struct BioPdbWriteParams {
  bool ter_records = true;
  bool numbered_ter = true;
  bool ter_ignores_type = false;  // a TER after every chain, whatever its residues
  bool preserve_serial = false;   // write the serials read instead of renumbering
  bool end_record = true;
};

// The whole text, or the first failure (no partial text).
std::expected<std::string, errors::BioPdbWriteError> format_pdb(const BioStructure& structure,
                                                                const BioPdbWriteParams& params = {});
// Formats, then creates or truncates the file at `path` and writes the text.
std::expected<void, errors::BioPdbWriteError> write_pdb_file(const BioStructure& structure,
                                                             std::string_view path,
                                                             const BioPdbWriteParams& params = {});

}  // namespace tarvex::bio
