// The entities of an mmCIF block, staged beside its atom sites: their kinds
// and polymer kinds, full polymer sequences (alternatives at one position
// joined with ","), database references and subchains; and the entity kind
// of every staged residue, from the entity that lists its subchain or else
// from its name.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "bio/cif/cif_document.hpp"
#include "bio/mmcif_read/mmcif_atom_sites.hpp"
#include "bio/mmcif_read/mmcif_errors.hpp"

namespace tarvex::bio {

struct StagedEntity {
  std::string id;
  std::vector<std::string> full_sequence;
  std::vector<BioEntityDbRef> dbrefs;
  std::vector<std::string> subchains;
  std::vector<std::string> sifts_unp_accessions;
  EntityKind kind = EntityKind::Unknown;
  PolymerKind polymer_kind = PolymerKind::Unknown;
};

// One entity per `_entity` row, in row order.
std::expected<std::vector<StagedEntity>, errors::MmcifEntityError> read_entities(
    const CifBlock& block, const std::vector<StagedModel>& models);

// Sets the `entity_kind` of every staged residue.
void assign_residue_entity_kinds(std::vector<StagedModel>& models, const std::vector<StagedEntity>& entities);

}  // namespace tarvex::bio
