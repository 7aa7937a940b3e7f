// Assembly of the molecules the readers make.
#pragma once

#include <optional>

#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

// As `assemble_molecule_with_rings`, with the topology, coordinates,
// properties and kept ring info made in one allocation: each is shared
// through a pointer into it, so the allocation lives as long as any of them.
// Readers make molecules by the thousand, held and dropped together; one
// allocation instead of four makes them cheaper to make and to free and
// keeps a molecule's blocks together in memory. (The derived cache points to
// the ring info and the molecule's blocks to everything, so those two are
// made apart: inside, they would keep the allocation alive themselves.)
// The blocks are taken over (left moved-from) rather than moved into
// parameters of their own first: a reader's record hands them straight to
// the one allocation.
Molecule assemble_read_molecule(model::TopologyBlock&& topology,
                                model::CoordinateBlock&& coordinates,
                                model::MoleculeProperties&& properties,
                                std::optional<ValenceCache>&& valence_cache,
                                std::optional<core::RingInfo>&& ring_info,
                                bool fully_sanitized = false);

// The same with the ring info, when given, taken over from where the reader
// holds it (left moved-from), without moving it through an optional first.
Molecule assemble_read_molecule(model::TopologyBlock&& topology,
                                model::CoordinateBlock&& coordinates,
                                model::MoleculeProperties&& properties,
                                std::optional<ValenceCache>&& valence_cache,
                                core::RingInfo* ring_info, bool fully_sanitized = false);

}  // namespace tarvex::ops
