// Which ligands of a square-planar, trigonal-bipyramidal or octahedral
// centre lie opposite each other, and the ideal angle between two of them,
// read from the centre's chiral permutation number (the SP1-3, TB1-20 and
// OH1-30 classes of SMILES) with the ligands in adjacency order.
//
// Stereo perception owns the permutation tables; these are the reads the
// layout needs, kept here until that component offers them.
#pragma once

#include <cstdint>
#include <optional>

#include "model/topology.hpp"

namespace tarvex::depict {

// The ligand trans to `ligand`, or none: no permutation (or an unknown
// one), a ligand that is not a neighbour, or more ligands than the class
// has positions.
std::optional<std::uint64_t> trans_ligand(const model::TopologyBlock& topology,
                                          std::uint64_t centre, std::uint64_t ligand);

// The two axial positions (in adjacency order) of a trigonal-bipyramidal
// permutation number 1 to 20.
std::optional<std::pair<std::uint64_t, std::uint64_t>> trigonal_bipyramidal_axis(
    std::uint32_t permutation);

// 180 for a trans pair; 90 for a cis pair of a square-planar or octahedral
// centre, or a pair with an axial ligand of a trigonal bipyramid; 120 for two
// equatorial ligands; 0 for any other centre.
double ideal_ligand_angle(const model::TopologyBlock& topology, std::uint64_t centre,
                          std::uint64_t a, std::uint64_t b);

}  // namespace tarvex::depict
