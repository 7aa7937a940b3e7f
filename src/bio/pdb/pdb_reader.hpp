// Reading PDB text into a biomolecular structure.
//
// The text is read line by line as bytes (it need not be UTF-8; only fields
// that become text must be). Each record is recognised by its first four
// letters in either case: ATOM, HETATM and ANISOU build the staged models,
// chain segments, residues and atoms; TER, MODEL, ENDMDL and END structure
// them; HEADER, TITLE, KEYWDS, EXPDTA and AUTHOR fill the metadata under
// mmCIF item names; REMARK lines are kept; CRYST1, SCALEn, ORIGXn and MTRIXn
// set the crystal and the NCS operators; CONECT fills the connection map;
// SSBOND, LINK and CISPEP are kept for the end. Other records are ignored.
// At the end the entity guesses settle, subchains are named, author names
// take their final form, the connection records are resolved against the
// first model and the staged hierarchy becomes the structure's tables.
//
// Every failure is a BioPdbReadError naming the stage, and for a record the
// line number and the record's first four bytes; nothing partial is
// returned. Reading stops at END; a line is at most 120 bytes (the rest of a
// longer line is skipped), so memory stays proportional to the input.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "bio/structure.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

struct BioPdbReadParams {
  std::uint32_t max_line_length = 0;  // 0 or above 120 means 120
  bool check_non_ascii = false;       // record the first line with a byte of 0x80 or above
  bool ignore_ter = false;
  bool split_chain_on_ter = false;    // a TER record starts a new chain segment
  bool skip_remarks = false;
};

// `source` is a path or a label such as "<string>"; it names the structure
// (its last path part without ".gz" and ".pdb") and is carried by the
// error of mmCIF or mmJSON text handed to this reader.
std::expected<BioStructure, errors::BioPdbReadError> read_pdb(std::string_view text,
                                                              std::string_view source,
                                                              const BioPdbReadParams& params = {});

}  // namespace tarvex::bio
