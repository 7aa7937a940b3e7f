// The protein view of a structure: the protein chains of its models (those
// holding at least one amino-acid residue) with every atom of their
// amino-acid residues, the entities those chains and residues name (with new
// dense ids), and deep copies of the annotations; assemblies are dropped.
//
// The protein readers read a structure exactly as the structure reader of
// the same input does (PDB text, mmCIF text, any text by format, a file),
// then project it; the intermediate structure is released. A failure is a
// `ProteinReadError` holding the reader's error or the projection's.
#pragma once

#include <expected>
#include <string_view>

#include "bio/pdb/pdb_reader.hpp"
#include "bio/structure.hpp"
#include "bio/structure_errors.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

struct Protein {
  BioStructure structure;
};

std::expected<Protein, errors::ProteinProjectionError> protein_from_structure(
    const BioStructure& structure);

// PDB text under the source name "<string>" (`Pdb` on a reader failure).
std::expected<Protein, errors::ProteinReadError> protein_from_pdb_text(std::string_view text,
                                                                       const BioPdbReadParams& params = {});
// mmCIF text (`Mmcif` on a reader failure).
std::expected<Protein, errors::ProteinReadError> protein_from_mmcif_text(std::string_view text);
// Text of any format, as `read_structure_text` reads it (`Structure`).
std::expected<Protein, errors::ProteinReadError> protein_from_text(std::string_view text,
                                                                   std::string_view source_name,
                                                                   BioCoordinateFormat format);
// A file, as `read_structure_file` reads it (`Structure`).
std::expected<Protein, errors::ProteinReadError> protein_from_file(std::string_view path,
                                                                   BioCoordinateFormat format);

// The dictionary entry of a residue row's name.
const ResidueInfo& residue_info_of_row(std::span<const BioResidueRow> residues, BioResidueId row);

}  // namespace tarvex::bio
