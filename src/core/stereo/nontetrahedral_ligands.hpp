// Ligand geometry of square-planar, trigonal-bipyramidal and octahedral
// centres for coordinate generation: which ligand lies trans to another,
// read from the centre's permutation number (ligands are the neighbours in
// stored order), and the ideal angle between two ligands: 180 degrees
// across, 90 next to each other or to a trigonal-bipyramidal axis, 120 in
// the trigonal plane; 0 for other centres.
#pragma once

#include <cstdint>
#include <optional>

#include "model/topology.hpp"

namespace tarvex::core {

// The ligand atom opposite `ligand` at `centre`, if the permutation says.
std::optional<std::uint64_t> trans_ligand(const model::TopologyBlock& topology,
                                          std::uint64_t centre, std::uint64_t ligand);

// The ideal angle a-centre-b in degrees.
double ideal_ligand_angle(const model::TopologyBlock& topology, std::uint64_t centre,
                          std::uint64_t a, std::uint64_t b);

}  // namespace tarvex::core
