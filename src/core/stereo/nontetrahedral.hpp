// Square-planar, trigonal-bipyramidal and octahedral centres recognised from
// the directions to their neighbours.
//
// Opposite neighbours (cosine below -0.9) are the signature of these
// geometries: one opposite pair among three or four ligands is a T or a
// see-saw, two pairs among four a square, and so on. Which ligands are
// opposite, and the handedness of the remaining ones (the sign of a triple
// product), fix the SMILES permutation number (SP1-3, TB1-20, OH1-30) for
// the neighbours in the order given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "model/enums.hpp"

namespace tarvex::core {

using LigandDirection = std::array<double, 3>;

struct NontetrahedralClass {
  model::ChiralTag tag = model::ChiralTag::Unspecified;
  std::uint32_t permutation = 0;
  friend bool operator==(const NontetrahedralClass&, const NontetrahedralClass&) = default;
};

// The geometry and permutation number of 3 to 6 unit vectors, or nothing when
// the arrangement is none of the three geometries (the caller then tries a
// tetrahedral reading).
std::optional<NontetrahedralClass> classify_nontetrahedral(
    std::span<const LigandDirection> vectors);

// The octahedral number of vectors whose trans partners are `partners`
// (0: none, j + 1: opposite vector j).
std::uint32_t octahedral_permutation(std::span<const std::uint8_t> partners,
                                     std::span<const LigandDirection> vectors);

// The angle between two vectors in radians, clamped to [0, pi].
double ligand_vector_angle(const LigandDirection& a, const LigandDirection& b);

}  // namespace tarvex::core
