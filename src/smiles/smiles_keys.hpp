// SMILES keys: the canonical isomeric SMILES text that identifies one
// tautomer, written by the SMILES writer under its default options
// (isomeric, canonical, stereo cleaned, no CX block, no random order).
//
// Equal molecules give equal keys whatever their atom order or fragment
// order; molecules differing in a hydrogen's place, an isotope, an atom map
// number or a stereo configuration give different keys. Keys compare as byte
// strings. Stereo the writer cannot state is refused before anything is
// written: atoms whose chiral tag is Other, Tetrahedral (permutation form) or
// Allene or whose stereo is unknown, and bonds with a wedge, hash or
// either-double direction, atropisomeric stereo or unknown stereo
// (`UnsupportedWriter`). The caller's molecule is never changed.
#pragma once

#include <expected>
#include <string>

#include "core/rings/ring_info.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// The key of a tautomer candidate. `ring_info`, when given, is the ring
// information kept with the candidate: the writer's stereo preparation and,
// for a one-fragment molecule with symmetrized SSSR rings, its ring-bond
// marks read it instead of searching again. The key is the same with or
// without it.
std::expected<std::string, SmilesError> write_smiles_in_tautomer(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const core::RingInfo* ring_info);

}  // namespace tarvex::smiles
