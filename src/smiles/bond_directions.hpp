// Cis/trans double-bond stereo written as "/" and "\" on the neighbouring
// single bonds, in text order. Runs inside the stack preparation, after the
// stack positions of every atom and bond are known.
#pragma once

#include <cstdint>
#include <span>

#include "model/topology.hpp"
#include "smiles/emit.hpp"
#include "smiles/traversal.hpp"

namespace tarvex::smiles {

// Sets ENDUPRIGHT/ENDDOWNRIGHT on candidate bonds of every written stereo
// double bond (conjugated systems kept consistent); clears the stereo of
// every other written bond.
void assign_stack_bond_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                  EmissionScratch& scratch,
                                  std::span<const std::uint8_t> traversal_ring_closure_bonds);

// Drops a direction that would suggest stereo on a plain double bond.
void remove_spurious_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                EmissionScratch& scratch);

// Drops directions not needed to state any double bond's stereo, and every
// direction on written bonds that no double bond uses (wedges included).
void remove_redundant_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                 EmissionScratch& scratch);

}  // namespace tarvex::smiles
