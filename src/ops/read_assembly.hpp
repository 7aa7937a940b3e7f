// Assembly of the molecules the readers make.
#pragma once

#include <memory>

#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::core {
struct ValenceRows;
}

namespace tarvex::ops {

// As `assemble_molecule_with_rings`, with the topology, coordinates,
// properties and kept ring info made in one allocation: each is shared
// through a pointer into it, so the allocation lives as long as any of them.
// Readers make molecules by the thousand, held and dropped together; one
// allocation instead of four makes them cheaper to make and to free and
// keeps a molecule's blocks together in memory. (The derived cache points to
// the ring info and the molecule's blocks to everything, so those two are
// made apart: inside, they would keep the allocation alive themselves.)
// The blocks and the ring info, when given, are taken over (left
// moved-from) rather than moved into parameters of their own first: a
// reader's record hands them straight to the one allocation. The valence
// rows, when given, are converted straight into the derived cache.
// The result is the blocks, which the caller wraps where the molecule is
// kept (`Molecule(blocks)`) instead of moving a finished value there.
std::shared_ptr<const MoleculeBlocks> assemble_read_blocks(
    model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
    model::MoleculeProperties&& properties, const core::ValenceRows* valences,
    core::RingInfo* ring_info, bool fully_sanitized = false);

}  // namespace tarvex::ops
