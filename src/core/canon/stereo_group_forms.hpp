// Which AND and OR stereo groups a canonical writer may turn over.
//
// Inverting every member of an AND or OR group gives the same molecule, so a
// canonical writer chooses the form such a group is written in, and the
// ranking that choice rests on must not read the form the group was drawn
// in. A group qualifies when it has an atom that is no ring stereo atom
// ("_ringStereoAtoms", whose written tag the writer derives from its partner
// relations) and no tetrahedral centre outside it shares a ring system with
// one of its atoms: inverting such a group alone can change which of that
// ring system's centres are stereocentres (one bridgehead of a bicycle, with
// the ring carbon whose configuration rests on both), so its other form
// would read back as another molecule. Other groups are written as drawn.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/topology.hpp"

namespace tarvex::core {

// The ring system of every atom, as a number shared by the atoms that ring
// bonds join (bonds that are no bridge); an atom on no ring is alone in its
// own.
std::vector<std::uint64_t> ring_system_numbers(std::uint64_t atom_count, const model::Adjacency& adjacency);

// The ring systems of a topology's atoms: ring_system_numbers, and the atoms
// of each system as rows over the system numbers (a system is numbered by
// its lowest atom), so that the atoms sharing a system with a few atoms are
// found without a walk over every atom.
struct AtomRingSystems {
  std::vector<std::uint64_t> number;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> members;
};

AtomRingSystems atom_ring_systems(std::uint64_t atom_count, const model::Adjacency& adjacency);

// Whether a CW or CCW atom outside `group` has the ring system of one of its
// atoms. `systems` holds the ring systems of the same atoms; the walk reads
// the atoms of the group's systems alone.
bool shares_ring_system_with_other_centre(std::span<const model::Atom> atoms,
                                          std::span<const model::AtomId> group,
                                          const AtomRingSystems& systems);

// The positions in `stereo_groups` of the groups whose form a canonical
// writer chooses, ascending.
std::vector<std::uint64_t> invertible_stereo_groups(std::span<const model::Atom> atoms,
                                                    const model::Adjacency& adjacency,
                                                    std::span<const model::StereoGroup> stereo_groups);

}  // namespace tarvex::core
