// Canonical ranks of one connected component, for the SMILES writer.
//
// The writer writes each component on its own and ranks it on its own, so
// that a component's ranks do not depend on the other components. The whole
// molecule is ranked directly; any other atom list is copied into a
// standalone topology (its atoms, the bonds and stereo groups among them)
// and that copy is ranked.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/canon/canon_ranking.hpp"

namespace tarvex::core {

// The writer's six ranking bytes: break_ties, include_chirality,
// include_isotopes, include_atom_maps, include_chiral_presence (each read as
// its lowest bit) and include_stereo_groups (nonzero sets it; its bit 1 sets
// read_group_senses as well). The ranking
// always runs with the chirality pass and the ring-stereo gate on and
// "_CanonicalRankingNumber" off.
using CanonComponentOptionBytes = std::array<std::uint8_t, 6>;

CanonRankOptions component_rank_options(const CanonComponentOptionBytes& option_bytes);

// One rank per listed atom, in list order. `ring_info` is used only when the
// list is every atom in ascending order (the whole molecule); a partial
// component gets its own fast ring search. Fails on valence rows of another
// length, an index out of range, a repeated index, a template attachment
// that cannot be renumbered, a stereo group with a repeated member, or any
// ranking failure.
std::expected<std::vector<std::uint64_t>, CanonRankError> rank_component_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> component_atoms,
    const CanonComponentOptionBytes& option_bytes, const ValenceRows& valences,
    const RingInfo* ring_info);

// Ranks the components of one topology one after the other, each as
// rank_component_atoms ranks it, at a cost in proportion to the component
// rather than to the topology: the maps from the topology's atoms and bonds
// to a component's copy are kept from one component to the next (and
// cleared of each component's entries after it), and the stereo groups are
// indexed once by the atoms that place them in a component. The topology
// and the valence rows are held by reference and must neither change (in
// their connectivity and stereo groups) nor go while the ranker ranks.
class ComponentRanker {
 public:
  ComponentRanker(const model::TopologyBlock& topology, const ValenceRows& valences)
      : topology_(topology), valences_(valences) {}

  // As rank_component_atoms, for an atom list of the ranker's topology.
  std::expected<std::vector<std::uint64_t>, CanonRankError> rank(
      std::span<const std::uint64_t> component_atoms, const CanonComponentOptionBytes& option_bytes,
      const RingInfo* ring_info);

 private:
  void index_stereo_groups();

  const model::TopologyBlock& topology_;
  const ValenceRows& valences_;
  // Old atom and bond to the component's own index; set only while a
  // component is copied.
  std::vector<std::optional<std::uint64_t>> atom_map_;
  std::vector<std::optional<std::uint64_t>> bond_map_;
  // The stereo groups an atom may bring into its component, ascending, as
  // rows over the atoms: groups with atoms by their atoms, groups of bonds
  // alone by each bond's begin atom. Groups with neither go into every
  // component.
  bool groups_indexed_ = false;
  std::vector<std::uint64_t> group_offsets_;
  std::vector<std::uint64_t> group_entries_;
  std::vector<std::uint64_t> memberless_groups_;
};

// A stereo group restricted to a component through old-to-new atom and bond
// maps: members kept in order as their new indices; nothing when the group
// listed atoms of which none was kept, or bonds of which none was kept. The
// kept group has the same kind, read id and write id.
std::expected<std::optional<model::StereoGroup>, CanonRankError> map_component_stereo_group(
    const model::StereoGroup& group, model::IndexMapView atom_map, model::IndexMapView bond_map);

}  // namespace tarvex::core
