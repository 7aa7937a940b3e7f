// Turning a component's traversal stack into SMILES text, the per-component
// work record the stack preparation fills, and the cycle flags the writers
// use as ring-bond flags when no usable ring information is cached.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/topology.hpp"
#include "smiles/atom_tokens.hpp"
#include "smiles/ring_stereo_mirror.hpp"
#include "smiles/traversal.hpp"
#include "smiles/write_errors.hpp"
#include "smiles/write_params.hpp"

namespace tarvex::smiles {

// Per-atom and per-bond work vectors of one writer call, filled per component
// by the stack preparation and the bond-direction assignment.
struct EmissionScratch {
  std::vector<std::uint8_t> atom_parity_flips;
  std::vector<std::int32_t> atom_permutations;
  std::vector<std::uint64_t> atom_visit_orders;
  std::vector<std::uint64_t> bond_visit_orders;
  std::vector<std::uint8_t> bond_direction_uses;
  std::vector<std::uint8_t> atom_direction_uses;
  std::vector<std::uint8_t> ring_stereo_chem_adjusted;
  std::vector<std::uint8_t> bond_direction_done;
  // The rows of the ring stereo symmetry search, which leaves them unset
  // after each search, and the drawn tags of the stack stereo step, which
  // takes those of each component anew: a reset leaves both alone.
  MirrorRows ring_mirror;
  std::vector<model::ChiralTag> drawn_tags;
};

EmissionScratch new_emission_scratch(std::size_t atom_count, std::size_t bond_count);
// Sizes and zeroes every list of `scratch` for a molecule; lists keep their room.
void reset_emission_scratch(EmissionScratch& scratch, std::size_t atom_count, std::size_t bond_count);
// Zeroes the entries of `atoms` and of their bonds, for the next component
// or piece: a clear that costs in proportion to them, not to the molecule.
void clear_emission_rows(const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
                         EmissionScratch& scratch);

// Whether bonds of this order are no part of the cycle graph (hydrogen,
// dative and zero-order bonds). Inline: the writer asks it of every bond.
inline bool outside_cycle_graph(model::BondOrder order) {
  switch (order) {
    case model::BondOrder::Hydrogen: case model::BondOrder::DativeOne: case model::BondOrder::Dative:
    case model::BondOrder::DativeLeft: case model::BondOrder::DativeRight: case model::BondOrder::Zero:
      return true;
    default:
      return false;
  }
}

// One byte per bond: 1 when the bond lies on a cycle. Hydrogen, dative and
// zero-order bonds are no part of the graph and always get 0.
std::vector<std::uint8_t> cycle_bond_flags(const model::TopologyBlock& topology);

// The text of one component's stack. `atom_symbols` and `bond_symbols`, when
// given, replace the atom tokens and bond symbols. `no_metal_atoms` is
// has_no_metal_atoms of the topology's atoms, for a caller that writes many
// components of one topology and works it out once; absent, it is worked
// out here, over every atom of the topology.
std::expected<std::string, WriterError> emit_stack_text(
    const model::TopologyBlock& topology, std::span<const std::int32_t> explicit_valences,
    std::span<const std::int32_t> implicit_hydrogens, const TraversalStack& stack,
    std::span<const EmissionAtomEntry> atom_table, const SmilesWriteParams& params,
    const std::vector<std::string>* atom_symbols = nullptr,
    const std::vector<std::string>* bond_symbols = nullptr,
    std::optional<bool> no_metal_atoms = std::nullopt);

// The symbol of `bond` written from `from_atom`, without the incidence check.
std::string_view bond_symbol(const model::TopologyBlock& topology, const model::Bond& bond,
                             std::size_t from_atom, const SmilesWriteParams& params);

}  // namespace tarvex::smiles
