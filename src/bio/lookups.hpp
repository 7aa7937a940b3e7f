// Finding the rows a source identifier names: an atom by its address (chain
// name, residue address, atom name and alternate location), the other
// numbering of a residue (author to label and back, by nearest neighbour
// where a number is not in the list), the entity of a subchain, and the id
// of the identity NCS operator the reader recorded. The lookups never read
// outside a table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bio/structure.hpp"

namespace tarvex::bio {

struct AtomAddressMatch {
  BioChainId chain = 0;
  BioResidueId residue = 0;
  std::optional<BioAtomId> atom;  // absent when no atom of the residue fits
};

// Nothing when no chain and residue of the model match.
std::expected<std::optional<AtomAddressMatch>, errors::BioStructureError> find_atom_by_address(
    const BioStructure& structure, BioModelId model, const AtomAddress& address,
    bool ignore_segment);

std::expected<std::optional<std::int32_t>, errors::BioStructureError> auth_seq_id_to_label(
    std::span<const BioResidueRow> residues, const std::optional<PdbSeqId>& auth);
std::expected<std::optional<PdbSeqId>, errors::BioStructureError> label_seq_id_to_auth(
    std::span<const BioResidueRow> residues, std::optional<std::int32_t> label);

struct EntityOfSubchain {
  BioEntityId id = 0;
  const BioEntityRow* entity = nullptr;
};
// The first entity whose subchains hold the name exactly; nothing for "".
std::optional<EntityOfSubchain> find_entity_of_subchain(const BioStructure& structure,
                                                        std::string_view subchain);

// The "_struct_ncs_oper.id" of the source state's info map.
std::optional<std::string> ncs_oper_identity_id(const BioStructure& structure);

}  // namespace tarvex::bio
