// Biomolecular structures as molecule values: every kept atom of a structure
// (or of a protein's structure) becomes an atom carrying its PDB residue
// record, with bonds from CONECT records and interatomic distances, residue
// double bonds and charges, sanitised as any molecule read from a file
// (`bio::perceive_pdb_chemistry` holds the rules). The structure is only
// read.
#pragma once

#include <expected>

#include "bio/bio.hpp"
#include "ops/molecule.hpp"

namespace tarvex::errors {

// A structure that did not become a molecule. `Conversion` carries the
// failing step's error as its source, whose kind names the step.
class BioMoleculeError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Conversion, "{0}", Box<PdbPostprocessError>);
  using Variant = std::variant<Conversion>;
  TARVEX_ERROR_TYPE(BioMoleculeError);
};

}  // namespace tarvex::errors

namespace tarvex::ops {

std::expected<Molecule, errors::BioMoleculeError> bio_structure_to_molecule(
    const bio::BioStructure& structure, const bio::BioMoleculeParams& params = {});

std::expected<Molecule, errors::BioMoleculeError> protein_to_molecule(
    const bio::Protein& protein, const bio::BioMoleculeParams& params = {});

}  // namespace tarvex::ops
