// The 64-bit molecular hash: atoms visited in the order of a per-atom rank,
// each hashed with its element, charge, isotope, chirality tag, aromaticity,
// ring membership and its bonds to its neighbours (in neighbour rank order);
// the upper 32 bits accumulate the atom values, the lower 32 bits the values
// scaled by the golden-ratio constant.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "core/rings/ring_info.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "model/topology.hpp"
#include "ops/molecule.hpp"

namespace tarvex::fingerprints {

std::expected<std::uint64_t, MolecularHashError> compute_molecular_hash(
    const model::TopologyBlock& topology, const core::RingInfo* ring_info,
    std::span<const std::uint32_t> ranks);

// With the molecule's legacy CIP ranks (a prepared valence assignment needed).
std::expected<std::uint64_t, MolecularHashError> molecular_hash(const ops::Molecule& molecule);
// With one caller rank per atom.
std::expected<std::uint64_t, MolecularHashError> molecular_hash_with_ranks(
    const ops::Molecule& molecule, std::span<const std::uint32_t> ranks);

}  // namespace tarvex::fingerprints
