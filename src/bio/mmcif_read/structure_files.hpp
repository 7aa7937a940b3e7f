// Reading a structure from a file or a text in any supported format: PDB,
// mmCIF, mmJSON or a chemical component. The format is the caller's, or
// chosen by the file name's suffix (".cif" and ".mmcif" mmCIF, ".pdb" and
// ".ent" PDB, ".json" mmJSON, ASCII case-insensitive; no compressed
// suffix), or by the content: past leading blanks and '#' comment lines a
// '{' is mmJSON, "data_" (any case) CIF, which a chemical-component
// document reads as one, anything else PDB. Every failure, from opening
// the file to the structure's validation, is one `BioReadError` naming the
// reader that failed; nothing partial is returned.
#pragma once

#include <expected>
#include <string_view>

#include "bio/source_ids.hpp"
#include "bio/structure.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

// `text` read as `format`: `Pdb`; `Mmcif` (a chemical-component document
// through the chemical-component reader); `Mmjson`; `Unknown` and `Detect`
// by content, where fewer than nine bytes past the blanks and comments are
// `WrongFormat` with `Unknown`. `ChemComp` is not served here and gives
// `WrongFormat` with `ChemComp`. `source_name` names the text in errors
// and names a PDB structure.
std::expected<BioStructure, errors::BioReadError> read_structure_text(std::string_view text,
                                                                      std::string_view source_name,
                                                                      BioCoordinateFormat format);

// The file at `path`, read whole, checked to be UTF-8 and read as `format`
// (`Unknown`: by suffix, before the file is opened). `Mmcif` reads the
// document as coordinates, `ChemComp` as a chemical component, `Detect`
// as `read_structure_text` does. The file is opened without waiting (see
// base/input_files.hpp): a FIFO is read to its writer's close, a folder,
// socket or device refused with `Io`.
std::expected<BioStructure, errors::BioReadError> read_structure_file(std::string_view path,
                                                                      BioCoordinateFormat format);

}  // namespace tarvex::bio
