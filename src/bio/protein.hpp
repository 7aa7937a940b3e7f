// The protein view of a structure: the protein chains of its models (those
// holding at least one amino-acid residue) with every atom of their
// amino-acid residues, the entities those chains and residues name (with new
// dense ids), and deep copies of the annotations; assemblies are dropped.
#pragma once

#include <expected>

#include "bio/structure.hpp"
#include "bio/structure_errors.hpp"

namespace tarvex::bio {

struct Protein {
  BioStructure structure;
};

std::expected<Protein, errors::ProteinProjectionError> protein_from_structure(
    const BioStructure& structure);

// The dictionary entry of a residue row's name.
const ResidueInfo& residue_info_of_row(std::span<const BioResidueRow> residues, BioResidueId row);

}  // namespace tarvex::bio
