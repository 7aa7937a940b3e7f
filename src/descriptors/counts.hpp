// Atom and ring counts.
//
// Atom counts: heavy atoms (atomic number above 1), all atoms with their
// hydrogen counts, Lipinski acceptors (N and O atoms) and donors (the
// hydrogens on N and O, bonded hydrogen atoms included), the fraction of
// carbons with four connections (neighbours plus hydrogen count) and the
// stereo centres that legacy stereo perception flags.
//
// Ring counts read the molecule's own ring information and never search
// for rings; the ring classes answer 0 without it. A ring is aromatic when
// every bond is, saturated when every bond is single and not aromatic,
// aliphatic when some bond is not aromatic, a heterocycle when some bond
// end is not carbon. Spiro and bridgehead atoms use SSSR-type rings: the
// molecule's when its rings came from an SSSR search, else a fresh SSSR
// search for the call.
//
// Every count is an unsigned 32-bit value and fails instead of wrapping.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/rings/ring_rows.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/topology.hpp"

namespace tarvex::core {
struct RingInfo;
}

namespace tarvex::descriptors {

std::expected<std::uint32_t, DescriptorError> count_num_heavy_atoms(
    const model::TopologyBlock& topology);
std::expected<std::uint32_t, DescriptorError> count_lipinski_hba(
    const model::TopologyBlock& topology);
// Function name "num_atoms".
std::expected<std::uint32_t, DescriptorError> count_total_atoms(
    const model::TopologyBlock& topology, const ValenceRowsView& valence);
std::expected<std::uint32_t, DescriptorError> count_lipinski_hbd(
    const model::TopologyBlock& topology, const ValenceRowsView& valence);
std::expected<double, DescriptorError> compute_fraction_csp3(const model::TopologyBlock& topology,
                                                             const ValenceRowsView& valence);

enum class StereoCenterKind : std::uint8_t { All, Unspecified };

// Atoms carrying "_ChiralityPossible" (and, for `Unspecified`, an
// unspecified chiral tag). Without "_StereochemDone" on the molecule, legacy
// perception runs on a copy of the topology first.
std::expected<std::uint32_t, DescriptorError> count_atom_stereo_centers(
    const DescriptorInput& input, StereoCenterKind kind);

enum class RingClass : std::uint8_t {
  Heterocycles,
  AromaticRings,
  SaturatedRings,
  AliphaticRings,
  AromaticHeterocycles,
  AromaticCarbocycles,
  AliphaticHeterocycles,
  AliphaticCarbocycles,
  SaturatedHeterocycles,
  SaturatedCarbocycles,
};

// The method name of a ring class ("num_heterocycles", ...).
std::string_view ring_class_name(RingClass ring_class);

// The number of rings of one class; 0 without initialised rings.
std::expected<std::uint32_t, DescriptorError> count_ring_class(
    const model::TopologyBlock& topology, const core::RingInfo* rings, RingClass ring_class);

// The number of rings of initialised ring information.
std::expected<std::uint32_t, DescriptorError> count_rings(const core::RingInfo& rings);

// Atoms that are the only atom shared by some pair of atom rings.
std::expected<std::uint32_t, DescriptorError> count_spiro_atoms(
    const core::RingRows& atom_rings);
// Atoms that end exactly one of the bonds shared by a pair of bond rings
// sharing two or more bonds.
std::expected<std::uint32_t, DescriptorError> count_bridgehead_atoms(
    const core::RingRows& bond_rings, std::span<const model::Bond> bonds,
    std::uint64_t atom_count);

// The two counts above on SSSR-type rings (the molecule's or fresh ones).
std::expected<std::uint32_t, DescriptorError> molecule_spiro_atoms(
    const model::TopologyBlock& topology, const core::RingInfo* rings);
std::expected<std::uint32_t, DescriptorError> molecule_bridgehead_atoms(
    const model::TopologyBlock& topology, const core::RingInfo* rings);

}  // namespace tarvex::descriptors
