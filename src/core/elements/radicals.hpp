// Radical electrons of atoms that take no implicit hydrogens.
//
// An atom marked `no_implicit` carries whatever electrons its element's outer
// shell, its bonds, its stored hydrogens and its charge leave unpaired: a
// carbon with three bonds has one, a bare carbon four. Elements without
// valence rules (most metals) get none when bonded and their odd electron
// when bare.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "errors/ring_errors.hpp"
#include "model/ids.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// An element without valence rules whose charge exceeds its outer electrons;
// its radical count was taken as 0.
struct RadicalChargeNotice {
  model::AtomId atom;
  std::uint8_t atomic_number = 0;
  std::int8_t formal_charge = 0;
  friend bool operator==(const RadicalChargeNotice&, const RadicalChargeNotice&) = default;
};

struct RadicalAssignment {
  // One count per atom, indexed by atom; atoms the rules do not touch keep
  // their current `radical_electrons`.
  std::vector<std::uint8_t> radical_electrons;
  // In atom order.
  std::vector<RadicalChargeNotice> charge_notices;
  friend bool operator==(const RadicalAssignment&, const RadicalAssignment&) = default;
};

// The radical count `assign_radicals` gives one atom that takes no implicit
// hydrogens: of element `atomic_number` and charge `formal_charge`, its
// bonds and stored hydrogens using `valence_used`, bonded to another atom
// when `bonded`. An element without valence rules whose charge exceeds its
// outer electrons counts none (the charge notice is the caller's). Nothing
// for an element beyond the periodic table.
std::optional<std::int64_t> radicals_without_implicit_hydrogens(std::uint8_t atomic_number,
                                                                std::int8_t formal_charge,
                                                                std::int64_t valence_used,
                                                                bool bonded);

// The radical counts of a topology, which is only read; the caller writes
// them into the atoms' `radical_electrons`.
std::expected<RadicalAssignment, errors::RadicalError> assign_radicals(
    const model::TopologyBlock& topology);

// The same counts written straight into the atoms' `radical_electrons`,
// without the notices. On failure the atoms before the failing one already
// hold their counts. `bond_half_sums`, when it has one entry per atom, holds
// what plain_bond_half_sum gave each atom for the same rows and bonds, except
// for the atoms marked in `changed_atoms` (when it has one entry per atom),
// whose bonds may have changed since: the others are read from it.
std::expected<void, errors::RadicalError> assign_radicals_in_place(
    model::TopologyBlock& topology, std::span<const std::int32_t> bond_half_sums = {},
    std::span<const std::uint8_t> changed_atoms = {});

}  // namespace tarvex::core
