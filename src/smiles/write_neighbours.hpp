// Stereo and extraction services the writer takes from neighbouring layers.
// Some are complete here; others are minimal versions until the layers that
// own them provide them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "base/text_error.hpp"
#include "model/topology.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {

// Whether the atom can be a tetrahedral stereo centre (the local candidate
// test of potential stereo perception).
std::expected<bool, errors::PotentialStereoError> is_potential_chiral_atom(
    const model::TopologyBlock& topology, const core::ValenceRows& valences,
    const core::RingInfo* ring_info, std::size_t atom);

// Stores `_chiralPermutation` as an Int.
std::expected<void, model::PropertyStoreError> set_atom_chiral_permutation(model::Atom& atom,
                                                                          std::int32_t value);

// A component of its own: atoms and bonds renumbered from 0, with the maps
// back to the source.
struct ExtractedComponent {
  model::TopologyBlock topology;
  std::vector<std::uint64_t> atom_map;
  std::vector<std::uint64_t> bond_map;
};

// Fails when an atom's `_ringStereoAtoms` is no list of signed integers or
// names no atom (a zero, or an index past the atoms).
std::expected<void, WriterError> check_ring_stereo_atoms(const model::TopologyBlock& topology);

// The writer's stereochemistry preparation on its working copy: checks
// `_ringStereoAtoms` (check_ring_stereo_atoms) and, for isomeric output, perceives stereo (legacy
// perception, skipped when `_StereochemDone` is recorded as computed,
// state 1). The extraction slots are left empty.
std::expected<void, WriterError> prepare_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool isomeric_smiles, bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components,
    std::vector<std::optional<ExtractedComponent>>* extraction_slots);

std::expected<void, WriterError> assign_writer_stereochemistry(
    model::TopologyBlock& topology, std::uint8_t stereo_done_state, const core::RingInfo* ring_info,
    bool clean_stereo, const std::vector<std::vector<std::uint64_t>>& components);

bool component_has_stereo_or_sgroups(const model::TopologyBlock& topology,
                                     std::span<const std::uint64_t> atoms);

bool is_simple_component(const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
                         std::size_t component_count);

// is_simple_component of every component (one byte each, 1 for simple), for
// `components` that share no atom (connected_components), in one pass over
// the topology rather than one a component.
std::vector<std::uint8_t> simple_components(const model::TopologyBlock& topology,
                                            const std::vector<std::vector<std::uint64_t>>& components);

// The stereo groups restricted to the component's atoms and bonds.
std::expected<std::vector<model::StereoGroup>, WriterError> component_stereo_groups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms, bool simple);

// component_stereo_groups for each of `components` (which share no atom) in
// turn, at a cost in proportion to the component and its groups: the groups
// are sorted once by the components their members lie in. The rows and the
// group list are read when asked, and must keep the connectivity and the
// groups they had when the lists were made.
class ComponentStereoGroups {
 public:
  ComponentStereoGroups(const model::TopologyBlock& topology, std::span<const model::StereoGroup> groups,
                        const std::vector<std::vector<std::uint64_t>>& components);

  // The groups of `groups` (the list given above) restricted to component
  // `component` of the topology's rows.
  std::expected<std::vector<model::StereoGroup>, WriterError> of(
      const model::TopologyBlock& topology, std::span<const model::StereoGroup> groups,
      std::size_t component, bool simple) const;

 private:
  // The component of each atom (the component count for an atom in none).
  std::vector<std::uint64_t> component_of_;
  // Rows over the components: the groups with a member in the component,
  // ascending.
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint64_t> entries_;
  // Groups without members, which every component keeps.
  std::vector<std::uint64_t> memberless_;
};

// `atom_rows`, when given, is a row of one empty entry per atom of the
// topology, which the extraction uses as its atom map and leaves empty again
// (for a caller extracting many components, which would otherwise pay for a
// map over every atom each time).
std::expected<ExtractedComponent, WriterError> extract_component_full(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
    std::vector<std::optional<std::uint64_t>>* atom_rows = nullptr);

// A SMILES error from the foreign-error form other layers report it in.
WriterError smiles_error_from_foreign(const TextError& error);

}  // namespace tarvex::smiles
