// The 42 molecular quantum numbers (Nguyen, Rupp, von Lilienfeld and
// Reymond 2009): atom counts by element and ring membership, bond counts by
// order and ring membership (aromatic bonds split between single and
// double), rotatable bonds, polar sites, charges, topology classes by
// neighbour count and ring membership, ring sizes, and atoms and bonds
// shared by rings.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "descriptors/descriptor_errors.hpp"
#include "ops/molecule.hpp"

namespace tarvex::descriptors {

using MqnVector = std::array<std::uint32_t, 42>;

// Function name "mqns"; needs the prepared valence assignment and rings.
std::expected<MqnVector, DescriptorReadError> compute_mqns(const ops::Molecule& molecule);

}  // namespace tarvex::descriptors
