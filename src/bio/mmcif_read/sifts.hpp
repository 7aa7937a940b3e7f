// The residue-level UniProt cross-references of an mmCIF block
// (`_pdbx_sifts_xref_db`), written into the staged records: each observed
// residue of a mapped row gets its UniProt residue code, number and the
// index of its accession among its entity's accessions, which the entity
// collects in order of first use. Rows are applied to every staged model;
// the alternatives of a microheterogeneous position all get the row's
// mapping. Rows usually come in residue order, so the previous row's
// entity, accession, subchain span and residue are tried first. A row
// naming no staged entity, subchain or residue is a `MmcifSiftsError`, as
// is an entity with more than 256 accessions (the index is 8 bits).
#pragma once

#include <expected>
#include <vector>

#include "bio/cif_values.hpp"
#include "bio/mmcif_atom_sites.hpp"
#include "bio/mmcif_entities.hpp"
#include "bio/mmcif_read/reader_errors.hpp"

namespace tarvex::bio {

std::expected<void, errors::MmcifSiftsError> read_sifts_unp(const CifBlock& block, std::vector<StagedEntity>& entities,
                                                            std::vector<StagedModel>& models);

}  // namespace tarvex::bio
