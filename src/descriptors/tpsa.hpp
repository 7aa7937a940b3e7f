// Topological polar surface area (Ertl, Rohde and Selzer 2000).
//
// Each N and O atom (and, on request, S and P) contributes the area of the
// first row of its element's fragment table that fits its environment:
// heavy degree, formal charge, hydrogen count (stored, implicit and bonded
// hydrogen atoms), its single, double, triple and aromatic bonds to heavy
// atoms, and whether it lies in a three-membered ring. N and O atoms that
// fit no row take a fallback line in heavy degree and hydrogens; S and P
// atoms that fit no row contribute nothing. The contributions and the total
// are cached per `include_sulfur_phosphorus` setting.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "descriptors/descriptor_cache.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/topology.hpp"

namespace tarvex::core {
struct RingInfo;
}

namespace tarvex::descriptors {

// Fills `contributions` (one entry per atom) and returns the total.
// Function name "tpsa_atom_contribs".
std::expected<double, DescriptorError> compute_tpsa_contributions(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens,
    const core::RingInfo& rings, bool include_sulfur_phosphorus, std::span<double> contributions);

// The cached total of the setting unless `force`, else computed and cached.
std::expected<double, DescriptorError> compute_tpsa(const DescriptorInput& input,
                                                    bool include_sulfur_phosphorus, bool force,
                                                    DescriptorQueryCache& cache);

}  // namespace tarvex::descriptors
