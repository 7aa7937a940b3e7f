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

// Whether no written bond is a usable stereo double bond or holds a
// direction use. For such a stack assign_stack_bond_directions only clears
// the stereo of every written bond, and the two steps below only drop every
// written bond's direction: this clears the stereo, and
// clear_stack_directions then stands for the two steps. The bonds it passes
// before answering false have their stereo cleared, as the full steps clear
// it again.
bool clear_stereo_of_plain_stack(model::TopologyBlock& topology, const TraversalStack& stack,
                                 const EmissionScratch& scratch);

// Drops the direction of every written bond.
void clear_stack_directions(model::TopologyBlock& topology, const TraversalStack& stack);

// Drops a direction that would suggest stereo on a plain double bond.
void remove_spurious_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                EmissionScratch& scratch);

// Drops directions not needed to state any double bond's stereo, and every
// direction on written bonds that no double bond uses (wedges included).
void remove_redundant_directions(model::TopologyBlock& topology, const TraversalStack& stack,
                                 EmissionScratch& scratch);

}  // namespace tarvex::smiles
