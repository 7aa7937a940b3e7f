// Ligand geometry of square-planar, trigonal-bipyramidal and octahedral
// centres for coordinate generation: which ligand lies trans to another,
// read from the centre's permutation number (ligands are the neighbours in
// stored order), and the ideal angle between two ligands: 180 degrees
// across, 90 next to each other or to a trigonal-bipyramidal axis, 120 in
// the trigonal plane; 0 for other centres. The axis of a trigonal
// bipyramid is read from its permutation number alone.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "model/topology.hpp"

namespace tarvex::core {

// The ligand atom opposite `ligand` at `centre`, if the permutation says.
std::optional<std::uint64_t> trans_ligand(const model::TopologyBlock& topology,
                                          std::uint64_t centre, std::uint64_t ligand);

// The two axial positions (indices into the centre's stored neighbour
// order) of trigonal-bipyramidal permutation number 1 to 20; none for
// another number.
std::optional<std::pair<std::uint64_t, std::uint64_t>> trigonal_bipyramidal_axis(
    std::uint32_t permutation);

// The ideal angle a-centre-b in degrees.
double ideal_ligand_angle(const model::TopologyBlock& topology, std::uint64_t centre,
                          std::uint64_t a, std::uint64_t b);

}  // namespace tarvex::core
