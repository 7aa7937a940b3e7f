// Reading a chemical-component (monomer library) block as a structure of
// one residue: one model per coordinate set the block fills (the plain x,
// y, z columns, then the model coordinates, then the ideal ones, numbered
// 1, 2, 3 in the order built), each with one chain holding one residue of
// all the `_chem_comp_atom` rows in row order. Atoms carry their names,
// elements, formal charges, occupancy 1 and B-factor 20; bonds and every
// annotation list stay empty. The structure is named by `_chem_comp.id`
// and the residue by `_chem_comp_atom.comp_id` (or the block name without a
// "comp_" prefix). The first bad row or name is a `ChemCompReadError`;
// no partial structure is returned.
#pragma once

#include <expected>
#include <vector>

#include "bio/cif_document.hpp"
#include "bio/mmcif_read/reader_errors.hpp"
#include "bio/structure.hpp"

namespace tarvex::bio {

std::expected<BioStructure, errors::ChemCompReadError> structure_from_chem_comp_block(const CifBlock& block);

// The chemical-component block of `blocks` (as `find_chem_comp_block`
// chooses it) read as a structure; `NotChemComp` when there is none.
std::expected<BioStructure, errors::ChemCompReadError> read_chem_comp_document(const std::vector<CifBlock>& blocks);

}  // namespace tarvex::bio
