// Value equality of molecule blocks, used to decide whether an operation's
// output may share a block with its source instead of holding a copy.
#pragma once

#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::ops {

// The topology's own equality: atom rows (residue information included),
// bond rows (query predicates included), adjacency, substance groups and
// stereo groups.
bool topology_block_eq(const model::TopologyBlock& a, const model::TopologyBlock& b);

// The same conformers in the same order with equal ids, points (compared
// exactly, so a NaN is never equal) and property maps; the same source
// dimension; the same source conformer order, where an absent order equals
// one that marks every conformer as the only dimension present.
bool coordinate_block_eq(const model::CoordinateBlock& a, const model::CoordinateBlock& b);

// The properties' own equality: same name, properties in the same key
// order, SD data fields and SD property lists, values compared by value.
bool molecule_properties_eq(const model::MoleculeProperties& a, const model::MoleculeProperties& b);

}  // namespace tarvex::ops
