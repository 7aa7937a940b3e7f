// The SMILES writer's light extraction of one connected component into a
// self-contained topology, atoms and bonds renumbered from 0, with the maps
// from new rows back to the old ones. Substance groups and stereo groups come
// along when, and as far as, their members were copied.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/text_error.hpp"
#include "errors/error_type.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct WriterComponent {
  model::TopologyBlock topology;
  // Entry i: the old index of new atom i (ascending).
  std::vector<std::uint64_t> atom_new_to_old;
  // Entry i: the old index of new bond i (ascending).
  std::vector<std::uint64_t> bond_new_to_old;
};

// `atoms` lists the component's atoms, `atom_mask` has one byte per atom of
// the molecule (1 for the component's atoms). A one-atom list copies that
// atom alone; a longer one copies the bonds with both ends in the mask and
// the atoms at their ends. Computed properties of copied rows are cleared.
// Fails with a SMILES error; the topology is never changed.
std::expected<WriterComponent, TextError> extract_writer_component(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atoms,
    std::span<const std::uint8_t> atom_mask);

}  // namespace tarvex::core
