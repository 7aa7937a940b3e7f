// The text that tells stereoisomers apart: the canonical isomeric SMILES of
// the whole molecule under the writer's default options, without a CX
// block, so equal texts mean the same molecule with the same configuration
// whatever the atom or fragment order.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// Refuses, before writing, the stereo the plain writer cannot express: an
// atom tagged Other, Tetrahedral or Allene or marked unknown, and a bond
// with a wedge or either-double direction, atropisomer stereo or an unknown
// mark. A molecule without atoms gives the empty text.
std::expected<std::string, SmilesError> write_smiles_in_stereoisomers(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties);

// The refusal of that first check alone, or nothing when the topology passes.
std::optional<SmilesError> stereoisomer_key_refusal(const model::TopologyBlock& topology);

}  // namespace tarvex::smiles
