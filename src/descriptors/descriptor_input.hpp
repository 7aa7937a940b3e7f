// What a descriptor kernel reads of a molecule, and the checks most kernels
// share.
//
// A DescriptorInput borrows the blocks of one molecule value: its topology,
// coordinates and properties, its prepared valence rows and its ring
// information (absent for descriptors that need none). It is assembled by the
// caller for one call and never stored.
//
// The hydrogen count of an atom is its stored hydrogen count plus its
// implicit hydrogen count from the valence rows, the implicit part being 0
// when the atom's no-implicit flag is set. An atom's row is found through its
// id, which must lie below the atom count; a missing or negative implicit
// entry means that no count was assigned.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "descriptors/descriptor_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core {
struct RingInfo;
struct ValenceRows;
}  // namespace tarvex::core

namespace tarvex::descriptors {

// The explicit valence and implicit hydrogen count of every atom, borrowed;
// a negative entry was not computed.
struct ValenceRowsView {
  std::span<const std::int32_t> explicit_valence;
  std::span<const std::int32_t> implicit_hydrogens;
};

ValenceRowsView view_of(const core::ValenceRows& rows);

struct DescriptorInput {
  const model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  const model::MoleculeProperties& properties;
  ValenceRowsView valence;
  // Absent when the descriptor needs no rings.
  const core::RingInfo* ring_info = nullptr;
};

// One explicit-valence entry per atom, then one implicit-hydrogen entry per
// atom; InvalidValenceRows naming `function` otherwise.
std::expected<void, DescriptorError> check_valence_rows(std::string_view function,
                                                        std::uint64_t atom_count,
                                                        const ValenceRowsView& valence);

// The failure of `atom_hydrogen_count` for an atom it cannot count.
DescriptorError hydrogen_count_failure(std::string_view function,
                                       const model::TopologyBlock& topology, std::size_t index);

// The hydrogen count of the atom at `index`: its id below the atom count
// (else Valence "atom {} is out of range for {} atoms"), its implicit entry
// present and non-negative unless the no-implicit flag is set (else Valence
// "implicit valence is not available for atom {}"). Inline: the per-atom
// loops of several descriptors run through it.
inline std::expected<std::uint32_t, DescriptorError> atom_hydrogen_count(
    std::string_view function, const model::TopologyBlock& topology,
    const ValenceRowsView& valence, std::size_t index) {
  const model::Atom& atom = topology.atoms[index];
  const std::uint64_t id = atom.id.value;
  if (id < topology.atoms.size()) {
    const std::uint32_t hydrogens = atom.body.explicit_hydrogens;
    if (atom.body.no_implicit) return hydrogens;
    if (id < valence.implicit_hydrogens.size() && valence.implicit_hydrogens[id] >= 0) {
      return hydrogens + static_cast<std::uint32_t>(valence.implicit_hydrogens[id]);
    }
  }
  return std::unexpected(hydrogen_count_failure(function, topology, index));
}

// The number of neighbours of an atom in the adjacency (hydrogen atoms
// included); 0 for an atom without a row.
std::uint64_t atom_degree(const model::TopologyBlock& topology, std::size_t index);

}  // namespace tarvex::descriptors
