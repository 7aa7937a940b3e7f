// The CX sections that list bonds of special orders: dative ("C:"),
// hydrogen ("H:") and zero-order ("Z:") bonds.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/rings/ring_info.hpp"
#include "model/enums.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// `prefix` ":" then, per bond of `order` in bond output order, the output
// position of its begin atom (the atom count when it is not written), "."
// and the bond's position, joined by ","; empty when there is none.
std::expected<std::string, SmilesError> write_cx_typed_bonds(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order, model::BondOrder order, char prefix);

// "Z:" and the positions of the zero-order bonds joined by ","; empty when
// there is none.
std::expected<std::string, SmilesError> write_cx_zero_bonds(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> bond_order);

// Double and aromatic bonds whose smallest ring has at least eight atoms:
// "c:" and "t:" for cis and trans as a reader sees them (reference atom at
// each end: the neighbour written first, other than the partner), "ctu:"
// for unknown stereo; each list the bond positions joined by ",".
std::string write_cx_ring_cis_trans(const model::TopologyBlock& topology,
                                    std::span<const std::uint64_t> atom_order,
                                    std::span<const std::uint64_t> bond_order,
                                    const core::RingInfo& rings);

}  // namespace tarvex::smiles
